// The Control Board and its Selection panel on the headless host: the tab rows and the places of
// the board's parts, the width it keeps, which panel selections refresh, and the Selection panel's
// rows for plain, several-range and locked selections.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/CommandBar.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "panels/ControlBoard.h"
#include "panels/PanelHooks.h"
#include "panels/SelPanel.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScopedMetrics.h"

namespace {

TEST(ControlBoardTabs, RowsAreEvenAndFitTheBoard) {
  struct Case {
    int count;
    int32_t width;
    TTabRows want;
  } cases[] = {
      // Button 30 and spacing 2: seven buttons fit 226 pixels.
      {3, 226, {3, 1, 98}},
      {7, 226, {7, 1, 226}},
      {11, 226, {6, 2, 194}},
      // Narrower than seven buttons: more rows, as even as possible.
      {11, 130, {4, 3, 130}},
      {7, 100, {3, 3, 98}},
      {11, 20, {1, 11, 34}},
  };
  for (const Case& c : cases) {
    const TTabRows r = ComputeTabRows(c.count, c.width, 30, 2);
    EXPECT_EQ(r.PerRow, c.want.PerRow) << c.count << " in " << c.width;
    EXPECT_EQ(r.Rows, c.want.Rows) << c.count << " in " << c.width;
    EXPECT_EQ(r.BarWidth, c.want.BarWidth) << c.count << " in " << c.width;
  }
}

TEST(PanelItemText, TheTypedPrefixShowsInverted) {
  THeadlessDriver driver;
  struct Case {
    const char* typed;
    bool inverted;
  } cases[] = {{"", false}, {"bo", true}, {"BOOK", true}, {"xy", false}, {"Bookmarks!", false}};
  for (const Case& c : cases) {
    TBitmap b(200, 20, pf24bit);
    b.Canvas().FillRectColor({0, 0, 200, 20}, 0xFFFFFF);
    b.Canvas().FontColor = 0x000000;
    const WideString text = u"Bookmarks", typed = Utf8ToWide(c.typed);
    DrawPanelItemText(b.Canvas(), {10, 0, 190, 20}, text, typed);
    // Inverted: the white around the letters of the prefix turns black, from 2 pixels inside the
    // item, and the text after it keeps its white.
    const int32_t prefix = typed.empty() ? 0 : b.Canvas().TextWidth(text.substr(0, std::min(typed.size(), text.size())));
    int dark = 0;
    for (int32_t x = 12; x < 12 + std::max(prefix, 8); ++x) dark += (b.Canvas().GetPixel(x, 17) & 0xFF) < 64;
    EXPECT_EQ(dark > 4, c.inverted) << c.typed;
    EXPECT_EQ(b.Canvas().GetPixel(11, 17) & 0xFFFFFF, 0xFFFFFFu) << c.typed;
    EXPECT_EQ(b.Canvas().GetPixel(185, 17) & 0xFFFFFF, 0xFFFFFFu) << c.typed;
  }
}

class ControlBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ViewOptions;
    metrics.SetResolution(96);
    metrics.SetScreen(1600, 900);
    ViewOptions.ControlBoard[0] = 1;
    ViewOptions.ControlBoard[1] = 0;
    ViewOptions.DisCBTabs = ViewOptions.CBTabs2 = ViewOptions.CBTab = 0;
    ViewOptions.CB_cx = 0;
    BoardHost().Board = [this](int i) { return boards[i]; };
    form.SetBounds(0, 0, 900, 700);
    form.Show();
  }
  void TearDown() override {
    if (pushed_) PopActiveDocument();
    for (TControlBoard*& b : boards) {
      delete b;
      b = nullptr;
    }
    BoardHost() = TBoardHost{};
    FindPanelState() = TFindPanelState{};
    MouseToolMode() = 0;
    ViewOptions = saved_;
  }
  TControlBoard* Make(int index, int32_t width, int32_t height = 600) {
    boards[index] = new TControlBoard(&form, index);
    boards[index]->SetParent(&form);
    boards[index]->SetBounds(0, 0, width, height);
    boards[index]->Show();
    driver.Pump();
    return boards[index];
  }
  static std::vector<TCommandBarButton*> Tabs(TControlBoard& b) {
    std::vector<TCommandBarButton*> out;
    for (TWindow* w : b.TabBar->Children())
      if (auto* button = dynamic_cast<TCommandBarButton*>(w)) out.push_back(button);
    return out;
  }
  THeadlessDriver driver;
  TForm form{nullptr};
  TScopedMetrics metrics;
  TControlBoard* boards[2] = {nullptr, nullptr};
  void Use(TDoc* d) {
    PushActiveDocument(d);
    pushed_ = true;
  }

 private:
  bool pushed_ = false;
  TViewOptions saved_;
};

