// One installed dictionary: its settings file, its engine (own lexicons or the hunspell engine),
// its lexicons in search order, the lexicons it builds in memory (ignored words, AutoCorrect
// exceptions and replacements, change-all words) and its caches; the judgement of one word with
// the lookup rules beneath it (letter case, forbidden words, Roman numerals, clitic endings,
// multi-word entries); the user commands that change a dictionary; and the small text functions
// that the other language tools share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/TextPos.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TDoc;
class TPar;
class TSpellcheckLexicon;

// The judgement of a word.
enum : uint8_t {
  sjCorrect = 0,
  sjReplaced = 1,  // the word has a set replacement (change-all or a lexicon entry)
  sjMisspelled = 2,
};

// The bits of the spelling options (GeneralOptions.SCFlags) read by the judgement.
enum : uint32_t {
  scfIgnoreCapitalised = 1,   // first letter upper case
  scfIgnoreUpperCase = 2,     // all upper case
  scfIgnoreWithDigits = 4,    // holds a digit
  scfIgnoreMixedCase = 8,     // mixed case
  scfCaseMustFit = 0x20,      // the letter case must fit the dictionary entry
};

// Lookup modes.
enum : uint32_t {
  lmCollect = 1,   // collect spellings into the suggestion list
  lmPattern = 2,   // the word is a one-wildcard pattern (U+0001)
  lmCountUse = 4,  // count found words for word completion
};

// Kinds of AddLexiconFile.
enum : int32_t { lkFixed = 0, lkEditable = 1, lkNewEditable = 2 };

class TSpellchecker {
 public:
  // Nothing is read yet: Load reads the settings file.
  explicit TSpellchecker(const WideString& settingsPath);
  // Deactivates, saves the settings when they changed and frees what it owns.
  ~TSpellchecker();
  TSpellchecker(const TSpellchecker&) = delete;
  TSpellchecker& operator=(const TSpellchecker&) = delete;

  // ----- Settings file -------------------------------------------------------------------------
  // Reads the settings file; a file that cannot be read leaves the dictionary not loaded.
  void Load();
  // Writes the settings file when the settings changed (values equal to the defaults left out).
  void SaveSettings();
  // Writes every changed editable lexicon and the settings now (the auto-save tick).
  void Flush();
  // Forgets unsaved changes of the settings and of the word lists only this dictionary uses (its
  // files were removed).
  void DiscardChanges();

  // ----- Activation ------------------------------------------------------------------------------
  // Loads the settings when needed, starts the engine and loads the lexicons; Active tells
  // whether it can judge words afterwards.
  void Activate();
  void Deactivate();
  // Deactivates and activates again, keeping the ignored words.
  void Reactivate();
  // Empties the correct-word cache and the hyphenated-word caches.
  void ClearCaches();

  // ----- Lexicon files ---------------------------------------------------------------------------
  // Loads (or takes from the shared table) the lexicon of an entry of FixedLexiconFiles or
  // EditableLexiconFiles, appends it to the search order and makes it the entry's object.
  void LoadLexicon(TStringList& files, int32_t index, bool editable);
  // Removes a lexicon from the search order and drops one use of it (the last use saves and
  // frees it); a lexicon without a path is freed at once.
  void ReleaseLexicon(TSpellcheckLexicon* lexicon);
  // kind lkFixed, lkEditable or lkNewEditable (an empty file is made when none exists).
  void AddLexiconFile(const WideString& path, int32_t kind);
  void RemoveLexiconFile(int32_t index, bool editable);
  // Raises PhraseLength to the number of spaces of a multi-word entry (at most 11).
  void UpdatePhraseLength(const WideString& entry);

  // ----- Judgement -----------------------------------------------------------------------------
  // The public judgement: apostrophes and ligatures normalised, the caches and the ignore options
  // of GeneralOptions.SCFlags, clitic endings. location: where the word stands (nullptr: nowhere).
  uint8_t CheckWord(const WideString& word, const TTextPos* location, bool useCache, TStringList* suggestions,
                    int32_t language);
  // The judgement without ignore options or caches; suggestions for a misspelled word are the
  // engine's.
  uint8_t CheckAndSuggest(const WideString& word, const TTextPos* location, TStringList* suggestions, int32_t language);
  // The word, then its Swiss sharp-s, accented-capitals and Mc/Mac forms.
  bool CheckWordForms(const WideString& word, int32_t language, uint32_t mode, TStringList* suggestions);
  // The word in the lexicons of the search order (mode: lm* bits).
  bool Lookup(const WideString& word, uint32_t mode, TStringList* suggestions);
  // Multi-word entries around the word at a location, and the English "(s)" suffix.
  uint8_t CheckPhrase(TDoc& doc, const TTextPos& location, int32_t language, TStringList* suggestions,
                      const WideString& word);
  // The word in the letter case the dictionary gives it.
  WideString GetCaseForm(const WideString& word);

  // ----- User commands -------------------------------------------------------------------------
  void IgnoreAll(const WideString& word);
  // index: an editable lexicon, -1 to make the first user dictionary. False when cancelled.
  bool AddToDictionary(const WideString& word, int32_t index);
  void EditDictionary(int32_t index);

