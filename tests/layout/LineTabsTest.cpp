// Tabs, marks, breaks and inline objects in a line, measured with the layout test font (a letter
// and a mark are 128 layout units wide, a digit 160, a space and punctuation 64; 16 units make a
// pixel, 15 twips make a pixel).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/SharedObjects.h"
#include "document/Shapes.h"
#include "layout/LayoutUnits.h"
#include "layout/LineFill.h"
#include "layout/Lines.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

struct Stop {
  int32_t position, alignment, leader;
};

void SetStops(TPar& par, std::initializer_list<Stop> stops) {
  TTabTable table;
  for (const Stop& s : stops) table.AddTabStop(s.position, s.alignment, s.leader);
  par.Format.Set(TParFormat::TabTable, TabManager()->Intern(table));
}

// The x of a stop in layout units.
int32_t StopX(int32_t twips) { return Layout96::TwipsToPixels(twips * 16); }

class DecimalSeparatorScope {
 public:
  explicit DecimalSeparatorScope(char16_t c) { SetDecimalSeparatorForTest(c); }
  ~DecimalSeparatorScope() { SetDecimalSeparatorForTest(0); }
};

}  // namespace

// Where the text after a tab starts (x entry after the tab) and where the line's text ends.
TEST(LineTabs, Kinds) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<Stop> stops;
    char16_t separator;
    int32_t afterTab;  // x entry after the tab
    int32_t textEnd;   // x after the last character before the mark
  } cases[] = {
      {"a tab at the exact x of a stop goes to the next", R"("aa"{tab}"b")", {{240, tabLeft, 0}, {1440, tabLeft, 0}}, 0, StopX(1440),
       StopX(1440) + 128},
      {"left", R"("aa"{tab}"b")", {{250, tabLeft, 0}}, 0, StopX(250), StopX(250) + 128},
      {"right", R"({tab}"bb")", {{480, tabRight, 0}}, 0, StopX(480) - 256, StopX(480)},
      {"right, text wider than the distance, not shifted", R"({tab}"bbbbbb")", {{480, tabRight, 0}}, 0, 0, 768},
      {"centre", R"({tab}"bb")", {{960, tabCenter, 0}}, 0, StopX(960) - 128, StopX(960) + 128},
      {"decimal", R"({tab}"12.5")", {{960, tabDecimal, 0}}, '.', StopX(960) - 320, StopX(960) + 64 + 160},
      {"decimal without a separator acts as right", R"({tab}"125")", {{960, tabDecimal, 0}}, '.', StopX(960) - 480,
       StopX(960)},
      {"decimal with a comma", R"({tab}"1.2,5")", {{960, tabDecimal, 0}}, ',', StopX(960) - 384, StopX(960) + 64 + 160},
      {"decimal with a comma, text with a point", R"({tab}"12.5")", {{960, tabDecimal, 0}}, ',', StopX(960) - 544,
       StopX(960)},
      {"default stops after the explicit ones", R"({tab}{tab}"b")", {{100, tabLeft, 0}}, 0, StopX(100), StopX(720) + 128},
      {"the next tab ends a right tab's text", R"({tab}"b"{tab}"c")", {{480, tabRight, 0}, {960, tabLeft, 0}}, 0,
       StopX(480) - 128, StopX(960) + 128},
  };
  for (const Case& c : cases) {
    DecimalSeparatorScope scope(c.separator);
    auto doc = TestFontDoc({c.text});
    TPar& par = *doc->Par(0);
    TTabTable table;
    for (const Stop& s : c.stops) table.AddTabStop(s.position, s.alignment, s.leader);
    par.Format.Set(TParFormat::TabTable, TabManager()->Intern(table));
    BreakIntoLines(par, 0, 9360, nullptr);
    ASSERT_EQ(par.LineCount(), 1) << c.name;
    const TLine& line = *par.GetLine(0);
    int32_t tab = 0;
    while (par.CharAt(tab) != 0x09) ++tab;
    EXPECT_EQ(line.X(tab + 1), c.afterTab) << c.name;
    EXPECT_EQ(line.X(line.PosCount - 1), c.textEnd) << c.name;
  }
}

