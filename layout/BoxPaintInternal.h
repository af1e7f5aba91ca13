// What the parts of box painting share: the target's fills, dotted lines and regions, the table
// borders and the screen-only layers of a page.
#pragma once

#include <cstdint>

#include "platform/gfx/GfxTypes.h"

class TBox;
class TCanvas;
class TCompoundFragment;
struct TLine;
class TDoc;
class TPage;
class TTableBox;

namespace boxpaint {

// Painting for the window rather than a printer, a PDF or an image of its own.
bool OnScreen(const TDoc& doc);
// A solid fill: on the window into the service bitmap (limited by its clip), else on the
// target or the PDF page being written.
void Fill(TDoc& doc, TCanvas& dc, const TRect& r, TColor color);
// The service bitmap's dash patterns used here: one pixel in five, and every other pixel.
constexpr int kDots = 2;
constexpr int kFineDots = 0;
// Dotted lines from x1 to x2 (y1 to y2), end excluded: the service bitmap's dashed line of the
// pattern on the window, a dotted pen elsewhere.
void DottedH(TDoc& doc, TCanvas& dc, int32_t x1, int32_t y, int32_t x2, TColor color, int pattern = kDots);
void DottedV(TDoc& doc, TCanvas& dc, int32_t x, int32_t y1, int32_t y2, TColor color, int pattern = kDots);
// The document's regions collected while painting.
bool InUpdateRegion(TDoc& doc, const TRect& r);
void AddDirty(TDoc& doc, const TRect& r);
void AddSelection(TDoc& doc, const TRect& r);
void AddShapeFrame(TDoc& doc, const TRect& r);
// Rows a line's glyphs may reach past its own rows (descenders, tall accents); its box clips them.
constexpr int32_t kGlyphOverhang = 5;
// A line a partial paint draws again: it touches one of the changed ranges.
bool TouchesChangedRanges(const TLine& line, const TCompoundFragment& changed);
// The scaled 96-dpi frame unit.
int32_t FrameUnit();

// Collapsed table borders of a table box at (x, y).
void PaintTableBorders(TTableBox& table, TCanvas& dc, int32_t x, int32_t y);

// The screen-only layers of a page at (x, y).
void PaintMarginShading(TPage& page, TCanvas& dc, int32_t x, int32_t y);
void PaintTextBoundaries(TPage& page, TCanvas& dc, int32_t x, int32_t y);
void PaintHeaderFooterLabels(TPage& page, TCanvas& dc, int32_t x, int32_t y);
void PaintTableHandles(TPage& page, TCanvas& dc, int32_t x, int32_t y);
void PaintAnchorMarker(TPage& page, TCanvas& dc, int32_t x, int32_t y);

}  // namespace boxpaint

namespace boxpaint {

// The service bitmap's clip rectangle cut to a rectangle (nil: opened to the whole bitmap) on the
// window, put back on leaving; nothing elsewhere.
class TServiceClipScope {
 public:
  TServiceClipScope(TDoc& doc, TCanvas& dc, const TRect* r);
  ~TServiceClipScope();
  TServiceClipScope(const TServiceClipScope&) = delete;
  TServiceClipScope& operator=(const TServiceClipScope&) = delete;

 private:
  bool active_ = false;
  TRect saved_{};
};

// A clip of a text box pushed on the PDF page being written, popped on leaving.
class TPdfClipScope {
 public:
  TPdfClipScope(TDoc& doc, const TRect* r);
  ~TPdfClipScope();
  TPdfClipScope(const TPdfClipScope&) = delete;
  TPdfClipScope& operator=(const TPdfClipScope&) = delete;

 private:
  TDoc& doc_;
  bool pushed_ = false;
};

}  // namespace boxpaint
