// The four stories of the paragraph list, the section list over the body, the apply-to choices
// of the section dialogs, and header and footer editing.
#include <algorithm>
#include <memory>
#include <vector>

#include "document/DocState.h"
#include "document/Document.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/StringList.h"

namespace {

// Operation captions.
constexpr uint8_t kCaptionHeaderAndFooter = 50;
constexpr uint8_t kCaptionPageNumbers = 52;

TSection* SectionAt(const TDoc& doc, int32_t i) { return doc.Sections->Get<TSection>(i); }

}  // namespace

// Takes over the operation: it is either deleted here or handed to CommitOperation, so a caller
// must read whatever it still needs from it beforehand, as FormatSections does with Count. Callers
// pop the operation and release their guard first. An operation with no records is dropped, and so
// is any operation while the document has no Form.
void FinishCommitOrDrop(TDoc& doc, TOperation* op) {
  if (op->Count == 0 || !doc.Form) {
    delete op;
    doc.GetPostActions().Reset();
    return;
  }
  doc.FinishOperation();
  doc.CommitOperation(op);
}

// ---------------------------------------------------------------------------------------------
// Stories

int32_t TDoc::GetStoryOfPar(int32_t par) const {
  // Each story's size is taken off until the index falls inside one. With counts 10, 2, 0 and 4,
  // paragraph 11 becomes 1 and lies in story 1; paragraph 12 becomes 2, passes the empty story 2
  // and lies in story 3. An index past the last paragraph gives 4.
  for (int32_t s = 0; s < 4; ++s) {
    if (par < StoryCounts[s]) return s;
    par -= StoryCounts[s];
  }
  return 4;
}

bool TDoc::IsNoteStoryPar(int32_t par) const {
  int32_t s = GetStoryOfPar(par);
  return s == 1 || s == 2;
}

int32_t TDoc::GetStoryFirstPar(int32_t story) const {
  int32_t first = 0;
  // A story number of 4 or more gives the total of all four counts, one past the last paragraph.
  for (int32_t s = 0; s < std::min(story, 4); ++s) first += StoryCounts[s];
  return first;
}

int32_t TDoc::GetStoryLastPar(int32_t story) const {
  // An empty story ends one before its first paragraph, so a loop from first to last runs zero
  // times.
  return GetStoryFirstPar(story) + (story >= 0 && story < 4 ? StoryCounts[story] : 0) - 1;
}

bool TDoc::IsParInactive(int32_t par) const {
  // Paper shows every story alike: dimming only tells the screen's user where typing goes.
  if (ViewKind != 0 || !DimInactiveStory || Printing) return false;
  // While a header or footer is edited, the body and the notes are both inactive; otherwise only
  // story 3 is.
  bool inHeaderFooter = GetStoryOfPar(par) == 3;
  return ActiveHeaderFooter ? !inHeaderFooter : inHeaderFooter;
}

// ---------------------------------------------------------------------------------------------
// Sections

