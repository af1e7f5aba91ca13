// Shared fonts: the registry of face names, font lists, and shared font objects that agree with
// the font layer.
#include <gtest/gtest.h>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/SharedObjects.h"
#include "foundation/Dialogs.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/Bytes.h"

#include <memory>
#include <vector>

// Checks the font registry, the shared font objects and the choice of fallback fonts against the
// installed fonts and the font layer. A face name leads to a registry entry, whose handle goes
// into a character format; the format and a height then select a shared font that supplies widths
// and metrics. The registry, the shared font list and the fallback cache live outside the tests,
// so what one test leaves there can be met by the next. The tests rely on the Liberation and
// DejaVu fonts being installed.
TEST(Fonts, RegistryFindsScriptVariantsAndKeepsUnknownNames) {
  FontManager();
  ASSERT_NE(ArialFont, nullptr);
  EXPECT_EQ(FindInstalledFont(u"Arial Baltic", 0), ArialFont);
  EXPECT_EQ(FindInstalledFont(u"arial cyr", 0), ArialFont);
  EXPECT_EQ(DefaultCharFormat.Font, FontHandle(TimesFont));
  EXPECT_TRUE(SymbolFont->IsSymbol());

  TRegFont* missing = FindInstalledFont(u"No Such Face 12345", 0);
  EXPECT_FALSE(missing->Installed);
  EXPECT_EQ(FindInstalledFont(u"No Such Face 12345", 0), missing);
  EXPECT_EQ(FontOfHandle(FontHandle(missing)), missing);
  TStringList list;
  FillFontNameList(list);
  EXPECT_LT(list.IndexOf(u"No Such Face 12345"), 0);
  // The installed families are listed.
  TRegFont* liberation = FindInstalledFont(u"Liberation Sans", 0);
  EXPECT_TRUE(liberation->Installed);
  EXPECT_GE(list.IndexOf(u"Liberation Sans"), 0);

  int32_t font = 0;
  EXPECT_TRUE(ValidateFontName(font, u"Liberation Serif"));
  EXPECT_EQ(font, FontHandle(FindInstalledFont(u"Liberation Serif", 0)));
  font = 0;
  EXPECT_FALSE(ValidateFontName(font, u""));
  font = kUndefined32;
  EXPECT_TRUE(ValidateFontName(font, u""));
}

// Colour and underline do not affect glyph shapes or widths, so formats that differ only in these
// get the same object. Weight and height do matter: bold and a height of -33 each give another
// one.
TEST(Fonts, FormatsDifferingOnlyInColourShareOneFont) {
  TCharFormat a = DefaultCharFormat;
  a.Font = FontHandle(FindInstalledFont(u"Liberation Sans", 0));
  TCharFormat b = a;
  b.Color = 0x0000FF;
  b.Underline = 1;
  b.UnderlineColor = 0x00FF00;
  TSharedFont* fa = SelectSharedFont(a, -32, false, nullptr);
  TSharedFont* fb = SelectSharedFont(b, -32, false, nullptr);
  EXPECT_EQ(fa, fb);
  EXPECT_EQ(CurrentSharedFont(), fa);
  TCharFormat bold = a;
  bold.Bold = 1;
  TSharedFont* fc = SelectSharedFont(bold, -32, false, nullptr);
  EXPECT_NE(fc, fa);
  EXPECT_EQ(fc->Log.Weight, 700);
  EXPECT_NE(SelectSharedFont(a, -33, false, nullptr), fa);
  EXPECT_EQ(SelectSharedFont(a, -32, false, nullptr), fa);  // found again in the list
  // Selected three times above, once through format b. The count may be higher, as the list
  // outlives a single test.
  EXPECT_GE(fa->UseCount, 3);
}

