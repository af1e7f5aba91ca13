// Small pictures of documents: TDocPreviewer paints the first page of a document file, laid out
// and painted as the window would, into a bitmap (clip library thumbnails, table gallery,
// envelope dialog); DrawPagePreview draws a schematic miniature of a page or an envelope from
// page settings alone (page-number, page-settings, columns and envelope dialogs).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "document/ParFormat.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

class TBitmap;
class TCanvas;
class TDoc;

// Reads a document file for a preview: the document (without a window) or nil when the file
// cannot be read. The default goes through the load routine; tests put in their own.
using TPreviewLoader = std::function<std::unique_ptr<TDoc>(const WideString& path, int32_t format)>;
void SetPreviewLoader(TPreviewLoader loader);  // an empty loader restores the default

class TDocPreviewer {
 public:
  TDocPreviewer() = default;
  ~TDocPreviewer();
  TDocPreviewer(const TDocPreviewer&) = delete;
  TDocPreviewer& operator=(const TDocPreviewer&) = delete;

  std::unique_ptr<TDoc> Doc;
  uint8_t Loaded = 0;

  // Format 7 lets the load routine choose by the file's extension and content. False (nothing
  // loaded) when the file cannot be read.
  bool Load(const WideString& path, int32_t format);
  // Paints the first page into the bitmap (32-bit). Without fit the page is shown at 100 % and
  // the bitmap grows to the monitor's size and to the page's; with fit the zoom fits the text
  // width to the bitmap. Nothing without a loaded document.
  void Paint(TBitmap& bitmap, bool fit);
  void Unload();
};

// DrawPagePreview's flags.
enum : uint8_t {
  ppFrame = 1,     // a frame round each page and a shadow along its right and bottom edges
  ppEnvelope = 2,  // an envelope from the envelope settings instead of a page of text
};

// Where the page-number mark stands: Footer 0 in the header area, else the footer area;
// Position 0 left, 1 centre, 2 right, 3 inside, 4 outside.
struct TPageNumberMark {
  uint8_t Footer = 0;
  uint8_t Position = 0;
};

// Draws the miniature of a page centred in the rectangle of the canvas. The page settings are
// copied; a columns record switches mirrored pages off. Band mode 1 shows two bands of text (the
// second in columns), 2 to 4 three (the middle one in columns), others one band in columns.
// Undefined sizes or margins, or a rectangle too small for the page margin, draw only the empty
// rectangle.
void DrawPagePreview(TCanvas& canvas, const TRect& rect, const TPageParams& page, uint8_t flags, uint8_t bandMode,
                     const TPageNumberMark* pageNumber, const TColumnSettings* columns);

// Makes unequal column widths add up, with the spacings, to the page's text width again.
void FitColumnWidths(TColumnSettings& columns, const TPageParams& page);
