// Formatting operations: page settings, paragraph and character formats, growing and
// shrinking, shrinking by one page, paragraph steps and the format brush.
#include <gtest/gtest.h>

#include <memory>

#include "document/FormatBrush.h"
#include "document/Lists.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "document/Words.h"
#include "foundation/Dialogs.h"
#include "tests/ops/FormatTestSupport.h"
#include "tests/support/FixedLayout.h"

TEST(Formatting, PageSettingsKeepAColumnAndTurnWithTheOrientation) {
  struct Case {
    const char* name;
    void (*give)(TPageParams& p);
    void (*check)(const TPageParams& p);
  } cases[] = {
      {"left margin wider than the page less the right margin and 180",
       [](TPageParams& p) { p.MarginLeft = 20000; },
       [](const TPageParams& p) { EXPECT_EQ(p.MarginLeft, 12240 - 1440 - 180); }},
      {"a limit below 0 gives 0",
       [](TPageParams& p) {
         // The limit for the right margin is 1500 less the left margin of 1440 less 180, which is
         // -120, so the margin becomes 0 and not the 500 asked for.
         p.Width = 1500;
         p.MarginRight = 500;
       },
       [](const TPageParams& p) {
         EXPECT_EQ(p.Width, 1500);
         EXPECT_EQ(p.MarginRight, 0);
       }},
      {"width and both margins are taken together",
       [](TPageParams& p) {
         // The margins add up to 12000 on a page 10000 wide and are still stored as given: a
         // request that names all three values is not cut to keep a column.
         p.Width = 10000;
         p.MarginLeft = 6000;
         p.MarginRight = 6000;
       },
       [](const TPageParams& p) { EXPECT_EQ(p.MarginLeft + p.MarginRight, 12000); }},
      {"landscape turns a portrait page",
       [](TPageParams& p) { p.Landscape = 1; },
       [](const TPageParams& p) {
         // Only the orientation was asked for, so the 12240 by 15840 page has its sides exchanged.
         EXPECT_EQ(p.Width, 15840);
         EXPECT_EQ(p.Height, 12240);
         EXPECT_EQ(p.Landscape, 1);
       }},
      {"landscape with an explicit size keeps the size",
       [](TPageParams& p) {
         // With width and height in the request the sides are not exchanged, even though the flag
         // says landscape and the page is taller than wide.
         p.Landscape = 1;
         p.Width = 12240;
         p.Height = 15840;
       },
       [](const TPageParams& p) {
         EXPECT_EQ(p.Width, 12240);
         EXPECT_EQ(p.Height, 15840);
         EXPECT_EQ(p.Landscape, 1);
       }},
      {"header distance at most 40 percent of the height",
       [](TPageParams& p) {
         p.HeaderDistance = 9000;
         p.TitlePage = 1;
       },
       [](const TPageParams& p) {
         // 40 percent of 15840 is 6336, which replaces the 9000 asked for. The footer distance was
         // not in the request and keeps its 720.
         EXPECT_EQ(p.HeaderDistance, 15840 * 4 / 10);
         EXPECT_EQ(p.TitlePage, 1);
         EXPECT_EQ(p.FooterDistance, 720);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = BuildPars({R"("text")"}, true);
    // A copy, not a reference: the operation changes the section's own parameters, and the undo at
    // the end of the case is compared with this.
    const TPageParams before = doc->Sections->Get<TSection>(0)->Page;
    TPageParams given;
    // Clearing first makes every field undefined, so the operation sees only what the case then
    // fills in.
    ClearPageParams(given);
    c.give(given);
    doc->DoOperation2(okChangePageSettings, Arg(&given), 0);
    c.check(doc->Sections->Get<TSection>(0)->Page);
    // The whole request is one history entry, however many fields it changed, so a single undo has
    // to bring all of them back.
    ASSERT_EQ(doc->History->Count, 1);
    doc->Undo(true);
    EXPECT_TRUE(doc->Sections->Get<TSection>(0)->Page == before);
  }
  // A request that leaves the line-numbering restart kind undefined keeps the section's.
  auto doc = BuildPars({R"("text")"}, true);
  doc->Sections->Get<TSection>(0)->Page.SetLineNumberRestartKind(lnContinuous);
  TPageParams given;
  ClearPageParams(given);
  given.TitlePage = 1;
  doc->DoOperation2(okChangePageSettings, Arg(&given), 0);
  EXPECT_EQ(doc->Sections->Get<TSection>(0)->Page.LineNumberRestartKind(), lnContinuous);
}

// The left indent is where the body lines start and the first indent is relative to it. In the
// first case the first line starts at 720 + 0; a first indent of -360 alone therefore moves the
// left indent to 1080, as 1080 - 360 is 720 again.
TEST(Formatting, ParagraphIndentsChangeAsAPair) {
  struct Case {
    int32_t first, left;  // the paragraph's
    // kUndefined32 stands for an indent that isn't given. A left indent of 360 alone, with a first
    // indent of -360, names the place of the hanging line, so the body goes to 360 + 360 = 720.
    // When both are given they are stored as they are.
    int32_t givenFirst, givenLeft;
    int32_t wantFirst, wantLeft;
  } cases[] = {
      {0, 720, -360, kUndefined32, -360, 1080},  // a hanging first line keeps its place
      {-360, 720, 0, kUndefined32, 0, 360},
      {-360, 720, kUndefined32, 360, -360, 720},  // a left indent alone is the leftmost edge
      {0, 720, 200, 100, 200, 100},
  };
  for (const Case& c : cases) {
    auto doc = BuildDoc("par 0 format{FirstIndent=" + std::to_string(c.first) + " LeftIndent=" + std::to_string(c.left) +
                            "} \"text\"{containerbreak}",
                        true);
    TParFormat f = UndefinedParFormat;
    f.Set(TParFormat::FirstIndent, c.givenFirst);
    f.Set(TParFormat::LeftIndent, c.givenLeft);
    // An empty range is enough: a paragraph format goes to the whole paragraph that holds it.
    TTextRange r = TextRange(0, 1, 0, 1);
    FormatPars(*doc, r, f);
    EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::FirstIndent), c.wantFirst) << c.first << " " << c.left;
    EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::LeftIndent), c.wantLeft) << c.first << " " << c.left;
  }
}

