/*
 * Turns the text of a search, or of its replacement, into a tree of tokens. A find text is
 * compiled first into the shared pattern of FindPattern; a replacement goes into ReplacePattern
 * and then looks back at the find pattern's groups, so that order matters. Both go through
 * CompileSearchPattern, which reads plain text one code at a time with ParseSearchChar or hands
 * wildcard text to a separate reader for find or replace. A failure returns false and usually
 * leaves its reason in PatternError. The patterns, the error text, the top-pattern pointer and two
 * flags are shared globals, so one compilation must end before the next begins.
 */
#include "panels/FindPattern.h"

#include <algorithm>
#include <cstdio>

#include "files/PlainText.h"
#include "foundation/CharSets.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

// Set to true at the start of each top-level find compilation and cleared as soon as a caret code
// in the find text names an optional hyphen itself.
bool IgnoreOptionalHyphens = true;
// True while the find pattern comes from a text substituted for an empty find text. CompileRepeat
// then lets an unbounded "?" be greedy, and CompileFindWhat adds word boundaries without looking
// at the tokens.
bool BuiltInPattern = false;

// The middle number is a mask of the fields that accept the letter: 1 for find, 2 for replace, 3
// for both. Letters are case-sensitive: "^l" is a line break but "^L" any lowercase letter. The
// letters u and x must stay out, because ParseSearchChar takes them as number forms before it
// looks here.
const TCaretCode CaretCodeTable[23] = {
    {'p', 3, fcParagraphMark}, {'l', 3, fcLineBreak},   {'n', 3, fcColumnBreak},     {'m', 3, fcPageBreak},
    {'b', 1, fcSectionBreak},  {'t', 3, fcTab},         {'g', 1, fcPicture},         {'f', 1, fcFootnoteMark},
    {'e', 1, fcEndnoteMark},   {'w', 1, fcWhiteSpace},  {'s', 3, fcNoBreakSpace},    {'~', 3, fcNonBreakingHyphen},
    {'-', 3, fcOptionalHyphen}, {'+', 3, 0x2014},       {'=', 3, 0x2013},            {'^', 3, '^'},
    {'?', 1, fcAnyChar},       {'#', 1, fcAnyDigit},    {'$', 1, fcAnyLetter},       {'U', 1, fcAnyUpper},
    {'L', 1, fcAnyLower},      {'&', 2, fcFoundText},   {'c', 2, fcClipboard},
};

// Each entry packs a range as AddRange does, the low end in the lower 16 bits and the high end in
// the upper ones: 0x200B2000 runs from U+2000 to U+200B.
const uint32_t WhiteSpaceRanges[10] = {0x00090009, 0x000B000B, 0x00200020, 0x00A000A0, 0x16801680,
                                       0x200B2000, 0x202F202F, 0x205F205F, 0x30003000, 0xFEFFFEFF};

// The returned pointer stays valid when the list grows, since only the owning pointers move. The
// groups list and the compilers' current token depend on this.
TToken* TToken::Add(std::unique_ptr<TToken> token) {
  Tokens.push_back(std::move(token));
  return Tokens.back().get();
}

TToken& FindPattern() {
  static TToken pattern;
  return pattern;
}

TToken& ReplacePattern() {
  static TToken pattern;
  return pattern;
}

// Cleared when a top-level compilation starts. It can still be empty after a failure, because some
// checks return false without a message, so test the result of the call and not this text.
WideString& PatternError() {
  static WideString error;
  return error;
}

