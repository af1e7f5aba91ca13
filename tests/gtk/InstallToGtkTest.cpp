// Copying the program as a user does it on a private X server: the Settings button's drop-down on
// the band opens "Install as Portable...", and the dialog is walked through by keys (Next, the
// destination typed, Install, OK). The portable copy runs from its folder and keeps its settings
// there; from it "Install as Non-Portable..." installs a copy in the scratch home, and that copy's
// "-ui" removes it again. While a second copy runs, neither the copy nor the uninstall goes ahead.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "controls/ToolbarLayouts.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/InstallRecords.h"
#include "tests/support/BandOnScreen.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

std::string MainTitle(const std::string& document) { return "Quorvale Word Processor - [" + document + "]"; }

long long ModifiedNs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// The files of a folder tree named name.
std::vector<std::string> FilesNamed(const std::string& folder, const std::string& name) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == name) found.push_back(it->path().string());
  return found;
}

class InstallToOnTheDisplay : public ProgramOnDisplay {
 protected:
  // A copy of the program started with this command and environment, until its main window with
  // this title is placed and has the keyboard.
  void StartCopy(TChild& child, const std::vector<std::string>& command, const std::vector<std::string>& env,
                 const std::string& log, const std::string& title, TXWindow& window) {
    ASSERT_TRUE(child.Start(command, env, log));
    ASSERT_TRUE(WaitForWindow(display, title, window, 90)) << ReadWholeFile(log);
    ASSERT_TRUE(user->WaitForFocus(window.Id, 30)) << "the main window never had the keyboard";
  }
  // The environment of a copy with its per-user folders under folder (ending in "/"), which it
  // makes; PATH finds the test's launchers first.
  std::vector<std::string> Environment(const std::string& folder) {
    for (const char* dir : {"home", "tmp"}) SysForceDirectories(folder + dir);
    std::vector<std::string> env = ProgramEnvironment(folder, display);
    const char* path = getenv("PATH");
    env.push_back("PATH=" + root + "bin:" + (path ? path : "/usr/bin:/bin"));
    return env;
  }
  // Settings > "Install as ..." on the main window, then Next, the destination typed and Install.
  // The dialog is left open.
  void OpenTheCopyDialogAndInstall(const TXWindow& window, const std::string& caption,
                                   const std::string& destination) {
    const std::vector<TPoint> clicks =
        LayOutBandDropDown(root + "layout", window.W, window.H, kHelpToolbar, 640).Clicks;
    ASSERT_FALSE(clicks.empty()) << "the Settings button is not on the band";
    const std::set<std::string> before = ScreenWindowIds(display);
    for (const TPoint& p : clicks) user->Click(window.X + p.x, window.Y + p.y);
    TXWindow menu;
    ASSERT_TRUE(WaitForNewWindow(display, before, 60, 100, menu, 30)) << "the Settings drop-down did not open";
    // Quick Personalization, then the copy.
    user->Tap(XK_Down);
    user->Tap(XK_Down);
    user->Tap(XK_Return);
    TXWindow dialog;
    WaitForDialog(caption, dialog);
    if (HasFatalFailure()) return;
    // Next: the destination, selected, takes what is typed.
    user->Tap(XK_Return);
    usleep(300000);
    user->Type(destination);
    user->Tap(XK_Return);
  }
  // Answers the message box with this title by its default button.
  void Answer(const std::string& title) {
    TXWindow box;
    WaitForDialog(title, box);
    if (!HasFatalFailure()) user->Tap(XK_Return);
  }
  // File > Exit on child's main window; its exit status.
  int Exit(TChild& child, const TXWindow& window) {
    if (!user->WaitForFocus(window.Id, 30)) ADD_FAILURE() << "the main window never had the keyboard again";
    user->Chord(XK_Alt_L, XK_f);
    usleep(500000);
    user->Tap(XK_x);
    return child.WaitExit(60);
  }
};

