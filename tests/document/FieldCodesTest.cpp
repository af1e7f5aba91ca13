// Field codes: the tokenizer, the parsers and builders as tables of codes, a round trip of random
// option records through building and parsing, the format switches, the number styles with
// numbers near 2^31, typed list labels, bookmark names, and a short fuzz pass over seed codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/Styles.h"
#include "document/Words.h"
#include "foundation/CharSets.h"
#include "fuzz/FieldCodeHarness.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/Strings.h"

namespace {

// Checks the functions that turn field code strings into option records and back. Most tests are
// tables: each row goes through a parser, builder or formatter, and the result is compared as
// UTF-8 so that a failure prints readable text. The random round trip then builds a code from a
// record, parses it and expects an equal record, which holds only because the records are first
// brought into the form the parsers return. The fuzz pass feeds seed codes and small mutations of
// them to the fuzz entry. Font registrations and the apostrophe class are set up by the tests that
// need them.
std::string U8(const WideString& s) { return WideToUtf8(s); }

// Brackets around each token make empty tokens and inner blanks visible: one empty token gives
// "[]", no tokens give "".
std::string Join(const TFieldTokens& t) {
  std::string s;
  for (const WideString& w : t) s += "[" + U8(w) + "]";
  return s;
}

}  // namespace

// The field's own name is not among the tokens. A quote ends an unquoted token, so a"b" gives two,
// and a backslash before a quote or another backslash makes it plain text, while one before a
// letter stays as the start of a switch.
TEST(FieldCodes, Tokenizer) {
  struct Row {
    const char16_t* code;
    const char* tokens;
  } rows[] = {
      {u"HYPERLINK", ""},
      {u"  HYPERLINK   ", ""},
      {u"HYPERLINK \"http://a.com/x y\" \\l \"Intro\"", "[http://a.com/x y][\\l][Intro]"},
      {u"X \"a\\\"b\" \\\\", "[a\"b][\\]"},
      {u"X a\"b\"", "[a][b]"},
      {u"X \"\"", "[]"},
      // An empty pair of quotes keeps the token open up to the next quote.
      {u"X \"\" b \"c\"", "[ b ][c][]"},
      {u"X \u201Ca b\u201D \\l", "[a b][\\l]"},
      {u"X \\\u201Cq\\\u201D", "[\u201Cq\u201D]"},
      {u"X a\tb \\r4 \\y", "[a\tb][\\r4][\\y]"},
  };
  for (const Row& r : rows) EXPECT_EQ(Join(TokenizeFieldCode(r.code)), r.tokens) << U8(r.code);
  // The reverse of the tokenizer's unescaping: straight quotes, backslashes and the opening curly
  // quote get a backslash, since each of them would otherwise be read as syntax.
  EXPECT_EQ(EscapeFieldArg(u"a\"b\\c\u201Cd"), u"a\\\"b\\\\c\\\u201Cd");
}

