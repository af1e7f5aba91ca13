// The geometry of a table's rows: cell edges spread over the width, percent-width tables scaled,
// and the border widths shared by neighbouring cells; and which of two border sides wins.
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/ParFormat.h"
#include "document/Tables.h"
#include "foundation/Utils.h"
#include "layout/TableLayout.h"
#include "platform/rtl/MathUtil.h"

namespace {

constexpr int32_t kNoStyle = 255;
constexpr int32_t kUndefinedStyle = static_cast<int32_t>(0x80000000u);
// The words of a border side's further words that layout keeps: the shared and the effective
// width.
constexpr int kSharedWord = 0;
constexpr int kEffectiveWord = 1;

int32_t& Shared(TBorderSide& side) { return side.Extra[kSharedWord]; }
int32_t& Effective(TBorderSide& side) { return side.Extra[kEffectiveWord]; }

// A side without a style, or with an undefined one, takes no width whatever its Width says; a
// negative width counts as 0.
int32_t OwnWidth(const TBorderSide& side) {
  return side.Style == kNoStyle || side.Style == kUndefinedStyle ? 0 : std::max(0, side.Width);
}

// Clamped so that loops over a row's cells stay inside the fixed Cells array even when CellCount
// is out of range.
int32_t CellsOf(const TRowFormat& f) { return std::clamp(f.CellCount, 0, kMaxRowCells); }

// Cells store only their right edge, so a cell starts where the one before it ends, and the first
// at the row's own left edge.
int32_t CellLeftEdge(const TRowFormat& f, int32_t c) { return c == 0 ? f.LeftEdge : f.Cells[c - 1].RightEdge; }

// Widths recorded at edge positions; positions less than 4 twips apart count as one.
class TEdgeWidths {
 public:
  void Record(int32_t x, int32_t width) {
    for (auto& e : edges_)
      if (TwipsNearlyEqual(e.first, x)) {
        e.second = std::max(e.second, width);
        return;
      }
    edges_.emplace_back(x, width);
  }
  int32_t At(int32_t x) const {
    // Takes the maximum over all near entries, because nearness does not carry over: with entries
    // at 0 and 6, position 3 is near both.
    int32_t best = 0;
    for (const auto& e : edges_)
      if (TwipsNearlyEqual(e.first, x)) best = std::max(best, e.second);
    return best;
  }

