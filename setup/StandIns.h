// Stand-ins of the installer for the pieces not built yet.
#pragma once

// The wizard and its install step. The stand-in installs nothing and says so: it returns the
// exit code kSetupNotBuilt.
inline constexpr int kSetupNotBuilt = 5;
int RunSetupWizard(int argc, char** argv);
