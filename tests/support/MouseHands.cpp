/*
 * Builds gestures out of four primitive actions and carries those out on either of two hosts.
 * Click, Copy and Drag call the virtual Move, Button, Key and Settle, so both hands go through the
 * same sequence. The display hand injects input and flushes it at once; the headless hand calls
 * the driver and keeps the last point, because Button is given none.
 */
#include "tests/support/MouseHands.h"

#include <cstdlib>

#include "platform/host/gtk/GtkHost.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/GtkInProcess.h"

void THand::Click(TPoint p) {
  Move(p);
  Settle(30);
  Button(true);
  Button(false);
  Settle(30);
}

void THand::Copy() {
  Key(VK_CONTROL, true);
  Key('C', true);
  Key('C', false);
  Key(VK_CONTROL, false);
  Settle(300);
}

void THand::Drag(TPoint from, TPoint to, int steps) {
  Move(from);
  Settle(30);
  Button(true);
  Settle(30);
  for (int i = 1; i <= steps; ++i) {
    // Each point is worked out from the start, so the last one is exactly to: x from 0 to 60 in 6
    // steps passes 10, 20, 30, 40, 50, 60.
    Move(TPoint{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    Settle(30);
  }
  Button(false);
  Settle(100);
}

void TDisplayHand::Move(TPoint p) { MoveTo(host_, &form_, p.x, p.y); }

void TDisplayHand::Button(bool down) {
  host_.InjectButton(1, down);
  host_.Flush();
}

void TDisplayHand::Key(uint16_t vk, bool down) {
  host_.InjectKey(vk, down);
  host_.Flush();
}

void TDisplayHand::Settle(int ms) { ::Settle(host_, ms); }

std::string TDisplayHand::Clipboard() {
  std::string text;
  host_.RequestClipboard("UTF8_STRING", text);
  return text;
}

void THeadlessHand::Move(TPoint p) {
  at_ = p;
  driver_.MouseMove(&form_, p.x, p.y);
}

void THeadlessHand::Button(bool down) {
  if (!down) {
    driver_.MouseUp(&form_, at_.x, at_.y);
    return;
  }
  const uint64_t now = THeadlessDriver::Tick();
  // Presses on one spot at ticks 0, 300 and 500 give single, double, single: the second clears
  // pressed_, so the third has nothing to pair with.
  const bool dbl =
      pressed_ && now - lastPress_ <= 400 && std::abs(at_.x - lastAt_.x) <= 5 && std::abs(at_.y - lastAt_.y) <= 5;
  pressed_ = !dbl;
  lastPress_ = now;
  lastAt_ = at_;
  driver_.MouseDown(&form_, at_.x, at_.y, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
}

void THeadlessHand::Key(uint16_t vk, bool down) {
  if (down)
    driver_.KeyDown(vk);
  else
    driver_.KeyUp(vk);
}

void THeadlessHand::Settle(int ms) { driver_.AdvanceClock(static_cast<uint64_t>(ms), 10); }

std::string THeadlessHand::Clipboard() { return WideToUtf8(ClipboardGetText()); }
