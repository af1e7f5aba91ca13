// The install time stamp: the installer leaves one in the common "Hidden" data folder, and each
// user's data folder keeps a copy of the one it has caught up with. The file and its reading and
// writing are the installer's too: platform/sys/InstallRecords.h.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"
#include "platform/sys/InstallRecords.h"

inline TDateTime ReadInstallStamp(const WideString& path) { return ReadInstallStamp(WideToUtf8(path)); }
inline bool WriteInstallStamp(const WideString& path, TDateTime stamp) {
  return WriteInstallStamp(WideToUtf8(path), stamp);
}

// The installer's stamp (the common "Hidden" folder) and this user's copy (the user data folder).
WideString InstallerStampPath();
WideString UserStampPath();
