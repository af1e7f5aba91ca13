// Selection queries: what the selection holds and where it lies (one range, one object, whole
// words, whole paragraphs, inside one table, only row ends, in notes, across fields), asked by
// commands, menus and editing operations before they act. Nothing here changes the document.
// (The heading queries are with the styles, in document/StyleOps.cpp.)
#include <algorithm>

#include "document/Operations.h"
#include "document/Shapes.h"
#include "document/Words.h"
#include "foundation/CharSets.h"

namespace {

// Returned by GetSelectionPart when the ranges start in different stories, so a caller must test
// for it before using the result as a story number.
constexpr int32_t kMixedParts = 255;
// What CharAt gives at the place of an inline object. It lies below 0x20, so RangeHasSpecialChars
// also answers true for a range that holds an object.
constexpr char16_t kObjectChar = 0x000A;

bool Before(const TTextPos& a, const TTextPos& b) { return CompareTextPos(a, b) < 0; }

// A sorted copy of a range list with adjacent ranges joined.
TCompoundFragment* MergedCopy(TDoc& doc, const TCompoundFragment& f) {
  // Merging works in place, so it is done on a clone and the selection keeps its own ranges. The
  // caller owns the clone; the callers here hold it in a TPooledFragment.
  TCompoundFragment* copy = CloneFragment(f);
  doc.MergeAdjacentRanges(*copy);
  return copy;
}

// The part [s, e) of paragraph p that a range covers.
void PartInPar(const TDoc& doc, const TTextRange& r, int32_t p, int32_t& s, int32_t& e) {
  // Only the first and last paragraphs are cut. For a range from (2,5) to (4,3), paragraph 2 gives
  // [5, length), paragraph 3 gives [0, length) and paragraph 4 gives [0, 3).
  s = p == r.Start.Pos.Par ? r.Start.Pos.Offset : 0;
  e = p == r.End.Pos.Par ? r.End.Pos.Offset : doc.ParLength(p);
}

}  // namespace

bool TDoc::HasSelection() const { return !IsFragmentEmpty(Selection); }

// Counts the ranges as stored, without merging, so two ranges that touch still answer false.
bool TDoc::HasSingleRangeSelection() const {
  return Selection->Count() == 1 && !IsTextRangeEmpty(*Selection->Ranges(0));
}

// The pointer leads into the selection or to the caret itself, not to a copy: writing through it
// moves that position, and changing the ranges may leave it dangling.
TLinePos* TDoc::GetSingleRangeOrCaret() { return HasSingleRangeSelection() ? &Selection->Ranges(0)->Start : &Caret; }

TLinePos* TDoc::GetFirstRangeOrCaret() { return HasSelection() ? &Selection->Ranges(0)->Start : &Caret; }

// The clamp tolerates a caret outside the text but needs at least one paragraph, since its upper
// bound would otherwise be -1, below the lower one.
TPar* TDoc::GetCaretPar() const { return Par(std::clamp(Caret.Pos.Par, 0, ParCount() - 1)); }

TPar* TDoc::GetSelStartPar() { return Par(std::clamp(GetFirstRangeOrCaret()->Pos.Par, 0, ParCount() - 1)); }

bool TDoc::IsPosSelected(const TTextPos& pos) const { return IsPosInFragment(pos, *Selection); }

bool TDoc::SelectionIsContiguous() {
  TPooledFragment merged(MergedCopy(*this, *Selection));
  return merged->Count() == 1;
}

// Compares the text covered rather than the way it is divided: [0,3) with [3,7) equals a single
// [0,7).
bool TDoc::SameMergedRanges(const TCompoundFragment& a, const TCompoundFragment& b) {
  TPooledFragment ma(MergedCopy(*this, a)), mb(MergedCopy(*this, b));
  return SameFragments(*ma, *mb);
}

int32_t TDoc::GetCaretPart() const { return GetStoryOfPar(Caret.Pos.Par); }

// Looks only at where each range starts; the story of a range's end plays no part.
int32_t TDoc::GetSelectionPart() const {
  if (!HasSelection()) return GetCaretPart();
  int32_t part = GetStoryOfPar(Selection->Ranges(0)->Start.Pos.Par);
  for (int32_t i = 1; i < Selection->Count(); ++i)
    if (GetStoryOfPar(Selection->Ranges(i)->Start.Pos.Par) != part) return kMixedParts;
  return part;
}

