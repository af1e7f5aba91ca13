// The Word binary writer's property modifiers: character and paragraph formats as sprm lists,
// tab stops, borders and shading, runs and paragraphs reduced against their style, and
// paragraph lists too long for a property page moved to the Data stream.
#include <algorithm>
#include <cstring>

#include "document/Document.h"
#include "document/Lists.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "files/DocSave.h"
#include "formats/WordWriter.h"
#include "foundation/ColorReduce.h"

namespace {

constexpr auto Add8 = WordAdd8;
constexpr auto Add16 = WordAdd16;
constexpr auto Add32 = WordAdd32;
// Writes the 16-bit code and then a one-byte operand; Sprm16 and Sprm32 differ only in operand
// width. Callers pass signed values, and the cast to unsigned keeps the bit pattern, so an indent
// of -360 goes out as 0xFE98 in a 16-bit operand.
void Sprm8(std::string& s, uint16_t code, int32_t v) {
  Add16(s, code);
  Add8(s, static_cast<uint32_t>(v));
}
void Sprm16(std::string& s, uint16_t code, int32_t v) {
  Add16(s, code);
  Add16(s, static_cast<uint32_t>(v));
}
void Sprm32(std::string& s, uint16_t code, int32_t v) {
  Add16(s, code);
  Add32(s, static_cast<uint32_t>(v));
}
// A shading operand: automatic foreground, the colour as background, no pattern.
void ShadingSprm(std::string& s, uint16_t code, int32_t colour) {
  Add16(s, code);
  // The operand's length without this byte: two 4-byte colours and a 2-byte pattern make 10.
  Add8(s, 10);
  Add32(s, 0xFF000000u);
  Add32(s, static_cast<uint32_t>(colour));
  Add16(s, 0);
}

// A negative style counts as style 0. The result is nil when the document has no style sheet, so
// callers must test it.
const TStyle* StyleOf(const TDoc& doc, int32_t style) {
  return doc.Styles ? doc.Styles->StyleAt(style < 0 ? 0 : style) : nullptr;
}

// Either pointer may be nil, and callers ask only for the half they need. Without a style the
// character half falls back to real defaults, but the paragraph half to a format with nothing
// defined.
void StyleFormats(const TDoc& doc, int32_t style, TCharFormat* cf, TParFormat* pf) {
  if (const TStyle* s = StyleOf(doc, style)) {
    s->GetFormats(cf, pf, 0);
    return;
  }
  if (cf) *cf = DefaultCharFormat;
  if (pf) *pf = UndefinedParFormat;
}

// The format's tab stops; nil when it has none (an empty table says no more than none).
const TTabTable* TabsOf(const TParFormat& f) {
  const int32_t t = f.Get(TParFormat::TabTable);
  const TTabTable* table = t == kUndefined32 ? nullptr : TabManager()->Table(t);
  return table && table->Count > 0 ? table : nullptr;
}

// Accepts nil so that the result of TabsOf can be passed straight in: no table holds no position.
bool Holds(const TTabTable* t, int32_t position) { return t && t->Contains(position); }

// Keeps each position once, in the order first met, because several styles of a chain can carry
// the same stop.
void AddDeleted(std::vector<int32_t>& out, int32_t position) {
  if (std::find(out.begin(), out.end(), position) == out.end()) out.push_back(position);
}

}  // namespace

// ---- Character sprms

