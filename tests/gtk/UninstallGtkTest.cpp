// The uninstall as a user runs it: an installed copy started with "-ui" asks on the display, and
// Yes removes every logged path and every folder the installation made, while a file the user
// added stays with its folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/sys/InstallRecords.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

using UninstallOnTheDisplay = ProgramOnDisplay;

TEST_F(UninstallOnTheDisplay, YesRemovesTheInstallationButTheUsersFile) {
  for (const char* tool : {"openbox", "xwininfo"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string inst = root + "home/.local/opt/Quorvale/";
  CopyProgramTo(inst + "bin/zex");
  if (HasFatalFailure()) return;
  for (const char* f : {"Templates/t.rtf", "Templates/mine.rtf", "share/Quorvale/Hidden/install_stamp"}) {
    SysForceDirectories((inst + f).substr(0, (inst + f).rfind('/')));
    ASSERT_TRUE(TryWriteFileAtomic(inst + f, "x"));
  }
  ASSERT_TRUE(WriteInstallLog(inst + "Install.log",
                              {"Made Dir: " + inst.substr(0, inst.size() - 1), "Made Dir: " + inst + "bin",
                               "Made Dir: " + inst + "Templates", "File Copy: " + inst + "Templates/t.rtf",
                               "Made Dir: " + inst + "share", "Made Dir: " + inst + "share/Quorvale",
                               "Made Dir: " + inst + "share/Quorvale/Hidden",
                               "File Copy: " + inst + "share/Quorvale/Hidden/install_stamp", "File Copy: " + inst + "bin/zex"}));

  StartDisplay();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(zex.Start({inst + "bin/zex", "-ui"}, ProgramEnvironment(root, display), root + "zex.log"));
  // The question, answered by its default button (Yes), then the closing note.
  for (const char* title : {"Confirm", "Information"}) {
    TXWindow box;
    ASSERT_TRUE(WaitForWindow(display, title, box, 60)) << title << "\n" << ReadWholeFile(root + "zex.log");
    ASSERT_TRUE(user->WaitForFocus(box.Id, 30)) << title;
    user->Tap(XK_Return);
  }
  EXPECT_EQ(zex.WaitExit(60), 0) << ReadWholeFile(root + "zex.log");
  for (const char* gone : {"bin/zex", "bin", "Templates/t.rtf", "share", "Install.log"})
    EXPECT_FALSE(SysPathExists(inst + gone)) << gone;
  EXPECT_TRUE(SysFileExists(inst + "Templates/mine.rtf"));
}

}  // namespace
