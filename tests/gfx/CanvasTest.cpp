/*
 * Draws small scenes on bitmaps and PDF pages and checks the result by reading back pixels, clip
 * regions or file bytes. The region tests check the rectangle arithmetic alone; the canvas tests
 * go on to clipping, origins, text and copies, and the last ones take pictures through BMP, PNG
 * and JPEG. Most expected numbers are plain areas, because rectangles leave out their right and
 * bottom edges. Many checks also count on a new bitmap being white, so whatever is not white was
 * drawn by the test.
 */
#include <gtest/gtest.h>

#include "foundation/PngImage.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/JpegCodec.h"
#include "platform/gfx/PdfSurface.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/gfx/GfxTestSupport.h"

namespace {

// Counts exact matches only, so a blended edge pixel is neither ink colour nor background. The
// rectangle must lie inside the bitmap for the count to mean anything.
int CountPixels(const TBitmap& b, TColor c, const TRect& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += b.GetPixel(x, y) == c;
  return n;
}

// Sums the rectangles one by one, which is the true area only while none of them overlap;
// ExpectBanded checks that.
int Area(const TRegion& r) {
  int a = 0;
  for (const TRect& x : r.Rects()) a += x.Width() * x.Height();
  return a;
}

// Each pair is compared once, since j starts after i. An empty rectangle or an overlap would not
// show in Contains, but would make Area wrong or draw a pixel twice, which undoes an inversion.
void ExpectBanded(const TRegion& r) {
  const auto& v = r.Rects();
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_FALSE(v[i].IsEmpty());
    for (size_t j = i + 1; j < v.size(); ++j) EXPECT_TRUE(IntersectRects(v[i], v[j]).IsEmpty());
  }
}

// A 24-bit BMP file of one colour.
std::vector<uint8_t> SolidBmp(int32_t width, int32_t height, TColor c) {
  // BMP rows are padded to a multiple of four bytes: one pixel takes 3 bytes and a row of 4, four
  // pixels take 12 and need no padding.
  uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
  // 54 is the 14-byte file header plus the 40-byte info header. The vector starts zeroed, so the
  // header fields not set below, compression among them, stay 0, which means plain uncompressed
  // rows.
  std::vector<uint8_t> f(54 + size_t(stride) * height);
  f[0] = 'B';
  f[1] = 'M';
  PutLE32(&f[2], uint32_t(f.size()));
  PutLE32(&f[10], 54);
  PutLE32(&f[14], 40);
  PutLE32(&f[18], uint32_t(width));
  PutLE32(&f[22], uint32_t(height));
  PutLE16(&f[26], 1);
  PutLE16(&f[28], 24);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &f[54 + size_t(y) * stride + size_t(x) * 3];
      // TColor keeps red in its lowest byte, while the file wants blue first, hence the reversed
      // shifts.
      p[0] = uint8_t(c >> 16);  // blue, green, red
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c);
    }
  return f;
}

}  // namespace

// Both squares cover 100 pixels and share 25, so the union is 100 + 100 - 25 = 175, the difference
// 75 and the exclusive or 175 - 25 = 150.
TEST(Region, CombineOperations) {
  TRegion a(TRect{0, 0, 10, 10});
  TRegion b(TRect{5, 5, 15, 15});
  TRegion u, d, i, x;
  u.Combine(a, b, rcOr);
  d.Combine(a, b, rcDiff);
  i.Combine(a, b, rcAnd);
  x.Combine(a, b, rcXor);
  EXPECT_EQ(Area(u), 175);
  EXPECT_EQ(Area(d), 75);
  EXPECT_EQ(Area(i), 25);
  EXPECT_EQ(Area(x), 150);
  for (const TRegion* r : {&u, &d, &i, &x}) ExpectBanded(*r);
  EXPECT_TRUE(u.Contains(14, 14));
  EXPECT_FALSE(d.Contains(7, 7));
  EXPECT_EQ(i.Bounds(), (TRect{5, 5, 10, 10}));
  // Adding back what was taken away gives the rectangle again, as one rectangle.
  d.AddRect({5, 5, 10, 10});
  // Equality here needs the L-shaped remainder and the added corner to merge into a single
  // rectangle, not just to cover the same pixels.
  EXPECT_EQ(d, a);
  // Empty results and self operations.
  TRegion none;
  none.Combine(a, TRegion(TRect{20, 20, 30, 30}), rcAnd);
  EXPECT_TRUE(none.IsEmpty());
  TRegion self = a;
  // The region is its own operand, so the result must not be written over the input while it is
  // still being read.
  self.Subtract(self);
  EXPECT_TRUE(self.IsEmpty());
}

