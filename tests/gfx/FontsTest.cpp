#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/gfx/Fonts.h"
#include "tests/gfx/GfxTestSupport.h"

namespace {

std::shared_ptr<TFontHandle> Font(const WideString& face, int32_t height, int32_t weight = 400) {
  TLogFont log;
  log.FaceName = face;
  log.Height = height;
  log.Weight = weight;
  return GetFont(log);
}

// Advances (font units) that hb-shape gives for a text with its default features.
std::vector<int> HbShapeAdvances(const std::string& fontFile, const std::string& text) {
  std::string out = RunCommand("hb-shape --no-glyph-names --no-clusters --font-file='" + fontFile + "' '" + text + "'");
  std::vector<int> advances;
  size_t pos = 0;
  while ((pos = out.find('+', pos)) != std::string::npos) advances.push_back(std::atoi(out.c_str() + ++pos));
  return advances;
}

class FontsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FT_Init_FreeType(&library_); }
  static void TearDownTestSuite() { FT_Done_FreeType(library_); }
  static FT_Library library_;
};
FT_Library FontsTest::library_ = nullptr;

const char16_t* const kFaces[] = {u"Liberation Serif", u"DejaVu Sans"};

}  // namespace

TEST_F(FontsTest, AdvancesAndMetricsAgreeWithFreeType) {
  const std::u16string sample = u"AVWayfij.,Tg QZ%&@\u00e9\u00df\u0142\u00c5";
  for (const char16_t* faceName : kFaces) {
    for (int ppem : {9, 13, 16, 37, 96}) {
      auto font = Font(faceName, -ppem);
      SCOPED_TRACE(font->FilePath() + " " + std::to_string(ppem));
      EXPECT_EQ(font->FamilyName(), faceName);
      FT_Face face;
      ASSERT_EQ(FT_New_Face(library_, font->FilePath().c_str(), 0, &face), 0);
      FT_Set_Pixel_Sizes(face, 0, ppem);
      for (char16_t ch : sample) {
        ASSERT_EQ(FT_Load_Char(face, ch, FT_LOAD_NO_HINTING), 0);
        int expected = static_cast<int>(std::floor(face->glyph->linearHoriAdvance / 65536.0 + 0.5));
        EXPECT_EQ(font->CharWidth(ch), expected) << char(ch);
        TABCWidth abc = font->CharABC(ch);
        EXPECT_EQ(abc.A + abc.B + abc.C, font->CharWidth(ch));
      }
      const TTextMetrics& tm = font->TextMetrics();
      const TOutlineMetrics& om = font->OutlineMetrics();
      double scale = double(ppem) / face->units_per_EM;
      EXPECT_EQ(tm.Height, tm.Ascent + tm.Descent);
      EXPECT_EQ(tm.InternalLeading, tm.Height - ppem);
      EXPECT_EQ(om.Ascent, std::lround(face->ascender * scale));
      EXPECT_EQ(om.Descent, std::lround(-face->descender * scale));
      EXPECT_EQ(om.UnderscorePosition, std::lround(face->underline_position * scale));
      EXPECT_EQ(om.EmSquare, face->units_per_EM);
      FT_Done_Face(face);
    }
  }
}

TEST_F(FontsTest, AdvancesWithKerningMatchHbShape) {
  const std::string text = "AVATAR Tower, Wavy LTA Yo Te. PA";
  for (const char16_t* faceName : kFaces) {
    // At an em of the font's own units every advance is exact.
    auto probe = Font(faceName, -16);
    auto font = Font(faceName, -probe->OutlineMetrics().EmSquare);
    SCOPED_TRACE(font->FilePath());
    std::vector<int> shaped = HbShapeAdvances(font->FilePath(), text);
    ASSERT_EQ(shaped.size(), text.size());
    int kerned = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      int k = i + 1 < text.size() ? font->Kerning(uint8_t(text[i]), uint8_t(text[i + 1])) : 0;
      kerned += k != 0;
      EXPECT_EQ(font->CharWidth(uint8_t(text[i])) + k, shaped[i]) << "at " << i << " '" << text[i] << "'";
    }
    EXPECT_GT(kerned, 3);
  }
}

TEST_F(FontsTest, KerningPairsAreSortedScaledAndStable) {
  auto font = Font(u"Liberation Serif", -16);
  const auto& pairs = font->KerningPairs();
  ASSERT_FALSE(pairs.empty());
  EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end(), [](const TKerningPair& a, const TKerningPair& b) {
    return a.First != b.First ? a.First < b.First : a.Second < b.Second;
  }));
  for (const auto& p : pairs) EXPECT_NE(p.Amount, 0);
  EXPECT_LT(font->Kerning('A', 'V'), 0);
  EXPECT_EQ(font->Kerning('x', 'x'), 0);
  // The same font and height always give the same integers, also after the cache is dropped.
  std::vector<int32_t> widths;
  for (char16_t c = 32; c < 127; ++c) widths.push_back(font->CharWidth(c));
  std::vector<TKerningPair> copy = pairs;
  ClearFontCache();
  auto again = Font(u"Liberation Serif", -16);
  for (char16_t c = 32; c < 127; ++c) EXPECT_EQ(again->CharWidth(c), widths[c - 32]);
  EXPECT_EQ(again->KerningPairs(), copy);
  EXPECT_EQ(Font(u"Liberation Serif", -16).get(), again.get());
}

