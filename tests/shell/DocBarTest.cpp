// The document bar: where its tabs go in every position (a table), the rows its inner edge sets,
// selecting documents with Ctrl and Shift, sorting by name in two collation orders, dragging a
// tab along the bar and off it, the file-type icons and the turned tabs.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/CommandBar.h"
#include "controls/ToolbarLayouts.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/DocBarOptions.h"
#include "foundation/InterfaceLink.h"
#include "foundation/UserActivity.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemMetrics.h"
#include "shell/DocBar.h"
#include "shell/DocBarDrop.h"
#include "shell/DocBarLayout.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"
#include "shell/CommandBarBand.h"
#include "shell/StandIns.h"
#include "shell/UIRefresh.h"
#include "tests/shell/MainWindowOnTheClock.h"
#include "tests/support/ScratchHome.h"

namespace {

// ---- Layout as a table

struct TLayoutCase {
  const char* Name;
  uint8_t Position;
  int32_t Rows, Width, Height, Count, Active;
  bool Vertical, Centred;
  // Expected: scrolling, columns, tab length, first visible, shown, the first shown tab's box.
  bool Scrolling;
  int32_t Columns, Length, First, Shown;
  TRect FirstTab;
};

TEST(DocBarLayout, PositionsRowsWidthsAndCounts) {
  // Edge 2, grip 4, tab height 26 (the metrics at 96 pixels per inch).
  const TLayoutCase cases[] = {
      // Three tabs on a wide top bar: 160 each from the left, no scrolling.
      {"top wide", 1, 1, 1000, 32, 3, 0, true, false, false, 3, 160, 0, 3, {0, 2, 160, 28}},
      // Centred: the two tabs in the middle of the width less the grip.
      {"top centred", 1, 1, 1000, 32, 2, 0, true, true, false, 2, 160, 0, 2, {338, 2, 498, 28}},
      // Twenty tabs on a narrow bar scroll with 80-pixel tabs (532 / 6 = 88 once shared out); the
      // active tab 12 stays visible: the shown six end with it.
      {"top scrolls", 1, 1, 600, 32, 20, 12, true, false, true, 6, 88, 7, 6, {34, 2, 122, 28}},
      // Crowded: 60-pixel tabs (132 / 2 = 66).
      {"top crowded", 1, 1, 200, 32, 20, 0, true, false, true, 2, 66, 0, 2, {34, 2, 100, 28}},
      // Two rows with three tabs: every tab fits one row, the row nearer the documents.
      {"bottom two rows", 2, 2, 1000, 58, 3, 0, true, false, false, 3, 160, 0, 3, {0, 30, 160, 56}},
      // Left, one per line: three lines fit in 100 pixels; six scroll with one shown.
      {"left lines", 3, 1, 120, 100, 3, 0, false, false, false, 1, 116, 0, 3, {0, 0, 116, 26}},
      {"left lines scroll", 3, 1, 120, 100, 6, 5, false, false, true, 1, 116, 5, 1, {0, 26, 116, 52}},
      // Left with vertical tabs: the top layout turned, 26 wide and 160 long.
      {"left vertical", 3, 1, 32, 600, 3, 0, true, false, false, 3, 160, 0, 3, {2, 0, 28, 160}},
      // Embedded: 120-pixel columns of the band's width share it equally.
      {"embedded", 0, 1, 500, 26, 6, 0, true, false, false, 4, 124, 0, 4, {2, 0, 126, 26}},
  };
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDocBarLayoutInput in;
    in.Position = c.Position;
    in.Rows = c.Rows;
    in.Width = c.Width;
    in.Height = c.Height;
    in.Count = c.Count;
    in.ActiveIndex = c.Active;
    in.KeepActiveVisible = true;
    in.Vertical = c.Vertical;
    in.Centred = c.Centred;
    const TDocBarLayoutResult r = LayoutDocBar(in);
    EXPECT_EQ(r.Scrolling, c.Scrolling);
    EXPECT_EQ(r.Columns, c.Columns);
    EXPECT_EQ(r.TabLength, c.Length);
    EXPECT_EQ(r.FirstVisible, c.First);
    EXPECT_EQ(r.Shown, c.Shown);
    const TRect t = r.Tabs[static_cast<size_t>(c.First)];
    EXPECT_EQ(t.left, c.FirstTab.left);
    EXPECT_EQ(t.top, c.FirstTab.top);
    EXPECT_EQ(t.right, c.FirstTab.right);
    EXPECT_EQ(t.bottom, c.FirstTab.bottom);
    if (c.Active >= 0 && c.Active < c.Count && c.Position != 0) {
      EXPECT_FALSE(r.Tabs[static_cast<size_t>(c.Active)].IsEmpty());
    }
    if (r.Scrolling) {
      EXPECT_EQ(r.BackEnabled, r.FirstVisible > 0);
      EXPECT_EQ(r.ForwardEnabled, r.FirstVisible + r.Shown < c.Count);
    }
  }
}