// The first token that is not a known switch is the target, even an unknown switch such as \x, and
// a second one is ignored. A target starting with # becomes the location only if \l gives none:
// "#Intro" alone yields the location Intro, but "#a" with \l "b" keeps "#a" as target.
TEST(FieldCodes, Hyperlinks) {
  struct Row {
    const char16_t* code;
    const char16_t *target, *location, *tooltip;
  } rows[] = {
      {u"HYPERLINK \"http://a.com/x y\"", u"http://a.com/x y", u"", u""},
      {u"HYPERLINK \"#Intro\"", u"", u"Intro", u""},
      {u"HYPERLINK \"say \\\"hi\\\"\"", u"say \"hi\"", u"", u""},
      {u"HYPERLINK \\l \"Intro\"", u"", u"Intro", u""},
      {u"HYPERLINK \"t\" \\o \"tip\" \\l \"loc\"", u"t", u"loc", u"tip"},
      {u"HYPERLINK \"t\" \\l", u"t", u"", u""},
      {u"HYPERLINK \\x \"t\"", u"\\x", u"", u""},
      {u"HYPERLINK \"#a\" \\l \"b\"", u"#a", u"b", u""},
      {u"HYPERLINK \"first\" \"second\"", u"first", u"", u""},
  };
  for (const Row& r : rows) {
    WideString t, l, tip;
    ParseHyperlinkField(r.code, t, l, &tip);
    EXPECT_EQ(U8(t), U8(r.target)) << U8(r.code);
    EXPECT_EQ(U8(l), U8(r.location)) << U8(r.code);
    EXPECT_EQ(U8(tip), U8(r.tooltip)) << U8(r.code);
    // The tooltip is optional for callers; leaving it out must not change how the target is read.
    ParseHyperlinkField(r.code, t, l, nullptr);
    EXPECT_EQ(U8(t), U8(r.target));
  }

  struct Build {
    const char16_t *target, *location, *tooltip, *code;
  } builds[] = {
      {u"http://a.com", u"", u"", u"HYPERLINK \"http://a.com\""},
      {u"ann@example.com", u"", u"", u"HYPERLINK \"mailto:ann@example.com\""},
      {u"mailto:ann@example.com", u"", u"", u"HYPERLINK \"mailto:ann@example.com\""},
      {u"http://user@host.com/", u"", u"", u"HYPERLINK \"http://user@host.com/\""},
      {u"", u"Intro", u"", u"HYPERLINK \\l \"Intro\""},
      {u"doc.rtf", u"Intro", u"a \"tip\"", u"HYPERLINK \"doc.rtf\" \\l \"Intro\" \\o \"a \\\"tip\\\"\""},
      {u"", u"", u"tip", u"HYPERLINK \\o \"tip\""},
  };
  for (const Build& b : builds) EXPECT_EQ(U8(BuildHyperlinkField(b.target, b.location, b.tooltip)), U8(b.code));
  EXPECT_EQ(GetHyperlinkAddress(u"HYPERLINK \"doc.rtf\" \\l \"Intro\""), u"doc.rtf#Intro");
  EXPECT_EQ(GetHyperlinkAddress(u"HYPERLINK \"http://a.com\""), u"http://a.com");
}

// The \r digit is the leader plus one, limited to 0 to 3: \r4 gives 3, \r9 also 3, \r2 gives 1 and
// \r0 gives 0. A level range that does not start at 1 falls back to 3 levels, so "2-5" gives 3.
TEST(FieldCodes, TableOfContents) {
  struct Row {
    const char16_t* code;
    int levels, rightAlign, leader, pageNumbers;
  } rows[] = {
      {u"TOC \\o \"1-5\"", 5, 0, 0, 1},  {u"TOC \\o \"2-5\"", 3, 0, 0, 1}, {u"TOC \\o \"1-12\"", 2, 0, 0, 1},
      {u"TOC \\o", 3, 0, 0, 1},          {u"TOC \\r4", 3, 1, 3, 1},       {u"TOC \\r9", 3, 1, 3, 1},
      {u"TOC \\r0", 3, 1, 0, 1},         {u"TOC \\r2 \\n", 3, 1, 1, 0},
  };
  for (const Row& r : rows) {
    TTOC_Options o;
    ParseTocField(r.code, o);
    EXPECT_EQ(o.LevelCount, r.levels) << U8(r.code);
    EXPECT_EQ(o.RightAlignPageNumbers, r.rightAlign) << U8(r.code);
    EXPECT_EQ(o.TabLeader, r.leader) << U8(r.code);
    EXPECT_EQ(o.ShowPageNumbers, r.pageNumbers) << U8(r.code);
    EXPECT_EQ(o.UseOutlineLevels, 1);
  }
  // The last \e has no argument and must not wipe out the title set by the earlier one.
  TTOC_Options o;
  ParseTocField(u"TOC \\h \\t \"Heading 1,1\" \\b \"Part\" \\e \"Contents\" \\p \"x\" \\e", o);
  EXPECT_EQ(o.StyleList, u"Heading 1,1");
  EXPECT_EQ(o.Bookmark, u"Part");
  EXPECT_EQ(o.Title, u"Contents");
  EXPECT_EQ(o.HasTitle, 1);

  TTOC_Options d;
  d.RightAlignPageNumbers = 1;
  d.TabLeader = 1;
  d.HasTitle = 1;
  d.Title = u"Table Of Contents";
  // Leader 1 is written as \r2, one higher, matching what the parser subtracts.
  EXPECT_EQ(U8(BuildTocField(d)), "TOC \\h \\o \"1-3\" \\u \\r2 \\e \"Table Of Contents\"");
  TTOC_Options s;
  s.StyleList = u"Title,1";
  s.Bookmark = u"B";
  EXPECT_EQ(U8(BuildTocField(s)), "TOC \\h \\t \"Title,1\" \\p \" \" \\b \"B\"");
  s.ShowPageNumbers = 0;
  s.StyleList.clear();
  s.UseOutlineLevels = 0;
  // With the list cleared the level range returns, and \n replaces \p because no page numbers are
  // shown.
  EXPECT_EQ(U8(BuildTocField(s)), "TOC \\h \\o \"1-3\" \\n \\b \"B\"");
}

