// The document bar on a private X server: zex opens three RTF files that LibreOffice wrote; a tab
// dragged through the X server before the first one takes its place (the bar's picture shows the
// tabs in the order 3, 1, 2), and a tab dragged far off the bar closes its document. Drags of
// another program pausing over a tab activate its document; the bar itself takes no drop.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/sys/Files.h"
#include "tests/support/FixtureConversions.h"
#include "tests/support/ProgramOnDisplay.h"
#include "tests/support/XDndSource.h"

namespace {

class DocBarOnTheDisplay : public ProgramOnDisplay {
 protected:
  TBitmap picture;
  // The main window's picture now.
  bool Snap() { return WindowPicture(display, main.Id, root + "window.ppm", picture); }
  // The bar's top edge in the window: at the bottom position its border line is the first line of
  // the border's grey above the status bar, looked for beyond the tabs.
  int BarTop(int x) {
    for (int y = picture.Height() - 1; y > picture.Height() / 2; --y) {
      const TColor c = picture.GetPixel(x, y);
      const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
      if (std::abs(r - 0xAD) < 12 && std::abs(g - 0xAD) < 12 && std::abs(b - 0xAD) < 12) return y;
    }
    return -1;
  }
  // zex on copies a.rtf, b.rtf and c.rtf of a file that LibreOffice wrote, their tabs from the
  // bar's left edge (c.rtf active). The caller returns when the test failed or was skipped.
  void StartWithThreeDocuments() {
    if (!NeedTool("openbox") || !NeedTool("xwininfo") || !NeedTool("import")) GTEST_SKIP() << "tools missing";
    const std::vector<TConvertedFixture>& fixtures = ConvertedFixtures();
    ASSERT_FALSE(fixtures.empty());
    const std::string source = fixtures.front().Rtf;
    ASSERT_TRUE(SysFileExists(source)) << "LibreOffice did not convert the fixtures";
    std::vector<std::string> docs;
    for (const char* name : {"a.rtf", "b.rtf", "c.rtf"}) {
      docs.push_back(root + name);
      ASSERT_TRUE(SysCopyFile(source, docs.back(), 0));
    }
    if (!xvfb.Start()) {
      if (DisplayRequired()) FAIL() << "Xvfb cannot start";
      GTEST_SKIP() << "Xvfb cannot start here";
    }
    display = xvfb.Display();
    ASSERT_TRUE(StartWindowManager(wm, display, root + "openbox.log"));
    // The tabs start at the bar's left edge: the default [View] Flags (0xA326) less centred tabs
    // (0x8000).
    const std::string settings = WriteFile("settings.ini", "[View]\nFlags=" + std::to_string(0xA326 & ~0x8000) + "\n");
    std::vector<std::string> command{std::string(ZEX_BINARY_DIR) + "/zex", "-dss", "-sfn", settings};
    command.insert(command.end(), docs.begin(), docs.end());
    ASSERT_TRUE(zex.Start(command, ProgramEnvironment(root, display), root + "zex.log"));
    ASSERT_TRUE(WaitForWindow(display, Title("c.rtf"), main, 60)) << ReadWholeFile(root + "zex.log");
    user = std::make_unique<TXUser>(display);
    ASSERT_TRUE(user->Ok());
    ASSERT_TRUE(user->WaitForFocus(main.Id, 30));
  }
  static std::string Title(const std::string& doc) { return "Quorvale Word Processor - [" + doc + "]"; }
  // The width of each of the three tabs.
  int TabLength() const { return std::min(160, (main.W - 4) / 3); }
};

TEST_F(DocBarOnTheDisplay, TabsDraggedToANewPlaceAndOffTheBar) {
  StartWithThreeDocuments();
  if (HasFatalFailure() || IsSkipped()) return;

  // Three tabs of one length from the left edge, the bar at the bottom above the status bar.
  const int length = TabLength();
  int top = -1;
  ASSERT_TRUE(WaitFor([&] { return Snap() && (top = BarTop(3 * length + 10)) > 0; }, 30)) << "no bar found";
  const int tabTop = top + 4, tabHeight = 26, middle = tabTop + tabHeight / 2;
  auto slot = [&](int i) { return TRect{i * length + 2, tabTop + 2, (i + 1) * length - 2, tabTop + tabHeight - 2}; };
  usleep(500000);
  ASSERT_TRUE(Snap());
  TBitmap before;
  before.AssignBitmap(picture);
  // The tabs differ from each other (their captions), so that a permutation shows.
  ASSERT_GT(DifferentShare(before, slot(0), before, slot(1)), 0.005);

  // Tab 3 dragged onto the left part of tab 1, then the pointer out of the bar.
  user->Drag(main.X + 5 * length / 2, main.Y + middle, main.X + 10, main.Y + middle);
  user->MoveTo(main.X + main.W / 2, main.Y + main.H / 3);
  EXPECT_TRUE(WaitFor([&] { return Snap() && DifferentShare(picture, slot(0), before, slot(2)) < 0.01; }, 20))
      << "the third tab never came first";
  EXPECT_LT(DifferentShare(picture, slot(1), before, slot(0)), 0.01);
  EXPECT_LT(DifferentShare(picture, slot(2), before, slot(1)), 0.01);

  // The tab now last dragged far above the bar and let go there: its document closes and the
  // last place is empty.
  user->Drag(main.X + 5 * length / 2, main.Y + middle, main.X + 5 * length / 2, main.Y + main.H / 3);
  user->MoveTo(main.X + main.W / 2, main.Y + main.H / 3);
  const TRect last = slot(2);
  EXPECT_TRUE(WaitFor([&] {
    if (!Snap()) return false;
    const TColor ground = picture.GetPixel(last.left, last.top);
    for (int y = last.top; y < last.bottom; ++y)
      for (int x = last.left; x < last.right; ++x)
        if (picture.GetPixel(x, y) != ground) return false;
    return true;
  }, 20)) << "the dragged-off tab stayed";
  EXPECT_EQ(zex.Stop(SIGTERM), 0) << ReadWholeFile(root + "zex.log");
}

}  // namespace

