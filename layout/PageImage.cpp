#include "layout/PageImage.h"

#include <algorithm>

#include "document/Document.h"
#include "document/Managers.h"
#include "layout/Boxes.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

namespace {

// Painting for a device of its own, with its palette, for the length of one page.
class TPrintingScope {
 public:
  explicit TPrintingScope(TDoc& doc) : doc_(doc), printing_(doc.Printing) {
    doc.Printing = 1;
    UsePrintPalette();
  }
  ~TPrintingScope() {
    doc_.Printing = printing_;
    UseScreenPalette();
  }
  TPrintingScope(const TPrintingScope&) = delete;
  TPrintingScope& operator=(const TPrintingScope&) = delete;

 private:
  TDoc& doc_;
  uint8_t printing_;
};

}  // namespace

std::unique_ptr<TBitmap> PaintPageImage(TPage& page) {
  TDoc& doc = *page.Doc;
  // Without a window no arrangement gave the boxes their pixels.
  if (!doc.Form) page.ComputePixelGeometry();
  const int32_t width = std::max(1, page.PixelBounds.Width()), height = std::max(1, page.PixelBounds.Height());
  auto image = std::make_unique<TBitmap>(width, height, pf32bit);
  TPrintingScope printing(doc);
  TCanvas& canvas = image->Canvas();
  canvas.FillRectColor(TRect{0, 0, width, height}, static_cast<TColor>(GetPaletteColor(3)));
  page.Paint(canvas, 0, 0, nullptr);
  return image;
}
