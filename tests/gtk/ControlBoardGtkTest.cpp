// The Control Board as a user meets it on a private X server: F6 shows the board beside the
// document with the clip library's panel (its current clip selected in the list), although the
// board's current panel in the settings is one not built yet; F6 again hides it. The board's
// settings menu opens under its button and puts the board left, right and on both sides, each
// time with the pixels of the headless host's board; a drag of the inner edge widens the board,
// and the settings written at exit keep the width. A tab shows its panel, and the Selection panel
// lists the two words selected with the mouse; a double click on its second row selects that word
// again, to be typed over and saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "controls/CommandBar.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "docwindow/DocForm.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "panels/ControlBoard.h"
#include "panels/SelPanel.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Files.h"
#include "shell/MainForm.h"
#include "tests/support/DocText.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/HeadlessPlaces.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/ProgramOnDisplay.h"

#include <X11/keysym.h>

namespace {

// The selected item of the clip list (0x00BBGGRR 0xD77800, the theme's selection colour).
constexpr TColor kSelection = 0xD77800;

class ControlBoardOnTheDisplay : public ProgramOnDisplay {
 protected:
  // Rows of the window holding a stretch of the selection colour at least 40 pixels long and no
  // longer than a third of the window (the active document window's caption, as wide as the
  // document area, has the colour too); the leftmost stretch's left edge in x.
  int SelectedRows(int& x) {
    TBitmap b(1, 1);
    if (!WindowPicture(display, main.Id, root + "window.ppm", b)) return -1;
    int rows = 0;
    x = b.Width();
    for (int y = 0; y < b.Height(); ++y) {
      int longest = 0, first = 0;
      for (int col = 0, run = 0; col < b.Width(); ++col) {
        run = (b.GetPixel(col, y) & 0xFFFFFF) == kSelection ? run + 1 : 0;
        if (run > longest) longest = run, first = col - run + 1;
      }
      if (longest >= 40 && longest <= b.Width() / 3) {
        ++rows;
        x = std::min(x, first);
      }
    }
    return rows;
  }
};

// The boards of the headless host's main window as a test left them: their places and pixels.
struct THeadlessBoards {
  TBitmap Picture;
  TRect Boards[2];  // empty for a board not shown
  TRect SettingsButton;
  TPoint Tabs[11];  // the centres of the first board's tabs (-1 for a panel without one)
  TPoint Words[3];  // points inside the first three words of the document
  TPoint SecondRow;  // the Selection panel's second row
};

// A window's rectangle in the client area of the top-level window.
TRect PlaceIn(TWindow* w, TWindow* top) {
  const TPoint a = w->ScreenToClient({0, 0}), b = top->ScreenToClient({0, 0});
  const int32_t x = b.x - a.x, y = b.y - a.y;
  return {x, y, x + w->Width(), y + w->Height()};
}
TPoint Centre(const TRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class BoardOnTheDisplay : public ProgramOnDisplay {
 protected:
  std::string doc, settings;

  void SetUp() override {
    ProgramOnDisplay::SetUp();
    doc = WriteFile("words.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs28 Alpha bravo charlie.\\par}");
    // The board on the left with the Headings panel, the toolbars hidden, as the headless window has them.
    settings = WriteFile("settings.ini", "[General]\nRunCount=1\n[View]\nToolbars=0\n");
  }
  // With `save` the program writes its settings back at exit.
  bool Start(bool save = false) {
    for (const char* tool : {"openbox", "xwininfo", "import", "soffice"})
      if (!NeedTool(tool)) return false;
    std::vector<std::string> switches = {"-sfn", settings};
    if (!save) switches.insert(switches.begin(), "-dss");
    StartProgram(doc, "Quorvale Word Processor - [words.rtf]", {}, switches);
    return !HasFatalFailure() && !IsSkipped();
  }
  // The headless host's main window of the screen's size on a copy of the document, after `act`
  // ran commands on it (the user interface refreshed after each).
  void Headless(const std::function<void(TMainForm2&, TDoc&)>& act, THeadlessBoards& out) {
    SysForceDirectories(root + "headless");
    const std::string copy = root + "headless/words.rtf";
    ASSERT_TRUE(SysCopyFile(doc, copy, scfOverwrite));
    TScopedUserFolders folders(root + "home");
    THeadlessMainWindow headless(root + "home", main.W, main.H);
    ASSERT_TRUE(headless.Open(copy));
    auto* form = static_cast<TMainForm2*>(headless.Form());
    TDoc* d = GetActiveDoc();
    ASSERT_NE(d, nullptr);
    if (act) act(*form, *d);
    UpdateUI();
    headless.Driver().AdvanceClock(1500, 50);
    for (TPoint& t : out.Tabs) t = {-1, -1};
    TControlBoard* boards[2] = {form->Board(), form->SecondBoard()};
    for (int i = 0; i < 2; ++i) out.Boards[i] = boards[i]->Visible() ? PlaceIn(boards[i], form) : TRect{};
    out.SettingsButton = PlaceIn(boards[0]->SettingsButton, form);
    for (TWindow* w : boards[0]->TabBar->Children())
      if (auto* b = dynamic_cast<TCommandBarButton*>(w)) out.Tabs[b->Command() - kFirstPanelCommand] = Centre(PlaceIn(b, form));
    const TRect page = PlaceIn(d->Form, form);
    for (int i = 0; i < 3; ++i) {
      const TPoint p = CharPoint(*d, 0, i == 0 ? 2 : i == 1 ? 8 : 15);
      out.Words[i] = {page.left + p.x, page.top + p.y};
    }
    if (TSelPanel* sel = SelectionPanel(); sel && sel->List->Visible()) {
      const TRect list = PlaceIn(sel->List, form);
      out.SecondRow = {list.left + list.Width() / 2, list.top + sel->List->ItemHeight() * 3 / 2};
    }
    out.Picture.AssignBitmap(headless.Picture());
  }
  // The screen's boards show the headless host's pixels: waits for it; the window's picture is
  // kept under `name` either way. The interface font is the desktop's on the screen, so a panel
  // full of text differs by a few rows of pixels.
  void ExpectBoardsLike(const THeadlessBoards& want, const std::string& name) {
    TBitmap screen;
    double worst = 1;
    const bool same = WaitFor([&] {
      if (!WindowPicture(display, main.Id, root + "window.ppm", screen)) return false;
      worst = 0;
      for (const TRect& r : want.Boards)
        if (!r.IsEmpty()) worst = std::max(worst, DifferentShare(screen, r, const_cast<TBitmap&>(want.Picture), r));
      return worst <= 0.05;
    }, 30);
    screen.Canvas().SaveToPngFile(::testing::TempDir() + "/" + name + "-screen.png");
    if (!same) const_cast<TBitmap&>(want.Picture).Canvas().SaveToPngFile(::testing::TempDir() + "/" + name + "-headless.png");
    EXPECT_TRUE(same) << name << ": " << worst * 100 << "% of the board's pixels differ (pictures in "
                      << ::testing::TempDir() << ")\n" << ReadWholeFile(root + "zex.log");
  }
  // The board's settings button opens its menu right under itself; a key chooses in it.
  void BoardMenu(const THeadlessBoards& at, unsigned long submenu, unsigned long item) {
    const std::set<std::string> before = ScreenWindowIds(display);
    const TPoint button = Centre(at.SettingsButton);
    user->Click(main.X + button.x, main.Y + button.y);
    TXWindow menu;
    ASSERT_TRUE(WaitForNewWindow(display, before, 40, 40, menu, 30)) << "the settings button opened no menu";
    // Its left edge at the button's, unless that would take it past the screen's right edge.
    const int left = std::min(main.X + at.SettingsButton.left, kXvfbScreenWidth - menu.W);
    EXPECT_NEAR(menu.X, left, 3);
    EXPECT_NEAR(menu.Y, main.Y + at.SettingsButton.bottom, 3);
    // The item's key once its submenu is on the screen.
    const std::set<std::string> withMenu = ScreenWindowIds(display);
    user->Tap(submenu);
    TXWindow sub;
    ASSERT_TRUE(WaitForNewWindow(display, withMenu, 40, 40, sub, 30)) << "the submenu did not open";
    user->Tap(item);
    ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, menu.Id); }, 20)) << "the menu stayed";
  }
};

