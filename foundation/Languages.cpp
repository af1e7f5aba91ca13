/*
 * Answers questions about languages and characters from fixed tables, and holds a few text,
 * version and date conversions. Language ids are 16-bit Windows ids: the low ten bits give the
 * primary language and the bits above them the regional variant, hence the masks with 0x3FF and
 * the additions of 0x400. Several tables are searched by halving and must stay sorted when rows
 * are added. The case functions share a stack of languages and read its top, so a push needs a
 * matching pop. ReadCmapCharacters stands apart and walks a font's raw cmap table.
 */
#include "foundation/Languages.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/CharSets.h"
#include "foundation/Messages.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Language tables

struct TIsoLanguage {
  const char* Code;
  // de-AT shows the layout: 0x0C07 is 3 * 0x400 + 7, variant 3 of primary language 7.
  uint16_t Id;
};
// In the sorted order of the "ISOLNG" word list, which holds the same codes. en-JA, es-UR and
// tr-IN stand as documents write them.
const TIsoLanguage kIsoLanguages[kIsoLanguageCount] = {
    {"af-ZA", 0x0436}, {"am-ET", 0x045E}, {"ar-AE", 0x3801}, {"ar-BH", 0x3C01}, {"ar-DZ", 0x1401},
    {"ar-EG", 0x0C01}, {"ar-IQ", 0x0801}, {"ar-JO", 0x2C01}, {"ar-KW", 0x3401}, {"ar-LB", 0x3001},
    {"ar-LY", 0x1001}, {"ar-MA", 0x1801}, {"ar-OM", 0x2001}, {"ar-QA", 0x4001}, {"ar-SA", 0x0401},
    {"ar-SY", 0x2801}, {"ar-TN", 0x1C01}, {"ar-YE", 0x2401}, {"as-IN", 0x044D}, {"az-AZ-Cyrl", 0x082C},
    {"az-AZ-Latn", 0x042C}, {"be-BY", 0x0423}, {"ber-DZ", 0x085F}, {"bg-BG", 0x0402}, {"bn-IN", 0x0445},
    {"bo-BT", 0x0851}, {"bo-CN", 0x0451}, {"ca-AD", 0x0403}, {"cs-CZ", 0x0405}, {"cy-GB", 0x0452},
    {"da-DK", 0x0406}, {"de-AT", 0x0C07}, {"de-CH", 0x0807}, {"de-DE", 0x0407}, {"de-LI", 0x1407},
    {"de-LU", 0x1007}, {"div-MV", 0x0465}, {"el-GR", 0x0408}, {"en-AU", 0x0C09}, {"en-BZ", 0x2809},
    {"en-CA", 0x1009}, {"en-CB", 0x2409}, {"en-GB", 0x0809}, {"en-IE", 0x1809}, {"en-IN", 0x4009},
    {"en-JA", 0x2009}, {"en-MY", 0x4409}, {"en-NZ", 0x1409}, {"en-PH", 0x3409}, {"en-SG", 0x4809},
    {"en-TT", 0x2C09}, {"en-US", 0x0409}, {"en-ZA", 0x1C09}, {"en-ZW", 0x3009}, {"es-AR", 0x2C0A},
    {"es-BO", 0x400A}, {"es-CL", 0x340A}, {"es-CO", 0x240A}, {"es-CR", 0x140A}, {"es-DO", 0x1C0A},
    {"es-EC", 0x300A}, {"es-ES", 0x0C0A}, {"es-ES-ts", 0x040A}, {"es-GT", 0x100A}, {"es-HN", 0x480A},
    {"es-MX", 0x080A}, {"es-NI", 0x4C0A}, {"es-PA", 0x180A}, {"es-PE", 0x280A}, {"es-PR", 0x500A},
    {"es-PY", 0x3C0A}, {"es-SV", 0x440A}, {"es-UR", 0x380A}, {"es-US", 0x540A}, {"es-VE", 0x200A},
    {"et-EE", 0x0425}, {"eu-ES", 0x042D}, {"fa-IR", 0x0429}, {"fi-FI", 0x040B}, {"fil-PH", 0x0464},
    {"fo-FO", 0x0438}, {"fr-BE", 0x080C}, {"fr-CA", 0x0C0C}, {"fr-CH", 0x100C}, {"fr-FR", 0x040C},
    {"fr-LU", 0x140C}, {"fr-MC", 0x180C}, {"fy-NL", 0x0462}, {"ga-IE", 0x083C}, {"gl-ES", 0x0456},
    {"gu-IN", 0x0447}, {"ha-NG-Latn", 0x0468}, {"he-IL", 0x040D}, {"hi-IN", 0x0439}, {"hr-BA", 0x101A},
    {"hr-HR", 0x041A}, {"hu-HU", 0x040E}, {"hy-AM", 0x042B}, {"id-ID", 0x0421}, {"ii-CN", 0x0478},
    {"is-IS", 0x040F}, {"it-CH", 0x0810}, {"it-IT", 0x0410}, {"iu-CA-Cans", 0x045D}, {"ja-JP", 0x0411},
    {"ka-GE", 0x0437}, {"kk-KZ", 0x043F}, {"km-KH", 0x0453}, {"kn-IN", 0x044B}, {"ko-KR", 0x0412},
    {"kok-IN", 0x0457}, {"ky-KG", 0x0440}, {"la-Latn", 0x0476}, {"lo-LA", 0x0454}, {"lt-LT", 0x0427},
    {"lv-LV", 0x0426}, {"mi-NZ", 0x0481}, {"mk-MK", 0x042F}, {"ml-IN", 0x044C}, {"mn-MN", 0x0850},
    {"mr-IN", 0x044E}, {"ms-BN", 0x083E}, {"ms-MY", 0x043E}, {"mt-MT", 0x043A}, {"nb-NO", 0x0414},
    {"ne-NP", 0x0461}, {"nl-BE", 0x0813}, {"nl-NL", 0x0413}, {"nn-NO", 0x0814}, {"or-IN", 0x0448},
    {"pa-IN", 0x0446}, {"pl-PL", 0x0415}, {"ps-AF", 0x0463}, {"pt-BR", 0x0416}, {"pt-PT", 0x0816},
    {"quz-BO", 0x046B}, {"quz-EC", 0x086B}, {"quz-PE", 0x0C6B}, {"ro-RO", 0x0418}, {"ru-RU", 0x0419},
    {"sa-IN", 0x044F}, {"se-SE", 0x043B}, {"si-LK", 0x045B}, {"sk-SK", 0x041B}, {"sl-SI", 0x0424},
    {"sq-AL", 0x041C}, {"sr-SP-Cyrl", 0x0C1A}, {"sr-SP-Latn", 0x081A}, {"sv-FI", 0x081D}, {"sv-SE", 0x041D},
    {"sw-KE", 0x0441}, {"syr-SY", 0x045A}, {"ta-IN", 0x0449}, {"te-IN", 0x044A}, {"tg-TJ-Cyrl", 0x0428},
    {"th-TH", 0x041E}, {"tk-TM", 0x0442}, {"tn-ZA", 0x0432}, {"tr-IN", 0x0820}, {"tr-TR", 0x041F},
    {"tt-RU", 0x0444}, {"ug-CN", 0x0480}, {"uk-UA", 0x0422}, {"ur-PK", 0x0420}, {"uz-UZ-Cyrl", 0x0843},
    {"uz-UZ-Latn", 0x0443}, {"vi-VN", 0x042A}, {"xh-ZA", 0x0434}, {"yo-NG", 0x046A}, {"zh-CN", 0x0804},
    {"zh-HK", 0x0C04}, {"zh-MO", 0x1404}, {"zh-SG", 0x1004}, {"zh-TW", 0x0404}, {"zu-ZA", 0x0435},
};