TEST(FieldCodes, IndexEntriesAndIndexes) {
  TXEOptions xe;
  // Of several plain arguments the last one becomes the entry text, unlike hyperlinks, where the
  // first one counts.
  ParseXEField(u"XE \"first\" \"second\"", xe);
  EXPECT_EQ(xe.EntryText, u"second");
  // Entry text and range bookmark lose their outer blanks. The argument of \y and the unknown \q
  // must not end up as entry text, which they would if they counted as plain arguments.
  ParseXEField(u"XE \" Main:Sub \" \\t \"See x\" \\r \" bm \" \\b \\i \\f \"t\" \\y \"yomi\" \\q", xe);
  EXPECT_EQ(xe.EntryText, u"Main:Sub");
  EXPECT_EQ(xe.SeeText, u"See x");
  EXPECT_EQ(xe.RangeBookmark, u"bm");
  EXPECT_EQ(xe.EntryType, u"t");
  EXPECT_TRUE(xe.Bold && xe.Italic);

  TIndexOptions ix;
  // Seven columns are limited to 4, a tab after \e means tabbed page numbers, and \y3 gives leader
  // 2, again one less than the digit.
  ParseIndexField(u"INDEX \\c \"7\" \\e \"\t\" \\y3 \\h \"A\" \\r \\z \"1031\" \\f \"x\" \\b \"bm\"", ix, 1033);
  EXPECT_EQ(ix.Columns, 4);
  EXPECT_TRUE(ix.TabbedPageNumbers && ix.RunIn && ix.Headings);
  EXPECT_EQ(ix.Leader, 2);
  EXPECT_EQ(ix.Language, 1031);
  EXPECT_EQ(ix.EntryType, u"x");
  EXPECT_EQ(ix.Bookmark, u"bm");
  // The same record is used again, so these checks also show that values from the first parse do
  // not linger: the leader goes from 2 back to 1 and the language from 1031 to the default passed
  // in. A column count that is no number gives 0.
  ParseIndexField(u"INDEX \\c \"two\" \\e \" - \"", ix, 1033);
  EXPECT_EQ(ix.Columns, 0);
  EXPECT_FALSE(ix.TabbedPageNumbers);
  EXPECT_EQ(ix.Leader, 1);
  EXPECT_EQ(ix.Language, 1033);  // the settings' default language
}

