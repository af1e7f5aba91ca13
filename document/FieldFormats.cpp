// The format switches of field results, the number styles and typed list labels, and valid
// bookmark names.
#include <algorithm>

#include "document/FieldCodes.h"
#include "document/NumberWords.h"
#include "foundation/CharSets.h"
#include "foundation/Utils.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// The words of the number formats in table order, each with its foreign forms.
const char16_t* const kNumberWords[5] = {u"Arabic", u"alphabetic", u"ALPHABETIC", u"roman", u"ROMAN"};
// The index of the English word in the switch-alias table for each number format (-1: none).
const int kNumberWordAlias[5] = {2, 0, 1, -1, -1};

// The index plus one is the case format that ApplyCaseFormat switches on, so the order of these
// words must match its cases.
const char16_t* const kCaseWords[4] = {u"Upper", u"Lower", u"FirstCap", u"Caps"};
// These indexes share the alias table with kNumberWordAlias, which uses 0 to 2; FirstCap takes 4
// and Caps 3.
const int kCaseWordAlias[4] = {-1, -1, 4, 3};

// The comparison is case-sensitive, which is what keeps "roman" apart from "ROMAN" and
// "alphabetic" from "ALPHABETIC".
bool Contains(WideStringView code, WideStringView word) { return code.find(word) != WideStringView::npos; }

// Whether the code holds the English word or one of its foreign forms.
bool HasSwitchWord(WideStringView code, const char16_t* english, int aliasIndex) {
  if (Contains(code, english)) return true;
  if (aliasIndex < 0 || !FormatSwitchAliases) return false;
  // Several aliases may carry the same index, so the search goes on past an entry whose text is
  // not in the code.
  for (int i = 0; i < FormatSwitchAliases->Count(); ++i)
    if (FormatSwitchAliases->GetObject(i) == aliasIndex && Contains(code, FormatSwitchAliases->Get(i))) return true;
  return false;
}

// The four note symbols: asterisk, dagger, double dagger, section sign.
const char16_t kNoteSymbols[4] = {0x002A, 0x2020, 0x2021, 0x00A7};

// Repetitions beyond this many symbols are written in digits.
constexpr int32_t kMaxSymbolNumber = 1024;