 private:
  std::vector<std::pair<int32_t, int32_t>> edges_;
};

// The cell of a row whose right edge is nearly the given one, or -1.
int32_t CellAtRightEdge(const TRowFormat& f, int32_t right) {
  for (int32_t c = 0; c < CellsOf(f); ++c)
    if (TwipsNearlyEqual(f.Cells[c].RightEdge, right)) return c;
  return -1;
}

// Works in two stages: the effective width is what a side has by itself after merging, the shared
// width is the widest effective one along the same edge. Cell edges must be final before this
// runs, since vertical edges are matched by position.
void ResolveSharedBorders(const std::vector<TTableRow*>& rows) {
  // Vertical edges: every side meeting on an edge takes the widest of them.
  TEdgeWidths vertical;
  for (TTableRow* row : rows) {
    TRowFormat& f = row->Format;
    for (int32_t c = 0; c < CellsOf(f); ++c) {
      TTableCell& cell = f.Cells[c];
      Effective(cell.Borders[bsLeft]) = OwnWidth(cell.Borders[bsLeft]);
      Effective(cell.Borders[bsRight]) = OwnWidth(cell.Borders[bsRight]);
      // A continuation cell adds nothing to the edge widths, but the next pass still gives it the
      // shared width found there.
      if (cell.IsContinuation()) continue;
      vertical.Record(CellLeftEdge(f, c), Effective(cell.Borders[bsLeft]));
      vertical.Record(cell.RightEdge, Effective(cell.Borders[bsRight]));
    }
  }
  // A separate pass, because the widest side on an edge is known only after every row has been
  // recorded.
  for (TTableRow* row : rows) {
    TRowFormat& f = row->Format;
    for (int32_t c = 0; c < CellsOf(f); ++c) {
      TTableCell& cell = f.Cells[c];
      Shared(cell.Borders[bsLeft]) = vertical.At(CellLeftEdge(f, c));
      Shared(cell.Borders[bsRight]) = vertical.At(cell.RightEdge);
    }
  }
  // Top and bottom: a merged group has none inside it, and its last cell takes the bottom of
  // its first.
  for (TTableRow* row : rows)
    for (int32_t c = 0; c < CellsOf(row->Format); ++c) {
      TTableCell& cell = row->Format.Cells[c];
      Effective(cell.Borders[bsTop]) = OwnWidth(cell.Borders[bsTop]);
      Effective(cell.Borders[bsBottom]) = OwnWidth(cell.Borders[bsBottom]);
    }
  // Needs the effective widths of all rows set by the loop above, as it overwrites those of cells
  // further down. With a first cell whose bottom is 15 and two continuations below, the middle
  // cell ends with 0 and 0, the last with top 0 and bottom 15.
  for (size_t r = 0; r < rows.size(); ++r) {
    TRowFormat& f = rows[r]->Format;
    for (int32_t c = 0; c < CellsOf(f); ++c) {
      const TTableCell& first = f.Cells[c];
      if (!first.MergeFirst) continue;
      TTableCell* last = nullptr;
      for (size_t below = r + 1; below < rows.size(); ++below) {
        TRowFormat& g = rows[below]->Format;
        // Matched by right edge and not by index, since rows of one table may be divided into
        // different numbers of cells.
        const int32_t k = CellAtRightEdge(g, first.RightEdge);
        if (k < 0 || !g.Cells[k].IsContinuation()) break;
        last = &g.Cells[k];
        Effective(last->Borders[bsTop]) = 0;
        Effective(last->Borders[bsBottom]) = 0;
      }
      if (last) Effective(last->Borders[bsBottom]) = Effective(f.Cells[c].Borders[bsBottom]);
    }
  }
  // Horizontal edges: one width for all cells above and below an edge between two rows.
  const auto widest = [](TRowFormat& f, int side) {
    int32_t w = 0;
    for (int32_t c = 0; c < CellsOf(f); ++c) w = std::max(w, Effective(f.Cells[c].Borders[side]));
    return w;
  };
  const auto setAll = [](TRowFormat& f, int side, int32_t w) {
    for (int32_t c = 0; c < CellsOf(f); ++c) Shared(f.Cells[c].Borders[side]) = w;
  };
  // Written as r + 1 < size because size() - 1 would wrap around for an empty list. Bottoms of 10
  // and 20 above tops of 15 give 20 to every cell on both sides of the edge.
  for (size_t r = 0; r + 1 < rows.size(); ++r) {
    TRowFormat& upper = rows[r]->Format;
    TRowFormat& lower = rows[r + 1]->Format;
    const int32_t w = std::max(widest(upper, bsBottom), widest(lower, bsTop));
    setAll(upper, bsBottom, w);
    setAll(lower, bsTop, w);
  }
  // The table's outer top and bottom have no neighbouring row, so each takes the widest side of
  // its own row.
  if (!rows.empty()) {
    setAll(rows.front()->Format, bsTop, widest(rows.front()->Format, bsTop));
    setAll(rows.back()->Format, bsBottom, widest(rows.back()->Format, bsBottom));
  }
}

}  // namespace

// Both getters read what ResolveSharedBorders stored in the side, so they are meaningful only
// after UpdateRowGeometry has laid out the rows.
int32_t EffectiveBorderWidth(const TBorderSide& side) { return side.Extra[kEffectiveWord]; }
int32_t SharedBorderWidth(const TBorderSide& side) { return side.Extra[kSharedWord]; }

bool TableExtent(const std::vector<TTableRow*>& rows, int32_t& left, int32_t& right) {
  left = INT32_MAX;
  right = INT32_MIN;
  for (const TTableRow* row : rows) {
    const TRowFormat& f = row->Format;
    if (CellsOf(f) == 0) continue;
    left = std::min(left, f.LeftEdge);
    right = std::max(right, f.Cells[CellsOf(f) - 1].RightEdge);
  }
  // With no cells in any row the start values remain, left above right, and the result is false.
  return left <= right;
}

