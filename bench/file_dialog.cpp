// The file dialogs' work that grows with what they show: a folder of 20,000 files listed,
// filtered and sorted, and the first preview of the long document saved as RTF in the readable
// and the page layout renderings. Prints figures; never fails.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "controls/AdvCombo.h"
#include "dialogs/FileDialogs.h"
#include "dialogs/Previews.h"
#include "files/DocSave.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormLoading.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/StdControls.h"
#include "tests/support/LongDocument.h"

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }
}  // namespace

int main() {
  THeadlessDriver driver;
  InstallFormLoader();
  RegisterShellControls();
  RegisterFileDialogComponents();
  ResetSettings();
  const std::string dir = "/tmp/zex-bench-files-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  // 20,000 names: a third RTF, in both letter cases, the rest other types.
  for (int i = 0; i < 20000; ++i) {
    const char* ext = i % 3 == 0 ? (i % 2 ? ".rtf" : ".RTF") : (i % 3 == 1 ? ".txt" : ".docx");
    std::ofstream(dir + "/report " + std::to_string((i * 7919) % 20000) + ext);
  }
  for (const char* patterns : {"*.rtf", "*.*"}) {
    for (int round = 0; round < 2; ++round) {
      const auto t0 = Clock::now();
      const size_t n = ListFolder(dir, patterns, false).size();
      printf("A folder of 20,000 files listed, filtered (%s) and sorted, %zu shown (%s): %.1f ms\n", patterns, n,
             round == 0 ? "first" : "again", Ms(t0));
    }
  }
  std::filesystem::remove_all(dir);

  // The long document saved as RTF.
  const std::string rtf = "/tmp/zex-bench-preview-" + std::to_string(getpid()) + ".rtf";
  {
    std::unique_ptr<TDoc> doc = BuildLongDocument(60);
    TDocSavingOptions o;
    o.Format = 0;
    o.Flags = sfCopy;
    doc->SetRangeToMainPart(o.Range);
    doc->FileName = Utf8ToWide(rtf);
    if (doc->WriteFile(o)) {
      printf("The long document could not be saved\n");
      return 0;
    }
  }
  TForm host(nullptr);
  host.SetBounds(0, 0, 600, 600);
  for (uint8_t mode : {1, 2}) {
    GeneralOptions.ODlgData[0] = mode;
    TFilePreviewPanel panel(&host);
    panel.SetParent(&host);
    panel.Arrange({0, 0, 280, 520});
    host.Show();
    const auto t0 = Clock::now();
    panel.UpdatePreview(Utf8ToWide(rtf));
    panel.PaintBox->Update();
    printf("First preview of the long document (%lld KB of RTF), mode %d: %.1f ms\n",
           static_cast<long long>(std::filesystem::file_size(rtf) / 1024), mode, Ms(t0));
    host.Hide();
  }
  std::filesystem::remove(rtf);
  return 0;
}
