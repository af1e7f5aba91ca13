// Stand-ins of the shell: the command layer's menu refresh, the hot-key manager, the spell
// checker, the find window and the Control Boards' refresh as far as the main window calls them.
// Definitions: shell/StandIns.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"
#include "platform/ui/Controls.h"

class TDoc;
class TMenuItem;
class TPopupMenu;

// ----- The bars ---------------------------------------------------------------------------------

// ----- The command layer --------------------------------------------------------------------------

// The command layer's state flags (CommandStateFlags) under the names the shell code uses: 0x20
// the favourites folder is read again before the Favorites menu is next built, 0x4000 a long
// operation runs, 0x8000 the user asked to cancel it.
uint32_t& CommandStateWord();
constexpr uint32_t kStateReadFavorites = 0x20;
constexpr uint32_t kStateLongOperation = 0x4000;
constexpr uint32_t kStateCancel = 0x8000;
// The same flags (bit 0: the clipboard changed and is to be examined again).
uint32_t& CommandClipboardFlags();



// ----- Floating windows ---------------------------------------------------------------------------

// The Writing Target dialog; until the dialogs subsystem builds it, nothing opens and false says so.
bool ShowWritingTargetDialog();
