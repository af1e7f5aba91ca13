// The main window's interface refresh with 20 open documents, and one idle pass with nothing to
// do, in a headless main window: the median and the 95th percentile in microseconds. Figures
// only; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "files/Dispatcher.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MenuResources.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Application.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"

namespace {

using Clock = std::chrono::steady_clock;

void Print(const char* name, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  std::printf("%-34s median %8.1f us   p95 %8.1f us   (%zu runs)\n", name, us[us.size() / 2],
              us[us.size() * 95 / 100], us.size());
}

}  // namespace

int main() {
  THeadlessDriver driver;
  driver.SetWorkArea({0, 0, 1280, 1024});
  CreateSharedDrawingObjects();
  char tmpl[] = "/tmp/zex-bench-ui-XXXXXX";
  if (!mkdtemp(tmpl)) return 0;
  const std::string root = std::string(tmpl) + "/";
  auto form = CreateMainForm();
  Application().SetMainForm(form.get());
  StartupInProgress = false;
  form->SetBounds(0, 0, 1280, 1024);
  form->Show();
  for (int i = 0; i < 20; ++i) {
    const std::string path = root + "doc" + std::to_string(i) + ".rtf";
    const std::string text = "{\\rtf1 Document " + std::to_string(i) + " with a few words.\\par}";
    WriteFileAtomic(path, text.data(), text.size());
    GetDocDispatcher().OpenPath(Utf8ToWide(path));
  }
  driver.AdvanceClock(2000, 100);
  std::printf("%zu documents open\n", OpenDocumentList().size());

  std::vector<double> refresh, idle;
  for (int i = 0; i < 400; ++i) {
    const auto t0 = Clock::now();
    UpdateUI();
    refresh.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  // Nothing to do: the statistics are complete, no refresh is asked for, no file waits.
  for (int i = 0; i < 50; ++i) {
    driver.AdvanceClock(60);
    IdleWork().Run();
  }
  for (int i = 0; i < 2000; ++i) {
    ClearUIUpdateRequest();
    const auto t0 = Clock::now();
    IdleWork().Run();
    idle.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  Print("UpdateUI, 20 documents", refresh);
  Print("idle pass, nothing to do", idle);

  while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
  Application().SetMainForm(nullptr);
  form.reset();
  SysRemoveTree(root);
  return 0;
}
