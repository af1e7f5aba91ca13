// The accept check of the rename-clip prompt: it reports its refusal itself (the bookmark names'
// check is the Bookmarks panel's, panels/BookmarkPanels.h).
// Definitions: commands/NameChecks.cpp.
#pragma once

#include "platform/rtl/Types.h"

// A new name (without extension) for the clip at clipPath: not empty, at most 128 characters,
// no character a file name cannot hold, and no other clip of the current clip folder with that
// name and the clip's extension (compared case-blind).
bool ValidateClipName(const WideString& name, const WideString& clipPath);