// The fallback for a two-letter language whose region kIsoLanguages does not list. Primary is the
// low part of the id; LanguageIdFromCode adds 0x400 to it for the default variant.
struct TPrimaryCode {
  char Code[3];
  uint8_t Primary;
};
// Sorted by the 16-bit value of the code with its first letter in the low byte.
const TPrimaryCode kPrimaryCodes[71] = {
    {"ca", 3}, {"da", 6}, {"fa", 41}, {"ja", 17}, {"ka", 55}, {"la", 118}, {"sa", 79}, {"ta", 73}, {"id", 33},
    {"sd", 89}, {"be", 35}, {"de", 7}, {"he", 13}, {"ne", 97}, {"te", 74}, {"af", 54}, {"bg", 2}, {"sh", 26},
    {"th", 30}, {"zh", 4}, {"fi", 11}, {"hi", 57}, {"vi", 42}, {"kk", 63}, {"mk", 47}, {"sk", 27}, {"uk", 34},
    {"el", 8}, {"gl", 86}, {"ml", 76}, {"nl", 19}, {"pl", 21}, {"sl", 36}, {"bn", 69}, {"en", 9}, {"kn", 75},
    {"mn", 80}, {"fo", 56}, {"ko", 18}, {"no", 20}, {"ro", 24}, {"sq", 28}, {"ar", 1}, {"fr", 12}, {"hr", 26},
    {"mr", 78}, {"or", 72}, {"tr", 31}, {"ur", 32}, {"as", 77}, {"cs", 5}, {"es", 10}, {"is", 15}, {"ks", 96},
    {"ms", 62}, {"et", 37}, {"it", 16}, {"lt", 39}, {"pt", 22}, {"tt", 68}, {"eu", 45}, {"gu", 71},
    {"hu", 14}, {"ru", 25}, {"lv", 38}, {"sv", 29}, {"sw", 65}, {"hy", 43}, {"ky", 64}, {"az", 44},
    {"uz", 67},
};

// The second letter lands in the high byte and so outweighs the first: "da" gives 0x6164 and "be"
// gives 0x6562, which puts "da" before "be" in the table. A row placed against this order can make
// the search miss other rows as well.
uint16_t PrimaryKey(char a, char b) {
  return static_cast<uint16_t>(static_cast<uint8_t>(a) | (static_cast<uint8_t>(b) << 8));
}

// The ISO codes as the program's word list holds them.
const std::vector<std::string>& IsoCodeList() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> words;
    try {
      // A failed load leaves the list empty, and the size test below then brings in the built-in
      // codes.
      words = LoadWordListStrings("ISOLNG");
    } catch (...) {
    }
    // The word list and the id table are kept in step; a build that lost the list still knows
    // the codes.
    if (words.size() != kIsoLanguageCount) {
      words.clear();
      for (const auto& l : kIsoLanguages) words.emplace_back(l.Code);
    }
    // A position in this list serves directly as an index into kIsoLanguages, so equal length
    // alone is not enough: the order has to agree too.
    return words;
  }();
  return list;
}

