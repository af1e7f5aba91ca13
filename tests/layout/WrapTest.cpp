// Rows of text that flow around exclusion rectangles (twips; a letter of the test font is 120
// twips wide, a space 60).
#include <gtest/gtest.h>

#include "document/Document.h"
#include "document/Par.h"
#include "layout/LayoutUnits.h"
#include "layout/LineFill.h"
#include "layout/Lines.h"
#include "tests/layout/LayoutTestSupport.h"

namespace {

struct Flow {
  TMemory exclusions;
  TWrapContext wrap;
  explicit Flow(std::initializer_list<TTwipsRect> rects, int32_t top = 0) {
    for (const TTwipsRect& r : rects) AppendRect(exclusions, r);
    wrap.Exclusions = &exclusions;
    wrap.Top = top;
  }
};

}  // namespace

TEST(Wrap, SegmentsBesideAnExclusion) {
  auto doc = TestFontDoc({R"("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr ssss tttt")"});
  TPar& par = *doc->Par(0);
  Flow f({{2000, 0, 3000, 400}});
  BreakIntoLines(par, 0, 5000, &f.wrap);
  auto texts = LineTexts(par);
  ASSERT_GE(par.LineCount(), 3);
  TLine* a = par.GetLine(0);
  TLine* b = par.GetLine(1);
  EXPECT_EQ(texts[0], "aaaa bbbb cccc ");  // "dddd" would reach into the exclusion
  EXPECT_EQ(a->Flags & (lfSegment | lfRowStart | lfFixedTop | lfFirstRow), lfSegment | lfRowStart | lfFixedTop | lfFirstRow);
  EXPECT_EQ(b->Flags & (lfSegment | lfRowStart | lfFirstRow), lfSegment | lfFirstRow);
  EXPECT_EQ(a->Row, b->Row);
  EXPECT_EQ(a->Top, 0);
  EXPECT_EQ(b->Top, 0);
  EXPECT_EQ(a->Width, 2000);  // up to the exclusion
  EXPECT_EQ(b->Width, 5000);
  EXPECT_EQ(b->X(0), Layout96::TwipsToPixels(DocScaleX(3000, nullptr)));
  // Below the exclusion the lines are ordinary and take the whole width.
  TLine* last = par.GetLine(par.LineCount() - 1);
  EXPECT_FALSE(last->Flags & lfSegment);
  EXPECT_GT(last->Row, a->Row);
  // The text is covered once.
  int32_t pos = 0;
  for (int32_t i = 0; i < par.LineCount(); ++i) {
    EXPECT_EQ(par.GetLine(i)->PosStart, pos);
    pos += par.GetLine(i)->PosCount;
  }
  EXPECT_EQ(pos, par.Length);
}

TEST(Wrap, SegmentsOfARowShareTheirHeights) {
  auto doc = TestFontDoc({R"("aa bb "{Size=48}"cc"{Size=24}" dd ee ff gg hh ii jj kk ll mm")"});
  TPar& par = *doc->Par(0);
  Flow f({{1000, 0, 1500, 300}});
  BreakIntoLines(par, 0, 3000, &f.wrap);
  ASSERT_GE(par.LineCount(), 2);
  TLine* a = par.GetLine(0);
  TLine* b = par.GetLine(1);
  ASSERT_TRUE((a->Flags & lfSegment) && (b->Flags & lfSegment) && a->Row == b->Row);
  EXPECT_EQ(a->Ascent, b->Ascent);
  EXPECT_EQ(a->Descent, b->Descent);
  EXPECT_EQ(a->PlainAscent, b->PlainAscent);
  EXPECT_EQ(a->Ascent, 2 * 216);  // the 24-point text of one segment
}

// Where no gap is wide enough the row moves down below the exclusion, and the paragraph is
// marked as affected by exclusions.
TEST(Wrap, RowMovesDownWhenNoGapFits) {
  auto doc = TestFontDoc({R"("aaaaaaa")"});
  TPar& par = *doc->Par(0);
  Flow f({{500, 0, 4800, 1000}});
  BreakIntoLines(par, 0, 5000, &f.wrap);
  ASSERT_EQ(par.LineCount(), 1);
  TLine* line = par.GetLine(0);
  EXPECT_TRUE(line->Flags & lfFixedTop);
  EXPECT_EQ(line->Top, 1000);
  EXPECT_TRUE(par.Flags & pfExclusionLines);
  EXPECT_EQ(LineTexts(par), (std::vector<std::string>{"aaaaaaa"}));
}

// A character wider than every gap still ends the paragraph: below the exclusions.
TEST(Wrap, CharacterWiderThanEveryGap) {
  auto doc = TestFontDoc({"\"\xE4\xB8\x80\xE4\xB8\x81\""});
  TPar& par = *doc->Par(0);
  Flow f({{100, 0, 2900, 800}, {0, 800, 2900, 1600}});
  BreakIntoLines(par, 0, 3000, &f.wrap);
  ASSERT_GE(par.LineCount(), 1);
  EXPECT_EQ(par.GetLine(0)->Top, 1600);
  int32_t pos = 0;
  for (int32_t i = 0; i < par.LineCount(); ++i) pos += par.GetLine(i)->PosCount;
  EXPECT_EQ(pos, par.Length);
}
