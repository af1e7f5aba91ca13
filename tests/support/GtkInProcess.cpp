/*
 * Runs the program's windows inside the test process on a virtual X display and drives them with
 * injected input. Clicks and moves are given in a window's client coordinates, turned into screen
 * points and injected through the host. Injected input takes effect as messages are processed, so
 * tests pump afterwards with PumpUntil or Settle. A document shown here is registered as open and
 * has to be closed by CloseDocWindow, which undoes the steps.
 */
#include "tests/support/GtkInProcess.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "document/DocFormBase.h"
#include "document/Document.h"
#include "docwindow/DocForm.h"
#include "files/Dispatcher.h"
#include "foundation/MenuResources.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Window.h"

std::unique_ptr<TGtkHost> StartGtkHost(TXvfb& xvfb, std::string& why) {
  if (!xvfb.Start()) {
    why = "Xvfb cannot start here";
    return nullptr;
  }
  // Has to precede Create, which is given no display name.
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  std::unique_ptr<TGtkHost> host = TGtkHost::Create();
  if (!host) why = "no display connection";
  return host;
}

// The condition is tested before the clock, so one that already holds succeeds without any
// pumping. Each round flushes the host, handles waiting messages and sleeps two milliseconds.
bool PumpUntil(TGtkHost& host, const std::function<bool()>& cond, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    host.Flush();
    Application().ProcessMessages();
    usleep(2000);
  }
  return true;
}

void Settle(TGtkHost& host, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  PumpUntil(host, [&] { return std::chrono::steady_clock::now() > until; });
}

// The client point is first taken to the top-level window, whose own position is then added: a
// point at (5, 6) there, in a window at (100, 50), gives (105, 56).
TPoint ScreenPoint(TWindow* w, int x, int y) {
  TWindow* top = w->TopLevelWindow();
  const TPoint p = w->ClientToTopLevel({x, y});
  return {top->Left() + p.x, top->Top() + p.y};
}

void MoveTo(TGtkHost& host, TWindow* w, int x, int y) {
  const TPoint p = ScreenPoint(w, x, y);
  host.InjectMouseMove(p.x, p.y);
  host.Flush();
}

void ClickAt(TGtkHost& host, int screenX, int screenY) {
  host.InjectMouseMove(screenX, screenY);
  // The move is flushed before the button events, so that the press comes at the new place.
  host.Flush();
  host.InjectButton(1, true);
  host.InjectButton(1, false);
}

void ClickOn(TGtkHost& host, TWindow* w, int x, int y) {
  const TPoint p = ScreenPoint(w, x, y);
  ClickAt(host, p.x, p.y);
}

void PressKey(TGtkHost& host, uint16_t vk) {
  host.InjectKey(vk, true);
  host.InjectKey(vk, false);
}

std::unique_ptr<TDoc> ShowInDocWindow(std::unique_ptr<TDoc> doc, const TRect& bounds) {
  CreateSharedDrawingObjects();
  InstallDocWindow();
  // A document built with a plain window of its own gives it up for the document window.
  if (doc->Form) ReleaseDocForm(doc->Form, true);
  doc->Form = CreateDocForm(doc.get());
  TWindow* top = doc->Form->TopLevelWindow();
  top->SetBounds(bounds.left, bounds.top, bounds.Width(), bounds.Height());
  doc->Form->SetBounds(0, 0, bounds.Width(), bounds.Height());
  doc->Form->ArrangeControls(doc->Form->ClientRect());
  doc->SetZoom(100);
  // Pages are formatted once the form has its size and the zoom is set, and arranged after that.
  doc->FormatAllPages();
  doc->ArrangePages();
  top->Show();
  RegisterOpenDoc(doc.get());
  return doc;
}

// The document leaves the open list and its window is hidden before the form is released. Form is
// cleared so that the document does not keep a pointer to the released form when it is destroyed.
void CloseDocWindow(std::unique_ptr<TDoc>& doc) {
  UnregisterOpenDoc(doc.get());
  doc->Form->TopLevelWindow()->Hide();
  ReleaseDocForm(doc->Form, true);
  doc->Form = nullptr;
  doc.reset();
}

// Loops over the size of a, so b should be at least as large.
double DifferentShare(TBitmap& a, TBitmap& b) {
  int64_t diff = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      TColor p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      // The shifts 0, 8 and 16 pick the channels; the break counts a pixel once however many of
      // them differ.
      for (int s = 0; s < 24; s += 8)
        if (std::abs(static_cast<int>((p >> s) & 0xFF) - static_cast<int>((q >> s) & 0xFF)) > 24) {
          ++diff;
          break;
        }
    }
  // The lower bound of 1 makes an empty bitmap give 0 instead of dividing by zero.
  return static_cast<double>(diff) / std::max<int64_t>(1, int64_t(a.Width()) * a.Height());
}
