// Sections: the section record's own methods and the operations that change sections, their
// header and footer links, note options, note separators, the document properties and the
// types of fields.
#include <algorithm>
#include <memory>
#include <vector>

#include "document/Operations.h"
#include "document/Shapes.h"
#include "foundation/CharSets.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"

namespace {

template <class T>
T* Ref(TOpArg a) {
  return reinterpret_cast<T*>(a);
}

TSection* SectionAt(const TDoc& doc, int32_t i) { return doc.Sections->Get<TSection>(i); }

// The section before a section's first paragraph that sets its page (nil for the first section).
TSection* EarlierPageSetupSection(TDoc& doc, const TSection* s) {
  doc.UpdateSectionRanges();
  if (doc.Sections->IndexOf(s) <= 0 || s->FirstPar <= 0) return nullptr;
  return doc.GetPageSetupSection(s->FirstPar - 1);
}

// Gives the new format the widths and spacings of an equal division of its columns, measured
// against the page of the section's page-setup section.
void FillColumnWidths(TDoc& doc, const TSection& s, TSectFormat& f) {
  int32_t n = std::clamp(f.Columns.Count, 1, kMaxColumns);
  if (n <= 1) return;
  const TPageParams& page = doc.GetPageSetupSection(s.FirstPar)->Page;
  TColumnSettings equal = f.Columns;
  equal.Count = n;
  equal.EqualWidths = 1;
  for (int32_t i = 0; i < n; ++i) {
    TColumnGeometry g;
    GetColumnGeometry(equal, page, i, g);
    f.Columns.Columns[i].Width = g.Width;
    f.Columns.Columns[i].SpacingAfter = g.Spacing;
  }
}

// Clones the field and shape records whose codes a copied text holds, so that the copy refers to
// records of its own: a start code and its end code get the same new record.
class TRecordCloner {
 public:
  explicit TRecordCloner(TDoc& doc) : doc_(doc) {}
  int32_t Map(uint8_t kind, int32_t value) {
    if (IsFieldCodeKind(kind)) {
      TField* f = HandleTo<TField>(static_cast<THandle32>(value));
      if (!f) return value;
      for (auto& [from, to] : fields_)
        if (from == f) return static_cast<int32_t>(to->Handle);
      TField* c = f->CloneRecord();
      fields_.emplace_back(f, c);
      if (f->Object) c->Object = MapShape(f->Object);
      return static_cast<int32_t>(c->Handle);
    }
    if (kind == icShape) {
      TShape* shape = HandleTo<TShape>(static_cast<THandle32>(value));
      return shape ? static_cast<int32_t>(MapShape(shape)->Handle) : value;
    }
    return value;
  }

 private:
  TShape* MapShape(TShape* s) {
    for (auto& [from, to] : shapes_)
      if (from == s) return to;
    TShape* c = doc_.CopyShape(s);
    shapes_.emplace_back(s, c);
    return c;
  }
  TDoc& doc_;
  std::vector<std::pair<TField*, TField*>> fields_;
  std::vector<std::pair<TShape*, TShape*>> shapes_;
};

}  // namespace

WideString HeaderFooterSlotName(int slot) {
  static constexpr int kNames[6] = {SEvenPageHeader,  SOddPageHeader,   SEvenPageFooter,
                                    SOddPageFooter,   SFirstPageHeader, SFirstPageFooter};
  return slot >= 0 && slot < 6 ? MsgW(kNames[slot]) : WideString();
}

// ---------------------------------------------------------------------------------------------
// The section record

TSection::TSection(TDoc* doc) : Doc(doc) { SetDefaults(); }

void TSection::SetDefaults() {
  Columns = TColumnSettings{};
  BreakKind = 1;
  SetDefaultPageParams(Page);
  PageNumFormat = 0;
  PageNumStart = -1;
  FootnoteOptions = DefaultFootnoteOptions;
  EndnoteOptions = DefaultEndnoteOptions;
}

void TSection::Assign(const TSection& source) {
  Columns = source.Columns;
  BreakKind = source.BreakKind;
  Page = source.Page;
  PageNumFormat = source.PageNumFormat;
  PageNumStart = source.PageNumStart;
  FootnoteOptions = source.FootnoteOptions;
  EndnoteOptions = source.EndnoteOptions;
}

