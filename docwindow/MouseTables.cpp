// Table drags with the mouse: the move handle moves a table sideways, the resize handle scales it,
// a column border changes the widths of the cells beside it and a row's bottom border the row's
// height. The release makes the change one undoable operation on the rows.
#include <algorithm>
#include <climits>
#include <cmath>

#include "document/Document.h"
#include "document/Operations.h"
#include "document/ParFormat.h"
#include "document/StateFlags.h"
#include "document/Tables.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "docwindow/MouseInput.h"
#include "layout/Boxes.h"
#include "platform/ui/UiConsts.h"

namespace {

// No cell becomes narrower and no table lower than this (twips).
constexpr int32_t kMinCellSize = 180;

// The boundaries of a row: its left edge, then each cell's right edge.
std::vector<int32_t> Edges(const TRowFormat& f) {
  std::vector<int32_t> e{f.LeftEdge};
  for (int32_t i = 0; i < f.CellCount; ++i) e.push_back(f.Cells[i].RightEdge);
  return e;
}

void SetEdges(TRowFormat& f, const std::vector<int32_t>& e) {
  f.LeftEdge = e[0];
  for (int32_t i = 0; i < f.CellCount; ++i) f.Cells[i].RightEdge = e[static_cast<size_t>(i) + 1];
}

// The boundary of a row at a border (-1: none); merge continuations beside it do not count.
int32_t BoundaryAt(const TRowFormat& f, int32_t border) {
  const std::vector<int32_t> e = Edges(f);
  for (size_t k = 0; k < e.size(); ++k) {
    if (!TwipsNearlyEqual(e[k], border)) continue;
    if (k > 0 && f.Cells[k - 1].IsContinuation()) continue;
    if (k < static_cast<size_t>(f.CellCount) && f.Cells[k].IsContinuation()) continue;
    return static_cast<int32_t>(k);
  }
  return -1;
}

bool PartOfMerge(const TTableCell& c) { return c.MergeFirst || c.MergeContinue; }

// The page length of a paragraph's section in view pixels.
int32_t PageLengthPixels(TDoc& d, int32_t par) {
  const TSection* s = d.GetParSection(par);
  return d.TwipsToPixelsY(s ? s->Page.Height : 15840);
}

bool Overlaps(const TTextPos& a, const TTextPos& b, const TTextRange& r) {
  return CompareTextPos(a, r.End.Pos) < 0 && CompareTextPos(r.Start.Pos, b) < 0;
}

// For each row, which of its cells a selected range touches (nothing when the selection holds no
// text of the table).
std::vector<std::vector<bool>> SelectedCells(TDoc& d, int32_t tablePar, const std::vector<TTableRow*>& rows) {
  std::vector<std::vector<bool>> out(rows.size());
  if (!d.HasSelection() || !d.IsTablePar(tablePar)) return out;
  TTextRange table{};
  d.GetTableRange(tablePar, table);
  for (int32_t par = table.Start.Pos.Par; par <= table.End.Pos.Par && par < d.ParCount(); ++par) {
    TTableRow* row = d.GetTableRow(par);
    const auto at = std::find(rows.begin(), rows.end(), row);
    if (!row || at == rows.end()) continue;
    std::vector<bool>& cells = out[static_cast<size_t>(at - rows.begin())];
    cells.assign(static_cast<size_t>(row->Format.CellCount), false);
    const int32_t first = d.GetRowFirstPar(par);
    for (int32_t c = 0; c < row->Format.CellCount; ++c) {
      TTextRange cell{};
      d.GetCellRangeByIndex(first, c, cell);
      for (int32_t i = 0; i < d.Selection->Count(); ++i)
        if (Overlaps(cell.Start.Pos, cell.End.Pos, *d.Selection->Ranges(i))) cells[static_cast<size_t>(c)] = true;
    }
  }
  return out;
}

bool AnySelected(const std::vector<bool>& cells) { return std::find(cells.begin(), cells.end(), true) != cells.end(); }

}  // namespace