  // ----- Code page -------------------------------------------------------------------------------
  std::string ToDictionaryCodePage(WideStringView text) const;
  WideString FromDictionaryCodePage(std::string_view text) const;
  // The text as the hunspell engine takes it (UTF-8, or the code page with UTF off).
  std::string ToEngine(WideStringView text) const;
  WideString FromEngine(std::string_view text) const;

  // ----- State ---------------------------------------------------------------------------------
  int32_t PhraseLength = 3;
  bool UTF = true;
  int32_t CodePage = 1252;
  // The code page words go to the hunspell engine in when UTF is off (its affix file's SET).
  int32_t EngineCodePage = 28591;
  WideString SettingsFile;
  bool Loaded = false;
  bool Active = false;
  bool SettingsChanged = false;
  bool Hunspell = false;
  int32_t Language = 0;
  void* HunspellHandle = nullptr;
  // Objects: the entry's TSpellcheckLexicon (0 when none is loaded).
  TStringList FixedLexiconFiles, EditableLexiconFiles;
  // The search order (not owned: shared lexicons belong to the manager's table, path-less ones
  // to this dictionary).
  std::vector<TSpellcheckLexicon*> Lexicons;
  TSpellcheckLexicon* IgnoreAllLexicon = nullptr;
  TSpellcheckLexicon* AutocorrectExceptionLexicon = nullptr;
  TSpellcheckLexicon* AutocorrectReplacementLexicon = nullptr;
  TSpellcheckLexicon* ChangeAllLexicon = nullptr;
  int32_t ChosenUserDictionary = -1;
  // Words judged correct since the caches were last cleared, compared by code units; a hash set,
  // since a sorted list would move half its items for every new word of a long text.
  std::unordered_set<WideString> CorrectWordCache;
  TStringList HyphenatedWholeCache, HyphenatedSplitCache;
  bool ZozozErizCollectsWords = true;
  WideString CacheFile;
  TStringList CheckedWords, TypedWords;
  TStringList FrequentWords;
  TStringList NonStandaloneEndings;
  TStringList CaseFormCache;
  int32_t CaseFormGeneration = 0;
  TStringList SingularHarbingers, PluralHarbingers;

 private:
  // The path-less lexicons this dictionary made (in-memory lists, a user list kept empty after its
  // file failed to load).
  std::vector<std::unique_ptr<TSpellcheckLexicon>> owned_;
  TSpellcheckLexicon* NewOwnedLexicon(bool caseSensitive);
  void FreeOwnedLexicon(TSpellcheckLexicon* lexicon);
  void RebuildAutocorrectReplacements(int32_t language);
  void AddAutocorrectExceptionWords();
  bool LookupIn(TSpellcheckLexicon& lexicon, const WideString& word, uint32_t mode, TStringList* suggestions);
  void Suggest(const WideString& word, TStringList& suggestions);
  uint8_t CheckPhraseInner(TDoc& doc, const TTextPos& location, int32_t language, TStringList* suggestions,
                           const WideString& word);
};

// The dialogs the dictionary commands open; unset, they answer Cancel (the dialogs fill them).
struct TSpellcheckDialogs {
  // The letter-case dialog of a word to add in a language: may change the word; false when
  // cancelled.
  std::function<bool(WideString& word, int32_t language)> AdjustWordCase;
  // The string-list editor on a word list with a caption; false when cancelled.
  std::function<bool(TStringList& words, const WideString& caption)> EditWordList;
  // Repaints the spelling marks of the active document.
  std::function<void()> RepaintSpellMarks;
};
TSpellcheckDialogs& SpellcheckDialogs();

// ----- Small text functions shared by the language tools ------------------------------------------
// U+0027, U+0060, U+00B4, U+2018, U+2019.
bool IsApostrophe(WideChar c);
// An apostrophe becomes U+0027, any other quote character U+0022.
WideChar NormalizeQuoteChar(WideChar c);
WideString NormalizeQuotes(WideStringView text);
// Non-breaking hyphens (code 12) become "-" and apostrophes U+0027; returns the leftmost
// apostrophe as it stood (U+0027 when none).
WideChar NormalizeApostrophes(WideString& word);
// The form a word is stored in a lexicon; strip removes English and Dutch clitic endings.
void NormalizeWordForLexicon(WideString& word, int32_t language, bool strip);
// 0 all lower case, 1 capitalised, 2 mixed, 3 all upper case.
int32_t GetCaseClass(WideStringView word);
// Whether a typed word fits the letter case of a lexicon entry.
bool IsCaseCompatible(WideStringView typed, WideStringView entry);
// Some piece between spaces, apostrophes and hyphens holds both cases and begins with a lower-case
// letter or holds two capitals.
bool IsMixedCase(WideStringView word);
// The number of upper-case letters.
int32_t CountCapitals(WideStringView word);
// Every character is "-", "." or a digit, or (withDigits) at least one is a digit.
bool IsNumberLike(WideStringView word, bool withDigits);
// The two words are the same, in one paragraph, with only spaces between; out: the doubled text.
bool IsRepeatedWord(TDoc& doc, const TTextPos& earlier, const TTextPos& later, const WideString& earlierWord,
                    const WideString& laterWord, WideString& out);
// An English "s"/"es" or French "e"/"s" in parentheses right after a word.
bool IsParenthesizedSuffix(TPar& par, const TTextPos& location, const WideString& word, int32_t language);
