// Scrolling a document window on a private X server with input sent through the server: wheel
// notches, Shift+wheel and Ctrl+wheel over the text, and a drag of the vertical thumb to the
// middle of its bar with the scroll tip beside it. Each picture of the window on the display is
// compared with the headless rendering of the same document at the same size, zoom and scroll
// position.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ScrollBarEx.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "docwindow/DocForm.h"
#include "docwindow/Scrolling.h"
#include "files/Dispatcher.h"
#include "foundation/MenuResources.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/LongDocument.h"
#include "tests/support/Xvfb.h"

namespace {

constexpr int kLeft = 40, kTop = 30, kWidth = 640, kHeight = 480;

std::unique_ptr<TDoc> LongDocWindow() {
  return ShowInDocWindow(BuildLongDocument(20), TRect{kLeft, kTop, kLeft + kWidth, kTop + kHeight});
}

// A picture of the document area on the display and where the view was.
struct TShot {
  std::string Name;
  int32_t ScrollY = 0;
  std::unique_ptr<TBitmap> Screen;
};

}  // namespace

TEST(ScrollGtk, WheelShiftWheelCtrlWheelAndThumbDragMatchTheHeadlessView) {
  TXvfb xvfb;
  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  std::vector<TShot> shots;
  TRect workArea, textArea;
  std::vector<int> zooms;
  WideString tipText;
  {
    __lsan::ScopedDisabler noLeakChecks;
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    std::unique_ptr<TGtkHost> host = TGtkHost::Create();
    if (!host) {
      if (DisplayRequired()) FAIL() << "no display connection";
      GTEST_SKIP() << "no display connection";
    }
    workArea = host->WorkArea();
    TCommandLinks saved = CommandLinks();
    CommandLinks().ExecuteWithParam = [](TCommandId id, void* p) {
      if (id == kZoomAtCommand) static_cast<TZoomAtParams*>(p)->Doc->Zoom2 = -1;  // a mark that it came
    };
    auto doc = LongDocWindow();
    TDocForm& form = *DocFormOf(doc.get());
    textArea = form.TextRect;
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";
    auto shoot = [&](const std::string& name) {
      ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); }));
      TShot s{name, doc->ScrollY, std::make_unique<TBitmap>()};
      ASSERT_TRUE(host->Screenshot(
          TRect{kLeft + textArea.left, kTop + textArea.top, kLeft + textArea.right, kTop + textArea.bottom},
          *s.Screen));
      shots.push_back(std::move(s));
    };
    const int cx = kLeft + textArea.Width() / 2, cy = kTop + textArea.Height() / 2;
    host->InjectMouseMove(cx, cy);
    host->Flush();
    // Three notches towards the user: 3 lines of 16 pixels each.
    for (int i = 0; i < 3; ++i) {
      host->InjectButton(5, true);
      host->InjectButton(5, false);
    }
    ASSERT_TRUE(PumpUntil(*host, [&] { return doc->ScrollY == 144; })) << doc->ScrollY;
    shoot("wheel");
    // Shift+wheel: a page a notch.
    const int32_t before = doc->ScrollY, page = form.ScrollBars[sbVertical].PageSize;
    host->InjectKey(VK_SHIFT, true);
    host->InjectButton(5, true);
    host->InjectButton(5, false);
    host->InjectKey(VK_SHIFT, false);
    ASSERT_TRUE(PumpUntil(*host, [&] { return doc->ScrollY == before + page; })) << doc->ScrollY;
    shoot("shift-wheel");
    // Ctrl+wheel away from the user asks for a zoom step around the pointer; the view stays.
    host->InjectKey(VK_CONTROL, true);
    host->InjectButton(4, true);
    host->InjectButton(4, false);
    host->InjectKey(VK_CONTROL, false);
    ASSERT_TRUE(PumpUntil(*host, [&] { return doc->Zoom2 == -1; })) << "no zoom step was asked for";
    doc->Zoom2 = 100;
    shoot("ctrl-wheel");
    // The thumb dragged to the middle of the bar: the tip names the page while it moves.
    TScrollBarEx& bar = *form.VertBar;
    const TRect thumb = bar.PartRect(TScrollBarEx::sbThumb), track = bar.PartRect(TScrollBarEx::sbTrack);
    const int bx = kLeft + bar.Left() + (thumb.left + thumb.right) / 2;
    host->InjectMouseMove(bx, kTop + bar.Top() + (thumb.top + thumb.bottom) / 2);
    host->Flush();
    host->InjectButton(1, true);
    const int middle = kTop + bar.Top() + (track.top + track.bottom) / 2;
    for (int step = 1; step <= 8; ++step) {
      host->InjectMouseMove(bx, kTop + bar.Top() + (thumb.top + thumb.bottom) / 2 +
                                    (middle - kTop - bar.Top() - (thumb.top + thumb.bottom) / 2) * step / 8);
      host->Flush();
      // A moment for each move to arrive, as a hand would take.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
      PumpUntil(*host, [&] { return std::chrono::steady_clock::now() > until; });
    }
    ASSERT_TRUE(PumpUntil(*host, [&] {
      return form.ScrollTipWindow && form.ScrollTipWindow->Visible() && host->AllWindowsDrawn();
    })) << "no scroll tip during the drag";
    tipText = form.ScrollTipText;
    // The tip on the screen, beside the bar, kept for a look.
    {
      TBitmap tip;
      const TRect r = form.ScrollTipWindow->BoundsRect();
      ASSERT_TRUE(host->Screenshot(TRect{r.left - 40, r.top - 10, kLeft + kWidth, r.bottom + 10}, tip));
      tip.Canvas().SaveToPngFile(::testing::TempDir() + "/scroll-tip.png");
    }
    host->InjectButton(1, false);
    ASSERT_TRUE(PumpUntil(*host, [&] { return form.ScrollTipWindow == nullptr; })) << "the tip stayed";
    EXPECT_GT(doc->ScrollY, doc->ExtentY / 4);
    shoot("thumb");
    CommandLinks() = saved;
    CloseDocWindow(doc);
    host->Flush();
  }
  EXPECT_EQ(tipText.substr(0, 5), u"Page ") << std::string(tipText.begin(), tipText.end());

  THeadlessDriver d;
  d.SetWorkArea(workArea);
  auto doc = LongDocWindow();
  d.Pump();
  for (TShot& s : shots) {
    SCOPED_TRACE(s.Name);
    doc->ScrollToY(s.ScrollY);
    doc->Form->TopLevelWindow()->Invalidate();
    d.Pump();
    TBitmap* b = doc->Form->TopLevelWindow()->Buffer();
    TBitmap headless;
    headless.SetSize(textArea.Width(), textArea.Height());
    headless.Canvas().CopyRect(TRect{0, 0, textArea.Width(), textArea.Height()}, b->Canvas(), textArea);
    headless.SetPixelFormat(pf24bit);
    ASSERT_EQ(s.Screen->Width(), headless.Width());
    ASSERT_EQ(s.Screen->Height(), headless.Height());
    const double share = DifferentShare(*s.Screen, headless);
    if (share > 0.01) {
      s.Screen->Canvas().SaveToPngFile(::testing::TempDir() + "/" + s.Name + "-screen.png");
      headless.Canvas().SaveToPngFile(::testing::TempDir() + "/" + s.Name + "-headless.png");
    }
    EXPECT_LE(share, 0.01) << "pictures kept in " << ::testing::TempDir();
  }
  CloseDocWindow(doc);
}
