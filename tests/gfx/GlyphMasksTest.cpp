#include <gtest/gtest.h>
#include <cairo.h>

#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GlyphMasks.h"

namespace {

// The same drawing on a bitmap's canvas (text from kept glyph masks) and on a canvas over a cairo
// surface of its own (text through cairo).
void DrawSample(TCanvas& c, const TLogFont& font, int32_t step) {
  c.FillRectColor({0, 0, 200, 100}, RGBColor(250, 240, 200));
  c.Font = font;
  c.FontColor = RGBColor(20, 90, 160);
  c.BkMode = bkTransparent;
  c.TextOut(3, 2, u"Wavy ffi AVAV fjord Tj");
  // Advances this tight make glyphs share pixels.
  const WideString tight = u"mmWWgg@@";
  std::vector<int32_t> advances(tight.size(), step);
  c.FontColor = RGBColor(200, 30, 0);
  c.ExtTextOut(4, 30, 0, nullptr, tight, advances.data());
  // A clip region of several rectangles, the run's own clip and a moved origin.
  const int depth = c.SaveState();
  c.SetOrigin(7, 3);
  c.IntersectClipRect({0, 50, 150, 90});
  c.ExcludeClipRect({40, 60, 70, 70});
  const TRect runClip{10, 55, 130, 85};
  c.FontColor = clBlack;
  c.ExtTextOut(0, 52, etoClipped, &runClip, u"Quixotic jumble of glyphs", nullptr);
  c.RestoreState(depth);
}

}  // namespace

// Text drawn from kept masks matches cairo's drawing pixel for pixel: overlapping glyphs, partial
// coverage over colour, clips, sizes and faces one after another, and a doubled device scale.
TEST(GlyphMasks, TextOnBitmapsMatchesCairoPixelForPixel) {
  struct Case {
    const char16_t* face;
    int32_t height;
    bool italic;
    int32_t width;
    int32_t scale;
    int32_t step;
  } cases[] = {
      {u"Liberation Serif", -16, false, 0, 1, 4},  {u"Liberation Sans", -13, true, 0, 1, 3},
      {u"Liberation Serif", -16, false, 0, 2, 5},  {u"DejaVu Sans", -24, false, 0, 1, 9},
      {u"Liberation Mono", -11, true, 9, 1, 2},    {u"Liberation Serif", -17, false, 0, 1, 4},
  };
  const int32_t width = 200, height = 100;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.height) + " scale " + std::to_string(k.scale));
    TLogFont font;
    font.FaceName = k.face;
    font.Height = k.height;
    font.Italic = k.italic;
    font.Width = k.width;
    TBitmap b(width * k.scale, height * k.scale, pf32bit);
    b.SetDeviceScale(k.scale);
    DrawSample(b.Canvas(), font, k.step);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width * k.scale, height * k.scale);
    cairo_surface_set_device_scale(surface, k.scale, k.scale);
    {
      std::unique_ptr<TCanvas> c = TCanvas::CreateForCairoSurface(surface, width, height);
      DrawSample(*c, font, k.step);
    }
    cairo_surface_flush(surface);
    const uint8_t* expected = cairo_image_surface_get_data(surface);
    const int32_t stride = cairo_image_surface_get_stride(surface);
    int32_t differ = 0, ink = 0;
    for (int32_t y = 0; y < height * k.scale; ++y) {
      const uint32_t* got = reinterpret_cast<const uint32_t*>(b.ScanLine(y));
      const uint32_t* want = reinterpret_cast<const uint32_t*>(expected + size_t(y) * stride);
      for (int32_t x = 0; x < width * k.scale; ++x) {
        differ += (got[x] & 0xFFFFFF) != (want[x] & 0xFFFFFF);
        ink += (want[x] & 0xFFFFFF) != 0xFAF0C8;
      }
    }
    cairo_surface_destroy(surface);
    EXPECT_GT(ink, 1000);
    EXPECT_EQ(differ, 0);
  }
}

// Many large sizes keep the masks within the cache's bound (plus the run being drawn).
TEST(GlyphMasks, KeptMasksStayWithinTheirBound) {
  ClearGlyphMasks();
  TBitmap b(400, 300, pf32bit);
  TCanvas& c = b.Canvas();
  c.Font.FaceName = u"DejaVu Serif";
  c.BkMode = bkTransparent;
  for (int32_t em = 60; em <= 250; em += 5) {
    c.Font.Height = -em;
    c.TextOut(0, 0, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_LE(GlyphMaskBytes(), kGlyphMaskBound + (size_t(8) << 20)) << em;
  }
  EXPECT_GT(GlyphMaskBytes(), 0u);
}
