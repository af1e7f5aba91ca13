// The program on a private X server with a window manager: Alt+F typed through the X server opens
// the File menu of `zex -dss a.rtf`, whose items show the states the commands report (enabled
// ones in the text colour, the others greyed), and its Exit ends the program with status 0; a
// read-only file's document names itself "(read-only)" in the main window's title; a right click
// on the status bar opens its menu at the pointer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "tests/support/ProgramOnDisplay.h"

#include <X11/keysym.h>

namespace {

bool MainWindowTitled(const std::string& display, const std::string& title) {
  return Shell("DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null").find("\"" + title + "\"") !=
         std::string::npos;
}

// The distinct text tones of a window's picture: how many pixels are near black (enabled text)
// and how many mid grey (greyed text).
void TextTones(const std::string& display, const std::string& id, const std::string& file, int64_t& dark,
               int64_t& grey) {
  dark = grey = 0;
  TBitmap picture;
  if (!WindowPicture(display, id, file, picture)) return;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const TColor p = picture.GetPixel(x, y);
      const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
      const bool neutral = std::abs(r - g) < 12 && std::abs(g - b) < 12;
      if (!neutral) continue;
      if (r < 60) ++dark;
      if (r >= 110 && r <= 180) ++grey;
    }
}

using MenusOnTheDisplay = ProgramOnDisplay;

TEST_F(MenusOnTheDisplay, AltFOpensTheFileMenuAndExitEndsTheProgram) {
  if (!NeedTool("openbox") || !NeedTool("xwininfo") || !NeedTool("import")) GTEST_SKIP() << "tools missing";
  StartProgram(WriteFile("a.rtf", "{\\rtf1\\ansi Menus on the display.\\par}"), "Quorvale Word Processor - [a.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  TXUser& keys = *user;
  const std::set<std::string> before = ScreenWindowIds(display);
  keys.Chord(XK_Alt_L, XK_f);
  // The drop-down is a window of its own that appears on the screen.
  TXWindow menu;
  ASSERT_TRUE(WaitForNewWindow(display, before, 51, 101, menu, 20)) << "no drop-down appeared";
  usleep(300000);
  // Its items show the commands' states: Exit and Print can run and are drawn in the text
  // colour; Save, Open and the others that nothing runs yet are greyed.
  int64_t dark = 0, grey = 0;
  TextTones(display, menu.Id, root + "menu.ppm", dark, grey);
  EXPECT_GT(dark, 20) << "no enabled item";
  EXPECT_GT(grey, 5 * dark / 2) << "the disabled items are not greyed (" << dark << " dark, " << grey << " grey)";

  // Exit, chosen by its accelerator, ends the program without a question.
  keys.Tap(XK_x);
  const int status = zex.WaitExit(30);
  EXPECT_EQ(status, 0) << Shell("cat " + root + "zex.log");
  if (status < 0) zex.Stop(SIGKILL);
}

TEST_F(MenusOnTheDisplay, ARightClickOnTheStatusBarOpensItsMenu) {
  if (!NeedTool("openbox") || !NeedTool("xwininfo")) GTEST_SKIP() << "tools missing";
  const std::string title = "Quorvale Word Processor - [a.rtf]";
  StartProgram(WriteFile("a.rtf", "{\\rtf1\\ansi The status bar's menu.\\par}"), title);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::set<std::string> before = ScreenWindowIds(display);

  // The right button on the status bar, at the bottom of the main window.
  const int px = main.X + 120, py = main.Y + main.H - 6;
  user->Click(px, py, 3);
  TXWindow menu;
  EXPECT_TRUE(WaitFor([&] {
    for (const TXWindow& win : ScreenWindows(display))
      // Other windows may map meanwhile on a busy machine: the menu is the one at the pointer,
      // its left edge there, moved up to stay on the screen.
      if (!before.count(win.Id) && win.W > 50 && win.H > 40 && win.W < 600 && std::abs(win.X - px) <= 4) {
        menu = win;
        return true;
      }
    return false;
  }, 20)) << "no menu appeared at the pointer";
  EXPECT_LE(menu.Y, py);
  EXPECT_GT(menu.Y + menu.H, py - 40);
  // Escape closes it; the program goes on.
  user->Tap(XK_Escape);
  EXPECT_TRUE(WaitFor([&] {
    for (const TXWindow& win : ScreenWindows(display))
      if (win.Id == menu.Id) return false;
    return true;
  }, 20)) << "the menu stayed";
  EXPECT_TRUE(MainWindowTitled(display, title));
}

TEST_F(MenusOnTheDisplay, AReadOnlyFileShowsItInTheTitle) {
  if (!NeedTool("openbox") || !NeedTool("xwininfo")) GTEST_SKIP() << "tools missing";
  const std::string doc = WriteFile("locked.rtf", "{\\rtf1\\ansi Read only.\\par}");
  ASSERT_EQ(chmod(doc.c_str(), 0444), 0);
  std::vector<std::string> runAs;
  if (geteuid() == 0) {
    // The superuser may write any file: the program runs as nobody, so that the file's rights
    // hold for it.
    if (!NeedTool("setpriv")) GTEST_SKIP() << "tools missing";
    for (const std::string& dir : {root, root + "home", root + "tmp"}) chmod(dir.c_str(), 0777);
    runAs = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  StartProgram(doc, "Quorvale Word Processor - [locked.rtf (read-only)]", runAs);
}

}  // namespace
