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
  // The spelling dialog asks to be run once more (its run-again bit).
  bool RunAgain = false;
};
TProofingHost& ProofingHost();

// 816 adds the current word to the custom dictionary, 817 opens the dictionary editor on it;
// without a custom dictionary the user is first offered one.
void EditSpellDictionary(TCommandId id);
// The spelling dialog started from the current checker's word.
void SpellcheckDialogFromWord();
