// The .docx writer's paragraph and run properties: w:pPr with indents, spacing, numbering, flags,
// style, tabs, borders, shading and the drop-cap frame; w:rPr; border sides and colours.
#include <cstdio>

#include "document/Document.h"
#include "document/Lists.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/SharedObjects.h"
#include "document/Fonts.h"
#include "document/Styles.h"
#include "formats/Docx.h"
#include "formats/DocxWriter.h"
#include "formats/XML.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"

namespace {

bool Defined(const TParFormat& f, int index) { return !IsParAttrUndefined(f, index); }

// The stored code is the index in both tables, so the order of the names must not change.
const char* const kTabAlignments[5] = {"left", "center", "right", "decimal", "bar"};
const char* const kTabLeaders[4] = {"none", "dot", "hyphen", "underscore"};

const char* TabAlignmentName(int32_t align) {
  if (align >= 0 && align < 5) return kTabAlignments[align];
  // The list tab a numbered paragraph's label aligns to.
  return "num";
}

const char* TabLeaderName(int32_t leader) { return leader >= 0 && leader < 4 ? kTabLeaders[leader] : "none"; }

// A format holds only the number of a shared tab table. Null stands for "no tabs defined here",
// and callers have to handle it.
const TTabTable* TabTableOf(const TParFormat& f) {
  return Defined(f, TParFormat::TabTable) ? TabManager()->Table(f.Get(TParFormat::TabTable)) : nullptr;
}

// Compares the whole packed stop, so position, alignment and leader must all match. WriteTabs uses
// Contains where the position alone matters.
bool HasStop(const TTabTable* table, uint32_t stop) {
  if (!table) return false;
  for (int32_t i = 0; i < table->Count; i++)
    if (table->Stop(i) == stop) return true;
  return false;
}

}  // namespace

// The stored colour has red in its lowest byte, while the format wants it first, so the outer
// bytes change places: 0x336699 gives "996633". The top byte is dropped, which is why the
// automatic colour has to be tested before the masking.
std::string DocxColorValue(int32_t color) {
  if (color == kAutoColor) return "auto";
  const uint32_t c = static_cast<uint32_t>(color);
  const uint32_t rgb = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
  char buf[16];
  snprintf(buf, sizeof buf, "%.6x", rgb);
  return buf;
}

void TDocxWriter::SetIntVal(TXML& element, int32_t value) { element.AddWAttrInt("val", value); }

// An on/off element without a value means "on", so only "off" needs one. The caller has to add the
// element in both cases.
void TDocxWriter::SetToggleVal(TXML& element, int32_t value) {
  if (value == 0) element.AddWVal("0");
}

// Width goes from twips to eighths of a point: 15 twips become 6, which is 0.75 pt. The
// multiplication comes first because the integer division drops the remainder. Spacing is in whole
// points and is written only while WriteParProps has dwfParBorders set. A style without a name
// leaves the value out but keeps the other attributes.
void TDocxWriter::WriteBorder(const TBorderSide& side, TXML& element) {
  if (const char* name = DocxBorderStyleName(side.Style)) element.AddWVal(name);
  element.AddWAttrInt("sz", side.Width * 8 / 20);
  if (DocxWriteFlags & dwfParBorders) element.AddWAttrInt("space", side.Spacing / 20);
  element.AddWAttr("color", DocxColorValue(side.Color));
}

