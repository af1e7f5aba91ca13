// The clipboard's working folder, where a copy as a web page is written.
#pragma once

#include "platform/rtl/Types.h"

// The clipboard's working folder (the clipboard code owns the real one): a folder "~QvlClip" in
// the private temporary folder, emptied and made anew for each copy; its path with "/". Raises
// EFCreateError when it cannot be made.
WideString ResetClipboardWorkingFolder();