void TSection::GetColumnGeometry(int32_t column, TColumnGeometry& out) const {
  // A section after a continuous break continues the page of the one before it.
  const TPageParams& page = Doc ? Doc->GetPageSetupSection(FirstPar)->Page : Page;
  ::GetColumnGeometry(Columns, page, column, out);
}

bool TSection::EndsAtOrBefore(const TTextRange& range) const {
  if (!Doc) return false;
  Doc->UpdateSectionRanges();
  int32_t last = LastPar;
  if (Doc->FinalMarkExcluded && last == Doc->StoryCounts[0] - 1 && last > 0) --last;
  const TTextPos& end = range.End.Pos;
  if (last < 0 || last >= Doc->ParCount()) return false;
  return end.Par > last || (end.Par == last && end.Offset >= Doc->ParLength(last));
}

// ---------------------------------------------------------------------------------------------
// Section format and breaks

TSectFormat TDoc::RequestedSectionFormat(TSection& s, const TSectFormat& request) {
  const TColumnSettings& want = request.Columns;
  TSectFormat f = want.Count != kUndefined32 ? request : s.Format();
  f.Columns.Count = std::clamp(f.Columns.Count, 1, kMaxColumns);
  if (want.EqualWidths == kUndefined32) {
    f.Columns.EqualWidths = s.Columns.EqualWidths;
  } else if (want.EqualWidths == -1) {
    if (s.Columns.Count >= 2 && s.Columns.EqualWidths) {
      f.Columns.EqualWidths = 1;
    } else {
      f.Columns.EqualWidths = 0;
      FillColumnWidths(*this, s, f);
    }
  } else {
    f.Columns.EqualWidths = want.EqualWidths;
    // Columns that stop being equal keep the widths they had.
    if (want.EqualWidths == 0 && want.Count == kUndefined32 && s.Columns.EqualWidths) FillColumnWidths(*this, s, f);
  }
  if (want.LineBetween == kUndefined32) f.Columns.LineBetween = s.Columns.LineBetween;
  if (want.Spacing == kUndefined32) f.Columns.Spacing = s.Columns.Spacing;
  if (request.BreakKind > 3) f.BreakKind = s.BreakKind;  // 0xFF keeps it
  return f;
}

bool TDoc::SectionFormatChanges(TSection& s, const TSectFormat& request) {
  return !(RequestedSectionFormat(s, request) == s.Format());
}

void TDoc::SetSectionFormat(TOpArg rangeArg, TOpArg requestArg) {
  const auto* range = Ref<const TTextRange>(rangeArg);
  const auto* request = Ref<const TSectFormat>(requestArg);
  if (!request) return;
  TList* sections = GetSectionsOfRangeOrSelection(range);
  auto* op = new TFmtSectOp();
  op->Doc = this;
  // One block for every touched section, changed or not.
  for (int32_t i = 0; i < sections->Count; ++i) {
    TSection* s = sections->Get<TSection>(i);
    op->Add(s, RequestedSectionFormat(*s, *request));
  }
  ReleaseList(sections);
  op->Execute();
  GetPostActions().Caret = Caret;
}

void TDoc::ChangeSectionBreak(TOpArg parArg, uint8_t kind) {
  const int32_t par = static_cast<int32_t>(parArg);
  if (par < 0 || par >= StoryCounts[0] || kind > 3) return;
  TSection* s = Par(par)->GetEndObject();
  if (!s || Sections->IndexOf(s) < 0 || s->BreakKind == kind) return;
  auto* op = new TChgSectBreakOp();
  op->Doc = this;
  op->Par = par;
  op->Kind = kind;
  op->Execute();
  GetPostActions().Caret = Caret;
}

void TDoc::SetPageNumbering(TOpArg numberingArg) {
  const auto* numbering = Ref<const TPageNumbering>(numberingArg);
  if (!numbering) return;
  TList* sections = GetSectionsOfRangeOrSelection(nullptr);
  auto* op = new TFmtSectOp();
  op->Doc = this;
  op->PageNumbering = true;
  uint8_t format = numbering->Format <= 4 ? numbering->Format : 0;
  for (int32_t i = 0; i < sections->Count; ++i)
    op->AddPageNumbering(sections->Get<TSection>(i), format, std::max(-1, numbering->Start));
  ReleaseList(sections);
  op->Execute();
  StoreSelectionInPostActions();
}

