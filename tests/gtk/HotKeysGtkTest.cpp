// The program without a document on a private X server with a window manager, keys typed through
// the X server: F10 opens the File menu, whose items show their hot keys right-aligned beside the
// captions; Ctrl+B says why Bold cannot run.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ProgramOnDisplay.h"

namespace {

// Text pixels (near black or mid grey) in the columns of a window's picture from left to right
// (fractions of its width).
int64_t TextPixels(const std::string& ppm, double left, double right) {
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P6" || w <= 0 || h <= 0) return -1;
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  int64_t n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = static_cast<int>(w * left); x < static_cast<int>(w * right); ++x) {
      const unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      const bool neutral = std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12;
      if (neutral && p[0] <= 180) ++n;
    }
  return n;
}

using HotKeysOnTheDisplay = ProgramOnDisplay;

TEST_F(HotKeysOnTheDisplay, F10ShowsKeyTextsAndCtrlBSaysWhyBoldIsUnavailable) {
  if (!NeedTool("openbox") || !NeedTool("xwininfo") || !NeedTool("import")) GTEST_SKIP() << "tools missing";
  // No document ("-n" in its place): Save and Bold have nothing to act on.
  const std::string title = "Quorvale Word Processor";
  StartProgram("-n", title);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::set<std::string> before = ScreenWindowIds(display);
  auto newWindow = [&](TXWindow& found, int minW, int minH) {
    return WaitForNewWindow(display, before, minW, minH, found, 20) && found.W < 800;
  };
  auto gone = [&](const TXWindow& win) { return WaitFor([&] { return !ScreenWindowIds(display).count(win.Id); }, 20); };
  auto titled = [&](const std::string& t) {
    TXWindow w;
    return WaitForWindow(display, t, w, 10);
  };
  const char* keep = getenv("ZEX_KEEP_SCREENSHOT");

  user->Tap(XK_F10);
  TXWindow menu;
  ASSERT_TRUE(newWindow(menu, 50, 100)) << "F10 opened no menu";
  // The key texts stand right-aligned: the right quarter of the drop-down holds text ("Ctrl+N",
  // "Ctrl+S", ...), as its left half holds the captions.
  const std::string ppm = root + "menu.ppm";
  ASSERT_TRUE(WaitFor(
      [&] {
        Shell("DISPLAY=" + display + " import -silent -window " + menu.Id + " -depth 8 ppm:" + ppm);
        return TextPixels(ppm, 0.75, 0.98) > 100;
      },
      20))
      << "no key texts at the right of the menu (" << TextPixels(ppm, 0.75, 0.98) << " text pixels)";
  EXPECT_GT(TextPixels(ppm, 0.0, 0.5), 100);
  if (keep) Shell("convert " + ppm + " " + std::string(keep) + "-menu.png");
  user->Tap(XK_Escape);
  user->Tap(XK_Escape);
  ASSERT_TRUE(gone(menu)) << "the menu stayed";

  // Ctrl+B without a document: a message says why Bold cannot run; Enter closes it and the
  // program goes on.
  user->Chord(XK_Control_L, XK_b);
  TXWindow box;
  ASSERT_TRUE(newWindow(box, 100, 50)) << "Ctrl+B showed no message";
  EXPECT_TRUE(titled("Information"));
  const std::string boxPpm = root + "box.ppm";
  ASSERT_TRUE(WaitFor(
      [&] {
        Shell("DISPLAY=" + display + " import -silent -window " + box.Id + " -depth 8 ppm:" + boxPpm);
        return TextPixels(boxPpm, 0.0, 1.0) > 200;
      },
      20))
      << "the message shows no text";
  if (keep) Shell("convert " + boxPpm + " " + std::string(keep) + "-message.png");
  user->Tap(XK_Return);
  EXPECT_TRUE(gone(box)) << "the message stayed";
  EXPECT_TRUE(titled(title));
}

}  // namespace