TEST(Region, PolygonsFollowTheFillRule) {
  // A pentagram: its centre is inside under winding and outside under alternate.
  const TPoint star[5] = {{50, 0}, {80, 95}, {2, 36}, {98, 36}, {20, 95}};
  TRegion winding = TRegion::FromPolygon(star, 5, pfmWinding);
  TRegion alternate = TRegion::FromPolygon(star, 5, pfmAlternate);
  // The outline goes round the centre twice: not zero, so winding fills it, but even, so alternate
  // leaves a hole. The tip at (50, 10) is enclosed once and belongs to both.
  EXPECT_TRUE(winding.Contains(50, 55));
  EXPECT_FALSE(alternate.Contains(50, 55));
  EXPECT_TRUE(alternate.Contains(50, 10));
  EXPECT_GT(Area(winding), Area(alternate));
  ExpectBanded(winding);
  const TPoint square[4] = {{2, 3}, {12, 3}, {12, 8}, {2, 8}};
  // Polygon corners follow the rectangle rule: the right edge at 12 and the bottom at 8 are left
  // out, giving 10 by 5 pixels.
  EXPECT_EQ(TRegion::FromPolygon(square, 4, pfmAlternate), TRegion(TRect{2, 3, 12, 8}));
}

// Every operation in the loop flips a fixed set of bits, so the order does not matter and the
// second pass cancels the first. Comparing all the bytes also shows that nothing leaks past the
// clip in one pass only.
TEST(Canvas, XorAndInversionTwiceRestoreEveryPixel) {
  for (TPixelFormat f : {pf32bit, pf24bit}) {
    TBitmap b(120, 90, f);
    TCanvas& c = b.Canvas();
    c.Brush.Color = RGBColor(30, 140, 220);
    c.Ellipse({10, 10, 100, 80});
    c.Font.FaceName = u"DejaVu Sans";
    c.Font.Height = -14;
    c.TextOut(5, 60, u"Xor me");
    std::vector<uint8_t> before = BitmapRgb(b);
    const TPoint tri[3] = {{0, 0}, {119, 10}, {40, 89}};
    TRegion poly = TRegion::FromPolygon(tri, 3, pfmWinding);
    c.IntersectClipRect({3, 3, 110, 85});
    for (int pass = 0; pass < 2; ++pass) {
      c.XorRect({20, 20, 70, 50}, RGBColor(0x55, 0xAA, 0x0F));
      c.InvertRegion(poly);
      // Exclusive or with white flips all the colour bits, just as InvertRegion does, so these two
      // cancel within a pass. The difference seen after the first pass comes from the two
      // rectangle calls.
      c.XorRegion(poly, clWhite);
      c.InvertRect({0, 0, 120, 90});
      if (pass == 0) {
        EXPECT_NE(BitmapRgb(b), before);
      }
    }
    EXPECT_EQ(BitmapRgb(b), before);
    // The pixel inverted next lies outside the clip that starts at (3, 3); with the clip still set
    // it would not change.
    c.SetClipRegion(nullptr);
    c.InvertRect({0, 0, 1, 1});
    EXPECT_NE(BitmapRgb(b), before);
  }
}