TTableHandleHit TableHandleOf(TDocForm& f, const THitTestRec& hit) {
  if (!f.Doc) return {};
  if (hit.OnTableMoveHandle && hit.TableBox) return TTableHandleHit{1, 0, hit.TableBox};
  if (hit.OnTableResizeHandle && hit.TableBox) return TTableHandleHit{2, 0, hit.TableBox};
  TCellBox* cell = hit.BorderCellBox;
  if (!hit.BorderKind || !cell || !cell->Row || cell->CellIndex < 0 || cell->CellIndex >= cell->Row->Format.CellCount) return {};
  const TRowFormat& row = cell->Row->Format;
  const int32_t i = cell->CellIndex;
  const TPoint o = cell->GetDocOrigin();
  TTableHandleHit out;
  out.Kind = 3;
  out.Table = cell->FindTableBox();
  out.Cell = cell;
  if (hit.BorderKind == 5) {
    out.BorderKind = 5;
    out.BorderTwips = row.Cells[i].RightEdge;
    out.BorderPixel = o.x + cell->PixelBounds.Width();
  } else if (hit.BorderKind == 4) {
    // Only the row's own left edge drags as one; a cell's left edge is the boundary after the
    // cell before it.
    out.BorderKind = i == 0 ? 4 : 5;
    out.BorderTwips = i == 0 ? row.LeftEdge : row.Cells[i - 1].RightEdge;
    out.BorderPixel = o.x;
  } else {
    out.BorderKind = 7;
    out.BorderPixel = o.y + cell->PixelBounds.Height();
    out.Row = cell->Row;
    out.RowTop = o.y;
  }
  return out;
}

bool PressTableMarker(TDocForm& f, const THitTestRec& hit) {
  const TTableMarker m = hit.TableMarker;
  if (m.Kind == 0 || !f.Doc) return false;
  TDoc& d = *f.Doc;
  // A read-only document gets no row or column from its markers, whichever click it is.
  if (d.CheckReadOnly()) return true;
  if (m.TablePar < 0 || m.TablePar >= d.ParCount() || !d.IsTablePar(m.TablePar)) return true;
  TTextRange range{};
  std::vector<TTableRow*> rows;
  d.GetTableRows(m.TablePar, range, &rows);
  if (rows.empty()) return true;
  if (m.Kind == 2) {
    for (const TTableRow* row : rows)
      if (row && row->Format.CellCount >= kMaxRowCells) {
        ShowInfo(Msg(SThisOperationWouldExceedThe));
        return true;
      }
    d.TableEditMode = 2;
    d.TableEditEdge = m.Edge;
  } else {
    // A row goes before the marked row, like it; below the last row, after it and like it. A
    // marker kept from before a change whose row is gone counts as the one below the table.
    const bool known = m.Row && std::find(rows.begin(), rows.end(), m.Row) != rows.end();
    d.TableEditMode = 1;
    d.TableEditRow = known ? m.Row : rows.back();
    d.TableEditBefore = known ? m.Row : nullptr;
  }
  d.TableEditPar = m.TablePar;
  f.HoveredTableMarker = TTableMarker{};
  d.DoOperation0(okApplyTableEdit);
  return true;
}

int32_t TableHandlePointer(const TTableHandleHit& at) {
  if (at.Kind == 1) return 56;
  if (at.Kind == 2) return 4;
  return at.BorderKind == 7 ? 54 : 55;
}

bool SameEdgeLists(const std::vector<std::pair<int32_t, int32_t>>& a, const std::vector<std::pair<int32_t, int32_t>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!TwipsNearlyEqual(a[i].first, b[i].first) || !TwipsNearlyEqual(a[i].second, b[i].second)) return false;
  return true;
}

bool BorderMoveModeAllowed(const std::vector<TTableRow*>& table, const std::vector<TTableRow*>& rows, int32_t border) {
  auto collected = [&](const TTableRow* r) { return std::find(rows.begin(), rows.end(), r) != rows.end(); };
  // A vertical merge joins two rows where the lower one continues a cell of the upper one; on the
  // moving side of the border such a pair must be wholly in or wholly out of the rows.
  for (size_t i = 0; i + 1 < table.size(); ++i) {
    const TTableRow* up = table[i];
    const TTableRow* down = table[i + 1];
    if (!up || !down || collected(up) == collected(down)) continue;
    const TRowFormat& f = down->Format;
    int32_t left = f.LeftEdge;
    for (int32_t c = 0; c < f.CellCount; ++c) {
      const int32_t right = f.Cells[c].RightEdge;
      if (f.Cells[c].MergeContinue && right > border - 4) {
        const TRowFormat& g = up->Format;
        int32_t l2 = g.LeftEdge;
        for (int32_t k = 0; k < g.CellCount; ++k) {
          if (PartOfMerge(g.Cells[k]) && TwipsNearlyEqual(l2, left) && TwipsNearlyEqual(g.Cells[k].RightEdge, right))
            return false;
          l2 = g.Cells[k].RightEdge;
        }
      }
      left = right;
    }
  }
  return true;
}