TEST(FieldCodes, Symbols) {
  // Registers both names with their character sets before the parser looks them up; the faces need
  // not be installed.
  FindInstalledFont(u"Zex Test Symbol Face", SYMBOL_CHARSET);
  FindInstalledFont(u"Zex Test Text Face", DEFAULT_CHARSET);
  struct Row {
    const char16_t* code;
    int32_t character;
    const char16_t* font;
  } rows[] = {
      {u"SYMBOL 61623 \\f \"Zex Test Symbol Face\" \\u", 183, u"Zex Test Symbol Face"},
      {u"SYMBOL 61623 \\f \"Zex Test Text Face\"", 61623, u"Zex Test Text Face"},
      {u"SYMBOL 61623 \\f  \" Unknown Face \" \\s 10", 61623, u"Unknown Face"},
      {u"SYMBOL 65", 65, u""},
      {u"SYMBOL", 63, u""},
      {u"SYMBOL x", 0, u""},
      {u"SYMBOL 99999999999999", INT32_MAX, u""},
  };
  // 61623 is 0xF0B7; in the symbol face's row it comes back as its low byte, 0xB7 or 183, and with
  // the other faces it stays whole. Without an argument the result is 63, a question mark; a word
  // gives 0, and a number too large for 32 bits stops at INT32_MAX.
  for (const Row& r : rows) {
    WideString font;
    EXPECT_EQ(ParseSymbolField(r.code, font), r.character) << U8(r.code);
    EXPECT_EQ(U8(font), U8(r.font)) << U8(r.code);
  }
  EXPECT_EQ(U8(BuildSymbolField(183, u"Symbol")), "SYMBOL 183 \\f \"Symbol\" \\u");
  EXPECT_EQ(U8(BuildSymbolField(65, u"Arial")), "SYMBOL 65 \\f \"Arial\"");
}

TEST(FieldCodes, References) {
  TStyleList styles;
  styles.AddNewStyle()->Name = u"Normal";
  styles.AddNewStyle()->Name = u"Heading 1";
  int32_t index;
  bool number;
  WideString name;
  // The return value reports the \l switch, not whether the style exists. The argument of \* is
  // skipped, the name is matched without regard to case up to the comma, and it comes back in the
  // style list's spelling.
  EXPECT_TRUE(ParseStyleRefField(&styles, u"STYLEREF \\* MERGEFORMAT \"heading 1,Title\" \\l \\n", index, number, name));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(number);
  EXPECT_EQ(name, u"Heading 1");
  // False here because there is no \l; the missing style shows in the index of -1, with the name
  // returned as written.
  EXPECT_FALSE(ParseStyleRefField(&styles, u"STYLEREF Missing", index, number, name));
  EXPECT_EQ(index, -1);
  EXPECT_FALSE(number);
  EXPECT_EQ(name, u"Missing");

  bool h = false, p = false;
  WideString bookmark;
  ParsePageRefField(u"PAGEREF _Toc1 \\h \\p", &h, &p, bookmark);
  EXPECT_TRUE(h && p);
  EXPECT_EQ(bookmark, u"_Toc1");
  ParsePageRefField(u"PAGEREF \\x _Toc1", nullptr, nullptr, bookmark);
  EXPECT_EQ(bookmark, u"\\x");  // the first other token, whatever it is
  // \f is known to this parser and skipped, where PAGEREF took the unknown \x as the bookmark. h
  // was true from the call before, so the parser has to clear it.
  ParseNoteRefField(u"NOTEREF \\f \"_Ref 2\"", &h, &p, bookmark);
  EXPECT_FALSE(h);
  EXPECT_TRUE(p);
  EXPECT_EQ(bookmark, u"_Ref 2");
}

