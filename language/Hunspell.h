// The hunspell engine: a thin binding over the library linked at build time. Paths and words go to
// it as 8-bit strings (UTF-8, or the dictionary's code page when its affix file says so).
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TSpellchecker;

// A handle of the engine over an affix and a dictionary file, nullptr when either cannot be read.
void* HunspellInitialize(const std::string& affixPath, const std::string& dictionaryPath);
void HunspellUninitialize(void* handle);
bool HunspellSpellRaw(void* handle, const std::string& word);
// The engine's suggestions, in its order.
std::vector<std::string> HunspellSuggestRaw(void* handle, const std::string& word);

// Starts the engine of a hunspell dictionary (exactly one fixed lexicon, the ".dic" file, beside
// its ".aff"); false when it cannot.
bool HunspellActivate(TSpellchecker& dictionary);
void HunspellDeactivate(TSpellchecker& dictionary);
// The engine's judgement of a word.
bool HunspellSpell(const TSpellchecker& dictionary, WideStringView word);
// Appends the engine's suggestions to the list.
void HunspellSuggest(const TSpellchecker& dictionary, WideStringView word, TStringList& suggestions);