TEST(Canvas, ShapesLinesAndClipping) {
  TBitmap b(50, 40, pf32bit);
  TCanvas& c = b.Canvas();
  c.Pen.Color = clBlack;
  c.Brush.Color = RGBColor(255, 0, 0);
  c.Rectangle({10, 10, 20, 18});
  EXPECT_EQ(b.GetPixel(10, 10), clBlack);
  // (19, 17) is the last frame pixel of a rectangle ending at (20, 18), and the corner itself
  // stays white.
  EXPECT_EQ(b.GetPixel(19, 17), clBlack);
  EXPECT_EQ(b.GetPixel(15, 14), RGBColor(255, 0, 0));
  EXPECT_EQ(b.GetPixel(20, 18), clWhite);
  // LineTo leaves out the end point.
  c.MoveTo(0, 30);
  c.LineTo(10, 30);
  EXPECT_EQ(CountPixels(b, clBlack, {0, 30, 50, 31}), 10);
  EXPECT_EQ(b.GetPixel(10, 30), clWhite);
  c.MoveTo(40, 0);
  c.LineTo(40, 5);
  EXPECT_EQ(CountPixels(b, clBlack, {40, 0, 41, 40}), 5);
  // Clipping limits drawing; restoring the state lifts it.
  int depth = c.SaveState();
  c.IntersectClipRect({25, 0, 30, 40});
  c.ExcludeClipRect({25, 0, 30, 2});
  c.FillRectColor({0, 0, 50, 40}, RGBColor(0, 255, 0));
  // The clip is 5 columns by 40 rows, less the 2 rows excluded at the top, so 190 pixels of the
  // full-size fill arrive.
  EXPECT_EQ(CountPixels(b, RGBColor(0, 255, 0), {0, 0, 50, 40}), 5 * 38);
  c.RestoreState(depth);
  TRegion clip;
  // False means that no clip is set, so RestoreState has dropped both clip changes made since
  // SaveState.
  EXPECT_FALSE(c.GetClipRegion(clip));
  c.FillRectColor({0, 39, 50, 40}, RGBColor(0, 0, 255));
  EXPECT_EQ(CountPixels(b, RGBColor(0, 0, 255), {0, 0, 50, 40}), 50);
  // Polygons: winding fills the star's centre, alternate leaves it.
  const TPoint star[5] = {{25, 0}, {40, 38}, {1, 14}, {49, 14}, {10, 38}};
  for (TPolyFillMode mode : {pfmWinding, pfmAlternate}) {
    TBitmap p(50, 40, pf24bit);
    // Without an outline, only the fill can blacken the two probed pixels.
    p.Canvas().Pen.Style = psClear;
    p.Canvas().Brush.Color = clBlack;
    p.Canvas().PolyFillMode = mode;
    p.Canvas().Polygon(star, 5);
    EXPECT_EQ(p.GetPixel(25, 22) == clBlack, mode == pfmWinding);
    EXPECT_EQ(p.GetPixel(25, 5), clBlack);
  }
  // Ellipses fill inside their rectangle only.
  TBitmap e(20, 20, pf24bit);
  e.Canvas().Brush.Color = clBlack;
  e.Canvas().Ellipse({0, 0, 20, 20});
  EXPECT_EQ(e.GetPixel(10, 10), clBlack);
  EXPECT_EQ(e.GetPixel(0, 0), clWhite);
}

// Before anything is drawn on it, and after its bitmap grows, a bitmap's canvas spans the whole
// bitmap: asking for the clip of a fresh canvas answered an empty area, so clipped drawing
// decided there was nothing to draw.
TEST(Canvas, AnUnclippedBitmapCanvasSpansItsBitmapBeforeTheFirstDrawing) {
  TBitmap b(50, 40, pf32bit);
  TRegion clip;
  // The answer is false because no clip was set, yet the region is still filled in with the whole
  // bitmap.
  EXPECT_FALSE(b.Canvas().GetClipRegion(clip));
  EXPECT_EQ(clip.Bounds(), (TRect{0, 0, 50, 40}));
  // Drawing before SetSize makes the canvas work at the old size first, so bounds kept from then
  // would show up as 50 by 40 below.
  b.Canvas().FillRectColor({0, 0, 1, 1}, clBlack);
  b.SetSize(80, 60);
  b.Canvas().GetClipRegion(clip);
  EXPECT_EQ(clip.Bounds(), (TRect{0, 0, 80, 60}));
}

