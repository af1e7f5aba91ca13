// Checking documents word by word: the background pass in slices, the range of a painted line or of
// the word left by typing, the search for the next misspelled or unchecked word, the word at the
// caret, and the typing road that decides when a typed word is judged.
#include "language/SpellingPass.h"

#include <algorithm>
#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "document/Spelling.h"
#include "document/Words.h"
#include "files/Dispatcher.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Utils.h"
#include "language/DictionaryDownload.h"
#include "language/SpellcheckManager.h"
#include "language/Spellchecker.h"
#include "language/WordForCheck.h"
#include "platform/rtl/DateTime.h"

namespace {

// Two further bits of GeneralOptions.SCFlags, beside the scf ones: 0x40 has a correct word
// compared with the word before it, 0x80 lets typing record a pending word at all.
constexpr uint16_t kReportDoubled = 0x40, kAsYouType = 0x80;
// Treated like language 0 and kUndefined32: the word counts as having no language, no dictionary
// is asked for, and nothing goes into the list of missing dictionaries.
constexpr int32_t kNoLanguage = 0x400;
constexpr int32_t kSliceChars = 32;
// Tested after a slice has been finished, so one slice is done however long it takes.
constexpr uint32_t kSliceMs = 10;
// The background step judges a pending word after this time even if the caret has not left it.
constexpr uint32_t kPendingFlushMs = 5000;
// Bounds the already checked paragraphs passed in one background step, so that a long checked
// document does not hold up the caller.
constexpr int32_t kSkippedParagraphs = 1025;

// A strict order: equal positions give false, which is what ends the loops on an empty range.
bool Before(const TTextPos& a, const TTextPos& b) { return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset); }

// Characters that end the white-space-delimited tokens a checked range is widened to.
bool IsRangeSeparator(char16_t c) {
  return (c >= 2 && c <= 9) || (WhiteSpaceChars && WhiteSpaceChars->Contains(c)) || c == 0;
}

// One CheckDocument run.
class TPass {
 public:
  // One object serves all slices of a run, so its counters add up over them; CheckDocument
  // compares Marks before and after a slice to see what that slice added.
  TPass(TSpellcheckManager& m, TDoc& d, uint8_t mode) : M(m), D(d), Mode(mode) {}
  TSpellcheckManager& M;
  TDoc& D;
  uint8_t Mode;
  bool Found = false;
  // Marks counts misspelled and doubled words only. Words without a dictionary get a mark too but
  // are not counted in it.
  int32_t Words = 0, NoLanguageWords = 0, Marks = 0;
  TSpellchecker* LastDictionary = nullptr;  // the dictionary of the last word judged

  void CheckRange(const TTextRange& r);
  void Widen(TTextRange& r);

 private:
  // Overshooting is allowed: reaching or passing the paragraph's end leads to offset 0 of the next
  // one. From offset 3 in a paragraph of length 5, a step of 3 gives 6 and so the next paragraph.
  // In the last paragraph the position is held at its length, where the Before test of CheckRange
  // fails.
  void Advance(TTextPos& p, int32_t n) {
    p.Offset += n;
    if (p.Offset >= D.ParLength(p.Par)) {
      if (p.Par + 1 < D.ParCount())
        p = TTextPos{p.Par + 1, 0};
      else
        p.Offset = D.ParLength(p.Par);
    }
  }
  void NextWord(TTextPos& p);
  void Repeated(const TFoundWord& w, const WideString& text, int32_t language, TSpellchecker* dict);
  // The caret is left at the end of the word. CheckCaretWord reads the word back from there, and
  // the next search for a misspelling recognises it by that position.
  void FoundAt(const TFoundWord& w) {
    Found = true;
    D.MoveCaretTo(TLinePos{TTextPos{w.Par, w.Offset + w.Length}, 0, 0}, 0);
    D.EnsureCaretVisible(0);
  }
  // The pending word is compared by its start alone, since its length may change while it is
  // typed. Otherwise, while TypingWordChar is set, a word touching the caret at either end counts
  // as being typed.
  bool IsTypedWord(const TFoundWord& w) const {
    if (D.SpellPending && D.SpellPendingWord.Par == w.Par && D.SpellPendingWord.Offset == w.Offset) return true;
    const TTextPos& c = D.Caret.Pos;
    return D.TypingWordChar && w.Par == c.Par && w.Offset <= c.Offset && c.Offset <= w.Offset + w.Length;
  }
};

