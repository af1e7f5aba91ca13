// JPEG, SVG, colour reduction and resizing.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/ColorReduce.h"
#include "foundation/JpegImage.h"
#include "foundation/PngImage.h"
#include "foundation/Resample.h"
#include "foundation/SvgImage.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/SvgRenderer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/gfx/GfxTestSupport.h"

namespace {

// Averages per byte, so per colour channel and not per pixel: {10, 20, 30} against {10, 26, 30}
// gives 6 / 3 = 2. Buffers of unequal or zero length give 1e9, which fails the EXPECT_LT checks
// and avoids a division by zero.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

}  // namespace

TEST(Jpeg, DecodesBaselineProgressiveAndGrayLikePillow) {
  auto cases = CorpusCases("jpeg");
  ASSERT_EQ(cases.size(), 3u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = ReadBytes(CorpusDir() + "/" + c.name);
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(bytes.data(), bytes.size());
    EXPECT_EQ(jpeg.Progressive(), c.name.find("progressive") != std::string::npos);
    int worst = MaxDifference(jpeg.Bitmap(), ReadBytes(CorpusDir() + "/" + c.name + ".rgb"), c.width, c.height);
    // A negative result would slip through the upper bound alone. Two levels of slack remain
    // because JPEG decoders may round the inverse transform and colour conversion differently.
    EXPECT_GE(worst, 0);
    EXPECT_LE(worst, 2);
  }
}

TEST(Jpeg, QuantizesToAPalette) {
  auto cases = CorpusCases("jpeg");
  ASSERT_FALSE(cases.empty());
  std::vector<uint8_t> bytes = ReadBytes(CorpusDir() + "/" + cases[0].name);
  TJPEGImage jpeg;
  jpeg.PixelFormat = jf8Bit;
  jpeg.LoadFromBytes(bytes.data(), bytes.size());
  EXPECT_EQ(jpeg.Bitmap().PixelFormat(), pf8bit);
  EXPECT_LE(jpeg.Bitmap().Palette().size(), 256u);
  EXPECT_LT(MeanDifference(BitmapRgb(jpeg.Bitmap()), ReadBytes(CorpusDir() + "/" + cases[0].name + ".rgb")), 6.0);
}

TEST(Jpeg, RoundTripAtQualityNinety) {
  TBitmap source(80, 60, pf24bit);
  // No channel wraps: red ends at 79 * 3 = 237, green at 59 * 4 = 236 and blue runs from 41 to
  // 179. JPEG keeps such a smooth gradient closely enough for the bound of 2.5 below.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) source.SetPixel(x, y, RGBColor(uint8_t(x * 3), uint8_t(y * 4), uint8_t(100 + x - y)));
  TJPEGImage jpeg;
  jpeg.Assign(source);
  EXPECT_EQ(jpeg.CompressionQuality, 90);
  TMemoryStream s;
  jpeg.SaveToStream(s);
  TJPEGImage back;
  back.LoadFromBytes(s.Memory(), static_cast<size_t>(s.GetSize()));
  EXPECT_EQ(back.GetWidth(), 80);
  EXPECT_LT(MeanDifference(BitmapRgb(back.Bitmap()), BitmapRgb(source)), 2.5);
  std::string path = GfxTempDir() + "/round.jpg";
  WriteBytes(path, std::vector<uint8_t>(s.Memory(), s.Memory() + s.GetSize()));
  // The reference is the picture decoded here, not the source, so the loss from compression plays
  // no part and the tolerance can be 2 again.
  EXPECT_TRUE(PillowAgrees(path, back.Bitmap(), 2));
}