TEST(Formatting, ParagraphFormatsSkipUnchangedFieldsAndKeepRowEnds) {
  auto doc = BuildDoc(
      "par 0 format{InTable=1} \"a\"{cell}\n"
      "par 1 format{InTable=1 Alignment=1} {row}\n"
      "par 2 \"after\"{containerbreak}\n",
      true);
  // The selection runs from the cell across the row end into the paragraph after the table, so one
  // call meets both kinds of paragraph.
  Select(*doc, 0, 0, 2, 3);
  TParFormat f = ParChange(TParFormat::Alignment, 2);
  f.Set(TParFormat::Collapsed, 1);
  doc->DoOperation3(okFormatParagraphs, Arg(doc->Selection), 0, Arg(&f));
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Alignment), 2);
  EXPECT_EQ(doc->Par(2)->Format.Get(TParFormat::Alignment), 2);
  EXPECT_EQ(doc->Par(2)->Format.Get(TParFormat::Collapsed), 0);  // the folded state is the fold command's
  // The row end takes the default format and stays in its table.
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Alignment), 0);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::InTable), 1);
  EXPECT_EQ(doc->Selection->Ranges(0)->End.Pos, TextPos(2, 3));  // the selection stays
  // Formatting a paragraph with what it has records nothing.
  const int32_t history = doc->History->Count;
  // The second call still asks for the folded state and for alignment on the row end. Neither
  // counts as a change, otherwise an entry would be recorded here.
  doc->DoOperation3(okFormatParagraphs, Arg(doc->Selection), 0, Arg(&f));
  EXPECT_EQ(doc->History->Count, history);
  // With the flag that asks for it, the row end takes the format as given.
  TFlagScope keep(*doc, dsKeepRowEndFormat);
  // The other two paragraphs already have alignment 2, so the row end is the one that changes now.
  doc->DoOperation3(okFormatParagraphs, Arg(doc->Selection), 0, Arg(&f));
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Alignment), 2);
}

