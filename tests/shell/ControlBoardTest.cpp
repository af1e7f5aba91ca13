// The Control Board of the main window without a display: the clip library panel shown in its
// container on the board by the panel command and by Quick Tables, in the board's colours, gone
// again when the board does not hold it; the board itself shown whenever it is switched on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/Command.h"
#include "controls/CommandBar.h"
#include "controls/SchemeColors.h"
#include "controls/TreeView.h"
#include "document/Document.h"
#include "docwindow/ClipLib.h"
#include "docwindow/ClipLibPanel.h"
#include "files/ClipLibrary.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/PendingUIMarks.h"
#include "foundation/Units.h"
#include "foundation/UserActivity.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Application.h"
#include "shell/ProgramBlock.h"
#include "panels/ControlBoard.h"
#include "document/DocFormBase.h"
#include "panels/SelPanel.h"
#include "shell/StandIns.h"
#include "tests/shell/MainWindowOnTheClock.h"

namespace {

constexpr int kClipPanel = 10;

class ControlBoard : public MainWindowOnTheClock {
 protected:
  std::vector<std::string> messages;
  std::string library;

  void SetUp() override {
    ResetUserActivity();
    MainWindowOnTheClock::SetUp();
    library = root + "library/";
    for (const char* dir : {"Images", "Tables", "Text"}) SysForceDirectories(library + dir);
    Put("library/Text/Greeting.txt", "Dear all,");
    Put("library/Tables/Grid.rtf", "{\\rtf1 \\trowd\\cellx1500 \\intbl p\\cell \\row \\pard\\par}");
    SetClipLibraryFolderForTest(Utf8ToWide(library));
    ResetLibrary();
    ClipLibraryOptions.RecentClip = Utf8ToWide(library + "Text/Greeting.txt");
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return 1;
    });
    GetDocDispatcher().OpenPath(Utf8ToWide(Put("letter.rtf", "{\\rtf1 Words\\par}")));
    ASSERT_FALSE(OpenDocumentList().empty());
    UpdateUI();
    driver->Pump();
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    MainWindowOnTheClock::TearDown();
    SetClipLibraryFolderForTest(WideString());
    ResetLibrary();
  }
  static void ResetLibrary() {
    ClipLibrary().Root.reset();
    InlinePreviewCache().Clear();
    PendingUIMarks() = TPendingUIMarks();
  }
  void Run(TCommandId id) {
    ExecuteCommand(id);
    UpdateUI();
    driver->Pump();
  }
  TClipLibPanel* Shown(TControlBoard* board) {
    TClipLibPanel* p = board->ClipPanel();
    return p && p->Showing() ? p : nullptr;
  }
  std::string Folder() {
    TClipLibPanel* p = ClipLibPanel();
    return p ? WideToUtf8(p->CurrentFolder).substr(library.size()) : "(no panel)";
  }
};