TEST(Canvas, TextDrawingAndWordBreaking) {
  TBitmap b(300, 100, pf32bit);
  TCanvas& c = b.Canvas();
  c.Font.FaceName = u"Liberation Sans";
  c.Font.Height = -20;
  c.BkMode = bkTransparent;
  // The measured extent bounds the ink check below, so measuring and drawing are tested against
  // each other.
  TPoint extent = c.TextExtent(u"Hamburg");
  c.TextOut(10, 10, u"Hamburg");
  int inside = 0, outside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) {
      bool ink = b.GetPixel(x, y) != clWhite;
      // Antialiasing may spill one pixel past the cell.
      bool in = x >= 9 && x < 10 + extent.x + 2 && y >= 9 && y < 10 + extent.y + 1;
      (in ? inside : outside) += ink;
    }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
  // Explicit advances place each glyph: "I" then "I" 200 pixels further.
  TBitmap g(300, 40, pf24bit);
  g.Canvas().Font = c.Font;
  g.Canvas().BkMode = bkTransparent;
  const int32_t advances[2] = {200, 10};
  g.Canvas().ExtTextOut(10, 5, 0, nullptr, u"II", advances);
  EXPECT_GT(300 - CountPixels(g, clWhite, {205, 0, 225, 40}) / 40, 0);
  // The second glyph starts at 10 + 200 = 210. The probed box holds 10 by 25 = 250 pixels, so
  // fewer than 250 white ones means there is ink in it.
  EXPECT_LT(CountPixels(g, clWhite, {208, 5, 218, 30}), 250);
  EXPECT_EQ(CountPixels(g, clWhite, {40, 0, 200, 40}), 160 * 40);
  // Word breaking keeps every line inside the width.
  TRect r{0, 0, 120, 0};
  WideString text = u"The quick brown fox jumps over the lazy dog near the river bank";
  // With dtCalcRect the call returns the text height and adjusts r, so r.right below is the
  // measured width and not the 120 passed in.
  int32_t height = c.DrawText(text, r, dtWordBreak | dtCalcRect);
  int32_t lineHeight = c.CurrentFont().TextMetrics().Height;
  EXPECT_EQ(height % lineHeight, 0);
  EXPECT_GE(height / lineHeight, 4);
  EXPECT_LE(r.right, 120);
  TRect one{0, 0, 120, 0};
  // The pair \r\n is one break, and a lone \r or \n is one each, which makes four lines.
  EXPECT_EQ(c.DrawText(u"a\r\nb\rc\nd", one, dtCalcRect), 4 * lineHeight);
  TRect box{0, 40, 120, 100};
  // Clears the word drawn earlier, which would otherwise count as ink above the box.
  c.FillRectColor({0, 0, 300, 100}, clWhite);
  c.DrawText(text, box, dtWordBreak | dtCenter);
  EXPECT_EQ(CountPixels(b, clWhite, {0, 0, 300, 40}), 300 * 40);
  EXPECT_EQ(CountPixels(b, clWhite, {120, 0, 300, 100}), 180 * 100);
}