TEST(Formatting, CharacterFormatsOverMixedTextAndExclusivePairs) {
  auto doc = BuildPars({R"("plain "{Bold=1}"bold"{Bold=0}" "{DoubleStrike=1}"double"{DoubleStrike=0}" end")"}, true);
  // Offsets count characters and not codes: "plain " is 0 to 6 and "bold" 6 to 10. The selection
  // joins a plain and a bold run, which have to come out as one run with a single code in front.
  Select(*doc, 0, 0, 0, 10);
  FormatSelection(*doc, CharChange(caBold, 1));
  // The format for typing follows the formatted selection.
  EXPECT_EQ(doc->CurrentCharFormat.Bold, 1);
  EXPECT_EQ(ParText(*doc, 0), R"({Bold=1}"plain bold"{Bold=0}" "{DoubleStrike=1}"double"{DoubleStrike=0}" end"{containerbreak})");
  // Strike over double strike takes the double strike away.
  Select(*doc, 0, 11, 0, 17);
  FormatSelection(*doc, CharChange(caStrike, 1));
  EXPECT_EQ(CharFormatOf(*doc, 0, 12).Strike, 1);
  EXPECT_EQ(CharFormatOf(*doc, 0, 12).DoubleStrike, 0);

  // Setting the first attribute has to write 0 to each of the others. Shadow and outline don't
  // exclude each other, so neither is in the other's list.
  struct Pair {
    int set;
    std::vector<int> cleared;
  } pairs[] = {{caDoubleStrike, {caStrike}},
               {caCaps, {caSmallCaps}},
               {caSmallCaps, {caCaps}},
               {caShadow, {caEmboss, caEngrave}},
               {caOutline, {caEmboss, caEngrave}},
               {caEmboss, {caShadow, caOutline, caEngrave}},
               {caEngrave, {caShadow, caOutline, caEmboss}}};
  for (const Pair& p : pairs) {
    // The word starts with all seven attributes on, even those that exclude each other, so a 0
    // found afterwards shows that the value was cleared.
    auto d = BuildPars({R"({Strike=1}{SmallCaps=1}{Caps=1}{Shadow=1}{Outline=1}{Emboss=1}{Engrave=1}"word")"}, true);
    TTextRange r = TextRange(0, 0, 0, 4);
    FormatRange(*d, r, CharChange(p.set, 1));
    for (int a : p.cleared) EXPECT_EQ(CharFormatOf(*d, 0, 1).Get(a), 0) << CharAttrNames[p.set] << " " << CharAttrNames[a];
  }

  // A background of 0xFE000000 leaves the background; a format of nothing changes nothing.
  auto marked = BuildPars({R"({BackColor=0x0000FFFF}"marked")"}, true);
  TCharFormat f = CharChange(caBackColor, static_cast<int32_t>(0xFE000000u));
  TTextRange r = TextRange(0, 0, 0, 6);
  FormatRange(*marked, r, f);
  // That background was the only field given, so nothing is left to apply and no history entry is
  // made.
  EXPECT_EQ(marked->History->Count, 0);
  f.Italic = 1;
  FormatRange(*marked, r, f);
  EXPECT_EQ(CharFormatOf(*marked, 0, 0).BackColor, 0x0000FFFF);
  EXPECT_EQ(CharFormatOf(*marked, 0, 0).Italic, 1);
}