// The letter case of the switch word picks the format: alphabetic gives 1, ALPHABETIC gives 2.
// "Roman" in mixed case matches neither form and falls back to the default passed in, where 255
// stands for no default and gives 0. German switch words are understood too.
TEST(FieldCodes, FormatSwitches) {
  EnsureCharClasses();
  struct Row {
    const char16_t* code;
    uint8_t defaultFormat, number, caseFormat;
  } rows[] = {
      {u"PAGE \\* Arabic", 3, 0, 0},      {u"PAGE \\* alphabetic", 0, 1, 0},  {u"PAGE \\* ALPHABETIC", 0, 2, 0},
      {u"PAGE \\* roman", 0, 3, 0},       {u"PAGE \\* ROMAN", 0, 4, 0},       {u"PAGE \\* Roman", 2, 2, 0},
      {u"PAGE \\* Roman", 255, 0, 0},     {u"PAGE \\* Arabisch", 3, 0, 0},    {u"PAGE \\* ALPHABETISCH", 0, 2, 0},
      {u"X \\* Upper", 0, 0, 1},          {u"X \\* Lower", 0, 0, 2},          {u"X \\* FirstCap", 0, 0, 3},
      {u"X \\* Caps", 0, 0, 4},           {u"X \\* Initial", 0, 0, 4},        {u"X \\* SatzanfangGross", 0, 0, 3},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(GetNumberFormatSwitch(r.code, r.defaultFormat), r.number) << U8(r.code);
    EXPECT_EQ(GetCaseFormatSwitch(r.code), r.caseFormat) << U8(r.code);
  }
  EXPECT_EQ(GetDateFormatSwitch(u"DATE \\@ \"dd.MM.yyyy\" \\* Upper"), u"dd.MM.yyyy");
  // With two \@ switches the last picture wins.
  EXPECT_EQ(GetDateFormatSwitch(u"DATE \\@ \"a\" \\@ \"b\""), u"b");
  EXPECT_EQ(GetDateFormatSwitch(u"DATE \\@"), u"");

  // Formats 3 and 4 also lower the remaining letters, so "wORLD" becomes "world" or "World". For
  // format 4 a hyphen starts a new word but a digit does not, hence "X2y".
  const char16_t* text = u"hello wORLD-x2y \u00E9t\u00E9";
  EXPECT_EQ(U8(ApplyCaseFormat(text, 1)), "HELLO WORLD-X2Y \u00C9T\u00C9");
  EXPECT_EQ(U8(ApplyCaseFormat(text, 2)), "hello world-x2y \u00E9t\u00E9");
  EXPECT_EQ(U8(ApplyCaseFormat(text, 3)), "Hello world-x2y \u00E9t\u00E9");
  EXPECT_EQ(U8(ApplyCaseFormat(text, 4)), "Hello World-X2y \u00C9t\u00E9");
  EXPECT_EQ(ApplyCaseFormat(u"", 3), u"");
}

// Letters repeat beyond 26: 28 is the second letter written (28 - 1) / 26 + 1 = 2 times, "bb".
// Style 9 cycles through four signs in the same way, so 8 is the fourth sign twice. Near 2^31 such
// text would be enormous, so the functions fall back to decimal digits.
TEST(FieldCodes, NumberStyles) {
  constexpr int32_t kBig = 2147483646;  // 2^31 - 2
  struct Row {
    int32_t number;
    int format;  // a number format, or 100 + a number style
    const char16_t* text;
  } rows[] = {
      {7, 0, u"7"},
      {-3, 0, u"-3"},
      {0, 1, u""},
      {27, 2, u"AA"},
      {28, 1, u"bb"},
      {14, 4, u"XIV"},
      {1999, 3, u"mcmxcix"},
      {0, 4, u""},
      {kBig, 1, u"2147483646"},
      {kBig, 2, u"2147483646"},
      {kBig, 3, u"2147483646"},
      {kBig, 4, u"2147483646"},
      {5, 109, u"**"},
      {1, 109, u"*"},
      {2, 109, u"\u2020"},
      {3, 109, u"\u2021"},
      {8, 109, u"\u00A7\u00A7"},
      {0, 109, u""},
      {1025, 109, u"1025"},
      {kBig, 109, u"2147483646"},
      {3, 100, u"3"},
      {3, 101, u"III"},
      {3, 102, u"iii"},
      {3, 103, u"C"},
      {3, 104, u"c"},
  };
  for (const Row& r : rows) {
    WideString got = r.format >= 100 ? FormatNumberByStyle(r.number, static_cast<uint8_t>(r.format - 100))
                                     : FormatNumber(r.number, static_cast<uint8_t>(r.format));
    EXPECT_EQ(U8(got), U8(r.text)) << r.number << " in " << r.format;
  }
  // 1024 is the last number style 9 writes in signs, 1024 / 4 = 256 of them; the row for 1025
  // above gets digits.
  EXPECT_EQ(FormatNumberByStyle(1024, 9), WideString(256, u'\u00A7'));
  // Tests both edges of the bullet range: 23 and 254 are inside, 22 and 255 outside.
  EXPECT_FALSE(IsBulletNumberStyle(22));
  EXPECT_TRUE(IsBulletNumberStyle(23));
  EXPECT_TRUE(IsBulletNumberStyle(254));
  EXPECT_FALSE(IsBulletNumberStyle(255));
  EXPECT_TRUE(IsNotBulletNumberStyle(9));
}