void CharFormatToSprms(TWordDocWriter& w, const TCharFormat& f, std::string& out) {
  // The result replaces whatever the caller's string held. An undefined attribute writes nothing,
  // which leaves it to the style, so a format reduced by BuildRunChpx gives only the differences.
  out.clear();
  // Modifiers take effect in list order, so this one goes first and the format's own attributes
  // apply on top of it.
  if (w.InNoteReference) Sprm16(out, 0x4A30, w.EndnoteReference ? 12 : 11);
  auto defined = [&](int a) { return f.Get(a) != kUndefined32; };
  // Font 0 is no font: it leaves the font to the style rather than naming the table's first.
  if (defined(caFont) && f.Font != 0) {
    auto it = w.FontIndexOf.find(f.Font);
    // A font that is not in the map is written as index 0. The same index goes out under both
    // codes.
    const int32_t index = it != w.FontIndexOf.end() ? it->second : 0;
    Sprm16(out, 0x4A4F, index);
    Sprm16(out, 0x4A51, index);
  }
  if (defined(caSize)) Sprm16(out, 0x4A43, f.Size);
  static const uint16_t kToggles[][2] = {{caBold, 0x0835}, {caItalic, 0x0836}, {caStrike, 0x0837}, {caDoubleStrike, 0x2A53}};
  for (const auto& t : kToggles)
    if (defined(t[0])) Sprm8(out, t[1], f.Get(t[0]));
  if (defined(caUnderline)) Sprm8(out, 0x2A3E, f.Underline);
  if (defined(caUnderlineColor)) Sprm32(out, 0x6877, f.UnderlineColor);
  static const uint16_t kEffects[][2] = {{caSmallCaps, 0x083A}, {caCaps, 0x083B}, {caShadow, 0x0839},
                                         {caOutline, 0x0838}, {caEmboss, 0x0858}, {caEngrave, 0x0854}};
  for (const auto& t : kEffects)
    if (defined(t[0])) Sprm8(out, t[1], f.Get(t[0]));
  if (defined(caColor)) {
    // The nearest standard colour goes first and the exact one after it, so a reader that knows
    // both modifiers ends with the exact colour.
    Sprm8(out, 0x2A42, NearestStdColorIndex(static_cast<TColor>(f.Color), 0xFFFFFFFFu));
    Sprm32(out, 0x6870, f.Color);
  }
  if (defined(caBackColor)) {
    // A background that is exactly a standard colour is a highlight; any other is shading.
    const TColor back = static_cast<TColor>(f.BackColor);
    // The index is only the closest match, so the table entry is compared with the colour to learn
    // whether it is exact.
    const int index = NearestStdColorIndex(back, 0xFFFFFF);
    if (StdColors[index] == back)
      Sprm8(out, 0x2A0C, index);
    else
      ShadingSprm(out, 0xCA71, f.BackColor);
  }
  if (defined(caVertPos)) Sprm8(out, 0x2A48, f.VertPos);
  if (defined(caScale)) Sprm16(out, 0x4852, f.Scale);
  if (defined(caSpacing)) Sprm16(out, 0x8840, f.Spacing);
  // The value is doubled in the file: a raise of 3 is written as 6.
  if (defined(caRaise)) Sprm16(out, 0x4845, f.Raise * 2);
  if (defined(caKerning)) Sprm16(out, 0x484B, f.Kerning);
  if (defined(caLanguage)) {
    Sprm16(out, 0x486D, f.Language);
    Sprm16(out, 0x4873, f.Language);
  }
}

// ---- Borders

uint32_t BorderToBrc80(const TBorderSide& side) {
  // An unset side becomes all ones, so ParFormatToSprms can still write a modifier for it.
  // Otherwise the fields are packed from the low byte up: width, style, colour index, spacing.
  // Width 10, style 1, colour index 1 and spacing 20 give 4, 1, 1 and 1, that is 0x01010104.
  if (side.Style == 255) return 0xFFFFFFFFu;
  int32_t style = side.Style;
  // Styles 26 and 27 are replaced only in this short form; AppendBrcSprm writes them unchanged.
  if (style == 26) style = 14;
  if (style == 27) style = 15;
  const uint32_t width = static_cast<uint32_t>(side.Width * 8 / 20) & 0xFF;
  const uint32_t colour = static_cast<uint32_t>(NearestStdColorIndex(static_cast<TColor>(side.Color), 0xFFFFFFFFu));
  const uint32_t space = static_cast<uint32_t>(side.Spacing / 20) & 0x1F;
  return width | (static_cast<uint32_t>(style) & 0xFF) << 8 | colour << 16 | space << 24;
}

