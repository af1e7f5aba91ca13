/*
 * Finds the stretch of text at a position that the spelling check should judge as one word.
 * GetWordForCheck sets up character classes, flags and the language, then runs TWordFinder. Its
 * Find starts from a wide word that takes in hyphens, periods and apostrophes, asks the
 * dictionary, and trims or splits what is not accepted; Join may then widen the result over
 * punctuation. W is the span in the paragraph and T its text, so a step that changes one must
 * bring the other along. HyphenatedWordStaysWhole decides about hyphens and remembers answers in
 * the dictionary's caches.
 */
#include "language/WordForCheck.h"

#include <algorithm>

#include "document/Document.h"
#include "document/Objects.h"
#include "document/StateFlags.h"
#include "document/Words.h"
#include "foundation/CharClassScopes.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "foundation/Utils.h"
#include "language/SpellcheckManager.h"
#include "language/Spellchecker.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr char16_t kNonBreakingHyphen = 12, kOptionalHyphen = 15;
constexpr int32_t kLanguageAttr = 22;
constexpr uint16_t kIgnoreLinks = 0x10;

bool IsQuote(char16_t c) { return QuoteChars && QuoteChars->Contains(c); }
bool IsWordJoinPunctuation(char16_t c) {
  switch (c) {
    case u'!': case u'"': case u'\'': case u'(': case u')': case u',': case u'.': case u':': case u';': case u'?':
    case u'`': case 0xAB: case 0xBB: case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x201E:
      return true;
    default:
      return false;
  }
}
bool IsEnglish(int32_t language) { return (language & 0x3FF) == 9; }
bool IsFrench(int32_t language) { return (language & 0x3FF) == 12; }

TTextPos StartOf(const TFoundWord& w) { return TTextPos{w.Par, w.Offset}; }

bool IsIntegerText(const WideString& t) {
  if (t.empty()) return false;
  for (char16_t c : t)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The state of one look-up: the document, the position asked about, the word and its text.
class TWordFinder {
 public:
  TWordFinder(TSpellcheckManager& m, TDoc& d, const TTextPos& p) : M(m), D(d), P(p) {}
  TSpellcheckManager& M;
  TDoc& D;
  TTextPos P;
  TFoundWord W{};
  WideString T;
  int32_t L = 0;
  TSpellchecker* Dict = nullptr;
  // The word before joining across punctuation, kept when joining changed it.
  bool HasPreJoin = false;
  TFoundWord PreJoin{};

  void Find();

 private:
  char16_t CharAt(int32_t offset) { return D.Par(W.Par)->CharAt(offset); }
  void TextOf() { D.GetSpanText(W, 0, T); }
  // Any result other than sjCorrect counts as not correct. The position passed is the start of W,
  // so W must already match the text being tried.
  bool Correct(const WideString& text) {
    const TTextPos at = StartOf(W);
    return Dict->CheckWord(text, &at, true, nullptr, L) == sjCorrect;
  }
  // Both ends count as inside, so a caret just behind the last character still belongs to the
  // word.
  bool PInside() const { return P.Par == W.Par && P.Offset >= W.Offset && P.Offset <= W.Offset + W.Length; }
  // T loses one character, but the span can lose more: optional hyphens that follow in the
  // paragraph are skipped too, so that the word does not begin with one.
  void DropFront() {
    T.erase(0, 1);
    ++W.Offset;
    --W.Length;
    while (W.Length > 0 && CharAt(W.Offset) == kOptionalHyphen) {
      ++W.Offset;
      --W.Length;
    }
  }
  void DropBack() {
    T.pop_back();
    --W.Length;
    while (W.Length > 0 && CharAt(W.Offset + W.Length - 1) == kOptionalHyphen) --W.Length;
  }
  void TrimFront() {
    while (!T.empty() && (T[0] == u'-' || T[0] == u'.' || IsQuote(T[0]))) DropFront();
  }
  void TrimBack(bool periods) {
    while (!T.empty() && (T.back() == u'-' || IsQuote(T.back()) || (periods && T.back() == u'.'))) DropBack();
  }
  bool Elision() const { return IsElisionLanguage(L); }
  bool DottedInitialism(WideString s) const;
  void Split(bool apostrophes, int32_t k);
  void Join();
  bool JoinablePiece(const TFoundWord& w, WideString& text);
};

bool TWordFinder::DottedInitialism(WideString s) const {
  while (!s.empty() && (s[0] == u'-' || s[0] == u'.' || IsQuote(s[0]))) s.erase(0, 1);
  while (!s.empty() && (s.back() == u'-' || IsQuote(s.back()))) s.pop_back();
  // What is left must be single characters, each followed by at least one period or hyphen, with a
  // period at the end. "U.S." passes; "U.S" fails here, and "etc." fails in the loop because "t"
  // follows "e" directly. The text is taken by value, so the trimming above does not touch the
  // caller's.
  if (s.empty() || s.back() != u'.') return false;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == u'-' || s[i] == u'.') return false;
    ++i;
    if (i >= s.size() || (s[i] != u'-' && s[i] != u'.')) return false;
    while (i < s.size() && (s[i] == u'-' || s[i] == u'.')) ++i;
  }
  return true;
}

