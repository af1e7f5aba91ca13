// The Go To window as a user meets it on a private X server, in a
// document LibreOffice wrote with one paragraph a page: Edit > Go To..., 3 and Enter put the
// caret on page 3 while the window floats above the main window; Close, a typed letter and
// Ctrl+S put the letter at the start of the third paragraph of the saved file, as LibreOffice
// reads it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "tests/support/DialogsOnDisplay.h"

namespace {

class GoToOnTheDisplay : public DialogsOnDisplay {
 protected:
  // Four paragraphs, each on a page of its own; the second holds a bookmark.
  void StartOnPages() {
    for (const char* tool : {"openbox", "xwininfo", "xprop", "soffice"})
      if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
    const std::string fodt = WriteFile(
        "pages.fodt",
        R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:p>Harbour one.</text:p>
<text:p text:style-name="P1"><text:bookmark text:name="Quay"/>Harbour two.</text:p>
<text:p text:style-name="P1">Harbour three.</text:p>
<text:p text:style-name="P1">Harbour four.</text:p>
</office:text></office:body></office:document>
)");
    rtf = root + "pages.rtf";
    ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{fodt, rtf, "Rich Text Format", ""}}));
    ASSERT_NE(ReadWholeFile(rtf).find("Harbour three"), std::string::npos) << "LibreOffice wrote no RTF";
    StartProgram(rtf, "Quorvale Word Processor - [pages.rtf]");
  }
  std::string rtf;
  TChild other;
  static int Lightness(uint32_t c) { return ((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 3; }
  // The main window, holding the keyboard, blinks its caret: the few pixels that differ between
  // its pictures are the caret's. `before` shows the caret where it stands now, as dark as when
  // the caret is on.
  void ExpectTheCaretShownIn(TBitmap& before) {
    std::vector<TBitmap> shots(10);
    for (size_t i = 0; i < shots.size(); ++i) {
      ASSERT_TRUE(WindowPicture(display, main.Id, root + "blink.ppm", shots[i]));
      usleep(120000);
    }
    const int w = before.Width(), h = before.Height();
    for (TBitmap& b : shots) ASSERT_TRUE(b.Width() == w && b.Height() == h) << "the window changed its size";
    // The caret's pixels: where some picture is dark and another light.
    std::vector<std::pair<int, int>> caret;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool dark = false, light = false;
        for (TBitmap& b : shots) (Lightness(b.GetPixel(x, y)) < 100 ? dark : light) = true;
        if (dark && light) caret.push_back({x, y});
      }
    ASSERT_GE(caret.size(), 8u) << "no blinking caret on the main window";
    ASSERT_LE(caret.size(), 400u) << "more than the caret changed";
    size_t shown = 0;
    for (const auto& [x, y] : caret) shown += Lightness(before.GetPixel(x, y)) < 100;
    EXPECT_GE(shown * 10, caret.size() * 8) << shown << " of the caret's " << caret.size() << " pixels";
  }
};

TEST_F(GoToOnTheDisplay, PageThreeByNumberThenTypingThere) {
  StartOnPages();
  if (HasFatalFailure() || IsSkipped()) return;
  MenuCommand(XK_e, XK_g);
  if (HasFatalFailure()) return;
  TXWindow goTo;
  WaitForDialog("Go To", goTo);
  if (HasFatalFailure()) return;
  const std::string state = Shell("DISPLAY=" + display + " xprop -id " + goTo.Id + " _NET_WM_STATE 2>/dev/null");
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
  user->Type("3");
  user->Tap(XK_Return);
  usleep(600000);
  // The main window while the Go To window has the keyboard.
  TBitmap whileGoTo;
  ASSERT_TRUE(WindowPicture(display, main.Id, root + "while-go-to.ppm", whileGoTo));
  // "Close" at the window's bottom right, 8 pixels in from its edges.
  user->Click(goTo.X + goTo.W - 8 - 40, goTo.Y + goTo.H - 8 - 11);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, goTo.Id); }, 30))
      << "the window stayed at " << goTo.X << "," << goTo.Y << " " << goTo.W << "x" << goTo.H << "\n"
      << Windows();
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window did not get the keyboard back";
  ExpectTheCaretShownIn(whileGoTo);
  user->Type("X");

  const std::string saved = ReadWholeFile(rtf);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(rtf) != saved; }, 60))
      << "the document was not saved\n"
      << ReadWholeFile(root + "zex.log") << Windows();
  const std::string txt = root + "saved.txt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{rtf, txt, "Text (encoded)", "UTF8,LF"}}));
  const std::string out = ReadWholeFile(txt);
  EXPECT_NE(out.find("XHarbour three."), std::string::npos) << out;
  EXPECT_NE(out.find("Harbour two."), std::string::npos) << out;
}

// The bookmark list a right click on the status bar's page area opens: a pop-up without a window
// manager's frame (override-redirect) that takes the keyboard; Escape gives the keyboard back to
// the main window, and the list closes when another program takes the keyboard.
TEST_F(GoToOnTheDisplay, BookmarkListIsAFramelessPopUpThatClosesWhenAnotherProgramTakesTheKeyboard) {
  if (!NeedTool("xmessage") || !NeedTool("xdotool")) return;
  StartOnPages();
  if (HasFatalFailure() || IsSkipped()) return;
  auto openList = [&](TXWindow& list) {
    const std::set<std::string> shown = ScreenWindowIds(display);
    user->Click(main.X + 30, main.Y + main.H - 8, 3);
    ASSERT_TRUE(WaitForNewWindow(display, shown, 40, 15, list, 30)) << "the bookmark list did not open\n" << Windows();
    ASSERT_TRUE(user->WaitForFocus(list.Id, 30)) << "the list never had the keyboard";
  };
  TXWindow list;
  openList(list);
  if (HasFatalFailure()) return;
  const std::string info = Shell("DISPLAY=" + display + " xwininfo -id " + list.Id + " 2>&1");
  EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
  user->Tap(XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, list.Id); }, 30)) << "Escape left the list open";
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window did not get the keyboard back";

  openList(list);
  if (HasFatalFailure()) return;
  std::vector<std::string> env = ProgramEnvironment(root, display);
  ASSERT_TRUE(other.Start({"xmessage", "Another program"}, env, root + "xmessage.log"));
  TXWindow message;
  ASSERT_TRUE(WaitForWindow(display, "xmessage", message, 30)) << Windows();
  Shell("DISPLAY=" + display + " xdotool windowfocus " + message.Id);
  EXPECT_TRUE(WaitFor([&] { return !WindowViewable(display, list.Id); }, 30))
      << "the list stayed open while another program had the keyboard";
  other.Stop(SIGTERM);
}

}  // namespace
