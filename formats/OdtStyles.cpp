// The .odt reader's values and style definitions: keywords, lengths, colours, the properties of
// paragraph and text styles, named and automatic styles with their inheritance, list levels, date
// pictures, page layouts and columns.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Pictures.h"
#include "document/SharedObjects.h"
#include "document/Shapes.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "files/ReadContext.h"
#include "formats/Odt.h"
#include "formats/XML.h"
#include "foundation/HexText.h"
#include "foundation/Languages.h"
#include "foundation/Paths.h"
#include "foundation/Units.h"
#include "foundation/Zip.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"

namespace {

// Keeps the low byte of each character, which is enough for the ASCII keywords, numbers and units
// read through it. Characters above U+00FF are altered, so FontOfFace is also handed the wide
// value for names that must survive intact.
std::string Narrow(WideStringView w) {
  std::string s(w.size(), '\0');
  for (size_t i = 0; i < w.size(); i++) s[i] = static_cast<char>(w[i] & 0xFF);
  return s;
}

// A missing attribute and an empty one both come back as an empty string. Callers that must tell
// them apart ask HasAttr first.
std::string Attr(const TXML& n, std::string_view name) {
  std::string v;
  n.GetAttr(name, v);
  return v;
}

// A missing attribute reads as 0 twips, because an empty text parses to value 0 without a unit.
int32_t Twips(const TXML& n, std::string_view name) { return OdtLengthToTwips(Attr(n, name)); }

bool HasAttr(const TXML& n, std::string_view name) {
  std::string v;
  return n.GetAttr(name, v);
}

// Ties go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4. NaN
// gives 0, and the clamp keeps the cast to an integer defined for huge input.
int64_t RoundEven(double v) {
  if (!(v == v)) return 0;
  v = std::clamp(v, -4e15, 4e15);
  return static_cast<int64_t>(std::nearbyint(v));
}

// The lower bound is one above INT32_MIN so that a result can be negated without overflow, as the
// fo:line-height case does with the twips it gets.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); }

// Put before the key of automatic styles that come from the styles part. The two parts may each
// define a "P1"; stored as "P1" and "_zex_P1" they share one list without hiding each other.
const char* const kPrefix = "_zex_";

// The size a percentage gives of a base size in half-points (a base that is itself undefined or a
// percentage counts as the default size).
int32_t PercentSize(int32_t base, int32_t percent) {
  // A base of zero or below covers undefined and percentage sizes alike; 24 half-points (12 pt) is
  // the last resort when the default format has no positive size either.
  if (base <= 0) base = DefaultCharFormat.Size > 0 ? DefaultCharFormat.Size : 24;
  // A base of 24 half-points at 150 percent gives 36, which is 18 pt. The lower limit of 1 keeps a
  // tiny percentage from producing size 0.
  return std::clamp(MulDiv(base, percent, 100), 1, 3276);
}

// Until they are resolved, percentages travel in the size field as negative numbers: -150 stands
// for 150 %. The undefined marker is excluded explicitly so that it is not taken for one of them.
bool IsPercentSize(int32_t size) { return size < 0 && size != kUndefined32; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Keywords and values

TOdtLength ParseOdtLength(std::string_view text) {
  TOdtLength r;
  // The number is the leading run of digits, dots and minus signs, and the rest is the unit. The
  // scan does not check the shape of the number; that is left to from_chars below.
  size_t n = 0;
  while (n < text.size() && (text[n] == '-' || text[n] == '.' || (text[n] >= '0' && text[n] <= '9'))) n++;
  const std::string_view number = text.substr(0, n), unit = text.substr(n);
  double v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  // The whole run must be one number: "1.2.3" stops from_chars early and counts as 0 instead of
  // 1.2. The unit is still reported in that case.
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(v)) v = 0;
  r.Value = v;
  // The unit must follow the number directly and in lower case. Code 0 means no listed unit, and
  // OdtLengthToTwips then takes the number as it stands.
  r.Unit = unit == "pt" ? 1 : unit == "in" ? 2 : unit == "cm" ? 3 : unit == "%" ? 4 : 0;
  return r;
}

int32_t OdtLengthToTwips(std::string_view text) {
  const TOdtLength l = ParseOdtLength(text);
  // Without a listed unit the number passes through as twips, and a percentage gives its bare
  // number. Callers that need to treat a percentage differently look at ParseOdtLength first.
  if (l.Unit == 0 || l.Unit == 4) return Clamp32(RoundEven(l.Value));
  // The value is rounded to hundredths of its unit first, so that the conversions below work on
  // integers with exact ratios.
  const int64_t hundredths = RoundEven(l.Value * 100);
  switch (l.Unit) {
    case 1:
      // A point is 20 twips, so hundredths of a point are divided by 5: "12pt" becomes 1200, then
      // 240.
      return Clamp32(Scale64(hundredths, 1, 5));
    case 2:
      // An inch is 1440 twips, which is 72/5 for each hundredth: "1in" becomes 100, then 1440.
      return Clamp32(Scale64(hundredths, 72, 5));
    default:
      // 720/127 is the exact form of 1440 / 2.54 / 100: "2.54cm" becomes 254, then 1440.
      return Clamp32(Scale64(hundredths, 720, 127));
  }
}

// Takes the hex digits without the leading '#', which callers cut off beforehand. Text that is not
// a hex number, such as what remains of "transparent" after that cut, gives the automatic colour.
int32_t OdtColor(std::string_view digits) {
  uint32_t v = 0;
  if (!ParseHexNumber(digits, v)) return kAutoColor;
  if (v > 0x7FFFFFFFu) return kAutoColor;
  // The file writes red first, while the model keeps red in the lowest byte, so the outer bytes
  // swap: "FF8000" becomes 0x0080FF. A byte above the red one is dropped.
  return static_cast<int32_t>(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
}

// Only the first character counts; digits, empty text and unknown letters give 0. These codes go
// into a section's PageNumFormat and run in a different order from those used for notes and list
// levels, so the three mappings cannot be merged as they are.
int32_t OdtNumFormatLetter(std::string_view text) {
  if (text.empty()) return 0;
  switch (text[0]) {
    case 'a':
      return 1;
    case 'A':
      return 2;
    case 'i':
      return 3;
    case 'I':
      return 4;
    default:
      return 0;
  }
}

int32_t OdtInt(std::string_view text, int32_t def) {
  int32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be an integer in range: "3pt", " 3", "+3", empty text and an overflowing
  // number all give the default rather than a partial value.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return def;
  return v;
}

// ---------------------------------------------------------------------------------------------
// Look-ups in the parts

const TXML& FindOdtNamed(TOdtReadState& st, const TXML& container, std::string_view element, std::string_view name) {
  // Returns the child with the given element name and style:name, or XMLNone. The cache is keyed
  // by the container's address and holds pointers to its children, so the tree must neither move
  // nor change while the read state is in use.
  if (container.IsNone() || name.empty()) return XMLNone;
  // One index per container, built on its first look-up: a document with many lists or fields
  // looks up their styles without scanning the container each time.
  std::string probe;
  probe.reserve(24);
  const TXML* const owner = &container;
  // The key starts with the raw bytes of the address, appended with an explicit size because they
  // may contain zeros. The "\1" after them marks a container as indexed; it cannot clash with an
  // entry, since no XML element name begins with that character.
  probe.append(reinterpret_cast<const char*>(&owner), sizeof owner).append("\1");
  auto built = st.NamedCache.find(probe);
  if (built == st.NamedCache.end()) {
    std::string v;
    for (int32_t i = 0; i < container.Count; i++) {
      const TXML& c = *container.Child(i);
      v.clear();
      if (!c.GetAttr("style:name", v)) continue;
      // An entry's key is the address, the element name, a zero byte and the style name. The zero
      // byte keeps the two names apart, so different splits of the same letters do not meet.
      std::string key = probe;
      key.pop_back();
      key.append(c.Name).push_back('\0');
      key.append(v);
      // The first of several children with the same element and name is kept, as in a scan from
      // the top.
      st.NamedCache.try_emplace(std::move(key), &c);
    }
    // The marker is stored even when no child had a name, so such a container is not scanned again
    // on the next look-up.
    st.NamedCache.emplace(probe, &container);
  }
  // The marker gives way to the element and name, which turns the probe into the same form of key
  // that the indexing loop stored.
  probe.pop_back();
  probe.append(element).push_back('\0');
  probe.append(name);
  auto it = st.NamedCache.find(probe);
  return it == st.NamedCache.end() ? XMLNone : *it->second;
}

// Copies a picture out of the package into a temporary file and returns its path, or an empty
// string on failure. The file then belongs to the caller; OdtShapeFromFile is the usual next step
// and either hands it to a picture or deletes it.
WideString ExtractOdtPicture(TOdtReadState& st, const WideString& href) {
  TUnpackedZip* zip = st.Ctx.Zip.get();
  if (!zip) return WideString();
  const WideString key = NormalizeZipPath(href);
  if (key.empty() || !zip->FindEntry(key)) return WideString();
  // The extension names the picture's kind to the loaders; only a plain one is taken over.
  WideString ext;
  const size_t dot = key.rfind(u'.');
  const size_t slash = key.rfind(u'/');
  // The dot has to come after the last slash, or a folder such as "a.b/image" would lend its name
  // to the extension.
  if (dot != WideString::npos && (slash == WideString::npos || dot > slash)) {
    const WideString e = key.substr(dot + 1);
    // Up to five letters or digits are accepted, so "jpeg" passes, while an empty or odd ending
    // falls back to ".tmp".
    bool plain = !e.empty() && e.size() <= 5;
    for (char16_t c : e)
      if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) plain = false;
    if (plain) ext = u"." + e;
  }
  if (ext.empty()) ext = u".tmp";
  // A temporary copy needs no trip to the disk: the atomic extraction's sync per picture would
  // cost more than the rest of a long document's load.
  std::string data;
  if (!zip->ReadEntry(key, data)) return WideString();
  WideString dest;
  try {
    dest = MakeTempFileName(ext);
  } catch (const std::exception&) {
    return WideString();
  }
  const std::string path = WideToUtf8(dest);
  // O_EXCL makes the open fail if something already exists under this name, so an existing file is
  // not overwritten. Mode 0600 keeps the copy private to the user.
  const int fd = dest.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return WideString();
  bool ok = true;
  // write may take fewer bytes than offered, so the loop goes on from where it stopped. An empty
  // entry skips the loop and leaves an empty file.
  for (size_t done = 0; done < data.size() && ok;) {
    const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
    if (put <= 0) ok = false;
    else done += static_cast<size_t>(put);
  }
  // Some write errors are reported only on close, so its result counts as much as those of the
  // writes.
  if (::close(fd) != 0) ok = false;
  // A partly written file is removed here, because the caller gets an empty path and could not
  // clean it up.
  if (!ok) {
    ::unlink(path.c_str());
    return WideString();
  }
  return dest;
}

// Takes over the file in every case: it either becomes the picture's own data file or is deleted,
// also when no shape could be made. The caller must not use the path afterwards, and has to expect
// a null result.
TShape* OdtShapeFromFile(TOdtReadState& st, const WideString& file) {
  if (file.empty()) return nullptr;
  TShape* shape = st.Doc.ShapeFromPictureFile(file, 7, 11);
  // A picture that took the file itself as its data owns it from now on.
  if (shape && shape->Picture && shape->Picture->FileName == file && shape->Picture->HasData())
    shape->Picture->OwnsFile = true;
  else
    ::unlink(WideToUtf8(file).c_str());
  return shape;
}

// ---------------------------------------------------------------------------------------------
// Properties

namespace {

// Turns a style's font name into a font handle. The name refers to a font-face declaration, looked
// up in the content part first and then in the styles part; without a declaration the name itself
// is tried as the family.
int32_t FontOfFace(TOdtReadState& st, const WideString& value) {
  WideString face = value;
  const std::string name = Narrow(value);
  for (const TXML* root : {st.ContentRoot, st.StylesRoot}) {
    const TXML& decl = FindOdtNamed(st, root->FindChild("office:font-face-decls"), "style:font-face", name);
    if (decl.IsNone()) continue;
    WideString family;
    // A declaration without a family ends the search, and the style's own font name is used.
    if (!decl.GetAttrW("svg:font-family", family)) break;
    WideString piece;
    // Reduces a family list to its first entry without quotes or outer spaces: "'Liberation
    // Serif', serif" gives Liberation Serif.
    for (char16_t c : family)
      if (c != u'\'') piece += c;
    const size_t comma = piece.find(u',');
    if (comma != WideString::npos) piece.resize(comma);
    size_t a = 0, b = piece.size();
    while (a < b && piece[a] == u' ') a++;
    while (b > a && piece[b - 1] == u' ') b--;
    piece = piece.substr(a, b - a);
    // If nothing is left after trimming, the family text is used as it was written.
    face = piece.empty() ? family : piece;
    break;
  }
  return FontHandle(FindInstalledFont(face, 0));
}

// Combines the line style with the width and type attributes of the same element. It reads those
// from the node instead of waiting for them in the attribute loop, so their order in the file does
// not matter.
int32_t UnderlineKind(const TXML& node, int32_t value, int32_t current) {
  const bool bold = node.AttrIs("style:text-underline-width", "bold");
  const bool dbl = node.AttrIs("style:text-underline-type", "double");
  switch (value) {
    case okSolid:
      // The mode that skips white space is checked first and takes precedence over double and
      // bold; only a solid line has this case.
      if (node.AttrIs("style:text-line-through-mode", "skip-white-space")) return 2;
      return dbl ? 3 : bold ? 6 : 1;
    case okDotted:
      return bold ? 20 : 4;
    case okDash:
      return bold ? 23 : 7;
    case okLongDash:
      return bold ? 55 : 39;
    case okDotDash:
      return bold ? 25 : 9;
    case okDotDotDash:
      return bold ? 26 : 10;
    case okWave:
      // Double wins over bold for waves, as it does for solid lines. The dotted and dashed kinds
      // have no double form here and look at bold alone.
      return dbl ? 43 : bold ? 27 : 11;
    case okNone:
      return 0;
    default:
      // An unknown style keeps the underline the format already had.
      return current;
  }
}

}  // namespace

// Overlays the attributes present on the node onto the two formats and leaves the rest untouched.
// Callers can therefore start from undefined formats, defaults or a copied style and apply several
// nodes in turn, the later one winning. Either kind of properties element may set both paragraph
// and character values.
void ApplyOdtProperties(TOdtReadState& st, const TXML& node, TParFormat& pf, TCharFormat& cf) {
  if (node.IsNone()) return;
  if (node.FirstAttr >= 0) {
    // Attributes are an inclusive index range in the parser's attribute table and are handled in
    // file order. Where two of them write the same field, the later one decides.
    for (int32_t i = node.FirstAttr; i <= node.LastAttr; i++) {
      const int32_t name = OdtKeyword(XMLAttrName(i));
      if (!name) continue;
      const std::string v = Narrow(XMLAttrValue(i));
      const int32_t value = OdtKeyword(v);
      switch (name) {
        case okFoBackgroundColor:
          cf.BackColor = OdtColor(v.empty() ? v : std::string_view(v).substr(1));
          break;
        case okFoBreakBefore:
          pf.Set(TParFormat::PageBreakBefore, value == okPage);
          break;
        case okFoColor:
          cf.Color = OdtColor(v.empty() ? v : std::string_view(v).substr(1));
          break;
        case okFoFontSize: {
          // Points become half-points, so "10.5pt" gives 21. A percentage is kept as a negative
          // number, "80%" as -80, until a base size is known. Other units leave the size
          // unchanged.
          const TOdtLength l = ParseOdtLength(v);
          if (l.Unit == 1)
            cf.Size = Clamp32(RoundEven(l.Value * 2));
          else if (l.Unit == 4)
            cf.Size = -std::clamp<int32_t>(static_cast<int32_t>(std::clamp(l.Value, 0.0, 100000.0)), 0, 100000);
          // A size of 0 % or below keeps nothing meaningful: the size stays undefined.
          if (cf.Size == 0 && l.Unit == 4) cf.Size = kUndefined32;
          break;
        }
        case okFoFontStyle:
          cf.Italic = value != okNormal;
          break;
        case okFoFontVariant:
          cf.SmallCaps = value == okSmallCaps;
          // Small capitals and capitals exclude each other. Switching one on clears the other,
          // while switching it off leaves the other as it is; the fo:text-transform case mirrors
          // this.
          if (cf.SmallCaps == 1) cf.Caps = 0;
          break;
        case okFoFontWeight:
          cf.Bold = value != okNormal;
          break;
        case okFoHyphenate:
          // The meaning is inverted, because the file states that hyphenation is on and the model
          // stores that it is off.
          pf.Set(TParFormat::NoHyphenation, value != okTrue);
          break;
        case okFoKeepTogether:
          pf.Set(TParFormat::KeepTogether, value == okAlways);
          break;
        case okFoKeepWithNext:
          pf.Set(TParFormat::KeepWithNext, value == okAlways);
          break;
        case okFoLanguage: {
          if (value == okZxx) {
            // "zxx" is the standard code for text without a language and is stored as language id
            // 1024.
            cf.Language = 1024;
            break;
          }
          std::string country;
          // A language needs its country, read from the same node. Without one the language stays
          // as it was.
          if (!node.GetAttr("fo:country", country)) break;
          const std::string tag = v + "-" + country;
          uint32_t id = LanguageIdFromCode(tag.c_str());
          // An id below 0x400 names a primary language without a region, such as 0x09 for English,
          // and is completed with that language's default region. Results up to 1024 are not
          // stored below.
          if (id != 0 && id < 0x400) id = DefaultSublangId(id);
          if (id > 1024) cf.Language = static_cast<int32_t>(id);
          break;
        }
        case okFoLetterSpacing:
          cf.Spacing = value == okNormal ? 0 : OdtLengthToTwips(v);
          break;
        case okFoLineHeight: {
          const TOdtLength l = ParseOdtLength(v);
          if (l.Unit == 4) {
            // 240 stands for single spacing, so "150%" gives 360 with rule 1.
            pf.Set(TParFormat::LineSpacing, MulDiv(240, Clamp32(RoundEven(l.Value)), 100));
            pf.Set(TParFormat::LineSpacingRule, 1);
          } else {
            // With rule 0 the sign carries the meaning: a negative value is a fixed height, a
            // positive one a minimum, as style:line-height-at-least stores it. "14pt" becomes -280
            // here.
            pf.Set(TParFormat::LineSpacing, -OdtLengthToTwips(v));
            pf.Set(TParFormat::LineSpacingRule, 0);
          }
          break;
        }
        case okFoMarginBottom:
          pf.Set(TParFormat::SpaceAfter, OdtLengthToTwips(v));
          break;
        case okFoMarginLeft:
          pf.Set(TParFormat::LeftIndent, OdtLengthToTwips(v));
          break;
        case okFoMarginRight:
          pf.Set(TParFormat::RightIndent, OdtLengthToTwips(v));
          break;
        case okFoMarginTop:
          pf.Set(TParFormat::SpaceBefore, OdtLengthToTwips(v));
          break;
        case okFoOrphans:
        case okFoWidows:
          // The model has one flag for both attributes; a count other than 0 turns it on.
          pf.Set(TParFormat::WidowControl, OdtInt(v, 0) != 0);
          break;
        case okFoTextAlign:
          pf.Set(TParFormat::Alignment, value == okCenter                    ? 1
                                        : value == okEnd || value == okRight ? 2
                                        : value == okJustify                 ? 3
                                                                             : 0);
          break;
        case okFoTextIndent:
          pf.Set(TParFormat::FirstIndent, OdtLengthToTwips(v));
          break;
        case okFoTextShadow:
          cf.Shadow = value != okNone;
          // Shadow and outline exclude each other in the same way as the two kinds of capitals;
          // the outline case does the reverse.
          if (cf.Shadow == 1) cf.Outline = 0;
          break;
        case okFoTextTransform:
          cf.Caps = value == okUppercase;
          if (cf.Caps == 1) cf.SmallCaps = 0;
          break;
        case okStyleFontName:
          // The original wide value is passed on because the narrowed copy would damage font names
          // outside Latin-1.
          if (!v.empty()) cf.Font = FontOfFace(st, WideString(XMLAttrValue(i)));
          break;
        case okStyleFontRelief:
          // Both flags are written from the one attribute, so "none" clears a relief that was set
          // before.
          cf.Emboss = value == okEmbossed;
          cf.Engrave = value == okEngraved;
          break;
        case okStyleLetterKerning:
          cf.Kerning = value == okTrue ? 20 : 0;
          break;
        case okStyleLineHeightAtLeast:
          pf.Set(TParFormat::LineSpacing, OdtLengthToTwips(v));
          pf.Set(TParFormat::LineSpacingRule, 0);
          break;
        case okStyleLineSpacing:
          // The attribute gives extra space between lines, which is added to the 240 twips of a
          // single line: "2pt" gives 280, again as a minimum height.
          pf.Set(TParFormat::LineSpacing, OdtLengthToTwips(v) + 240);
          pf.Set(TParFormat::LineSpacingRule, 0);
          break;
        case okStyleTabStopDistance:
          // This setting belongs to the document and not to the format. Reading a style that
          // carries it changes the default interval for the whole document, and the last one read
          // stays.
          st.Doc.DefaultTabInterval = OdtLengthToTwips(v);
          break;
        case okStyleTextLineThroughStyle:
          if (value == okNone) {
            cf.Strike = 0;
            cf.DoubleStrike = 0;
          } else {
            cf.Strike = 1;
          }
          break;
        case okStyleTextLineThroughType:
          // The type restates both flags, so after this attribute single and double strike are not
          // set together.
          cf.Strike = 0;
          cf.DoubleStrike = 0;
          if (value == okDouble)
            cf.DoubleStrike = 1;
          else if (value != okNone)
            cf.Strike = 1;
          break;
        case okStyleTextOutline:
          cf.Outline = value == okTrue;
          if (cf.Outline == 1) cf.Shadow = 0;
          break;
        case okStyleTextPosition:
          // The value may carry a size after the keyword, as in "super 58%", so only its beginning
          // is compared. A purely numeric position counts as normal text.
          cf.VertPos = v.compare(0, 5, "super") == 0 ? 1 : v.compare(0, 3, "sub") == 0 ? 2 : 0;
          break;
        case okStyleTextScale:
          cf.Scale = Clamp32(RoundEven(ParseOdtLength(v).Value));
          break;
        case okStyleTextUnderlineColor:
          cf.UnderlineColor = OdtColor(v.empty() ? v : std::string_view(v).substr(1));
          break;
        case okStyleTextUnderlineStyle:
          cf.Underline = UnderlineKind(node, value, cf.Underline);
          break;
        case okStyleUseWindowFontColor:
          if (value == okTrue) cf.Color = kAutoColor;
          break;
        default:
          break;
      }
    }
  }
  // Tab stops.
  for (int32_t i = 0; i < node.Count; i++) {
    const TXML& tabs = *node.Child(i);
    if (tabs.Name != "style:tab-stops") continue;
    // This is a scratch table shared through the read context, so it must be cleared first. The
    // format keeps just the index that Intern returns for its contents.
    TTabTable& table = *st.Ctx.Tabs;
    table.Clear();
    for (int32_t k = 0; k < tabs.Count; k++) {
      const TXML& stop = *tabs.Child(k);
      if (stop.Name != "style:tab-stop" || !HasAttr(stop, "style:position")) continue;
      const int32_t pos = Twips(stop, "style:position");
      // Stops at or left of the origin are left out, which also drops positions that could not be
      // parsed.
      if (pos <= 0) continue;
      const int32_t type = OdtKeyword(Attr(stop, "style:type"));
      const int32_t align = type == okCenter ? 1 : type == okRight ? 2 : type == okChar ? 3 : 0;
      const std::string leaderText = Attr(stop, "style:leader-text");
      const char l = leaderText.empty() ? 0 : leaderText[0];
      const int32_t leader = l == '.' ? 1 : l == '-' ? 2 : l == '_' ? 3 : 0;
      table.AddTabStop(pos, align, leader);
    }
    pf.Set(TParFormat::TabTable, TabManager()->Intern(table));
  }
}

// Some documents measure tab stops from the left indent, while the model measures them from the
// margin. With an indent of 720, a stop at 1440 moves to 2160. Call it once for a format, as a
// second call would shift the stops again.
void ShiftTabsByIndent(TOdtReadState& st, TParFormat& pf) {
  if (!(st.Flags & ofTabsRelativeToIndent)) return;
  const int32_t index = pf.Get(TParFormat::TabTable);
  const int32_t left = pf.Get(TParFormat::LeftIndent);
  // Without a tab table or a defined, non-zero indent there is nothing to move.
  if (index < 1 || index == kUndefined32 || IsParAttrUndefined(pf, TParFormat::LeftIndent) || left == 0) return;
  const TTabTable* source = TabManager()->Table(index);
  if (!source) return;
  // The shifted stops go into a new table, because the interned one may be in use by other formats
  // with a different indent.
  TTabTable moved;
  for (int32_t i = 0; i < source->Count; i++) {
    int32_t pos, align, leader;
    UnpackTabStop(source->Stop(i), pos, align, leader);
    moved.AddTabStop(pos + left, align, leader);
  }
  pf.Set(TParFormat::TabTable, TabManager()->Intern(moved));
}

// ---------------------------------------------------------------------------------------------
// Styles

int32_t FindOdtStyle(TOdtReadState& st, TOdtStyles& list, bool prefixed, const std::string& name) {
  // Returns the index in the list, or -1 for an empty or unknown name. The prefix is used when the
  // caller asks for it and st.Mode is 3; a prefixed look-up that fails does not fall back to the
  // plain name.
  if (name.empty()) return -1;
  auto it = (prefixed && st.Mode == 3) ? list.ByKey.find(kPrefix + name) : list.ByKey.find(name);
  return it == list.ByKey.end() ? -1 : it->second;
}

namespace {

TOdtStyles& TargetList(TOdtReadState& st, bool paragraph, bool automatic) {
  if (paragraph) return automatic ? st.AutoParagraphStyles : st.DocumentStyles;
  return automatic ? st.AutoTextStyles : st.TextStyles;
}

// Info runs parallel to the style list, with the same index for the same style. Call this after
// the list has grown and before At is used, and take references to entries afterwards, since
// growing may move them. New entries start undefined so that inheritance can fill them.
void SyncInfo(TOdtStyles& l) {
  if (l.Info.size() != static_cast<size_t>(l.List->Count)) {
    const size_t old = l.Info.size();
    l.Info.resize(static_cast<size_t>(l.List->Count));
    for (size_t i = old; i < l.Info.size(); i++) {
      l.Info[i].EffPar = UndefinedParFormat;
      l.Info[i].EffChar = UndefinedCharFormat;
    }
  }
}

// Resolves a size that is a percentage against a base size, in place.
void ResolvePercent(int32_t& size, int32_t base) {
  if (IsPercentSize(size)) size = PercentSize(base, -size);
}

// Step 5 of the style reading for one style of a list whose based-on links are set.
void InheritChain(TOdtReadState& st, TOdtStyles& l, int32_t index) {
  TStyle& s = *l.List->StyleAt(index);
  TOdtStyleInfo& info = l.At(index);
  // Saved now because the style's own size is overwritten further down, while the test for a
  // percentage needs the original.
  const int32_t ownSize = s.CharFormat.Size;
  int32_t a = s.BasedOn;
  // A chain cannot be longer than the list; one that loops is cut where it would come back.
  for (int32_t steps = 0; a >= 0 && a < l.List->Count && steps < l.List->Count; steps++) {
    const TStyle& anc = *l.List->StyleAt(a);
    // This must precede the fill below, which sees a percentage as already defined. A percentage
    // of a percentage stays relative: 80 % over 50 % gives -40. Over an absolute 24, 150 % gives
    // 36. An ancestor that was handled earlier already shows its absolute size, which works just
    // as well.
    if (IsPercentSize(info.EffChar.Size) && anc.CharFormat.Size != kUndefined32) {
      if (IsPercentSize(anc.CharFormat.Size))
        info.EffChar.Size = -MulDiv(-anc.CharFormat.Size, -info.EffChar.Size, 100);
      else
        info.EffChar.Size = MulDiv(anc.CharFormat.Size, -info.EffChar.Size, 100);
    }
    // Only undefined attributes are filled, so walking from the nearest ancestor outwards lets the
    // closest definition win.
    FillUndefinedCharAttrs(info.EffChar, anc.CharFormat);
    FillUndefinedParAttrs(info.EffPar, anc.ParFormat);
    if (anc.BasedOn == index) break;
    a = anc.BasedOn;
  }
  // A size still relative here met no absolute size along the chain and is taken of the document's
  // default.
  ResolvePercent(info.EffChar.Size, st.Ctx.DefCharFormat.Size);
  FillUndefinedCharAttrs(info.EffChar, st.Ctx.DefCharFormat);
  FillUndefinedParAttrs(info.EffPar, st.Ctx.DefParFormat);
  if (IsPercentSize(ownSize)) {
    // The model's style gets an absolute size, and the original percentage is kept in OwnPercent.
    info.OwnPercent = -ownSize;
    s.CharFormat.Size = info.EffChar.Size;
  }
  const int32_t tabs = s.ParFormat.Get(TParFormat::TabTable);
  // Only a style with tab stops of its own is shifted here. The indent used is the effective one,
  // which may be inherited, so this has to wait until the chain is filled in.
  if (tabs > 0 && tabs != kUndefined32) {
    ShiftTabsByIndent(st, info.EffPar);
    s.ParFormat.Set(TParFormat::TabTable, info.EffPar.Get(TParFormat::TabTable));
  }
}

// Overwrites the options that the element names with a known value; the others keep what the
// section had.
void ReadNoteSettings(const TXML& e, TNoteOptions& o) {
  if (e.FirstAttr < 0) return;
  for (int32_t i = e.FirstAttr; i <= e.LastAttr; i++) {
    const std::string_view name = XMLAttrName(i);
    const std::string v = Narrow(XMLAttrValue(i));
    if (name == "style:num-format") {
      const char c = v.empty() ? 0 : v[0];
      if (c == '1') o.NumberFormat = 0;
      else if (c == 'I') o.NumberFormat = 1;
      else if (c == 'i') o.NumberFormat = 2;
      else if (c == 'A') o.NumberFormat = 3;
      else if (c == 'a') o.NumberFormat = 4;
    } else if (name == "text:footnotes-position") {
      if (v == "section") o.Location = 0;
      else if (v == "page") o.Location = 1;
      else if (v == "text") o.Location = 2;
      else if (v == "document") o.Location = 3;
    } else if (name == "text:start-numbering-at") {
      if (v == "document") o.Restart = 0;
      else if (v == "chapter") o.Restart = 1;
      else if (v == "page") o.Restart = 2;
    } else if (name == "text:start-value") {
      // The file counts from zero: a start value of "0" makes the first note number 1.
      o.StartAt = OdtInt(v, 0) + 1;
    }
  }
}

}  // namespace

// Appends one paragraph or text style to the list that fits its family and origin. Elements
// without a name or of another family are skipped. Links to the parent and next style are stored
// as names only, since those styles may come later in the file.
void ReadOdtStyle(TOdtReadState& st, const TXML& node, bool automatic, bool prefixed) {
  std::string name, family;
  if (!node.GetAttr("style:name", name) || name.empty() || !node.GetAttr("style:family", family)) return;
  if (family != "paragraph" && family != "text") return;
  TOdtStyles& l = TargetList(st, family == "paragraph", automatic);
  if (!l.List) return;
  TStyle& s = *l.List->AddNewStyle();
  SyncInfo(l);
  const int32_t index = l.List->Count - 1;
  TOdtStyleInfo& info = l.At(index);
  info.Key = prefixed ? kPrefix + name : name;
  // If a key occurs twice, both styles stay in the list, but look-ups by name reach the later one.
  l.ByKey[info.Key] = index;
  s.FileId = info.Key;
  WideString display;
  if (!node.GetAttrW("style:display-name", display)) node.GetAttrW("style:name", display);
  if (prefixed) display = Utf8ToWide(kPrefix) + display;
  s.Name = display;
  // Starting from undefined formats records what the style itself sets, which the inheritance
  // steps depend on to know what they may fill.
  s.ParFormat = UndefinedParFormat;
  s.CharFormat = UndefinedCharFormat;
  node.GetAttr("style:parent-style-name", info.Parent);
  node.GetAttr("style:next-style-name", info.Next);
  ApplyOdtProperties(st, node.FindChild("style:paragraph-properties"), s.ParFormat, s.CharFormat);
  ApplyOdtProperties(st, node.FindChild("style:text-properties"), s.ParFormat, s.CharFormat);
  std::string outline;
  // The file counts outline levels from 1 and the model from 0: "1" becomes 0 and "10" becomes 9.
  // An unreadable value also ends at 9, which the outline step treats as no level.
  if (node.GetAttr("style:default-outline-level", outline))
    s.ParFormat.Set(TParFormat::OutlineLevel, std::min(9, std::max(0, OdtInt(outline, 10) - 1)));
  node.GetAttr("style:master-page-name", info.MasterPage);
  // The effective formats begin as copies of the style's own and are completed later by
  // InheritChain or by the steps of ReadOdtStyles.
  info.EffPar = s.ParFormat;
  info.EffChar = s.CharFormat;
}

// The order of the steps matters. Defaults and named styles must be read before links can be
// resolved by name, chains must be complete before automatic styles take over their parents'
// effective formats, and the outline levels need the text styles for their labels.
void ReadOdtStyles(TOdtReadState& st) {
  TDocReadContext& ctx = st.Ctx;
  const TXML& officeStyles = st.StylesRoot->FindChild("office:styles");
  // 1. Note settings.
  if (ctx.FirstSection)
    for (int32_t i = 0; i < officeStyles.Count; i++) {
      const TXML& e = *officeStyles.Child(i);
      if (e.Name != "text:notes-configuration") continue;
      const std::string cls = Attr(e, "text:note-class");
      if (cls == "footnote")
        ReadNoteSettings(e, ctx.FirstSection->FootnoteOptions);
      else if (cls == "endnote")
        ReadNoteSettings(e, ctx.FirstSection->EndnoteOptions);
    }
  // 2. Defaults and named styles.
  for (int32_t i = 0; i < officeStyles.Count; i++) {
    const TXML& e = *officeStyles.Child(i);
    const int32_t k = OdtKeyword(e.Name);
    if (k == okStyleDefaultStyle) {
      if (!e.AttrIs("style:family", "paragraph")) continue;
      ApplyOdtProperties(st, e.FindChild("style:paragraph-properties"), ctx.DefParFormat, ctx.DefCharFormat);
      ApplyOdtProperties(st, e.FindChild("style:text-properties"), ctx.DefParFormat, ctx.DefCharFormat);
      // The defaults are whole formats: a percentage there means nothing to inherit from.
      if (IsPercentSize(ctx.DefCharFormat.Size)) ctx.DefCharFormat.Size = DefaultCharFormat.Size;
      ShiftTabsByIndent(st, ctx.DefParFormat);
    } else if (k == okStyleStyle) {
      ReadOdtStyle(st, e, false, false);
    }
  }
  // Text styles stand in the model with a size: a percentage is taken of the default there, and
  // of the paragraph's size where a span uses them.
  TOdtStyles& text = st.TextStyles;
  SyncInfo(text);
  for (int32_t i = 0; i < text.List->Count; i++) {
    TStyle& s = *text.List->StyleAt(i);
    if (IsPercentSize(s.CharFormat.Size)) {
      text.At(i).OwnPercent = -s.CharFormat.Size;
      // With a default of 24, a style of 150 % stands in the model at 36, and OwnPercent keeps the
      // 150 for use against another base.
      s.CharFormat.Size = PercentSize(ctx.DefCharFormat.Size, -s.CharFormat.Size);
      text.At(i).EffChar.Size = s.CharFormat.Size;
    }
  }
  // 3. Links by name.
  TOdtStyles& docs = st.DocumentStyles;
  SyncInfo(docs);
  for (int32_t i = docs.List->Count - 1; i >= 0; i--) {
    TStyle& s = *docs.List->StyleAt(i);
    TOdtStyleInfo& info = docs.At(i);
    // An unknown parent gives -1, which ends the chain; an unknown next style falls back to style
    // 0.
    s.BasedOn = FindOdtStyle(st, docs, false, info.Parent);
    const int32_t next = FindOdtStyle(st, docs, false, info.Next);
    s.NextStyle = next < 0 ? 0 : next;
    s.ParFormat.Set(TParFormat::Style, i);
    info.EffPar.Set(TParFormat::Style, i);
  }
  // 4. Loops cut, toggles settled.
  if (docs.List->Count > 0) ResolveStyles(ctx, ctx.DefParFormat, ctx.DefCharFormat);
  // 5. Effective formats through the chains.
  for (int32_t i = docs.List->Count - 1; i >= 0; i--) InheritChain(st, docs, i);
  // 6. A document needs a paragraph style.
  if (docs.List->Count == 0) {
    docs.List->EnsureDefaultStyle();
    SyncInfo(docs);
    for (TOdtStyleInfo& info : docs.Info) {
      info.EffPar = DefaultParFormat;
      info.EffChar = DefaultCharFormat;
    }
  }
  // 7. Automatic styles of both parts.
  for (const TXML* root : {st.ContentRoot, st.StylesRoot}) {
    const TXML& autos = root->FindChild("office:automatic-styles");
    for (int32_t i = 0; i < autos.Count; i++) {
      const TXML& e = *autos.Child(i);
      // Both parts feed the same lists, and the last argument gives the styles part its key prefix
      // so that equal names stay separate.
      if (e.Name == "style:style") ReadOdtStyle(st, e, true, root == st.StylesRoot);
    }
  }
  // 8. Automatic paragraph styles complete themselves from their parents.
  TOdtStyles& autos = st.AutoParagraphStyles;
  SyncInfo(autos);
  for (int32_t i = autos.List->Count - 1; i >= 0; i--) {
    TStyle& s = *autos.List->StyleAt(i);
    TOdtStyleInfo& info = autos.At(i);
    const int32_t parent = FindOdtStyle(st, docs, false, info.Parent);
    s.BasedOn = parent;
    // The parent's effective format is already complete after step 5, so one fill is enough and
    // the chain need not be walked again. Without a known parent the document defaults take its
    // place.
    const TParFormat& basePar = parent >= 0 ? docs.At(parent).EffPar : ctx.DefParFormat;
    const TCharFormat& baseChar = parent >= 0 ? docs.At(parent).EffChar : ctx.DefCharFormat;
    // The percentage refers to the parent's effective size: 150 % over 20 gives 30. It must be
    // resolved before the fill, which would leave it as it is.
    ResolvePercent(info.EffChar.Size, baseChar.Size);
    FillUndefinedCharAttrs(info.EffChar, baseChar);
    FillUndefinedParAttrs(info.EffPar, basePar);
    const int32_t tabs = s.ParFormat.Get(TParFormat::TabTable);
    // Stops that were merely inherited are left alone, so that those the parent has already
    // shifted do not move twice.
    if (tabs > 0 && tabs != kUndefined32) ShiftTabsByIndent(st, info.EffPar);
    // A paragraph with direct formatting keeps the named style it is based on.
    info.EffPar.Set(TParFormat::Style, parent >= 0 ? parent : 0);
  }
  // Automatic text styles resolve a percentage where a span uses them.
  SyncInfo(st.AutoTextStyles);
  for (int32_t i = 0; i < st.AutoTextStyles.List->Count; i++) {
    TStyle& s = *st.AutoTextStyles.List->StyleAt(i);
    if (IsPercentSize(s.CharFormat.Size)) {
      st.AutoTextStyles.At(i).OwnPercent = -s.CharFormat.Size;
      // Left undefined so that the style brings no fixed size of its own into a span; the
      // percentage waits in OwnPercent.
      s.CharFormat.Size = kUndefined32;
    }
  }
  // 9. Outline numbering.
  const TXML& outline = officeStyles.FindChild("text:outline-style");
  if (!outline.IsNone()) {
    TAutoList* list = CreateAutoList();
    st.Doc.ListOfLists->Add(list);
    // Indexing creates the entry for this list, so it exists even if the outline has no level
    // elements.
    st.Lists[list];
    for (int32_t i = 0; i < outline.Count; i++)
      if (outline.Child(i)->Name == "text:outline-level-style") ReadOdtListLevel(st, *outline.Child(i), *list, true);
    for (int32_t i = docs.List->Count - 1; i >= 0; i--) {
      TStyle& s = *docs.List->StyleAt(i);
      const int32_t level = s.ParFormat.Get(TParFormat::OutlineLevel);
      // Level 9 marks a paragraph without an outline level; 0 to 8 are valid indexes into the
      // list's levels.
      if (IsParAttrUndefined(s.ParFormat, TParFormat::OutlineLevel) || level == 9 || level < 0 || level > 8) continue;
      s.ParFormat.Set(TParFormat::List, static_cast<int32_t>(list->Handle));
      s.ParFormat.Set(TParFormat::ListLevel, level);
      const TListLevel& l = list->Levels[level];
      // The indents of the outline level replace the effective ones, even where the style set its
      // own. The style's own format is left without them.
      for (int attr : {TParFormat::LeftIndent, TParFormat::FirstIndent})
        if (!IsParAttrUndefined(l.ParFormat, attr)) docs.At(i).EffPar.Set(attr, l.ParFormat.Get(attr));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// List levels

void ReadOdtListLevel(TOdtReadState& st, const TXML& node, TAutoList& list, bool outlineOnly) {
  std::string v;
  if (!node.GetAttr("text:level", v)) return;
  // Levels are counted from 1 in the file. An unreadable number counts as level 1, and levels
  // beyond 9 are ignored.
  const int32_t index = OdtInt(v, 1) - 1;
  if (index < 0 || index > 8) return;
  TListLevel& level = list.Levels[index];
  // 2. The text style of the label.
  const std::string styleName = Attr(node, "text:style-name");
  // An automatic style is preferred to a named one. From here on, later steps overwrite earlier
  // ones: label style, then numbering, then the level's own text properties and position.
  int32_t s = FindOdtStyle(st, st.AutoTextStyles, true, styleName);
  TOdtStyles* from = &st.AutoTextStyles;
  if (s < 0) {
    s = FindOdtStyle(st, st.TextStyles, false, styleName);
    from = &st.TextStyles;
  }
  if (s >= 0) {
    level.ParFormat = from->At(s).EffPar;
    level.CharFormat = from->At(s).EffChar;
    // The effective format of an automatic text style still holds the negative percentage, which a
    // label cannot use, so it is resolved against the default size here.
    if (from->At(s).OwnPercent) level.CharFormat.Size = PercentSize(st.Ctx.DefCharFormat.Size, from->At(s).OwnPercent);
    if (level.CharFormat.BackColor != kUndefined32) level.CharFormat.Color = kUndefined32;
  }
  // 3. The numbering.
  const int32_t kind = OdtKeyword(node.Name);
  if (!outlineOnly && kind == okTextListLevelStyleBullet) {
    WideString bullet;
    node.GetAttrW("text:bullet-char", bullet);
    level.NumberText = bullet;
    level.NumberStyle = 23;
  } else if (!outlineOnly && kind == okTextListLevelStyleImage) {
    WideString href;
    if (node.GetAttrW("xlink:href", href)) {
      TShape* shape = OdtShapeFromFile(st, ExtractOdtPicture(st, href));
      level.Picture = shape;
      if (shape) {
        const int32_t height = Layout96::TwipsToPixels(shape->Props.NaturalHeight);
        // Picks a label size that gives the picture enough room: the first whole point size whose
        // font height, taken at 85 percent, reaches the picture's height in pixels. The helper's
        // height is negated for the comparison. If no size up to 2000 pt is enough, the size stays
        // as it was.
        for (int32_t k = 2; k <= 2000; k++) {
          if (-Layout96::HalfPointsToFontHeight(MulDiv(2 * k, 85, 100)) >= height) {
            level.CharFormat.Size = 2 * k;
            break;
          }
        }
      }
      level.NumberText = u"\u00B7";
    }
    level.NumberStyle = 23;
  } else if (outlineOnly || kind == okTextListLevelStyleNumber || kind == okTextOutlineLevelStyle) {
    std::string format;
    node.GetAttr("style:num-format", format);
    if (!format.empty()) {
      const char c = format[0];
      level.NumberStyle = c == 'a' ? 4 : c == 'A' ? 3 : c == 'i' ? 2 : c == 'I' ? 1 : 0;
      // The text holds a placeholder character for each number, whose code is the zero-based
      // level. For level 1 that is the character 0, so this string must not be treated as
      // zero-terminated.
      level.NumberText = WideString(1, static_cast<char16_t>(index));
      std::string display;
      if (index > 0 && node.GetAttr("text:display-levels", display)) {
        const int32_t d = OdtInt(display, 0);
        // Puts the numbers of higher levels in front, nearest first. At index 2 with three display
        // levels, j runs 1, 0 and the text becomes 0.1.2 in placeholders; with two it becomes 1.2.
        // A count larger than the level stops at the top.
        for (int32_t j = index - 1; j >= std::max(0, index - d + 1); j--)
          level.NumberText = WideString(1, static_cast<char16_t>(j)) + u"." + level.NumberText;
      }
    } else {
      // An absent or empty format means that the level shows no number. A prefix or suffix is
      // still added below, so the label may consist of those alone.
      level.NumberStyle = 255;
      level.NumberText.clear();
    }
    WideString prefix, suffix;
    node.GetAttrW("style:num-prefix", prefix);
    node.GetAttrW("style:num-suffix", suffix);
    level.NumberText = prefix + level.NumberText + suffix;
    v.clear();
    level.Start = node.GetAttr("text:start-value", v) ? OdtInt(v, 1) : 1;
  }
  // 4. and 5.
  TCharFormat cf = level.CharFormat;
  ApplyOdtProperties(st, node.FindChild("style:text-properties"), level.ParFormat, cf);
  if (IsPercentSize(cf.Size)) cf.Size = PercentSize(st.Ctx.DefCharFormat.Size, -cf.Size);
  level.CharFormat = cf;
  bool relative = false;
  // This has to come after the numbering, because it looks at the label's text and picture to
  // decide what follows the label.
  ReadOdtLevelPosition(st, node.FindChild("style:list-level-properties"), level, relative);
  st.Lists[&list].RelativeIndent[index] = relative;
}

// Handles two ways of positioning a label. With label-alignment the indents are given directly;
// otherwise they are put together from the space before the label and its width, and
// relativeIndent tells the caller that they were.
void ReadOdtLevelPosition(TOdtReadState&, const TXML& node, TListLevel& level, bool& relativeIndent) {
  if (node.AttrIs("text:list-level-position-and-space-mode", "label-alignment")) {
    const TXML& a = node.FindChild("style:list-level-label-alignment");
    const std::string follow = Attr(a, "text:label-followed-by");
    // A level that shows no label (an outline level without numbering) puts no tab before the
    // text either: its headings start at their own indent.
    if (follow == "nothing" || (level.NumberText.empty() && !level.Picture))
      level.Follow = 2;
    else if (follow == "space")
      level.Follow = 1;
    const std::string align = Attr(a, "text:label-alignment");
    if (align == "center")
      level.Alignment = 1;
    else if (align == "right")
      level.Alignment = 2;
    if (HasAttr(a, "fo:margin-left")) level.ParFormat.Set(TParFormat::LeftIndent, Twips(a, "fo:margin-left"));
    if (HasAttr(a, "fo:text-indent")) level.ParFormat.Set(TParFormat::FirstIndent, Twips(a, "fo:text-indent"));
    return;
  }
  int32_t w = 0;
  // The label's minimum width and distance count only for end-aligned labels. With a space before
  // of 720 and a width of 360 the left indent becomes 1080; for other alignments it stays 720.
  if (node.AttrIs("fo:text-align", "end")) {
    if (HasAttr(node, "text:min-label-width")) w += Twips(node, "text:min-label-width");
    if (HasAttr(node, "text:min-label-distance")) w += Twips(node, "text:min-label-distance");
  }
  const int32_t s = HasAttr(node, "text:space-before") ? Twips(node, "text:space-before") : 0;
  if (w != 0 || s != 0) {
    level.ParFormat.Set(TParFormat::LeftIndent, s + w);
    relativeIndent = true;
  }
  // The indent may come from the lines above or from the label's style. Without one, a label that
  // already ends in a space gets nothing more after it, and other text gets a space.
  if (!IsParAttrUndefined(level.ParFormat, TParFormat::LeftIndent))
    level.Follow = 1;
  else if (!level.NumberText.empty())
    level.Follow = level.NumberText.back() == u' ' ? 2 : 1;
  else
    level.Follow = 2;
}

// ---------------------------------------------------------------------------------------------
// Date pictures

std::string BuildOdtDatePicture(TOdtReadState& st, const std::string& styleName) {
  // Starts as the empty node, so an unknown style name gives an empty picture. The content part is
  // searched before the styles part, and a date style is preferred to a time style within each.
  const TXML* style = &XMLNone;
  for (const TXML* root : {st.ContentRoot, st.StylesRoot}) {
    const TXML& autos = root->FindChild("office:automatic-styles");
    style = &FindOdtNamed(st, autos, "number:date-style", styleName);
    if (style->IsNone()) style = &FindOdtNamed(st, autos, "number:time-style", styleName);
    if (!style->IsNone()) break;
  }
  std::string out;
  // Determined before the loop, because the hours usually stand before the am/pm element and must
  // already know whether to use the 12-hour form.
  const bool amPm = !style->FindChild("number:am-pm").IsNone();
  for (int32_t i = 0; i < style->Count; i++) {
    const TXML& c = *style->Child(i);
    const bool shortForm = c.AttrIs("number:style", "short");
    // The parts are joined in document order: a long day, the text ".", a long month, "." and a
    // long year give "dd.MM.yyyy". Case matters, since "m" stands for minutes and "M" for months.
    switch (OdtKeyword(c.Name)) {
      case okNumberAmPm:
        out += "tt";
        break;
      case okNumberDay:
        out += shortForm ? "d" : "dd";
        break;
      case okNumberDayOfWeek:
        out += shortForm ? "ddd" : "dddd";
        break;
      case okNumberHours:
        out += amPm ? (shortForm ? "h" : "hh") : (shortForm ? "H" : "HH");
        break;
      case okNumberMinutes:
        out += shortForm ? "m" : "mm";
        break;
      case okNumberMonth:
        if (c.AttrIs("number:textual", "true"))
          out += shortForm ? "MMM" : "MMMM";
        else
          out += shortForm ? "M" : "MM";
        break;
      case okNumberSeconds:
        out += shortForm ? "s" : "ss";
        break;
      case okNumberText: {
        // Styles are parsed with mixed content: the text may sit in a run of its own.
        WideString text = c.Text;
        for (int32_t k = 0; k < c.Count; k++)
          if (c.Child(k)->Name == "content:zex") text += c.Child(k)->Text;
        out += WideToUtf8(text);
        break;
      }
      case okNumberYear:
        out += shortForm ? "yy" : "yyyy";
        break;
      default:
        break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Page layouts and columns

void ReadOdtPageLayout(TOdtReadState& st, const std::string& name, TSection& section, const TSection* previous) {
  // Attributes that the layout does not give leave the section's values alone, so the caller's
  // settings act as defaults.
  const TXML& layout = FindOdtNamed(st, st.StylesRoot->FindChild("office:automatic-styles"), "style:page-layout", name);
  const TXML& props = layout.FindChild("style:page-layout-properties");
  TPageParams& p = section.Page;
  if (props.FirstAttr >= 0)
    for (int32_t i = props.FirstAttr; i <= props.LastAttr; i++) {
      const std::string_view attr = XMLAttrName(i);
      const std::string v = Narrow(XMLAttrValue(i));
      if (attr == "fo:margin-bottom")
        p.MarginBottom = OdtLengthToTwips(v);
      else if (attr == "fo:margin-left")
        p.MarginLeft = OdtLengthToTwips(v);
      else if (attr == "fo:margin-right")
        p.MarginRight = OdtLengthToTwips(v);
      else if (attr == "fo:margin-top")
        p.MarginTop = OdtLengthToTwips(v);
      else if (attr == "fo:page-height")
        p.Height = OdtLengthToTwips(v);
      else if (attr == "fo:page-width")
        p.Width = OdtLengthToTwips(v);
      else if (attr == "style:num-format") {
        section.PageNumFormat = static_cast<uint8_t>(OdtNumFormatLetter(v));
        // A change of number format from the previous section, for instance from roman to arabic,
        // restarts the page numbers at 1.
        if (previous && previous->PageNumFormat != section.PageNumFormat) section.PageNumStart = 1;
      } else if (attr == "style:print-orientation")
        p.Landscape = v == "portrait" ? 0 : 1;
    }
  // Columns need the final page width and side margins to share out the room, so they follow the
  // attribute loop.
  ReadOdtColumns(st, props, section);
  const TXML& header = layout.FindChild("style:header-style").FindChild("style:header-footer-properties");
  if (HasAttr(header, "fo:margin-bottom")) {
    // In the file the top margin ends where the header begins, while in the model it reaches down
    // to the body text. With a margin of 720, a minimum height of 400 and a gap of 200, the header
    // distance becomes 720 and the margin 1120. The footer below works the same way from the
    // bottom.
    p.HeaderDistance = p.MarginTop;
    int32_t grow = Twips(header, "fo:margin-bottom");
    if (HasAttr(header, "fo:min-height")) grow = std::max(grow, Twips(header, "fo:min-height"));
    p.MarginTop += grow;
  }
  const TXML& footer = layout.FindChild("style:footer-style").FindChild("style:header-footer-properties");
  if (HasAttr(footer, "fo:margin-top")) {
    p.FooterDistance = p.MarginBottom;
    int32_t grow = Twips(footer, "fo:margin-top");
    if (HasAttr(footer, "fo:min-height")) grow = std::max(grow, Twips(footer, "fo:min-height"));
    p.MarginBottom += grow;
  }
}

void ReadOdtColumns(TOdtReadState&, const TXML& properties, TSection& section) {
  TColumnSettings& cols = section.Columns;
  for (int32_t c = 0; c < properties.Count; c++) {
    const TXML& columns = *properties.Child(c);
    std::string countText;
    if (columns.Name != "style:columns" || !columns.GetAttr("fo:column-count", countText)) continue;
    // The section holds kMaxColumns columns: more are neither counted nor read.
    const int32_t count = std::clamp(OdtInt(countText, 1), 1, kMaxColumns);
    cols.Count = count;
    cols.Spacing = HasAttr(columns, "fo:column-gap") ? Twips(columns, "fo:column-gap") : 0;
    // The widths are worked out and stored for each column below, even when they turn out the
    // same.
    cols.EqualWidths = 0;
    int32_t given = 0;
    for (int32_t k = 0; k < columns.Count; k++) {
      const TXML& e = *columns.Child(k);
      if (e.Name == "style:column") {
        if (given >= kMaxColumns) continue;
        TColumnDef& def = cols.Columns[given];
        std::string rel;
        // A relative width is written like "3*", so the last character is cut off before the
        // number is read.
        if (e.GetAttr("style:rel-width", rel) && !rel.empty()) def.Width = OdtInt(std::string_view(rel).substr(0, rel.size() - 1), 0);
        def.SpacingAfter = HasAttr(e, "fo:end-indent") ? Twips(e, "fo:end-indent") : cols.Spacing;
        // The gap between two columns is the end indent of the left one plus the start indent of
        // the right one. The first column's start indent has no neighbour to go to and is not
        // used.
        if (given > 0 && HasAttr(e, "fo:start-indent")) cols.Columns[given - 1].SpacingAfter += Twips(e, "fo:start-indent");
        given++;
      } else if (e.Name == "style:column-sep") {
        cols.LineBetween = e.AttrIs("style:style", "none") ? 0 : 1;
      }
    }
    int64_t total = 0;
    // Columns that were not described may still hold widths from before. The sum does no harm
    // then, because given is less than count and the equal split is used.
    for (int32_t i = 0; i < count; i++) total += cols.Columns[i].Width;
    const int32_t available = section.Page.Width - section.Page.MarginLeft - section.Page.MarginRight;
    // Widths that say nothing (none given for some columns, or all zero) share the room equally.
    const bool equal = total <= 0 || total > INT32_MAX || given < count;
    for (int32_t i = count - 1; i >= 0; i--) {
      TColumnDef& def = cols.Columns[i];
      // The room is first divided by weight, then half of each neighbouring gap is taken off. With
      // 9000 available, weights 1 and 2 and a gap of 300, the columns get 2850 and 5850, which
      // together with the gap fill the 9000.
      int32_t width = equal ? MulDiv(available, 1, count) : MulDiv(def.Width, available, static_cast<int32_t>(total));
      if (i < count - 1) width -= def.SpacingAfter / 2;
      if (i > 0) width -= cols.Columns[i - 1].SpacingAfter / 2;
      def.Width = width;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Tables

const TXML& FindOdtTableStyle(TOdtReadState& st, const std::string& name) {
  // An automatic style of the content part is preferred to a named style; an unknown name gives
  // XMLNone, on which the readers below find no properties.
  if (name.empty()) return XMLNone;
  const TXML& own = FindOdtNamed(st, st.ContentRoot->FindChild("office:automatic-styles"), "style:style", name);
  if (!own.IsNone()) return own;
  return FindOdtNamed(st, st.StylesRoot->FindChild("office:styles"), "style:style", name);
}

// Reads the parts in whatever order they come: "0.5pt solid #000000" gives width 10, style 1 and
// black. Parts that are missing leave the side's earlier values in place.
void ReadOdtBorder(std::string_view value, TBorderSide& side) {
  size_t at = 0;
  while (at < value.size()) {
    while (at < value.size() && value[at] == ' ') at++;
    size_t end = at;
    while (end < value.size() && value[end] != ' ') end++;
    const std::string_view part = value.substr(at, end - at);
    at = end;
    // Spaces at the end of the value leave an empty part, which must be skipped before its first
    // character is looked at.
    if (part.empty()) continue;
    if (part == "none" || part == "hidden") {
      // No border overrides everything else in the value, so the remaining parts are not read.
      side.Style = 255;
      side.Width = 0;
      return;
    }
    if (part[0] == '#') {
      side.Color = OdtColor(part.substr(1));
    } else if ((part[0] >= '0' && part[0] <= '9') || part[0] == '.') {
      side.Width = std::clamp(OdtLengthToTwips(part), 0, 1440);
    } else if (part == "double") {
      side.Style = 3;
    } else {
      // solid, dotted, dashed, groove, ridge and the like draw as a line.
      side.Style = 1;
    }
  }
}

void ReadOdtTableStyle(TOdtReadState& st, const std::string& name, TOdtTableLook& look, TRowFormat& row) {
  const TXML& props = FindOdtTableStyle(st, name).FindChild("style:table-properties");
  std::string v;
  if (props.GetAttr("style:width", v)) look.Width = std::max(0, OdtLengthToTwips(v));
  // The text is cut at the percent sign, since OdtInt accepts nothing after the number; without a
  // sign the whole text is used.
  if (props.GetAttr("style:rel-width", v)) look.RelWidth = std::clamp(OdtInt(v.substr(0, v.find('%')), 0), 0, 100);
  // Margins are limited to 31680 twips, which is 22 inches, in both directions.
  if (props.GetAttr("fo:margin-left", v)) look.MarginLeft = std::clamp(OdtLengthToTwips(v), -31680, 31680);
  if (props.GetAttr("fo:margin-right", v)) look.MarginRight = std::clamp(OdtLengthToTwips(v), -31680, 31680);
  if (props.GetAttr("table:align", v))
    look.Align = v == "center" ? 1 : v == "right" ? 2 : v == "left" ? 0 : 3;
  // Only a "#" colour sets the shading; other values such as "transparent" leave it as it was.
  if (props.GetAttr("fo:background-color", v) && !v.empty() && v[0] == '#')
    row.Shading = static_cast<uint32_t>(OdtColor(std::string_view(v).substr(1)));
}

void ReadOdtColumnStyle(TOdtReadState& st, const std::string& name, int32_t& width, int32_t& relative) {
  // Both results are cleared first, so a missing style or attribute gives 0 and not the caller's
  // old value.
  width = relative = 0;
  const TXML& props = FindOdtTableStyle(st, name).FindChild("style:table-column-properties");
  std::string v;
  if (props.GetAttr("style:column-width", v)) width = std::clamp(OdtLengthToTwips(v), 0, 31680 * 4);
  // Relative column widths look like "16383*" and are cut at the star.
  if (props.GetAttr("style:rel-column-width", v)) relative = std::max(0, OdtInt(v.substr(0, v.find('*')), 0));
}

void ReadOdtRowStyle(TOdtReadState& st, const std::string& name, TRowFormat& row) {
  const TXML& props = FindOdtTableStyle(st, name).FindChild("style:table-row-properties");
  std::string v;
  if (props.GetAttr("style:min-row-height", v)) row.Height = std::clamp(OdtLengthToTwips(v), 0, 31680);
  // A fixed height is stored as a negative number and a minimum height as a positive one, like
  // line spacing. Being read second, the fixed height wins if both are given.
  if (props.GetAttr("style:row-height", v)) row.Height = -std::clamp(OdtLengthToTwips(v), 0, 31680);
  if (props.GetAttr("fo:keep-together", v)) row.KeepTogether = v == "always" ? 1 : 0;
  if (props.GetAttr("fo:background-color", v) && !v.empty() && v[0] == '#')
    row.Shading = static_cast<uint32_t>(OdtColor(std::string_view(v).substr(1)));
}

void ReadOdtCellStyle(TOdtReadState& st, const std::string& name, TTableCell& cell) {
  const TXML& props = FindOdtTableStyle(st, name).FindChild("style:table-cell-properties");
  std::string v;
  // The model's sides: left, top, right, bottom.
  static const char* const kBorders[4] = {"fo:border-left", "fo:border-top", "fo:border-right", "fo:border-bottom"};
  static const char* const kPaddings[4] = {"fo:padding-left", "fo:padding-top", "fo:padding-right", "fo:padding-bottom"};
  // The three arrays share one order of sides, which must also match cell.Borders, because one
  // index runs through them all.
  int32_t* paddings[4] = {&cell.LeftPadding, &cell.TopPadding, &cell.RightPadding, &cell.BottomPadding};
  // The shorthands for all four sides are applied first so that the attributes for single sides in
  // the loop below can override them.
  if (props.GetAttr("fo:border", v))
    for (TBorderSide& side : cell.Borders) ReadOdtBorder(v, side);
  if (props.GetAttr("fo:padding", v))
    for (int32_t* p : paddings) *p = std::clamp(OdtLengthToTwips(v), 0, 31680);
  for (int i = 0; i < 4; i++) {
    if (props.GetAttr(kBorders[i], v)) ReadOdtBorder(v, cell.Borders[i]);
    if (props.GetAttr(kPaddings[i], v)) *paddings[i] = std::clamp(OdtLengthToTwips(v), 0, 31680);
  }
  if (props.GetAttr("fo:background-color", v) && !v.empty() && v[0] == '#')
    cell.Shading = static_cast<uint32_t>(OdtColor(std::string_view(v).substr(1)));
  if (props.GetAttr("style:vertical-align", v)) cell.VertAlign = v == "middle" ? 1 : v == "bottom" ? 2 : 0;
}
