/*
 * Fills global link tables with small functions, so that document, settings, message-box and
 * command code can reach the dictionaries through them. None of the functions captures anything:
 * each looks up the spellcheck manager or the active document when it is called, so a change of
 * document or dictionary needs no new installation. Functions that depend on a dictionary or
 * document do nothing or answer false when there is none. The idle step and the removal of a
 * language's dictionaries work on the same manager directly.
 */
#include "shell/LanguageHooks.h"

#include <algorithm>

#include "commands/HotKeys.h"
#include "commands/ToolCommands.h"
#include "document/Document.h"
#include "document/LanguageLinks.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigLinks.h"
#include "foundation/MessageBoxLinks.h"
#include "language/DictionaryDownload.h"
#include "language/LanguageHost.h"
#include "language/Lexicon.h"
#include "language/SpellcheckManager.h"
#include "language/SpellingPass.h"
#include "language/WordForCheck.h"
#include "language/Spellchecker.h"
#include "shell/ProgramBlock.h"

namespace {

// The dictionary that serves the language, ready to judge words; nullptr when none can.
TSpellchecker* ActiveChecker(int32_t language) { return SpellcheckManager().GetSpellchecker(language, true, false); }

}  // namespace

void UninstallDictionariesOf(int32_t language) {
  TSpellcheckManager& manager = SpellcheckManager();
  const int32_t n = NormalizeSpellLanguage(language);
  // Runs from the last entry down, so that a removal which shifts later entries leaves the indices
  // still to visit valid.
  for (int32_t i = static_cast<int32_t>(manager.Dictionaries.size()) - 1; i >= 0; --i) {
    TSpellchecker& d = *manager.Dictionaries[static_cast<size_t>(i)];
    // The language is compared only once the dictionary is loaded; one that fails to load is
    // passed over and stays.
    if (!d.Loaded) d.Load();
    if (d.Loaded && d.Language == n) manager.UninstallDictionary(i);
  }
}

bool SpellcheckIdleStep() {
  TDoc* doc = GetActiveDoc();
  if (!doc) return true;
  SpellcheckManager().GoToNextProblem(*doc);
  // Read after the jump, which may itself have changed the state.
  return doc->SpellState != ssChecking;
}

void InstallLanguageHooks() {
  InstallSpellingLinks();
  // Checking as you type pauses while a message box is open (boxes may nest).
  MessageBoxOpenHook() = [](bool open) {
    // Shared by all calls: two nested boxes give 1, 2, 1, 0, and checking resumes only at 0. The
    // floor keeps a stray close from reaching -1, where the next box would count as 0 and not
    // suspend.
    static int depth = 0;
    depth = std::max(0, depth + (open ? 1 : -1));
    SpellingSuspended() = depth > 0;
  };
  TLanguageLinks& links = LanguageLinks();
  links.SpellCheckerExists = [](int32_t language) { return SpellcheckManager().FindSpellchecker(language); };
  links.SpellCheckerLanguages = [](std::vector<int32_t>& languages) {
    SpellcheckManager().AddSpellCheckerLanguages(languages);
  };

  ConfigLinks().SpellcheckerTakeSettings = [] {
    if (SpellcheckManagerExists()) SpellcheckManager().ReloadAll();
  };
  ConfigLinks().SaveSpellcheckSettings = [] {
    if (!SpellcheckManagerExists()) return;
    for (auto& d : SpellcheckManager().Dictionaries) d->SaveSettings();
  };
  // Reads the flag at each call, because the main window sets it long after start-up, when the
  // drive goes.
  LexiconWritesHeld = [] { return ProgramDriveRemoved; };

  SpellcheckDialogs().RepaintSpellMarks = [] {
    if (TDoc* doc = GetActiveDoc()) doc->Repaint();
  };
  LanguageHost().SetEscHotKey = [](bool on) {
    if (on)
      HotKeyManager().RegisterEscHotKey();
    else
      HotKeyManager().UnregisterEscHotKey();
  };

  TProofingHost& host = ProofingHost();
  // The word at the caret as the checker finds and judges it.
  host.WordAtCaret = [](TDoc& doc, TTextRange& word) {
    TFoundWord w;
    int32_t language = 0;
    GetWordForCheck(SpellcheckManager(), doc, doc.Caret.Pos, w, language);
    if (w.Length <= 0 || w.Extra) return false;
    // The end is offset plus length: a word of 5 characters at offset 4 gives 4 to 9.
    MakeParTextRange(w.Par, w.Offset, w.Offset + w.Length, word);
    return true;
  };
  host.CurrentChecker = [](TCurrentChecker& out) {
    TDoc* doc = GetActiveDoc();
    if (!doc) return false;
    TSpellcheckManager& m = SpellcheckManager();
    // Refreshes CaretWord, so it must precede the reads below; out stays untouched when there is
    // no word.
    m.CheckCaretWord(*doc);
    if (m.CaretWord.Word.Length <= 0) return false;
    out.Word = m.CaretWord.Text;
    out.MarkedAs.clear();
    out.Range = m.CaretWord.Range;
    out.Language = m.CaretWord.Language;
    return true;
  };
  host.QueueDictionaryDownload = [](int32_t language) { RequestDictionaryDownload(language); };
  host.HasCustomDictionary = [](int32_t language) {
    TSpellchecker* d = ActiveChecker(language);
    return d && d->EditableLexiconFiles.Count() > 0;
  };
  host.CreateCustomDictionary = [](int32_t language) {
    TSpellchecker* d = ActiveChecker(language);
    if (!d) return false;
    d->AddLexiconFile(MakeUserDictionaryPath(), lkNewEditable);
    // Chooses the last file in the list: with two files, index 1. If none could be added this is
    // -1 and the answer is false.
    d->ChosenUserDictionary = d->EditableLexiconFiles.Count() - 1;
    return d->EditableLexiconFiles.Count() > 0;
  };
  host.AddToCustomDictionary = [](int32_t language, const WideString& word) {
    // Passes -1 when there is no editable file; otherwise a negative choice falls back to file 0.
    if (TSpellchecker* d = ActiveChecker(language))
      d->AddToDictionary(word, d->EditableLexiconFiles.Count() == 0 ? -1 : std::max(d->ChosenUserDictionary, 0));
  };
  host.IgnoreWord = [](int32_t language, const WideString& word) {
    if (TSpellchecker* d = ActiveChecker(language)) d->IgnoreAll(word);
  };
  host.HasIgnoredWords = [](int32_t language) {
    TSpellchecker* d = SpellcheckManager().GetSpellchecker(language, false, false);
    return d && d->Active && d->IgnoreAllLexicon && d->IgnoreAllLexicon->Words.Count() > 0;
  };
  host.ClearIgnoredWords = [](int32_t language) {
    TSpellchecker* d = SpellcheckManager().GetSpellchecker(language, false, false);
    if (!d || !d->IgnoreAllLexicon) return;
    // Words and alphabet are emptied together and before the reset, so that nothing is judged
    // again by the old list.
    d->IgnoreAllLexicon->Words.Clear();
    d->IgnoreAllLexicon->Alphabet.Clear();
    SpellcheckManager().ResetAll();
  };
}
