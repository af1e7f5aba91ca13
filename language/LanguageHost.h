// What the language tools ask of the layers above them: the dialogs of a dictionary (the letter
// case of a word to add, the editor of a word list, the choice of a language) and the Esc hot key
// of long analyses. The dialogs, the command layer and the shell fill this table when they start;
// until a dialog exists it answers Cancel, and the hot key is left alone.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

struct TLanguageHost {
  // The letter-case choice for a word about to be added to a user dictionary: true with the word
  // as chosen, false when cancelled.
  std::function<bool(WideString& word, int32_t language)> AdjustWordCase;
  // The editor of a word list under a caption: true on OK with the edited lines.
  std::function<bool(const WideString& caption, std::vector<WideString>& lines)> EditWordList;
  // The language-choice dialog: true with the language chosen.
  std::function<bool(int32_t& language, uint32_t flags)> ChooseLanguage;
  // The global Esc hot key that stops a long analysis, on and off.
  std::function<void(bool on)> SetEscHotKey;
};
TLanguageHost& LanguageHost();

// The entries, each answering Cancel (false) while its owner has not filled it.
bool ExecuteAdjustWordCase(WideString& word, int32_t language);
bool ExecuteEditWordList(const WideString& caption, std::vector<WideString>& lines);
bool ExecuteChooseLanguage(int32_t& language, uint32_t flags);
void SetLanguageEscHotKey(bool on);
