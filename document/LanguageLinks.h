// The language tools as the layers below them ask about them. The document model, layout and
// files want to know which languages have a spell checker, but the language tools sit above them:
// they fill this table when the program starts (language/LanguageHooks.h). Until then, and in
// programs that never install it, no language has a spell checker.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class TList;

struct TLanguageLinks {
  // Whether an installed dictionary serves the language (its settings are read, nothing starts).
  std::function<bool(int32_t language)> SpellCheckerExists;
  // The languages of the installed dictionaries, each once.
  std::function<void(std::vector<int32_t>& languages)> SpellCheckerLanguages;
};
TLanguageLinks& LanguageLinks();

bool SpellCheckerExists(int32_t language);
// Adds the language ids of the installed spell checkers to the list (those not in it yet).
void AddSpellCheckerLanguages(TList& languages);
