// The bullets and numbering dialog: opened up to its first painted gallery the first time in a run
// (which loads the list gallery: the built-in lists and the bullet pictures) and again. Prints
// figures; never fails.
#include <chrono>
#include <cstdio>
#include <memory>

#include "controls/AdvCombo.h"
#include "controls/ListBoxEx.h"
#include "dialogs/ListForm.h"
#include "dialogs/ListGallery.h"
#include "document/Document.h"
#include "foundation/FormLoading.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DocBuilder.h"

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }
}  // namespace

int main() {
  THeadlessDriver driver;
  InstallFormLoader();
  RegisterShellControls();
  RegisterListBoxEx();
  std::unique_ptr<TDoc> doc = BuildPars({R"("one")", R"("two")", R"("three")"});
  TGenerateListPreviewOptions options;
  constexpr int kAgain = 10;
  double again = 0;
  size_t lists = 0;
  for (int round = 0; round <= kAgain; ++round) {
    const auto t0 = Clock::now();
    std::unique_ptr<TListForm> form = CreateForm<TListForm>();
    form->Prepare(nullptr, 0, doc.get(), u"List", lfGalleryHalf | lfNoListValid, &options, nullptr);
    form->Show();
    driver.Pump();
    const double opened = Ms(t0);
    lists = ListGalleryLists().size();
    if (round == 0)
      printf("List dialog opened to its first painted gallery, first in the run (gallery load, %zu lists): %.2f ms\n",
             lists, opened);
    else
      again += opened;
    form->Hide();
  }
  printf("List dialog opened again (gallery loaded, mean of %d): %.2f ms\n", kAgain, again / kAgain);
  return 0;
}
