// Scrolling the generated document of about 400 pages in a 1024 x 768 headless document window
// at 100 %: the time from the input reaching the window to the last pixel in its buffer, for
// wheel notches from the top to the bottom, Shift+wheel pages and 200 seeded random thumb jumps,
// and apart, the thumb dragged into the last tenth of a fresh copy whose pages are still being
// laid out (the first 40 pages). Then the same document in a window of the GTK host on a private
// X server: wheel notches and Shift+wheel pages sent through the server, each timed from the
// injected event to the window's new frame handled by the server. Prints the median and 99th
// percentile in milliseconds beside the 16 ms goal; never fails.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "bench/NoLeakChecks.h"
#include "controls/ScrollBarEx.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "docwindow/DocForm.h"
#include "files/Dispatcher.h"
#include "foundation/FormBase.h"
#include "foundation/MenuResources.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/LongDocument.h"
#include "tests/support/Xvfb.h"

namespace {

using TClock = std::chrono::steady_clock;

struct TFigures {
  std::vector<double> Ms;
  void Print(const char* name) {
    if (Ms.empty()) return;
    std::sort(Ms.begin(), Ms.end());
    const double median = Ms[Ms.size() / 2];
    const double p99 = Ms[std::min(Ms.size() - 1, Ms.size() * 99 / 100)];
    std::printf("%-44s %6zu frames  median %7.2f ms  p99 %7.2f ms  (goal: p99 16 ms)\n", name, Ms.size(), median, p99);
  }
};

// The time of one input: its message handled and every pixel it changed painted.
template <typename Input>
double Frame(THeadlessDriver& driver, Input input) {
  const auto start = TClock::now();
  input();
  driver.Pump();
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Runs the host's events and our messages until the condition holds or seconds pass.
bool PumpFor(TGtkHost& host, const std::function<bool()>& cond, int seconds = 10) {
  const auto end = TClock::now() + std::chrono::seconds(seconds);
  while (!cond()) {
    if (TClock::now() > end) return false;
    host.Flush();
    Application().ProcessMessages();
    usleep(50);
  }
  return true;
}

// One wheel notch towards the user through the X server: milliseconds from the injected press to
// the window's new frame handled by the server; -1 when the view did not move or no frame came.
double NotchThroughDisplay(TGtkHost& host, TDoc& doc, TWindow* top) {
  const int32_t before = doc.ScrollY;
  bool onScreen = false;
  TClock::time_point shown;
  const auto start = TClock::now();
  host.InjectButton(5, true);
  host.InjectButton(5, false);
  // The notch is handled and the window painted by the pass that sees it; its pixels are on the
  // display once the next draw of the window has gone through.
  if (!PumpFor(host, [&] { return doc.ScrollY != before; })) return -1;
  Application().ProcessMessages();
  host.WhenOnScreen(top, [&] {
    shown = TClock::now();
    onScreen = true;
  });
  if (!PumpFor(host, [&] { return onScreen; })) return -1;
  return std::chrono::duration<double, std::milli>(shown - start).count();
}

// The long document on a private X server: wheel notches and Shift+wheel pages from the top.
void DisplayFigures(int notches) {
  TXvfb xvfb;
  if (!xvfb.Start()) {
    std::printf("no X server: the wheel on the display is not measured\n");
    return;
  }
  TNoLeakChecks noLeakChecks;
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  std::unique_ptr<TGtkHost> host = TGtkHost::Create();
  if (!host) {
    std::printf("no display connection: the wheel on the display is not measured\n");
    return;
  }
  {
    auto doc = BuildLongDocument(400);
    TWindow* frame = ShowInWindow(*doc, 1024, 768);
    // The pointer over the text: the wheel goes to the window under it.
    host->InjectMouseMove(512, 384);
    if (!PumpFor(
            *host, [&] { return host->AllWindowsDrawn(); }, 30)) {
      std::printf("the window never showed on the display\n");
    } else {
      TFigures wheel, pages;
      doc->ScrollToY(0);
      PumpFor(*host, [&] { return host->AllWindowsDrawn(); });
      for (int i = 0; i < notches; ++i)
        if (const double ms = NotchThroughDisplay(*host, *doc, frame); ms >= 0) wheel.Ms.push_back(ms);
      wheel.Print("display: wheel notches from the top");
      doc->ScrollToY(0);
      PumpFor(*host, [&] { return host->AllWindowsDrawn(); });
      host->InjectKey(VK_SHIFT, true);
      for (int i = 0; i < notches / 3; ++i)
        if (const double ms = NotchThroughDisplay(*host, *doc, frame); ms >= 0) pages.Ms.push_back(ms);
      host->InjectKey(VK_SHIFT, false);
      pages.Print("display: Shift+wheel pages from the top");
      if (wheel.Ms.empty()) std::printf("no wheel notch reached the window\n");
    }
    UnregisterOpenDoc(doc.get());
    frame->Hide();
    host->Flush();
  }
  host.reset();
}

}  // namespace

int main() {
  // Each figure as soon as it is known.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  THeadlessDriver driver;
  CreateSharedDrawingObjects();
  InstallDocWindow();
  // ZEX_BENCH_RULERS=1 shows both rulers, which refresh on every caret move and scroll.
  if (std::getenv("ZEX_BENCH_RULERS")) ViewSwitches()[0] = ViewSwitches()[1] = 1;
  auto doc = BuildLongDocument(400);
  ShowInWindow(*doc, 1024, 768);
  driver.Pump();
  TDocForm& form = *DocFormOf(doc.get());
  std::printf("%d pages, extent %d pixels\n", doc->Pages->Count, doc->ExtentY);
  const int x = form.TextRect.Width() / 2, y = form.TextRect.Height() / 2;
  const int32_t bottom = doc->ExtentY - form.ClientHeight();

  TFigures wheel, pages, jumps, lastTenth;
  doc->ScrollToY(0);
  driver.Pump();
  while (doc->ScrollY < bottom && wheel.Ms.size() < 100000)
    wheel.Ms.push_back(Frame(driver, [&] { driver.Wheel(&form, x, y, -1); }));
  wheel.Print("wheel notches, top to bottom");
  doc->ScrollToY(0);
  driver.Pump();
  Application().SetKeyDown(VK_SHIFT, true);
  while (doc->ScrollY < bottom && pages.Ms.size() < 100000)
    pages.Ms.push_back(Frame(driver, [&] { driver.Wheel(&form, x, y, -1); }));
  Application().SetKeyDown(VK_SHIFT, false);
  pages.Print("Shift+wheel pages, top to bottom");
  std::mt19937 rng(83);
  std::uniform_int_distribution<int32_t> position(0, bottom);
  for (int i = 0; i < 200; ++i) jumps.Ms.push_back(Frame(driver, [&] { form.VertBar->SetPosition(position(rng)); }));
  jumps.Print("200 random thumb jumps");
  UnregisterOpenDoc(doc.get());
  doc.reset();

  // A fresh copy laid out only as far as the window shows: the jump lays out more pages first.
  auto fresh = BuildLongDocument(400);
  fresh->Form = CreateDocForm(fresh.get());
  TWindow* frame = fresh->Form->Parent();
  frame->SetBounds(0, 0, 1024, 768);
  fresh->Form->SetBounds(0, 0, 1024, 768);
  fresh->Form->ArrangeControls(fresh->Form->ClientRect());
  fresh->SetZoom(100);
  fresh->Paginate(0, 40);
  fresh->ArrangePages();
  frame->Show();
  RegisterOpenDoc(fresh.get());
  driver.Pump();
  TDocForm& f2 = *DocFormOf(fresh.get());
  std::printf("fresh copy: %d pages laid out, complete %d\n", fresh->Pages->Count, fresh->FormattingComplete);
  for (int i = 0; i < 10 && !fresh->FormattingComplete; ++i) {
    TScrollBarEx& bar = *f2.VertBar;
    const int32_t target = bar.Max - bar.PageSize + 1;
    lastTenth.Ms.push_back(Frame(driver, [&] { bar.SetPosition(target); }));
  }
  std::printf("after the jumps: %d pages laid out\n", fresh->Pages->Count);

  lastTenth.Print("thumb into the last tenth, fresh copy");
  UnregisterOpenDoc(fresh.get());
  fresh.reset();

  // ZEX_BENCH_NOTCHES sets the number of notches sent through the X server (300 by default).
  const char* notches = std::getenv("ZEX_BENCH_NOTCHES");
  DisplayFigures(notches ? std::max(3, std::atoi(notches)) : 300);
  return 0;
}