// A hanging indent takes the first tab to the left indent unless an own stop comes first; a
// list-number paragraph lays every tab out as a left tab.
TEST(LineTabs, HangingIndentAndListNumbers) {
  struct Case {
    const char* name;
    std::vector<Stop> stops;
    bool label;
    int32_t afterTab;
    TLineTab resolved;
  } cases[] = {
      {"to the left indent", {}, false, StopX(1000), {2, tabLeft, tlNone}},
      {"an own stop past the indent", {{1300, tabRight, tlDots}}, false, StopX(1000), {2, tabLeft, tlNone}},
      {"an own stop before the indent", {{500, tabRight, tlDots}}, false, StopX(500) - 128, {2, tabRight, tlDots}},
      {"a list number's tab is left", {{1300, tabRight, tlDots}}, true, StopX(1300), {2, tabLeft, tlDots}},
  };
  for (const Case& c : cases) {
    auto doc = TestFontDoc({R"("1."{tab}"b")"});
    TPar& par = *doc->Par(0);
    if (!c.label) {
      par.Format.Set(TParFormat::LeftIndent, 1000);
      par.Format.Set(TParFormat::FirstIndent, -1000);
    } else {
      par.Flags |= pfLabelPar;
    }
    TTabTable table;
    for (const Stop& s : c.stops) table.AddTabStop(s.position, s.alignment, s.leader);
    par.Format.Set(TParFormat::TabTable, table.Count ? TabManager()->Intern(table) : 0);
    BreakIntoLines(par, 0, 9360, nullptr);
    const TLine& line = *par.GetLine(0);
    EXPECT_EQ(line.X(3), c.afterTab) << c.name;
    ASSERT_EQ(line.Tabs.size(), 1u) << c.name;
    EXPECT_EQ(line.Tabs[0].Index, c.resolved.Index) << c.name;
    EXPECT_EQ(line.Tabs[0].Alignment, c.resolved.Alignment) << c.name;
    EXPECT_EQ(line.Tabs[0].Leader, c.resolved.Leader) << c.name;
  }
}

// A stop beyond the right limit makes the tab overflow; as white space it hangs on its line.
TEST(LineTabs, StopBeyondTheLimitHangs) {
  auto doc = TestFontDoc({R"("aa"{tab}"bb")"});
  TPar& par = *doc->Par(0);
  SetStops(par, {{1440, tabLeft, 0}});
  EXPECT_EQ(Break(*doc, 600), (std::vector<std::string>{"aa\t", "bb"}));
  EXPECT_EQ(par.GetLine(0)->LastX(), StopX(1440));
}

// Layout keeps the resolved tab kinds with the lines: the paragraph's text is the same bytes
// after breaking and measuring.
TEST(LineTabs, TextBufferUntouched) {
  auto doc = TestFontDoc({R"("a"{tab}"b"{tab}"c"{tab}"1.5"{tab}"d"{tab}"e"{tab}"f")"});
  TPar& par = *doc->Par(0);
  SetStops(par, {{500, tabLeft, tlDots}, {1500, tabCenter, tlHyphens}, {2500, tabRight, tlUnderline},
                 {3500, tabDecimal, tlDots}, {4000, tabBar, 0}, {4500, tabList, 0}});
  par.NormalizeCodes();
  const std::vector<uint8_t> before(par.Text.Data, par.Text.Data + par.Text.Size);
  BreakIntoLines(par, 0, 9360, nullptr);
  for (int32_t i = 0; i < par.LineCount(); ++i) par.GetLine(i)->CharOffsetX(par.GetLine(i)->PosCount);
  EXPECT_EQ(std::vector<uint8_t>(par.Text.Data, par.Text.Data + par.Text.Size), before);
  std::vector<int> kinds;
  for (int32_t i = 0; i < par.LineCount(); ++i)
    for (const TLineTab& t : par.GetLine(i)->Tabs) kinds.push_back(t.Alignment * 16 + t.Leader);
  // A list stop takes no width: the next tab finds it again.
  EXPECT_EQ(kinds, (std::vector<int>{0x01, 0x12, 0x23, 0x31, 0x60, 0x60}));
}

