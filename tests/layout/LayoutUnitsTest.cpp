// Scaling between model, layout and screen units, the layout format state and the font that
// measures a format.
#include <gtest/gtest.h>

#include "document/Document.h"
#include "document/Fonts.h"
#include "layout/LayoutUnits.h"
#include "tests/layout/LayoutTestSupport.h"

TEST(LayoutUnits, ScalingTable) {
  TDoc doc(false);
  doc.Zoom = doc.Zoom2 = 150;
  doc.ScreenMeasuring = 1;
  struct Case {
    const char* name;
    int32_t got, want;
  } cases[] = {
      {"DocScaleX(-3) at 150 %", DocScaleX(-3, &doc), -5},
      {"DocScaleX(3) at 150 %", DocScaleX(3, &doc), 5},
      {"DocScaleY(-3) at 150 %", DocScaleY(-3, &doc), -5},
      {"DocUnscaleX(5) at 150 %", DocUnscaleX(5, &doc), 3},
      {"DocScaleX(-1) without a document", DocScaleX(-1, nullptr), -16},
      {"DocUnscaleX(25) without a document", DocUnscaleX(25, nullptr), 2},
      {"DocUnscaleY(-25) without a document", DocUnscaleY(-25, nullptr), -2},
      {"Div16Rounded(24)", Div16Rounded(24), 2},
      {"Div16Rounded(23)", Div16Rounded(23), 1},
      {"Div16Rounded(-24)", Div16Rounded(-24), -2},
      {"Layout96::PixelsToTwips(7)", Layout96::PixelsToTwips(7), 105},
      {"Layout96::TwipsToPixels(-23)", Layout96::TwipsToPixels(-23), -2},
      {"Layout96::HalfPointsToFontHeight(384)", Layout96::HalfPointsToFontHeight(384), -256},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  // With screen measuring off the document scales by 16 as no document does.
  doc.ScreenMeasuring = 0;
  EXPECT_EQ(DocScaleX(-3, &doc), -48);
}

TEST(LayoutUnits, ScalingIsOdd) {
  TDoc doc(false);
  doc.ScreenMeasuring = 1;
  for (int32_t zoom : {33, 75, 100, 150, 217}) {
    doc.Zoom = doc.Zoom2 = zoom;
    for (int32_t v = 0; v < 2000; v += 7)
      for (const TDoc* d : {static_cast<const TDoc*>(&doc), static_cast<const TDoc*>(nullptr)}) {
        EXPECT_EQ(DocScaleX(-v, d), -DocScaleX(v, d));
        EXPECT_EQ(DocUnscaleX(-v, d), -DocUnscaleX(v, d));
        EXPECT_EQ(DocScaleY(-v, d), -DocScaleY(v, d));
        EXPECT_EQ(DocUnscaleY(-v, d), -DocUnscaleY(v, d));
        EXPECT_EQ(Div16Rounded(-v), -Div16Rounded(v));
      }
  }
}

TEST(LayoutUnits, LoadLayoutFormatUnscalesSizeAndKerning) {
  TCharFormat f = DefaultCharFormat;
  f.Size = 383;
  f.Kerning = 0;
  TCharFormat out;
  TDoc::LoadLayoutFormat(InternCharFormat(f), out);
  EXPECT_EQ(out.Size, 24);
  EXPECT_EQ(out.Kerning, 0);
  f.Kerning = 40;
  TDoc::LoadLayoutFormat(InternCharFormat(f), out);
  EXPECT_EQ(out.Kerning, 3);  // 2.5 away from zero
  f.Kerning = -40;            // a negative threshold is kept as it is
  TDoc::LoadLayoutFormat(InternCharFormat(f), out);
  EXPECT_EQ(out.Kerning, -40);
}

// Small capitals measure at 80 % of the size, raised or lowered text at 65 %, both at 52 %; the
// ascent recorded is that of the font before the reduction for the raise.
TEST(LayoutUnits, SelectFormatFontSizes) {
  TCharFormat f = DefaultCharFormat;
  f.Font = FontHandle(LayoutTestFont());
  f.Size = 24 * 16;
  f.Kerning = 0;
  struct Case {
    int32_t smallCaps, vertPos;
    int32_t height;  // of the font that measures
    int32_t ascent;  // recorded
  } cases[] = {
      {0, 0, -256, 216},
      {1, 0, -205, 173},  // 307 half-points (80 %)
      {0, 1, -167, 216},  // 250 (65 %)
      {1, 2, -133, 173},  // 200 (52 %)
  };
  for (const Case& c : cases) {
    f.SmallCaps = c.smallCaps;
    f.VertPos = c.vertPos;
    SelectFormatFont(nullptr, f, sfKerning | sfRaised | sfSmallCaps);
    EXPECT_EQ(MeasuringFont()->Log.Height, c.height) << c.smallCaps << " " << c.vertPos;
    EXPECT_EQ(SelectedFontAscent(), c.ascent) << c.smallCaps << " " << c.vertPos;
  }
}

TEST(LayoutUnits, KerningOnlyAboveAPositiveThreshold) {
  TCharFormat f = DefaultCharFormat;
  f.Font = FontHandle(LayoutTestFont());
  f.Size = 24 * 16;
  f.SmallCaps = f.VertPos = 0;
  for (int32_t threshold : {0, -16, 24 * 16 + 16}) {
    f.Kerning = threshold;
    SelectFormatFont(nullptr, f, sfKerning);
    EXPECT_EQ(ActiveKerningPairs(), nullptr) << threshold;
  }
  f.Kerning = 16;
  SelectFormatFont(nullptr, f, sfKerning);
  ASSERT_NE(ActiveKerningPairs(), nullptr);
  EXPECT_EQ(ActiveKerningPairs()->GetKerning(u'A', u'V'), -32);
  EXPECT_EQ(ActiveKerningPairs()->GetKerning(u'T', u'o'), -16);
  SelectFormatFont(nullptr, f, 0);  // kerning not asked for
  EXPECT_EQ(ActiveKerningPairs(), nullptr);
}