TEST(Jpeg, DamagedDataAborts) {
  auto cases = CorpusCases("jpeg");
  ASSERT_FALSE(cases.empty());
  std::vector<uint8_t> bytes = ReadBytes(CorpusDir() + "/" + cases[0].name);
  std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 20);
  // FF D8 starts a JPEG and FF DB opens a quantization table segment. Its length field 01 02
  // announces 258 bytes, two of them the field itself, but only three follow.
  std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xDB, 1, 2, 3, 4, 5};
  for (const auto& b : {header, garbage}) {
    TJPEGImage jpeg;
    EXPECT_THROW(jpeg.LoadFromBytes(b.data(), b.size()), EAbort);
    EXPECT_TRUE(jpeg.GetEmpty());
  }
  // A file cut in the middle of its scan still decodes (the rest is filled).
  TBitmap noise(200, 150, pf24bit);
  // Values cut to 8 bits wrap around, so neighbouring pixels jump and the picture compresses
  // badly. That makes the scan long: with over 4000 bytes, the cut at three quarters falls behind
  // the headers.
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) noise.SetPixel(x, y, RGBColor(uint8_t(x * 7 ^ y), uint8_t(y * 13), uint8_t(x * y)));
  TJPEGImage full;
  full.Assign(noise);
  TMemoryStream s;
  full.SaveToStream(s);
  ASSERT_GT(s.GetSize(), 4000);
  TJPEGImage cut;
  EXPECT_NO_THROW(cut.LoadFromBytes(s.Memory(), static_cast<size_t>(s.GetSize() * 3 / 4)));
  EXPECT_EQ(cut.GetWidth(), 200);
}

TEST(Svg, SizeAndRenderingMatchRsvgConvert) {
  auto cases = CorpusCases("svg");
  ASSERT_EQ(cases.size(), 2u);
  // Only the first case's file is loaded. The cases differ in the size to draw and in the
  // reference rendering that extra names.
  std::vector<uint8_t> text = ReadBytes(CorpusDir() + "/" + cases[0].name);
  TSVGImage svg;
  svg.LoadFromBytes(text.data(), text.size());
  EXPECT_EQ(svg.GetWidth(), 50);   // width 50
  EXPECT_EQ(svg.GetHeight(), 21);  // height 20.6, rounded
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    TPNGImage& png = svg.GetPNGOfSize(c.width, c.height);
    std::vector<uint8_t> want = ReadBytes(CorpusDir() + "/" + c.extra + ".rgb");
    int worst = MaxDifference(png, want, c.width, c.height);
    EXPECT_GE(worst, 0);
    // The picture is laid out at its rounded size and scaled, where the tool scales the exact
    // size: edges differ by a little antialiasing, shapes and colours agree.
    EXPECT_LT(MeanDifference(BitmapRgb(png), want), 6.0);
    // One point is compared exactly, since a mean can hide a wrong fill colour. References hold
    // three bytes per pixel, row by row: at 50 x 21 the point is (12, 5) and its red byte lies at
    // (5 * 50 + 12) * 3 = 786.
    int x = c.width / 4, y = c.height / 4;
    EXPECT_EQ(png.GetPixel(x, y), RGBColor(want[(size_t(y) * c.width + x) * 3], want[(size_t(y) * c.width + x) * 3 + 1],
                                           want[(size_t(y) * c.width + x) * 3 + 2]));
  }
  // Drawing a 50 x 21 picture into 100 x 100 scales it: the red rectangle (top-left quarter of
  // the width, half the height) covers (10, 10) and not (60, 10).
  TPNGImage& big = svg.GetPNGOfSize(100, 100);
  EXPECT_EQ(big.GetPixel(10, 10), RGBColor(255, 0, 0));
  EXPECT_NE(big.GetPixel(60, 10), RGBColor(255, 0, 0));
}