TEST_F(ControlBoardTest, LayoutOfTheBoardsParts) {
  const int32_t E = ToolbarMetrics().ButtonExtent, M = ToolbarMetrics().Margin;
  ASSERT_EQ(ControlBoardMinWidth(), 7 * (E + M) + M);
  ViewOptions.DisCBTabs = 0x3;  // nine tabs
  NormalizeControlBoardPanels();
  TControlBoard& b = *Make(0, ControlBoardMinWidth());
  const int32_t w = b.Width();

  // Header buttons from the right: close, help, settings, 4 pixels apart and from the edges.
  EXPECT_EQ(b.CloseButton->BoundsRect(), (TRect{w - E - 4, 4, w - 4, 4 + E}));
  EXPECT_EQ(b.HelpButton->Left(), b.CloseButton->Left() - E - 4);
  EXPECT_EQ(b.SettingsButton->Left(), b.HelpButton->Left() - E - 4);
  EXPECT_EQ(b.CloseButton->Command(), 6501);

  // Nine tabs in two rows of five and four, each row centred in the bar.
  const std::vector<TCommandBarButton*> tabs = Tabs(b);
  ASSERT_EQ(tabs.size(), 9u);
  EXPECT_EQ(tabs[0]->Command(), kFirstPanelCommand + 2);
  EXPECT_EQ(tabs[0]->Top(), tabs[4]->Top());
  EXPECT_GT(tabs[5]->Top(), tabs[4]->Top());
  for (const auto& [first, last] : {std::pair{0, 4}, std::pair{5, 8}}) {
    const int32_t left = tabs[first]->Left(), right = tabs[last]->BoundsRect().right;
    EXPECT_LE(std::abs(left - (b.TabBar->Width() - right)), 1) << "row from " << first;
  }
  EXPECT_EQ(b.TabBar->Top(), b.CloseButton->BoundsRect().bottom + TControlBoard::Margin());
  EXPECT_EQ(b.TabBar->Left(), 0);

  // Containers under the line below the tabs; room for the bottom bar only where a panel has
  // commands (Find/Replace has none).
  const int32_t top = b.Lines[1]->BoundsRect().bottom + TControlBoard::Margin();
  EXPECT_EQ(b.Lines[1]->Top(), b.TabBar->BoundsRect().bottom);
  EXPECT_EQ(b.Containers[7]->BoundsRect(),
            (TRect{5, top, w - 5, b.Height() - (E + 2 * M + 2)}));
  EXPECT_EQ(b.Containers[kFindPanel]->BoundsRect(), (TRect{5, top, w - 5, b.Height()}));

  // The current panel (Headings is off: the highest enabled one) shows with its bar.
  EXPECT_EQ(b.CurrentPanel(), 10);
  EXPECT_EQ(b.ShownPanel(), 10);
  EXPECT_TRUE(b.BottomBar->Visible());
  b.SelectPanel(kFindPanel);
  EXPECT_EQ(b.ShownPanel(), kFindPanel);
  EXPECT_TRUE(FindPanelState().Shown);
  EXPECT_FALSE(b.BottomBar->Visible());
  EXPECT_FALSE(b.Lines[2]->Visible());
  b.SelectPanel(kSelectionPanel);
  EXPECT_FALSE(FindPanelState().Shown);

  // On the right the tab bar leaves the spacing at its left.
  ViewOptions.ControlBoard[1] = 1;
  b.UpdateLayout();
  EXPECT_EQ(b.TabBar->Left(), M);
}