// The long form carries the full colour instead of an index. Its operand is 8 bytes: colour 4,
// width 1, style 1, spacing 2. An unset side writes nothing here, since its short form has already
// gone out.
void AppendBrcSprm(const TBorderSide& side, uint16_t sprm, std::string& out) {
  if (side.Style == 255) return;
  Add16(out, sprm);
  Add8(out, 8);
  Add32(out, static_cast<uint32_t>(side.Color));
  Add8(out, static_cast<uint32_t>(side.Width * 8 / 20));
  Add8(out, static_cast<uint32_t>(side.Style));
  Add16(out, static_cast<uint32_t>(side.Spacing / 20));
}

// ---- Paragraph sprms

namespace {

// The tab operand: deletions, then additions with their alignment and leader.
void AppendTabStopsOperand(TWordDocWriter& w, const TParFormat& f, int mode, std::string& out) {
  // The length is known only at the end, so a zero byte holds its place and is patched through
  // this index. An index stays valid while the string grows; a pointer might not.
  const size_t lengthAt = out.size();
  Add8(out, 0);
  const TTabTable* own = TabsOf(f);
  const int32_t styleIndex = std::max(0, f.Get(TParFormat::Style) == kUndefined32 ? 0 : f.Get(TParFormat::Style));
  std::vector<int32_t> deleted;
  std::vector<uint32_t> added;
  // Mode 1 does not compare: it deletes each stop found in the styles of the based-on chain and
  // then adds all of the format's own stops.
  if (mode == 1) {
    if (w.Doc.Styles) {
      TList chain;
      w.Doc.Styles->GetBasedOnChain(styleIndex, chain);
      for (int32_t i = 0; i < chain.Count; ++i)
        if (const TStyle* s = w.Doc.Styles->StyleAt(static_cast<int32_t>(chain[i])))
          if (const TTabTable* t = TabsOf(s->ParFormat))
            for (int32_t k = 0; k < t->Count; ++k) {
              int32_t pos, align, leader;
              UnpackTabStop(t->Stop(k), pos, align, leader);
              AddDeleted(deleted, pos);
            }
    }
    if (own)
      for (int32_t k = 0; k < own->Count; ++k) added.push_back(own->Stop(k));
  } else {
    // Any other mode writes the difference from the style. With style stops at 720 and 1440 and
    // own stops at 720 and 2160, it deletes 1440 and adds 2160, provided both stops at 720 are
    // identical.
    TParFormat styleFormat;
    StyleFormats(w.Doc, styleIndex, nullptr, &styleFormat);
    const TTabTable* base = TabsOf(styleFormat);
    if (base)
      for (int32_t k = 0; k < base->Count; ++k) {
        int32_t pos, align, leader;
        UnpackTabStop(base->Stop(k), pos, align, leader);
        if (!Holds(own, pos)) AddDeleted(deleted, pos);
      }
    if (own)
      for (int32_t k = 0; k < own->Count; ++k) {
        int32_t pos, align, leader;
        UnpackTabStop(own->Stop(k), pos, align, leader);
        // Whole packed stops are compared, not just positions. A stop at the style's position with
        // another alignment or leader is therefore added again, without a deletion.
        bool same = false;
        if (base)
          for (int32_t j = 0; j < base->Count; ++j)
            if (base->Stop(j) == own->Stop(k)) same = true;
        if (!same) added.push_back(own->Stop(k));
      }
  }
  Add8(out, static_cast<uint32_t>(deleted.size()));
  for (int32_t pos : deleted) Add16(out, static_cast<uint32_t>(pos));
  Add8(out, static_cast<uint32_t>(added.size()));
  for (uint32_t stop : added) {
    int32_t pos, align, leader;
    UnpackTabStop(stop, pos, align, leader);
    Add16(out, static_cast<uint32_t>(pos));
  }
  // A second pass is needed because the alignment bytes follow after all the positions. Alignment
  // takes the low three bits and leader the next three: alignment 2 with leader 1 gives 10.
  for (uint32_t stop : added) {
    int32_t pos, align, leader;
    UnpackTabStop(stop, pos, align, leader);
    Add8(out, static_cast<uint32_t>((align & 7) | (leader & 7) << 3));
  }
  // The length leaves out its own byte: one deletion and one addition make 1 + 2 + 1 + 2 + 1 = 7.
  // It stops at 255, the most a byte can hold.
  out[lengthAt] = static_cast<char>(std::min<size_t>(out.size() - lengthAt - 1, 255));
}

// Tells ParFormatToSprms whether a paragraph without stops of its own still has to delete those of
// its style.
bool StyleHasTabStops(const TDoc& doc, int32_t style) {
  TParFormat pf;
  StyleFormats(doc, style, nullptr, &pf);
  return TabsOf(pf) != nullptr;
}

void SpaceSprms(std::string& out, uint16_t code, uint16_t autoCode, int32_t value) {
  // A spacing of -20 marks automatic spacing: 280 is written as the distance and the flag is set.
  // For other values the flag is written as 0, which also switches off automatic spacing taken
  // from the style.
  const bool automatic = value == -20;
  Sprm16(out, code, automatic ? 280 : value);
  Sprm8(out, autoCode, automatic ? 1 : 0);
}

}  // namespace