void ApplyBorderMove(std::vector<TRowFormat>& rows, int32_t border, int32_t chosen, uint8_t mode, int32_t leftLimit,
                     int32_t rightLimit, const std::vector<std::vector<bool>>* selected) {
  if (mode == 0) chosen = std::clamp(chosen, leftLimit, std::max(leftLimit, rightLimit));
  const int32_t d = chosen - border;
  if (d == 0) return;
  for (size_t r = 0; r < rows.size(); ++r) {
    TRowFormat& f = rows[r];
    const int32_t k = BoundaryAt(f, border);
    if (k < 0) continue;
    std::vector<int32_t> e = Edges(f);
    const size_t n = e.size() - 1, kk = static_cast<size_t>(k);
    if (k == 0) {
      // The row's left edge: the first cell takes the change.
      e[0] += d;
      if (mode == 1)
        for (size_t j = 1; j <= n; ++j) e[j] += d;
    } else if (mode == 0) {
      e[kk] += d;
    } else if (mode == 1) {
      for (size_t j = kk; j <= n; ++j) e[j] += d;
    } else {
      // The cells concerned on each side (mode 3: the selected ones, or all of a side where none
      // is) are rescaled so that the border moves and the outer edges stay. A side without
      // width keeps its cells.
      std::vector<bool> take(n, true);
      if (mode == 3 && selected && r < selected->size() && (*selected)[r].size() == n) {
        const std::vector<bool>& sel = (*selected)[r];
        const bool leftAny = std::find(sel.begin(), sel.begin() + k, true) != sel.begin() + k;
        const bool rightAny = std::find(sel.begin() + k, sel.end(), true) != sel.end();
        for (size_t j = 0; j < n; ++j) take[j] = j < kk ? (!leftAny || sel[j]) : (!rightAny || sel[j]);
      }
      std::vector<int64_t> w(n);
      int64_t left = 0, right = 0;
      for (size_t j = 0; j < n; ++j) {
        w[j] = int64_t{e[j + 1]} - e[j];
        if (take[j]) (j < kk ? left : right) += w[j];
      }
      if (left <= 0 || right <= 0) continue;
      // The last cell concerned on a side takes the rounding, so that the border moves by d exactly.
      size_t lastLeft = 0, lastRight = 0;
      for (size_t j = 0; j < n; ++j)
        if (take[j]) (j < kk ? lastLeft : lastRight) = j;
      int64_t movedLeft = 0, movedRight = 0;
      for (size_t j = 0; j < n; ++j) {
        if (!take[j]) continue;
        int64_t change;
        if (j < kk)
          change = j == lastLeft ? d - movedLeft : std::llround(double(w[j]) * d / double(left));
        else
          change = j == lastRight ? -d - movedRight : -std::llround(double(w[j]) * d / double(right));
        (j < kk ? movedLeft : movedRight) += change;
        w[j] += change;
      }
      for (size_t j = 0; j < n; ++j) e[j + 1] = static_cast<int32_t>(e[j] + w[j]);
    }
    SetEdges(f, e);
  }
}

