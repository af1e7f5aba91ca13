/*
 * Works out which table cells touch each other and uses that to read and write their borders. Cell
 * geometry is first turned into boxes (left and right edge, first and last row), with vertically
 * merged cells as one box; an index over these boxes then yields the neighbours on each side.
 * Sides are numbered 0 left, 1 top, 2 right, 3 bottom, so the facing side is (s + 2) % 4. An edge
 * between two cells is stored in both of them, which is why summarizing takes the stronger side
 * and applying writes to neighbours too. Border slots 4 and 5 mean the horizontal and vertical
 * edges inside the chosen cells.
 */
#include "dialogs/TableBorders.h"

#include <algorithm>
#include <cstdlib>

#include "layout/TableLayout.h"

namespace {

// Edges closer than this are one edge.
constexpr int32_t kEdgeSlack = 4;
constexpr int32_t kNoStyle = 255;
const TBorderSide kNone{0, kNoStyle, static_cast<int32_t>(0xFF000000u), 0, {0, 0, 0}};

// Cells store only their right edge; the left one is the previous cell's right edge, or the row's
// own left edge for cell 0.
int32_t LeftOf(const TRowFormat& row, int32_t cell) { return cell == 0 ? row.LeftEdge : row.Cells[cell - 1].RightEdge; }

// A difference of 3 still counts as the same edge, 4 does not.
bool Near(int32_t a, int32_t b) { return std::abs(a - b) < kEdgeSlack; }

// The sides compared as equal borders: both none, or the same line.
bool SameBorder(const TBorderSide& a, const TBorderSide& b) {
  if (!IsBorderLine(a) || !IsBorderLine(b)) return IsBorderLine(a) == IsBorderLine(b);
  return a.Width == b.Width && a.Style == b.Style && a.Color == b.Color;
}

// On a tie the first argument wins.
const TBorderSide& Stronger(const TBorderSide& a, const TBorderSide& b) { return CompareBorderSides(a, b) >= 0 ? a : b; }

}  // namespace

bool IsBorderLine(const TBorderSide& side) { return side.Style != kNoStyle && side.Style >= 0 && side.Width > 0; }