TEST_F(ControlBoardTest, TheBoardKeepsItsWidthWithinHalfTheMonitor) {
  TControlBoard& b = *Make(0, ControlBoardMinWidth() + 40);
  // A width the window gives keeps the stored one; the user's sizing stores its own.
  EXPECT_EQ(ViewOptions.CB_cx, 0);
  b.SizeByUser(ControlBoardMinWidth() + 70);
  EXPECT_EQ(b.Width(), ControlBoardMinWidth() + 70);
  EXPECT_EQ(ViewOptions.CB_cx & 0xFFFF, 70);
  EXPECT_EQ(ControlBoardWidth(0), ControlBoardMinWidth() + 70);
  b.SetBounds(0, 0, ControlBoardMinWidth() + 10, 600);
  EXPECT_EQ(ViewOptions.CB_cx & 0xFFFF, 70);
  // The second board's word is its own.
  ViewOptions.CB_cx |= 25 << 16;
  EXPECT_EQ(ControlBoardWidth(1), ControlBoardMinWidth() + 25);
  // A stored width beyond half the monitor gives half the monitor; narrower than the minimum
  // stores no extra width.
  ViewOptions.CB_cx = 5000;
  EXPECT_EQ(ControlBoardWidth(0), 800);
  b.SetBounds(0, 0, 800, 600);
  EXPECT_EQ(ViewOptions.CB_cx, 800 - ControlBoardMinWidth());
  b.SizeByUser(100);
  EXPECT_EQ(ViewOptions.CB_cx, 0);
}

TEST_F(ControlBoardTest, SelectingRefreshesOnlyForANewEnabledPanel) {
  auto doc = BuildPars({R"("text")"}, true);
  Use(doc.get());
  ViewOptions.DisCBTabs = 1u << 3;
  TControlBoard& b = *Make(0, ControlBoardMinWidth());
  b.SelectPanel(9);
  ASSERT_EQ(b.ShownPanel(), 9);
  const int32_t before = b.Refreshes;
  b.SelectPanel(9);  // shown already
  b.SelectPanel(3);  // disabled
  b.SelectPanel(42);
  EXPECT_EQ(b.Refreshes, before);
  EXPECT_EQ(b.CurrentPanel(), 9);

  // Leaving the Format Palette while picking a format from the document ends the picking.
  ResetExecutedCommands();
  MouseToolMode() = 6;
  b.SelectPanel(kSelectionPanel);
  EXPECT_EQ(b.Refreshes, before + 1);
  EXPECT_EQ(LastExecutedCommand(), 700);
  EXPECT_EQ(b.CurrentPanel(), kSelectionPanel);
  // Going to the Format Palette keeps the picking.
  ResetExecutedCommands();
  MouseToolMode() = 6;
  b.SelectPanel(9);
  EXPECT_EQ(ExecutedCommandCount(), 0);
}

TEST_F(ControlBoardTest, AnEditRefreshesTheBoardASecondLater) {
  InstallPanelHooks();
  auto doc = BuildPars({R"("text")"}, true);
  Use(doc.get());
  TControlBoard& b = *Make(0, ControlBoardMinWidth());
  int32_t refreshes = b.Refreshes;
  // Nothing changed: no refresh.
  RefreshBoardsIfDue(GetTickCount() + 5000);
  EXPECT_EQ(b.Refreshes, refreshes);
  // An operation in the active document marks the change; the refresh comes 1000 ms later, once.
  const uint32_t before = GetTickCount();
  doc->SelectRange(0, 0, 0, 4, 0);
  ExecuteCommand(3220);  // delete the selection
  ASSERT_EQ(doc->ParLength(0), 1);
  RefreshBoardsIfDue(before);
  EXPECT_EQ(b.Refreshes, refreshes);
  RefreshBoardsIfDue(GetTickCount() + 1000);
  EXPECT_EQ(b.Refreshes, refreshes + 1);
  RefreshBoardsIfDue(GetTickCount() + 3000);
  EXPECT_EQ(b.Refreshes, refreshes + 1);
}

