// Paints every page of the generated document of about 400 pages at 100 % into an image of the
// page's size, as printing and zexrender do. Prints milliseconds per page and pages per second
// (the best of three rounds); never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "document/Document.h"
#include "layout/Boxes.h"
#include "layout/PageImage.h"
#include "platform/gfx/Bitmap.h"
#include "tests/support/LongDocument.h"

namespace {
using Clock = std::chrono::steady_clock;
double Millis(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }
}  // namespace

int main() {
  auto t0 = Clock::now();
  auto doc = BuildLongDocument(400);
  doc->SetZoom(100);
  doc->FreePages();
  doc->FormatAllPages();
  const int32_t pages = doc->Pages->Count;
  std::printf("built and laid out %d pages in %.0f ms\n", pages, Millis(t0));
  double best = 1e300;
  for (int round = 0; round < 3; ++round) {
    t0 = Clock::now();
    for (int32_t i = 0; i < pages; ++i) {
      std::unique_ptr<TBitmap> image = PaintPageImage(*doc->Pages->Get<TPage>(i));
      if (image->Width() <= 0) std::printf("empty page %d\n", i);
    }
    best = std::min(best, Millis(t0));
  }
  std::printf("paint all pages at 100 %%   %5d pages  %8.1f ms  %7.2f ms/page  %8.0f pages/s  (goal <= 0.8 ms/page)\n",
              pages, best, best / pages, pages / (best / 1000.0));
  return 0;
}
