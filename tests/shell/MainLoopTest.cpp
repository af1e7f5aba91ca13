// The main loop's inputs beside the message queue: watched descriptors, the message hook, and an
// ending signal that reaches the main window as the end of the session.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/host/headless/Driver.h"
#include "platform/sys/EndingSignals.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "shell/ProgramBlock.h"

namespace {

TEST(MainLoop, WatchedDescriptorsAndTheMessageHook) {
  THeadlessDriver driver;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int calls = 0;
  ASSERT_TRUE(driver.WatchDescriptor(fds[0], [&] {
    char c;
    if (read(fds[0], &c, 1) == 1) ++calls;
  }));
  driver.Pump();
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  driver.Pump();
  EXPECT_EQ(calls, 1);
  driver.UnwatchDescriptor(fds[0]);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  driver.Pump();
  EXPECT_EQ(calls, 1);
  close(fds[0]);
  close(fds[1]);

  // The hook sees each queued message first and may keep it from the window.
  TForm form(nullptr);
  int seen = 0, handled = 0;
  form.SetHandler(WM_USER + 7, [&](TMessage&) { ++handled; });
  Application().OnMessage = [&](TWindow* w, TMessage& m) {
    if (w != &form || m.Msg != WM_USER + 7) return false;
    ++seen;
    return m.WParam == 1;
  };
  Application().PostMessage(&form, WM_USER + 7, 1);
  Application().PostMessage(&form, WM_USER + 7, 2);
  driver.Pump();
  Application().OnMessage = nullptr;
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(handled, 1);
}

TEST(MainLoop, EndingSignalEndsTheLoop) {
  THeadlessDriver driver;
  ASSERT_TRUE(CatchEndingSignals());
  {
    TProgramBlock block;
    block.Slot("CreateMainForm").Run();
    ASSERT_NE(block.MainForm(), nullptr);
    EXPECT_EQ(Application().MainForm(), block.MainForm());
    driver.Pump();
    EXPECT_FALSE(Application().Terminated());
    raise(SIGTERM);  // caught: it waits on the descriptor
    driver.Pump();
    EXPECT_TRUE(Application().Terminated());
    Application().ResetTerminated();
  }
  EXPECT_EQ(Application().MainForm(), nullptr);
  EXPECT_EQ(TakeEndingSignal(), 0);
  ReleaseEndingSignals();
}

}  // namespace
