/*
 * Checks font handles from GetFont against independent readings of the same font files: FreeType
 * for plain advances and metrics, hb-shape for advances with kerning. Further tests pin the font
 * cache, the mapping of document faces to installed families, and the recoding of symbol
 * characters to Unicode. A test that needs a second opinion opens the file named by the handle's
 * FilePath, so both sides measure the same outlines. The fixture holds one FreeType library for
 * the whole suite. The expected values depend on the installed fonts, and two tests also run
 * hb-shape or a Python with fontTools.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/gfx/Fonts.h"
#include "platform/rtl/Strings.h"
#include "tests/gfx/GfxTestSupport.h"

namespace {

// A negative height asks for an em of that many pixels, a positive one for a cell of that height.
// Tests that need a known scale therefore pass a negative height.
std::shared_ptr<TFontHandle> Font(const WideString& face, int32_t height, int32_t weight = 400) {
  TLogFont log;
  log.FaceName = face;
  log.Height = height;
  log.Weight = weight;
  return GetFont(log);
}

// Advances (font units) that hb-shape gives for a text with its default features.
std::vector<int> HbShapeAdvances(const std::string& fontFile, const std::string& text) {
  // Without glyph names and clusters each glyph prints like 36+1479, so the number after a plus
  // sign is its advance. The search steps past each plus before it goes on, and atoi stops at the
  // first character that is not a digit. The text goes to the shell in single quotes and must
  // contain none.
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
    // Small and odd sizes put many advances between whole pixels, where a different rounding rule
    // would show.
    for (int ppem : {9, 13, 16, 37, 96}) {
      auto font = Font(faceName, -ppem);
      SCOPED_TRACE(font->FilePath() + " " + std::to_string(ppem));
      EXPECT_EQ(font->FamilyName(), faceName);
      FT_Face face;
      ASSERT_EQ(FT_New_Face(library_, font->FilePath().c_str(), 0, &face), 0);
      // A width of 0 makes FreeType use the height for both directions.
      FT_Set_Pixel_Sizes(face, 0, ppem);
      for (char16_t ch : sample) {
        ASSERT_EQ(FT_Load_Char(face, ch, FT_LOAD_NO_HINTING), 0);
        // linearHoriAdvance is the unhinted advance in 16.16 fixed point pixels. Halves round up:
        // 1024 units of a 2048 em at 13 ppem are 6.5 pixels, which gives 7.
        int expected = static_cast<int>(std::floor(face->glyph->linearHoriAdvance / 65536.0 + 0.5));
        EXPECT_EQ(font->CharWidth(ch), expected) << char(ch);
        TABCWidth abc = font->CharABC(ch);
        // A and C may be negative where a glyph overhangs its cell, but the rounded parts must
        // still add up to the whole advance.
        EXPECT_EQ(abc.A + abc.B + abc.C, font->CharWidth(ch));
      }
      const TTextMetrics& tm = font->TextMetrics();
      const TOutlineMetrics& om = font->OutlineMetrics();
      // Pixels per font unit, to bring FreeType's unscaled face values to the size of the handle.
      double scale = double(ppem) / face->units_per_EM;
      EXPECT_EQ(tm.Height, tm.Ascent + tm.Descent);
      EXPECT_EQ(tm.InternalLeading, tm.Height - ppem);
      EXPECT_EQ(om.Ascent, std::lround(face->ascender * scale));
      // FreeType gives the descender as a negative number below the baseline, while the outline
      // metrics hold it as a positive depth.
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
    // With an em of 2048 units this asks for height -2048, so one pixel is one font unit and the
    // widths compare directly with the numbers of hb-shape.
    auto font = Font(faceName, -probe->OutlineMetrics().EmSquare);
    SCOPED_TRACE(font->FilePath());
    std::vector<int> shaped = HbShapeAdvances(font->FilePath(), text);
    // The loop below indexes shaped by character, which needs one glyph per character. A ligature,
    // or no output from hb-shape, stops the test here.
    ASSERT_EQ(shaped.size(), text.size());
    int kerned = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      // The kerning of a pair is part of the advance of its left glyph, so the last character has
      // none.
      int k = i + 1 < text.size() ? font->Kerning(uint8_t(text[i]), uint8_t(text[i + 1])) : 0;
      kerned += k != 0;
      EXPECT_EQ(font->CharWidth(uint8_t(text[i])) + k, shaped[i]) << "at " << i << " '" << text[i] << "'";
    }
    // Makes sure that the text really kerns in this face; without kerned pairs the comparison
    // above would say nothing about Kerning.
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
  // Pairs whose amount is zero at this size must be left out of the list.
  for (const auto& p : pairs) EXPECT_NE(p.Amount, 0);
  EXPECT_LT(font->Kerning('A', 'V'), 0);
  EXPECT_EQ(font->Kerning('x', 'x'), 0);
  // The same font and height always give the same integers, also after the cache is dropped.
  std::vector<int32_t> widths;
  for (char16_t c = 32; c < 127; ++c) widths.push_back(font->CharWidth(c));
  // Copied by value, so that the comparison after ClearFontCache does not depend on the old
  // handle.
  std::vector<TKerningPair> copy = pairs;
  ClearFontCache();
  auto again = Font(u"Liberation Serif", -16);
  for (char16_t c = 32; c < 127; ++c) EXPECT_EQ(again->CharWidth(c), widths[c - 32]);
  EXPECT_EQ(again->KerningPairs(), copy);
  // Equal requests must share one handle, hence the comparison of pointers and not of contents.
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
  // The last case repeats the first in lower case, because face names match without regard to
  // case.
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
  // The binary searches below are valid only on a sorted list, which the last check of this test
  // confirms.
  auto families = ListScalableFamilies();
  for (const char16_t* f : {u"Liberation Serif", u"Carlito", u"DejaVu Sans"})
    EXPECT_TRUE(std::binary_search(families.begin(), families.end(), WideString(f))) << std::string(f, f + 3);
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
}

TEST_F(FontsTest, StylesHeightsBoxesAndTables) {
  auto bold = Font(u"Arial", -20, 700);
  // Weight 700 must pick the bold file of the family that stands in for Arial, not the regular
  // one.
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
  // The cell also contains the internal leading, so the em is smaller than the 20 pixels asked
  // for.
  EXPECT_LT(cell->EmPixels(), 20);

  // A logical width stretches advances and keeps heights.
  TLogFont wide;
  wide.FaceName = u"Liberation Serif";
  wide.Height = -100;
  auto natural = GetFont(wide);
  // Width is the wanted average character width in pixels. Twice the natural average must double
  // the advances, within the rounding that the checks below allow.
  wide.Width = natural->TextMetrics().AveCharWidth * 2;
  auto stretched = GetFont(wide);
  EXPECT_NEAR(stretched->CharWidth('M'), 2 * natural->CharWidth('M'), 2);
  EXPECT_EQ(stretched->TextMetrics().Height, natural->TextMetrics().Height);
  EXPECT_NEAR(stretched->TextMetrics().AveCharWidth, wide.Width, 1);

  auto font = Font(u"Liberation Serif", -100);
  TGlyphMetrics h = font->GlyphBox('H');
  // H is flat at the top and the bottom, so its ink height is the cap height without overshoot.
  EXPECT_NEAR(h.BlackBoxY, font->OutlineMetrics().CapHeight, 1);
  EXPECT_EQ(h.Origin.y, h.BlackBoxY);  // sits on the baseline
  EXPECT_GT(h.BlackBoxX, 0);
  TGlyphMetrics space = font->GlyphBox(' ');
  // A space has no ink but still moves the pen.
  EXPECT_EQ(space.BlackBoxX, 0);
  EXPECT_EQ(space.CellIncX, font->CharWidth(' '));
  TPoint extent = font->TextExtent(u"Hello");
  // The extent is the plain sum of the advances, with no kerning term.
  EXPECT_EQ(extent.x, font->CharWidth('H') + font->CharWidth('e') + 2 * font->CharWidth('l') + font->CharWidth('o'));
  EXPECT_EQ(extent.y, font->TextMetrics().Height);

  std::vector<uint8_t> cmap = font->FontTable(FontTag('c', 'm', 'a', 'p'));
  ASSERT_GT(cmap.size(), 4u);
  // The table starts with its version, a big-endian 16-bit zero.
  EXPECT_EQ(cmap[0], 0);
  EXPECT_EQ(cmap[1], 0);
  // Tag 0 asks for the whole font file, and a tag that the font lacks gives an empty result.
  EXPECT_EQ(font->FontTable(0).size(), ReadBytes(font->FilePath()).size());
  EXPECT_TRUE(font->FontTable(FontTag('z', 'z', 'z', 'z')).empty());
  EXPECT_TRUE(font->HasGlyph('A'));
  // The last private use character of Unicode, which a text font is not expected to have.
  EXPECT_FALSE(font->HasGlyph(0x10FFFD));
}

// Faces of the symbol code page that no installed font with a symbol map stands in for show their
// characters as the Unicode characters they stand for, through OpenSymbol or DejaVu Sans, and
// measure as they draw.
TEST_F(FontsTest, SymbolFacesWithoutTheirFontShowUnicodeCharacters) {
  struct Case {
    const char16_t* face;
    uint32_t ch;
    uint32_t shown;  // ch itself: not recoded
  } cases[] = {
      {u"Symbol", 0xF0B7, 0x2022},      {u"Symbol", 0xB7, 0x2022},         {u"Symbol", 'a', 0x3B1},
      {u"Symbol", 0xF0E5, 0x2211},      {u"symbol", 0xF0A8, 0x2666},       {u"Wingdings", 0xF0A7, 0x25AA},
      {u"Wingdings", 0xF0D8, 0x27A2},   {u"Wingdings", 0xF0FC, 0x2714},    {u"Wingdings", 0xF076, 0x2756},
      {u"Wingdings", 0x6E, 0x25FC},     {u"Wingdings", 0xF0E0, 0x2192},    {u"Wingdings", 0xF0A8, 0x25FB},
      {u"Wingdings 2", 0xF098, 0x25CF}, {u"Wingdings 3", 0xF070, 0x25B2},  {u"Webdings", 0xF061, 0x2714},
      {u"OpenSymbol", 0xF0B7, 0x2022},  {u"OpenSymbol", 'A', 'A'},         {u"Wingdings", 0x2022, 0x2022},
      {u"Symbol", 0xF080, 0xF080},   {u"Liberation Sans", 0xF0B7, 0xF0B7}, {u"Liberation Sans", 0xB7, 0xB7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.face) + " " + std::to_string(c.ch));
    auto font = Font(c.face, -32);
    EXPECT_EQ(font->ShownChar(c.ch), c.shown);
    // Recodes tells about the face, not the character: it holds for Wingdings even with 0x2022,
    // which is shown unchanged.
    EXPECT_EQ(font->Recodes(), WideString(c.face) != u"Liberation Sans");
    std::shared_ptr<TFontHandle> forText = RecodedSymbolFace(c.face);
    EXPECT_EQ(forText != nullptr, font->Recodes());
    if (c.shown == c.ch) {
      EXPECT_EQ(font->ShownFamily(c.ch), font->FamilyName());
      continue;
    }
    ASSERT_NE(forText, nullptr);
    EXPECT_EQ(forText->ShownChar(c.ch), c.shown);
    // Drawn through a face that has the character, at the same em; measuring, boxes and glyph
    // questions give what that face gives, so line breaks match what is drawn.
    const WideString family = font->ShownFamily(c.ch);
    EXPECT_TRUE(family == u"OpenSymbol" || family == u"DejaVu Sans") << WideToUtf8(family);
    auto showing = Font(family, -32);
    EXPECT_TRUE(font->HasGlyph(c.ch));
    EXPECT_EQ(font->CharWidth(c.ch), showing->CharWidth(c.shown));
    EXPECT_GT(font->CharWidth(c.ch), 0);
    // A and B must equal those of the showing face; C is covered by the sum, which must give the
    // advance.
    const TABCWidth abc = font->CharABC(c.ch), own = showing->CharABC(c.shown);
    EXPECT_EQ(abc.A, own.A);
    EXPECT_EQ(abc.B, own.B);
    EXPECT_EQ(abc.A + abc.B + abc.C, font->CharWidth(c.ch));
    const TGlyphMetrics box = font->GlyphBox(c.ch), ownBox = showing->GlyphBox(c.shown);
    EXPECT_EQ(box.BlackBoxX, ownBox.BlackBoxX);
    EXPECT_EQ(box.BlackBoxY, ownBox.BlackBoxY);
    EXPECT_EQ(box.CellIncX, font->CharWidth(c.ch));
    uint32_t glyph = 0;
    // ShownFace returns the face to draw from and writes the glyph index for that face into its
    // second argument.
    EXPECT_EQ(font->ShownFace(c.ch, glyph), showing->Face());
    EXPECT_EQ(glyph, showing->GlyphIndex(c.shown));
  }
  // A recoded character is measured at the font's size, also when the height is the cell's.
  auto small = Font(u"Symbol", -10), large = Font(u"Symbol", -100);
  // Rounding can put the small width off by half a pixel, which the factor of ten turns into five,
  // so the tolerance is wide.
  EXPECT_NEAR(large->CharWidth(0xF0B7), 10 * small->CharWidth(0xF0B7), 10);
  auto cell = Font(u"Wingdings", 40);
  // The height of 40 is a cell height, so the comparison font is asked for by the em that results
  // from it. Rounding that em to whole pixels may shift the advance by one.
  auto atEm = Font(cell->ShownFamily(0xF0A7), -static_cast<int32_t>(std::lround(cell->EmPixels())));
  EXPECT_NEAR(cell->CharWidth(0xF0A7), atEm->CharWidth(0x25AA), 1);
  // The shown characters take no kerning from the face they replace.
  EXPECT_TRUE(Font(u"Symbol", -32)->KerningPairs().empty());
}

// A face of the symbol code page that is installed with its symbol map shows its own glyphs.
TEST_F(FontsTest, SymbolFacesWithTheirFontAreNotRecoded) {
  const std::string path = GfxTempDir() + "/Wingdings-symbol-map.ttf";
  const std::string script = GfxTempDir() + "/make_symbol_font.py";
  {
    // The inner block closes the stream, so the script is completely on disk before Python runs
    // it.
    std::ofstream py(script);
    // The script builds a font with one box glyph, 700 units wide in an em of 1000. It then
    // replaces the character maps with a single one for platform 3, encoding 0, the symbol
    // encoding, so that 0xF0A7 is reachable only through a symbol map.
    py << "import sys\n"
          "from fontTools.fontBuilder import FontBuilder\n"
          "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
          "from fontTools.ttLib.tables._c_m_a_p import CmapSubtable\n"
          "fb = FontBuilder(1000, isTTF=True)\n"
          "fb.setupGlyphOrder(['.notdef', 'box'])\n"
          "fb.setupCharacterMap({0xF0A7: 'box'})\n"
          "pen = TTGlyphPen(None)\n"
          "pen.moveTo((100, 0)); pen.lineTo((100, 500)); pen.lineTo((500, 500)); pen.lineTo((500, 0)); pen.closePath()\n"
          "fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'box': pen.glyph()})\n"
          "fb.setupHorizontalMetrics({'.notdef': (600, 0), 'box': (700, 100)})\n"
          "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
          "fb.setupNameTable({'familyName': 'Wingdings', 'styleName': 'Regular'})\n"
          "fb.setupOS2()\n"
          "fb.setupPost()\n"
          "table = CmapSubtable.newSubtable(4)\n"
          "table.platformID, table.platEncID, table.language = 3, 0, 0\n"
          "table.cmap = {0xF0A7: 'box'}\n"
          "fb.font['cmap'].tables = [table]\n"
          "fb.save(sys.argv[1])\n";
  }
  RunCommand("/usr/bin/python3 " + script + " " + path);
  // Also catches a failed script, since RunCommand does not report the exit status.
  ASSERT_TRUE(AddPrivateFontFile(path));
  auto font = Font(u"Wingdings", -100);
  EXPECT_EQ(font->FilePath(), path);
  EXPECT_TRUE(font->IsSymbolFont());
  EXPECT_FALSE(font->Recodes());
  EXPECT_EQ(RecodedSymbolFace(u"Wingdings"), nullptr);
  EXPECT_EQ(font->ShownChar(0xF0A7), 0xF0A7u);
  // 700 of 1000 units at an em of 100 pixels are 70 pixels.
  EXPECT_EQ(font->CharWidth(0xF0A7), 70);  // the font's own glyph, also for the byte
  EXPECT_EQ(font->CharWidth(0xA7), 70);
  RemovePrivateFontFile(path);
  // The same request as before the removal. A handle left over in the cache would still show the
  // private font, and later tests would see it too.
  EXPECT_TRUE(Font(u"Wingdings", -100)->Recodes());
}