TEST(Formatting, WholeWordOptionFormatsTheWordAroundTheCaret) {
  TSettingsScope settings;
  EditOptions.Flags |= efWholeWord;
  auto doc = BuildPars({R"("a word here")", R"("")"}, true);
  // Inside the word: the word.
  PlaceCaret(*doc, 0, 4);
  FormatSelection(*doc, CharChange(caBold, 1));
  EXPECT_EQ(ParText(*doc, 0), R"("a "{Bold=1}"word"{Bold=0}" here"{containerbreak})");
  // At its edge: only what is typed next.
  PlaceCaret(*doc, 0, 7);
  const int32_t history = doc->History->Count;
  FormatSelection(*doc, CharChange(caItalic, 1));
  EXPECT_EQ(doc->History->Count, history);
  EXPECT_EQ(doc->CurrentCharFormat.Italic, 1);
  TypeString(*doc, u"x");
  EXPECT_EQ(ParText(*doc, 0), R"("a "{Bold=1}"word"{Bold=0}" "{Italic=1}"x"{Italic=0}"here"{containerbreak})");
  // An empty paragraph: its mark.
  PlaceCaret(*doc, 1, 0);
  // With no word to format, the bold goes to the paragraph's own break.
  FormatSelection(*doc, CharChange(caBold, 1));
  EXPECT_EQ(ParText(*doc, 1), R"({Bold=1}{containerbreak})");
  // Without the option the word stays as it is.
  EditOptions.Flags &= ~efWholeWord;
  // After the "x" was typed the last word is "xhere", from 7 to 12, so 10 is inside it and would
  // be formatted if the option were still on.
  PlaceCaret(*doc, 0, 10);
  FormatSelection(*doc, CharChange(caSize, 40));
  EXPECT_EQ(CharFormatOf(*doc, 0, 10).Size, 24);
}

TEST(Formatting, GrowingAndShrinkingStepsEachRunFromItsOwnValue) {
  TSettingsScope settings;
  // A step of 2000 or -2000 goes to the next larger or smaller size in this list: 20 becomes 22
  // and 24 becomes 28, or 18 and 22. The list is set here because the expected sizes depend on it.
  GeneralOptions.FontSizes = {16, 18, 20, 22, 24, 28, 32, 36};
  struct Case {
    int attr;
    // Small steps are added: 24 + 1 is 25. For sizes, 2050 means 50 percent, so 20 becomes 10.
    // Results are held to limits: 20 - 100 ends at 2, and a raise of 5000 at 1000. Spacing 5 + 10
    // comes out as 16, not 15.
    int32_t step;
    const char* text;
    const char* want;
  } cases[] = {
      {caSize, 2000, R"({Size=20}"ten "{Size=24}"twelve")", R"({Size=22}"ten "{Size=28}"twelve"{Size=24})"},
      {caSize, -2000, R"({Size=20}"ten "{Size=24}"twelve")", R"({Size=18}"ten "{Size=22}"twelve"{Size=24})"},
      {caSize, 2000, R"({Size=36}"big")", R"({Size=36}"big")"},  // nothing larger in the list
      {caSize, 1, R"("a")", R"({Size=25}"a"{Size=24})"},
      {caSize, 2050, R"({Size=20}"a")", R"({Size=10}"a"{Size=20})"},  // percent
      {caSize, -100, R"({Size=20}"a")", R"({Size=2}"a"{Size=20})"},
      {caSpacing, 10, R"({Spacing=5}"a")", R"({Spacing=16}"a"{Spacing=5})"},
      {caRaise, 5000, R"("a")", R"({Raise=1000}"a"{Raise=0})"},
      {caScale, -10, R"("a"{Scale=50}"b")", R"({Scale=90}"a"{Scale=40}"b"{Scale=50})"},
  };
  for (const Case& c : cases) {
    auto doc = BuildPars({c.text}, true);
    // The selection stops before the paragraph's break, which keeps its old format. That is why
    // the expected texts end with a code that returns to the first value.
    Select(*doc, 0, 0, 0, doc->ParLength(0) - 1);
    doc->DoOperation2(okGrowShrinkAttr, c.attr, c.step);
    EXPECT_EQ(ParText(*doc, 0), std::string(c.want) + "{containerbreak}") << c.text << " " << c.step;
  }
  // With nothing selected (and the whole-word option off) the value waits at the caret.
  EditOptions.Flags &= ~efWholeWord;
  auto doc = BuildPars({R"({Size=20}"ten")"}, true);
  PlaceCaret(*doc, 0, 1);
  // The value to step from is that of the text at the caret: 20 becomes 22 in the current format,
  // and the text stays as it is.
  doc->DoOperation2(okGrowShrinkAttr, caSize, 2000);
  EXPECT_EQ(doc->CurrentCharFormat.Size, 22);
  EXPECT_EQ(doc->History->Count, 0);
}