void TDoc::UpdateSectionRanges() {
  // The ranges are worked out on demand, so code that reads FirstPar, LastPar, Number or
  // SectionsByPar has to come through here first. The call costs next to nothing while the flag is
  // clear.
  if (!Flag(dsSectionRangesStale)) return;
  SetFlag(dsSectionRangesStale, false);
  int32_t body = StoryCounts[0];
  int32_t count = Sections->Count;
  // next is the first paragraph of the section whose break is still to be found. In a body of 10
  // paragraphs with breaks ending paragraphs 3 and 6, the sections become 0 to 3, 4 to 6 and 7 to
  // 9, numbered 0, 1 and 2.
  int32_t next = 0, number = 0;
  if (count > 1) {
    // The list follows the breaks of the body (inserted text adds its sections at the front);
    // the section without a break, the last one, stays last.
    std::vector<TSection*> order;
    order.reserve(static_cast<size_t>(count));
    for (int32_t p = 0; p < body; ++p) {
      TPar* par = Par(p);
      if (par->GetLastChar() != 0x0003) continue;
      TSection* s = par->GetEndObject();
      // A break whose section is not in the list closes nothing: next stays put, and these
      // paragraphs fall to the section that follows.
      if (!s || Sections->IndexOf(s) < 0) continue;
      s->FirstPar = next;
      s->LastPar = p;
      s->Number = number++;
      next = p + 1;
      order.push_back(s);
    }
    // Sections that no break in the body led to are kept, behind the others and in their old
    // order.
    for (int32_t i = 0; i < count; ++i) {
      TSection* s = SectionAt(*this, i);
      if (std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
    }
    for (int32_t i = 0; i < count; ++i) (*Sections)[i] = reinterpret_cast<TListItem>(order[static_cast<size_t>(i)]);
  }
  TSection* last = SectionAt(*this, count - 1);
  // The minimum matters when the last body paragraph itself carries a break: in a body of 5, next
  // is then 5 and FirstPar falls back to 4, which still exists.
  last->FirstPar = std::min(next, std::max(0, body - 1));
  last->LastPar = std::max(0, body - 1);
  last->Number = number;
  // A second list in paragraph order serves the binary search in GetParSection; it has to be
  // rebuilt whenever the ranges are.
  SectionsByPar->Assign(*Sections);
  SectionsByPar->Sort(CompareSectionsByFirstPar);
}

void TDoc::SectionParagraphsShifted(int32_t par, int32_t count) {
  if (Flag(dsSectionRangesStale)) return;  // worked out on the next query anyway
  // Inserted: the paragraphs after par move on; par's own end went to par + count. Joined: those
  // from par + 1 to par - count are par now; none of them ended a section (else there was a
  // section break in the removed text).
  const int32_t movedFrom = count > 0 ? par : par - count;
  // Two paragraphs inserted after paragraph 5 turn a section 3 to 5 into 3 to 7, and 6 to 9 into 8
  // to 11; a section starting at 5 keeps its start, hence the strict test for FirstPar. Joining
  // two paragraphs into 5 gives a movedFrom of 7, so 3 to 7 shrinks to 3 to 5, and 8 to 9 becomes
  // 6 to 7. Order and numbers stay the same, so no new sort is needed.
  for (int32_t i = 0; i < Sections->Count; ++i) {
    TSection* s = SectionAt(*this, i);
    if (s->LastPar >= movedFrom) s->LastPar += count;
    if (s->FirstPar > movedFrom) s->FirstPar += count;
  }
}

// A note paragraph is first traded for a body paragraph, normally the one that holds its mark, and
// the search then runs on that. Body ranges are the only ones the sections store.
TSection* TDoc::GetParSection(int32_t par) {
  UpdateSectionRanges();
  if (Flag(dsColumnsUnchecked)) SetFlag(dsColumnsUnchecked, false);
  int32_t story = GetStoryOfPar(par);
  if (story == 1 || story == 2) {
    TSection* first = SectionAt(*this, 0);
    // In these cases the note does not follow its mark: it takes the section at the end of the
    // body.
    if (ViewKind != 0 || (story == 2 && first->Page.EndnotesAtDocEnd)) {
      par = std::max(0, StoryCounts[0] - 1);
    } else {
      int32_t notePar = par;
      par = std::max(0, StoryCounts[0] - 1);  // a note without a mark: the body's end
      if (TField* body = OpenFieldOfKind(GetStoryFirstPar(story), notePar, fkNoteBody, true)) {
        // The link from the note's text to its mark is tried first. Only when it does not lead to
        // a note mark are all fields searched for a mark that links back.
        TField* mark = body->LinkedField && body->LinkedField->Kind == fkNoteMark ? body->LinkedField : nullptr;
        for (int32_t i = 0; !mark && i < Fields->Count; ++i) {
          TField* f = Fields->Get<TField>(i);
          if (f->Kind == fkNoteMark && f->LinkedField == body) mark = f;
        }
        TTextRange r;
        if (mark && CopyFieldRange(mark, r)) par = r.Start.Pos.Par;
      }
    }
  }
  // Text of the container being edited has no place in the body, so the page it is edited on
  // decides the section.
  if (ActiveHeaderFooter && story == 3 && ContainerOfPar(par) == ActiveHeaderFooter)
    return GetSectionOfPage(HeaderFooterPage);
  int32_t lo = 0, hi = SectionsByPar->Count - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    TSection* s = SectionsByPar->Get<TSection>(mid);
    if (par < s->FirstPar)
      hi = mid - 1;
    else if (par > s->LastPar)
      lo = mid + 1;
    else
      return s;
  }
  // Reached when no range holds the paragraph, as with header and footer text outside the active
  // container.
  return SectionAt(*this, Sections->Count - 1);
}

// Sections joined by continuous breaks share a page setup, so this walks back to the first of such
// a group. BreakKind describes the break that ends a section: if section 0 ends in kind 1 and
// section 1 in kind 0, then section 2 leads back to section 1 and stops there.
TSection* TDoc::GetPageSetupSection(int32_t par) {
  TSection* s = GetParSection(par);
  int32_t i = Sections->IndexOf(s);
  while (i > 0 && SectionAt(*this, i - 1)->BreakKind == 0) --i;
  return i >= 0 ? SectionAt(*this, i) : s;
}

TSection* TDoc::GetSectionOfPage(int32_t page) { return Layout->SectionOfPage(*this, page); }

void TDoc::GetCaretPageParams(TPageParams& out) { out = GetPageSetupSection(Caret.Pos.Par)->Page; }

