/*
 * Answers a wizard call with one line on stderr and a nonzero exit code, whatever the arguments.
 */
#include "setup/StandIns.h"

#include <cstdio>

int RunSetupWizard(int, char**) {
  std::fputs("zex_setup: the installer's wizard is not available in this build; nothing was installed.\n", stderr);
  return kSetupNotBuilt;
}
