// Typing, replacing and deleting, typing over several ranges, and input-method composition.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "document/Fragment.h"
#include "document/InsertDelete.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "document/DocFormBase.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

uint8_t OvertypeMode = 0;

namespace {

// The first and last paragraph of the story that holds a paragraph.
void PartBounds(const TDoc& doc, int32_t par, int32_t& first, int32_t& last) {
  int32_t start = 0;
  for (int s = 0; s < 4; ++s) {
    if (par < start + doc.StoryCounts[s] || s == 3) {
      first = start;
      last = start + std::max(1, doc.StoryCounts[s]) - 1;
      return;
    }
    start += doc.StoryCounts[s];
  }
}

// After the whole edit scope was deleted: the paragraph left behind starts clean, with the
// Normal style in the body (the styles put back elsewhere), and keeps no field, bookmark or anchor.
void ClearWholeScopeLeftover(TDoc& doc) {
  TTextRange scope;
  doc.GetEditScope(scope);
  if (doc.StoryOfPar(scope.Start.Pos.Par) == 0 && !doc.ActiveHeaderFooter)
    doc.ApplyStyle(nullptr, &scope, 0, 1, nullptr, nullptr);
  else
    doc.ReapplyStyles(nullptr, &scope, 1);
  std::vector<TField*> inside;
  for (int32_t i = 0; i < doc.Fields->Count; ++i) {
    TField* f = doc.Fields->Get<TField>(i);
    TTextRange r;
    if (f->Kind == fkNoteBody || f->Kind == fkHeaderFooter || !doc.CopyFieldRange(f, r)) continue;
    if (CompareTextPos(r.Start.Pos, scope.Start.Pos) >= 0 && CompareTextPos(r.End.Pos, scope.End.Pos) <= 0)
      inside.push_back(f);
  }
  for (size_t i = inside.size(); i-- > 0;) doc.RemoveField(inside[i]);
}

// A row-end paragraph holds no text: what is typed there goes to the end of the row's last
// cell, or, when that cell continues a vertically merged one, of the last cell before it that
// holds its own text. False when the position is no row end.
bool TypingPlaceOffRowEnd(const TDoc& doc, TTextPos& pos) {
  if (pos.Par <= 0 || pos.Par >= doc.ParCount() || !doc.IsRowEndPar(pos.Par)) return false;
  const int32_t rowFirst = doc.GetRowFirstPar(pos.Par);
  int32_t last = pos.Par - 1;
  while (last > rowFirst && doc.IsMergedCellContinuation(last)) last = doc.GetCellFirstPar(last) - 1;
  if (last < rowFirst) return false;
  // A row made only of continuations: the merged group's own cell takes the text.
  if (doc.IsMergedCellContinuation(last)) last = doc.GetCellLastPar(doc.GetMergedCellStartPar(last));
  pos = TTextPos{last, std::max(0, doc.ParLength(last) - 1)};
  return true;
}

}  // namespace

void TDoc::PrepareTypingTarget(uint32_t) {
  if (IsFragmentEmpty(Selection)) return;
  if (Selection->Count() >= 2) {
    Caret.Pos = Selection->Active()->End.Pos;
    return;
  }
  if (Flag(dsNoCellRule)) return;
  TTextRange r = *Selection->Active();
  if (r.Start.Pos.Par != r.End.Pos.Par && (IsTablePar(r.Start.Pos.Par) || IsTablePar(r.End.Pos.Par))) {
    TTextRange cell;
    GetCellRange(r.Start.Pos.Par, cell);
    bool oneCell = r.Start.Pos == cell.Start.Pos && r.End.Pos == cell.End.Pos;
    if (!oneCell) {
      Caret.Pos = r.End.Pos;
      return;
    }
  }
  if (IsTablePar(r.End.Pos.Par)) {
    TTextRange cell;
    GetCellRange(r.End.Pos.Par, cell);
    if (r.Start.Pos == cell.Start.Pos && r.End.Pos == cell.End.Pos) {
      // Exactly one cell: its mark is kept.
      r.End.Pos.Offset -= 1;
      if (r.End.Pos.Offset <= 0 && r.End.Pos.Par > r.Start.Pos.Par) {
        --r.End.Pos.Par;
        r.End.Pos.Offset = ParLength(r.End.Pos.Par);
      }
      if (CompareTextPos(r.Start.Pos, r.End.Pos) >= 0)
        Selection->Reset();
      else
        *Selection->Active() = r;
    }
  }
}