// A label can be read in several ways, so styles and values are parallel lists of candidates:
// "ii)" is roman 2 or, as a doubled letter, 26 + 9 = 35, and "C)" is roman 100 or letter 3. "IV."
// has only the roman reading, since letter numbers repeat a single letter. The pattern is what
// remains without the number.
TEST(FieldCodes, NumberLabels) {
  struct Row {
    const char16_t* label;
    const char16_t* pattern;  // nullptr: rejected
    std::vector<uint8_t> styles;
    std::vector<int32_t> values;
  } rows[] = {
      {u"(1.", nullptr, {}, {}},
      {u"1", nullptr, {}, {}},
      {u"1:", nullptr, {}, {}},
      {u"()", nullptr, {}, {}},
      {u"ab.", nullptr, {}, {}},
      {u"99999999999.", nullptr, {}, {}},
      {u"12)", u")", {0, 22}, {12, 12}},
      {u"05.", u".", {22}, {5}},
      {u"005.", u".", {0, 22}, {5, 5}},
      {u"ii)", u")", {2, 4}, {2, 35}},
      {u"(a)", u"()", {4}, {1}},
      {u"IV.", u".", {1}, {4}},
      {u"bb.", u".", {4}, {28}},
      {u"C)", u")", {1, 3}, {100, 3}},
      {u"x.", u".", {2, 4}, {10, 24}},
  };
  for (const Row& r : rows) {
    WideString pattern;
    std::vector<uint8_t> styles;
    std::vector<int32_t> values;
    bool found = ParseNumberLabel(r.label, pattern, styles, values);
    EXPECT_EQ(found, r.pattern != nullptr) << U8(r.label);
    // For a rejected label only the return value is checked, so callers should not count on the
    // outputs.
    if (!r.pattern) continue;
    EXPECT_EQ(U8(pattern), U8(r.pattern)) << U8(r.label);
    EXPECT_EQ(styles, r.styles) << U8(r.label);
    EXPECT_EQ(values, r.values) << U8(r.label);
  }
  // The result holds, for each level, the 1-based position of its first placeholder: level 0 is at
  // 3 and level 1 at 1, with the second one at 5 ignored. The explicit length of 5 is needed
  // because the text contains a null character.
  EXPECT_EQ(GetLevelNumberPositions(WideString(u"\x01.\x00.\x01", 5)), std::string("\x03\x01", 2));
  EXPECT_EQ(GetLevelNumberPositions(u"none"), "");
}

TEST(FieldCodes, BookmarkNames) {
  EnsureCharClasses();
  // Apostrophes counted as part of words still stay out of names.
  SetApostropheClass(0);
  struct Row {
    const char16_t *in, *out;
  } rows[] = {
      {u"Intro", u"Intro"},
      {u"a_b", u"a_b"},
      {u"_Toc1", u"_Toc1"},
      {u"\u00DCber2", u"\u00DCber2"},
      {u"2nd quarter!", u"_nd_quarter_"},
      {u"x\u00B2 \u00BD", u"x___"},
      {u"it's \u2018so\u2019", u"it_s__so_"},
      {u"\u201Equote\u201C \u00ABx\u00BB `y\"", u"_quote___x___y_"},
      // Only 0-9 count as a leading digit; other letters and digits stay.
      {u"\u0663abc", u"\u0663abc"},
      {u"\u00AAb", u"\u00AAb"},
      {u"", u""},
  };
  // Each unfit character becomes one underscore, so the length stays the same: "2nd quarter!"
  // loses its leading digit, the blank and the exclamation mark. The return value tells whether
  // the name was changed.
  for (const Row& r : rows) {
    WideString name = r.in;
    EXPECT_EQ(MakeValidBookmarkName(name), WideString(r.in) != r.out) << U8(r.in);
    EXPECT_EQ(U8(name), U8(r.out));
  }
  // Names must come out the same under another apostrophe class.
  SetApostropheClass(2);
  EXPECT_EQ(U8(BookmarkNameFromText(u"9 o'clock")), "_9_o_clock");
}