bool TDoc::IsObjectRange(const TTextRange& r) const {
  const TTextPos& s = r.Start.Pos;
  const TTextPos& e = r.End.Pos;
  // The paragraph bounds are tested here because Par() is called with this index on the next line.
  if (s.Par != e.Par || e.Offset - s.Offset != 1 || s.Par < 0 || s.Par >= ParCount()) return false;
  return Par(s.Par)->CharAt(s.Offset) == kObjectChar;
}

bool TDoc::IsSingleObjectSelected() const { return Selection->Count() == 1 && IsObjectRange(*Selection->Ranges(0)); }

TShape* TDoc::GetInlineObjectAt(int32_t par, int32_t offset) const {
  if (par < 0 || par >= ParCount() || offset < 0 || offset >= ParLength(par)) return nullptr;
  const TPar& p = *Par(par);
  // Offsets count characters while codes are found by byte, so the position is converted first.
  // The size test then comes before the reads, so that a code is never read past the end of the
  // text.
  int32_t b = p.PosToByte(offset);
  if (b + kInlineCodeSize > p.Text.Size || !IsInlineCodeAt(p.Text, b) || InlineCodeKind(p.Text, b) != icShape)
    return nullptr;
  return HandleTo<TShape>(static_cast<THandle32>(InlineCodeValue(p.Text, b)));
}

// kinds is a bit set: 1 asks for shapes, 2 for horizontal rules. Either output may be null and the
// count is still returned. The list is emptied first, whereas ranges is added to, and it receives
// only objects found in the text, so it can hold fewer entries than the count.
int32_t TDoc::CollectSelectedObjects(TList* list, TCompoundFragment* ranges, uint8_t kinds) {
  if (list) list->Clear();
  int32_t count = 0;
  auto wanted = [&](const TShape* shape) { return shape && (shape->IsHorizontalRule() ? (kinds & 2) : (kinds & 1)); };
  if (HasSelection()) {
    for (int32_t i = 0; i < Selection->Count(); ++i) {
      const TTextRange r = *Selection->Ranges(i);
      for (int32_t p = std::max(0, r.Start.Pos.Par); p <= r.End.Pos.Par && p < ParCount(); ++p) {
        TPar& par = *Par(p);
        par.NormalizeCodes();
        // The paragraph's flags spare a character by character search where no object of a wanted
        // kind can be found.
        if (!(((kinds & 1) && (par.Flags & pfHasShape)) || ((kinds & 2) && (par.Flags & pfHasRule)))) continue;
        int32_t s, e;
        PartInPar(*this, r, p, s, e);
        for (int32_t o = s; o < e; ++o) {
          TShape* shape = GetInlineObjectAt(p, o);
          if (!wanted(shape)) continue;
          ++count;
          if (list) {
            // Listing a shape also refreshes its record of where it stands; a call that only
            // counts leaves that record alone.
            shape->Par = &par;
            shape->Pos = o;
            list->Add(shape);
          }
          if (ranges) {
            TTextRange one = TextRange(p, o, p, o + 1);
            if (IsFragmentEmpty(ranges))
              ranges->SetRange(one);
            else
              ranges->InsertRange(ranges->Count(), one);
          }
        }
      }
    }
  }
  if (kinds & 1) {
    // The selected shapes, and the floating shapes anchored in the selected text.
    for (TList* shapes : {SelectedObjects, SelectionLists[0]}) {
      count += shapes->Count;
      if (list)
        for (int32_t i = 0; i < shapes->Count; ++i) list->Add((*shapes)[i]);
    }
  }
  return count;
}

// The answer is worked out once and kept until dsFloatingShapesKnown is cleared, as AddShape and
// RemoveShape do. Code that makes a shape floating, inline or deleted must clear it too, or the
// old answer stays.
bool TDoc::HasVisibleShapes() {
  if (!Flag(dsFloatingShapesKnown)) {
    bool any = false;
    for (int32_t i = 0; i < Graphics->Count && !any; ++i) {
      const TShape* s = Graphics->Get<TShape>(i);
      any = s->IsFloating() && !s->IsDeleted();
    }
    SetFlag(dsHasFloatingShapes, any);
    SetFlag(dsFloatingShapesKnown, true);
  }
  return Flag(dsHasFloatingShapes);
}

// One range must cover the paragraph alone; two that meet inside it do not count. Ends that
// coincide are enough: with length 8, (3,0) to (3,8) passes. The emptiness test stops an empty
// range from matching an empty paragraph.
bool TDoc::IsParWhollySelected(int32_t par) const {
  if (par < 0 || par >= ParCount()) return false;
  const TTextPos start{par, 0}, end{par, ParLength(par)};
  for (int32_t i = 0; i < Selection->Count(); ++i) {
    const TTextRange& r = *Selection->Ranges(i);
    if (!Before(start, r.Start.Pos) && !Before(r.End.Pos, end) && !IsTextRangeEmpty(r)) return true;
  }
  return false;
}