// Page, section, column and line breaks, the mark and the no-break space.
TEST(LineBreaks, Cases) {
  const int32_t limit = StopX(9360);
  struct Case {
    const char* name;
    std::vector<const char*> pars;
    uint8_t view;
    std::vector<int32_t> positions;  // per line of paragraph 0
    int32_t breakWidth;               // width of the break on the first line, -1 unchecked
  } cases[] = {
      {"print layout: a page break mid-paragraph takes the rest of the line", {R"("aa"{pagebreak}"bb")", R"("c")"}, 0,
       {3, 3}, limit - 256},
      {"print layout: right before the mark the mark stays", {R"("aa"{pagebreak})", R"("c")"}, 0, {4}, 2400},
      {"print layout: in the story's last paragraph the break ends its line", {R"("aa"{pagebreak})"}, 0, {3, 1}, -1},
      {"draft: text, then the break on a line of its own", {R"("aa"{pagebreak}"bb")", R"("c")"}, 1, {2, 1, 3}, -1},
      {"draft: a break at the line start stays", {R"({pagebreak}"bb")", R"("c")"}, 1, {1, 3}, -1},
      {"a line break is 11 pixels", {R"("a"{linebreak}"b")"}, 0, {2, 2}, 11 * 16},
      {"a column break reaches the limit", {R"("a"{columnbreak}"b")", R"("c")"}, 0, {2, 2}, limit - 128},
  };
  for (const Case& c : cases) {
    LayoutTestFont();
    std::vector<std::string_view> pars(c.pars.begin(), c.pars.end());
    std::unique_ptr<TDoc> doc;
    if (pars.size() == 1)
      doc = TestFontDoc({pars[0]});
    else
      doc = TestFontDoc({pars[0], pars[1]});
    doc->ViewKind = c.view;
    TPar& par = *doc->Par(0);
    BreakIntoLines(par, 0, 9360, nullptr);
    std::vector<int32_t> counts;
    for (int32_t i = 0; i < par.LineCount(); ++i) counts.push_back(par.GetLine(i)->PosCount);
    EXPECT_EQ(counts, c.positions) << c.name;
    if (c.breakWidth >= 0) {
      const TLine& line = *par.GetLine(0);
      int32_t k = 0;
      while (k < line.PosCount && par.CharAt(k) > 0x08) ++k;
      EXPECT_EQ(line.X(k + 1) - line.X(k), c.breakWidth) << c.name;
    }
  }
}

TEST(LineBreaks, BreakBeforeMarkFlagAndSectionBreaks) {
  auto doc = TestFontDoc({R"("aa"{pagebreak})", R"("c")"});
  BreakIntoLines(*doc->Par(0), 0, 9360, nullptr);
  EXPECT_TRUE(doc->Par(0)->GetLine(0)->Flags & lfBreakBeforeMark);

  // A section break: to the limit when aligned left, at least 150 pixels when centred.
  LayoutTestFont();
  for (int32_t alignment : {0, 1}) {
    auto sections = BuildDoc(std::string(R"(par 0 format{Alignment=)") + std::to_string(alignment) +
                             R"(} {Font="Zex Layout Test"}{Size=24}"aa"{section})" + "\npar 1 \"b\"{containerbreak}\n");
    TPar& par = *sections->Par(0);
    BreakIntoLines(par, 0, 9360, nullptr);
    const TLine& line = *par.GetLine(0);
    ASSERT_EQ(line.PosCount, 3);
    EXPECT_TRUE(line.Flags & lfSectionBreak);
    const int32_t width = line.X(3) - line.X(2);
    EXPECT_EQ(width, alignment == 0 ? StopX(9360) - 256 : 2400) << alignment;
  }
}