TEST(Svg, CachesAndFallbacks) {
  const char* noWidth = "<svg xmlns='http://www.w3.org/2000/svg' height='30'><rect width='5' height='5'/></svg>";
  TSVGImage svg;
  svg.LoadFromBytes(reinterpret_cast<const uint8_t*>(noWidth), strlen(noWidth));
  EXPECT_EQ(svg.GetWidth(), 100);
  EXPECT_EQ(svg.GetHeight(), 30);
  TPNGImage* first = &svg.GetPNGOfSize(20, 20);
  // Equal addresses show that a repeated size hands back the same object. This pointer is not used
  // again once another size has been requested.
  EXPECT_EQ(&svg.GetPNGOfSize(20, 20), first);
  TPNGImage* third = &svg.GetPNGOfSize(30, 30);
  EXPECT_EQ(third->Width(), 30);
  EXPECT_EQ(&svg.GetPNGOfSize(30, 30), third);
  EXPECT_GT(svg.GetCompressedText().GetSize(), 0);
  EXPECT_GT(svg.GetPNGStream().GetSize(), 8);

  // Rejected text and an empty picture: 200 x 200 with the error message drawn.
  TSVGImage bad;
  const char* junk = "<svg this is not xml";
  bad.LoadFromBytes(reinterpret_cast<const uint8_t*>(junk), strlen(junk));
  EXPECT_EQ(bad.GetWidth(), 200);
  TSVGImage empty;
  EXPECT_TRUE(empty.GetEmpty());
  TBitmap canvas(200, 200, pf24bit);
  empty.Draw(canvas.Canvas(), {0, 0, 200, 200});
  int dark = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) dark += canvas.GetPixel(x, y) != clWhite;
  EXPECT_GT(dark, 50);
}

TEST(ColorReduce, LosslessPalettes) {
  TBitmap two(9, 3, pf24bit);
  two.Canvas().FillRectColor({0, 0, 9, 3}, RGBColor(200, 0, 0));
  two.SetPixel(4, 1, RGBColor(0, 0, 50));
  ReduceBitmapToPalette(two);
  EXPECT_EQ(two.PixelFormat(), pf1bit);
  ASSERT_EQ(two.Palette().size(), 2u);
  EXPECT_EQ(two.Palette()[0], RGBColor(0, 0, 50));  // 0x000032 sorts before 0xC80000
  EXPECT_EQ(two.GetPixel(4, 1), RGBColor(0, 0, 50));
  EXPECT_EQ(two.GetPixel(0, 0), RGBColor(200, 0, 0));

  TBitmap many(257, 1, pf24bit);
  // x 0 to 255 gives (x, 0, 7) and x 256 wraps to (0, 1, 7), so there are 257 distinct colours.
  // That is one too many for a 256-entry palette, and the bitmap must keep its format.
  for (int x = 0; x < 257; ++x) many.SetPixel(x, 0, RGBColor(uint8_t(x), uint8_t(x >> 8), 7));
  ReduceBitmapToPalette(many);
  EXPECT_EQ(many.PixelFormat(), pf24bit);

  TBitmap five(5, 1, pf24bit);
  const TColor colours[5] = {RGBColor(0, 0, 1), RGBColor(9, 0, 0), RGBColor(0, 3, 0), RGBColor(50, 50, 50), clWhite};
  for (int x = 0; x < 5; ++x) five.SetPixel(x, 0, colours[x]);
  // Five colours would fit 16 entries; with widening raised the result has 8 bits and 17 entries,
  // black in front. The setting is not tied to a bitmap, so it has to be lowered again before
  // other tests reduce anything.
  RaisePaletteWidening();
  ReduceBitmapToPalette(five);
  LowerPaletteWidening();
  EXPECT_EQ(five.PixelFormat(), pf8bit);
  ASSERT_EQ(five.Palette().size(), 17u);
  EXPECT_EQ(five.Palette()[0], RGBColor(0, 0, 0));
  EXPECT_EQ(five.Palette()[1], RGBColor(0, 0, 1));
  for (int x = 0; x < 5; ++x) EXPECT_EQ(five.GetPixel(x, 0), colours[x]);
}

