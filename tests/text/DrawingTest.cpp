#include <gtest/gtest.h>

#include <set>

#include "foundation/Languages.h"
#include "foundation/TextSettings.h"
#include "foundation/Utils.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Region.h"
#include "platform/ui/Application.h"

// fontconfig keeps a few small blocks of its configuration unreachable until exit; they are
// the library's, not ours.

namespace {

TEST(GeometryTest, IntersectRectInPlace) {
  struct {
    TRect a, b;
    bool result;
    TRect after;
  } cases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {10, 0, 10, 10}},  // touching edges: empty
      {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {2, 20, 8, 30}, false, {2, 20, 8, 10}},  // columns meet, rows do not
      {{0, 0, 10, 10}, {-5, -5, 50, 50}, true, {0, 0, 10, 10}},
  };
  for (const auto& c : cases) {
    TRect a = c.a;
    EXPECT_EQ(IntersectRectInPlace(a, c.b), c.result);
    EXPECT_EQ(a, c.after);
  }
}

TEST(GeometryTest, PointNearSegment) {
  struct {
    int32_t x, y;
    TPoint a, b;
    int32_t tolerance;
    bool near;
  } cases[] = {
      {5, 3, {0, 0}, {10, 0}, 3, true},                                       // beside the middle
      {5, 4, {0, 0}, {10, 0}, 3, false},  {13, 0, {0, 0}, {10, 0}, 3, true},  // past the end: distance to the end
      {14, 0, {0, 0}, {10, 0}, 3, false}, {-3, 0, {0, 0}, {10, 0}, 3, true},  // before the start
      {3, 4, {0, 0}, {0, 0}, 5, true},                                        // zero length: distance to the start
      {3, 4, {0, 0}, {0, 0}, 4, false},   {5, 5, {0, 0}, {10, 10}, 0, true},  // on a diagonal
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsPointNearSegment(c.x, c.y, c.a, c.tolerance, c.b), c.near) << c.x << "," << c.y;
  EXPECT_TRUE(SamePoint({1, 2}, {1, 2}));
  EXPECT_FALSE(SamePoint({1, 2}, {2, 1}));
}

TEST(GeometryTest, RegionsAndScreenPositions) {
  TRegion r;
  AddRectToRgn({0, 0, 10, 10}, r);
  AddRectCoordsToRgn(20, 0, 30, r, 10);
  AddPixelToRgn(15, 5, r);
  SubtractRectFromRgn({0, 0, 5, 10}, r);
  EXPECT_FALSE(r.Contains(2, 2));
  EXPECT_TRUE(r.Contains(7, 2));
  EXPECT_TRUE(r.Contains(15, 5));
  EXPECT_FALSE(r.Contains(16, 5));
  EXPECT_TRUE(r.Contains(29, 9));

  TTextSettings saved = TextSettings();
  struct TPointerHost : TUiHost {
    void WaitMessage() override {}
    bool PointerPosition(TPoint& p) const override {
      p = {120, -4};
      return true;
    }
  } host;
  TUiHost* savedHost = Application().Host();
  Application().SetHost(&host);
  TPoint p;
  GetMousePos(p);
  Application().SetHost(savedHost);
  EXPECT_EQ(p, (TPoint{120, -4}));
  TextSettings().WorkspaceOffsetX = 0;
  TextSettings().WorkspaceOffsetY = 40;  // a task bar above the work area
  TRect out;
  WorkspaceToScreenRect({10, 10, 110, 60}, out);
  EXPECT_EQ(out, (TRect{10, 50, 110, 100}));
  TextSettings() = saved;
}

class DrawingTest : public ::testing::Test {
 protected:
  DrawingTest() : bmp_(120, 40, pf24bit) { Clear(); }
  void Clear() { bmp_.Canvas().FillRectColor({0, 0, 120, 40}, clWhite); }
  TCanvas& Canvas() { return bmp_.Canvas(); }
  TColor Px(int x, int y) { return Canvas().GetPixel(x, y); }
  // Pixels that are not white, optionally only those outside a rectangle.
  int Inked(const TRect* outside = nullptr) {
    int n = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x)
        if (Px(x, y) != clWhite && !(outside && outside->Contains(x, y))) ++n;
    return n;
  }
  // Runs of inked pixels along a row.
  int Runs(int y) {
    int runs = 0;
    bool in = false;
    for (int x = 0; x < 120; ++x) {
      bool ink = Px(x, y) != clWhite;
      if (ink && !in) ++runs;
      in = ink;
    }
    return runs;
  }
  TBitmap bmp_;
};

