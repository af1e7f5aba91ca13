// The HTML writer's value forms and the CSS of formats and borders.
#include <charconv>
#include <cmath>

#include "document/Fonts.h"
#include "formats/HtmlColors.h"
#include "formats/HtmlWriter.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Strings.h"

// Writes at most five significant digits, without trailing zeros and with a point whatever the
// locale: 1.15 stays "1.15", a third gives "0.33333".
std::string CssNumber(double value) {
  char buf[40];
  // Rounding residue near zero would otherwise come out in exponent form. This also turns -0.0
  // into plain 0, so TwipsToCssPoints can compare the text with "0".
  if (std::fabs(value) < 1e-9) value = 0;
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 5);
  return std::string(buf, r.ptr);
}

// A point is 20 twips, so 720 gives "36pt" and 1 gives "0.05pt". Zero stays a bare "0", which CSS
// accepts as a length without a unit.
std::string TwipsToCssPoints(int32_t twips) {
  std::string s = CssNumber(twips / 20.0);
  if (s != "0") s += "pt";
  return s;
}

namespace {

// Takes a code point that is not a surrogate; it does not check this, and relies on
// ForEachCodePoint having replaced lone ones. U+00E9 takes the two-byte branch and gives C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Calls f with each code point; a lone surrogate becomes U+FFFD.
template <class F>
void ForEachCodePoint(WideStringView text, F f) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits above the base 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // The index passed is that of the last unit consumed, the low half of a pair, so a callback
    // finds the following character at i + 1.
    f(c, i);
  }
}

// Characters HTML text cannot hold: C0 controls other than tab, line feed and CR, DEL and the C1
// controls, and the non-characters U+FFFE and U+FFFF.
bool IsExcludedChar(char32_t c) {
  return (c < 0x20 && c != 9 && c != 10) || (c >= 0x7F && c < 0xA0) || c == 0xFFFE || c == 0xFFFF;
}

}  // namespace

// Builds UTF-8 for element content. Quotes stay as they are, so the result does not suit an
// attribute value; HtmlEscapeAttribute serves there. Excluded characters are dropped without a
// replacement.
std::string HtmlEscapeText(WideStringView text) {
  std::string out;
  out.reserve(text.size() + 8);
  ForEachCodePoint(text, [&](char32_t c, size_t i) {
    switch (c) {
      case ' ':
        // HTML collapses runs of blanks, so every space that has another space after it becomes a
        // no-break space (C2 A0) and the last one stays plain. Three spaces give two no-break
        // spaces and one ordinary space, which keeps the width and still lets the line wrap.
        if (i + 1 < text.size() && text[i + 1] == u' ')
          out += "\xC2\xA0";
        else
          out += ' ';
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        if (!IsExcludedChar(c)) AppendUtf8(out, c);
    }
  });
  return out;
}

// The value must be put between double quotes, because an apostrophe is not escaped here.
std::string HtmlEscapeAttribute(WideStringView text) {
  std::string out;
  ForEachCodePoint(text, [&](char32_t c, size_t) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // CR needs its own case before the default branch, where IsExcludedChar would drop it. As a
      // character reference it also survives the line-end normalisation of HTML parsers.
      case '\r':
        out += "&#13;";
        break;
      default:
        if (!IsExcludedChar(c)) AppendUtf8(out, c);
    }
  });
  return out;
}

// Gives an address ready for a double-quoted attribute: "C:\a b" becomes "C:/a%20b". The ampersand
// is already escaped, so passing the result through HtmlEscapeAttribute would escape it twice.
std::string HtmlUrlFromPath(WideStringView path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string utf8;
  ForEachCodePoint(path, [&](char32_t c, size_t) { AppendUtf8(utf8, c); });
  std::string out;
  // The bytes must be unsigned: with a signed char, those from 0x80 up would be negative, fall
  // under the first comparison and index kHex out of range. Each byte of a longer UTF-8 sequence
  // is encoded by itself, so U+00E9 gives %C3%A9.
  for (unsigned char c : utf8) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == '&') {
      out += "&amp;";  // the address stands in an attribute
    } else {
      out += c == '\\' ? '/' : static_cast<char>(c);
    }
  }
  return out;
}

