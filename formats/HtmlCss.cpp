// The CSS subset of the HTML reader: style sheets, selectors, declarations, value parts, numbers,
// lengths, colours and font sizes.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "formats/HtmlColors.h"
#include "formats/HtmlReader.h"
#include "foundation/CharSets.h"

namespace {

// The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would be
// negative there and count as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters alone, whatever the locale, so UTF-8 bytes pass through intact.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// The list has to be sorted for the binary search in CssPropertyIndex, and its positions are the
// numbers that TCssProperty in the reader spells out.
const std::vector<std::string>& PropertyNames() {
  static const std::vector<std::string> names = LoadWordListStrings("CSSATR");
  return names;
}

// Twips per unit, by unit number (em and rem are scaled by the font size when used).
constexpr double kTwipsPerUnit[] = {0, 144000.0 / 254, 10, 1440, 14400.0 / 254, 240, 20, 15, 10};
// The position is the unit number, so the order must agree with kTwipsPerUnit and with the cu
// constants tested in ParseCssLength.
constexpr const char* kUnitNames[] = {"%", "cm", "em", "in", "mm", "pc", "pt", "px", "rem"};

// The size keywords in half-points, smallest first.
constexpr int32_t kSizeKeywords[] = {15, 20, 24, 27, 36, 48, 72};
// Matches kSizeKeywords entry by entry; "medium" is 27 half-points. ApplyCssFontSize relies on the
// ascending order to step up and down.
constexpr const char* kSizeKeywordNames[] = {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large"};

}  // namespace

// Gives -1 for a property outside the list, and ParseCssDeclarations then drops the pair.
int32_t CssPropertyIndex(std::string_view name) {
  const std::vector<std::string>& names = PropertyNames();
  const std::string lower = LowerText(name);
  auto it = std::lower_bound(names.begin(), names.end(), lower);
  if (it == names.end() || *it != lower) return -1;
  return static_cast<int32_t>(it - names.begin());
}

// Appends rules in source order, which matters because a later declaration overrides an earlier
// one when the pairs are applied. A last block without its closing brace runs to the end of the
// text.
void ParseHtmlStyleElement(std::string_view text, std::vector<TCssRule>& rules) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find('{', at);
    if (open == std::string_view::npos) break;
    size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) close = text.size();
    const std::string_view selector = Trim(text.substr(at, open - at));
    const std::string_view declarations = Trim(text.substr(open + 1, close - open - 1));
    if (!selector.empty() && !declarations.empty()) rules.push_back({std::string(selector), std::string(declarations)});
    at = close + 1;
  }
}

// Appends to pairs without clearing it, so several sources can add up in one list. "color: red;
// foo: 1" adds a single pair, as foo is unknown.
void ParseCssDeclarations(std::string_view text, std::vector<std::pair<int32_t, std::string>>& pairs) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && IsBlank(text[i])) ++i;
    const size_t nameStart = i;
    while (i < n && text[i] != ' ' && text[i] != ':' && text[i] != ';' && !IsBlank(text[i])) ++i;
    const std::string_view name = text.substr(nameStart, i - nameStart);
    while (i < n && IsBlank(text[i])) ++i;
    if (i < n && text[i] == ':') ++i;
    while (i < n && IsBlank(text[i])) ++i;
    const size_t valueStart = i;
    while (i < n && text[i] != ';') ++i;
    std::string_view value = text.substr(valueStart, i - valueStart);
    while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
    if (i < n) ++i;  // the ";"
    // An empty name comes from a doubled or trailing semicolon.
    if (name.empty()) continue;
    const int32_t p = CssPropertyIndex(name);
    if (p >= 0) pairs.emplace_back(p, std::string(value));
  }
}

// Splits at blanks, but not inside quotes or parentheses, so "1px solid rgb(1, 2, 3)" gives three
// parts. Commas do not split.
std::vector<std::string> SplitCssValue(std::string_view value) {
  std::vector<std::string> parts;
  std::string cur;
  int depth = 0;
  bool quoted = false;
  auto flush = [&] {
    if (cur.empty()) return;
    if (cur.size() > 2 && cur.front() == '"' && cur.back() == '"') cur = cur.substr(1, cur.size() - 2);
    parts.push_back(std::move(cur));
    // A moved-from string has an unspecified value, so it is emptied before the next part is
    // gathered.
    cur.clear();
  };
  for (char c : value) {
    if (c == '"') quoted = !quoted;
    if (!quoted) {
      if (c == '(') ++depth;
      // A stray closing parenthesis must not take the depth below zero, or later blanks would no
      // longer split.
      if (c == ')' && depth > 0) --depth;
    }
    if (IsBlank(c) && depth == 0 && !quoted) {
      flush();
      continue;
    }
    cur += c;
  }
  flush();
  return parts;
}

