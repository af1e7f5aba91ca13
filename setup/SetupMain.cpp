// zex_setup: installs zex and its data files from the payload it carries.
#include <cstdio>

#include "setup/SetupPayload.h"
#include "setup/StandIns.h"

namespace {

// A damaged payload or string table installs nothing.
constexpr int kExitDamagedPayload = 4;

}  // namespace

int main(int argc, char** argv) {
  if (!LoadSetupStrings()) {
    std::fputs("zex_setup: the installer's string table is damaged; nothing was installed.\n", stderr);
    return kExitDamagedPayload;
  }
  if (!LoadSetupPayload()) {
    std::fputs("zex_setup: the installer's payload is damaged; nothing was installed.\n", stderr);
    return kExitDamagedPayload;
  }
  return RunSetupWizard(argc, argv);
}
