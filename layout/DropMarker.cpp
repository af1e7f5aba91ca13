// The drop marker: where dragged text would land, drawn by XOR at the caret so that drawing it
// again erases it.
#include <algorithm>
#include <vector>

#include "document/Document.h"
#include "document/DocFormBase.h"
#include "platform/gfx/Canvas.h"

namespace {

// The marker picture for a caret height: a two-pixel stem with a seven-pixel bar at each end,
// so that it stands out from the blinking caret.
std::vector<uint32_t> MarkerPicture(int32_t height, int32_t& width) {
  width = 7;
  std::vector<uint32_t> masks(static_cast<size_t>(width) * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    const bool end = y == 0 || y == height - 1;
    for (int32_t x = 0; x < width; ++x)
      if (end || x == 2 || x == 3) masks[static_cast<size_t>(y) * width + x] = 0x00FFFFFF;
  }
  return masks;
}

}  // namespace

void TDoc::DrawMarker(TCanvas& canvas) {
  const int32_t height = std::max(3, CaretHeight);
  int32_t width = 0;
  const std::vector<uint32_t> masks = MarkerPicture(height, width);
  const TPoint p = CaretWindowPos();
  canvas.XorPixels(p.x - 2, p.y, width, height, masks.data());
}

bool TDoc::XorMarker() {
  if (!Form) return false;
  return Form->DrawOnPixels([&](TCanvas& c) {
    DrawMarker(c);
    const TPoint p = CaretWindowPos();
    return TRect{p.x - 2, p.y, p.x + 5, p.y + std::max(3, CaretHeight)};
  });
}