// Moves the start left and the end right to the nearest separators, so no token is judged in part.
// With "one two three" and spaces as separators, 5..6 becomes 4..7. The end is not carried beyond
// the paragraph's length less one.
void TPass::Widen(TTextRange& r) {
  TTextPos& s = r.Start.Pos;
  TTextPos& e = r.End.Pos;
  if (s.Par >= 0 && s.Par < D.ParCount()) {
    TPar& par = *D.Par(s.Par);
    while (s.Offset > 0 && !IsRangeSeparator(par.CharAt(s.Offset - 1))) --s.Offset;
  }
  if (e.Par >= 0 && e.Par < D.ParCount()) {
    TPar& par = *D.Par(e.Par);
    const int32_t last = D.ParLength(e.Par) - 1;
    while (e.Offset < last && !IsRangeSeparator(par.CharAt(e.Offset))) ++e.Offset;
  }
}

// Relies on NextWord moving p forward or setting Found on each of its paths; a path that did
// neither would loop for ever. A word that begins inside the range is judged whole, even if it
// runs past the end.
void TPass::CheckRange(const TTextRange& r) {
  TTextPos p = r.Start.Pos;
  const TTextPos end = r.End.Pos;
  while (Before(p, end) && !Found) NextWord(p);
}

void TPass::NextWord(TTextPos& p) {
  TPar& par = *D.Par(p.Par);
  const int32_t length = D.ParLength(p.Par);
  // 1. A checked stretch is taken as it is.
  if ((Mode == scmBackground || Mode == scmRange) && !D.SpellFlushing &&
      par.IsSpellChecked(p.Offset, std::min(p.Offset + 1, length))) {
    // These marks come from an earlier run, so the document flags must be taken from them again;
    // otherwise the final state would miss words this run never looks at. A forced dictionary
    // leaves the flags alone.
    if (!M.ForcedSpellchecker) {
      const uint32_t word = par.SpellMarkWord();
      if (word & ~kSpellUnchecked) D.SpellHasMisspelled = 1;
      if (word & kSpellUnchecked) D.SpellHasUnchecked = 1;
    }
    const int32_t end = par.Extra->SpellCheckedEnd;
    if (end >= length) {
      Advance(p, length - p.Offset);
    } else {
      // Goes to the end of the checked stretch, but at least one character on, so that the loop
      // cannot stand still.
      p.Offset = std::max(end, p.Offset + 1);
    }
    return;
  }
  // 2. The word at p.
  TFoundWord w;
  int32_t language = 0;
  GetWordForCheck(M, D, p, w, language);
  // A word that started earlier is not judged from its middle. With a word at 4..9 and p at 6, p
  // becomes 9; if the word ends at or before p, one character is passed instead.
  if (w.Length > 0 && w.Par == p.Par && w.Offset < p.Offset) {
    // Begun before p: go past it.
    if (w.Offset + w.Length > p.Offset)
      p.Offset = w.Offset + w.Length;
    else
      Advance(p, 1);
    return;
  }
  if (w.Length <= 0) {
    Advance(p, 1);
    return;
  }
  const TTextPos start{w.Par, w.Offset};
  // 3. Links, addresses and file names.
  if (w.Extra) {
    // The extra one here and below also passes the character after the word: from a word of length
    // 3 at offset 4, p goes to 8.
    Advance(p, w.Length + 1);
    return;
  }
  // 4, 5. The dictionary.
  ++Words;
  TSpellchecker* dict = nullptr;
  // A word without a language stays unjudged even when a dictionary is forced. Its count later
  // makes a background run set SpellHasUnchecked.
  if (language == 0 || language == kNoLanguage || language == kUndefined32)
    ++NoLanguageWords;
  else
    dict = M.ForcedSpellchecker ? M.ForcedSpellchecker : M.GetSpellchecker(language, true, true);
  // Without a dictionary the word is marked unchecked, not misspelled, and is itself the find when
  // searching for unchecked words. A search for misspellings just passes it.
  if (!dict) {
    Advance(p, w.Length + 1);
    if (Mode == scmBackground || Mode == scmRange) {
      D.Par(w.Par)->AddSpellMark(w, true);
    } else if (Mode == scmNextUnchecked) {
      FoundAt(w);
    }
    if (language != 0 && language != kNoLanguage && language != kUndefined32) {
      auto& missing = MissingDictionaryLanguages();
      // Each language is listed once per run, since CheckDocument empties the list at its start.
      if (std::find(missing.begin(), missing.end(), language) == missing.end()) missing.push_back(language);
    }
    return;
  }
  LastDictionary = dict;
  // 6. Words not to judge.
  WideString text;
  D.GetSpanText(w, 0, text);
  // A word still being typed gets no mark, yet its stretch is recorded as checked afterwards. That
  // is why the flush has to look into checked stretches again.
  if (text.empty() || D.IsListNumberToken(w) || IsTypedWord(w)) {
    Advance(p, w.Length + 1);
    return;
  }
  // 7. The judgement.
  uint8_t result = dict->CheckWord(text, &start, !D.SpellFlushing, nullptr, language);
  // A word wrong on its own may still be right as part of a multi-word entry, so the phrase is
  // tried only after the word has failed.
  if (result == sjMisspelled) result = dict->CheckPhrase(D, start, language, nullptr, text);
  const bool wrong = result == sjMisspelled || (result == sjReplaced && Mode != scmInteractive);
  if (!wrong) {
    Advance(p, w.Length + 1);
    // Looks back from w and not from p, so it makes no difference that p has already moved on.
    if (GeneralOptions.SCFlags & kReportDoubled) Repeated(w, text, language, dict);
    return;
  }
  // 9. A misspelled word.
  if (Mode == scmNextMisspelling) {
    const TTextPos& c = D.Caret.Pos;
    // A misspelled word ending at the caret is the one the last search stopped at; passing it lets
    // a repeated command go on to the next.
    if (w.Par == c.Par && w.Offset + w.Length == c.Offset)
      Advance(p, w.Length + 1);
    else
      FoundAt(w);
    return;
  }
  if (Mode == scmBackground || Mode == scmRange) {
    D.Par(w.Par)->AddSpellMark(w, false);
    ++Marks;
  }
  Advance(p, w.Length + 1);
}

