// The RTF control words: the keyword list, the scanner and the keyword-to-value tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "files/rtf/RtfFormatWords.h"
#include "files/rtf/RtfWords.h"
#include "foundation/CodePages.h"
#include "foundation/HexText.h"
#include "foundation/Languages.h"

namespace {

TEST(RtfWords, ListIsSortedUniqueAndOfItsFixedSize) {
  int32_t bytes = 0, one = 0, two = 0, longest = 0;
  for (int32_t i = 0; i < kRtfKeywordCount; ++i) {
    const char* w = RtfKeywordText(i);
    ASSERT_NE(w, nullptr);
    int32_t len = static_cast<int32_t>(strlen(w));
    EXPECT_EQ(RtfKeywordLength(i), len);
    bytes += len + 1;
    one += len == 1;
    two += len == 2;
    longest = std::max(longest, len);
    // Lower-case letters only, but for the one word that ends in a digit (a scanner reads that
    // digit as a parameter, so the word is never met).
    for (const char* c = w; *c; ++c) EXPECT_TRUE((*c >= 'a' && *c <= 'z') || !strcmp(w, "private1")) << w;
    if (i > 0) {
      EXPECT_LT(strcmp(RtfKeywordText(i - 1), w), 0) << w;  // sorted and unique
    }
    EXPECT_EQ(RtfLookupKeyword(w, len), i) << w;
  }
  EXPECT_EQ(bytes, kRtfKeywordListBytes);
  EXPECT_EQ(bytes, 3856);
  EXPECT_EQ(one, 5);
  EXPECT_EQ(two, 34);
  EXPECT_EQ(longest, 19);
  EXPECT_STREQ(RtfKeywordText(kwListoverridestartat), "listoverridestartat");
  EXPECT_EQ(RtfKeywordText(kRtfKeywordCount), nullptr);
}

// One table of scanner cases: input after the backslash, the expected index, letters, consumed,
// parameter, toggle value and the word's letters in lower case.
TEST(RtfWords, ScannerCases) {
  struct Case {
    const char* input;
    int32_t index, letters, consumed, parameter, toggle;
    const char* after;
  } cases[] = {
      {"PAR x", 289, 3, 4, 0, 1, "par x"},
      {"Par", 289, 3, 3, 0, 1, "par"},
      {"li-720 a", kwLi, 2, 7, -720, -720, "li-720 a"},
      {"fs24\\b", kwFs, 2, 4, 24, 24, "fs24\\b"},
      {"b", 28, 1, 1, 0, 1, "b"},
      {"b0", 28, 1, 2, 0, 0, "b0"},
      {"b1", 28, 1, 2, 1, 1, "b1"},
      {"b-x", 28, 1, 2, 0, 0, "b-x"},
      {"b ", 28, 1, 2, 0, 1, "b "},
      {"par5a", 289, 3, 4, 5, 5, "par5a"},
      {"f", 145, 1, 1, 0, 1, "f"},
      {"i", 199, 1, 1, 0, 1, "i"},
      {"s", 338, 1, 1, 0, 1, "s"},
      {"u", 453, 1, 1, 0, 1, "u"},
      {"zoomtofitpage", 490, 13, 13, 0, 1, "zoomtofitpage"},
      {"zzfoo", -1, 5, 5, 0, 1, "zzfoo"},
      {"abcdefghijklmnopqrstu", -1, 21, 21, 0, 1, "abcdefghijklmnopqrstu"},
      {"x", -1, 1, 1, 0, 1, "x"},
      {"fs12345678901", kwFs, 2, 13, -539222987, -539222987, "fs12345678901"},  // wraps modulo 2^32
      {"fs99999999999999999999", kwFs, 2, 22, 1661992959, 1661992959, "fs99999999999999999999"},
      {"fs-4294967295", kwFs, 2, 13, 1, 1, "fs-4294967295"},
  };
  for (const Case& c : cases) {
    std::string buf = c.input;
    TRtfControlWord w;
    const auto* p = reinterpret_cast<const uint8_t*>(buf.data());
    RtfScanControlWord(p, p + buf.size(), w);
    EXPECT_EQ(w.Text, p);
    SCOPED_TRACE(c.input);
    EXPECT_EQ(w.Index, c.index);
    EXPECT_EQ(w.Letters, c.letters);
    EXPECT_EQ(w.Consumed, c.consumed);
    EXPECT_EQ(w.Parameter, c.parameter);
    EXPECT_EQ(RtfToggleValue(w), c.toggle);
    EXPECT_EQ(std::string(w.Lower, static_cast<size_t>(std::min(w.Letters, kRtfLongestWord))),
              std::string(c.after).substr(0, static_cast<size_t>(std::min(w.Letters, kRtfLongestWord))));
    EXPECT_EQ(buf, c.input);  // the input itself is not changed
  }
}

TEST(RtfWords, ControlWordAndIgnorableGroupTests) {
  auto u = [](const char* s) { return reinterpret_cast<const uint8_t*>(s); };
  for (const char* s : {"\\'e4", "\\{", "\\}", "\\\\", "\\1", "\\"}) EXPECT_FALSE(RtfIsControlWord(u(s), u(s) + strlen(s))) << s;
  EXPECT_TRUE(RtfIsControlWord(u("\\b"), u("\\b") + 2));
  EXPECT_TRUE(RtfIsControlWord(u("\\Z"), u("\\Z") + 2));
  EXPECT_TRUE(RtfIsIgnorableGroup(u("{\\*\\x"), u("{\\*\\x") + 5));
  EXPECT_FALSE(RtfIsIgnorableGroup(u("{\\*"), u("{\\*") + 2));  // cut short by the end
  EXPECT_FALSE(RtfIsIgnorableGroup(u("{\\b"), u("{\\b") + 3));
}

TEST(RtfWords, HexText) {
  struct Case {
    const char* text;
    int32_t max;
    const char* bytes;  // as hex again
    int32_t stop;       // characters consumed
  } cases[] = {
      {"4a5B}", 4, "4a5b", 4},   // stops at the brace
      {"4a5B}", 1, "4a", 2},     // stops at the count
      {"4g5b", 4, "", 0},        // a bad second character ends the data
      {"x4", 4, "", 0},          // a bad first character too
      {"4a5", 4, "4a", 2},       // a lone digit at the end
      {"00ff7F", 3, "00ff7f", 6},
  };
  for (const Case& c : cases) {
    uint8_t out[8];
    const char* p = c.text;
    int32_t n = HexTextToBytes(p, c.text + strlen(c.text), out, c.max);
    EXPECT_EQ(BytesToHex(out, n), c.bytes) << c.text;
    EXPECT_EQ(p - c.text, c.stop) << c.text;
  }
  char hex[6];
  const uint8_t src[3] = {0x00, 0xAB, 0x7F};
  BytesToHexText(src, hex, 3);
  EXPECT_EQ(std::string(hex, 6), "00ab7f");
  EXPECT_EQ(HexToBytes("4a5g"), "J");
  EXPECT_EQ(HexDigitValues['F'], 15);
  EXPECT_EQ(HexDigitValues['g'], 255);
}

TEST(RtfFormatWords, TablesAreSortedKnownWordsAndServeBothDirections) {
  for (const TRtfKeywordValueTable* t : {&RtfUnderlineTable, &RtfBorderStyleTable}) {
    int32_t last = -1;
    for (int32_t i = 0; i < t->Count; ++i) {
      int32_t k = t->Records[3 * i] | (t->Records[3 * i + 1] << 8);
      EXPECT_GT(k, last);
      EXPECT_NE(RtfKeywordText(k), nullptr);
      last = k;
      EXPECT_EQ(RtfFindKeywordValue(*t, k), t->Records[3 * i + 2]);
    }
    EXPECT_EQ(RtfFindKeywordValue(*t, kwPar), -1);
  }
  EXPECT_EQ(RtfUnderlineTable.Count, 18);
  EXPECT_EQ(RtfBorderStyleTable.Count, 27);
  EXPECT_EQ(RtfUnderlineKindOfWord(kwUlthdashdd), 26);
  EXPECT_EQ(RtfUnderlineKindOfWord(kwUl), 128);
  EXPECT_EQ(RtfBorderStyleOfWord(kwBrdrnone), 255);
  EXPECT_EQ(RtfBorderStyleOfWord(kwBrdrinset), 27);
  // The model's writers read from the same tables; unknown values keep their old words.
  EXPECT_STREQ(UnderlineRtfWord(5), "ul");
  EXPECT_STREQ(UnderlineRtfWord(1), "ul");
  EXPECT_STREQ(UnderlineRtfWord(55), "ulthldash");
  EXPECT_STREQ(BorderStyleRtfWord(4), "brdrs");
  EXPECT_STREQ(BorderStyleRtfWord(19), "brdrtnthtnlg");
  EXPECT_EQ(CharAttrToRtf(caLanguage, 1049), "\\lang1049");
  EXPECT_EQ(CharAttrToRtf(caDoubleStrike, 1), "\\striked1");
  EXPECT_EQ(CharAttrToRtf(caFont, 3), "");
  for (int i = 0; i < 23; ++i)
    if (RtfCharAttrWords[i] != kwNone) {
      EXPECT_NE(RtfKeywordText(RtfCharAttrWords[i]), nullptr);
    }
  EXPECT_EQ(RtfCharsetIndexCodePages[2], 1251);
}

TEST(CodePages, CharsetsMapToTheirCodePages) {
  const int32_t pairs[][2] = {{0, 1252},   {2, 1252},   {77, 1252},  {128, 932},  {129, 949},  {130, 1361},
                              {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
                              {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 437},
                              {999, 1252}, {-1, 1252}};
  for (const auto& p : pairs) EXPECT_EQ(CharsetToCodePage(p[0]), p[1]) << p[0];
  EXPECT_TRUE(IsLeadByte(932, 0x82));
  EXPECT_FALSE(IsLeadByte(932, 0xA1));  // a half-width katakana stands alone
  EXPECT_TRUE(IsLeadByte(936, 0xA1));
  EXPECT_FALSE(IsLeadByte(1252, 0xA1));
}

}  // namespace
