/*
 * Checks the character sets, separator classes, name tables and word lists of the text code
 * against fixed expected values. The fixture builds the global tables before each of its tests and
 * puts the changed settings back afterwards, so a test may alter them freely. Most tests walk a
 * table of cases and name the failing one in the message. The word list tests at the end do
 * without the fixture and compare expanded or loaded lists with literal text or a data file.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/CharSets.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Messages.h"
#include "foundation/TextSettings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "tests/support/ScopedMetrics.h"

namespace {

class CharSetsTest : public ::testing::Test {
 protected:
  // The settings are saved before CharClassesInit because that call can itself add bits to
  // SBarPanels3; saved later, the changed value would leak into the next test.
  void SetUp() override {
    saved_ = TextSettings();
    savedLinks_ = ConfigLinks();
    savedFlags_ = GeneralOptions.FlagsDOff;
    savedPanels_ = ViewOptions.SBarPanels3;
    CharClassesInit();
  }
  void TearDown() override {
    TextSettings() = saved_;
    ConfigLinks() = savedLinks_;
    GeneralOptions.FlagsDOff = savedFlags_;
    ViewOptions.SBarPanels3 = savedPanels_;
    CharClassesDone();
  }
  TTextSettings saved_;
  TConfigLinks savedLinks_;
  uint32_t savedFlags_ = 0, savedPanels_ = 0;
};

// Equal neighbours pass, so a duplicate is not reported here; the exact counts in the test below
// would show an added one. A set of one or no characters counts as ascending.
bool Ascending(const TCharSetW& s) {
  for (int32_t i = 1; i < s.Count; ++i)
    if (s[i - 1] > s[i]) return false;
  return true;
}

TEST_F(CharSetsTest, SetSizesAndOrder) {
  struct {
    const char* name;
    TCharSetW* set;
    int32_t count;
  } cases[] = {
      {"WhiteSpace", WhiteSpaceChars, 20},
      {"WhiteSpaceAndTab", WhiteSpaceAndTabChars, 21},
      {"NoBreak", NoBreakChars, 4},
      {"Quote", QuoteChars, 10},
      {"Dash", DashChars, 8},
      {"Punctuation", PunctuationChars, 77},
      {"BreakOrWhiteSpace", BreakOrWhiteSpaceChars, 28},
      {"Break", BreakChars, 7},
      {"FileNameIllegal", FileNameIllegalChars, 45},
      {"AltSeparator", AltSeparatorChars, 65},
      {"LayoutSpace", LayoutSpaceChars, 8},
      {"Link", LinkChars, 89},
      {"LinkTrailing", LinkTrailingChars, 17},
      {"QuoteAndPunctuation", QuoteAndPunctuationChars, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fatal check, since the lines after it dereference the pointer.
    ASSERT_NE(c.set, nullptr);
    EXPECT_EQ(c.set->Count, c.count);
    EXPECT_TRUE(Ascending(*c.set));
  }
  EXPECT_EQ((*WhiteSpaceAndTabChars)[0], 9);
  EXPECT_TRUE(PunctuationChars->Contains(0x000B));
  EXPECT_TRUE(PunctuationChars->Contains(0x00A0));
  EXPECT_TRUE(LinkChars->Contains(u'z') && LinkChars->Contains(u'0') && LinkChars->Contains(u'~'));
  EXPECT_FALSE(LinkChars->Contains(u' '));
  EXPECT_TRUE(FileNameIllegalChars->Contains(0) && FileNameIllegalChars->Contains(31));
}

// Class 0 means the character belongs to a word and any other value separates. The cases include
// less obvious ones: the superscript two (0x00B2) and a lone surrogate (0xD800) separate, while
// the control character 0x000F does not.
TEST_F(CharSetsTest, WordSeparatorClasses) {
  struct {
    WideChar c;
    int cls;
  } cases[] = {
      {u'a', 0},   {u',', 1}, {0x00B2, 1}, {0x000F, 0}, {u' ', 1},  {0x00E9, 0},
      {0x0416, 0}, {u'7', 0}, {0x4E2D, 0}, {0x2026, 1}, {u'\'', 1}, {0xD800, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWordSeparator(c.c), c.cls) << std::hex << static_cast<int>(c.c);
  EXPECT_FALSE(IsPunctuationChar(u' '));
  EXPECT_TRUE(IsPunctuationChar(u','));
  EXPECT_FALSE(IsPunctuationChar(u'a'));

  SetCharClass(u'.', 0);
  EXPECT_EQ(IsWordSeparator(u'.'), 0);
  EXPECT_EQ(IsWordSeparator(u'/'), 1);  // same byte as '.', untouched
  SetCharClass(u'.', 2);
  EXPECT_EQ(IsWordSeparator(u'.'), 2);

  // In this mode the comma joins a word, as in a file name, but the slash and the blank still
  // separate. The fixture does not save this variable, so the test must set it back to 0 itself.
  FileNameSeparatorMode = 1;
  EXPECT_EQ(IsWordSeparator(u','), 0);
  EXPECT_EQ(IsWordSeparator(u'/'), 1);
  EXPECT_EQ(IsWordSeparator(u' '), 1);
  FileNameSeparatorMode = 0;
}

// Splits a text into words by the separator classes.
int CountWords(WideStringView text) {
  int words = 0;
  bool in = false;
  for (WideChar c : text) {
    // Class 2 separates here just as class 1 does.
    bool sep = IsWordSeparator(c) != 0;
    // A word is counted at its first character, so runs of separators add nothing. If the
    // apostrophe separates, "don't" counts at "d" and again at "t", giving 2.
    if (!sep && !in) ++words;
    in = !sep;
  }
  return words;
}

TEST_F(CharSetsTest, ApostropheClassFromSettings) {
  // With the flag at 0 the requested class 2 has no effect on word splitting and the apostrophe
  // stays inside the word; with the flag at 1 the requested class applies. The straight and the
  // curly apostrophe and the backtick are all covered.
  GeneralOptions.FlagsDOff = 0;
  SetApostropheClass(2);
  EXPECT_EQ(CountWords(u"don't"), 1);
  EXPECT_EQ(CountWords(u"don\u2019t"), 1);
  GeneralOptions.FlagsDOff = 1;
  SetApostropheClass(2);
  EXPECT_EQ(CountWords(u"don't"), 2);
  SetApostropheClass(0);
  EXPECT_EQ(CountWords(u"don`t"), 1);
}

// Kind 0 stands for an ordinary character: the plain hyphen 0x2010 has it, while its non-breaking
// neighbour 0x2011 has kind 12. The CJK cases sit on both sides of range edges, such as 0x9FFF
// inside and 0xA000 outside.
TEST_F(CharSetsTest, SpecialCharsAndCJK) {
  struct {
    WideChar c;
    int kind;
  } kinds[] = {{9, 9},     {0xB, 7},   {0xC, 8},     {0xF, 6},  {0x10, 12}, {0x1F, 15},
               {0xA0, 11}, {0xAD, 15}, {0x2011, 12}, {u'A', 0}, {0x2010, 0}};
  for (const auto& k : kinds) EXPECT_EQ(SpecialCharKind(k.c), k.kind) << static_cast<int>(k.c);
  struct {
    WideChar c;
    bool cjk;
  } cjk[] = {{0x2E7F, false}, {0x2E80, true}, {0x2FDF, true},  {0x2FE5, false}, {0x2FF0, true},
             {0x3000, true},  {0x9FFF, true}, {0xA000, false}, {0xF900, true},  {0xFAFF, true},
             {0xFE30, true},  {0xFE4F, true}, {0xFE50, false}};
  for (const auto& k : cjk) EXPECT_EQ(IsCJKChar(k.c), k.cjk) << std::hex << static_cast<int>(k.c);
}

TEST_F(CharSetsTest, RtfTablesAndLabelColon) {
  EXPECT_EQ(RtfPlainBytes[31], 0);
  EXPECT_EQ(RtfPlainBytes[32], 1);
  EXPECT_EQ(RtfPlainBytes['\\'], 0);
  EXPECT_EQ(RtfPlainBytes['{'], 0);
  EXPECT_EQ(RtfPlainBytes['}'], 0);
  EXPECT_EQ(RtfPlainBytes[0xA0], 0);
  EXPECT_EQ(RtfPlainBytes[0xFF], 1);
  EXPECT_EQ(AsciiLowerCase['A'], 'a');
  EXPECT_EQ(AsciiLowerCase['z'], 'z');
  // The table gives 0 for anything but an ASCII letter, so a caller cannot use its result as the
  // character without checking for 0 first.
  EXPECT_EQ(AsciiLowerCase['0'], 0);
  EXPECT_EQ(AsciiLowerCase[0xC4], 0);
  EXPECT_EQ(LabelColon(), ":");
  TextSettings().FrenchInterface = true;
  // The two bytes are the UTF-8 form of U+00A0, a no-break space before the colon. TearDown undoes
  // the language switch.
  EXPECT_EQ(LabelColon(), "\xC2\xA0:");
}

// The file name width is half the screen, limited to 800 pixels at 96 dpi and scaled with the
// resolution: 1920 / 2 = 960 is cut to 800, but at 192 dpi the limit is 1600, so 2880 / 2 = 1440
// stands. The panel bits go by logical width: 2400 pixels at 192 dpi count as 1200.
TEST_F(CharSetsTest, StartUpWidthsFollowTheMonitor) {
  struct {
    int32_t width, dpi;
    uint32_t panels;
    int32_t fileNameWidth;
  } cases[] = {
      {1024, 96, 0x1FC075, 512},
      {1200, 96, 0x1FC075 | 0x20A, 600},
      {1920, 96, 0x1FC075 | 0x20A | 0x1800, 800},
      {2880, 192, 0x1FC075 | 0x20A | 0x1800, 1440},  // 1440 logical pixels at 200 %
      {2400, 192, 0x1FC075 | 0x20A, 1200},
  };
  TScopedMetrics metrics;
  for (const auto& c : cases) {
    metrics.SetScreen(c.width, 1080);
    metrics.SetResolution(c.dpi);
    // Start-up adds bits to what is there, so without this reset the bits of a wide screen could
    // remain in the case of a narrower one.
    ViewOptions.SBarPanels3 = 0x1FC075;
    CharClassesInit();
    EXPECT_EQ(ViewOptions.SBarPanels3, c.panels) << c.width;
    EXPECT_EQ(FileNameDisplayWidth, c.fileNameWidth) << c.width;
  }
}

TEST_F(CharSetsTest, NameLists) {
  int i;
  // Find reports a position in the list, and the object stored there is the number that matters.
  // The fatal check keeps an index from a failed search out of GetObject.
  ASSERT_TRUE(FieldTypeNames->Find(u"hyperlink", i));
  EXPECT_EQ(FieldTypeNames->GetObject(i), 88);
  ASSERT_TRUE(FieldTypeNames->Find(u"EX", i));
  EXPECT_EQ(FieldTypeNames->GetObject(i), 4);
  // The short form shares its number with "EX", so a number does not lead back to one spelling.
  ASSERT_TRUE(FieldTypeNames->Find(u"E", i));
  EXPECT_EQ(FieldTypeNames->GetObject(i), 4);
  ASSERT_TRUE(FieldTypeNames->Find(u"=", i));
  EXPECT_EQ(FieldTypeNames->GetObject(i), 34);
  EXPECT_EQ(FieldTypeNames->Count(), 98);
  EXPECT_STREQ(FieldTypeName(95), "SHAPE");
  // A number without a name gives "?" rather than a null pointer.
  EXPECT_STREQ(FieldTypeName(36), "?");

  ASSERT_TRUE(FormatSwitchAliases->Find(u"Ar\u00E1bigo", i));
  EXPECT_EQ(FormatSwitchAliases->GetObject(i), 2);
  ASSERT_TRUE(FormatSwitchAliases->Find(u"ALFAB\u00C9TICO", i));
  EXPECT_STREQ(FormatSwitchEnglishWord(FormatSwitchAliases->GetObject(i)), "ALPHABETIC");
  EXPECT_FALSE(FormatSwitchAliases->Find(u"arabe", i));  // case-sensitive
  EXPECT_EQ(FormatSwitchAliases->Count(), 18);

  ASSERT_TRUE(BuiltinStyleDisplayNames->Find(u"Heading 4", i));
  EXPECT_EQ(BuiltinStyleDisplayNames->GetObject(i), 4);
  ASSERT_TRUE(BuiltinStyleCanonicalNames->Find(u"TOC Title", i));
  EXPECT_EQ(BuiltinStyleCanonicalNames->GetObject(i), 91);
  EXPECT_EQ(BuiltinStyleDisplayNames->Count(), 92);
  EXPECT_STREQ(Msg(1155), "Heading 4");
  EXPECT_STREQ(Msg(1165), "Index 5");
  for (int id = 0; id < kBuiltinStyleCount; ++id)
    EXPECT_EQ(BuiltinStyleDisplayName(id), WideString(BuiltinStyleNames[id])) << id;
}

// Names match without regard to case, and an unknown, empty or null name gives -1. In the other
// direction an unknown number gives an empty string.
TEST_F(CharSetsTest, ShapeProperties) {
  struct {
    const char* name;
    int32_t id;
  } cases[] = {{"fillColor", 385}, {"FILLCOLOR", 385}, {"shapeType", 1}, {"fBehindDocument", 954},
               {"alignHR", 916},   {"posrelv", 914},   {"pib", 260},     {"fillColour", -1},
               {"", -1},           {"zzz", -1}};
  for (const auto& c : cases) EXPECT_EQ(ShapePropIdByName(c.name), c.id) << c.name;
  EXPECT_EQ(ShapePropIdByName(nullptr), -1);
  EXPECT_EQ(ShapePropNameById(902), "dxWrapDistRight");
  EXPECT_EQ(ShapePropNameById(2), "");
  EXPECT_EQ(DefaultShapePropValue(385), 0xFFFFFF);
  EXPECT_EQ(DefaultShapePropValue(900), 114305);
  EXPECT_EQ(DefaultShapePropValue(912), 2);
  EXPECT_EQ(DefaultShapePropValue(944), 1);
  // The smallest 32-bit integer is returned where there is no ordinary default. It does not mean
  // that the property is unknown: number 1 is "shapeType" above.
  EXPECT_EQ(DefaultShapePropValue(1), static_cast<int32_t>(0x80000000));
  EXPECT_EQ(DefaultShapePropValue(3), static_cast<int32_t>(0x80000000));
}

TEST(WordListTest, FrontCodedExpansion) {
  // The hex escape ends at "x" because that is no hex digit; a letter from a to f in its place
  // would be read as part of the escape.
  std::string text = "abc\n\x0Fx\n";  // byte 15: the first two bytes of the previous line
  auto words = ExpandFrontCoded(text);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], "abc");
  EXPECT_EQ(words[1], "abx");
  // A prefix longer than the previous line takes what there is.
  words = ExpandFrontCoded(std::string("ab\n\x1Fz"));
  // The last word counts although no newline follows it.
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[1], "abz");
  EXPECT_TRUE(ExpandFrontCoded("").empty());
}

TEST(WordListTest, LoadsTheLanguageCodeList) {
  std::ifstream in(std::string(ZEX_TEST_DATA) + "/text/ISOLNG.txt");
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);) expected.push_back(line);
  ASSERT_EQ(expected.size(), 175u);

  std::vector<char> buffer(2048);
  // One pointer more than there are words: the entry after the last word is an empty string that
  // marks the end.
  std::vector<const char*> pointers(176);
  int32_t n = LoadWordList("ISOLNG", buffer.data(), static_cast<int32_t>(buffer.size()), pointers.data(), 176);
  ASSERT_EQ(n, 175);
  for (int i = 0; i < n; ++i) EXPECT_EQ(pointers[i], expected[i]);
  EXPECT_STREQ(pointers[175], "");
  // The list is found under a lower-case name too.
  EXPECT_EQ(LoadWordListStrings("isolng"), expected);

  // Buffers too small for the list and missing lists are errors, never overruns.
  EXPECT_THROW(LoadWordList("ISOLNG", buffer.data(), 100, pointers.data(), 176), EReadError);
  // 175 pointers would hold the words but not the end entry, so this is too small as well.
  EXPECT_THROW(LoadWordList("ISOLNG", buffer.data(), 2048, pointers.data(), 175), EReadError);
  EXPECT_THROW(LoadWordList("NOSUCHLIST", buffer.data(), 2048, pointers.data(), 176), EReadError);
}

}  // namespace
