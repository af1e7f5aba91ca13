// Word, link, file-name and sentence boundaries on a paragraph's plain text; span and range text
// with their conversion flags; caret movement by key.
#include "document/Words.h"

#include <algorithm>

#include "document/Document.h"
#include "document/StandIns.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Utils.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

// Fills the character sets on first use; WhiteSpaceChars alone stands for the whole set-up. The
// queries below call this before they test a character, because IsWhite, IsQuote and the link
// tests go straight through those pointers. A new query that uses them has to do the same.
void EnsureCharClasses() {
  if (!WhiteSpaceChars) CharClassesInit();
}

namespace {

// One paragraph's plain text and flagged positions for the length of a query; both are handed
// back on every path.
class TParText {
 public:
  TParText(TDoc& doc, int32_t par) : par_(*doc.Par(par)), plain_(par_), L(par_.Length), T(plain_.Text) {
    flagged_ = par_.ListFlaggedPositions();
  }
  ~TParText() {
    if (flagged_) ReleaseList(flagged_);
  }
  TParText(const TParText&) = delete;
  TParText& operator=(const TParText&) = delete;
  // Gives 0 for an index outside the paragraph, so callers may look one character before the start
  // or past the end without a bounds check of their own.
  char16_t At(int32_t i) const { return i >= 0 && i < L ? T[i] : 0; }
  // The lookup relies on the list of flagged positions being in ascending order; without a list,
  // nothing counts as flagged.
  bool Flagged(int32_t i) const { return flagged_ && flagged_->FindSortedInt(i) >= 0; }

 private:
  TPar& par_;
  TPlainText plain_;
  TList* flagged_ = nullptr;

 public:
  // Members are initialised in the order they are declared, so these two have to stay below
  // plain_: T points into the text plain_ holds and is valid only as long as this object lives.
  const int32_t L;
  const char16_t* const T;
};

bool IsWhite(char16_t c) { return WhiteSpaceChars->Contains(c); }
bool IsSep(char16_t c) { return IsWordSeparator(c) != 0; }
bool IsPunct(char16_t c) { return IsSep(c) && !IsWhite(c); }
bool IsQuote(char16_t c) { return QuoteChars->Contains(c); }
// Codes 2 to 8 are the paragraph, section, column, line and page breaks that GetSpanText spells
// out, with 4 and 5 handled there as line ends. The tab, code 9, is left out here and added by
// IsBreakOrWhite.
bool IsBreak(char16_t c) { return c >= 2 && c <= 8; }
bool IsBreakOrWhite(char16_t c) { return (c >= 2 && c <= 9) || IsWhite(c); }
bool IsQuoteOrInverted(char16_t c) { return IsQuote(c) || c == 0x00A1 || c == 0x00BF; }
bool IsSentenceEndChar(char16_t c) { return c == u'!' || c == u'.' || c == u'?'; }
bool IsLinkCharOrAlnum(char16_t c) { return LinkChars->Contains(c) || IsCharAlphaNumericW(c); }

// The token trim set of file-name tokens: ASCII punctuation and the quotes.
bool IsTokenTrim(char16_t c) {
  // Backslash, slash, underscore and tilde are not in the set, so the two leading backslashes of a
  // network path survive the trimming and IsKnownFileName can still see them.
  static const char16_t kTrim[] = u"!\"#$%&'()*+,-.:;<=>?@[]^`{|}";
  for (const char16_t* p = kTrim; *p; ++p)
    if (*p == c) return true;
  return IsQuote(c);
}

uint32_t EditFlags() { return EditOptions.Flags; }

// Switches a bit of the editing flag word for the length of a scope.
class TEditFlagScope {
 public:
  TEditFlagScope(uint32_t bit, bool on) : old_(EditOptions.Flags) {
    if (on)
      EditOptions.Flags |= bit;
    else
      EditOptions.Flags &= ~bit;
  }
  // Puts back the whole flag word, not just the one bit, so a change made to any other editing
  // flag inside the scope is lost when it ends.
  ~TEditFlagScope() { EditOptions.Flags = old_; }

 private:
  uint32_t old_;
};

// Gives characters a class for the length of a scope (the old class returns afterwards).
class TCharClassScope {
 public:
  // IsWordSeparator returns the class number, which is why its result can be saved here and handed
  // back to SetCharClass later. List a character only once: a second mention would save the
  // temporary class and restore that one last.
  TCharClassScope(std::initializer_list<char16_t> chars, int cls) : chars_(chars) {
    for (char16_t c : chars_) {
      old_.push_back(IsWordSeparator(c));
      SetCharClass(c, cls);
    }
  }
  ~TCharClassScope() {
    for (size_t i = 0; i < chars_.size(); ++i) SetCharClass(chars_[i], old_[i]);
  }