void TDoc::AdjustReplaceEnd(const TTextPos& start, TTextPos& end, uint32_t flags) {
  if (end.Par < 0 || end.Par >= ParCount()) return;
  if (end.Offset < ParLength(end.Par)) return;
  int32_t first, last;
  PartBounds(*this, end.Par, first, last);
  if (end.Par != last) return;
  if ((flags & 0x100) && start.Offset == 0 && start.Par != first && Sections->Count >= 2) return;
  if (end.Offset > 0) --end.Offset;
}

void TDoc::ReplaceText(TCompoundFragment* ranges, const TTextPos* start, const TTextPos* end, uint32_t flags) {
  bool deleted = false;
  TTextPos caret = Caret.Pos;
  // Paragraphs of tables that a deletion cut into, repaired at the end.
  std::vector<int32_t> repairs;
  if ((flags & 0x8000) && SelectedObjects->Count > 0) DeleteSelectedShapes(flags);
  std::function<void(TTextPos, TTextPos)> deleteRange = [&](TTextPos s, TTextPos e) {
    if (s.Par < 0 || s.Par >= ParCount()) return;
    if (e.Par >= ParCount()) e = TTextPos{ParCount() - 1, ParLength(ParCount() - 1)};
    if (e.Par < 0) return;
    if (CompareTextPos(e, s) < 0) std::swap(s, e);
    s.Offset = std::clamp(s.Offset, 0, ParLength(s.Par));
    e.Offset = std::clamp(e.Offset, 0, ParLength(e.Par));
    // An end at the start of a later paragraph ends the paragraph before it.
    if (e.Offset == 0 && e.Par > s.Par) e = TTextPos{e.Par - 1, ParLength(e.Par - 1)};
    RemoveShapesAnchoredIn(s, e);
    int32_t first, last;
    PartBounds(*this, s.Par, first, last);
    if (e.Par > last) e = TTextPos{last, ParLength(last)};
    const bool pastPartEnd = e.Par == last && e.Offset >= ParLength(last);
    // Within a table the cells stay: each cell the range touches loses its part of the text,
    // last cell first, its end code kept. A range from a row's start through row ends takes
    // whole rows, which go.
    if (Flag(dsCellWiseDelete) && IsTablePar(s.Par) && InSameTable(s.Par, e.Par) &&
        !(IsRowEndPar(e.Par) && s.Offset == 0 && s.Par == GetRowFirstPar(s.Par))) {
      const int32_t endCellLast = GetCellLastPar(e.Par);
      const bool atCellEnd = e.Par == endCellLast && e.Offset >= ParLength(e.Par);
      if (!InSameCell(s.Par, e.Par) || atCellEnd) {
        TFlagScope plain(*this, dsCellWiseDelete, false);
        const int32_t firstCell = GetCellFirstPar(s.Par);
        for (int32_t c = GetCellFirstPar(e.Par); c >= firstCell; c = c > 0 ? GetCellFirstPar(c - 1) : -1) {
          int32_t cellLast = GetCellLastPar(c);
          if (!IsRowEndPar(c)) {
            TTextPos from = c == firstCell ? s : TTextPos{c, 0};
            TTextPos to{cellLast, ParLength(cellLast) - 1};
            if (c == GetCellFirstPar(e.Par) && CompareTextPos(e, to) < 0) to = e;
            if (CompareTextPos(from, to) < 0) deleteRange(from, to);
          }
          if (c == 0) break;
        }
        return;
      }
    }
    // A deletion with one end in a table and the other outside it leaves the table to repair.
    const bool repair = IsTablePar(s.Par) != IsTablePar(e.Par) || (IsTablePar(s.Par) && !InSameTable(s.Par, e.Par));
    // An end after a paragraph mark moves to the start of the next paragraph; the last mark of
    // the story, and a mark before a table that the removal would join, stay.
    if (!(flags & 0x200) && e.Offset >= ParLength(e.Par) && ParLength(e.Par) > 0) {
      if (s.Offset > 0 && !IsTablePar(s.Par) && e.Par + 1 < ParCount() && IsTablePar(e.Par + 1))
        e.Offset = ParLength(e.Par) - 1;
      else if (e.Par < last)
        e = TTextPos{e.Par + 1, 0};
      else
        e.Offset = ParLength(e.Par) - 1;
    }
    if (CompareTextPos(s, e) >= 0) return;
    // The mark of a cell's last paragraph alone is never removed: nothing to do.
    if (!Flag(dsNoCellRule) && s.Par == e.Par && IsTablePar(s.Par) && e.Offset == ParLength(s.Par) &&
        s.Offset == e.Offset - 1) {
      if (GetCellLastPar(s.Par) == s.Par) return;
    }
    // Joined paragraphs take the first paragraph's format.
    if (!(flags & 8) && e.Par > s.Par && !IsTablePar(e.Par) && s.Offset > 0) {
      const TParFormat& from = Par(s.Par)->Format;
      const TParFormat& to = Par(e.Par)->Format;
      if (!(from == to)) {
        auto* fp = new TFmtParsOp();
        fp->Doc = this;
        for (int a = 0; a < kParAttrCount; ++a)
          if (from.Get(a) != to.Get(a)) fp->Add(e.Par, a, from.Get(a));
        fp->Execute();
      }
    }
    // Hyperlinks whose text is their address follow the edit; field codes in the range that must
    // survive are taken out and put back at the deletion point.
    std::vector<std::pair<TField*, WideString>> links;
    if (s.Par == e.Par)
      CollectAddressLinks(TextRange(s.Par, s.Offset, e.Par, std::max(e.Offset, s.Offset + 1)), links);
    // A range over section breaks: the headers and footers that the first section has and the
    // last lacks go to the last, which stays; the sections the range removes are remembered.
    const bool bodyRange = StoryOfPar(s.Par) == 0 && e.Par > s.Par;
    std::vector<TSection*> sectionsBefore;
    bool inLastSection = false;
    if (StoryOfPar(s.Par) == 0 && Sections->Count >= 2) {
      TSection* from = GetParSection(s.Par);
      inLastSection = from == Sections->Get<TSection>(Sections->Count - 1);
      if (bodyRange) {
        TSection* to = GetParSection(e.Par);
        if (from != to && !(flags & 0x10) && !(flags & 0x1000)) {
          TField* slots[6];
          std::copy(std::begin(to->HeaderFooter), std::end(to->HeaderFooter), slots);
          for (int k = 0; k < 6; ++k)
            if (from->HeaderFooter[k] && !slots[k]) slots[k] = from->HeaderFooter[k];
          ChangeSectionHeaders(to, slots);
        }
        for (int32_t i = 0; i < Sections->Count; ++i) sectionsBefore.push_back(Sections->Get<TSection>(i));
      }
    }
    // The note marks the body text loses; their note texts go after the removal.
    std::vector<TField*> noteMarks;
    // Paragraphs without field codes hold no marks: the field index is not consulted for them.
    auto holdsFields = [&] {
      for (int32_t p = s.Par; p <= e.Par; ++p) {
        Par(p)->NormalizeCodes();
        if (Par(p)->Flags & pfHasFields) return true;
      }
      return false;
    };
    if (StoryOfPar(s.Par) == 0 && !(flags & 0x10) && holdsFields()) {
      TTextRange removed = TextRange(s.Par, s.Offset, e.Par, e.Offset);
      CollectFieldsInRanges(nullptr, &removed, fkNoteMark, -1, noteMarks);
      std::erase_if(noteMarks, [&](TField* m) {
        TTextRange mr;
        return !CopyFieldRange(m, mr) || CompareTextPos(mr.Start.Pos, s) < 0 || CompareTextPos(mr.End.Pos, e) > 0;
      });
    }
    const bool moveCodes = !Flag(dsReplacing);
    if (moveCodes) DetachFieldCodes(s, e, false);
    // The removal itself, recorded for undo.
    uint8_t opFlags = 0;
    if (!(flags & 4)) opFlags |= idRegisters;
    if (TextInput && !Flag(dsSmartSpacing)) opFlags |= idUserInput;
    TInsDelOp* op = RecordRemoval(this, s, e, opFlags, moveCodes);
    deleted = true;
    caret = s;
    for (int32_t& r : repairs)
      if (r > s.Par) r = std::max(s.Par, r - op->Breaks);
    if (repair) repairs.push_back(s.Par);
    if (moveCodes) ReattachFieldCodes(s, s);
    TPostActions& pa = GetPostActions();
    // Deleting through the end of the body from inside the last section: the body takes the last
    // section's format and page settings.
    if ((flags & 0x100) && pastPartEnd && inLastSection && Sections->Count >= 2) {
      TSection* lastSection = Sections->Get<TSection>(Sections->Count - 1);
      TTextRange main;
      SetRangeToMainPart(main);
      TSectFormat format = lastSection->Format();
      TPageParams page = lastSection->Page;
      SetSectionFormat(reinterpret_cast<TOpArg>(&main), reinterpret_cast<TOpArg>(&format));
      ChangePageSettings(&page, &main);
    }
    DeleteNoteTexts(noteMarks);
    // The header and footer texts of the removed sections go, unless a section still shows them.
    if (!sectionsBefore.empty() && static_cast<int32_t>(sectionsBefore.size()) != Sections->Count) {
      std::vector<TField*> containers;
      for (TSection* sec : sectionsBefore)
        if (Sections->IndexOf(sec) < 0)
          containers.insert(containers.end(), std::begin(sec->HeaderFooter), std::end(sec->HeaderFooter));
      DeleteUnusedContainers(containers);
    }
    pa.Caret.Pos = caret;
    pa.Caret.Line = 0;
    if ((flags & 0x40) && !(s == e)) {
      TSpacingResult r;
      FixSpacingAt(s, r);
    }
    if (s.Par < ParCount() && (Par(s.Par)->Flags & pfDropCap)) RemoveInvalidDropCaps(s.Par);
    if (!links.empty()) UpdateAddressLinks(links);
  };

  PushFlag(dsCollectTables);
  if (ranges) {
    TPooledFragment copy(CloneFragment(*ranges));
    NormalizeRanges(*copy);
    for (int32_t i = copy->Count() - 1; i >= 0; --i) {
      TTextRange r = *copy->Ranges(i);
      if (deleted) {
        // Earlier ranges never reach beyond the caret.
        if (CompareTextPos(r.End.Pos, caret) > 0) r.End.Pos = caret;
        if (CompareTextPos(r.Start.Pos, caret) > 0) r.Start.Pos = caret;
      }
      if (IsTextRangeEmpty(r)) continue;
      deleteRange(r.Start.Pos, r.End.Pos);
    }
  } else if (start && end) {
    deleteRange(*start, *end);
  }
  PopFlag();
  // The tables a deletion cut into are repaired, each once, the last first.
  std::sort(repairs.begin(), repairs.end());
  for (size_t i = repairs.size(); i-- > 0;) {
    for (int32_t p : {repairs[i] + 1, repairs[i]})
      if (p < ParCount() && IsTablePar(p) && (i + 1 == repairs.size() || !InSameTable(p, repairs[i + 1])))
        NormalizeTable(p);
  }
  if ((deleted || Flag(dsDeleteOnePosition)) && !Flag(dsSmartSpacing)) {
    if (Flag(dsDeleteOnePosition)) ClearWholeScopeLeftover(*this);
    GetPostActions().Selection->Reset();
  }
}

