// The view commands: bars and rulers in the view records, zoom values, the Control Board's panel
// sets, header and footer linking, view modes, split view, colour modes and full screen.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "commands/StandIns.h"
#include "commands/ViewCommands.h"
#include "dialogs/SmallDialogs.h"
#include "document/ConfigApply.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MenuResources.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"
#include "layout/Boxes.h"
#include "tests/support/FixedLayout.h"

namespace {

class ViewCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ViewOptions;
    savedGeneral_ = GeneralOptions.Flags;
    savedRecord_.assign(ConfigMan()->ViewRecord, ConfigMan()->ViewRecord + 5);
    savedModes_[0] = DynamicOptions.ViewMode;
    savedModes_[1] = DynamicOptions.ViewModeTXT;
    ResetViewSwitches();
    ViewCommandHost() = TViewCommandHost{};
    ViewCommandHost().LayoutBoard = [this](int board) { layouts.push_back(board); };
    doc = BuildPars({R"("first paragraph")", R"("second")"}, true);
    PushActiveDocument(doc.get());
  }
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    ViewOptions = saved_;
    GeneralOptions.Flags = savedGeneral_;
    std::copy(savedRecord_.begin(), savedRecord_.end(), ConfigMan()->ViewRecord);
    DynamicOptions.ViewMode = savedModes_[0];
    DynamicOptions.ViewModeTXT = savedModes_[1];
    ResetViewSwitches();
    ViewCommandHost() = TViewCommandHost{};
    SetMessageDlgHook(nullptr);
    FullScreenMode() = false;
  }
  std::unique_ptr<TDoc> doc;
  std::vector<int> layouts;

 private:
  TViewOptions saved_;
  uint32_t savedGeneral_ = 0;
  std::vector<uint8_t> savedRecord_;
  int32_t savedModes_[2] = {0, 0};
};

TEST_F(ViewCommands, ScrollBarsAndRulersGoToTheViewRecordAndTheSwitches) {
  doc->FitMode = 3;  // whole page: the horizontal bar may be switched
  ViewSwitches()[2] = 3;
  struct Step {
    TCommandId id;
    uint8_t bars;
  } steps[] = {{6080, 2}, {6081, 0}, {6080, 1}, {6081, 3}};
  for (const Step& s : steps) {
    ExecuteCommand(s.id);
    EXPECT_EQ(ViewSwitches()[2], s.bars) << s.id;
    EXPECT_EQ(ConfigMan()->ViewRecord[2], s.bars) << s.id;
  }
  const uint8_t ruler = ViewSwitches()[0];
  ExecuteCommand(6060);
  EXPECT_EQ(ViewSwitches()[0], ruler ? 0 : 1);
  EXPECT_EQ(ConfigMan()->ViewRecord[0], ViewSwitches()[0]);
  EXPECT_EQ(GetCommandState(6060), ruler ? 0 : 1);
  // A document in print preview keeps its own record.
  doc->PreviewMode = 1;
  const uint8_t preview = ConfigMan()->PreviewViewRecord[3];
  ExecuteCommand(6140);
  EXPECT_EQ(ConfigMan()->PreviewViewRecord[3], preview ? 0 : 1);
  doc->PreviewMode = 0;
}

TEST_F(ViewCommands, ToolbarStyleAndPositionGoToTheirOwnBytes) {
  // [View] "Toolbars": byte 1 the style (tool bands, classic), byte 2 the band's position.
  int rebuilds = 0;
  ViewCommandHost().RebuildToolbars = [&] { ++rebuilds; };
  ViewOptions.Toolbars[0] = 1;
  ViewOptions.Toolbars[1] = 0;
  ViewOptions.Toolbars[2] = 0;
  struct Step {
    TCommandId id;
    uint8_t style, position;
  } steps[] = {{6077, 0, 2}, {6076, 0, 1}, {6079, 1, 1}, {6078, 0, 1}, {6075, 0, 0}};
  for (const Step& s : steps) {
    ExecuteCommand(s.id);
    EXPECT_EQ(ViewOptions.Toolbars[1], s.style) << s.id;
    EXPECT_EQ(ViewOptions.Toolbars[2], s.position) << s.id;
    EXPECT_EQ(GetCommandState(s.id), 1) << s.id;
  }
  EXPECT_EQ(rebuilds, 2);
  // The band's position is offered only with tool bands.
  ExecuteCommand(6079);
  EXPECT_FALSE(IsCommandEnabled(6076));
  EXPECT_TRUE(IsCommandEnabled(6078));
}