// Works in two ways. In the styles part it clears the stops of the base styles and writes all of
// its own. Elsewhere it compares with the effective format of the paragraph's style and writes
// only the differences, which relies on EffectivePar having been filled by WriteStyles.
void TDocxWriter::WriteTabs(const TParFormat& format, TXML& tabs) {
  const TTabTable* own = TabTableOf(format);
  const bool styles = (DocxWriteFlags & dwfStyles) != 0;
  int32_t styleIndex = Defined(format, TParFormat::Style) ? format.Get(TParFormat::Style) : 0;
  // Without a usable entry in EffectivePar there is nothing to compare with, so all of the
  // format's own stops are written and none is cleared.
  if (styleIndex < 0 || styleIndex >= static_cast<int32_t>(EffectivePar.size())) styleIndex = -1;
  const TTabTable* inherited = nullptr;
  std::vector<int32_t> clear;
  if (styles) {
    // A style's own stops are added to those of its bases: the bases' stops are cleared first.
    if (styleIndex >= 0 && styleIndex < Doc.Styles->StyleCount()) {
      TList chain;
      Doc.Styles->GetBasedOnChain(styleIndex, chain);
      for (int32_t i = 0; i < chain.Count; i++) {
        const TStyle* base = StyleAt(static_cast<int32_t>(chain[i]));
        if (const TTabTable* t = base ? TabTableOf(base->ParFormat) : nullptr)
          for (int32_t k = 0; k < t->Count; k++) {
            int32_t pos, align, leader;
            UnpackTabStop(t->Stop(k), pos, align, leader);
            clear.push_back(pos);
          }
      }
    }
  } else if (styleIndex >= 0) {
    // Say the style has stops at 720 and 1440 and the paragraph has 1440 and 2160. Then 720 is
    // cleared, 1440 is skipped if it is identical, and 2160 is written. If 1440 differs only in
    // alignment or leader it is not cleared, since writing the new stop at that position replaces
    // it.
    inherited = TabTableOf(EffectivePar[static_cast<size_t>(styleIndex)]);
    if (inherited)
      for (int32_t k = 0; k < inherited->Count; k++) {
        int32_t pos, align, leader;
        UnpackTabStop(inherited->Stop(k), pos, align, leader);
        if (!own || !own->Contains(pos)) clear.push_back(pos);
      }
  }
  // Clearing comes first, so a position that is cleared and then set again ends up set.
  for (int32_t pos : clear) {
    TXML& tab = tabs.AddWChild("tab");
    tab.AddWVal("clear");
    tab.AddWAttrInt("pos", pos);
  }
  if (!own) return;
  for (int32_t k = 0; k < own->Count; k++) {
    // Skipping applies outside the styles part only; a style has just cleared its bases' stops and
    // must write its own in full.
    if (!styles && HasStop(inherited, own->Stop(k))) continue;
    int32_t pos, align, leader;
    UnpackTabStop(own->Stop(k), pos, align, leader);
    TXML& tab = tabs.AddWChild("tab");
    tab.AddWVal(TabAlignmentName(align));
    tab.AddWAttrInt("pos", pos);
    tab.AddWAttr("leader", TabLeaderName(leader));
  }
}

