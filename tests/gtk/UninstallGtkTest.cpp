// The uninstall as a user runs it: an installed copy started with "-ui" asks on the display, and
// Yes removes every logged path and every folder the installation made, while a file the user
// added stays with its folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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
  ASSERT_TRUE(SysForceDirectories(inst + "bin"));
  std::error_code ec;
  std::filesystem::copy_file(std::string(ZEX_BINARY_DIR) + "/zex", inst + "bin/zex", ec);
  ASSERT_FALSE(ec) << ec.message();
  chmod((inst + "bin/zex").c_str(), 0755);
  for (const char* f : {"Templates/t.rtf", "Templates/mine.rtf", "share/Quorvale/Hidden/install_stamp"}) {
    SysForceDirectories((inst + f).substr(0, (inst + f).rfind('/')));
    ASSERT_TRUE(TryWriteFileAtomic(inst + f, "x"));
  }
  ASSERT_TRUE(WriteInstallLog(inst + "Install.log",
                              {"Made Dir: " + inst.substr(0, inst.size() - 1), "Made Dir: " + inst + "bin",
                               "Made Dir: " + inst + "Templates", "File Copy: " + inst + "Templates/t.rtf",
                               "File Copy: " + inst + "bin/zex"}));

  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  display = xvfb.Display();
  ASSERT_TRUE(StartWindowManager(wm, display, root + "openbox.log"));
  user = std::make_unique<TXUser>(display);
  ASSERT_TRUE(user->Ok());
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