TEST_F(ViewCommands, ZoomCommandsPassTheirValues) {
  struct Case {
    TCommandId id;
    uint8_t fit;
    int32_t zoom;
  } cases[] = {{6170, 1, -1}, {6173, 4, -1}, {6174, 0, 100}};
  doc->SetZoom(150);
  for (const Case& c : cases) {
    ExecuteCommand(c.id);
    EXPECT_EQ(doc->FitMode, c.fit) << c.id;
    if (c.zoom >= 0) {
      EXPECT_EQ(doc->Zoom, c.zoom) << c.id;
    }
    EXPECT_EQ(GetCommandState(c.id), 1) << c.id;
  }
  // The zoom box's shortcut falls back to the Zoom dialog when no bar shows the box.
  int dialogs = 0;
  SetZoomFormHook([&] { ++dialogs; });
  ExecuteCommand(6160);
  EXPECT_EQ(dialogs, 1);
  ViewCommandHost().FocusZoomCombo = [] { return true; };
  ExecuteCommand(6160);
  SetZoomFormHook(nullptr);
  EXPECT_EQ(dialogs, 1);
}

TEST_F(ViewCommands, PanelTogglesKeepTheBoardsConsistent) {
  struct Case {
    const char* what;
    uint8_t position;
    uint32_t removed, second, tab;
    TCommandId id;
    uint8_t wantPosition;
    uint32_t wantRemoved, wantSecond;
    int wantMain;  // the main board's current panel, -1 unchecked
  } cases[] = {
      {"a main-board panel is removed", 0, 0, 0, 3, 6423, 0, 0x8, 0, 10},
      {"a removed panel comes back", 0, 0x8, 0, 10, 6423, 0, 0, 0, 3},
      // A second board left without panels gives way to one board on the left.
      {"a second-board panel comes to the main board", 2, 0, 0x10, 0, 6424, 0, 0, 0, 4},
      {"one of two second-board panels comes to the main board", 2, 0, 0x30, 0, 6424, 2, 0, 0x20, 4},
      {"a removed panel goes to the second board", 2, 0x20, 0, 0, 6455, 2, 0, 0x20, 0},
      {"a second-board panel is removed from both", 2, 0, 0x20, 0, 6455, 0, 0x20, 0, -1},
      {"the last enabled panel removed brings Headings back", 0, 0x7FE, 0, 0, 6420, 0, 0x7FE, 0, 0},
      {"the last main-board panel moves the board right", 2, 0x7FA, 0x1, 2, 6452, 1, 0x7FA, 0, 2},
      {"Left & Right moves the removed panels", 0, 0x6, 0, 0, 6507, 2, 0, 0x6, 0},
      {"Left & Right moves five panels but the current one", 0, 0, 0, 10, 6507, 2, 0, 0x3E0, 10},
      {"Right alone", 2, 0, 0x6, 0, 6506, 1, 0, 0, 0},
      {"keep only the right board", 2, 0, 0x6, 2 << 16, 6501, 1, 0x7F9, 0, 2},
      {"keep only the left board", 2, 0x1, 0x6, 0, 6502, 0, 0x7, 0, 10},
      {"swap sides", 2, 0x1, 0x6, 5 | (2 << 16), 6511, 2, 0x1, 0x7F8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewOptions.ControlBoard[0] = 1;
    ViewOptions.ControlBoard[1] = c.position;
    ViewOptions.DisCBTabs = c.removed;
    ViewOptions.CBTabs2 = c.second;
    ViewOptions.CBTab = c.tab;
    ExecuteCommand(c.id);
    EXPECT_EQ(ViewOptions.ControlBoard[1], c.wantPosition);
    EXPECT_EQ(ViewOptions.DisCBTabs, c.wantRemoved);
    EXPECT_EQ(ViewOptions.CBTabs2, c.wantSecond);
    if (c.wantMain >= 0) {
      EXPECT_EQ(static_cast<int>(ViewOptions.CBTab & 0xFFFF), c.wantMain);
    }
    EXPECT_FALSE(layouts.empty());
    layouts.clear();
  }
}

TEST_F(ViewCommands, ClosingTheFirstOfTwoBoardsKeepsTheSecondBoardsWidthAndPanel) {
  std::vector<std::pair<int, int>> shown;
  ViewCommandHost().ShowPanel = [&](int board, int panel) { shown.push_back({board, panel}); };
  ViewOptions.ControlBoard[1] = 2;
  ViewOptions.DisCBTabs = 0;
  ViewOptions.CBTabs2 = 0x600;
  ViewOptions.CBTab = 1 | (9 << 16);
  ViewOptions.CB_cx = 40 | (70 << 16);
  ExecuteCommand(6501);
  EXPECT_EQ(ViewOptions.ControlBoard[1], 1);
  EXPECT_EQ(ViewOptions.CB_cx & 0xFFFF, 70);
  EXPECT_EQ(ViewOptions.CBTab & 0xFFFF, 9u);
  EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{0, 9}}));
}

