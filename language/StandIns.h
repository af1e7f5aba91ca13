// Stand-ins of the language tools: the least behaviour of parts that later work brings (the
// spelling marks of the word at the caret, the AutoCorrect options of a language). Definitions:
// language/StandIns.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/TextPos.h"
#include "platform/rtl/Types.h"

class TDoc;

// ----- The word at the caret ----------------------------------------------------------------------
// Until the spelling marks of paragraphs exist, the look at the word at the caret knows only the
// words it is given: a short built-in list of common misspellings (tests replace it), a word
// written twice in a row, and the languages said to have no checker. Every other word counts as
// correct. Added words, ignored words and AutoCorrect rules are only recorded.
struct TSpellWord {
  TTextPos Pos{INT32_MIN, 0};
  int32_t Length = 0;
  WideString Text;
  int32_t Language = 0;
  bool Misspelled = false;  // doubled words too
  bool Doubled = false;
  bool NoChecker = false;
};
// The spelling manager's caret-word members (TSpellcheckManager derives from it); a plain value,
// so that tests can save and restore it.
class TSpellcheckStandIn {
 public:
  TSpellcheckStandIn();
  // Misspelled words with their suggestions; the language every word is taken to be in (1024:
  // no proofing); the languages without a checker; the user dictionaries' file names.
  std::vector<std::pair<WideString, std::vector<WideString>>> Misspellings;
  int32_t Language = 0x409;
  std::vector<int32_t> LanguagesWithoutChecker;
  std::vector<WideString> UserDictionaries{u"Custom.dic"};
  // The current word and its suggestions (AutoCorrect offers the same ones), as the latest check
  // left them.
  TSpellWord Word;
  std::vector<WideString> Suggestions;
  // What was asked of it: words added to a dictionary (index, word), AutoCorrect rules (language,
  // from, to), the word handed to the dictionary editor.
  std::vector<std::pair<int32_t, WideString>> AddedWords;
  struct TRule {
    int32_t Language;
    WideString From, To;
  };
  std::vector<TRule> AutoCorrectRules;
  WideString EditorWord;
  int32_t EditedDictionary = -1;
  // Times the spelling state of all documents was dropped to be checked anew (ResetAll).
  int32_t Resets = 0;
  // Set while the spell menu with suggestions is open.
  bool SuggestionMenuOpen = false;
  // Examines the word at the caret.
  void CheckWordAtCaret(TDoc& doc);
  // Replaces the current word (selected first) by a text, as one undoable operation.
  void ReplaceWord(TDoc& doc, const WideString& text);
};

// ----- Word completion's collection of typed words ---------------------------------------------------
// Until word completion counts typed words and phrases, a word found correct as typing left it is
// only noted here (the last one handed over and how many were), so that tests see the hand-over;
// nothing is counted.
class TSpellchecker;
struct TTypedWordsStandIn {
  TTextPos Pos{INT32_MIN, 0};
  int32_t Length = 0;
  int32_t Handed = 0;
};
TTypedWordsStandIn& TypedWordsStandIn();
void CollectTypedWords(TDoc& doc, const TTextPos& start, int32_t length, TSpellchecker* dictionary);

// ----- AutoCorrect options of a language ------------------------------------------------------------
// Until the AutoCorrect options are read from the settings, every language has the default flags
// and the lists tests fill.
struct TAutocorrectReplacement {
  WideString Typed, Replacement;
};
struct TAutocorrectLangOptions {
  uint32_t Flags = 0;
  // Bit 2 of Flags: capitals may stand without their accents (French).
  static constexpr uint32_t kUnaccentedCapitals = 4;
  std::vector<WideString> CapSentEx, OtherEx;
  std::vector<TAutocorrectReplacement> RplcTxt;
  // Set when RplcTxt changed; the spellchecker rebuilds its replacement lexicon and clears it.
  bool ReplacementsChanged = true;
};
// The options of a primary language (made on first use, kept for the run).
TAutocorrectLangOptions& AutocorrectLangOptions(int32_t language);
// Forgets every language's options (tests).
void ResetAutocorrectLangOptions();