void TDoc::RemoveSectionBreak(TOpArg survivorArg, TOpArg donorArg) {
  auto* survivor = Ref<TSection>(survivorArg);
  auto* donor = Ref<TSection>(donorArg);
  UpdateSectionRanges();
  int32_t si = Sections->IndexOf(survivor), di = Sections->IndexOf(donor);
  if (si < 0 || di < 0) return;
  // The break between the two sections goes (the survivor and the section before it when both
  // are one); the section after the break is the one that stays, with the donor's settings.
  int32_t other = si != di ? di : (si > 0 ? si - 1 : si + 1);
  if (std::abs(other - si) != 1 || other >= Sections->Count) return;
  TSection* earlier = SectionAt(*this, std::min(si, other));
  TSection* later = SectionAt(*this, std::max(si, other));
  std::vector<TField*> replaced(std::begin(later->HeaderFooter), std::end(later->HeaderFooter));
  if (donor != later) {
    auto* assign = new TAssignSectOp();
    assign->Doc = this;
    assign->Target = later;
    assign->Source = donor;
    assign->Execute();
  }
  TFlagScope collect(*this, dsCollectTables);
  UpdateSectionRanges();
  const int32_t last = earlier->LastPar;
  // A paragraph mark before the break leaves the break alone in a paragraph of its own.
  TTextPos at{last, std::max(0, ParLength(last) - 1)};
  TLinePos here{};
  here.Pos = at;
  UpdateInsertionFormat(here, 0);
  InsertString(u"\r", at, 0);
  TTextPos s{last + 1, 0}, e{last + 1, 1};
  ReplaceText(nullptr, &s, &e, 16);
  // Containers the survivor had and nobody shows any more go with it.
  DeleteUnusedContainers(replaced);
  GetPostActions().Caret = Caret;
}

// ---------------------------------------------------------------------------------------------
// Header and footer links

void TDoc::ChangeSectionHeaders(TSection* section, TField* const slots[6]) {
  if (!section) return;
  if (std::equal(slots, slots + 6, section->HeaderFooter)) return;
  auto* op = new TChgSectHeadersOp();
  op->Doc = this;
  op->Section = section;
  std::copy(slots, slots + 6, op->HeaderFooter);
  op->Execute();
}

bool TDoc::IsContainerUsed(const TField* container) const {
  for (int32_t i = 0; i < Sections->Count; ++i)
    for (TField* f : SectionAt(*this, i)->HeaderFooter)
      if (f == container) return true;
  return false;
}

void TDoc::DeleteUnusedContainers(const std::vector<TField*>& candidates) {
  std::vector<TField*> done;
  for (TField* c : candidates) {
    if (!c || c->Kind != fkHeaderFooter || IsContainerUsed(c)) continue;
    if (std::find(done.begin(), done.end(), c) != done.end()) continue;
    done.push_back(c);
    TTextRange r;
    if (!CopyFieldRange(c, r) || GetStoryOfPar(r.Start.Pos.Par) != 3) continue;
    TTextPos s{r.Start.Pos.Par, 0};
    TTextPos e{r.End.Pos.Par, ParLength(r.End.Pos.Par)};
    uint32_t flags = 0x30;
    if (r.End.Pos.Par == GetStoryLastPar(3) && r.Start.Pos.Par > GetStoryFirstPar(3)) {
      // The last paragraph mark of story 3 would stay: the container goes with the mark before it
      // instead (its paragraph keeps its own format).
      s = TTextPos{r.Start.Pos.Par - 1, ParLength(r.Start.Pos.Par - 1)};
      flags |= 0x200;
    }
    ReplaceText(nullptr, &s, &e, flags);
  }
}

void TDoc::InsertContainerBlock(TMemory& block, int32_t breaks) {
  TFlagScope making(*this, dsCreatingContainers);
  TTextPos at{GetStoryFirstPar(3), 0};
  TLinePos keep = GetPostActions().Caret;
  InsertTextBlock(block, at, 1, 3, breaks);
  GetPostActions().Caret = keep;
}

