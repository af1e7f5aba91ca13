// The marker of a running copy across processes: a second copy sees the first, none is seen once
// the first was killed, and folders that others could tamper with are refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/sys/InstanceLock.h"

namespace {

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zex-lock-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    folder = root + "/zex";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  }
  void TearDown() override {
    unlink((folder + "/instance.lock").c_str());
    unlink((root + "/link").c_str());
    rmdir(folder.c_str());
    rmdir((root + "/open").c_str());
    rmdir(root.c_str());
  }
  // A first copy in another process: holds the lock as a copy does until it is killed.
  pid_t StartHolder() {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    // The child makes no allocation: only the calls a copy makes on the lock file.
    const std::string path = folder + "/instance.lock";
    pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      const char c = fd >= 0 && flock(fd, LOCK_SH) == 0 ? '1' : '0';
      if (write(ready[1], &c, 1) != 1) _exit(2);
      for (;;) pause();
    }
    close(ready[1]);
    char c = 0;
    const bool ok = read(ready[0], &c, 1) == 1 && c == '1';
    close(ready[0]);
    if (!ok && pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    return pid;
  }
  std::string root, folder;
};

TEST_F(InstanceLockTest, CopiesSeeEachOtherUntilTheFirstIsKilled) {
  const pid_t first = StartHolder();
  ASSERT_GT(first, 0);
  {
    TInstanceLock second;
    ASSERT_TRUE(second.Acquire(folder));
    EXPECT_TRUE(second.AnotherCopyAtStart());
    EXPECT_TRUE(second.AnotherCopyRunning());
    // The first copy is killed: its lock goes with it, and the second now runs alone.
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    EXPECT_FALSE(second.AnotherCopyRunning());
    EXPECT_TRUE(second.Held());
  }
  TInstanceLock third;
  ASSERT_TRUE(third.Acquire(folder));
  EXPECT_FALSE(third.AnotherCopyAtStart());
  EXPECT_FALSE(third.AnotherCopyRunning());
  // A copy started now sees the third.
  TInstanceLock fourth;
  ASSERT_TRUE(fourth.Acquire(folder));
  EXPECT_TRUE(fourth.AnotherCopyAtStart());
  fourth.Release();
  EXPECT_FALSE(third.AnotherCopyRunning());
  struct stat st;
  ASSERT_EQ(stat((folder + "/instance.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(InstanceLockTest, FoldersOthersCouldUseAreRefused) {
  std::string error;
  ASSERT_EQ(symlink(folder.c_str(), (root + "/link").c_str()), 0);
  TInstanceLock lock;
  EXPECT_FALSE(lock.Acquire(root + "/link", &error));
  EXPECT_NE(error.find("link"), std::string::npos) << error;
  ASSERT_EQ(mkdir((root + "/open").c_str(), 0700), 0);
  chmod((root + "/open").c_str(), 0755);
  EXPECT_FALSE(lock.Acquire(root + "/open", &error));
  EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
  EXPECT_FALSE(lock.Held());

  // The folder is made under the runtime folder, and beside the temporary files without one.
  const char* savedRuntime = getenv("XDG_RUNTIME_DIR");
  const std::string saved = savedRuntime ? savedRuntime : "";
  setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  EXPECT_EQ(InstanceFolder(), root + "/zex/");
  unsetenv("XDG_RUNTIME_DIR");
  const char* savedTmp = getenv("TMPDIR");
  const std::string tmp = savedTmp ? savedTmp : "";
  setenv("TMPDIR", root.c_str(), 1);
  const std::string own = root + "/zex-" + std::to_string(geteuid());
  EXPECT_EQ(InstanceFolder(), own + "/");
  struct stat st;
  ASSERT_EQ(lstat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  rmdir(own.c_str());
  if (savedTmp)
    setenv("TMPDIR", tmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  if (savedRuntime) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