TEST(Formatting, SpacingAndIndentSteps) {
  struct Case {
    const char* format;
    // Kinds 2 and 3 lower and raise the space before, 4 and 5 the space after, by 60 and without
    // using the amount: "auto" gives 280 + 60 = 340, and 30 - 60 stops at 0. Kind 0 moves the left
    // indent by the amount, and kind 1 makes a hanging indent.
    uint8_t subKind;
    int32_t amount;
    int attr;
    // Limits come from the page: 6300 + 60 is cut to 6336, 40 percent of 15840, and the left
    // indent to 12240 less two margins of 1440. With a first indent of -360 the left indent stops
    // at 360, since less would push the first line below 0.
    int32_t want;
  } cases[] = {
      {"SpaceBefore=-20", 3, 0, TParFormat::SpaceBefore, 340},  // "auto" counts as 280
      {"SpaceBefore=-20", 2, 0, TParFormat::SpaceBefore, 0},
      {"SpaceAfter=30", 4, 0, TParFormat::SpaceAfter, 0},
      {"SpaceAfter=6300", 5, 0, TParFormat::SpaceAfter, 6336},  // 40 percent of the page height
      {"LeftIndent=720", 0, 360, TParFormat::LeftIndent, 1080},
      {"LeftIndent=720", 0, -1440, TParFormat::LeftIndent, 0},
      {"LeftIndent=720", 0, 20000, TParFormat::LeftIndent, 9360},  // the text width
      {"FirstIndent=-360 LeftIndent=720", 0, 360, TParFormat::LeftIndent, 1080},
      {"FirstIndent=-360 LeftIndent=720", 0, -720, TParFormat::LeftIndent, 360},  // the first line stays at 0
      {"FirstIndent=-360 LeftIndent=720", 0, 360, TParFormat::FirstIndent, -360},
      {"LeftIndent=720", 1, 360, TParFormat::FirstIndent, -360},  // the first line keeps its place
      {"LeftIndent=720", 1, 360, TParFormat::LeftIndent, 1080},
  };
  for (const Case& c : cases) {
    auto doc = BuildDoc(std::string("par 0 format{") + c.format + "} \"a\"{containerbreak}\npar 1 \"b\"{containerbreak}",
                        true);
    TTextRange r = TextRange(0, 0, 0, 1);
    // The paragraphs come either from a range, as here, or from the selection, as in the call
    // further down; the argument not used is 0.
    doc->DoOperation4(okStepParagraphs, 0, Arg(&r), c.subKind, c.amount);
    EXPECT_EQ(doc->Par(0)->Format.Get(c.attr), c.want) << c.format << " " << int(c.subKind) << " " << c.amount;
    // The second paragraph lies outside the range and must keep the default.
    EXPECT_EQ(doc->Par(1)->Format.Get(c.attr), DefaultParFormat.Get(c.attr));
  }
  // Runs of one value step from their own value.
  auto doc = BuildDoc(
      "par 0 format{SpaceBefore=120} \"a\"{containerbreak}\npar 1 format{SpaceBefore=120} \"b\"{containerbreak}\n"
      "par 2 \"c\"{containerbreak}",
      true);
  Select(*doc, 0, 0, 2, 1);
  // The first two paragraphs go from 120 to 180 and the third from 0 to 60, all in one history
  // entry. A common value taken from the first paragraph would have given the third 180 too.
  doc->DoOperation4(okStepParagraphs, Arg(doc->Selection), 0, 3, 0);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::SpaceBefore), 180);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::SpaceBefore), 180);
  EXPECT_EQ(doc->Par(2)->Format.Get(TParFormat::SpaceBefore), 60);
  EXPECT_EQ(doc->History->Count, 1);
}

