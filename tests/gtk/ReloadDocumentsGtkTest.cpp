// The documents open at exit come back at the next start when the settings ask for that: zex runs
// on a settings file whose [LoadSave] "Flags" ask for the reload, with two documents, the first
// brought to the front from the Window menu; File > Exit ends it, and a start without files opens
// both again with the first in front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ProgramOnDisplay.h"

namespace {

class ReloadOnTheDisplay : public ProgramOnDisplay {
 protected:
  // zex on the settings file and the documents, until the main window with this title has the
  // keyboard.
  void Run(const std::string& settings, const std::vector<std::string>& documents, const std::string& title) {
    std::vector<std::string> command{std::string(ZEX_BINARY_DIR) + "/zex", "-sfn", settings};
    command.insert(command.end(), documents.begin(), documents.end());
    ASSERT_TRUE(zex.Start(command, ProgramEnvironment(root, display), root + "zex.log"));
    ASSERT_TRUE(WaitForWindow(display, title, main, 60)) << ReadWholeFile(root + "zex.log");
    ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window never had the keyboard";
  }
};

TEST_F(ReloadOnTheDisplay, TheDocumentsOpenAtExitAreOpenedByTheNextStart) {
  for (const char* tool : {"openbox", "xwininfo"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  StartDisplay();
  if (HasFatalFailure() || IsSkipped()) return;
  // Not the first start (no personalization offer); the default load-and-save flags with bit 6.
  const std::string settings = WriteFile("settings.ini", "[General]\r\nRunCount=5\r\n[LoadSave]\r\nFlags=23283\r\n");
  const std::string first = WriteFile("first.rtf", "{\\rtf1 The first document\\par}");
  const std::string second = WriteFile("second.rtf", "{\\rtf1 The second document\\par}");
  const std::string title = "Quorvale Word Processor - [";
  Run(settings, {first, second}, title + "second.rtf]");
  if (HasFatalFailure()) return;
  TXWindow front;
  MenuCommand(XK_w, XK_1);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForWindow(display, title + "first.rtf]", front, 30)) << ReadWholeFile(root + "zex.log");
  ExitFromTheMenu();
  if (HasFatalFailure()) return;
  // The settings file names both documents, and the one in front as the active one.
  const std::string ini = ReadWholeFile(settings);
  const size_t list = ini.find("DocsToReload=");
  ASSERT_NE(list, std::string::npos) << ini;
  const std::string line = ini.substr(list, ini.find('\n', list) - list);
  EXPECT_NE(line.find("first.rtf"), std::string::npos) << line;
  EXPECT_NE(line.find("second.rtf"), std::string::npos) << line;
  EXPECT_NE(ini.find("ActDoc=" + first), std::string::npos) << ini;

  // Started again without files: both documents, the first in front, the second behind it.
  Run(settings, {}, title + "first.rtf]");
  if (HasFatalFailure()) return;
  MenuCommand(XK_w, XK_2);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WaitForWindow(display, title + "second.rtf]", front, 30)) << ReadWholeFile(root + "zex.log");
  ExitFromTheMenu();
}

}  // namespace