TEST_F(ViewCommands, BoardMenuStates) {
  ViewOptions.ControlBoard[1] = 2;
  ViewOptions.DisCBTabs = 0x4;
  ViewOptions.CBTabs2 = 0x600;
  struct Case {
    TCommandId id;
    bool checked;
  } cases[] = {{6420, true}, {6422, false}, {6429, false}, {6450, false}, {6452, false}, {6459, true},
               {6460, true}, {6507, true},  {6505, false}};
  for (const Case& c : cases) EXPECT_EQ(GetCommandState(c.id) != 0, c.checked) << c.id;
  EXPECT_TRUE(IsCommandEnabled(6511));
  ViewOptions.ControlBoard[1] = 1;
  EXPECT_FALSE(IsCommandEnabled(6511));
}

TEST_F(ViewCommands, NormalisingKeepsAPanelOnTheMainBoard) {
  ViewOptions.ControlBoard[1] = 0;
  ViewOptions.DisCBTabs = 0x7FF;
  ViewOptions.CBTab = 5;
  NormalizeControlBoardPanels();
  EXPECT_EQ(ViewOptions.DisCBTabs, 0x7FEu);
  EXPECT_EQ(ViewOptions.CBTab & 0xFFFF, 0u);  // Headings, the only panel left
  // Two boards: the second board loses the removed panels; the first board's current panel moves
  // to the highest enabled one, which leaves that board, and the second board keeps its own.
  ViewOptions.ControlBoard[1] = 2;
  ViewOptions.DisCBTabs = 0x7E0;
  ViewOptions.CBTabs2 = 0x1C;
  ViewOptions.CBTab = 5 | (9 << 16);
  NormalizeControlBoardPanels();
  EXPECT_EQ(ViewOptions.CBTabs2, 0xCu);
  EXPECT_EQ(ViewOptions.CBTab, 4u | (3u << 16));
}

TEST_F(ViewCommands, SameAsPreviousAsksBeforeDroppingAnOwnHeader) {
  auto headed = BuildDoc(
      "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 slots=-,#0,-,-,-,-\n"
      "section 1 page=12240x15840 margins=1440,1440,1440,1440 columns=1 slots=-,#1,-,-,-,-\n"
      "par 0 \"page one\"{section}\n"
      "par 1 \"page two\"{containerbreak}\n"
      "par 2 story=3 {field< #0 kind 5}\"Head\"{containerbreak}{field> #0 kind 5}\n"
      "par 3 story=3 {field< #1 kind 5}\"Own\"{containerbreak}{field> #1 kind 5}\n",
      true);
  UseFixedLayout(*headed, 20, 40);
  PushActiveDocument(headed.get());
  TSection* second = headed->Sections->Get<TSection>(1);
  TField* own = second->HeaderFooter[1];
  ASSERT_NE(own, nullptr);
  headed->ActiveHeaderFooter = own;
  headed->HeaderFooterPage = 1;
  std::vector<std::string> asked;
  int answer = mrNo;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    asked.push_back(text);
    return answer;
  });
  ExecuteCommand(7340);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("remove this header/footer"), std::string::npos);
  EXPECT_EQ(second->HeaderFooter[1], own);
  answer = mrYes;
  ExecuteCommand(7340);
  EXPECT_EQ(second->HeaderFooter[1], nullptr);
  // Linked now: the way back runs without a question.
  ExecuteCommand(7340);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_NE(second->HeaderFooter[1], nullptr);
}