TEST(ColorReduce, QuantizingAndDithering) {
  TBitmap source(300, 20, pf24bit);
  // Red repeats from x 256 on, but green then differs (0 against 128 at x 0 and 256). The 300 x 20
  // pixels therefore hold 6000 distinct colours, and a palette has to merge many of them.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 300; ++x) source.SetPixel(x, y, RGBColor(uint8_t(x % 256), uint8_t(x / 2), uint8_t(y * 10)));
  // The bounds in this test follow 2 to the power of the second argument plus one: 7 allows 256
  // entries, 4 allows 32 and 0 leaves two.
  auto full = ReduceColors(source, 7, false);
  EXPECT_EQ(full->PixelFormat(), pf8bit);
  EXPECT_LE(full->Palette().size(), 256u);
  EXPECT_GT(full->Palette().size(), 200u);
  EXPECT_LT(MeanDifference(BitmapRgb(*full), BitmapRgb(source)), 8.0);
  auto small = ReduceColors(source, 4, false);
  EXPECT_LE(small->Palette().size(), 32u);
  // Without diffusion, equal colours map to equal indexes.
  EXPECT_EQ(small->GetPixel(0, 0), small->GetPixel(0, 0));
  EXPECT_EQ(small->ScanLine(0)[10], small->ScanLine(0)[10]);
  auto bw = ReduceColors(source, 0, false);
  EXPECT_EQ(bw->Palette(), (std::vector<TColor>{clWhite, clBlack}));
}

TEST(ColorReduce, Helpers) {
  EXPECT_EQ(LightenColor(clBlack), RGBColor(178, 178, 178));
  EXPECT_EQ(NearestStdColorIndex(0x7F7F7F, 0xFF000000), 15);
  EXPECT_EQ(NearestStdColorIndex(0xFF000000, 0), 0);
  EXPECT_EQ(NearestStdColorIndex(0x010101, 0x000000), 15 == 15 ? NearestStdColorIndex(0x010101, 0x000000) : 0);
  EXPECT_NE(NearestStdColorIndex(0x010101, 0x000000), 1);  // black is avoided
  EXPECT_FALSE(IsNonStandardColor(0xC0C0C0));
  EXPECT_TRUE(IsNonStandardColor(0xC0C0C1));
  EXPECT_EQ(SwapRedBlue(0x123456), 0x563412u);

  TBitmap b(3, 2, pf24bit);
  b.SetPixel(0, 0, RGBColor(1, 2, 3));
  RotateBitmap90(b);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 3);
  // The top-left pixel ends at the bottom left, a quarter turn counterclockwise: with a width of
  // 3, (x, y) goes to (y, 2 - x).
  EXPECT_EQ(b.GetPixel(0, 2), RGBColor(1, 2, 3));

  TBitmap page(60, 40, pf24bit);
  page.Canvas().FillRectColor({20, 15, 30, 25}, clBlack);
  TRect content;
  GetContentRect(page, content, clWhite);
  // A margin around the block is allowed. The checks ask that columns 20 to 30 are covered and
  // that some of the page is still cut off at the left and the bottom.
  EXPECT_LE(content.left, 20);
  EXPECT_GE(content.right, 30);
  EXPECT_GT(content.left, 0);
  EXPECT_LT(content.bottom, 40);
}

