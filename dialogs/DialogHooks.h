// The dialogs' start-up: installs the hooks through which the layers below the dialogs reach
// them. The program block runs it once; tests that need the hooks run it themselves.
#pragma once

void InstallDialogHooks();