TCellSpan CellBoxOf(const std::vector<TRowFormat>& rows, const TCellRef& c) {
  const TRowFormat& row = rows[static_cast<size_t>(c.Row)];
  TCellSpan box{LeftOf(row, c.Cell), row.Cells[c.Cell].RightEdge, c.Row, c.Row};
  // A cell that does not start a merge, a continuation included, gets a box of its own single row.
  if (!row.Cells[c.Cell].MergeFirst) return box;
  // The cells below with the same right edge that continue the merge.
  for (size_t r = static_cast<size_t>(c.Row) + 1; r < rows.size(); ++r) {
    bool continues = false;
    for (int32_t i = 0; i < rows[r].CellCount && !continues; ++i)
      continues = rows[r].Cells[i].IsContinuation() && Near(rows[r].Cells[i].RightEdge, box.Right);
    // The merge ends at the first row without a matching continuation, even if later rows have
    // one.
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
  auto Contains = [](const std::vector<TCellRef>& cells, const TCellRef& c) {
    return std::find(cells.begin(), cells.end(), c) != cells.end();
  };
  // Only the cells given at the start are walked, not those appended here. They are reached by
  // index because push_back may move the vector's storage.
  const size_t given = set.size();
  for (size_t i = 0; i < given; ++i) {
    const TCellSpan box = CellBoxOf(rows, set[i]);
    for (int32_t r = box.FirstRow + 1; r <= box.LastRow; ++r)
      for (int32_t c = 0; c < rows[static_cast<size_t>(r)].CellCount; ++c)
        if (Near(rows[static_cast<size_t>(r)].Cells[c].RightEdge, box.Right) && !Contains(set, {r, c}))
          set.push_back({r, c});
  }
}

namespace {

// Which cells stand in each row (a merged cell in every row it spans; continuation cells are
// part of the cell above them) and which cells belong to a set: built once per call, so that
// finding the neighbours of every cell of a large table stays linear.
class TCellIndex {
 public:
  explicit TCellIndex(const std::vector<TRowFormat>& rows) : rows_(rows), byRow_(rows.size()), boxes_(rows.size()) {
    for (size_t r = 0; r < rows.size(); ++r) {
      boxes_[r].resize(static_cast<size_t>(std::max(0, rows[r].CellCount)));
      for (int32_t c = 0; c < rows[r].CellCount; ++c) {
        const TCellRef ref{static_cast<int32_t>(r), c};
        const TCellSpan box = CellBoxOf(rows, ref);
        boxes_[r][static_cast<size_t>(c)] = box;
        // Continuations get a box, so Around accepts them, but they are left out of byRow_ and are
        // never reported as neighbours.
        if (rows[r].Cells[c].IsContinuation()) continue;
        for (int32_t k = box.FirstRow; k <= box.LastRow; ++k) byRow_[static_cast<size_t>(k)].push_back(ref);
      }
    }
  }
  const TCellSpan& Box(const TCellRef& c) const { return boxes_[static_cast<size_t>(c.Row)][static_cast<size_t>(c.Cell)]; }
  // The neighbours of a cell on each side, in the whole table.
  TCellNeighbors Around(const TCellRef& cell) const {
    TCellNeighbors n;
    n.Cell = cell;
    const TCellSpan& a = Box(cell);
    // A merged neighbour stands in several rows and would otherwise be added once for each row it
    // shares.
    auto addOnce = [&](int side, const TCellRef& o) {
      if (std::find(n.Sides[side].begin(), n.Sides[side].end(), o) == n.Sides[side].end()) n.Add(side, o);
    };
    for (int32_t r = a.FirstRow; r <= a.LastRow; ++r)
      for (const TCellRef& o : byRow_[static_cast<size_t>(r)]) {
        if (o == cell) continue;
        const TCellSpan& b = Box(o);
        if (Near(a.Left, b.Right)) addOnce(0, o);
        if (Near(a.Right, b.Left)) addOnce(2, o);
      }
    // The slack keeps cells that meet only at a corner apart: with a at 0 to 1000 and b at 998 to
    // 2000, 998 < 996 fails.
    auto overlaps = [&](const TCellSpan& b) { return a.Left < b.Right - kEdgeSlack && b.Left < a.Right - kEdgeSlack; };
    if (a.FirstRow > 0)
      for (const TCellRef& o : byRow_[static_cast<size_t>(a.FirstRow - 1)])
        if (Box(o).LastRow + 1 == a.FirstRow && overlaps(Box(o))) addOnce(1, o);
    if (static_cast<size_t>(a.LastRow + 1) < byRow_.size())
      for (const TCellRef& o : byRow_[static_cast<size_t>(a.LastRow + 1)])
        if (Box(o).FirstRow == a.LastRow + 1 && overlaps(Box(o))) addOnce(3, o);
    return n;
  }

 private:
  // Held by reference, so the rows must outlive the index.
  const std::vector<TRowFormat>& rows_;
  std::vector<std::vector<TCellRef>> byRow_;
  std::vector<std::vector<TCellSpan>> boxes_;
};

// Membership of a cell set, by row and cell.
class TCellSet {
 public:
  TCellSet(const std::vector<TRowFormat>& rows, const std::vector<TCellRef>& set) : in_(rows.size()) {
    for (size_t r = 0; r < rows.size(); ++r) in_[r].assign(static_cast<size_t>(std::max(0, rows[r].CellCount)), 0);
    for (const TCellRef& c : set) in_[static_cast<size_t>(c.Row)][static_cast<size_t>(c.Cell)] = 1;
  }
  bool Has(const TCellRef& c) const { return in_[static_cast<size_t>(c.Row)][static_cast<size_t>(c.Cell)] != 0; }

 private:
  std::vector<std::vector<uint8_t>> in_;
};

TCellNeighbors Within(const TCellNeighbors& around, const TCellSet& set) {
  TCellNeighbors n;
  n.Cell = around.Cell;
  for (int s = 0; s < 4; ++s)
    for (const TCellRef& o : around.Sides[s])
      if (set.Has(o)) n.Add(s, o);
  return n;
}

}  // namespace

// The result follows the order of the set, and neighbours outside the set are dropped.
std::vector<TCellNeighbors> FindCellNeighbors(const std::vector<TRowFormat>& rows, const std::vector<TCellRef>& set) {
  const TCellIndex index(rows);
  const TCellSet members(rows, set);
  std::vector<TCellNeighbors> out;
  out.reserve(set.size());
  for (const TCellRef& c : set) out.push_back(Within(index.Around(c), members));
  return out;
}

void SummarizeBorders(const std::vector<TRowFormat>& rows, const std::vector<TCellRef>& targets, TBorderSide sides[6],
                      bool mixed[6], bool present[6]) {
  for (int i = 0; i < 6; ++i) sides[i] = kNone, mixed[i] = false, present[i] = false;
  const TCellIndex index(rows);
  const TCellSet members(rows, targets);
  // The first border seen fills the slot; a later one that differs from it only marks the slot as
  // mixed.
  auto take = [&](int side, const TBorderSide& b) {
    if (!present[side]) {
      sides[side] = b, present[side] = true;
    } else if (!SameBorder(sides[side], b)) {
      mixed[side] = true;
    }
  };
  for (const TCellRef& t : targets) {
    const TTableCell& cell = rows[static_cast<size_t>(t.Row)].Cells[t.Cell];
    // The cell above stands for its whole merge, so its continuations are not counted separately.
    if (cell.IsContinuation()) continue;
    const TCellNeighbors n = index.Around(t);
    for (int s = 0; s < 4; ++s) {
      bool inside = false;
      TBorderSide effective = cell.Borders[s];
      // The edge's effective border is the strongest of this cell's side and all facing sides,
      // including those of cells outside the targets. One target among the neighbours is enough to
      // count the edge as inside.
      for (const TCellRef& other : n.Sides[s]) {
        inside |= members.Has(other);
        effective = Stronger(effective, rows[static_cast<size_t>(other.Row)].Cells[other.Cell].Borders[(s + 2) % 4]);
      }
      // Top and bottom edges go to slot 4, left and right to slot 5. For two targets side by side,
      // side 2 of the first lands in slot 5.
      take(inside ? (s % 2 == 1 ? 4 : 5) : s, effective);
    }
  }
}

void ApplyCellBorders(std::vector<TRowFormat>& rows, const std::vector<TCellRef>& targets, uint8_t clear, uint8_t set,
                      const TBorderSide& border, const TBorderSide* pasted, bool wholeTable) {
  // Stays valid while borders are written below, since only the Borders change and no edge or
  // merge does.
  const TCellIndex index(rows);
  const TCellSet members(rows, targets);
  auto sideOf = [&](const TCellRef& c, int s) -> TBorderSide& {
    return rows[static_cast<size_t>(c.Row)].Cells[c.Cell].Borders[s];
  };
  // Whether the border may replace a neighbour's facing side.
  auto mayWrite = [&](const TCellRef& n, int facing, const TBorderSide& b) {
    if (wholeTable) return true;
    const TCellNeighbors nn = index.Around(n);
    bool allTargets = !nn.Sides[facing].empty();
    int32_t left = INT32_MAX, right = INT32_MIN;
    for (const TCellRef& c : nn.Sides[facing]) {
      allTargets &= members.Has(c);
      const TCellSpan& box = index.Box(c);
      left = std::min(left, box.Left), right = std::max(right, box.Right);
    }
    if (allTargets && facing % 2 == 1) {
      // Across a top or bottom edge the neighbour may not reach beyond the target cells.
      const TCellSpan& nb = index.Box(n);
      // With targets over 0 to 1000 and a neighbour over 0 to 1500, 1500 < 1004 fails and the
      // strength comparison below decides.
      allTargets = nb.Left > left - kEdgeSlack && nb.Right < right + kEdgeSlack;
    }
    if (allTargets) return true;
    // A border at least as strong as the facing side already prevails on the edge, so the
    // neighbour is left alone. A weaker one replaces the facing side only when no cell along that
    // edge has a side weaker still.
    if (CompareBorderSides(b, sideOf(n, facing)) >= 0) return false;
    for (const TCellRef& c : nn.Sides[facing])
      if (CompareBorderSides(sideOf(c, (facing + 2) % 4), b) < 0) return false;
    return true;
  };
  for (const TCellRef& t : targets) {
    // The neighbours among the targets decide whether a side is inside or outer; the full list
    // says whose facing sides may need writing.
    const TCellNeighbors around = index.Around(t);
    const TCellNeighbors within = Within(around, members);
    for (int s = 0; s < 4; ++s) {
      const bool facesTarget = within.Mask & (1u << s);
      // The mask bit that governs this side of this cell.
      const int bit = facesTarget ? (s % 2 == 1 ? 4 : 5) : s;
      // Setting wins when both masks have the bit; a side with neither is left untouched.
      const bool clearing = clear & (1u << bit), setting = set & (1u << bit);
      if (!clearing && !setting) continue;
      TBorderSide b = kNone;
      if (setting) {
        // The pasted borders use the same slots as the masks, so the array needs all six entries.
        // A border that is no line clears the side.
        b = pasted ? pasted[bit] : border;
        if (!IsBorderLine(b)) b = kNone;
      }
      // Written before the neighbours, because mayWrite compares the border with the sides of the
      // cells along the edge, this one included.
      sideOf(t, s) = b;
      for (const TCellRef& n : around.Sides[s]) {
        const int facing = (s + 2) % 4;
        if (members.Has(n) || mayWrite(n, facing, b)) sideOf(n, facing) = b;
      }
    }
  }
}
