// Entry point of zex. "--help" and "--version" answer on standard output before anything else;
// every other run goes through the program block. With a display it runs on the GTK host; without
// one only the runs that need no window (printing with nothing to ask) can do their work.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ConfigMan.h"
#include "foundation/ShellHelpers.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/rtl/Threads.h"
#include "platform/sys/EndingSignals.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/FileDialogs.h"
#include "shell/Instance.h"
#include "shell/ProgramBlock.h"

namespace {

constexpr char kUsage[] =
    "Usage: zex [switches] [files]\n"
    "\n"
    "Opens the files named (or prints them with -p or -pt).\n"
    "\n"
    "  -p            print the files named, then end\n"
    "  -pt FILE NAME print FILE on the printer NAME (a printer, \"Print to PDF\", or an\n"
    "                ipp:// or ipps:// address), then end\n"
    "  -npd          print without showing the print dialog\n"
    "  -n            start without a new empty document\n"
    "  -r            start with the window restored\n"
    "  -m            start with the window maximised\n"
    "  -dls          do not read the settings file\n"
    "  -dss          never write the settings file\n"
    "  -fs           start in the full-screen view\n"
    "  -ui           uninstall\n"
    "  -sfn FILE     use FILE as the settings file\n"
    "  -uilp CODE    use the interface language CODE from now on\n"
    "  --            the arguments that follow are files, also when they begin with \"-\"\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

// The version as its dotted text ("5.0.2.3" for 50002003).
std::string VersionText() {
  const int32_t v = kProgramVersion;
  return std::to_string(v / 10000000) + "." + std::to_string(v / 100000 % 100) + "." +
         std::to_string(v / 1000 % 100) + "." + std::to_string(v % 1000);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  for (size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (args[i] == "--version") {
      std::printf("zex %s\n", VersionText().c_str());
      return 0;
    }
  }
  // First, so that an ending signal from now on waits on the descriptor.
  CatchEndingSignals();
  SetMainThread();
  // Before the display's start-up takes it out of the environment.
  RememberActivationToken();
  std::unique_ptr<TGtkHost> host = TGtkHost::Create();
  if (host) {
    FolderPickerHook = [h = host.get()](const std::string& caption, std::string& folder) {
      return h->PickFolder(caption, folder);
    };
    // The desktop's chooser is the classic road behind the program's own dialog.
    SetSystemFileDialogHook([h = host.get()](TFileDialogRequest& request) { return h->RunFileDialog(request); });
    SetColorDialogHook([h = host.get()](TColorDialogRequest& request) { return h->RunColorDialog(request); });
  } else {
    // Nothing would read the descriptor: an ending signal ends the run at once.
    ReleaseEndingSignals();
  }
  int status;
  {
    TProgramBlock block(args);
    status = block.Run();
  }
  if (host) {
    FolderPickerHook = nullptr;
    SetSystemFileDialogHook(nullptr);
    SetColorDialogHook(nullptr);
  }
  return status;
}