bool PressTableDrag(TDocForm& f, uint32_t keys, int32_t x, int32_t y, const THitTestRec& hit) {
  TDoc& d = *f.Doc;
  const TTableHandleHit at = TableHandleOf(f, hit);
  if (!at.Kind || !at.Table) return false;
  TDocForm::TDragLine& line = f.DragLine;
  TMouseInput& m = f.Mouse;
  const TPoint p = f.ClientToDoc(x, y);
  line = TDocForm::TDragLine{};
  line.Grab = TPoint{0, 0};
  if (at.Kind == 3 && at.BorderKind != 7) line.Grab.x = at.BorderPixel - p.x;
  if (at.Kind == 3 && at.BorderKind == 7) line.Grab.y = at.BorderPixel - p.y;
  line.Start = TPoint{p.x + line.Grab.x, p.y + line.Grab.y};
  line.Last = TPoint{INT32_MIN, INT32_MIN};
  line.Bounds = TRect{line.Start.x, line.Start.y, line.Start.x, line.Start.y};
  const TPoint to = at.Table->GetDocOrigin();
  const TRect& tp = at.Table->TablePixelRect;
  line.Table = TRect{to.x + tp.left, to.y + tp.top, to.x + tp.right, to.y + tp.bottom};
  m.DragRows.clear();
  m.BorderLeftLimit = INT32_MIN;
  m.BorderRightLimit = INT32_MAX;
  m.DragTablePar = at.Table->TableId;
  TTextRange range{};
  std::vector<TTableRow*> table;
  d.GetTableRows(at.Table->TableId, range, &table);
  const TPoint s = line.Start;
  if (at.Kind == 1 || at.Kind == 2) {
    m.DragRows = table;
    line.Kind = at.Kind == 1 ? 0 : 1;
    int32_t left = INT32_MAX, right = INT32_MIN, cells = 1, height = 0;
    for (TTableRow* r : table) {
      left = std::min(left, r->Format.LeftEdge);
      if (r->Format.CellCount > 0) right = std::max(right, r->Format.Cells[r->Format.CellCount - 1].RightEdge);
      cells = std::max(cells, r->Format.CellCount);
      height += std::abs(r->Format.Height);
    }
    if (table.empty()) return false;
    line.TableLeftTwips = left;
    line.TableRightTwips = right;
    line.TableHeightTwips = height;
    // Sideways the table stays inside the flow that holds it.
    TBox* flow = at.Table->FindFlowBox();
    int32_t roomLeft = 0, roomRight = 0;
    if (flow) {
      const TPoint fo = flow->GetDocOrigin();
      roomLeft = std::max(0, line.Table.left - fo.x);
      roomRight = std::max(0, fo.x + flow->PixelBounds.Width() - line.Table.right);
    }
    line.Bounds.right = std::max(s.x, s.x + roomRight);
    if (line.Kind == 0) {
      line.Bounds.left = std::min(s.x, s.x - roomLeft);
    } else {
      line.Bounds.left = std::min(s.x, s.x - d.TwipsToPixelsY(std::max(0, right - left - kMinCellSize * cells)));
      line.Bounds.top = std::min(s.y, s.y - d.TwipsToPixelsY(std::max(0, height - kMinCellSize)));
      line.Bounds.bottom = line.Bounds.top + PageLengthPixels(d, at.Table->TableId);
    }
  } else if (at.BorderKind == 7) {
    line.Kind = 2;
    line.BorderKind = 7;
    m.DragRows.push_back(at.Row);
    line.Bounds.top = at.RowTop;
    line.Bounds.bottom = at.RowTop + PageLengthPixels(d, at.Table->TableId);
  } else {
    line.Kind = 2;
    line.BorderKind = at.BorderKind;
    const int32_t bx = at.BorderTwips;
    line.BorderTwips = bx;
    // The rows that share the border: a run around the hit row.
    const auto hitRow = std::find(table.begin(), table.end(), at.Cell->Row);
    if (hitRow == table.end() || BoundaryAt((*hitRow)->Format, bx) < 0) return false;
    auto first = hitRow, last = hitRow;
    while (first != table.begin() && BoundaryAt((*(first - 1))->Format, bx) >= 0) --first;
    while (last + 1 != table.end() && BoundaryAt((*(last + 1))->Format, bx) >= 0) ++last;
    m.DragRows.assign(first, last + 1);
    // With cells of the table selected, only the rows they touch.
    const std::vector<std::vector<bool>> cells = SelectedCells(d, at.Table->TableId, m.DragRows);
    bool any = false;
    for (const std::vector<bool>& c : cells) any = any || AnySelected(c);
    if (any) {
      std::vector<TTableRow*> kept;
      for (size_t i = 0; i < m.DragRows.size(); ++i)
        if (AnySelected(cells[i])) kept.push_back(m.DragRows[i]);
      m.DragRows = kept;
    }
    if (m.DragRows.empty()) return false;
    bool anyLeft = false, anyRight = false;
    int32_t maxLeft = INT32_MIN, minRight = INT32_MAX;
    for (TTableRow* r : m.DragRows) {
      const std::vector<int32_t> e = Edges(r->Format);
      const size_t k = static_cast<size_t>(BoundaryAt(r->Format, bx));
      if (k > 0) {
        anyLeft = true;
        maxLeft = std::max(maxLeft, e[k - 1]);
      }
      if (k + 1 < e.size()) {
        anyRight = true;
        minRight = std::min(minRight, e[k + 1]);
      }
    }
    const int32_t leftRoom = anyLeft ? std::max(0, bx - kMinCellSize - maxLeft) : 0;
    m.BorderLeftLimit = bx - leftRoom;
    const int32_t viewWidth = std::max(d.ExtentX, s.x);
    const int32_t leftPx = s.x - d.TwipsToPixelsY(leftRoom);
    int32_t rightPx = viewWidth;
    if (anyRight) {
      const int32_t rightRoom = std::max(0, minRight - kMinCellSize - bx);
      m.BorderRightLimit = bx + rightRoom;
      rightPx = s.x + d.TwipsToPixelsY(rightRoom);
    }
    if (keys & MK_SHIFT) {
      line.Bounds.left = leftPx;
      line.Bounds.right = viewWidth;
    } else if (keys & MK_CONTROL) {
      line.Bounds.left = 0;
      line.Bounds.right = viewWidth;
    } else {
      line.Bounds.left = leftPx;
      line.Bounds.right = rightPx;
    }
    line.ColumnEdges = d.GetTableColumnEdges(at.Table->TableId, nullptr, true);
  }
  f.HideCaret();
  f.StateFlags |= dfLineDragging;
  f.CaptureMouse();
  f.TrackTableDrag(x, y);
  return true;
}

