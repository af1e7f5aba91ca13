// The conversions of the EPUB writer from the model's formats to CSS declarations, and the small
// tables (language codes, title-page labels, the author's sorting form).
#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstring>
#include <vector>

#include "document/CharFormat.h"
#include "document/Fonts.h"
#include "document/ParFormat.h"
#include "formats/Epub.h"
#include "formats/EpubInternal.h"
#include "formats/HtmlColors.h"
#include "foundation/Utils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"

namespace {

// The 24 bytes hold the longest 64-bit value, 20 characters with its sign, so the conversion
// cannot run out of room; to_chars writes no terminator, so the length comes from r.ptr.
std::string Int(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Adds the closing semicolon only where text exists and lacks one, so an empty rule stays empty.
void EndDeclaration(std::string& s) {
  if (!s.empty() && s.back() != ';') s += ';';
}

// The no-break space (0xA0) separates words too, so a name pasted with one still splits.
bool IsSpaceOrComma(char16_t c) { return c == u' ' || c == u',' || c == u'\t' || c == 0xA0; }

}  // namespace

// A half-point is 10 twips, so base x 10 is the font size in twips and the quotient is in em. 72
// twips at base 24 is 72 / 240, giving ".3em". A base of zero or less falls back to 22
// half-points, which also keeps the divisor from being zero.
std::string TwipsToEm(int32_t twips, int32_t baseHalfPoints) {
  if (baseHalfPoints <= 0) baseHalfPoints = 22;
  // Thousandths of an em, rounded half away from zero.
  const int64_t den = static_cast<int64_t>(baseHalfPoints) * 10;
  // Numerator and divisor are doubled so that half the divisor can be added as a whole number.
  // Integer division truncates toward zero, so the half must carry the sign of twips. The 64-bit
  // arithmetic keeps the product from overflowing.
  int64_t milli = (static_cast<int64_t>(twips) * 1000 * 2 + (twips < 0 ? -den : den)) / (2 * den);
  // Lengths that round to nothing also end here; CSS allows zero without a unit, and past this
  // point whole or frac is nonzero.
  if (milli == 0) return "0";
  std::string out;
  if (milli < 0) {
    out += '-';
    milli = -milli;
  }
  const int64_t whole = milli / 1000;
  int64_t frac = milli % 1000;
  if (whole) out += Int(whole);
  if (frac) {
    std::string digits = Int(frac);
    // The fraction counts thousandths, so leading zeros must be restored before trailing ones are
    // cut: 50 becomes "050", then ".05".
    digits.insert(0, 3 - digits.size(), '0');
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    out += '.';
    out += digits;
  }
  return out + "em";
}

// Splits the name into words, picks the surname, then writes it first, a comma, the first given
// word and the rest in their order. A name of one word or none is returned as it came, separators
// included.
WideString AuthorFileAs(const WideString& author) {
  std::vector<WideString> words;
  WideString w;
  for (char16_t c : author) {
    if (IsSpaceOrComma(c)) {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  if (words.size() <= 1) return author;
  if (words.size() >= 3) {
    // A particle before the last word belongs to the surname: "Jean de La Fontaine" becomes the
    // words "Jean", "de", "La Fontaine" and ends as "La Fontaine, Jean de". At least three words
    // are needed, so that a given name is left after the join.
    const WideString second = UpperCaseW(words[words.size() - 2]);
    if (second == u"LA" || second == u"LE") {
      words[words.size() - 2] += u' ';
      words[words.size() - 2] += words.back();
      words.pop_back();
    }
  }
  size_t surname = words.size() - 1;
  // A generation suffix is not the surname, so the word before it is taken: "Martin King Jr."
  // gives "King, Martin Jr.".
  if (words.size() >= 2 && words.back().size() < 4) {
    const WideString last = UpperCaseW(words.back());
    if (last == u"JR" || last == u"JR." || last == u"II" || last == u"III") surname = words.size() - 2;
  }
  WideString out = words[surname] + u", ";
  // With two words of which the second is a suffix, the surname is word 0, so word 1 follows the
  // comma; the loop below skips the same two indexes so that no word is written twice.
  out += words[surname == 0 ? 1 : 0];
  for (size_t i = 0; i < words.size(); ++i) {
    if (i == surname || i == (surname == 0 ? 1u : 0u)) continue;
    out += u' ';
    out += words[i];
  }
  return out;
}

// Line styles without a CSS counterpart are folded into the nearest keyword, and unlisted numbers
// become solid. An automatic colour is left out, so the reader draws the border in the element's
// text colour.
std::string BorderSideCss(const TBorderSide& side, const char* name) {
  const char* style;
  switch (side.Style) {
    case 255: style = "none"; break;
    case 3: case 10: case 21: style = "double"; break;
    case 6: case 9: style = "dotted"; break;
    case 7: case 8: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 22: case 23:
      style = "dashed";
      break;
    case 24: style = "ridge"; break;
    case 25: style = "groove"; break;
    case 26: style = "outset"; break;
    case 27: style = "inset"; break;
    default: style = "solid";
  }
  std::string out = std::string(name) + ":" + style;
  if (side.Style != 255 && side.Color != kAutoColor) out += " " + ColorToHtml(static_cast<uint32_t>(side.Color));
  return out + ";";
}

std::string BordersCss(const TBorderSide& left, const TBorderSide& right, const TBorderSide& top,
                       const TBorderSide& bottom) {
  // Every byte of the sides is compared, so sides differing only in something BorderSideCss does
  // not write still get four declarations.
  auto same = [](const TBorderSide& a, const TBorderSide& b) { return memcmp(&a, &b, sizeof a) == 0; };
  if (same(left, right) && same(left, top) && same(left, bottom)) return BorderSideCss(left, "border");
  return BorderSideCss(left, "border-left") + BorderSideCss(right, "border-right") + BorderSideCss(top, "border-top") +
         BorderSideCss(bottom, "border-bottom");
}

// The base is fixed at 22 half-points, not the paragraph's own size. The four-value form must
// follow the CSS order top, right, bottom, left, which differs from the parameter order.
std::string PaddingCss(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  if (left == right && left == top && left == bottom) return "padding:" + TwipsToEm(left, 22) + ";";
  return "padding:" + TwipsToEm(top, 22) + " " + TwipsToEm(right, 22) + " " + TwipsToEm(bottom, 22) + " " +
         TwipsToEm(left, 22) + ";";
}

// Undefined attributes produce no declaration, which leaves them to inheritance or to another
// rule. The fixed order of the declarations matters to CssClassIndex, which compares whole
// strings.
std::string ParFormatToCss(const TParFormat& f, int32_t base) {
  std::string out;
  auto defined = [&](int i) { return f.Get(i) != kUndefined32; };
  auto length = [&](const char* name, int i) {
    if (!defined(i)) return;
    out += name;
    out += TwipsToEm(f.Get(i), base);
    out += ';';
  };
  length("text-indent:", TParFormat::FirstIndent);
  length("margin-left:", TParFormat::LeftIndent);
  if (defined(TParFormat::LineSpacing)) {
    const int32_t spacing = f.Get(TParFormat::LineSpacing);
    const int32_t rule = f.Get(TParFormat::LineSpacingRule);
    out += "line-height:";
    // Under rule 1, or with no rule defined, spacing counts 240ths of a line: 360 gives 150%.
    // Under other rules a negative value is a length in twips, written without its sign, and
    // anything else becomes single spacing.
    if (rule == 1 || rule == kUndefined32)
      out += Int(MulDiv(spacing, 100, 240)) + "%";
    else if (spacing < 0)
      out += TwipsToEm(-spacing, base);
    else
      out += "1";
    out += ';';
  }
  length("margin-right:", TParFormat::RightIndent);
  if (defined(TParFormat::Alignment)) {
    static const char* const kAlign[] = {"left", "center", "right", "justify"};
    out += "text-align:";
    // The clamp keeps an out-of-range alignment from reading past the table.
    out += kAlign[std::clamp(f.Get(TParFormat::Alignment), 0, 3)];
    out += ';';
  }
  if (defined(TParFormat::KeepWithNext))
    out += std::string("page-break-after:") + (f.Get(TParFormat::KeepWithNext) ? "avoid;" : "auto;");
  if (defined(TParFormat::KeepTogether))
    out += std::string("page-break-inside:") + (f.Get(TParFormat::KeepTogether) ? "avoid;" : "auto;");
  if (defined(TParFormat::WidowControl)) {
    // CSS counts the lines that must stay together, so off (0) becomes 1, which restrains nothing,
    // and on (1) becomes 2.
    const std::string n = Int(f.Get(TParFormat::WidowControl) + 1);
    out += "widows:" + n + ";orphans:" + n + ";";
  }
  if (defined(TParFormat::NoHyphenation) && f.Get(TParFormat::NoHyphenation)) out += "hyphens:none;";
  length("margin-top:", TParFormat::SpaceBefore);
  length("margin-bottom:", TParFormat::SpaceAfter);
  return out;
}

// An explicit colour is returned untouched, whatever the background. Automatic colour without a
// usable background is black (0); otherwise black is passed through the contrast adjustment
// against that background.
uint32_t EbookTextColor(int32_t color, int32_t background) {
  if (color != kAutoColor) return static_cast<uint32_t>(color);
  // As on screen: automatic text on a shaded background is black or white, whichever reads.
  if (background == kAutoColor || background == kUndefined32 || background < 0) return 0;
  return EnsureColorContrast(0x000000, static_cast<TColor>(background), 255);
}

// Two em bases are in play: font-size is relative to the surrounding text (contextSize), while
// letter-spacing and raise are relative to the run's own size, since CSS measures em on other
// properties by the element's own font.
std::string CharFormatToCss(const TCharFormat& f, int32_t lineHeight, bool percent, int32_t contextSize) {
  std::string out;
  auto defined = [&](int i) { return f.Get(i) != kUndefined32; };
  const int32_t size = defined(caSize) ? f.Size : contextSize;
  int32_t ownTwips = size * 10;
  // Superscript and subscript are measured at 65 percent: size 24 is 240 twips, then 156, for a
  // base of 15 half-points. The minimum of 1 below keeps tiny sizes from reaching TwipsToEm as 0,
  // which would be taken for 22.
  if (defined(caVertPos) && (f.VertPos == 1 || f.VertPos == 2)) ownTwips = ownTwips * 65 / 100;
  const int32_t ownBase = std::max(1, ownTwips / 10);
  if (defined(caFont) && f.Font) {
    // A handle that yields no font gives no font-family at all.
    if (TRegFont* font = HandleTo<TRegFont>(static_cast<THandle32>(f.Font))) {
      const std::string name = WideToUtf8(font->FaceName);
      out += "font-family:";
      out += name.find(' ') != std::string::npos ? "\"" + name + "\"" : name;
      if ((font->Installed || font->InCollection) && !font->IsSymbol()) {
        static const char* const kGeneric[] = {"", ",serif", ",sans-serif", ",monospace", ",cursive", ",fantasy"};
        // The high four bits hold the Windows font family: 1 roman, 2 swiss, 3 modern, 4 script, 5
        // decorative, in the order of kGeneric. Family 0 is unspecified and gets no generic
        // fallback.
        const int family = (font->PitchAndFamily >> 4) & 15;
        if (family >= 1 && family <= 5) out += kGeneric[family];
      }
      out += ';';
    }
  }
  if (defined(caSize)) {
    out += "font-size:";
    // Size 24 is 109% in percent mode; in em mode with a context of 22 it is 1.091em. The line
    // height is written only along with a size.
    out += percent ? Int(MulDiv(100, f.Size, 22)) + "%;" : TwipsToEm(f.Size * 10, contextSize) + ";";
    if (lineHeight != kUndefined32) out += "line-height:" + Int(MulDiv(lineHeight, 100, 240)) + "%;";
  }
  // A defined but switched-off attribute is written as normal, so it can cancel what the run would
  // inherit, such as a heading's bold.
  if (defined(caBold)) out += f.Bold ? "font-weight:bold;" : "font-weight:normal;";
  if (defined(caItalic)) out += f.Italic ? "font-style:italic;" : "font-style:normal;";
  if (defined(caColor))
    out += "color:" + (f.Color == kAutoColor ? std::string("black") : ColorToHtml(static_cast<uint32_t>(f.Color))) + ";";
  if (defined(caBackColor))
    out += "background:" +
           (f.BackColor == kAutoColor ? std::string("transparent") : ColorToHtml(static_cast<uint32_t>(f.BackColor))) + ";";
  if (defined(caVertPos)) {
    static const char* const kPos[] = {"baseline", "super", "sub"};
    out += std::string("vertical-align:") + kPos[std::clamp(f.VertPos, 0, 2)] + ";";
  }
  if (defined(caSpacing)) out += "letter-spacing:" + TwipsToEm(f.Spacing, ownBase) + ";";
  // Raise is in points, hence the factor 20 to twips: 3 at a base of 24 is 60 / 240, or .25em.
  if (defined(caRaise))
    out += "vertical-align:" + (f.Raise ? TwipsToEm(f.Raise * 20, ownBase) : std::string("baseline")) + ";";
  // Both lines share one CSS property, so they go into a single declaration; a second one would
  // replace the first.
  if (defined(caUnderline) || defined(caStrike)) {
    const bool u = defined(caUnderline) && f.Underline, s = defined(caStrike) && f.Strike;
    out += std::string("text-decoration:") +
           (u && s ? "underline line-through" : u ? "underline" : s ? "line-through" : "none") + ";";
  }
  EndDeclaration(out);
  return out;
}

// Entries are only appended, so indexes handed out earlier stay valid. Equality is textual: the
// same declarations in another order make a new class, and an empty string gets an entry like any
// other.
int32_t CssClassIndex(std::vector<std::string>& classes, std::string declarations) {
  while (!declarations.empty() && declarations.back() == ';') declarations.pop_back();
  auto it = std::find(classes.begin(), classes.end(), declarations);
  if (it != classes.end()) return static_cast<int32_t>(it - classes.begin());
  classes.push_back(std::move(declarations));
  return static_cast<int32_t>(classes.size()) - 1;
}

// Expects the primary language alone: 0x07 gives "de", but a full language identifier such as
// 0x407 matches no row and falls to "en".
const char* EbookLanguageCode(int32_t primary) {
  static const struct {
    int32_t Id;
    const char* Code;
  } kCodes[] = {
      {0x03, "ca"}, {0x06, "da"}, {0x29, "fa"}, {0x11, "ja"}, {0x37, "ka"}, {0x76, "la"}, {0x4f, "sa"}, {0x49, "ta"},
      {0x21, "id"}, {0x59, "sd"}, {0x23, "be"}, {0x07, "de"}, {0x0d, "he"}, {0x61, "ne"}, {0x4a, "te"}, {0x36, "af"},
      {0x02, "bg"}, {0x1a, "sh"}, {0x1e, "th"}, {0x04, "zh"}, {0x0b, "fi"}, {0x39, "hi"}, {0x2a, "vi"}, {0x3f, "kk"},
      {0x2f, "mk"}, {0x1b, "sk"}, {0x22, "uk"}, {0x08, "el"}, {0x56, "gl"}, {0x4c, "ml"}, {0x13, "nl"}, {0x15, "pl"},
      {0x24, "sl"}, {0x45, "bn"}, {0x09, "en"}, {0x4b, "kn"}, {0x50, "mn"}, {0x38, "fo"}, {0x12, "ko"}, {0x14, "no"},
      {0x18, "ro"}, {0x1c, "sq"}, {0x01, "ar"}, {0x0c, "fr"}, {0x1a, "hr"}, {0x4e, "mr"}, {0x48, "or"}, {0x1f, "tr"},
      {0x20, "ur"}, {0x4d, "as"}, {0x05, "cs"}, {0x0a, "es"}, {0x0f, "is"}, {0x60, "ks"}, {0x3e, "ms"}, {0x25, "et"},
      {0x10, "it"}, {0x27, "lt"}, {0x16, "pt"}, {0x44, "tt"}, {0x2d, "eu"}, {0x47, "gu"}, {0x0e, "hu"}, {0x19, "ru"},
      {0x26, "lv"}, {0x1d, "sv"}, {0x41, "sw"}, {0x2b, "hy"}, {0x40, "ky"}, {0x2c, "az"}, {0x43, "uz"},
  };
  for (const auto& c : kCodes)
    if (c.Id == primary) return c.Code;
  return "en";
}

// The cases are the same language numbers as in the table above, in decimal: 19 is 0x13, "nl".
WideString TitlePageLabel(int32_t primary) {
  switch (primary) {
    case 7: return u"Titelblatt";
    case 10: return u"T\u00EDtulo p\u00E1gina";
    case 12: return u"Page titre";
    case 16: return u"Titolo pagina";
    case 19: return u"Titelblad";
    case 20: return u"Tittelblad";
    case 22: return u"P\u00E1gina de t\u00EDtulo";
    case 29: return u"Titel siden";
    default: return u"Title page";
  }
}

// Folds effects the book does not express into ones CharFormatToCss writes, then undefines the
// originals. The folding must precede the loop, which erases its sources. Automatic colour becomes
// plain black here, so any choice by background with EbookTextColor has to come before this call.
void NormalizeCharFormatForEbook(TCharFormat& f, int32_t fontSave) {
  if (fontSave == 0) f.Font = kUndefined32;
  if (f.DoubleStrike == 1) f.Strike = 1;
  if (f.Shadow == 1) f.Bold = 1;
  if (f.Color == kAutoColor || f.Emboss == 1 || f.Engrave == 1) f.Color = 0;
  for (int a : {caDoubleStrike, caSmallCaps, caCaps, caShadow, caOutline, caEmboss, caEngrave, caCharStyle, caScale,
                caKerning, caLanguage, caUnderlineColor})
    f.Set(a, kUndefined32);
}

// Context 0 is body text and 2 gives "h2"; the number is not checked, and HTML has headings 1 to 6
// only.
std::string ContextTagName(int32_t context) { return context == 0 ? std::string("p") : "h" + Int(context); }

bool IsLowerCaseChar(char16_t c) { return IsCharLowerW(c); }

namespace {

// A small strict reader of an XML fragment: balanced elements with matching names, quoted
// attributes, known or numeric entities, comments; nothing else.
class TFragmentCheck {
 public:
  explicit TFragmentCheck(const std::string& s) : s_(s) {}
  // One pass with a single cursor, i_, which the helpers advance; open is the stack of elements
  // not yet closed. Text and several top-level elements are accepted, as this is a fragment.
  // Processing instructions, CDATA and DOCTYPE fail because no name can start with "?" or "!".
  bool Run() {
    std::vector<std::string> open;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '&') {
        if (!Entity()) return false;
      } else if (c == '<') {
        if (s_.compare(i_, 4, "<!--") == 0) {
          // The search starts after the four opening characters, so the dashes of "<!--" cannot
          // serve as part of the end mark.
          const size_t end = s_.find("-->", i_ + 4);
          if (end == std::string::npos) return false;
          i_ = end + 3;
          continue;
        }
        if (s_.compare(i_, 2, "</") == 0) {
          i_ += 2;
          const std::string name = Name();
          SkipSpace();
          // The stack must be tested for emptiness before its top is read.
          if (name.empty() || open.empty() || open.back() != name || !Take('>')) return false;
          open.pop_back();
          continue;
        }
        ++i_;
        const std::string name = Name();
        if (name.empty()) return false;
        for (;;) {
          // Remembers whether blanks came before the next item: an attribute needs them, while ">"
          // and "/>" do not. So a="1"b="2" is refused.
          const bool space = SkipSpace();
          if (Take('>')) {
            open.push_back(name);
            break;
          }
          // An empty element is complete here and never goes on the stack.
          if (s_.compare(i_, 2, "/>") == 0) {
            i_ += 2;
            break;
          }
          if (!space || Name().empty()) return false;
          SkipSpace();
          if (!Take('=')) return false;
          SkipSpace();
          if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return false;
          // The value ends at the same kind of quote that opened it, so the other kind may appear
          // inside.
          const char q = s_[i_++];
          while (i_ < s_.size() && s_[i_] != q) {
            if (s_[i_] == '<') return false;
            if (s_[i_] == '&') {
              if (!Entity()) return false;
            } else {
              ++i_;
            }
          }
          // Fails only when the text ran out before the closing quote.
          if (!Take(q)) return false;
        }
        // XML forbids the sequence "]]>" in plain text; a lone ">" is allowed.
        continue;
      } else if (c == '>' && i_ >= 2 && s_.compare(i_ - 2, 2, "]]") == 0) {
        return false;
      } else {
        ++i_;
      }
    }
    return open.empty();
  }

 private:
  bool Take(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool SkipSpace() {
    const size_t start = i_;
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
    return i_ > start;
  }
  // Returns an empty string without moving the cursor when no name starts here, which callers
  // treat as an error. Bytes from 0x80 up pass undecoded, so UTF-8 names are accepted.
  std::string Name() {
    const size_t start = i_;
    while (i_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      const bool ok = std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.' || c >= 0x80;
      if (!ok || (i_ == start && (std::isdigit(c) || c == '-' || c == '.'))) break;
      ++i_;
    }
    return s_.substr(start, i_ - start);
  }
  // Called with the cursor on "&"; the limit allows 11 characters before the semicolon, enough for
  // "#x10FFFF". Only XML's five predefined names pass, so an HTML name such as "nbsp" is refused.
  bool Entity() {
    const size_t end = s_.find(';', i_);
    if (end == std::string::npos || end - i_ > 12) return false;
    const std::string e = s_.substr(i_ + 1, end - i_ - 1);
    i_ = end + 1;
    if (e == "amp" || e == "lt" || e == "gt" || e == "quot" || e == "apos") return true;
    if (e.size() >= 2 && e[0] == '#') {
      const bool hex = e[1] == 'x';
      // Refuses a reference without digits, "#x"; a bare "#" is already stopped by the size test
      // above.
      if (e.size() == (hex ? 2u : 1u)) return false;
      for (size_t k = hex ? 2 : 1; k < e.size(); ++k)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(e[k])) : std::isdigit(static_cast<unsigned char>(e[k]))))
          return false;
      return true;
    }
    return false;
  }
  // Only a reference is kept, so the string must outlive the checker; a temporary passed in lasts
  // until the end of the full expression that calls Run.
  const std::string& s_;
  size_t i_ = 0;
};

}  // namespace

// Returns quietly for empty or acceptable text and raises otherwise, so a caller must run it
// before the text goes into the book.
void CheckEbookCustomMetadata(const WideString& custom) {
  if (custom.empty()) return;
  // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0 permits.
  // The fragment reader does not look for the others, so they are caught here.
  for (char16_t c : custom)
    if (c < 0x20 && c != 9 && c != 10 && c != 13) throw Exception("The custom metadata holds characters XML cannot hold.");
  if (!TFragmentCheck(WideToUtf8(custom)).Run())
    throw Exception("The custom metadata is not well-formed XML; the book was not written.");
}