// Another program's drag over the bar: a pause of a second over an inactive tab activates its
// document (a move to another tab first starts the wait again; leaving stops it); text let go
// over a tab is not taken and the explanation shows; a file list let go there is not taken
// either, and nothing opens.
TEST_F(DocBarOnTheDisplay, OutsideDragsPauseOverTabsAndAreNotTaken) {
  StartWithThreeDocuments();
  if (HasFatalFailure() || IsSkipped()) return;
  const int length = TabLength();
  int top = -1;
  ASSERT_TRUE(WaitFor([&] { return Snap() && (top = BarTop(3 * length + 10)) > 0; }, 30)) << "no bar found";
  const int middle = top + 4 + 13;
  auto slot = [&](int i) { return TRect{i * length + 2, top + 6, (i + 1) * length - 2, top + 28}; };
  usleep(500000);
  ASSERT_TRUE(Snap());
  TBitmap bar;
  bar.AssignBitmap(picture);
  auto over = [&](int tab, int holdMs) { return TXDndStop{main.X + tab * length + length / 2, main.Y + middle, holdMs}; };
  TXDndSource hand(display);
  ASSERT_TRUE(hand.Ok());
  const std::vector<std::pair<std::string, std::string>> text{{"text/plain;charset=utf-8", "dragged words"}};
  TXWindow shown;

  // Over a.rtf's tab for less than a second, then over b.rtf's, and away before its second is up:
  // neither activates.
  TXDndOutcome outcome;
  ASSERT_TRUE(hand.Drag({over(0, 400), over(1, 600)}, text, false, outcome)) << hand.Error;
  EXPECT_EQ(outcome.Accepted, (std::vector<bool>{true, true}));
  usleep(1500000);
  EXPECT_TRUE(WaitForWindow(display, Title("c.rtf"), shown, 1)) << "a tab activated before its second";

  // Held over a.rtf's tab: its document comes to the front while the drag goes on.
  ASSERT_TRUE(hand.Drag({over(0, 2500)}, text, false, outcome)) << hand.Error;
  EXPECT_TRUE(WaitForWindow(display, Title("a.rtf"), shown, 10)) << "the paused-over tab never activated";
  // The bar shows it: a.rtf's tab changed its look, b.rtf's kept its own.
  EXPECT_TRUE(WaitFor([&] { return Snap() && DifferentShare(picture, slot(0), bar, slot(0)) > 0.05; }, 10))
      << "a.rtf's tab does not look active";
  EXPECT_LT(DifferentShare(picture, slot(1), bar, slot(1)), 0.01);

  // Text let go over b.rtf's tab: the bar takes nothing and explains.
  std::set<std::string> before = ScreenWindowIds(display);
  ASSERT_TRUE(hand.Drag({over(1, 0)}, text, true, outcome)) << hand.Error;
  EXPECT_TRUE(outcome.Dropped);
  EXPECT_FALSE(outcome.Taken);
  TXWindow hint;
  EXPECT_TRUE(WaitForNewWindow(display, before, 100, 50, hint, 10)) << "no explanation shown";
  user->Tap(XK_Return);
  EXPECT_TRUE(WaitFor([&] { return !WindowViewable(display, hint.Id); }, 10)) << "the explanation stayed";

  // A file let go over the tab: not taken, no explanation, nothing opened.
  const std::string file = WriteFile("dropped.txt", "words of a file");
  before = ScreenWindowIds(display);
  ASSERT_TRUE(hand.Drag({over(1, 0)}, {{"text/uri-list", "file://" + file + "\r\n"}}, true, outcome)) << hand.Error;
  EXPECT_TRUE(outcome.Dropped);
  EXPECT_FALSE(outcome.Taken);
  TXWindow other;
  EXPECT_FALSE(WaitForNewWindow(display, before, 100, 50, other, 3)) << "a window opened for a file list";
  EXPECT_TRUE(WaitForWindow(display, Title("a.rtf"), shown, 1)) << "another document came to the front";
  EXPECT_EQ(zex.Stop(SIGTERM), 0) << ReadWholeFile(root + "zex.log");
}
