// The insert, page, window and browse ids of the edit group that need the layout or a dialog.
// Definitions: commands/InsertBrowseCommands.cpp.
#pragma once

#include <cstdint>

#include "document/CommandLinks.h"

class TDoc;
class TFloatingToolbar;

// Runs 3580, 3590, 3595, 3605, 3620, 3630, 3805, 4040, 4220, 4227 or 4500; false for any other id.
bool ExecuteInsertBrowseCommand(TDoc& d, TCommandId id);

// Browses to the next or previous graphic (kind 1) or page (4), or presses the overused-words
// window's button (10 repetitions, 11 overlong sentences). False for other kinds, or when there
// is nothing in that direction.
bool BrowseByKind(TDoc& d, int32_t kind, bool forward);

// The browse-object tool window of 4227 (none before its first use), and hiding it once a kind
// of object was chosen.
TFloatingToolbar* BrowseObjectWindow();
void HideBrowseObjectWindow();