// Keeps the piece between separators that holds P: pieces before P are dropped one separator at
// a time (at most k), the word is cut before the first separator at or after P.
void TWordFinder::Split(bool apostrophes, int32_t k) {
  const int32_t end = W.Offset + W.Length;
  int32_t cut = W.Offset;  // the current piece's first position
  // Scans the paragraph, not T, so that i can be compared with P. In "well-known-fact" with P at 7
  // and k = 2, the hyphen at 4 moves cut to 5, and the one at 10 ends the piece with length 5,
  // "known". A P right at a separator selects the piece before it. When k runs out, the rest stays
  // in one piece.
  for (int32_t i = W.Offset; i < end && k > 0; ++i) {
    const char16_t c = CharAt(i);
    const bool separator = apostrophes ? IsApostrophe(c) : (c == u'-' || c == kNonBreakingHyphen);
    if (!separator) continue;
    if (i >= P.Offset) {
      W.Length = i - cut;
      W.Offset = cut;
      break;
    }
    cut = i + 1;
    W.Length = end - cut;
    W.Offset = cut;
    if (--k == 0) break;
  }
  TextOf();
}

bool TWordFinder::JoinablePiece(const TFoundWord& w, WideString& text) {
  if (w.Length <= 0) return false;
  D.GetSpanText(w, 0, text);
  return !text.empty() && !IsIntegerText(text) && !IsApostrophe(text[0]);
}

void TWordFinder::Join() {
  if (W.Length < 1 || IsIntegerText(T)) return;
  const TFoundWord before = W;
  TPar& par = *D.Par(W.Par);
  if (IsParenthesizedSuffix(par, StartOf(W), T, L)) return;
  // Keeps a split-off article apart: the "l" of "l'homme" is followed by its apostrophe and must
  // not be joined to the noun again.
  if (Elision() && IsApostrophe(CharAt(W.Offset + W.Length))) return;
  const int32_t length = D.ParLength(W.Par);
  // Forward over punctuation that runs straight into a further word.
  for (int32_t p = W.Offset + W.Length; p < length - 2 && IsWordJoinPunctuation(CharAt(p));) {
    // In "foo(bar" p moves from 3 to 4, the word found there starts exactly at 4, and the length
    // grows from 3 to 7. In a run of several marks each one is stepped over in turn; a space ends
    // the loop because it is not among the joining marks.
    ++p;
    TFoundWord next;
    D.GetWordAt(TLinePos{TTextPos{W.Par, p}, 0, 0}, next);
    WideString text;
    if (next.Offset != p || !JoinablePiece(next, text)) continue;
    if (IsParenthesizedSuffix(par, StartOf(next), text, L)) break;
    W.Length = next.Offset + next.Length - W.Offset;
    p = next.Offset + next.Length;
  }
  // Backward the same way.
  for (int32_t p = W.Offset; p > 1 && IsWordJoinPunctuation(CharAt(p - 1));) {
    --p;
    if (p == 0) break;
    TFoundWord prev;
    D.GetWordAt(TLinePos{TTextPos{W.Par, p - 1}, 0, 0}, prev);
    WideString text;
    // The piece before must end exactly where the punctuation starts, otherwise the loop only
    // steps on to the next mark.
    if (prev.Offset + prev.Length != p || !JoinablePiece(prev, text)) continue;
    if (IsParenthesizedSuffix(par, StartOf(prev), text, L)) break;
    if (Elision() && IsApostrophe(text.back())) break;
    const int32_t end = W.Offset + W.Length;
    W.Offset = prev.Offset;
    W.Length = end - W.Offset;
    p = prev.Offset;
  }
  // GetWordForCheck falls back to the word saved here when the joined one ends in a field.
  if (W.Length != before.Length) {
    HasPreJoin = true;
    PreJoin = before;
    TextOf();
  }
}

