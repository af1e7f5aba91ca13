#include "platform/sys/SystemFolders.h"

#ifndef ZEX_SYSTEM_FOLDERS_ROOT
#define ZEX_SYSTEM_FOLDERS_ROOT ""
#endif

const TSystemFolders& SystemFolders() {
  static const TSystemFolders folders = [] {
    const std::string root = ZEX_SYSTEM_FOLDERS_ROOT;
    return TSystemFolders{root + "/opt", root + "/usr/local/share", root + "/etc/Quorvale"};
  }();
  return folders;
}