// Accepts "12", "-.5" and "3." but not "1e3", "+1" or a number with a unit. A digit string too
// long for a double becomes infinite and fails.
bool CssTextToFloat(std::string_view text, double& value) {
  std::string s(text);
  if (s.empty()) return false;
  const size_t sign = s[0] == '-' ? 1 : 0;
  if (s.size() > sign && s[sign] == '.') s.insert(sign, "0");
  // Digits, one point, an optional leading minus: nothing else.
  bool digits = false, point = false;
  for (size_t i = sign; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9')
      digits = true;
    else if (s[i] == '.' && !point)
      point = true;
    else
      return false;
  }
  if (!digits) return false;
  value = std::strtod(s.c_str(), nullptr);
  return std::isfinite(value);
}

// Percentages come back without twips, since what they refer to is known to the caller alone. Em
// uses fontHalfPoints and rem baseHalfPoints: at 24 half-points, 2em is 2 * 10 * 24 = 480 twips.
TCssLength ParseCssLength(std::string_view value, int32_t fontHalfPoints, int32_t baseHalfPoints) {
  TCssLength l;
  size_t i = 0;
  while (i < value.size() && (value[i] == '-' || value[i] == '.' || (value[i] >= '0' && value[i] <= '9'))) ++i;
  double number = 0;
  if (!CssTextToFloat(value.substr(0, i), number)) return l;
  std::string unit = LowerText(value.substr(i));
  // A bare number counts as pixels, so "10" is 150 twips.
  if (unit.empty()) unit = "px";
  int32_t u = -1;
  for (int32_t k = 0; k < 9; ++k)
    if (unit == kUnitNames[k]) u = k;
  if (u < 0) return l;
  l.Valid = true;
  l.Unit = u;
  l.Number = number;
  l.UnitText = unit;
  if (u == cuPercent) return l;
  double factor = kTwipsPerUnit[u];
  if (u == cuEm) factor *= fontHalfPoints;
  if (u == cuRem) factor *= baseHalfPoints;
  const double twips = std::nearbyint(number * factor);  // halves to even
  // Keeps the cast to int32_t in range; written as a negated test, it also rejects a NaN.
  if (!(std::fabs(twips) < 2e9)) {
    l.Valid = false;
    return l;
  }
  l.HasTwips = true;
  l.Twips = static_cast<int32_t>(twips);
  return l;
}

bool ParseCssColor(std::string_view text, uint32_t& color) {
  text = Trim(text);
  if (text.empty()) return false;
  // Only the six-digit form: three digits and the longer forms give no colour.
  if (text[0] == '#' && text.size() != 7) return false;
  // The high byte is set, which no parsed colour has, so finding this value unchanged after
  // ParseHtmlColor means the text was not understood.
  const uint32_t unset = 0x7F000000u;
  uint32_t c = unset;
  const std::string lower = LowerText(text);
  if (lower.compare(0, 4, "rgb(") == 0) {
    // Three components, each a number 0..255 or a percentage 0..100.
    if (lower.back() != ')') return false;
    std::string inner = lower.substr(4, lower.size() - 5);
    int32_t rgb[3];
    size_t at = 0;
    for (int k = 0; k < 3; ++k) {
      size_t comma = inner.find(',', at);
      if ((k < 2) != (comma != std::string::npos)) return false;
      std::string_view part = Trim(std::string_view(inner).substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      bool pct = !part.empty() && part.back() == '%';
      if (pct) part.remove_suffix(1);
      double v = 0;
      if (!CssTextToFloat(part, v)) return false;
      if (pct) {
        if (v < 0 || v > 100) return false;
        // A percentage may have decimals, and rounding waits until the end: 50% is 127.5 and
        // becomes 128.
        v = v * 255 / 100;
      } else if (v < 0 || v > 255) {
        return false;
      }
      rgb[k] = static_cast<int32_t>(std::lround(v));
      at = comma == std::string::npos ? inner.size() : comma + 1;
    }
    color = static_cast<uint32_t>(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16));
    return true;
  }
  if (lower == "transparent") return false;
  ParseHtmlColor(lower, c);
  if (c == unset) return false;
  color = c;
  return true;
}

