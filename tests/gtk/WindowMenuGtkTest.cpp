// The Window menu as a user meets it: the program runs on two documents, the menu opened from
// the keyboard lists both, and each number typed there brings its document to the front.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ProgramOnDisplay.h"

namespace {

class WindowMenuOnTheDisplay : public ProgramOnDisplay {
 protected:
  // zex on several documents, until the main window with this title has the keyboard.
  void StartOn(const std::vector<std::string>& documents, const std::string& title) {
    if (!xvfb.Start()) {
      if (DisplayRequired()) FAIL() << "Xvfb cannot start";
      GTEST_SKIP() << "Xvfb cannot start here";
    }
    display = xvfb.Display();
    ASSERT_TRUE(StartWindowManager(wm, display, root + "openbox.log"));
    std::vector<std::string> env = ProgramEnvironment(root, display);
    const char* path = getenv("PATH");
    env.push_back("PATH=" + root + "bin:" + (path ? path : "/usr/bin:/bin"));
    std::vector<std::string> command{std::string(ZEX_BINARY_DIR) + "/zex", "-dss"};
    command.insert(command.end(), documents.begin(), documents.end());
    ASSERT_TRUE(zex.Start(command, env, root + "zex.log"));
    ASSERT_TRUE(WaitForWindow(display, title, main, 60)) << ReadWholeFile(root + "zex.log");
    user = std::make_unique<TXUser>(display);
    ASSERT_TRUE(user->Ok());
    ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window never had the keyboard";
  }
};

TEST_F(WindowMenuOnTheDisplay, TheWindowListBringsEachDocumentToTheFront) {
  for (const char* tool : {"openbox", "xwininfo"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string first = WriteFile("first.rtf", "{\\rtf1 The first document\\par}");
  const std::string second = WriteFile("second.rtf", "{\\rtf1 The second document\\par}");
  const std::string title = "Quorvale Word Processor - [";
  StartOn({first, second}, title + "second.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  struct TStep {
    unsigned long Key;
    const char* Front;
  };
  // The list numbers the documents in the order they were opened.
  const TStep steps[] = {{XK_1, "first.rtf]"}, {XK_2, "second.rtf]"}};
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Front);
    MenuCommand(XK_w, s.Key);
    if (HasFatalFailure()) return;
    TXWindow now;
    EXPECT_TRUE(WaitForWindow(display, title + s.Front, now, 30)) << ReadWholeFile(root + "zex.log");
  }
}

}  // namespace