void TWordFinder::Find() {
  W = TFoundWord{0, 0, P.Par, P.Offset};
  T.clear();
  Dict = M.GetSpellchecker(L, true, true);
  const TLinePos at{P, 0, 0};
  if (!Dict) {
    D.GetWordAt(at, W);
    return;
  }
  {
    // While this scope lives, hyphens and periods do not break words, so "e.g." or "well-known"
    // arrives in one piece. It covers only this look-up; the look-ups in Join run without it.
    TCharClassScope joined({u'-', kNonBreakingHyphen, u'.'}, 0);
    D.GetWordAt(at, W);
  }
  if (W.Length == 0) return;
  TextOf();
  // A run of nothing but hyphens and periods is no word. The length becomes 0, and Join then
  // returns at once.
  if (std::all_of(T.begin(), T.end(), [](char16_t c) { return c == u'-' || c == u'.'; })) T.clear();
  if (T.empty()) {
    W.Length = 0;
    return Join();
  }
  // F4: a known word, or the English "O'" of names.
  if (Correct(T)) return Join();
  if (IsEnglish(L) && T.size() == 2 && (T[0] == u'O' || T[0] == u'o') && IsApostrophe(T[1])) return Join();
  // F5, F6: punctuation around the word.
  const size_t n = T.size();
  TrimFront();
  TrimBack(false);
  if (T.empty() || !PInside()) return Join();
  if (T.size() != n && Correct(T)) return Join();
  // A word the dictionary knows only with its period is accepted without it and not split further.
  if (Correct(T + u".")) return Join();
  // F7.
  auto count = [this](auto pred) { return static_cast<int32_t>(std::count_if(T.begin(), T.end(), pred)); };
  // The counts are taken after trimming; a and h later limit how many separators Split may pass.
  int32_t d = count([](char16_t c) { return c == u'.'; });
  const int32_t h = count([](char16_t c) { return c == u'-'; });
  const int32_t a = count([](char16_t c) { return IsApostrophe(c); });
  auto hyphenWhole = [this] { return HyphenatedWordStaysWhole(D, *Dict, W, T, L); };
  // F8: elided articles in French and Italian.
  if (a > 0 && Elision()) {
    bool done = false;
    // A final period may only end the sentence, so the word is tried without it first. If that is
    // not accepted, span and text are both put back before the split.
    if (d > 0 && T.back() == u'.') {
      const TFoundWord savedW = W;
      const WideString savedT = T;
      TrimBack(true);
      if (!T.empty() && T.find(u'-') != WideString::npos) {
        if (hyphenWhole()) return Join();
      } else if (!T.empty() && Correct(T)) {
        return Join();
      }
      W = savedW;
      T = savedT;
    } else if (h > 0) {
      if (hyphenWhole()) return Join();
    }
    // With P in the noun, "l'homme" becomes "homme"; with P at the start it becomes "l".
    if (!done) Split(true, a);
  }
  // F9.
  if (d == 0 && h == 0) return Join();
  // F10: hyphens.
  if (h > 0 && T.find(u'-') != WideString::npos) {
    if (d > 0 && !T.empty() && T.back() == u'.') {
      const TFoundWord savedW = W;
      const WideString savedT = T;
      TrimBack(true);
      if (!T.empty() && T.find(u'-') != WideString::npos && hyphenWhole()) return Join();
      W = savedW;
      T = savedT;
    } else if (hyphenWhole()) {
      return Join();
    }
    Split(false, h);
  }
  // F11: periods.
  if (d > 0) {
    // Counted anew, since the splits above can have cut periods off.
    d = count([](char16_t c) { return c == u'.'; });
    // A single period at the end is dropped unless the dictionary wants it, as it may for an
    // abbreviation.
    if (d == 1 && !T.empty() && T.back() == u'.' && !Correct(T)) {
      TrimBack(true);
    } else if (d > 1 && !Correct(T)) {
      if (d >= 3 && T.find(u"...") != WideString::npos) {
        // An ellipsis between words: the word at P without periods.
        TCharClassScope hyphens({u'-', kNonBreakingHyphen}, 0);
        TCharClassScope period({u'.'}, 1);
        TApostropheClassScope apostrophes(Elision() ? 1 : 0);
        D.GetWordAt(at, W);
        TextOf();
        if (T.size() == 1 && IsQuote(T[0])) {
          W.Length = 0;
          T.clear();
        }
        // Returns without Join, which treats a period as joining punctuation and could tie the
        // words around the ellipsis together again.
        return;
      }
      const TFoundWord savedW = W;
      const WideString savedT = T;
      TrimBack(true);
      // Without its last period the word is kept if it is correct or was no initialism. An unknown
      // initialism such as "X.Q." gets the period back. The test needs savedT, because T has
      // already lost the period.
      if (!T.empty() && (Correct(T) || !DottedInitialism(savedT))) return Join();
      W = savedW;
      T = savedT;
    }
  }
  // F12.
  TrimFront();
  Join();
}

}  // namespace

