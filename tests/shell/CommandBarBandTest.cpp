// The command-bar band: the placement of the toolbars (rows, scrolling, bringing a toolbar into
// view, the Help toolbar at the right end, the side column), the default command lists, the
// captions with counts, the extension windows' timing on the fake clock and InvokeCommand.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "commands/Command.h"
#include "controls/CommandBar.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "foundation/BandServices.h"
#include "foundation/ConfigMan.h"
#include "foundation/Messages.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/ControlDrag.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/UiConsts.h"
#include "shell/CommandBarBand.h"
#include "shell/DropDowns.h"
#include "shell/ToolbarCombos.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ScopedMetrics.h"

namespace {

uint32_t Bits(std::initializer_list<int> ids) {
  uint32_t m = 0;
  for (int id : ids) m |= 1u << id;
  return m;
}

std::vector<int> ShownIds(const TBandLayout& l) {
  std::vector<int> out;
  for (int id = 0; id < kToolbarCount; ++id)
    if (l.Shown[id]) out.push_back(id);
  return out;
}

TEST(BandLayout, PlacesScrollsAndBringsIntoView) {
  struct Case {
    const char* name;
    uint32_t visible;
    std::vector<std::pair<int, int>> extents;  // id, extent
    int available, firstShown, bringIntoView;
    bool scrolling;
    int first;
    std::vector<int> shown;
    std::vector<std::pair<int, int>> offsets;  // id, offset
  };
  const Case cases[] = {
      // Scrolling needs two toolbars: one wider than the band is clipped, never scrolled.
      {"one wide toolbar", Bits({2}), {{2, 500}}, 300, 0, -1, false, 0, {2}, {{2, 0}}},
      // Side by side, each sharing its edge line with the next.
      {"all fit", Bits({0, 1, 3}), {{0, 100}, {1, 100}, {3, 100}}, 400, 0, -1, false, 0, {0, 1, 3},
       {{0, 0}, {1, 99}, {3, 198}}},
      // Five of 100 in 300: the scroll buttons (20 each) take 40; two fit after the back button.
      {"scrolling from the start", Bits({0, 1, 2, 3, 4}), {{0, 100}, {1, 100}, {2, 100}, {3, 100}, {4, 100}}, 300,
       0, -1, true, 0, {0, 1}, {{0, 20}, {1, 119}}},
      // Bringing 4 into view makes it the last that fits; 2 would not fit before it.
      {"bring into view", Bits({0, 1, 2, 3, 4}), {{0, 100}, {1, 100}, {2, 100}, {3, 100}, {4, 100}}, 300, 0, 4, true,
       3, {3, 4}, {{3, 20}, {4, 119}}},
      // Scrolled back from the end: the space before is filled.
      {"bring back into view", Bits({0, 1, 2, 3, 4}), {{0, 100}, {1, 100}, {2, 100}, {3, 100}, {4, 100}}, 300, 3,
       0, true, 0, {0, 1}, {{0, 20}}},
      // Scrolled past the end: it steps back while the previous toolbar still fits.
      {"no room left unused", Bits({0, 1, 2, 3, 4}), {{0, 100}, {1, 100}, {2, 100}, {3, 100}, {4, 100}}, 300, 4,
       -1, true, 3, {3, 4}, {{3, 20}}},
      // The first shown is raised to the first visible one and stepped back to a visible one.
      {"hidden first shown", Bits({5, 6, 9}), {{5, 150}, {6, 150}, {9, 150}}, 300, 8, -1, true, 6, {6},
       {{6, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBandLayoutInput in;
    in.Visible = c.visible;
    for (auto [id, e] : c.extents) in.Extent[id] = e;
    in.Available = c.available;
    in.ScrollButton = 20;
    in.FirstShown = c.firstShown;
    in.BringIntoView = c.bringIntoView;
    const TBandLayout l = ComputeBandLayout(in);
    EXPECT_EQ(l.Scrolling, c.scrolling);
    EXPECT_EQ(l.FirstShown, c.first);
    EXPECT_EQ(ShownIds(l), c.shown);
    for (auto [id, off] : c.offsets) EXPECT_EQ(l.Offset[id], off) << id;
    if (!c.shown.empty()) {
      EXPECT_EQ(l.Last, c.shown.back());
    }
  }
}

TEST(BandLayout, HelpAtTheRightEndAndTheAlternateSide) {
  TBandLayoutInput in;
  in.Visible = Bits({0, kHelpToolbar, kDocumentBar});
  in.Extent[0] = 100;
  in.Extent[kHelpToolbar] = 50;
  in.Extent[kDocumentBar] = 120;
  in.Available = 600;
  TBandLayout l = ComputeBandLayout(in);
  ASSERT_FALSE(l.Scrolling);
  // Total 1 + 99 + 49 + 119 = 268: the Help toolbar takes the free 332 pixels.
  EXPECT_EQ(l.Total, 268);
  EXPECT_EQ(l.HelpShift, 332);
  EXPECT_EQ(l.Offset[kHelpToolbar], 99);
  EXPECT_EQ(l.Offset[kDocumentBar], 148 + 332);
  EXPECT_TRUE(l.AltSide[kDocumentBar]);
  EXPECT_FALSE(l.AltSide[0]);
  // Scrolling: no widening, and the document bar keeps its side.
  in.Available = 200;
  l = ComputeBandLayout(in);
  ASSERT_TRUE(l.Scrolling);
  EXPECT_EQ(l.HelpShift, 0);
  EXPECT_FALSE(l.AltSide[kDocumentBar]);
  // At the sides: the alternate side is the right position, for every toolbar; no widening.
  for (bool right : {false, true}) {
    in.Vertical = true;
    in.RightSide = right;
    in.Available = 1000;
    l = ComputeBandLayout(in);
    EXPECT_EQ(l.HelpShift, 0);
    for (int id : {0, kHelpToolbar, 12}) EXPECT_EQ(l.AltSide[id], right) << id;
  }
}

TEST(BandLayout, DefaultCommandListsAndCaptionsWithCounts) {
  EXPECT_EQ(GetDefaultToolbarCommands(kClassicToolbar, true).size(), 46u);
  EXPECT_TRUE(GetDefaultToolbarCommands(kClassicToolbar, false).empty());
  EXPECT_EQ(GetDefaultToolbarCommands(0, true), DefaultCommandList(0));
  EXPECT_TRUE(GetDefaultToolbarCommands(kToolbarCount, false).empty());

  struct Case {
    int id;
    TToolbarCounts counts;
    const char16_t* text;
  };
  auto counts = [](int links, int pics, int lines, int foot, int end, int caps, bool multi) {
    TToolbarCounts n;
    n.Hyperlinks = links;
    n.Pictures = pics;
    n.Lines = lines;
    n.Footnotes = foot;
    n.Endnotes = end;
    n.DropCaps = caps;
    n.MultiLevel = multi;
    return n;
  };
  const Case cases[] = {
      {11, counts(1, 0, 0, 0, 0, 0, false), u"Hyperlink"},
      {11, counts(2, 0, 0, 0, 0, 0, false), u"Hyperlinks (2)"},
      {20, counts(0, 3, 0, 0, 0, 0, false), u"Pictures (3)"},
      {21, counts(0, 0, 2, 0, 0, 0, false), u"Horizontal\rLines (2)"},
      {22, counts(0, 0, 0, 5, 0, 0, false), u"Footnotes (5)"},
      {23, counts(0, 0, 0, 0, 1, 0, false), u"Endnote"},
      {24, counts(0, 0, 0, 1, 1, 0, false), u"Footnote &\rEndnote"},
      {28, counts(0, 0, 0, 0, 0, 2, false), u"Drop Caps (2)"},
      {16, counts(0, 0, 0, 0, 0, 0, true), u"Bulleted\rOutline List"},
      {17, counts(0, 0, 0, 0, 0, 0, true), u"Numbered\rOutline List"},
      {17, counts(0, 0, 0, 0, 0, 0, false), u"Numbered List"},
      {0, counts(9, 9, 9, 9, 9, 9, true), u"File"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToolbarCaptionText(c.id, c.counts), WideString(c.text)) << c.id;
  // With the note counts known, toolbar 24 always shows both.
  TToolbarCounts notes = counts(0, 0, 0, 1, 0, 0, false);
  notes.NotesCounted = true;
  EXPECT_EQ(ToolbarCaptionText(24, notes), WideString(u"Footnotes (1) &\rEndnotes (0)"));
}

// A band on a form with the default tool-band layout built on it.
class BandFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCommandLayer();
    CreateToolbarManager();
    SetToolbarMetrics(ComputeToolbarMetrics(1, true));
    ComputeToolbarScheme();
    CommandBarOptions() = TCommandBarOptions{};
    CommandBarOptions().ToolbarNames = true;
    ResetExecutedCommands();
    savedLinks = CommandBarLinks();
    CommandBarLinks().Click = [](TObject* sender) {
      RecordExecutedCommand(static_cast<TCommandId>(static_cast<TComponent*>(sender)->Tag));
    };
    form.SetBounds(0, 0, 1200, 400);
    form.Show();
    band = new TCommandBarBand(&form);
    band->SetParent(&form);
    band->BuildBars();
    band->SetBounds(0, 0, 1200, band->RowsHeight);
    band->Show();
    band->CurrentMask = 0x7FFFFFFFu & ~Bits({7, 8, 9}) & ~0x3FFFFC00u;
    band->LayoutBars(false);
    driver.MouseMove(&form, 600, 350);
    driver.Pump();
  }
  void TearDown() override {
    delete band;
    FreeToolbarManager();
    BandLinks() = TBandLinks{};
    CommandBarLinks() = savedLinks;
    OpenMenuButton() = nullptr;
  }
  TCommandBarLinks savedLinks;
  TScopedMetrics metrics;
  THeadlessDriver driver;
  TForm form{nullptr};
  TCommandBarBand* band = nullptr;
};

TEST_F(BandFixture, TheDefaultLayoutShowsTheGeneralToolbarsWithButtons) {
  for (int id = 0; id < kToolbarCount; ++id) {
    const bool wanted = (band->CurrentMask >> id) & 1u;
    if (!wanted) {
      EXPECT_FALSE(band->Bars[id]->Visible()) << id;
    }
  }
  TCommandBar* file = band->Bars[0];
  ASSERT_TRUE(file->Visible());
  EXPECT_EQ(file->Left(), 0);
  EXPECT_EQ(file->Width(), ToolbarWidth(0));
  EXPECT_EQ(band->Bars[1]->Left(), ToolbarWidth(0) - 1);
  EXPECT_EQ(file->RowCount, 3);
  EXPECT_FALSE(file->ExtensionBar->Children().empty()) << "the rows beyond three go to the extension";
  // Help at the right end of the band: its last button ends near the band's right edge.
  TCommandBar* help = band->Bars[kHelpToolbar];
  ASSERT_TRUE(help->Visible());
  EXPECT_EQ(help->Left() + help->Width(), 1200);
  int right = 0;
  for (TWindow* c : help->Children()) right = std::max(right, help->Left() + c->Left() + c->Width());
  EXPECT_GT(right, 1200 - ToolbarWidth(kHelpToolbar));
  // A button runs its command.
  TCommandBarButton* first = nullptr;
  for (TWindow* c : file->Children())
    if ((first = dynamic_cast<TCommandBarButton*>(c))) break;
  ASSERT_NE(first, nullptr);
  first->Click();
  EXPECT_EQ(LastExecutedCommand(), first->Command());
  // Narrow: scrolling, and the scroll buttons move the first shown toolbar.
  band->SetBounds(0, 0, 500, band->Height());
  EXPECT_TRUE(band->Scrolling);
  EXPECT_TRUE(band->ScrollButtons[0]->Visible());
  EXPECT_EQ(band->FirstShown, 0);
  band->ScrollButtons[1]->Click();
  EXPECT_EQ(band->FirstShown, 1);
  EXPECT_FALSE(band->Bars[0]->Visible());
  EXPECT_EQ(band->Bars[1]->Left(), band->ScrollButtons[0]->Width());
  band->ScrollButtons[0]->Click();
  EXPECT_EQ(band->FirstShown, 0);
}

TEST_F(BandFixture, ExtensionTimingOnTheFakeClock) {
  TCommandBar* bar = band->Bars[1];
  ASSERT_TRUE(bar->HasExtension);
  const int32_t M = ToolbarMetrics().Margin;
  auto rest = [&](int x, int y) {
    driver.MouseMove(bar, x, y);
    driver.Pump();
  };
  // Resting M inside: shown after more than 500 ms.
  rest(M + 2, M + 2);
  driver.AdvanceClock(450, 10);
  EXPECT_FALSE(bar->ExtensionShown);
  driver.AdvanceClock(150, 10);
  ASSERT_TRUE(bar->ExtensionShown);
  EXPECT_TRUE(bar->Extension->Visible());
  EXPECT_EQ(bar->Extension->Top(), bar->Height());
  EXPECT_EQ(bar->Extension->Left(), bar->Left());
  TCommandBarCatHintWindow* caption = CategoryHintWindow();
  ASSERT_NE(caption, nullptr);
  EXPECT_TRUE(caption->Visible());
  EXPECT_EQ(caption->Text, u"Edit");
  EXPECT_EQ(caption->Top(), bar->Extension->Top() + bar->Extension->Height());
  EXPECT_FALSE(band->IsIdle());
  // Leaving: hidden after more than 200 ms.
  driver.MouseMove(&form, 600, 350);
  driver.Pump();
  driver.AdvanceClock(150, 10);
  EXPECT_TRUE(bar->ExtensionShown);
  driver.AdvanceClock(150, 10);  // the first tick after leaving starts the 200 ms
  EXPECT_FALSE(bar->ExtensionShown);
  EXPECT_FALSE(caption->Visible());
  EXPECT_TRUE(band->IsIdle());
  // Near the edge (within M) nothing starts.
  rest(0, M / 2);
  driver.AdvanceClock(800, 10);
  EXPECT_FALSE(bar->ExtensionShown);

  // Kept while its menu is open; hidden at once under another tracked menu.
  ShowExtension(*bar);
  TCommandBarButton* own = nullptr;
  for (TWindow* c : bar->ExtensionBar->Children())
    if ((own = dynamic_cast<TCommandBarButton*>(c))) break;
  ASSERT_NE(own, nullptr);
  TPopupMenu menu(&form);
  OpenMenuButton() = own;
  CommandBarLinks().MenuBarFocused = [] { return true; };  // the menu mode holds
  driver.MouseMove(&form, 600, 350);
  driver.Pump();
  driver.AdvanceClock(400, 10);
  EXPECT_TRUE(bar->ExtensionShown) << "its own menu keeps it";
  OpenMenuButton() = nullptr;
  driver.AdvanceClock(50, 10);
  EXPECT_FALSE(bar->ExtensionShown) << "another menu hides it at once";
  CommandBarLinks().MenuBarFocused = nullptr;

  // A disabled main window hides it on the next tick.
  ShowExtension(*bar);
  rest(M + 2, M + 2);
  BandLinks().MainDisabled = [] { return true; };
  driver.AdvanceClock(60, 10);
  EXPECT_FALSE(bar->ExtensionShown);
}

TEST_F(BandFixture, InvokeCommand) {
  EXPECT_FALSE(band->InvokeCommand(987654)) << "no control of that id on the band";
  // A button in an extension: the extension opens and the button is used.
  TCommandBar* bar = band->Bars[0];
  TCommandBarButton* inExtension = nullptr;
  for (TWindow* c : bar->ExtensionBar->Children())
    if (auto* b = dynamic_cast<TCommandBarButton*>(c); b && !b->IsArrowPart && b->Command() != kSeparatorCommand &&
                                                        IsCommandEnabled(b->Command())) {
      inExtension = b;
      break;
    }
  ASSERT_NE(inExtension, nullptr);
  ResetExecutedCommands();
  EXPECT_TRUE(band->InvokeCommand(inExtension->Command()));
  EXPECT_TRUE(bar->ExtensionShown);
  EXPECT_EQ(LastExecutedCommand(), inExtension->Command());
  band->HideExtensions();
  EXPECT_FALSE(bar->ExtensionShown);
  // A drop-down-only command opens its button's menu below the button (a test menu here).
  TCommandBarButton* opener = nullptr;
  for (TCommandBar* b : band->Bars)
    for (TCommandBar* inner : {b, b->ExtensionBar})
      for (TWindow* c : inner ? inner->Children() : std::vector<TWindow*>{})
        if (auto* button = dynamic_cast<TCommandBarButton*>(c); button && !opener && button->Command() == 4040)
          opener = button;
  ASSERT_NE(opener, nullptr);
  TPopupMenu menu(&form);
  int opened = 0;
  TCommandBarButton* openDuring = nullptr;
  menu.OnPopup = [&](TObject*) {
    ++opened;
    openDuring = OpenMenuButton();
  };
  opener->DropDownMenu = &menu;
  if (opener->Partner) opener->Partner->DropDownMenu = &menu;
  const TCommandLinks saved = CommandLinks();
  CommandLinks().IsEnabled = [](TCommandId) { return true; };
  ResetExecutedCommands();
  EXPECT_TRUE(band->InvokeCommand(4040));
  CommandLinks() = saved;
  EXPECT_EQ(opened, 1);
  EXPECT_NE(openDuring, nullptr);
  EXPECT_EQ(OpenMenuButton(), nullptr);
  EXPECT_EQ(ExecutedCommandCount(), 0) << "the menu opens instead of a click";
  band->HideExtensions();
  // A toolbar scrolled away is brought into view first.
  band->SetBounds(0, 0, 500, band->Height());
  ASSERT_TRUE(band->Scrolling);
  TCommandBar* help = band->Bars[kHelpToolbar];
  ASSERT_FALSE(help->Visible());
  TCommandBarButton* helpButton = nullptr;
  for (TWindow* c : help->Children())
    if ((helpButton = dynamic_cast<TCommandBarButton*>(c)) && IsCommandEnabled(helpButton->Command())) break;
  ASSERT_NE(helpButton, nullptr);
  EXPECT_TRUE(band->InvokeCommand(helpButton->Command()));
  EXPECT_TRUE(help->Visible());
  EXPECT_TRUE(help->ShownLast);
}

// A size box in the Font toolbar's extension: InvokeCommand opens the extension and gives the box
// the keyboard with its text selected; the extension stays open while the box keeps it, typed
// keys reach the box, Enter runs the size command on the selection and hands the keyboard back to
// the document's window, after which the extension closes like any other.
TEST_F(BandFixture, AnExtensionStaysWhileItsComboBoxHasTheKeyboard) {
  InstallToolbarCombos();
  std::unique_ptr<TDoc> doc = BuildPars({R"({Size=20}"some words")"});
  auto* window = new TDocFormBase(doc.get(), &form);
  window->SetParent(&form);
  window->SetBounds(0, 200, 600, 150);
  window->Show();
  doc->Form = window;
  PushActiveDocument(doc.get());
  doc->SelectRange(0, 0, 0, 4, 0);
  ToolbarManager()->ActiveSettings().CommandLists[2] =
      std::vector<uint32_t>{12120, kRowBreakCommand, 12140, kRowBreakCommand, 12160, kRowBreakCommand, kSizeCombo};
  band->BuildBars();
  band->LayoutBars(false);
  band->UpdateButtonStates();
  TCommandBar* font = band->Bars[2];
  TCommandBarComboBox* box = nullptr;
  for (TWindow* c : font->ExtensionBar->Children())
    if (auto* b = dynamic_cast<TCommandBarComboBox*>(c); b && b->Command() == kSizeCombo) box = b;
  ASSERT_NE(box, nullptr) << "the fourth row goes to the extension";
  EXPECT_EQ(box->Text(), u"10");

  ASSERT_TRUE(band->InvokeCommand(kSizeCombo));
  EXPECT_TRUE(font->ExtensionShown);
  TWindow* focused = Application().Focused();
  ASSERT_TRUE(focused == box || box->IsAncestorOf(focused));
  if (auto* edit = dynamic_cast<TEdit*>(focused)) {
    EXPECT_EQ(edit->SelLength(), 2);
  }
  // The pointer far away: kept while the box has the keyboard.
  driver.MouseMove(&form, 900, 380);
  driver.Pump();
  driver.AdvanceClock(800, 10);
  EXPECT_TRUE(font->ExtensionShown);
  EXPECT_FALSE(band->IsIdle());

  ResetExecutedCommands();
  driver.TypeText(u"12");
  driver.PressKey(VK_RETURN);
  driver.Pump();
  EXPECT_EQ(LastExecutedCommand(), kSizeCombo);
  EXPECT_EQ(doc->GetCharAttr(0, 1, caSize), 24);
  EXPECT_EQ(doc->GetCharAttr(0, 6, caSize), 20) << "only the selection";
  EXPECT_TRUE(window->Focused()) << "the keyboard is back in the document's window";
  driver.AdvanceClock(300, 10);
  EXPECT_FALSE(font->ExtensionShown);
  EXPECT_TRUE(band->IsIdle());

  PopActiveDocument();
  band->HideExtensions();
  delete band;
  band = nullptr;
  doc->Form = nullptr;
  delete window;
  UninstallToolbarCombos();
}

}  // namespace

namespace {

// A toolbar of known items on a form: a split button (100, with its arrow), plain buttons, a
// separator and a row break, in two rows.
class DropTargetFixture : public BandFixture {
 protected:
  void SetUp() override {
    BandFixture::SetUp();
    bar = band->Bars[7];  // Custom 1: empty by default
  }
  TCommandBarButton* Item(TCommandBar* b, int32_t listIndex) {
    for (TWindow* c : b->Children())
      if (auto* button = dynamic_cast<TCommandBarButton*>(c); button && !button->IsArrowPart && button->ListIndex == listIndex)
        return button;
    return nullptr;
  }
  TCommandBar* bar = nullptr;
};

TEST_F(DropTargetFixture, FindDropTargetAsATable) {
  const TToolbarMetrics& tm = ToolbarMetrics();
  const int32_t E = tm.ButtonExtent, M = tm.Margin, W = tm.SeparatorWidth;
  // The empty toolbar takes a first command at its end, the mark at the start of row 0.
  bar->BuildButtons({}, 0, 7, 400, 3, 0);
  TToolbarDropPlace t = FindDropTarget(*bar, 50, 5);
  EXPECT_EQ(t.Index, kDropAtEnd);
  EXPECT_EQ(t.MarkX, M / 2);
  EXPECT_EQ(t.RowTop, M);
  // Items 0-3 in row 0 (100 is split), the row break ends it, 300 and 120 in row 1.
  bar->BuildButtons({100, 3840, static_cast<int32_t>(kSeparatorCommand), 3860,
                     static_cast<int32_t>(kRowBreakCommand), 3640, 3420},
                    0, 7, 400, 3, 0);
  TCommandBarButton* split = Item(bar, 0);
  TCommandBarButton* undo = Item(bar, 1);
  TCommandBarButton* redo = Item(bar, 3);
  TCommandBarButton* second = Item(bar, 5);
  ASSERT_TRUE(split && undo && redo && second);
  ASSERT_TRUE(split->HasArrow);
  const int32_t row0 = split->Top() + 2, row1 = second->Top() + 2;
  struct Case {
    const char* name;
    int32_t x, y;
    int32_t index, markX;
  };
  const Case cases[] = {
      {"left half of the first item", split->Left() + 2, row0, 0, split->Left() - M / 2},
      // The split button's right edge includes its arrow: the arrow's right half goes after it.
      {"on the split button's arrow", split->Left() + E + W - 2, row0, 1, split->Left() + E + W + M / 2},
      {"right half of undo", undo->Left() + E - 2, row0, 2, undo->Left() + E + M / 2},
      // The row break counts as an item: past the row's end the next row's first item follows.
      {"past the row's end", 390, row0, 5, Item(bar, 4)->Left() + Item(bar, 4)->Width() + M / 2},
      {"right half of redo", redo->Left() + E - 2, row0, 4, redo->Left() + E + M / 2},
      {"second row, left", second->Left() + 1, row1, 5, second->Left() - M / 2},
      // Below the rows: clamped to the last row; after the last item nothing follows.
      {"below the last row", 390, bar->Height() - 1, kDropAtEnd, Item(bar, 6)->Left() + E + M / 2},
      {"outside", 401, row0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t = FindDropTarget(*bar, c.x, c.y);
    EXPECT_EQ(t.Index, c.index);
    if (c.index != -1) {
      EXPECT_EQ(t.MarkX, c.markX);
    }
  }
  // A tie between two neighbours (the same distance to both): the later one wins.
  const int32_t gapMiddle = (undo->Left() + undo->Width() + Item(bar, 2)->Left()) / 2;
  const TToolbarDropPlace tie = FindDropTarget(*bar, gapMiddle, row0);
  EXPECT_EQ(tie.Index, 2);
}

// Customizing Custom 1 with three commands: buttons dragged by the mouse.
class CustomizeDrag : public DropTargetFixture {
 protected:
  void SetUp() override {
    DropTargetFixture::SetUp();
    CommandBarLinks().Customizing = [] { return true; };
    CommandBarLinks().SelectedToolbar = [] { return 7; };
    ToolbarManager()->ActiveSettings().CommandLists[7] = std::vector<uint32_t>{3840, 3860, 3640};
    band->CurrentMask |= 1u << 7;
    band->BuildBars();
    band->LayoutBars(false);
    ASSERT_TRUE(bar->Visible());
  }
  std::vector<uint32_t> List() { return *ToolbarManager()->ActiveSettings().CommandLists[7]; }
  // Presses item i and moves by the steps (in the toolbar's coordinates); the cursor after each.
  std::vector<int> Drag(int32_t item, std::vector<TPoint> path, TWindow* over = nullptr) {
    TCommandBarButton* b = Item(bar, item);
    EXPECT_NE(b, nullptr);
    std::vector<int> cursors;
    if (!b) return cursors;
    EXPECT_TRUE(b->DragAutomatic);
    driver.MouseMove(b, 5, 5);
    driver.MouseDown(b, 5, 5);
    driver.Pump();
    for (TPoint p : path) {
      driver.MouseMove(over ? over : bar, p.x, p.y);
      driver.Pump();
      cursors.push_back(driver.CursorShape);
    }
    return cursors;
  }
  void Release(TPoint p, TWindow* over = nullptr) {
    driver.MouseUp(over ? over : bar, p.x, p.y);
    driver.Pump();
  }
};

TEST_F(CustomizeDrag, MovingRefusingAndRemoving) {
  TCommandBarButton* last = Item(bar, 2);
  const int32_t y = last->Top() + 5;
  ToolbarManager()->ActiveSettings().Modified = false;
  // Its own place and the place right after it are refused; after the last item is taken.
  const std::vector<int> cursors = Drag(0, {{Item(bar, 0)->Left() + 12, y}, {Item(bar, 1)->Left() + 3, y},
                                            {last->Left() + last->Width() - 2, y}});
  EXPECT_EQ(cursors, (std::vector<int>{crNo, crNo, kMoveCursor}));
  EXPECT_TRUE(ControlDragActive());
  Release({last->Left() + last->Width() - 2, y});
  EXPECT_FALSE(ControlDragActive());
  EXPECT_EQ(List(), (std::vector<uint32_t>{3860, 3640, 3840}));
  EXPECT_TRUE(ToolbarManager()->ActiveSettings().Modified);
  EXPECT_TRUE(band->RebuildPending);
  EXPECT_EQ(driver.CursorShape, crDefault);
  band->BuildBars();
  band->LayoutBars(false);

  // Released over its own toolbar where it is refused: kept.
  Drag(1, {{Item(bar, 1)->Left() + 14, y}});
  Release({Item(bar, 1)->Left() + 14, y});
  EXPECT_EQ(List(), (std::vector<uint32_t>{3860, 3640, 3840}));

  // Off the toolbar onto the form: the removal cursor, and the release takes it off.
  const std::vector<int> off = Drag(1, {{600, 350}}, &form);
  EXPECT_EQ(off, std::vector<int>{kRemoveCursor});
  Release({600, 350}, &form);
  EXPECT_EQ(List(), (std::vector<uint32_t>{3860, 3840}));
}

TEST_F(CustomizeDrag, BottomEdgeSetsTheRowsAtASide) {
  CommandBarOptions().BandSide = 1;
  band->BuildBars();
  band->CurrentMask = (1u << 0) | (1u << 7);
  band->SetBounds(0, 0, band->SideWidth, 380);
  band->LayoutBars(false);
  ASSERT_TRUE(bar->Visible());
  const TToolbarMetrics& tm = ToolbarMetrics();
  const int32_t step = tm.ButtonExtent + tm.Margin;
  const int32_t rows = bar->RowCount, edge = bar->Height() - 1;
  // Over the strip: the north-south cursor.
  driver.MouseMove(bar, 10, edge);
  driver.Pump();
  EXPECT_EQ(driver.CursorShape, crSizeNS);
  driver.MouseDown(bar, 10, edge);
  driver.Pump();
  EXPECT_EQ(Application().Capture(), bar);
  driver.MouseMove(bar, 10, edge + step);
  driver.Pump();
  driver.MouseUp(bar, 10, edge + step);
  driver.Pump();
  EXPECT_EQ(ToolbarManager()->ActiveSettings().ToolbarRows[7], rows + 1);
  EXPECT_TRUE(band->RebuildPending);
  EXPECT_EQ(Application().Capture(), nullptr);
  // Another toolbar than the selected one has no grab zone.
  TCommandBar* other = band->Bars[0];
  driver.MouseDown(other, 10, other->Height() - 1);
  driver.Pump();
  EXPECT_NE(Application().Capture(), other);
  driver.MouseUp(other, 10, other->Height() - 1);
  driver.Pump();
  CommandBarOptions().BandSide = 0;
}

TEST_F(CustomizeDrag, AToolbarWithoutItsOwnListCopiesTheDefaultFirst) {
  ToolbarManager()->ActiveSettings().CommandLists[1].reset();
  std::vector<uint32_t>& list = EditableCommandList(1);
  EXPECT_EQ(list, DefaultCommandList(1));
  EXPECT_TRUE(ToolbarManager()->ActiveSettings().CommandLists[1].has_value());
}

TEST(Cursors, NumbersAndPictures) {
  struct Case {
    int number, cursor;
  };
  for (const Case& c : {Case{3, crSizeNS}, Case{7, crNo}, Case{11, 11}, Case{40, 40}, Case{5, crSizeWE}, Case{6, crDefault}})
    EXPECT_EQ(CursorFromNumber(c.number), c.cursor) << c.number;
  for (int own : {kMoveCursor, kRemoveCursor}) {
    TCursorPicture pic;
    ASSERT_TRUE(OwnCursorPicture(own, pic)) << own;
    EXPECT_EQ(pic.HotX, 0);
    EXPECT_EQ(pic.Pixels[0], 0xFF000000u) << "the arrow's tip at the hot spot";
    EXPECT_GE(pic.Height, 20);
  }
  TCursorPicture pic;
  EXPECT_FALSE(OwnCursorPicture(99, pic)) << "a number without a picture";
  EXPECT_FALSE(ParseCursorPicture("hotspot 5 0\nXX\n", pic)) << "hot spot outside";
  EXPECT_FALSE(ParseCursorPicture("hotspot 0 0\nX?\n", pic)) << "unknown pixel";
  EXPECT_FALSE(ParseCursorPicture("X\n", pic));
  ASSERT_TRUE(ParseCursorPicture("hotspot 1 0\n.Xoyr\n", pic)) << "clear, black, white, yellow and red";
  EXPECT_EQ(pic.Pixels, (std::vector<uint32_t>{0, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFE000u, 0xFFE02020u}));
}

}  // namespace

// A colour palette dropped from a button in an extension closes the extension; the toolbar under
// the resting pointer starts watching again at once and shows its extension after the usual delay.
TEST_F(BandFixture, APaletteFromAnExtensionClosesItAndTheToolbarWatchesAgain) {
  ToolbarManager()->ActiveSettings().CommandLists[2] =
      std::vector<uint32_t>{12120, kRowBreakCommand, 12140, kRowBreakCommand, 12160, kRowBreakCommand, 705};
  band->BuildBars();
  band->LayoutBars(false);
  band->UpdateButtonStates();
  BandServices().HideExtensions = [this] { band->HideExtensions(); };
  CreateSharedPopupMenus(&form);
  TCommandBar* font = band->Bars[2];
  ASSERT_TRUE(font->HasExtension);
  TCommandBarButton* colour = nullptr;
  for (TWindow* c : font->ExtensionBar->Children())
    if (auto* b = dynamic_cast<TCommandBarButton*>(c); b && b->Command() == 705) colour = b;
  ASSERT_NE(colour, nullptr) << "the fourth row goes to the extension";
  const int32_t M = ToolbarMetrics().Margin;
  driver.MouseMove(font, M + 2, M + 2);
  driver.Pump();
  ShowExtension(*font);
  ASSERT_TRUE(font->ExtensionShown);

  bool shown = false;
  driver.AddStep([&shown](THeadlessDriver& d, TWindow*) {
    shown = DropDownMenus()->PaletteShown();
    d.PressKey(VK_ESCAPE);
  });
  OpenMenuButton() = colour;
  DropDownMenus()->FillDropDown(DropDownMenus()->SharedMenu);
  OpenMenuButton() = nullptr;
  driver.Pump();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(font->ExtensionShown);
  EXPECT_NE(font->ExtensionHoverStart, 0u) << "the toolbar watches the pointer again at once";
  driver.AdvanceClock(600, 10);
  EXPECT_TRUE(font->ExtensionShown);

  band->HideExtensions();
  FreeSharedPopupMenus();
  BandServices().HideExtensions = nullptr;
}
