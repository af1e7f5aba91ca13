/*
 * Computes the rectangles of the tabs and scroll buttons for every bar position. Top and bottom
 * bars go through Horizontal(), and so do side bars with turned tabs, which swap the axes of its
 * result. Side bars with upright tabs stack one tab per line, and the embedded bar fills a grid
 * that never scrolls. Where tabs do scroll, ClampFirst() corrects the first visible index before
 * any rectangle is placed.
 */
#include "shell/DocBarLayout.h"

#include <algorithm>

#include "controls/ToolbarMetrics.h"

TDocBarMetrics ScaledDocBarMetrics() {
  TDocBarMetrics m;
  m.TabHeight = Scale(26);
  m.EmbeddedLength = Scale(120);
  m.PreferredLength = Scale(80);
  m.CrowdedLength = Scale(60);
  m.LargestLength = Scale(160);
  m.ScrollLength = Scale(32);
  m.CaptionRoom = Scale(35);
  m.MinSideWidth = Scale(60);
  m.Edge = ToolbarMetrics().Margin;
  m.Grip = Scale(4);
  return m;
}

namespace {

// FirstVisible within 0 .. n - shown, and, when asked, moved so that the active tab shows.
int32_t ClampFirst(const TDocBarLayoutInput& in, int32_t shown) {
  int32_t first = std::min(in.FirstVisible, in.Count - shown);
  if (in.KeepActiveVisible && in.ActiveIndex >= 0) {
    // An active tab before the window becomes its first tab, one behind it the last: with 5 shown
    // and tab 7 active, first becomes 7 - 5 + 1 = 3.
    if (first > in.ActiveIndex) first = in.ActiveIndex;
    else if (in.ActiveIndex >= first + shown) first = in.ActiveIndex - shown + 1;
  }
  return std::max(0, first);
}

// The top or bottom layout along a bar of the given length and depth; the tabs start at lineTop.
TDocBarLayoutResult Horizontal(const TDocBarLayoutInput& in, int32_t length, int32_t lineTop) {
  const TDocBarMetrics& m = in.Metrics;
  TDocBarLayoutResult r;
  const int32_t n = in.Count, rows = std::max(1, in.Rows);
  r.Depth = m.Edge + rows * m.TabHeight + m.Grip;
  r.Tabs.assign(static_cast<size_t>(n), TRect{});
  const int32_t w = length - m.Grip;
  const int32_t perRow = std::max(1, (n + rows - 1) / rows);
  int32_t start = 0;
  // All tabs fit if each can be longer than the preferred length. With default metrics and length
  // 1004, w is 1000: 5 tabs in one row get min(160, 200) = 160 and, when centred, start at (1000 -
  // 800) / 2 = 100.
  if (w > m.PreferredLength * perRow) {
    r.TabLength = std::min(m.LargestLength, w / perRow);
    r.Columns = std::max(1, std::min(n, w / r.TabLength));
    if (r.Columns < n) r.TabLength = w / r.Columns;
    r.Shown = n;
    if (in.Centred && r.Columns >= n) start = (w - n * r.TabLength) / 2;
  } else {
    r.Scrolling = true;
    // Tabs get the crowded length once they would need three times the bar. At length 600 and one
    // row, 22 tabs need 1764 and stay at 80, while 23 need 1844, over 1800, and drop to 60.
    r.TabLength = perRow * m.PreferredLength + m.Grip >= 3 * length ? m.CrowdedLength : m.PreferredLength;
    const int32_t u = length - 2 * (m.Edge + m.ScrollLength);
    r.Shown = std::min(n, rows * std::max(1, u / r.TabLength));
    r.Columns = std::max(1, r.Shown / rows);
    // The whole tabs that fit are stretched over the room between the buttons: at length 600, u is
    // 532, six tabs of 80 fit, and each becomes 88 long.
    r.TabLength = std::max(1, u / r.Columns);
    r.FirstVisible = ClampFirst(in, r.Shown);
    start = m.Edge + m.ScrollLength;
    r.Back = {m.Edge, lineTop, m.Edge + m.ScrollLength, lineTop + rows * m.TabHeight};
    r.Forward = {length - m.Edge - m.ScrollLength, lineTop, length - m.Edge, lineTop + rows * m.TabHeight};
    r.BackEnabled = r.FirstVisible > 0;
    r.ForwardEnabled = r.FirstVisible + r.Shown < n;
  }
  // Rows left over stay empty on the outer side of the loop's first row: 5 tabs in 2 rows of 5
  // columns give (10 - 5) / 5 = 1, so the tabs stand in the second row.
  r.EmptyRows = std::max(0, rows * r.Columns - n) / r.Columns;
  const int32_t last = std::min(n, r.FirstVisible + rows * r.Columns);
  for (int32_t i = r.FirstVisible; i < last; ++i) {
    const int32_t row = (i - r.FirstVisible) / r.Columns + r.EmptyRows;
    const int32_t col = (i - r.FirstVisible) % r.Columns;
    if (row >= rows) break;
    const int32_t x = start + col * r.TabLength;
    const int32_t y = lineTop + row * m.TabHeight;
    r.Tabs[static_cast<size_t>(i)] = {x, y, x + r.TabLength, y + m.TabHeight};
  }
  r.Shown = std::max(0, last - r.FirstVisible);
  return r;
}

// Swaps the axes, so that the distance along the bar runs downwards: {10, 2, 90, 28} becomes {2,
// 10, 28, 90}.
TRect Transposed(const TRect& a) { return {a.top, a.left, a.bottom, a.right}; }

}  // namespace

