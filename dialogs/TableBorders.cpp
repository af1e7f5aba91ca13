#include "dialogs/TableBorders.h"

#include <algorithm>
#include <cstdlib>

#include "layout/TableLayout.h"

namespace {

// Edges closer than this are one edge.
constexpr int32_t kEdgeSlack = 4;
constexpr int32_t kNoStyle = 255;
const TBorderSide kNone{0, kNoStyle, static_cast<int32_t>(0xFF000000u), 0, {0, 0, 0}};

int32_t LeftOf(const TRowFormat& row, int32_t cell) { return cell == 0 ? row.LeftEdge : row.Cells[cell - 1].RightEdge; }

bool Near(int32_t a, int32_t b) { return std::abs(a - b) < kEdgeSlack; }

bool Contains(const std::vector<TCellRef>& set, const TCellRef& c) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

// The sides compared as equal borders: both none, or the same line.
bool SameBorder(const TBorderSide& a, const TBorderSide& b) {
  if (!IsBorderLine(a) || !IsBorderLine(b)) return IsBorderLine(a) == IsBorderLine(b);
  return a.Width == b.Width && a.Style == b.Style && a.Color == b.Color;
}

const TBorderSide& Stronger(const TBorderSide& a, const TBorderSide& b) { return CompareBorderSides(a, b) >= 0 ? a : b; }

}  // namespace

bool IsBorderLine(const TBorderSide& side) { return side.Style != kNoStyle && side.Style >= 0 && side.Width > 0; }

TCellSpan CellBoxOf(const std::vector<TRowFormat>& rows, const TCellRef& c) {
  const TRowFormat& row = rows[static_cast<size_t>(c.Row)];
  TCellSpan box{LeftOf(row, c.Cell), row.Cells[c.Cell].RightEdge, c.Row, c.Row};
  if (!row.Cells[c.Cell].MergeFirst) return box;
  // The cells below with the same right edge that continue the merge.
  for (size_t r = static_cast<size_t>(c.Row) + 1; r < rows.size(); ++r) {
    bool continues = false;
    for (int32_t i = 0; i < rows[r].CellCount && !continues; ++i)
      continues = rows[r].Cells[i].IsContinuation() && Near(rows[r].Cells[i].RightEdge, box.Right);
    if (!continues) break;
    box.LastRow = static_cast<int32_t>(r);
  }
  return box;
}

std::vector<TCellRef> AllCells(const std::vector<TRowFormat>& rows) {
  std::vector<TCellRef> all;
  for (size_t r = 0; r < rows.size(); ++r)
    for (int32_t c = 0; c < rows[r].CellCount; ++c) all.push_back({static_cast<int32_t>(r), c});
  return all;
}

void AddMergedContinuations(const std::vector<TRowFormat>& rows, std::vector<TCellRef>& set) {
  const size_t given = set.size();
  for (size_t i = 0; i < given; ++i) {
    const TCellSpan box = CellBoxOf(rows, set[i]);
    for (int32_t r = box.FirstRow + 1; r <= box.LastRow; ++r)
      for (int32_t c = 0; c < rows[static_cast<size_t>(r)].CellCount; ++c)
        if (Near(rows[static_cast<size_t>(r)].Cells[c].RightEdge, box.Right) && !Contains(set, {r, c}))
          set.push_back({r, c});
  }
}

std::vector<TCellNeighbors> FindCellNeighbors(const std::vector<TRowFormat>& rows, const std::vector<TCellRef>& set) {
  std::vector<TCellNeighbors> out(set.size());
  std::vector<TCellSpan> boxes;
  boxes.reserve(set.size());
  for (const TCellRef& c : set) boxes.push_back(CellBoxOf(rows, c));
  for (size_t i = 0; i < set.size(); ++i) {
    out[i].Cell = set[i];
    const TCellSpan& a = boxes[i];
    for (size_t j = 0; j < set.size(); ++j) {
      if (i == j) continue;
      const TCellSpan& b = boxes[j];
      // A continuation cell is part of the merged cell above it, not a neighbour of it.
      if (rows[static_cast<size_t>(set[j].Row)].Cells[set[j].Cell].IsContinuation()) continue;
      const bool rowsOverlap = a.FirstRow <= b.LastRow && b.FirstRow <= a.LastRow;
      const bool columnsOverlap = a.Left < b.Right - kEdgeSlack && b.Left < a.Right - kEdgeSlack;
      if (rowsOverlap && Near(a.Left, b.Right)) out[i].Add(0, set[j]);
      if (rowsOverlap && Near(a.Right, b.Left)) out[i].Add(2, set[j]);
      if (columnsOverlap && b.LastRow + 1 == a.FirstRow) out[i].Add(1, set[j]);
      if (columnsOverlap && a.LastRow + 1 == b.FirstRow) out[i].Add(3, set[j]);
    }
  }
  return out;
}

