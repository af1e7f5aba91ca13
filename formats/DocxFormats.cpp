// The formatting definitions of a .docx package: paragraph and run properties wherever they
// occur, the numbering part (list definitions, instances and level overrides) and the styles
// part (document defaults, the three kinds of style and their inheritance).
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "files/ReadContext.h"
#include "formats/Docx.h"
#include "formats/XML.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "platform/rtl/Strings.h"

namespace {

// The most lists one numbering part makes (definitions and instances together): each costs a few
// kilobytes while its element costs a few bytes.
constexpr int32_t kMaxDocxLists = 32768;

// Formats name a list by its handle. 0 is a stated "no list" and so differs from kUndefined32,
// which leaves the list to be inherited.
int32_t ListHandle(const TAutoList* list) { return list ? static_cast<int32_t>(list->Handle) : 0; }

// The reader's Fonts map keeps each answer, whatever FindInstalledFont gave, so a font named in
// thousands of runs is searched for once per read. An empty name gives kUndefined32, which leaves
// the font unset; without a reader the search is made each time.
int32_t FontOfName(TDocxReader* r, const WideString& name) {
  if (name.empty()) return kUndefined32;
  if (r) {
    auto it = r->Fonts.find(name);
    if (it != r->Fonts.end()) return it->second;
  }
  const int32_t font = FontHandle(FindInstalledFont(name, 0));
  if (r) r->Fonts.emplace(name, font);
  return font;
}

void SetOnOff(TParFormat& f, int attr, const TXML& e) { f.Set(attr, MapToggleValue(DocxOnOff(e))); }

void ReadSpacing(TParFormat& f, const TXML& e) {
  std::string v;
  uint8_t on = 0;
  // beforeAutospacing wins over a before number on the same element and stores -20 in its place. A
  // before value that yields no number leaves the attribute unset, so an inherited space still
  // shows through. The space after follows the same rule.
  if (DocxWBoolAttr(e, "beforeAutospacing", on) && on)
    f.Set(TParFormat::SpaceBefore, -20);
  else if (e.GetWAttr("before", v) && DocxNumber(v, kUndefined32) != kUndefined32)
    f.Set(TParFormat::SpaceBefore, DocxNumber(v, 0));
  on = 0;
  if (DocxWBoolAttr(e, "afterAutospacing", on) && on)
    f.Set(TParFormat::SpaceAfter, -20);
  else if (e.GetWAttr("after", v) && DocxNumber(v, kUndefined32) != kUndefined32)
    f.Set(TParFormat::SpaceAfter, DocxNumber(v, 0));
  if (!e.GetWAttr("line", v)) return;
  int32_t line = DocxNumber(v, kUndefined32);
  if (line == kUndefined32) return;
  if (line == 0) line = 240;
  std::string rule;
  e.GetWAttr("lineRule", rule);
  // Two attributes carry three rules. LineSpacingRule 1 marks a multiple of a line; with 0 the
  // value is a measure whose sign tells exact (negative) from at least (positive). A line of 360
  // is stored as 360 and 1 under auto, -360 and 0 under exact, 360 and 0 under atLeast. An unknown
  // rule sets neither attribute.
  if (rule.empty() || rule == "auto") {
    f.Set(TParFormat::LineSpacing, line);
    f.Set(TParFormat::LineSpacingRule, 1);
  } else if (rule == "exact") {
    f.Set(TParFormat::LineSpacing, -line);
    f.Set(TParFormat::LineSpacingRule, 0);
  } else if (rule == "atLeast") {
    f.Set(TParFormat::LineSpacing, line);
    f.Set(TParFormat::LineSpacingRule, 0);
  }
}

void ReadIndents(TParFormat& f, const TXML& e) {
  // The other spelling is tried only when the first is missing, so left wins over start. A value
  // that yields no number sets nothing and leaves the indent to be inherited.
  auto take = [&](int attr, const char* name, const char* other, bool negate) {
    std::string v;
    if (!e.GetWAttr(name, v) && !(other && e.GetWAttr(other, v))) return;
    const int32_t n = DocxNumber(v, kUndefined32);
    if (n != kUndefined32) f.Set(attr, negate ? -n : n);
  };
  take(TParFormat::LeftIndent, "left", "start", false);
  take(TParFormat::RightIndent, "right", "end", false);
  take(TParFormat::FirstIndent, "firstLine", nullptr, false);
  // Both kinds of first-line indent share one attribute, a hanging one being negative: hanging 360
  // is stored as -360. It is taken after firstLine, so it wins when an element has both.
  take(TParFormat::FirstIndent, "hanging", nullptr, true);
}

void ReadParBorders(TParFormat& f, const TXML& e) {
  TBorders b;
  // The sides start cleared, not from the borders f already has, and are stored as one interned
  // set. A w:pBdr therefore replaces inherited borders as a whole instead of merging with them
  // side by side.
  ClearBorders(b);
  const TXML& left = e.FindWChild("left");
  ReadDocxBorder(left.IsNone() ? e.FindWChild("start") : left, b.Sides[bsLeft]);
  ReadDocxBorder(e.FindWChild("top"), b.Sides[bsTop]);
  const TXML& right = e.FindWChild("right");
  ReadDocxBorder(right.IsNone() ? e.FindWChild("end") : right, b.Sides[bsRight]);
  ReadDocxBorder(e.FindWChild("bottom"), b.Sides[bsBottom]);
  ReadDocxBorder(e.FindWChild("between"), b.Sides[bsBetween]);
  f.Set(TParFormat::Borders, InternBorders(b));
}

void ReadNumPr(TParFormat& f, const TXML& e) {
  // Without a w:numId the list stays the style's (a paragraph may change only its level); numId 0
  // and a number no list has switch the numbering off.
  const TXML& numId = e.FindWChild("numId");
  const int32_t id = numId.IsNone() ? -1 : DocxIdNumber(numId, "val");
  if (numId.IsNone())
    f.Set(TParFormat::List, kUndefined32);
  else
    f.Set(TParFormat::List, ListHandle(id < 0 ? nullptr : FindAutoListById(id)));
  const TXML& ilvl = e.FindWChild("ilvl");
  const int32_t level = ilvl.IsNone() ? -1 : DocxIdNumber(ilvl, "val");
  // A list has nine levels, 0 to 8, and ReadDocxParProps later uses this value to pick one, so 12
  // is stored as 8. A missing or negative level leaves the attribute unset.
  if (level >= 0) f.Set(TParFormat::ListLevel, std::min(level, 8));
}

// Only drop caps are taken from a w:framePr; any other frame leaves the reader's DropCap as it
// was. The result goes to the reader and not into a paragraph format, which is why nothing is read
// without one.
void ReadFrame(TDocxReader* r, const TXML& e) {
  if (!r) return;
  std::string v;
  e.GetWAttr("dropCap", v);
  const uint8_t kind = v == "drop" ? 1 : v == "margin" ? 2 : 0;
  if (!kind) return;
  r->DropCap.Kind = kind;
  // The clamp has to come before the narrowing cast: without it 256 lines would wrap round to 0.
  r->DropCap.Lines = static_cast<uint8_t>(std::clamp(DocxWNumber(e, "lines", 1), 0, 255));
  r->DropCap.HSpace = static_cast<int16_t>(std::clamp(DocxWNumber(e, "hSpace", 0), -32768, 32767));
}

// The numbering style's list, looked for up its based-on chain (as many steps as there are
// styles at most, whatever links survived).
TAutoList* ListOfNumberingStyle(const TStyleList& styles, int32_t index) {
  for (int32_t steps = 0; index >= 0 && index < styles.Count && steps <= styles.Count; steps++) {
    const TStyle* s = styles.StyleAt(index);
    const int32_t handle = s->ParFormat.Get(TParFormat::List);
    // A handle of 0 counts as an answer here. A style that switches its numbering off ends the
    // search instead of passing it on to its parent.
    if (handle != kUndefined32) return ListOfFormat(s->ParFormat);
    index = s->BasedOn;
  }
  return nullptr;
}

// Based-on and next indices of a list's styles from their ids.
void LinkStyles(TStyleList& styles, std::vector<TDocxStyleInfo>& infos) {
  // This has to wait until the whole list is read, because a style may name a parent or a next
  // style that comes later in the part.
  for (int32_t i = styles.Count - 1; i >= 0; i--) {
    TStyle* s = styles.StyleAt(i);
    // infos runs parallel to the list: entry i belongs to style i, which ReadDocxStyles ensures by
    // resizing it with each style it adds.
    const TDocxStyleInfo& info = infos[static_cast<size_t>(i)];
    s->BasedOn = info.BasedOnId.empty() ? -1 : styles.FindByFileId(info.BasedOnId);
    const int32_t next = info.NextId.empty() ? -1 : styles.FindByFileId(info.NextId);
    // A style that names no next style, or one that is not in the list, is followed by itself.
    s->NextStyle = next >= 0 ? next : i;
    s->ParFormat.Set(TParFormat::Style, i);
  }
}

// Each style's formats completed up its based-on chain. A style's resolved formats are its own
// completed by its parent's resolved ones, so every style is resolved once, parents first; a walk
// up a chain stops after as many steps as there are styles, and a cycle that survived ends where
// it comes back to a style of the walk.
void ResolveChains(TStyleList& styles, std::vector<TDocxStyleInfo>& infos) {
  const int32_t n = styles.Count;
  std::vector<uint8_t> state(static_cast<size_t>(n), 0);  // 0 to do, 1 on the walk, 2 resolved
  std::vector<int32_t> walk;
  for (int32_t i = n - 1; i >= 0; i--) {
    walk.clear();
    // With style 2 based on 1 and 1 based on 0, the turn for 2 collects 2, 1, 0, and the loop
    // below resolves them backwards as 0, 1, 2. The later turns for 1 and 0 find state 2 and walk
    // nowhere. A climb also ends at a style resolved by an earlier turn, whose result is then
    // reused.
    for (int32_t p = i; p >= 0 && p < n && state[static_cast<size_t>(p)] == 0 && static_cast<int32_t>(walk.size()) < n;
         p = styles.StyleAt(p)->BasedOn) {
      state[static_cast<size_t>(p)] = 1;
      walk.push_back(p);
    }
    for (size_t k = walk.size(); k-- > 0;) {
      const int32_t s = walk[k];
      const TStyle* style = styles.StyleAt(s);
      TDocxStyleInfo& info = infos[static_cast<size_t>(s)];
      // The completed formats are copies kept in the info; the style itself goes on holding just
      // its own settings.
      info.ResolvedChar = style->CharFormat;
      info.ResolvedPar = style->ParFormat;
      const int32_t p = style->BasedOn;
      // Only a finished parent may complete a style. In a surviving cycle the last style of the
      // walk has a parent still in state 1, so it keeps its own attributes alone and the others
      // build on it.
      if (p >= 0 && p < n && state[static_cast<size_t>(p)] == 2) {
        FillUndefinedCharAttrs(info.ResolvedChar, infos[static_cast<size_t>(p)].ResolvedChar);
        MergeParFormatWithTabs(info.ResolvedPar, infos[static_cast<size_t>(p)].ResolvedPar);
      }
      state[static_cast<size_t>(s)] = 2;
    }
  }
}

}  // namespace

