// Hit testing: points over laid-out documents map to the nearest text position.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>

#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "foundation/MenuResources.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/host/headless/Driver.h"
#include "tests/support/DocBuilder.h"

namespace {

class HitTesting : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSharedDrawingObjects();
    InstallDocWindow();
  }
  void TearDown() override { SetDocFormFactory(nullptr); }
  std::unique_ptr<TDoc> Shown(std::initializer_list<std::string_view> pars) { return Shown(BuildPars(pars)); }
  static std::unique_ptr<TDoc> Shown(std::unique_ptr<TDoc> doc) {
    doc->Form = CreateDocForm(doc.get());
    doc->Form->SetBounds(0, 0, 800, 500);
    doc->Form->ArrangeControls(doc->Form->ClientRect());
    doc->Form->Parent()->Show();
    doc->FormatAllPages();
    doc->ArrangePages();
    return doc;
  }
  // A line's left edge and top in document pixels.
  static TPoint LineOrigin(TDoc& doc, TLine& line) {
    const TPoint o = line.Box->ToDocCoords(line.Box->PixelInsets.left, line.Box->PixelInsets.top);
    return TPoint{o.x, o.y + doc.TwipsToPixelsY(line.Top)};
  }
  // Hit-tests a document pixel point.
  static THitTestRec At(TDoc& doc, TPoint d) {
    auto& form = *DocFormOf(&doc);
    const TPoint c = form.DocToClient(d.x, d.y);
    THitTestRec hit;
    HitTest(form, c.x, c.y, hit);
    return hit;
  }
  THeadlessDriver driver;
};

TEST_F(HitTesting, PointsOnALineMapToTheNearestBoundary) {
  auto doc = Shown({"\"Wide Wooden Words\"", "\"second line\""});
  TLine& line = *doc->GetLine(0, 0);
  const TPoint o = LineOrigin(*doc, line);
  const int32_t midY = o.y + line.GetPixelHeight() / 2;
  const int32_t x1 = line.CharPixelX(1), x2 = line.CharPixelX(2);
  ASSERT_GT(x2 - x1, 2);
  struct Case {
    const char* what;
    int32_t x;
    int32_t offset;
    uint8_t inLineH;
  };
  const int32_t half = (x1 + x2 + 1) / 2;
  const Case cases[] = {
      {"on a boundary", x1, 1, 1},
      {"just right of a boundary", x1 + 1, 1, 1},
      {"just left of the next", x2 - 1, 2, 1},
      {"halfway goes right", (x2 - x1) % 2 == 0 ? (x1 + x2) / 2 : half, 2, 1},
      {"right of the line's end", line.CharPixelX(line.PosCount) + 40, line.PosCount - 1, 0},
  };
  for (const Case& c : cases) {
    const THitTestRec hit = At(*doc, TPoint{o.x + c.x, midY});
    EXPECT_EQ(hit.Pos.Pos.Par, 0) << c.what;
    EXPECT_EQ(hit.Pos.Pos.Offset, c.offset) << c.what;
    EXPECT_EQ(hit.InLineH, c.inLineH) << c.what;
    EXPECT_EQ(hit.InLineV, 1) << c.what;
    EXPECT_EQ(hit.Pos.Page, 0) << c.what;
  }
  // Far left of the text: the selection margin, at the line's start.
  const THitTestRec margin = At(*doc, TPoint{o.x - 20, midY});
  EXPECT_EQ(margin.InMargin, 1);
  EXPECT_EQ(margin.Pos.Pos.Offset, 0);
  EXPECT_EQ(margin.InLineH, 0);
  // Below the last line: that line, not inside it.
  TLine& last = *doc->GetLine(1, 0);
  const TPoint lo = LineOrigin(*doc, last);
  const THitTestRec below = At(*doc, TPoint{lo.x + last.CharPixelX(3), lo.y + last.GetPixelHeight() + 30});
  EXPECT_EQ(below.Pos.Pos.Par, 1);
  EXPECT_EQ(below.Pos.Pos.Offset, 3);
  EXPECT_EQ(below.InLineV, 0);
  doc->Form->Parent()->Hide();
}

TEST_F(HitTesting, TheBandAbovePageTwoIsThePageGap) {
  auto doc = Shown({"\"a{pagebreak}b\""});
  ASSERT_GE(doc->Pages->Count, 1);
  const TRect first = doc->Pages->Get<TPage>(0)->PixelBounds;
  // Just above the first page's top: the gap, no position.
  const THitTestRec gap = At(*doc, TPoint{first.left + 50, first.top - 2});
  EXPECT_EQ(gap.OnPageGap, 1);
  EXPECT_EQ(gap.Pos.Page, -1);
  EXPECT_EQ(gap.Pos.Pos.Par, INT32_MIN);
  // Left of the page: on no page.
  const THitTestRec off = At(*doc, TPoint{first.left - 5, first.top + 50});
  EXPECT_EQ(off.Pos.Page, -1);
  EXPECT_EQ(off.OnPageGap, 0);
  doc->Form->Parent()->Hide();
}

TEST_F(HitTesting, TheKeyboardContextMenuHitsAtTheCaret) {
  auto doc = Shown({"\"abc def\""});
  doc->SetCaret(0, 5, 4, 0);
  TDocForm& form = *DocFormOf(doc.get());
  form.StateFlags |= dfKeyboardContextMenu;
  THitTestRec hit;
  HitTest(form, 1, 1, hit);
  form.StateFlags &= ~dfKeyboardContextMenu;
  EXPECT_EQ(hit.Pos.Pos.Par, 0);
  EXPECT_EQ(hit.Pos.Pos.Offset, 5);
  EXPECT_EQ(hit.InLineV, 1);
  doc->Form->Parent()->Hide();
}

