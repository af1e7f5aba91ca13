// The split view's bar dragged through the X server: it lands in half-percent steps and the panes
// follow it.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/Document.h"
#include "docwindow/DocForm.h"
#include "docwindow/SplitPanes.h"
#include "foundation/ConfigMan.h"
#include "platform/host/gtk/GtkHost.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/XSession.h"
#include "tests/support/Xvfb.h"

namespace {

std::string Words(int n) {
  std::string s = "\"";
  for (int i = 0; i < n; ++i) s += "word" + std::to_string(i) + " ";
  return s + "\"";
}

}  // namespace

TEST(SplitterGtk, DraggedBarLandsOnHalfPercentSteps) {
  TXvfb xvfb;
  std::string why;
  struct TResult {
    int32_t Position;
    bool BarFollows, LineGone, PanesFollow;
  };
  std::vector<TResult> results;
  const uint32_t savedView = ViewOptions.Flags;
  ViewOptions.Flags &= ~0x7000u;  // a level bar
  {
    __lsan::ScopedDisabler noLeakChecks;
    std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
    if (!host) ZEX_NO_DISPLAY(why);
    const std::string w = Words(40);
    auto doc = ShowInDocWindow(BuildPars({w, w, w, w, w, w, w, w}), TRect{20, 30, 620, 530});
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";
    doc->ToggleSplitView();
    auto* form = static_cast<TDocForm*>(doc->Form);
    ASSERT_TRUE(PumpUntil(*host, [&] { return form->Resizer && form->Resizer->Visible(); }));
    Settle(*host);
    TSVResizer& bar = *form->Resizer;
    const int32_t panes = form->PaneRects[0].Height() + form->PaneRects[1].Height();
    // Down by a tenth of the panes, then up by 7.1 % of them (snapped to the nearest half percent).
    for (const int32_t move : {panes / 10, -(panes * 71 / 1000)}) {
      const TPoint from = ScreenPoint(&bar, bar.Width() / 2, bar.Height() / 2);
      std::atomic<bool> done{false};
      std::thread hand([&] {
        TXUser user(xvfb.Display());
        if (user.Ok()) user.Drag(from.x, from.y, from.x, from.y + move);
        done = true;
      });
      PumpUntil(*host, [&] { return done.load(); }, 30);
      hand.join();
      PumpUntil(*host, [&] { return !bar.Dragging; }, 5);
      Settle(*host);
      results.push_back({doc->SplitPosition, bar.Top() == form->ResizerRect.top, !bar.LineShown,
                         form->PaneRects[0].bottom <= bar.Top()});
    }
    CloseDocWindow(doc);
  }
  ViewOptions.Flags = savedView;
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].Position, 6000);
  EXPECT_EQ(results[1].Position, 5300);  // 60 % - 7.1 % = 52.9 %, to the nearest half percent
  for (const TResult& r : results) {
    EXPECT_TRUE(r.BarFollows);
    EXPECT_TRUE(r.LineGone);
    EXPECT_TRUE(r.PanesFollow);
  }
}