TEST(Formatting, ListLevelSteps) {
  TAutoList multi, single;
  single.SingleLevel = 1;
  for (int i = 0; i < 9; ++i) {
    // Each level has its own left indent, 720 at level 0 up to 6480 at level 8, so the indent of a
    // paragraph shows which level's format it took.
    multi.Levels[i].ParFormat.Set(TParFormat::FirstIndent, -360);
    multi.Levels[i].ParFormat.Set(TParFormat::LeftIndent, 720 * (i + 1));
  }
  struct Case {
    TAutoList* list;
    int32_t level;
    // Kind 7 goes one level up and kind 6 one level down; both ends of the range 0 to 8 stop the
    // step.
    uint8_t subKind;
    int32_t wantLevel;  // kUndefined32: nothing changes
  } cases[] = {
      {&multi, 8, 7, kUndefined32},  // up at level 8
      {&multi, 0, 6, kUndefined32},  // down at level 0
      {&multi, 2, 7, 3},
      {&multi, 2, 6, 1},
      {&single, 0, 7, kUndefined32},  // further levels of a single-level list come from the gallery
      {nullptr, 0, 7, kUndefined32},  // no list
  };
  // A gallery without a multi-level list: a single-level list gets no further levels.
  ListGalleryLists() = {&single};
  for (const Case& c : cases) {
    auto doc = BuildPars({R"("item")", R"("other")"}, true);
    // The list and level are written straight into the paragraph and not through an operation, so
    // the history is still empty when the step begins.
    if (c.list) doc->Par(0)->Format.Set(TParFormat::List, static_cast<int32_t>(c.list->Handle));
    doc->Par(0)->Format.Set(TParFormat::ListLevel, c.level);
    TTextRange r = TextRange(0, 0, 0, 1);
    doc->DoOperation4(okStepParagraphs, 0, Arg(&r), c.subKind, 0);
    if (c.wantLevel == kUndefined32) {
      EXPECT_EQ(doc->History->Count, 0) << c.level << " " << int(c.subKind);
      EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::ListLevel), c.level);
      continue;
    }
    EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::ListLevel), c.wantLevel);
    // The step brings the new level's indents along: from level 2 up to 3 the left indent is 720 *
    // 4 = 2880, and down to 1 it is 1440.
    EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::LeftIndent), 720 * (c.wantLevel + 1));
    EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::FirstIndent), -360);
  }
  // The gallery outlives this test but holds the address of a local list, so it has to be emptied
  // before the test returns.
  ListGalleryLists().clear();
  // Indents every paragraph at the new level agrees on win over the level's own.
  auto doc = BuildPars({R"("one")", R"("two")", R"("three")"}, true);
  for (int p = 0; p < 3; ++p) {
    doc->Par(p)->Format.Set(TParFormat::List, static_cast<int32_t>(multi.Handle));
    doc->Par(p)->Format.Set(TParFormat::ListLevel, p == 0 ? 0 : 1);
    // Both paragraphs already at level 1 have 5000, unlike the 1440 of the level itself. The first
    // paragraph, stepped up from level 0, has to take the 5000.
    if (p > 0) doc->Par(p)->Format.Set(TParFormat::LeftIndent, 5000);
  }
  TTextRange r = TextRange(0, 0, 0, 1);
  doc->DoOperation4(okStepParagraphs, 0, Arg(&r), 7, 0);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::LeftIndent), 5000);
}