TEST(Fonts, WidthsAndKerningAgreeWithTheFontLayer) {
  TCharFormat f = DefaultCharFormat;
  f.Font = FontHandle(FindInstalledFont(u"Liberation Sans", 0));
  TSharedFont* sf = SelectSharedFont(f, -40, false, nullptr);
  TLogFont lf;
  lf.FaceName = u"Liberation Sans";
  lf.Height = -40;
  std::shared_ptr<TFontHandle> font = GetFont(lf);
  for (char16_t ch : {u'A', u'V', u'i', u'W', u'\u00E9', u'\u0416', u'\u20AC'})
    EXPECT_EQ(sf->GetCharWidth(ch), font->CharWidth(ch)) << static_cast<int>(ch);
  // The em is the height without internal leading. U+2003 is one em wide and U+2002 half of it,
  // rounded up: an em of 45 would give 23.
  int32_t em = font->TextMetrics().Height - font->TextMetrics().InternalLeading;
  EXPECT_EQ(sf->GetCharWidth(0x2003), em);
  EXPECT_EQ(sf->GetCharWidth(0x2002), (em + 1) / 2);
  EXPECT_EQ(sf->GetCharWidth(0x2003), em);  // cached
  EXPECT_EQ(sf->LineHeight, sf->MetricsAscent + sf->Descent);
  EXPECT_EQ(sf->BaselineShift, sf->MetricsAscent - font->TextMetrics().Ascent);

  TKerningPairs* k = GetKerningPairs(f, -40, nullptr);
  const std::vector<TKerningPair>& pairs = font->KerningPairs();
  ASSERT_FALSE(pairs.empty());
  // Compares the whole table, then a pair known to kern and one that does not, which must give 0
  // rather than a neighbour's amount.
  EXPECT_EQ(k->Count(), static_cast<int32_t>(pairs.size()));
  for (const TKerningPair& p : pairs) EXPECT_EQ(k->GetKerning(p.First, p.Second), p.Amount);
  EXPECT_EQ(k->GetKerning(u'A', u'V'), font->Kerning(u'A', u'V'));
  EXPECT_NE(k->GetKerning(u'A', u'V'), 0);
  EXPECT_EQ(k->GetKerning(u'x', u'x'), 0);
  EXPECT_EQ(GetKerningPairs(f, -40, nullptr), k);

  // A horizontal scale widens the advances.
  TCharFormat wide = f;
  wide.Scale = 200;
  TSharedFont* ws = SelectSharedFont(wide, -40, false, nullptr);
  EXPECT_NE(ws, sf);
  // Allows one unit of rounding between scaling the font and doubling a rounded width.
  EXPECT_NEAR(ws->GetCharWidth(u'W'), 2 * font->CharWidth(u'W'), 1);
}

TEST(Fonts, TrimmingKeepsTheMostUsed) {
  TCharFormat f = DefaultCharFormat;
  f.Font = FontHandle(FindInstalledFont(u"DejaVu Sans", 0));
  TSharedFont* often = nullptr;
  for (int h = 10; h < 20; ++h) {
    TSharedFont* s = SelectSharedFont(f, -h, false, nullptr);
    if (h == 15) often = s;
  }
  // Lifts this size far above the use counts of the other fonts, including those left by earlier
  // tests, so that it is the one kept when trimming to a single font.
  for (int i = 0; i < 1000; ++i) SelectSharedFont(f, -15, false, nullptr);
  TrimSharedFonts(1);
  EXPECT_EQ(SharedFontCount(), 1);
  EXPECT_EQ(SelectSharedFont(f, -15, false, nullptr), often);
}

TEST(Fonts, FallbackForCharactersAFontLacks) {
  FontManager();
  EXPECT_EQ(WideString(FallbackFontNames[4]), u"Microsoft Sans Serif");
  EXPECT_EQ(WideString(FallbackFontNames[8]), u"Aptos");
  TRegFont* sans = FindInstalledFont(u"Liberation Sans", 0);
  // Preconditions of the test: the face must have the letter and lack the braille pattern, or
  // there would be nothing to fall back for.
  ASSERT_TRUE(FontHasGlyph(sans, u'a'));
  ASSERT_FALSE(FontHasGlyph(sans, 0x2801));  // a braille pattern
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  // 0 means that the font has the character itself and no replacement is needed.
  EXPECT_EQ(ChooseFallbackFont(doc.get(), FontHandle(sans), u'a'), 0);
  int32_t fb = ChooseFallbackFont(doc.get(), FontHandle(sans), 0x2801);
  ASSERT_NE(fb, 0);
  EXPECT_TRUE(FontHasGlyph(FontOfHandle(fb), 0x2801));

  TPar* p = doc->Par(0);
  p->AppendCode(caFont, FontHandle(sans));
  p->AppendText(u"a\u2801b");
  p->NormalizeCodes();
  ASSERT_NE(p->PositionFonts(), nullptr);
  const TMemory& pf = *p->PositionFonts();
  // The block starts with its own size in 4 bytes, followed by one 4-byte font handle for each
  // character: a at offset 4, the braille pattern at 8, b at 12. That fills 16 bytes, and the size
  // is rounded to a multiple of 64.
  EXPECT_EQ(pf.Size % 64, 0);
  EXPECT_EQ(GetLE32s(pf.Data), pf.Size);
  EXPECT_EQ(GetLE32s(pf.Data + 4), FontHandle(sans));
  EXPECT_EQ(GetLE32s(pf.Data + 8), fb);
  EXPECT_EQ(GetLE32s(pf.Data + 12), FontHandle(sans));
  // Without such characters the block is freed again.
  p->Text.SetSize(0);
  p->Length = 0;
  p->AppendText(u"plain");
  p->NormalizeCodes();
  EXPECT_EQ(p->PositionFonts(), nullptr);
}

