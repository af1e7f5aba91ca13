// zex_setup: installs zex and its data files from the payload it carries.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/gtk/GtkHost.h"
#include "platform/ui/FileDialogs.h"
#include "setup/SetupPayload.h"
#include "setup/SetupWizard.h"

int main(int argc, char** argv) {
  if (!LoadSetupStrings()) {
    std::fputs("zex_setup: the installer's string table is damaged; nothing was installed.\n", stderr);
    return kSetupExitDamaged;
  }
  if (!LoadSetupPayload()) {
    std::fputs("zex_setup: the installer's payload is damaged; nothing was installed.\n", stderr);
    return kSetupExitDamaged;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A silent install needs no display; the wizard needs the desktop's.
  std::unique_ptr<TGtkHost> host;
  if (!ParseSetupCommandLine(args).Silent) host = TGtkHost::Create();
  if (host)
    FolderPickerHook = [h = host.get()](const std::string& caption, std::string& folder) {
      return h->PickFolder(caption, folder);
    };
  const int code = RunSetupWizard(args, host != nullptr);
  FolderPickerHook = nullptr;
  return code;
}
