#include "tests/support/GtkInProcess.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/ui/Window.h"

std::unique_ptr<TGtkHost> StartGtkHost(TXvfb& xvfb, std::string& why) {
  if (!xvfb.Start()) {
    why = "Xvfb cannot start here";
    return nullptr;
  }
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  std::unique_ptr<TGtkHost> host = TGtkHost::Create();
  if (!host) why = "no display connection";
  return host;
}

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