void TDoc::ReplaceRangeText(const TTextPos& start, const TTextPos& end0, uint32_t flags, WideStringView text) {
  // A drop cap over the replaced start is taken off and put back over the new text.
  SaveDropCapForEdit(start);
  TTextPos end = end0;
  AdjustReplaceEnd(start, end, flags);
  // A hyperlink that is exactly the range goes; its text is replaced like any other.
  // A paragraph without field codes starts no link: it is not looked up in the field index, which
  // a run of replacements would otherwise bring up to date after every one.
  TPar* startPar = start.Par >= 0 && start.Par < ParCount() ? Par(start.Par) : nullptr;
  if (startPar) startPar->NormalizeCodes();
  if (!Flag(dsKeepHyperlink) && startPar && (startPar->Flags & pfHasFields)) {
    TTextRange r = TextRange(start.Par, start.Offset, end.Par, end.Offset), link;
    if (TField* f = FindFieldOfTypeAt(start, ftHyperlink, &link); f && SameTextRange(link, r)) RemoveHyperlink(f);
  }
  TLinePos at{};
  at.Pos = start;
  UpdateInsertionFormat(at, 0);
  TCharFormat typing = TypingFormat;
  PushFlag(dsReplacing);
  const bool moveCodes = !Flag(dsKeepFieldCodes);
  if (moveCodes) DetachFieldCodes(start, end, false);
  // The new text takes the format of the first replaced character.
  TCharFormat first;
  GetCharFormat(start.Par, start.Offset + 1, first);
  ReplaceText(nullptr, &start, &end, flags & ~0x40u);
  GetCharFormat(start.Par, start.Offset + 1, PositionFormat);
  if (start.Offset == 0) ParStartFormat = PositionFormat;
  if (!Flag(dsKeepTypingFormat)) {
    int32_t highlight = typing.BackColor;
    TypingFormat = first;
    TypingFormat.BackColor = highlight;
    int32_t lang = TypingFormat.Language;
    GetTypingLanguage(lang);
    TypingFormat.Language = lang;
  }
  {
    TFlagScope noFields(*this, dsNoFieldCodeHandling);
    InsertString(text, start, flags);
  }
  PopFlag();
  if (moveCodes) ReattachFieldCodes(start, GetPostActions().Caret.Pos);
  RestoreDropCapAfterEdit();
  // The codes were away during the deletion: check the paragraph's drop cap now.
  if (start.Par >= 0 && start.Par < ParCount() && (Par(start.Par)->Flags & pfDropCap)) RemoveInvalidDropCaps(start.Par);
  if (!(flags & 2)) GetPostActions().Selection->Reset();
}

