// View state of a document: zoom and fit, view kind, print preview, scrolling, twip and pixel
// conversion (methods of TDoc, declared with it), and the caret shape.
#pragma once

#include <cstdint>
#include <vector>

class TDoc;

// The zoom range every computed zoom is held in.
constexpr int32_t kMinZoom = 10;
constexpr int32_t kMaxZoom = 500;

// Where TDoc::RecalcPageMetrics keeps a section's pixel measures inside its TPageParams (the
// words the page parameters leave to the view).
enum TPagePixelCache {
  ppTextHeight = 0,  // at the screen resolution
  ppTextWidth,       // at the screen resolution
  ppPageHeight,      // at the screen resolution
  ppMarginLeft100,   // the four margins at the screen resolution
  ppMarginRight100,
  ppMarginTop100,
  ppMarginBottom100,
  ppPaperWidthZoomed,  // the paper at the current zoom
  ppPaperHeightZoomed,
  ppMarginLeftZoom2,  // left and right margins at the page-measure zoom
  ppMarginRightZoom2,
  ppMarginTopZoomed,  // top margin at the current zoom (the bottom one is in Reserved1)
};

// What TDoc::MaxPageSettings holds, over the sections that start a page: the largest page width,
// text width (page width less the side margins) and page height in twips, the largest page
// width and height in screen pixels at 100 % and at the zoom, and the widest TextWidth.
enum TMaxPageSetting {
  mpPageWidth = 0,
  mpTextWidth,
  mpPageHeight,
  mpPageWidth100,
  mpPageHeight100,
  mpPageWidthZoomed,
  mpPageHeightZoomed,
  mpSettingsTextWidth,
};

// Bits of the view flags (ViewOptions.Flags) that the arrangement and the boxes read.
constexpr uint32_t kViewCentredDraft = 0x2;
constexpr uint32_t kViewGridlines = 0x4;
constexpr uint32_t kViewWhiteSpaceHidden = 0x8;
constexpr uint32_t kViewTextBoundaries = 0x20;
// Text boundaries in fine dots (every other pixel) instead of the sparse dots of gridlines.
constexpr uint32_t kViewFineBoundaryDots = 0x10000;

// The settings bits of scrolling repaints: bit 0 keeps the window's pixels when scrolling even
// for a document that asks for full repaints, bit 1 delays the repaint after a scroll.
extern uint32_t ScrollRepaintBits;
// The margin the draft view adds left of the text (pixels).
constexpr int32_t kDraftViewMargin = 40;

// The caret settings BuildCaretShape reads.
struct TCaretSettings {
  int32_t Width = 0;                  // pixels; 0 or below: the default
  int32_t OvertypeWidth = 0;          // the same in overtype mode
  uint32_t Color = 0xFFFFFF;          // white: the default
  uint32_t OvertypeColor = 0xFFFFFF;  // the same in overtype mode
  bool Marker = false;                // a marker above and below the caret
  bool Indicator = false;             // the marker shows the indicator state
  bool Round = false;                 // a round marker instead of a drop
  int32_t MarkerSize = 0;
  uint32_t MarkerColor = 0x00FF00;
  bool Slanted = false;  // leans in italic text
};

// The caret as the user chooses it: seven words, as the settings keep them in [Edit]
// "CaretFlags" (bytes: flags, insert thickness, overwrite thickness, indicator size), "CaretCol",
// "CaretOvrCol" and "CaretIndCol". Flags: bit 0 show the indicator, bit 1 briefly point a big
// cursor at navigation targets, bit 2 a round indicator. Thicknesses 0 (automatic) to 20; a
// colour of 0 is the inverting caret.
struct TCaretRecord {
  uint32_t Flags = 2;
  uint32_t InsertWidth = 0;
  uint32_t InsertColor = 0;
  uint32_t OverwriteWidth = 5;
  uint32_t OverwriteColor = 0x0000FF;
  uint32_t IndicatorSize = 1;
  uint32_t IndicatorColor = 0x00FF00;
  bool operator==(const TCaretRecord&) const = default;
};
enum : uint32_t { crfIndicator = 0x1, crfBigCursor = 0x2, crfRoundIndicator = 0x4 };

struct TEditOptions;
TCaretRecord CaretRecordOf(const TEditOptions& options);
void StoreCaretRecord(const TCaretRecord& record, TEditOptions& options);
// The caret shape a record asks for: the one mapping the document windows and the caret
// preview share.
TCaretSettings CaretSettingsOf(const TCaretRecord& record);

// What the caret's line tells: the font height at the caret and whether the text is italic.
struct TCaretLineInfo {
  int32_t FontHeight = 0;
  bool Italic = false;
};

struct TCaretMetrics {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t XOffset = 0;
  int32_t YOffset = 0;
  int32_t MarkerSize = 0;  // 0 without a marker
  int32_t Slant = 0;       // pixels the top leans right
  uint32_t Color = 0;
  uint32_t MarkerColor = 0;
  bool RoundMarker = false;
};

constexpr int32_t kDefaultCaretWidth = 2;

// Flags: bit 0 draw (the window layer shows it), bit 1 overtype mode, bit 2 enlarge to 125 %;
// indicatorOn is the document's (or the program's) indicator state.
void BuildCaretShape(TDoc* doc, const TCaretSettings& settings, const TCaretLineInfo& line, uint32_t flags,
                     bool indicatorOn, TCaretMetrics& out);
// The caret's picture from its shape, row by row: each pixel the XOR mask (0x00RRGGBB) that turns
// white paper into the caret's (or the marker's) colour; 0 leaves the pixel alone.
std::vector<uint32_t> CaretPicture(const TCaretMetrics& m);
