// Where lines end: the break rules, hanging spaces, dashes, ideographs, surrogate pairs, raised
// text and hyphenation, measured with the layout test font (a letter is 120 twips wide, a space
// and punctuation 60, a dash 90, an ideograph 240).
#include <gtest/gtest.h>

#include "document/Document.h"
#include "document/Par.h"
#include "foundation/CharSets.h"
#include "layout/LayoutUnits.h"
#include "layout/Lines.h"
#include "layout/StandIns.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

using Lines = std::vector<std::string>;

// Every row can be checked by adding widths. At 1000 twips "aaaa " takes 540 and "aaaa bbbb" would
// take 1020, so the second word moves down. In the expected lines a non-breaking hyphen shows as ~
// and a no-break space as _.
TEST(LineBreak, Rules) {
  struct Case {
    const char* name;
    const char* text;
    // In twips. A line that fills the limit exactly still fits: three letters and a surrogate pair
    // take 360 + 240 = 600.
    int32_t width;
    Lines lines;
  } cases[] = {
      {"at the last space that fits", R"("aaaa bbbb cccc")", 1000, {"aaaa ", "bbbb ", "cccc"}},
      {"a word longer than the line is cut where it stops fitting", R"("aaaaaaaaaa")", 500, {"aaaa", "aaaa", "aa"}},
      {"a first character wider than the line stays", R"("ab")", 100, {"a", "b"}},
      {"spaces hang past the limit", R"("aaaa     bbbb")", 500, {"aaaa     ", "bbbb"}},
      {"a tab after hanging spaces ends the line", R"("aaaaaaaa  "{tab}"bb")", 1000, {"aaaaaaaa  ", "\tbb"}},
      {"after a dash", R"("aa bb-cc")", 700, {"aa bb-", "cc"}},
      {"not after a dash before punctuation", R"("aa bb-!c")", 700, {"aa ", "bb-!c"}},
      {"not after a dash that follows a space", R"("aa -bbbb")", 700, {"aa ", "-bbbb"}},
      {"after a dash at the line start", R"("-bbbbbb")", 500, {"-", "bbbb", "bb"}},
      {"after a dash that follows another break", R"("aa--bbbb")", 500, {"aa--", "bbbb"}},
      {"never after a non-breaking hyphen", R"("aa"{nbhyphen}"bbbb")", 500, {"aa~b", "bbb"}},
      {"between ideographs", "\"\xE4\xB8\x80\xE4\xB8\x81\xE4\xB8\x82\xE4\xB8\x83\xE4\xB8\x84\xE4\xB8\x85\"", 1000,
       {"\xE4\xB8\x80\xE4\xB8\x81\xE4\xB8\x82\xE4\xB8\x83", "\xE4\xB8\x84\xE4\xB8\x85"}},
      {"not at a no-break space", R"("aa"{nbsp}"bb cc")", 500, {"aa_b", "b cc"}},
      {"at an ordinary space", R"("aa bb cc")", 500, {"aa ", "bb ", "cc"}},
      {"a surrogate pair stays whole (does not fit)", "\"aaa\xF0\x90\x90\x80" "b\"", 400, {"aaa", "\xF0\x90\x90\x80" "b"}},
      {"a surrogate pair stays whole (fits exactly)", "\"aaa\xF0\x90\x90\x80" "b\"", 600, {"aaa\xF0\x90\x90\x80", "b"}},
  };
  for (const Case& c : cases) {
    auto doc = TestFontDoc({c.text});
    EXPECT_EQ(Break(*doc, c.width), c.lines) << c.name;
  }
}

// Positions count UTF-16 units: a is 0, the halves of the pair are 1 and 2, b is 3.
TEST(LineBreak, SurrogatePairTakesTwoPositions) {
  auto doc = TestFontDoc({"\"a\xF0\x90\x90\x80" "b\""});
  TPar& par = *doc->Par(0);
  BreakIntoLines(par, 0, 5000, nullptr);
  TLine* line = par.GetLine(0);
  ASSERT_GE(line->PosCount, 4);
  // X counts sixteenths of a pixel. The pair is 240 twips wide, which is 16 pixels at 15 twips
  // each, hence 16 * 16 = 256.
  EXPECT_EQ(line->X(2) - line->X(1), 256);  // the advance on the first half
  EXPECT_EQ(line->X(3) - line->X(2), 0);    // nothing on the second
}

