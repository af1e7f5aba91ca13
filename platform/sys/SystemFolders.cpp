#include "platform/sys/SystemFolders.h"

#include <cstdlib>

#ifndef ZEX_SYSTEM_FOLDERS_ROOT
#define ZEX_SYSTEM_FOLDERS_ROOT ""
#endif

const TSystemFolders& SystemFolders() {
  static const TSystemFolders folders = [] {
    std::string root = ZEX_SYSTEM_FOLDERS_ROOT;
    // Test builds only: tests that install for every user run side by side, each (with the
    // programs it starts) in a root of its own.
    if (const char* own = getenv("ZEX_TEST_SYSTEM_ROOT"); own && *own && !root.empty()) root = own;
    return TSystemFolders{root + "/opt", root + "/usr/local/share", root + "/etc/Quorvale"};
  }();
  return folders;
}
