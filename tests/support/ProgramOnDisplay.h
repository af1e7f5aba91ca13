// The program on a private X server with a window manager, in a scratch home whose bin/ comes
// first on PATH (for launchers the tests put there), driven by a user at the X server.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Files.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Xvfb.h"
// Last: it brings the X headers, whose macros clash with names in other headers.
#include "tests/support/XTestUser.h"

class ProgramOnDisplay : public ::testing::Test {
 protected:
  std::string root;  // with "/"
  std::string display;
  TXvfb xvfb;
  TChild wm, zex;
  std::unique_ptr<TUser> user;
  TWindowPlace main;

  void SetUp() override {
    char tmpl[] = "/tmp/zex-display-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    for (const char* dir : {"home", "tmp", "bin"}) SysForceDirectories(root + dir);
  }
  void TearDown() override {
    user.reset();
    zex.Stop(SIGTERM);
    wm.Stop(SIGTERM);
    if (!HasFailure()) SysRemoveTree(root);
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // False (the test failed under CI, else is to be skipped) when a tool is missing.
  bool NeedTool(const char* tool) {
    if (!Shell(std::string("command -v ") + tool).empty()) return true;
    if (DisplayRequired()) ADD_FAILURE() << tool << " is missing (scripts/install-deps.sh installs it)";
    return false;
  }
  // The display, its window manager and zex on the document, until the main window with this
  // title shows. The caller returns when the test failed or was skipped here.
  void StartProgram(const std::string& document, const std::string& title) {
    if (!xvfb.Start()) {
      if (DisplayRequired()) FAIL() << "Xvfb cannot start";
      GTEST_SKIP() << "Xvfb cannot start here";
    }
    display = xvfb.Display();
    ASSERT_TRUE(wm.Start({"openbox"}, {"DISPLAY=" + display}, root + "openbox.log"));
    ASSERT_TRUE(WaitFor(
        [&] {
          return Shell("DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
                 std::string::npos;
        },
        60));
    const char* path = getenv("PATH");
    ASSERT_TRUE(zex.Start(
        {std::string(ZEX_BINARY_DIR) + "/zex", "-dss", document},
        {"DISPLAY=" + display, "HOME=" + root + "home", "XDG_CONFIG_HOME=" + root + "home/.config",
         "XDG_DATA_HOME=" + root + "home/.local/share", "XDG_CACHE_HOME=" + root + "home/.cache",
         "TMPDIR=" + root + "tmp", "GTK_THEME=Adwaita", "NO_AT_BRIDGE=1",
         "XDG_RUNTIME_DIR=" + root.substr(0, root.size() - 1),
         "PATH=" + root + "bin:" + (path ? path : "/usr/bin:/bin")},
        root + "zex.log"));
    ASSERT_TRUE(WaitFor([&] { return FindWindow(display, title, main); }, 60)) << ReadFile(root + "zex.log");
    usleep(500000);
    user = std::make_unique<TUser>(display);
    ASSERT_TRUE(user->Ok());
  }
};
