// The accept checks of the new-bookmark and rename-clip prompts: each reports its refusal itself.
// Definitions: commands/NameChecks.cpp.
#pragma once

#include "platform/rtl/Types.h"

// A bookmark name for the active document: not empty, not reserved, valid as it stands; a name
// that a bookmark has already is accepted only when the user agrees to replace that bookmark.
bool ValidateBookmarkName(const WideString& name);
// A new name (without extension) for the clip at clipPath: not empty, at most 128 characters,
// no character a file name cannot hold, and no other clip of the current clip folder with that
// name and the clip's extension (compared case-blind).
bool ValidateClipName(const WideString& name, const WideString& clipPath);
