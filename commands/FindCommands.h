// Find and replace from the edit group (3640-3682, 3680, 3700, 5250) on the stored search: the
// newest entries of the find window's histories are the texts to find and to put, its option
// byte (ConfigLinks().FindTextFlags) the options, FindFormat and ReplaceFormat
// (panels/SearchEngine.h) the formats. So F3, Shift+F5 and the replace keys work without the window.
// Definitions: commands/FindCommands.cpp.
#pragma once

#include <cstdint>

#include "document/CommandLinks.h"

class TDoc;

// The bits of the option byte.
constexpr uint8_t kFindExactMatch = 1;
constexpr uint8_t kFindWholeWords = 2;
constexpr uint8_t kFindBackward = 4;
constexpr uint8_t kFindWildcards = 8;

// The find actions: 0 find next, 1 replace the match that is selected and find the next one,
// 2 repeat the last action, 3 replace all, 4 find and select all. Without a text to find, 0
// opens the find window on its Find page and 1 and 3 on its Replace page.
void RunFindCommand(TDoc& d, int action);

// Replace All from the caret without questions or messages (a batch's step): the number of
// replacements; cancelled when Esc stopped it.
int32_t ReplaceAllSilently(TDoc& d, bool& cancelled);

// Runs one of the ids above; false for any other id.
bool ExecuteFindCommand(TDoc& d, TCommandId id);

// One find-next in a direction, the direction option left as it was (browsing by Find). False
// when there is no text to find.
bool FindNextInDirection(TDoc& d, bool forward);