void TDoc::ReplaceRangeWithBlock(const TTextPos& start, const TTextPos& end0, uint32_t flags, int32_t breaks,
                                 TMemory& block) {
  TTextPos end = end0;
  AdjustReplaceEnd(start, end, flags);
  PushFlag(dsReplacing);
  const bool moveCodes = !Flag(dsKeepFieldCodes);
  if (moveCodes) DetachFieldCodes(start, end, false);
  ReplaceText(nullptr, &start, &end, flags & ~0x40u);
  GetCharFormat(start.Par, start.Offset + 1, PositionFormat);
  if (start.Offset == 0) ParStartFormat = PositionFormat;
  {
    TFlagScope noFields(*this, dsNoFieldCodeHandling);
    InsertTextBlock(block, start, static_cast<uint8_t>(flags), static_cast<uint8_t>(StoryOfPar(start.Par)), breaks);
  }
  PopFlag();
  if (moveCodes) ReattachFieldCodes(start, GetPostActions().Caret.Pos);
  if (!(flags & 2)) GetPostActions().Selection->Reset();
}

void TDoc::InsertStringOp(const WideString* text, uint32_t flags) {
  if (!text) return;
  PrepareTypingTarget(flags);
  if (!IsFragmentEmpty(Selection)) {
    TTextRange r = *Selection->Active();
    ReplaceRangeText(r.Start.Pos, r.End.Pos, flags, *text);
    return;
  }
  TTextPos caret = Caret.Pos;
  if (caret.Par < 0 || caret.Par >= ParCount()) return;
  if (TypingPlaceOffRowEnd(*this, caret)) {
    Caret = TLinePos{caret, Caret.Page, 0};
    UpdateInsertionFormat(Caret, 0);
  }
  bool beforeLast = caret.Offset < ParLength(caret.Par) - 1;
  InsertString(*text, caret, flags);
  // Overtype replaces the next position (never with a typed paragraph break).
  if (OvertypeMode && beforeLast && text->size() == 1 && ((*text)[0] == 9 || (*text)[0] >= 0x20) &&
      !Flag(dsNoOvertype)) {
    TTextPos s = GetPostActions().Caret.Pos;
    TTextPos e{s.Par, s.Offset + 1};
    ReplaceText(nullptr, &s, &e, 0);
    GetPostActions().Caret.Pos = s;
  }
  if (*text != u"\r") return;
  // Enter at a paragraph's end gives the new paragraph the style's next style.
  const TTextPos after = GetPostActions().Caret.Pos;
  if (after.Par < ParCount() && after.Par == caret.Par + 1 && caret.Offset == ParLength(caret.Par) - 1) {
    TStyle* style = Par(caret.Par)->GetStyle();
    int32_t own = Par(caret.Par)->Format.Get(TParFormat::Style);
    if (style && style->NextStyle != own) {
      TTextRange r;
      SetRangeToPar(after.Par, r);
      // The new paragraph takes the next style whole, its character format too: the format at
      // the end of a heading does not go on into the text after it. Styling records the
      // selection and caret the edit started from; the caret stays in the new paragraph, where
      // the break put it.
      TPostActions& pa = GetPostActions();
      const TLinePos caretAfter = pa.Caret;
      TPooledFragment selectionAfter(CloneFragment(*pa.Selection));
      ApplyStyle(nullptr, &r, style->NextStyle, 1, nullptr, nullptr);
      pa.Caret = caretAfter;
      pa.Selection->Assign(*selectionAfter);
      SetFlag(dsKeepCharFormat, false);
    }
  }
  // Enter in an empty list item ends the list there.
  if (after.Par >= 1 && after.Par < ParCount() && ParLength(after.Par - 1) == 1 &&
      Par(after.Par - 1)->Format.Get(TParFormat::List) > 0) {
    TTextPos markStart{after.Par - 1, 0};
    Selection->SetSingleRange(markStart, TTextPos{after.Par - 1, 1});
    RemoveListFormat();
    Selection->Reset();
    GetPostActions().Selection->Reset();
    SetFlag(dsKeepCharFormat, true);
  }
}