TEST_F(ControlBoardTest, TheSecondBoardsMenuCarriesItsOwnPanelItems) {
  ViewOptions.ControlBoard[1] = 2;
  ViewOptions.CBTabs2 = 0x600;
  ViewOptions.CBTab = 9u << 16;
  Make(0, ControlBoardMinWidth());
  TControlBoard& second = *Make(1, ControlBoardMinWidth());
  EXPECT_NE(FindMenuItemByCommand(boards[0]->Menu, 6420), nullptr);
  EXPECT_EQ(FindMenuItemByCommand(boards[0]->Menu, 6450), nullptr);
  EXPECT_NE(FindMenuItemByCommand(second.Menu, 6460), nullptr);
  EXPECT_EQ(FindMenuItemByCommand(second.Menu, 6430), nullptr);
  for (int id : {6505, 6511, 6510}) EXPECT_NE(FindMenuItemByCommand(second.Menu, id), nullptr) << id;
  // Each board shows the tabs of its own panels; the second stands on the right.
  EXPECT_EQ(Tabs(second).size(), 2u);
  EXPECT_EQ(Tabs(*boards[0]).size(), 9u);
  EXPECT_EQ(second.CloseButton->Command(), 6502);
  EXPECT_EQ(second.ShownPanel(), 9);
  EXPECT_EQ(SecondControlBoard(), &second);
  EXPECT_EQ(BoardOfPanel(10), &second);
  EXPECT_EQ(BoardOfPanel(8), boards[0]);
  // The items show their commands' states and run them.
  TMenuItem* position = second.Menu->Items()->Items(0);
  second.Menu->OnInitPopup(second.Menu, position);
  EXPECT_TRUE(FindMenuItemByCommand(second.Menu, 6507)->Checked);
  EXPECT_FALSE(FindMenuItemByCommand(second.Menu, 6505)->Checked);
  EXPECT_TRUE(FindMenuItemByCommand(second.Menu, 6511)->Enabled);
  ResetExecutedCommands();
  FindMenuItemByCommand(second.Menu, 6511)->Click();
  EXPECT_EQ(LastExecutedCommand(), 6511);
  EXPECT_EQ(ViewOptions.CBTabs2, 0x1FFu);
  EXPECT_EQ(ViewOptions.CBTab, 9u);
}

// ---------------------------------------------------------------------------------------------

class SelectionPanelTest : public ControlBoardTest {
 protected:
  TSelPanel* Open(std::unique_ptr<TDoc> d) {
    doc = std::move(d);
    Use(doc.get());
    ViewOptions.CBTab = kSelectionPanel;
    Make(0, ControlBoardMinWidth());
    TSelPanel* p = SelectionPanel();
    EXPECT_NE(p, nullptr);
    return p;
  }
  void Refresh() { boards[0]->RefreshCurrentPanel(); }
  std::unique_ptr<TDoc> doc;
};

TEST_F(SelectionPanelTest, RowsFollowTheSelection) {
  std::string longPar(130, 'x');
  TSelPanel* p = Open(BuildPars({R"("alpha beta gamma")", R"("delta")", ("\"" + longPar + "\"").c_str()}, true));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->Parent(), boards[0]->Containers[kSelectionPanel]);
  EXPECT_TRUE(p->Hosted);

  // A caret alone: the grey label and no list.
  EXPECT_TRUE(p->NoFragments);
  EXPECT_EQ(WideToUtf8(p->Label->Caption()), "<No selected fragments>");
  EXPECT_FALSE(p->Label->FontBold);
  EXPECT_FALSE(p->List->Visible());

  // Three ranges: a word, a range over two paragraphs (its first paragraph's part) and a long one
  // (100 positions).
  doc->SelectRange(0, 6, 0, 10, 0);
  doc->Selection->AddRangeRec(TextRange(0, 11, 1, 3));
  doc->Selection->AddRangeRec(TextRange(2, 0, 2, 130));
  Refresh();
  EXPECT_EQ(WideToUtf8(p->Label->Caption()), "Selected fragments (3):");
  EXPECT_TRUE(p->Label->FontBold);
  EXPECT_TRUE(p->List->Visible());
  EXPECT_FALSE(p->List->MultiSelect);
  ASSERT_EQ(p->Rows.size(), 3u);
  EXPECT_EQ(WideToUtf8(p->Rows[0]), "beta");
  EXPECT_EQ(WideToUtf8(p->Rows[1]), "gamma");
  EXPECT_EQ(WideToUtf8(p->Rows[2]), longPar.substr(0, 100));
  EXPECT_EQ(p->List->Items.size(), 3u);

  // A double click on the second row selects that fragment alone.
  p->SelectFragment(1);
  ASSERT_EQ(doc->Selection->Count(), 1);
  EXPECT_EQ(doc->Selection->Ranges(0)->Start.Pos, TextPos(0, 11));
  EXPECT_EQ(doc->Selection->Ranges(0)->End.Pos, TextPos(1, 3));
  Refresh();
  EXPECT_EQ(WideToUtf8(p->Label->Caption()), "Selected fragments (1):");
}

