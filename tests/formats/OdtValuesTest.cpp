// The .odt reader's keyword table and value conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/Odt.h"
#include "foundation/CharSets.h"
#include "platform/rtl/Streams.h"

// Pins the reader's small text conversions: words to keyword numbers, lengths to units and twips,
// and colours, numbering letters and integers to their values. Tables pair an input with its
// expected result, and malformed text has to give a fixed fallback value.
TEST(OdtValues, WordListMatchesItsSource) {
  // The built-in list is made from this file by scripts/mkwordlist.py.
  std::string expected;
  const std::vector<std::string> names = LoadWordListStrings("ODT");
  for (const std::string& w : names) expected += w + "\n";
  EXPECT_EQ(expected, ReadFileToString(ZEX_TEST_DATA "/formats/ODT.txt"));
  ASSERT_EQ(names.size(), 189u);
  // Keyword numbers are list positions counted from 1, which leaves 0 to mean an unknown word. A
  // word inserted in the list shifts the numbers after it.
  for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(OdtKeyword(names[i]), static_cast<int32_t>(i + 1)) << names[i];
  EXPECT_EQ(OdtKeyword("always"), okAlways);
  EXPECT_EQ(OdtKeyword("zxx"), okZxx);
  EXPECT_EQ(OdtKeyword("text:p"), okTextP);
  for (const char* absent : {"", "text:P", "p", "style:name", "text:level", "zzz"}) EXPECT_EQ(OdtKeyword(absent), 0) << absent;
}

TEST(OdtValues, Lengths) {
  struct {
    const char* text;
    int32_t unit;
    int32_t twips;
  } cases[] = {
      {"2.54cm", 3, 1440}, {"1in", 2, 1440},  {"72pt", 1, 1440},  {"0.5in", 2, 720},   {"12pt", 1, 240},
      {"10mm", 0, 10},     {"-", 0, 0},       {"1.2.3", 0, 0},    {"", 0, 0},         {"150%", 4, 150},
      {"-0.25in", 2, -360}, {"2.5", 0, 2},    {"3.5", 0, 4},      {"0.0125in", 2, 14}, {"1pc", 0, 1},
      {"0.005pt", 1, 0},   {"0.025pt", 1, 0},  {"0.035pt", 1, 1}, {"1e9in", 0, 1},    {"99999999in", 2, INT32_MAX},
  };
  // 2.5 gives 2 and 3.5 gives 4, so halves round to even. Unit 0 leaves the number unscaled, as
  // 10mm gives 10, and 99999999in, about 1.4e11 twips, stops at INT32_MAX.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseOdtLength(c.text).Unit, c.unit);
    EXPECT_EQ(OdtLengthToTwips(c.text), c.twips);
  }
}

TEST(OdtValues, ColoursLettersAndIntegers) {
  EXPECT_EQ(OdtColor("ff0000"), 0x0000FF);
  EXPECT_EQ(OdtColor("00ff00"), 0x00FF00);
  EXPECT_EQ(OdtColor("0000FF"), 0xFF0000);
  // Red sits in the low byte. Of eight digits the first two drop out: 34, 56, 78 become 0x785634.
  EXPECT_EQ(OdtColor("12345678"), 0x785634);
  for (const char* automatic : {"", "transparent"+1, "ransparent", "123456789", "80000000", "12g456"})
    EXPECT_EQ(OdtColor(automatic), kAutoColor) << automatic;
  struct {
    const char* text;
    int32_t letter;
  } letters[] = {{"a", 1}, {"A", 2}, {"i", 3}, {"I", 4}, {"1", 0}, {"", 0}, {"ab", 1}, {"x", 0}};
  // The first character decides, so "ab" counts as "a".
  for (const auto& c : letters) EXPECT_EQ(OdtNumFormatLetter(c.text), c.letter) << c.text;
  EXPECT_EQ(OdtInt("12", 5), 12);
  EXPECT_EQ(OdtInt("-3", 5), -3);
  for (const char* bad : {"", "x", "1x", " 1", "99999999999"}) EXPECT_EQ(OdtInt(bad, 5), 5) << bad;
}