void TDoc::InsertTextBlockOp(TMemory* block, uint32_t flags, int32_t breaks) {
  if (!block) return;
  PrepareTypingTarget(flags);
  if (!IsFragmentEmpty(Selection)) {
    TTextRange r = *Selection->Active();
    ReplaceRangeWithBlock(r.Start.Pos, r.End.Pos, flags, breaks, *block);
    return;
  }
  TTextPos at = Caret.Pos;
  TypingPlaceOffRowEnd(*this, at);
  InsertTextBlock(*block, at, static_cast<uint8_t>(flags), static_cast<uint8_t>(StoryOfPar(at.Par)), breaks);
}

void TDoc::GetTypingLanguage(int32_t& language) {
  if (Flag(dsTypingLanguageFixed)) return;
  if (Flag(dsPasteLanguage)) {
    if (PasteLanguage > 0) language = PasteLanguage;
  } else if (Flag(dsTypingLanguageFromLayout)) {
    // An insertion that names its language (a date in the chosen language) sets the layout language.
    if (KeyboardLanguage != 0) language = KeyboardLanguage;
  } else if (LanguageOverride != INT32_MIN && !Flag(dsChangedSinceSpellPass)) {
    language = LanguageOverride;
  }
  if (DefaultLanguage != INT32_MIN) language = DefaultLanguage;
}

