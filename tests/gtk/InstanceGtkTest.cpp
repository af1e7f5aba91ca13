// Two real copies on a private X server with a window manager: opening a file through the desktop
// entry while zex runs (as a file manager does, with `gio launch`) opens it in the running copy,
// maps no second window and makes the running copy's main window the active one.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/ShellHelpers.h"
#include "platform/rtl/Streams.h"
#include "platform/sys/Files.h"
#include "platform/sys/Shell.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XSession.h"
#include "tests/support/Xvfb.h"

// Last: its macros would clash with the names of the headers above.
#include <X11/Xlib.h>

namespace {

// The ids of the windows named title (as `xwininfo -root -tree` lists them).
std::vector<unsigned long> WindowsNamed(const std::string& display, const std::string& title) {
  std::vector<unsigned long> ids;
  std::istringstream lines(Shell("DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line))
    if (line.find("\"" + title + "\"") != std::string::npos) ids.push_back(std::strtoul(line.c_str(), nullptr, 16));
  return ids;
}

// The windows of ours: every window whose name begins with the program title.
int OurWindows(const std::string& display) {
  int count = 0;
  std::istringstream lines(Shell("DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line))
    if (line.find("\"Quorvale Word Processor") != std::string::npos) ++count;
  return count;
}

unsigned long ActiveWindow(const std::string& display) {
  const std::string out = Shell("DISPLAY=" + display + " xprop -root _NET_ACTIVE_WINDOW 2>/dev/null");
  const size_t hash = out.find("# ");
  return hash == std::string::npos ? 0 : std::strtoul(out.c_str() + hash + 2, nullptr, 16);
}

class InstanceOnTheDisplay : public ::testing::Test {
 protected:
  std::string root;
  std::vector<std::pair<std::string, std::string>> saved_;
  void SetUp() override {
    char tmpl[] = "/tmp/zex-instance-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    for (const char* d : {"home", "tmp", "run", "docs"}) SysForceDirectories(root + d);
    chmod((root + "run").c_str(), 0700);
    // Both copies, gio and the desktop's lookups see the same scratch home.
    Set("HOME", root + "home");
    Set("XDG_DATA_HOME", root + "home/.local/share");
    Set("XDG_CONFIG_HOME", root + "home/.config");
    Set("XDG_CACHE_HOME", root + "home/.cache");
    Set("XDG_RUNTIME_DIR", root + "run");
    Set("TMPDIR", root + "tmp");
    Set("GTK_THEME", "Adwaita");
    Set("NO_AT_BRIDGE", "1");
  }
  void TearDown() override {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second == "\x01")
        unsetenv(it->first.c_str());
      else
        setenv(it->first.c_str(), it->second.c_str(), 1);
    }
    SysRemoveTree(root);
  }
  void Set(const std::string& name, const std::string& value) {
    const char* old = getenv(name.c_str());
    saved_.push_back({name, old ? old : "\x01"});
    setenv(name.c_str(), value.c_str(), 1);
  }
  bool NeedTool(const char* tool) {
    if (!Shell(std::string("command -v ") + tool).empty()) return true;
    if (DisplayRequired()) ADD_FAILURE() << tool << " is missing (scripts/install-deps.sh installs it)";
    return false;
  }
};

TEST_F(InstanceOnTheDisplay, TheDesktopEntryOpensTheFileInTheRunningCopy) {
  if (!NeedTool("openbox") || !NeedTool("xwininfo") || !NeedTool("xprop") || !NeedTool("gio"))
    GTEST_SKIP() << "tools missing";
  TXvfb xvfb;
  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  const std::string display = xvfb.Display();
  TChild wm;
  ASSERT_TRUE(StartWindowManager(wm, display, root + "openbox.log")) << "the window manager did not start";

  const std::string zex = std::string(ZEX_BINARY_DIR) + "/zex";
  ASSERT_TRUE(RegisterFileTypes(false, zex));
  WaitForSpawnedPrograms();
  const std::string doc = root + "docs/b.rtf";
  const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Handed over\\par}";
  WriteFileAtomic(doc, rtf.data(), rtf.size());

  TChild first;
  ASSERT_TRUE(first.Start({zex, "-dss", "-n"}, {"DISPLAY=" + display}, root + "first.log"));
  ASSERT_TRUE(WaitFor([&] { return OurWindows(display) == 1; }, 60))
      << "the first copy shows no window:\n" << Shell("cat " + root + "first.log");

  // Another program's window takes the focus, as the file manager's would.
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr);
  const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 100, 100, 300, 200, 0, 0, 0xFFFFFF);
  XStoreName(x, other, "Other program");
  XMapWindow(x, other);
  XFlush(x);
  // As a click on it would: asked of the window manager again while zex, still starting, may take
  // the focus back for its own window.
  const Atom activate = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
  ASSERT_TRUE(WaitFor([&] {
    if (ActiveWindow(display) == other) return true;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = other;
    e.xclient.message_type = activate;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from the user
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(x);
    return false;
  }, 20)) << "the other window never got the focus";

  // As a file manager opens a file with the program.
  TChild launcher;
  ASSERT_TRUE(launcher.Start({"gio", "launch", root + "home/.local/share/applications/zex.desktop", doc},
                             {"DISPLAY=" + display}, root + "gio.log"));
  const std::string title = "Quorvale Word Processor - [b.rtf]";
  ASSERT_TRUE(WaitFor([&] { return WindowsNamed(display, title).size() == 1; }, 90))
      << "the running copy did not open the file:\n"
      << Shell("cat " + root + "first.log " + root + "gio.log");
  EXPECT_EQ(launcher.WaitExit(60), 0) << Shell("cat " + root + "gio.log");
  // The second copy ended without a window of its own.
  usleep(1000000);
  EXPECT_EQ(OurWindows(display), 1);
  const unsigned long ours = WindowsNamed(display, title).front();
  EXPECT_TRUE(WaitFor([&] { return ActiveWindow(display) == ours; }, 20))
      << std::hex << ActiveWindow(display) << " is active, ours is " << ours;

  XDestroyWindow(x, other);
  XCloseDisplay(x);
  EXPECT_EQ(first.Stop(SIGTERM), 0) << Shell("cat " + root + "first.log");
  wm.Stop(SIGTERM);
}

}  // namespace