bool IsDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsSwitch(const WideString& t, char16_t letter) { return t.size() == 2 && t[0] == u'\\' && t[1] == letter; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Format switches

uint8_t GetNumberFormatSwitch(WideStringView code, uint8_t defaultFormat) {
  // Table order decides, not the order in the code: a code holding both "roman" and "Arabic" gives
  // 0.
  for (int i = 0; i < 5; ++i)
    if (HasSwitchWord(code, kNumberWords[i], kNumberWordAlias[i])) return static_cast<uint8_t>(i);
  // A default of 255 means the caller has none, and Arabic is used.
  return defaultFormat == 255 ? 0 : defaultFormat;
}

uint8_t GetCaseFormatSwitch(WideStringView code) {
  for (int i = 0; i < 4; ++i)
    if (HasSwitchWord(code, kCaseWords[i], kCaseWordAlias[i])) return static_cast<uint8_t>(i + 1);
  return 0;
}

WideString GetDateFormatSwitch(WideStringView code) {
  TFieldTokens t = TokenizeFieldCode(code);
  // Walks back from the last token but one, so t[i + 1] exists and the last switch wins. With 4
  // tokens the first i tested is 2; with fewer than 2 the body never runs.
  for (size_t i = t.size() >= 2 ? t.size() - 1 : 0; i-- > 0;)
    if (IsSwitch(t[i], u'@')) return t[i + 1];
  return WideString();
}

WideString ApplyCaseFormat(WideStringView text, uint8_t caseFormat) {
  // The FirstCap case writes to s[0] and so needs at least one character.
  if (text.empty()) return WideString();
  switch (caseFormat) {
    case 1:
      return UpperCaseW(text);
    case 2:
      return LowerCaseW(text);
    case 3: {
      WideString s = LowerCaseW(text);
      s[0] = CharUpperW(s[0]);
      return s;
    }
    // A capital starts each run of letters and digits, so "o'neil 2ND" becomes "O'Neil 2nd": the
    // apostrophe ends a run, while the digit opens one and leaves "nd" small.
    case 4: {
      WideString s = LowerCaseW(text);
      bool inRun = false;
      for (char16_t& c : s) {
        bool alnum = IsCharAlphaNumericW(c);
        if (alnum && !inRun) c = CharUpperW(c);
        inRun = alnum;
      }
      return s;
    }
    default:
      return WideString(text);
  }
}

// ---------------------------------------------------------------------------------------------
// Number styles

WideString FormatNumber(int32_t number, uint8_t format) {
  // The cases follow the order of kNumberWords, so a result of GetNumberFormatSwitch can be passed
  // straight in.
  switch (format) {
    case 1:
      return AsciiToWide(AsciiLower(IntToLetters(number)));
    case 2:
      return AsciiToWide(IntToLetters(number));
    case 3:
      return AsciiToWide(AsciiLower(IntToRoman(number)));
    case 4:
      return AsciiToWide(IntToRoman(number));
    default:
      return IntToStrW(number);
  }
}

// Styles are numbered differently from the formats of FormatNumber: style 1 is format 4 (capital
// Roman) and style 3 is format 2 (capital letters). Style 4 and any style without a case of its
// own end as small letters.
WideString FormatNumberByStyle(int32_t number, uint8_t style, int32_t language) {
  switch (style) {
    case 5:
    case 6:
    case 7:
      return Utf8ToWide(NumberTextFormatters[style - 5](number, language));
    case 9:
      if (number < 1) return WideString();
      if (number > kMaxSymbolNumber) return IntToStrW(number);
      // The symbols cycle, with one more repetition after each four: 6 gives (6 + 3) / 4 = 2
      // copies of symbol (6 - 1) % 4 = 1, two daggers. Numbers below 1 were turned away above, as
      // the index would be negative.
      return WideString(static_cast<size_t>((number + 3) / 4), kNoteSymbols[(number - 1) % 4]);
    case 0:
      return FormatNumber(number, 0);
    case 1:
      return FormatNumber(number, 4);
    case 2:
      return FormatNumber(number, 3);
    case 3:
      return FormatNumber(number, 2);
    default:
      return FormatNumber(number, 1);
  }
}

bool IsBulletNumberStyle(uint8_t style) { return style >= 23 && style != 255; }

// Collects each possible reading of a typed label, with styles[i] belonging to values[i]. "i)"
// yields Roman 1 (style 2) and then letter 9 (style 4). When the result is false all three outputs
// are empty.
bool ParseNumberLabel(WideStringView label, WideString& pattern, std::vector<uint8_t>& styles,
                      std::vector<int32_t>& values) {
  pattern.clear();
  styles.clear();
  values.clear();
  if (label.size() < 2) return false;
  char16_t last = label.back();
  if (last != u')' && last != u'.') return false;
  bool opened = label[0] == u'(';
  // An opening parenthesis must be matched by a closing one; "(1." is no label.
  if (opened && last == u'.') return false;
  WideStringView rest = label.substr(opened ? 1 : 0, label.size() - 1 - (opened ? 1 : 0));
  if (rest.empty()) return false;
  auto add = [&](uint8_t style, int64_t value) {
    // A long run of one letter can exceed 32 bits, which is why the value arrives as 64 bits; such
    // a reading is dropped.
    if (value > INT32_MAX) return;
    styles.push_back(style);
    values.push_back(static_cast<int32_t>(value));
  };
  bool digits = std::all_of(rest.begin(), rest.end(), IsDecimalDigit);
  int32_t number = 0;
  if (digits && TryStrToInt(WideToAscii(rest), number)) {
    // "5" reads as style 0 and "12" as both 0 and 22, but "05" as 22 alone, since its zero is
    // padding to two digits. Digits too large for TryStrToInt add no reading, and the label is
    // refused.
    if (!(rest.size() == 2 && rest[0] == u'0')) add(0, number);
    if (rest.size() > 1) add(22, number);
  } else if (!digits) {
    bool ascii = std::all_of(rest.begin(), rest.end(), [](char16_t c) { return c < 0x80; });
    if (ascii) {
      std::string upper = AsciiUpper(WideToAscii(rest));
      int32_t roman = RomanToInt(upper, 0);
      if (roman > 0) {
        // Small Roman needs all letters small; mixed case such as "Iv" counts as capital.
        bool lower = std::all_of(rest.begin(), rest.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; });
        add(lower ? 2 : 1, roman);
      }
    }
    char16_t c = rest[0];
    bool capital = c >= u'A' && c <= u'Z', small = c >= u'a' && c <= u'z';
    if ((capital || small) && std::all_of(rest.begin(), rest.end(), [c](char16_t x) { return x == c; })) {
      // Letters past z repeat, adding 26 for each further copy: "cc" is 3 + 26 = 29.
      int64_t index = capital ? c - u'A' + 1 : c - u'a' + 1;
      add(capital ? 3 : 4, index + (static_cast<int64_t>(rest.size()) - 1) * 26);
    }
  }
  if (styles.empty()) return false;
  // What stays is the punctuation around the number: "(iv)" leaves "()" and "3." leaves ".".
  pattern = WideString(label.substr(0, opened ? 1 : 0)) + WideString(1, last);
  return true;
}

// Characters 0 to 8 in the level text stand for the numbers of those levels. The result holds
// their 1-based positions as bytes in level order, so the text {0, '.', 1, '.'} gives 1 and 3.
// Absent levels are skipped, so the n-th byte need not belong to level n.
std::string GetLevelNumberPositions(WideStringView levelText) {
  std::string out;
  for (char16_t level = 0; level <= 8; ++level) {
    size_t at = levelText.find(level);
    // The position plus one has to fit in a byte, hence the limit of 255.
    if (at != WideStringView::npos && at < 255) out += static_cast<char>(at + 1);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Bookmark names

bool IsBookmarkNameChar(char16_t c) {
  // The word-separator class rather than the platform's letter test: it is the one the user can
  // tune (apostrophes), and it already counts superscripts and fractions as separators. Quotes
  // stay out even where the apostrophe setting makes them part of words.
  if (c == u'_') return true;
  return !IsWordSeparator(c) && !(QuoteChars && QuoteChars->Contains(c));
}

// Works in place and keeps the length: a leading digit is overwritten, so "1a" becomes "_a". The
// result tells whether anything changed.
bool MakeValidBookmarkName(WideString& name) {
  WideString before = name;
  for (char16_t& c : name)
    if (!IsBookmarkNameChar(c)) c = u'_';
  if (!name.empty() && IsDecimalDigit(name[0])) name[0] = u'_';
  return name != before;
}

// Unlike MakeValidBookmarkName, this keeps a leading digit by putting an underscore before it:
// "1a" becomes "_1a". Trailing underscores are then cut, so a text without any usable character
// gives an empty name, which callers must expect.
WideString BookmarkNameFromText(WideStringView text) {
  WideString name(text);
  for (char16_t& c : name)
    if (!IsBookmarkNameChar(c)) c = u'_';
  if (!name.empty() && IsDecimalDigit(name[0])) name.insert(0, 1, u'_');
  while (!name.empty() && name.back() == u'_') name.pop_back();
  return name;
}