int32_t TDoc::GetSelectionLanguage() {
  if (LanguageOverride != INT32_MIN) return LanguageOverride;
  // Without a selection the kept range is stale: the caret's place counts.
  const TTextPos p = HasSelection() ? Selection->Active()->Start.Pos : Caret.Pos;
  return GetCharAttr(p.Par, p.Offset + 1, caLanguage);
}

namespace {

constexpr uint32_t kTypingPlaceFlags = 6;  // hidden, typing place

bool IsTypingPlace(const TField* f) {
  return f && f->Kind == fkBookmark && f->Flags == kTypingPlaceFlags && !f->Code.empty() && f->Code[0] == 1;
}

}  // namespace

void TDoc::BeginMultiRangeTyping() {
  if (IsFragmentEmpty(Selection)) return;
  // Table cells are split into one range per row and cell by the table code when it exists.
  TPooledFragment ranges(CloneFragment(*Selection));
  NormalizeRanges(*ranges);
  // The old typing places go.
  for (int32_t i = Fields->Count - 1; i >= 0; --i) {
    TField* f = Fields->Get<TField>(i);
    TTextRange r;
    if (!IsTypingPlace(f) || !CopyFieldRange(f, r)) continue;
    RecordFieldCodes(*this, f, 3, false, r.Start.Pos, r.End.Pos, 0, 0);
  }
  // A hidden bookmark at each range's start, last range first.
  for (int32_t i = ranges->Count() - 1; i >= 0; --i) {
    TTextPos at = ranges->Ranges(i)->Start.Pos;
    TField* f = TField::CreateKind(fkBookmark);
    f->Code = WideString(1, u'\x01') + IntToStrW(i);
    f->Flags = kTypingPlaceFlags;
    RecordFieldCodes(*this, f, 3, true, at, at, 0x7FFFFFFF, 0x7FFFFFFF);
  }
  ReplaceText(ranges.Get(), nullptr, nullptr, 0);
  TypedAtPlaces = 0;
  OvertypeMulSel = 1;
  // Recorded without running, so that undoing the step also ends the mode.
  auto* op = new TDeactivate_OvertypeMulSel_Op();
  op->Doc = this;
  AddSubOp(op);
}

