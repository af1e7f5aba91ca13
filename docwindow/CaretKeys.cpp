// The navigation keys: arrows, Home, End, PageUp and PageDown move the caret or extend the
// selection; vertical moves keep a goal column so that short lines do not pull the caret left.
#include <algorithm>
#include <cstdlib>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "document/StateFlags.h"
#include "document/Tables.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "layout/Boxes.h"
#include "layout/DocView.h"
#include "layout/Lines.h"
#include "platform/ui/UiConsts.h"

// A rectangle of selected table cells: the table's rows (their first paragraphs, top to bottom),
// the anchor's row and cell, the selected row farthest from it and the lowest and highest selected
// cell of the anchor's row.
struct TCellRect {
  std::vector<int32_t> Rows;
  int32_t AnchorRow = 0, AnchorCol = 0, FarRow = 0, Lo = 0, Hi = 0;
};

namespace {

constexpr int32_t kLineEndHint = 0x7FFFFFFF;
// How many pages a Down that found nothing lays out ahead for the next one.
constexpr int32_t kPagesAheadOnDown = 5;
// The zoom modes that show whole pages, the page kind of the navigation commands, and the
// commands that go to the previous and next one.
constexpr uint8_t kFitWholePage = 3, kFitTwoPages = 4;
constexpr int32_t kNavigatePages = 4;
constexpr TCommandId kCmdPreviousPage = 4225, kCmdNextPage = 4226;

// Holds the document's key-move byte (the caret refresh shifts sideways) for one move, also when
// the move throws.
class TKeyMoveScope {
 public:
  explicit TKeyMoveScope(TDoc& doc) : doc_(doc), old_(doc.KeyMove) { doc.KeyMove = 1; }
  ~TKeyMoveScope() { doc_.KeyMove = old_; }
  TKeyMoveScope(const TKeyMoveScope&) = delete;
  TKeyMoveScope& operator=(const TKeyMoveScope&) = delete;

 private:
  TDoc& doc_;
  uint8_t old_;
};

TLinePos At(int32_t par, int32_t offset, int32_t hint) { return TLinePos{TTextPos{par, offset}, 0, hint}; }

bool SamePlace(TDoc& d, const TTextPos& a, const TTextPos& b) {
  if (a == b) return true;
  // Offset 0 of a paragraph is the end (L) of the one before.
  auto endOfPrev = [&](const TTextPos& x, const TTextPos& y) {
    return y.Offset == 0 && x.Par == y.Par - 1 && x.Par >= 0 && x.Offset == d.ParLength(x.Par);
  };
  return endOfPrev(a, b) || endOfPrev(b, a);
}

// The box's content origin in view pixels (lines' tops and x are measured from it).
TPoint LineOrigin(const TLine& line) {
  TBox* box = line.Box;
  return box->ToDocCoords(box->PixelInsets.left, box->PixelInsets.top);
}

int32_t LineTopPx(TDoc& d, const TLine& line) { return LineOrigin(line).y + d.TwipsToPixelsY(line.Top); }
int32_t LineBottomPx(TDoc& d, const TLine& line) { return LineTopPx(d, line) + line.GetPixelHeight(); }

// The box's extent in view pixels.
TRect BoxRectPx(const TBox& box) {
  const TPoint o = box.ToDocCoords(0, 0);
  return TRect{o.x, o.y, o.x + box.PixelBounds.Width(), o.y + box.PixelBounds.Height()};
}

bool Placed(const TLine* line) { return line && line->Box && line->Box->Page && line->Positions; }

// The box's story as the line filter compares it.
uint8_t PartOf(const TBox& box) { return box.Area; }

int32_t TableIdOf(TBox* box) {
  TTableBox* t = box ? box->FindTableBox() : nullptr;
  return t ? t->TableId : -1;
}

bool BoxEncloses(const TBox* ancestor, const TBox* box) {
  for (; box; box = box->Parent)
    if (box == ancestor) return true;
  return false;
}

// A best-line search over the boxes of laid-out pages.
struct TLineSearch {
  TDoc& Doc;
  TLine* From;
  bool Up;
  uint8_t Part;
  int32_t Edge;     // view pixels
  int32_t GoalAbs;  // view pixels
  int TablePass;    // 1: only boxes of the goal table; 0: boxes outside tables
  int32_t TableId;
  int32_t BestGap = 0x7FFFFFFF, BestDx = 0x7FFFFFFF;
  TLine* Best = nullptr;

