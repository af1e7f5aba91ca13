// Colour names and keywords of HTML and CSS.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "formats/HtmlColors.h"
#include "tests/support/OutsideTools.h"

// Checks the colour and keyword tables in both directions, text to value and value to text.
// Colours are 24-bit numbers with red in the low byte, so "#1A2B3C" is 0x3C2B1A. The parser
// reports failure only by leaving its output alone, so the tests load that output with a value no
// colour can have. A second source, Pillow, then confirms the keyword values.
TEST(HtmlColors, ParseTable) {
  constexpr uint32_t kStart = 0x12345678;
  struct {
    const char* text;
    uint32_t expected;  // kStart: left as it was
  } cases[] = {
      {"#1A2B3C", 0x3C2B1A},     {"#1a2b3c", 0x3C2B1A},  {"#abc", kStart},
      {"#gg0000", kStart},       {"#12zz56", kStart},    {"#0001020", 0x201000},  // seven digits: the low 24 bits
      {"rgb(100%, 50%, 0%)", 0x0080FF}, {"rgb( 1 , 2 , 3 )", 0x030201}, {"rgb(256,0,0)", kStart},
      {"rgb(150%,0%,0%)", kStart},      {"rgb(10,20)", kStart},       {"rgb(1,2,3,4)", kStart},
      {"rgb(a,b,c)", kStart},           {"RGB(1,2,3)", kStart},       {"rgb(1,2,3", kStart},
      {"DarkSlateBlue", 0x8B3D48},      {"teal", 0x808000},           {"darkgoldenrod", kStart},
      {"grey", kStart},                 {"gray", 0x808080},           {"", kStart},
      {"notacolour", kStart},
  };
  for (const auto& c : cases) {
    uint32_t color = kStart;
    ParseHtmlColor(c.text, color);
    EXPECT_EQ(color, c.expected) << c.text;
  }
}

TEST(HtmlColors, NamesAndKeywords) {
  EXPECT_EQ(ColorToHex(0x00C0FFEE), "#eeffc0");
  EXPECT_EQ(ColorToHtml(0x808000), "teal");
  // One step of blue away from teal, so no name fits and the hex form comes out: red 00, green 80,
  // blue 81.
  EXPECT_EQ(ColorToHtml(0x818000), "#008081");
  EXPECT_EQ(ColorToHtml(0xFF000000), "black");  // only the low 24 bits count
  EXPECT_EQ(ColorToHtml(0x0000FF), "red");
  int32_t kind = 0;
  // The capital W must not match, so kind keeps its 0.
  DecorationStyleToUnderline("Wavy", kind);
  EXPECT_EQ(kind, 0);
  const std::pair<const char*, int32_t> styles[] = {{"solid", 1}, {"double", 3}, {"dotted", 4}, {"dashed", 7}, {"wavy", 11}};
  for (const auto& [word, k] : styles) {
    DecorationStyleToUnderline(word, kind);
    EXPECT_EQ(kind, k) << word;
  }
  EXPECT_STREQ(kHtmlAlignments[3], "justify");
  EXPECT_STREQ(kHtmlPageBreaks[1], "avoid");
  EXPECT_STREQ(kHtmlCellVAligns[1], "middle");
  EXPECT_STREQ(kHtmlVerticalPos[2], "sub");
}

// Every keyword gives the value Pillow's colour table gives it.
TEST(HtmlColors, KeywordsAgreeWithPillow) {
  const char* python = "/usr/bin/python3";
  if (!RunTool({python, "-c", "import PIL"}, 60)) {
    if (RunningUnderCI()) FAIL() << "python3-pil is missing";
    GTEST_SKIP() << "python3-pil is missing";
  }
  std::string names;
  // Blanks join the names into one argument that the script splits again, so a keyword must not
  // contain a blank.
  for (int32_t i = 0; i < kHtmlColorKeywordCount; i++) names += HtmlColorKeyword(i) + " ";
  std::string out;
  ASSERT_TRUE(RunTool({python, "-c",
                       "import sys\nfrom PIL import ImageColor\n"
                       "for n in sys.argv[1].split():\n r, g, b = ImageColor.getrgb(n)\n print(n, r | g << 8 | b << 16)\n",
                       names},
                      60, &out));
  std::istringstream lines(out);
  std::string name;
  uint32_t value;
  int32_t checked = 0;
  while (lines >> name >> value) {
    // The top byte is set, so a keyword that is not parsed cannot equal Pillow's value, even for
    // black, which is 0.
    uint32_t color = 0xFF000000;
    ParseHtmlColor(name, color);
    EXPECT_EQ(color, value) << name;
    checked++;
  }
  // Output that ends early or cannot be read stops the loop without an error; the count catches
  // that.
  EXPECT_EQ(checked, kHtmlColorKeywordCount);
}