TEST_F(ViewCommands, ViewModesAndTheDefaultForNewDocuments) {
  struct Case {
    TCommandId id;
    uint8_t kind;
    bool remember;
    int32_t wantDefault;
  } cases[] = {{8100, 1, false, 0}, {8102, 2, true, 2}, {8101, 0, true, 0}, {8100, 1, true, 1}};
  DynamicOptions.ViewMode = 0;
  for (const Case& c : cases) {
    GeneralOptions.Flags = c.remember ? (GeneralOptions.Flags | 0x10) : (GeneralOptions.Flags & ~0x10u);
    ExecuteCommand(c.id);
    EXPECT_EQ(doc->ViewKind, c.kind) << c.id;
    EXPECT_EQ(DynamicOptions.ViewMode, c.wantDefault) << c.id;
  }
}

TEST_F(ViewCommands, SplitCommandsAndColourModes) {
  ExecuteCommand(8125);
  EXPECT_EQ(doc->SplitOn, 1);
  doc->SplitPosition = 3000;
  ExecuteCommand(8126);
  EXPECT_EQ(doc->SplitPosition, 7000);
  ViewOptions.Flags &= ~0x1000u;
  ExecuteCommand(8130);
  EXPECT_EQ(doc->SplitOrientation, 1);
  EXPECT_TRUE(ViewOptions.Flags & 0x1000);
  ExecuteCommand(8129);
  EXPECT_FALSE(ViewOptions.Flags & 0x1000);
  ExecuteCommand(8128);
  EXPECT_EQ(doc->SplitOn, 0);

  const uint8_t bytes[2] = {ColorModeBytes[0], ColorModeBytes[1]};
  for (TCommandId id : {8141, 8142, 8140}) {
    ExecuteCommand(id);
    EXPECT_EQ(ColorModeBytes[0], id - 8140);
    EXPECT_EQ(ColorModeBytes[1], 0);
  }
  CommandNeighbours().AutoColorModeAvailable = true;
  ExecuteCommand(8139);
  EXPECT_EQ(ColorModeBytes[1], 1);
  EXPECT_EQ(ColorModeBytes[0], AppsUseDarkTheme() ? 1 : 0);
  ResetCommandNeighbours();
  ColorModeBytes[0] = bytes[0];
  ColorModeBytes[1] = bytes[1];
  ApplyGuiColors();
}

TEST_F(ViewCommands, WhiteSpaceAndSpecialSymbolsFlipTheirBits) {
  const uint32_t flags = ViewOptions.Flags;
  ExecuteCommand(8110);
  EXPECT_EQ(ViewOptions.Flags ^ flags, 0x08u);
  ExecuteCommand(6000);
  EXPECT_EQ(ViewOptions.Flags ^ flags, 0x48u);
}

TEST_F(ViewCommands, SpotlightAsksFirstAndRearrangesWhenSetTo) {
  struct Case {
    int32_t settings;  // 0x80 ask first, 0x40 rearrange the pages
    bool answer;
    uint8_t spotlight;  // after the command
    uint8_t recentre;
  } cases[] = {
      {0x80, false, 0, 0},  // the settings dialog cancelled: nothing changes
      {0x80, true, 1, 0},   // confirmed: on
      {0x00, false, 0, 0},  // off, without a question
      {0x40, false, 1, 1},  // on: centred at the next paint
      {0x40, false, 0, 0},  // off: scrolled back above where the view was, never past the top
  };
  const int32_t spotlight = ViewOptions.Spotlight;
  int asked = 0;
  bool answer = false;
  ViewCommandHost().SpotlightForm = [&] { return ++asked, answer; };
  doc->Spotlight = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    ViewOptions.Spotlight = c.settings;
    answer = c.answer;
    asked = 0;
    doc->SpotlightRecentre = 0;
    doc->ScrollY = 0;
    ExecuteCommand(doc->Spotlight ? 8122 : 8120);
    EXPECT_EQ(asked, c.settings & 0x80 ? 1 : 0);
    EXPECT_EQ(doc->Spotlight, c.spotlight);
    EXPECT_EQ(doc->SpotlightRecentre, c.recentre);
    EXPECT_EQ(doc->ScrollY, 0);  // never below the top
  }
  ViewOptions.Spotlight = spotlight;
}

