/*
 * Checks language ids, codes and names together with the character tables and small conversions
 * that go with them. Most tests walk a table of inputs and expected results, picked at the edges
 * of ranges and at fallbacks. Two build their own reference data: the Mac Roman table is compared
 * with the output of the iconv command, and font character maps are assembled byte by byte in
 * memory. The case-language stack is shared state outside any object, so the test that pushes
 * languages must pop each of them again.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "foundation/Languages.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace {

TEST(LanguagesTest, IdsFromCodes) {
  // An unknown region falls back to the language, as "de-XX" gives 0x0407, while an unknown
  // language gives 0. A plain decimal number is taken as the id itself, case matters ("EN-US"
  // gives 0), and "en" without a region is not accepted.
  struct {
    const char* code;
    uint32_t id;
  } cases[] = {
      {"en-US", 0x0409},
      {"de-DE", 0x0407},
      {"de-XX", 0x0407},
      {"xx-YY", 0},
      {"1049", 1049},
      {"en", 0},
      {"e-US", 0},
      {"", 0},
      {"af-ZA", 0x0436},
      {"zu-ZA", 0x0435},
      {"en-JA", 0x2009},
      {"tr-IN", 0x0820},
      {"sr-SP-Latn", 0x081A},
      {"sr-SP-Cyrl", 0x0C1A},
      {"quz-PE", 0x0C6B},
      {"quz-XX", 0},
      {"EN-US", 0},
      {"sh-XX", 0x041A},
      {"hr-XX", 0x041A},
      {"uz-XX", 0x0443},
      {"ca-XX", 0x0403},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageIdFromCode(c.code), c.id) << c.code;
  EXPECT_EQ(LanguageIdFromCode(nullptr), 0u);
}

TEST(LanguagesTest, CodesFromIds) {
  EXPECT_EQ(LanguageCodeFromId(0x0409), "en-US");
  EXPECT_EQ(LanguageCodeFromId(0x081A), "sr-SP-Latn");
  // An id without a code is written in decimal: 0x1234 is 4660.
  EXPECT_EQ(LanguageCodeFromId(0x1234), "4660");
  // The table and the built-in word list agree and are sorted.
  for (int i = 0; i < kIsoLanguageCount; ++i) {
    EXPECT_EQ(LanguageIdFromCode(IsoLanguageCode(i)), IsoLanguageId(i)) << IsoLanguageCode(i);
    if (i) {
      // The strict comparison also rules out duplicate codes. The std::string on the left makes it
      // compare text rather than pointers.
      EXPECT_LT(std::string(IsoLanguageCode(i - 1)), IsoLanguageCode(i));
    }
  }
  // The low ten bits are the primary language. When the sublanguage bits of the low word are 0,
  // 0x400 is added: 7 gives 0x407, 1023 (0x3FF) gives 0x7FF, and 0x10000, whose low word is 0,
  // gives 0x400. 1024 and 0x0809 already have a sublanguage and stay.
  struct {
    uint32_t in, out;
  } sub[] = {{7, 0x407}, {1023, 0x7FF}, {1024, 1024}, {0x10000, 0x400}, {0x0809, 0x0809}};
  for (const auto& s : sub) EXPECT_EQ(DefaultSublangId(s.in), s.out) << s.in;
}

TEST(LanguagesTest, LanguageNames) {
  EXPECT_EQ(GetLanguageName(0x80000000u), u"<none>");
  EXPECT_EQ(GetLanguageName(0x400), u"<none>");
  EXPECT_EQ(GetLanguageName(0x476), u"Latin");
  EXPECT_EQ(GetLanguageName(0x0407), u"German (Germany)");
  // The number in the text is the id in decimal: 0x12345 is 74565.
  EXPECT_EQ(GetLanguageName(0x12345), u"<Unknown language (74565)>");
}

TEST(LanguagesTest, CodePageGroups) {
  // Neighbours can differ, so groups can't be widened to whole ranges without care: 0x0110 is in 3
  // but 0x0111 in 1, and 0x06D2 in 7 is followed by 0x06D3 with 0.
  struct {
    WideChar c;
    int group;
  } cases[] = {{0x0110, 3}, {0x0111, 1}, {0x20AC, 3}, {0x2122, 0}, {0x0041, 3}, {0x00FF, 3}, {0x0100, 8},
               {0x0102, 1}, {0x0401, 2}, {0x0450, 0}, {0x0386, 4}, {0x0387, 0}, {0x0131, 5}, {0x05D0, 6},
               {0x06D2, 7}, {0x06D3, 0}, {0x0173, 8}, {0x030C, 1}, {0xFFFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(CodePageGroupOfChar(c.c), c.group) << std::hex << static_cast<int>(c.c);
}

TEST(LanguagesTest, UnicodeBlocks) {
  // Both sides of block edges are tried. A character in a gap, such as 0x08FF just before block
  // 16, gives kUndefined32 and not the nearest block.
  struct {
    WideChar c;
    int32_t block;
  } cases[] = {{0x1F, kUndefined32},
               {0x20, 0},
               {0x7F, 0},
               {0x80, 1},
               {0x08FF, kUndefined32},
               {0x0900, 16},
               {0x4E00, 100},
               {0xFFEF, 119},
               {0xFFF0, kUndefined32},
               {0xA4D0, kUndefined32}};
  for (const auto& c : cases) EXPECT_EQ(UnicodeBlockIndex(c.c), c.block) << std::hex << static_cast<int>(c.c);
  EXPECT_STREQ(UnicodeBlockName(0), "Basic Latin");
  EXPECT_STREQ(UnicodeBlockName(119), "Halfwidth and Fullwidth Forms");
}

// Returns the Mac Roman characters 0x80 to 0xFF as UTF-8, converted by the iconv command. When the
// temporary file can't be made or the command prints nothing, the result is empty, which the
// caller's size check reports.
std::string RunIconvMacRoman() {
  std::array<char, 128> bytes;
  for (int i = 0; i < 128; ++i) bytes[i] = static_cast<char>(0x80 + i);
  // Must be a writable array, as mkstemp replaces the X's in place.
  char path[] = "/tmp/zex_macroman_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  FILE* f = fdopen(fd, "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  // Closing flushes the bytes and also closes fd, so it has to come before iconv reads the file.
  fclose(f);
  std::string cmd = std::string("iconv -f MACINTOSH -t UTF-8 ") + path;
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  if (p) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  remove(path);
  return out;
}

// Every Mac Roman character that Latin-1 holds maps to that byte; the others are the table's
// nearest stand-ins.
TEST(LanguagesTest, MacRomanAgreesWithIconv) {
  // Each Mac Roman character takes one UTF-16 unit, so mac[i] belongs to byte 0x80 + i.
  WideString mac = Utf8ToWide(RunIconvMacRoman());
  ASSERT_EQ(mac.size(), 128u) << "iconv MACINTOSH unavailable";
  int exact = 0;
  for (int i = 0; i < 128; ++i) {
    // In this range the Unicode value equals the Latin-1 byte, so both can be compared directly.
    if (mac[i] >= 0xA0 && mac[i] <= 0xFF) {
      EXPECT_EQ(MacRomanToAnsiTable[i], mac[i]) << std::hex << 0x80 + i;
      ++exact;
    }
  }
  // Guards against a loop that passes because it compared too few characters.
  EXPECT_EQ(exact, 80);
  uint8_t in[4] = {'A', 0x80, 0x8E, 0xFF}, out[4];
  MacRomanToAnsi(in, out, 4);
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(out[1], 0xC4);
  EXPECT_EQ(out[2], 0xE9);
  EXPECT_EQ(out[3], 0xFF);
}

// Builds a "cmap" table with one Windows subtable.
struct TCmapBuilder {
  std::vector<uint8_t> data;
  // Font tables are big-endian, so the high byte goes first.
  void U16(uint32_t v) {
    data.push_back(static_cast<uint8_t>(v >> 8));
    data.push_back(static_cast<uint8_t>(v));
  }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  // segments: start, end, delta; the final 0xFFFF segment is added.
  static std::vector<uint8_t> Format4(std::vector<std::array<uint32_t, 3>> segs) {
    // Format 4 requires this closing segment. Its delta of 1 maps 0xFFFF to glyph 0, as the sum
    // wraps at 16 bits.
    segs.push_back({0xFFFF, 0xFFFF, 1});
    TCmapBuilder b;
    // Table version 0 and one subtable, for platform 3 and encoding 1. It starts at offset 12,
    // after the 4-byte header and this 8-byte record.
    b.U16(0);
    b.U16(1);
    b.U16(3);
    b.U16(1);
    b.U32(12);
    size_t n = segs.size();
    b.U16(4);
    // Length of the subtable: 14 bytes of header, 2 of padding and four 2-byte arrays. One given
    // segment plus the closing one makes 16 + 2 * 8 = 32.
    b.U16(static_cast<uint32_t>(16 + n * 8));
    b.U16(0);
    b.U16(static_cast<uint32_t>(n * 2));
    // The three search hints stay 0, so these tables suit a reader that does not depend on them.
    b.U16(0);
    b.U16(0);
    b.U16(0);
    // The order of the arrays is fixed: ends, a padding word, starts, deltas, range offsets. A
    // range offset of 0 means that the glyph is the character plus the delta, modulo 65536.
    for (auto& s : segs) b.U16(s[1]);
    b.U16(0);
    for (auto& s : segs) b.U16(s[0]);
    for (auto& s : segs) b.U16(s[2]);
    for (size_t i = 0; i < n; ++i) b.U16(0);
    return b.data;
  }
};

TEST(LanguagesTest, CmapCharacters) {
  std::vector<uint32_t> chars, glyphs;
  bool found = false;
  // Symbol fonts keep their characters at 0xF000 and up; they are expected back as 0x20 to 0xFF,
  // 224 in all. The delta makes the first glyph 0xF020 - 0xF01D = 3.
  auto symbol = TCmapBuilder::Format4({{0xF020, 0xF0FF, static_cast<uint32_t>(-0xF01D) & 0xFFFF}});
  ReadCmapCharacters(symbol.data(), symbol.size(), chars, &glyphs, &found, false);
  EXPECT_TRUE(found);
  ASSERT_EQ(chars.size(), 224u);
  EXPECT_EQ(chars.front(), 0x20u);
  EXPECT_EQ(chars.back(), 0xFFu);
  EXPECT_EQ(glyphs.front(), 3u);

  // The segments overlap at 20 to 31, and characters below 32 are dropped. From 32 to 200 there
  // are 169, less the 32 left out, which makes 137.
  auto latin = TCmapBuilder::Format4({{0, 31, 0}, {20, 200, 0}});
  ReadCmapCharacters(latin.data(), latin.size(), chars, nullptr, &found, false);
  EXPECT_EQ(chars.size(), (200u - 32 + 1) - 32);  // 128-159 left out
  EXPECT_EQ(chars.front(), 32u);

  // A table cut short yields the fallback range rather than reading past its end.
  latin.resize(30);
  // The 30 bytes end within the array of segment ends, which starts at byte 26. The vector still
  // holds the previous result, so the size also shows that it is replaced.
  ReadCmapCharacters(latin.data(), latin.size(), chars, nullptr, &found, false);
  EXPECT_EQ(chars.size(), 224u);
  ReadCmapCharacters(nullptr, 0, chars, nullptr, &found, false);
  EXPECT_FALSE(found);
  EXPECT_EQ(chars.size(), 224u);
}

TEST(LanguagesTest, SmallConversions) {
  EXPECT_EQ(LocalizeDecimalSeparator("1,5 and 2.5"), "1.5 and 2.5");
  // A lone dash would make the menu show a separator line, and a single ampersand would mark a
  // shortcut key.
  EXPECT_EQ(EscapeMenuCaption(u"-"), u"- ");
  EXPECT_EQ(EscapeMenuCaption(u"Fish & Chips"), u"Fish && Chips");
  EXPECT_EQ(EscapeMenuCaption(u"--"), u"--");
  EXPECT_EQ(UnderlineKindIndex(0), 0);
  EXPECT_EQ(UnderlineKindIndex(55), 17);
  EXPECT_EQ(UnderlineKindIndex(5), -1);

  // Just the space directly before the mark turns into a no-break space: of the two in "a  !" the
  // first stays. A space with nothing after it is left alone.
  struct {
    const char* in;
    const char* out;
  } punct[] = {
      {"Oui !", "Oui\xC2\xA0!"}, {"a : b ? c", "a\xC2\xA0: b\xC2\xA0? c"}, {"a  !", "a \xC2\xA0!"}, {" ", " "}};
  for (const auto& p : punct) {
    std::string s = p.in;
    KeepPunctuationWithWord(s);
    EXPECT_EQ(s, p.out);
  }

  struct {
    const char* text;
    int64_t v;
  } versions[] = {{"12.3.10.5", 120310005}, {"1", 10000000}, {"1.2", 10200000}, {"", 0}, {"1.2.3.4.5", 10203009}};
  for (const auto& v : versions) EXPECT_EQ(VersionToNumber(v.text), v.v) << v.text;
}

TEST(LanguagesTest, IsoDates) {
  TDateTime dt;
  // The time is required, while the dashes, colons and final Z are not. Impossible values fail,
  // such as 29 February in 2023 or hour 25.
  struct {
    const char* text;
    bool ok;
    TSystemTime t;
  } cases[] = {
      {"2024-02-29T13:45:30Z", true, {2024, 2, 29, 0, 13, 45, 30, 0}},
      {"2024-02-29T13:45:30.123Z", true, {2024, 2, 29, 0, 13, 45, 30, 0}},
      {"20240229T134530", true, {2024, 2, 29, 0, 13, 45, 30, 0}},
      {"2023-02-29T13:45:30Z", false, {}},
      {"2024-02-29", false, {}},
      {"2024-02-29T25:00:00", false, {}},
      {"1899-12-29T00:00:00", false, {}},
      {"abcd-02-29T13:45:30", false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseISO8601(c.text, dt), c.ok) << c.text;
    if (!c.ok) continue;
    TSystemTime t = DecodeDateTime(dt);
    EXPECT_EQ(t.Year, c.t.Year);
    EXPECT_EQ(t.Day, c.t.Day);
    EXPECT_EQ(t.Second, c.t.Second);
    // All accepted spellings are written back in the one long form, without the fraction of a
    // second.
    EXPECT_EQ(DateTimeToISO8601(dt), "2024-02-29T13:45:30Z");
  }
  ASSERT_TRUE(ParseISO8601("2024-03-05T00:00:00Z", dt));
  // Not a calendar count: a year counts as 365 days and a month as 31, which gives 738858.
  EXPECT_EQ(DateToDayCount(dt), 2024 * 365 + 3 * 31 + 5);
}

}  // namespace

TEST(LanguagesTest, CaseLanguageStack) {
  // Lower and upper case of one unit in a language: Turkish and Azeri keep the dot of the i.
  struct {
    uint16_t language;
    char16_t lower, upper;
  } pairs[] = {
      {0x0409, u'i', u'I'}, {0x041F, u'i', u'\u0130'}, {0x041F, u'\u0131', u'I'}, {0x042C, u'\u0131', u'I'},
      {0x0407, u'\u00E4', u'\u00C4'}, {0x0408, u'\u03C3', u'\u03A3'}, {0, u'q', u'Q'},
  };
  // Each pair is checked in both directions, so it must be a true round trip in its language.
  for (const auto& p : pairs) {
    EXPECT_EQ(CharUpperLang(p.language, p.lower), p.upper) << std::hex << p.language;
    EXPECT_EQ(CharLowerLang(p.language, p.upper), p.lower) << std::hex << p.language;
  }
  // Pushed languages: 0, primary language 118 and 147 on mean US English, a bare primary
  // language takes its default sublanguage; each pop gives back the one before.
  EXPECT_EQ(CaseLanguage(), 1033);
  // 0x0476 has the primary language 0x76, which is 118, so both spellings of it are tried.
  struct {
    int32_t pushed;
    uint16_t current;
  } pushes[] = {{0x1F, 0x041F}, {0, 1033}, {118, 1033}, {0x0476, 1033}, {147, 1033}, {0x042C, 0x042C}};
  for (const auto& p : pushes) {
    PushCaseLanguage(p.pushed);
    EXPECT_EQ(CaseLanguage(), p.current) << p.pushed;
  }
  EXPECT_EQ(CaseUpper(u"i\u0131"), u"\u0130I");
  EXPECT_EQ(CaseLower(u"IAB"), u"\u0131ab");
  // Pops all but the first push, which leaves Turkish current for the check after the loop.
  for (size_t i = std::size(pushes) - 1; i > 0; --i) {
    PopCaseLanguage();
    EXPECT_EQ(CaseLanguage(), pushes[i - 1].current) << i;
  }
  EXPECT_EQ(CaseUpper(u'i'), u'\u0130');
  PopCaseLanguage();
  EXPECT_EQ(CaseLanguage(), 1033);
  EXPECT_EQ(CaseUpper(u'i'), u'I');
  PopCaseLanguage();  // one pop too many changes nothing
  EXPECT_EQ(CaseLanguage(), 1033);
}

TEST(LanguagesTest, CodePagesAndElision) {
  // The primary language alone does not decide: 0x041A and 0x0C1A share it but use 1250 and 1251,
  // as do 0x0804 and 0x0404 with 936 and 950.
  struct {
    uint32_t language;
    int codePage;
  } cases[] = {{0x0409, 1252}, {0x0405, 1250}, {0x0419, 1251}, {0x041A, 1250}, {0x0C1A, 1251}, {0x0408, 1253},
               {0x041F, 1254}, {0x040D, 1255}, {0x0401, 1256}, {0x0426, 1257}, {0x042A, 1258}, {0x041E, 874},
               {0x0411, 932},  {0x0412, 949},  {0x0804, 936},  {0x0404, 950},  {0x0004, 936},  {0x0452, 1252}};
  for (const auto& c : cases) EXPECT_EQ(LanguageAnsiCodePage(c.language), c.codePage) << std::hex << c.language;
  // Regional variants and the bare primary language 0x000C count as well.
  for (int32_t id : {0x040C, 0x080C, 0x0410, 0x0810, 0x000C}) EXPECT_TRUE(IsElisionLanguage(id)) << id;
  for (int32_t id : {0x0409, 0x0407, 0x0416}) EXPECT_FALSE(IsElisionLanguage(id)) << id;
}
