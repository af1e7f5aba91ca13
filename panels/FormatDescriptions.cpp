/*
 * Turns a character format, a paragraph format or both into one readable text such as a list of
 * font, size, indents and borders. DescribeFormat walks the attributes by number, character ones
 * first, and asks CharItem or ParItem for the wording of each. An item function returns an empty
 * string when there is nothing to say, and such items are left out. The rest are collected through
 * one TFormatDescription, which also words colors and border sides, in a pooled UTF-8 buffer that
 * is converted to wide text at the end.
 */
#include "panels/FormatDescriptions.h"

#include <cstdlib>
#include <string>

#include "document/CharFormat.h"
#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Managers.h"
#include "document/ParFormat.h"
#include "document/SharedObjects.h"
#include "foundation/Containers.h"
#include "foundation/FormatPieces.h"
#include "foundation/Languages.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

// DescribeFormat passes its df option bits on to TFormatDescription unchanged, so both sets of
// constants must keep equal values. Changing one set alone stops the build here.
static_assert(int{dfDefaultFontAndSize} == int{fdoDefaultFontAndSize} && int{dfColorMarkers} == int{fdoColorMarker} &&
              int{dfKeepWordsTogether} == int{fdoKeepWordsTogether});

namespace {

std::string Points() { return Msg(SUnitSuffixPt); }

// "yes" text for a value other than 0, "no" text for 0.
std::string Switch(int32_t v, int yes, int no) { return Msg(v ? yes : no); }

std::string UnderlineText(int32_t kind) {
  // The order of this table is the order of the indexes UnderlineKindIndex returns, so a new kind
  // needs its text at the matching place and a larger array.
  static const int kTexts[18] = {SFdNotUnderline,          SFdSingleUnderline,       SFdWordUnderline,
                                 SFdDoubleUnderline,       SFdDottedUnderline,       SFdThickUnderline,
                                 SFdDashUnderline,         SFdDashDotUnderline,      SFdDashDotDotUnderline,
                                 SFdWaveUnderline,         SFdThickDottedUnderline,  SFdThickDashUnderline,
                                 SFdThickDashDotUnderline, SFdThickDashDotDotUnderline, SFdHeavyWaveUnderline,
                                 SFdLongDashUnderline,     SFdDoubleWaveUnderline,   SFdThickLongDashUnderline};
  const int index = UnderlineKindIndex(kind);
  // A negative index means an unknown kind, which gives no item.
  return index < 0 ? std::string() : Msg(kTexts[index]);
}

std::string CharItem(const TFormatDescription& d, const TCharFormat& cf, int attr, int options) {
  // The value is asked of d, not read from cf; kUndefined32 means there is nothing to describe.
  const int32_t v = d.AttrValueOrDefault(attr);
  if (v == kUndefined32) return {};
  switch (attr) {
    case caFont: {
      const TRegFont* font = FontOfHandle(v);
      return font ? FormatMsg(SFdFont, {d.KeepWordsTogether(WideToUtf8(font->FaceName))}) : std::string();
    }
    // Sizes are stored in half points: 23 is shown as 11.5.
    case caSize: return FormatMsg(SFdFontSize, {v * 0.5, Points()});
    case caBold: return Switch(v, SFdBold, SFdNotBold);
    case caItalic: return Switch(v, SFdItalic, SFdNotItalic);
    case caStrike:
      if (v == 1) return Msg(SFdStrike);
      // Plain strike and double strike are separate attributes. With strike off and double strike
      // not 0, "not strike" is said only when negative items are asked for, so that it does not
      // stand beside the double strike item.
      if (cf.DoubleStrike == 0 || (options & dfNegativeItems)) return Msg(SFdNotStrike);
      return {};
    case caDoubleStrike:
      if (v == 1) return Msg(SFdDoubleStrike);
      return options & dfNegativeItems ? Msg(SFdNotDoubleStrike) : std::string();
    case caUnderline: return UnderlineText(v);
    case caUnderlineColor: return FormatMsg(SFdUnderlineColor, {d.ColorDescription(static_cast<uint32_t>(v))});
    case caSmallCaps: return Switch(v, SFdSmallCaps, SFdNoSmallCaps);
    case caCaps: return Switch(v, SFdAllCaps, SFdNoAllCaps);
    case caShadow: return Switch(v, SFdShadow, SFdNoShadow);
    case caOutline: return Switch(v, SFdOutline, SFdNoOutline);
    case caEmboss: return Switch(v, SFdEmboss, SFdNoEmboss);
    case caEngrave: return Switch(v, SFdEngrave, SFdNoEngrave);
    case caColor: return FormatMsg(SFdFontColor, {d.ColorDescription(static_cast<uint32_t>(v))});
    case caBackColor: {
      const uint32_t c = static_cast<uint32_t>(v);
      // These two values are markers rather than colors to be named, so they are caught before
      // ColorDescription gets the value.
      const std::string color = c == 0xFE000000u   ? Msg(SFdAnyColor)
                                : c == 0xFF000000u ? Msg(SFdNoColor)
                                                   : d.ColorDescription(c);
      return FormatMsg(SFdHighlightColor, {color});
    }
    case caVertPos:
      if (v == 0) return Msg(SFdNoScripts);
      if (v == 1) return Msg(SFdSuperscript);
      if (v == 2) return Msg(SFdSubscript);
      return {};
    case caScale: return v == 100 ? Msg(SFdNoCharacterScaling) : FormatMsg(SFdCharacterScale, {v});
    case caSpacing:
      // Spacing is stored in twentieths of a point: 30 stands for 1.5 points.
      return v == 0 ? Msg(SFdNormalCharacterSpacing) : FormatMsg(SFdCharacterSpacing, {FormatQuotient(v, 20), Points()});
    case caRaise:
      if (v == 0) return Msg(SFdNoVerticalOffset);
      // The wording carries the direction, so the number is given without its sign: -3 becomes the
      // "down" text with 3. Widening to 64 bits first keeps the lowest 32-bit value from
      // overflowing.
      return FormatMsg(v > 0 ? SFdVerticalOffsetUp : SFdVerticalOffsetDown,
                       {std::llabs(static_cast<int64_t>(v)), Points()});
    case caKerning: return v == 0 ? Msg(SFdNoKerning) : FormatMsg(SFdKerning, {v / 2, Points()});
    default: return {};  // the character style and the language have no item
  }
}

std::string TabStopsText(const TFormatDescription& d, int32_t index) {
  const TTabTable* table = TabManager()->Table(index);
  if (!table || table->Count == 0) return {};
  std::string stops;
  for (int32_t i = 0; i < table->Count; ++i) {
    int32_t position = 0, alignment = 0, leader = 0;
    UnpackTabStop(table->Stop(i), position, alignment, leader);
    // An alignment not tested for here is described as a left tab.
    const int id = alignment == tabCenter    ? SFdTabCentered
                   : alignment == tabRight   ? SFdTabRight
                   : alignment == tabDecimal ? SFdTabDecimal
                   : alignment == tabBar     ? SFdTabBar
                                             : SFdTabLeft;
    if (i) stops += ", ";  // whatever separates the items
    stops += FormatMsg(id, {d.KeepWordsTogether(FormatMeasurement(position))});
  }
  return FormatMsg(SFdTabStops, {stops});
}

std::string ListText(const TParFormat& pf) {
  const TAutoList* list = ListOfFormat(pf);
  if (!list) return {};
  switch (list->GetListKind()) {
    case 0: return Msg(SFdSimpleBulletedList);
    case 1: return Msg(SFdSimpleNumberedList);
    default: {
      const int32_t level = pf.Get(TParFormat::ListLevel);
      // Levels count from 0 but are shown from 1, so a stored 2 reads as 3; an undefined level
      // counts as the first.
      return FormatMsg(SFdOutlineList, {(level == kUndefined32 ? 0 : level) + 1});
    }
  }
}

std::string BordersText(const TFormatDescription& d, int32_t index) {
  if (index == 0) return Msg(SFdNoParagraphBorders);
  const TBorders borders = GetBorders(index);
  std::string sides[5];
  for (int k = 0; k < 5; ++k) {
    const TBorderSide& s = borders.Sides[k];
    TBorderSideWords words;
    words.Width = s.Width;
    words.Style = s.Style;
    words.Color = s.Color;
    words.Spacing = s.Spacing;
    sides[k] = d.BorderDescription(words);
  }
  // The sides were filled by their storage index; here they are put in the order the message
  // expects its arguments, which must change together with the message text.
  return FormatMsg(SFdParagraphBorders, {sides[bsLeft], sides[bsTop], sides[bsRight], sides[bsBottom], sides[bsBetween]});
}

std::string SpacingText(int id, int32_t v) {
  // -20 is the mark for automatic spacing and must be tested before the division, which would show
  // it as -1 point. The empty second argument takes the place of the unit.
  if (v == -20) return FormatMsg(id, {Msg(SAuto856), ""});
  return FormatMsg(id, {FormatQuotient(v, 20), Points()});
}

std::string LineSpacingText(int32_t v, int32_t rule) {
  // Under rule 0 the value is a height in twentieths of a point and its sign picks the wording:
  // 240 is at least 12 points, -240 exactly 12. Under other rules it is a multiple in 240ths of a
  // line, so 276 gives 1.15.
  if (rule == 0)
    return FormatMsg(v > 0 ? SFdLineSpacingAtLeast : SFdLineSpacingExactly,
                     {FormatQuotient(static_cast<int32_t>(std::llabs(static_cast<int64_t>(v))), 20), Points()});
  switch (v) {
    case 240: return Msg(SFdSingleLineSpacing);
    case 360: return Msg(SFdOneAndHalfLinesSpacing);
    case 480: return Msg(SFdDoubleLineSpacing);
    default: return FormatMsg(SFdLineSpacingMultiple, {FormatQuotient(v, 240)});
  }
}

std::string ParItem(const TFormatDescription& d, const TParFormat& pf, int attr, int options) {
  if (IsParAttrUndefined(pf, attr)) return {};
  const int32_t v = pf.Get(attr);
  switch (attr) {
    case TParFormat::FirstIndent:
      if (v == 0) return Msg(SFdNoFirstLineIndent);
      return FormatMsg(v > 0 ? SFdFirstLineIndent : SFdFirstLineOutdent,
                       {d.KeepWordsTogether(FormatMeasurement(std::abs(v)))});
    case TParFormat::LeftIndent: {
      // Under a hanging first line the left indent is where the other lines hang.
      int32_t left = v;
      // With a left indent of 720 and a first line indent of -360 the text reports 360. An
      // undefined first line indent leaves the value as it is.
      if (!IsParAttrUndefined(pf, TParFormat::FirstIndent) && pf.Get(TParFormat::FirstIndent) < 0)
        left += pf.Get(TParFormat::FirstIndent);
      return FormatMsg(SFdLeftIndent, {FormatMeasurement(left)});
    }
    case TParFormat::LineSpacing:
      // The number means nothing without its rule: 240 is 12 points under rule 0 but single
      // spacing otherwise. With the rule undefined no item is given.
      if (IsParAttrUndefined(pf, TParFormat::LineSpacingRule)) return {};
      return LineSpacingText(v, pf.Get(TParFormat::LineSpacingRule));
    case TParFormat::RightIndent: return FormatMsg(SFdRightIndent, {d.KeepWordsTogether(FormatMeasurement(v))});
    case TParFormat::Alignment:
      return Msg(v == 0 ? SFdLeftAlignment : v == 1 ? SFdCenteredAlignment : v == 2 ? SFdRightAlignment : SFdJustifiedAlignment);
    case TParFormat::KeepWithNext: return Switch(v, SFdKeepWithNext, SFdNoKeepWithNext);
    case TParFormat::KeepTogether: return Switch(v, SFdKeepLinesTogether, SFdNoKeepLinesTogether);
    case TParFormat::PageBreakBefore: return Switch(v, SFdPageBreakBefore, SFdNoPageBreakBefore);
    case TParFormat::WidowControl: return Switch(v, SFdWidowControl, SFdNoWidowControl);
    case TParFormat::NoHyphenation: return Switch(v, SFdDoNotHyphenate, SFdDoNotHyphenateOff);
    case TParFormat::SpaceBefore: return SpacingText(SFdSpacingBefore, v);
    case TParFormat::SpaceAfter: return SpacingText(SFdSpacingAfter, v);
    case TParFormat::ContextualSpacing: return Switch(v, SFdContextualSpacing, SFdContextualSpacingOff);
    case TParFormat::NoLineNumbers: return Switch(v, SFdSuppressLineNumbers, SFdNoSuppressLineNumbers);
    case TParFormat::OutlineLevel:
      // Level 9 stands for body text; levels 0 to 8 are shown as 1 to 9.
      return FormatMsg(SFdOutlineLevel, {v == 9 ? std::string(Msg(SFdBodyText)) : IntToStr(v + 1)});
    case TParFormat::TabTable:
      // Having no tab stops is mentioned only when negative items are asked for, unlike missing
      // borders or shading, which are always stated once defined.
      if (v == 0) return options & dfNegativeItems ? Msg(SFdNoTabStops) : std::string();
      return TabStopsText(d, v);
    // Here v served only for the undefined check; ListText finds the list from the whole paragraph
    // format.
    case TParFormat::List: return ListText(pf);
    case TParFormat::Borders: return BordersText(d, v);
    case TParFormat::Shading:
      // Any negative value means no shading, so the sign is tested before the cast to unsigned
      // would lose it.
      return v < 0 ? Msg(SFdNoParagraphShading)
                   : FormatMsg(SFdParagraphShading, {d.ColorDescription(static_cast<uint32_t>(v))});
    default: return {};  // the style, list level, in-table and collapsed marks have no item
  }
}

}  // namespace

// Either format may be null and its part is then skipped; with both null no item is added.
WideString DescribeFormat(const TCharFormat* cf, const TParFormat* pf, WideStringView separator, int options) {
  TPooledMemory out;
  int32_t attrs[kCharAttrCount];
  if (cf)
    for (int i = 0; i < kCharAttrCount; ++i) attrs[i] = cf->Get(i);
  // The array is handed over by pointer, so it is filled first and declared outside the if, where
  // it lives as long as d. Without a character format it stays unfilled and null is passed
  // instead.
  TFormatDescription d(*out, WideToUtf8(separator), static_cast<uint8_t>(options), cf ? attrs : nullptr);
  auto append = [&d](const std::string& item) {
    if (!item.empty()) d.AppendDescriptionPart(item);
  };
  if (cf)
    for (int i = 0; i < kCharAttrCount; ++i) append(CharItem(d, *cf, i, options));
  if (pf)
    for (int i = 0; i < kParAttrCount; ++i) append(ParItem(d, *pf, i, options));
  std::string text(out->AsStringView());
  // Done once on the joined text, since punctuation may come from the separators as well as from
  // the items.
  if (options & dfKeepWordsTogether) KeepPunctuationWithWord(text);
  return Utf8ToWide(text);
}