TEST_F(SelectionPanelTest, ADoubleClickWhileARowIsHoveredKeepsTheChosenFragment) {
  TSelPanel* p = Open(BuildPars({R"("alpha beta gamma")"}, true));
  ASSERT_NE(p, nullptr);
  ViewOptions.Flags |= 0x200;  // hover previews
  // A preview that is only due, and one already shown: the double click on row 2 leaves that
  // fragment selected once the preview's time is up and it ends, as typing ends it.
  for (int steps : {0, 1}) {
    SCOPED_TRACE(steps);
    doc->SelectRange(0, 0, 0, 5, 0);
    doc->Selection->AddRangeRec(TextRange(0, 11, 0, 16));
    Refresh();
    ASSERT_EQ(p->Rows.size(), 2u);
    p->HoverRow(0);
    ASSERT_NE(doc->HoverState, 0);
    for (int i = 0; i < steps; ++i) doc->AdvanceHoverHighlight();
    p->SelectFragment(1);
    doc->AdvanceHoverHighlight();
    doc->EndHoverHighlight(0);
    ASSERT_EQ(doc->Selection->Count(), 1);
    EXPECT_EQ(doc->Selection->Ranges(0)->Start.Pos, TextPos(0, 11));
    EXPECT_EQ(doc->HoverState, 0);
  }
}

TEST_F(SelectionPanelTest, LockedFragmentsAllowSeveralRows) {
  TSelPanel* p = Open(BuildPars({R"("one two three")"}, true));
  ASSERT_NE(p, nullptr);
  doc->SelectRange(0, 4, 0, 7, 0);
  ExecuteCommand(5350);  // lock the selection
  doc->SelectRange(0, 8, 0, 13, 0);
  ExecuteCommand(5351);  // include another part
  doc->UpdateFieldIndex();
  ASSERT_EQ(doc->LockedList ? doc->LockedList->Count : 0, 2);
  doc->SelectRange(0, 0, 0, 0, 0);
  Refresh();
  EXPECT_EQ(WideToUtf8(p->Label->Caption()), "Locked fragments (2):");
  EXPECT_TRUE(p->List->MultiSelect);
  ASSERT_EQ(p->Rows.size(), 2u);
  EXPECT_EQ(WideToUtf8(p->Rows[0]) + "|" + WideToUtf8(p->Rows[1]), "two|three");
  p->List->Marked = {true, true};
  EXPECT_EQ(p->HighlightedLockedFragments().size(), 2u);
  p->SelectFragment(1);
  ASSERT_TRUE(doc->HasSelection());
  EXPECT_EQ(doc->Selection->Ranges(0)->Start.Pos, TextPos(0, 8));
}

TEST_F(SelectionPanelTest, BoardsAndPanelMatchTheirGoldenPictures) {
  // Two boards: the first on the left with the Selection panel and two fragments, the second on
  // the right with the Format Palette and the clip library (no panel built there: an empty
  // container) and Find/Replace on the first.
  // The buttons' pictures, as the program loads them at its start.
  InitCommandBars();
  CreateToolbarManager();
  LoadToolbarImages(ToolbarManager()->ActiveSettings().CompactSpacing, ToolbarManager()->ActiveSettings().ButtonSize);
  struct TFreeBars {
    ~TFreeBars() { FreeToolbarManager(); }
  } freeBars;
  ViewOptions.ControlBoard[1] = 2;
  ViewOptions.CBTabs2 = 0x600;
  TSelPanel* p = Open(BuildPars({R"("alpha beta gamma")", R"("delta epsilon")"}, true));
  ASSERT_NE(p, nullptr);
  ViewOptions.CBTab |= 9u << 16;
  TControlBoard& second = *Make(1, ControlBoardMinWidth() + 20);
  second.SetBounds(500, 0, second.Width(), second.Height());
  doc->SelectRange(0, 6, 0, 10, 0);
  doc->Selection->AddRangeRec(TextRange(1, 0, 1, 13));
  Refresh();
  p->List->SetItemIndex(1);
  driver.Pump();
  TBitmap* window = form.Buffer();
  ASSERT_NE(window, nullptr);
  auto crop = [window](const TRect& r) {
    auto b = std::make_unique<TBitmap>();
    b->SetSize(r.Width(), r.Height());
    b->Canvas().CopyRect({0, 0, r.Width(), r.Height()}, window->Canvas(), r);
    return b;
  };
  TControlBoard& first = *boards[0];
  const TRect container = first.Containers[kSelectionPanel]->BoundsRect();
  EXPECT_TRUE(MatchesGoldenPicture(*crop(first.BoundsRect()), "panels/board-first.png"));
  EXPECT_TRUE(MatchesGoldenPicture(*crop(second.BoundsRect()), "panels/board-second.png"));
  EXPECT_TRUE(MatchesGoldenPicture(*crop(container), "panels/selection-panel.png"));
}

}  // namespace