// Writes only the attributes the format defines, so the rest stay inherited. Returns the new
// element, or null when nothing is defined and no drop cap is waiting. A waiting drop cap is
// written here but not reset, so the caller decides how long it applies.
TXML* TDocxWriter::WriteParProps(const TParFormat& f, TXML& parent) {
  if (IsParFormatUndefined(f) && !PendingDropCap) return nullptr;
  TXML& pPr = parent.AddWChild("pPr");
  using P = TParFormat;

  if (Defined(f, P::FirstIndent) || Defined(f, P::LeftIndent) || Defined(f, P::RightIndent)) {
    TXML& ind = pPr.AddWChild("ind");
    if (Defined(f, P::LeftIndent)) ind.AddWAttrInt("left", f.Get(P::LeftIndent));
    // One signed value feeds two attributes: 360 becomes firstLine="360", and -360 becomes
    // hanging="360".
    if (Defined(f, P::FirstIndent)) {
      const int32_t first = f.Get(P::FirstIndent);
      if (first >= 0)
        ind.AddWAttrInt("firstLine", first);
      else
        ind.AddWAttrInt("hanging", -first);
    }
    if (Defined(f, P::RightIndent)) ind.AddWAttrInt("right", f.Get(P::RightIndent));
  }

  if (Defined(f, P::SpaceBefore) || Defined(f, P::SpaceAfter) || Defined(f, P::LineSpacing)) {
    TXML& spacing = pPr.AddWChild("spacing");
    const std::pair<int, const char*> spaces[2] = {{P::SpaceBefore, "before"}, {P::SpaceAfter, "after"}};
    for (const auto& [index, name] : spaces) {
      if (!Defined(f, index)) continue;
      const int32_t v = f.Get(index);
      const std::string autoName = std::string(name) + "Autospacing";
      // The value -20 stands for automatic spacing. The 280 twips serve readers that do not know
      // the automatic attribute. In the other branch the attribute is written as "0", so that
      // automatic spacing inherited from a style is switched off.
      if (v == -20) {
        spacing.AddWAttr(name, "280");
        spacing.AddWAttr(autoName, "1");
      } else {
        spacing.AddWAttrInt(name, v);
        spacing.AddWAttr(autoName, "0");
      }
    }
    if (Defined(f, P::LineSpacing)) {
      const int32_t line = f.Get(P::LineSpacing);
      // The rule decides what the number means. With a nonzero rule it counts 240ths of a line, so
      // 360 is one and a half lines. With rule 0, also assumed when none is defined, a positive
      // value is a minimum height and a negative one an exact height: -240 gives exactly 12 pt. A
      // rule without a spacing writes nothing.
      const int32_t rule = Defined(f, P::LineSpacingRule) ? f.Get(P::LineSpacingRule) : 0;
      if (rule != 0) {
        spacing.AddWAttrInt("line", line);
        spacing.AddWAttr("lineRule", "auto");
      } else if (line >= 0) {
        spacing.AddWAttrInt("line", line);
        spacing.AddWAttr("lineRule", "atLeast");
      } else {
        spacing.AddWAttrInt("line", -line);
        spacing.AddWAttr("lineRule", "exact");
      }
    }
  }

  if (Defined(f, P::List) || Defined(f, P::ListLevel)) {
    TXML& numPr = pPr.AddWChild("numPr");
    if (Defined(f, P::ListLevel)) SetIntVal(numPr.AddWChild("ilvl"), f.Get(P::ListLevel));
    // ListNumber gives 0 for a list that is null or has no number, and numId 0 tells a reader to
    // take away the numbering inherited from the style.
    if (Defined(f, P::List)) SetIntVal(numPr.AddWChild("numId"), ListNumber(ListOfFormat(f)));
  }

  static const char* const kJc[4] = {"left", "center", "right", "both"};
  static const std::pair<int, const char*> kToggles[7] = {
      {P::KeepWithNext, "keepNext"},   {P::KeepTogether, "keepLines"},   {P::PageBreakBefore, "pageBreakBefore"},
      {P::WidowControl, "widowControl"}, {P::NoHyphenation, "suppressAutoHyphens"},
      {P::ContextualSpacing, "contextualSpacing"}, {P::NoLineNumbers, "suppressLineNumbers"}};
  if (Defined(f, P::Alignment)) {
    const int32_t a = f.Get(P::Alignment);
    // An alignment outside the table is left out, so the inherited one stays in force.
    if (a >= 0 && a < 4) pPr.AddWChild("jc").AddWVal(kJc[a]);
  }
  // A switch that is defined as off is still written, with the value 0, because it may have to
  // override a style that turns it on.
  for (const auto& [index, name] : kToggles)
    if (Defined(f, index)) SetToggleVal(pPr.AddWChild(name), f.Get(index));
  // Inside the styles part the link to another style is written as basedOn by WriteStyles instead.
  // Style 0 is the default paragraph style there, so a paragraph that uses it needs no reference.
  if (Defined(f, P::Style) && !(DocxWriteFlags & dwfStyles)) {
    const int32_t style = f.Get(P::Style);
    if (style > 0 && style < StyleCount()) pPr.AddWChild("pStyle").AddWVal(StyleId(style));
  }
  if (Defined(f, P::OutlineLevel)) SetIntVal(pPr.AddWChild("outlineLvl"), f.Get(P::OutlineLevel));
  if (Defined(f, P::TabTable)) {
    TXML& tabs = pPr.AddWChild("tabs");
    WriteTabs(f, tabs);
  }
  if (Defined(f, P::Collapsed) && f.Get(P::Collapsed) > 0 && EditOptions.ColH == 0) pPr.AddChild("w15:collapsed");
  if (Defined(f, P::Borders)) {
    // The flag lets WriteBorder add the spacing to the text, and it must be cleared again below,
    // or borders written later from elsewhere would get that attribute too.
    DocxWriteFlags |= dwfParBorders;
    const int32_t number = f.Get(P::Borders);
    const TBorders b = GetBorders(number);
    TXML& pBdr = pPr.AddWChild("pBdr");
    const std::pair<int, const char*> sides[5] = {
        {bsLeft, "left"}, {bsRight, "right"}, {bsTop, "top"}, {bsBottom, "bottom"}, {bsBetween, "between"}};
    // In a numbered border set, a side of style 255 is left out and so stays inherited. Set 0
    // writes all five sides regardless, so each one has an element of its own in the result.
    for (const auto& [side, name] : sides)
      if (number == 0 || b.Sides[side].Style != 255) WriteBorder(b.Sides[side], pBdr.AddWChild(name));
    DocxWriteFlags = static_cast<uint8_t>(DocxWriteFlags & ~dwfParBorders);
  }
  if (Defined(f, P::Shading)) pPr.AddWChild("shd").AddWAttr("fill", DocxColorValue(f.Get(P::Shading)));

  if (PendingDropCap) {
    static const char* const kKinds[3] = {"none", "drop", "margin"};
    // Doubles as the index into the table; a position outside it is treated as an ordinary dropped
    // capital.
    const uint8_t kind = PendingDropCap->Position < 3 ? PendingDropCap->Position : 1;
    TXML& frame = pPr.AddWChild("framePr");
    frame.AddWAttr("dropCap", kKinds[kind]);
    frame.AddWAttrInt("lines", PendingDropCap->Lines);
    if (PendingDropCap->Distance > 0) frame.AddWAttrInt("hSpace", PendingDropCap->Distance);
    frame.AddWAttr("wrap", "auto");
    frame.AddWAttr("vAnchor", "text");
    // Only a capital in the margin is placed from the page edge; the other kinds are placed from
    // the text.
    frame.AddWAttr("hAnchor", kind == 2 ? "page" : "text");
  }
  return &pPr;
}

