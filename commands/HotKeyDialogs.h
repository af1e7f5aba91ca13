// The shortcut dialogs: the Hot Keys dialog (the keys of commands, fonts, sizes and colours by
// category), the list of every assigned key, the list of free keys to choose from, and the key
// of a symbol or a Format Palette entry. A key given to one owner is taken from its old owner
// only after the user agreed.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/HotKeys.h"
#include "platform/rtl/Types.h"

// The free keys (with chords or without) to pick from; true on OK with the key.
bool ChooseHotKey(THotKeyCode& key, bool withChords);
// The key of something named (a symbol, a palette entry): true on OK with the box's key (0 for
// none). A reserved key is refused, and a key another owner has is taken from it when the user
// agrees.
bool ExecuteHotKeyForm(THotKeyCode& key, const WideString& name, bool allowChords);

// The owner a key now has (a command, a font, size or colour line, a Format Palette entry, a
// symbol line), asked about before the key goes to receiver: true when the key is free or was
// taken from its owner after Yes; false after No.
bool TakeKeyFromOwner(THotKeyCode key, const WideString& receiver);

// One line of the list of assigned keys: the key's text, a TAB and what the key runs; made by the
// user (bold in the list) or a default one.
struct TAssignedHotKeyLine {
  WideString Text;
  bool UserMade = false;
};
// Every key in use (commands by category, fonts, sizes and colours, symbols, Format Palette
// entries), each line once, sorted by text.
std::vector<TAssignedHotKeyLine> AssignedHotKeyLines();
// The lines as plain text, one per line, for the clipboard.
WideString AssignedHotKeysText(const std::vector<TAssignedHotKeyLine>& lines);
// The dialog of the assigned keys, with the button that copies them as text.
void ShowAssignedHotKeys();
// The Hot Keys dialog: Cancel gives the commands and the font, size and colour lines their keys
// back (the symbol lines and palette keys changed meanwhile stay as they are).
void ShowHotKeysDialog();