// A run of a symbol face that is not installed draws each character with the glyph its
// recoding shows (a bullet, a check), where the measured advances put it; characters the face
// shows itself stay in the run.
TEST(Canvas, SymbolFaceCharactersDrawThroughTheFaceThatShowsThem) {
  // Symbol's bullet comes both as the private code U+F0B7 and as the plain U+00B7; both must end
  // up as a visible glyph.
  struct Case {
    const char16_t* face;
    const char16_t* text;
  } cases[] = {{u"Symbol", u"\uF0B7"}, {u"Wingdings", u"\uF0FC"}, {u"Wingdings", u"\uF0A7"}, {u"Symbol", u"\u00B7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.face) + " " + std::to_string(c.text[0]));
    TBitmap b(200, 80, pf32bit);
    TCanvas& canvas = b.Canvas();
    canvas.FillRectColor({0, 0, 200, 80}, clWhite);
    canvas.Font.FaceName = c.face;
    canvas.Font.Height = -40;
    canvas.BkMode = bkTransparent;
    canvas.TextAlign = taBaseline;
    // The glyph, then a second one 100 pixels on: two marks, each inside its black box.
    const int32_t advances[2] = {100, 10};
    const WideString text = WideString(c.text) + c.text;
    canvas.ExtTextOut(20, 60, 0, nullptr, text, advances);
    const TGlyphMetrics box = canvas.CurrentFont().GlyphBox(c.text[0]);
    ASSERT_GT(box.BlackBoxX, 0);
    int32_t inkInBoxes = 0;
    for (int32_t at : {20, 120}) {
      // Origin.y is the height of the box above the baseline at 60, so it is subtracted. The extra
      // pixel on each side leaves room for antialiasing.
      const TRect glyph{at + box.Origin.x - 1, 60 - box.Origin.y - 1, at + box.Origin.x + box.BlackBoxX + 1,
                        60 - box.Origin.y + box.BlackBoxY + 1};
      const int32_t area = glyph.Width() * glyph.Height();
      const int32_t ink = area - CountPixels(b, clWhite, glyph);
      EXPECT_GT(ink, area / 10) << at;
      inkInBoxes += ink;
    }
    EXPECT_EQ(200 * 80 - CountPixels(b, clWhite, {0, 0, 200, 80}), inkInBoxes);  // nothing elsewhere
  }
}

TEST(Bitmap, FormatsPalettesScanLinesAndFiles) {
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(f));
    // Thirteen pixels do not fill whole bytes at 1 or 4 bits each, so the last byte of a row is
    // only partly used.
    TBitmap b(13, 7, f);
    b.Canvas().FillRectColor({0, 0, 13, 7}, clWhite);
    // Draw through the canvas, read back through scan lines and pixels.
    b.Canvas().FillRectColor({2, 1, 9, 5}, clBlack);
    EXPECT_EQ(b.GetPixel(2, 1), clBlack);
    EXPECT_EQ(b.GetPixel(9, 5), clWhite);
    b.SetPixel(0, 0, clBlack);
    EXPECT_EQ(b.Canvas().GetPixel(0, 0), clBlack);
    // BMP files round-trip.
    TMemoryStream s;
    b.SaveToStream(s);
    TBitmap back;
    // Writing leaves the position at the end of the stream; loading has to start from the
    // beginning.
    s.SetPosition(0);
    back.LoadFromStream(s);
    EXPECT_EQ(back.PixelFormat(), f);
    EXPECT_EQ(BitmapRgb(back), BitmapRgb(b));
  }
  TBitmap eight(4, 1, pf8bit);
  eight.SetPalette({RGBColor(1, 2, 3), RGBColor(200, 100, 50)});
  // At 8 bits the scan line holds palette indexes, so writing 1 picks the second colour. After the
  // change to 24 bits the same pixel starts at byte 2 * 3 = 6.
  eight.ScanLine(0)[2] = 1;
  EXPECT_EQ(eight.GetPixel(2, 0), RGBColor(200, 100, 50));
  eight.SetPixelFormat(pf24bit);
  EXPECT_EQ(eight.ScanLine(0)[6], 50);  // blue byte first
  EXPECT_EQ(eight.GetPixel(0, 0), RGBColor(1, 2, 3));
}

