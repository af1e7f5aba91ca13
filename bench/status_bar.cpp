// The status bar after one keystroke: the texts of the caret, modified and count panels change,
// and the bar is painted again, at 96 and 144 pixels per inch in a headless main window. The
// median and the 95th percentile in microseconds. Figures only; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "files/Dispatcher.h"
#include "foundation/MenuResources.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemMetrics.h"
#include "shell/MainForm.h"
#include "shell/StatusBar.h"

namespace {

using Clock = std::chrono::steady_clock;

void Print(const char* name, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  std::printf("%-40s median %8.1f us   p95 %8.1f us   (%zu runs)\n", name, us[us.size() / 2], us[us.size() * 95 / 100],
              us.size());
}

void Run(int dpi) {
  TSystemMetrics m = InterfaceMetrics();
  m.PixelsPerInch = dpi;
  m.InterfaceFont.Pixels = 12 * dpi / 96;
  SetInterfaceMetrics(m);
  auto form = CreateMainForm();
  Application().SetMainForm(form.get());
  StartupInProgress = false;
  form->SetBounds(0, 0, 1280 * dpi / 96, 900 * dpi / 96);
  form->Show();
  TStatusBar* bar = static_cast<TMainForm2*>(form.get())->StatusBar();
  bar->Show();
  form->Buffer();
  std::vector<double> us;
  for (int i = 0; i < 2000; ++i) {
    const std::string n = std::to_string(1000 + i);
    const auto t0 = Clock::now();
    bar->SetPanelText(0, Utf8ToWide("Page 3 of 12   Sec 1 of 1 " + n));
    bar->SetPanelText(2, i % 2 ? u"Modified" : u"");
    bar->SetPanelText(7, Utf8ToWide("Chars: " + n));
    bar->SetPanelText(8, Utf8ToWide("Chars: 1" + n));
    bar->SetPanelText(9, Utf8ToWide("Words: " + n));
    form->Buffer();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  const std::string name = "keystroke refresh and paint, " + std::to_string(dpi) + " dpi";
  Print(name.c_str(), us);
  Application().SetMainForm(nullptr);
  form.reset();
}

}  // namespace

int main() {
  THeadlessDriver driver;
  driver.SetWorkArea({0, 0, 1920, 1440});
  CreateSharedDrawingObjects();
  const TSystemMetrics saved = InterfaceMetrics();
  Run(96);
  SetInterfaceMetrics(saved);
  Run(144);
  SetInterfaceMetrics(saved);
  return 0;
}
