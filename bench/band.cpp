// The command-bar band with the default tool-band layout in a headless window: laying the
// toolbars out (the main window's layout pass) and refreshing their button states (after every
// keystroke), the median and the 95th percentile in microseconds. Figures only; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "commands/Command.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "foundation/MenuResources.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Forms.h"
#include "shell/CommandBarBand.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts the caller's vector in place and reads both figures by index, so it needs at least one
// reading. With 300 runs the median is us[150] and the p95 is us[285].
void Print(const char* name, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  std::printf("%-36s median %9.1f us   p95 %9.1f us   (%zu runs)\n", name, us[us.size() / 2],
              us[us.size() * 95 / 100], us.size());
}

// Takes a separate clock reading around each call instead of one total, because Print needs the
// individual times for its percentiles.
template <typename F>
std::vector<double> Time(int runs, F f) {
  std::vector<double> us;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  return us;
}

}  // namespace

int main() {
  THeadlessDriver driver;
  CreateSharedDrawingObjects();
  InstallCommandLayer();
  InitCommandBars();
  CreateToolbarManager();
  LoadToolbarImages(true, 1);
  TForm form(nullptr);
  form.SetBounds(0, 0, 1600, 900);
  form.Show();
  auto* band = new TCommandBarBand(&form);
  band->SetParent(&form);
  band->BuildBars();
  band->SetBounds(0, 0, 1600, band->RowsHeight);
  band->Show();
  // The two masks clear bits 10 to 29 and 7 to 9 out of bits 0 to 30, which leaves 0x4000007F:
  // bits 0 to 6 and bit 30.
  band->CurrentMask = 0x7FFFFFFFu & ~0x3FFFFC00u & ~((1u << 7) | (1u << 8) | (1u << 9));
  // This pass is not timed, so the 300 readings below repeat a layout already done once with this
  // mask and width.
  band->LayoutBars(false);
  size_t controls = 0;
  for (TCommandBar* bar : band->Bars) {
    controls += bar->Children().size();
    // A bar may have no extension, so the pointer is tested before its children are added.
    if (bar->ExtensionBar) controls += bar->ExtensionBar->Children().size();
  }
  std::printf("%zu controls on the band's toolbars and extensions\n", controls);
  std::vector<double> layout = Time(300, [&] { band->LayoutBars(false); });
  Print("LayoutBars (all fit)", layout);
  // The width changes outside the timed lambda, so the readings hold only LayoutBars at 700
  // pixels; the full 1600 is put back before the button states are timed.
  band->SetBounds(0, 0, 700, band->Height());
  std::vector<double> scrolled = Time(300, [&] { band->LayoutBars(false); });
  Print("LayoutBars (scrolling)", scrolled);
  band->SetBounds(0, 0, 1600, band->Height());
  std::vector<double> states = Time(300, [&] { band->UpdateButtonStates(); });
  Print("UpdateButtonStates", states);
  // Deleted by hand so that the band is gone before the toolbar manager is freed, and while the
  // form it sits on still exists.
  delete band;
  FreeToolbarManager();
  return 0;
}