TEST_F(ViewCommands, ZoomStepsAroundTheWindowCentre) {
  doc->SetZoom(100);
  ExecuteCommand(6196);
  const int32_t in = doc->Zoom;
  EXPECT_GT(in, 100);
  ExecuteCommand(6195);
  ExecuteCommand(6195);
  EXPECT_LT(doc->Zoom, 100);
  EXPECT_EQ(doc->FitMode, 0);
}

TEST_F(ViewCommands, TheCollectorClosesWhenItsWindowShows) {
  // The collector's document open in a visible window: the command closes it.
  TDoc* collector = BuildPars({R"("collected")"}, true).release();
  collector->SetFlag(dsClipboardCollector, true);
  ASSERT_NE(collector->Form, nullptr);
  collector->Form->Show();
  RegisterOpenDoc(collector);
  const size_t open = OpenDocumentList().size();
  ExecuteCommand(6400);  // the dispatcher frees the document
  EXPECT_EQ(OpenDocumentList().size(), open - 1);
  for (TDoc* d : OpenDocumentList()) EXPECT_FALSE(d->Flag(dsClipboardCollector));
  // Without it the dispatcher is asked for it; until the clip library exists none is opened.
  ExecuteCommand(6400);
  EXPECT_EQ(OpenDocumentList().size(), open - 1);
}

