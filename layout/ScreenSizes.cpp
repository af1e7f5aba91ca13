/*
 * Scales the table of 96-ppi sizes to the screen's resolution on first use and again whenever that
 * resolution differs.
 */
#include "layout/ScreenSizes.h"

#include "platform/ui/SystemMetrics.h"

namespace {

constexpr int32_t kSizesAt96[ssFrameUnit2] = {1, 2, 15, 20, 14, 15, 9, 4, 10, 10, 2, 1};

struct TScaledSizes {
  int32_t PixelsPerInch = 0;
  int32_t Sizes[ssScreenSizeCount] = {};
};

}  // namespace

int32_t ScreenSize(TScreenSize size) {
  // Scaled once for a resolution; the resolution changes only when the screen does.
  static TScaledSizes scaled;
  const int32_t ppi = ScreenPixelsPerInch();
  if (scaled.PixelsPerInch != ppi) {
    // Multiplied before dividing, so only the final result is truncated: 15 at 120 ppi gives 18.
    for (int i = 0; i < ssFrameUnit2; ++i) scaled.Sizes[i] = kSizesAt96[i] * ppi / 96;
    const int32_t f = scaled.Sizes[ssFrameUnit];
    // Multiples of the truncated unit keep frames in proportion: at 120 ppi the fourfold unit is
    // 4, not 5.
    scaled.Sizes[ssFrameUnit2] = 2 * f;
    scaled.Sizes[ssFrameUnit3] = 3 * f;
    scaled.Sizes[ssFrameUnit4] = 4 * f;
    scaled.PixelsPerInch = ppi;
  }
  return scaled.Sizes[size];
}