// Only the two ends are judged, so a range of several words passes. In "one two", offset 3 is a
// boundary because a blank follows it, while offset 2 has letters on both sides and is not.
bool TDoc::IsWholeWordRange(const TTextRange& r) {
  if (IsTextRangeEmpty(r) || IsObjectRange(r)) return false;
  EnsureCharClasses();
  auto boundary = [&](const TTextPos& pos) {
    if (pos.Par < 0 || pos.Par >= ParCount()) return false;
    TPar& par = *Par(pos.Par);
    if (pos.Offset == 0 || pos.Offset >= par.Length) return true;
    return IsWordSeparator(par.CharAt(pos.Offset - 1)) || IsWordSeparator(par.CharAt(pos.Offset));
  };
  return boundary(r.Start.Pos) && boundary(r.End.Pos);
}

// An empty list answers true.
bool TDoc::RangesAreWholeWords(const TCompoundFragment& ranges) {
  for (int32_t i = 0; i < ranges.Count(); ++i)
    if (!IsWholeWordRange(*ranges.Ranges(i))) return false;
  return true;
}

bool TDoc::RangeHasSpecialChars(const TTextRange& r) const {
  for (int32_t p = std::max(0, r.Start.Pos.Par); p <= r.End.Pos.Par && p < ParCount(); ++p) {
    int32_t s, e;
    PartInPar(*this, r, p, s, e);
    for (int32_t o = s; o < e; ++o)
      if (Par(p)->CharAt(o) < 0x20) return true;
  }
  return false;
}

// With a selection, only the first range's start and the active range's end are compared. Without
// one, the caret merely has to be in a table paragraph.
bool TDoc::SelectionWithinOneTable() const {
  if (!HasTables()) return false;
  if (!HasSelection()) return Caret.Pos.Par >= 0 && Caret.Pos.Par < ParCount() && IsTablePar(Caret.Pos.Par);
  return InSameTable(Selection->Ranges(0)->Start.Pos.Par, Selection->Active()->End.Pos.Par);
}

bool TDoc::RangesCoverTableCells(const TCompoundFragment& ranges) const {
  if (ranges.Count() == 0) return false;
  if (!InSameTable(ranges.Ranges(0)->Start.Pos.Par, ranges.Ranges(ranges.Count() - 1)->End.Pos.Par)) return false;
  for (int32_t i = 0; i < ranges.Count(); ++i) {
    const TTextRange& r = *ranges.Ranges(i);
    // A range that runs from one cell into another is accepted as it is; one that stays in a cell
    // must reach the cell's end.
    if (!InSameCell(r.Start.Pos.Par, r.End.Pos.Par)) continue;
    TTextRange cell;
    GetCellRange(r.End.Pos.Par, cell);
    if (Before(r.End.Pos, cell.End.Pos)) return false;
  }
  return true;
}

bool TDoc::SelectionIsOnlyRowMarks() const {
  if (!HasTables() || !HasSelection()) return false;
  // The split leaves row marks out, so nothing remaining means that nothing else was selected.
  TPooledFragment rest(SplitRangesByRows(*Selection));
  return IsFragmentEmpty(rest.Get());
}

bool TDoc::SelectionOnRowEnd() const {
  if (!HasTables()) return false;
  return HasSelection() ? SelectionIsOnlyRowMarks() : IsRowEndPar(Caret.Pos.Par);
}

bool TDoc::RangeCutsTableRow(const TTextRange& r) const {
  const TTextPos& s = r.Start.Pos;
  const TTextPos& e = r.End.Pos;
  // A range that stays in one cell and stops before its end is ordinary text editing and cuts no
  // row. Past this point, a start after its row's start or an end before its row's end counts as a
  // cut.
  if (IsTablePar(s.Par) && IsTablePar(e.Par) && InSameCell(s.Par, e.Par)) {
    TTextRange cell;
    GetCellRange(s.Par, cell);
    if (Before(e, cell.End.Pos)) return false;
  }
  TTextRange row;
  if (IsTablePar(s.Par)) {
    GetRowRange(s.Par, row);
    if (Before(row.Start.Pos, s)) return true;
  }
  if (IsTablePar(e.Par)) {
    GetRowRange(e.Par, row);
    if (Before(e, row.End.Pos)) return true;
  }
  return false;
}

