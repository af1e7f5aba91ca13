// The hover highlight's steps on a fake clock, the match highlight's conditions and idle search,
// selection layer 2, and the spotlight range.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "layout/Highlights.h"
#include "layout/Lines.h"
#include "layout/ScreenSizes.h"
#include "panels/PanelHooks.h"
#include "foundation/FormBase.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/DateTime.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

// Every paragraph starts with this group, so widths and line breaks come from the test font and
// not from whatever fonts the machine has. Size counts half points: 24 is 12 points.
const std::string kFont = R"({Font="Zex Layout Test"}{Size=24}{Language=1033})";

// Paragraphs (format, text) in the test font with a window of 800 x 500, open and laid out.
std::unique_ptr<TDoc> HighlightDoc(const std::vector<std::pair<std::string, std::string>>& pars) {
  // The font must be registered before the document is built, because the dump refers to it by
  // face name only.
  LayoutTestFont();
  std::string dump;
  for (size_t i = 0; i < pars.size(); ++i) {
    const std::string& text = pars[i].second;
    // A text that ends in {cell} or {row} brings its own closing mark. The others get
    // {containerbreak}, so each pair makes one paragraph and its index in pars is the paragraph
    // number the tests use.
    const bool ownMark = text.ends_with("{cell}") || text.ends_with("{row}");
    dump += "par " + std::to_string(i) + " story=0" + (pars[i].first.empty() ? "" : " format{" + pars[i].first + "}") +
            " " + kFont + text + (ownMark ? "" : "{containerbreak}") + "\n";
  }
  auto doc = BuildDoc(dump, true);
  // The form gets its size and arranges its controls before the pages are formatted and arranged,
  // so the layout works with the final window.
  doc->Form->SetBounds(0, 0, 800, 500);
  doc->Form->ArrangeControls(doc->Form->ClientRect());
  doc->FormatAllPages();
  doc->ArrangePages();
  return doc;
}

// The caller owns the result. Most tests pass the dereferenced temporary, which is destroyed at
// the end of that statement, so a test must not reach for the fragment afterwards.
std::unique_ptr<TCompoundFragment> Ranges(std::initializer_list<TTextRange> ranges) {
  auto f = std::make_unique<TCompoundFragment>();
  for (const TTextRange& r : ranges) f->AddRangeRec(r);
  return f;
}

// Compares only the text positions of the two ends, in order; whatever else the ends carry is
// ignored.
bool SameRange(const TTextRange& a, const TTextRange& b) {
  return a.Start.Pos == b.Start.Pos && a.End.Pos == b.End.Pos;
}

class Highlights : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallPanelHooks();  // the match highlight's search
    CreateSharedDrawingObjects();
    // Bit 0x40 of the global view flags starts off in each test, because the marks test expects a
    // hover to turn it on. TearDown puts the whole saved word back.
    marks_ = ViewOptions.Flags;
    ViewOptions.Flags &= ~0x40u;
  }
  void TearDown() override {
    for (TDoc* d : open_) UnregisterOpenDoc(d);
    ViewOptions.Flags = marks_;
    // The marks test expects an exact number of commands, so the record must not carry over into
    // the next test.
    ResetExecutedCommands();
  }
  void Open(TDoc& doc) {
    RegisterOpenDoc(&doc);
    open_.push_back(&doc);
  }
  void Close(TDoc& doc) {
    // Also takes the document out of open_, so TearDown does not unregister it a second time.
    UnregisterOpenDoc(&doc);
    std::erase(open_, &doc);
  }
  // Half a second and a bit, then the idle pass.
  void Step() {
    // One advance and one idle pass move a hover by one state at most; to see several states a
    // test calls Step several times.
    driver.AdvanceClock(501);
    RunHighlightIdleSteps();
  }
  THeadlessDriver driver;
  std::vector<TDoc*> open_;
  uint32_t marks_ = 0;
};

}  // namespace

// ----- Hover -------------------------------------------------------------------------------------