// With a defined style the list starts with the two-byte style index, which MoveHugePapxToData
// later splits off; without one it starts with the first modifier. Mode selects how tab stops are
// written, see AppendTabStopsOperand.
void ParFormatToSprms(TWordDocWriter& w, const TParFormat& f, std::string& out, int mode) {
  out.clear();
  auto get = [&](int a) { return f.Get(a); };
  auto defined = [&](int a) { return f.Get(a) != kUndefined32; };
  const int32_t style = defined(TParFormat::Style) ? get(TParFormat::Style) : kUndefined32;
  if (style != kUndefined32) Add16(out, static_cast<uint32_t>(w.StyleSheetIndex(style)));
  // The list comes before the indents so that the paragraph's own indents, written later, override
  // those of the list level. A list without an entry in ListNumbers writes its level but no
  // number.
  if (TAutoList* list = ListOfFormat(f)) {
    auto it = w.Ctx.ListNumbers.find(list);
    if (defined(TParFormat::ListLevel)) Sprm8(out, 0x260A, get(TParFormat::ListLevel));
    if (it != w.Ctx.ListNumbers.end()) Sprm16(out, 0x460B, it->second);
  }
  if (defined(TParFormat::FirstIndent)) {
    Sprm16(out, 0x8411, get(TParFormat::FirstIndent));
    Sprm16(out, 0x8460, get(TParFormat::FirstIndent));
  }
  if (defined(TParFormat::LeftIndent)) {
    Sprm16(out, 0x840F, get(TParFormat::LeftIndent));
    Sprm16(out, 0x845E, get(TParFormat::LeftIndent));
  }
  if (defined(TParFormat::LineSpacing)) {
    // One 4-byte operand holds both the distance and the rule, so the rule must be written even
    // when undefined; it is then 1.
    Add16(out, 0x6412);
    Add16(out, static_cast<uint32_t>(get(TParFormat::LineSpacing)));
    Add16(out, static_cast<uint32_t>(defined(TParFormat::LineSpacingRule) ? get(TParFormat::LineSpacingRule) : 1));
  }
  if (defined(TParFormat::RightIndent)) {
    Sprm16(out, 0x840E, get(TParFormat::RightIndent));
    Sprm16(out, 0x845D, get(TParFormat::RightIndent));
  }
  if (defined(TParFormat::Alignment)) {
    Sprm8(out, 0x2403, get(TParFormat::Alignment));
    Sprm8(out, 0x2461, get(TParFormat::Alignment));
  }
  static const uint16_t kBytes[][2] = {{TParFormat::KeepWithNext, 0x2406}, {TParFormat::KeepTogether, 0x2405},
                                       {TParFormat::PageBreakBefore, 0x2407}, {TParFormat::WidowControl, 0x2431},
                                       {TParFormat::NoHyphenation, 0x242A}};
  for (const auto& b : kBytes)
    if (defined(b[0])) Sprm8(out, b[1], get(b[0]));
  if (defined(TParFormat::SpaceBefore)) SpaceSprms(out, 0xA413, 0x245B, get(TParFormat::SpaceBefore));
  if (defined(TParFormat::SpaceAfter)) SpaceSprms(out, 0xA414, 0x245C, get(TParFormat::SpaceAfter));
  if (defined(TParFormat::ContextualSpacing)) Sprm8(out, 0x246D, get(TParFormat::ContextualSpacing));
  if (defined(TParFormat::NoLineNumbers)) Sprm8(out, 0x240C, get(TParFormat::NoLineNumbers));
  if (defined(TParFormat::OutlineLevel)) {
    const TStyle* s = style == kUndefined32 ? nullptr : StyleOf(w.Doc, style);
    // A heading style already settles the outline level, so it is written only for other styles or
    // when no style is defined.
    if (!(s && s->IsHeading())) Sprm8(out, 0x2640, get(TParFormat::OutlineLevel));
  }
  // In mode 0 a paragraph without stops still needs the operand if its style has some, or the
  // style's stops would show through.
  if (TabsOf(f) || (mode == 0 && StyleHasTabStops(w.Doc, style == kUndefined32 ? 0 : style))) {
    Add16(out, 0xC60D);
    AppendTabStopsOperand(w, f, mode, out);
  }
  // Readers take the modifier's presence for a table paragraph, whatever its value: only a
  // paragraph in a table carries it, as Word writes it.
  if (defined(TParFormat::InTable) && get(TParFormat::InTable) != 0 && w.Ctx.WriteTables)
    Sprm8(out, 0x2416, get(TParFormat::InTable));
  if (defined(TParFormat::Borders) && get(TParFormat::Borders) >= 0) {
    const TBorders b = GetBorders(get(TParFormat::Borders));
    static const struct {
      int Side;
      uint16_t Brc80, Brc;
    } kSides[] = {{bsTop, 0x6424, 0xC64E}, {bsLeft, 0x6425, 0xC64F}, {bsBottom, 0x6426, 0xC650},
                  {bsRight, 0x6427, 0xC651}, {bsBetween, 0x6428, 0xC652}};
    // The short form has only a colour index. One set side with a non-standard colour is enough to
    // write the long form for all set sides, after the short ones.
    bool exact = true;
    for (const auto& s : kSides) {
      Sprm32(out, s.Brc80, static_cast<int32_t>(BorderToBrc80(b.Sides[s.Side])));
      if (b.Sides[s.Side].Style != 255 && IsNonStandardColor(static_cast<TColor>(b.Sides[s.Side].Color))) exact = false;
    }
    if (!exact)
      for (const auto& s : kSides) AppendBrcSprm(b.Sides[s.Side], s.Brc, out);
  }
  if (defined(TParFormat::Shading)) ShadingSprm(out, 0xC64D, get(TParFormat::Shading));
}

