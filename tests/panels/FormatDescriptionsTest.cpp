// Format descriptions: the item of every attribute, the option bits, the units and the decimal
// separator, and a style's description through the hook the panels install.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/ParFormat.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "foundation/ConfigMan.h"
#include "foundation/Messages.h"
#include "panels/FormatDescriptions.h"
#include "panels/PanelHooks.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

namespace {

using TAttrs = std::vector<std::pair<int, int32_t>>;

// Fixes the unit and the decimal separator around each test: both are shared by the whole process
// and would otherwise change the numbers in the expected texts.
class FormatDescriptions : public ::testing::Test {
 protected:
  void SetUp() override {
    InitDocumentUnit();
    InstallPanelHooks();
    // Read before the next line overwrites it; TearDown writes it back, so later tests in the
    // process keep the unit they started with.
    savedUnit_ = GeneralOptions.Measurements;
    GeneralOptions.Measurements = 1;  // inches
    SetDecimalSeparatorForTest(u'.');
  }
  void TearDown() override {
    GeneralOptions.Measurements = savedUnit_;
    SetDecimalSeparatorForTest(0);
  }
  // Both formats start out undefined, so just the listed attributes can produce items. An empty
  // list is passed on as a null pointer, whereas CheckRows hands over both formats even when one
  // has nothing set, so the two helpers cover different calls.
  static std::string Describe(const TAttrs& chars, const TAttrs& pars, int options, const char16_t* separator = u", ") {
    TCharFormat cf = UndefinedCharFormat;
    TParFormat pf = UndefinedParFormat;
    for (auto [attr, v] : chars) cf.Set(attr, v);
    for (auto [attr, v] : pars) pf.Set(attr, v);
    return WideToUtf8(DescribeFormat(chars.empty() ? nullptr : &cf, pars.empty() ? nullptr : &pf, separator, options));
  }
  int32_t savedUnit_ = 0;
};

// Rows are filled by position, so the tables depend on this field order.
struct TRow {
  TAttrs chars, pars;
  int options;
  std::string text;
};

void CheckRows(const std::vector<TRow>& rows) {
  for (const TRow& r : rows) {
    // The rows share one EXPECT line, so the expected text is what tells a failing row apart.
    SCOPED_TRACE(r.text);
    TCharFormat cf = UndefinedCharFormat;
    TParFormat pf = UndefinedParFormat;
    for (auto [attr, v] : r.chars) cf.Set(attr, v);
    for (auto [attr, v] : r.pars) pf.Set(attr, v);
    EXPECT_EQ(WideToUtf8(DescribeFormat(&cf, &pf, u", ", r.options)), r.text);
  }
}

// Two strikes that are both off collapse to one "not strike"; option bit 2 spells out each. A
// single strike that is off stays silent until bit 2 is given.
TEST_F(FormatDescriptions, CharacterItems) {
  // The expected name is read back from the handle, so the font rows hold whichever face the
  // lookup settles on.
  const int32_t font = FontHandle(FindInstalledFont(u"Liberation Serif", 0));
  const std::string fontName = WideToUtf8(FontOfHandle(font)->FaceName);
  // Sizes are half-points (21 is 10.5 pt), spacing is twentieths of a point (3 is 0.15 pt), the
  // vertical offset is whole points, and kerning is half-points cut to a whole number (21 gives 10
  // pt). Colours hold red in the low byte, so 0x123456 reads RGB(86,52,18). Items come in a fixed
  // order, not the order they were set: font colour precedes highlight colour in the row that sets
  // them the other way round.
  CheckRows({
      {{{caSize, 21}}, {}, 0, "font size: 10.5 pt"},
      {{{caSize, 24}, {caBold, 1}, {caItalic, 0}}, {}, 0, "font size: 12 pt, bold, not italic"},
      {{{caBold, 0}, {caItalic, 1}}, {}, 0, "not bold, italic"},
      {{{caStrike, 1}, {caDoubleStrike, 1}}, {}, 0, "strike, double strike"},
      {{{caStrike, 0}, {caDoubleStrike, 0}}, {}, 0, "not strike"},
      {{{caStrike, 0}, {caDoubleStrike, 0}}, {}, 2, "not strike, not double strike"},
      {{{caStrike, 0}}, {}, 0, ""},
      {{{caStrike, 0}}, {}, 2, "not strike"},
      {{{caStrike, 0}, {caDoubleStrike, 1}}, {}, 0, "double strike"},
      {{{caUnderlineColor, 0x0000FF}, {caColor, 0x00008B}}, {}, 0, "underline color: Red, font color: Dark Red"},
      {{{caSmallCaps, 1}, {caCaps, 1}, {caShadow, 1}, {caOutline, 1}, {caEmboss, 1}, {caEngrave, 1}},
       {},
       0,
       "small caps, all caps, shadow, outline, emboss, engrave"},
      {{{caSmallCaps, 0}, {caCaps, 0}, {caShadow, 0}, {caOutline, 0}, {caEmboss, 0}, {caEngrave, 0}},
       {},
       0,
       "no small caps, no all caps, no shadow, no outline, no emboss, no engrave"},
      {{{caBackColor, static_cast<int32_t>(0xFE000000u)}}, {}, 0, "highlight color: (Any)"},
      {{{caBackColor, kAutoColor}}, {}, 0, "highlight color: (None)"},
      {{{caBackColor, 0x00FFFF}, {caColor, kAutoColor}}, {}, 0, "font color: Auto, highlight color: Yellow"},
      {{{caColor, 0x123456}}, {}, 0, "font color: RGB(86,52,18)"},
      {{{caVertPos, 0}}, {}, 0, "no scripts"},
      {{{caVertPos, 1}}, {}, 0, "superscript"},
      {{{caVertPos, 2}}, {}, 0, "subscript"},
      {{{caVertPos, 3}}, {}, 0, ""},
      {{{caScale, 100}}, {}, 0, "no character scaling"},
      {{{caScale, 150}}, {}, 0, "character scale: 150%"},
      {{{caSpacing, 0}}, {}, 0, "normal character spacing"},
      {{{caSpacing, 3}}, {}, 0, "character spacing: 0.15 pt"},
      {{{caSpacing, -30}}, {}, 0, "character spacing: -1.5 pt"},
      {{{caRaise, 0}}, {}, 0, "no vertical offset"},
      {{{caRaise, 3}}, {}, 0, "vertical offset up: 3 pt"},
      {{{caRaise, -2}}, {}, 0, "vertical offset down: 2 pt"},
      {{{caKerning, 0}}, {}, 0, "no kerning"},
      {{{caKerning, 21}}, {}, 0, "kerning: 10 pt and greater"},
      {{{caCharStyle, 3}, {caLanguage, 1033}}, {}, 0, ""},
      {{{caFont, font}}, {}, 0, "font: " + fontName},
  });
  // A font name keeps its words together with option 8.
  std::string kept = fontName;
  // Each pass removes one blank, and the two bytes put in contain none, so the search can restart
  // from the beginning and still end.
  for (size_t at; (at = kept.find(' ')) != std::string::npos;) kept.replace(at, 1, "\xC2\xA0");
  EXPECT_EQ(Describe({{caFont, font}}, {}, 8), "font: " + kept);
}

// The numbers have gaps: 5 is no known kind and gives no text, while 0 is a real value that reads
// "not underline".
TEST_F(FormatDescriptions, UnderlineKinds) {
  const std::pair<int32_t, const char*> kinds[] = {
      {0, "not underline"},
      {1, "single underline"},
      {2, "word underline"},
      {3, "double underline"},
      {4, "dotted underline"},
      {6, "thick underline"},
      {7, "dash underline"},
      {9, "dash-dot underline"},
      {10, "dash-dot-dot underline"},
      {11, "wave underline"},
      {20, "thick dotted underline"},
      {23, "thick dash underline"},
      {25, "thick dash-dot underline"},
      {26, "thick dash-dot-dot underline"},
      {27, "heavy wave underline"},
      {39, "long dash underline"},
      {43, "double wave underline"},
      {55, "thick long dash underline"},
      {5, ""},
  };
  for (auto [kind, text] : kinds) EXPECT_EQ(Describe({{caUnderline, kind}}, {}, 0), text) << kind;
}

TEST_F(FormatDescriptions, DefaultFontAndSize) {
  // The defaults are global, so they are put back on the last line. The checks in between are
  // EXPECTs, which do not leave the test early and skip that.
  const TCharFormat saved = DefaultCharFormat;
  DefaultCharFormat.Font = FontHandle(FindInstalledFont(u"Liberation Serif", 0));
  DefaultCharFormat.Size = 22;
  const std::string fontName = WideToUtf8(FontOfHandle(DefaultCharFormat.Font)->FaceName);
  EXPECT_EQ(Describe({{caBold, 1}}, {}, 0), "bold");
  // Bit 1 fills in what the format leaves undefined from the defaults: size 22 in half-points
  // becomes 11 pt.
  EXPECT_EQ(Describe({{caBold, 1}}, {}, 1), "font: " + fontName + ", font size: 11 pt, bold");
  // A size of its own wins over the default, 30 giving 15 pt, while the font still comes from the
  // default.
  EXPECT_EQ(Describe({{caSize, 30}}, {}, 1), "font: " + fontName + ", font size: 15 pt");
  DefaultCharFormat = saved;
}

TEST_F(FormatDescriptions, ParagraphItems) {
  // Indents are twips, 1440 to the inch, so 360 is 0.25". With rule 1, line spacing is a multiple
  // of 240: 300 / 240 is 1.25. With rule 0 it is twentieths of a point, a positive value meaning
  // at least and a negative one exactly: -250 is 12.5 pt. Without a rule the spacing gives no
  // item. Outline levels count from 0, with 9 as body text. The last row holds attributes that
  // have no item of their own.
  CheckRows({
      {{}, {{TParFormat::FirstIndent, 0}}, 0, "no first line indent/outdent"},
      {{}, {{TParFormat::FirstIndent, 360}}, 0, "first line indent: 0.25\""},
      // A hanging indent: the other lines hang at left + first line.
      {{}, {{TParFormat::FirstIndent, -360}, {TParFormat::LeftIndent, 720}}, 0,
       "first line outdent: 0.25\", left indent: 0.25\""},
      {{}, {{TParFormat::LeftIndent, 720}}, 0, "left indent: 0.5\""},
      {{}, {{TParFormat::LineSpacing, 360}, {TParFormat::LineSpacingRule, 1}}, 0, "1.5 lines spacing"},
      {{}, {{TParFormat::LineSpacing, 300}, {TParFormat::LineSpacingRule, 1}}, 0, "single line spacing multiple: 1.25"},
      {{}, {{TParFormat::LineSpacing, 240}, {TParFormat::LineSpacingRule, 1}}, 0, "single line spacing"},
      {{}, {{TParFormat::LineSpacing, 480}, {TParFormat::LineSpacingRule, 1}}, 0, "double line spacing"},
      {{}, {{TParFormat::LineSpacing, 240}, {TParFormat::LineSpacingRule, 0}}, 0, "line spacing at least: 12 pt"},
      {{}, {{TParFormat::LineSpacing, -250}, {TParFormat::LineSpacingRule, 0}}, 0, "line spacing exactly: 12.5 pt"},
      {{}, {{TParFormat::LineSpacing, 360}}, 0, ""},
      {{}, {{TParFormat::RightIndent, 1440}}, 0, "right indent: 1\""},
      {{}, {{TParFormat::Alignment, 0}}, 0, "left alignment"},
      {{}, {{TParFormat::Alignment, 1}}, 0, "centered alignment"},
      {{}, {{TParFormat::Alignment, 2}}, 0, "right alignment"},
      {{}, {{TParFormat::Alignment, 3}}, 0, "justified alignment"},
      {{},
       {{TParFormat::KeepWithNext, 1},
        {TParFormat::KeepTogether, 1},
        {TParFormat::PageBreakBefore, 1},
        {TParFormat::WidowControl, 1},
        {TParFormat::NoHyphenation, 1},
        {TParFormat::ContextualSpacing, 1},
        {TParFormat::NoLineNumbers, 1}},
       0,
       "keep with next paragraph, keep paragraph lines together, page break before, widow/orphan control, do not "
       "hyphenate, don't add space between paragraphs of the same style, suppress line numbers"},
      {{},
       {{TParFormat::KeepWithNext, 0},
        {TParFormat::KeepTogether, 0},
        {TParFormat::PageBreakBefore, 0},
        {TParFormat::WidowControl, 0},
        {TParFormat::NoHyphenation, 0},
        {TParFormat::ContextualSpacing, 0},
        {TParFormat::NoLineNumbers, 0}},
       0,
       "do not keep with next paragraph, do not keep paragraph lines together, no page break before, no widow/orphan "
       "control, \"do not hyphenate\" turned off, \"don't add space between paragraphs of the same style\" turned off, "
       "don't suppress line numbers"},
      {{}, {{TParFormat::SpaceBefore, -20}, {TParFormat::SpaceAfter, 240}}, 0,
       "spacing before: Auto, spacing after: 12 pt"},
      {{}, {{TParFormat::OutlineLevel, 9}}, 0, "outline level: body text"},
      {{}, {{TParFormat::OutlineLevel, 0}}, 0, "outline level: 1"},
      {{}, {{TParFormat::TabTable, 0}}, 0, ""},
      {{}, {{TParFormat::TabTable, 0}}, 2, "no tab stops"},
      {{}, {{TParFormat::Borders, 0}}, 0, "no paragraph borders"},
      {{}, {{TParFormat::Shading, kAutoColor}}, 0, "no paragraph shading"},
      {{}, {{TParFormat::Shading, 0x00FFFF}}, 0, "paragraph shading: Yellow"},
      {{},
       {{TParFormat::Style, 2}, {TParFormat::ListLevel, 1}, {TParFormat::InTable, 1}, {TParFormat::Collapsed, 1}},
       0,
       ""},
  });
}

TEST_F(FormatDescriptions, TabStopsListsAndBorders) {
  TTabTable tabs;
  tabs.AddTabStop(720, tabLeft, 0);
  // The third argument differs for this stop alone and leaves no trace in the expected text. A
  // left stop gets no word after its position.
  tabs.AddTabStop(1440, tabCenter, 1);
  tabs.AddTabStop(2160, tabRight, 0);
  tabs.AddTabStop(2880, tabDecimal, 0);
  tabs.AddTabStop(3600, tabBar, 0);
  // The paragraph attribute holds a number, so the table is interned and its handle is set in its
  // place.
  const int32_t table = TabManager()->Intern(tabs);
  // The stops are joined by ", " whatever separates the items.
  EXPECT_EQ(Describe({}, {{TParFormat::TabTable, table}, {TParFormat::Alignment, 1}}, 0, u"; "),
            "centered alignment; tab stops: 0.5\", 1\" centered, 1.5\" right, 2\" decimal, 2.5\" bar");

  // Number style 23 on the first level makes a single-level list a bulleted one; a single-level
  // list left at its defaults reads as numbered, and a list not marked single-level as an outline.
  // The pointers keep the lists alive while they are described, as the format carries just a
  // handle.
  auto bullets = std::make_unique<TAutoList>();
  bullets->SingleLevel = 1;
  bullets->Levels[0].NumberStyle = 23;
  auto numbers = std::make_unique<TAutoList>();
  numbers->SingleLevel = 1;
  auto outline = std::make_unique<TAutoList>();
  // The cast is needed because the attribute pairs are brace-initialised with int32_t, where a
  // narrowing conversion does not compile.
  const auto handle = [](const std::unique_ptr<TAutoList>& l) { return static_cast<int32_t>(l->Handle); };
  EXPECT_EQ(Describe({}, {{TParFormat::List, handle(bullets)}}, 0), "simple bulleted list");
  EXPECT_EQ(Describe({}, {{TParFormat::List, handle(numbers)}}, 0), "simple numbered list");
  // Levels are stored from 0 and shown from 1, so 2 reads "level 3". The level appears for the
  // outline list.
  EXPECT_EQ(Describe({}, {{TParFormat::List, handle(outline)}, {TParFormat::ListLevel, 2}}, 0),
            "outline list (level 3)");
  EXPECT_EQ(Describe({}, {{TParFormat::List, 0}}, 0), "");

  TBorders borders;
  // The loop below sets sides 0 to 2 and no more; the cleared ones are those expected to read "no
  // border".
  ClearBorders(borders);
  // Widths are twentieths of a point: 30 is shown as 1 1/2 and 10 as 1/2, but 7 falls back to the
  // decimal 0.35.
  const std::pair<int32_t, int32_t> sides[] = {{30, 0x0000FF}, {10, kAutoColor}, {7, 0x000000}};
  for (int k = 0; k < 3; ++k) {
    borders.Sides[k].Width = sides[k].first;
    borders.Sides[k].Style = 1;
    borders.Sides[k].Color = sides[k].second;
  }
  EXPECT_EQ(Describe({}, {{TParFormat::Borders, InternBorders(borders)}}, 0),
            "paragraph borders: left - 1 1/2 pt Red, top - 1/2 pt Auto, right - 0.35 pt Black, bottom - no border, "
            "inside - no border");
}

TEST_F(FormatDescriptions, ColourMarkersNoBreakTextAndUnits) {
  // Bit 4 puts the colour's number between two \x13 marks, 0x00008B being 139; (None) gets no
  // number. The literal is split because the digits after \x13 would otherwise be read as part of
  // the escape.
  EXPECT_EQ(Describe({{caColor, 0x00008B}, {caBackColor, kAutoColor}}, {}, 4),
            "font color: \x13"
            "139\x13 Dark Red, highlight color: (None)");
  EXPECT_EQ(Describe({{caColor, kAutoColor}}, {}, 4), "font color: Auto");
  // Bit 8 binds the words of the value; the blank after the colon stays an ordinary one.
  EXPECT_EQ(Describe({{caColor, 0x00008B}}, {}, 8), "font color: Dark\xC2\xA0Red");

  GeneralOptions.Measurements = 0;  // centimetres
  // 1440 twips are one inch, hence 2.54 cm. In the expected text the no-break blank stands before
  // the last unit, while the left indent's stays ordinary. The literal is split since the c of
  // "cm" is a hex digit and would join the escape.
  EXPECT_EQ(Describe({}, {{TParFormat::RightIndent, 1440}, {TParFormat::LeftIndent, 1440}}, 8),
            "left indent: 2.54 cm, right indent: 2.54\xC2\xA0"
            "cm");
  // 567 twips come to 1.0001 cm, so this also checks that the number is rounded.
  EXPECT_EQ(Describe({}, {{TParFormat::FirstIndent, -567}}, 0), "first line outdent: 1 cm");

  // A translated item with a blank before its colon keeps the colon with the word before it.
  const int index = FindMessageIndex(SFdFontColor);
  // A negative index would write outside the table below, so the test has to stop here.
  ASSERT_GE(index, 0);
  // The table is shared, so the entry is kept and put back on the last line; the checks between
  // them do not return early.
  const char* original = MessageTable[index];
  MessageTable[index] = "couleur de police : %s";
  // Just the blank before the colon changes: those inside "couleur de police" and the one after
  // the colon stay breakable.
  EXPECT_EQ(Describe({{caColor, 0x0000FF}}, {}, 8), "couleur de police\xC2\xA0: Red");
  EXPECT_EQ(Describe({{caColor, 0x0000FF}}, {}, 0), "couleur de police : Red");
  MessageTable[index] = original;
}

TEST_F(FormatDescriptions, EverythingUndefinedAndDecimalSeparator) {
  // 14 is bits 2, 4 and 8. Bit 1 is left out because it would add the default font and size.
  EXPECT_EQ(WideToUtf8(DescribeFormat(&UndefinedCharFormat, &UndefinedParFormat, u", ", 14)), "");
  // With no character format at all, even bit 1 adds no defaults.
  EXPECT_EQ(WideToUtf8(DescribeFormat(nullptr, nullptr, u", ", 15)), "");
  // The separator affects the numbers, not the ", " between items. TearDown resets it.
  SetDecimalSeparatorForTest(u',');
  EXPECT_EQ(Describe({{caSpacing, 3}}, {}, 0), "character spacing: 0,15 pt");
  EXPECT_EQ(Describe({}, {{TParFormat::LineSpacing, 300}, {TParFormat::LineSpacingRule, 1}}, 0),
            "single line spacing multiple: 1,25");
}

// TStyle::Describe reaches the panels' text through the hook installed in SetUp. It joins items
// with "; ", unlike the ", " used in the rows above.
TEST_F(FormatDescriptions, StyleDescriptionsThroughTheHook) {
  TStyleList list;
  TStyle* base = list.AddNewStyle();
  base->Name = base->DisplayName = u"Base";
  base->CharFormat = UndefinedCharFormat;
  base->ParFormat = UndefinedParFormat;
  base->CharFormat.Bold = 1;
  base->ParFormat.Set(TParFormat::SpaceAfter, 240);
  TStyle* derived = list.AddNewStyle();
  derived->Name = derived->DisplayName = u"Derived";
  derived->CharFormat = UndefinedCharFormat;
  derived->ParFormat = UndefinedParFormat;
  derived->CharFormat.Color = 0x00008B;
  // An index into the list: the base was added first, so it is 0.
  derived->BasedOn = 0;

  const TCharFormat saved = DefaultCharFormat;
  DefaultCharFormat.Font = 0;  // no font: only the size is named
  DefaultCharFormat.Size = 24;
  // In full, a style on no base names the default size; its own items come in any case.
  EXPECT_EQ(WideToUtf8(base->Describe(true)), "font size: 12 pt; bold; spacing after: 12 pt");
  // Without the full form the default size is left out, and the style's own items remain.
  EXPECT_EQ(WideToUtf8(base->Describe(false)), "bold; spacing after: 12 pt");
  // A style on another names its base, and its colour keeps its words together.
  EXPECT_EQ(WideToUtf8(derived->Describe(true)), "font color: Dark\xC2\xA0Red + Base");
  // Put back for the tests that follow, since the defaults are global.
  DefaultCharFormat = saved;
}

}  // namespace
