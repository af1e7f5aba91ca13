/*
 * Checks small colour and number-to-text helpers against fixed expected values, mostly by running
 * one loop over a table of inputs and results. The tests share no fixture and can run in any
 * order. Roman numerals and line breaks are also converted back, so a change to one direction must
 * keep its partner in step. The one global looked at is FormatSettings, whose separator must be
 * unchanged after grouping.
 */
#include <gtest/gtest.h>

#include "foundation/Utils.h"
#include "platform/rtl/Format.h"

namespace {

TEST(ColorContrastTest, RatiosAndSearch) {
  // Ratios are scaled by 100: white on black is (1.0 + 0.05) / (0.0 + 0.05) = 21, hence 2100, and
  // swapping the colours changes nothing.
  EXPECT_EQ(ContrastRatio100(0x000000, 0xFFFFFF), 2100);
  EXPECT_EQ(ContrastRatio100(0xFFFFFF, 0x000000), 2100);
  EXPECT_EQ(ContrastRatio100(0x336699, 0x336699), 100);
  EXPECT_NEAR(RelativeLuminance(0xFFFFFF), 1.0f, 1e-6);
  EXPECT_EQ(RelativeLuminance(0x000000), 0.0f);
  EXPECT_NEAR(SrgbChannelToLinear(10), 10 / 255.0 / 12.92, 1e-7);  // linear part
  EXPECT_NEAR(RelativeLuminance(0x0000FF), 0.2126f, 1e-6);         // pure red: red weight

  struct {
    TColor color, background;
    int32_t step;
    TColor result;
  } cases[] = {
      {0x000000, 0xFFFFFF, 32, 0x000000},  // enough contrast already
      {0x808080, 0x808080, 32, 0x000000},  // darker wins each step; black passes 5 : 1
      {0x000000, 0x000000, 32, 0x808080},  // only lighter helps; stops once above 5 : 1
  };
  // The step moves each channel: 0x808080 needs four steps of 32 to reach black, about 5.3 : 1,
  // while 0x202020 gives only about 4.1 : 1.
  for (const auto& c : cases)
    EXPECT_EQ(EnsureColorContrast(c.color, c.background, c.step), c.result) << std::hex << c.color;
}

TEST(NumberTextTest, GroupedNumbers) {
  struct {
    int32_t v;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {12345, "12 345"}, {-1234567, "-1 234 567"}, {INT32_MIN, "-2 147 483 648"}};
  // INT32_MIN is in the table because its magnitude does not fit in a positive int32_t.
  for (const auto& c : cases) EXPECT_EQ(FormatGroupedNumber(c.v), c.text);
  EXPECT_EQ(FormatSettings().ThousandSeparator, ',');  // restored
}

TEST(NumberTextTest, HexToInt) {
  struct {
    const char* text;
    uint32_t v;
  } cases[] = {{"1A", 26},
               {"X1A", 26},
               {"1a", 26},
               {"", 0x80000000},
               {"123456789", 0x80000000},
               {"FFFFFFFF", 0x80000000},
               {"80000000", 0x80000000},
               {"7FFFFFFF", 0x7FFFFFFF},
               {"1AX", 0},
               {"0x10", 16},
               {"G", 0}};
  // An invalid digit gives 0, while empty text or a value above 0x7FFFFFFF gives 0x80000000. The
  // cast lets that negative result be compared as unsigned.
  for (const auto& c : cases) EXPECT_EQ(static_cast<uint32_t>(HexToInt(c.text)), c.v) << c.text;
}

TEST(NumberTextTest, Letters) {
  struct {
    int32_t n;
    const char* text;
  } cases[] = {{0, ""},    {-5, ""},    {1, "A"},       {26, "Z"},    {27, "AA"},
               {28, "BB"}, {53, "AAA"}, {780, nullptr}, {781, "781"}, {INT32_MAX, "2147483647"}};
  // The letter is (n - 1) % 26 and it is repeated (n - 1) / 26 + 1 times: 28 gives "BB", and 780
  // gives 30 Zs, the longest result before plain decimal takes over. A null text marks that row.
  for (const auto& c : cases) {
    std::string r = IntToLetters(c.n);
    if (c.text) {
      EXPECT_EQ(r, c.text) << c.n;
    } else {
      EXPECT_EQ(r, std::string(30, 'Z'));
    }
  }
}

TEST(NumberTextTest, RomanNumerals) {
  struct {
    int32_t n;
    const char* text;
  } cases[] = {{0, ""},
               {-1, ""},
               {1, "I"},
               {4, "IV"},
               {9, "IX"},
               {14, "XIV"},
               {40, "XL"},
               {90, "XC"},
               {400, "CD"},
               {444, "CDXLIV"},
               {1994, "MCMXCIV"},
               {2024, "MMXXIV"},
               {3999, "MMMCMXCIX"},
               {4000, "4000"},
               {INT32_MAX, "2147483647"}};
  for (const auto& c : cases) {
    EXPECT_EQ(IntToRoman(c.n), c.text) << c.n;
    // Only 1 to 3999 have a numeral to read back; outside that range the text is empty or decimal.
    if (c.n > 0 && c.n <= 3999) {
      EXPECT_EQ(RomanToInt(c.text, -1), c.n);
    }
  }
  struct {
    const char* text;
    int32_t v;
  } parse[] = {{"MCMXCIV", 1994}, {"mcmxciv", -1}, {"", 0},   {"IIII", 4},          {"IC", 99},
               {"XIIV", 15},      {"M M", -1},     {"VX", 5}, {"MMMMMMMMMM", 10000}};
  // Parsing is lenient about order but not about characters. A digit smaller than its right
  // neighbour is subtracted, so "XIIV" is 10 + 1 - 1 + 5 = 15; lower case or a space gives the
  // default.
  for (const auto& p : parse) EXPECT_EQ(RomanToInt(p.text, -1), p.v) << p.text;
  // A numeral too long for a 32-bit value gives the default instead of overflowing.
  EXPECT_EQ(RomanToInt(std::string(3000000, 'M'), -7), -7);
}

TEST(LineBreakTest, EncodeAndDecode) {
  struct {
    const char* plain;
    const char* stored;
  } cases[] = {{"a\r\nb", "a||b"}, {"\r\n\r\n", "||||"}, {"a\nb\rc", "a\nb\rc"}, {"", ""}};
  // Only the pair "\r\n" is encoded; a lone "\r" or "\n" passes through both ways.
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeLineBreaks(c.plain), c.stored);
    EXPECT_EQ(DecodeLineBreaks(c.stored), c.plain);
  }
  EXPECT_EQ(DecodeLineBreaks("x||y|z"), "x\r\ny|z");  // a stored "||" always means a line break
  EXPECT_EQ(DecodeLineBreaksW(u"1||2"), u"1\r\n2");
  EXPECT_EQ(EncodeLineBreaksW(u"1\r\n2\r"), u"1||2\r");
}

}  // namespace
