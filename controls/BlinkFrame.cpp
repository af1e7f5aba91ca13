#include "controls/BlinkFrame.h"

#include <algorithm>

#include "platform/gfx/Canvas.h"
#include "platform/ui/SystemMetrics.h"

uint8_t& BlinkFlags() {
  static uint8_t flags = 0;
  return flags;
}

int32_t BlinkFrameWidth() {
  // The window frame of our theme is a single pixel, which would hardly be seen at a glance: the
  // frame is at least two.
  const TSystemMetrics& m = InterfaceMetrics();
  return std::max(2, m.FrameWidth) * std::max(1, m.ScaleFactor);
}

void PaintBlinkFrame(TCanvas& canvas, const TRect& rect, uint8_t flag) {
  if (!(BlinkFlags() & flag)) return;
  constexpr TColor kRed = 0x0000FF;
  TRect r = rect;
  for (int32_t i = 0; i < BlinkFrameWidth() && r.Width() > 0 && r.Height() > 0; ++i) {
    canvas.FillRectColor({r.left, r.top, r.right, r.top + 1}, kRed);
    canvas.FillRectColor({r.left, r.bottom - 1, r.right, r.bottom}, kRed);
    canvas.FillRectColor({r.left, r.top, r.left + 1, r.bottom}, kRed);
    canvas.FillRectColor({r.right - 1, r.top, r.right, r.bottom}, kRed);
    r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
}