  void Search(TBox* box) {
    for (int32_t i = box->ChildCount() - 1; i >= 0; --i) Search(box->Child(i));
    if (!box->HoldsLines()) return;
    if (Part != 255 && PartOf(*box) != Part && box->Area != kNoArea) return;
    const int32_t table = TableIdOf(box);
    if (TablePass ? table != TableId : (table != -1 && table != TableIdOf(From->Box))) return;
    const TRect r = BoxRectPx(*box);
    const bool encloses = BoxEncloses(box, From->Box);
    if (box == From->Box) return;  // its own lines were looked at by the caller
    int32_t edge;
    if (Up) {
      if (r.bottom > Edge && !encloses) return;
      edge = r.bottom;
    } else {
      if (r.top < Edge && !encloses) return;
      edge = r.top;
    }
    const int32_t gap = std::abs(Edge - edge);
    const int32_t dx =
        GoalAbs >= r.left && GoalAbs <= r.right ? 0 : std::min(std::abs(GoalAbs - r.left), std::abs(GoalAbs - r.right));
    if (gap > BestGap || (gap == BestGap && dx >= BestDx)) return;
    // The line of the box nearest the edge on the searched side.
    TLine* pick = nullptr;
    int32_t pickDist = 0x7FFFFFFF;
    for (int32_t k = 0; k < box->Lines->Count; ++k) {
      TLine* l = box->Lines->Get<TLine>(k);
      if (!Placed(l) || l->Par == nullptr) continue;
      const int32_t top = LineTopPx(Doc, *l), bottom = LineBottomPx(Doc, *l);
      if (Up ? bottom > Edge && !encloses : top < Edge && !encloses) continue;
      if (encloses && (Up ? top >= Edge : top < Edge)) continue;
      const int32_t dist = Up ? Edge - top : top - Edge;
      if (dist < pickDist) {
        pickDist = dist;
        pick = l;
      }
    }
    if (!pick) return;
    BestGap = gap;
    BestDx = dx;
    Best = pick;
  }
};

// The member of a line's row group (side-by-side pieces of one visual line) whose span holds the
// goal column, else the nearest one.
TLine* PickInRowGroup(TDoc& d, TLine* line, int32_t goalAbs) {
  if (!line || !(line->Flags & (lfSegment | lfSameRow))) return line;
  TLine* best = line;
  int32_t bestDx = 0x7FFFFFFF;
  // Row groups are lines of one paragraph next to one another in the paragraph's list.
  TPar* par = line->Par;
  for (int32_t j = 0; j < par->LineCount(); ++j) {
    TLine* l = par->GetLine(j);
    if (!Placed(l) || l->Row != line->Row) continue;
    const int32_t left = LineOrigin(*l).x + l->CharPixelX(0), right = LineOrigin(*l).x + l->CharPixelX(l->PosCount);
    const int32_t dx =
        goalAbs >= left && goalAbs <= right ? 0 : std::min(std::abs(goalAbs - left), std::abs(goalAbs - right));
    if (dx < bestDx) {
      bestDx = dx;
      best = l;
    }
  }
  return best;
}


std::vector<int32_t> TableRows(TDoc& d, int32_t par) {
  TTextRange table;
  d.GetTableRange(par, table);
  std::vector<int32_t> rows;
  for (int32_t p = table.Start.Pos.Par; p <= table.End.Pos.Par && p < d.ParCount(); p = d.GetRowEndPar(p) + 1)
    rows.push_back(p);
  return rows;
}

int32_t RowIndexOf(const std::vector<int32_t>& rows, TDoc& d, int32_t par) {
  const auto at = std::find(rows.begin(), rows.end(), d.GetRowFirstPar(par));
  return at == rows.end() ? -1 : static_cast<int32_t>(at - rows.begin());
}

// The cells of a row, row-end paragraph left out.
int32_t CellCountOfRow(TDoc& d, int32_t rowFirst) {
  const int32_t rowEnd = d.GetRowEndPar(rowFirst);
  int32_t n = 0;
  for (int32_t p = rowFirst; p < rowEnd; p = d.GetCellLastPar(p) + 1) ++n;
  return n;
}

// Whether the selection is a block of whole cells the anchor belongs to (keys then change the
// block by cells), and the block.
bool GetCellSelectionState(TDoc& d, TCellRect& out) {
  if (!d.HasSelection() || !d.IsTablePar(d.Anchor.Pos.Par) || d.IsRowEndPar(d.Anchor.Pos.Par)) return false;
  const TCompoundFragment& sel = *d.Selection;
  if (!d.RangesCoverTableCells(sel)) return false;
  bool anchorIn = false;
  for (int32_t i = 0; i < sel.Count() && !anchorIn; ++i) anchorIn = IsPosInRangeInclusive(d.Anchor.Pos, *sel.Ranges(i));
  if (!anchorIn) return false;
  out.Rows = TableRows(d, d.Anchor.Pos.Par);
  out.AnchorRow = RowIndexOf(out.Rows, d, d.Anchor.Pos.Par);
  if (out.AnchorRow < 0) return false;
  out.AnchorCol = d.GetCellIndex(d.Anchor.Pos.Par);
  out.Lo = out.Hi = out.AnchorCol;
  out.FarRow = out.AnchorRow;
  for (int32_t i = 0; i < sel.Count(); ++i) {
    const TTextRange& r = *sel.Ranges(i);
    if (!d.InSameTable(r.Start.Pos.Par, d.Anchor.Pos.Par)) return false;
    const int32_t row = RowIndexOf(out.Rows, d, r.Start.Pos.Par);
    if (row < 0) return false;
    if (std::abs(row - out.AnchorRow) > std::abs(out.FarRow - out.AnchorRow)) out.FarRow = row;
    if (row != out.AnchorRow) continue;
    out.Lo = std::min(out.Lo, d.GetCellIndex(r.Start.Pos.Par));
    // A range ending at a cell's end ends in that cell's last paragraph.
    const int32_t endPar = r.End.Pos.Offset == 0 && r.End.Pos.Par > r.Start.Pos.Par ? r.End.Pos.Par - 1 : r.End.Pos.Par;
    out.Hi = std::max(out.Hi, d.GetCellIndex(endPar));
  }
  return true;
}

// Selects the block: in every row from the anchor's to the far one, the cells between the left
// edge of the lowest selected cell of the anchor's row and the right edge of the highest.
void ApplyCellSelection(TDoc& d, const TCellRect& c) {
  const int32_t top = std::min(c.AnchorRow, c.FarRow), bottom = std::max(c.AnchorRow, c.FarRow);
  TTextRange lo, hi;
  d.GetCellRangeByIndex(c.Rows[c.AnchorRow], c.Lo, lo);
  d.GetCellRangeByIndex(c.Rows[c.AnchorRow], c.Hi, hi);
  int32_t left, right, l2, r2;
  d.GetCellBounds(lo.Start.Pos.Par, left, r2);
  d.GetCellBounds(hi.Start.Pos.Par, l2, right);
  const TTextRange rows = TextRange(c.Rows[top], 0, d.GetRowEndPar(c.Rows[bottom]), 1);
  TPooledFragment cells(d.GetCellsInColumns(rows, kNotPlaced, left, right, 0));
  if (IsFragmentEmpty(cells.Get())) {
    // Rows without bounds to compare: the same cell numbers in every row.
    cells->SetCount(0);
    for (int32_t row = top; row <= bottom; ++row) {
      const int32_t n = CellCountOfRow(d, c.Rows[row]);
      for (int32_t k = c.Lo; k <= std::min(c.Hi, n - 1); ++k) {
        TTextRange cell;
        d.GetCellRangeByIndex(c.Rows[row], k, cell);
        cells->InsertRange(cells->Count(), cell);
      }
    }
  }
  d.Selection->Assign(*cells);
  d.NormalizeSelection();
  d.SelectionChanged();
  d.Paint(0, nullptr);
  RequestUIUpdate();
}

// Where the caret stands on a block: its first range's start when it is one cell and the caret
// lies before the anchor, else its last range's end.
TLinePos CellSelectionCorner(TDoc& d, bool caretBeforeAnchor) {
  const TCompoundFragment& sel = *d.Selection;
  const bool oneCell = sel.Count() == 1 && d.InSameCell(sel.Ranges(0)->Start.Pos.Par, sel.Ranges(0)->End.Pos.Par);
  TLinePos at = oneCell && caretBeforeAnchor ? sel.Ranges(0)->Start : sel.Ranges(sel.Count() - 1)->End;
  at.Line = 0;
  return at;
}

// The end of the paragraph before a table row, and offset 0 of the first paragraph after it
// (passing the continuations of merged cells).
TLinePos EndOfParBeforeRow(TDoc& d, int32_t par) {
  const int32_t p = std::max(0, d.GetRowFirstPar(par) - 1);
  return At(p, d.ParLength(p), 0x7FFFFFFF);
}

TLinePos StartAfterRow(TDoc& d, int32_t par) {
  int32_t p = std::min(d.ParCount() - 1, d.GetRowEndPar(par) + 1);
  while (p + 1 < d.ParCount() && d.IsMergedCellContinuation(p)) ++p;
  return At(p, 0, 0);
}

// The caret in a table the anchor is not in (an outside selection reaching into a table).
bool AnchorOutsideCaretTable(TDoc& d) {
  return d.IsTablePar(d.Caret.Pos.Par) && !d.InSameTable(d.Caret.Pos.Par, d.Anchor.Pos.Par);
}

}  // namespace

