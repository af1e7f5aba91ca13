// What the language tools ask of the layers above them beyond a dictionary's own dialogs (those
// are TSpellcheckDialogs, language/Spellchecker.h): the choice of a language and the Esc hot key
// of long analyses. The dialogs, the command layer and the shell fill this table when they start;
// until a dialog exists it answers Cancel, and the hot key is left alone.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/Types.h"

struct TLanguageHost {
  // The language-choice dialog: true with the language chosen.
  std::function<bool(int32_t& language, uint32_t flags)> ChooseLanguage;
  // The global Esc hot key that stops a long analysis, on and off.
  std::function<void(bool on)> SetEscHotKey;
};
TLanguageHost& LanguageHost();

// The entries: Cancel (false) and nothing while their owner has not filled them.
bool ExecuteChooseLanguage(int32_t& language, uint32_t flags);
void SetLanguageEscHotKey(bool on);