// Both documents hold the same letters and differ only in the kerning threshold, so the difference
// in width is the sum of the pair amounts.
TEST(LineBreak, KerningNarrowsPairs) {
  auto kerned = TestFontDoc({R"({Kerning=2}"AVTo")"});
  auto plain = TestFontDoc({R"("AVTo")"});
  for (TDoc* d : {kerned.get(), plain.get()}) BreakIntoLines(*d->Par(0), 0, 5000, nullptr);
  TLine* k = kerned->Par(0)->GetLine(0);
  TLine* p = plain->Par(0)->GetLine(0);
  EXPECT_EQ(p->X(4) - p->X(0), 4 * 128);
  // AV takes 32 off and To takes 16; VT between them has no amount. The total is 512 - 48 = 464.
  EXPECT_EQ(k->X(4) - k->X(0), 4 * 128 - 32 - 16);
  EXPECT_EQ(k->X(1) - k->X(0), 128 - 32);  // the pair's amount goes on its first character
}

// A raise lifts the ascent and lowers the descent (not below 0); exact line spacing ignores it.
TEST(LineBreak, RaiseLiftsTheAscent) {
  // 80 twips scale by 16 to 1280 when no document is given, and 1280 / 15 rounds to 85.
  const int32_t r = Layout96::TwipsToPixels(DocScaleY(4 * 20, nullptr));  // 4 points
  struct Case {
    const char* dump;
    // In the first row the unraised a keeps the descent at 72. In the second all text is raised,
    // and 72 - 85 is cut to 0.
    int32_t ascent, descent;
  } cases[] = {
      {R"(par 0 {Font="Zex Layout Test"}{Size=24}"a"{Raise=4}"b"{containerbreak})", 216 + r, 72},
      {R"(par 0 {Font="Zex Layout Test"}{Size=24}{Raise=4}"ab"{containerbreak})", 216 + r, 0},
      {R"(par 0 format{LineSpacing=-300} {Font="Zex Layout Test"}{Size=24}{Raise=4}"ab"{containerbreak})", 216, 72},
  };
  LayoutTestFont();
  for (const Case& c : cases) {
    auto doc = BuildDoc(c.dump);
    BreakIntoLines(*doc->Par(0), 0, 5000, nullptr);
    TLine* line = doc->Par(0)->GetLine(0);
    EXPECT_EQ(line->Ascent, c.ascent) << c.dump;
    EXPECT_EQ(line->Descent, c.descent) << c.dump;
    // PlainAscent leaves the raise out, so it is the same in all three rows.
    EXPECT_EQ(line->PlainAscent, 216) << c.dump;
  }
}

// A 1638-point line raised by 200 points: its ascent is beyond 16 bits.
TEST(LineBreak, HugeRaisedLine) {
  LayoutTestFont();
  auto doc = BuildDoc(R"(par 0 {Font="Zex Layout Test"}{Size=3276}{Raise=200}"a"{containerbreak})");
  // The widest limit that can still be multiplied by 16 in a signed 32-bit integer: 0x7FFFFFF0.
  BreakIntoLines(*doc->Par(0), 0, 0x7FFFFFF, nullptr);
  TLine* line = doc->Par(0)->GetLine(0);
  const int32_t r = Layout96::TwipsToPixels(DocScaleY(200 * 20, nullptr));
  // The plain ascent is about 216 * 3276 / 24 = 29484 and still fits 16 bits; the raise of 4267
  // takes the sum past 32767.
  EXPECT_GT(line->Ascent, 32767);
  EXPECT_EQ(line->Ascent, line->PlainAscent + r);
  EXPECT_GT(line->Height, 0);
}

// The dictionaries, the hyphenation record and the apostrophe class are global, so each test
// starts from the words added here and TearDown resets all three for the tests that follow.
class Hyphenation : public ::testing::Test {
 protected:
  void SetUp() override {
    HyphManager().Clear();
    THyphData& en = HyphManager().AddLanguage(1033);
    en.AddWord(u"hy-phen-ation");
    en.AddWord(u"ab-cd-ef-gh-ij-kl");
    // A word of 49 letters with a known break point, so that LongWordsAreNot depends on the length
    // limit and not on a missing entry.
    en.AddWord(WideString(u"a-") + WideString(48, u'b'));
    THyphData& fr = HyphManager().AddLanguage(1036);
    fr.AddWord(u"ab-ri-cot");
    HyphenationRecord() = THyphenationRecord{};
    HyphenationRecord().Automatic = true;
  }
  void TearDown() override {
    HyphManager().Clear();
    HyphenationRecord() = THyphenationRecord{};
    SetApostropheClass(2);
  }
  // Reads the lines that the last Break left in paragraph 0, so Break has to run first.
  static std::vector<bool> Hyphens(TDoc& doc) {
    std::vector<bool> out;
    for (int32_t i = 0; i < doc.Par(0)->LineCount(); ++i) out.push_back(doc.Par(0)->GetLine(i)->Flags & lfHyphen);
    return out;
  }
};