void TDocForm::EnsureGoalColumn() {
  if (GoalX != INT32_MIN || !Doc) return;
  TLine* line = Doc->CaretLine();
  if (!Placed(line)) return;
  GoalOriginX = LineOrigin(*line).x;
  GoalX = line->CharPixelX(std::clamp(Doc->Caret.Pos.Offset - line->PosStart, 0, line->PosCount));
  TCellBox* cell = line->Box->FindCellBox();
  GoalTableId = cell ? TableIdOf(cell) : -1;
}

int32_t TDocForm::NearestOffsetInLine(TLine* line, bool extending) {
  TDoc& d = *Doc;
  if (extending && !d.HasSelection()) {
    GoalX = INT32_MIN;
    EnsureGoalColumn();
  }
  if (GoalX == INT32_MIN) EnsureGoalColumn();
  const bool lastLine = line->Index == line->Par->LineCount() - 1;
  int32_t last = line->PosCount;
  if (!extending && (lastLine || line->EndsWithHardBreak())) last = std::max(0, last - 1);
  const int32_t shift = extending ? 0 : LineOrigin(*line).x - GoalOriginX;
  int32_t k = 0;
  while (k < last && line->CharPixelX(k) + shift < GoalX) ++k;
  if (k > 0 && k <= last && line->CharPixelX(k) + shift >= GoalX) {
    const int32_t before = line->CharPixelX(k - 1) + shift, at = line->CharPixelX(k) + shift;
    if (GoalX - before < at - GoalX) --k;
  }
  return line->PosStart + k;
}

TLine* TDocForm::FindLineAbove(TLine* line, uint8_t part) {
  if (!Placed(line)) return nullptr;
  TDoc& d = *Doc;
  EnsureGoalColumn();
  const int32_t goalAbs = GoalOriginX + GoalX;
  // Within the box: the line before this one's row group.
  TList* lines = line->Box->Lines;
  for (int32_t k = line->BoxIndex - 1; k >= 0; --k) {
    TLine* l = lines->Get<TLine>(k);
    if (!Placed(l)) continue;
    if (l->Par == line->Par && l->Row == line->Row && (line->Flags & (lfSegment | lfSameRow))) continue;
    return PickInRowGroup(d, l, goalAbs);
  }
  // Other boxes: this page from the box's top, then the earlier pages, where every box counts.
  TLineSearch s{d, line, true, part, BoxRectPx(*line->Box).top, goalAbs, 0, -1};
  const int32_t tableId = line->Box->FindCellBox() ? GoalTableId : -1;
  for (int pass = tableId != -1 ? 1 : 0; pass >= 0; --pass) {
    s.TablePass = pass;
    s.TableId = tableId;
    s.BestGap = s.BestDx = 0x7FFFFFFF;
    s.Best = nullptr;
    for (int32_t p = line->Box->Page->PageIndex; p >= 0 && !s.Best; --p) {
      if (p != line->Box->Page->PageIndex) s.Edge = 0x3FFFFFFF;
      if (p < d.Pages->Count) s.Search(d.Pages->Get<TPage>(p));
    }
    if (s.Best) return PickInRowGroup(d, s.Best, goalAbs);
  }
  return nullptr;
}