// Random option records survive building and parsing unchanged (within what a code can say).
TEST(FieldCodes, RoundTripOfRandomRecords) {
  // A fixed seed gives the same records on each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  // Mostly characters that mean something to the tokenizer or the builders, such as quotes,
  // backslash, # and @, to put the escaping under strain.
  const char16_t alphabet[] = u"ab Z09#:\\\"\u201C\u201D\t-_,\u00E9@";
  auto text = [&](int maxLength) {
    WideString s;
    for (int i = 0, n = static_cast<int>(random() % (maxLength + 1)); i < n; ++i)
      s += alphabet[random() % (std::size(alphabet) - 1)];
    return s;
  };
  auto bit = [&] { return static_cast<uint8_t>(random() % 2); };
  // A text that no parser reads as a switch of its own.
  auto argument = [&](int maxLength) {
    WideString s = text(maxLength);
    while (!s.empty() && s[0] == u'\\') s.erase(0, 1);
    return s;
  };
  for (int round = 0; round < 400; ++round) {
    {
      WideString target = argument(8), location = text(6), tip = text(6);
      // The builder would add "mailto:" to such a target itself, and the comparison would then
      // fail; adding it beforehand keeps both sides equal.
      if (target.find(u'@') != WideString::npos && target.find(u"//") == WideString::npos) target = u"mailto:" + target;
      // Without a location, a target starting with # would be parsed as the location.
      if (location.empty() && !target.empty() && target[0] == u'#') target[0] = u'x';
      WideString code = BuildHyperlinkField(target, location, tip), t, l, o;
      ParseHyperlinkField(code, t, l, &o);
      EXPECT_TRUE(t == target && l == location && o == tip) << U8(code);
    }
    {
      TTOC_Options o;
      o.StyleList = random() % 3 ? WideString() : text(6);
      // A style list is written instead of the level range, so the count must then be the default
      // 3 to come back. Otherwise 1 to 9 keeps it to a single digit.
      o.LevelCount = o.StyleList.empty() ? static_cast<uint8_t>(1 + random() % 9) : 3;
      o.ShowPageNumbers = bit();
      // The leader travels in the \r switch, which stands for right alignment, so a leader without
      // alignment could not be recovered.
      o.RightAlignPageNumbers = o.ShowPageNumbers ? bit() : 0;
      o.TabLeader = o.RightAlignPageNumbers ? static_cast<uint8_t>(random() % 4) : 0;
      o.Bookmark = text(5);
      o.Title = text(5);
      o.HasTitle = !o.Title.empty();
      TTOC_Options back;
      ParseTocField(BuildTocField(o), back);
      EXPECT_EQ(back, o) << U8(BuildTocField(o));
    }
    {
      TXEOptions o;
      // Trimmed here because the parser trims the entry text and the range bookmark.
      o.EntryText = TrimW(argument(8));
      o.SeeText = text(5);
      o.RangeBookmark = TrimW(text(5));
      o.Bold = bit();
      o.Italic = bit();
      o.EntryType = text(3);
      TXEOptions back;
      ParseXEField(BuildXEField(o), back);
      EXPECT_EQ(back, o) << U8(BuildXEField(o));
    }
    {
      TIndexOptions o;
      // 0 to 4 stays within the limit the parser puts on columns.
      o.Columns = static_cast<int32_t>(random() % 5);
      o.RunIn = bit();
      o.TabbedPageNumbers = bit();
      o.Leader = static_cast<uint8_t>(random() % 9);
      o.Headings = bit();
      o.Language = random() % 2 ? 0 : static_cast<int32_t>(random() % 0x10000);
      o.EntryType = text(3);
      o.Bookmark = text(5);
      TIndexOptions back;
      // The default language is 0, so a record with language 0 comes back unchanged.
      ParseIndexField(BuildIndexField(o), back, 0);
      EXPECT_EQ(back, o) << U8(BuildIndexField(o));
    }
    {
      int32_t character = static_cast<int32_t>(random() % 0x10000);
      WideString font = TrimW(text(6));
      std::erase(font, u'"');
      // Removing a quote can expose a blank at either end, so the name is trimmed a second time.
      font = TrimW(font);
      WideString backFont;
      EXPECT_EQ(ParseSymbolField(BuildSymbolField(character, font), backFont), character);
      EXPECT_EQ(backFont, font);
    }
    {
      WideString style = argument(6);
      // A comma would end the style name when the code is parsed.
      std::erase(style, u',');
      bool last = bit(), number = bit(), backNumber;
      int32_t index;
      WideString backStyle;
      // Parsing works without a style list; the index is then left unchecked.
      EXPECT_EQ(ParseStyleRefField(nullptr, BuildStyleRefField(style, last, number), index, backNumber, backStyle), last);
      EXPECT_EQ(backNumber, number);
      EXPECT_EQ(backStyle, style);
    }
    {
      WideString bookmark = argument(6);
      bool h = bit(), p = bit(), backH, backP;
      WideString back;
      ParsePageRefField(BuildPageRefField(bookmark, h, p), &backH, &backP, back);
      EXPECT_TRUE(back == bookmark && backH == h && backP == p) << U8(BuildPageRefField(bookmark, h, p));
      ParseNoteRefField(BuildNoteRefField(bookmark, h, p), &backH, &backP, back);
      EXPECT_TRUE(back == bookmark && backH == h && backP == p) << U8(BuildNoteRefField(bookmark, h, p));
    }
  }
}