namespace {

// The top pattern of the compilation in progress: the owner of the groups list and the targets.
TToken* gTop = nullptr;

// The result is false in every case, so that a caller can store the message and leave in one
// return statement.
bool Fail(int id, std::initializer_list<TFormatArg> args) {
  PatternError() = FormatMsgW(id, args);
  return false;
}

bool FailNotAllowed(WideStringView text) { return Fail(SPatternItemNotAllowed, {text}); }

bool IsDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsBoundary(const TToken& t) { return t.Kind == tkWordStart || t.Kind == tkWordEnd || t.Kind == tkParStart; }

// A group that no token forces to take a character: repeating it could loop without progress.
bool CanMatchEmpty(const TToken& group) {
  // An empty group "()" counts as well, because none_of is true for an empty list; so does
  // "(a{0,2})", whose only token has a minimum of 0.
  return std::none_of(group.Tokens.begin(), group.Tokens.end(), [](const auto& t) { return t->MinCount > 0; });
}

bool IsWordCode(const TToken& t) {
  if (t.Kind != tkChar) return false;
  // The first test relies on the numeric order of the fc constants from fcAnyChar to fcAnyLower.
  return (t.Code >= fcAnyChar && t.Code <= fcAnyLower) || (t.Code >= 0x21 && IsCharAlphaNumericW(t.Code));
}

// The code page of the "^0nnn" form: the locale's 8-bit encoding (Western when it has none).
int LocaleAnsiCodePage() {
  const int32_t e = DefaultTextEncoding();
  return e >= teCp1250 && e <= teCp1257 ? CodePageOfEncoding(e) : 1252;
}

char16_t FromCodePage(uint32_t value, int codePage) {
  // Callers pass 32 to 255 only, so the value fits in one byte. If the conversion does not give
  // exactly one UTF-16 unit, the number itself is kept as the character.
  const std::string byte(1, static_cast<char>(value));
  const WideString w = CodePageToWide(byte, codePage);
  return w.size() == 1 ? w[0] : static_cast<char16_t>(value);
}

void AddRange(TToken& set, uint32_t low, uint32_t high, bool exact) {
  // Ranges and RangeExact are parallel lists: whatever adds to one must add to the other, or the
  // exact flags belong to the wrong ranges.
  set.Ranges.push_back(low | (high << 16));
  set.RangeExact.push_back(exact ? 1 : 0);
}

// The white-space ranges go in last to first.
void AddWhiteSpaceRanges(TToken& set) {
  for (int k = 9; k >= 0; --k) {
    set.Ranges.push_back(WhiteSpaceRanges[k]);
    set.RangeExact.push_back(0);
  }
}

// The number forms of a caret: "^u" and decimal digits, "^x" and up to four hexadecimal digits,
// "^" and decimal digits. i is the caret's index; returns the code, 0 on failure.
uint16_t ParseCaretNumber(const WideString& text, int32_t i, int32_t& pos, int field, bool& exact) {
  // The caller has checked that a character follows the caret. "typed" collects what was read so
  // that an error can quote it, and a form without digits, such as "^u" alone, ends with the value
  // 0 and fails at the end.
  const int32_t n = static_cast<int32_t>(text.size());
  const char16_t form = text[i + 1];
  WideString typed = u"^";
  uint32_t value = 0;
  bool tooLarge = false;
  int32_t j = i + 1;
  if (form == u'x') {
    typed += form;
    ++j;
    // Four digits cannot exceed 0xFFFF, so this form needs no size check. A fifth digit is
    // ordinary text: "^x00410" is U+0041 followed by "0".
    for (int k = 0; k < 4 && j < n && HexDigitValue(text[j]) >= 0; ++k, ++j) {
      value = value * 16 + static_cast<uint32_t>(HexDigitValue(text[j]));
      typed += text[j];
    }
  } else {
    if (form == u'u') {
      typed += form;
      ++j;
    }
    // Any number of digits may follow; a value beyond 16 bits would be cut to another character.
    for (; j < n && IsDecimalDigit(text[j]); ++j) {
      // Adding stops once the value has passed 0xFFFF, so it peaks at 655359 and cannot wrap,
      // while the remaining digits are still read for the error message.
      if (!tooLarge) value = value * 10 + static_cast<uint32_t>(text[j] - u'0');
      if (value > 0xFFFF) tooLarge = true;
      typed += text[j];
    }
  }
  // j is the 0-based index after the last digit, which is the same number as the 1-based position
  // of that digit: for "^65" at the start both are 3.
  pos = j;  // 1-based: the last character read
  if (tooLarge) {
    FailNotAllowed(typed);
    return 0;
  }
  const bool plainDigits = form != u'u' && form != u'x';
  // Only the bare decimal form goes through a code page, chosen by a leading zero. With a Western
  // locale "^0150" becomes the en dash U+2013, while "^150" is read in code page 437 and becomes
  // U+00FB. "^u150" stays U+0096 here.
  if (plainDigits && value >= 32 && value <= 255) value = FromCodePage(value, form == u'0' ? LocaleAnsiCodePage() : 437);
  exact = true;
  if (value >= 32) {
    // A character that has a special kind is replaced by that kind's code, so that the number form
    // gives the same token as the letter form of the caret.
    const int kind = SpecialCharKind(static_cast<WideChar>(value));
    if (kind == fcOptionalHyphen && field == pfFindWhat) IgnoreOptionalHyphens = false;
    const uint16_t code = kind ? static_cast<uint16_t>(kind) : static_cast<uint16_t>(value);
    // A no-break space reached as a character of a code page compares as loosely as a typed one.
    if (code == fcNoBreakSpace && plainDigits) exact = false;
    return code;
  }
  // Below 32 only these values have a meaning; the others are refused. "^13" gives the same code
  // as "^p". The values 1 and 2 stand for things that can be found but not inserted, so in a
  // replacement they fall through to the error.
  switch (value) {
    case 1:
    case 2:
      if (field == pfFindWhat) return value == 1 ? fcPicture : fcNoteMark;
      break;
    case 9: return fcTab;
    case 11: return fcLineBreak;
    case 12: return fcPageBreak;
    case 13: return fcParagraphMark;
    case 14: return fcColumnBreak;
    default: break;
  }
  FailNotAllowed(typed);
  return 0;
}

TToken* AddToken(TToken& sequence, TTokenKind kind) {
  auto t = std::make_unique<TToken>();
  t->Kind = kind;
  return sequence.Add(std::move(t));
}

// A token for a code read by ParseSearchChar; only a character token keeps its exact flag.
TToken* AddParsedToken(TToken& sequence, uint16_t code, bool exact) {
  TToken* t = AddCodeToken(sequence, code);
  if (t->Kind == tkChar) t->ExactChar = exact;
  return t;
}

// A set from "[" at index i; i is left on its "]".
bool CompileSet(TToken& pattern, const WideString& text, int32_t& i, int field, TToken*& current) {
  const int32_t n = static_cast<int32_t>(text.size());
  // At least one character must follow the "[", which also makes the test for "!" below stay
  // inside the text.
  if (i + 1 >= n) return Fail(SMissingClosingBracket, {u"]"});
  TToken* set = AddToken(pattern, tkSet);
  current = set;
  ++i;
  if (text[i] == u'!') {
    set->Kind = tkNotSet;
    ++i;
  }
  // One item at j, left on its last character.
  auto readItem = [&](int32_t& j, uint16_t& code, bool& exact) -> bool {
    // After a backslash the next character is taken literally, so "[\]]" is a set holding just
    // "]". In "[\]" the bracket is the last character of the text, nothing is left to close the
    // set, and the item is refused.
    if (text[j] == u'\\') {
      // The text's last character is never an item.
      if (j + 1 >= n - 1) return Fail(SBackslashMustBeFollowed, {});
      const char16_t c = text[j + 1];
      if (c < 0x20) return false;
      code = c;
      exact = false;
      ++j;
      return true;
    }
    int32_t pos = j + 1;
    code = ParseSearchChar(text, pos, field, exact);
    if (!code) return false;
    if (code == fcAnyChar) return FailNotAllowed(u"[...^?...]");
    // ParseSearchChar returns the 1-based position of the last character it read, while j is a
    // 0-based index.
    j = pos - 1;
    return true;
  };
  // These three describe the item before a possible "-", whose range is the last one in the list.
  bool havePrevious = false;
  uint16_t previous = 0;
  bool previousExact = false;
  for (;;) {
    if (i >= n) return Fail(SMissingClosingBracket, {u"]"});
    const char16_t c = text[i];
    if (c == u']') break;
    // The closing bracket was tested just before, so any other character at the end of the text
    // leaves the set open. Past this point text[i + 1] exists.
    if (i == n - 1) return Fail(SMissingClosingBracket, {u"]"});
    if (c == u'-') {
      if (!havePrevious) return FailNotAllowed(u"[-");
      if (text[i + 1] == u'-') return FailNotAllowed(u"[...--");
      // Codes below 32 cannot be an end of a range; the high end gets the same test after it is
      // read.
      if (previous < 32) return FailNotAllowed(u"[^...-");
      if (text[i + 1] == u']') return FailNotAllowed(u"...-]");
      int32_t j = i + 1;
      if (j == n - 1) return Fail(SMissingClosingBracket, {u"]"});
      uint16_t end = 0;
      bool exact = false;
      if (!readItem(j, end, exact)) return false;
      if (end < 32 || end < previous) return FailNotAllowed(u"[...z-a...");
      // The low end was already added as a range of its own, so it is widened in place: "a" is
      // stored as 0x00610061 and "a-z" turns that into 0x007A0061. The range is exact only if both
      // ends are.
      set->Ranges.back() = previous | (uint32_t{end} << 16);
      set->RangeExact.back() = previousExact && exact ? 1 : 0;
      // The Latin letters a-z and A-Z take the ligatures that sort among them.
      if (previous == u'a' && end == u'z') {
        AddRange(*set, 0x00E6, 0x00E6, false);
        AddRange(*set, 0x0153, 0x0153, false);
      } else if (previous == u'A' && end == u'Z') {
        AddRange(*set, 0x00C6, 0x00C6, false);
        AddRange(*set, 0x0152, 0x0152, false);
      }
      // This must come after the ligature test, which still needs the low end in "previous".
      previous = end;
      previousExact = exact;
      i = j + 1;
      continue;
    }
    int32_t j = i;
    uint16_t code = 0;
    bool exact = false;
    if (!readItem(j, code, exact)) return false;
    if (code == fcWhiteSpace)
      AddWhiteSpaceRanges(*set);
    else
      AddRange(*set, code, code, exact);
    havePrevious = true;
    previous = code;
    previousExact = exact;
    i = j + 1;
  }
  // A "]" directly after "[" or "[!" closes the set, so both forms end up here without ranges.
  if (set->Ranges.empty()) return FailNotAllowed(u"[]");
  return true;
}

bool IsRepeatSeparator(char16_t c) {
  return c == u',' || c == u'-' || c == u':' || c == u';' || c == LocaleListSeparator();
}

// Reads decimal digits at j; false when there are none or the number does not fit in 31 bits.
bool ReadCount(const WideString& text, int32_t& j, int32_t& value, bool& present) {
  // The sum is 64 bits wide and is cut back to kUnboundedCount whenever it passes it, so a digit
  // string of any length cannot overflow. "present" lets the caller tell "{2,}" from a typed upper
  // count.
  int64_t v = 0;
  present = false;
  bool fits = true;
  for (; j < static_cast<int32_t>(text.size()) && IsDecimalDigit(text[j]); ++j) {
    present = true;
    v = v * 10 + (text[j] - u'0');
    if (v > kUnboundedCount) {
      fits = false;
      v = kUnboundedCount;
    }
  }
  value = static_cast<int32_t>(v);
  return fits;
}

// A repeat "{n}", "{n,m}" or "{n,}" from "{" at index i on the current token; i is left on "}".
bool CompileRepeat(const WideString& text, int32_t& i, TToken* current, bool afterBar) {
  // The search for "}" comes first so that errors can quote the whole brace text, or the rest of
  // the text when there is none. Once it is known to exist, the scans below can read text[j]
  // without a length check.
  const size_t close = text.find(u'}', i);
  const WideString braceText = close == WideString::npos ? text.substr(i) : text.substr(i, close - i + 1);
  if (!current) return Fail(SMustBePrecededByCharacter, {u"{"});
  if (afterBar) return FailNotAllowed(u"|{");
  if (close == WideString::npos) return Fail(SMissingClosingBracket, {u"}"});
  auto skipSpaces = [&](int32_t& j) {
    while (text[j] == u' ') ++j;  // a "}" follows, so the scan stops in the text
  };
  int32_t j = i + 1;
  skipSpaces(j);
  int32_t low = 0, high = 0;
  bool present = false;
  if (!ReadCount(text, j, low, present) || !present) return FailNotAllowed(braceText);
  skipSpaces(j);
  if (text[j] == u'}') {
    // A repeat that could never take anything is refused: "{0}" here and "{0,0}" below. "{0,}" and
    // "{0,1}" are accepted.
    if (low == 0) return FailNotAllowed(braceText);
    high = low;
  } else {
    if (!IsRepeatSeparator(text[j])) return FailNotAllowed(braceText);
    ++j;
    skipSpaces(j);
    if (!ReadCount(text, j, high, present)) return FailNotAllowed(braceText);
    if (!present) {
      high = kUnboundedCount;
    } else {
      if (high < low) return FailNotAllowed(braceText);
      if (high == 0) return FailNotAllowed(braceText);
    }
  }
  // This fails without a message of its own, so the user sees only the general sentence of
  // PatternFailureMessage.
  if (current->Kind == tkSequence && CanMatchEmpty(*current)) return false;
  if (text[j] != u'}') return Fail(SMissingClosingBracket, {u"}"});
  i = j;
  // A boundary takes no characters, so repeating it changes nothing; the counts are checked and
  // then dropped.
  if (IsBoundary(*current)) {
    current->MinCount = current->MaxCount = 1;
    return true;
  }
  current->MinCount = low;
  current->MaxCount = high;
  // A user's "?" with no upper bound takes as little as it can, as does a group of nothing but
  // boundaries and any-character tokens.
  const bool lazyAny =
      current->Kind == tkChar && current->Code == fcAnyChar && high == kUnboundedCount && !BuiltInPattern;
  // "?{2,}" and "(?){2,3}" are lazy, while "?{2,5}" and "a{2,}" are greedy. all_of cannot succeed
  // here on an empty group, since CanMatchEmpty has already refused one.
  const bool lazyGroup = current->Kind == tkSequence &&
                         std::all_of(current->Tokens.begin(), current->Tokens.end(), [](const auto& t) {
                           return IsBoundary(*t) || (t->Kind == tkChar && t->Code == fcAnyChar);
                         });
  if (!lazyAny && !lazyGroup) current->Greedy = true;
  return true;
}

// Reads from the 1-based pos to the end of the text, or at depth 1 to the ")" that closes the
// group. Each case leaves i on the last character it used, and the loop steps past it. On success
// pos is the ")" or one past the text.
bool CompileFindWildcards(TToken& pattern, const WideString& text, int32_t& pos, int field, int depth) {
  const int32_t n = static_cast<int32_t>(text.size());
  TToken* current = nullptr;  // the token a repeat applies to
  bool afterBar = false;      // no token since the last "|"
  // The current token is the last one and nothing came between (for "<" and ">").
  auto lastIs = [&](TTokenKind kind) {
    return !afterBar && current && !pattern.Tokens.empty() && pattern.Tokens.back().get() == current &&
           current->Kind == kind;
  };
  for (int32_t i = pos - 1; i < n; ++i) {
    const char16_t c = text[i];
    bool bar = false;
    switch (c) {
      case u'?':
        current = AddCodeToken(pattern, fcAnyChar);
        break;
      case u'*':
        current = AddCodeToken(pattern, fcAnyChar);
        current->MinCount = 0;
        current->MaxCount = kUnboundedCount;
        break;
      case u'@':
        if (!current) return Fail(SMustBePrecededByCharacter, {u"@"});
        if (afterBar) return FailNotAllowed(u"|@");
        if (IsBoundary(*current)) break;
        if (current->Kind == tkSequence && CanMatchEmpty(*current)) return false;
        // Only the upper limit is raised, so "a{2,3}@" means two or more. It also turns a greedy
        // token lazy.
        current->MaxCount = kUnboundedCount;
        current->Greedy = false;
        break;
      case u'{':
        if (!CompileRepeat(text, i, current, afterBar)) return false;
        break;
      case u'(': {
        if (depth > 0) return FailNotAllowed(u"(...(...)...)");
        if (i + 1 >= n) return Fail(SMissingClosingBracket, {u")"});
        TToken* group = AddToken(pattern, tkSequence);
        // inner is the 1-based position after the "(", and comes back as the position of the ")".
        // For "(ab)c" it goes in as 2 and returns as 4, so i becomes 3, the index of the ")", and
        // the loop goes on with "c".
        int32_t inner = i + 2;
        if (!CompileSearchPattern(*group, text, inner, true, field, 1)) return false;
        i = inner - 1;
        // The group is listed only after it has closed, so a reference inside it cannot name the
        // group itself. As groups do not nest, their numbers follow the order of their opening
        // brackets.
        gTop->Groups.push_back(group);
        current = group;
        break;
      }
      case u')':
        if (depth == 0) return Fail(SClosingBracketWithNoOpening, {u")"});
        pos = i + 1;
        return true;
      case u']':
        return Fail(SClosingBracketWithNoOpening, {u"]"});
      case u'}':
        return Fail(SClosingBracketWithNoOpening, {u"}"});
      case u'<':
        if (lastIs(tkWordEnd)) return FailNotAllowed(u"><");
        if (lastIs(tkWordStart)) {
          const size_t k = pattern.Tokens.size();
          if (k >= 2 && pattern.Tokens[k - 2]->Kind == tkParStart) return FailNotAllowed(u"<<<<");
          // A second "<" changes the existing token to a paragraph start instead of adding one. A
          // third "<" adds a new word start after it, and a fourth would make a second paragraph
          // start in a row and is refused above.
          current->Kind = tkParStart;
        } else {
          current = AddToken(pattern, tkWordStart);
        }
        break;
      case u'>':
        if (lastIs(tkWordEnd)) return FailNotAllowed(u">>");
        if (lastIs(tkWordStart) || lastIs(tkParStart)) return FailNotAllowed(u"<>");
        current = AddToken(pattern, tkWordEnd);
        break;
      case u'\\': {
        if (i + 1 >= n) return Fail(SBackslashMustBeFollowed, {});
        const char16_t d = text[i + 1];
        if (IsDecimalDigit(d)) {
          const int g = d - u'0';
          // Only groups already closed to the left can be named, and "\0" is refused. The number
          // is typed from 1 but stored from 0.
          if (g < 1 || g > static_cast<int>(gTop->Groups.size())) return Fail(SNotAValidGroupNumber, {g});
          current = AddToken(pattern, tkGroupRef);
          current->GroupIndex = g - 1;
        } else {
          if (d < 0x20) return false;
          current = AddToken(pattern, tkChar);
          current->Code = d;
        }
        ++i;
        break;
      }
      case u'|': {
        if (depth > 0) return FailNotAllowed(u"(...|...)");
        // A bar adds no token but stores how many precede it. In "a|b|c" TargetFirst is 1 and
        // TargetEnd is 2, so only "b" is the target and the rest is context; with a single bar the
        // target runs to the end. The indices count top-level tokens, hence no bar inside a group.
        const int32_t count = static_cast<int32_t>(pattern.Tokens.size());
        if (pattern.TargetFirst == kNoTarget) {
          pattern.TargetFirst = count;
        } else if (pattern.TargetEnd == kNoTarget) {
          if (afterBar) return FailNotAllowed(u"||");
          pattern.TargetEnd = count;
        } else {
          return FailNotAllowed(u"...|...|...|...");
        }
        bar = true;
        break;
      }
      case u'[':
        if (!CompileSet(pattern, text, i, field, current)) return false;
        break;
      default: {
        int32_t p = i + 1;
        bool exact = false;
        const uint16_t code = ParseSearchChar(text, p, field, exact);
        if (!code) return false;
        current = AddParsedToken(pattern, code, exact);
        i = p - 1;
        break;
      }
    }
    // True only for the character right after a bar, so that a repeat cannot reach back across the
    // edge of the target.
    afterBar = bar;
  }
  if (depth > 0) return Fail(SMissingClosingBracket, {u")"});
  pos = n + 1;
  return true;
}

// Only the backslash is special here; "*", "(" and the like are inserted as they stand. Group
// numbers are checked against the find pattern, which must therefore be the one this replacement
// goes with.
bool CompileReplaceWildcards(TToken& pattern, const WideString& text, int32_t& pos) {
  const int32_t n = static_cast<int32_t>(text.size());
  const TToken& find = FindPattern();
  for (int32_t i = pos - 1; i < n; ++i) {
    if (text[i] == u'\\') {
      if (i + 1 >= n) return Fail(SBackslashMustBeFollowed, {});
      const char16_t d = text[i + 1];
      if (IsDecimalDigit(d)) {
        const int g = d - u'0';
        if (g < 1 || g > static_cast<int>(find.Groups.size())) return Fail(SNotAValidGroupNumber, {g});
        // Only groups of the found part can be put back: the contexts are not replaced.
        const TToken* group = find.Groups[g - 1];
        // Groups exist only at the top level, so the search finds the token, and its index can be
        // compared with the target's edges. With the find text "(a)|(b)" TargetFirst is 1: "\1"
        // has index 0 and is refused, "\2" has index 1 and is accepted.
        const auto at = std::find_if(find.Tokens.begin(), find.Tokens.end(),
                                     [group](const auto& t) { return t.get() == group; });
        const int32_t index = static_cast<int32_t>(at - find.Tokens.begin());
        if ((find.TargetFirst != kNoTarget && index < find.TargetFirst) ||
            (find.TargetEnd != kNoTarget && index >= find.TargetEnd))
          return FailNotAllowed(WideString(u"\\") + d);
        AddToken(pattern, tkGroupRef)->GroupIndex = g - 1;
      } else {
        if (d < 0x20) return false;
        AddToken(pattern, tkChar)->Code = d;
      }
      ++i;
      continue;
    }
    int32_t p = i + 1;
    bool exact = false;
    const uint16_t code = ParseSearchChar(text, p, pfReplaceWith, exact);
    if (!code) return false;
    AddParsedToken(pattern, code, exact);
    i = p - 1;
  }
  pos = n + 1;
  return true;
}

}  // namespace

