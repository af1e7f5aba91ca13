// The installed dictionaries: the process-wide manager that finds them in the dictionaries folder,
// answers which one serves a language, activates them on demand and disables those that cannot
// start; the spelling generation that tells every paragraph whether its marks are still valid; the
// lexicon files shared between dictionaries; the normalisation of language ids under which
// dictionaries are registered and the table of downloadable dictionaries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/StandIns.h"
#include "document/TextPos.h"
#include "language/Lexicon.h"
#include "language/StandIns.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TDoc;
class TSpellchecker;

// The modes of TSpellcheckManager::CheckDocument.
enum : uint8_t {
  scmInteractive = 0,
  scmBackground = 1,
  scmRange = 2,
  scmNextMisspelling = 3,
  scmNextUnchecked = 4,
  scmReplaceSelection = 5,
};

// The word at (or just before) the caret as CheckWordAtCaret judged it.
struct TMisspeltWordAtCaretPos {
  TFoundWord Word{};  // Length 0: none
  TTextRange Range{};
  TSpellchecker* Spellchecker = nullptr;
  WideString Text;
  WideString PairText;  // a repeated word: the previous word, the spaces, the word
  int32_t Language = 0;
  bool Misspelled = false;
  bool Repeated = false;
  bool NoDictionary = false;
  TStringList Suggestions;
};


// The id under which dictionaries of a language are registered (English and Norwegian, Portuguese
// and Serbian keep a sublanguage, Irish keeps its id, every other language takes sublanguage 1).
int32_t NormalizeSpellLanguage(int32_t language);
// The index of the language in the table of downloadable dictionaries (0..29), -1 when none.
constexpr int kDictionaryCodeCount = 30;
int32_t GetDictionaryCodeIndex(int32_t language);
// The download code ("en_us") and the language id of a table entry.
const char* DictionaryCode(int32_t index);
int32_t DictionaryCodeLanguage(int32_t index);

// The dictionaries folder (with "/"); tests and the provisioning read it from here.
WideString DictionariesFolder();
// The folders of the system's dictionaries (with "/"), where a fixed lexicon name that the
// dictionaries folder lacks is looked for next; tests replace the list.
std::vector<WideString>& SystemDictionaryFolders();
// The full path of a fixed lexicon name: the dictionaries folder's file, else the first system
// folder's that exists, else the dictionaries folder's.
WideString ResolveFixedLexicon(const WideString& name);

// The manager. Its caret-word members (Word, Suggestions, CheckWordAtCaret, ReplaceWord and the
// recorded lists in TSpellcheckStandIn) stand in for the word-at-caret status until the spelling
// marks exist: see language/StandIns.h.
class TSpellcheckManager : public TSpellcheckStandIn {
 public:
  TSpellcheckManager();
  ~TSpellcheckManager();
  TSpellcheckManager(const TSpellcheckManager&) = delete;
  TSpellcheckManager& operator=(const TSpellcheckManager&) = delete;

  // The dictionaries in the order the folder scan met their settings files (owned).
  std::vector<std::unique_ptr<TSpellchecker>> Dictionaries;
  // The lexicon files loaded by the dictionaries, one load per file.
  TSharedLexiconTable SharedLexiconTable;
  // Bit 2: the word last judged had its ligatures expanded; bit 1: the as-you-type checking's.
  uint8_t Flags = 0;

  // Appends one dictionary per settings file of the dictionaries folder whose Language is not 0.
  void ScanDictionaries();
  // Frees every dictionary (each saves what changed) and scans the folder again; every
  // reference to a freed dictionary is dropped and the spelling state is reset.
  void RescanDictionaries();
  // Frees every dictionary (each saves what changed); the list is empty afterwards.
  void FreeDictionaries();
  // Whether a dictionary serves the normalised language (loads the settings of those it passes).
  bool FindSpellchecker(int32_t language);
  // The dictionary of the language, activated with activate (a dictionary that fails is
  // disabled); with queueDownload a language the table can download is queued when none serves it.
  TSpellchecker* GetSpellchecker(int32_t language, bool activate, bool queueDownload);
  // Moves the settings file to "._sc", tells the user (message 1649) and frees the dictionary.
  void DisableDictionary(TSpellchecker* dictionary);
  // Removes the dictionary at the index and its files from the dictionaries folder (never a
  // file outside it, never one another dictionary lists).
  void UninstallDictionary(int32_t index);
  // The languages of the dictionaries (normalised ids, each once, in list order).
  void AddSpellCheckerLanguages(std::vector<int32_t>& languages);
  // Raises the generation, restarts checking in every open document that started and clears every
  // dictionary's caches.
  void ResetAll();
  // Every dictionary started again, then ResetAll and the active document's marks repainted.
  void ReloadAll();

  // ----- Checking documents (language/SpellingPass.cpp) -----
  // When set, every word is checked with this dictionary whatever its language.
  TSpellchecker* ForcedSpellchecker = nullptr;
  // The caret word as CheckWordAtCaret left it.
  TMisspeltWordAtCaretPos CaretWord;
  // Opens the spelling menu at the caret (the document window's; empty: nothing opens).
  std::function<void(TDoc& doc)> ShowSpellingMenu;
  // Checks the document in a mode (scm*); range: scmRange's range (its end offset moves to the
  // widened end with a forced dictionary). True when modes 3 and 4 found a word.
  bool CheckDocument(TDoc& doc, uint8_t mode, TTextRange* range);
  // Fills CaretWord for the document (the context menus' caret-word members of the stand-in base
  // keep their own look until the suggestions are built).
  void CheckCaretWord(TDoc& doc);
  // Flushes the pending word and goes to the next misspelled or unchecked word of the document by
  // its state; true when it found one and opened the spelling menu there.
  bool GoToNextProblem(TDoc& doc);
  // Writes every changed word list and settings file now (the auto-save tick).
  void FlushAll();
  // The index of a dictionary in the list, -1 when it is not there.
  int32_t IndexOf(const TSpellchecker* dictionary) const;
  // Called when the dictionary list was rebuilt, so that holders of dictionary pointers (the caret
  // word, word completion, a forced dictionary, dialogs) drop them.
  std::vector<std::function<void()>> DictionaryListChanged;
};

// The manager; the first call creates it and scans the dictionaries folder.
TSpellcheckManager& SpellcheckManager();
// Frees the manager (program end, tests that change the dictionaries folder); the next call of
// SpellcheckManager makes a new one.
void FreeSpellcheckManager();
// True when the manager exists (code that must not create it at exit asks first).
bool SpellcheckManagerExists();

// The scratch list for suggestions of GetCaseForm and the caret-word status.
TStringList& SharedSuggestionList();

// The languages whose dictionary is missing, queued for download, with the next index to handle
// (GetSpellchecker queues; the download in language/DictionaryDownload.h handles the queue).
struct TDictionaryDownloadQueue {
  std::vector<int32_t> Languages;
  int32_t Next = 0;
};
TDictionaryDownloadQueue& DictionaryDownloadQueue();