// For random points over random documents, a position under a line lies on that line and is
// the boundary nearest to the point.
TEST_F(HitTesting, RandomPointsOnLinesGiveTheNearestBoundaryOfThatLine) {
  std::mt19937 random(76);
  const char* words[] = {"a", "Wide", "ill", "Moon", "typewriter", "x,", "MMM", "it."};
  for (int round = 0; round < 4; ++round) {
    std::string pars[3];
    for (std::string& p : pars) {
      p = "\"";
      const int n = 5 + random() % 60;
      for (int i = 0; i < n; ++i) p += std::string(words[random() % 8]) + " ";
      p += "\"";
    }
    auto doc = Shown({pars[0], pars[1], pars[2]});
    for (int probe = 0; probe < 150; ++probe) {
      const int32_t par = random() % 3;
      TPar& p = *doc->Par(par);
      if (p.LineCount() == 0) continue;
      TLine& line = *doc->GetLine(par, random() % p.LineCount());
      const TPoint o = LineOrigin(*doc, line);
      const int32_t x = o.x + line.CharPixelX(0) + random() % std::max(1, line.CharPixelX(line.PosCount) - line.CharPixelX(0));
      const int32_t y = o.y + random() % std::max(1, line.GetPixelHeight());
      const THitTestRec hit = At(*doc, TPoint{x, y});
      ASSERT_EQ(hit.Pos.Pos.Par, par);
      ASSERT_EQ(hit.Pos.Line, line.Index);
      const int32_t b = hit.Pos.Pos.Offset - line.PosStart;
      ASSERT_GE(b, 0);
      ASSERT_LE(b, line.PosCount);
      const int32_t d = std::abs(o.x + line.CharPixelX(b) - x);
      for (int32_t i = 0; i <= line.PosCount; ++i) {
        if (line.PosStart + i >= p.Length) continue;  // the caret never stands after the mark
        ASSERT_LE(d, std::abs(o.x + line.CharPixelX(i) - x)) << "boundary " << i << " is nearer than " << b;
      }
    }
    doc->Form->Parent()->Hide();
  }
}

// A folded heading: its line names it, and left of its text lies its fold button, 8 pixels of
// the margin; a paragraph that cannot fold has none.
TEST_F(HitTesting, FoldedHeadingsAndTheirFoldButton) {
  auto doc = Shown(BuildDoc(
      "par 0 format{OutlineLevel=0 Collapsed=1} \"Heading\"{containerbreak}\n"
      "par 1 \"body\"{containerbreak}\n"
      "par 2 format{OutlineLevel=0} \"Next\"{containerbreak}\n"
      "par 3 \"more\"{containerbreak}\n"));
  ASSERT_TRUE(doc->IsFoldableHeading(0));
  struct Case {
    int32_t par;
    int32_t headingPar;  // on the line
    int buttonPixels;    // margin pixels on the fold button
  };
  const Case cases[] = {
      {0, 0, 8},
      {2, INT32_MIN, 8},          // foldable, not folded
      {3, INT32_MIN, 0},          // body text
  };
  for (const Case& c : cases) {
    TLine* line = doc->GetLine(c.par, 0);
    ASSERT_NE(line, nullptr) << c.par;
    const TPoint o = LineOrigin(*doc, *line);
    const int32_t y = o.y + line->GetPixelHeight() / 2;
    EXPECT_EQ(At(*doc, TPoint{o.x + line->CharPixelX(1), y}).HeadingPar, c.headingPar) << c.par;
    int on = 0, first = INT32_MAX, last = INT32_MIN;
    for (int32_t x = o.x - 80; x < o.x + line->CharPixelX(0); ++x) {
      const THitTestRec hit = At(*doc, TPoint{x, y});
      if (!hit.OnFoldButton) continue;
      ++on;
      first = std::min(first, x);
      last = std::max(last, x);
      EXPECT_TRUE(hit.InMargin);
    }
    EXPECT_EQ(on, c.buttonPixels) << c.par;
    if (on) {
      EXPECT_EQ(last - first + 1, on) << c.par;  // one run
    }
  }
  doc->Form->Parent()->Hide();
}

// With the spotlight on, points off the spotlighted range are outside it; with it off, none is.
TEST_F(HitTesting, PointsOffTheSpotlightedRangeAreOutsideIt) {
  auto doc = Shown({"\"first\"", "\"second\"", "\"third\""});
  doc->SetCaret(1, 2, 4, 0);
  for (const bool on : {true, false}) {
    doc->Spotlight = on;
    for (int32_t par : {0, 1, 2}) {
      TLine* line = doc->GetLine(par, 0);
      ASSERT_NE(line, nullptr);
      const TPoint o = LineOrigin(*doc, *line);
      const THitTestRec hit = At(*doc, TPoint{o.x + line->CharPixelX(2), o.y + 2});
      TTextRange spot{};
      doc->GetSpotlightRange(spot);
      const bool inside = CompareTextPos(spot.Start.Pos, hit.Pos.Pos) <= 0 && CompareTextPos(hit.Pos.Pos, spot.End.Pos) <= 0;
      EXPECT_EQ(hit.OutsideSpotlight, on && !inside) << par;
      if (on) {
        EXPECT_EQ(hit.OutsideSpotlight, par != 1) << par;
      }
    }
  }
  doc->Spotlight = 0;
  doc->Form->Parent()->Hide();
}

}  // namespace