TEST_F(FontsTest, DocumentFacesMapToMetricCompatibleFamilies) {
  struct Case {
    const char16_t* face;
    const char16_t* family;
  } cases[] = {{u"Times New Roman", u"Liberation Serif"},
               {u"Arial", u"Liberation Sans"},
               {u"Courier New", u"Liberation Mono"},
               {u"Calibri", u"Carlito"},
               {u"Cambria", u"Caladea"},
               {u"times new roman", u"Liberation Serif"}};
  for (const auto& c : cases) EXPECT_EQ(ResolveFontFamily(c.face), c.family);
  // A missing face resolves to one stable substitute.
  WideString missing = ResolveFontFamily(u"No Such Face Anywhere");
  EXPECT_FALSE(missing.empty());
  EXPECT_EQ(ResolveFontFamily(u"No Such Face Anywhere"), missing);
  auto infos = EnumScalableFamilies();
  auto mono =
      std::find_if(infos.begin(), infos.end(), [](const TFontFamilyInfo& i) { return i.Name == u"Liberation Mono"; });
  ASSERT_NE(mono, infos.end());
  EXPECT_TRUE(mono->FixedPitch);
  EXPECT_EQ(mono->CharSet, ANSI_CHARSET);
  auto families = ListScalableFamilies();
  for (const char16_t* f : {u"Liberation Serif", u"Carlito", u"DejaVu Sans"})
    EXPECT_TRUE(std::binary_search(families.begin(), families.end(), WideString(f))) << std::string(f, f + 3);
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
}

TEST_F(FontsTest, StylesHeightsBoxesAndTables) {
  auto bold = Font(u"Arial", -20, 700);
  EXPECT_NE(bold->FilePath().find("Bold"), std::string::npos);
  EXPECT_EQ(bold->TextMetrics().Weight, 700);
  TLogFont italic;
  italic.FaceName = u"Times New Roman";
  italic.Height = -20;
  italic.Italic = true;
  EXPECT_TRUE(GetFont(italic)->TextMetrics().Italic);
  // A positive height is the cell height.
  auto cell = Font(u"Liberation Sans", 20);
  EXPECT_NEAR(cell->TextMetrics().Height, 20, 1);
  EXPECT_LT(cell->EmPixels(), 20);

  // A logical width stretches advances and keeps heights.
  TLogFont wide;
  wide.FaceName = u"Liberation Serif";
  wide.Height = -100;
  auto natural = GetFont(wide);
  wide.Width = natural->TextMetrics().AveCharWidth * 2;
  auto stretched = GetFont(wide);
  EXPECT_NEAR(stretched->CharWidth('M'), 2 * natural->CharWidth('M'), 2);
  EXPECT_EQ(stretched->TextMetrics().Height, natural->TextMetrics().Height);
  EXPECT_NEAR(stretched->TextMetrics().AveCharWidth, wide.Width, 1);

  auto font = Font(u"Liberation Serif", -100);
  TGlyphMetrics h = font->GlyphBox('H');
  EXPECT_NEAR(h.BlackBoxY, font->OutlineMetrics().CapHeight, 1);
  EXPECT_EQ(h.Origin.y, h.BlackBoxY);  // sits on the baseline
  EXPECT_GT(h.BlackBoxX, 0);
  TGlyphMetrics space = font->GlyphBox(' ');
  EXPECT_EQ(space.BlackBoxX, 0);
  EXPECT_EQ(space.CellIncX, font->CharWidth(' '));
  TPoint extent = font->TextExtent(u"Hello");
  EXPECT_EQ(extent.x, font->CharWidth('H') + font->CharWidth('e') + 2 * font->CharWidth('l') + font->CharWidth('o'));
  EXPECT_EQ(extent.y, font->TextMetrics().Height);

  std::vector<uint8_t> cmap = font->FontTable(FontTag('c', 'm', 'a', 'p'));
  ASSERT_GT(cmap.size(), 4u);
  EXPECT_EQ(cmap[0], 0);
  EXPECT_EQ(cmap[1], 0);
  EXPECT_EQ(font->FontTable(0).size(), ReadBytes(font->FilePath()).size());
  EXPECT_TRUE(font->FontTable(FontTag('z', 'z', 'z', 'z')).empty());
  EXPECT_TRUE(font->HasGlyph('A'));
  EXPECT_FALSE(font->HasGlyph(0x10FFFD));
}
