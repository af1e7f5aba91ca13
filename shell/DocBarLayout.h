// Where the document bar puts its tabs: a pure computation from the bar's position, rows, size and
// the number of tabs, so that every position can be checked without a window.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/GfxTypes.h"

// The bar's metrics in pixels (scaled once at start-up with the shared metrics).
struct TDocBarMetrics {
  int32_t TabHeight = 26;
  int32_t EmbeddedLength = 120;
  int32_t PreferredLength = 80, CrowdedLength = 60, LargestLength = 160;
  int32_t ScrollLength = 32;
  int32_t CaptionRoom = 35;
  int32_t MinSideWidth = 60;
  int32_t Edge = 2;  // the edge margin
  int32_t Grip = 4;  // the resize grip at the inner edge
};
// The metrics at the interface's resolution.
TDocBarMetrics ScaledDocBarMetrics();

struct TDocBarLayoutInput {
  uint8_t Position = 2;  // 0 embedded, 1 top, 2 bottom, 3 left, 4 right
  int32_t Rows = 1;
  bool Vertical = true;   // at the left or right: tabs turned by 90 degrees
  bool Centred = false;   // one row of tabs centred (top or bottom)
  int32_t Width = 0, Height = 0;
  int32_t Count = 0;      // tabs
  int32_t ActiveIndex = -1;
  int32_t FirstVisible = 0;
  bool KeepActiveVisible = false;
  TDocBarMetrics Metrics;
};

struct TDocBarLayoutResult {
  // The height a top or bottom bar takes (its width for vertical tabs at a side); 0 when the bar
  // keeps its size.
  int32_t Depth = 0;
  int32_t Columns = 1;
  int32_t EmptyRows = 0;
  int32_t FirstVisible = 0;
  int32_t Shown = 0;      // tabs shown from FirstVisible on
  int32_t TabLength = 0;
  bool Rotated = false;   // the tabs lie turned by 90 degrees
  bool OnePerLine = false;
  bool Scrolling = false;
  TRect Back{}, Forward{};
  bool BackEnabled = false, ForwardEnabled = false;
  // One per tab; empty for a hidden tab.
  std::vector<TRect> Tabs;
};

TDocBarLayoutResult LayoutDocBar(const TDocBarLayoutInput& in);