TLine* TDocForm::FindLineBelow(TLine* line, uint8_t part) {
  if (!Placed(line)) return nullptr;
  TDoc& d = *Doc;
  EnsureGoalColumn();
  const int32_t goalAbs = GoalOriginX + GoalX;
  TList* lines = line->Box->Lines;
  for (int32_t k = line->BoxIndex + 1; k < lines->Count; ++k) {
    TLine* l = lines->Get<TLine>(k);
    if (!Placed(l)) continue;
    if (l->Par == line->Par && l->Row == line->Row && (line->Flags & (lfSegment | lfSameRow))) continue;
    return PickInRowGroup(d, l, goalAbs);
  }
  const int32_t laidOut = LaidOutPageCount(d);
  TLineSearch s{d, line, false, part, BoxRectPx(*line->Box).bottom, goalAbs, 0, -1};
  const int32_t tableId = line->Box->FindCellBox() ? GoalTableId : -1;
  for (int pass = tableId != -1 ? 1 : 0; pass >= 0; --pass) {
    s.TablePass = pass;
    s.TableId = tableId;
    s.BestGap = s.BestDx = 0x7FFFFFFF;
    s.Best = nullptr;
    s.Edge = BoxRectPx(*line->Box).bottom;
    for (int32_t p = line->Box->Page->PageIndex; p < laidOut && !s.Best; ++p) {
      if (p != line->Box->Page->PageIndex) s.Edge = -0x3FFFFFFF;
      s.Search(d.Pages->Get<TPage>(p));
      // The last laid-out page searched in vain: the next pages are laid out for later searches.
      if (!s.Best && p == laidOut - 1 && p != line->Box->Page->PageIndex && !d.FormattingComplete)
        d.Paginate(laidOut, laidOut + kPagesAheadOnDown - 1);
    }
    if (s.Best) return PickInRowGroup(d, s.Best, goalAbs);
  }
  return nullptr;
}

void TDocForm::FinishCaretMove() {
  TDoc& d = *Doc;
  if (d.Selection && d.Selection->Count() == 1 && !IsTextRangeEmpty(*d.Selection->Ranges(0))) {
    const TTextRange r = *d.Selection->Ranges(0);
    if (!(d.Caret.Pos == r.Start.Pos) && !(d.Caret.Pos == r.End.Pos)) {
      TFlagScope keep(d, dsKeepViewOther);
      MoveCaretVisibly(CompareTextPos(d.Caret.Pos, d.Anchor.Pos) <= 0 ? r.Start : r.End);
    }
  }
  d.RememberEditPos(d.Caret);
}

