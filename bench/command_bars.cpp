// Building and painting the 32 command bars of the default tool-band layout in a headless window,
// at 96 and 144 pixels per inch: the median and the 95th percentile in microseconds. Figures only;
// never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "controls/CommandBar.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "foundation/MenuResources.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Forms.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts the readings in place and must not get an empty vector. With 30 runs the median is us[15]
// and the p95 is us[28], the second slowest run.
void Print(const char* name, int ppi, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  std::printf("%-28s %3d ppi  median %9.1f us   p95 %9.1f us   (%zu runs)\n", name, ppi, us[us.size() / 2],
              us[us.size() * 95 / 100], us.size());
}

}  // namespace

int main() {
  THeadlessDriver driver;
  CreateSharedDrawingObjects();
  // A copy of the metrics from before the first change: each density starts from it with only
  // PixelsPerInch replaced, and it is put back after the loop.
  const TSystemMetrics saved = InterfaceMetrics();
  for (int ppi : {96, 144}) {
    TSystemMetrics m = saved;
    m.PixelsPerInch = ppi;
    SetInterfaceMetrics(m);
    // Done again for each density, and only after the new metrics are set, so that whatever is
    // sized from them here matches this ppi.
    InitCommandBars();
    LoadToolbarImages(true, 1);
    TToolbarSettings settings;
    settings.Reset();
    TForm form(nullptr);
    form.SetBounds(0, 0, 1800, 1400);
    form.Show();
    std::vector<TCommandBar*> bars;
    for (int32_t id = 0; id < kToolbarCount; ++id) {
      auto* bar = new TCommandBar(&form);
      bar->SetParent(&form);
      bar->Show();
      bars.push_back(bar);
    }
    std::vector<std::vector<int32_t>> lists(kToolbarCount);
    for (int32_t id = 0; id < kToolbarCount; ++id) {
      for (uint32_t c : settings.Commands(id)) lists[id].push_back(static_cast<int32_t>(c));
      // Each list ends in a 0 entry, so even a bar without commands passes a list of one element.
      // The lists are made once, outside the timing.
      lists[id].push_back(0);
    }
    // Places the bars four to a row, 450 pixels apart and 110 per row: id 6 lands at x 900, y 110.
    // Every run reuses the same bar objects, so all readings after the first are for bars that
    // have been built before.
    auto build = [&] {
      int32_t y = 0;
      for (int32_t id = 0; id < kToolbarCount; ++id) {
        TCommandBar* bar = bars[id];
        bar->SetBounds((id % 4) * 450, y, 440, 10);
        bar->BuildButtons(lists[id], 0, id, DefaultToolbarWidth(settings, id), 3, 0);
        if (id % 4 == 3) y += 110;
      }
    };
    std::vector<double> building, painting;
    for (int i = 0; i < 30; ++i) {
      auto t0 = Clock::now();
      build();
      building.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      // Marks the whole form for repainting before the clock restarts; otherwise Update could find
      // little or nothing to paint. Update paints at once, so the painting falls inside the
      // reading.
      form.Invalidate();
      t0 = Clock::now();
      form.Update();
      painting.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    // Counted after the last run, so the figure is what one build leaves on the bars, not a sum
    // over the 30 runs.
    size_t buttons = 0;
    for (TCommandBar* bar : bars) buttons += bar->Children().size();
    std::printf("%zu controls on 32 bars at %d ppi\n", buttons, ppi);
    Print("build 32 bars", ppi, building);
    Print("paint 32 bars", ppi, painting);
  }
  SetInterfaceMetrics(saved);
  return 0;
}
