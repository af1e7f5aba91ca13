// The ending signals as the program takes them: they arrive on the descriptor, from any thread,
// and no child the process starts, by any means, inherits them held back.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "platform/sys/EndingSignals.h"

namespace {

class EndingSignals : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CatchEndingSignals()); }
  void TearDown() override {
    while (TakeEndingSignal() != 0) {
    }
    ReleaseEndingSignals();
  }
};

TEST_F(EndingSignals, ArriveOnTheDescriptorFromAnyThread) {
  ASSERT_GE(EndingSignalDescriptor(), 0);
  EXPECT_EQ(TakeEndingSignal(), 0);
  raise(SIGTERM);
  std::thread([] { kill(getpid(), SIGHUP); }).join();
  raise(SIGINT);
  std::multiset<int> arrived;
  for (int i = 0; i < 3; ++i) arrived.insert(TakeEndingSignal());
  EXPECT_EQ(arrived, (std::multiset<int>{SIGHUP, SIGINT, SIGTERM}));
  EXPECT_EQ(TakeEndingSignal(), 0);
}

// A child started by GLib (the toolkit's helpers, a bus it launches) gets the ordinary signal
// state: nothing held back, and SIGTERM ends it.
TEST_F(EndingSignals, ChildrenStartWithNothingHeldBack) {
  gchar* out = nullptr;
  gint status = -1;
  GError* error = nullptr;
  // The child's held-back and ignored signals as it saw them (straight from grep: a shell would
  // clear them).
  const gchar* argv[] = {"/bin/grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status", nullptr};
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                           nullptr, &status, &error))
      << (error ? error->message : "");
  const std::string masks = out ? out : "";
  g_free(out);
  EXPECT_NE(masks.find("SigBlk:\t0000000000000000"), std::string::npos) << masks;

  const gchar* sleeper[] = {"/bin/sleep", "30", nullptr};
  GPid pid = 0;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(sleeper), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                            &pid, &error))
      << (error ? error->message : "");
  // Once it runs the program (before that it is still a copy of this process).
  const std::string cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(cmdline);
    std::string first;
    std::getline(in, first, '\0');
    if (first == "/bin/sleep") break;
    usleep(10000);
  }
  kill(pid, SIGTERM);
  int wstatus = 0;
  pid_t ended = 0;
  for (int i = 0; i < 1000 && (ended = waitpid(pid, &wstatus, WNOHANG)) == 0; ++i) usleep(10000);
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
  }
  EXPECT_EQ(ended, pid) << "SIGTERM did not end the child";
  EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGTERM) << wstatus;
  g_spawn_close_pid(pid);
}

}  // namespace