TEST(DocBarLayout, StoredValuesOutOfRange) {
  const uint8_t saved[3] = {ViewOptions.DocBar[0], ViewOptions.DocBar[1], ViewOptions.DocBar[2]};
  ViewOptions.DocBar[1] = 7;
  ViewOptions.DocBar[2] = 0;
  EXPECT_EQ(GetDocBarPosition(), dbpBottom);
  EXPECT_EQ(DocBarRows(), 1);
  ViewOptions.DocBar[2] = 9;
  EXPECT_EQ(DocBarRows(), 5);
  std::copy(std::begin(saved), std::end(saved), ViewOptions.DocBar);
}

// ---- The bar in the main window

class DocBar : public MainWindowOnTheClock {
 protected:
  TDocBar* Bar() { return Main()->DocBar(); }

  void BeforeMainWindow() override {
    ResetUserActivity();
    ViewOptions.Flags &= ~(kDocBarHideForOne | kDocBarSorted | kDocBarExtensions | kDocBarHorizontal);
    ViewOptions.DocBar[0] = 1;
    ViewOptions.DocBar[1] = dbpTop;
    ViewOptions.DocBar[2] = 1;
  }
  void TearDown() override {
    SetSelectedDocuments({});
    MainWindowOnTheClock::TearDown();
    unsetenv("LC_ALL");
  }
  TDoc* Open(const std::string& name) {
    const std::string path = Put(name, "{\\rtf1 " + name + "\\par}");
    GetDocDispatcher().OpenPath(Utf8ToWide(path));
    return FindDocByPath(Utf8ToWide(path));
  }
  void Refresh() {
    UpdateUI();
    driver->Pump();
  }
  std::vector<std::string> TabNames() {
    std::vector<std::string> out;
    for (TDocBarButton* b : Bar()->Buttons) out.push_back(WideToUtf8(b->TabCaption));
    return out;
  }
  std::vector<std::string> ListNames() {
    std::vector<std::string> out;
    for (TDoc* d : OpenDocumentList()) {
      const std::string path = WideToUtf8(d->FileName);
      out.push_back(path.substr(path.rfind('/') + 1));
    }
    return out;
  }
  void ClickTab(size_t i, uint16_t modifier = 0) {
    if (modifier) driver->KeyDown(modifier);
    driver->Click(Bar()->Buttons[i]);
    driver->Pump();
    if (modifier) driver->KeyUp(modifier);
    driver->Pump();
  }
  // A press on a tab, moves through the points (bar coordinates) and the release at the last one.
  void DragTab(size_t i, const std::vector<TPoint>& points) {
    TDocBarButton* tab = Bar()->Buttons[i];
    const int x = tab->Width() / 2, y = tab->Height() / 2;
    driver->MouseMove(tab, x, y);
    driver->MouseDown(tab, x, y);
    driver->Pump();
    for (const TPoint& p : points) {
      driver->MouseMove(Bar(), p.x, p.y);
      driver->Pump();
    }
    driver->MouseUp(Bar(), points.back().x, points.back().y);
    driver->Pump();
  }
};

