// Toolbar metrics: the image size, button extent, margins and separator sizes that every control
// drawing like a toolbar reads (command bars, status bar, document tab bar, panels), the scaled
// pixel table, and the default width tables of the toolbar layouts and combo boxes, scaled once at
// start-up for the display's resolution.
#pragma once

#include <array>
#include <cstdint>

// x scaled from 96 pixels per inch to the interface's resolution (integer division).
int32_t Scale(int32_t x);

struct TToolbarMetrics {
  int32_t ImageSize = 24;       // S
  int32_t ButtonExtent = 30;    // E
  int32_t Margin = 2;           // M
  int32_t SeparatorWidth = 11;  // W: separators and drop-down arrows
  int32_t SeparatorImage = 9;   // I
  int32_t HatchInset = 6;
};

// The metrics for a button size (0 small, 1 normal, 2 large) and spacing, at the interface's resolution.
TToolbarMetrics ComputeToolbarMetrics(int32_t buttonSize, bool compactSpacing);
// The process-wide metrics (set by LoadToolbarImages).
const TToolbarMetrics& ToolbarMetrics();
void SetToolbarMetrics(const TToolbarMetrics& m);

// Entry n (0-31) is Scale(n + 1); entry 0 is the unit of one pixel.
int32_t ScaledPixels(int32_t n);
// Metrics derived from the unit of one pixel.
struct TPixelUnits {
  int32_t One = 1, OneAndHalf = 1, Two = 2, Three = 3, Four = 4, Half = 0;
};
const TPixelUnits& PixelUnits();

// Default tables in screen pixels, [toolbar][button size][compact].
using TToolbarWidthTable = std::array<std::array<std::array<int32_t, 2>, 3>, 32>;
const TToolbarWidthTable& DefaultToolbarWidths();
// [button size][compact]
const std::array<std::array<int32_t, 2>, 3>& DefaultSideBandWidths();
// The five toolbar combo boxes: 206100 zoom, 209050 style, 209150 outline level, 212100 font,
// 212200 font size; [combo][button size][compact]. -1 for another command.
int32_t ComboTableIndex(int32_t command);
const std::array<std::array<std::array<int32_t, 2>, 3>, 5>& DefaultComboWidths();

// Start-up of the command-bar module, before any window: fills the scaled pixel table and scales
// the default width tables from their 96-pixel values. Calling it again rescales from those values.
void InitCommandBars();