// 10. The word again right after itself, with only spaces between.
void TPass::Repeated(const TFoundWord& w, const WideString& text, int32_t language, TSpellchecker* dict) {
  // A doubled word has a dictionary, so it is of no interest to a search for unchecked words.
  if (Mode == scmNextUnchecked || Found) return;
  TPar& par = *D.Par(w.Par);
  // Walks back over spaces to q, the position right after the earlier word. For "the  the" the
  // second word starts at 5 and q becomes 3. No space before the word, or nothing but spaces,
  // means there is no earlier word to compare.
  int32_t q = w.Offset;
  while (q > 0 && par.CharAt(q - 1) == u' ') --q;
  if (q == w.Offset || q == 0) return;
  TFoundWord prev;
  int32_t prevLanguage = 0;
  GetWordForCheck(M, D, TTextPos{w.Par, q}, prev, prevLanguage);
  if (prev.Length <= 0 || prev.Extra) return;
  WideString prevText, pair;
  D.GetSpanText(prev, 0, prevText);
  const TTextPos earlier{prev.Par, prev.Offset}, later{w.Par, w.Offset};
  if (!IsRepeatedWord(D, earlier, later, prevText, text, pair)) return;
  // The pair is judged as one text, so a doubling the dictionary accepts as an entry is not
  // reported. CheckAndSuggest is used because it applies neither the caches nor the ignore
  // options.
  uint8_t result = dict->CheckAndSuggest(pair, &earlier, nullptr, prevLanguage ? prevLanguage : language);
  if (result == sjMisspelled) result = dict->CheckPhrase(D, earlier, language, nullptr, pair);
  if (result == sjCorrect) return;
  if (Mode == scmNextMisspelling) {
    FoundAt(w);
  } else if (Mode == scmBackground || Mode == scmRange) {
    // The mark goes on the second word of the pair; the first keeps its own judgement.
    D.Par(w.Par)->AddSpellMark(w, false);
    ++Marks;
  }
}