// Reads one code at the 1-based pos and leaves pos on the last character used, so a caller's loop
// can simply add 1. For a plain character pos does not change. The result is 0 on failure, which
// carries no message for a position outside the text or a control character without a special
// kind.
uint16_t ParseSearchChar(const WideString& text, int32_t& pos, int field, bool& exact) {
  const int32_t n = static_cast<int32_t>(text.size());
  const int32_t i = pos - 1;
  exact = false;
  if (i < 0 || i >= n) return 0;
  const char16_t c = text[i];
  if (c != u'^') {
    if (const int kind = SpecialCharKind(c)) return static_cast<uint16_t>(kind);
    return c >= 0x20 ? c : 0;
  }
  if (i + 1 >= n) {
    Fail(SCaretMustBeFollowed, {});
    return 0;
  }
  const char16_t d = text[i + 1];
  if (d == u'u' || d == u'x' || IsDecimalDigit(d)) return ParseCaretNumber(text, i, pos, field, exact);
  pos = i + 2;
  const uint8_t mask = field == pfFindWhat ? 1 : 2;
  // The limit keeps the cast to char honest: without it U+0170 would be cut to 0x70 and taken for
  // "p".
  if (d < 0x80)
    for (const TCaretCode& e : CaretCodeTable)
      if (e.Letter == static_cast<char>(d)) {
        // A letter that exists but not for this field, such as "^g" in a replacement, leaves the
        // loop and gets the same error as an unknown one.
        if (!(e.Mask & mask)) break;
        if (e.Code == fcOptionalHyphen && field == pfFindWhat) IgnoreOptionalHyphens = false;
        // "^s" compares as loosely as a typed no-break space.
        exact = e.Code != fcNoBreakSpace;
        return e.Code;
      }
  FailNotAllowed(WideString(u"^") + d);
  return 0;
}