TEST_F(Highlights, HoverStepsThroughItsStatesAndFadesBackToTheUsersSelection) {
  auto doc = HighlightDoc({{"", R"("alpha beta")"}, {"", R"("gamma delta")"}, {"", R"("epsilon")"}});
  Open(*doc);
  doc->SelectRange(0, 0, 0, 5, 0);
  const TLinePos caret = doc->Caret;
  const auto item = Ranges({TextRange(1, 0, 1, 5)});
  doc->SetHoverHighlight(*item, false);
  // State 1 is a hover that is set but not yet shown: the selection is still the user's until a
  // step takes it to 2.
  EXPECT_EQ(doc->HoverState, 1);
  // Nothing moves before half a second has passed.
  driver.AdvanceClock(400);
  RunHighlightIdleSteps();
  EXPECT_EQ(doc->HoverState, 1);
  std::vector<int> states;
  // Five steps lead from 1 to 6 and the sixth wraps to 2, not to 1, so a shown hover keeps cycling
  // without becoming unshown again.
  for (int i = 0; i < 6; ++i) {
    Step();
    states.push_back(doc->HoverState);
  }
  EXPECT_EQ(states, (std::vector<int>{2, 3, 4, 5, 6, 2}));
  // A shown hover really replaces the document's selection and moves the caret to the start of the
  // item, which is why both have to be restored later.
  EXPECT_TRUE(SameRange(*doc->Selection->Ranges(0), TextRange(1, 0, 1, 5)));
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{1, 0}));
  // The fade only enters state 7 here. The restore waits for an idle pass more than half a second
  // later, which brings back 0:0 to 0:5 and the caret read before the hover.
  doc->StartHighlightFade(0);
  EXPECT_EQ(doc->HoverState, 7);
  Step();
  EXPECT_EQ(doc->HoverState, 0);
  EXPECT_EQ(doc->HoverShown, 0);
  EXPECT_TRUE(SameRange(*doc->Selection->Ranges(0), TextRange(0, 0, 0, 5)));
  EXPECT_EQ(doc->Caret.Pos, caret.Pos);
}

TEST_F(Highlights, MovingToAnotherItemWithinHalfASecondKeepsTheSavedSelection) {
  auto doc = HighlightDoc({{"", R"("alpha beta")"}, {"", R"("gamma delta")"}, {"", R"("epsilon")"}});
  Open(*doc);
  doc->SelectRange(0, 6, 0, 10, 0);
  doc->SetHoverHighlight(*Ranges({TextRange(1, 0, 1, 5)}), false);
  Step();
  doc->StartHighlightFade(0);
  // 300 ms is too short to finish the fade, so the first item's range is still the current
  // selection when the second hover arrives.
  driver.AdvanceClock(300);
  RunHighlightIdleSteps();
  EXPECT_EQ(doc->HoverState, 7);
  // If the selection were saved again at this point, the fade below would bring back the first
  // item, 1:0 to 1:5, instead of the user's 0:6 to 0:10.
  doc->SetHoverHighlight(*Ranges({TextRange(2, 0, 2, 7)}), false);
  Step();
  EXPECT_TRUE(SameRange(*doc->Selection->Ranges(0), TextRange(2, 0, 2, 7)));
  doc->StartHighlightFade(0);
  Step();
  EXPECT_EQ(doc->HoverState, 0);
  EXPECT_TRUE(SameRange(*doc->Selection->Ranges(0), TextRange(0, 6, 0, 10)));
}

TEST_F(Highlights, EndModesRestoreKeepOrCollapseAndAnUnshownHoverJustStops) {
  // Mode 0 restores the user's selection, mode 1 keeps the item's range, and mode 2 leaves the
  // empty range 0:0 to 0:0 in the selection while the caret stays at the item's start, 2:0.
  struct TCase {
    uint32_t Mode;
    TTextRange Selection;  // expected
    TTextPos Caret;
  } cases[] = {{0, TextRange(0, 0, 0, 5), {0, 5}}, {1, TextRange(2, 0, 2, 7), {2, 0}}, {2, TextRange(0, 0, 0, 0), {2, 0}}};
  for (const TCase& c : cases) {
    auto doc = HighlightDoc({{"", R"("alpha beta")"}, {"", R"("gamma delta")"}, {"", R"("epsilon")"}});
    Open(*doc);
    doc->SelectRange(0, 0, 0, 5, 0);
    const TTextPos caret = doc->Caret.Pos;
    doc->ScrollY = 0;
    doc->SetHoverHighlight(*Ranges({TextRange(2, 0, 2, 7)}), false);
    Step();
    doc->EndHoverHighlight(c.Mode);
    EXPECT_EQ(doc->HoverState, 0) << c.Mode;
    EXPECT_TRUE(SameRange(*doc->Selection->Ranges(0), c.Selection)) << c.Mode;
    // For mode 0 the expected caret is the one read before the hover; the table's entry is used
    // only for modes 1 and 2.
    EXPECT_EQ(doc->Caret.Pos, c.Mode == 0 ? caret : c.Caret) << c.Mode;
    EXPECT_EQ(doc->ScrollY, 0) << c.Mode;
    Close(*doc);
  }
  // Ended before it was shown, the hover leaves the selection alone.
  auto doc = HighlightDoc({{"", R"("alpha beta")"}, {"", R"("gamma")"}});
  doc->SelectRange(0, 0, 0, 5, 0);
  // No Step follows, so the hover is still in state 1. Mode 1 kept the item's range in the table
  // above, but here it must leave "alpha" selected.
  doc->SetHoverHighlight(*Ranges({TextRange(1, 0, 1, 5)}), false);
  doc->EndHoverHighlight(1);
  EXPECT_EQ(doc->HoverState, 0);
  EXPECT_TRUE(SameRange(*doc->Selection->Ranges(0), TextRange(0, 0, 0, 5)));
}