// Merges touching ranges (in order) and drops empty ones while more than one remains.
void MergeRanges(std::vector<TTextRange>& ranges) {
  for (size_t i = ranges.size(); i-- > 1;) {
    if (!Before(ranges[i - 1].End.Pos, ranges[i].Start.Pos)) {
      // An earlier range that already reaches further keeps its own end.
      if (Before(ranges[i - 1].End.Pos, ranges[i].End.Pos)) ranges[i - 1].End = ranges[i].End;
      ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (size_t i = ranges.size(); i-- > 0 && ranges.size() > 1;)
    if (ranges[i].Start.Pos == ranges[i].End.Pos) ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(i));
}

TTextRange MakeRange(const TTextPos& s, const TTextPos& e) {
  TTextRange r{};
  r.Start.Pos = s;
  r.End.Pos = e;
  return r;
}

// Leaves out the text of folded headings: it is neither checked nor searched.
void WithoutFoldedText(TDoc& doc, std::vector<TTextRange>& ranges) {
  if (ranges.empty() || !doc.FoldList()) return;
  TPooledFragment f;
  f->SetCount(0);
  for (const TTextRange& r : ranges) f->InsertRange(f->Count(), r);
  doc.ExcludeFoldedText(*f);
  ranges.clear();
  for (int32_t i = 0; i < f->Count(); ++i)
    if (!(f->Ranges(i)->Start.Pos == f->Ranges(i)->End.Pos)) ranges.push_back(*f->Ranges(i));
}

// Clears the document's running flag on every exit.
struct TRunningScope {
  TDoc& D;
  explicit TRunningScope(TDoc& d) : D(d) { D.SpellCheckRunning = 1; }
  ~TRunningScope() { D.SpellCheckRunning = 0; }
};

}  // namespace

TSpellingPassCounts& SpellingPassCounts() {
  static TSpellingPassCounts counts;
  return counts;
}

