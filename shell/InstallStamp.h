// The install time stamp: the installer leaves one in the common "Hidden" data folder, and each
// user's data folder keeps a copy of the one it has caught up with. The file holds the time as
// the 8 bytes of a floating-point date and time (little-endian); anything after them is ignored.
#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Types.h"

// The file name of the stamp, in either folder.
extern const char16_t* const kInstallStampName;

// The stamp in the file, 0 when the file is missing, unreadable or shorter than 8 bytes.
TDateTime ReadInstallStamp(const WideString& path);
// Writes the stamp as a whole new file; false when it could not be written.
bool WriteInstallStamp(const WideString& path, TDateTime stamp);

// The installer's stamp (the common "Hidden" folder) and this user's copy (the user data folder).
WideString InstallerStampPath();
WideString UserStampPath();