TList* TDoc::GetSectionsOfSelection(const TCompoundFragment* selection, const TTextRange& range) {
  // The caller has to give this list back with ReleaseList, as GetSelectedSectionFormat does. It
  // holds a section once, however many ranges touch it.
  TList* result = AcquireList();
  auto addRange = [&](const TTextRange& r) {
    int32_t a = Sections->IndexOf(GetParSection(r.Start.Pos.Par));
    int32_t b = Sections->IndexOf(GetParSection(r.End.Pos.Par));
    // The order can be reversed although the range runs forward: a range from body section 3 into
    // a note whose mark is in section 1 gives 3 and then 1.
    if (b < a) std::swap(a, b);
    for (int32_t i = std::max(0, a); i <= b; ++i) {
      TSection* s = SectionAt(*this, i);
      if (result->IndexOf(s) < 0) result->Add(s);
    }
  };
  if (selection)
    for (int32_t i = 0; i < selection->Count(); ++i) addRange(*selection->Ranges(i));
  else
    addRange(range);
  return result;
}

TList* TDoc::GetSectionsOfRangeOrSelection(const TTextRange* range) {
  TTextRange scope{};
  if (range)
    scope = *range;
  else
    scope.Start = scope.End = Caret;
  // A given range wins over the selection. A null selection makes the callee use scope, which is
  // then that range or the bare caret.
  return GetSectionsOfSelection(range || !HasSelection() ? nullptr : Selection, scope);
}

void TDoc::GetSelectedSectionFormat(TColumnSettings& out) {
  TList* list = nullptr;
  if (!IsFragmentEmpty(Selection))
    list = GetSectionsOfSelection(Selection, *Selection->Active());
  else {
    TTextRange r{};
    r.Start = r.End = Caret;
    list = GetSectionsOfSelection(nullptr, r);
  }
  // The first section's values are the start, and a value on which a later section differs becomes
  // undefined. It stays so: with column counts 2, 3 and 2, the second section sets the marker, and
  // the third differs from the marker and sets it again.
  out = list->Get<TSection>(0)->Columns;
  for (int32_t i = 1; i < list->Count; ++i) {
    const TColumnSettings& c = list->Get<TSection>(i)->Columns;
    if (c.Count != out.Count) out.Count = kUndefined32;
    if (c.EqualWidths != out.EqualWidths) out.EqualWidths = kUndefined32;
    if (c.Spacing != out.Spacing) out.Spacing = kUndefined32;
    if (c.LineBetween != out.LineBetween) out.LineBetween = kUndefined32;
  }
  ReleaseList(list);
}

void TDoc::ExpandRangeToSections(const TTextRange& range, TTextRange& out) {
  out = range;
  TSection* first = GetPageSetupSection(range.Start.Pos.Par);
  out.Start.Pos = TTextPos{first->FirstPar, 0};
  int32_t i = Sections->IndexOf(GetParSection(range.End.Pos.Par));
  // The end grows forward over continuous breaks just as the start went back over them, so the
  // result covers whole page-setup groups. The second test stops at the section that reaches the
  // end of the body.
  while (i + 1 < Sections->Count && SectionAt(*this, i)->BreakKind == 0 &&
         SectionAt(*this, i)->LastPar + 1 < StoryCounts[0])
    ++i;
  TSection* last = SectionAt(*this, i);
  // ParLength counts the paragraph mark, so the range takes in the last section's final mark.
  out.End.Pos = TTextPos{last->LastPar, ParLength(last->LastPar)};
}

void TDoc::GetPageMetrics(int32_t out[8]) {
  UpdateSectionRanges();
  std::copy(std::begin(PageMetrics), std::end(PageMetrics), out);
}

TField* TDoc::GetParDropCap(int32_t par) {
  TPar* p = Par(par);
  p->NormalizeCodes();
  if (!(p->Flags & pfDropCap)) return nullptr;
  const TMemory& t = p->Text;
  // Only the unbroken run of inline codes at the start of the paragraph is searched. The first
  // ordinary character ends the loop, so a drop cap field that opens after text is not found.
  for (int32_t b = 0; b + kInlineCodeSize <= t.Size && IsInlineCodeAt(t, b); b += kInlineCodeSize) {
    if (InlineCodeKind(t, b) != icFieldStart) continue;
    TField* f = HandleTo<TField>(static_cast<THandle32>(InlineCodeValue(t, b)));
    if (f && f->Kind == fkDropCap) return f;
  }
  return nullptr;
}