TToken* AddCodeToken(TToken& sequence, uint16_t code) {
  // White space becomes a set that takes as long a run as it can, not a single character. Callers
  // that change the token they get back must allow for either kind.
  if (code == fcWhiteSpace) {
    TToken* t = AddToken(sequence, tkSet);
    AddWhiteSpaceRanges(*t);
    t->MaxCount = kUnboundedCount;
    t->Greedy = true;
    return t;
  }
  TToken* t = AddToken(sequence, tkChar);
  t->Code = code;
  return t;
}

bool CompileSearchPattern(TToken& pattern, const WideString& text, int32_t& pos, bool wildcards, int field, int depth,
                          bool paragraphSearch) {
  const WideString* source = &text;
  static const WideString kRunPattern = u"?{1,}";
  static const WideString kParagraphPattern = u"[!^p^b]{0,}[^p^b]{0,1}";
  // Only the outermost call resets the shared state; a group compiled at depth 1 adds to the lists
  // of the pattern gTop points to.
  if (depth == 0) {
    gTop = &pattern;
    PatternError().clear();
    // The groups are plain pointers to tokens this pattern owns, so the list is emptied before the
    // tokens are destroyed below.
    pattern.Groups.clear();
    // A replacement leaves these two flags alone, since they still describe the find pattern it
    // belongs to.
    if (field == pfFindWhat) {
      BuiltInPattern = false;
      IgnoreOptionalHyphens = true;
    }
    pattern.TargetFirst = pattern.TargetEnd = kNoTarget;
    // What the last replacement captured is marked anew after the next one compiles.
    pattern.CaptureNeeded = false;
    // An empty find text means any run of characters, or with paragraphSearch one paragraph with
    // the mark or section break that ends it. Both texts need the wildcard reader whatever the
    // caller chose. An empty replacement is not touched and compiles to no tokens.
    if (field == pfFindWhat && text.empty()) {
      source = paragraphSearch ? &kParagraphPattern : &kRunPattern;
      wildcards = true;
      BuiltInPattern = true;
      pos = 1;
    }
  }
  pattern.Kind = tkSequence;
  pattern.Tokens.clear();
  const WideString& s = *source;
  bool ok;
  if (!wildcards) {
    const int32_t n = static_cast<int32_t>(s.size());
    ok = true;
    // ParseSearchChar moves p over longer codes: in "a^pb" it is called at 1, 2 and 4, because
    // "^p" leaves p at 3.
    for (int32_t p = pos; p <= n; ++p) {
      bool exact = false;
      const uint16_t code = ParseSearchChar(s, p, field, exact);
      if (!code) {
        ok = false;
        break;
      }
      AddParsedToken(pattern, code, exact);
    }
    if (ok) pos = n + 1;
  } else if (field == pfReplaceWith) {
    ok = CompileReplaceWildcards(pattern, s, pos);
  } else {
    ok = CompileFindWildcards(pattern, s, pos, field, depth);
  }
  if (!ok || depth != 0 || field != pfReplaceWith) return ok;
  // The found text is put back as a reference to the whole match.
  bool foundText = false, groupRef = false;
  for (auto& t : pattern.Tokens) {
    if (t->Kind == tkChar && t->Code == fcFoundText) {
      t->Kind = tkGroupRef;
      // The index -1 stands for the whole match; CompileReplaceWith and the dump test for it.
      t->GroupIndex = -1;
      t->Code = 0;
      t->ExactChar = false;
      foundText = true;
    } else if (t->Kind == tkGroupRef) {
      groupRef = true;
    }
  }
  if (foundText && groupRef) return FailNotAllowed(u"^&...\\n");
  return true;
}