// A short pass of the fuzz entry over the seed codes and mutations of them.
TEST(FieldCodes, FuzzSmoke) {
  EnsureCharClasses();
  std::vector<std::string> seeds;
  // The order of directory entries is unspecified, so the mutations a seed receives can differ
  // between systems despite the fixed random seed. The failure message therefore carries the text
  // itself.
  for (const auto& entry : std::filesystem::directory_iterator(ZEX_TEST_DATA "/document/seeds/fieldcodes")) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // With no seeds the loops below would pass without testing anything.
  ASSERT_FALSE(seeds.empty());
  std::mt19937 random(4321);
  // The last three bytes form the opening curly quote in UTF-8. They are used one at a time, so
  // broken sequences come up as well.
  const char inserts[] = "\\\" \t#@1-\xE2\x80\x9C";
  for (const std::string& seed : seeds) {
    EXPECT_TRUE(FuzzFieldCodes(reinterpret_cast<const uint8_t*>(seed.data()), seed.size())) << seed;
    for (int i = 0; i < 300; ++i) {
      std::string m = seed;
      // One to four changes per text, ending early once it is empty, as the modulo by its size
      // below would divide by zero.
      for (int k = 0, n = 1 + static_cast<int>(random() % 4); k < n && !m.empty(); ++k) {
        size_t at = random() % m.size();
        switch (random() % 3) {
          case 0:
            m[at] = inserts[random() % (sizeof inserts - 1)];
            break;
          case 1:
            m.erase(at, 1 + random() % 3);
            break;
          default:
            m.insert(at, 1, inserts[random() % (sizeof inserts - 1)]);
            break;
        }
      }
      EXPECT_TRUE(FuzzFieldCodes(reinterpret_cast<const uint8_t*>(m.data()), m.size())) << m;
    }
  }
}