void SpreadRowGeometry(const std::vector<TTableRow*>& rows, int32_t width, bool keepWidths) {
  for (TTableRow* row : rows) {
    TRowFormat& f = row->Format;
    const int32_t n = CellsOf(f);
    bool unset = false;
    // One unplaced cell is enough to have the whole row spread evenly again.
    for (int32_t c = 0; c < n && !unset; ++c) unset = f.Cells[c].RightEdge == kNotPlaced;
    if (!unset) continue;
    // Each edge is computed from the row's left edge, not from the previous cell, so rounding does
    // not add up. A width of 9000 over 3 cells puts the edges 3000, 6000 and 9000 from the left.
    for (int32_t c = 0; c < n; ++c) f.Cells[c].RightEdge = f.LeftEdge + MulDiv(width, c + 1, n);
    f.LayoutWidth = f.ResolvedWidth = width;
  }
  if (!keepWidths && !rows.empty() && rows.front()->Format.PreferredWidth > 0) {
    // PreferredWidth is a share of the width in which 5000 is the whole: 2500 of 9000 gives a
    // target of 4500. The first row's value sets the target for the table.
    const int32_t target = MulDiv(width, rows.front()->Format.PreferredWidth, 5000);
    int32_t left = 0, right = 0;
    if (TableExtent(rows, left, right) && right > left) {
      const double factor = static_cast<double>(target) / (static_cast<double>(right) - left);
      // Scales about the table's left edge, which therefore stays in place. With left -100, right
      // 5900 and target 3000 the factor is 0.5, and an edge at 2900 moves to 1400. Results within
      // the near-equal tolerance are dropped, so rounding does not nudge edges.
      const auto scale = [&](int32_t& v) {
        const double scaled = std::round((static_cast<double>(v) - left) * factor) + left;
        const int32_t now = static_cast<int32_t>(std::clamp(scaled, -1e9, 1e9));
        if (!TwipsNearlyEqual(now, v)) v = now;
      };
      for (TTableRow* row : rows) {
        TRowFormat& f = row->Format;
        // ResolvedWidth remembers the target a row was last scaled to, which keeps it from being
        // scaled to the same target twice.
        if (f.PreferredWidth == 0 || f.ResolvedWidth == target) continue;
        scale(f.LeftEdge);
        for (int32_t c = 0; c < CellsOf(f); ++c) scale(f.Cells[c].RightEdge);
        f.ResolvedWidth = target;
      }
    }
  }
  for (TTableRow* row : rows) {
    row->Format.LayoutWidth = width;
    row->Format.ChangedSinceLayout = 0;
  }
}

void UpdateRowGeometry(int32_t width, const std::vector<TTableRow*>& rows) {
  bool changed = false;
  // Runs through all rows even once a change is found, because the neighbour links of each must be
  // stored for the next comparison. An inserted, removed or moved row shows up as a changed link.
  for (size_t i = 0; i < rows.size(); ++i) {
    TTableRow& row = *rows[i];
    const THandle32 prev = i > 0 ? rows[i - 1]->Handle : 0;
    const THandle32 next = i + 1 < rows.size() ? rows[i + 1]->Handle : 0;
    if (row.LayoutPrevRow != prev || row.LayoutNextRow != next || row.Format.LayoutWidth != width ||
        row.Format.ChangedSinceLayout)
      changed = true;
    row.LayoutPrevRow = prev;
    row.LayoutNextRow = next;
  }
  if (!changed) return;
  // Spreading comes first, as the border pass compares edge positions. It also clears the change
  // marks, so a repeated call with the same rows and width returns early.
  SpreadRowGeometry(rows, width, false);
  ResolveSharedBorders(rows);
}

// A positive result means a wins, a negative one b, and 0 a tie. An undefined side loses to a
// defined one; after that style, width, flag and colour are tried in turn.
int32_t CompareBorderSides(const TBorderSide& a, const TBorderSide& b, const uint8_t* flagA, const uint8_t* flagB) {
  const bool aUndefined = a.Style == kUndefinedStyle, bUndefined = b.Style == kUndefinedStyle;
  if (aUndefined || bUndefined) return aUndefined == bUndefined ? 0 : aUndefined ? -1 : 1;
  if (a.Style != b.Style) return a.Style == 1 ? 1 : -1;
  if (a.Style == kNoStyle) return 0;
  if (a.Width != b.Width) return a.Width > b.Width ? 1 : -1;
  // The flags count only when both are given, and then the side whose flag is 0 wins.
  if (flagA && flagB && *flagA != *flagB) return *flagA == 0 ? 1 : -1;
  if (a.Color == b.Color) return 0;
  // Automatic colour counts as black.
  const auto luminance = [](int32_t color) {
    const TColor c = static_cast<TColor>(color);
    return (c & 0xFF000000u) ? 0.0f : RelativeLuminance(c);
  };
  // The darker colour wins: black against white gives 1 when a is the black side.
  return luminance(b.Color) > luminance(a.Color) ? 1 : -1;
}
