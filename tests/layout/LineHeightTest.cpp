// Alignment, justification and line heights with the layout test font: a letter is 128 layout
// units wide, a space 64; a line of the 12-point font is 288 units (270 twips) high.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "layout/LayoutUnits.h"
#include "layout/Lines.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

// Paragraphs in the test font, each with a paragraph format group ("LineSpacing=-300 ...").
std::unique_ptr<TDoc> Pars(std::vector<std::pair<std::string, std::string>> pars) {
  LayoutTestFont();
  std::string dump;
  int i = 0;
  for (const auto& [format, text] : pars)
    dump += "par " + std::to_string(i++) + " format{" + format + R"(} {Font="Zex Layout Test"}{Size=24}{Language=1033})" +
            text + "{containerbreak}\n";
  return BuildDoc(dump);
}

int32_t Units(int32_t twips) { return Layout96::TwipsToPixels(twips * 16); }

}  // namespace

TEST(LineAlignment, Cases) {
  struct Case {
    const char* name;
    const char* format;
    const char* text;
    int32_t width;
    uint32_t flags;
    int32_t line;
    std::vector<std::pair<int32_t, int32_t>> xs;  // entry, x
  } cases[] = {
      {"justified: stretched to the limit", "Alignment=3", R"("aaa bbb ccc ddd")", 1000, 0x7FFFFFFF, 0,
       {{0, 0}, {3, 384}, {4, 448 + 235}, {7, Units(1000)}}},
      {"justified: the last line stays left", "Alignment=3", R"("aaa bbb ccc ddd")", 1000, 0x7FFFFFFF, 1,
       {{0, 0}, {7, 832}}},
      {"justified: a manual line break with setting bit 1", "Alignment=3", R"("aaa bbb"{linebreak}"ccc")", 1000,
       0x7FFFFFFF, 0, {{7, Units(1000)}}},
      {"justified: a manual line break without it", "Alignment=3", R"("aaa bbb"{linebreak}"ccc")", 1000, 0x7FFFFFFD, 0,
       {{7, 832}}},
      {"justified: leading spaces and spaces before the last tab stay", "Alignment=3",
       R"("  aa aa"{tab}"bb bb bbbbbbbbbb")", 1500, 0x7FFFFFFF, 0,
       {{2, 128}, {5, 448}, {8, 768}, {11, 768 + 320 + 256}, {13, Units(1500)}}},
      {"justified: a no-break space stretches with setting bit 0", "Alignment=3", R"("aaa"{nbsp}"bbb ccc ddd")", 1000,
       0x7FFFFFFF, 0, {{4, 448 + 235}, {7, Units(1000)}}},
      {"justified: not without it", "Alignment=3", R"("aaa"{nbsp}"bbb ccc ddd")", 1000, 0x7FFFFFFE, 0,
       {{7, 832}}},
      {"centred: trailing spaces and the mark do not count", "Alignment=1", R"("aa  ")", 1000, 0x7FFFFFFF, 0,
       {{0, (Units(1000) - 256) / 2}}},
      {"right: trailing spaces and the mark do not count", "Alignment=2", R"("aa  ")", 1000, 0x7FFFFFFF, 0,
       {{0, Units(1000) - 256}, {2, Units(1000)}}},
  };
  const uint32_t settings = GeneralOptions.FlagsDOn;
  for (const Case& c : cases) {
    GeneralOptions.FlagsDOn = c.flags;
    auto doc = Pars({{c.format, c.text}});
    TPar& par = *doc->Par(0);
    BreakIntoLines(par, 0, c.width, nullptr);
    EXPECT_GT(par.LineCount(), c.line) << c.name;
    if (par.LineCount() <= c.line) continue;
    const TLine& line = *par.GetLine(c.line);
    for (const auto& [k, x] : c.xs) EXPECT_EQ(line.X(k), x) << c.name << ", entry " << k;
  }
  GeneralOptions.FlagsDOn = settings;
}

