// The program without a document on a private X server with a window manager, keys typed through
// the X server: F10 opens the File menu, whose items show their hot keys right-aligned beside the
// captions; Ctrl+B says why Bold cannot run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/Files.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Xvfb.h"

// Last: the X headers define macros (Bool, Status, None) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Bool
#undef Status
#undef None

namespace {

class TKeys {
 public:
  explicit TKeys(const std::string& display) : x_(XOpenDisplay(display.c_str())) {}
  ~TKeys() {
    if (x_) XCloseDisplay(x_);
  }
  bool Ok() const { return x_ != nullptr; }
  void Press(KeySym sym, bool down) {
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, sym), down ? True : False, CurrentTime);
    XFlush(x_);
    usleep(30000);
  }
  void Tap(KeySym key) {
    Press(key, true);
    Press(key, false);
  }
  void Ctrl(KeySym key) {
    Press(XK_Control_L, true);
    Tap(key);
    Press(XK_Control_L, false);
  }

 private:
  Display* x_;
};

struct TWin {
  std::string Id;
  int W = 0, H = 0;
};
std::vector<TWin> Windows(const std::string& display) {
  std::vector<TWin> out;
  std::istringstream lines(Shell("DISPLAY=" + display + " xwininfo -root -children 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t id = line.find("0x");
    const size_t close = line.rfind(')');
    if (id == std::string::npos || close == std::string::npos) continue;
    TWin w;
    w.Id = line.substr(id, line.find(' ', id) - id);
    int ax, ay;
    if (std::sscanf(line.c_str() + close + 1, " %dx%d%d%d", &w.W, &w.H, &ax, &ay) == 4) out.push_back(w);
  }
  return out;
}

bool MainWindowTitled(const std::string& display, const std::string& title) {
  return Shell("DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null").find("\"" + title + "\"") !=
         std::string::npos;
}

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

class HotKeysOnTheDisplay : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/zex-hotkeys-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    SysForceDirectories(root + "home");
    SysForceDirectories(root + "tmp");
  }
  void TearDown() override { SysRemoveTree(root); }
  bool NeedTool(const char* tool) {
    if (!Shell(std::string("command -v ") + tool).empty()) return true;
    if (DisplayRequired()) ADD_FAILURE() << tool << " is missing (scripts/install-deps.sh installs it)";
    return false;
  }
  std::vector<std::string> Env(const std::string& display) {
    return {"DISPLAY=" + display,
            "HOME=" + root + "home",
            "XDG_CONFIG_HOME=" + root + "home/.config",
            "XDG_DATA_HOME=" + root + "home/.local/share",
            "XDG_CACHE_HOME=" + root + "home/.cache",
            "TMPDIR=" + root + "tmp",
            "GTK_THEME=Adwaita",
            "NO_AT_BRIDGE=1",
            "XDG_RUNTIME_DIR=" + root.substr(0, root.size() - 1)};
  }
};

TEST_F(HotKeysOnTheDisplay, F10ShowsKeyTextsAndCtrlBSaysWhyBoldIsUnavailable) {
  if (!NeedTool("openbox") || !NeedTool("xwininfo") || !NeedTool("import")) GTEST_SKIP() << "tools missing";
  TXvfb xvfb;
  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  const std::string display = xvfb.Display();
  TChild wm;
  ASSERT_TRUE(wm.Start({"openbox"}, {"DISPLAY=" + display}, root + "openbox.log"));
  ASSERT_TRUE(WaitFor(
      [&] {
        return Shell("DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
               std::string::npos;
      },
      60));
  // No document: Save and Bold have nothing to act on.
  TChild zex;
  ASSERT_TRUE(zex.Start({std::string(ZEX_BINARY_DIR) + "/zex", "-n", "-dss"}, Env(display), root + "zex.log"));
  const std::string title = "Quorvale Word Processor";
  ASSERT_TRUE(WaitFor([&] { return MainWindowTitled(display, title); }, 60)) << Shell("cat " + root + "zex.log");
  // The window has the keyboard once the window manager has made it the active one.
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string active = Shell("DISPLAY=" + display + " xprop -root _NET_ACTIVE_WINDOW");
        return active.find("window id # 0x") != std::string::npos && active.find("# 0x0\n") == std::string::npos;
      },
      30));
  std::set<std::string> before;
  for (const TWin& w : Windows(display)) before.insert(w.Id);
  auto newWindow = [&](TWin& found, int minW, int minH) {
    return WaitFor(
        [&] {
          for (const TWin& w : Windows(display))
            if (!before.count(w.Id) && w.W > minW && w.H > minH && w.W < 800) {
              found = w;
              return true;
            }
          return false;
        },
        20);
  };
  auto gone = [&](const TWin& win) {
    return WaitFor(
        [&] {
          for (const TWin& w : Windows(display))
            if (w.Id == win.Id) return false;
          return true;
        },
        20);
  };
  const char* keep = getenv("ZEX_KEEP_SCREENSHOT");

  TKeys keys(display);
  ASSERT_TRUE(keys.Ok());
  keys.Tap(XK_F10);
  TWin menu;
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
  keys.Tap(XK_Escape);
  keys.Tap(XK_Escape);
  ASSERT_TRUE(gone(menu)) << "the menu stayed";

  // Ctrl+B without a document: a message says why Bold cannot run; Enter closes it and the
  // program goes on.
  keys.Ctrl(XK_b);
  TWin box;
  ASSERT_TRUE(newWindow(box, 100, 50)) << "Ctrl+B showed no message";
  EXPECT_TRUE(MainWindowTitled(display, "Information"));
  const std::string boxPpm = root + "box.ppm";
  ASSERT_TRUE(WaitFor(
      [&] {
        Shell("DISPLAY=" + display + " import -silent -window " + box.Id + " -depth 8 ppm:" + boxPpm);
        return TextPixels(boxPpm, 0.0, 1.0) > 200;
      },
      20))
      << "the message shows no text";
  if (keep) Shell("convert " + boxPpm + " " + std::string(keep) + "-message.png");
  keys.Tap(XK_Return);
  EXPECT_TRUE(gone(box)) << "the message stayed";
  EXPECT_TRUE(MainWindowTitled(display, title));
  zex.Stop(SIGTERM);
  wm.Stop(SIGTERM);
}

}  // namespace