int32_t TDoc::FillApplyToChoices(TStringList* list, uint32_t choices) {
  int32_t def = -1;
  // The bits in choices only pick the default; they do not filter the list. The default is the
  // first choice offered whose bit is set, so the order of the offers below matters. With bits 0
  // and 3 set and just the caret, a document of several sections defaults to 3 and one with a
  // single section to 0. A null list asks for the default alone, and -1 means no bit matched.
  auto offer = [&](int32_t choice, int message) {
    if (list) list->AddObject(MsgW(message), choice);
    if (def < 0 && (choices & (1u << choice))) def = choice;
  };
  UpdateSectionRanges();
  bool manySections = Sections->Count > 1;
  if (IsFragmentEmpty(Selection)) {
    if (manySections) offer(3, SThisSection);
    // From the very start of the body this choice would mean the same as the whole document, so it
    // is not offered there.
    if (GetStoryOfPar(Caret.Pos.Par) == 0 && !(Caret.Pos.Par == 0 && Caret.Pos.Offset == 0))
      offer(1, SThisPointForward);
  } else {
    TList* touched = GetSectionsOfSelection(Selection, *Selection->Active());
    bool several = touched->Count > 1;
    ReleaseList(touched);
    // Selected text remains in the list when the selection spans several sections, but it can no
    // longer become the default.
    if (several) choices &= ~(1u << 2);
    const TTextRange& active = *Selection->Active();
    bool wholeBody = Selection->Count() == 1 && active.Start.Pos == TTextPos{0, 0} &&
                     active.End.Pos == TTextPos{StoryCounts[0] - 1, ParLength(StoryCounts[0] - 1)};
    if (GetStoryOfPar(active.End.Pos.Par) == 0 && !wholeBody) offer(2, SSelectedText);
    if (manySections) {
      if (several)
        offer(4, SSelectedSections);
      else
        offer(3, SThisSection);
    }
  }
  offer(0, SWholeDocument);
  return def;
}

// ---------------------------------------------------------------------------------------------
// Header and footer editing

TField* TDoc::ContainerOfPar(int32_t par) {
  if (GetStoryOfPar(par) != 3) return nullptr;
  return OpenFieldOfKind(GetStoryFirstPar(3), par, fkHeaderFooter, true);
}

bool TDoc::ContainerParRange(const TField* container, int32_t& first, int32_t& last) {
  // On failure both bounds stay -1, so callers test the result before they use them.
  first = last = -1;
  TTextRange r;
  if (!CopyFieldRange(container, r)) return false;
  first = r.Start.Pos.Par;
  last = r.End.Pos.Par;
  return true;
}

namespace {
// One paragraph a container: the container's start code, the break inside a container and its
// end code, in the Header or Footer style.
TField* AppendEmptyContainer(TDoc& d, TMemory& block, int slot) {
  TField* f = TField::CreateKind(fkHeaderFooter);
  TParFormat format = DefaultParFormat;
  // Without a style list, or when the list lacks the style, the index is -1 and the paragraph
  // keeps the default format.
  int32_t style = d.Styles ? d.Styles->IndexOfBuiltinId(IsHeaderSlot(slot) ? 31 : 32) : -1;
  if (style >= 0) format.Set(TParFormat::Style, style);
  AppendInlineCode(block, icFieldStart, static_cast<int32_t>(f->Handle));
  AppendInlineCode(block, icSpecialChar, scContainerBreak);
  AppendInlineCode(block, icFieldEnd, static_cast<int32_t>(f->Handle));
  AppendParBreakWithFormat(block, format);
  return f;
}
}  // namespace

void TDoc::CreateMissingContainers(TSection* section) {
  // The containers go to the start of story 3.
  TPooledMemory block;
  // The new fields are gathered in a copy of the slots. The section itself is changed by
  // ChangeSectionHeaders, once the containers' text is in the document.
  TField* slots[6];
  std::copy(std::begin(section->HeaderFooter), std::end(section->HeaderFooter), slots);
  int32_t made = 0;
  for (int slot = 0; slot < 6; ++slot) {
    if (slots[slot]) continue;
    slots[slot] = AppendEmptyContainer(*this, *block, slot);
    ++made;
  }
  if (!made) return;
  InsertContainerBlock(*block, made);
  ChangeSectionHeaders(section, slots);
}

TField* TDoc::CreateEmptyContainer(int slot) {
  TPooledMemory block;
  TField* f = AppendEmptyContainer(*this, *block, slot);
  InsertContainerBlock(*block, 1);
  return f;
}