// ---------------------------------------------------------------------------------------------
// Characters

struct TCharRange {
  // Both ends belong to the range.
  uint16_t First, Last;
  uint8_t Group;
};
// Ascending and without overlap, as the search in CodePageGroupOfChar needs. Gaps are meant to be
// found as such: 0x0108 lies between the rows ending at 0x0107 and starting at 0x010C, and so has
// group 0.
const TCharRange kCodePageGroups[] = {
    {0x0000, 0x00FF, 3}, {0x0100, 0x0101, 8}, {0x0102, 0x0107, 1}, {0x010C, 0x010F, 1}, {0x0110, 0x0110, 3},
    {0x0111, 0x0111, 1}, {0x0112, 0x0113, 8}, {0x0116, 0x0117, 8}, {0x0118, 0x011B, 1}, {0x011E, 0x011F, 5},
    {0x0122, 0x0123, 8}, {0x012A, 0x012B, 8}, {0x012E, 0x012F, 8}, {0x0130, 0x0131, 5}, {0x0136, 0x0137, 8},
    {0x0139, 0x013A, 1}, {0x013B, 0x013C, 8}, {0x013D, 0x013E, 1}, {0x0141, 0x0144, 1}, {0x0145, 0x0146, 8},
    {0x0147, 0x0148, 1}, {0x014C, 0x014D, 8}, {0x0150, 0x0151, 1}, {0x0152, 0x0153, 3}, {0x0154, 0x0155, 1},
    {0x0156, 0x0157, 8}, {0x0158, 0x015B, 1}, {0x015E, 0x015F, 1}, {0x0160, 0x0161, 3}, {0x0162, 0x0165, 1},
    {0x016A, 0x016B, 8}, {0x016E, 0x0171, 1}, {0x0172, 0x0173, 8}, {0x0178, 0x0178, 3}, {0x0179, 0x017C, 1},
    {0x017D, 0x017E, 3}, {0x0189, 0x0189, 3}, {0x0191, 0x0192, 3}, {0x02BB, 0x02BB, 1}, {0x02C6, 0x02C6, 3},
    {0x02C7, 0x02C7, 1}, {0x02C9, 0x02CA, 3}, {0x02D8, 0x02D9, 1}, {0x02DA, 0x02DA, 3}, {0x02DB, 0x02DB, 1},
    {0x02DC, 0x02DC, 3}, {0x02DD, 0x02DD, 1}, {0x0301, 0x0301, 3}, {0x0303, 0x0303, 5}, {0x0304, 0x0305, 3},
    {0x0306, 0x0307, 1}, {0x0308, 0x0308, 3}, {0x030A, 0x030A, 3}, {0x030C, 0x030C, 1}, {0x030D, 0x030D, 4},
    {0x030E, 0x030E, 5}, {0x0327, 0x0327, 3}, {0x0384, 0x0386, 4}, {0x0388, 0x038A, 4}, {0x038C, 0x038C, 4},
    {0x038E, 0x03CE, 4}, {0x0401, 0x040C, 2}, {0x040E, 0x044F, 2}, {0x0451, 0x045C, 2}, {0x045E, 0x045F, 2},
    {0x0490, 0x0491, 2}, {0x05B0, 0x05C3, 6}, {0x05D0, 0x05EA, 6}, {0x05F0, 0x05F4, 6}, {0x060C, 0x060C, 7},
    {0x061B, 0x061B, 7}, {0x061F, 0x061F, 7}, {0x0621, 0x063A, 7}, {0x0640, 0x0652, 7}, {0x0679, 0x0679, 7},
    {0x067E, 0x067E, 7}, {0x0686, 0x0686, 7}, {0x0688, 0x0688, 7}, {0x0691, 0x0691, 7}, {0x0698, 0x0698, 7},
    {0x06A9, 0x06A9, 7}, {0x06AF, 0x06AF, 7}, {0x06BA, 0x06BA, 7}, {0x06BE, 0x06BE, 7}, {0x06C1, 0x06C1, 7},
    {0x06CC, 0x06CC, 7}, {0x06D2, 0x06D2, 7}, {0x2018, 0x2019, 3}, {0x201C, 0x201E, 3}, {0x2026, 0x2026, 3},
    {0x20AC, 0x20AC, 3},
};