 private:
  std::vector<char16_t> chars_;
  std::vector<int> old_;
};

bool EqualsIgnoreCase(WideStringView a, WideStringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (CharLowerW(a[i]) != CharLowerW(b[i])) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Character attribute at a position (the codes before it over the default format)

namespace {
// Starts from the default format and walks the paragraph's bytes from the front, letting each code
// for the attribute replace the value, so the last code before the position wins. The walk has to
// begin at byte 0 to stay in step, since codes and two-byte characters differ in size. Its cost
// grows with the offset, which matters to callers that ask for every character.
int32_t CharAttrAt(TDoc& doc, int32_t par, int32_t offset, int attr) {
  TPar* p = doc.Par(par);
  int32_t value = DefaultCharFormat.Get(attr);
  int32_t end = p->Length > 0 ? p->PosToByte(std::min(offset, p->Length - 1)) : p->Text.Size;
  for (int32_t b = 0; b < end && b + 2 <= p->Text.Size;) {
    if (IsInlineCodeAt(p->Text, b)) {
      if (InlineCodeKind(p->Text, b) == attr) value = InlineCodeValue(p->Text, b);
      b += kInlineCodeSize;
    } else {
      b += 2;
    }
  }
  return value;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Navigation scope and word starts

void TDoc::GetNavigationScope(TTextRange& out) {
  if (Flag(dsWholeTextNavigation))
    GetTextScope(out);
  else
    GetEditScope(out);
  int32_t end = out.End.Pos.Par;
  if (end >= 0 && end < ParCount() && IsParHidden(end)) {
    int32_t v = VisibleParBefore(end);
    out.End.Pos.Par = v;
    out.End.Pos.Offset = ParLength(v);
  }
}

// Steps back over blanks, then over either a run of punctuation or one word. In "foo bar" from
// offset 7 it stops at 4, and from 4 it passes the blank and stops at 0. At offset 0 it goes to
// the last character of the nearest visible paragraph above, unless the navigation scope starts
// here.
void TDoc::FindPrevWordStart(const TLinePos& pos, TLinePos& out) {
  EnsureCharClasses();
  out = pos;
  if (pos.Pos.Par < 0 || pos.Pos.Par >= ParCount()) return;
  TTextRange scope;
  GetNavigationScope(scope);
  if (pos.Pos.Offset <= 0) {
    if (scope.Start.Pos.Par >= pos.Pos.Par || pos.Pos.Par <= 0) return;
    int32_t p = pos.Pos.Par - 1;
    while (p > scope.Start.Pos.Par && IsParHidden(p)) --p;
    out.Pos.Par = p;
    out.Pos.Offset = std::max(0, ParLength(p) - 1);
    return;
  }
  TParText t(*this, pos.Pos.Par);
  int32_t start = std::min(pos.Pos.Offset, t.L);
  int32_t off = start - 1;
  while (off >= 1 && IsWhite(t.At(off))) --off;
  int32_t skipped = 0;
  bool brk = false;
  auto punctOrFlag = [&](int32_t i) { return IsPunct(t.At(i)) || t.Flagged(i); };
  // A run of separators or flagged characters counts as a single stop: from the end of "a..." the
  // result is 1, the first dot. Passing a break ends the run early.
  while (off >= 1 && punctOrFlag(off) && punctOrFlag(off - 1)) {
    char16_t over = t.At(off);
    --off;
    ++skipped;
    if (IsBreak(over)) {
      brk = true;
      break;
    }
  }
  if (skipped == 0 && !brk)
    while (off >= 1 && !IsSep(t.At(off)) && !t.Flagged(off) && IsCharAlphaNumericW(t.At(off - 1))) --off;
  // The walk can end on the separator or flagged character it ran into rather than on the word;
  // the word then starts one further on. The distance test keeps the result before the starting
  // position, so a caller that loops still makes progress.
  if (start - off > 1 && (IsSep(t.At(off)) || t.Flagged(off)) && !IsSep(t.At(off + 1)) && !t.Flagged(off + 1)) ++off;
  out.Pos.Offset = off;
  if (EditFlags() & efLinkIsOneWord) {
    TTextSpan link;
    GetLinkTokenAt(pos, link);
    if (link.Length > 0 && out.Pos.Offset > link.Offset) {
      out.Pos.Offset = link.Offset;
      out.Page = out.Line = 0x7FFFFFFF;
    }
  }
}

// From inside a word this stops at the word's end or, if blanks follow, after them; from
// punctuation it passes the whole run and the blanks behind it. With "foo, bar" the stops from 0
// are 3 (the comma) and 5 (the b). On the last character of a paragraph it moves to the next
// visible paragraph, or to the very end if the scope ends here.
void TDoc::FindNextWordStart(const TLinePos& pos, TLinePos& out) {
  EnsureCharClasses();
  out = pos;
  if (pos.Pos.Par < 0 || pos.Pos.Par >= ParCount()) return;
  TTextRange scope;
  GetNavigationScope(scope);
  int32_t par = pos.Pos.Par;
  int32_t L = ParLength(par);
  int32_t off = pos.Pos.Offset;
  if (scope.End.Pos.Par <= par && off >= L) return;
  auto nextVisible = [&](int32_t p) {
    ++p;
    while (p < scope.End.Pos.Par && IsParHidden(p)) ++p;
    return std::min(p, ParCount() - 1);
  };
  if (off == L - 1) {
    if (scope.End.Pos.Par <= par) {
      out.Pos.Offset = L;
    } else {
      out.Pos.Par = nextVisible(par);
      out.Pos.Offset = 0;
    }
    return;
  }
  if (off >= L) {
    par = nextVisible(par);
    off = 0;
    out.Pos.Par = par;
  }
  {
    TParText t(*this, par);
    int32_t moved = 0;
    while (off < t.L - 1 && !IsSep(t.At(off)) && !t.Flagged(off)) {
      char16_t c = t.At(off);
      ++off;
      ++moved;
      // A character that is neither a separator nor alphanumeric is a stop of its own, so the scan
      // ends right after it.
      if (!IsCharAlphaNumericW(c)) break;
    }
    if (moved == 0) {
      int32_t passed = 0;
      while (off < t.L - 1 && (IsPunct(t.At(off)) || t.Flagged(off))) {
        if (IsBreak(t.At(off))) {
          // A break is stepped over only if it comes first; after other punctuation the scan stops
          // in front of it, so the break remains a separate stop.
          if (passed == 0) ++off;
          break;
        }
        ++off;
        ++passed;
      }
    }
    while (off < t.L - 1 && IsWhite(t.At(off))) ++off;
    out.Pos.Offset = off;
  }
  if (EditFlags() & efLinkIsOneWord) {
    TTextSpan link;
    GetLinkTokenAt(pos, link);
    if (link.Length > 0 && link.Par == out.Pos.Par && link.Offset + link.Length > out.Pos.Offset) {
      // The search starts again from the link's last character, so the result lies behind the
      // link. With the bit off, the inner call works on plain words and does not enter this branch
      // again.
      TEditFlagScope off(efLinkIsOneWord, false);
      TLinePos last = pos;
      last.Pos.Offset = link.Offset + link.Length - 1;
      FindNextWordStart(last, out);
      out.Page = out.Line = 0x7FFFFFFF;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Words, links and file names

void TDoc::GetWordAt(const TLinePos& pos, TTextSpan& out) {
  EnsureCharClasses();
  if (EditFlags() & efLinkIsOneWord) {
    GetLinkTokenAt(pos, out);
    if (out.Length > 0) return;
  }
  out = TTextSpan{0, 0, pos.Pos.Par, pos.Pos.Offset};
  if (pos.Pos.Par < 0 || pos.Pos.Par >= ParCount()) return;
  TParText t(*this, pos.Pos.Par);
  int32_t start = std::clamp(pos.Pos.Offset, 0, std::max(0, t.L));
  int32_t len = 0;
  while (start + len < t.L - 1 && !IsSep(t.At(start + len)) && !t.Flagged(start + len)) ++len;
  while (start > 0 && !IsSep(t.At(start - 1)) && !t.Flagged(start - 1)) {
    --start;
    ++len;
  }
  out.Offset = start;
  out.Length = len;
}

// Collects link characters around the position, trims the ones that may not end a link from both
// sides, and keeps the rest only if IsLinkText accepts it. A leading plus sign survives the
// trimming. The result has length 0 if the position itself fell into the trimmed part; the
// position right behind the link still counts.
void TDoc::GetLinkTokenAt(const TLinePos& pos, TTextSpan& out) {
  EnsureCharClasses();
  int32_t par = pos.Pos.Par, off = pos.Pos.Offset;
  out = TTextSpan{0, 0, par, off};
  if (par < 0 || par >= ParCount()) return;
  int32_t s = off, e = off;
  {
    TParText t(*this, par);
    if (off < 0 || off > t.L) return;
    while (s > 0 && IsLinkCharOrAlnum(t.At(s - 1))) --s;
    while (e < t.L - 1 && IsLinkCharOrAlnum(t.At(e))) ++e;
    while (e > s && LinkTrailingChars->Contains(t.At(e - 1))) --e;
    while (s < e && LinkTrailingChars->Contains(t.At(s)) && t.At(s) != u'+') ++s;
  }
  if (e <= s || off < s || off > e) return;
  TTextSpan token{e - s, 0, par, s};
  WideString text;
  GetSpanText(token, tcPlain, text);
  if (IsLinkText(text)) out = token;
}

// Accepts a drive letter with a colon, a network path with a server and at least one character
// after the next backslash, or a listed extension. The shortest network path, \\a\b, has five
// characters. "read.txt" is judged by "txt" alone, and a name ending in a dot is refused.
bool IsKnownFileName(const WideString& text) {
  if (text.size() >= 2 && IsCharAlphaW(text[0]) && text[1] == u':') return true;
  if (text.size() >= 5 && text[0] == u'\\' && text[1] == u'\\') {
    size_t slash = text.find(u'\\', 2);
    if (slash != WideString::npos && slash > 2 && slash + 1 < text.size()) return true;
  }
  size_t dot = text.rfind(u'.');
  if (dot == WideString::npos || dot + 1 >= text.size()) return false;
  WideStringView ext(text.data() + dot + 1, text.size() - dot - 1);
  for (const WideString& e : AutocorrectFileExts)
    if (EqualsIgnoreCase(e, ext)) return true;
  return false;
}

void TDoc::GetFileNameTokenAt(const TLinePos& pos, TTextSpan& out) {
  EnsureCharClasses();
  TTextSpan w;
  {
    TEditFlagScope noLinks(efLinkIsOneWord, false);
    uint8_t oldMode = FileNameSeparatorMode;
    // The mode is a global that has to be put back even if GetWordAt throws, as every later word
    // query would otherwise run with the file-name separators.
    FileNameSeparatorMode = 1;
    try {
      GetWordAt(pos, w);
    } catch (...) {
      FileNameSeparatorMode = oldMode;
      throw;
    }
    FileNameSeparatorMode = oldMode;
  }
  out = TTextSpan{0, 0, pos.Pos.Par, pos.Pos.Offset};
  if (w.Par < 0 || w.Par >= ParCount()) return;
  {
    TParText t(*this, w.Par);
    // Trims from both ends, so a token such as "(a.txt)," leaves a.txt. The position is checked
    // against the trimmed span afterwards, so a click on the bracket in front finds nothing.
    while (w.Length > 0 && IsTokenTrim(t.At(w.Offset))) {
      ++w.Offset;
      --w.Length;
    }
    while (w.Length > 0 && IsTokenTrim(t.At(w.Offset + w.Length - 1))) --w.Length;
  }
  if (w.Length <= 0 || pos.Pos.Offset < w.Offset || pos.Pos.Offset > w.Offset + w.Length) return;
  WideString text;
  GetSpanText(w, tcPlain, text);
  if (IsKnownFileName(text)) out = w;
}

void TDoc::GetLinkOrFileNameAt(const TLinePos& pos, TTextSpan& out) {
  GetLinkTokenAt(pos, out);
  if (out.Length == 0) GetFileNameTokenAt(pos, out);
}

// Tries a link, then a file name, then a plain word; each step runs only if the one before left
// length 0.
void TDoc::GetWordOrLinkAt(const TLinePos& pos, TTextSpan& out) {
  GetLinkOrFileNameAt(pos, out);
  if (out.Length == 0) GetWordAt(pos, out);
}

// ---------------------------------------------------------------------------------------------
// Span and range text

void TDoc::GetSpanText(const TTextSpan& span, uint8_t flags, WideString& out) {
  out.clear();
  if (span.Par < 0 || span.Par >= ParCount() || span.Length <= 0) return;
  TParText t(*this, span.Par);
  int32_t from = std::max(0, span.Offset);
  int32_t to = std::min(t.L, span.Offset + span.Length);
  TPooledMemory buffer;
  TMemory& m = *buffer;
  auto put = [&](char16_t c, bool masked) { m.AppendWord(masked ? u'*' : c); };
  auto putText = [&](WideStringView s) {
    for (char16_t c : s) m.AppendWord(c);
  };
  for (int32_t i = from; i < to; ++i) {
    char16_t c = t.At(i);
    bool mask = (flags & tcMask) && t.Flagged(i);
    switch (c) {
      case 12:
        put((flags & (tcKeepHyphens | tcPattern)) ? u'\u2011' : u'-', mask);
        continue;
      case 2:
      case 3:
      case 6:
      case 7:
      case 8:
      case 9: {
        if (flags & tcPattern) {
          // Indexed by the character code itself: 2 gives ^p, 3 ^b, 6 ^n, 7 ^l, 8 ^m and 9 ^t. The
          // zero entries belong to codes that do not reach this branch.
          static const char16_t kLetters[10] = {0, 0, u'p', u'b', 0, 0, u'n', u'l', u'm', u't'};
          put(u'^', mask);
          put(kLetters[c], mask);
        } else if (flags & tcNames) {
          int id = c == 2   ? SParagraphEndMarkName
                   : c == 3 ? SSectionBreakName
                   : c == 6 ? SColumnBreakName
                   : c == 7 ? SLineBreakName
                   : c == 8 ? SPageBreakName
                            : STabCharacterName;
          putText(MsgW(id));
        } else if (flags & tcPlain) {
          put(u' ', mask);
        } else if (c == 8) {
          put(u'\f', mask);
        } else if (c == 9) {
          put(u'\t', mask);
        } else {
          put(u'\r', mask);
          put(u'\n', mask);
        }
        continue;
      }
      case 4:
      case 5:
        if (flags & tcPlain) {
          put(u' ', mask);
        } else {
          put(u'\r', mask);
          put(u'\n', mask);
        }
        continue;
      case 10:
        if (flags & tcPattern) {
          put(u'^', mask);
          put(u'g', mask);
        } else if (flags & tcNames) {
          putText(MsgW(SPictureName));
        } else {
          put(u' ', mask);
        }
        continue;
      case 11:
        put((flags & (tcKeepNoBreakSpace | tcPattern)) ? u'\u00A0' : u' ', mask);
        continue;
      case 15:
        if (flags & tcKeepHyphens)
          put(u'\u00AD', mask);
        else if (flags & tcOptHyphenAsSpace)
          put(u' ', mask);
        continue;
      case u'^':
        put(u'^', mask);
        // The circumflex introduces the pattern codes, so in a pattern a literal one is doubled to
        // keep it apart from them.
        if (flags & tcPattern) put(u'^', mask);
        continue;
      case 0x2002:
      case 0x2003:
      case 0x2005:
        put((flags & tcPlain) ? u' ' : c, mask);
        continue;
      default:
        if (c < 32 && (flags & (tcPlain | tcPattern | tcNames)))
          put(u' ', mask);
        else
          put(c, mask);
    }
  }
  out.assign(reinterpret_cast<const char16_t*>(m.Data), static_cast<size_t>(m.Size / 2));
}

// A range that runs on into other paragraphs is cut to the rest of its first one, without the end
// mark: with length 10 and offset 4 that is 5 characters. An end before the start, or a start
// behind the mark, gives length 0 instead of a negative one.
void TDoc::FirstParSpan(const TTextRange& range, TTextSpan& out) {
  const TTextPos& s = range.Start.Pos;
  const TTextPos& e = range.End.Pos;
  out = TTextSpan{0, 0, s.Par, s.Offset};
  if (s.Par < 0 || s.Par >= ParCount()) return;
  out.Length = e.Par == s.Par ? e.Offset - s.Offset : ParLength(s.Par) - s.Offset - 1;
  if (out.Length < 0) out.Length = 0;
}

void TDoc::GetText(const TTextRange& range, uint8_t flags, WideString& out) {
  TTextSpan span;
  FirstParSpan(range, span);
  GetSpanText(span, flags, out);
}

// Unlike GetText, this covers every paragraph of the range. It adds no separators of its own: line
// ends appear only where a paragraph's end mark lies in the range and the flags turn it into one.
void TDoc::GetRangeText(const TTextRange& range, uint8_t flags, WideString& out) {
  out.clear();
  int32_t last = std::min(range.End.Pos.Par, ParCount() - 1);
  for (int32_t p = std::max(0, range.Start.Pos.Par); p <= last; ++p) {
    int32_t a, b;
    RangeSpanInPar(range, p, a, b);
    WideString part;
    GetSpanText(TTextSpan{b - a, 0, p, a}, flags, part);
    out += part;
  }
}

void TDoc::GetParDisplayText(int32_t par, WideString& out) {
  int32_t L = ParLength(par);
  GetSpanText(TTextSpan{std::max(0, L - 1), 0, par, 0}, tcPlain | tcMask, out);
  // Capitals or small capitals over the whole text show it upper-cased.
  bool caps = L > 1;
  // Stops at the first character without capitals, so ordinary text costs a single attribute
  // lookup; only text that is capitals throughout pays for a full scan at each position.
  for (int32_t i = 0; caps && i < L - 1; ++i)
    caps = CharAttrAt(*this, par, i, caCaps) == 1 || CharAttrAt(*this, par, i, caSmallCaps) == 1;
  if (caps) out = UpperCaseW(out);
  // The label is put in front only after the upper-casing, so it keeps its own spelling.
  out = Par(par)->GetListLabelText() + out;
  size_t a = out.find_first_not_of(u' ');
  size_t b = out.find_last_not_of(u' ');
  out = a == WideString::npos ? WideString() : out.substr(a, b - a + 1);
}

// ---------------------------------------------------------------------------------------------
// List numbers and sentences

bool TDoc::IsListNumberToken(const TTextSpan& word) {
  EnsureCharClasses();
  if (word.Length <= 0 || word.Par < 0 || word.Par >= ParCount()) return false;
  TParText t(*this, word.Par);
  if (word.Offset > 0 && !IsBreak(t.At(word.Offset - 1))) return false;
  char16_t after = t.At(word.Offset + word.Length);
  if (after != u')' && after != u'.') return false;
  WideString text(t.T + word.Offset, static_cast<size_t>(word.Length));
  if (text.size() == 1 && IsCharAlphaW(text[0])) return true;
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) return true;
  std::string upper;
  for (char16_t c : text) {
    if (c > 0x7F) return false;
    upper += static_cast<char>(toupper(static_cast<int>(c)));
  }
  return RomanToInt(upper, 0) != 0;
}

// Looks back from the position and decides whether the text before it closes a sentence. The early
// tests answer for paragraph starts, bullets and positions inside a word; the later ones examine
// the previous word and its punctuation, and anything that gets through them all is a start.
bool TDoc::IsSentenceStart(const TLinePos& pos) {
  EnsureCharClasses();
  int32_t par = pos.Pos.Par;
  if (par < 0 || par >= ParCount()) return false;
  // Back over quotes, the bullet case, and the blanks before the position.
  int32_t p;
  int32_t L;
  {
    TParText t(*this, par);
    L = t.L;
    p = std::clamp(pos.Pos.Offset, 0, std::max(0, L));
    while (p > 0 && IsQuoteOrInverted(t.At(p - 1))) --p;
    if (p == 0) return true;
    if (p == 2 && (t.At(0) == u'*' || t.Flagged(0)) && (IsWhite(t.At(1)) || t.At(1) == 9)) return true;
    // A sentence can only start behind a blank or break, so a position inside a word, or right
    // behind a full stop, is refused here.
    if (!IsBreakOrWhite(t.At(p - 1))) return false;
    while (p > 0 && (IsBreakOrWhite(t.At(p - 1)) || IsQuote(t.At(p - 1)))) --p;
    if (p == 0) return true;
  }
  TLinePos at = pos;
  at.Pos.Offset = p;
  TLinePos w;
  FindPrevWordStart(at, w);
  if (w.Pos.Offset == p || w.Pos.Par < par) return true;
  // The word before, with dots and hyphens inside it, up to its closing punctuation.
  TTextSpan word;
  {
    // Class 0 makes the hyphens and the full stop part of a word while the previous word is read,
    // so "e.g." comes back whole instead of as two single letters. The scope closes before the
    // list-number test, which runs with the usual classes.
    TCharClassScope wordChars({u'\x0C', u'-', u'.'}, 0);
    TEditFlagScope noLinks(efLinkIsOneWord, false);
    GetWordAt(w, word);
  }
  TParText t(*this, par);
  int32_t end = word.Offset + word.Length;
  if (word.Length > 0) {
    while (end < L - 1 && !IsBreakOrWhite(t.At(end)) && !IsSentenceEndChar(t.At(end))) ++end;
    while (end < L - 1 && IsSentenceEndChar(t.At(end))) ++end;
  }
  if (word.Length == 0) return true;
  TTextSpan bare = word;
  if (IsListNumberToken(bare)) return true;
  if (word.Offset == 0 && t.At(0) == 16) return true;
  char16_t before = t.At(p - 1);
  if (!IsSentenceEndChar(before)) return false;
  // Speech that closes with an exclamation or question mark runs on into the words after it: in
  // "Stop!" he said, with the quotes in the text, the h starts no sentence. After a full stop the
  // quote does not matter.
  if (IsQuote(t.At(end)) && before != u'.') return false;
  // An ellipsis ends no sentence.
  if (p >= 3 && t.At(p - 1) == u'.' && t.At(p - 2) == u'.' && t.At(p - 3) == u'.') return false;
  // The low ten bits of a language identifier are its primary language, and 9 is English; only
  // there does the spaced form ". . ." count as an ellipsis too.
  if ((CharAttrAt(*this, par, p, caLanguage) & 0x3FF) == 9 && p >= 5 && t.At(p - 1) == u'.' && IsWhite(t.At(p - 2)) &&
      t.At(p - 3) == u'.' && IsWhite(t.At(p - 4)) && t.At(p - 5) == u'.')
    return false;
  // Abbreviations end no sentence.
  WideString text(t.T + word.Offset, static_cast<size_t>(end - word.Offset));
  int dots = 0;
  bool dotted = !text.empty();
  for (size_t i = 0; dotted && i < text.size(); i += 2) {
    // Wants pairs of one non-digit and a full stop throughout: "e.g." makes two pairs and ends no
    // sentence. A lone "A." makes one and goes on to the exception list.
    dotted = i + 1 < text.size() && text[i] != u'.' && !(text[i] >= u'0' && text[i] <= u'9') && text[i + 1] == u'.';
    if (dotted) ++dots;
  }
  if (dotted && dots >= 2) return false;
  if (word.Offset == 0 || IsBreakOrWhite(t.At(word.Offset - 1))) {
    // The attribute is read one position further on, so that the codes standing right before the
    // word's first character are included.
    int32_t language = CharAttrAt(*this, par, word.Offset + 1, caLanguage);
    TStringList& exceptions = AutocorrectSentenceExceptions(language);
    for (int32_t i = 0; i < exceptions.Count(); ++i)
      if (EqualsIgnoreCase(exceptions.Get(i), text)) return false;
  }
  return true;
}

// Grows from the word at the position, backwards by FindPrevWordStart and forwards by
// FindNextWordStart, until IsSentenceStart agrees at each end. In "Hi there. Bye." offset 4 gives
// 0 to 9: the forward walk stops at 10, where Bye starts, and the blank is trimmed off. The result
// stays in one paragraph and leaves out its last character.
void TDoc::GetSentenceAt(const TLinePos& pos, TTextRange& out) {
  EnsureCharClasses();
  int32_t par = pos.Pos.Par;
  MakeEmptyTextRange(par, pos.Pos.Offset, out);
  if (par < 0 || par >= ParCount()) return;
  int32_t L = ParLength(par);
  TLinePos at = pos;
  TTextSpan w;
  {
    TEditFlagScope noLinks(efLinkIsOneWord, false);
    GetWordAt(at, w);
    if (IsListNumberToken(w)) {
      // Moves past the list number and the mark behind it, so the sentence is sought from the text
      // that follows.
      at.Pos.Offset = std::min(w.Offset + w.Length + 1, std::max(0, L - 1));
      GetWordAt(at, w);
    }
  }
  int32_t start, end;
  if (w.Length == 0) {
    int32_t x = std::max(0, L - 1);
    if (at.Pos.Offset < L - 1) {
      TLinePos n;
      FindNextWordStart(at, n);
      if (n.Pos.Par == par) x = std::min(n.Pos.Offset, x);
    }
    start = end = x;
  } else {
    start = w.Offset;
    end = w.Offset + w.Length;
  }
  // Puts the end past the starting point; if both stood on a sentence start, the forward search
  // would stop at once with nothing in between.
  ++end;
  auto posAt = [&](int32_t off) {
    TLinePos p = pos;
    p.Pos.Par = par;
    p.Pos.Offset = off;
    return p;
  };
  while (start > 0 && !IsSentenceStart(posAt(start))) {
    TLinePos prev;
    FindPrevWordStart(posAt(start), prev);
    // Without progress inside this paragraph the walk has to stop, or the loop would not end.
    if (prev.Pos.Par != par || prev.Pos.Offset >= start) break;
    start = prev.Pos.Offset;
  }
  if (start > 0) {
    TLinePos prev;
    FindPrevWordStart(posAt(start), prev);
    if (prev.Pos.Par == par && prev.Pos.Offset < start) {
      TTextSpan before;
      TEditFlagScope noLinks(efLinkIsOneWord, false);
      GetWordAt(prev, before);
      // A list number counts as a sentence of its own for IsSentenceStart, so the backward walk
      // halts behind it; here it is taken into the sentence it numbers.
      if (IsListNumberToken(before) && before.Offset < start) start = before.Offset;
    }
  }
  if (end <= start) end = start + 1;
  {
    TParText t(*this, par);
    while (start > 0 && IsQuoteOrInverted(t.At(start - 1))) --start;
    while (end < L - 1 && IsQuoteOrInverted(t.At(end))) ++end;
  }
  while (end < L - 1 && !IsSentenceStart(posAt(end))) {
    TLinePos next;
    FindNextWordStart(posAt(end), next);
    if (next.Pos.Par != par || next.Pos.Offset <= end) break;
    end = next.Pos.Offset;
  }
  end = std::min(end, std::max(0, L - 1));
  {
    TParText t(*this, par);
    while (end > start && IsBreakOrWhite(t.At(end - 1))) --end;
  }
  MakeParTextRange(par, start, std::max(start, end), out);
}

// ---------------------------------------------------------------------------------------------
// Caret movement by key

void TDoc::MoveCaretByKey(const TLinePos& target, uint8_t mode, uint16_t key) {
  TTextRange shownBefore{};
  GetSelectionExtent(shownBefore);
  TFlagScope moving(*this, dsCaretMoving);
  if (NeedsDelayedRepaint()) SetFlag(dsRepaintDue, true);
  TLinePos to = target;
  // A target in a hidden paragraph moves on to the start of the next visible one; the document's
  // last paragraph is accepted as it is.
  while (to.Pos.Par < ParCount() - 1 && IsParHidden(to.Pos.Par)) {
    ++to.Pos.Par;
    to.Pos.Offset = 0;
  }
  bool marks = (EditFlags() & efNavigationMarks) && key >= 35 && key <= 40;
  if (marks) SetFlag(dsKeyNavigation, true);
  bool hadSelection = !IsFragmentEmpty(Selection);
  MakeVisible(to, mode == 0);
  uint8_t caretFlags = mode == 1 ? 5 : 1;
  if (mode == 0) {
    // Without a selection, the extension starts where the caret stands now, so this has to run
    // before MoveCaretTo changes the caret.
    if (!hadSelection) Anchor = Caret;
    TLinePos end = to;
    // With the anchor in paragraph 3 and the target at the start of 5, the selection ends behind
    // the last character of 4, so nothing of 5 is taken in. The caret itself still goes to the
    // target, as only the copy is changed.
    if (end.Pos.Offset == 0 && end.Pos.Par > Anchor.Pos.Par) {
      end.Pos.Par -= 1;
      end.Pos.Offset = ParLength(end.Pos.Par);  // the end of the previous paragraph
    }
    SelectRange(Anchor.Pos.Par, Anchor.Pos.Offset, end.Pos.Par, end.Pos.Offset, 1);
    bool hasSelection = !IsFragmentEmpty(Selection);
    // The move has shrunk the selection to nothing, so the caret settles on the anchor instead of
    // the target.
    if (hadSelection && !hasSelection) {
      to = Anchor;
      MakeVisible(to, false);
      caretFlags = 0;
    }
    if (hadSelection != hasSelection) RequestUIUpdate();
  }
  {
    // The caret a key moved is brought into view (only the steps above keep the view).
    TFlagScope show(*this, dsCaretMoving, false);
    MoveCaretTo(to, caretFlags);
  }
  SetFlag(dsKeyNavigation, false);
  if (Flag(dsRepaintDue)) {
    TTextRange shown{};
    GetSelectionExtent(shown);
    // An unchanged extent cancels the pending repaint, unless the whole selection was asked to be
    // painted again.
    if (SameTextRange(shown, shownBefore) && !Flag(dsRepaintWholeSelection))
      SetFlag(dsRepaintDue, false);
    else
      Repaint();
  }
  StartMatchHighlight();
  RememberEditPos(Caret);
}