void TDocForm::NavigationKey(uint16_t key, uint8_t shift) {
  if (!Doc || (shift & 2)) return;
  TDoc& d = *Doc;
  const bool ctrl = (shift & 4) != 0;
  const bool extending = (StateFlags & dfExtendingSelection) != 0;
  const uint8_t mode = extending ? 0 : 1;
  const bool hadSelection = d.HasSelection();

  TCellRect cellRect;
  const bool cellMode = hadSelection && GetCellSelectionState(d, cellRect);
  if (cellMode) {
    // A block of cells: the caret stands in it, else at the end of its last range.
    bool inside = false;
    for (int32_t i = 0; i < d.Selection->Count() && !inside; ++i)
      inside = IsPosInRangeInclusive(d.Caret.Pos, *d.Selection->Ranges(i));
    if (!inside) MoveCaretVisibly(d.Selection->Ranges(d.Selection->Count() - 1)->End);
  } else if (hadSelection) {
    // A selection first puts the caret on its active end.
    TCompoundFragment& sel = *d.Selection;
    int32_t holder = 0;
    for (int32_t i = sel.Count() - 1; i >= 0; --i)
      if (IsPosInRangeInclusive(d.Anchor.Pos, *sel.Ranges(i))) {
        holder = i;
        break;
      }
    const TTextRange r = *sel.Ranges(holder);
    TLinePos end = d.Caret;
    if (!extending) {
      const bool toStart = key == VK_PRIOR || key == VK_HOME || key == VK_LEFT || key == VK_UP;
      end = toStart ? r.Start : r.End;
    } else {
      end = SamePlace(d, r.Start.Pos, d.Anchor.Pos) ? r.End : r.Start;
    }
    if (!SamePlace(d, end.Pos, d.Caret.Pos)) MoveCaretVisibly(end);
    if (!extending) {
      ClearGoalColumn();
      PageKeyRect = TRect{};
    }
  } else {
    d.Anchor = d.Caret;
  }

  TTextRange scope;
  d.GetEditScope(scope);
  const int32_t firstPar = scope.Start.Pos.Par, lastPar = scope.End.Pos.Par;
  const TTextPos caret = d.Caret.Pos;
  const int32_t L = d.ParLength(caret.Par);
  auto prevShown = [&](int32_t p) {
    --p;
    while (p > firstPar && d.IsParHidden(p)) --p;
    return p;
  };
  auto nextShown = [&](int32_t p) {
    ++p;
    while (p < lastPar && d.IsParHidden(p)) ++p;
    return p;
  };
  auto move = [&](const TLinePos& to) {
    TKeyMoveScope keyMove(d);
    d.MoveCaretByKey(to, mode, key);
  };

  switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
      const bool left = key == VK_LEFT;
      TLinePos to = d.Caret;
      if (cellMode && extending) {
        CellRectangleKey(key, cellRect);
        break;
      }
      const bool caretAfterAnchor = CompareTextPos(caret, d.Anchor.Pos) > 0;
      if (extending && hadSelection && AnchorOutsideCaretTable(d) && (left ? caretAfterAnchor : !caretAfterAnchor)) {
        // An outside selection reaching into a table gives up or takes the caret's whole row.
        to = left ? EndOfParBeforeRow(d, caret.Par) : StartAfterRow(d, caret.Par);
        move(to);
        FinishCaretMove();
        break;
      }
      if (hadSelection && !extending) {
        to = left ? d.Selection->Ranges(0)->Start : d.Selection->Active()->End;
      } else if (ctrl) {
        if (left)
          d.FindPrevWordStart(d.Caret, to);
        else {
          d.FindNextWordStart(d.Caret, to);
          if (extending && to.Pos.Par == caret.Par + 1 && to.Pos.Offset == 0 && caret.Offset == L) to.Pos.Offset = 1;
        }
      } else if (left) {
        if (caret.Offset > 0)
          to.Pos.Offset = caret.Offset - 1;
        else if (caret.Par > firstPar) {
          // From the first paragraph of a merged cell entered from below, back where it came from.
          const int32_t from = !extending && caret.Par == MergedCellFirstPar && MergedCellStillHolds(d) ? MergedContinuationPar
                                                                                                         : caret.Par;
          // A continuation of a merged cell before it (shown or not) leads into the merged cell.
          const int32_t p = !extending && from - 1 >= firstPar && d.IsMergedCellContinuation(from - 1)
                                ? EnterMergedCell(d, from - 1, true)
                                : prevShown(from);
          to.Pos = TTextPos{p, std::max(0, d.ParLength(p) - 1)};
        } else
          break;  // the start of the scope: handled, nothing moves
      } else {
        if (extending ? caret.Offset < L : caret.Offset + 1 < L)
          to.Pos.Offset = caret.Offset + 1;
        else if (caret.Par < lastPar) {
          const bool leavingMerged = !extending && MergedCellStillHolds(d) &&
                                     caret.Par == d.GetCellLastPar(MergedCellFirstPar);
          const int32_t from = leavingMerged ? MergedContinuationPar : caret.Par;
          const int32_t p = !extending && from + 1 <= lastPar && d.IsMergedCellContinuation(from + 1)
                                ? EnterMergedCell(d, from + 1, false)
                                : nextShown(from);
          to.Pos = TTextPos{p, extending ? 1 : 0};
        } else
          break;
      }
      // Only an extending move reaches a paragraph's end (the word search answers it at the end
      // of the text).
      if (!extending) to.Pos.Offset = std::min(to.Pos.Offset, std::max(0, d.ParLength(to.Pos.Par) - 1));
      to.Line = extending && hadSelection && CompareTextPos(to.Pos, d.Anchor.Pos) > 0 ? 0 : kLineEndHint;
      move(to);
      FinishCaretMove();
      break;
    }
    case VK_UP:
    case VK_DOWN: {
      const bool up = key == VK_UP;
      if (cellMode && extending) {
        CellRectangleKey(key, cellRect);
        break;
      }
      if (extending && hadSelection && AnchorOutsideCaretTable(d) &&
          (up ? CompareTextPos(caret, d.Anchor.Pos) > 0 : CompareTextPos(caret, d.Anchor.Pos) < 0)) {
        move(up ? EndOfParBeforeRow(d, caret.Par) : StartAfterRow(d, caret.Par));
        FinishCaretMove();
        break;
      }
      if (ctrl) {
        TLinePos to = At(caret.Par, 0, 0);
        if (up) {
          if (caret.Offset == 0) {
            if (caret.Par <= firstPar) break;
            to.Pos.Par = prevShown(caret.Par);
          }
          if (extending && CompareTextPos(to.Pos, d.Anchor.Pos) > 0 && to.Pos.Par > 0)
            to.Pos = TTextPos{to.Pos.Par - 1, d.ParLength(to.Pos.Par - 1)};
        } else {
          int32_t from = caret.Par;
          if (caret.Offset >= L && from < lastPar) from = nextShown(from);
          if (from < lastPar)
            to.Pos.Par = nextShown(from);
          else
            to.Pos = TTextPos{lastPar, d.ParLength(lastPar) - (extending ? 0 : 1)};
        }
        move(to);
        FinishCaretMove();
        break;
      }
      TLine* line = d.CaretLine();
      TLine* target = nullptr;
      if (!extending && d.ActiveHeaderFooter && caret.Par == (up ? firstPar : lastPar)) {
        // At the edge of the edited header or footer: within the paragraph's lines, then into the
        // next area (the same page's footer or header, or the neighbouring page's).
        if (Placed(line)) EnsureGoalColumn();
        TPar* par = d.Par(caret.Par);
        if (Placed(line) && (up ? line->Index > 0 : line->Index + 1 < par->LineCount())) {
          target = par->GetLine(line->Index + (up ? -1 : 1));
        } else if (!SwitchHeaderFooterArea(up)) {
          break;  // the first page's header or the last page's footer: the caret stays
        } else {
          TTextRange area;
          d.GetEditScope(area);
          const int32_t p = up ? area.End.Pos.Par : area.Start.Pos.Par;
          TPar* pp = d.Par(p);
          target = pp->LineCount() > 0 ? pp->GetLine(up ? pp->LineCount() - 1 : 0) : nullptr;
          if (!Placed(target)) {
            // A line of the area not placed on the page yet: the paragraph's end or start.
            move(At(p, up ? std::max(0, d.ParLength(p) - 1) : 0, 0));
            FinishCaretMove();
            break;
          }
        }
        if (!Placed(target)) break;
      } else if (!Placed(line)) {
        break;
      } else if (!extending) {
        EnsureGoalColumn();
        target = up ? FindLineAbove(line, 255) : FindLineBelow(line, 255);
      } else {
        EnsureGoalColumn();
        // Extending goes line by line through the text, never jumping between stories. Lines side
        // by side at one height (text round a shape) count as one: the step goes past all of them.
        TPar* par = line->Par;
        TLine* rowFirst = line->FirstOfRow();
        TLine* rowLast = line->LastOfRow();
        const int32_t goalAbs = GoalOriginX + GoalX;
        // At a cell's edge the line above or below is the neighbouring cell's, not the next
        // paragraph's (the next cell of the row).
        const bool cellEdge = d.IsTablePar(caret.Par) && !d.IsRowEndPar(caret.Par) &&
                              (up ? rowFirst->Index == 0 && caret.Par == d.GetCellFirstPar(caret.Par) &&
                                        (!hadSelection || d.InSameCell(d.Selection->Ranges(0)->Start.Pos.Par, caret.Par))
                                  : rowLast->Index + 1 >= par->LineCount() && caret.Par == d.GetCellLastPar(caret.Par) &&
                                        (!hadSelection ||
                                         d.InSameCell(d.Selection->Active()->End.Pos.Par, caret.Par)));
        if (cellEdge) {
          target = up ? FindLineAbove(rowFirst, PartOf(*line->Box)) : FindLineBelow(rowLast, PartOf(*line->Box));
          if (!Placed(target)) break;  // nothing there: the caret stays
        } else if (up && rowFirst->Index > 0)
          target = PickInRowGroup(d, par->GetLine(rowFirst->Index - 1), goalAbs);
        else if (!up && rowLast->Index + 1 < par->LineCount())
          target = PickInRowGroup(d, par->GetLine(rowLast->Index + 1), goalAbs);
        else if (up && caret.Par > firstPar) {
          const int32_t p = prevShown(caret.Par);
          d.ShowParEnd(p);
          TPar* pp = d.Par(p);
          target = pp->LineCount() > 0 ? pp->GetLine(pp->LineCount() - 1) : nullptr;
        } else if (!up && caret.Par < lastPar) {
          const int32_t p = nextShown(caret.Par);
          d.ShowParEnd(p);
          TPar* pp = d.Par(p);
          target = pp->LineCount() > 0 ? pp->GetLine(0) : nullptr;
        } else {
          // The scope's first or last paragraph: to its start or end.
          move(up ? At(firstPar, 0, 0) : At(lastPar, d.ParLength(lastPar), 0));
          FinishCaretMove();
          break;
        }
        if (!Placed(target)) target = nullptr;
      }
      if (!target) break;  // nothing above or below: the caret stays
      int32_t offset = NearestOffsetInLine(target, extending);
      const int32_t targetPar = d.Paragraphs->IndexOf(target->Par);
      TLinePos to = At(targetPar, offset, target->Index);
      // Extending onto the caret's own place (the next paragraph's start from the end) goes a line on.
      if (extending && !up && SamePlace(d, to.Pos, caret)) {
        TPar* tp = target->Par;
        if (target->Index + 1 < tp->LineCount()) {
          TLine* next = tp->GetLine(target->Index + 1);
          to = At(targetPar, NearestOffsetInLine(next, true), next->Index);
        } else if (targetPar < lastPar) {
          to = At(nextShown(targetPar), 0, 0);
        } else {
          to = At(lastPar, d.ParLength(lastPar), 0);
        }
      }
      if (extending && up && CompareTextPos(to.Pos, d.Anchor.Pos) < 0)
        to.Pos.Offset = std::min(to.Pos.Offset, d.ParLength(to.Pos.Par) - 1);
      move(to);
      FinishCaretMove();
      break;
    }
    case VK_HOME:
    case VK_END: {
      const bool home = key == VK_HOME;
      if (ctrl) {
        TTextRange s;
        const bool inPart = (GeneralOptions.FlagsDOn & 0x800) != 0;
        if (inPart)
          d.GetEditScope(s);
        else
          d.GetTextScope(s);
        TLinePos to;
        if (home) {
          to = At(s.Start.Pos.Par, 0, 0);
          if (inPart && !hadSelection && !d.ActiveHeaderFooter && caret == to.Pos) to = At(0, 0, 0);
        } else {
          const int32_t last = s.End.Pos.Par;
          const bool scopeEnd = inPart || extending;
          const TTextPos end{last, d.ParLength(last) - (extending ? 0 : 1)};
          if (scopeEnd && !(inPart && !extending && !hadSelection && !d.ActiveHeaderFooter && caret == end)) {
            to = At(end.Par, end.Offset, 0);
          } else {
            // The end of the last page's last line: the main text's end, after any notes.
            d.FormatAllPages();
            int32_t par = last;
            if (d.Pages && d.Pages->Count > 0) {
              TPage* page = d.Pages->Get<TPage>(d.Pages->Count - 1);
              if (TLine* l = page->FindLastLine(kNoteAndBodyAreas); l && l->Par) par = d.Paragraphs->IndexOf(l->Par);
            }
            to = At(par, d.ParLength(par) - (extending ? 0 : 1), 0);
          }
        }
        d.KeyScrolling = 1;
        move(to);
        d.KeyScrolling = 0;
        d.RememberEditPos(d.Caret);
        break;
      }
      if (hadSelection && !extending) {
        TFlagScope keep(d, dsKeepView);
        TLinePos to = home ? d.Selection->Ranges(0)->Start : d.Selection->Active()->End;
        to.Line = home ? kLineEndHint : 0;
        move(to);
      }
      TLine* line = d.CaretLine();
      if (!Placed(line)) break;
      TLinePos to = d.Caret;
      if (home) {
        to.Pos.Offset = line->PosStart;
      } else {
        int32_t end = line->PosStart + line->PosCount;
        if (line->EndsWithHardBreak() || line->Index == line->Par->LineCount() - 1)
          end = std::max(line->PosStart, end - 1);
        if (extending && line->Index == line->Par->LineCount() - 1) end = line->PosStart + line->PosCount;
        to.Pos.Offset = end;
      }
      to.Line = line->Index;
      move(to);
      break;
    }
    case VK_PRIOR:
    case VK_NEXT: {
      if (ctrl) break;
      const bool pageUp = key == VK_PRIOR;
      const int32_t textHeight = TextRect.Height();
      // The view's scroll range ends where the window shows the bottom of the document.
      const int32_t maxScroll = std::max(0, d.ExtentY - ClientHeight());
      if (pageUp && d.ScrollY <= 0) {
        TFlagScope a(d, dsKeepViewOther), b(d, dsKeepView);
        move(At(firstPar, 0, 0));
      } else if (!pageUp && d.ScrollY >= maxScroll) {
        TPar* lp = d.Par(lastPar);
        move(At(lastPar, d.ParLength(lastPar) - (extending ? 0 : 1), std::max(0, lp->LineCount() - 1)));
      } else if (d.ViewKind == 0 && (d.FitMode == kFitWholePage || d.FitMode == kFitTwoPages)) {
        // Whole pages on screen: the page keys go a page (two with two pages shown) at a time.
        TFlagScope noPaint(d, dsScrollWithoutPaint);
        const int32_t savedNav = GeneralOptions.NavObjType;
        GeneralOptions.NavObjType = kNavigatePages;
        struct TRestore {
          int32_t Saved;
          ~TRestore() { GeneralOptions.NavObjType = Saved; }
        } restore{savedNav};
        const TCommandId command = pageUp ? kCmdPreviousPage : kCmdNextPage;
        const int32_t page = d.CurrentPage();
        ExecuteCommand(command);
        if (d.FitMode == kFitTwoPages && std::abs(d.CurrentPage() - page) == 1) ExecuteCommand(command);
        RequestUIUpdate();
        d.Paint(0, nullptr);
      } else {
        TFlagScope keep(d, dsKeepViewOther);
        if (PageKeyRect.IsEmpty()) {
          const TPoint c = DocToClient(d.CaretX, d.CaretY);
          PageKeyRect = TRect{c.x, c.y, c.x + std::max(1, d.CaretWidth), c.y + std::max(1, d.CaretHeight)};
          if (!PtInTextRect(TPoint{PageKeyRect.left, PageKeyRect.top})) {
            const int32_t h = std::max(1, d.CaretHeight);
            if (pageUp)
              PageKeyRect = TRect{PageKeyRect.left, TextRect.top + 10, PageKeyRect.right, TextRect.top + 10 + h};
            else
              PageKeyRect = TRect{PageKeyRect.left, TextRect.bottom - 10 - h, PageKeyRect.right, TextRect.bottom - 10};
          }
        }
        int32_t distance = textHeight * 90 / 100;
        distance = pageUp ? std::min(distance, d.ScrollY) : std::min(distance, std::max(0, maxScroll - d.ScrollY));
        const int32_t dy = pageUp ? -distance : distance;
        const TPoint centre{(PageKeyRect.left + PageKeyRect.right) / 2,
                            (PageKeyRect.top + PageKeyRect.bottom) / 2 + dy};
        {
          TFlagScope noScroll(d, dsScrollWithoutPaint);
          d.ScrollToY(d.ScrollY + dy);
        }
        // The page below the kept rectangle after the scroll: the caret keeps its place on screen.
        THitTestRec hit;
        HitTest(*this, centre.x, centre.y - dy, hit);
        if (hit.Pos.Pos.Par != INT32_MIN) {
          TFlagScope paint(d, dsPaintingEnabled, false), v(d, dsKeepView), s(d, dsNoSelectionRepaint);
          move(hit.Pos);
        }
        UpdateRulers();
        d.Paint(0, nullptr);
      }
      FinishCaretMove();
      break;
    }
    default:
      break;
  }
}