// Picks ranges by mode, widens and merges them, checks them word by word and records them as
// checked. True is returned only by the two searches, when they found a word with the caret now at
// its end; background and range runs return false even when they set marks.
bool TSpellcheckManager::CheckDocument(TDoc& doc, uint8_t mode, TTextRange* argument) {
  if (doc.ParCount() == 0 || mode == scmInteractive || mode == scmReplaceSelection) return false;
  TRunningScope running(doc);
  const uint32_t t0 = GetTickCount();
  const TLinePos caret = doc.Caret;
  TPass pass(*this, doc, mode);
  MissingDictionaryLanguages().clear();
  TTextRange scope;
  doc.GetTextScope(scope);
  const TTextPos scopeEnd = scope.End.Pos;
  // Only the background mode goes round again; a range run leaves after one turn and the searches
  // return from inside.
  for (;;) {
    std::vector<TTextRange> ranges;
    TTextPos searchFrom = scopeEnd;  // modes 3 and 4: where the search began
    switch (mode) {
      case scmBackground: {
        TTextPos s = doc.SpellBackgroundPos, e = s;
        if (s.Par >= doc.ParCount()) return false;
        int32_t c = 0;
        // Counts characters across paragraphs; a change of paragraph costs nothing. With
        // paragraphs of 20 and 50 characters, a slice from the start takes 20 and then 12, ending
        // at offset 12 of the second.
        while (c < kSliceChars && Before(e, scopeEnd)) {
          const int32_t length = doc.ParLength(e.Par);
          if (e.Offset >= length) {
            if (e.Par + 1 >= doc.ParCount()) break;
            e = TTextPos{e.Par + 1, 0};
          } else {
            const int32_t step = std::min(kSliceChars - c, length - e.Offset);
            e.Offset += step;
            c += step;
          }
        }
        doc.SpellBackgroundPos = e;
        ranges.push_back(MakeRange(s, e));
        WithoutFoldedText(doc, ranges);
        break;
      }
      case scmRange:
        if (!argument) return false;
        ranges.push_back(*argument);
        break;
      default: {
        TTextPos s = caret.Pos;
        // Looks one character to the right, then steps back, so the search starts at the beginning
        // of the word the caret stands in. With a word at 4..9 and the caret at 6, s goes to 7 and
        // then to 4. Without a word there, s returns to the caret.
        if (s.Offset <= doc.ParLength(s.Par) - 2) ++s.Offset;
        TFoundWord w;
        int32_t language = 0;
        GetWordForCheck(*this, doc, s, w, language);
        if (w.Length > 0 && w.Par == s.Par)
          s.Offset = std::max(0, std::min(s.Offset - 1, w.Offset));
        else
          s.Offset = std::max(0, s.Offset - 1);
        searchFrom = s;
        ranges.push_back(MakeRange(s, scopeEnd));
        WithoutFoldedText(doc, ranges);
        doc.MoveCaretTo(caret, 0);
        break;
      }
    }
    // A slice ends after a number of characters, often inside a word, so its ends are widened.
    // Ranges that then touch are merged, or a shared word would be judged twice. The searches
    // already start at a word and run to the end of the scope.
    if (mode != scmNextMisspelling && mode != scmNextUnchecked) {
      for (TTextRange& r : ranges)
        if (mode != scmBackground || !(r.Start.Pos == r.End.Pos)) pass.Widen(r);
      MergeRanges(ranges);
    }
    if (mode == scmBackground && !ranges.empty()) {
      TTextPos& bg = doc.SpellBackgroundPos;
      const TTextPos& e = ranges.back().End.Pos;
      // Widening may have carried the slice further than the stored position; without this the
      // next slice would begin inside a word already judged.
      if (bg.Par == e.Par) bg.Offset = std::max(bg.Offset, e.Offset);
    }
    if (mode == scmRange && ForcedSpellchecker && argument && !ranges.empty())
      argument->End.Pos.Offset = std::max(argument->End.Pos.Offset, ranges.back().End.Pos.Offset);
    const int32_t marksBefore = pass.Marks;
    for (const TTextRange& r : ranges) {
      if (pass.Found) break;
      pass.CheckRange(r);
    }
    ++SpellingPassCounts().Slices;
    // The searches return before the checked spans are recorded: they set no marks, so recording
    // their text as checked would hide its mistakes from the background pass.
    if (mode == scmNextMisspelling || mode == scmNextUnchecked) {
      const TTextPos from = searchFrom;
      if (!pass.Found && Before(scope.Start.Pos, from)) {
        // Round from the start of the scope to where the search began.
        std::vector<TTextRange> rest{MakeRange(scope.Start.Pos, from)};
        WithoutFoldedText(doc, rest);
        for (const TTextRange& r : rest)
          if (!pass.Found) pass.CheckRange(r);
      }
      return pass.Found;
    }
    // Modes 1 and 2: the flags and the checked spans.
    if (mode == scmBackground) {
      if (pass.Marks > marksBefore) doc.SpellHasMisspelled = 1;
      if (!MissingDictionaryLanguages().empty() || pass.NoLanguageWords) doc.SpellHasUnchecked = 1;
    }
    for (const TTextRange& r : ranges) {
      const TTextPos& s = r.Start.Pos;
      const TTextPos& e = r.End.Pos;
      for (int32_t i = s.Par; i <= e.Par && i < doc.ParCount(); ++i) {
        const int32_t a = i == s.Par ? s.Offset : 0;
        const int32_t b = i == e.Par ? e.Offset : doc.ParLength(i);
        // Done only after the words were judged, because NextWord skips recorded stretches.
        // Paragraphs between the first and the last are recorded in full.
        doc.Par(i)->ExtendSpellChecked(a, b);
      }
    }
    if (mode != scmBackground) break;
    // The time runs from the start of the whole call. The unsigned difference stays right when the
    // tick counter wraps round.
    if (GetTickCount() - t0 >= kSliceMs || !Before(doc.SpellBackgroundPos, scopeEnd)) break;
  }
  // A word typing left, found correct, goes to word completion's collection.
  if (doc.SpellFlushing && pass.Marks == 0 && pass.LastDictionary) {
    const TFoundWord& w = doc.SpellPendingWord;
    CollectTypedWords(doc, TTextPos{w.Par, w.Offset}, w.Length, pass.LastDictionary);
  }
  SpellingPassCounts().Words += pass.Words;
  return false;
}