void TDoc::EditHeaderFooter(bool enter, int32_t page, const TLinePos* returnTo, int slot) {
  ForgetJumpOrigin();
  if (!enter) {
    if (!ActiveHeaderFooter) return;
    ActiveHeaderFooter = nullptr;
    TLinePos back = returnTo ? *returnTo : BodyCaret;
    // The body may have become shorter since BodyCaret was saved; a paragraph now beyond the body
    // sends the caret to the document's start.
    if (back.Pos.Par >= StoryCounts[0]) back = TLinePos{};
    back.Pos.Offset = std::clamp(back.Pos.Offset, 0, std::max(0, ParLength(back.Pos.Par) - 1));
    // The selection and the anchor stay in the story the caret is in.
    SetCaretToPos(back, 4);
    Anchor = Caret;
    EnsureCaretVisible(0);
    Repaint();
    return;
  }
  // A call to enter while a container is active changes nothing, whatever page or slot it names.
  // SetHeaderFooterMode is the one that moves to another container.
  if (ActiveHeaderFooter) return;
  // Saved before the caret is moved to the requested page, so that leaving returns to where the
  // user was typing.
  BodyCaret = Caret;
  if (page >= 0 && page != CaretPage()) {
    Caret.Pos = TTextPos{GetSectionOfPage(page)->FirstPar, 0};
    Caret.Page = page;
  }
  if (ViewKind != 0) SetViewKind(0);
  // The containers the first section lacks are created at the start of story 3, in one
  // operation ("Header and Footer").
  TSection* first = SectionAt(*this, 0);
  bool missing = false;
  for (TField* f : first->HeaderFooter) missing |= f == nullptr;
  if (missing) {
    TOperationGuard guard(*this);
    TOperation* op = BeginOperation(kCaptionHeaderAndFooter);
    guard.Hold(op);
    CreateMissingContainers(first);
    PopOperation();
    guard.Release();
    FinishCommitOrDrop(*this, op);
  }
  // The shown container is looked up only after the missing ones exist. With no slot given,
  // SetHeaderFooterMode chooses from the caret, which was moved to the page's section above.
  const int32_t at = page >= 0 ? page : CaretPage();
  SetHeaderFooterMode(slot >= 0 ? ShownContainer(GetSectionOfPage(at), slot) : nullptr, at);
}

void TDoc::SetHeaderFooterMode(TField* container, int32_t page) {
  ForgetJumpOrigin();
  if (!container) {
    // The first header the caret's page shows: the nearest page-setup section with one.
    int32_t i = Sections->IndexOf(GetPageSetupSection(std::min(Caret.Pos.Par, StoryCounts[0] - 1)));
    // Slot 1 is preferred to slot 0, and a section with neither passes the search to the one
    // before it.
    for (; i >= 0 && !container; --i) {
      TSection* s = SectionAt(*this, i);
      container = s->HeaderFooter[1] ? s->HeaderFooter[1] : s->HeaderFooter[0];
    }
  }
  if (!container) return;
  ActiveHeaderFooter = container;
  HeaderFooterPage = page;
  int32_t first, last;
  // A caret already inside the container stays where it is; otherwise it goes to the container's
  // start and the anchor follows.
  if (ContainerParRange(container, first, last) &&
      !(Caret.Pos.Par >= first && Caret.Pos.Par <= last && GetStoryOfPar(Caret.Pos.Par) == 3)) {
    TLinePos in{};
    in.Pos = TTextPos{first, 0};
    in.Page = page;
    SetCaretToPos(in, 4);
    Anchor = Caret;
  }
  Repaint();
  RequestUIUpdate();
}

void TDoc::RefreshHeaderFooterMode() {
  if (!ActiveHeaderFooter) return;
  int32_t first, last;
  bool onPage = false;
  TSection* s = GetSectionOfPage(HeaderFooterPage);
  for (TField* f : s->HeaderFooter)
    if (f == ActiveHeaderFooter) onPage = true;
  // The mode ends when the container is no longer in a slot of the page's section or its range
  // cannot be found, since the caret would have no text to stand in.
  if (!onPage || !ContainerParRange(ActiveHeaderFooter, first, last)) {
    EditHeaderFooter(false, -1, nullptr);
    return;
  }
  // The caret is held inside the container: before it, it goes to the first paragraph's start, and
  // after it, to the last paragraph's mark.
  if (Caret.Pos.Par < first) {
    Caret.Pos = TTextPos{first, 0};
  } else if (Caret.Pos.Par > last) {
    Caret.Pos = TTextPos{last, std::max(0, ParLength(last) - 1)};
  }
}