// Three pages with headers and footers: the switch between a page's header and footer, and the
// steps to the neighbouring pages that show another header (a first page's own, the even pages'
// own) or none when every page shares one.
TEST_F(ViewCommands, HeaderFooterSwitchAndNeighbours) {
  struct Step {
    TCommandId id;
    int32_t page;  // the page edited afterwards
  };
  struct Case {
    const char* name;
    bool titlePage, facing;
    std::vector<Step> steps;
  } cases[] = {
      {"shared", false, false, {{7401, 0}, {7400, 0}}},
      {"first page", true, false, {{7401, 1}, {7401, 1}, {7400, 0}}},
      {"odd and even", false, true, {{7401, 1}, {7401, 1}, {7400, 0}, {7400, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto paged = BuildPars({R"("one"{pagebreak})", R"("two"{pagebreak})", R"("three")"}, true);
    TDoc* d = paged.get();
    PushActiveDocument(d);
    d->EditHeaderFooter(true, 0, nullptr);
    ASSERT_NE(d->ActiveHeaderFooter, nullptr);
    TSection* section = d->Sections->Get<TSection>(0);
    section->Page.TitlePage = c.titlePage;
    section->Page.FacingPages = c.facing;
    d->ClearAllLines();
    d->FreePages();
    d->FormatAllPages();
    ASSERT_GE(d->Pages->Count, 3);
    TPage* first = d->Pages->Get<TPage>(0);
    ASSERT_TRUE(first->HeaderPar && first->FooterPar);
    TField* header = d->ContainerOfPar(first->HeaderPar);
    TField* footer = d->ContainerOfPar(first->FooterPar);
    d->SetHeaderFooterMode(header, 0);
    // Header to footer and back on the same page.
    ExecuteCommand(7350);
    EXPECT_EQ(d->ActiveHeaderFooter, footer);
    EXPECT_EQ(d->HeaderFooterPage, 0);
    ExecuteCommand(7350);
    EXPECT_EQ(d->ActiveHeaderFooter, header);
    for (const Step& s : c.steps) {
      ExecuteCommand(s.id);
      EXPECT_EQ(d->HeaderFooterPage, s.page) << s.id;
      // Still a header: the kind edited is kept.
      TPage* page = d->Pages->Get<TPage>(d->HeaderFooterPage);
      EXPECT_EQ(d->ActiveHeaderFooter, d->ContainerOfPar(page->HeaderPar)) << s.id;
    }
    PopActiveDocument();
  }
}

// Full screen over the windows of two open documents.
class FullScreen : public ViewCommands {
 protected:
  void SetUp() override {
    ViewCommands::SetUp();
    for (int i = 0; i < 2; ++i) {
      docs.push_back(BuildPars({R"("window")"}, true));
      TDoc* d = docs.back().get();
      d->Form->SetPlacement(TRect{10 * i, 20 * i, 400 + 10 * i, 300 + 20 * i});
      d->Form->WindowState = 0;
      RegisterOpenDoc(d);
    }
    PushActiveDocument(docs[1].get());
    savedActive_ = GetActiveDoc();
    SetActiveDoc(docs[1].get());
    ViewCommandHost().FullScreenFrame = [this](bool enter) {
      frames.push_back(enter);
      if (failFrame) throw std::runtime_error("frame");
    };
  }
  void TearDown() override {
    SetActiveDoc(savedActive_);
    for (auto& d : docs) UnregisterOpenDoc(d.get());
    ViewCommands::TearDown();
  }
  std::vector<std::unique_ptr<TDoc>> docs;
  std::vector<bool> frames;
  bool failFrame = false;

 private:
  TDoc* savedActive_ = nullptr;
};

// Two document windows inside a main window: after the switch either way the active one has the
// keyboard again, so that the next F9 or Esc reaches it.
TEST_F(ViewCommands, FullScreenLeavesTheKeyboardWithTheActiveDocument) {
  auto main = std::make_unique<TForm>(nullptr);
  main->IsMdiFrame = true;
  main->SetBounds(0, 0, 800, 600);
  Application().SetMainForm(main.get());
  main->Show();
  Application().ActivateWindow(main.get());
  // Only these two windows are open (documents of earlier tests stand in windows of their own).
  const std::vector<TDoc*> others = OpenDocumentList();
  for (TDoc* d : others) UnregisterOpenDoc(d);
  std::vector<std::unique_ptr<TDoc>> windows;
  for (int i = 0; i < 2; ++i) {
    windows.push_back(BuildPars({R"("window")"}, true));
    RegisterOpenDoc(windows.back().get());
  }
  TDoc* active = windows[1].get();
  TDoc* savedActive = GetActiveDoc();
  PushActiveDocument(active);
  active->Activate();
  auto hasKeyboard = [active] {
    TWindow* f = Application().Focused();
    return f && (f == active->Form || active->Form->IsAncestorOf(f));
  };
  ASSERT_TRUE(hasKeyboard());
  for (bool on : {true, false}) {
    ExecuteCommand(7000);
    EXPECT_EQ(FullScreenMode(), on);
    EXPECT_TRUE(hasKeyboard()) << (on ? "entering" : "leaving");
  }
  PopActiveDocument();
  SetActiveDoc(savedActive);
  for (auto& d : windows) UnregisterOpenDoc(d.get());
  windows.clear();
  for (TDoc* d : others) RegisterOpenDoc(d);
  Application().SetMainForm(nullptr);
}

TEST_F(FullScreen, TwiceRestoresEveryPlacement) {
  ExecuteCommand(7000);
  EXPECT_TRUE(FullScreenMode());
  EXPECT_EQ(docs[1]->Form->WindowState, 2);  // the active window fills the frame
  EXPECT_FALSE(FullScreenBusy());
  for (auto& d : docs) EXPECT_TRUE(d->Form->Visible());
  docs[0]->Form->SetPlacement(TRect{0, 0, 50, 50});
  // A window opened in full screen keeps its own placement.
  docs.push_back(BuildPars({R"("late")"}, true));
  TDoc* late = docs.back().get();
  late->Form->SetPlacement(TRect{5, 5, 105, 105});
  RegisterOpenDoc(late);
  // Esc leaves full screen through the hot-key manager.
  EXPECT_TRUE(HotKeyManager().KeyDown(VK_ESCAPE, 0));
  EXPECT_FALSE(FullScreenMode());
  EXPECT_EQ(frames, (std::vector<bool>{true, false}));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(docs[i]->Form->Placement, (TRect{10 * i, 20 * i, 400 + 10 * i, 300 + 20 * i})) << i;
    EXPECT_EQ(docs[i]->Form->WindowState, 0) << i;
  }
  EXPECT_EQ(late->Form->Placement, (TRect{5, 5, 105, 105}));
}

TEST_F(FullScreen, AFailingStepLeavesNoWindowHidden) {
  failFrame = true;
  EXPECT_THROW(CommandManager()->ExecuteViewCommand(7000), std::runtime_error);
  EXPECT_FALSE(FullScreenMode());  // the frame never changed
  EXPECT_FALSE(FullScreenBusy());
  for (auto& d : docs) {
    EXPECT_TRUE(d->Form->Visible());
    EXPECT_FALSE(IsRearrangingWindow(d->Form));
  }
}

}  // namespace