// Looks through all attributes first, so that a format with nothing defined leaves no empty rPr
// behind. Then it writes the defined ones in the order of their attribute numbers.
void TDocxWriter::WriteRunProps(const TCharFormat& f, TXML& parent) {
  bool any = false;
  for (int a = 0; a < kCharAttrCount; a++)
    if (f.Get(a) != kUndefined32) any = true;
  if (!any) return;
  TXML& rPr = parent.AddWChild("rPr");
  auto defined = [&](int a) { return f.Get(a) != kUndefined32; };
  static const std::pair<int, const char*> kToggles[] = {
      {caBold, "b"},          {caItalic, "i"},      {caStrike, "strike"}, {caDoubleStrike, "dstrike"},
      {caSmallCaps, "smallCaps"}, {caCaps, "caps"},    {caShadow, "shadow"}, {caOutline, "outline"},
      {caEmboss, "emboss"},   {caEngrave, "imprint"}};
  // Looks the attribute up in the table above. One that is neither listed there nor handled in the
  // switch writes nothing.
  auto toggle = [&](int a) {
    for (const auto& [index, name] : kToggles)
      if (index == a) SetToggleVal(rPr.AddWChild(name), f.Get(a));
  };
  for (int a = 0; a < kCharAttrCount; a++) {
    if (!defined(a)) continue;
    const int32_t v = f.Get(a);
    switch (a) {
      case caFont: {
        // A handle without a font writes no element, so the inherited font remains. The same face
        // goes into all three slots; otherwise a reader could pick a different font for East Asian
        // text.
        const TRegFont* font = FontOfHandle(v);
        if (!font) break;
        TXML& fonts = rPr.AddWChild("rFonts");
        fonts.AddWAttrW("ascii", font->FaceName);
        fonts.AddWAttrW("hAnsi", font->FaceName);
        fonts.AddWAttrW("eastAsia", font->FaceName);
        break;
      }
      case caSize:
        // Both sides count in half-points, so the value passes unchanged: 20 is 10 pt.
        SetIntVal(rPr.AddWChild("sz"), v);
        break;
      case caCharStyle:
        if (v >= 0 && v < StyleCount()) rPr.AddWChild("rStyle").AddWVal(StyleId(v));
        break;
      case caColor:
        rPr.AddWChild("color").AddWVal(DocxColorValue(v));
        break;
      case caBackColor:
        // Highlighting exists only for a fixed set of named colours, so any other background is
        // written as shading, which takes an exact value.
        if (const char* name = DocxHighlightName(v))
          rPr.AddWChild("highlight").AddWVal(name);
        else
          rPr.AddWChild("shd").AddWAttr("fill", DocxColorValue(v));
        break;
      case caVertPos: {
        static const char* const kPos[3] = {"baseline", "superscript", "subscript"};
        if (v >= 0 && v < 3) rPr.AddWChild("vertAlign").AddWVal(kPos[v]);
        break;
      }
      case caScale:
        SetIntVal(rPr.AddWChild("w"), v);
        break;
      case caSpacing:
        SetIntVal(rPr.AddWChild("spacing"), v);
        break;
      case caRaise:
        // The format counts the position in half-points, so the stored value is doubled: a raise
        // of 3 is written as 6, and a lowering of 3 as -6.
        SetIntVal(rPr.AddWChild("position"), 2 * v);
        break;
      case caKerning:
        SetIntVal(rPr.AddWChild("kern"), v);
        break;
      case caLanguage:
        // 1024 marks text that is not to be proofed, so it becomes a switch and not a language
        // code.
        if (v == 1024)
          rPr.AddWChild("noProof").AddWVal("1");
        else
          rPr.AddWChild("lang").AddWVal(LanguageCodeFromId(static_cast<uint32_t>(v)));
        break;
      case caUnderline:
      case caUnderlineColor:
        break;  // after the loop
      default:
        toggle(a);
        break;
    }
  }
  // The line style and its colour are two attributes here but one element in the format. Writing
  // them inside the loop would produce two w:u elements when both are defined.
  if (defined(caUnderline) || defined(caUnderlineColor)) {
    TXML& u = rPr.AddWChild("u");
    if (defined(caUnderline))
      if (const char* name = DocxUnderlineName(f.Get(caUnderline))) u.AddWVal(name);
    if (defined(caUnderlineColor)) u.AddWAttr("color", DocxColorValue(f.Get(caUnderlineColor)));
  }
}