// True means the hyphenated text is judged as one word, false that the caller splits it. Past the
// early returns, the answer is stored by text alone, so the full test below runs only for a text
// found in neither cache.
bool HyphenatedWordStaysWhole(TDoc& doc, TSpellchecker& dict, const TFoundWord& word, const WideString& text,
                              int32_t language) {
  const TTextPos at = StartOf(word);
  if (text.size() < 3 || dict.Hunspell) return dict.CheckWord(text, &at, true, nullptr, language) == sjCorrect;
  // The word being typed stays whole and is not remembered.
  if (doc.SpellPending && doc.SpellPendingWord.Par == word.Par && doc.SpellPendingWord.Offset == word.Offset)
    return true;
  if (doc.TypingWordChar && word.Par == doc.Caret.Pos.Par && word.Offset <= doc.Caret.Pos.Offset &&
      doc.Caret.Pos.Offset <= word.Offset + word.Length)
    return true;
  int index = 0;
  if (dict.HyphenatedWholeCache.Find(text, index)) return true;
  if (dict.HyphenatedSplitCache.Find(text, index)) return false;
  TStringList& suggestions = SharedSuggestionList();
  suggestions.Clear();
  uint8_t result;
  {
    // Bits 0 to 3 and bit 5 are switched off for this one check. The destructor puts the flags
    // back at the end of the block, so the checks of the parts below see the user's settings
    // again.
    const uint16_t saved = GeneralOptions.SCFlags;
    GeneralOptions.SCFlags &= static_cast<uint16_t>(~0x2F);
    struct TRestore {
      uint16_t S;
      ~TRestore() { GeneralOptions.SCFlags = S; }
    } restore{saved};
    result = dict.CheckWord(text, &at, false, &suggestions, language);
  }
  // The parts between hyphens (empty parts count as correct).
  std::vector<WideString> parts;
  {
    // "a--b" gives "a", an empty part and "b"; a text without hyphens gives one part.
    size_t from = 0;
    for (;;) {
      const size_t dash = text.find(u'-', from);
      parts.push_back(text.substr(from, dash == WideString::npos ? WideString::npos : dash - from));
      if (dash == WideString::npos) break;
      from = dash + 1;
    }
  }
  // -1 means not counted yet. The parts are checked at most once, and only if some branch needs
  // the answer.
  int32_t wrongParts = -1;
  auto allPartsCorrect = [&] {
    if (wrongParts < 0) {
      wrongParts = 0;
      for (const WideString& p : parts)
        if (!p.empty() && dict.CheckWord(p, &at, true, nullptr, language) != sjCorrect) ++wrongParts;
    }
    return wrongParts == 0;
  };
  bool whole = result == sjCorrect;
  if (!whole) {
    const WideString upper = UpperCaseW(text);
    // Six characters are "-like" plus at least one before it. When the parts are all correct,
    // clearing the suggestions makes the word split, however many there were.
    if ((IsEnglish(language) && text.size() >= 6 && upper.ends_with(u"-LIKE")) || IsFrench(language)) {
      if (allPartsCorrect()) suggestions.Clear();
    } else {
      WideString joined;
      for (char16_t c : text)
        if (c != u'-') joined += c;
      // For "web-site" the suggestion "website" only drops the hyphen. If both parts are correct
      // it is no sign of a misspelling and is removed; other suggestions still keep the word
      // whole.
      const int found = IsEnglish(language) ? suggestions.IndexOf(joined) : -1;
      if (found >= 0) {
        if (allPartsCorrect()) suggestions.Delete(found);
      } else {
        // Runs backwards so that a deletion does not shift entries still to be visited. A
        // suggestion "well known" for "well-known" gets the hyphen put in, equals the text and is
        // removed if the parts are correct.
        for (int i = suggestions.Count(); i-- > 0;) {
          WideString s = suggestions[i];
          if (s.size() != text.size()) continue;
          for (size_t k = 0; k < text.size(); ++k)
            if (text[k] == u'-') s[k] = u'-';
          if (SameTextW(s, text) && allPartsCorrect()) suggestions.Delete(i);
        }
      }
    }
    // A suggestion that survived means the text as a whole resembles some other word, so it is
    // judged in one piece.
    whole = suggestions.Count() > 0;
    if (!whole && !text.ends_with(u'.')) {
      // Called only to fill wrongParts, which may still be -1. Two or more wrong parts keep the
      // word whole; with a single one it is split, so that the part can be judged alone.
      allPartsCorrect();
      whole = wrongParts > 1;
    } else if (!whole) {
      whole = false;
    }
  }
  (whole ? dict.HyphenatedWholeCache : dict.HyphenatedSplitCache).Add(text);
  return whole;
}