bool TDoc::SelectionInNotes() const {
  if (!HasSelection()) return IsNoteStoryPar(Caret.Pos.Par);
  for (int32_t i = 0; i < Selection->Count(); ++i)
    if (IsNoteStoryPar(Selection->Ranges(i)->Start.Pos.Par)) return true;
  return false;
}

bool TDoc::RangeSpansNotes(const TTextRange& r) const {
  if (!IsNoteStoryPar(r.Start.Pos.Par)) return false;
  // The end is looked up at the start of its paragraph, so its offset has no effect. Differing
  // field pointers mean different notes.
  return FindFieldOfKindAt(r.Start.Pos, fkNoteBody, nullptr) != FindFieldOfKindAt({r.End.Pos.Par, 0}, fkNoteBody, nullptr);
}

bool TDoc::SelectionSpansNotes() const {
  for (int32_t i = 0; i < Selection->Count(); ++i)
    if (RangeSpansNotes(*Selection->Ranges(i))) return true;
  return false;
}

bool TDoc::RangeCoversNoteEnd(const TTextRange& r) const {
  if (!IsNoteStoryPar(r.Start.Pos.Par) && !IsNoteStoryPar(r.End.Pos.Par)) return false;
  std::vector<TField*> notes;
  CollectFieldsInRanges(nullptr, &r, fkNoteBody, -1, notes);
  bool covers = false;
  for (auto it = notes.rbegin(); it != notes.rend() && !covers; ++it) {
    TTextRange note;
    // A note ending at offset 0 has no character before that end in the same paragraph, and the
    // subtraction below would give -1.
    if (!CopyFieldRange(*it, note) || note.End.Pos.Offset == 0) continue;
    TTextPos last{note.End.Pos.Par, note.End.Pos.Offset - 1};
    // Range ends are exclusive. For a note ending at offset 12 the last character is 11, so [5,12)
    // covers it and [5,11) does not.
    covers = !Before(last, r.Start.Pos) && Before(last, r.End.Pos);
  }
  return covers;
}

bool TDoc::SelectionCoversNoteEnd() const {
  for (int32_t i = 0; i < Selection->Count(); ++i)
    if (RangeCoversNoteEnd(*Selection->Ranges(i))) return true;
  return false;
}

bool TDoc::IsAtNoteEnd(const TTextPos& pos) const {
  if (StoryCounts[1] + StoryCounts[2] == 0) return false;
  const TField* note = FindFieldOfKindAt(pos, fkNoteBody, nullptr);
  TTextRange r;
  // True just before the note's last character: with the end at offset 12, position 11 matches and
  // 12 does not.
  return note && CopyFieldRange(note, r) && r.End.Pos == TTextPos{pos.Par, pos.Offset + 1};
}

void TDoc::ListNotes(TList& list, int32_t part) const {
  list.Clear();
  if (part < 1 || part > 2) return;
  int32_t last = GetStoryLastPar(part);
  for (int32_t p = GetStoryFirstPar(part); p <= last;) {
    TField* note = FindFieldOfKindAt({p, 0}, fkNoteBody, nullptr);
    TTextRange r;
    // The first paragraph outside a note ends the listing.
    if (!note || !CopyFieldRange(note, r)) break;
    list.Add(note);
    // Continues after the note's last paragraph; the max makes sure that the loop always moves
    // forward.
    p = std::max(p, r.End.Pos.Par) + 1;
  }
}

// Only fields over several paragraphs can be cut. For one over paragraphs 3 to 6, a range in 4 to
// 5 lies inside and is fine, 2 to 7 is fine only with allowWhole, and 3 to 5 cuts it. If fields is
// given, it receives a list from AcquireList with every field found, cut or not, which the caller
// must release.
bool TDoc::RangeCutsFieldParagraphs(const TTextRange& r, bool allowWhole, TList** fields) const {
  std::vector<TField*> found;
  CollectFieldsInRanges(nullptr, &r, 255, -1, found);
  bool cut = false;
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    TTextRange fr;
    if (!CopyFieldRange(*it, fr) || fr.Start.Pos.Par == fr.End.Pos.Par) continue;
    bool inside = r.Start.Pos.Par > fr.Start.Pos.Par && r.End.Pos.Par < fr.End.Pos.Par;
    bool whole = allowWhole && r.Start.Pos.Par <= fr.Start.Pos.Par && r.End.Pos.Par >= fr.End.Pos.Par;
    if (inside || whole) continue;
    cut = true;
    if (!fields) break;
  }
  if (fields) {
    *fields = AcquireList();
    for (TField* f : found) (*fields)->Add(f);
  }
  return cut;
}