TEST_F(BoardOnTheDisplay, TheMenuPutsTheBoardOnEachSideAndADragWidensIt) {
  if (!Start(true)) return;
  THeadlessBoards left, right, both, wider;
  Headless(nullptr, left);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(left.Boards[0].IsEmpty());
  EXPECT_EQ(left.Boards[0].left, 0);
  ExpectBoardsLike(left, "board-left");

  // Position > Right.
  BoardMenu(left, XK_p, XK_r);
  if (HasFatalFailure()) return;
  Headless([](TMainForm2&, TDoc&) { ExecuteCommand(6506); }, right);
  EXPECT_EQ(right.Boards[0].right, main.W);
  ExpectBoardsLike(right, "board-right");

  // The inner edge, now the board's left one, dragged 40 pixels to the left.
  const int y = main.Y + right.Boards[0].top + right.Boards[0].Height() / 2;
  user->Drag(main.X + right.Boards[0].left, y, main.X + right.Boards[0].left - 40, y);
  Headless([](TMainForm2&, TDoc&) {
    ExecuteCommand(6506);
    ViewOptions.CB_cx = 40;
  }, wider);
  EXPECT_EQ(wider.Boards[0].Width(), right.Boards[0].Width() + 40);
  ExpectBoardsLike(wider, "board-wider");

  // Position > Left & Right: the first board on the left keeps its width, the second beside the
  // document on the right.
  BoardMenu(wider, XK_p, XK_e);
  if (HasFatalFailure()) return;
  Headless([](TMainForm2&, TDoc&) {
    ExecuteCommand(6506);
    ViewOptions.CB_cx = 40;
    ExecuteCommand(6507);
  }, both);
  ASSERT_FALSE(both.Boards[1].IsEmpty());
  EXPECT_EQ(both.Boards[0].left, 0);
  EXPECT_EQ(both.Boards[1].right, main.W);
  ExpectBoardsLike(both, "board-both");

  // The settings written at exit keep the dragged width.
  ExitFromTheMenu();
  const std::string written = ReadWholeFile(settings);
  EXPECT_NE(written.find("\nCB_cx=40"), std::string::npos) << written;
}

