// The selection model: setting the selection, normalising it around paragraph marks, table
// cells and rows and folded text, merging, the complement, and the scopes of editing.
#include <algorithm>

#include "document/Operations.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "platform/rtl/Bytes.h"

namespace {

// Strict order: equal positions are not before one another, so !Before(a, b) reads as "a is at b
// or after it".
bool Before(const TTextPos& a, const TTextPos& b) { return CompareTextPos(a, b) < 0; }

}  // namespace

// The fold list is flat pairs of first and last paragraph, both inclusive, and the result is the
// index of the pair. With the list 3, 5, 9, 12, paragraph 10 matches at i = 2 and gives fold 1;
// paragraph 7 gives -1.
int32_t TDoc::FoldOf(int32_t par) const {
  const TList* folds = FoldList();
  if (!folds) return -1;
  for (int32_t i = 0; i + 1 < folds->Count; i += 2)
    if (par >= static_cast<int32_t>((*folds)[i]) && par <= static_cast<int32_t>((*folds)[i + 1])) return i / 2;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Scopes

void TDoc::SetPosBeforeParMark(int32_t par, TTextPos& pos) const {
  // A negative par means the paragraph before the one in pos, so pos is an input here and must be
  // read before it is overwritten.
  if (par < 0) par = pos.Par - 1;
  pos = TTextPos{par, std::max(0, ParLength(par) - 1)};
}

void TDoc::SetPosAtParEnd(int32_t par, TTextPos& pos) const {
  if (par < 0) par = pos.Par - 1;
  pos = TTextPos{par, ParLength(par)};
}

void TDoc::SetRangeToPar(int32_t par, TTextRange& r) const { r = TextRange(par, 0, par, ParLength(par)); }

void TDoc::SetRangeToAll(TTextRange& r) const { r = TextRange(0, 0, ParCount() - 1, ParLength(ParCount() - 1)); }

// Stories lie one after another in the paragraph numbering, so a story starts at the sum of the
// counts before it. With counts 10, 2, 0, part 1 covers paragraphs 10 to 11. A story with a count
// of 0 is treated as one paragraph, and the end is held to the last paragraph of the document.
void TDoc::SetRangeToPart(int part, TTextRange& r) const {
  int32_t first = 0;
  for (int s = 0; s < part; ++s) first += StoryCounts[s];
  int32_t last = std::min(ParCount() - 1, first + std::max(1, StoryCounts[part]) - 1);
  r = TextRange(first, 0, last, ParLength(last));
}

void TDoc::GetActiveFieldRange(TTextRange& r) const {
  if (!ActiveHeaderFooter || !CopyFieldRange(ActiveHeaderFooter, r)) r = TTextRange{};
}

void TDoc::GetEditScope(TTextRange& r) const {
  if (ActiveHeaderFooter && CopyFieldRange(ActiveHeaderFooter, r)) return;
  SetRangeToPart(StoryOfPar(Caret.Pos.Par), r);
}

void TDoc::AddTextScopeRanges(TCompoundFragment& f) const {
  TTextRange r;
  auto add = [&](const TTextRange& range) {
    // The first range replaces what an empty fragment holds; later ones are appended behind it.
    if (IsFragmentEmpty(&f))
      f.SetRange(range);
    else
      f.InsertRange(f.Count(), range);
  };
  if (ActiveHeaderFooter && CopyFieldRange(ActiveHeaderFooter, r)) {
    add(r);
    return;
  }
  for (int part = 0; part < 3; ++part)
    if (StoryCounts[part] > 0) {
      SetRangeToPart(part, r);
      add(r);
    }
}

// Unlike AddTextScopeRanges, this gives one range running across the first three stories, so it
// can span a story boundary.
void TDoc::GetTextScope(TTextRange& r) const {
  if (ActiveHeaderFooter && CopyFieldRange(ActiveHeaderFooter, r)) return;
  int32_t last = std::min(ParCount() - 1, StoryCounts[0] + StoryCounts[1] + StoryCounts[2] - 1);
  r = TextRange(0, 0, last, ParLength(last));
}

// The result is a separate fragment in both cases, not Selection itself. SelectRange gives its own
// clone back with ReleaseFragment.
TCompoundFragment* TDoc::GetSelOrCaretParRanges() {
  if (!IsFragmentEmpty(Selection)) return CloneFragment(*Selection);
  TTextRange r;
  SetRangeToPar(Caret.Pos.Par, r);
  return AcquireFragmentWithRange(r);
}

// ---------------------------------------------------------------------------------------------
// Normalising

void TDoc::NormalizeRangeBounds(TTextRange& r, bool tableRule) {
  TTextPos& s = r.Start.Pos;
  TTextPos& e = r.End.Pos;
  // A paragraph outside the document at either end collapses the whole range to a default
  // position; the ParLength calls below rely on both numbers being valid.
  if (s.Par >= ParCount() || e.Par >= ParCount() || s.Par < 0 || e.Par < 0) {
    s = e = TTextPos{};
    return;
  }
  s.Offset = std::clamp(s.Offset, 0, ParLength(s.Par));
  e.Offset = std::clamp(e.Offset, 0, ParLength(e.Par));
  if (s.Par > e.Par) std::swap(r.Start, r.End);
  if (s.Par == e.Par && s.Offset > e.Offset) std::swap(s.Offset, e.Offset);
  // A start at the very end of a paragraph moves to the start of the next one when the range goes
  // on, except where that next paragraph is the last of a table cell. So a range from the end of
  // paragraph 4 to (5, 0) becomes empty at (5, 0).
  if (s.Offset == ParLength(s.Par) && s.Par < ParCount() - 1 && s.Par < e.Par) {
    int32_t next = s.Par + 1;
    bool cellLast = IsTablePar(next) && GetCellLastPar(next) == next;
    if (!cellLast) s = TTextPos{next, 0};
  }
  // An end at offset 0 moves back to the end of the paragraph before: (2, 3) to (5, 0) ends at the
  // end of paragraph 4. With tableRule set, an end inside a table stays where it is.
  if (e.Offset == 0 && e.Par > 0 && e.Par > s.Par && !(tableRule && IsTablePar(e.Par)))
    e = TTextPos{e.Par - 1, ParLength(e.Par - 1)};
  if (Before(e, s)) e = s;
}

void TDoc::NormalizeRanges(TCompoundFragment& f) {
  // Bounds come first because merging recognises neighbours by exact positions, a full paragraph
  // end followed by offset 0.
  for (int32_t i = 0; i < f.Count(); ++i) NormalizeRangeBounds(*f.Ranges(i), true);
  MergeAdjacentRanges(f);
}

void TDoc::NormalizeSelection() {
  if (IsFragmentEmpty(Selection)) return;
  if (Selection->Count() == 1 && IsTablePar(Selection->Ranges(0)->Start.Pos.Par)) {
    // Exactly the whole table: left as it is.
    const TTextRange& r = *Selection->Ranges(0);
    TTextRange table;
    GetTableRange(r.Start.Pos.Par, table);
    if (r.Start.Pos == table.Start.Pos && r.End.Pos == table.End.Pos) return;
  }
  // Backwards, because a block of cells deletes range i and appends its cells at the end: the
  // indexes still to visit stay valid and the appended cells are not visited again.
  for (int32_t i = Selection->Count() - 1; i >= 0; --i) {
    // This is a copy, so each path that keeps the range has to write it back.
    TTextRange r = *Selection->Ranges(i);
    NormalizeRangeBounds(r, true);
    TTextPos& s = r.Start.Pos;
    TTextPos& e = r.End.Pos;
    if (IsTablePar(e.Par)) {
      TTextRange cell;
      GetCellRange(e.Par, cell);
      // A range that reaches the end of a cell from inside that cell grows to the whole cell.
      if (e == cell.End.Pos && s.Par >= cell.Start.Pos.Par && s.Par <= cell.End.Pos.Par) s = cell.Start.Pos;
    }
    if (s.Par != e.Par && (IsTablePar(s.Par) || IsTablePar(e.Par))) {
      if (InSameTable(s.Par, e.Par) && !Flag(dsNoRectCells)) {
        if (InSameCell(s.Par, e.Par)) {
          *Selection->Ranges(i) = r;
          continue;
        }
        // A rectangular block of cells: the cells of every row between whose bounds lie
        // between the outer bounds of the two cells.
        int32_t sl, sr, el, er;
        GetCellBounds(s.Par, sl, sr);
        GetCellBounds(e.Par, el, er);
        TTextRange rows = TextRange(GetRowFirstPar(s.Par), 0, GetRowEndPar(e.Par), 1);
        // The outer bounds are taken with min and max, so the block is the same whichever cell
        // lies further left: cells at 300 to 400 and 100 to 200 give columns 100 to 400.
        TPooledFragment cells(GetCellsInColumns(rows, kNotPlaced, std::min(sl, el), std::max(sr, er), 0));
        // Cells not placed yet have no bounds to compare: the range stays as it is.
        if (IsFragmentEmpty(cells.Get())) {
          *Selection->Ranges(i) = r;
          continue;
        }
        Selection->DeleteRange(i);
        Selection->AppendRanges(*cells);
        continue;
      }
      // Whole rows.
      if (IsTablePar(s.Par)) s = TTextPos{GetRowFirstPar(s.Par), 0};
      if (IsTablePar(e.Par)) {
        int32_t rowEnd = GetRowEndPar(e.Par);
        e = TTextPos{rowEnd, ParLength(rowEnd)};
      }
    }
    *Selection->Ranges(i) = r;
  }
  MergeAdjacentRanges(*Selection);
}

// Works in two stages: a range within one paragraph that touches the end of its cell is widened to
// the cell, then neighbours that meet exactly are joined. Table neighbours are joined only if the
// result still consists of whole units or stays within the same cells.
void TDoc::MergeAdjacentRanges(TCompoundFragment& f) {
  for (int32_t i = 0; i < f.Count(); ++i) {
    TTextRange& r = *f.Ranges(i);
    if (r.Start.Pos.Par == r.End.Pos.Par && IsTablePar(r.End.Pos.Par) && r.End.Pos.Offset == ParLength(r.End.Pos.Par)) {
      TTextRange cell;
      GetCellRange(r.End.Pos.Par, cell);
      if (cell.End.Pos.Par == r.End.Pos.Par) r.Start.Pos = cell.Start.Pos;
    }
  }
  f.Normalize();
  bool tables = false;
  for (int32_t i = 0; i < f.Count() && !tables; ++i)
    tables = IsTablePar(f.Ranges(i)->Start.Pos.Par) || IsTablePar(f.Ranges(i)->End.Pos.Par);
  // With tables, the first pass joins pieces within a row or cell and the second joins complete
  // rows to each other or to plain text. The order matters, since the second pass tests for full
  // rows that the first may just have put together.
  for (int pass = 0; pass < (tables ? 2 : 1); ++pass) {
    // Going down lets a chain collapse in one pass: of A, B and C, C is joined into B, and the
    // enlarged B is then tested against A.
    for (int32_t i = f.Count() - 1; i >= 1; --i) {
      TTextRange& a = *f.Ranges(i - 1);
      TTextRange& b = *f.Ranges(i);
      if (b.Start.Pos.Offset != 0 || b.Start.Pos.Par == 0) continue;
      int32_t prev = b.Start.Pos.Par - 1;
      if (!(a.End.Pos.Par == prev && a.End.Pos.Offset == ParLength(prev))) continue;
      // Ranges that touch across a story boundary stay apart.
      if (StoryOfPar(a.End.Pos.Par) != StoryOfPar(b.Start.Pos.Par)) continue;
      if (IsTablePar(a.End.Pos.Par) || IsTablePar(b.Start.Pos.Par)) {
        bool ok;
        if (pass == 0) {
          bool allTable = IsTablePar(a.Start.Pos.Par) && IsTablePar(a.End.Pos.Par) && IsTablePar(b.Start.Pos.Par) &&
                          IsTablePar(b.End.Pos.Par);
          TTextRange aStart, bEnd;
          GetCellRange(a.Start.Pos.Par, aStart);
          GetCellRange(b.End.Pos.Par, bEnd);
          // Either both ranges start in one cell and end in one cell, or they lie in the same row
          // with the first starting at a cell's start and the second ending at a cell's end.
          ok = allTable && ((InSameCell(a.Start.Pos.Par, b.Start.Pos.Par) && InSameCell(a.End.Pos.Par, b.End.Pos.Par)) ||
                            (GetRowFirstPar(a.Start.Pos.Par) == GetRowFirstPar(b.End.Pos.Par) &&
                             a.Start.Pos == aStart.Start.Pos && b.End.Pos == bEnd.End.Pos));
        } else {
          ok = true;
          if (IsTablePar(a.End.Pos.Par)) {
            TTextRange row;
            GetRowRange(a.End.Pos.Par, row);
            // The first range must cover its last row completely and stop exactly at the row's
            // end; below, the second must start exactly at a row's start and reach at least that
            // row's end.
            ok = !Before(row.Start.Pos, a.Start.Pos) && a.End.Pos == row.End.Pos;
          }
          if (ok && IsTablePar(b.Start.Pos.Par)) {
            TTextRange row;
            GetRowRange(b.Start.Pos.Par, row);
            ok = b.Start.Pos == row.Start.Pos && !Before(b.End.Pos, row.End.Pos);
          }
        }
        if (!ok) continue;
      }
      a.End = b.End;
      f.DeleteRange(i);
    }
  }
}

// Cuts a range wherever it enters a cell from outside, working from its end. With text in 1 to 2,
// one cell in 3 to 4, another in 5 and text in 6, a range over 1 to 6 gives 1 to 2, 3 to 4, 5 and
// 6. The closing merge may join pieces again where its table rules allow, such as whole cells of
// one row.
void TDoc::SplitRangesAtCells(TCompoundFragment& f) {
  // The count is fixed up front, so the pieces appended below are not processed again.
  int32_t n = f.Count();
  for (int32_t i = 0; i < n; ++i) {
    TTextRange* r = f.Ranges(i);
    for (int32_t p = r->End.Pos.Par; p > r->Start.Pos.Par; --p) {
      if (!IsTablePar(p)) continue;
      TTextRange cell;
      GetCellRange(p, cell);
      const int32_t cf = cell.Start.Pos.Par, cl = cell.End.Pos.Par;
      // A range that starts in this cell needs no cut here.
      if (r->Start.Pos.Par >= cf && r->Start.Pos.Par <= cl) continue;
      TTextRange after{}, inside{};
      bool hasAfter = r->End.Pos.Par > cl;
      if (hasAfter) {
        after.Start.Pos = TTextPos{cl + 1, 0};
        after.End = r->End;
      }
      inside.Start.Pos = TTextPos{cf, 0};
      inside.End.Pos = hasAfter ? TTextPos{cl, ParLength(cl)} : r->End.Pos;
      int32_t before = std::max(cf - 1, r->Start.Pos.Par);
      r->End.Pos = TTextPos{before, ParLength(before)};
      if (hasAfter) f.InsertRange(f.Count(), after);
      f.InsertRange(f.Count(), inside);
      // The pointer is fetched again in case the insertions moved the ranges; p then jumps to the
      // cell's first paragraph, so the scan goes on just before the cell.
      r = f.Ranges(i);
      p = cf;
    }
  }
  MergeAdjacentRanges(f);
}

void TDoc::ExcludeFoldedText(TCompoundFragment& f) {
  const TList* list = FoldList();
  if (!list) return;
  TPooledFragment folds;
  // Starts from zero ranges so that only the folds are subtracted.
  folds->SetCount(0);
  for (int32_t i = 0; i + 1 < list->Count; i += 2) {
    int32_t first = static_cast<int32_t>((*list)[i]), last = static_cast<int32_t>((*list)[i + 1]);
    folds->InsertRange(folds->Count(), TextRange(first, 0, last, ParLength(last)));
  }
  SubtractFragment(f, *folds);
  // Subtraction can leave ends at the edge of a fold. Passing false also pulls an end at offset 0
  // back when it lies in a table. The fragment can end up with no ranges, which SelectionChanged
  // handles.
  for (int32_t i = 0; i < f.Count(); ++i) NormalizeRangeBounds(*f.Ranges(i), false);
  MergeAdjacentRanges(f);
}

void TDoc::IncludeFoldedText(TCompoundFragment& f) {
  if (!FoldList()) return;
  for (int32_t i = 0; i < f.Count(); ++i) {
    TTextRange& r = *f.Ranges(i);
    // Only ranges made of whole paragraphs take in a fold, and only one that begins right after
    // them. With a fold over 6 to 9, a range over all of paragraph 5 grows to the end of 9.
    if (r.Start.Pos.Offset != 0 || r.End.Pos.Offset != ParLength(r.End.Pos.Par)) continue;
    if (int32_t first, last; FindFold(r.End.Pos.Par + 1, first, last) && first == r.End.Pos.Par + 1) {
        r.End.Pos = TTextPos{last, ParLength(last)};
      }
  }
  MergeAdjacentRanges(f);
}

// Walks the ranges in order and collects what lies between them, so they must be ascending and
// within the scope. For scope 0 to 9 and a range over 3 to 4, the gaps are 0 to 2 and 5 to 9. An
// empty fragment yields the whole scope.
void TDoc::InvertRanges(TCompoundFragment& f, const TTextRange& scope) {
  TPooledFragment gaps;
  gaps->SetCount(0);
  TTextPos from = scope.Start.Pos;
  auto addGap = [&](TTextPos s, TTextPos e) {
    // Gap ends take over the positions of the neighbouring ranges, so they are moved off those
    // paragraphs; if nothing is left between them the gap becomes empty.
    if (s.Offset >= ParLength(s.Par) && s.Par < scope.End.Pos.Par) s = TTextPos{s.Par + 1, 0};
    if (e.Offset == 0 && e.Par > scope.Start.Pos.Par) e = TTextPos{e.Par - 1, ParLength(e.Par - 1)};
    if (Before(e, s)) e = s;
    TTextRange g{};
    g.Start.Pos = s;
    g.End.Pos = e;
    gaps->InsertRange(gaps->Count(), g);
  };
  if (!IsFragmentEmpty(&f))
    for (int32_t i = 0; i < f.Count(); ++i) {
      addGap(from, f.Ranges(i)->Start.Pos);
      from = f.Ranges(i)->End.Pos;
    }
  addGap(from, scope.End.Pos);
  // Empty gaps are dropped, but one range is kept even if it is empty, as when the fragment
  // covered the whole scope.
  for (int32_t i = gaps->Count() - 1; i >= 0 && gaps->Count() > 1; --i)
    if (IsTextRangeEmpty(*gaps->Ranges(i))) gaps->DeleteRange(i);
  f.Assign(*gaps);
  SplitRangesAtCells(f);
}

// ---------------------------------------------------------------------------------------------
// Setting the selection

void TDoc::SelectRange(int32_t startPar, int32_t startOffset, int32_t endPar, int32_t endOffset, uint8_t flags) {
  // As used below, flag 1 skips the UI update, 2 skips the repaint and overrides 4, 4 adds to the
  // saved base selection, and 8 skips both SelectionChanged and the repaint.
  if (!ListSelectBusy) ListNumberSelection = 0;
  FinishMatchHighlight();
  if (!Flag(dsKeepFindState)) SetFlag(dsFindState, false);
  TCompoundFragment* old = nullptr;
  // Under flag 2 or 8 this stays null, which is what holds back the repaint further down.
  if (!(flags & (2 | 8))) old = CloneFragment(*Selection);
  bool hadSelection = !IsFragmentEmpty(Selection);
  TTextRange r = TextRange(startPar, startOffset, endPar, endOffset);
  // Only offsets in existing paragraphs are clamped here; a bad paragraph number is left to
  // NormalizeRangeBounds. SelectAll relies on this to turn its huge end offset into the real
  // length.
  if (startPar >= 0 && startPar < ParCount()) r.Start.Pos.Offset = std::clamp(startOffset, 0, ParLength(startPar));
  if (endPar >= 0 && endPar < ParCount()) r.End.Pos.Offset = std::clamp(endOffset, 0, ParLength(endPar));
  TTextPos lo = Before(r.End.Pos, r.Start.Pos) ? r.End.Pos : r.Start.Pos;
  TTextPos hi = Before(r.End.Pos, r.Start.Pos) ? r.Start.Pos : r.End.Pos;
  // The anchor survives only if there was a selection and it lies within the new range; otherwise
  // it becomes the start as the caller gave it, even if that is the later end. This must happen
  // before NormalizeRangeBounds, which may swap the ends.
  if (!(hadSelection && !Before(Anchor.Pos, lo) && !Before(hi, Anchor.Pos))) Anchor = r.Start;
  NormalizeRangeBounds(r, true);
  r.Start.Line = 0x7FFFFFFF;
  if ((flags & 4) && !(flags & 2)) {
    // Rebuilding from the saved base on each call means that a repeated call replaces the range
    // added by the one before instead of piling up.
    Selection->Assign(*SavedSelections[0]);
    if (IsFragmentEmpty(Selection))
      Selection->SetRange(r);
    else
      Selection->InsertRange(0, r);
  } else {
    SavedSelections[0]->Reset();
    Selection->SetRange(r);
  }
  NormalizeSelection();
  if (IsFragmentEmpty(Selection)) {
    // The range is carried across Reset and then collapsed to its start, so an empty selection
    // still has a position.
    TTextRange keep = *Selection->Ranges(0);
    Selection->Reset();
    *Selection->Ranges(0) = keep;
    Selection->Ranges(0)->End = Selection->Ranges(0)->Start;
  }
  if (!(flags & 8)) SelectionChanged();
  if (old) {
    if (!Flag(dsNoSelectionRepaint)) Paint(0, nullptr);
    ReleaseFragment(old);
  }
  ForgetNavigation();
  if (!(flags & 1)) RequestUIUpdate();
  HideTypingPopups();
}

void TDoc::SelectRangeRec(const TTextRange& r, uint8_t flags) {
  SelectRange(r.Start.Pos.Par, r.Start.Pos.Offset, r.End.Pos.Par, r.End.Pos.Offset, flags);
}

void TDoc::SelectInPar(int32_t par, int32_t offset, int32_t length, uint8_t flags) {
  SelectRange(par, offset, par, offset + length, flags);
}

void TDoc::SelectAll() {
  TTextRange scope;
  GetEditScope(scope);
  SelectRange(scope.Start.Pos.Par, 0, scope.End.Pos.Par, 0x7FFFFFFF, 0);
}

void TDoc::DropSelection(uint8_t flags) {
  // An already empty selection is left alone, which avoids a needless repaint and update.
  if (!IsFragmentEmpty(Selection)) SelectInPar(0, 0, 0, flags);
}

// Fills the base that SelectRange adds to under flag 4, so it has to run before such calls; a
// SelectRange without flag 4, or with flag 2, empties the base again.
void TDoc::SaveSelectionBase() {
  SavedSelections[0]->Assign(*Selection);
  SplitRangesAtCells(*SavedSelections[0]);
}

void TDoc::AnchorAtSelectionStart() {
  Anchor = Selection->Ranges(0)->Start;
  Caret = Anchor;
  Caret.Line = 0x7FFFFFFF;
}

// Moves the anchor to an end of the range that contains it, the nearer one, with ties going to the
// start. Distance is counted in characters within one paragraph, otherwise in paragraphs: in a
// range over 2 to 8, an anchor in 6 is 4 from the start and 2 from the end, so it goes to the end.
void TDoc::SnapAnchorToSelection() {
  for (int32_t i = Selection->Count() - 1; i >= 0; --i) {
    const TTextRange& r = *Selection->Ranges(i);
    if (Before(Anchor.Pos, r.Start.Pos) || Before(r.End.Pos, Anchor.Pos)) continue;
    if (Anchor.Pos == r.Start.Pos || Anchor.Pos == r.End.Pos) return;
    int32_t toStart, toEnd;
    if (r.Start.Pos.Par == r.End.Pos.Par) {
      toStart = Anchor.Pos.Offset - r.Start.Pos.Offset;
      toEnd = r.End.Pos.Offset - Anchor.Pos.Offset;
    } else {
      toStart = Anchor.Pos.Par - r.Start.Pos.Par;
      toEnd = r.End.Pos.Par - Anchor.Pos.Par;
    }
    Anchor = toStart <= toEnd ? r.Start : r.End;
    return;
  }
  // The anchor lies in none of the ranges, so it falls back to the start of the first.
  Anchor = Selection->Ranges(0)->Start;
}

void TDoc::InvertSelection() {
  TTextRange scope;
  GetEditScope(scope);
  InvertRanges(*Selection, scope);
  // The ranges were changed directly and not through SelectRange, so the follow-up work is done
  // here, with the display copy refreshed before painting.
  SelectionChanged();
  RequestUIUpdate();
  Paint(0, nullptr);
}

void TDoc::SelectionChanged() {
  // Selected shapes go with a new selection, unless kept; those whose anchor paragraph is now
  // wholly selected are in the selected text already.
  if (!Flag(dsKeepSelectedShapes) && SelectedObjects->Count > 0) {
    SelectedObjects->Clear();
    ScheduleUpdate(0);
  }
  SelectionLists[0]->Clear();
  // Still finds shapes only when dsKeepSelectedShapes kept them; it runs backwards because entries
  // are deleted on the way.
  for (int32_t i = SelectedObjects->Count - 1; i >= 0; --i) {
    int32_t par, offset;
    if (SelectedObjects->Get<TShape>(i)->AnchorPos(par, offset) && IsParWhollySelected(par)) SelectedObjects->Delete(i);
  }
  ValidateActiveShape();
  FinishMatchHighlight();
  if (!DisplaySelection) DisplaySelection = std::make_unique<TCompoundFragment>();
  // The display copy is taken before folded text is removed: it then grows over adjoining folds,
  // while Selection itself loses what is folded.
  DisplaySelection->Assign(*Selection);
  if (!IsFragmentEmpty(Selection) && FoldList()) {
    IncludeFoldedText(*DisplaySelection);
    ExcludeFoldedText(*Selection);
    // Everything selected was folded away, so both fragments return to their empty state together.
    if (Selection->Count() == 0) {
      Selection->Reset();
      DisplaySelection->Reset();
    }
  }
  if (IsFragmentEmpty(Selection)) {
    // With nothing selected the current formats come from the caret, whose paragraph is clamped in
    // case it lies outside the document. dsKeepCharFormat leaves the current character format
    // untouched.
    int32_t par = std::clamp(Caret.Pos.Par, 0, ParCount() - 1);
    CurrentParFormat = Par(par)->Format;
    if (!Flag(dsKeepCharFormat)) GetCharFormat(par, Caret.Pos.Offset, CurrentCharFormat);
  } else {
    GetRangesParFormat(Selection, *Selection->Ranges(0), CurrentParFormat);
    GetRangesCharFormat(Selection, *Selection->Ranges(0), CurrentCharFormat);
  }
  if (!Flag(dsKeepFindState)) SetFlag(dsFindState, false);
  if (!IsFragmentEmpty(Selection) && HasVisibleShapes()) CollectShapesInRanges(*Selection, *SelectionLists[0]);
  LayoutWord1 = 0x7FFFFFFF;
}

// ScrollToNextSelectedItem asks the layout what is in sight: layout/DocView.cpp.