TEST_F(Highlights, AnItemThatWantsMarksShowsThemWhileItIsHighlighted) {
  auto doc = HighlightDoc({{"", R"("alpha beta")"}, {"", R"("gamma")"}});
  Open(*doc);
  doc->SetHoverHighlight(*Ranges({TextRange(1, 0, 1, 5)}), true);
  Step();
  EXPECT_EQ(LastExecutedCommand(), 6000);
  EXPECT_TRUE(ViewOptions.Flags & 0x40);
  // Mode 1 keeps the item selected, yet the marks still go off. The two commands counted cover
  // both showing and hiding them.
  doc->EndHoverHighlight(1);
  EXPECT_FALSE(ViewOptions.Flags & 0x40);
  EXPECT_EQ(ExecutedCommandCount(), 2);
}

TEST_F(Highlights, ABookmarkInsideAFoldedHeadingHighlightsTheHeadingsLine) {
  auto doc = HighlightDoc({{"OutlineLevel=0 Collapsed=1", R"("Heading")"},
                           {"", R"("hidden text")"},
                           {"", R"("more hidden")"},
                           {"OutlineLevel=0", R"("Next")"}});
  ASSERT_NE(doc->FoldList(), nullptr);
  // Both ends lie in paragraphs hidden under the collapsed heading. The range is mapped as soon as
  // the hover is set, with no step needed: "Heading" fills positions 0 to 6, so 7 to 8 is its
  // paragraph mark.
  doc->SetHoverHighlight(*Ranges({TextRange(1, 2, 2, 4)}), false);
  ASSERT_EQ(doc->HoverRanges->Count(), 1);
  EXPECT_TRUE(SameRange(*doc->HoverRanges->Ranges(0), TextRange(0, 7, 0, 8)));
}

// ----- Match -------------------------------------------------------------------------------------

TEST_F(Highlights, OnlyAShortWordBoundedSingleRangeArmsTheMatchSearch) {
  // The space before "end" gives both long runs a word boundary, so only their length decides:
  // 1024 positions are accepted and 1025 are not.
  const std::string a1024(1024, 'a'), b1025(1025, 'b');
  auto doc = HighlightDoc({{"", "\"" + a1024 + " end\""},
                           {"", "\"" + b1025 + " end\""},
                           {"", R"("x -- y cat concat")"},
                           {"", R"("cat")"}});
  struct TCase {
    const char* Name;
    TTextRange Range;
    bool Armed;
  } cases[] = {
      {"1024 positions", TextRange(0, 0, 0, 1024), true},
      {"1025 positions", TextRange(1, 0, 1, 1025), false},
      {"two hyphens", TextRange(2, 2, 2, 4), false},
      {"a whole word", TextRange(2, 7, 2, 10), true},
      {"inside a word", TextRange(2, 14, 2, 17), false},
      {"across paragraphs", TextRange(2, 14, 3, 3), false},
  };
  for (const TCase& c : cases) {
    doc->SelectRangeRec(c.Range, 0);
    doc->StartMatchHighlight();
    // An armed search has a state of 0 or more; -1 means none is armed, and the later tests see -2
    // once a search has finished.
    EXPECT_EQ(doc->MatchState >= 0, c.Armed) << c.Name;
  }
  // Switched off in the settings, or with the spotlight on, nothing is armed.
  doc->SelectRangeRec(TextRange(2, 7, 2, 10), 0);
  // The same range was armed in the table, so each refusal comes from the one switch under test.
  // The flag is cleared before the spotlight is set, or it would hide what the spotlight does.
  EditOptions.Flags |= 0x10000;
  doc->StartMatchHighlight();
  EXPECT_EQ(doc->MatchState, -1);
  EditOptions.Flags &= ~0x10000u;
  doc->Spotlight = 1;
  doc->StartMatchHighlight();
  EXPECT_EQ(doc->MatchState, -1);
  doc->Spotlight = 0;
}