// ReadDocxNumbering fills the map, so it has to run before the paragraphs and styles whose w:numPr
// is looked up here. While it is still running, only the instances already registered are found.
// Null means no reader or an unknown number, and ReadNumPr turns it into handle 0.
TAutoList* FindAutoListById(int32_t id) {
  TDocxReader* r = CurrentDocxReader();
  if (!r) return nullptr;
  auto it = r->ListsById.find(id);
  return it == r->ListsById.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// Paragraph and run properties

void ReadDocxParProps(TParFormat& f, const TXML& pPr, bool withListLevel) {
  TDocxReader* r = CurrentDocxReader();
  std::string v;
  for (int32_t i = 0; i < pPr.Count; i++) {
    const TXML& e = *pPr.Child(i);
    switch (DocxElementKeyword(e)) {
      case dkPBdr:
        ReadParBorders(f, e);
        break;
      case dkKeepNext:
        SetOnOff(f, TParFormat::KeepWithNext, e);
        break;
      case dkKeepLines:
        SetOnOff(f, TParFormat::KeepTogether, e);
        break;
      case dkPageBreakBefore:
        SetOnOff(f, TParFormat::PageBreakBefore, e);
        break;
      case dkWidowControl:
        // Stored as plain 1 or 0, without the MapToggleValue step that the other on/off properties
        // take in SetOnOff.
        f.Set(TParFormat::WidowControl, DocxOnOff(e) ? 1 : 0);
        break;
      case dkSuppressAutoHyphens:
        SetOnOff(f, TParFormat::NoHyphenation, e);
        break;
      case dkSuppressLineNumbers:
        SetOnOff(f, TParFormat::NoLineNumbers, e);
        break;
      case dkContextualSpacing:
        SetOnOff(f, TParFormat::ContextualSpacing, e);
        break;
      case dkNumPr:
        ReadNumPr(f, e);
        break;
      case dkOutlineLvl: {
        const int32_t level = DocxWNumber(e, "val", -1);
        // The -1 used for a missing value falls outside the range, so such an element changes
        // nothing.
        if (level >= 0 && level <= 9) f.Set(TParFormat::OutlineLevel, level);
        break;
      }
      case dkPStyle:
        // A style's own index is set once every style is read: looking ids up while the list
        // still grows would build its index anew each time.
        if (r && !(DocxReadFlags & drfStyleDef)) {
          e.GetWAttr("val", v);
          const int32_t style = r->Doc.Styles->FindByFileId(v);
          // An id that no paragraph style has falls back to style 0.
          f.Set(TParFormat::Style, style >= 0 ? style : 0);
        }
        break;
      case dkJc:
        e.GetWAttr("val", v);
        switch (DocxValueKeyword(v)) {
          case dvLeft:
            f.Set(TParFormat::Alignment, 0);
            break;
          case dvCenter:
            f.Set(TParFormat::Alignment, 1);
            break;
          case dvRight:
            f.Set(TParFormat::Alignment, 2);
            break;
          case dvBoth:
            f.Set(TParFormat::Alignment, 3);
            break;
          default:
            break;
        }
        break;
      case dkInd:
        ReadIndents(f, e);
        break;
      case dkSpacing:
        ReadSpacing(f, e);
        break;
      case dkTabs:
        ReadDocxTabs(e, f);
        break;
      case dkShd: {
        // ReadDocxShading writes through a reference, which a format attribute cannot supply, so
        // the colour passes through a local that starts with the present value.
        int32_t color = f.Get(TParFormat::Shading);
        ReadDocxShading(e, color);
        f.Set(TParFormat::Shading, color);
        break;
      }
      case dkFramePr:
        ReadFrame(r, e);
        break;
      default:
        // The fold is taken only while body paragraph properties are being read, when a paste does
        // not land in a table or outside the body, and with ColH at 0. HasFoldedHeadings then
        // records for the whole document that some paragraph carries it.
        if (e.Name == "w15:collapsed" && r && (DocxReadFlags & drfBodyParProps) &&
            !(r->Doc.PasteTarget & (ptOutsideBody | ptInTable)) && EditOptions.ColH == 0 && DocxOnOff(e)) {
          f.Set(TParFormat::Collapsed, 1);
          r->Doc.HasFoldedHeadings = 1;
        }
        break;
    }
  }
  if (withListLevel) {
    // This waits until every child is read, since the list and the level may be set by any of
    // them. The level's format only completes f, so an indent the paragraph states itself stays.
    // Styles, defaults and levels pass false to keep just what they state.
    const TAutoList* list = ListOfFormat(f);
    const int32_t level = f.Get(TParFormat::ListLevel);
    if (list && level != kUndefined32) MergeParFormatWithTabs(f, list->Level(level).ParFormat);
  }
}

void ReadDocxRunProps(TCharFormat& f, const TXML& rPr) {
  TDocxReader* r = CurrentDocxReader();
  std::string v;
  for (int32_t i = 0; i < rPr.Count; i++) {
    const TXML& e = *rPr.Child(i);
    const int32_t keyword = DocxElementKeyword(e);
    if (keyword == dkNone) {
      if (e.Name == "zex:hilite") {
        const int32_t color = DocxNumber(WideToUtf8(e.Text), kUndefined32);
        // Text that is no number gives the automatic colour and does not leave the property
        // undefined.
        f.BackColor = color == kUndefined32 ? kAutoColor : color;
      }
      continue;
    }
    e.GetWAttr("val", v);
    switch (keyword) {
      case dkB:
        f.Bold = DocxOnOff(e);
        break;
      case dkI:
        f.Italic = DocxOnOff(e);
        break;
      case dkCaps:
        f.Caps = DocxOnOff(e);
        break;
      case dkSmallCaps:
        f.SmallCaps = DocxOnOff(e);
        break;
      case dkStrike:
        f.Strike = DocxOnOff(e);
        break;
      case dkDstrike:
        f.DoubleStrike = DocxOnOff(e);
        break;
      case dkEmboss:
        f.Emboss = DocxOnOff(e);
        break;
      case dkImprint:
        f.Engrave = DocxOnOff(e);
        break;
      case dkOutline:
        f.Outline = DocxOnOff(e);
        break;
      case dkShadow:
        f.Shadow = DocxOnOff(e);
        break;
      case dkColor:
        f.Color = DocxColor(v);
        break;
      case dkHighlight:
        f.BackColor = DocxHighlightColor(v);
        break;
      case dkShd:
        ReadDocxShading(e, f.BackColor);
        break;
      case dkSz: {
        const int32_t size = DocxNumber(v, 0);
        // Sizes count half-points, so this admits 1 to 1,000 points. A missing or outlying size
        // leaves the field as it was.
        if (size >= 2 && size <= 2000) f.Size = size;
        break;
      }
      case dkKern:
      case dkKerning: {
        const int32_t kern = DocxNumber(v, -1);
        // Zero is let through besides the usual range: it is a stated "no kerning", which a run
        // needs in order to override a style that kerns.
        if (kern == 0 || (kern >= 2 && kern <= 2000)) f.Kerning = kern;
        break;
      }
      case dkLang: {
        const int32_t language = static_cast<int32_t>(DefaultSublangId(LanguageIdFromCode(v.c_str())));
        // 1024 is the value w:noProof stores, so a language code may not produce it, nor anything
        // below it; such a code leaves the language alone.
        if (language > 1024) f.Language = language;
        break;
      }
      case dkNoProof:
        // The no-proofing mark shares the Language field, so whichever of w:lang and w:noProof
        // comes later in the element wins. A w:noProof that is off does not touch the language.
        if (DocxOnOff(e) == 1) f.Language = 1024;
        break;
      case dkPosition: {
        const int32_t n = DocxNumber(v, kUndefined32);
        // Half-points become whole points, an odd half being dropped towards zero: 5 gives 2 and
        // -5 gives -2.
        if (n != kUndefined32) f.Raise = n / 2;
        break;
      }
      case dkSpacing: {
        const int32_t n = DocxNumber(v, kUndefined32);
        if (n != kUndefined32) f.Spacing = n;
        break;
      }
      case dkW: {
        const int32_t scale = DocxNumber(v, 100);
        if (scale >= 1 && scale <= 600) f.Scale = scale;
        break;
      }
      case dkVertAlign: {
        const int32_t k = DocxValueKeyword(v);
        f.VertPos = k == dvSuperscript ? 1 : k == dvSubscript ? 2 : 0;
        break;
      }
      case dkU: {
        const int32_t kind = DocxUnderlineKind(v);
        // An unknown kind keeps the present underline, yet a colour on the same element is still
        // taken.
        if (kind >= 0) f.Underline = kind;
        std::string color;
        if (e.GetWAttr("color", color)) f.UnderlineColor = DocxColor(color);
        break;
      }
      case dkRStyle:
        if (r && r->Ctx.CharStyles && !(DocxReadFlags & drfStyleDef)) f.CharStyle = r->Ctx.CharStyles->FindByFileId(v);
        break;
      case dkRFonts: {
        WideString name;
        // The sources run from weakest to strongest, each overwriting f.Font: the ascii name, then
        // the theme font, then the East Asian font if the hint asks for it. With both ascii and
        // asciiTheme given, the theme's font wins, unless the reader has no such font; then the
        // ascii name stays.
        if (e.GetWAttrW("ascii", name) && !name.empty()) f.Font = FontOfName(r, name);
        if (!r) break;
        // The first eastAsia name met in the whole read is kept, and it serves every later run
        // with the hint, even one that names another font.
        if (r->EastAsiaFont.empty() && e.GetWAttrW("eastAsia", name)) r->EastAsiaFont = name;
        std::string theme;
        if (e.GetWAttr("asciiTheme", theme)) {
          // Mixing members with a temporary makes the result of this conditional a temporary copy.
          // The const reference keeps that copy alive until the block ends.
          const WideString& font = theme == "minorHAnsi" ? r->MinorFont : theme == "majorHAnsi" ? r->MajorFont : WideString();
          if (!font.empty()) f.Font = FontOfName(r, font);
        }
        if (e.WAttrIs("hint", "eastAsia") && !r->EastAsiaFont.empty()) f.Font = FontOfName(r, r->EastAsiaFont);
        break;
      }
      default:
        break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Numbering

void ReadDocxListLevel(TAutoList& list, const TXML& lvl, int32_t fallback) {
  TDocxReader* r = CurrentDocxReader();
  int32_t level = DocxIdNumber(lvl, "ilvl");
  if (level < 0) level = fallback;
  level = std::clamp(level, 0, 8);
  TListLevel& L = list.Levels[level];
  std::string v;
  for (int32_t i = 0; i < lvl.Count; i++) {
    const TXML& e = *lvl.Child(i);
    const int32_t keyword = DocxElementKeyword(e);
    if (keyword == dkNone) continue;
    e.GetWAttr("val", v);
    switch (keyword) {
      case dkStart:
        L.Start = DocxNumber(v, L.Start);
        break;
      case dkNumFmt:
        switch (DocxValueKeyword(v)) {
          case dvDecimal:
            L.NumberStyle = 0;
            break;
          case dvUpperRoman:
            L.NumberStyle = 1;
            break;
          case dvLowerRoman:
            L.NumberStyle = 2;
            break;
          case dvUpperLetter:
            L.NumberStyle = 3;
            break;
          case dvLowerLetter:
            L.NumberStyle = 4;
            break;
          case dvOrdinal:
            L.NumberStyle = 5;
            break;
          case dvCardinalText:
            L.NumberStyle = 6;
            break;
          case dvOrdinalText:
            L.NumberStyle = 7;
            break;
          case dvDecimalZero:
            L.NumberStyle = 22;
            break;
          case dvBullet:
            L.NumberStyle = 23;
            break;
          case dvNoneValue:
            L.NumberStyle = 255;
            break;
          default:
            break;
        }
        break;
      case dkLvlText: {
        WideString text, out;
        e.GetWAttrW("val", text);
        for (size_t k = 0; k < text.size(); k++) {
          // %1 to %9 each become a single character whose code is the level counted from 0. On
          // level 1, "%1.%2)" turns into 0, a point, 1 and a bracket. A reference to a deeper
          // level is held at the level's own, so %5 there also gives 1. A lone % or a %0 stays as
          // text.
          if (text[k] == u'%' && k + 1 < text.size() && text[k + 1] >= u'1' && text[k + 1] <= u'9') {
            out += static_cast<char16_t>(std::min<int32_t>(level, text[k + 1] - u'1'));
            k++;
          } else {
            out += text[k];
          }
        }
        L.NumberText = out;
        break;
      }
      case dkLvlJc: {
        const int32_t k = DocxValueKeyword(v);
        L.Alignment = k == dvCenter ? 1 : k == dvRight ? 2 : 0;
        break;
      }
      case dkSuff: {
        const int32_t k = DocxValueKeyword(v);
        L.Follow = k == dvNothing ? 2 : k == dvSpace ? 1 : 0;
        break;
      }
      case dkLvlRestart:
        // Only the value 0 is kept, as "never restart"; a w:lvlRestart that names some other level
        // counts as ordinary restarting.
        L.NoRestart = v == "0" ? 1 : 0;
        break;
      case dkIsLgl:
        L.Legal = DocxOnOff(e) ? 1 : 0;
        break;
      case dkLvlPicBulletId:
        if (r) {
          // The bullets are indexed at the first level that needs one, and just once, so a part
          // with many picture levels does not scan its root each time. The map points into the
          // part's tree, so NumberingRoot must be set before and the tree must outlive it. Of two
          // bullets with one id, the later counts.
          if (!r->PicBulletsIndexed) {
            r->PicBulletsIndexed = true;
            std::string id;
            for (int32_t k = 0; k < r->NumberingRoot->Count; k++) {
              const TXML& b = *r->NumberingRoot->Child(k);
              if (b.Name == "w:numPicBullet" && b.GetWAttr("numPicBulletId", id)) r->PicBulletsById[id] = &b;
            }
          }
          auto it = r->PicBulletsById.find(v);
          if (it != r->PicBulletsById.end()) L.Picture = ReadVmlPicture(it->second->FindWChild("pict"));
        }
        break;
      case dkPPr:
        ReadDocxParProps(L.ParFormat, e, false);
        break;
      case dkRPr:
        ReadDocxRunProps(L.CharFormat, e);
        break;
      default:
        break;
    }
  }
}

void ReadDocxNumbering() {
  TDocxReader& r = *CurrentDocxReader();
  TXML& root = FindPartByContentType(nullptr, "wordprocessingml.numbering", false);
  r.NumberingRoot = &root;
  TXML* const saved = r.CurrentRoot;
  // Picture bullets find their files through FindRelationship, which starts from CurrentRoot. It
  // must therefore name the numbering part during the read and be put back at the end.
  r.CurrentRoot = &root;
  // The abstract definitions live only as long as this call; instances take their content through
  // Assign. The two maps hold plain pointers to them, which stay good when the vector grows
  // because only the unique_ptrs move.
  std::vector<std::unique_ptr<TAutoList>> abstracts;
  std::unordered_map<int32_t, TAutoList*> abstractById;
  std::unordered_map<const TAutoList*, std::string> abstractLinks;
  int32_t made = 0;
  std::string v;
  for (int32_t i = 0; i < root.Count && made < kMaxDocxLists; i++) {
    const TXML& e = *root.Child(i);
    if (e.Name == "w:abstractNum") {
      const int32_t id = DocxIdNumber(e, "abstractNumId");
      if (id < 0) continue;
      abstracts.emplace_back(CreateAutoList());
      made++;
      TAutoList* list = abstracts.back().get();
      list->ListId = id;
      if (e.FindWChild("multiLevelType").WAttrIs("val", "singleLevel")) list->SingleLevel = 1;
      for (int32_t k = 0; k < e.Count; k++) {
        const TXML& c = *e.Child(k);
        const int32_t keyword = DocxElementKeyword(c);
        if (keyword == dkLvl)
          ReadDocxListLevel(*list, c);
        else if (keyword == dkNumStyleLink && c.GetWAttr("val", v))
          abstractLinks[list] = v;
      }
      abstractById[id] = list;
    } else if (e.Name == "w:num") {
      const int32_t id = DocxIdNumber(e, "numId");
      if (id < 0) continue;
      TAutoList* list = CreateAutoList();
      made++;
      r.Doc.ListOfLists->Add(list);
      const TXML& abstractId = e.FindWChild("abstractNumId");
      const int32_t abstract = abstractId.IsNone() ? -1 : DocxIdNumber(abstractId, "val");
      // An instance finds only definitions that stand before it in the part. Without one it keeps
      // what CreateAutoList gave it, and its overrides still apply.
      if (auto it = abstractById.find(abstract); abstract >= 0 && it != abstractById.end()) {
        list->Assign(*it->second);
        if (auto link = abstractLinks.find(it->second); link != abstractLinks.end()) r.ListStyleLinks[list] = link->second;
      }
      // Set after Assign, so that the instance's own number stands whatever was copied from the
      // definition.
      list->ListId = id;
      // Instances of one abstract definition share its numbering; one that overrides a level
      // starts it again.
      TListReference& ref = r.ListRefs[list];
      // Definition ids are 0 or more, so an instance without one gets a negative key of its own
      // that cannot meet them: number 0 gives -1 and number 5 gives -6.
      ref.Definition = abstract >= 0 ? abstract : -1 - int64_t(id);
      for (int32_t k = 0; k < e.Count; k++) {
        const TXML& o = *e.Child(k);
        if (o.Name != "w:lvlOverride") continue;
        const int32_t level = std::clamp(DocxIdNumber(o, "ilvl"), 0, 8);
        const TXML& lvl = o.FindWChild("lvl");
        if (!lvl.IsNone()) {
          ReadDocxListLevel(*list, lvl, level);
          ref.Restarts = true;
        }
        // Read after w:lvl, so a startOverride beats the start inside a replaced level. A value
        // that yields no number keeps the start already there.
        const TXML& start = o.FindWChild("startOverride");
        if (!start.IsNone()) {
          list->Level(level).Start = DocxWNumber(start, "val", list->Level(level).Start);
          ref.Restarts = true;
        }
      }
      r.ListsById[id] = list;
    }
  }
  r.Ctx.Flags |= rcfListsResolved;
  r.CurrentRoot = saved;
}

// ---------------------------------------------------------------------------------------------
// Styles

void ReadDocxStyles() {
  TDocxReader& r = *CurrentDocxReader();
  TDocReadContext& ctx = r.Ctx;
  TDoc& doc = r.Doc;
  // Styles hold what they set themselves, not whole formats.
  ctx.Flags &= static_cast<uint8_t>(~rcfNormaliseStyles);
  // These are the values that hold when the part says nothing; they are set first so that
  // w:docDefaults can overwrite them. A size of 20 is 10 points.
  ctx.DefParFormat.Set(TParFormat::WidowControl, 1);
  ctx.DefCharFormat.Size = 20;
  // The font registry names the default font when it starts, which may be during this read.
  FontManager();
  if (ctx.DefCharFormat.Font == 0) ctx.DefCharFormat.Font = DefaultCharFormat.Font;
  TXML& root = FindPartByContentType(nullptr, "wordprocessingml.styles", false);
  r.StylesRoot = &root;
  std::string v;
  for (int32_t i = 0; i < root.Count; i++) {
    const TXML& e = *root.Child(i);
    const int32_t keyword = DocxElementKeyword(e);
    if (keyword == dkDocDefaults) {
      ReadDocxParProps(ctx.DefParFormat, e.FindWChild("pPrDefault").FindWChild("pPr"), false);
      ReadDocxRunProps(ctx.DefCharFormat, e.FindWChild("rPrDefault").FindWChild("rPr"));
      const TXML& language = e.FindChild("zex:defLang");
      if (!language.IsNone()) doc.DefaultLanguage = language.TextAsInt(doc.DefaultLanguage);
      continue;
    }
    if (keyword != dkStyle) continue;
    TStyleList* list;
    std::vector<TDocxStyleInfo>* infos;
    e.GetWAttr("type", v);
    if (v == "character") {
      list = ctx.CharStyles.get();
      infos = &r.CharStyles;
    } else if (v == "numbering") {
      list = r.NumberingStyles.get();
      infos = &r.NumStyles;
    } else if (v == "paragraph" || v.empty()) {
      list = doc.Styles.get();
      infos = &r.ParStyles;
    } else {
      continue;
    }
    // The read may have no list of character styles. Their definitions are then passed over, and
    // the linking and resolving below skip them too.
    if (!list) continue;
    TStyle* s = list->AddNewStyle();
    // Resizing to the list's count, and not adding one entry, gives blank entries to styles the
    // list already held, which keeps both indexes in step.
    infos->resize(static_cast<size_t>(list->Count));
    TDocxStyleInfo& info = infos->back();
    e.GetWAttr("styleId", s->FileId);
    e.FindWChild("name").GetWAttrW("val", s->Name);
    e.FindWChild("basedOn").GetWAttr("val", info.BasedOnId);
    e.FindWChild("next").GetWAttr("val", info.NextId);
    // While the flag is up, w:pStyle and w:rStyle inside the definition are passed over. It comes
    // down at once, so that paragraphs read later do resolve them.
    DocxReadFlags |= drfStyleDef;
    ReadDocxParProps(s->ParFormat, e.FindWChild("pPr"), false);
    ReadDocxRunProps(s->CharFormat, e.FindWChild("rPr"));
    DocxReadFlags &= ~drfStyleDef;
    const TXML& hotKey = e.FindChild("zex:hotKey");
    if (!hotKey.IsNone()) s->Shortcut = static_cast<uint32_t>(hotKey.TextAsInt(0));
  }
  // Links by index; cycles cut and toggles settled on the document's styles.
  LinkStyles(*doc.Styles, r.ParStyles);
  if (ctx.CharStyles) LinkStyles(*ctx.CharStyles, r.CharStyles);
  LinkStyles(*r.NumberingStyles, r.NumStyles);
  ResolveStyles(ctx, ctx.DefParFormat, ctx.DefCharFormat);
  TStyleList& styles = *doc.Styles;
  for (int32_t i = styles.Count - 1; i >= 0; i--) {
    TStyle* s = styles.StyleAt(i);
    // Only styles without a parent get the default font here, and this comes before ResolveChains,
    // so the styles based on them inherit it.
    if (s->BasedOn < 0 && s->CharFormat.Font == kUndefined32) s->CharFormat.Font = ctx.DefCharFormat.Font;
  }
  ResolveChains(styles, r.ParStyles);
  if (ctx.CharStyles) ResolveChains(*ctx.CharStyles, r.CharStyles);
  // Lists that take their definition from a numbering style.
  TList& lists = *doc.ListOfLists;
  for (int32_t i = lists.Count - 1; i >= 0; i--) {
    TAutoList* list = lists.Get<TAutoList>(i);
    auto link = r.ListStyleLinks.find(list);
    if (link == r.ListStyleLinks.end()) continue;
    // The link leads from the instance's abstract definition to a numbering style, and from there
    // to the list which that style or one of its ancestors names. A style may lead back to this
    // very list, which then has nothing to copy.
    const TAutoList* source = ListOfNumberingStyle(*r.NumberingStyles, r.NumberingStyles->FindByFileId(link->second));
    if (source && source != list) list->Assign(*source);
  }
}
