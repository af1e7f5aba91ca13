/*
 * Checks the pixel sizes derived from the screen resolution and the colours derived from a base
 * colour. ComputeToolbarMetrics follows a new resolution at once, whereas the scaled pixel and
 * width tables change only when InitCommandBars runs again. For colours, ToolbarColorsForBase
 * yields a darkness and a background, and SchemeForBackground takes base and background to choose
 * the light or dark set and compute shades. Colour values hold blue in the high byte and red in
 * the low one.
 */
#include <gtest/gtest.h>

#include "controls/SchemeColors.h"
#include "controls/ToolbarMetrics.h"
#include "tests/support/ScopedMetrics.h"

namespace {

// In the expected values a wide button is the image plus two margins, 24 + 2 x 4 = 32, and a
// compact one the image plus the hatch inset, 24 + 6 = 30. Image sizes grow with the resolution:
// 20 x 120 / 96 = 25.
TEST(ToolbarMetrics, TableOverResolutionsSizesAndSpacings) {
  struct Case {
    int ppi, size;
    bool compact;
    TToolbarMetrics want;  // S, E, M, W, I, hatch
  } cases[] = {
      {96, 0, false, {20, 28, 4, 10, 7, 6}},   {96, 0, true, {20, 26, 2, 9, 7, 6}},
      {96, 1, false, {24, 32, 4, 13, 9, 6}},   {96, 1, true, {24, 30, 2, 11, 9, 6}},
      {96, 2, false, {28, 36, 4, 15, 10, 6}},  {96, 2, true, {28, 34, 2, 12, 10, 6}},
      {120, 0, false, {25, 35, 5, 13, 9, 7}},  {120, 0, true, {25, 32, 2, 11, 9, 7}},
      {120, 1, false, {30, 40, 5, 16, 11, 7}}, {120, 1, true, {30, 37, 2, 13, 11, 7}},
      {120, 2, false, {35, 45, 5, 18, 13, 7}}, {120, 2, true, {35, 42, 2, 16, 13, 7}},
      {144, 0, false, {30, 42, 6, 16, 11, 9}}, {144, 0, true, {30, 39, 3, 13, 11, 9}},
      {144, 1, false, {36, 48, 6, 19, 13, 9}}, {144, 1, true, {36, 45, 3, 16, 13, 9}},
      {144, 2, false, {42, 54, 6, 22, 15, 9}}, {144, 2, true, {42, 51, 3, 19, 15, 9}},
  };
  TScopedMetrics metrics;
  for (const Case& c : cases) {
    metrics.SetResolution(c.ppi);
    TToolbarMetrics m = ComputeToolbarMetrics(c.size, c.compact);
    SCOPED_TRACE(testing::Message() << c.ppi << " dpi, size " << c.size << (c.compact ? " compact" : ""));
    EXPECT_EQ(m.ImageSize, c.want.ImageSize);
    EXPECT_EQ(m.ButtonExtent, c.want.ButtonExtent);
    EXPECT_EQ(m.Margin, c.want.Margin);
    EXPECT_EQ(m.SeparatorWidth, c.want.SeparatorWidth);
    EXPECT_EQ(m.SeparatorImage, c.want.SeparatorImage);
    EXPECT_EQ(m.HatchInset, c.want.HatchInset);
  }
}

TEST(ToolbarMetrics, ScaledPixelTableAndWidthTablesFollowTheResolution) {
  TScopedMetrics metrics;
  struct Case {
    int ppi;
    // Entry i stands for i + 1 pixels at 96 per inch, scaled and rounded down. At 120, entry 2 is
    // 3 x 1.25 = 3.75, giving 3, and entry 31 is 32 x 1.25 = 40.
    int pixels[4];  // entries 0, 1, 2, 31
    int one, oneAndHalf, half;
    int fileNormalCompact, sideLargeWide, fontSmallCompact;
  } cases[] = {
      {96, {1, 2, 3, 32}, 1, 2, 0, 134, 181, 75},
      {120, {1, 2, 3, 40}, 1, 2, 0, 167, 226, 93},
      {144, {1, 3, 4, 48}, 1, 2, 0, 201, 271, 112},
      {192, {2, 4, 6, 64}, 2, 3, 1, 268, 362, 150},
  };
  for (const Case& c : cases) {
    metrics.SetResolution(c.ppi);
    // Needed after each change of resolution, or the tables would keep the sizes of the previous
    // case.
    InitCommandBars();
    SCOPED_TRACE(c.ppi);
    EXPECT_EQ(ScaledPixels(0), c.pixels[0]);
    EXPECT_EQ(ScaledPixels(1), c.pixels[1]);
    EXPECT_EQ(ScaledPixels(2), c.pixels[2]);
    EXPECT_EQ(ScaledPixels(31), c.pixels[3]);
    EXPECT_EQ(PixelUnits().One, c.one);
    EXPECT_EQ(PixelUnits().OneAndHalf, c.oneAndHalf);
    EXPECT_EQ(PixelUnits().Half, c.half);
    // The indexes are toolbar, button size and compact spacing (0 wide, 1 compact). The 134 pixels
    // become 167 at 120 per inch, since 167.5 is rounded down.
    EXPECT_EQ(DefaultToolbarWidths()[0][1][1], c.fileNormalCompact);
    EXPECT_EQ(DefaultSideBandWidths()[2][0], c.sideLargeWide);
    EXPECT_EQ(DefaultComboWidths()[ComboTableIndex(212100)][0][1], c.fontSmallCompact);
  }
  // Scaling again starts from the 96-pixel values, not from the scaled ones.
  metrics.SetResolution(96);
  InitCommandBars();
  EXPECT_EQ(DefaultToolbarWidths()[0][1][1], 134);
  EXPECT_EQ(ScaledPixels(31), 32);
}

// The expected darkness fits 100 minus the brightness in percent, rounded down: 32 of 255 is 12 %,
// so 0x202020 gives 88. The background mixes each channel with white, and the darker the base, the
// more of its own colour remains.
TEST(SchemeColors, DarknessAndBackgroundFromTheBase) {
  struct Case {
    TColor base;
    int darkness;
    TColor background;
  } cases[] = {
      {0xFFFFFF, 0, 0xFFFFFF},
      {0x000000, 100, 0x000000},
      {0x808080, 50, 0xBFBFBF},      // (128 x 50 + 50 x 255) / 100 = 191
      {0x0000FF, 67, 0x5454FF},      // red 255; green and blue (0 + 33 x 255) / 100 = 84
      {0x202020, 88, 0x3A3A3A},      // (32 x 88 + 12 x 255) / 100 = 58
      {0xF0E0D0, 13, 0xFDFAF8},      // blue 240, green 224, red 208 each moved towards white by 87 %
  };
  for (const Case& c : cases) {
    TToolbarColors t = ToolbarColorsForBase(c.base);
    EXPECT_EQ(t.Darkness, c.darkness) << std::hex << c.base;
    EXPECT_EQ(t.Background, c.background) << std::hex << c.base;
  }
}

TEST(SchemeColors, DarkBaseSwitchesEverySchemeColour) {
  // 0x51 is 81 and 0x50 is 80: a base is dark when no channel exceeds 80. These neighbours pin the
  // limit from both sides.
  const TSchemeColors light = SchemeForBackground(0x515151, ToolbarColorsForBase(0x515151).Background);
  const TSchemeColors dark = SchemeForBackground(0x505050, ToolbarColorsForBase(0x505050).Background);
  EXPECT_FALSE(light.Dark);
  EXPECT_TRUE(dark.Dark);
  // The base alone decides; the black background passed here does not make the scheme dark.
  EXPECT_FALSE(SchemeForBackground(0x5000FF, 0).Dark);  // one channel above 80
  struct Role {
    // A pointer to member lets one loop read the same field from both schemes.
    TColor TSchemeColors::*field;
    TColor light, dark;
  } roles[] = {
      {&TSchemeColors::Text, 0x000000, 0xF0F0F0},       {&TSchemeColors::GrayText, 0x808080, 0xC0C0C0},
      {&TSchemeColors::Window, 0xFFFFFF, 0x000000},     {&TSchemeColors::Selection, 0xFF902A, 0xF7DFC8},
      {&TSchemeColors::BlueAccent, 0xFF0000, 0xFFC0A0}, {&TSchemeColors::RedAccent, 0x0000FF, 0xD0D0FF},
      {&TSchemeColors::GrayLine, 0x808080, 0xC0C0C0},   {&TSchemeColors::Border, 0x808080, 0xC0C0C0},
      {&TSchemeColors::RedMark, 0x0000FF, 0x8080FF},    {&TSchemeColors::DarkRedMark, 0x0000E0, 0xB0B0FF},
      {&TSchemeColors::HoverFrame, 0xFF8080, 0xFFD0D0},
  };
  for (const Role& r : roles) {
    EXPECT_EQ(light.*r.field, r.light);
    EXPECT_EQ(dark.*r.field, r.dark);
  }
}

// In the worked numbers below, d is the sum over the three channels of colour minus panel shade.
// The step t is (765 - |d|) / 30 with the sign of d, where 765 is 3 x 255, and is added to each
// channel. Colours close to the shade are thus pushed away furthest: the light line moves by 25,
// the black text by only 7 before clamping.
TEST(SchemeColors, PanelShadeAndContrastColours) {
  // Light: background 0xC8C8C8 -> shade 180 per channel. Text black: d = -540, t = -(225) / 30 = -7,
  // black stays black (clamped); line 0xB8 = 184: d = 12, t = 753 / 30 = 25 -> 209.
  TSchemeColors light = SchemeForBackground(0xC8C8C8, 0xC8C8C8);
  EXPECT_EQ(light.PanelShade, 0xB4B4B4u);
  EXPECT_EQ(light.ContrastText, 0x000000u);
  EXPECT_EQ(light.ContrastLine, 0xD1D1D1u);
  // Dark: background 0x202020 (32) -> 32 + min(48, 38) = 70. Text 240: d = 510, t = 255 / 30 = 8 -> 248;
  // line 0xA0 = 160: d = 270, t = 495 / 30 = 16 -> 176.
  TSchemeColors dark = SchemeForBackground(0x202020, 0x202020);
  // The second limit is six fifths of the background: 32 x 6 / 5 = 38, which is below 48 and so is
  // the amount added.
  EXPECT_EQ(dark.PanelShade, 0x464646u);
  EXPECT_EQ(dark.ContrastText, 0xF8F8F8u);
  EXPECT_EQ(dark.ContrastLine, 0xB0B0B0u);
  // A bright background: 250 + min(48, 300) clamps at 255.
  EXPECT_EQ(SchemeForBackground(0x000000, 0xFAFAFA).PanelShade, 0xFFFFFFu);
}

// A dark base is replaced by the background computed from it, 32 becoming 58 per channel; other
// colours pass through. In 0x515050 the blue channel of 81 is enough to count as not dark.
TEST(SchemeColors, BackgroundForBase) {
  struct Case {
    TColor in, out;
  } cases[] = {
      {0x202020, 0x3A3A3A},  // dark: the background it would give
      {0x000000, 0x000000},
      {0x505050, ToolbarColorsForBase(0x505050).Background},
      {0x515050, 0x515050},  // not dark: unchanged
      {0xFFFFFF, 0xFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(BackgroundForBase(c.in), c.out) << std::hex << c.in;
}

}  // namespace
