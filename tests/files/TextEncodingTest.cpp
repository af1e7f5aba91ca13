// How the plain-text reader tells encodings apart, on byte spans: the UTF-8 test at the end of a
// window, UTF-16 without a byte-order mark, the code-page statistics on clear samples, and the
// default encoding of the user's locale.
#include <gtest/gtest.h>

#include <string>

#include "files/PlainText.h"
#include "platform/rtl/Strings.h"
#include "tests/files/TextSamples.h"

namespace {

const uint8_t* B(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

int32_t Detect(const std::string& s, bool moreFollows = false, int32_t def = 6) {
  int32_t mark;
  return DetectTextEncoding(B(s), B(s) + s.size(), moreFollows, def, mark);
}

std::string Utf16(const WideString& w, bool bigEndian) {
  std::string out;
  for (char16_t c : w) {
    char lo = char(c & 0xFF), hi = char(c >> 8);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

TEST(TextEncoding, Utf8Validity) {
  struct {
    std::string bytes;
    bool moreFollows, valid;
  } rows[] = {
      {"", false, true},
      {"plain", false, true},
      {"caf\xC3\xA9", false, true},
      {"\xF0\x9F\x98\x80", false, true},
      {"caf\xC3", false, false},            // cut at the end of the file
      {"caf\xC3", true, true},              // cut by the window: the file goes on
      {"\xE2\x82", true, true},
      {"\xE2\x41\x41", true, false},        // a missing continuation is invalid wherever it is
      {"\xA9", true, false},                // a stray continuation byte
      {"\xF8\x80\x80\x80\x80", true, false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(IsValidUtf8Bytes(B(r.bytes), B(r.bytes) + r.bytes.size(), r.moreFollows), r.valid) << r.bytes;
}

TEST(TextEncoding, MarksAndUtf16WithoutMark) {
  const WideString text = u"Hello, world.\r\nSecond line \u00e9\u00e8.\r\n";
  struct {
    const char* what;
    std::string bytes;
    int32_t code, mark;
  } rows[] = {
      {"empty", "", 0, 0},
      {"UTF-8 mark", "\xEF\xBB\xBFtext", 1, 3},
      {"UTF-16 LE mark", "\xFF\xFE" + Utf16(text, false), 2, 2},
      {"UTF-16 BE mark", "\xFE\xFF" + Utf16(text, true), 3, 2},
      {"UTF-16 LE without mark", Utf16(text, false), 2, 0},
      {"UTF-16 BE without mark", Utf16(text, true), 3, 0},
      {"one UTF-16 character", Utf16(u"a", false), 2, 0},
      {"odd length is no UTF-16", Utf16(text, false) + "x", 6, 0},
      // Zeros on both sides: binary-looking data, not UTF-16.
      {"zeros at both parities", std::string("a\0\0b\0\0c\0\0d\0\0", 12), 0, 0},
      {"an 8-bit text with one NUL", std::string("abcdefghij\0klmnopqrstuvwxyz", 28), 0, 0},
  };
  for (const auto& r : rows) {
    int32_t mark;
    EXPECT_EQ(DetectTextEncoding(B(r.bytes), B(r.bytes) + r.bytes.size(), false, 6, mark), r.code) << r.what;
    EXPECT_EQ(mark, r.mark) << r.what;
  }
  // The thresholds: a third of the units with a zero high byte, under 2 % zeros on the other side.
  std::string third = Utf16(WideString(10, u'a') + WideString(20, u'\u4e01'), false);
  EXPECT_EQ(Utf16WithoutMarkCode(B(third), B(third) + third.size()), 2);
  std::string less = Utf16(WideString(9, u'a') + WideString(21, u'\u4e01'), false);
  EXPECT_EQ(Utf16WithoutMarkCode(B(less), B(less) + less.size()), -1);
  std::string noisy = Utf16(WideString(100, u'a'), false);
  noisy[0] = 0;
  EXPECT_EQ(Utf16WithoutMarkCode(B(noisy), B(noisy) + noisy.size()), 2);  // 1 % on the other side
  noisy[2] = 0;
  EXPECT_EQ(Utf16WithoutMarkCode(B(noisy), B(noisy) + noisy.size()), -1);  // 2 %
}

TEST(TextEncoding, ClearSamplesAreDetectedAsTheirCodePage) {

  for (const TTextSample& s : kTextSamples) {
    std::string bytes = WideToCodePage(Utf8ToWide(s.Utf8), CodePageOfEncoding(s.Code));
    ASSERT_EQ(CodePageToWide(bytes, CodePageOfEncoding(s.Code)), Utf8ToWide(s.Utf8)) << s.Name;
    EXPECT_EQ(GuessCodePage(B(bytes), B(bytes) + bytes.size(), 6), s.Code) << s.Name;
    EXPECT_EQ(Detect(bytes), s.Code) << s.Name;
  }
}

TEST(TextEncoding, ScoresAndTies) {
  // Bytes below 65 do not count; the 1252 table gives "e" 193, "a" 122 and "z" 16.
  std::string e = "e e.e", az = "az";
  EXPECT_EQ(CodePageScoreBytes(B(e), B(e) + e.size(), 6), 193);
  EXPECT_EQ(CodePageScoreBytes(B(az), B(az) + az.size(), 6), (122 + 16) / 2);
  std::string none = "12 34";
  EXPECT_EQ(CodePageScoreBytes(B(none), B(none) + none.size(), 6), 0);
  TCodePageWeights w1251 = CodePageWeights(5);
  EXPECT_EQ(w1251.FirstByte, 129);
  EXPECT_EQ(w1251.Weights[0xC0 - 129], 164);
  EXPECT_EQ(w1251.Weights[0xE0 - 129], 164);
  const int32_t firsts[8] = {65, 129, 65, 162, 65, 224, 193, 65};
  for (int32_t code = 4; code <= 11; ++code) EXPECT_EQ(CodePageWeights(code).FirstByte, firsts[code - 4]);
  // Bytes that weigh nothing anywhere tie every code page: the default encoding wins, else 1252.
  std::string digits = "\x80\x80";
  for (int32_t def : {4, 5, 6, 11})
    EXPECT_EQ(GuessCodePage(B(digits), B(digits) + digits.size(), def), def);
}

TEST(TextEncoding, DefaultEncodingOfTheLocale) {
  struct {
    const char* locale;
    int32_t code;
  } rows[] = {
      {"cs_CZ.UTF-8", 4}, {"pl_PL", 4},     {"sq_AL.UTF-8", 4}, {"ru_RU.UTF-8", 5}, {"uk", 5},
      {"sr_RS@latin", 5}, {"el_GR.UTF-8", 7}, {"tr_TR.UTF-8", 8}, {"az_AZ", 8},       {"he_IL.UTF-8", 9},
      {"fa_IR", 10},      {"ur_PK", 10},    {"lv_LV", 11},      {"et_EE.UTF-8", 11}, {"de_DE.UTF-8", 6},
      {"C", 6},           {"POSIX", 6},     {"", 6},            {"csb_PL", 6},
  };
  for (const auto& r : rows) EXPECT_EQ(DefaultTextEncodingOfLocale(r.locale), r.code) << r.locale;
}

}  // namespace