// Name and value go in unescaped, so the caller must bring them in final form. The closing
// semicolon lets declarations be strung together; ParFormatToCss and CharCss remove the last one.
void AppendCssDeclaration(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ':';
  out += value;
  out += ';';
}

// Returns the name in single quotes. Double quotes, "<" and "&" become CSS escapes, so that the
// text can stand unchanged inside style="..." as CharFormatToRunTags puts it.
std::string CssFontName(WideStringView name) {
  // CSS escapes ("\22 ", "\3C ") work alike in a style element and in a style attribute.
  std::string out = "'";
  ForEachCodePoint(name, [&](char32_t c, size_t) {
    switch (c) {
      case '\'':
        out += "\\'";
        break;
      case '\\':
        out += "\\\\";
        break;
      // The blank belongs to the escape and ends it. Without it a following hexadecimal digit
      // would be read as part of the code, as in "\22A".
      case '"':
        out += "\\22 ";
        break;
      case '<':
        out += "\\3C ";
        break;
      case '&':
        out += "\\26 ";
        break;
      default:
        // IsExcludedChar lets tab and line feed through, so the second test drops them; a raw line
        // feed would break off a CSS string.
        if (!IsExcludedChar(c) && c >= 0x20) AppendUtf8(out, c);
    }
  });
  return out + "'";
}

bool IsSafeLinkTarget(WideStringView target) {
  size_t i = 0;
  while (i < target.size() && target[i] <= u' ') ++i;
  target.remove_prefix(i);
  // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":". One letter is a drive.
  size_t n = 0;
  while (n < target.size() && ((target[n] >= u'a' && target[n] <= u'z') || (target[n] >= u'A' && target[n] <= u'Z') ||
                               (n > 0 && ((target[n] >= u'0' && target[n] <= u'9') || target[n] == u'+' ||
                                          target[n] == u'-' || target[n] == u'.'))))
    ++n;
  // No scheme was found, so the target counts as a relative address or a path. "C:\a" stops at n =
  // 1 and passes as a drive. The length is tested before target[n] is read.
  if (n < 2 || n >= target.size() || target[n] != u':') return true;
  std::string scheme;
  // Setting bit 0x20 lowers the letters and leaves digits, "+", "-" and "." as they are, since
  // these have the bit already. The comparison below therefore ignores case.
  for (size_t k = 0; k < n; ++k) scheme += static_cast<char>(target[k] | 0x20);
  return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto" || scheme == "file";
}

// ---------------------------------------------------------------------------------------------
// Formats

std::string ParFormatToCss(const TParFormat& f) {
  std::string out;
  auto defined = [&](int a) { return !IsParAttrUndefined(f, a); };
  if (defined(TParFormat::FirstIndent)) AppendCssDeclaration(out, "text-indent", TwipsToCssPoints(f.Get(TParFormat::FirstIndent)));
  if (defined(TParFormat::LeftIndent)) AppendCssDeclaration(out, "margin-left", TwipsToCssPoints(f.Get(TParFormat::LeftIndent)));
  if (defined(TParFormat::LineSpacing) && defined(TParFormat::LineSpacingRule)) {
    const int32_t spacing = f.Get(TParFormat::LineSpacing);
    // Under rule 0 a negative spacing is a fixed height, so -240 gives "12pt", and any other value
    // gives the factor 1. Under the other rules spacing counts in 240ths of a line: 360 gives 1.5.
    // The factor has no unit, so it scales with the font size.
    if (f.Get(TParFormat::LineSpacingRule) == 0)
      AppendCssDeclaration(out, "line-height", spacing < 0 ? TwipsToCssPoints(-spacing) : "1");
    else
      AppendCssDeclaration(out, "line-height", CssNumber(spacing / 240.0));
  }
  if (defined(TParFormat::RightIndent)) AppendCssDeclaration(out, "margin-right", TwipsToCssPoints(f.Get(TParFormat::RightIndent)));
  if (defined(TParFormat::Alignment)) {
    static const char* const kAlign[4] = {"left", "center", "right", "justify"};
    const int32_t a = f.Get(TParFormat::Alignment);
    // An alignment outside 0 to 3 falls back to left instead of reading past the table.
    AppendCssDeclaration(out, "text-align", kAlign[a >= 0 && a < 4 ? a : 0]);
  }
  if (defined(TParFormat::PageBreakBefore))
    AppendCssDeclaration(out, "page-break-before", f.Get(TParFormat::PageBreakBefore) ? "always" : "auto");
  if (defined(TParFormat::SpaceBefore)) AppendCssDeclaration(out, "margin-top", TwipsToCssPoints(f.Get(TParFormat::SpaceBefore)));
  if (defined(TParFormat::SpaceAfter)) AppendCssDeclaration(out, "margin-bottom", TwipsToCssPoints(f.Get(TParFormat::SpaceAfter)));
  if (!out.empty()) out.pop_back();
  return out;
}

