// The document map and the Bookmarks panel as a user meets them on a private X server: the map's
// menu sends the outline to the clipboard (read back by xclip), a heading dragged up the map
// takes its text with it (saved with Ctrl+S, read by LibreOffice), and a bookmark renamed from the
// Bookmarks panel's bar is saved under its new name (LibreOffice's flat OpenDocument shows it).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "controls/CommandBar.h"
#include "document/Document.h"
#include "foundation/InterfaceLink.h"
#include "panels/BookmarkPanels.h"
#include "panels/ControlBoard.h"
#include "panels/DocMap.h"
#include "platform/sys/Files.h"
#include "shell/MainForm.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/HeadlessPlaces.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProgramOnDisplay.h"

#include <X11/keysym.h>

namespace {

// Three headings, the second one level deeper, each with a line of text; a bookmark on "one".
const char* kOutline =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0 heading 1;}"
    "{\\s2\\outlinelevel1 heading 2;}}\\f0\\fs24"
    "\\pard\\s1\\outlinelevel0 Alpha\\par\\pard\\s0 {\\*\\bkmkstart Old}one{\\*\\bkmkend Old}\\par"
    "\\pard\\s2\\outlinelevel1 Bravo\\par\\pard\\s0 two\\par"
    "\\pard\\s1\\outlinelevel0 Charlie\\par\\pard\\s0 three\\par}";

TRect PlaceIn(TWindow* w, TWindow* top) {
  const TPoint a = w->ScreenToClient({0, 0}), b = top->ScreenToClient({0, 0});
  const int32_t x = b.x - a.x, y = b.y - a.y;
  return {x, y, x + w->Width(), y + w->Height()};
}

// Where things are in the main window, as the headless host lays the same window out.
struct TMapPlaces {
  TPoint Rows[3];       // the map's rows' texts
  TPoint BookmarksTab;  // the board's Bookmarks tab
  TPoint RenameButton;  // the Bookmarks panel's rename button (after the tab was chosen)
  TPoint FirstBookmark;  // the panel's first row
};

class DocMapOnTheDisplay : public ProgramOnDisplay {
 protected:
  std::string doc, settings;

  void SetUp() override {
    ProgramOnDisplay::SetUp();
    doc = WriteFile("outline.rtf", kOutline);
    settings = WriteFile("settings.ini", "[General]\nRunCount=1\n[View]\nToolbars=0\n");
  }
  bool Start() {
    for (const char* tool : {"openbox", "xwininfo", "xclip", "soffice"})
      if (!NeedTool(tool)) return false;
    StartProgram(doc, "Quorvale Word Processor - [outline.rtf]", {}, {"-dss", "-sfn", settings});
    return !HasFatalFailure() && !IsSkipped();
  }
  void Places(TMapPlaces& out) {
    SysForceDirectories(root + "headless");
    const std::string copy = root + "headless/outline.rtf";
    ASSERT_TRUE(SysCopyFile(doc, copy, scfOverwrite));
    TScopedUserFolders folders(root + "home");
    THeadlessMainWindow headless(root + "home", main.W, main.H);
    ASSERT_TRUE(headless.Open(copy));
    auto* form = static_cast<TMainForm2*>(headless.Form());
    UpdateUI();
    headless.Driver().AdvanceClock(1500, 50);
    TDocMap* map = DocumentMap();
    ASSERT_NE(map, nullptr) << "the board shows no document map";
    ASSERT_EQ(map->Rows.size(), 3u);
    const TRect place = PlaceIn(map, form);
    for (int r = 0; r < 3; ++r) {
      const TDocMapItem& item = (*map->Items)[map->Rows[static_cast<size_t>(r)]];
      out.Rows[r] = {place.left + item.Left + 4, place.top + item.Top + map->RowHeight / 2};
    }
    TControlBoard* board = form->Board();
    for (TWindow* w : board->TabBar->Children())
      if (auto* b = dynamic_cast<TCommandBarButton*>(w); b && b->Command() - kFirstPanelCommand == 1) {
        const TRect r = PlaceIn(b, form);
        out.BookmarksTab = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      }
    board->SelectPanel(1);
    UpdateUI();
    TBookmarkPanel* panel = BookmarkPanel();
    ASSERT_NE(panel, nullptr);
    const TRect list = PlaceIn(panel, form);
    out.FirstBookmark = {list.left + 20, list.top + panel->ItemHeight() / 2};
    for (TWindow* w : board->BottomBar->Children())
      if (auto* b = dynamic_cast<TCommandBarButton*>(w); b && b->Command() == 4532) {
        const TRect r = PlaceIn(b, form);
        out.RenameButton = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      }
  }
  void SaveWithCtrlS() {
    const std::string before = ReadWholeFile(doc);
    user->Chord(XK_Control_L, XK_s);
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != before; }, 60)) << "Ctrl+S saved nothing\n"
                                                                           << ReadWholeFile(root + "zex.log");
  }
};