bool CompileFindWhat(const WideString& text, bool wildcards, bool wholeWords, bool paragraphSearch) {
  TToken& find = FindPattern();
  int32_t pos = 1;
  if (!CompileSearchPattern(find, text, pos, wildcards, pfFindWhat, 0, paragraphSearch)) return false;
  // Whole words has no effect on wildcard text, where the user writes "<" and ">" directly.
  if (!wholeWords || wildcards) return true;
  const size_t boundaries =
      std::count_if(find.Tokens.begin(), find.Tokens.end(), [](const auto& t) { return IsBoundary(*t); });
  // Nothing but boundaries, or no tokens at all, needs no more; this also makes front() and back()
  // valid below.
  if (find.Tokens.size() <= boundaries) return true;
  const bool atEnd = BuiltInPattern || IsWordCode(*find.Tokens.back());
  // Each end is judged by itself: "cat" gets both boundaries, "cat!" only the one at the start and
  // "!" none.
  if (BuiltInPattern || IsWordCode(*find.Tokens.front())) {
    auto start = std::make_unique<TToken>();
    start->Kind = tkWordStart;
    // Inserting in front moves every token by one, but no target index has to follow: only a "|"
    // sets one, and neither plain text nor the built-in texts produce it.
    find.Tokens.insert(find.Tokens.begin(), std::move(start));
  }
  if (atEnd) AddToken(find, tkWordEnd);
  return true;
}

