// The system's hunspell dictionaries made known to the spell checker. The system keeps them as
// "ll_CC.aff"/"ll_CC.dic" pairs in folders of its own (Debian: /usr/share/hunspell); each scan of
// the dictionaries folder first writes a settings file "ll_CC.qsc" for every language that has a
// pair there and no settings file (".qsc", or "._sc" for one the user disabled or uninstalled) in
// the dictionaries folder. The settings file names the ".dic" by its file name only; fixed
// lexicon names resolve in the dictionaries folder first and then in the system folders
// (ResolveFixedLexicon), so a dictionary of one's own always wins and the system's files are read
// where they are.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Types.h"

// The system folders are SystemDictionaryFolders (language/SpellcheckManager.h).

// Writes the settings files of the system dictionaries not yet known in the dictionaries folder
// (with "/"); returns the paths written. A language takes the pair whose region is the one its
// settings are registered under (fr_FR for French), else the first pair by name. Nothing that
// exists is ever replaced.
std::vector<WideString> ProvisionSystemDictionaries(const WideString& dictionariesFolder);

// Whether a ".aff" file says its words are UTF-8 (its SET line).
bool AffixFileIsUtf8(const WideString& affPath);
