// Illustrations of picture wrapping and position for the picture dialogs, drawn in the colours
// of the current palette.
#include <algorithm>
#include <memory>

#include "document/Managers.h"
#include "foundation/MenuResources.h"
#include "foundation/PngImage.h"
#include "foundation/Resample.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

namespace {

// Finished small bitmaps, indexed by wrap style and by position; a slot stays empty until its
// first request.
struct TIllustrations {
  std::unique_ptr<TBitmap> Wrap[7], Position[9];
};
TIllustrations& Illustrations() {
  static TIllustrations ill;
  return ill;
}

// Our PNG reader lays transparent pixels over white, so white is the picture's transparency.
constexpr TColor kPictureTransparent = 0xFFFFFF;

std::unique_ptr<TPNGImage> LoadCat() {
  auto cat = std::make_unique<TPNGImage>();
  LoadPNGResource("CAT", *cat);
  cat->SetPixelFormat(pf24bit);
  return cat;
}

void Bar(TCanvas& c, int left, int right, int y, int height, TColor color) {
  if (right > left) c.FillRectColor({left, y, right, y + height}, color);
}

}  // namespace

// Draws ten text bars and the picture at 400 by 400; GetWrapIllustration shrinks the result. The
// caller owns the bitmap.
std::unique_ptr<TBitmap> DrawWrapIllustration(int style) {
  if (style < 0 || style > 6) return nullptr;
  auto cat = LoadCat();
  auto b = std::make_unique<TBitmap>(400, 400);
  TCanvas& c = b->Canvas();
  c.FillRectColor({0, 0, 400, 400}, static_cast<TColor>(GetPaletteColor(3)));
  TColor line = static_cast<TColor>(GetPaletteColor(8));
  int px = (400 - cat->Width()) / 2, py = style == 0 ? 25 : (400 - cat->Height()) / 2;
  auto place = [&] { c.TransparentCopy(px, py, *cat, kPictureTransparent); };
  // Style 5 puts the picture down before the bars, so they run over it; the other styles place it
  // after the loop, on top.
  if (style == 5) place();
  static const int kLeftEnd[6] = {80, 80, 90, 93, 130, 140};  // lines 2-7
  static const int kRightStart[6] = {310, 315, 310, 302, 297, 285};
  for (int i = 0; i < 10; ++i) {
    int y = 25 + 37 * i;
    // Bars 0, 1, 8 and 9 are full width, and so is every bar of styles 5 and 6. Only bars 2 to 7
    // go on to the switch, which keeps i - 2 inside the six-entry tables.
    if (i < 2 || i > 7 || style > 4) {
      Bar(c, 20, 380, y, 15, line);
      continue;
    }
    switch (style) {
      case 0:
        if (i == 7) Bar(c, 224, 380, y, 15, line);
        break;
      case 1:
        Bar(c, 20, 76, y, 15, line);
        Bar(c, 324, 380, y, 15, line);
        break;
      case 2:
      case 3:
        Bar(c, 20, kLeftEnd[i - 2], y, 15, line);
        Bar(c, kRightStart[i - 2], 380, y, 15, line);
        // Style 3 has the side bars of style 2 and adds short pieces in the gap, such as 175 to
        // 260 between 80 and 310 on bar 2.
        if (style == 3) {
          if (i == 2) Bar(c, 175, 260, y, 15, line);
          if (i == 3) Bar(c, 170, 270, y, 15, line);
          if (i == 6) Bar(c, 193, 225, y, 15, line);
          if (i == 7) Bar(c, 190, 235, y, 15, line);
        }
        break;
      default:
        break;
    }
  }
  if (style != 5) place();
  return b;
}

std::unique_ptr<TBitmap> DrawPositionIllustration(int p) {
  if (p < 0 || p > 8) return nullptr;
  auto cat = LoadCat();
  auto b = std::make_unique<TBitmap>(600, 800);
  TCanvas& c = b->Canvas();
  TColor window = static_cast<TColor>(GetPaletteColor(3));
  c.FillRectColor({0, 0, 600, 800}, window);
  TColor line = static_cast<TColor>(GetPaletteColor(8));
  for (int i = 0; i < 12; ++i) Bar(c, 80, 520, 75 + 57 * i, 20, line);
  int w = cat->Width(), h = cat->Height();
  // Positions run down the columns: p = 5 gives column 1 and row 2, the bottom centre.
  int col = p / 3, row = p % 3;
  int x = col == 0 ? 80 : col == 1 ? 80 + (440 - w) / 2 : 520 - w;
  int y = row == 0 ? 75 : row == 1 ? (800 - h) / 2 : 725 - h;
  // Clears a margin of a quarter of the picture's size on each side, which must happen after the
  // bars and before the picture.
  c.FillRectColor({x - w / 4, y - h / 4, x + w + w / 4, y + h + h / 4}, window);
  c.TransparentCopy(x, y, *cat, kPictureTransparent);
  return b;
}

// The cache owns the returned bitmap. It keeps the palette colours it was drawn with until
// FreeIllustrations empties the slot.
TBitmap* GetWrapIllustration(int style) {
  if (style < 0 || style > 6) return nullptr;
  auto& slot = Illustrations().Wrap[style];
  if (!slot) {
    auto full = DrawWrapIllustration(style);
    slot = ResizeBitmap(*full, 36, 36, false);
  }
  return slot.get();
}

TBitmap* GetPositionIllustration(int position) {
  if (position < 0 || position > 8) return nullptr;
  auto& slot = Illustrations().Position[position];
  if (!slot) {
    auto full = DrawPositionIllustration(position);
    slot = ResizeBitmap(*full, 40, 56, false);
    // The frame is drawn after the shrinking, so it stays exactly one pixel wide.
    TCanvas& c = slot->Canvas();
    TColor frame = static_cast<TColor>(GetPaletteColor(6));
    c.FillRectColor({0, 0, 40, 1}, frame);
    c.FillRectColor({0, 55, 40, 56}, frame);
    c.FillRectColor({0, 0, 1, 56}, frame);
    c.FillRectColor({39, 0, 40, 56}, frame);
  }
  return slot.get();
}

// Pointers handed out earlier dangle after this; the next request draws again with the palette of
// that moment.
void FreeIllustrations() {
  for (auto& b : Illustrations().Wrap) b.reset();
  for (auto& b : Illustrations().Position) b.reset();
}