// Cached fallback answers equal fresh look-ups, with and without a document, also after the
// document starts using another font that has the character.
TEST(Fonts, CachedFallbacksEqualFreshLookUps) {
  FontManager();
  TRegFont* sans = FindInstalledFont(u"Liberation Sans", 0);
  TRegFont* serif = FindInstalledFont(u"Liberation Serif", 0);
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  const char16_t chars[] = {u'a', 0x2801, 0x6587, 0x03BB, 0x0416, 0xE000, 0x0007};
  // Collects the answers for each mix of document or none, two fonts and seven characters, 2 * 2 *
  // 7 = 28, in a fixed order so that two runs can be compared as lists.
  auto answers = [&] {
    std::vector<int32_t> out;
    for (const TDoc* d : {static_cast<const TDoc*>(nullptr), static_cast<const TDoc*>(doc.get())})
      for (TRegFont* f : {sans, serif})
        for (char16_t c : chars) out.push_back(ChooseFallbackFont(d, FontHandle(f), c));
    return out;
  };
  // The answers from the cache as it stands, then those of an empty cache.
  auto check = [&](const char* when) {
    // The cached answers must be read before the cache is cleared. The second run fills it again,
    // so the next check starts from a full cache.
    std::vector<int32_t> cached = answers();
    ClearFallbackFontCache();
    EXPECT_EQ(cached, answers()) << when;
  };
  check("at first");
  check("cached");
  // The document takes up every installed font with a braille glyph but the chosen one, the
  // last of them first: its own fonts come before the rest.
  const int32_t chosen = ChooseFallbackFont(doc.get(), FontHandle(sans), 0x2801);
  TStringList& r = FontRegistry();
  for (int i = r.Count() - 1; i >= 0; --i) {
    auto* f = reinterpret_cast<TRegFont*>(r.GetObject(i));
    if (f->Installed && FontHandle(f) != chosen && f != sans && !f->IsSymbol() && FontHasGlyph(f, 0x2801)) {
      // Marks the document as a user of this font, then stops at the first match from the end of
      // the registry. The following check fails if answers cached earlier are still given out
      // after this change.
      f->AddUser(doc->Serial);
      break;
    }
  }
  check("after the document took up a font");
}

TEST(Fonts, UnavailableFontNameAsksFirst) {
  FontManager();
  int answer = mrNo;
  std::string asked;
  // The hook refers to the local variables, so changing answer later changes the reply without
  // setting a new hook.
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    asked = text;
    return answer;
  });
  int32_t font = 0;
  EXPECT_FALSE(ValidateFontName(font, u"Imaginary Face"));
  EXPECT_EQ(asked, "The \"Imaginary Face\" font is unavailable on this system. Use this font anyway?");
  // Declining leaves the caller's font as it was.
  EXPECT_EQ(font, 0);
  answer = mrYes;
  EXPECT_TRUE(ValidateFontName(font, u"Imaginary Face"));
  EXPECT_EQ(FontOfHandle(font)->FaceName, u"Imaginary Face");
  // The hook must go before answer and asked leave scope, or a later dialog would call into dead
  // variables.
  SetMessageDlgHook(nullptr);
}
