// The GTK host in the test's own process, on the private X server of tests/support/Xvfb, with
// input injected through the host: waits that keep the host's events flowing, and clicks and
// keys aimed at a window of ours.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/GfxTypes.h"
#include "platform/host/gtk/GtkHost.h"
#include "tests/support/Xvfb.h"

// Starts the X server, points DISPLAY at it and connects a host; null, with the reason in `why`,
// when either cannot be had. The caller holds an __lsan::ScopedDisabler first: the display
// libraries keep caches for the life of the process.
std::unique_ptr<TGtkHost> StartGtkHost(TXvfb& xvfb, std::string& why);

// A display test's verdict when there is no display: a failure on the CI machine, else a skip.
#define ZEX_NO_DISPLAY(why)                 \
  do {                                      \
    if (DisplayRequired()) FAIL() << (why); \
    GTEST_SKIP() << (why);                  \
  } while (0)

// Runs the host's events and our message queue until the condition holds; false when it never
// did within the time.
bool PumpUntil(TGtkHost& host, const std::function<bool()>& cond, int seconds = 20);
// Runs them for a while (time for the display to catch up).
void Settle(TGtkHost& host, int ms = 400);

// A point of a window's client area on the screen.
TPoint ScreenPoint(TWindow* w, int x, int y);
void MoveTo(TGtkHost& host, TWindow* w, int x, int y);
void ClickAt(TGtkHost& host, int screenX, int screenY);
void ClickOn(TGtkHost& host, TWindow* w, int x, int y);
void PressKey(TGtkHost& host, uint16_t vk);

class TBitmap;
class TDoc;
// The document in a document window at this place and size on the screen, at 100 % with every
// page laid out, shown and registered as an open document.
std::unique_ptr<TDoc> ShowInDocWindow(std::unique_ptr<TDoc> doc, const TRect& bounds);
// Hides the window and frees it and the document.
void CloseDocWindow(std::unique_ptr<TDoc>& doc);
// The share of pixels whose colour differs noticeably between two pictures of one size
// (antialiasing differs a little between the display and the headless rendering).
double DifferentShare(TBitmap& a, TBitmap& b);