void GetWordForCheck(TSpellcheckManager& manager, TDoc& doc, const TTextPos& pos, TFoundWord& out,
                     int32_t& language) {
  EnsureCharClasses();
  TApostropheClassScope apostrophes(0);
  // Preset to an empty word at pos, which is what the caller gets from the early returns below,
  // except for a link or file name.
  out = TFoundWord{0, 0, pos.Par, pos.Offset};
  language = 0;
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return;
  const TLinePos at{pos, 0, 0};
  if (GeneralOptions.SCFlags & kIgnoreLinks) {
    doc.GetLinkTokenAt(at, out);
    if (out.Length == 0) doc.GetFileNameTokenAt(at, out);
    if (out.Length > 0) {
      out.Extra = 1;
      language = doc.GetCharAttrAtRec(at, kLanguageAttr);
      return;
    }
  }
  // Links are not one word here, and formats are read without the field adjustments.
  const uint32_t savedEditFlags = EditOptions.Flags;
  EditOptions.Flags &= ~efLinkIsOneWord;
  // Undoes the edit flags and the pushed document flag on each return below. The push has to
  // follow directly, so that the destructor's pop has its partner.
  struct TRestore {
    TDoc& D;
    uint32_t Flags;
    ~TRestore() {
      EditOptions.Flags = Flags;
      D.PopFlag();
    }
  } restore{doc, savedEditFlags};
  doc.PushFlag(dsRawCharFormat);

  TSpellchecker* forced = manager.ForcedSpellchecker;
  TWordFinder f(manager, doc, pos);
  // A forced spellchecker brings its own language, and the second look below is then left out.
  f.L = forced ? forced->Language : doc.GetCharAttrAtRec(at, kLanguageAttr);
  if (f.L == kUndefined32) f.L = 0;
  f.Find();
  f.W.Extra = 0;
  // At a border between languages the one read at pos may belong to the neighbouring text. If the
  // word's inside has another language, the search is repeated with it, once only, since the
  // word's limits depend on the language.
  if (f.W.Length > 0 && !forced && f.W.Offset + 1 < doc.ParLength(f.W.Par)) {
    const int32_t l = doc.GetCharAttr(f.W.Par, f.W.Offset + 1, kLanguageAttr);
    if (l != kUndefined32 && l != f.L) {
      f.L = l;
      f.Find();
      f.W.Extra = 0;
    }
  }
  language = f.L;
  TFoundWord w = f.W;
  // The language is already set here, even though the word stays empty.
  if (w.Length <= 0 || w.Par != pos.Par || pos.Offset < w.Offset || pos.Offset > w.Offset + w.Length) return;
  // Page numbers in Roman style are not words.
  WideString text;
  doc.GetSpanText(w, 0, text);
  const std::string upper = WideToUtf8(UpperCaseW(text));
  // Plain words such as "mix" also spell Roman numbers, so the word is left out only inside one of
  // the listed field types.
  if (RomanToInt(upper, 0) != 0) {
    TTextRange range;
    if (TField* field = doc.FindFieldAt(StartOf(w), &range, nullptr, 255, fkField)) {
      switch (field->Type) {
        case 26: case 27: case 28: case 33: case 37: case 65: case 66: case 69: case 72:
          return;
        default:
          break;
      }
    }
  }
  // A word running into a field (a note mark after it) is cut at the field.
  const TTextPos last{w.Par, w.Offset + w.Length - 1};
  TTextRange range;
  TField* field = doc.FindFieldAt(last, &range, nullptr, 255, doc.IsNoteStoryPar(w.Par) ? 4 : 3);
  if (!field) field = doc.FindFieldAt(last, &range, nullptr, 255, fkField);
  if (field) {
    if (f.HasPreJoin) w = f.PreJoin;
    // A field that began in an earlier paragraph counts as starting at 0. With a word at 10 of
    // length 6 and a field at 14, the length becomes 4; a field starting at or before the word
    // leaves the result empty.
    const int32_t fieldStart = range.Start.Pos.Par == w.Par ? range.Start.Pos.Offset : 0;
    if (fieldStart > w.Offset)
      w.Length = std::min(w.Length, fieldStart - w.Offset);
    else
      return;
  }
  out = w;
}

bool IsWordBreakForSearch(TDoc& doc, const TTextPos& pos, char16_t c) {
  // Apostrophes by the language, whatever class the settings give them elsewhere.
  if (!IsApostrophe(c)) return IsWordSeparator(c) != 0;
  // The apostrophe breaks "l'homme" in French but not "don't" in English; where the language is
  // undefined it does not break.
  const int32_t language = doc.GetCharAttrAtRec(TLinePos{pos, 0, 0}, kLanguageAttr);
  return language != kUndefined32 && IsElisionLanguage(language);
}