// Run this again after every CompileFindWhat: the marks it sets sit on the find pattern's tokens,
// which a new compilation replaces.
bool CompileReplaceWith(const WideString& text, bool wildcards) {
  int32_t pos = 1;
  if (!CompileSearchPattern(ReplacePattern(), text, pos, wildcards, pfReplaceWith, 0)) return false;
  TToken& find = FindPattern();
  find.CaptureNeeded = false;
  // Groups are top-level tokens, so this loop clears the marks of the previous replacement from
  // all of them before the new ones are set.
  for (auto& t : find.Tokens) t->CaptureNeeded = false;
  for (const auto& t : ReplacePattern().Tokens) {
    if (t->Kind != tkGroupRef) continue;
    if (t->GroupIndex < 0)
      find.CaptureNeeded = true;
    else if (t->GroupIndex < static_cast<int32_t>(find.Groups.size()))
      find.Groups[t->GroupIndex]->CaptureNeeded = true;
  }
  return true;
}

WideString PatternFailureMessage(int field) {
  WideString s = MsgW(field == pfFindWhat ? SFindWhatPatternIsInvalid : STheReplaceWithPatternIs);
  // Failures that stored no reason show the general sentence alone.
  if (!PatternError().empty()) s += u"\r\r" + PatternError();
  return s;
}

