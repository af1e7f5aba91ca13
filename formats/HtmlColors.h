// The names by which HTML and CSS write colours and a few keywords: colours to names or
// hexadecimal and back, text-decoration styles, and the keyword tables of alignment, page breaks
// and vertical positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Colours: red in the low byte, green in the second, blue in the third.

// "#" and six lower-case hexadecimal digits (red, green, blue).
std::string ColorToHex(uint32_t color);
// One of the sixteen basic names when the colour is one of them, else ColorToHex.
std::string ColorToHtml(uint32_t color);
// "#rrggbb" (and up to eight digits), "rgb(r, g, b)" with numbers or percentages, or a colour
// keyword (without regard to case); the colour is set when the text is one of them and left as it
// was otherwise.
void ParseHtmlColor(std::string_view text, uint32_t& color);
// "solid", "double", "dotted", "dashed" and "wavy" (exactly, lower case) set the underline kind;
// any other keyword leaves it as it was.
void DecorationStyleToUnderline(std::string_view keyword, int32_t& kind);

// The colour keywords, sorted, and their values in the same order.
constexpr int32_t kHtmlColorKeywordCount = 139;
extern const uint32_t kHtmlColorKeywordValues[kHtmlColorKeywordCount];
// The keyword list from its word-list resource (loaded on first use).
const std::string& HtmlColorKeyword(int32_t index);

// Keyword tables, by the model's values.
extern const char* const kHtmlAlignments[4];      // left, centre, right, justified
extern const char* const kHtmlPageBreaks[2];      // auto, avoid
extern const char* const kHtmlCellVAligns[3];     // top, middle, bottom
extern const char* const kHtmlVerticalPos[3];     // normal, superscript, subscript