struct TUnicodeBlock {
  uint16_t First, Last;
  const char* Name;
};
// Ascending for the search in UnicodeBlockIndex, with gaps such as 0x07C0 to 0x08FF. The row
// number is what callers receive as the block's index, so inserting a row renumbers the blocks
// after it.
const TUnicodeBlock kUnicodeBlocks[kUnicodeBlockCount] = {
    {0x0020, 0x007F, "Basic Latin"},
    {0x0080, 0x00FF, "Latin-1"},
    {0x0100, 0x017F, "Latin Extended-A"},
    {0x0180, 0x024F, "Latin Extended-B"},
    {0x0250, 0x02AF, "IPA Extensions"},
    {0x02B0, 0x02FF, "Spacing Modifier Letters"},
    {0x0300, 0x036F, "Combining Diacritical Marks"},
    {0x0370, 0x03FF, "Greek and Coptic"},
    {0x0400, 0x04FF, "Cyrillic"},
    {0x0500, 0x052F, "Cyrillic Supplementary"},
    {0x0530, 0x058F, "Armenian"},
    {0x0590, 0x05FF, "Hebrew"},
    {0x0600, 0x06FF, "Arabic"},
    {0x0700, 0x074F, "Syriac"},
    {0x0750, 0x077F, "Arabic Supplement"},
    {0x0780, 0x07BF, "Thaana"},
    {0x0900, 0x097F, "Devanagari"},
    {0x0980, 0x09FF, "Bengali"},
    {0x0A00, 0x0A7F, "Gurmukhi"},
    {0x0A80, 0x0AFF, "Gujarati"},
    {0x0B00, 0x0B7F, "Oriya"},
    {0x0B80, 0x0BFF, "Tamil"},
    {0x0C00, 0x0C7F, "Telugu"},
    {0x0C80, 0x0CFF, "Kannada"},
    {0x0D00, 0x0D7F, "Malayalam"},
    {0x0D80, 0x0DFF, "Sinhala"},
    {0x0E00, 0x0E7F, "Thai"},
    {0x0E80, 0x0EFF, "Lao"},
    {0x0F00, 0x0FFF, "Tibetan"},
    {0x1000, 0x109F, "Myanmar"},
    {0x10A0, 0x10FF, "Georgian"},
    {0x1100, 0x11FF, "Hangul Jamo"},
    {0x1200, 0x137F, "Ethiopic"},
    {0x1380, 0x139F, "Ethiopic Supplement"},
    {0x13A0, 0x13FF, "Cherokee"},
    {0x1400, 0x167F, "Unified Canadian Aboriginal Syllabics"},
    {0x1680, 0x169F, "Ogham"},
    {0x16A0, 0x16FF, "Runic"},
    {0x1700, 0x171F, "Tagalog"},
    {0x1720, 0x173F, "Hanunoo"},
    {0x1740, 0x175F, "Buhid"},
    {0x1760, 0x177F, "Tagbanwa"},
    {0x1780, 0x17FF, "Khmer"},
    {0x1800, 0x18AF, "Mongolian"},
    {0x1900, 0x194F, "Limbu"},
    {0x1950, 0x197F, "Tai Le"},
    {0x1980, 0x19DF, "New Tai Lue"},
    {0x19E0, 0x19FF, "Khmer Symbols"},
    {0x1A00, 0x1A1F, "Buginese"},
    {0x1D00, 0x1D7F, "Phonetic Extensions"},
    {0x1D80, 0x1DBF, "Phonetic Extensions Supplement"},
    {0x1DC0, 0x1DFF, "Combining Diacritical Marks Supplement"},
    {0x1E00, 0x1EFF, "Latin Extended Additional"},
    {0x1F00, 0x1FFF, "Greek Extended"},
    {0x2000, 0x206F, "General Punctuation"},
    {0x2070, 0x209F, "Superscripts and Subscripts"},
    {0x20A0, 0x20CF, "Currency Symbols"},
    {0x20D0, 0x20FF, "Combining Diacritical Marks for Symbols"},
    {0x2100, 0x214F, "Letterlike Symbols"},
    {0x2150, 0x218F, "Number Forms"},
    {0x2190, 0x21FF, "Arrows"},
    {0x2200, 0x22FF, "Mathematical Operators"},
    {0x2300, 0x23FF, "Miscellaneous Technical"},
    {0x2400, 0x243F, "Control Pictures"},
    {0x2440, 0x245F, "Optical Character Recognition"},
    {0x2460, 0x24FF, "Enclosed Alphanumerics"},
    {0x2500, 0x257F, "Box Drawing"},
    {0x2580, 0x259F, "Block Elements"},
    {0x25A0, 0x25FF, "Geometric Shapes"},
    {0x2600, 0x26FF, "Miscellaneous Symbols"},
    {0x2700, 0x27BF, "Dingbats"},
    {0x27C0, 0x27EF, "Miscellaneous Mathematical Symbols-A"},
    {0x27F0, 0x27FF, "Supplemental Arrows-A"},
    {0x2800, 0x28FF, "Braille Patterns"},
    {0x2900, 0x297F, "Supplemental Arrows-B"},
    {0x2980, 0x29FF, "Miscellaneous Mathematical Symbols-B"},
    {0x2A00, 0x2AFF, "Supplemental Mathematical Operators"},
    {0x2B00, 0x2BFF, "Miscellaneous Symbols and Arrows"},
    {0x2C00, 0x2C5F, "Glagolitic"},
    {0x2C80, 0x2CFF, "Coptic"},
    {0x2D00, 0x2D2F, "Georgian Supplement"},
    {0x2D30, 0x2D7F, "Tifinagh"},
    {0x2D80, 0x2DDF, "Ethiopic Extended"},
    {0x2E00, 0x2E7F, "Supplemental Punctuation"},
    {0x2E80, 0x2EFF, "CJK Radicals Supplement"},
    {0x2F00, 0x2FDF, "Kangxi Radicals"},
    {0x2FF0, 0x2FFF, "Ideographic Description Characters"},
    {0x3000, 0x303F, "CJK Symbols and Punctuation"},
    {0x3040, 0x309F, "Hiragana"},
    {0x30A0, 0x30FF, "Katakana"},
    {0x3100, 0x312F, "Bopomofo"},
    {0x3130, 0x318F, "Hangul Compatibility Jamo"},
    {0x3190, 0x319F, "Kanbun"},
    {0x31A0, 0x31BF, "Bopomofo Extended"},
    {0x31C0, 0x31EF, "CJK Strokes"},
    {0x31F0, 0x31FF, "Katakana Phonetic Extensions"},
    {0x3200, 0x32FF, "Enclosed CJK Letters and Months"},
    {0x3300, 0x33FF, "CJK Compatibility"},
    {0x3400, 0x4DBF, "CJK Unified Ideographs Extension A"},
    {0x4DC0, 0x4DFF, "Yijing Hexagram Symbols"},
    {0x4E00, 0x9FFF, "CJK Unified Ideographs"},
    {0xA000, 0xA48F, "Yi Syllables"},
    {0xA490, 0xA4CF, "Yi Radicals"},
    {0xA700, 0xA71F, "Modifier Tone Letters"},
    {0xA800, 0xA82F, "Syloti Nagri"},
    {0xAC00, 0xD7AF, "Hangul Syllables"},
    {0xD800, 0xDB7F, "High Surrogates"},
    {0xDB80, 0xDBFF, "High Private Use Surrogates"},
    {0xDC00, 0xDFFF, "Low Surrogates"},
    {0xE000, 0xF8FF, "Private Use Area"},
    {0xF900, 0xFAFF, "CJK Compatibility Ideographs"},
    {0xFB00, 0xFB4F, "Alphabetic Presentation Forms"},
    {0xFB50, 0xFDFF, "Arabic Presentation Forms-A"},
    {0xFE00, 0xFE0F, "Variation Selectors"},
    {0xFE10, 0xFE1F, "Vertical Forms"},
    {0xFE20, 0xFE2F, "Combining Half Marks"},
    {0xFE30, 0xFE4F, "CJK Compatibility Forms"},
    {0xFE50, 0xFE6F, "Small Form Variants"},
    {0xFE70, 0xFEFF, "Arabic Presentation Forms-B"},
    {0xFF00, 0xFFEF, "Halfwidth and Fullwidth Forms"},
};

