// Loading the toolbar images at start-up and after a toolbar change: LoadToolbarImages for the three
// button sizes at 96 and 144 pixels per inch, over the program's strip and over a strip of 465
// cells (a full set of pictures). Prints figures; never fails.
#include <chrono>
#include <cstdio>

#include "controls/ToolbarImages.h"
#include "controls/ToolbarMetrics.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/SystemMetrics.h"

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

std::unique_ptr<TToolbarImageSource> FullSource() {
  auto src = std::make_unique<TToolbarImageSource>();
  src->Commands.push_back(0);
  for (uint32_t id = 1; src->Commands.size() < 465 - 37; ++id) src->Commands.push_back(100 + id);
  src->Commands.push_back(kDropDownArrowImage);
  for (uint32_t id = 1000000001; id <= 1000000036; ++id) src->Commands.push_back(id);
  const int32_t n = static_cast<int32_t>(src->Commands.size());
  src->Strip = std::make_unique<TBitmap>(n * kToolbarCell, kToolbarCell, pf24bit);
  for (int32_t y = 0; y < kToolbarCell; ++y)
    for (int32_t x = 0; x < n * kToolbarCell; ++x)
      src->Strip->SetPixel(x, y, static_cast<TColor>((x * 2654435761u + y * 40503u) & 0xFFFFFF));
  return src;
}
}  // namespace

int main() {
  for (int full = 0; full < 2; ++full) {
    SetToolbarImageSource(full ? FullSource() : nullptr);
    const size_t cells = ToolbarImageCommands().size();
    for (int ppi : {96, 144}) {
      TSystemMetrics m = InterfaceMetrics();
      m.PixelsPerInch = ppi;
      SetInterfaceMetrics(m);
      InitCommandBars();
      for (int size = 0; size < 3; ++size) {
        constexpr int kRuns = 5;
        LoadToolbarImages(true, size);  // warm
        auto t0 = Clock::now();
        for (int r = 0; r < kRuns; ++r) LoadToolbarImages(true, size);
        printf("%s strip (%zu cells), %d dpi, size %d (S = %d): %.2f ms per load\n", full ? "full" : "program's", cells,
               ppi, size, ToolbarMetrics().ImageSize, Ms(t0) / kRuns);
      }
    }
  }
  SetToolbarImageSource(nullptr);
  return 0;
}
