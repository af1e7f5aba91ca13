// Captions of commands from the COMMANDS table, the hot-key text of a command, and the sentence
// that says why a command is unavailable. Definitions: commands/Captions.cpp.
#pragma once

#include <cstdint>
#include <vector>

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

// The rich hint of a command: its caption and key in bold, what it does, what it would act on, a
// mixed-state note, why it is unavailable and where help is ("^p" paragraph, "^b"/"^d" bold on
// and off; "^C", "^D", "^A" are left to the hint window). Sets HintHelpId.
WideString GetCommandHint(TCommandId id);
// The short caption of a clipboard item of the document window's pop-up menus.
WideString ClipboardCommandCaption(TCommandId id);
// The paste command a pop-up menu offers (3360, or one of the table pastes 3381-3383).
TCommandId TablePasteCommand();
// The caption of a hot key that carries a value: kind 0 a font name, 1 a size in points, 2 a font
// colour, 3 a highlight colour (the colour as 0x00BBGGRR, or the automatic colour).
struct TValueCommand {
  WideString Name;    // kind 0
  WideString Size;    // kind 1, as shown
  int32_t Color = 0;  // kinds 2 and 3
};
WideString ValueCommandCaption(uint8_t kind, const TValueCommand& value);

// The command categories the hot-key and toolbar dialogs list: 32 entries of ids.
constexpr int kCommandCategoryCount = 32;
const std::vector<TCommandId>& CommandCategory(int entry);
// Adds the caption of each id of the categories whose bit is set (in entry order) that the list
// does not yet hold, with the id as the object.
class TStringList;
void AddCategoryCommands(TStringList& list, uint32_t categories);
// The position (0-31) of a category number (1-32) in the order the customising dialog shows them;
// 255 when it has none.
uint8_t CategoryPosition(uint8_t category);