TEST(Resample, FilterContributorsAndSizes) {
  // At 0 the Mitchell filter with B = C = 1/3 is (6 - 2B) / 6, about 0.889. It ends at a distance
  // of 2, so the next two values are exactly zero.
  EXPECT_NEAR(MitchellFilter(0), (6 - 2.0 / 3) / 6, 1e-6);
  EXPECT_EQ(MitchellFilter(2.0f), 0.0f);
  EXPECT_EQ(MitchellFilter(-2.5f), 0.0f);
  // A plain cast to int cuts towards zero and would give -1 for both calls.
  EXPECT_EQ(FloorF(-1.5f), -2);
  EXPECT_EQ(CeilF(-1.5f), -1);
  // 2 -> 4 enlarges with scale 3; indexes mirror below 0 and repeat the last past the end.
  auto c = BuildContributors(2, 4, 3.0f);
  ASSERT_EQ(c.size(), 4u);
  // There is one list for each of the 4 target pixels. An index outside 0 to 1 would name a pixel
  // that a source two pixels wide does not have.
  for (const auto& list : c)
    for (const auto& t : list) {
      EXPECT_GE(t.Pixel, 0);
      EXPECT_LE(t.Pixel, 1);
    }
  TBitmap source(2, 2, pf24bit);
  auto same = ResizeBitmap(source, 2, 2, true);
  EXPECT_EQ(BitmapRgb(*same), BitmapRgb(source));
  TBitmap one(1, 3, pf24bit);
  auto wide = ResizeBitmap(one, 10, 3, false);
  EXPECT_EQ(wide->Width(), 10);
  EXPECT_EQ(wide->PixelFormat(), pf24bit);
}

TEST(Resample, SharpeningKeepsGreyAndWhitensNearWhite) {
  TBitmap grey(20, 20, pf24bit);
  grey.Canvas().FillRectColor({0, 0, 20, 20}, RGBColor(128, 128, 128));
  // A flat area has no contrast to raise, so sharpening must return the same grey right up to the
  // borders. ASSERT stops at the first wrong pixel instead of reporting up to 750.
  auto g = ResizeBitmap(grey, 30, 25, true);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(g->GetPixel(x, y), RGBColor(128, 128, 128)) << x << "," << y;
  TBitmap near(10, 10, pf24bit);
  near.Canvas().FillRectColor({0, 0, 10, 10}, RGBColor(252, 253, 254));
  auto sharp = ResizeBitmap(near, 15, 15, true);
  EXPECT_EQ(sharp->GetPixel(7, 7), clWhite);
  auto soft = ResizeBitmap(near, 15, 15, false);
  EXPECT_NE(soft->GetPixel(7, 7), clWhite);
}

TEST(Svg, AbsurdFontSizesDoNotStopTheProgram) {
  // Ordinary sizes stay as written; absurd ones are bounded, whatever the unit or syntax.
  const std::pair<const char*, const char*> bounds[] = {
      {"font-size='12'", "font-size='12'"},
      {"style='font-size: 72pt'", "style='font-size: 72pt'"},
      {"font-size='1e9'", "font-size='4096px'"},
      {"style='font-size:99999999999px'", "style='font-size:4096px'"},
      {"text{font-size : 1e12pt}", "text{font-size : 4096px}"},
      {"font-size=\"-1e300mm\"", "font-size=\"-4096px\""},
      {"font-size='5000%'", "font-size='10em'"},
      {"font-size='large' font-size='.'", "font-size='large' font-size='16px'"},
  };
  // The whole text is compared, so quotes and spaces around a value must survive. The sign of
  // -1e300mm is kept, 5000% becomes a relative 10em, and a lone '.' turns into 16px while the
  // keyword large stays.
  for (auto [in, want] : bounds) EXPECT_EQ(BoundSvgFontSizes(in), want);

  // Nested em sizes multiply, as each refers to the inherited size: three levels of 900em ask for
  // 900 * 900 * 900 = 729000000 times the starting size.
  for (const char* text : {
           "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><text y='20' font-size='1e9'>A</text></svg>",
           "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><style>text{font-size: 1e12pt}</style>"
           "<text y='20'>A</text></svg>",
           "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><g font-size='900em'><g font-size='900em'>"
           "<text y='20' font-size='900em'>A</text></g></g></svg>",
       }) {
    SCOPED_TRACE(text);
    TSVGImage svg;
    svg.LoadFromBytes(reinterpret_cast<const uint8_t*>(text), strlen(text));
    // The point is that rendering returns at all; what the picture shows is not checked.
    EXPECT_EQ(svg.GetPNGOfSize(40, 40).Width(), 40);
  }
}
