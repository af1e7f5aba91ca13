// The call recorder: what a canvas was asked to draw, logged while it still draws.
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/CanvasRecorder.h"

namespace {

int CountPixels(const TBitmap& b, TColor c) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += b.GetPixel(x, y) == c;
  return n;
}

}  // namespace

TEST(CanvasRecorder, LogsOutermostCallsWhileTheCanvasDraws) {
  TBitmap bmp(60, 40, pf32bit);
  TCanvas& c = bmp.Canvas();
  TCanvasRecording rec(c);
  TCanvasRecorder& r = rec.Recorder;

  c.FillRectColor({1, 2, 5, 6}, 0x0000FF);
  c.Pen = {0x00FF00, 3, psDash};
  c.MoveTo(10, 10);
  c.LineTo(30, 10);
  c.Pen = {0x123456, 1, psSolid};
  const TPoint zig[] = {{0, 30}, {5, 25}, {10, 30}};
  c.Polyline(zig, 3);  // drawn as hairline segments: one call all the same
  c.Brush.Color = 0xFF0000;
  c.Rectangle({40, 20, 50, 30});  // fills and frames inside: one call
  c.InvertRect({0, 0, 2, 2});
  c.XorRect({2, 0, 4, 2}, 0x00FFFF);
  c.SetOrigin(5, 0);
  c.IntersectClipRect({0, 0, 20, 20});
  c.SetOrigin(0, 0);
  c.SetClipRegion(nullptr);

  const TCanvasCallKind kinds[] = {ccFill, ccLine, ccPolyline, ccRectangle, ccInvert, ccXor, ccClip, ccClip};
  ASSERT_EQ(r.Calls.size(), std::size(kinds));
  for (size_t i = 0; i < r.Calls.size(); ++i) EXPECT_EQ(r.Calls[i].Kind, kinds[i]) << i;

  EXPECT_EQ(r.Calls[0].Rect, (TRect{1, 2, 5, 6}));
  EXPECT_EQ(r.Calls[0].Color, 0x0000FFu);
  EXPECT_EQ(r.Calls[1].Points, (std::vector<TPoint>{{10, 10}, {30, 10}}));
  EXPECT_EQ(r.Calls[1].Pen.Width, 3);
  EXPECT_EQ(r.Calls[1].Pen.Style, psDash);
  EXPECT_EQ(r.Calls[2].Points.size(), 3u);
  EXPECT_EQ(r.Calls[2].Pen.Color, 0x123456u);
  EXPECT_EQ(r.Calls[3].Brush.Color, 0xFF0000u);
  EXPECT_EQ(r.Calls[5].Color, 0x00FFFFu);
  // The clip as the caller sees it, with the origin of the moment.
  EXPECT_TRUE(r.Calls[6].HasClip);
  EXPECT_EQ(r.Calls[6].Rect, (TRect{0, 0, 20, 20}));
  EXPECT_EQ(r.Calls[6].Origin, (TPoint{5, 0}));
  EXPECT_FALSE(r.Calls[7].HasClip);
  EXPECT_EQ(r.Count(ccClip), 2u);
  EXPECT_EQ(r.Of(ccFill).front()->Rect.right, 5);

  // Drawn as well.
  EXPECT_EQ(CountPixels(bmp, 0x0000FF), 16);
  EXPECT_EQ(bmp.GetPixel(45, 25), 0xFF0000u);
  EXPECT_EQ(bmp.GetPixel(1, 1), 0x000000u);  // white inverted

  // A detached canvas logs nothing more.
  c.SetRecorder(nullptr);
  c.FillRectColor({0, 0, 1, 1}, 0);
  EXPECT_EQ(r.Calls.size(), std::size(kinds));
}

TEST(CanvasRecorder, TextOutputsGiveTheirGlyphPositions) {
  TBitmap bmp(200, 40, pf32bit);
  TCanvas& c = bmp.Canvas();
  c.Font.FaceName = u"Liberation Sans";
  c.Font.Height = -16;
  c.Font.Weight = 700;
  c.Font.Italic = true;
  c.FontColor = 0x0000C0;
  c.BkMode = bkTransparent;
  TCanvasRecording rec(c);

  const int32_t advances[] = {10, 7, 9, 0, 5};  // a surrogate pair advances by both units
  const WideString text = u"Ab\U0001F600c";
  c.ExtTextOut(20, 5, 0, nullptr, text, advances);
  c.TextAlign = taRight | taBaseline;
  c.BkMode = bkOpaque;
  const TRect box{0, 0, 200, 40};
  c.ExtTextOut(190, 30, etoOpaque, &box, u"Wi", nullptr);  // the opaque fill is part of the call

  auto texts = rec.Recorder.Of(ccText);
  ASSERT_EQ(texts.size(), 2u);
  ASSERT_EQ(rec.Recorder.Calls.size(), 2u);
  const TCanvasCall& a = *texts[0];
  EXPECT_EQ(a.Text, text);
  EXPECT_EQ(a.GlyphX, (std::vector<int32_t>{20, 30, 37, 46, 46}));
  EXPECT_EQ(a.X, 20);
  EXPECT_GT(a.Y, 5);  // the baseline lies a cell ascent below the top
  EXPECT_EQ(a.Font.FaceName, u"Liberation Sans");
  EXPECT_EQ(a.Font.Height, -16);
  EXPECT_EQ(a.Font.Weight, 700);
  EXPECT_TRUE(a.Font.Italic);
  EXPECT_EQ(a.Color, 0x0000C0u);

  const TCanvasCall& b = *texts[1];
  EXPECT_EQ(b.Y, 30);
  EXPECT_EQ(b.Options, uint32_t(etoOpaque));
  EXPECT_EQ(b.Rect, box);
  ASSERT_EQ(b.GlyphX.size(), 2u);
  EXPECT_LT(b.GlyphX[0], b.GlyphX[1]);
  EXPECT_LT(b.GlyphX[1], 190);  // right-aligned: the run ends at x
  EXPECT_EQ(b.X, b.GlyphX[0]);
  EXPECT_EQ(rec.Recorder.AllText(), text + u"Wi");

  // Both runs left pixels of the text colour.
  int coloured = 0;
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) coloured += bmp.GetPixel(x, y) == 0x0000C0u;
  EXPECT_GT(coloured, 0);
}

TEST(CanvasRecorder, PicturesAndStateRestoresAreLogged) {
  TBitmap bmp(40, 40, pf32bit);
  TBitmap pic(4, 4, pf32bit);
  pic.Canvas().FillRectColor({0, 0, 4, 4}, 0x00FF00);
  TCanvas& c = bmp.Canvas();
  TCanvasRecording rec(c);
  int saved = c.SaveState();
  c.IntersectClipRect({0, 0, 10, 10});
  c.Draw(2, 3, pic);
  c.StretchDraw({10, 10, 30, 30}, pic);  // outside the clip: logged, not drawn
  c.RestoreState(saved);
  c.RestoreState();  // nothing saved any more: no change, no call
  auto pictures = rec.Recorder.Of(ccPicture);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0]->Rect, (TRect{2, 3, 6, 7}));
  EXPECT_EQ(pictures[1]->Rect, (TRect{10, 10, 30, 30}));
  ASSERT_EQ(rec.Recorder.Count(ccClip), 2u);
  EXPECT_FALSE(rec.Recorder.Of(ccClip).back()->HasClip);
  EXPECT_EQ(bmp.GetPixel(3, 4), 0x00FF00u);
  EXPECT_EQ(bmp.GetPixel(20, 20), 0xFFFFFFu);
}
