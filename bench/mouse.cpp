// The mouse over the generated document of about 400 pages in a 1024 x 768 headless document
// window at 100 %: at seeded random points of the visible pages, at 40 seeded random scroll
// positions, the hit test alone, a mouse move without a button (handled, pointer chosen, painted)
// and a mouse move during a drag selection (the selection extended and painted). Prints the median
// and 99th percentile in microseconds; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "document/Document.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "files/Dispatcher.h"
#include "foundation/MenuResources.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/LongDocument.h"

namespace {

using TClock = std::chrono::steady_clock;

struct TFigures {
  std::vector<double> Us;
  void Print(const char* name) {
    if (Us.empty()) return;
    std::sort(Us.begin(), Us.end());
    const double median = Us[Us.size() / 2];
    const double p99 = Us[std::min(Us.size() - 1, Us.size() * 99 / 100)];
    std::printf("%-40s %6zu samples  median %9.1f us  p99 %9.1f us\n", name, Us.size(), median, p99);
  }
};

template <typename Work>
double Micros(Work work) {
  const auto start = TClock::now();
  work();
  return std::chrono::duration<double, std::micro>(TClock::now() - start).count();
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  THeadlessDriver driver;
  CreateSharedDrawingObjects();
  InstallDocWindow();
  auto doc = BuildLongDocument(400);
  ShowInWindow(*doc, 1024, 768);
  driver.Pump();
  TDocForm& form = *DocFormOf(doc.get());
  std::printf("%d pages, extent %d pixels\n", doc->Pages->Count, doc->ExtentY);
  const TRect text = form.TextRect;
  const int32_t bottom = doc->ExtentY - form.ClientHeight();

  TFigures hits, hover, dragging;
  std::mt19937 rng(84);
  std::uniform_int_distribution<int32_t> scroll(0, bottom);
  std::uniform_int_distribution<int32_t> px(text.left + 1, text.right - 2), py(text.top + 1, text.bottom - 2);
  // Drags stay clear of the auto-scroll margins, so the view holds still while they run.
  std::uniform_int_distribution<int32_t> dx(text.left + 40, text.right - 40), dy(text.top + 40, text.bottom - 40);
  for (int jump = 0; jump < 40; ++jump) {
    doc->ScrollToY(scroll(rng));
    driver.Pump();
    for (int i = 0; i < 200; ++i) {
      const int32_t x = px(rng), y = py(rng);
      THitTestRec hit;
      hits.Us.push_back(Micros([&] { HitTest(form, x, y, hit); }));
      hover.Us.push_back(Micros([&] {
        driver.MouseMove(&form, x, y);
        driver.Pump();
      }));
    }
    const int32_t sx = dx(rng), sy = dy(rng);
    driver.MouseMove(&form, sx, sy);
    driver.MouseDown(&form, sx, sy);
    driver.Pump();
    for (int i = 0; i < 50; ++i) {
      const int32_t x = dx(rng), y = dy(rng);
      dragging.Us.push_back(Micros([&] {
        driver.MouseMove(&form, x, y);
        driver.Pump();
      }));
    }
    driver.MouseUp(&form, sx, sy);
    driver.Pump();
    doc->DropSelection(0);
  }
  hits.Print("HitTest");
  hover.Print("mouse move, no button");
  dragging.Print("mouse move, drag selection");
  UnregisterOpenDoc(doc.get());
  return 0;
}
