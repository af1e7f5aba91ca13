// The Control Board as a user meets it on a private X server: F6 shows the board beside the
// document with the clip library's panel (its current clip selected in the list), although the
// board's current panel in the settings is one not built yet; F6 again hides it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "platform/sys/Files.h"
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