TDocBarLayoutResult LayoutDocBar(const TDocBarLayoutInput& in) {
  const TDocBarMetrics& m = in.Metrics;
  const int32_t n = std::max(0, in.Count);
  switch (in.Position) {
    case 1:
    case 2:
      return Horizontal(in, in.Width, in.Position == 1 ? m.Edge : m.Grip);
    case 3:
    case 4: {
      if (in.Vertical) {
        // The horizontal layout along the bar's height, turned by 90 degrees: a left bar has its
        // grip at the right as a top bar has it at the bottom.
        TDocBarLayoutResult r = Horizontal(in, in.Height, in.Position == 3 ? m.Edge : m.Grip);
        r.Rotated = true;
        for (TRect& t : r.Tabs)
          if (!t.IsEmpty()) t = Transposed(t);
        r.Back = Transposed(r.Back);
        r.Forward = Transposed(r.Forward);
        return r;
      }
      TDocBarLayoutResult r;
      r.OnePerLine = true;
      r.Tabs.assign(static_cast<size_t>(n), TRect{});
      const int32_t left = in.Position == 3 ? 0 : m.Grip;
      const int32_t right = in.Width - (in.Position == 3 ? m.Grip : 0);
      const int32_t lines = std::max(1, in.Height / m.TabHeight);
      int32_t top = 0;
      if (n <= lines) {
        r.Shown = n;
      } else {
        r.Scrolling = true;
        // The first and last lines go to the scroll buttons: 12 tabs in a height of 260 have 10
        // lines of 26, so 8 show, starting at y 26.
        r.Shown = std::max(1, lines - 2);
        r.FirstVisible = ClampFirst(in, r.Shown);
        r.Back = {left, 0, right, m.TabHeight};
        r.Forward = {left, (lines - 1) * m.TabHeight, right, lines * m.TabHeight};
        r.BackEnabled = r.FirstVisible > 0;
        r.ForwardEnabled = r.FirstVisible + r.Shown < n;
        top = m.TabHeight;
      }
      r.TabLength = right - left;
      for (int32_t i = r.FirstVisible; i < std::min(n, r.FirstVisible + r.Shown); ++i) {
        const int32_t y = top + (i - r.FirstVisible) * m.TabHeight;
        r.Tabs[static_cast<size_t>(i)] = {left, y, right, y + m.TabHeight};
      }
      return r;
    }
    default: {
      // In the band: as many tabs of the embedded length as fit, sharing the width equally.
      TDocBarLayoutResult r;
      const int32_t rows = std::max(1, in.Rows);
      r.Columns = std::max(1, in.Width / m.EmbeddedLength);
      r.TabLength = std::max(1, (in.Width - 2 * m.Edge) / r.Columns);
      r.Shown = std::min(n, rows * r.Columns);
      // Only rows in use count: 5 tabs at width 500 with 2 rows allowed make 4 columns and a depth
      // of 52. Tabs beyond rows * Columns keep empty rectangles.
      r.Depth = ((r.Shown + r.Columns - 1) / r.Columns) * m.TabHeight;
      r.Tabs.assign(static_cast<size_t>(n), TRect{});
      for (int32_t i = 0; i < r.Shown; ++i) {
        const int32_t x = m.Edge + (i % r.Columns) * r.TabLength;
        const int32_t y = (i / r.Columns) * m.TabHeight;
        r.Tabs[static_cast<size_t>(i)] = {x, y, x + r.TabLength, y + m.TabHeight};
      }
      return r;
    }
  }
}