bool TDoc::InsertPageNumbers(int32_t position, int32_t alignment, bool numberFirstPage) {
  // position: 0 top, 1 bottom; alignment: 0 left, 1 centre, 2 right, 3 inside, 4 outside.
  const int slotsTop[3] = {0, 1, 4}, slotsBottom[3] = {2, 3, 5};
  const int* slots = position == 0 ? slotsTop : slotsBottom;
  // All target containers are checked before anything changes, so a refusal leaves the document as
  // it was, with no operation to take back.
  for (int32_t i = 0; i < Sections->Count; ++i) {
    for (int k = 0; k < 3; ++k) {
      TField* c = SectionAt(*this, i)->HeaderFooter[slots[k]];
      int32_t first, last;
      if (!c || !ContainerParRange(c, first, last)) continue;
      for (int32_t p = first; p <= last; ++p) {
        TPar* par = Par(p);
        bool otherText = false;
        // Page number fields that have started and not yet ended. Characters inside one are its
        // own text, so an earlier page number does not count as other content.
        std::vector<TField*> open;
        for (int32_t b = 0; b + 2 <= par->Text.Size;) {
          if (IsInlineCodeAt(par->Text, b)) {
            uint8_t kind = InlineCodeKind(par->Text, b);
            TField* f = IsFieldCodeKind(kind) ? HandleTo<TField>(InlineCodeValue(par->Text, b)) : nullptr;
            if (f && f->Kind == fkField && f->Type == 33) {
              if (kind == icFieldStart)
                open.push_back(f);
              else
                std::erase(open, f);
            }
            if (IsObjectCodeKind(kind) && InlineCodeValue(par->Text, b) != scContainerBreak) otherText = true;
            b += kInlineCodeSize;
          } else {
            if (open.empty()) otherText = true;
            b += 2;
          }
        }
        if (otherText) {
          ShowInfo(Msg(SNonemptyHeadersOrFooters));
          return false;
        }
      }
    }
  }
  TField* restore = ActiveHeaderFooter;
  int32_t restorePage = HeaderFooterPage;
  // Entering the mode creates the first section's missing containers, as an operation of its own
  // that is finished before the page number operation begins.
  if (!ActiveHeaderFooter) {
    EditHeaderFooter(true, -1, nullptr);
    restore = ActiveHeaderFooter;
    restorePage = HeaderFooterPage;
  }
  TOperationGuard guard(*this);
  TOperation* op = BeginOperation(kCaptionPageNumbers);
  guard.Hold(op);
  {
    // A different first page where the first page shows no number.
    if (!numberFirstPage) {
      TPageParams titled;
      ClearPageParams(titled);
      titled.TitlePage = 1;
      UpdateSectionRanges();
      TTextRange body = TextRange(0, 0, StoryCounts[0] - 1, ParLength(StoryCounts[0] - 1));
      ChangePageSettings(&titled, &body);
    }
    // InsertField works at the caret, so the loop moves it from container to container and the old
    // position is put back afterwards.
    TLinePos caret = Caret;
    for (int32_t i = 0; i < Sections->Count; ++i) {
      TSection* s = SectionAt(*this, i);
      for (int k = 0; k < 3; ++k) {
        int slot = slots[k];
        // Slots 4 and 5 serve the different first page, which is to stay without a number here.
        if (slot >= 4 && !numberFirstPage) continue;
        TField* c = s->HeaderFooter[slot];
        int32_t first, last;
        if (!c || !ContainerParRange(c, first, last)) continue;
        // A PAGE field at the end of the container's first paragraph.
        Caret = TLinePos{};
        Caret.Pos = TTextPos{first, std::max(0, ParLength(first) - 1)};
        InsertField(33, 0, nullptr);
        // Inside and outside depend on the side of the page. Alignment 3 gives left for slots 0
        // and 2 and right for 1 and 3; alignment 4 gives the reverse. The first page's slots are
        // treated like 1 and 3.
        int32_t align = alignment;
        if (alignment == 3) align = slot == 0 || slot == 2 ? 0 : 2;  // inside: even pages left
        if (alignment == 4) align = slot == 0 || slot == 2 ? 2 : 0;  // outside: even pages right
        if (alignment >= 3 && slot >= 4) align = alignment == 3 ? 2 : 0;
        TParFormat format = UndefinedParFormat;
        format.Set(TParFormat::Alignment, align);
        TTextRange range;
        SetRangeToPar(first, range);
        FormatParagraphs(nullptr, &range, &format);
      }
    }
    Caret = caret;
    GetPostActions().Caret = caret;
  }
  PopOperation();
  guard.Release();
  FinishCommitOrDrop(*this, op);
  if (restore) SetHeaderFooterMode(restore, restorePage);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Applying section settings

namespace {

// Only these settings decide whether the breaks around a changed section must start a new page. A
// difference in another one, such as EndnotesAtDocEnd, does not count.
bool SamePageSetup(const TPageParams& a, const TPageParams& b) {
  return a.Width == b.Width && a.Height == b.Height && a.Landscape == b.Landscape && a.MarginLeft == b.MarginLeft &&
         a.MarginRight == b.MarginRight && a.MarginTop == b.MarginTop && a.MarginBottom == b.MarginBottom &&
         a.HeaderDistance == b.HeaderDistance && a.FooterDistance == b.FooterDistance && a.TitlePage == b.TitlePage;
}

}  // namespace

// applyTo takes the numbers of FillApplyToChoices: 0 the whole document, 1 from the caret on, 2
// the selected text, 3 the caret's section, and otherwise the sections the ranges touch. what
// fixes the type behind settings: 0 page parameters, 1 a section format, 2 note options. The
// result tells whether anything was recorded.
bool TDoc::FormatSections(uint8_t applyTo, const TTextRange* range, const void* settings, uint8_t what,
                          TOpArg noteArgs) {
  const uint8_t caption = what == 0 ? 1 : what == 1 ? 41 : 59;
  TOperationGuard guard(*this);
  TOperation* op = BeginOperation(caption);
  guard.Hold(op);
  {
    // A copy, because the ranges are widened and merged below while the caller's range must stay
    // as it is.
    TPooledFragment ranges(range ? AcquireFragmentWithRange(*range) : CloneFragment(*Selection));
    if (applyTo == 2) {
      // Range ends in tables take whole rows.
      for (int32_t i = 0; i < ranges->Count(); ++i) {
        TTextRange& r = *ranges->Ranges(i);
        TTextRange row;
        if (IsTablePar(r.Start.Pos.Par)) {
          GetRowRange(r.Start.Pos.Par, row);
          r.Start.Pos = row.Start.Pos;
        }
        if (IsTablePar(r.End.Pos.Par)) {
          GetRowRange(r.End.Pos.Par, row);
          r.End.Pos = row.End.Pos;
        }
      }
      MergeAdjacentRanges(*ranges);
      DropSelection(0);
    }
    SplitTablesForSections(applyTo, *ranges);
    // A continuous section break at a position unless it already lies on a section boundary;
    // true when the position's paragraph was split (its text after the position moved to the
    // next one).
    auto split = [&](TTextPos at) {
      UpdateSectionRanges();
      if (at.Par < 0 || at.Par >= StoryCounts[0]) return false;
      // A position at the paragraph mark has no text after it, so it is treated as the start of
      // the next paragraph; at the end of the body there is nothing to split.
      if (at.Offset >= ParLength(at.Par) - 1) {
        if (at.Par + 1 >= StoryCounts[0]) return false;
        at = TTextPos{at.Par + 1, 0};
      }
      if (at.Offset == 0 && at.Par == GetParSection(at.Par)->FirstPar) return false;
      // No section break inside a table (the table code splits tables first).
      if (IsTablePar(at.Par) || (at.Offset == 0 && IsTablePar(at.Par - 1))) return false;
      static constexpr char16_t kContinuousBreak[] = {0x000C, 0x0000, 0x0000};
      const WideStringView text(kContinuousBreak, 3);
      if (at.Offset > 0) {
        TLinePos here{};
        here.Pos = at;
        UpdateInsertionFormat(here, 0);
        InsertString(text, at, 0);
        return true;
      }
      // At a paragraph's start the mark before it becomes the break: the break goes before that
      // mark, and the paragraph the mark is left in goes.
      TTextPos before{at.Par - 1, ParLength(at.Par - 1) - 1};
      TLinePos here{};
      here.Pos = before;
      UpdateInsertionFormat(here, 0);
      InsertString(text, before, 0);
      // For a split before paragraph 7, the break now ends paragraph 6, and the old mark stands
      // alone as paragraph 7. Removing that one character makes the old paragraph 7 number 7
      // again, so no numbers shift and the result is false.
      TTextPos s{at.Par, 0}, e{at.Par, 1};
      ReplaceText(nullptr, &s, &e, 0x10);
      return false;
    };
    std::vector<TSection*> targets;
    auto addSections = [&](int32_t fromPar, int32_t toPar) {
      UpdateSectionRanges();
      int32_t a = Sections->IndexOf(GetParSection(fromPar));
      int32_t b = Sections->IndexOf(GetParSection(toPar));
      for (int32_t i = std::max(0, a); i <= b; ++i) {
        TSection* s = SectionAt(*this, i);
        if (std::find(targets.begin(), targets.end(), s) == targets.end()) targets.push_back(s);
      }
    };
    const int32_t lastBody = std::max(0, StoryCounts[0] - 1);
    // Going from the last range to the first keeps the paragraph numbers of the ranges still to
    // come valid when a split adds a paragraph.
    for (int32_t i = ranges->Count() - 1; i >= 0; --i) {
      TTextRange r = *ranges->Ranges(i);
      switch (applyTo) {
        case 0:
          addSections(0, lastBody);
          break;
        case 1:
          if (split(Caret.Pos)) Caret.Pos = TTextPos{Caret.Pos.Par + 1, 0};
          addSections(Caret.Pos.Par, StoryCounts[0] - 1);
          break;
        case 2: {
          // The end is split first, since splitting at the start could move the end to another
          // paragraph.
          split(r.End.Pos);
          bool moved = split(r.Start.Pos);
          // For a selection from paragraph 4, offset 3, to paragraph 6, offset 2, the start split
          // moves the selected rest of 4 into paragraph 5 and the selected head of 6 into
          // paragraph 7. Start and end thus both go up by one.
          int32_t startPar = r.Start.Pos.Par + (moved ? 1 : 0);
          if (!moved && r.Start.Pos.Offset >= ParLength(r.Start.Pos.Par) - 1) ++startPar;
          int32_t endPar = r.End.Pos.Par + (moved ? 1 : 0);
          // An end at offset 0 takes nothing from its paragraph, so the one before it is the last
          // that counts.
          if (r.End.Pos.Offset == 0 && endPar > startPar) --endPar;
          addSections(std::min(startPar, StoryCounts[0] - 1), std::min(endPar, StoryCounts[0] - 1));
          break;
        }
        case 3:
          addSections(Caret.Pos.Par, Caret.Pos.Par);
          break;
        default:
          addSections(r.Start.Pos.Par, r.End.Pos.Par);
          break;
      }
      if (applyTo == 0 || applyTo == 1 || applyTo == 3) break;  // one pass names every section
    }
    UpdateSectionRanges();
    // The ranges were handled back to front and forEachRun compares neighbours, so the targets
    // need document order, by numbers just brought up to date.
    std::sort(targets.begin(), targets.end(), [&](TSection* a, TSection* b) { return a->Number < b->Number; });
    // The targets in runs of neighbouring sections, each run as the range of its paragraphs.
    auto forEachRun = [&](auto apply) {
      // Targets numbered 1, 2 and 4 give two runs, 1 to 2 and 4 alone, so section 3 between them
      // is left untouched.
      for (size_t i = 0; i < targets.size();) {
        size_t j = i;
        while (j + 1 < targets.size() && targets[j + 1]->Number == targets[j]->Number + 1) ++j;
        // The change applied to the run before may have made the ranges stale.
        UpdateSectionRanges();
        TTextRange run = TextRange(targets[i]->FirstPar, 0, targets[j]->LastPar, ParLength(targets[j]->LastPar));
        apply(run, i, j);
        i = j + 1;
      }
    };
    if (!targets.empty() && settings && what == 0) {
      const auto& page = *static_cast<const TPageParams*>(settings);
      bool differs = false;
      for (TSection* s : targets) differs |= !SamePageSetup(s->Page, page);
      if (differs) {
        // Page settings cannot change inside a page: the continuous breaks around the changed
        // sections become next-page breaks.
        TSection* lastSection = SectionAt(*this, Sections->Count - 1);
        std::vector<TSection*> ends;
        // The break that leads into the first target belongs to the section before it, and the one
        // that leads out belongs to the last target. The document's last section has no break to
        // change.
        int32_t before = targets.front()->Number - 1;
        if (before >= 0) ends.push_back(SectionAt(*this, before));
        ends.push_back(targets.back());
        for (TSection* s : ends)
          if (s->BreakKind == 0 && s != lastSection) ChangeSectionBreak(s->LastPar, 1);
      }
      forEachRun([&](const TTextRange& run, size_t, size_t) { ChangePageSettings(&page, &run); });
    } else if (!targets.empty() && settings && what == 1) {
      const auto& format = *static_cast<const TSectFormat*>(settings);
      forEachRun([&](const TTextRange& run, size_t i, size_t j) {
        // Only a request that changes something is recorded.
        bool changes = false;
        for (size_t k = i; k <= j; ++k) changes |= SectionFormatChanges(*targets[k], format);
        if (changes) SetSectionFormat(reinterpret_cast<TOpArg>(&run), reinterpret_cast<TOpArg>(&format));
      });
    } else if (!targets.empty() && settings && what == 2) {
      // settings must point to two consecutive records here, as both are passed on.
      const auto* notes = static_cast<const TNoteOptions*>(settings);
      TInsertNote_Options marks;
      if (const auto* given = reinterpret_cast<const TInsertNote_Options*>(noteArgs))
        marks = *given;
      else {
        marks.FootnoteMarkFormat = FootnoteMarkFormat;
        marks.EndnoteMarkFormat = EndnoteMarkFormat;
      }
      forEachRun([&](const TTextRange& run, size_t, size_t) { SetNoteOptions(run, notes[0], marks, notes[1]); });
    }
  }
  PopOperation();
  guard.Release();
  // Read before the next call, which may delete the operation.
  bool changed = op->Count > 0;
  FinishCommitOrDrop(*this, op);
  return changed;
}