TEST(LineHeight, Spacing) {
  struct Case {
    const char* name;
    const char* format;
    const char* text;
    std::vector<int32_t> heights;
  } cases[] = {
      {"single", "", R"("aa")", {270}},
      {"exactly 300, paragraph spacing on the first and last line",
       "LineSpacing=-300 LineSpacingRule=0 SpaceBefore=100 SpaceAfter=200", R"("aa bb "{Size=96}"c")", {400, 300, 500}},
      {"at least 400", "LineSpacing=400 LineSpacingRule=0", R"("aa")", {400}},
      {"at least 100 is the natural height", "LineSpacing=100 LineSpacingRule=0", R"("aa")", {270}},
      {"double adds the plain height once", "LineSpacing=480 LineSpacingRule=1", R"("aa")", {540}},
      // Raised 4 points: ascent 301 units, descent 0; the addition is the plain 216 units.
      {"double: a raise does not enlarge the addition", "LineSpacing=480 LineSpacingRule=1", R"({Raise=4}"aa")",
       {282 + 203}},
  };
  for (const Case& c : cases) {
    auto doc = Pars({{c.format, c.text}});
    TPar& par = *doc->Par(0);
    BreakIntoLines(par, 0, 300, nullptr);
    std::vector<int32_t> heights;
    for (int32_t i = 0; i < par.LineCount(); ++i) heights.push_back(par.GetLine(i)->Height);
    EXPECT_EQ(heights, c.heights) << c.name << " " << ::testing::PrintToString(LineTexts(par));
  }
}

// The space before a line: on the first line, after a line that holds only a page break, and the
// top border only where a run of paragraphs with the same borders starts.
TEST(LineHeight, SpaceBeforeAndBorders) {
  TBorders borders;
  ClearBorders(borders);
  borders.Sides[bsTop].Style = 1;
  borders.Sides[bsTop].Width = 20;
  borders.Sides[bsTop].Spacing = 40;
  const int32_t index = InternBorders(borders);
  borders.Sides[bsTop].Width = 30;
  const int32_t other = InternBorders(borders);
  const std::string same = "Borders=" + std::to_string(index);
  auto doc = Pars({{"SpaceBefore=100 " + same, R"("a")"},
                   {same, R"("b")"},
                   {"Borders=" + std::to_string(other), R"("c")"},
                   {"SpaceBefore=100", R"({pagebreak}"d")"},
                   {"SpaceBefore=100", R"("e"{pagebreak}"f")"}});
  std::vector<std::vector<int32_t>> spaces;
  for (int32_t p = 0; p < doc->ParCount(); ++p) {
    TPar& par = *doc->Par(p);
    BreakIntoLines(par, 0, 9360, nullptr);
    spaces.emplace_back();
    for (int32_t i = 0; i < par.LineCount(); ++i) spaces.back().push_back(par.GetLine(i)->GetSpaceBefore());
  }
  EXPECT_EQ(spaces, (std::vector<std::vector<int32_t>>{{160}, {0}, {70}, {0, 100}, {100, 0}}));
  EXPECT_EQ(doc->Par(0)->GetLine(0)->Height, 270 + 160);
}

// Rounding the tops of two rows separately may leave a pixel between them: the line above
// reports it, never more than one.
TEST(LineHeight, PixelHeightClosesTheGap) {
  auto doc = TestFontDoc({R"("a")", R"("b")", R"("c")"});
  std::vector<TLine*> lines;
  for (int32_t p = 0; p < 3; ++p) {
    BreakIntoLines(*doc->Par(p), 0, 9360, nullptr);
    lines.push_back(doc->Par(p)->GetLine(0));
  }
  TBox box;
  for (int32_t i = 0; i < 3; ++i) {
    PlaceLine(box, *lines[i]);
    lines[i]->Height = 195;  // 13 pixels
    lines[i]->Top = 0;       // a line from the pool keeps the top of its last placement
  }
  // The third line is a later segment of the second's row: the second looks past it.
  lines[2]->Flags |= lfSegment;
  struct Case {
    int32_t nextTop;
    int32_t pixels;
  } cases[] = {{195, 13}, {210, 14}, {240, 14}, {150, 13}};
  for (const Case& c : cases) {
    lines[1]->Top = c.nextTop;
    EXPECT_EQ(lines[0]->GetPixelHeight(), c.pixels) << c.nextTop;
  }
  lines[1]->Top = 0;
  lines[2]->Top = 300;
  EXPECT_EQ(lines[1]->GetPixelHeight(), 14);  // the box's last line is compared even as a segment
  EXPECT_EQ(lines[2]->GetPixelHeight(), 13);  // the last line of its box
}