TEST_F(ControlBoard, ThePanelCommandPutsTheClipLibraryOnTheBoardAndTakesItOff) {
  TControlBoard* board = Main()->Board();
  // Taken off the board in the settings, the clip library is not on the board, which shows
  // another panel.
  ViewOptions.DisCBTabs |= 1u << kClipPanel;
  UpdateUI();
  driver->Pump();
  EXPECT_TRUE(board->Visible());
  EXPECT_EQ(Shown(board), nullptr);

  // The panel command puts it back and shows it in its container, under the board's tabs.
  Run(6420 + kClipPanel);
  TClipLibPanel* panel = Shown(board);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(board->ShownPanel(), kClipPanel);
  EXPECT_EQ(WideToUtf8(board->Title->Caption()), "Control Board");
  EXPECT_GT(board->Title->Width(), 0);
  TWindow* container = board->Containers[kClipPanel];
  EXPECT_EQ(panel->BoundsRect(), (TRect{0, 0, container->Width(), container->Height()}));
  EXPECT_GT(container->Top(), board->TabBar->BoundsRect().bottom);
  EXPECT_EQ(panel->BoardMargin, TControlBoard::Margin());
  EXPECT_EQ(panel->BoardBackground, board->Color);
  EXPECT_EQ(panel->BoardText, SchemeColors().Text);
  EXPECT_EQ(panel->Tree->Color, board->Color);
  // The current clip is chosen in its folder, and the clip commands have a clip to act on.
  EXPECT_EQ(Folder(), "Text/");
  ASSERT_EQ(panel->List->Items.size(), 1u);
  EXPECT_EQ(panel->List->ItemIndex(), 0);
  EXPECT_TRUE(ClipLibPanelHasSelection());

  // In the dark colour mode the board and the panel take the dark colours.
  Run(8141);
  EXPECT_TRUE(IsDarkColour(panel->BoardBackground));
  EXPECT_EQ(panel->BoardBackground, board->Color);
  EXPECT_EQ(panel->BoardText, SchemeColors().Text);
  EXPECT_EQ(panel->Tree->Color, board->Color);
  Run(8140);
  EXPECT_FALSE(IsDarkColour(panel->BoardBackground));

  // The board follows the main window's size.
  form->SetBounds(0, 0, 900, 700);
  UpdateUI();
  driver->Pump();
  EXPECT_EQ(panel->BoundsRect(), (TRect{0, 0, container->Width(), container->Height()}));
  EXPECT_EQ(container->BoundsRect().right, board->Width() - TControlBoard::Margin());

  // Run again, the command takes the panel off: another panel is current and the clip commands
  // have no clip.
  Run(6420 + kClipPanel);
  EXPECT_TRUE(board->Visible());
  EXPECT_NE(board->ShownPanel(), kClipPanel);
  EXPECT_EQ(Shown(board), nullptr);
  EXPECT_FALSE(ClipLibPanelHasSelection());

  // Back once more: the same panel, the same clip.
  Run(6420 + kClipPanel);
  EXPECT_EQ(Shown(board), panel);
  EXPECT_EQ(WideToUtf8(ClipLibraryOptions.RecentClip), library + "Text/Greeting.txt");
}

TEST_F(ControlBoard, TheBoardShowsThePanelItHasAndTheCommandTogglesIt) {
  // The default board's current panel is Headings; its tab shows the clip library.
  TControlBoard* board = Main()->Board();
  ASSERT_EQ(ViewOptions.CBTab & 0xFFFF, 0u);
  EXPECT_TRUE(board->Visible());
  EXPECT_EQ(board->ShownPanel(), 0);
  Run(6420 + kClipPanel);  // on and enabled: disabled by the command
  Run(6420 + kClipPanel);  // enabled again and selected
  TClipLibPanel* panel = Shown(board);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(Main()->DocumentArea().left >= board->BoundsRect().right ||
              Main()->DocumentArea().right <= board->BoundsRect().left);
  EXPECT_EQ(ViewOptions.CBTab & 0xFFFF, static_cast<uint32_t>(kClipPanel));
  // The command hides the board and shows it again.
  Run(6500);
  EXPECT_EQ(ViewOptions.ControlBoard[0], 0);
  EXPECT_FALSE(board->Visible());
  EXPECT_EQ(Shown(board), nullptr);
  Run(6500);
  EXPECT_TRUE(board->Visible());
  EXPECT_EQ(Shown(board), panel);
  // In print preview the board stands aside, and comes back with the editing view.
  Run(290);
  EXPECT_FALSE(board->Visible());
  Run(290);
  EXPECT_TRUE(board->Visible());
  // Both sides: the five highest panels but the current one go to the second board.
  Run(6507);
  ASSERT_FALSE(ViewOptions.CBTabs2 & (1u << kClipPanel));
  EXPECT_EQ(ViewOptions.CBTabs2, 0x3E0u);
  EXPECT_TRUE(board->Visible());
  EXPECT_TRUE(Main()->SecondBoard()->Visible());
  EXPECT_EQ(Shown(board), panel);
}