// At 570 twips four letters and a dash take exactly 480 + 90, and a fifth letter would not fit
// even without the dash. The text of the lines is therefore the same with hyphenation on or off,
// and only the flags tell the rows apart.
TEST_F(Hyphenation, Cases) {
  struct Case {
    const char* name;
    const char* text;
    int32_t width;
    // In order: automatic, capitals too, zone in twips, most hyphenated lines in a row. The zone
    // of 600 is wider than the 570 line, so no word there is hyphenated.
    THyphenationRecord record;
    Lines lines;
    std::vector<bool> hyphens;
  } cases[] = {
      {"at the last point that fits", R"("aa hyphenation")", 1200, {true}, {"aa hyphen", "ation"}, {true, false}},
      {"off", R"("aa hyphenation")", 1200, {false}, {"aa ", "hyphenatio", "n"}, {false, false, false}},
      {"every line", R"("abcdefghijkl")", 570, {true}, {"abcd", "efgh", "ijkl"}, {true, true, false}},
      {"at most one line in a row", R"("abcdefghijkl")", 570, {true, false, 0, 1}, {"abcd", "efgh", "ijkl"},
       {true, false, false}},
      {"capitals only when asked", R"("ABCDEFGHIJKL")", 570, {true}, {"ABCD", "EFGH", "IJKL"}, {false, false, false}},
      {"capitals asked for", R"("ABCDEFGHIJKL")", 570, {true, true}, {"ABCD", "EFGH", "IJKL"}, {true, true, false}},
      {"outside the zone", R"("abcdefghijkl")", 570, {true, false, 600}, {"abcd", "efgh", "ijkl"}, {false, false, false}},
      {"English possessive", R"("aa hyphenation's")", 1200, {true}, {"aa hyphen", "ation's"}, {true, false}},
  };
  SetApostropheClass(0);  // apostrophes inside words: "'s" is part of the word
  for (const Case& c : cases) {
    // The record has to be in place before Break, which lays the lines out under it.
    HyphenationRecord() = c.record;
    auto doc = TestFontDoc({c.text});
    EXPECT_EQ(Break(*doc, c.width), c.lines) << c.name;
    EXPECT_EQ(Hyphens(*doc), c.hyphens) << c.name;
  }
}

// Words of more than 48 characters are not hyphenated.
TEST_F(Hyphenation, LongWordsAreNot) {
  auto doc = TestFontDoc({("\"a" + std::string(48, 'b') + "\"").c_str()});
  // Run for the lines it leaves in the document; Hyphens reads them next.
  Break(*doc, 570);
  for (bool h : Hyphens(*doc)) EXPECT_FALSE(h);
}

// In French an elided article is not part of the word looked up.
TEST_F(Hyphenation, FrenchElision) {
  SetApostropheClass(0);  // apostrophes inside words
  LayoutTestFont();
  auto fr = BuildDoc(R"(par 0 {Font="Zex Layout Test"}{Size=24}{Language=1036}"l'abricot"{containerbreak})");
  // l'ab with its dash takes 180 + 240 + 90 = 510 twips; l'abri would already take 660. The
  // parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(Break(*fr, 600), (Lines{"l'ab", "ricot"}));
  EXPECT_EQ(Hyphens(*fr), (std::vector<bool>{true, false}));
  // With the same word known in English, only the treatment of the article can make the two
  // results differ.
  HyphManager().AddLanguage(1033).AddWord(u"ab-ri-cot");
  auto en = BuildDoc(R"(par 0 {Font="Zex Layout Test"}{Size=24}{Language=1033}"l'abricot"{containerbreak})");
  // Here l'abricot is looked up whole and not found, so the line is cut at the last letter that
  // fits: 180 + 360 = 540.
  EXPECT_EQ(Break(*en, 600), (Lines{"l'abr", "icot"}));
}
