/*
 * Gives both stamp files one name; only their folders tell them apart.
 */
#include "shell/InstallStamp.h"

#include "foundation/Paths.h"

WideString InstallerStampPath() { return GetDataFolder(dfkHiddenData) + Utf8ToWide(kInstallStampName); }
WideString UserStampPath() { return GetDataFilePath(Utf8ToWide(kInstallStampName)); }
