// The HTML writer's value forms: lengths in points, text, attribute and address escaping, and the
// CSS of paragraph and character formats and of borders. The writer itself is WriteHtml
// (files/DocSave.h), run by the save routine for HTML output (formats/HtmlWriter.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "platform/rtl/Types.h"

// A number in general form with at most 5 significant digits and "." whatever the locale.
std::string CssNumber(double value);
// Twips as CSS points: "18pt", "14.15pt"; exactly "0" for zero.
std::string TwipsToCssPoints(int32_t twips);
// Text content: runs of blanks keep one ordinary blank at their end (the others become
// U+00A0), "&", "<" and ">" become references, control characters are left out; UTF-8.
std::string HtmlEscapeText(WideStringView text);
// A value between double quotes: "&", "<", the double quote and CR become references, other
// control characters are left out; UTF-8.
std::string HtmlEscapeAttribute(WideStringView text);
// An address: UTF-8 with blanks, control characters, bytes of 128 and above, the double quote
// and angle brackets percent-encoded, backslashes turned into slashes and "&" written as "&amp;"
// (an address always stands in an attribute).
std::string HtmlUrlFromPath(WideStringView path);
// Appends "name:value;".
void AppendCssDeclaration(std::string& out, std::string_view name, std::string_view value);
// A font name as a CSS string, safe inside a double-quoted attribute and a style element.
std::string CssFontName(WideStringView name);
// Whether an address may become a link: the schemes http, https, ftp, mailto and file, relative
// paths and "#" targets; any other scheme (script and data addresses among them) may not.
bool IsSafeLinkTarget(WideStringView target);

// The declarations of the defined attributes that CSS can show, joined by ";" (no final ";").
std::string ParFormatToCss(const TParFormat& format);
// Page-default mode: the declarations of the page's p rule.
std::string CharFormatToPageCss(const TCharFormat& format);
// Run mode: the opening and closing text of a run whose format holds only its differences from
// the page default; autoColor replaces the colour of embossed and engraved text.
struct THtmlRunTags {
  std::string Open, Close;
};
THtmlRunTags CharFormatToRunTags(const TCharFormat& format, const TCharFormat& pageDefault, int32_t autoColor);

// "border<suffix>:none;" or "border<suffix>:<width> <style> <colour>;".
std::string BorderSideToCss(const TBorderSide& side, const char* suffix);
// One declaration when all four sides are equal, else four (left, right, top, bottom).
std::string BordersToCss(const TBorderSide& left, const TBorderSide& right, const TBorderSide& top,
                         const TBorderSide& bottom);
// "padding:" with the top, then unless all are equal the right, bottom and left; twips.
std::string PaddingToCss(int32_t left, int32_t right, int32_t top, int32_t bottom);
