// The document bar with 100 open documents in a headless main window: Rebuild (every tab made
// anew) and Layout (every tab placed), at the top with three rows and embedded in the band; the
// median in milliseconds. Figures only; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/DocBarOptions.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MenuResources.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Application.h"
#include "shell/DocBar.h"
#include "shell/MainForm.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts the caller's vector in place and takes the element at half its size: for 30 runs that is
// index 15, the upper of the two middle values. An empty vector has no such element, so at least
// one run is needed.
double Median(std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// Clocks each call of fn on its own, so a single slow call shifts the median little.
template <typename Fn>
double Time(int runs, Fn fn) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    fn();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return Median(ms);
}

}  // namespace

int main() {
  THeadlessDriver driver;
  driver.SetWorkArea({0, 0, 1280, 1024});
  CreateSharedDrawingObjects();
  char tmpl[] = "/tmp/zex-bench-docbar-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so tmpl has to be a writable array. Without a
  // folder the run ends with 0 and no figures.
  if (!mkdtemp(tmpl)) return 0;
  const std::string root = std::string(tmpl) + "/";
  ViewOptions.Flags &= ~kDocBarHideForOne;
  ViewOptions.DocBar[0] = 1;
  ViewOptions.DocBar[1] = dbpTop;
  ViewOptions.DocBar[2] = 3;
  auto form = CreateMainForm();
  Application().SetMainForm(form.get());
  StartupInProgress = false;
  form->SetBounds(0, 0, 1280, 1024);
  form->Show();
  for (int i = 0; i < 100; ++i) {
    const std::string path = root + "document " + std::to_string(i) + ".rtf";
    const std::string text = "{\\rtf1 Document " + std::to_string(i) + ".\\par}";
    WriteFileAtomic(path, text.data(), text.size());
    GetDocDispatcher().OpenPath(Utf8ToWide(path));
  }
  UpdateUI();
  driver.Pump();
  TMainForm2* main = static_cast<TMainForm2*>(form.get());
  TDocBar* bar = main->DocBar();
  std::printf("%zu documents open, %zu tabs\n", OpenDocumentList().size(), bar->Buttons.size());

  // Layout is timed on the tabs that the last of the 30 Rebuild calls left.
  const double topRebuild = Time(30, [&] { bar->Rebuild(); });
  const double topLayout = Time(200, [&] { bar->Layout(true); });
  std::printf("%-36s median %8.3f ms\n", "Rebuild, top, 3 rows", topRebuild);
  std::printf("%-36s median %8.3f ms\n", "Layout, top, 3 rows", topLayout);

  // The same bar and documents serve again. Rebuild runs first here too, so Layout is not timed on
  // tabs made under the top setting.
  ViewOptions.DocBar[1] = dbpEmbedded;
  bar->SetBounds(0, 0, 800, 3 * bar->Metrics.TabHeight);
  const double embeddedRebuild = Time(30, [&] { bar->Rebuild(); });
  const double embeddedLayout = Time(200, [&] { bar->Layout(true); });
  std::printf("%-36s median %8.3f ms\n", "Rebuild, embedded", embeddedRebuild);
  std::printf("%-36s median %8.3f ms\n", "Layout, embedded", embeddedLayout);

  while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
  // The application lets go of the form before reset destroys it; otherwise it would keep a
  // pointer to a freed object.
  Application().SetMainForm(nullptr);
  form.reset();
  SysRemoveTree(root);
  return 0;
}
