/*
 * Judges the word at a document's caret against short lists held in memory, replaces it on
 * request, and keeps two stores for the whole run: the last typed word handed over and the options
 * by language. CheckWordAtCaret leaves its verdict in Word and Suggestions; ReplaceWord uses the
 * recorded position and then clears both. A check must therefore come before a replacement, with
 * no edit between them that moves the word.
 */
#include "language/StandIns.h"

#include <algorithm>
#include <map>

#include "document/Document.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "document/Words.h"
#include "platform/rtl/Strings.h"

// ----- The word at the caret ----------------------------------------------------------------------

TSpellcheckStandIn::TSpellcheckStandIn()
    : Misspellings{{u"teh", {u"the", u"tech", u"ten"}},
                   {u"recieve", {u"receive"}},
                   {u"seperate", {u"separate"}},
                   {u"occured", {u"occurred"}},
                   {u"untill", {u"until", u"till"}}} {}

void TSpellcheckStandIn::CheckWordAtCaret(TDoc& doc) {
  Word = TSpellWord{};
  Suggestions.clear();
  TFoundWord w;
  doc.GetWordAt(doc.Caret, w);
  if (w.Length <= 0) return;
  Word.Pos = TTextPos{w.Par, w.Offset};
  Word.Length = w.Length;
  auto text = [&doc](int32_t par, int32_t from, int32_t to) {
    WideString out;
    doc.GetText(TTextRange{TLinePos{TTextPos{par, from}, 0, 0}, TLinePos{TTextPos{par, to}, 0, 0}}, 0, out);
    return out;
  };
  Word.Text = text(w.Par, w.Offset, w.Offset + w.Length);
  Word.Language = Language;
  if (std::find(LanguagesWithoutChecker.begin(), LanguagesWithoutChecker.end(), Language) != LanguagesWithoutChecker.end()) {
    Word.NoChecker = true;
    return;
  }
  for (const auto& [dict, added] : AddedWords)
    if (added == Word.Text) return;
  // The same word just before, with only spaces between.
  if (w.Offset > 1) {
    // In "the the" the second word has offset 4 and length 3: end steps back over the space from 4
    // to 3, and the word looked up at offset 2 must end exactly at 3. Without a space between, end
    // stays at the offset and nothing counts as doubled.
    int32_t end = w.Offset;
    const WideString before = text(w.Par, 0, w.Offset);
    while (end > 0 && before[end - 1] == u' ') --end;
    if (end < w.Offset && end >= w.Length) {
      TFoundWord prev;
      doc.GetWordAt(TLinePos{TTextPos{w.Par, end - 1}, 0, 0}, prev);
      if (prev.Length == w.Length && prev.Offset + prev.Length == end && SameTextW(before.substr(prev.Offset, prev.Length), Word.Text)) {
        // A doubled word is a spelling error of its own.
        Word.Doubled = Word.Misspelled = true;
        return;
      }
    }
  }
  for (const auto& [wrong, right] : Misspellings)
    if (wrong == Word.Text) {
      // The comparison is exact, so "Teh" is not found by the entry "teh".
      Word.Misspelled = true;
      Suggestions = right;
    }
}

void TSpellcheckStandIn::ReplaceWord(TDoc& doc, const WideString& text) {
  if (Word.Length <= 0 || Word.Pos.Par < 0 || Word.Pos.Par >= doc.ParCount()) return;
  const TTextPos start = Word.Pos, end{Word.Pos.Par, Word.Pos.Offset + Word.Length};
  doc.SelectRange(start.Par, start.Offset, end.Par, end.Offset, 0);
  doc.DoOperation(okReplaceRangeText, reinterpret_cast<TOpArg>(&start), reinterpret_cast<TOpArg>(&end), 0,
                  reinterpret_cast<TOpArg>(&text), 0);
  // Cleared only after the operation, because text may refer to an entry of Suggestions. A second
  // call then does nothing until the next check.
  Word = TSpellWord{};
  Suggestions.clear();
}

// ----- Word completion's collection of typed words ---------------------------------------------------

TTypedWordsStandIn& TypedWordsStandIn() {
  static TTypedWordsStandIn noted;
  return noted;
}

void CollectTypedWords(TDoc&, const TTextPos& start, int32_t length, TSpellchecker*) {
  TTypedWordsStandIn& noted = TypedWordsStandIn();
  noted.Pos = start;
  noted.Length = length;
  ++noted.Handed;
}

// ----- AutoCorrect options of a language ------------------------------------------------------------

namespace {
std::map<int32_t, TAutocorrectLangOptions>& autocorrectOptions() {
  static std::map<int32_t, TAutocorrectLangOptions> options;
  return options;
}
}  // namespace

// The low ten bits are the primary language, so 0x409 and 0x809 both give 9 and share one entry.
// The reference stays valid while other languages are added, but not after
// ResetAutocorrectLangOptions.
TAutocorrectLangOptions& AutocorrectLangOptions(int32_t language) { return autocorrectOptions()[language & 0x3FF]; }

void ResetAutocorrectLangOptions() { autocorrectOptions().clear(); }