WideString EscapeWildcards(const WideString& text) {
  // The caret is not in the list, so caret codes keep their meaning in the escaped text: "f(x)^p"
  // becomes "f\(x\)^p".
  static constexpr std::u16string_view kSpecial = u"()*<>?@[]\\{|}";
  WideString r;
  r.reserve(text.size() + 8);
  for (char16_t c : text) {
    if (kSpecial.find(c) != std::u16string_view::npos) r += u'\\';
    r += c;
  }
  return r;
}

namespace {

std::string CodeText(uint32_t code) {
  // The space and the quote itself are written as U+0020 and U+0027, so that a quoted character
  // cannot be misread.
  if (code > 0x20 && code < 0x7F && code != '\'') return "'" + std::string(1, static_cast<char>(code)) + "'";
  if (code < 0x20) return "#" + std::to_string(code);
  char buf[16];
  snprintf(buf, sizeof buf, "U+%04X", code);
  return buf;
}

// Writes a token and, for a group, its children, followed by whatever differs from a single plain
// match.
void DumpToken(const TToken& t, std::string& out) {
  switch (t.Kind) {
    case tkSequence:
      out += "(";
      for (size_t k = 0; k < t.Tokens.size(); ++k) {
        if (k) out += " ";
        DumpToken(*t.Tokens[k], out);
      }
      out += ")";
      break;
    case tkChar: out += CodeText(t.Code); break;
    case tkSet:
    case tkNotSet:
      out += t.Kind == tkSet ? "[" : "[!";
      for (size_t k = 0; k < t.Ranges.size(); ++k) {
        if (k) out += " ";
        const uint32_t low = t.Ranges[k] & 0xFFFF, high = t.Ranges[k] >> 16;
        char buf[24];
        if (high != low)
          snprintf(buf, sizeof buf, "%X-%X", low, high);
        else
          snprintf(buf, sizeof buf, "%X", low);
        out += buf;
        // The "=" marks a range that compares exactly; it reads the list parallel to Ranges.
        if (t.RangeExact[k]) out += "=";
      }
      out += "]";
      break;
    // Stored numbers start at 0 and are shown from 1, as they are typed; a negative index shows as
    // the whole match.
    case tkGroupRef: out += t.GroupIndex < 0 ? std::string("\\&") : "\\" + std::to_string(t.GroupIndex + 1); break;
    case tkWordStart: out += "<"; break;
    case tkWordEnd: out += ">"; break;
    case tkParStart: out += "<<"; break;
  }
  if (t.MinCount != 1 || t.MaxCount != 1)
    out += "{" + std::to_string(t.MinCount) + "," +
           (t.MaxCount == kUnboundedCount ? std::string("*") : std::to_string(t.MaxCount)) + "}";
  if (t.Greedy) out += "/greedy";
  if (t.ExactChar) out += "/exact";
  if (t.CaptureNeeded) out += "/capture";
}

}  // namespace

// Gives the pattern as one line of text, with the target's edges as token indices from 0.
// "a{2,}|b{3}" gives "'a'{2,*}/greedy 'b'{3,3}/greedy ; first=1".
std::string DumpPattern(const TToken& pattern) {
  std::string out;
  for (size_t k = 0; k < pattern.Tokens.size(); ++k) {
    if (k) out += " ";
    DumpToken(*pattern.Tokens[k], out);
  }
  if (pattern.TargetFirst != kNoTarget) out += " ; first=" + std::to_string(pattern.TargetFirst);
  if (pattern.TargetEnd != kNoTarget) out += " ; end=" + std::to_string(pattern.TargetEnd);
  if (!pattern.Groups.empty()) out += " ; groups=" + std::to_string(pattern.Groups.size());
  if (pattern.CaptureNeeded) out += " ; capture";
  return out;
}
