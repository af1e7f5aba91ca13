// Selected text dragged from one document window to another through the X server: the drop
// moves it, the target gains the word and the source loses it.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "document/Document.h"
#include "docwindow/DocForm.h"
#include "platform/host/gtk/GtkHost.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/XSession.h"
#include "tests/support/Xvfb.h"

TEST(DragGtk, SelectedTextDraggedToAnotherWindowMovesThere) {
  TXvfb xvfb;
  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  std::string source, target;
  {
    __lsan::ScopedDisabler noLeakChecks;
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    std::unique_ptr<TGtkHost> host = TGtkHost::Create();
    if (!host) {
      if (DisplayRequired()) FAIL() << "no display connection";
      GTEST_SKIP() << "no display connection";
    }
    auto a = ShowInDocWindow(BuildPars({R"("alpha beta gamma")"}), TRect{20, 30, 420, 330});
    auto b = ShowInDocWindow(BuildPars({R"("one two")"}), TRect{460, 30, 860, 330});
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the windows never showed";
    a->SelectRange(0, 6, 0, 10, 0);  // "beta"
    Settle(*host);
    const TPoint at = CharPoint(*a, 0, 8), to = CharPoint(*b, 0, 4);
    const TPoint from = ScreenPoint(a->Form, at.x, at.y), into = ScreenPoint(b->Form, to.x, to.y);
    // The hand works on its own connection while this thread keeps the windows' events flowing.
    std::atomic<bool> done{false};
    std::thread hand([&] {
      TXUser user(xvfb.Display());
      if (user.Ok()) user.Drag(from.x, from.y, into.x, into.y);
      done = true;
    });
    PumpUntil(*host, [&] { return done.load(); }, 30);
    hand.join();
    PumpUntil(*host, [&] { return BodyText(*b).find("beta") != std::string::npos; }, 10);
    source = BodyText(*a);
    target = BodyText(*b);
    CloseDocWindow(a);
    CloseDocWindow(b);
  }
  // Dropped before "two", with a space to keep the words apart; the source keeps its spaces.
  EXPECT_EQ(target, "one beta two");
  EXPECT_EQ(source, "alpha  gamma");
}