namespace {
// A clock that moves 30 ms every time it is read: the search's slices end by themselves.
uint64_t fastTicks = 1000;
uint64_t FastClock() { return fastTicks += 30; }
}  // namespace

TEST_F(Highlights, TheSearchRunsInSlicesToTheScopesEndAndFindsWholeWordsCaseBlind) {
  std::vector<std::pair<std::string, std::string>> pars;
  // Each paragraph holds two whole-word matches, "Cat" at 4 and "CAT" at 29; "cats" and "concat"
  // must not count. Twelve paragraphs give the 24 matches expected below.
  for (int i = 0; i < 12; ++i) pars.push_back({"", R"("The Cat sat on cats, concat, CAT.")"});
  auto doc = HighlightDoc(pars);
  Open(*doc);
  doc->SelectRangeRec(TextRange(0, 4, 0, 7), 0);
  doc->StartMatchHighlight();
  ASSERT_EQ(doc->MatchState, 0);
  EXPECT_EQ(doc->MatchText, u"Cat");
  SetTickSource(FastClock);
  int slices = 0;
  while (doc->MatchState >= 0 && slices < 100) {
    // The extra jump lets the wait between slices run out. Only passes that report work are
    // counted as slices.
    fastTicks += 200;
    if (RunHighlightIdleSteps()) ++slices;
  }
  // The tick source is global and a failed ASSERT leaves the test at once, so it is reset before
  // the checks.
  SetTickSource(nullptr);
  EXPECT_GT(slices, 1);
  EXPECT_EQ(doc->MatchState, -2);
  ASSERT_EQ(doc->MatchCount(), 24);
  // The matches are in document order and include the selected word itself as number 0, so number
  // 1 is "CAT" in the same paragraph.
  EXPECT_TRUE(SameRange(*doc->MatchRanges->Ranges(1), TextRange(0, 29, 0, 32)));
  // Layer 2 shows the occurrences in the selection's place while it is entered.
  TCompoundFragment* user = doc->Selection;
  // Entering the layer swaps the document's Selection pointer, so each successful enter needs a
  // leave to bring the user's selection back.
  ASSERT_TRUE(doc->EnterSelectionLayer(2));
  EXPECT_EQ(doc->Selection, doc->MatchRanges.get());
  doc->LeaveSelectionLayer();
  EXPECT_EQ(doc->Selection, user);
  // The matches become the user's own selection and the search is dropped, so the state is -1 and
  // layer 2 can no longer be entered.
  doc->SelectAllMatches();
  EXPECT_EQ(doc->Selection->Count(), 24);
  EXPECT_EQ(doc->MatchState, -1);
  EXPECT_FALSE(doc->EnterSelectionLayer(2));
}

TEST_F(Highlights, ASingleOccurrenceHighlightsNothingAndAnEditMakesTheSearchIdle) {
  auto doc = HighlightDoc({{"", R"("one unique word")"}, {"", R"("two")"}});
  Open(*doc);
  doc->SelectRangeRec(TextRange(0, 4, 0, 10), 0);
  doc->StartMatchHighlight();
  driver.AdvanceClock(101);
  RunHighlightIdleSteps();
  EXPECT_EQ(doc->MatchState, -2);
  // The one match is the selected word itself. With nothing else to point out, layer 2 refuses to
  // open although the search has finished.
  EXPECT_EQ(doc->MatchCount(), 1);
  EXPECT_FALSE(doc->EnterSelectionLayer(2));
  // Selecting all of a finished search that an edit made idle selects nothing stale.
  doc->FinishMatchHighlight();
  doc->SelectAllMatches();
  EXPECT_TRUE(SameRange(*doc->Selection->Ranges(0), TextRange(0, 4, 0, 10)));
}