bool TDocForm::SwitchHeaderFooterArea(bool up) {
  TDoc& d = *Doc;
  if (!d.Pages || !d.ActiveHeaderFooter) return false;
  auto pageAt = [&](int32_t i) { return i >= 0 && i < d.Pages->Count ? d.Pages->Get<TPage>(i) : nullptr; };
  // The container a page shows in its header or footer area, or none.
  auto area = [&](TPage* page, bool header) -> TField* {
    const int32_t par = page ? (header ? page->HeaderPar : page->FooterPar) : 0;
    return par > 0 ? d.ContainerOfPar(par) : nullptr;
  };
  const int32_t pageIndex = d.HeaderFooterPage;
  TPage* page = pageAt(pageIndex);
  if (!page) return false;
  const bool inHeader = area(page, true) == d.ActiveHeaderFooter;
  int32_t to = pageIndex;
  TField* container = nullptr;
  if (up != inHeader) {
    // Up from a footer, Down from a header: the other area of the same page.
    container = area(page, !inHeader);
  } else {
    // Up from a header to an earlier page's footer, Down from a footer to a later page's header,
    // passing over one page without that area.
    const int32_t step = up ? -1 : 1;
    if (!up && pageIndex + 2 >= d.Pages->Count) d.FormatAllPages();
    for (int32_t n = 1; n <= 2 && !container; ++n) {
      to = pageIndex + step * n;
      container = area(pageAt(to), !up);
    }
  }
  if (!container) return false;
  d.SetHeaderFooterMode(container, to);
  return true;
}