// Font tables store numbers with the high byte first. Reading byte by byte works at any alignment;
// the caller has to check that the bytes are there.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) {
  // The casts come before the shifts because a byte of 0x80 or more, moved up 24 bits as an int,
  // would reach the sign bit.
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

// Indexed by the Mac byte less 0x80. Different bytes may share a result (0x80 and 0xC4 both give
// 0xC4), so the table cannot be turned round to convert back.
const uint8_t MacRomanToAnsiTable[128] = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,
    0xA0, 0xB0, 0xA2, 0xA3, 0xA7, 0xA5, 0xB6, 0xDF, 0xAE, 0xA9, 0xAA, 0xB4, 0xA8, 0xAD, 0xC6, 0xD8,
    0xB0, 0xB1, 0xB2, 0xB3, 0xA5, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xAA, 0xBA, 0xBD, 0xE6, 0xF8,
    0xBF, 0xA1, 0xAC, 0xC3, 0xC4, 0xC5, 0xC6, 0xAB, 0xBB, 0xC9, 0xA0, 0xC0, 0xC3, 0xD5, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xF7, 0xD7, 0xFF, 0xD9, 0xDA, 0xA4, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xB7, 0xE2, 0xE3, 0xE4, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,
    0xF0, 0xD2, 0xDA, 0xDB, 0xD9, 0xF5, 0xF6, 0xF7, 0xAF, 0xF9, 0xFA, 0xFB, 0xB8, 0xFD, 0xFE, 0xFF,
};

// The codes have holes, so position and code differ from the sixth entry on: code 6 has index 5.
// UnderlineKindIndex returns the position.
const int32_t UnderlineKinds[18] = {0, 1, 2, 3, 4, 6, 7, 9, 10, 11, 20, 23, 25, 26, 27, 39, 43, 55};

// ---------------------------------------------------------------------------------------------
// Text conversions

std::string LocalizeDecimalSeparator(std::string_view text) {
  std::string r(text);
  char sep = FormatSettings().DecimalSeparator;
  for (char& c : r)
    if (c == ',' || c == '.') c = sep;
  return r;
}