// ---------------------------------------------------------------------------------------------
// The typing road

void CheckSpellingAtCaret(TDoc& doc, bool repaint) {
  if (!(GeneralOptions.SCFlags & kAsYouType) || SpellingSuspended()) return;
  TSpellcheckManager& m = SpellcheckManager();
  doc.TypingWordChar = 1;
  TFoundWord w;
  int32_t language = 0;
  GetWordForCheck(m, doc, doc.Caret.Pos, w, language);
  // The flag must hold for this one call only; left set, it would make IsTypedWord pass over the
  // word at the caret in later runs.
  doc.TypingWordChar = 0;
  doc.SpellPendingWord = w;
  doc.SpellPending = w.Length > 0 && !w.Extra;
  // Starts afresh with each call, so the waiting time counts from the last one.
  if (doc.SpellPending) doc.SpellPendingTime = GetTickCount();
  (void)repaint;
}

void FlushPendingSpellcheck(TDoc& doc, bool repaint) {
  if (!doc.SpellPending) return;
  const TFoundWord w = doc.SpellPendingWord;
  // Must be cleared before the check, or IsTypedWord would pass over the very word to be judged.
  // SpellPendingWord itself stays, because CheckDocument still reads it to collect the word.
  doc.SpellPending = 0;
  // The text may have changed since the word was recorded, so the paragraph is tested and the end
  // is cut to its present length.
  if (w.Par >= 0 && w.Par < doc.ParCount() && !doc.IsParInactive(w.Par)) {
    // From the character before the word, so that a mark that ran into it is judged again.
    TTextRange range = MakeRange(TTextPos{w.Par, std::max(0, w.Offset - 1)},
                                 TTextPos{w.Par, std::min(w.Offset + w.Length, doc.ParLength(w.Par))});
    // While this is set, checked stretches are judged again, the word cache is not used and a
    // correct word is collected for completion.
    doc.SpellFlushing = 1;
    struct TClear {
      TDoc& D;
      ~TClear() { D.SpellFlushing = 0; }
    } clear{doc};
    SpellcheckManager().CheckDocument(doc, scmRange, &range);
    if (repaint && !doc.Flag(dsNoView)) {
      TTextRange line;
      MakeParTextRange(w.Par, 0, doc.ParLength(w.Par), line);
      TPooledFragment changed(AcquireFragmentWithRange(line));
      doc.Paint(0, changed.Get());
    }
  }
  doc.InvalidateSpelling();
}

// ---------------------------------------------------------------------------------------------
// The background pass