TField* TDoc::CopyContainer(TField* source) {
  // The copy of a header or footer within the document: its paragraphs with their formats and
  // codes (the records the codes name cloned) in a new container, at the start of story 3.
  TTextRange r;
  if (!source || !CopyFieldRange(source, r)) return nullptr;
  TRecordCloner cloner(*this);
  TField* copy = TField::CreateKind(fkHeaderFooter);
  copy->Code = source->Code;
  TPooledMemory block;
  AppendInlineCode(*block, icFieldStart, static_cast<int32_t>(copy->Handle));
  const int32_t first = r.Start.Pos.Par, last = r.End.Pos.Par;
  for (int32_t p = first; p <= last; ++p) {
    TPar& par = *Par(p);
    par.NormalizeCodes();
    ForEachTextUnit(
        par.Text, [&](char16_t c) { block->AppendWord(c); },
        [&](uint8_t kind, int32_t value) {
          if (IsFieldCodeKind(kind) && HandleTo<TField>(static_cast<THandle32>(value)) == source) return;
          AppendInlineCode(*block, kind, cloner.Map(kind, value));
        });
    if (p == last) AppendInlineCode(*block, icFieldEnd, static_cast<int32_t>(copy->Handle));
    AppendParBreakWithFormat(*block, par.Format);
  }
  InsertContainerBlock(*block, last - first + 1);
  return copy;
}

bool TDoc::CanToggleSameAsPrevious() {
  if (!ActiveHeaderFooter) return false;
  TSection* page = GetSectionOfPage(HeaderFooterPage);
  int slot = -1;
  TSection* owner = SlotOwner(page, ActiveHeaderFooter, slot);
  if (!owner) return false;
  if (owner != page) return true;
  // Unlinking asks for an earlier container of the slot to show instead.
  for (TSection* s = EarlierPageSetupSection(*this, page); s; s = EarlierPageSetupSection(*this, s))
    if (s->HeaderFooter[slot]) return true;
  return false;
}

TSection* TDoc::SlotOwner(TSection* from, const TField* container, int& slot) {
  slot = -1;
  for (TSection* s = from; s; s = EarlierPageSetupSection(*this, s)) {
    for (int k = 0; k < 6; ++k)
      if (s->HeaderFooter[k] == container) {
        slot = k;
        return s;
      }
  }
  return nullptr;
}

TField* TDoc::ShownContainer(TSection* section, int slot) {
  if (slot < 0 || slot >= 6) return nullptr;
  for (TSection* s = section; s; s = EarlierPageSetupSection(*this, s))
    if (s->HeaderFooter[slot]) return s->HeaderFooter[slot];
  return nullptr;
}

void TDoc::ToggleSameAsPrevious() {
  // Nothing to link or unlink (no section holds the container, or no earlier one has one for
  // the slot): the command is unavailable and nothing changes.
  if (!CanToggleSameAsPrevious()) return;
  TSection* page = GetSectionOfPage(HeaderFooterPage);
  int slot = -1;
  TSection* owner = SlotOwner(page, ActiveHeaderFooter, slot);
  TField* slots[6];
  std::copy(std::begin(page->HeaderFooter), std::end(page->HeaderFooter), slots);
  if (owner != page) {
    // The page shows an inherited container: the section gets a copy of its own.
    TField* copy = CopyContainer(ActiveHeaderFooter);
    if (!copy) return;
    slots[slot] = copy;
    ChangeSectionHeaders(page, slots);
    ActiveHeaderFooter = copy;
  } else {
    TField* own = ActiveHeaderFooter;
    TField* inherited = nullptr;
    for (TSection* s = EarlierPageSetupSection(*this, page); s && !inherited; s = EarlierPageSetupSection(*this, s))
      inherited = s->HeaderFooter[slot];
    slots[slot] = nullptr;
    ChangeSectionHeaders(page, slots);
    DeleteUnusedContainers({own});
    ActiveHeaderFooter = inherited;
  }
  TTextRange r;
  if (ActiveHeaderFooter && CopyFieldRange(ActiveHeaderFooter, r)) {
    TPostActions& pa = GetPostActions();
    pa.Caret.Pos = TTextPos{r.Start.Pos.Par, 0};
    pa.Caret.Line = 0;
    pa.Selection->Reset();
  }
}

// ---------------------------------------------------------------------------------------------
// Note options and separators