void SummarizeBorders(const std::vector<TRowFormat>& rows, const std::vector<TCellRef>& targets, TBorderSide sides[6],
                      bool mixed[6], bool present[6]) {
  for (int i = 0; i < 6; ++i) sides[i] = kNone, mixed[i] = false, present[i] = false;
  const std::vector<TCellRef> all = AllCells(rows);
  const std::vector<TCellNeighbors> around = FindCellNeighbors(rows, all);
  auto aroundOf = [&](const TCellRef& c) -> const TCellNeighbors& {
    return around[static_cast<size_t>(std::find(all.begin(), all.end(), c) - all.begin())];
  };
  auto take = [&](int side, const TBorderSide& b) {
    if (!present[side]) {
      sides[side] = b, present[side] = true;
    } else if (!SameBorder(sides[side], b)) {
      mixed[side] = true;
    }
  };
  for (const TCellRef& t : targets) {
    const TTableCell& cell = rows[static_cast<size_t>(t.Row)].Cells[t.Cell];
    if (cell.IsContinuation()) continue;
    const TCellNeighbors& n = aroundOf(t);
    for (int s = 0; s < 4; ++s) {
      bool inside = false;
      TBorderSide effective = cell.Borders[s];
      for (const TCellRef& other : n.Sides[s]) {
        inside |= Contains(targets, other);
        effective = Stronger(effective, rows[static_cast<size_t>(other.Row)].Cells[other.Cell].Borders[(s + 2) % 4]);
      }
      take(inside ? (s % 2 == 1 ? 4 : 5) : s, effective);
    }
  }
}

void ApplyCellBorders(std::vector<TRowFormat>& rows, const std::vector<TCellRef>& targets, uint8_t clear, uint8_t set,
                      const TBorderSide& border, const TBorderSide* pasted, bool wholeTable) {
  const std::vector<TCellRef> all = AllCells(rows);
  const std::vector<TCellNeighbors> around = FindCellNeighbors(rows, all);
  auto aroundOf = [&](const TCellRef& c) -> const TCellNeighbors& {
    return around[static_cast<size_t>(std::find(all.begin(), all.end(), c) - all.begin())];
  };
  auto sideOf = [&](const TCellRef& c, int s) -> TBorderSide& {
    return rows[static_cast<size_t>(c.Row)].Cells[c.Cell].Borders[s];
  };
  // Whether the border may replace a neighbour's facing side.
  auto mayWrite = [&](const TCellRef& n, int facing, const TBorderSide& b) {
    if (wholeTable) return true;
    const TCellNeighbors& nn = aroundOf(n);
    bool allTargets = !nn.Sides[facing].empty();
    int32_t left = INT32_MAX, right = INT32_MIN;
    for (const TCellRef& c : nn.Sides[facing]) {
      allTargets &= Contains(targets, c);
      const TCellSpan box = CellBoxOf(rows, c);
      left = std::min(left, box.Left), right = std::max(right, box.Right);
    }
    if (allTargets && facing % 2 == 1) {
      // Across a top or bottom edge the neighbour may not reach beyond the target cells.
      const TCellSpan nb = CellBoxOf(rows, n);
      allTargets = nb.Left > left - kEdgeSlack && nb.Right < right + kEdgeSlack;
    }
    if (allTargets) return true;
    if (CompareBorderSides(b, sideOf(n, facing)) >= 0) return false;
    for (const TCellRef& c : nn.Sides[facing])
      if (CompareBorderSides(sideOf(c, (facing + 2) % 4), b) < 0) return false;
    return true;
  };
  const std::vector<TCellNeighbors> within = FindCellNeighbors(rows, targets);
  for (size_t i = 0; i < targets.size(); ++i) {
    const TCellRef& t = targets[i];
    for (int s = 0; s < 4; ++s) {
      const bool facesTarget = within[i].Mask & (1u << s);
      // The mask bit that governs this side of this cell.
      const int bit = facesTarget ? (s % 2 == 1 ? 4 : 5) : s;
      const bool clearing = clear & (1u << bit), setting = set & (1u << bit);
      if (!clearing && !setting) continue;
      TBorderSide b = kNone;
      if (setting) {
        b = pasted ? pasted[bit] : border;
        if (!IsBorderLine(b)) b = kNone;
      }
      sideOf(t, s) = b;
      for (const TCellRef& n : aroundOf(t).Sides[s]) {
        const int facing = (s + 2) % 4;
        if (Contains(targets, n) || mayWrite(n, facing, b)) sideOf(n, facing) = b;
      }
    }
  }
}