TEST_F(DocBar, TabsFollowTheDocumentsAndClicksActivate) {
  TDoc* a = Open("alpha.rtf");
  TDoc* b = Open("beta.rtf");
  TDoc* c = Open("gamma.rtf");
  Refresh();
  ASSERT_TRUE(Bar()->Visible());
  EXPECT_EQ(TabNames(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(Bar()->Buttons[2]->State(), 1);  // the last opened is active
  ClickTab(0);
  EXPECT_EQ(GetActiveDoc(), a);
  Refresh();
  EXPECT_EQ(Bar()->Buttons[0]->State(), 1);
  EXPECT_EQ(Bar()->Buttons[2]->State(), 0);
  // A closed document's tab goes; extensions show when asked.
  GetDocDispatcher().CloseDoc(b, true);
  ViewOptions.Flags |= kDocBarExtensions;
  Refresh();
  EXPECT_EQ(TabNames(), (std::vector<std::string>{"alpha.rtf", "gamma.rtf"}));
  EXPECT_EQ(Bar()->Buttons[1]->Doc, c);
  // The close button on the tab under the mouse closes its document.
  driver->MouseMove(Bar()->Buttons[1], 5, 5);
  driver->Pump();
  ASSERT_TRUE(Bar()->CloseButton->Visible());
  driver->Click(Bar()->CloseButton);
  driver->Pump();
  EXPECT_FALSE(IsDocumentOpen(c));
}

TEST_F(DocBar, MenuCommandsMoveAndShapeTheBar) {
  Open("a.rtf");
  Open("b.rtf");
  Refresh();
  TDocBar* bar = Bar();
  const int32_t depth = bar->Metrics.Edge + bar->Metrics.TabHeight + bar->Metrics.Grip;
  ExecuteCommand(6122);
  Refresh();
  EXPECT_EQ(GetCommandState(6122), 1);
  EXPECT_EQ(bar->Top() + bar->Height(), Main()->ClientRect().bottom - Main()->Layout().Status.Height());
  // At the left the tabs stand turned (vertical tabs are the default) and the bar is one row wide.
  ExecuteCommand(6123);
  Refresh();
  EXPECT_EQ(GetCommandState(6133), 1);
  EXPECT_EQ(bar->Width(), depth);
  EXPECT_TRUE(bar->Placed.Rotated);
  EXPECT_GT(bar->Buttons[0]->Height(), bar->Buttons[0]->Width());
  // Horizontal tabs: one per line at the side width.
  ExecuteCommand(6133);
  Refresh();
  EXPECT_EQ(GetCommandState(6133), 0);
  EXPECT_TRUE(bar->Placed.OnePerLine);
  EXPECT_EQ(bar->Width(), CurrentBarSettings().DocBarWidth);
  // Sorting and extensions switch on and off; 6100 hides the bar.
  ExecuteCommand(6132);
  ExecuteCommand(6131);
  EXPECT_EQ(GetCommandState(6132), 1);
  EXPECT_EQ(GetCommandState(6131), 1);
  Refresh();
  EXPECT_EQ(TabNames(), (std::vector<std::string>{"a.rtf", "b.rtf"}));
  ExecuteCommand(6100);
  Refresh();
  EXPECT_FALSE(bar->Visible());
}

TEST_F(DocBar, HiddenForOneDocumentWhenTheOptionIsOn) {
  ViewOptions.Flags |= kDocBarHideForOne;
  Open("a.rtf");
  Refresh();
  EXPECT_FALSE(Bar()->Visible());
  Open("b.rtf");
  Refresh();
  EXPECT_TRUE(Bar()->Visible());
}

TEST_F(DocBar, TheIdleStepHidesAStaleCloseButton) {
  Open("a.rtf");
  Open("b.rtf");
  Refresh();
  TDocBar* bar = Bar();
  // The pointer over the first tab; the close button left on the second, as when the mouse left
  // without the tab hearing of it.
  driver->MouseMove(bar->Buttons[0], 5, 5);
  driver->Pump();
  bar->ShowCloseButton(bar->Buttons[1]);
  ASSERT_TRUE(bar->CloseButton->Visible());
  ASSERT_TRUE(IdleWork().DocBarIdleStep);
  IdleWork().DocBarIdleStep();
  EXPECT_FALSE(bar->CloseButton->Visible());
  EXPECT_EQ(bar->HoverTab, nullptr);
  // Over its own tab it stays.
  bar->ShowCloseButton(bar->Buttons[0]);
  IdleWork().DocBarIdleStep();
  EXPECT_TRUE(bar->CloseButton->Visible());
}

TEST_F(DocBar, CtrlAndShiftClicksSelectDocuments) {
  TDoc* a = Open("a.rtf");
  TDoc* b = Open("b.rtf");
  TDoc* c = Open("c.rtf");
  TDoc* d = Open("d.rtf");
  a->Activate();
  Refresh();
  // Ctrl on a second tab: both; Ctrl on one of them again leaves one, which is no selection.
  ClickTab(1, VK_CONTROL);
  EXPECT_EQ(SelectedDocuments(), (std::vector<TDoc*>{a, b}));
  EXPECT_EQ(GetActiveDoc(), a);
  EXPECT_EQ(Bar()->Buttons[1]->State(), 2);  // drawn as selected
  ClickTab(1, VK_CONTROL);
  EXPECT_TRUE(SelectedDocuments().empty());
  EXPECT_EQ(DocumentsToActOn(), std::vector<TDoc*>{a});
  // Shift: the range from the active tab, either way.
  ClickTab(2, VK_SHIFT);
  EXPECT_EQ(SelectedDocuments(), (std::vector<TDoc*>{a, b, c}));
  SetSelectedDocuments({});
  d->Activate();
  ClickTab(1, VK_SHIFT);
  EXPECT_EQ(DocumentsToActOn(), (std::vector<TDoc*>{b, c, d}));
  // A closed document leaves the selection.
  GetDocDispatcher().CloseDoc(c, true);
  EXPECT_EQ(SelectedDocuments(), (std::vector<TDoc*>{b, d}));
}

TEST_F(DocBar, InnerEdgeSetsTheRows) {
  Open("a.rtf");
  Refresh();
  TDocBar* bar = Bar();
  const int grip = bar->Metrics.Grip, tab = bar->Metrics.TabHeight;
  EXPECT_EQ(bar->Height(), 2 + tab + grip);
  // Dragging the bottom edge of a top bar down to three rows stores 3; further than five, 5.
  driver->MouseMove(bar, 50, bar->Height() - 1);
  driver->Pump();
  EXPECT_EQ(bar->Cursor, crSizeNS);
  driver->MouseDown(bar, 50, bar->Height() - 1);
  driver->Pump();
  driver->MouseMove(bar, 50, grip + 3 * tab);
  driver->Pump();
  EXPECT_EQ(ViewOptions.DocBar[2], 3);
  EXPECT_EQ(bar->Height(), 2 + 3 * tab + grip);
  driver->MouseMove(bar, 50, 9 * tab);
  driver->Pump();
  driver->MouseUp(bar, 50, 9 * tab);
  driver->Pump();
  EXPECT_EQ(ViewOptions.DocBar[2], 5);
  EXPECT_EQ(Application().Capture(), nullptr);
}

TEST_F(DocBar, SideWidthDraggedWithinItsLimits) {
  Open("a.rtf");
  ViewOptions.DocBar[1] = dbpLeft;
  ViewOptions.Flags |= kDocBarHorizontal;
  Refresh();
  Main()->RefreshInterface();
  TDocBar* bar = Bar();
  ASSERT_TRUE(bar->Placed.OnePerLine);
  // The right edge of a left bar: to 200 pixels, then below the least (60) and beyond a third of
  // the screen (1920 / 3).
  const int y = bar->Height() - 10;
  driver->MouseDown(bar, bar->Width() - 1, y);
  driver->Pump();
  const struct {
    int X, Stored;
  } moves[] = {{200, 200}, {10, 60}, {1500, 640}};
  for (const auto& m : moves) {
    driver->MouseMove(bar, m.X, y);
    driver->Pump();
    EXPECT_EQ(ViewOptions.DocBarWidth, m.Stored) << m.X;
    EXPECT_EQ(bar->Width(), std::min(m.Stored, Main()->Width()));
  }
  driver->MouseUp(bar, 100, y);
  driver->Pump();
}

TEST_F(DocBar, TwentyTabsScrollAndKeepTheActiveOneInView) {
  form->SetBounds(0, 0, 600, 500);
  std::vector<TDoc*> docs;
  for (int i = 0; i < 20; ++i) docs.push_back(Open("n" + std::to_string(100 + i) + ".rtf"));
  Refresh();
  TDocBar* bar = Bar();
  ASSERT_TRUE(bar->Placed.Scrolling);
  EXPECT_TRUE(bar->Buttons[19]->Visible());  // the active one, the last opened
  EXPECT_FALSE(bar->Buttons[0]->Visible());
  EXPECT_FALSE(bar->ScrollForwardButton->Enabled());
  // Activated elsewhere, the first document's tab comes into view.
  docs[0]->Activate();
  Refresh();
  EXPECT_TRUE(bar->Buttons[0]->Visible());
  EXPECT_EQ(bar->FirstVisible, 0);
  EXPECT_FALSE(bar->ScrollBackButton->Enabled());
  // The forward button moves on by a page less one.
  const int32_t page = bar->Placed.Shown;
  driver->Click(bar->ScrollForwardButton);
  driver->Pump();
  EXPECT_EQ(bar->FirstVisible, page - 1);
  EXPECT_TRUE(bar->ScrollBackButton->Enabled());
}

TEST_F(DocBar, SortedByNameInTheUsersCollation) {
  // Opening order differs from every sorted order.
  for (const char* n : {"Zebra.rtf", "banane.rtf", "\xC3\x84pfel.rtf", "apfelmus.rtf", "Birne.rtf"}) Open(n);
  ViewOptions.Flags |= kDocBarSorted;
  struct TCase {
    const char* Locale;
    std::vector<std::string> Order;
  };
  const TCase cases[] = {
      {"de_DE.UTF-8", {"\xC3\x84pfel", "apfelmus", "banane", "Birne", "Zebra"}},
      {"sv_SE.UTF-8", {"apfelmus", "banane", "Birne", "Zebra", "\xC3\x84pfel"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Locale);
    setenv("LC_ALL", c.Locale, 1);
    Refresh();
    // The locale does not change while the program runs: the second order needs a rebuild.
    Bar()->Rebuild();
    EXPECT_EQ(TabNames(), c.Order);
    EXPECT_EQ(ListNames().size(), c.Order.size());
  }
  // A drag shows no marker and never reorders.
  const std::vector<std::string> before = TabNames();
  TDocBarButton* last = Bar()->Buttons.back();
  DragTab(Bar()->Buttons.size() - 1, {{last->Left() - 20, 10}, {3, 10}});
  EXPECT_FALSE(Bar()->MarkerShown);
  Refresh();
  EXPECT_EQ(TabNames(), before);
}

TEST_F(DocBar, DropPositions) {
  Open("a.rtf");
  Open("b.rtf");
  Open("c.rtf");
  Refresh();
  TDocBar* bar = Bar();
  const TDocBarButton* t0 = bar->Buttons[0];
  const TDocBarButton* t1 = bar->Buttons[1];
  const int drag = InterfaceMetrics().DragHeight;
  struct TCase {
    const char* Name;
    TPoint At;
    int32_t TabIndex, DocIndex;
    bool Close;
  };
  const TCase cases[] = {
      {"left half of the first tab", {t0->Left() + 5, 10}, 0, 0, false},
      {"right half of the first tab", {t0->Left() + t0->Width() - 5, 10}, 1, 1, false},
      {"left half of the second", {t1->Left() + 5, 10}, 1, 1, false},
      {"after the last tab", {bar->Width() - 10, 10}, 3, 3, false},
      {"just off the bar", {50, bar->Height() + drag}, -1, -1, false},
      {"far off the bar", {50, bar->Height() + 2 * drag + 1}, -1, -1, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TDocBarDropPosition p = bar->DropPositionAt(c.At.x, c.At.y, true);
    EXPECT_EQ(p.TabIndex, c.TabIndex);
    EXPECT_EQ(p.DocIndex, c.DocIndex);
    EXPECT_EQ(p.CloseOnRelease, c.Close);
  }
}

TEST_F(DocBar, DraggingTabsMovesAndClosesDocuments) {
  Open("a.rtf");
  Open("b.rtf");
  TDoc* c = Open("c.rtf");
  Refresh();
  TDocBar* bar = Bar();
  // On the tab itself or right after it: no marker, nothing moves.
  const TDocBarButton* t1 = bar->Buttons[1];
  DragTab(1, {{t1->Left() + 10, 10}, {t1->Left() + t1->Width() - 10, 10}});
  EXPECT_FALSE(bar->MarkerShown);
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"a.rtf", "b.rtf", "c.rtf"}));
  // Tab 3 before tab 1: the order becomes 3, 1, 2 in the list and on the bar.
  TDocBarButton* t2 = bar->Buttons[2];
  const TDocBarButton* t0 = bar->Buttons[0];
  driver->MouseMove(t2, 10, 10);
  driver->MouseDown(t2, 10, 10);
  driver->Pump();
  driver->MouseMove(bar, t0->Left() + 10, 10);
  driver->Pump();
  EXPECT_TRUE(bar->MarkerShown);
  EXPECT_EQ(t2->Cursor, 11);
  driver->MouseUp(bar, t0->Left() + 10, 10);
  driver->Pump();
  EXPECT_FALSE(bar->MarkerShown);
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"c.rtf", "a.rtf", "b.rtf"}));
  EXPECT_EQ(TabNames(), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_LT(bar->Buttons[0]->Left(), bar->Buttons[1]->Left());
  // Forward: the first tab after the last.
  DragTab(0, {{bar->Width() - 20, 10}});
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"a.rtf", "b.rtf", "c.rtf"}));
  // Far off the bar: the document closes.
  DragTab(2, {{300, 400}});
  EXPECT_FALSE(IsDocumentOpen(c));
  Refresh();
  EXPECT_EQ(TabNames(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DocBar, EmbeddedWithTheOverflowBarAndMore) {
  ViewOptions.DocBar[1] = dbpEmbedded;
  form->SetBounds(0, 0, 400, 600);
  for (int i = 0; i < 25; ++i) Open(std::string(i < 10 ? "d0" : "d") + std::to_string(i) + ".rtf");
  Refresh();
  TDocBar* bar = Bar();
  // The band of two rows holds three 120-pixel columns: six tabs; the overflow bar below it three
  // columns of five rows, its last place "More...".
  ASSERT_EQ(bar->Parent(), static_cast<TWindow*>(Main()->Band()));
  EXPECT_EQ(bar->Buttons.size(), 6u);
  TDocBar* overflow = bar->LinkedBar;
  ASSERT_NE(overflow, nullptr);
  EXPECT_TRUE(overflow->IsOverflowBar);
  EXPECT_TRUE(overflow->Visible());
  EXPECT_EQ(overflow->Top(), Main()->Band()->Top() + Main()->Band()->Height());
  EXPECT_EQ(overflow->Buttons.size(), 19u);
  ASSERT_NE(overflow->MoreButton, nullptr);
  EXPECT_TRUE(overflow->MoreButton->Visible());
  EXPECT_EQ(overflow->MoreButton->Command(), 90100);
  EXPECT_EQ(overflow->Height(), 5 * overflow->Metrics.TabHeight);
  EXPECT_TRUE(overflow->Buttons[13]->Visible());
  EXPECT_FALSE(overflow->Buttons[14]->Visible());
  // A tab of the band dragged onto the overflow bar's second tab: its document goes to that place.
  TDocBarButton* first = bar->Buttons[0];
  const TDocBarButton* target = overflow->Buttons[1];
  driver->MouseMove(first, 10, 10);
  driver->MouseDown(first, 10, 10);
  driver->Pump();
  driver->MouseMove(overflow, target->Left() + 5, target->Top() + 10);
  driver->Pump();
  EXPECT_TRUE(overflow->MarkerShown);
  driver->MouseUp(overflow, target->Left() + 5, target->Top() + 10);
  driver->Pump();
  Refresh();
  EXPECT_EQ(ListNames()[6], "d00.rtf");
  // The band's tabs moved up by one: d06 is its last now, d00 the overflow bar's first.
  EXPECT_EQ(WideToUtf8(bar->Buttons[5]->TabCaption), "d06");
  EXPECT_EQ(WideToUtf8(bar->LinkedBar->Buttons[0]->TabCaption), "d00");
  // Hidden with the bar, back with it.
  ExecuteCommand(6100);
  Refresh();
  EXPECT_FALSE(bar->LinkedBar->Visible());
  ExecuteCommand(6100);
  Refresh();
  EXPECT_TRUE(bar->LinkedBar->Visible());
  // With every document in the band the overflow bar goes.
  while (OpenDocumentList().size() > 5) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
  Refresh();
  EXPECT_EQ(bar->Buttons.size(), 5u);
  EXPECT_FALSE(bar->LinkedBar->Visible());
}

TEST_F(DocBar, EmbeddedTakesTheDocumentToolbarsPlaceAndRows) {
  struct TLayoutScope {
    uint8_t Saved[3] = {ViewOptions.Toolbars[0], ViewOptions.Toolbars[1], ViewOptions.Toolbars[2]};
    TLayoutScope() { CreateToolbarManager(); }
    ~TLayoutScope() {
      std::copy(std::begin(Saved), std::end(Saved), ViewOptions.Toolbars);
      FreeToolbarManager();
    }
  } scope;
  ViewOptions.Toolbars[1] = 0;
  ViewOptions.DocBar[1] = dbpEmbedded;
  for (int i = 0; i < 30; ++i) Open(std::string(i < 10 ? "d0" : "d") + std::to_string(i) + ".rtf");
  TToolbarSettings& layout = ToolbarManager()->ActiveSettings();
  // The rows come from the toolbar layout (the command rows at the top, the document toolbar's own
  // rows at a side), never from the toolbar's height in pixels.
  const struct {
    uint8_t Side;
    int32_t CommandRows, SideRows, Rows;
  } cases[] = {{0, 1, 0, 1}, {0, 2, 0, 2}, {0, 3, 0, 3}, {1, 3, 2, 2}, {2, 1, 4, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << int(c.Side) << " command rows " << c.CommandRows);
    ViewOptions.Toolbars[2] = c.Side;
    layout.CommandRows = static_cast<uint8_t>(c.CommandRows);
    layout.ToolbarRows[kDocumentBar] = c.SideRows;
    Main()->Band()->RebuildPending = true;
    Refresh();
    Refresh();
    TDocBar* bar = Bar();
    const TWindow* host = Main()->Band()->DocumentBarHost();
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(bar->Parent(), host);
    EXPECT_EQ(bar->Left(), bar->Metrics.Edge);
    EXPECT_EQ(bar->Width(), host->Width() - 2 * bar->Metrics.Edge);
    const int32_t columns = std::max(1, bar->Width() / bar->Metrics.EmbeddedLength);
    EXPECT_EQ(static_cast<int32_t>(bar->Buttons.size()), std::min(30, columns * c.Rows));
    int32_t lowest = 0;
    for (const TDocBarButton* b : bar->Buttons) {
      EXPECT_TRUE(b->Visible());
      lowest = std::max(lowest, b->Top() + b->Height());
    }
    EXPECT_EQ(lowest, ((static_cast<int32_t>(bar->Buttons.size()) + columns - 1) / columns) * bar->Metrics.TabHeight);
    // The rest go to the overflow bar.
    ASSERT_NE(bar->LinkedBar, nullptr);
    EXPECT_EQ(bar->Buttons.size() + bar->LinkedBar->Buttons.size(), 30u);
  }
}

TEST_F(DocBar, OutsideDragPausingOverATabActivatesItsDocument) {
  TDoc* a = Open("a.rtf");
  TDoc* b = Open("b.rtf");
  TDoc* c = Open("c.rtf");
  Refresh();
  TDocBarDropTarget target(*Bar());
  // The effect: move, copy with Ctrl alone or when the source allows no move, none when it allows
  // neither or drag and drop is off.
  const struct {
    uint32_t Allowed;
    bool Ctrl, Shift, Enabled;
    uint32_t Effect;
  } effects[] = {
      {kDropEffectCopy | kDropEffectMove, false, false, true, kDropEffectMove},
      {kDropEffectCopy | kDropEffectMove, true, false, true, kDropEffectCopy},
      {kDropEffectCopy | kDropEffectMove, true, true, true, kDropEffectMove},
      {kDropEffectCopy, false, false, true, kDropEffectCopy},
      {kDropEffectNone, false, false, true, kDropEffectNone},
      {kDropEffectCopy | kDropEffectMove, false, false, false, kDropEffectNone},
  };
  for (const auto& e : effects) {
    target.Enabled = e.Enabled;
    EXPECT_EQ(target.DragEnter(e.Allowed, e.Ctrl, e.Shift), e.Effect) << e.Allowed << e.Ctrl << e.Shift << e.Enabled;
  }
  target.Enabled = true;
  target.DragEnter(kDropEffectCopy | kDropEffectMove, false, false);
  auto centre = [&](size_t i) {
    const TDocBarButton* t = Bar()->Buttons[i];
    return TPoint{t->Left() + t->Width() / 2, t->Top() + t->Height() / 2};
  };
  // Over a's tab for 600 ms, then over b's: b's wait starts anew and b comes after a second.
  EXPECT_EQ(target.DragOver(centre(0), false, false), kDropEffectMove);
  driver->AdvanceClock(600, 50);
  EXPECT_EQ(GetActiveDoc(), c);
  target.DragOver(centre(1), false, false);
  driver->AdvanceClock(600, 50);
  EXPECT_EQ(GetActiveDoc(), c);
  target.DragOver(centre(1), false, false);
  driver->AdvanceClock(500, 50);
  EXPECT_EQ(GetActiveDoc(), b);
  // Beyond the tabs nothing is under the drag; leaving stops a pending activation.
  EXPECT_EQ(target.DragOver({Bar()->Width() - 5, centre(0).y}, false, false), kDropEffectNone);
  target.DragOver(centre(0), false, false);
  target.DragLeave();
  driver->AdvanceClock(1500, 50);
  EXPECT_EQ(GetActiveDoc(), b);
  EXPECT_NE(GetActiveDoc(), a);
  // A drop takes nothing; only a drop of something other than files explains why.
  IdleWork().DropHintPending = false;
  EXPECT_EQ(target.Drop(true), kDropEffectNone);
  EXPECT_FALSE(IdleWork().DropHintPending);
  EXPECT_EQ(target.Drop(false), kDropEffectNone);
  EXPECT_TRUE(IdleWork().DropHintPending);
  IdleWork().DropHintPending = false;
}

// The same drags arriving through the drag-and-drop layer: the bar is the target over its tabs,
// so files let go there open nothing and text explains once why nothing happened.
TEST_F(DocBar, DropsOnTheBarReachItsOwnTarget) {
  TDoc* a = Open("a.rtf");
  TDoc* b = Open("b.rtf");
  Refresh();
  ASSERT_EQ(GetActiveDoc(), b);
  ASSERT_NE(RegisteredDropTarget(Bar()), nullptr);
  const std::string other = root + "other.rtf";
  const std::string content = "{\\rtf1 other\\par}";
  WriteFileAtomic(other, content.data(), content.size());
  TDocBarButton* tab = Bar()->Buttons[0];
  const int x = tab->Width() / 2, y = tab->Height() / 2;
  // A pause over a's tab brings a to the front after a second.
  TItemsDataObject text(TClipItems{{kMimeText, "dragged"}});
  EXPECT_EQ(driver->OutsideDragOver(tab, x, y, text, 0, DROPEFFECT_COPY | DROPEFFECT_MOVE), DROPEFFECT_MOVE);
  driver->AdvanceClock(1100, 50);
  EXPECT_EQ(GetActiveDoc(), a);
  driver->OutsideDragLeave();
  const struct {
    const char* Name;
    TClipItems Items;
    bool Hint;
  } drops[] = {
      {"a file list", {{kMimeUriList, "file://" + other + "\r\n"}}, false},
      {"text", {{kMimeText, "dragged"}}, true},
  };
  for (const auto& d : drops) {
    SCOPED_TRACE(d.Name);
    IdleWork().DropHintPending = false;
    TItemsDataObject data(d.Items);
    EXPECT_EQ(driver->OutsideDrop(tab, x, y, data, 0, DROPEFFECT_COPY), DROPEFFECT_NONE);
    EXPECT_EQ(IdleWork().DropHintPending, d.Hint);
    IdleWork().DropHintPending = false;  // the idle pass would show it in a message box
    driver->Pump();
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"a.rtf", "b.rtf"}));
  }
}