void ApplyTableDrag(TDocForm& f, uint32_t keys) {
  TDoc& d = *f.Doc;
  TDocForm::TDragLine& line = f.DragLine;
  TMouseInput& m = f.Mouse;
  if (line.Last.x == INT32_MIN || line.Last == line.Start || m.DragRows.empty()) return;
  if (d.CheckReadOnly()) return;
  std::vector<TRowFormat> formats;
  for (TTableRow* r : m.DragRows) formats.push_back(r->Format);
  if (line.Kind == 0) {
    const int32_t dx = line.ChosenX - line.TableLeftTwips;
    if (dx == 0) return;
    for (TRowFormat& fmt : formats) {
      fmt.LeftEdge += dx;
      for (int32_t i = 0; i < fmt.CellCount; ++i) fmt.Cells[i].RightEdge += dx;
      fmt.Alignment = 0;
    }
  } else if (line.Kind == 1) {
    // Scaled from the table's left edge across and by the rows' heights down; a table whose
    // rows all take their heights from their text keeps its heights.
    const int32_t left = line.TableLeftTwips, width = line.TableRightTwips - left;
    const int32_t newWidth = line.ChosenX - left;
    const int32_t height = line.TableHeightTwips;
    const int32_t page = std::max(kMinCellSize, d.PixelsToTwipsY(PageLengthPixels(d, m.DragTablePar)));
    for (TRowFormat& fmt : formats) {
      if (width > 0) {
        std::vector<int32_t> e = Edges(fmt);
        for (int32_t& v : e) v = left + static_cast<int32_t>(std::lround(double(v - left) * newWidth / width));
        SetEdges(fmt, e);
      }
      if (height > 0) {
        const int32_t h = std::min(page, static_cast<int32_t>(std::lround(double(std::abs(fmt.Height)) * line.ChosenY / height)));
        fmt.Height = fmt.Height < 0 ? -h : h;
      }
    }
  } else if (line.BorderKind == 7) {
    TRowFormat& fmt = formats[0];
    int32_t h = line.ChosenY;
    bool allMerged = fmt.CellCount > 0;
    for (int32_t i = 0; i < fmt.CellCount; ++i) allMerged = allMerged && fmt.Cells[i].IsContinuation();
    if (allMerged) h = std::max(h, kMinCellSize);
    if (fmt.Height < 0)
      fmt.Height = -h;
    else if (fmt.Height > 0 || line.Last.y > line.Start.y)
      fmt.Height = h;
  } else {
    uint8_t mode = (keys & MK_SHIFT) ? 1 : (keys & MK_CONTROL) ? 2 : 0;
    if (mode != 0) {
      TTextRange range{};
      std::vector<TTableRow*> table;
      d.GetTableRows(m.DragTablePar, range, &table);
      if (!BorderMoveModeAllowed(table, m.DragRows, line.BorderTwips)) mode = 0;
    }
    std::vector<std::vector<bool>> cells;
    if (mode == 2) {
      // Selected cells with the same edges in every row: only they are rescaled.
      cells = SelectedCells(d, m.DragTablePar, m.DragRows);
      std::vector<std::pair<int32_t, int32_t>> first;
      bool same = true, any = false;
      for (size_t r = 0; r < cells.size() && same; ++r) {
        std::vector<std::pair<int32_t, int32_t>> edges;
        const std::vector<int32_t> e = Edges(m.DragRows[r]->Format);
        for (size_t c = 0; c < cells[r].size(); ++c)
          if (cells[r][c]) edges.emplace_back(e[c], e[c + 1]);
        any = any || !edges.empty();
        if (r == 0)
          first = edges;
        else
          same = SameEdgeLists(first, edges);
      }
      if (same && any) mode = 3;
    }
    ApplyBorderMove(formats, line.BorderTwips, line.ChosenX, mode, m.BorderLeftLimit, m.BorderRightLimit, &cells);
  }
  TFormatRowsArgs args;
  args.TablePar = m.DragTablePar;
  for (size_t i = 0; i < formats.size(); ++i) {
    if (formats[i] == m.DragRows[i]->Format) continue;
    args.Rows.push_back(m.DragRows[i]);
    args.Formats.push_back(formats[i]);
  }
  if (!args.Rows.empty()) d.DoOperation1(okFormatRows, reinterpret_cast<TOpArg>(&args));
}