namespace {

// Shadow shows as bold; emboss and engrave take the colour given (undefined in page mode).
TCharFormat PrepareCharFormat(const TCharFormat& format, int32_t embossColor) {
  TCharFormat f = format;
  if (f.Shadow == 1) f.Bold = 1;
  else if (f.Shadow == 0 && f.Bold == static_cast<int32_t>(kUndefined32)) f.Bold = 0;
  if (f.Emboss == 1 || f.Engrave == 1) f.Color = embossColor;
  return f;
}

// A null pageDefault selects page mode, where every defined attribute is written. For a run, only
// attributes that differ from the page default are written, and bold, italic, position and raise
// only when switched off: a plain run on a bold page gets "font-weight:normal".
// CharFormatToRunTags expresses the switched-on state with tags.
std::string CharCss(const TCharFormat& f, const TCharFormat* pageDefault) {
  const bool page = pageDefault == nullptr;
  std::string out;
  auto use = [&](int a) {
    const int32_t v = f.Get(a);
    if (v == static_cast<int32_t>(kUndefined32)) return false;
    return page || v != pageDefault->Get(a);
  };
  if (use(caFont))
    if (TRegFont* font = FontOfHandle(f.Font)) AppendCssDeclaration(out, "font-family", CssFontName(font->FaceName));
  // Sizes are in half-points, so 21 gives "10.5pt".
  if (use(caSize)) AppendCssDeclaration(out, "font-size", CssNumber(f.Size / 2.0) + "pt");
  if (use(caBold)) {
    if (f.Bold == 0) AppendCssDeclaration(out, "font-weight", "normal");
    else if (page) AppendCssDeclaration(out, "font-weight", "bold");
  }
  if (use(caItalic)) {
    if (f.Italic == 0) AppendCssDeclaration(out, "font-style", "normal");
    else if (page) AppendCssDeclaration(out, "font-style", "italic");
  }
  if (use(caSmallCaps)) AppendCssDeclaration(out, "font-variant", f.SmallCaps ? "small-caps" : "normal");
  if (use(caCaps)) AppendCssDeclaration(out, "text-transform", f.Caps ? "uppercase" : "none");
  if (use(caColor)) AppendCssDeclaration(out, "color", ColorToHtml(static_cast<uint32_t>(f.Color)));
  if (use(caBackColor)) AppendCssDeclaration(out, "background", ColorToHtml(static_cast<uint32_t>(f.BackColor)));
  if (use(caVertPos)) {
    if (f.VertPos == 0) AppendCssDeclaration(out, "vertical-align", "baseline");
    else if (page) AppendCssDeclaration(out, "vertical-align", f.VertPos == 1 ? "super" : "sub");
  }
  if (use(caSpacing)) AppendCssDeclaration(out, "letter-spacing", TwipsToCssPoints(f.Spacing));
  if (use(caRaise)) {
    if (f.Raise == 0) AppendCssDeclaration(out, "vertical-align", "baseline");
    else if (page) AppendCssDeclaration(out, "vertical-align", TwipsToCssPoints(f.Raise));
  }
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace

std::string CharFormatToPageCss(const TCharFormat& format) {
  // With an undefined emboss colour, use(caColor) fails in CharCss and an embossed or engraved
  // format declares no colour.
  return CharCss(PrepareCharFormat(format, static_cast<int32_t>(kUndefined32)), nullptr);
}

THtmlRunTags CharFormatToRunTags(const TCharFormat& format, const TCharFormat& pageDefault, int32_t autoColor) {
  const TCharFormat f = PrepareCharFormat(format, autoColor);
  THtmlRunTags tags;
  const std::string css = CharCss(f, &pageDefault);
  if (!css.empty()) {
    // The CSS goes in without further escaping; the font name has had its quotes and ampersands
    // escaped by CssFontName.
    tags.Open = "<span style=\"" + css + "\">";
    tags.Close = "</span>";
  }
  auto set = [&](int a) { return f.Get(a) != static_cast<int32_t>(kUndefined32) && f.Get(a) != 0; };
  // Opening tags are appended and closing tags put in front, which keeps them nested with the span
  // outermost: bold italic opens <b><i> and closes </i></b>.
  auto pair = [&](const std::string& open, const std::string& close) {
    tags.Open += open;
    tags.Close = close + tags.Close;
  };
  if (set(caBold)) pair("<b>", "</b>");
  if (set(caItalic)) pair("<i>", "</i>");
  if (set(caStrike)) pair("<s>", "</s>");
  if (set(caDoubleStrike)) pair("<s>", "</s>");
  if (set(caUnderline)) pair("<u>", "</u>");
  if (set(caVertPos) && (f.VertPos == 1 || f.VertPos == 2)) {
    const int32_t size = f.Size != static_cast<int32_t>(kUndefined32) ? f.Size : pageDefault.Size;
    // Raised or lowered text is shown at 80 per cent. The size is in half-points, so times 8 over
    // 20 gives points directly: 24 (12pt) becomes 9.6pt. An undefined size takes the page
    // default's.
    const std::string span = "<span style=\"font-size:" + CssNumber(size * 8 / 20.0) + "pt;\">";
    if (f.VertPos == 1)
      pair("<sup>" + span, "</span></sup>");
    else
      pair("<sub>" + span, "</span></sub>");
  }
  // Only the sign of the raise counts for a run; the amount is written in page mode alone.
  if (set(caRaise)) {
    if (f.Raise > 0) pair("<sup>", "</sup>");
    else pair("<sub>", "</sub>");
  }
  return tags;
}

// ---------------------------------------------------------------------------------------------
// Borders

std::string BorderSideToCss(const TBorderSide& side, const char* suffix) {
  // For style 255 width and colour are ignored.
  if (side.Style == 255) return std::string("border") + suffix + ":none;";
  const char* word = "";
  bool colour = true;
  switch (side.Style) {
    case 1: case 2: case 5: case 20: word = "solid"; break;
    case 3: case 10: case 21: word = "double"; break;
    case 6: case 9: word = "dotted"; break;
    case 7: case 8: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 22: case 23:
      word = "dashed";
      break;
    case 24: word = "ridge"; break;
    case 25: word = "groove"; break;
    case 26: word = "outset"; colour = false; break;
    case 27: word = "inset"; colour = false; break;
    default: break;
  }
  std::string out = std::string("border") + suffix + ":" + TwipsToCssPoints(side.Width) + " " + word;
  if (colour) {
    // The colour value 0xFF000000 is written as colour 0.
    const uint32_t c = static_cast<uint32_t>(side.Color) == 0xFF000000u ? 0u : static_cast<uint32_t>(side.Color);
    out += " " + ColorToHtml(c);
  }
  return out + ";";
}

std::string BordersToCss(const TBorderSide& left, const TBorderSide& right, const TBorderSide& top,
                         const TBorderSide& bottom) {
  // The sides are compared byte by byte. If any byte differs, the four separate declarations are
  // written, which describe the same borders at greater length.
  auto same = [](const TBorderSide& a, const TBorderSide& b) { return memcmp(&a, &b, sizeof a) == 0; };
  if (same(left, right) && same(left, top) && same(left, bottom)) return BorderSideToCss(left, "");
  return BorderSideToCss(left, "-left") + BorderSideToCss(right, "-right") + BorderSideToCss(top, "-top") +
         BorderSideToCss(bottom, "-bottom");
}

// CSS wants top, right, bottom, left, unlike the parameter order here. Left and right 108 with top
// and bottom 0 give "padding:0 5.4pt 0 5.4pt;", while four equal values shrink to one. The closing
// semicolon stays, as with the borders.
std::string PaddingToCss(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  std::string out = "padding:" + TwipsToCssPoints(top);
  if (!(left == top && right == top && bottom == top))
    out += " " + TwipsToCssPoints(right) + " " + TwipsToCssPoints(bottom) + " " + TwipsToCssPoints(left);
  return out + ";";
}