TEST(Bitmap, CopiesMasksAndPngOutput) {
  TBitmap src(4, 4, pf24bit);
  src.Canvas().FillRectColor({0, 0, 2, 4}, RGBColor(255, 0, 0));
  TBitmap dst(8, 8, pf32bit);
  // Doubling puts the red columns 0 and 1 on columns 0 to 3, with a sharp edge: column 4 is
  // already white.
  dst.Canvas().StretchDraw({0, 0, 8, 8}, src);
  EXPECT_EQ(dst.GetPixel(3, 7), RGBColor(255, 0, 0));
  EXPECT_EQ(dst.GetPixel(4, 0), clWhite);
  // Masked copy: black mask pixels take the source.
  TBitmap mask(4, 4, pf1bit);
  mask.Canvas().FillRectColor({0, 0, 4, 4}, clWhite);
  mask.SetPixel(0, 0, clBlack);
  TBitmap target(4, 4, pf24bit);
  target.Canvas().FillRectColor({0, 0, 4, 4}, RGBColor(0, 0, 255));
  target.Canvas().MaskedCopy({0, 0, 4, 4}, src, {0, 0, 4, 4}, mask);
  EXPECT_EQ(target.GetPixel(0, 0), RGBColor(255, 0, 0));
  EXPECT_EQ(target.GetPixel(1, 0), RGBColor(0, 0, 255));
  // Red pixels of the source are skipped, so only its white right half arrives and (1, 1) keeps
  // its blue.
  target.Canvas().TransparentCopy(0, 0, src, RGBColor(255, 0, 0));
  EXPECT_EQ(target.GetPixel(3, 3), clWhite);
  EXPECT_EQ(target.GetPixel(1, 1), RGBColor(0, 0, 255));
  // Copying within one bitmap goes through a snapshot.
  target.Canvas().StretchBitmap({0, 0, 2, 2}, target, {2, 2, 4, 4});
  EXPECT_EQ(target.GetPixel(0, 0), clWhite);
  // Any canvas can be written as PNG.
  std::string path = GfxTempDir() + "/canvas.png";
  ASSERT_TRUE(target.Canvas().SaveToPngFile(path));
  TPNGImage png;
  png.LoadFromFile(path);
  EXPECT_EQ(BitmapRgb(png), BitmapRgb(target));
}

TEST(Canvas, OriginMovesDrawingClipsAndPixelOperations) {
  TBitmap b(40, 30, pf32bit);
  TCanvas& c = b.Canvas();
  int depth = c.SaveState();
  c.SetOrigin(10, 5);
  c.FillRectColor({0, 0, 2, 2}, clBlack);
  EXPECT_EQ(b.GetPixel(10, 5), clBlack);
  EXPECT_EQ(b.GetPixel(9, 5), clWhite);
  EXPECT_EQ(c.GetPixel(0, 0), clBlack);
  c.IntersectClipRect({0, 0, 5, 5});
  TRegion clip;
  c.GetClipRegion(clip);
  // The clip is reported relative to the origin, although it covers (10, 5) to (15, 10) on the
  // bitmap.
  EXPECT_EQ(clip.Bounds(), (TRect{0, 0, 5, 5}));
  c.InvertRect({-10, -5, 30, 25});
  // The rectangle spans the whole bitmap once the origin is added, but the clip lets 25 pixels
  // through. The 4 black ones turn white and the other 21 turn black.
  EXPECT_EQ(CountPixels(b, clBlack, {0, 0, 40, 30}), 25 - 4);
  c.RestoreState(depth);
  EXPECT_EQ(c.GetOrigin(), (TPoint{0, 0}));
  // Rounded rectangles keep their corners clear.
  TBitmap r(30, 20, pf24bit);
  r.Canvas().Brush.Color = RGBColor(0, 128, 0);
  r.Canvas().RoundRect({0, 0, 30, 20}, 12, 12);
  EXPECT_EQ(r.GetPixel(0, 0), clWhite);
  EXPECT_EQ(r.GetPixel(15, 10), RGBColor(0, 128, 0));
  EXPECT_EQ(r.GetPixel(15, 0), clBlack);
}

TEST(Pdf, PagesDrawnOnTheCanvasKeepTextAndFonts) {
  TPdfDocument pdf(816, 1056);
  TCanvas& c = pdf.Canvas();
  c.Font.FaceName = u"Times New Roman";
  c.Font.Height = -16;
  c.TextOut(96, 96, u"Hello PDF");
  c.Brush.Color = RGBColor(0, 0, 255);
  c.Rectangle({96, 200, 300, 260});
  pdf.NewPage(1056, 816);
  // Canvas() is called again after NewPage instead of reusing c, so the test does not depend on
  // the earlier reference staying good.
  pdf.Canvas().Font.FaceName = u"Arial";
  pdf.Canvas().TextOut(10, 10, u"Second page");
  std::string path = GfxTempDir() + "/out.pdf";
  pdf.SaveToFile(path);
  std::vector<uint8_t> bytes = ReadBytes(path);
  std::string text(bytes.begin(), bytes.end());
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
  // The fonts asked for are Times New Roman and Arial; the file must name the Liberation faces
  // used in their place.
  EXPECT_NE(text.find("LiberationSerif"), std::string::npos);
  EXPECT_NE(text.find("LiberationSans"), std::string::npos);
  EXPECT_NE(text.find("/Count 2"), std::string::npos);
}

