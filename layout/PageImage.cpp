#include "layout/PageImage.h"

#include <algorithm>
#include <optional>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "layout/LineDraw.h"
#include "layout/StandIns.h"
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

// Painting as the window shows it with formatting marks, for the length of one page: the view
// layers that belong to the window alone (gridlines, boundaries, margin shading) are off.
class TMarksShownScope {
 public:
  TMarksShownScope() : flags_(ViewOptions.Flags), margins_(MarginShadingColor), screen_(ScreenPaletteCurrent()) {
    UseScreenPalette();
    ViewOptions.Flags = (ViewOptions.Flags | kViewMarksShown) & ~(kViewGridlines | kViewTextBoundaries);
    MarginShadingColor = -1;
  }
  ~TMarksShownScope() {
    ViewOptions.Flags = flags_;
    MarginShadingColor = margins_;
    if (!screen_) UsePrintPalette();
  }
  TMarksShownScope(const TMarksShownScope&) = delete;
  TMarksShownScope& operator=(const TMarksShownScope&) = delete;

 private:
  uint32_t flags_;
  int32_t margins_;
  bool screen_;
};

}  // namespace

std::unique_ptr<TBitmap> PaintPageImage(TPage& page, const TPageImageOptions& options) {
  TDoc& doc = *page.Doc;
  // Without a window no arrangement gave the boxes their pixels.
  if (!doc.Form) page.ComputePixelGeometry();
  const int32_t width = std::max(1, page.PixelBounds.Width()), height = std::max(1, page.PixelBounds.Height());
  // Left unset: the paper colour covers every pixel first.
  auto image = std::make_unique<TBitmap>();
  image->SetPixelFormat(pf32bit);
  image->SetSizeForOverwrite(width, height);
  std::optional<TPrintingScope> printing;
  std::optional<TMarksShownScope> marks;
  if (options.MarksShown)
    marks.emplace();
  else
    printing.emplace(doc);
  TCanvas& canvas = image->Canvas();
  canvas.FillRectColor(TRect{0, 0, width, height}, static_cast<TColor>(GetPaletteColor(3)));
  page.Paint(canvas, 0, 0, nullptr);
  return image;
}