TEST_F(Highlights, ApostrophesAreLettersForTheMatchSearch) {
  auto doc = HighlightDoc({{"", R"("don't say don't or don now")"}});
  Open(*doc);
  // "don" inside "don't" is no whole word.
  doc->SelectRangeRec(TextRange(0, 0, 0, 3), 0);
  doc->StartMatchHighlight();
  EXPECT_EQ(doc->MatchState, -1);
  // "don't" finds "don't" and not "don".
  doc->SelectRangeRec(TextRange(0, 0, 0, 5), 0);
  doc->StartMatchHighlight();
  ASSERT_EQ(doc->MatchState, 0);
  driver.AdvanceClock(101);
  // The limit of twenty passes makes a search that does not finish fail the next check instead of
  // looping forever.
  for (int i = 0; i < 20 && doc->MatchState >= 0; ++i) {
    driver.AdvanceClock(101);
    RunHighlightIdleSteps();
  }
  EXPECT_EQ(doc->MatchState, -2);
  ASSERT_EQ(doc->MatchCount(), 2);
  // The first match is the selection at 0 to 5 and the second starts at 10; the bare "don" at 19
  // is not counted.
  EXPECT_TRUE(SameRange(*doc->MatchRanges->Ranges(1), TextRange(0, 10, 0, 15)));
}

// ----- Spotlight ---------------------------------------------------------------------------------

TEST_F(Highlights, TheSpotlightRangeCoversLinesParagraphsOrWholeTableRows) {
  // Paragraph 0 is "before", 1 to 3 form the first row with its row mark, 4 to 6 the second, and 7
  // is "after".
  auto doc = HighlightDoc({{"", R"("before")"},
                           {"", R"("a1"{cell})"},
                           {"", R"("b1"{cell})"},
                           {"", "{row}"},
                           {"", R"("a2"{cell})"},
                           {"", R"("b2"{cell})"},
                           {"", "{row}"},
                           {"", R"("after")"}});
  const int32_t spotlight = ViewOptions.Spotlight;
  TTextRange out;
  // A selection from the first row's second cell into the second row: both whole rows.
  doc->SelectRangeRec(TextRange(2, 1, 4, 1), 0);
  doc->GetSpotlightRange(out);
  TTextRange row1, row2;
  // Any paragraph of a row identifies it: 1 and 4 are the first cells of the two rows. The
  // spotlight must run from the first row's start to the second row's end.
  doc->GetRowRange(1, row1);
  doc->GetRowRange(4, row2);
  EXPECT_EQ(out.Start.Pos, row1.Start.Pos);
  EXPECT_EQ(out.End.Pos, row2.End.Pos);
  // Within one cell the selection is kept.
  doc->SelectRangeRec(TextRange(1, 0, 1, 1), 0);
  doc->GetSpotlightRange(out);
  EXPECT_TRUE(SameRange(out, TextRange(1, 0, 1, 1)));
  // Without a selection: the caret's line, or its whole paragraph with bit 0x20.
  doc->DropSelection(0);
  doc->SetCaret(7, 2, 0, 0);
  // Only bit 0x20 changes; the other bits keep their saved values, and the whole setting is put
  // back at the end because it is global.
  ViewOptions.Spotlight = spotlight & ~0x20;
  doc->GetSpotlightRange(out);
  TLine* line = doc->Par(7)->GetLine(0);
  EXPECT_TRUE(SameRange(out, TextRange(7, line->PosStart, 7, line->PosStart + line->PosCount)));
  ViewOptions.Spotlight = spotlight | 0x20;
  doc->GetSpotlightRange(out);
  EXPECT_TRUE(SameRange(out, TextRange(7, 0, 7, doc->ParLength(7))));
  ViewOptions.Spotlight = spotlight;
}

TEST_F(Highlights, TheFramedStepsWidenTheSelectionRectanglesOfLayerZero) {
  auto doc = HighlightDoc({{"", R"("alpha")"}});
  // The bitmap is shared, so its size, origin and clip are set here and not taken from whatever
  // used it last.
  TServiceBitmap& sb = *SharedServiceBitmap();
  sb.FitWindow(100, 100);
  sb.SetOrigin(0, 0);
  sb.ResetClip();
  const int32_t w = ScreenSize(ssHighlightFrame);
  for (uint8_t state : {2, 3, 4, 5}) {
    doc->HoverState = state;
    ASSERT_TRUE(doc->EnterSelectionLayer(0));
    doc->AddSelectionRect(TRect{10, 10, 20, 20});
    doc->LeaveSelectionLayer();
    // The frame grows in states 3 and 5 only, by the same width on all four sides. With a width of
    // 2, the rectangle 10 to 20 would become 8 to 22.
    const int32_t grow = state == 3 || state == 5 ? w : 0;
    EXPECT_EQ(doc->SelectionRegion[0].Bounds(), (TRect{10 - grow, 10 - grow, 20 + grow, 20 + grow})) << int(state);
    // Without the clear, state 4 would still report the wider bounds left by state 3.
    doc->SelectionRegion[0].Clear();
  }
  doc->HoverState = 0;
}
