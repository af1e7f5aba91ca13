// The split view's bar dragged through the X server: it lands in half-percent steps and the panes
// follow it; the panes and the bar on the display match the headless rendering of the same
// document split at the same position.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/Document.h"
#include "docwindow/DocForm.h"
#include "docwindow/SplitPanes.h"
#include "foundation/ConfigMan.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/headless/Driver.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/XSession.h"
#include "tests/support/Xvfb.h"

namespace {

// The quotes are part of the result: two words give "word0 word1 " with a space before the closing
// quote.
std::string Words(int n) {
  std::string s = "\"";
  for (int i = 0; i < n; ++i) s += "word" + std::to_string(i) + " ";
  return s + "\"";
}

// Screen position of the window's top left corner; the screenshot adds it to turn the panes' area
// into screen coordinates.
constexpr int kLeft = 20, kTop = 30;

std::unique_ptr<TDoc> SplitDocWindow() {
  const std::string w = Words(40);
  return ShowInDocWindow(BuildPars({w, w, w, w, w, w, w, w}), TRect{kLeft, kTop, kLeft + 600, kTop + 500});
}

// The part of the window the panes and the bar take.
TRect PanesArea(const TDocForm& form) {
  // The bar gives the width. The smaller top and larger bottom give the height, whichever pane
  // stands above the other.
  return TRect{form.ResizerRect.left, std::min(form.PaneRects[0].top, form.PaneRects[1].top), form.ResizerRect.right,
               std::max(form.PaneRects[0].bottom, form.PaneRects[1].bottom)};
}

}  // namespace

TEST(SplitterGtk, DraggedBarLandsOnHalfPercentSteps) {
  TXvfb xvfb;
  std::string why;
  // What each drag left behind, copied out so that it can be checked and compared once the window
  // and the display host are gone.
  struct TResult {
    int32_t Position;
    bool BarFollows, LineGone, PanesFollow;
    TRect Area;
    std::shared_ptr<TBitmap> Screen;
  };
  TRect workArea;
  std::vector<TResult> results;
  const uint32_t savedView = ViewOptions.Flags;
  ViewOptions.Flags &= ~0x7000u;  // a level bar
  {
    // Leak checking is off for what this thread allocates until the block ends, while the GTK host
    // lives.
    __lsan::ScopedDisabler noLeakChecks;
    std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
    if (!host) ZEX_NO_DISPLAY(why);
    workArea = host->WorkArea();
    auto doc = SplitDocWindow();
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";
    doc->ToggleSplitView();
    auto* form = static_cast<TDocForm*>(doc->Form);
    ASSERT_TRUE(PumpUntil(*host, [&] { return form->Resizer && form->Resizer->Visible(); }));
    Settle(*host);
    TSVResizer& bar = *form->Resizer;
    // The panes' heights without the bar. With 450 pixels the moves are 45 down, then 450 * 71 /
    // 1000 = 31 up.
    const int32_t panes = form->PaneRects[0].Height() + form->PaneRects[1].Height();
    // Down by a tenth of the panes, then up by 7.1 % of them (snapped to the nearest half percent).
    for (const int32_t move : {panes / 10, -(panes * 71 / 1000)}) {
      // Worked out anew for each drag, since the previous one moved the bar.
      const TPoint from = ScreenPoint(&bar, bar.Width() / 2, bar.Height() / 2);
      std::atomic<bool> done{false};
      // The drag runs on its own thread because this one must keep pumping the host for the bar to
      // react. The flag is set even when the X connection fails, so the pump below need not run to
      // its limit.
      std::thread hand([&] {
        TXUser user(xvfb.Display());
        if (user.Ok()) user.Drag(from.x, from.y, from.x, from.y + move);
        done = true;
      });
      PumpUntil(*host, [&] { return done.load(); }, 30);
      hand.join();
      // The thread may finish before the host has handled the button's release, so pump on until
      // the bar has left its dragging state.
      PumpUntil(*host, [&] { return !bar.Dragging; }, 5);
      Settle(*host);
      PumpUntil(*host, [&] { return host->AllWindowsDrawn(); }, 5);
      const TRect area = PanesArea(*form);
      auto screen = std::make_shared<TBitmap>();
      ASSERT_TRUE(host->Screenshot(
          TRect{kLeft + area.left, kTop + area.top, kLeft + area.right, kTop + area.bottom}, *screen));
      results.push_back({doc->SplitPosition, bar.Top() == form->ResizerRect.top, !bar.LineShown,
                         form->PaneRects[0].bottom <= bar.Top(), area, screen});
    }
    CloseDocWindow(doc);
  }
  ASSERT_EQ(results.size(), 2u);
  // Positions are hundredths of a percent: the even split, 5000, plus a tenth of the panes is
  // 6000.
  EXPECT_EQ(results[0].Position, 6000);
  EXPECT_EQ(results[1].Position, 5300);  // 60 % - 7.1 % = 52.9 %, to the nearest half percent
  for (const TResult& r : results) {
    EXPECT_TRUE(r.BarFollows);
    EXPECT_TRUE(r.LineGone);
    EXPECT_TRUE(r.PanesFollow);
  }

  // The same document split at the same positions without a display.
  THeadlessDriver d;
  // The same work area as on the display, so that the window is laid out under the same
  // conditions.
  d.SetWorkArea(workArea);
  auto doc = SplitDocWindow();
  d.Pump();
  doc->ToggleSplitView();
  d.Pump();
  auto& form = *static_cast<TDocForm*>(doc->Form);
  for (const TResult& r : results) {
    SCOPED_TRACE(r.Position);
    // The position is set directly instead of dragged, so the controls and pages must be arranged
    // again and a repaint requested before the pump draws them.
    doc->SplitPosition = r.Position;
    form.ArrangeControls(form.ClientRect());
    doc->ArrangePages();
    doc->PanePaintPending = 1;
    doc->Form->TopLevelWindow()->Invalidate();
    d.Pump();
    ASSERT_EQ(PanesArea(form), r.Area);
    TBitmap* b = doc->Form->TopLevelWindow()->Buffer();
    TBitmap headless;
    headless.SetSize(r.Area.Width(), r.Area.Height());
    // The buffer starts at the window's own corner, so the area is used here without the screen
    // offset.
    headless.Canvas().CopyRect(TRect{0, 0, r.Area.Width(), r.Area.Height()}, b->Canvas(), r.Area);
    headless.SetPixelFormat(pf24bit);
    ASSERT_EQ(r.Screen->Width(), headless.Width());
    ASSERT_EQ(r.Screen->Height(), headless.Height());
    const double share = DifferentShare(*r.Screen, headless);
    const std::string name = ::testing::TempDir() + "/split-" + std::to_string(r.Position);
    if (share > 0.01) {
      r.Screen->Canvas().SaveToPngFile(name + "-screen.png");
      headless.Canvas().SaveToPngFile(name + "-headless.png");
    }
    EXPECT_LE(share, 0.01) << "pictures kept in " << ::testing::TempDir();
  }
  CloseDocWindow(doc);
  // The view flags are global, so the bar setting changed above is put back for later tests.
  ViewOptions.Flags = savedView;
}