// ---- Runs and paragraphs against their style

void BuildRunChpx(TWordDocWriter& w, TCharFormat& f, int32_t style, std::string& out) {
  // The caller's format is itself reduced: attributes equal to the style's are cleared in it, so
  // it no longer describes the whole run afterwards.
  TCharFormat base;
  StyleFormats(w.Doc, style, &base, nullptr);
  ClearEqualCharAttrs(f, base);
  CharFormatToSprms(w, f, out);
}

void BuildParagraphPapx(TWordDocWriter& w, const TPar& par, std::string& out) { BuildParagraphPapx(w, par.Format, out); }

// Works on a copy in a fixed order: add the list tab, keep a snapshot, clear what equals the
// style, restore what the list level would override, set the style and write.
void BuildParagraphPapx(TWordDocWriter& w, const TParFormat& format, std::string& out) {
  TParFormat f = format;
  const int32_t style = std::max(0, f.Get(TParFormat::Style) == kUndefined32 ? 0 : f.Get(TParFormat::Style));
  TAutoList* list = ListOfFormat(f);
  const int32_t first = f.Get(TParFormat::FirstIndent), left = f.Get(TParFormat::LeftIndent);
  // A hanging numbered paragraph gets the list tab at its left indent.
  if (list && first != kUndefined32 && first < 0 && left != kUndefined32 && left > 0) {
    const TTabTable* own = TabsOf(f);
    if (!Holds(own, left)) {
      // The stops are copied into a new table because the existing one belongs to the tab manager
      // and may serve other paragraphs. With a first indent of -360 and a left indent of 720, the
      // new stop is at 720.
      TTabTable tabs;
      if (own)
        for (int32_t k = 0; k < own->Count; ++k) tabs.Add(own->Stop(k));
      tabs.AddTabStop(left, tabList, tlNone);
      tabs.Sort();
      f.Set(TParFormat::TabTable, TabManager()->Intern(tabs));
    }
  }
  // Taken before the reduction, since the list step below needs values that the reduction may
  // clear.
  const TParFormat withTabs = f;
  TParFormat styleFormat;
  StyleFormats(w.Doc, style, nullptr, &styleFormat);
  ClearEqualParAttrs(f, styleFormat);
  if (list) {
    const int32_t level = std::clamp(withTabs.Get(TParFormat::ListLevel) == kUndefined32 ? 0 : withTabs.Get(TParFormat::ListLevel), 0, 8);
    const TParFormat& levelFormat = list->Levels[level].ParFormat;
    // The list level's format applies over the style. If style and paragraph have a left indent of
    // 0 and the level has 720, the 0 would be cleared as equal and the paragraph would show 720.
    // So each attribute the level defines is written out again.
    for (int i = 0; i < kParAttrCount; ++i)
      if (!IsParAttrUndefined(levelFormat, i)) CopyParAttr(f, i, withTabs);
  }
  // Set after the reduction so that the style is always defined and the list starts with its
  // index, as MoveHugePapxToData expects.
  f.Set(TParFormat::Style, style);
  ParFormatToSprms(w, f, out, 0);
}

// A list over the limit shrinks to 8 bytes: the style index, which stays in place, and one
// modifier with the offset of the rest in the Data stream. Shorter lists are left alone. Identical
// lists share one block through MovedPapx.
void MoveHugePapxToData(TWordDocWriter& w, std::string& grpprl) {
  if (grpprl.size() <= kWordMaxInlinePapx) return;
  const std::string sprms = grpprl.substr(2);
  uint32_t offset = 0;
  bool found = false;
  for (const auto& [bytes, at] : w.MovedPapx)
    if (bytes == sprms) {
      offset = at;
      found = true;
      break;
    }
  if (!found) {
    // Read before writing, because the offset must point at the block's two-byte length, which
    // does not count itself.
    offset = w.DataPosition();
    std::string block;
    Add16(block, static_cast<uint32_t>(sprms.size()));
    w.WriteData(block + sprms);
    w.MovedPapx.emplace_back(sprms, offset);
  }
  std::string moved = grpprl.substr(0, 2);
  Sprm32(moved, 0x6646, static_cast<int32_t>(offset));
  grpprl = moved;
}