void TDoc::SetNoteOptions(const TTextRange& range, const TNoteOptions& footnotes, const TInsertNote_Options& marks,
                          const TNoteOptions& endnotes) {
  // The mark formats: what the options define, over the document's.
  TCharFormat footMark = FootnoteMarkFormat, endMark = EndnoteMarkFormat;
  OverlayCharFormat(footMark, marks.FootnoteMarkFormat);
  OverlayCharFormat(endMark, marks.EndnoteMarkFormat);
  // The note marks of a kind whose format changes take the new one, from the last to the first.
  for (int story = 1; story <= 2; ++story) {
    const TCharFormat& format = story == 1 ? footMark : endMark;
    const TCharFormat& current = story == 1 ? FootnoteMarkFormat : EndnoteMarkFormat;
    if (SameCharFormat(format, current)) continue;
    std::vector<TTextRange> ranges;
    for (int32_t i = 0; i < Fields->Count; ++i) {
      TField* f = Fields->Get<TField>(i);
      bool ours = false;
      if (f->Kind == fkNoteMark)
        ours = f->LinkedField ? f->LinkedField->NoteFlag == story - 1 : story == 1;
      else if (f->Kind == fkNoteNumberMark)
        ours = true;
      TTextRange r;
      if (!ours || !CopyFieldRange(f, r)) continue;
      if (f->Kind == fkNoteNumberMark && GetStoryOfPar(r.Start.Pos.Par) != story) continue;
      ranges.push_back(r);
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const TTextRange& a, const TTextRange& b) { return CompareTextPos(a.Start.Pos, b.Start.Pos) < 0; });
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
      if (!IsTextRangeEmpty(*it)) FormatFont(nullptr, &*it, &format, 0);
  }
  UpdateSectionRanges();
  auto op = std::make_unique<TFmtNotesOp>();
  op->Doc = this;
  op->FootnoteMark = footMark;
  op->EndnoteMark = endMark;
  int32_t a = Sections->IndexOf(GetParSection(range.Start.Pos.Par));
  int32_t b = Sections->IndexOf(GetParSection(range.End.Pos.Par));
  if (b < a) std::swap(a, b);
  int32_t endnoteLocation = kUndefined32;
  for (int32_t i = std::max(0, a); i <= b; ++i) {
    TSection* s = SectionAt(*this, i);
    op->Add(s, footnotes, endnotes);
    if (!(footnotes == s->FootnoteOptions && endnotes == s->EndnoteOptions)) endnoteLocation = endnotes.Location;
  }
  // The endnote location is one for the whole document: the other sections follow.
  for (int32_t i = 0; endnoteLocation != kUndefined32 && i < Sections->Count; ++i) {
    if (i >= a && i <= b) continue;
    TSection* s = SectionAt(*this, i);
    if (s->EndnoteOptions.Location == endnoteLocation) continue;
    TNoteOptions end = s->EndnoteOptions;
    end.Location = endnoteLocation;
    op->Add(s, s->FootnoteOptions, end);
  }
  op->ExecuteFirst();
  if (op->Changed) AddSubOp(op.release());
}

void TDoc::SetNoteSeparators(uint8_t value) {
  if (value == NoteSeparators) return;
  auto* op = new TNoteSepOp();
  op->Doc = this;
  op->Value = value;
  op->Execute();
}

// ---------------------------------------------------------------------------------------------
// Document properties and field types

void TDoc::ChangeDocProps(TOpArg propsArg) {
  const auto* props = Ref<const TDocProps>(propsArg);
  if (!props) return;
  auto* op = new TChgDocPropsOp();
  op->Doc = this;
  op->Props = *props;
  op->Execute();
}

void TDoc::ChangeFieldTypes(TOpArg fieldsArg, uint8_t type, TOpArg extrasArg) {
  const auto* fields = Ref<const TList>(fieldsArg);
  const auto* extras = Ref<const TFieldTypeChange>(extrasArg);
  if (!fields) return;
  const char* name = FieldTypeName(type);
  if (!name || !*name) return;  // not a field type
  for (int32_t i = fields->Count - 1; i >= 0; --i) {
    TField* f = fields->Get<TField>(i);
    if (!f || Fields->IndexOf(f) < 0) continue;
    WideString code = AsciiToWide(name);
    if (extras && static_cast<size_t>(i) < extras->Extras.size() && !extras->Extras[static_cast<size_t>(i)].empty())
      code += u" " + extras->Extras[static_cast<size_t>(i)];
    auto* op = new TChgFldPropsOp();
    op->Doc = this;
    op->Field = f;
    op->Type = type;
    op->Code = code;
    op->Execute();
    TTextRange r;
    if (!CopyFieldRange(f, r)) continue;
    TFieldTypeSet types;
    types.Add(type);
    UpdateFields(0, reinterpret_cast<TOpArg>(&r), reinterpret_cast<TOpArg>(&types));
  }
}
