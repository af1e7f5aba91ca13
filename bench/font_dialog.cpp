// The font format dialog with the real fonts: opened up to its first painted preview with every
// installed font listed, and one preview redraw after a change. Prints figures; never fails.
#include <chrono>
#include <cstdio>
#include <memory>

#include "controls/AdvCombo.h"
#include "dialogs/FontFormat.h"
#include "document/CharFormat.h"
#include "document/Fonts.h"
#include "foundation/FormLoading.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/StdControls.h"

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }
}  // namespace

int main() {
  THeadlessDriver driver;
  InstallFormLoader();
  RegisterShellControls();
  TCharFormat format = DefaultCharFormat;
  format.Font = FontHandle(FindInstalledFont(u"Liberation Serif", DEFAULT_CHARSET));
  format.Size = 24;
  format.Bold = 1;
  // The font list is enumerated once per program run; the first opening pays for it.
  for (int round = 0; round < 2; ++round) {
    const auto t0 = Clock::now();
    std::unique_ptr<TFontFormatForm> form = CreateForm<TFontFormatForm>();
    form->Prepare(format, 0, 9000);
    form->Show();
    driver.Pump();
    const double opened = Ms(t0);
    printf("Font dialog opened to its first painted preview (%zu fonts listed, %s): %.2f ms\n",
           form->FontLstBx->Items.size(), round == 0 ? "first in the run" : "again", opened);
    if (round == 1) {
      constexpr int kRuns = 20;
      const auto t1 = Clock::now();
      for (int r = 0; r < kRuns; ++r) {
        form->BChkBx->Click();
        driver.Pump();
      }
      printf("One preview redraw after a change (%d draws): %.2f ms\n", form->PreviewDraws, Ms(t1) / kRuns);
    }
    form->Hide();
  }
  return 0;
}