WideString EscapeMenuCaption(WideStringView text) {
  // A caption of just "-" makes a separator line in a Windows menu; the added space keeps it an
  // ordinary item.
  if (text == u"-") return u"- ";
  WideString r;
  r.reserve(text.size());
  for (WideChar c : text) {
    r += c;
    // A single "&" would mark the next letter as access key and vanish, so "R&D" becomes "R&&D".
    if (c == u'&') r += c;
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Languages

uint32_t DefaultSublangId(uint32_t langId) {
  if (langId > 0xFFFF) langId = 0;
  if (langId <= 1023) langId += 0x400;
  return langId;
}

const char* IsoLanguageCode(int index) {
  // The index is a row of kIsoLanguages; outside the table the answer is an empty string, and 0
  // from IsoLanguageId.
  return index >= 0 && index < kIsoLanguageCount ? kIsoLanguages[index].Code : "";
}
uint16_t IsoLanguageId(int index) { return index >= 0 && index < kIsoLanguageCount ? kIsoLanguages[index].Id : 0; }

// Tries three readings in turn: a decimal id, a full code from the list, then the first two
// letters alone. "de-AT" gives 0x0C07; "de-XX" is not listed and falls back to primary 7, giving
// 0x407. A code without a dash, such as "de", gives 0.
uint32_t LanguageIdFromCode(const char* code) {
  if (!code || !*code) return 0;
  // Reads back what LanguageCodeFromId writes for an id that has no code.
  if (code[0] >= '0' && code[0] <= '9') return static_cast<uint32_t>(StrToIntDef(code, 0));
  std::string_view c(code);
  size_t dash = c.find('-');
  if (dash == std::string_view::npos || dash < 2) return 0;
  const std::vector<std::string>& list = IsoCodeList();
  // Compares byte by byte, so the case of the letters counts and the list must be in plain byte
  // order.
  auto it = std::lower_bound(list.begin(), list.end(), c, [](const std::string& a, std::string_view b) { return a < b; });
  if (it != list.end() && *it == c) return kIsoLanguages[it - list.begin()].Id;
  // The fallback table holds two-letter codes only, so an unlisted "ber-XX" ends here.
  if (dash != 2) return 0;
  uint16_t key = PrimaryKey(c[0], c[1]);
  int low = 0, high = 70;
  // Halves the range over the 71 rows by the same key that orders them.
  while (low <= high) {
    int mid = (low + high) / 2;
    uint16_t k = PrimaryKey(kPrimaryCodes[mid].Code[0], kPrimaryCodes[mid].Code[1]);
    if (k == key) return kPrimaryCodes[mid].Primary + 0x400u;
    if (k < key)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return 0;
}

std::string LanguageCodeFromId(uint32_t langId) {
  // Rows are ordered by code, not by id, so this has to look through them one by one. An id
  // without a row is written in decimal.
  for (const auto& l : kIsoLanguages)
    if (l.Id == langId) return l.Code;
  return IntToStr(langId);
}

// Settles "none" and Latin from the program's own messages before asking the system. An id the
// system has no name for is shown by its number.
WideString GetLanguageName(uint32_t langId) {
  if (langId == 0x80000000u || langId == 0x400) return MsgW(SLanguageNone);
  if (langId == 0x476) return MsgW(SLanguageLatin);
  // System language ids have 16 bits, so a larger one goes straight to the unknown text.
  WideString name = langId <= 0xFFFF ? SystemLanguageName(langId) : WideString();
  if (!name.empty()) return name;
  return FormatMsgW(SUnknownLanguage, {static_cast<int>(langId)});
}

// The ANSI code page of a language; 1252 for languages written in Latin-1 or only in Unicode.
int LanguageAnsiCodePage(uint32_t langId) {
  // Full ids come first because their script differs from what the primary language alone would
  // suggest: 0x0C1A has primary 26, which the second switch would send to 1250, and 0x0404 has
  // primary 4, which would give 936.
  switch (langId) {
    case 0x0C1A: case 0x1C1A: case 0x082C: case 0x0843: return 1251;  // Cyrillic Serbian, Azeri, Uzbek
    case 0x0804: case 0x1004: return 936;
    case 0x0404: case 0x0C04: case 0x1404: return 950;
    default: break;
  }
  // Without the variant bits one case covers all regions: 0x0C07 and 0x0407 both become 7 and take
  // the default.
  switch (langId & 0x3FF) {
    case 5: case 14: case 21: case 24: case 26: case 27: case 28: case 36: return 1250;
    case 2: case 25: case 34: case 35: case 47: case 63: case 64: case 68: case 80: return 1251;
    case 8: return 1253;
    case 31: case 44: case 67: return 1254;
    case 13: return 1255;
    case 1: case 32: case 41: return 1256;
    case 37: case 38: case 39: return 1257;
    case 42: return 1258;
    case 30: return 874;
    case 4: return 936;  // Chinese without a region: the simplified script
    case 17: return 932;
    case 18: return 949;
    default: return 1252;
  }
}

bool IsElisionLanguage(int32_t language) {
  // Primary 12 is French and 16 Italian; the mask lets regional forms such as 0x0C0C count as
  // well.
  const int32_t primary = language & 0x3FF;
  return primary == 12 || primary == 16;
}

namespace {
// The innermost language is at the back. Empty stands for 1033, US English.
std::vector<uint16_t> caseLanguages;
}  // namespace

// Pushes exactly one entry whatever the argument, so the matching pop stays right even when the
// language is replaced. No language, Latin (118) and primaries from 147 up become 1033; a bare
// primary gets the default variant, so 7 is stored as 1031.
void PushCaseLanguage(int32_t language) {
  const int32_t primary = language & 0x3FF;
  if (language == 0 || primary == 118 || primary >= 147) language = 1033;
  if (language < 1024) language += 1024;
  caseLanguages.push_back(static_cast<uint16_t>(language));
}

void PopCaseLanguage() {
  // A pop too many is ignored; popping an empty vector would be undefined.
  if (!caseLanguages.empty()) caseLanguages.pop_back();
}

uint16_t CaseLanguage() { return caseLanguages.empty() ? 1033 : caseLanguages.back(); }

WideChar CaseUpper(WideChar c) { return CharUpperLang(CaseLanguage(), c); }
WideChar CaseLower(WideChar c) { return CharLowerLang(CaseLanguage(), c); }

WideString CaseUpper(WideStringView text) {
  // Looked up once for the whole text. Each character is replaced by exactly one other, so the
  // result is as long as the input.
  const uint16_t language = CaseLanguage();
  WideString out(text);
  for (WideChar& c : out) c = CharUpperLang(language, c);
  return out;
}

WideString CaseLower(WideStringView text) {
  const uint16_t language = CaseLanguage();
  WideString out(text);
  for (WideChar& c : out) c = CharLowerLang(language, c);
  return out;
}

// Searches the sorted ranges by halving and answers 0 for a character that falls in a gap or after
// the last range.
int CodePageGroupOfChar(WideChar c) {
  int low = 0, high = static_cast<int>(std::size(kCodePageGroups)) - 1;
  while (low <= high) {
    int mid = (low + high) / 2;
    if (c < kCodePageGroups[mid].First)
      high = mid - 1;
    else if (c > kCodePageGroups[mid].Last)
      low = mid + 1;
    else
      return kCodePageGroups[mid].Group;
  }
  return 0;
}

void MacRomanToAnsi(const uint8_t* src, uint8_t* dst, size_t count) {
  // Bytes below 0x80 are copied as they are. Each byte is read before its own place is written, so
  // src and dst may be the same buffer.
  for (size_t i = 0; i < count; ++i) dst[i] = src[i] < 0x80 ? src[i] : MacRomanToAnsiTable[src[i] - 0x80];
}

int32_t CharAdvanceWidth(TCanvas& canvas, WideChar c) {
  // A lone surrogate half is no character of its own.
  if (c >= 0xD800 && c <= 0xDFFF) return 0;
  WideChar text[1] = {c};
  // A negative measurement counts as 0, so widths can be added up without running backwards.
  return std::max(0, canvas.TextWidth(WideStringView(text, 1)));
}

// Searches the sorted blocks by halving. "A" (0x41) gives 0; a control character below 0x20 or one
// in a gap gives kUndefined32, for which UnicodeBlockName returns an empty name as long as that
// value is no valid row.
int32_t UnicodeBlockIndex(WideChar c) {
  int low = 0, high = kUnicodeBlockCount - 1;
  while (low <= high) {
    int mid = (low + high) / 2;
    if (c < kUnicodeBlocks[mid].First)
      high = mid - 1;
    else if (c > kUnicodeBlocks[mid].Last)
      low = mid + 1;
    else
      return mid;
  }
  return kUndefined32;
}

const char* UnicodeBlockName(int32_t index) {
  return index >= 0 && index < kUnicodeBlockCount ? kUnicodeBlocks[index].Name : "";
}

// Lists the characters a font maps, reading the Windows subtables of formats 4 and, if allowed,
// 12. With glyphs given, entry i there belongs to chars[i]. Offsets and counts come from the font,
// so each is held against the size before it is used; an unusable subtable is passed over and the
// rest still read.
void ReadCmapCharacters(const uint8_t* table, size_t size, std::vector<uint32_t>& chars,
                        std::vector<uint32_t>* glyphs, bool* found, bool allowFormat12) {
  chars.clear();
  if (glyphs) glyphs->clear();
  if (found) *found = false;
  bool anyFound = false, took12 = false;
  auto add = [&](uint32_t c, uint32_t g) {
    chars.push_back(c);
    if (glyphs) glyphs->push_back(g);
  };
  uint32_t numTables = size >= 4 ? Be16(table + 2) : 0;
  for (uint32_t t = 0; t < numTables; ++t) {
    // A four-byte header, then eight bytes per record: platform, encoding and the subtable's
    // offset from the start of the table.
    size_t rec = 4 + size_t{t} * 8;
    if (rec + 8 > size) break;
    // Platform 3 is Windows.
    if (Be16(table + rec) != 3) continue;
    size_t off = Be32(table + rec + 4);
    if (off + 4 > size) continue;
    const uint8_t* sub = table + off;
    size_t avail = size - off;
    uint16_t format = Be16(sub);
    if (format == 4 && !took12) {
      if (avail < 14) continue;
      anyFound = true;
      // The font stores twice the segment count. Four parallel arrays follow, with two spare bytes
      // after the first: for 2 segments they start at 14, 20, 24 and 28, and the subtable must
      // have at least 32 bytes.
      size_t segCount = Be16(sub + 6) / 2;
      size_t endOff = 14, startOff = endOff + segCount * 2 + 2, deltaOff = startOff + segCount * 2,
             rangeOff = deltaOff + segCount * 2;
      if (rangeOff + segCount * 2 > avail) continue;
      for (size_t i = 0; i < segCount; ++i) {
        uint32_t end = Be16(sub + endOff + i * 2), start = Be16(sub + startOff + i * 2);
        uint16_t delta = Be16(sub + deltaOff + i * 2), rangeOffset = Be16(sub + rangeOff + i * 2);
        // Format 4 closes with a segment ending at 0xFFFF that only marks the end. The test looks
        // at the end alone, so such a segment is left out whole.
        if (end >= 0xFFFF) continue;
        if (start < 32 && end < 32) continue;
        // Control characters are not listed: a segment from 0 to 126 yields 32 to 126, and 128 to
        // 159 are stepped over. The 32-bit counter cannot wrap at the top of the 16-bit range.
        for (uint32_t c = std::max<uint32_t>(32, start); c <= end; ++c) {
          if (c >= 128 && c <= 159) continue;
          uint32_t g;
          if (rangeOffset == 0) {
            // The sum wraps at 16 bits, which lets delta act as a negative number: 0x41 + 0xFFE3
            // leaves 0x24.
            g = (c + delta) & 0xFFFF;
          } else {
            // rangeOffset counts from its own place in the array, not from the subtable's start.
            // With rangeOff 28, i = 1, rangeOffset 2 and the fourth character of the segment, the
            // glyph is at 28 + 2 + 2 + 6 = 38.
            size_t at = rangeOff + i * 2 + rangeOffset + (c - start) * 2;
            g = at + 2 <= avail ? Be16(sub + at) : 0;
            // Glyph 0 means the font has no shape for the character and must stay 0, so delta is
            // not added to it.
            if (g) g = (g + delta) & 0xFFFF;
          }
          add(c, g);
        }
      }
    } else if (format == 12 && allowFormat12) {
      if (avail < 16) continue;
      anyFound = true;
      // Format 12 also covers the characters of format 4, so it replaces what was gathered before,
      // and the flag keeps later format 4 subtables from adding them again.
      took12 = true;
      chars.clear();
      if (glyphs) glyphs->clear();
      uint32_t groups = Be32(sub + 12);
      for (uint32_t gi = 0; gi < groups; ++gi) {
        size_t at = 16 + size_t{gi} * 12;
        // A group count larger than the data ends with the last complete group.
        if (at + 12 > avail) break;
        // 0x10FFFF is the last Unicode character. The limit also keeps the loop below finite,
        // since a counter running up to 0xFFFFFFFF would wrap and never pass its end.
        uint32_t start = Be32(sub + at), end = std::min<uint32_t>(Be32(sub + at + 4), 0x10FFFF),
                 glyph = Be32(sub + at + 8);
        // Glyphs run in step with the characters: if 0x1F600 has glyph 500, 0x1F602 has 502.
        for (uint32_t c = start; c <= end; ++c) add(c, glyph + (c - start));
      }
    }
  }
  // With nothing read, 32 to 255 are offered with glyph 0. The list is thus not empty when front()
  // is called below.
  if (chars.empty())
    for (uint32_t c = 32; c <= 255; ++c) add(c, 0);
  // Symbol fonts keep their characters from 0xF000 up; taking that off turns 0xF041 into 0x41. The
  // first entry decides whether the list is treated so, and the glyphs stay as they are.
  if (chars.front() >= 0xF000)
    for (auto& c : chars)
      if (c >= 0xF000) c -= 0xF000;
  // Tells that a subtable of a readable format was met, not that characters came from it.
  if (found) *found = anyFound;
}

// Returns the position in UnderlineKinds, such as 10 for code 20, or -1 for a code not in the
// table.
int UnderlineKindIndex(int32_t code) {
  for (int i = 0; i < 18; ++i)
    if (UnderlineKinds[i] == code) return i;
  return -1;
}

// Puts a UTF-8 no-break space before "!", ":" and "?", so that a line cannot break ahead of the
// mark. Only the space touching the mark changes; of two spaces the first stays. The replacement
// is a byte longer, hence the second string.
void KeepPunctuationWithWord(std::string& text) {
  std::string r;
  r.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' && i + 1 < text.size() && (text[i + 1] == '!' || text[i + 1] == ':' || text[i + 1] == '?'))
      r += "\xC2\xA0";
    else
      r += text[i];
  }
  text.swap(r);
}

int64_t VersionToNumber(std::string_view text) {
  static const int64_t kWeights[4] = {10000000, 100000, 1000, 1};
  int64_t r = 0;
  size_t i = 0;
  // The end position itself is still a turn, so an empty text or a final dot yields one empty part
  // worth 0; i then moves past the end and the loop stops.
  for (int part = 0; i <= text.size(); ++part) {
    size_t dot = text.find('.', i);
    if (dot == std::string_view::npos) dot = text.size();
    int64_t v = StrToIntDef(text.substr(i, dot - i), 0);
    r += part < 4 ? v * kWeights[part] : v;
    i = dot + 1;
  }
  return r;
}

// Accepts the forms with and without separators by dropping ":" and "-" first:
// "2024-03-05T14:07:09.250Z" becomes "20240305T140709", the fraction being cut off. The time is
// taken as written, without conversion from UTC. On false, result is unchanged.
bool ParseISO8601(std::string_view text, TDateTime& result) {
  std::string s;
  for (char c : text)
    if (c != ':' && c != '-') s += c;
  if (!s.empty() && s.back() == 'Z') s.pop_back();
  size_t t = s.find('T');
  if (t == std::string::npos) return false;
  std::string date = s.substr(0, t), time = s.substr(t + 1);
  size_t dot = time.find('.');
  if (dot != std::string::npos) time.resize(dot);
  auto digits = [](const std::string& p, size_t n) {
    return p.size() == n && std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Eight and six plain digits are required, so std::stoi below cannot throw. A zone offset leaves
  // extra characters in the time and is refused here.
  if (!digits(date, 8) || !digits(time, 6)) return false;
  int year = std::stoi(date.substr(0, 4)), month = std::stoi(date.substr(4, 2)), day = std::stoi(date.substr(6, 2));
  int hour = std::stoi(time.substr(0, 2)), minute = std::stoi(time.substr(2, 2)), second = std::stoi(time.substr(4, 2));
  TDateTime d, tm;
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, second, 0, tm)) return false;
  // In a negative TDateTime the time of day does not simply add to the day, so dates before day 0
  // are refused.
  if (d < 0) return false;
  result = d + tm;
  return true;
}

// Writes "Z" without converting, so dt should already be in UTC. Fractions of a second are
// dropped. The year is not padded; with four digits the text reads back through ParseISO8601.
std::string DateTimeToISO8601(TDateTime dt) {
  TSystemTime t = DecodeDateTime(dt);
  return Format("%d-%.2d-%.2dT%.2d:%.2d:%.2dZ", {t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second});
}
