// The installer on a private X server, as a user meets it: its three pages, Next, Next and Finish
// by the keyboard, and the installed program's first window afterwards, running as the user who
// installed it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

constexpr const char* kSetupTitle = "Quorvale Word Processor - Setup";

// The owner of the first process whose program file is program, or -1 when none runs it.
long ProcessOwner(const std::string& program, pid_t& pid) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path() / "exe", ec) != program || ec) continue;
    struct stat st;
    if (stat(e.path().c_str(), &st) != 0) continue;
    pid = static_cast<pid_t>(std::stol(e.path().filename().string()));
    return static_cast<long>(st.st_uid);
  }
  return -1;
}

class SetupOnTheDisplay : public ProgramOnDisplay {};

TEST_F(SetupOnTheDisplay, NextNextFinishInstallsAndStartsTheProgram) {
  if (!NeedTool("openbox") || !NeedTool("xwininfo")) GTEST_SKIP() << "tools missing";
  StartDisplay();
  if (HasFatalFailure() || IsSkipped()) return;
  std::vector<std::string> command;
  uid_t uid = geteuid();
  if (uid == 0) {
    // The installer as a user: as root it would start the program only for a user who asked.
    if (!NeedTool("setpriv")) GTEST_SKIP() << "tools missing";
    for (const std::string& dir : {root, root + "home", root + "tmp"}) chmod(dir.c_str(), 0777);
    command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    uid = 65534;
  }
  const std::string inst = root + "inst";
  command.push_back(std::string(ZEX_BINARY_DIR) + "/zex_setup");
  command.push_back("-d" + inst);
  std::vector<std::string> env = ProgramEnvironment(root, display);
  env.push_back("LANG=en_US.UTF-8");
  ASSERT_TRUE(zex.Start(command, env, root + "setup.log"));
  TXWindow wizard;
  ASSERT_TRUE(WaitForWindow(display, kSetupTitle, wizard, 60)) << ReadWholeFile(root + "setup.log");
  ASSERT_TRUE(user->WaitForFocus(wizard.Id, 30));
  const std::string shots = std::string(ZEX_BINARY_DIR) + "/test-output/setup-page-";
  std::filesystem::create_directories(std::string(ZEX_BINARY_DIR) + "/test-output");
  TBitmap pages[3];
  for (int page = 0; page < 3; ++page) {
    usleep(500000);
    ASSERT_TRUE(WindowPicture(display, wizard.Id, shots + std::to_string(page) + ".ppm", pages[page]));
    user->Tap(XK_Return);  // Next, Next, Finish: the default button
  }
  // Each page looks different from the one before.
  const TRect all{0, 0, wizard.W, wizard.H};
  EXPECT_GT(DifferentShare(pages[0], all, pages[1], all), 0.02);
  EXPECT_GT(DifferentShare(pages[1], all, pages[2], all), 0.02);
  ASSERT_EQ(zex.WaitExit(120), 0) << ReadWholeFile(root + "setup.log");
  EXPECT_TRUE(std::filesystem::exists(inst + "/bin/zex"));
  EXPECT_TRUE(std::filesystem::exists(inst + "/Install.log"));
  // The program the installer started, run by the user who installed: on its first start it asks
  // whether to personalize it.
  TXWindow question;
  WaitForDialog("Confirm", question);
  pid_t pid = 0;
  EXPECT_EQ(ProcessOwner(inst + "/bin/zex", pid), static_cast<long>(uid));
  if (pid > 0) kill(pid, SIGKILL);  // it is no child of ours: the fixture would not end it
}

}  // namespace