TEST(Formatting, ShrinkingRemovesOnePageOrGivesUp) {
  // 25 characters at 10 a line make three lines, two pages of two lines.
  auto doc = BuildPars({R"("aaaaaaaaaaaaaaaaaaaaaaaaa")"}, true);
  UseFixedLayout(*doc, 10, 2);
  // The page count is only meaningful after a complete layout.
  doc->FormatAllPages();
  ASSERT_EQ(doc->PageCount(), 2);
  // Only two characters are selected, yet the size is read at offset 0 below: the operation
  // shrinks the whole document and then restores this selection.
  Select(*doc, 0, 2, 0, 4);
  const std::string before = ParText(*doc, 0);
  doc->DoOperation0(okShrinkOnePage);
  EXPECT_EQ(doc->PageCount(), 1);
  const int32_t size = CharFormatOf(*doc, 0, 0).Size;
  EXPECT_LT(size, 24);
  EXPECT_GE(size, 18);  // one step further than needed would be a step too far
  // The sizes tried on the way leave one entry in total, so a single undo returns to the first
  // text.
  EXPECT_EQ(doc->History->Count, 1);
  EXPECT_EQ(doc->Selection->Ranges(0)->Start.Pos, TextPos(0, 2));  // the selection comes back
  doc->Undo(true);
  EXPECT_EQ(ParText(*doc, 0), before);

  // A page break keeps two pages whatever the size: everything is taken back.
  auto stuck = BuildPars({R"("a"{pagebreak}"b")"}, true);
  UseFixedLayout(*stuck, 10, 2);
  const std::string stuckBefore = DumpDocument(*stuck);
  std::string shown;
  // The hook takes the message in place of a dialog and answers 1. It refers to a local string, so
  // it is removed as soon as the operation is over.
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    shown = text;
    return 1;
  });
  stuck->DoOperation0(okShrinkOnePage);
  SetMessageDlgHook(nullptr);
  // The dump covers the whole document and not only the text. Together with the empty history it
  // shows that the attempts left no trace.
  EXPECT_EQ(DumpDocument(*stuck), stuckBefore);
  EXPECT_EQ(stuck->History->Count, 0);
  EXPECT_EQ(shown, "Cannot shrink page count.");
}

TEST(Formatting, FormatBrushAppliesItsFormatsOrItsStyle) {
  TFormatBrush& brush = FormatBrush();
  // The brush is shared by the whole program, so it is reset before use and again at the end, to
  // keep other tests from seeing these formats.
  brush = TFormatBrush{};
  brush.CharFormat.Bold = 1;
  brush.ParFormat.Set(TParFormat::Alignment, 2);
  auto doc = BuildPars({R"("one two")", R"("three")"}, true);
  Select(*doc, 0, 4, 0, 7);
  // The bold goes to the selected characters only, the alignment to the whole paragraph they are
  // in, and both into one history entry.
  doc->DoOperation0(okApplyFormatBrush);
  EXPECT_EQ(ParText(*doc, 0), R"("one "{Bold=1}"two"{Bold=0}{containerbreak})");
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Alignment), 2);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Alignment), 0);
  EXPECT_EQ(doc->History->Count, 1);

  TStyle* quote = doc->Styles->AddNewStyle();
  quote->Name = quote->DisplayName = u"Quote";
  quote->CharFormat = CharChange(caItalic, 1);
  // The brush still holds bold and alignment from above. Once it names a style, the style is
  // applied instead: the text turns italic and stays without bold.
  brush.StyleName = u"Quote";
  // A caret without a selection is enough here, because the style goes to the whole paragraph.
  PlaceCaret(*doc, 1, 2);
  doc->DoOperation0(okApplyFormatBrush);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Style), 1);
  EXPECT_EQ(CharFormatOf(*doc, 1, 0).Italic, 1);
  EXPECT_EQ(CharFormatOf(*doc, 1, 0).Bold, 0);
  brush = TFormatBrush{};
}