TEST_F(DrawingTest, FramesLinesAndDots) {
  FillRectWithColor(Canvas(), {2, 2, 6, 6}, 0x0000FF);
  EXPECT_EQ(Px(2, 2), 0x0000FFu);
  EXPECT_EQ(Px(5, 5), 0x0000FFu);
  EXPECT_EQ(Px(6, 6), clWhite);

  Clear();
  DrawFrame3D(Canvas(), {10, 10, 20, 20}, 0xFFFFFF - 1, 0x000000);
  EXPECT_EQ(Px(10, 10), 0xFFFFFEu);  // left and top in the first colour
  EXPECT_EQ(Px(10, 19), 0xFFFFFEu);
  EXPECT_EQ(Px(19, 10), 0x000000u);  // right and bottom in the second
  EXPECT_EQ(Px(19, 19), 0x000000u);
  EXPECT_EQ(Px(11, 19), 0x000000u);
  EXPECT_EQ(Px(15, 15), clWhite);
  EXPECT_EQ(Px(20, 20), clWhite);

  Clear();
  DrawDottedHLine(Canvas(), 3, 23, 0x00FF00, 7);
  std::set<int> dots;
  for (int x = 0; x < 120; ++x)
    if (Px(x, 7) != clWhite) dots.insert(x);
  EXPECT_EQ(dots, (std::set<int>{3, 8, 13, 18, 23}));
  EXPECT_EQ(Inked(), 5);
  Clear();
  DrawDottedVLine(Canvas(), 4, 0, 0x00FF00, 9);
  EXPECT_EQ(Inked(), 2);
  EXPECT_NE(Px(4, 5), clWhite);

  Clear();
  DrawEtchedLine(Canvas(), 0, 50, 20);
  EXPECT_NE(Px(10, 20), clWhite);  // the shadow line; the highlight under it is white
  EXPECT_EQ(Px(10, 22), clWhite);
}

TEST_F(DrawingTest, WavyLineStaysInItsBandAndInPhase) {
  DrawWavyLine(Canvas(), 0, 119, 0x000000, 1, 2, 6, 0, 20);
  TRect band{0, 20 - 2 * 2 - 1 - 1, 119, 20 + 2 * 2 + 1 + 2};
  EXPECT_GT(Inked(), 40);
  EXPECT_EQ(Inked(&band), 0);
  std::vector<TColor> whole;
  for (int y = 10; y < 30; ++y)
    for (int x = 40; x < 80; ++x) whole.push_back(Px(x, y));

  // Starting further right with the same origin draws the same wave over the common part.
  Clear();
  DrawWavyLine(Canvas(), 37, 119, 0x000000, 1, 2, 6, 0, 20);
  std::vector<TColor> part;
  for (int y = 10; y < 30; ++y)
    for (int x = 40; x < 80; ++x) part.push_back(Px(x, y));
  EXPECT_EQ(part, whole);
  EXPECT_EQ(Px(30, 18), clWhite);  // nothing left of x1

  // Thick waves turn their peaks into flat pieces and keep to the band as well.
  Clear();
  DrawWavyLine(Canvas(), 0, 119, 0xFF0000, 3, 3, 12, 5, 20);
  TRect thick{0, 20 - 6 - 3 - 1, 119, 20 + 6 + 3 + 2};
  EXPECT_GT(Inked(), 100);
  EXPECT_EQ(Inked(&thick), 0);
  // A period too short to halve draws nothing rather than looping for ever.
  Clear();
  DrawWavyLine(Canvas(), 0, 119, 0, 1, 1, 1, 0, 20);
  EXPECT_EQ(Inked(), 0);
}

TEST_F(DrawingTest, UnderlineSamples) {
  TRect rect{4, 4, 116, 36};
  int cy = (rect.top + rect.bottom) / 2;
  struct {
    int32_t kind;
    int runsMin, runsMax;
  } kinds[] = {
      {1, 1, 1},   {6, 1, 1},    {4, 20, 30},  {20, 20, 30}, {7, 8, 10}, {23, 8, 10},
      {9, 14, 18}, {25, 14, 18}, {10, 15, 20}, {26, 15, 20}, {39, 5, 6}, {55, 5, 6},
  };
  for (const auto& k : kinds) {
    Clear();
    DrawUnderlineSample(Canvas(), rect, k.kind, false);
    EXPECT_EQ(Inked(&rect), 0) << k.kind;
    int runs = Runs(cy);
    EXPECT_GE(runs, k.runsMin) << k.kind;
    EXPECT_LE(runs, k.runsMax) << k.kind;
  }
  // Thick kinds draw more ink than their thin twins.
  Clear();
  DrawUnderlineSample(Canvas(), rect, 7, false);
  int thin = Inked();
  Clear();
  DrawUnderlineSample(Canvas(), rect, 23, false);
  EXPECT_EQ(Inked(), 2 * thin);

  // Double: two separate bars.
  Clear();
  DrawUnderlineSample(Canvas(), rect, 3, false);
  int rows = 0;
  for (int y = rect.top; y < rect.bottom; ++y) rows += Runs(y) > 0;
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(Runs(cy - 1) + Runs(cy), 0);  // a gap between them

  for (int32_t wave : {11, 27, 43}) {
    Clear();
    DrawUnderlineSample(Canvas(), rect, wave, false);
    EXPECT_GT(Inked(), 50) << wave;
    EXPECT_EQ(Inked(&rect), 0) << wave;
  }
  Clear();
  DrawUnderlineSample(Canvas(), rect, 5, false);  // no sample for unknown kinds
  EXPECT_EQ(Inked(), 0);
  Clear();
  DrawUnderlineSample(Canvas(), rect, 0, false);  // the word "(None)"
  EXPECT_GT(Inked(), 20);
}

TEST_F(DrawingTest, CharAdvanceWidths) {
  Canvas().Font.FaceName = u"Liberation Sans";
  Canvas().Font.Height = -20;
  int32_t w = CharAdvanceWidth(Canvas(), u'W'), i = CharAdvanceWidth(Canvas(), u'i');
  EXPECT_GT(i, 0);
  EXPECT_GT(w, i);
  EXPECT_EQ(CharAdvanceWidth(Canvas(), 0xD800), 0);
}

}  // namespace