TEST_F(BoardOnTheDisplay, TheSelectionPanelListsTwoWordsAndItsRowSelectsOneToTypeOver) {
  if (!Start()) return;
  THeadlessBoards headings, selection, rows;
  Headless(nullptr, headings);
  if (HasFatalFailure()) return;
  ExpectBoardsLike(headings, "board-headings");

  // A click on the Selection tab shows the panel, with no fragments yet.
  ASSERT_GE(headings.Tabs[kSelectionPanel].x, 0);
  user->Click(main.X + headings.Tabs[kSelectionPanel].x, main.Y + headings.Tabs[kSelectionPanel].y);
  Headless([](TMainForm2& f, TDoc&) { f.Board()->SelectPanel(kSelectionPanel); }, selection);
  ExpectBoardsLike(selection, "selection-none");

  // "Alpha" double-clicked, then "charlie" with Ctrl: two rows.
  user->DoubleClick(main.X + headings.Words[0].x, main.Y + headings.Words[0].y);
  usleep(400000);
  user->Press(XK_Control_L, true);
  user->DoubleClick(main.X + headings.Words[2].x, main.Y + headings.Words[2].y);
  user->Press(XK_Control_L, false);
  Headless([](TMainForm2& f, TDoc& d) {
    f.Board()->SelectPanel(kSelectionPanel);
    d.SelectRange(0, 0, 0, 5, 0);
    d.Selection->AddRangeRec(TextRange(0, 12, 0, 19));
    f.Board()->RefreshCurrentPanel();
  }, rows);
  ASSERT_GE(rows.SecondRow.y, 0);
  ExpectBoardsLike(rows, "selection-two-rows");

  // A double click on the second row selects "charlie" alone; "X" takes its place.
  user->DoubleClick(main.X + rows.SecondRow.x, main.Y + rows.SecondRow.y);
  ASSERT_TRUE(user->WaitForFocus(main.Id, 20));
  usleep(400000);
  user->Type("X");
  const std::string before = ReadWholeFile(doc);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != before; }, 60)) << "Ctrl+S saved nothing\n"
                                                                         << ReadWholeFile(root + "zex.log");
  const std::string text = root + "saved.txt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, text, "Text (encoded)", "UTF8"}}));
  std::string saved = ReadWholeFile(text);
  if (saved.rfind("\xEF\xBB\xBF", 0) == 0) saved.erase(0, 3);
  EXPECT_EQ(saved.substr(0, saved.find_first_of("\r\n")), "Alpha bravo X.") << saved;
}

TEST_F(ControlBoardOnTheDisplay, F6ShowsTheBoardWithTheClipLibraryAndHidesItAgain) {
  for (const char* tool : {"openbox", "xwininfo", "import"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  // A library of one text clip, the current one.
  const std::string text = root + "home/Documents/Quorvale/Clip Library/Text/";
  ASSERT_TRUE(SysForceDirectories(text));
  std::ofstream(text + "Greeting.txt") << "Dear all,";
  const std::string doc = WriteFile("letter.rtf", "{\\rtf1\\ansi Dear reader.\\par}");
  // The board switched off, at the right; its current panel the clip library (settings code 6).
  const std::string settings = WriteFile("settings.ini", "[General]\nRunCount=1\n[View]\nToolbars=0\nControlBoard=256\nCBTab=6\n"
                                                         "[ClipLib]\nFlags=0\nRecentClip=" + text + "Greeting.txt\n");
  StartProgram(doc, "Quorvale Word Processor - [letter.rtf]", {}, {"-dss", "-sfn", settings});
  if (HasFatalFailure() || IsSkipped()) return;
  int x = 0;
  ASSERT_TRUE(WaitFor([&] { return SelectedRows(x) == 0; }, 30)) << "a clip list on the screen before F6";

  user->Tap(XK_F6);
  int rows = 0;
  ASSERT_TRUE(WaitFor([&] { return (rows = SelectedRows(x)) > 5; }, 30))
      << "no selected clip on the screen after F6 (the window: " << root << "window.ppm)\n"
      << ReadWholeFile(root + "zex.log");
  // On the board at the window's right edge, beside the document.
  EXPECT_GT(x, main.W / 2);

  user->Tap(XK_F6);
  EXPECT_TRUE(WaitFor([&] { return SelectedRows(x) == 0; }, 30))
      << "the board stayed after F6 again (the window: " << root << "window.ppm)";
}

}  // namespace
