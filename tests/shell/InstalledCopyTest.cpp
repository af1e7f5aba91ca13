// An installation as the installer writes it (tests/setup/ScratchInstall.cpp, made of the
// installer's own functions), read by the program: the after-install step copies the shipped data
// once, and the uninstall removes every path the installer logged and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "platform/rtl/Streams.h"
#include "platform/sys/InstallRecords.h"
#include "platform/sys/Shell.h"
#include "shell/Uninstall.h"
#include "shell/UpdateCheck.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScratchHome.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class InstalledCopy : public ScratchHome {
 protected:
  void SetUp() override {
    // The all-users folders of this test (an install as root writes there), apart from those of
    // tests running beside it; set before anything asks for them.
    systemRoot_ = std::string(ZEX_BINARY_DIR) + "/setup-scratch/system-root-" + std::to_string(getpid());
    setenv("ZEX_TEST_SYSTEM_ROOT", systemRoot_.c_str(), 1);
    ScratchHome::SetUp();
  }
  void TearDown() override {
    WaitForSpawnedPrograms();
    SetMessageDlgHook(nullptr);
    UninstallServices() = TUninstallServices();
    ScratchHome::TearDown();
    SysRemoveTree(systemRoot_);
  }
  std::string systemRoot_;
};

TEST_F(InstalledCopy, TheProgramCopiesTheDataOnceAndUninstallsExactlyWhatWasLogged) {
  const std::string inst = root + "inst";
  std::string out;
  ASSERT_TRUE(RunTool({ZEX_SCRATCH_INSTALL, inst}, 300, &out)) << out;
  SetProgramLocation(W(inst + "/bin/"), u"", false, false);
  const std::string shared = inst + "/share/Quorvale/";
  ASSERT_EQ(WideToUtf8(GetDataFolder(dfkCommonData)), shared);

  // The shipped data reaches the user's folder once: an edit survives the next start.
  RunAfterInstallStep();
  const std::string user = WideToUtf8(GetDataFolder(dfkUserData));
  const std::string letter = "Templates/Letters/Business Letter.rtf";
  ASSERT_TRUE(fs::exists(shared + "Public/" + letter));
  EXPECT_EQ(Slurp(user + letter), Slurp(shared + "Public/" + letter));
  EXPECT_TRUE(fs::exists(user + "Clip Library/Images/Signs/Warning.png"));
  ASSERT_TRUE(TryWriteFileAtomic(user + letter, "edited"));
  RunAfterInstallStep();
  EXPECT_EQ(Slurp(user + letter), "edited");

  // What the user added, in the installation's shared data and beside the launcher, stays.
  const std::string mine = shared + "Public/Templates/Letters/mine.rtf";
  ASSERT_TRUE(TryWriteFileAtomic(mine, "mine"));
  const std::string apps = Home() + "/.local/share/applications/";
  ASSERT_TRUE(TryWriteFileAtomic(apps + "other.desktop", "[Desktop Entry]\n"));
  std::vector<std::string> log;
  ASSERT_TRUE(ReadInstallLog(inst + "/Install.log", log));
  ASSERT_NE(std::find(log.begin(), log.end(), "File Copy: " + shared + "Public/" + letter), log.end());
  ASSERT_NE(std::find(log.begin(), log.end(), "File Copy: " + apps + "zex.desktop"), log.end());

  SetMessageDlgHook([](const std::string&, uint8_t, uint16_t) { return int(mrYes); });
  UninstallServices().OtherCopyRunning = [] { return false; };
  UninstallProgram();
  for (const std::string& line : log) {
    const bool folder = line.rfind("Made Dir: ", 0) == 0;
    const std::string path = line.substr(line.find(": ") + 2);
    // A folder stays only when it holds the user's file.
    const bool keep = folder && mine.compare(0, path.size(), path) == 0;
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), keep) << line;
  }
  EXPECT_FALSE(fs::exists(inst + "/Install.log"));
  EXPECT_EQ(Slurp(mine), "mine");
  EXPECT_TRUE(fs::exists(apps + "other.desktop"));
  EXPECT_EQ(Slurp(user + letter), "edited");
}

}  // namespace

namespace {

// The README's installer line, run as written against this build: the installed program runs, and
// its uninstall leaves only what the user added.
TEST_F(InstalledCopy, TheReadmeInstallerLineInstallsAProgramThatRunsAndUninstalls) {
  // Outside /tmp: as root the installer refuses folders others may write to.
  std::string scratch = std::string(ZEX_BINARY_DIR) + "/setup-scratch/readme-XXXXXX";
  ASSERT_TRUE(SysForceDirectories(std::string(ZEX_BINARY_DIR) + "/setup-scratch"));
  ASSERT_NE(mkdtemp(scratch.data()), nullptr);
  struct TRemove {
    std::string path;
    ~TRemove() { SysRemoveTree(path); }
  } remove{scratch};
  const std::string inst = scratch + "/inst";
  std::string out;
  ASSERT_TRUE(RunTool({"env", std::string("ZEX_BUILD_DIR=") + ZEX_BINARY_DIR, std::string(ZEX_SOURCE_DIR) + "/scripts/run.sh",
                       "--setup", "-s", "-d" + inst},
                      600, &out))
      << out << Slurp(inst + "/Install.log");
  ASSERT_TRUE(RunTool({inst + "/bin/zex", "--version"}, 60, &out)) << out;
  EXPECT_EQ(out.rfind("zex ", 0), 0u) << out;

  const std::string mine = inst + "/share/Quorvale/Public/Templates/mine.rtf";
  ASSERT_TRUE(TryWriteFileAtomic(mine, "mine"));
  SetProgramLocation(W(inst + "/bin/"), u"", false, false);
  SetMessageDlgHook([](const std::string&, uint8_t, uint16_t) { return int(mrYes); });
  UninstallServices().OtherCopyRunning = [] { return false; };
  UninstallProgram();
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(inst))
    if (!e.is_directory()) left.push_back(e.path().string());
  EXPECT_EQ(left, std::vector<std::string>{mine});
}

}  // namespace