// Keys in a panel: the program's shortcuts work, but Enter and Delete are the panel's.
TEST_F(ControlBoard, TheProgramsShortcutsWorkWhileAPanelHasTheKeyboard) {
  TControlBoard* board = Main()->Board();
  TDoc* doc = GetActiveDoc();
  ASSERT_NE(doc, nullptr);
  doc->SelectRange(0, 0, 0, 5, 0);
  board->SelectPanel(kSelectionPanel);
  UpdateUI();
  driver->Pump();
  TSelPanel* panel = SelectionPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->List->Showing());
  panel->List->SetFocus();
  ASSERT_EQ(Application().Focused(), panel->List);
  // Delete, which the list leaves alone, hands the keyboard back to the document.
  driver->PressKey(VK_DELETE);
  driver->Pump();
  EXPECT_EQ(Application().Focused(), static_cast<TWindow*>(doc->Form));
  EXPECT_EQ(doc->ParLength(0), 6);
  // F6 switches the board off from inside it.
  panel->List->SetFocus();
  driver->PressKey(VK_F6);
  UpdateUI();
  driver->Pump();
  EXPECT_EQ(ViewOptions.ControlBoard[0], 0);
  EXPECT_FALSE(board->Visible());

  // Delete in the clip list asks about the clip, and leaves the document's text alone.
  Run(6500);
  board->SelectPanel(kClipPanel);
  UpdateUI();
  driver->Pump();
  ASSERT_NE(Shown(board), nullptr);
  ClipLibPanel()->List->SetFocus();
  driver->PressKey(VK_DELETE);
  driver->Pump();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("delete the \"Greeting\" clip"), std::string::npos) << messages[0];
  EXPECT_EQ(doc->ParLength(0), 6);
}

TEST_F(ControlBoard, QuickTablesShowsTheBoardWithTheTablesFolder) {
  // From a board switched off, and from one that does not hold the clip library.
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "board switched off" : "clip library off the board");
    messages.clear();
    ViewOptions.ControlBoard[0] = hidden ? 0 : 1;
    ViewOptions.CBTab = 3;
    if (!hidden) ViewOptions.DisCBTabs |= 1u << kClipPanel;
    // As the board commands do after a change of the panels.
    Main()->Board()->UpdateLayout();
    UpdateUI();
    driver->Pump();
    EXPECT_EQ(Main()->Board()->Visible(), !hidden);
    EXPECT_EQ(Shown(Main()->Board()), nullptr);
    Run(5260);
    EXPECT_EQ(ViewOptions.ControlBoard[0], 1);
    EXPECT_TRUE(Main()->Board()->Visible());
    ASSERT_NE(Shown(Main()->Board()), nullptr);
    EXPECT_EQ(Folder(), "Tables/");
    EXPECT_EQ(WideToUtf8(ClipLibraryOptions.RecentClip), library + "Tables/Grid.rtf");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"Tables\" folder"), std::string::npos) << messages[0];
  }
}

TEST_F(ControlBoard, TheSecondBoardHostsThePanelWhenItHoldsIt) {
  // Two boards; the clip library moved onto the second one shows there, not on the main board.
  Run(6507);
  ASSERT_TRUE(Main()->SecondBoard()->Visible());
  ASSERT_TRUE(ViewOptions.CBTabs2 & (1u << kClipPanel));
  Run(6450 + kClipPanel);  // taken off the second board
  Run(6450 + kClipPanel);  // and back, selected there
  EXPECT_NE(Shown(Main()->SecondBoard()), nullptr);
  EXPECT_EQ(Shown(Main()->Board()), nullptr);
  // Quick Tables brings it back to the main board, the one panel moving along.
  TClipLibPanel* panel = ClipLibPanel();
  Run(5260);
  EXPECT_EQ(Shown(Main()->Board()), panel);
  EXPECT_EQ(Shown(Main()->SecondBoard()), nullptr);
  EXPECT_EQ(Folder(), "Tables/");
}

}  // namespace
