// The settings, tool and proofing ids of the file group (600-899): the settings and tool dialogs,
// the spelling and hyphenation switches and the mouse tools. SetMouseTool and
// ApplyMouseToolToSelection are declared in commands/FileCommands.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "document/CommandLinks.h"
#include "document/TextPos.h"
#include "platform/rtl/Types.h"

class TDoc;

// Runs one id of 600-899; false when the command ends without the interface refresh (a question
// answered No that changed nothing).
bool ExecuteToolCommand(TCommandId id);

// The spellchecker data of the word last marked or offered (the "current checker"), and what the
// proofing commands ask of the spellchecker. Until the spellchecker exists its owner installs
// nothing: an empty member means no checker, no custom dictionary, and actions that do nothing.
struct TCurrentChecker {
  WideString Word;
  WideString MarkedAs;  // the spelling the checker marked the word through; empty: the word itself
  TTextRange Range{};   // the word's range in the active document
  int32_t Language = 0;
};
// A spellchecker's Zozoz Eriz list: typed words and phrases with their use counters.
struct TZozozErizEntry {
  WideString Text;
  int32_t Uses = 0;
};
struct TZozozErizList {
  std::vector<TZozozErizEntry> Entries;
  uint8_t Option = 0;  // the checker's own Zozoz Eriz option byte
  bool Modified = false;
  // The entry's index ignoring case; -1 when the list lacks it.
  int32_t Find(const WideString& text) const;
};
struct TProofingHost {
  std::function<bool(TCurrentChecker& out)> CurrentChecker;
  std::function<void(int32_t language)> QueueDictionaryDownload;
  std::function<void(int32_t language, const WideString& word)> IgnoreWord;
  std::function<void(int32_t language)> ClearIgnoredWords;  // also resets every spelling mark
  std::function<bool(int32_t language)> HasIgnoredWords;
  std::function<bool(int32_t language)> HasCustomDictionary;
  std::function<bool(int32_t language)> CreateCustomDictionary;
  std::function<void(int32_t language, const WideString& word)> AddToCustomDictionary;
  std::function<void(int32_t language, const WideString& word)> EditCustomDictionary;
  std::function<void(int32_t language, const WideString& word)> AutocorrectOptions;
  // The Zozoz Eriz list of the language's spellchecker, loaded on demand; null: no spellchecker.
  std::function<TZozozErizList*(int32_t language)> ZozozErizList;
  // The spellchecker's morphology: whether it knows the lowercase word, and the word's forms.
  std::function<bool(int32_t language, const WideString& lower, std::vector<WideString>& forms)> Morphology;
  // The list editor on the Zozoz Eriz list with its options panel; true on OK.
  std::function<bool(TZozozErizList& list, const WideString& caption, const WideString& label)> EditZozozErizList;
  // The spellchecker's word at the caret; false when it finds none.
  std::function<bool(TDoc& doc, TTextRange& word)> WordAtCaret;
  // The thesaurus dialog: the replacement the user chose, empty for none.
  std::function<WideString(const WideString& word, int32_t language)> Thesaurus;
  // The hyphenation dialog on a copy of the document's record: 0 apply the settings,
  // 1 hyphenate now, anything else cancelled.
  std::function<int32_t(uint32_t (&options)[3], int32_t language)> Hyphenation;
  std::function<void(TDoc& doc, const uint32_t (&options)[3])> HyphenateNow;
  // The next-misspelling request that the idle pass serves (the shell's flag); unset: no idle
  // pass to serve it, and "Show next misspelling" does nothing.
  std::function<bool&()> NextMisspellingRequest;
  // The spelling dialog asks to be run once more (its run-again bit).
  bool RunAgain = false;
};
TProofingHost& ProofingHost();

// The AutoCorrect list options (861 user-added items first, 862 user-added items in bold, 865 the
// spelling dialog's "Change All" adds AutoCorrect items) and the bulleted-list triggers
// (1601-1605): ToggleAutocorrectOption flips the setting, AutocorrectOptionState reads it (0 or
// 1; -1 for any other id).
bool ToggleAutocorrectOption(TCommandId id);
int32_t AutocorrectOptionState(TCommandId id);

// 816 adds the current word to the custom dictionary, 817 opens the dictionary editor on it;
// without a custom dictionary the user is first offered one.
void EditSpellDictionary(TCommandId id);
// The spelling dialog started from the current checker's word.
void SpellcheckDialogFromWord();
// The Zozoz Eriz list editor for the language at the caret.
void EditZozozErizList();
// Adds the selected texts to the Zozoz Eriz list of the caret's language.
void AddToZozozEriz();
// The thesaurus for the selected word or the word at the caret; the chosen replacement takes
// the word's casing and replaces it.
void ShowThesaurusForSelection();
