// Captions of commands from the COMMANDS table, the hot-key text of a command, and the sentence
// that says why a command is unavailable. Definitions: commands/Captions.cpp.
#pragma once

#include <cstdint>

#include "document/CommandLinks.h"
#include "platform/rtl/Types.h"

// Flags: 1 append the hot-key text ("caption (key)"); 2 empty rather than "Unknown command" for
// an id without a caption.
WideString GetCommandCaption(TCommandId id, uint8_t flags = 0);
// The text of the first hot key of the id (some ids show the key of the list box they open).
WideString HotKeyTextOfCommand(TCommandId id);
// The message of the reason the outermost refused enabling query gave.
WideString GetDisabledReasonText();
// The help topic of the command hint now showing; 0 when none shows.
int32_t& HintHelpId();
