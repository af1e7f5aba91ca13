/*
 * Turns colours into HTML text and reads them back. A colour is a 32-bit number with red in the
 * lowest byte, while HTML writes red first, so the bytes change places both ways: ColorToHex picks
 * them out and FromRgb packs them. Reading tries hash digits, then rgb(), then a keyword, and a
 * text that fits none leaves the caller's variable alone, which is how a caller can tell failure.
 * Keyword names come from a word list loaded once, and only their position ties them to the values
 * stored here.
 */
#include "formats/HtmlColors.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "foundation/CharSets.h"
#include "foundation/Utils.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

// Entry i is the value of name i in the HTMCLR list, so the two must change together. Blue is the
// high byte: 0xFFF8F0 means red F0, green F8, blue FF.
const uint32_t kHtmlColorKeywordValues[kHtmlColorKeywordCount] = {
    0xFFF8F0, 0xD7EBFA, 0xFFFF00, 0xD4FF7F, 0xFFFFF0, 0xDCF5F5, 0xC4E4FF, 0x000000,
    0xCDEBFF, 0xFF0000, 0xE22B8A, 0x2A2AA5, 0x87B8DE, 0xA09E5F, 0x00FF7F, 0x1E69D2,
    0x507FFF, 0xED9564, 0xDCF8FF, 0x3C14DC, 0xFFFF00, 0x8B0000, 0x8B8B00, 0xA9A9A9,
    0x006400, 0x6BB7BD, 0x8B008B, 0x2F6B55, 0x008CFF, 0xCC3299, 0x00008B, 0x7A96E9,
    0x8FBC8F, 0x8B3D48, 0x4F4F2F, 0xD1CE00, 0xD30094, 0x9314FF, 0xFFBF00, 0x696969,
    0xFF901E, 0x2222B2, 0xF0FAFF, 0x228B22, 0xFF00FF, 0xDCDCDC, 0xFFF8F8, 0x00D7FF,
    0x20A5DA, 0x808080, 0x008000, 0x2FFFAD, 0xF0FFF0, 0xB469FF, 0x5C5CCD, 0x82004B,
    0xF0FFFF, 0x8CE6F0, 0xFAE6E6, 0xF5F0FF, 0x00FC7C, 0xCDFAFF, 0xE6D8AD, 0x8080F0,
    0xFFFFE0, 0xD2FAFA, 0xD3D3D3, 0x90EE90, 0xC1B6FF, 0x7AA0FF, 0xAAB220, 0xFACE87,
    0x998877, 0xDEC4B0, 0xE0FFFF, 0x00FF00, 0x32CD32, 0xE6F0FA, 0xFF00FF, 0x000080,
    0xAACD66, 0xCD0000, 0xD355BA, 0xDB7093, 0x71B33C, 0xEE687B, 0x9AFA00, 0xCCD148,
    0x8515C7, 0x701919, 0xFAFFF5, 0xE1E4FF, 0xB5E4FF, 0xADDEFF, 0x800000, 0xE6F5FD,
    0x008080, 0x238E6B, 0x00A5FF, 0x0045FF, 0xD670DA, 0xAAE8EE, 0x98FB98, 0xEEEEAF,
    0x9370DB, 0xD5EFFF, 0xB9DAFF, 0x3F85CD, 0xCBC0FF, 0xDDA0DD, 0xE6E0B0, 0x800080,
    0x0000FF, 0x8F8FBC, 0xE16941, 0x13458B, 0x7280FA, 0x60A4F4, 0x578B2E, 0xEEF5FF,
    0x2D52A0, 0xC0C0C0, 0xEBCE87, 0xCD5A6A, 0x908070, 0xFAFAFF, 0x7FFF00, 0xB48246,
    0x8CB4D2, 0x808000, 0xD8BFD8, 0x4763FF, 0xD0E040, 0xEE82EE, 0xB3DEF5, 0xFFFFFF,
    0xF5F5F5, 0x00FFFF, 0x32CD9A,
};

const char* const kHtmlAlignments[4] = {"left", "center", "right", "justify"};
const char* const kHtmlPageBreaks[2] = {"auto", "avoid"};
const char* const kHtmlCellVAligns[3] = {"top", "middle", "bottom"};
const char* const kHtmlVerticalPos[3] = {"baseline", "super", "sub"};