bool TDocForm::MergedCellStillHolds(TDoc& d) const {
  return MergedContinuationPar >= 0 && MergedContinuationPar < d.ParCount() &&
         d.IsMergedCellContinuation(MergedContinuationPar) &&
         d.GetCellFirstPar(d.GetMergedCellStartPar(MergedContinuationPar)) == MergedCellFirstPar;
}

int32_t TDocForm::EnterMergedCell(TDoc& d, int32_t continuation, bool fromBelow) {
  const int32_t first = d.GetCellFirstPar(d.GetMergedCellStartPar(continuation));
  // Remembered, so that the way out of the merged cell goes on from where the caret came in.
  MergedContinuationPar = continuation;
  MergedCellFirstPar = first;
  return fromBelow ? d.GetCellLastPar(first) : first;
}

void TDocForm::CellRectangleKey(uint16_t key, TCellRect& c) {
  TDoc& d = *Doc;
  TTextRange scope;
  d.GetEditScope(scope);
  const bool caretAfter = CompareTextPos(d.Caret.Pos, d.Anchor.Pos) > 0;
  const int32_t lastRow = static_cast<int32_t>(c.Rows.size()) - 1;
  const int32_t lastCol = CellCountOfRow(d, c.Rows[c.AnchorRow]) - 1;
  const bool anchorCellAlone = c.Lo == c.AnchorCol && c.Hi == c.AnchorCol && c.FarRow == c.AnchorRow;
  auto extendTo = [&](TLinePos to) {
    TKeyMoveScope keyMove(d);
    d.MoveCaretByKey(to, 0, key);
    FinishCaretMove();
  };
  const TCompoundFragment& sel = *d.Selection;
  switch (key) {
    case VK_LEFT:
      if (anchorCellAlone && caretAfter) {
        // Back from the whole cell to its text.
        TLinePos to = sel.Ranges(sel.Count() - 1)->End;
        to.Pos.Offset = std::max(0, to.Pos.Offset - 1);
        to.Line = kLineEndHint;
        return extendTo(to);
      }
      if (c.Hi > c.AnchorCol)
        --c.Hi;
      else if (c.Lo > 0)
        --c.Lo;
      else
        --c.FarRow;
      break;
    case VK_RIGHT:
      if (anchorCellAlone && !caretAfter) {
        TLinePos to = sel.Ranges(0)->Start;
        to.Pos.Offset += 1;
        to.Line = 0;
        return extendTo(to);
      }
      if (c.Lo < c.AnchorCol)
        ++c.Lo;
      else if (c.Hi < lastCol)
        ++c.Hi;
      else
        ++c.FarRow;
      break;
    case VK_UP:
      --c.FarRow;
      break;
    default:
      ++c.FarRow;
      break;
  }
  if (c.FarRow < 0) {
    // Past the first row: the selection leaves the table upward.
    const int32_t p = c.Rows.front() - 1;
    if (p < scope.Start.Pos.Par) return;
    if (key != VK_UP) return extendTo(At(p, d.ParLength(p), kLineEndHint));
    d.ShowParEnd(p);
    TPar* par = d.Par(p);
    TLine* line = par->LineCount() > 0 ? par->GetLine(par->LineCount() - 1) : nullptr;
    const int32_t offset = Placed(line) ? NearestOffsetInLine(line, true) : d.ParLength(p) - 1;
    return extendTo(At(p, std::min(offset, d.ParLength(p) - 1), line ? line->Index : 0));
  }
  if (c.FarRow > lastRow) {
    const int32_t p = d.GetRowEndPar(c.Rows.back()) + 1;
    if (p > scope.End.Pos.Par) return;
    if (key != VK_DOWN) return extendTo(At(p, std::min(1, d.ParLength(p)), 0));
    d.ShowParEnd(p);
    TPar* par = d.Par(p);
    TLine* line = par->LineCount() > 0 ? par->GetLine(0) : nullptr;
    const int32_t offset = Placed(line) ? NearestOffsetInLine(line, true) : 0;
    return extendTo(At(p, std::max(0, offset), 0));
  }
  ApplyCellSelection(d, c);
  {
    TKeyMoveScope keyMove(d);
    d.MoveCaretByKey(CellSelectionCorner(d, !caretAfter), 2, key);
  }
  FinishCaretMove();
}