// A no-break space of a large font is white space: it does not raise the line.
TEST(LineBreaks, NoBreakSpaceDoesNotRaise) {
  auto doc = TestFontDoc({R"("aa"{Size=96}{nbsp}{Size=24}"bb")"});
  BreakIntoLines(*doc->Par(0), 0, 9360, nullptr);
  const TLine& line = *doc->Par(0)->GetLine(0);
  EXPECT_EQ(line.Ascent, 216);
  EXPECT_EQ(line.Descent, 72);
  EXPECT_EQ(line.X(3) - line.X(2), 4 * 64);  // a space of the large font
}

// Horizontal rules and pictures scaled to fit.
TEST(InlineObjects, RulesAndFittedPictures) {
  LayoutTestFont();
  struct Case {
    const char* name;
    const char* shape;
    int32_t width;   // layout units
    int32_t ascent;  // layout units
  } cases[] = {
      {"relative width 500: half the remaining width", "{shape rule props=915:500,917:40}", StopX(4680), StopX(140)},
      {"height 0: 130 twips", "{shape rule props=915:1000,917:0}", StopX(9360), StopX(130)},
      {"absolute width", "{shape rule props=918:2000,917:40}", StopX(2000), StopX(140)},
      {"absolute width below a hundredth", "{shape rule props=918:10,917:40}", StopX(93), StopX(140)},
  };
  for (const Case& c : cases) {
    auto doc = BuildDoc(std::string(R"(par 0 {Font="Zex Layout Test"}{Size=24})") + c.shape + "{containerbreak}\n");
    TPar& par = *doc->Par(0);
    BreakIntoLines(par, 0, 9360, nullptr);
    const TLine& line = *par.GetLine(0);
    EXPECT_TRUE(line.Flags & lfRule) << c.name;
    EXPECT_EQ(line.X(1) - line.X(0), c.width) << c.name;
    EXPECT_EQ(line.Ascent, c.ascent) << c.name;
    EXPECT_EQ(line.Descent, 0) << c.name;
  }

  // A picture wider than the text: scaled to fit and alone on its line.
  auto doc = BuildDoc(R"(par 0 {Font="Zex Layout Test"}{Size=24}"aa"{shape png 2000x100}"bb"{containerbreak})");
  TPar& par = *doc->Par(0);
  TShape* picture = doc->GetInlineObjectAt(0, 2);
  ASSERT_NE(picture, nullptr);
  picture->Props.AltScaleFlag = 1;
  EXPECT_EQ(Break(*doc, 9360), (std::vector<std::string>{"aa", "\n", "bb"}));
  const TLine& line = *par.GetLine(1);
  EXPECT_TRUE(line.Flags & lfFitObject);
  const int32_t scale = 9360 * 100 / picture->Props.NaturalWidth;
  EXPECT_EQ(picture->Props.AltScale, scale);
  EXPECT_EQ(line.X(1) - line.X(0), StopX(picture->Props.NaturalWidth * scale / 100));
}

// A note mark is as wide as its number; the end of its field records the reference on the line,
// by the kind of its note.
TEST(LineFields, NoteReferences) {
  LayoutTestFont();
  for (bool endnote : {false, true}) {
    for (const char* number : {"12", ""}) {
      auto doc = BuildDoc(std::string(R"(par 0 story=0 {Font="Zex Layout Test"}{Size=24}"a"{field< #0 kind 3 flags=1 link=#1})") +
                          R"({notemark}{field> #0 kind 3}" bb"{containerbreak})" + "\npar 1 story=1 {field< #1 kind 2" +
                          (endnote ? " endnote" : "") + R"( link=#0}"note"{containerbreak}{field> #1 kind 2})" + "\n");
      TField* mark = doc->FindFieldOfKindAt(TTextPos{0, 1}, fkNoteMark, nullptr);
      ASSERT_NE(mark, nullptr);
      mark->NoteNumberText = Utf8ToWide(number);
      TPar& par = *doc->Par(0);
      BreakIntoLines(par, 0, 9360, nullptr);
      const TLine& line = *par.GetLine(0);
      EXPECT_EQ(line.X(2) - line.X(1), *number ? 2 * 160 : 64) << number;  // "?" without a number
      EXPECT_EQ(line.FootnoteRef, endnote ? nullptr : mark);
      EXPECT_EQ(line.EndnoteRef, endnote ? mark : nullptr);
    }
  }
}