namespace {

struct TBasicColor {
  uint32_t value;
  const char* name;
};
// In this order: the first of two equal values would win.
constexpr TBasicColor kBasicColors[16] = {
    {0x000000, "black"},  {0x008000, "green"}, {0xC0C0C0, "silver"}, {0x00FF00, "lime"},
    {0x808080, "gray"},   {0x008080, "olive"}, {0xFFFFFF, "white"},  {0x00FFFF, "yellow"},
    {0x000080, "maroon"}, {0x800000, "navy"},  {0x0000FF, "red"},    {0xFF0000, "blue"},
    {0x800080, "purple"}, {0x808000, "teal"},  {0xFF00FF, "fuchsia"}, {0xFFFF00, "aqua"},
};

struct TKeywords {
  std::vector<std::string> names;
  TStringList sorted;  // the names without regard to case, each with its index
};

// Sorting moves the names, so each carries its original index as its object, and that index leads
// to the value table.
const TKeywords& Keywords() {
  static const std::unique_ptr<TKeywords> keywords = [] {
    auto k = std::make_unique<TKeywords>();
    k->names = LoadWordListStrings("HTMCLR");
    k->sorted.SetCaseSensitive(false);
    // Stopping at the table's length keeps a longer word list from yielding an index past the
    // values.
    for (size_t i = 0; i < k->names.size() && i < size_t(kHtmlColorKeywordCount); i++)
      k->sorted.AddObject(Utf8ToWide(k->names[i]), static_cast<intptr_t>(i));
    k->sorted.SetSorted(true);
    return k;
  }();
  return *keywords;
}

// Each component must be 0..255 already; a larger one would spill into its neighbour's byte.
uint32_t FromRgb(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

bool IsHexDigits(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))) return false;
  return true;
}

// One component of rgb(): a number 0..255 or a percentage 0..100.
bool ParseComponent(std::string_view part, int32_t& value) {
  const bool percent = !part.empty() && part.back() == '%';
  if (percent) part.remove_suffix(1);
  // Nine digits at most keep v inside int32_t, as 999999999 still fits.
  if (part.empty() || part.size() > 9) return false;
  int32_t v = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (percent) {
    if (v > 100) return false;
    value = MulDiv(255, v, 100);
  } else {
    if (v > 255) return false;
    value = v;
  }
  return true;
}

// Expects the caller to have checked the opening "rgb(" and the final ")", which are cut off
// unseen. The colour is written only after all three components pass.
bool ParseRgb(std::string_view text, uint32_t& color) {
  std::string inner;
  for (char c : text.substr(4, text.size() - 5))
    if (c != ' ' && c != '\t') inner += c;
  int32_t rgb[3];
  size_t from = 0;
  for (int i = 0; i < 3; i++) {
    const size_t comma = inner.find(',', from);
    // The first two components need a comma after them and the third must have none, so two or
    // four components fail.
    if ((i < 2) != (comma != std::string::npos)) return false;
    const size_t to = comma == std::string::npos ? inner.size() : comma;
    if (!ParseComponent(std::string_view(inner).substr(from, to - from), rgb[i])) return false;
    from = to + 1;
  }
  color = FromRgb(rgb[0], rgb[1], rgb[2]);
  return true;
}

}  // namespace

// An index outside the list throws std::out_of_range.
const std::string& HtmlColorKeyword(int32_t index) { return Keywords().names.at(static_cast<size_t>(index)); }

std::string ColorToHex(uint32_t color) {
  char s[8];
  // Eight bytes hold the hash sign, six digits and the terminator. Red comes first: 0x0000FF gives
  // "#ff0000".
  snprintf(s, sizeof s, "#%.2x%.2x%.2x", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  return s;
}

std::string ColorToHtml(uint32_t color) {
  for (const TBasicColor& c : kBasicColors)
    if ((color & 0xFFFFFF) == c.value) return c.name;
  return ColorToHex(color);
}

void ParseHtmlColor(std::string_view text, uint32_t& color) {
  if (text.size() >= 7 && text[0] == '#') {
    // Every character after the hash sign must be a digit: "#gg0000" is no colour.
    const std::string_view digits = text.substr(1);
    const int32_t v = IsHexDigits(digits) ? HexToInt(digits) : kUndefined32;
    if (v != kUndefined32) color = FromRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return;
  }
  // Ten characters is the shortest possible form, "rgb(0,0,0)".
  if (text.size() >= 10 && text.substr(0, 4) == "rgb(" && text.back() == ')') {
    ParseRgb(text, color);
    return;
  }
  const TKeywords& k = Keywords();
  int index;
  if (k.sorted.Find(Utf8ToWide(text), index)) color = kHtmlColorKeywordValues[k.sorted.GetObject(index)];
}

void DecorationStyleToUnderline(std::string_view keyword, int32_t& kind) {
  static constexpr struct {
    std::string_view word;
    int32_t kind;
  } kStyles[] = {{"solid", 1}, {"double", 3}, {"dotted", 4}, {"dashed", 7}, {"wavy", 11}};
  for (const auto& s : kStyles)
    if (keyword == s.word) {
      kind = s.kind;
      return;
    }
}