TEST_F(DocBar, IconsWithoutFilesAndTurnedTabs) {
  // A document without a file gets its extension's icon, and nothing is written to ask for it.
  TDoc* doc = NewEmptyDocument();
  ASSERT_NE(doc, nullptr);
  doc->FileName = Utf8ToWide(root + "never saved.docx");
  Refresh();
  ASSERT_EQ(Bar()->Buttons.size(), 1u);
  EXPECT_NE(Bar()->Buttons[0]->Icon, nullptr);
  EXPECT_EQ(Bar()->IconCache.count(".docx"), 1u);
  DIR* dir = opendir(root.c_str());
  ASSERT_NE(dir, nullptr);
  std::vector<std::string> files;
  while (dirent* e = readdir(dir))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != ".." && std::string(e->d_name) != "home" &&
        std::string(e->d_name) != "prefix")
      files.push_back(e->d_name);
  closedir(dir);
  EXPECT_TRUE(files.empty()) << files.front();

  // The same tab lying and turned: each pixel of the turned one is the lying one's turned by 90
  // degrees anticlockwise.
  TDocBarButton* lying = Bar()->Buttons[0];
  lying->SetBounds(0, 2, 100, 26);
  lying->Hot = false;
  TBitmap a(100, 26, pf32bit), b(26, 100, pf32bit);
  lying->Rotated = false;
  lying->FitCaption(true);
  a.Canvas().FillRectColor({0, 0, 100, 26}, 0xFFFFFF);
  lying->PaintFace(a.Canvas(), {0, 0, 100, 26});
  lying->SetBounds(0, 2, 26, 100);
  lying->Rotated = true;
  lying->FitCaption(true);
  b.Canvas().FillRectColor({0, 0, 26, 100}, 0xFFFFFF);
  ASSERT_TRUE(lying->OnPaintImage);
  lying->OnPaintImage(*lying, b.Canvas(), {});
  int differ = 0;
  for (int y = 0; y < 26; ++y)
    for (int x = 0; x < 100; ++x) differ += a.GetPixel(x, y) != b.GetPixel(y, 99 - x);
  EXPECT_EQ(differ, 0);
  // Something was drawn at all.
  int ink = 0;
  for (int y = 0; y < 26; ++y)
    for (int x = 0; x < 100; ++x) ink += a.GetPixel(x, y) != 0xFFFFFF;
  EXPECT_GT(ink, 50);
}

}  // namespace