TEST_F(InstallToOnTheDisplay, APortableCopyFromTheSettingsMenuRunsAndInstallsACopyThatUninstalls) {
  for (const char* tool : {"openbox", "xwininfo"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  // The folder the copy is opened in lands in a file instead of a file manager.
  std::ofstream(root + "bin/xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << root << "opened'\n";
  chmod((root + "bin/xdg-open").c_str(), 0755);
  const std::string doc = WriteFile("a.rtf", "{\\rtf1\\ansi The copy's first document.\\par}");
  StartProgram(doc, MainTitle("a.rtf"));
  if (HasFatalFailure() || IsSkipped()) return;

  // Settings > "Install as Portable..." into a folder of the scratch folder.
  const std::string stick = root + "Stick/Quorvale";
  OpenTheCopyDialogAndInstall(main, "Install as Portable", stick);
  if (HasFatalFailure()) return;
  Answer("Confirm");
  Answer("Information");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WaitFor([&] { return ReadWholeFile(root + "opened") == stick + "\n"; }, 30))
      << "the copy's folder was not opened: " << ReadWholeFile(root + "opened");
  ASSERT_TRUE(SysFileExists(stick + "/zex"));
  ASSERT_TRUE(SysFileExists(stick + "/Quorvale.ini"));
  EXPECT_EQ(Exit(zex, main), 0) << ReadWholeFile(root + "zex.log");
  EXPECT_NE(Shell("'" + stick + "/zex' --version").rfind("zex ", 0), std::string::npos);

  // The portable copy started from its folder, for another user: its settings stay beside it.
  const std::string away = root + "away/";
  const std::vector<std::string> env = Environment(away);
  const std::string doc2 = WriteFile("b.rtf", "{\\rtf1\\ansi The portable copy's document.\\par}");
  const long long written = ModifiedNs(stick + "/Quorvale.ini");
  TChild portable;
  TXWindow window;
  StartCopy(portable, {stick + "/zex", doc2}, env, root + "portable.log", MainTitle("b.rtf"), window);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Exit(portable, window), 0) << ReadWholeFile(root + "portable.log");
  EXPECT_NE(ModifiedNs(stick + "/Quorvale.ini"), written) << "the portable copy wrote no settings beside itself";
  EXPECT_NE(ReadWholeFile(stick + "/Quorvale.ini").find("b.rtf"), std::string::npos);
  EXPECT_EQ(FilesNamed(away + "home", "Quorvale.ini"), std::vector<std::string>{});
  EXPECT_FALSE(SysPathExists(away + "home/.local/share/Quorvale"));

  // From the portable copy, "Install as Non-Portable..." into the other user's home.
  const std::string inst = away + "home/.local/opt/Quorvale";
  StartCopy(portable, {stick + "/zex", doc2}, env, root + "portable.log", MainTitle("b.rtf"), window);
  if (HasFatalFailure()) return;
  OpenTheCopyDialogAndInstall(window, "Install as Non-Portable", inst);
  if (HasFatalFailure()) return;
  Answer("Confirm");
  Answer("Information");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Exit(portable, window), 0) << ReadWholeFile(root + "portable.log");
  std::vector<std::string> log;
  ASSERT_TRUE(ReadInstallLog(inst + "/Install.log", log)) << "no install log";
  ASSERT_TRUE(SysFileExists(inst + "/bin/zex"));
  ASSERT_TRUE(TryWriteFileAtomic(inst + "/mine.txt", "the user's own file"));

  // The installed copy's uninstall, answered Yes: every logged path and made folder goes but the
  // folder that holds the user's file.
  TChild uninstall;
  ASSERT_TRUE(uninstall.Start({inst + "/bin/zex", "-ui"}, env, root + "uninstall.log"));
  Answer("Confirm");
  Answer("Information");
  EXPECT_EQ(uninstall.WaitExit(60), 0) << ReadWholeFile(root + "uninstall.log");
  for (const std::string& line : log) {
    for (const char* kind : {"File Copy: ", "Made Dir: "}) {
      if (line.rfind(kind, 0) != 0) continue;
      const std::string path = line.substr(std::string(kind).size());
      if (path != inst) {
        EXPECT_FALSE(SysPathExists(path)) << line;
      }
    }
  }
  EXPECT_TRUE(SysFileExists(inst + "/mine.txt"));
  EXPECT_FALSE(SysPathExists(inst + "/Install.log"));
}

TEST_F(InstallToOnTheDisplay, WhileAnotherCopyRunsNothingIsCopiedOrUninstalled) {
  for (const char* tool : {"openbox", "xwininfo"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  // An installed copy to be uninstalled.
  const std::string inst = root + "home/.local/opt/Quorvale/";
  CopyProgramTo(inst + "bin/zex");
  if (HasFatalFailure()) return;
  const std::vector<std::string> logged = {"Made Dir: " + inst.substr(0, inst.size() - 1), "Made Dir: " + inst + "bin",
                                           "File Copy: " + inst + "bin/zex"};
  ASSERT_TRUE(WriteInstallLog(inst + "Install.log", logged));

  const std::string doc = WriteFile("a.rtf", "{\\rtf1\\ansi The first copy.\\par}");
  StartProgram(doc, MainTitle("a.rtf"));
  if (HasFatalFailure() || IsSkipped()) return;
  // A second copy beside it: with a settings file of its own, it keeps its own window.
  const std::string doc2 = WriteFile("b.rtf", "{\\rtf1\\ansi The second copy.\\par}");
  const std::vector<std::string> env = Environment(root);
  TChild second;
  TXWindow window;
  StartCopy(second, {std::string(ZEX_BINARY_DIR) + "/zex", "-dss", "-sfn", WriteFile("second.ini", "[View]\n"), doc2}, env,
            root + "second.log", MainTitle("b.rtf"), window);
  if (HasFatalFailure()) return;

  // The copy asks to close the other copy and makes nothing; the dialog stays until cancelled.
  const std::string stick = root + "Stick";
  OpenTheCopyDialogAndInstall(window, "Install as Portable", stick);
  if (HasFatalFailure()) return;
  Answer("Information");
  TXWindow dialog;
  WaitForDialog("Install as Portable", dialog);
  user->Tap(XK_Escape);
  EXPECT_TRUE(WaitFor([&] { return !WindowViewable(display, dialog.Id); }, 30)) << "the dialog stayed";
  EXPECT_FALSE(SysPathExists(stick));

  // The uninstall only tells that other copies run.
  TChild uninstall;
  ASSERT_TRUE(uninstall.Start({inst + "bin/zex", "-ui"}, env, root + "uninstall.log"));
  Answer("Information");
  EXPECT_EQ(uninstall.WaitExit(60), 0) << ReadWholeFile(root + "uninstall.log");
  std::vector<std::string> log;
  EXPECT_TRUE(ReadInstallLog(inst + "Install.log", log));
  EXPECT_EQ(log, logged);
  EXPECT_TRUE(SysFileExists(inst + "bin/zex"));
  EXPECT_EQ(second.Stop(SIGTERM), 0) << ReadWholeFile(root + "second.log");
}

}  // namespace