TEST(Pdf, BlankPagesAreKeptAtTheEndToo) {
  for (int pages : {1, 3}) {
    TPdfDocument pdf(816, 1056);
    // The document starts with one page, so the loop adds pages - 1 and does not run at all for a
    // single page.
    for (int i = 1; i < pages; ++i) pdf.NewPage(1056, 816);
    const std::string path = GfxTempDir() + "/blank.pdf";
    pdf.SaveToFile(path);
    std::vector<uint8_t> bytes = ReadBytes(path);
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("/Count " + std::to_string(pages)), std::string::npos);
  }
}

TEST(Bitmap, ReadsBmpFilesOfPillowAndImageMagick) {
  auto cases = CorpusCases("bmp");
  // An empty or missing corpus would otherwise pass without checking a picture.
  ASSERT_GE(cases.size(), 5u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = ReadBytes(CorpusDir() + "/" + c.name);
    TBitmap b;
    ASSERT_NO_THROW(b.LoadFromBmpBytes(bytes.data(), bytes.size()));
    // BMP loses nothing, so every pixel has to match the stored RGB bytes exactly.
    EXPECT_EQ(MaxDifference(b, ReadBytes(CorpusDir() + "/" + c.name + ".rgb"), c.width, c.height), 0);
  }
}

TEST(Bitmap, EveryPictureThatLoadsCanBeDrawn) {
  // A drawing surface holds at most 32,767 pixels a side; the decoders refuse longer sides.
  const TColor blue = RGBColor(0, 0, 255);
  struct Case {
    int32_t width, height;
    bool loads;
  } cases[] = {{32767, 1, true}, {1, 32767, true}, {32768, 1, false}, {1, 32768, false}, {131072, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::vector<uint8_t> bmp = SolidBmp(c.width, c.height, blue);
    TBitmap b;
    if (!c.loads) {
      try {
        b.LoadFromBmpBytes(bmp.data(), bmp.size());
        ADD_FAILURE() << "loaded";
      } catch (const EAbort& e) {
        EXPECT_STREQ(e.what(), "The picture is too large to show");
      }
    } else {
      b.LoadFromBmpBytes(bmp.data(), bmp.size());
      // Drawn hard scaled down, and at its own size where the canvas shows it.
      TBitmap scaled(4, 4, pf24bit), plain(4, 4, pf24bit);
      ASSERT_NO_THROW(scaled.Canvas().StretchDraw({0, 0, 4, 4}, b));
      ASSERT_NO_THROW(plain.Canvas().Draw(0, 0, b));
      EXPECT_EQ(CountPixels(scaled, blue, {0, 0, 4, 4}), 16);
      // A picture one pixel high covers only one row of the 4 by 4 canvas: min(32767, 4) * min(1,
      // 4) = 4 blue pixels. The stretched copy above fills all 16.
      EXPECT_EQ(CountPixels(plain, blue, {0, 0, 4, 4}), std::min(c.width, 4) * std::min(c.height, 4));
    }
    if (std::max(c.width, c.height) > 65500) continue;  // longer than a JPEG side can be
    std::vector<uint8_t> rgb(size_t(c.width) * c.height * 3, 0x80), jpeg;
    ASSERT_TRUE(EncodeJpeg(rgb.data(), c.width, c.height, 50, jpeg));
    TJpegDecoded d;
    // A side of 32768 still encodes, so here the decoder's own limit is tested. It reports the
    // refusal by returning false, where the BMP reader throws.
    EXPECT_EQ(DecodeJpeg(jpeg.data(), jpeg.size(), false, 256, d), c.loads);
  }
}