// True when one entry of the comma list matches. The forms known are the asterisk, an element, a
// hash sign with an id, and a class with or without an element before it.
bool CssSelectorMatches(std::string_view selector, std::string_view name, std::string_view id, std::string_view classes,
                        bool hasAttributes) {
  size_t at = 0;
  while (at <= selector.size()) {
    size_t comma = selector.find(',', at);
    if (comma == std::string_view::npos) comma = selector.size();
    const std::string_view part = Trim(selector.substr(at, comma - at));
    at = comma + 1;
    // A blank inside an entry means a combined selector such as "div p", which is passed over
    // instead of being matched by half.
    if (part.empty() || part.find_first_of(" \t\r\n") != std::string_view::npos) continue;
    if (part == "*") return true;
    if (part[0] == '#') {
      if (!id.empty() && SameText(part.substr(1), id)) return true;
      continue;
    }
    const size_t dot = part.find('.');
    if (dot != std::string_view::npos) {
      if (!hasAttributes) continue;
      const std::string_view element = part.substr(0, dot), cls = part.substr(dot + 1);
      if (!element.empty() && !SameText(element, name)) continue;
      size_t w = 0;
      while (w < classes.size()) {
        while (w < classes.size() && IsBlank(classes[w])) ++w;
        size_t e = w;
        while (e < classes.size() && !IsBlank(classes[e])) ++e;
        if (e > w && SameText(classes.substr(w, e - w), cls)) return true;
        w = e;
      }
      continue;
    }
    if (SameText(part, name)) return true;
  }
  return false;
}

// Both sizes are in 1/1024 of a half-point, so nested relative sizes keep their fractions. The
// result tells whether the text was recognised, which can be true with the size unchanged, as for
// a negative number.
bool ApplyCssFontSize(std::string_view text, int64_t& size, int64_t baseSize) {
  const std::string lower = LowerText(Trim(text));
  for (int k = 0; k < 7; ++k)
    if (lower == kSizeKeywordNames[k]) {
      size = int64_t{kSizeKeywords[k]} * 1024;
      return true;
    }
  if (lower == "larger" || lower == "smaller") {
    // Step from the keyword nearest the current size (the larger one on a tie).
    int nearest = 0;
    // From 24 half-points the nearest keyword is "small", so "larger" adds 27 - 24 and gives 27,
    // and "smaller" takes off 24 - 20 and gives 20. Beyond the ends of the table a factor replaces
    // the step.
    for (int k = 1; k < 7; ++k)
      if (std::llabs(int64_t{kSizeKeywords[k]} * 1024 - size) <= std::llabs(int64_t{kSizeKeywords[nearest]} * 1024 - size))
        nearest = k;
    if (lower == "larger")
      size = nearest == 6 ? size * 133 / 100 : size + int64_t{kSizeKeywords[nearest + 1] - kSizeKeywords[nearest]} * 1024;
    else
      size = nearest == 0 ? size * 75 / 100 : size - int64_t{kSizeKeywords[nearest] - kSizeKeywords[nearest - 1]} * 1024;
    size = std::clamp<int64_t>(size, 1024, int64_t{2000} * 1024 * 4);
    return true;
  }
  const TCssLength l = ParseCssLength(lower, 24, 24);
  if (!l.Valid) return false;
  if (l.Number < 0) return true;
  double v = static_cast<double>(size);
  // Points double into half-points and pixels count 1.5, so 12pt and 16px both give 24
  // half-points.
  switch (l.Unit) {
    case cuEm: v = v * l.Number; break;
    case cuPercent: v = v * l.Number / 100; break;
    case cuPt: v = l.Number * 2 * 1024; break;
    case cuPx: v = l.Number * 1.5 * 1024; break;
    case cuRem: v = static_cast<double>(baseSize) * l.Number; break;
    default: return true;  // cm, in, mm, pc: recognised, the size unchanged
  }
  // Huge factors stop at a bound the final limit cuts anyway.
  size = static_cast<int64_t>(std::min(v, 4096.0 * 1024 * 4));
  return true;
}
