// Removing an installed copy: what its install log names, its shared data, its records file and
// its desktop entries. The uninstall runs as the user who starts it and removes only what belongs
// to the installation.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

// The folder an installation lives in (with "/"): the parent of a program folder named "bin",
// else the program folder itself.
WideString InstallFolderOf(const WideString& programFolder);

// What the uninstall asks of the rest of the program; unset entries take the program's own.
struct TUninstallServices {
  std::function<bool()> OtherCopyRunning;                         // a running copy answers
  std::function<void(const std::string& dataHome)> UnregisterFileTypes;
  std::function<bool(const std::string& folder)> FolderWritable;  // this user may remove entries in it
};
TUninstallServices& UninstallServices();

// The whole uninstall: asks first, says what it did at the end.
void UninstallProgram();