// A SYMBOL field's font measures the one character after its start.
TEST(LineFields, SymbolFontForOneCharacter) {
  LayoutTestFont();
  auto plain = BuildDoc(R"(par 0 {Font="DejaVu Sans"}{Size=24}"xx"{containerbreak})");
  auto symbol = BuildDoc(
      R"(par 0 {Font="DejaVu Sans"}{Size=24}{field< #0 kind 0 type 57 "SYMBOL 120 \\f \"Zex Layout Test\""}"x"{field> #0 kind 0 type 57}"x"{containerbreak})");
  BreakIntoLines(*plain->Par(0), 0, 9360, nullptr);
  BreakIntoLines(*symbol->Par(0), 0, 9360, nullptr);
  const TLine& p = *plain->Par(0)->GetLine(0);
  const TLine& s = *symbol->Par(0)->GetLine(0);
  ASSERT_NE(p.X(1) - p.X(0), 128);  // the body font is not the test font
  EXPECT_EQ(s.X(1) - s.X(0), 128);
  EXPECT_EQ(s.X(2) - s.X(1), p.X(2) - p.X(1));
}

// A numbered paragraph's first text line starts after its list number and is at least as tall.
TEST(LineFields, ListNumberAtTheLineStart) {
  LayoutTestFont();
  auto doc = BuildDoc(
      "list 0 single=0 id=0\n"
      "level 0 text=\"\\x00.\" par{FirstIndent=-360 LeftIndent=360}\n"
      R"(par 0 format{List=#0 ListLevel=0 FirstIndent=-360 LeftIndent=360} {Font="Zex Layout Test"}{Size=24}"aaaa bbbb cccc"{containerbreak})"
      "\n"
      R"(par 1 format{List=#0 ListLevel=0} {Font="Zex Layout Test"}{Size=24}{pagebreak}"dd"{containerbreak})"
      "\n");
  if (doc->Flag(dsRenumberLists)) doc->RenumberLists();
  TPar& par = *doc->Par(0);
  ASSERT_TRUE(par.IsNumbered());
  ASSERT_GT(par.Label->Length, 0);
  BreakIntoLines(par, 0, 1000, nullptr);
  ASSERT_GE(par.LineCount(), 2);
  const TLine& number = *par.Label->GetLine(0);
  const int32_t width = number.LastX() - number.X(0) - static_cast<TAutoListPar*>(par.Label)->LabelShift;
  EXPECT_GT(width, 0);
  EXPECT_EQ(par.GetLine(0)->X(0), width);
  EXPECT_TRUE(par.GetLine(0)->ShowsListNumber());
  EXPECT_EQ(par.GetLine(1)->X(0), StopX(360));
  EXPECT_FALSE(par.GetLine(1)->ShowsListNumber());
  EXPECT_GE(par.GetLine(0)->Ascent, number.Ascent);

  // After a page break the number goes to the first text line.
  TPar& broken = *doc->Par(1);
  BreakIntoLines(broken, 0, 1000, nullptr);
  ASSERT_EQ(broken.LineCount(), 2);
  EXPECT_FALSE(broken.GetLine(0)->ShowsListNumber());
  EXPECT_EQ(broken.GetLine(0)->X(0), 0);
  EXPECT_TRUE(broken.GetLine(1)->ShowsListNumber());
  EXPECT_GT(broken.GetLine(1)->X(0), 0);
}