TEST_F(DocMapOnTheDisplay, TheMapGoesToTheClipboardAndADragMovesAHeadingWithItsText) {
  if (!Start()) return;
  TMapPlaces at;
  Places(at);
  if (HasFatalFailure()) return;

  // The map's menu: "Send Map to Clipboard" (its key n).
  const std::set<std::string> before = ScreenWindowIds(display);
  user->Click(main.X + at.Rows[0].x, main.Y + at.Rows[0].y, 3);
  TXWindow menu;
  ASSERT_TRUE(WaitForNewWindow(display, before, 40, 40, menu, 30)) << "the map opened no menu";
  user->Tap(XK_n);
  std::string copied;
  EXPECT_TRUE(WaitFor([&] {
    copied = Shell("DISPLAY=" + display + " timeout 10 xclip -selection clipboard -o 2>/dev/null");
    return copied == "Alpha\r\n\tBravo\r\nCharlie";
  }, 30)) << copied;

  // "Charlie" dragged onto the top of "Alpha": its line of text goes with it.
  user->Drag(main.X + at.Rows[2].x, main.Y + at.Rows[2].y, main.X + at.Rows[0].x, main.Y + at.Rows[0].y - 6);
  SaveWithCtrlS();
  if (HasFatalFailure()) return;
  const std::string text = root + "saved.txt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, text, "Text (encoded)", "UTF8"}}));
  std::string saved = ReadWholeFile(text);
  if (saved.rfind("\xEF\xBB\xBF", 0) == 0) saved.erase(0, 3);
  std::string lines;
  for (char c : saved)
    if (c != '\r') lines += c == '\n' ? '|' : c;
  EXPECT_EQ(lines.substr(0, lines.find("||")), "Charlie|three|Alpha|one|Bravo|two") << saved;
}

TEST_F(DocMapOnTheDisplay, ABookmarkRenamedOnThePanelIsSavedUnderItsNewName) {
  if (!Start()) return;
  TMapPlaces at;
  Places(at);
  if (HasFatalFailure()) return;
  user->Click(main.X + at.BookmarksTab.x, main.Y + at.BookmarksTab.y);
  usleep(500000);
  // The caret stands in no bookmark: a click highlights the one to rename.
  user->Click(main.X + at.FirstBookmark.x, main.Y + at.FirstBookmark.y);
  usleep(500000);
  const std::set<std::string> before = ScreenWindowIds(display);
  user->Click(main.X + at.RenameButton.x, main.Y + at.RenameButton.y);
  TXWindow prompt;
  ASSERT_TRUE(WaitForNewWindow(display, before, 100, 60, prompt, 30)) << "no rename prompt\n"
                                                                      << ReadWholeFile(root + "zex.log");
  usleep(300000);
  user->Chord(XK_Control_L, XK_a);
  user->Type("Fresh");
  user->Tap(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, prompt.Id); }, 20)) << "the prompt stayed";
  ASSERT_TRUE(user->WaitForFocus(main.Id, 20));
  SaveWithCtrlS();
  if (HasFatalFailure()) return;
  const std::string fodt = root + "saved.fodt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, fodt, "OpenDocument Text Flat XML", ""}}));
  std::string report;
  EXPECT_TRUE(RunTool({"python3", std::string(ZEX_TEST_DATA) + "/../files/check_fodt.py", fodt, "bookmark|Fresh",
                       "not|bookmark|Old"},
                      60, &report))
      << report;
}

}  // namespace