void TDoc::DeactivateOvertypeMulSel() {
  // Every command ends the mode: only ending it when it was on repaints, so that a keystroke
  // that runs a command paints what it changed and not the whole window.
  if (!OvertypeMulSel) return;
  OvertypeMulSel = 0;
  Paint(0, nullptr);
}

void TDoc::EraseTypingFeedback() {
  if (TypingFeedbackState <= 3) return;
  TypingFeedbackState = 0;
  // Only the area the feedback drew over is painted again from the document.
  TRect area = TypingFeedbackArea;
  if (Form) area = IntersectRects(area, Form->TextRect);
  if (!Form || area.IsEmpty() || !Form->Showing()) {
    Paint(0, nullptr);
    return;
  }
  Form->InvalidateRect(area);
  Form->Update();
}

void TDoc::FlushTypingRepaint() { EraseTypingFeedback(); }

void TDoc::AddEditingTime() {
  const uint32_t now = GetTickCount();
  const int32_t gap = static_cast<int32_t>(now - LastEditTick);
  EditingTime += LastEditTick != 0 && gap >= 0 && gap <= 30000 ? gap : 1000;
  LastEditTick = now == 0 ? 1 : now;
}

void TDoc::SetCompositionText(const WideString* text, bool commit) {
  TFlagScope noPaint(*this, dsNoPaint);
  if (!text) {
    if (Composition) {
      Composition.reset();
      Undo(true);
      ClearRedoHistory();
    }
  } else if (!Composition || *Composition != *text) {
    if (Composition) {
      PushFlag(dsKeepView);
      PushFlag(dsKeepViewOther);
      Undo(true);
      PopFlags(2);
      ClearRedoHistory();
      // The composition goes on in the format it started with (typing takes the current format).
      if (SavedTypingFormat) TypingFormat = CurrentCharFormat = *SavedTypingFormat;
      Caret.Pos = CompositionStart;
      Selection->Reset();
    } else {
      if (!IsFragmentEmpty(Selection)) DoOperation1(okReplaceText, reinterpret_cast<TOpArg>(Selection));
      if (IsFragmentEmpty(Selection)) {
        // The composition starts where its text goes, so that each new string replaces it there.
        TTextPos at = Caret.Pos;
        if (TypingPlaceOffRowEnd(*this, at)) Caret = TLinePos{at, Caret.Page, 0};
        UpdateInsertionFormat(Caret, 0);
        SavedTypingFormat = std::make_unique<TCharFormat>(TypingFormat);
        CompositionStart = Caret.Pos;
      } else {
        CompositionStart = Selection->Active()->Start.Pos;
      }
    }
    Composition = std::make_unique<WideString>(*text);
    DoOperation1(okInsertString, reinterpret_cast<TOpArg>(Composition.get()));
    if (commit) Composition.reset();
  } else if (commit) {
    Composition.reset();
  }
  if (!Composition) SavedTypingFormat.reset();
  RequestUIUpdate();
}