bool SpellingBackgroundStep(TDoc& doc) {
  if (doc.SpellState != ssChecking || SpellingSuspended()) return false;
  if (doc.SpellPending && GetTickCount() - doc.SpellPendingTime >= kPendingFlushMs) FlushPendingSpellcheck(doc, true);
  // The flush invalidates the spelling, so the state is asked for again.
  if (doc.SpellState != ssChecking) return false;
  TTextRange scope;
  doc.GetTextScope(scope);
  const TTextPos scopeEnd = scope.End.Pos;
  TTextPos& bg = doc.SpellBackgroundPos;
  // Folded text is never checked: the pass goes on after it.
  for (int32_t first = -1, last = -1; bg.Par < doc.ParCount() && doc.FoldList();) {
    if (doc.FindFold(bg.Par, first, last) && first <= bg.Par) {
      // A fold reaching the last paragraph leaves the position at the end of the document, where
      // the test below sees the pass as finished.
      bg = last + 1 < doc.ParCount() ? TTextPos{last + 1, 0} : TTextPos{last, doc.ParLength(last)};
      if (last + 1 >= doc.ParCount()) break;
    } else if (doc.IsInFoldedTable(bg.Par)) {
      bg = bg.Par + 1 < doc.ParCount() ? TTextPos{bg.Par + 1, 0} : TTextPos{bg.Par, doc.ParLength(bg.Par)};
      if (bg.Offset > 0) break;
    } else {
      break;
    }
  }
  // Whole paragraphs already checked are passed at once.
  int32_t skipped = 0;
  if (bg.Offset == 0 && !doc.ActiveHeaderFooter) {
    while (skipped < kSkippedParagraphs && bg.Par < doc.ParCount() && Before(bg, scopeEnd)) {
      // The paragraph of the pending word is left to the normal check.
      if (doc.SpellPending && doc.SpellPendingWord.Par == bg.Par) break;
      TPar& par = *doc.Par(bg.Par);
      if (!par.IsSpellChecked(0, doc.ParLength(bg.Par))) break;
      const uint32_t word = par.SpellMarkWord();
      if (word & ~kSpellUnchecked) doc.SpellHasMisspelled = 1;
      if (word & kSpellUnchecked) doc.SpellHasUnchecked = 1;
      if (bg.Par + 1 < doc.ParCount())
        bg = TTextPos{bg.Par + 1, 0};
      else
        bg.Offset = doc.ParLength(bg.Par);
      ++skipped;
    }
    if (skipped == 0 && bg.Par < doc.ParCount()) {
      // A paragraph checked only from its middle is checked again from its start.
      TPar& par = *doc.Par(bg.Par);
      if (par.SpellGeneration() == SpellingGeneration() && par.Extra->SpellCheckedStart != 0) par.SpellingChanged();
    }
  }
  if (Before(bg, scopeEnd)) SpellcheckManager().CheckDocument(doc, scmBackground, nullptr);
  // A pending word keeps the pass going at the end of the text until it has been flushed, so the
  // final state takes it into account. Misspelled words outrank unchecked ones in that state.
  if (!Before(doc.SpellBackgroundPos, scopeEnd) && !doc.SpellPending) {
    doc.SpellState = doc.SpellHasMisspelled ? ssMisspelled : doc.SpellHasUnchecked ? ssUnchecked : ssClean;
    RequestUIUpdate();
    if (doc.SpellRepaintPending) doc.RepaintSpellMarks();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The word at the caret

void TSpellcheckManager::CheckCaretWord(TDoc& doc) {
  TMisspeltWordAtCaretPos& c = CaretWord;
  // Everything is reset first, so each early return leaves an answer without a word and without
  // old suggestions.
  c.Misspelled = c.Repeated = c.NoDictionary = false;
  c.Word = TFoundWord{};
  c.Text.clear();
  c.PairText.clear();
  c.Suggestions.Clear();
  c.Spellchecker = nullptr;
  if (doc.IsReadOnly() || doc.ParCount() == 0) return;
  const TTextPos caret = doc.Caret.Pos;
  GetWordForCheck(*this, doc, caret, c.Word, c.Language);
  // Behind trailing separators the word before them is taken: with "word" and two spaces, a caret
  // at 6 goes back to 4.
  if (c.Word.Length <= 0) {
    TPar& par = *doc.Par(caret.Par);
    int32_t q = caret.Offset;
    while (q > 0 && IsWordSeparator(par.CharAt(q - 1))) --q;
    if (q < caret.Offset) GetWordForCheck(*this, doc, TTextPos{caret.Par, q}, c.Word, c.Language);
  }
  if (c.Word.Length <= 0 || c.Word.Extra) {
    // A length of zero tells GoToNextProblem that there is no word to offer, also for links,
    // addresses and file names.
    c.Word.Length = 0;
    return;
  }
  doc.GetSpanText(c.Word, 0, c.Text);
  MakeParTextRange(c.Word.Par, c.Word.Offset, c.Word.Offset + c.Word.Length, c.Range);
  if (doc.SpellState == ssNotStarted) {
    doc.InvalidateSpelling();
    doc.RepaintSpellMarks();
  }
  c.NoDictionary = !FindSpellchecker(c.Language);
  if (!c.NoDictionary) {
    c.Spellchecker = GetSpellchecker(c.Language, true, true);
    c.NoDictionary = c.Spellchecker == nullptr;
  }
  if (c.NoDictionary) return;
  const TTextPos at{c.Word.Par, c.Word.Offset};
  // The phrase is tried only when the word alone is misspelled. A word with a set replacement does
  // not count as misspelled here, whereas the pass marks it.
  c.Misspelled = c.Spellchecker->CheckWord(c.Text, &at, true, &c.Suggestions, c.Language) == sjMisspelled &&
                 c.Spellchecker->CheckPhrase(doc, at, c.Language, &c.Suggestions, c.Text) == sjMisspelled;
  if (!c.Misspelled && (GeneralOptions.SCFlags & kReportDoubled)) {
    TPar& par = *doc.Par(c.Word.Par);
    int32_t q = c.Word.Offset;
    while (q > 0 && par.CharAt(q - 1) == u' ') --q;
    if (q < c.Word.Offset && q > 0) {
      TFoundWord prev;
      int32_t language = 0;
      GetWordForCheck(*this, doc, TTextPos{c.Word.Par, q}, prev, language);
      WideString prevText;
      if (prev.Length > 0 && !prev.Extra) {
        doc.GetSpanText(prev, 0, prevText);
        const TTextPos earlier{prev.Par, prev.Offset};
        if (IsRepeatedWord(doc, earlier, at, prevText, c.Text, c.PairText)) {
          uint8_t r = c.Spellchecker->CheckAndSuggest(c.PairText, &earlier, nullptr, c.Language);
          if (r == sjMisspelled) r = c.Spellchecker->CheckPhrase(doc, earlier, c.Language, nullptr, c.PairText);
          // PairText may be filled although the dictionary accepts the pair, so Repeated is what
          // tells whether the doubling is a mistake.
          if (r != sjCorrect) c.Misspelled = c.Repeated = true;
        }
      }
    }
  }
}

bool TSpellcheckManager::GoToNextProblem(TDoc& doc) {
  // Comes first because a word still pending would be passed over by the search.
  FlushPendingSpellcheck(doc, true);
  // The caret word found there opens the spelling menu when it is what was looked for.
  auto open = [&](bool unchecked) {
    CheckCaretWord(doc);
    if (CaretWord.Word.Length <= 0 || !(unchecked ? CaretWord.NoDictionary : CaretWord.Misspelled)) return false;
    if (ShowSpellingMenu) ShowSpellingMenu(doc);
    return true;
  };
  switch (doc.SpellState) {
    case ssMisspelled:
    case ssChecking:
      // An unfinished pass is searched only once it has met a misspelled word.
      if (doc.SpellState == ssChecking && !doc.SpellHasMisspelled) return false;
      return CheckDocument(doc, scmNextMisspelling, nullptr) && open(false);
    case ssUnchecked:
      return CheckDocument(doc, scmNextUnchecked, nullptr) && open(true);
    case ssNotStarted:
      // Nothing has been judged yet, so this call only invalidates the spelling and reports no
      // find.
      doc.InvalidateSpelling();
      return false;
    default:
      return false;
  }
}

void InstallSpellingLinks() {
  TSpellingLinks& links = SpellingLinks();
  links.CheckSpellingAtCaret = &CheckSpellingAtCaret;
  links.FlushPendingSpellcheck = &FlushPendingSpellcheck;
  links.GetWordForCheck = [](TDoc& doc, const TLinePos& pos, TFoundWord& out, int32_t* language) {
    int32_t l = 0;
    GetWordForCheck(SpellcheckManager(), doc, pos.Pos, out, l);
    // The caller may pass no place for the language.
    if (language) *language = l;
  };
  links.CheckRange = [](TDoc& doc, const TTextRange& range) {
    // A copy, because CheckDocument takes a range it may change and the caller's is constant.
    TTextRange r = range;
    SpellcheckManager().CheckDocument(doc, scmRange, &r);
  };
  links.IsOpenDocument = [](TDoc& doc) { return IsDocumentOpen(&doc); };
}