void TDoc::CancelComposition() {
  if (Composition) SetCompositionText(nullptr, false);
}

void TDoc::SetFastNavMarks(TOpArg slotNumber) {
  TFastNavSlot* slot = GetFastNavSlot(static_cast<int32_t>(slotNumber));
  if (!slot) return;
  TFlagScope noSpell(*this, dsNoSpellCheckRestart);
  slot->Doc = this;
  if (slot->Marks) ReleaseList(slot->Marks);
  slot->Marks = AcquireList();
  TPooledFragment ranges(IsFragmentEmpty(Selection) ? AcquireFragment() : CloneFragment(*Selection));
  if (IsFragmentEmpty(Selection)) ranges->SetSingleRange(Caret.Pos, Caret.Pos);
  for (int32_t i = 0; i < ranges->Count(); ++i) {
    const TTextRange& r = *ranges->Ranges(i);
    // The lowest number from 1 not in use.
    int32_t n = 1;
    for (bool used = true; used; ++n) {
      used = false;
      WideString name = u"__fastnav" + IntToStrW(n);
      for (int32_t k = 0; k < Fields->Count && !used; ++k) used = Fields->Get<TField>(k)->Code == name;
      if (!used) break;
    }
    TField* f = TField::CreateKind(fkBookmark);
    f->Code = u"__fastnav" + IntToStrW(n);
    f->Flags = 10;  // hidden, fast navigation
    RecordFieldCodes(*this, f, 3, true, r.Start.Pos, r.End.Pos, 0x7FFFFFFF, 0x7FFFFFFF);
    slot->Marks->Add(f);
  }
  TPostActions& pa = GetPostActions();
  pa.Selection->Assign(*Selection);
  pa.Caret = Caret;
  pa.Caret.Line = 0;
}
