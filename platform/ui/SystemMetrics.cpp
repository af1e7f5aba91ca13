/*
 * Keeps two separate records of state: the source that SystemMetrics asks on each call, and the
 * stored metrics that InterfaceMetrics and the helpers after it read. Nothing here copies one into
 * the other, so a new source reaches the helpers only through SetInterfaceMetrics.
 */
#include "platform/ui/SystemMetrics.h"

#include <algorithm>

#include "platform/rtl/MathUtil.h"

namespace {
std::function<TSystemMetrics()>& Source() {
  static std::function<TSystemMetrics()> source;
  return source;
}

TSystemMetrics& Current() {
  static TSystemMetrics metrics;
  return metrics;
}

// The pixel size of the built-in interface font and the height interface sizes are given for.
constexpr int32_t kStandardFontPixels = 12;
constexpr int32_t kStandardGuiFontHeight = 13;
}  // namespace

TSystemMetrics SystemMetrics() { return Source() ? Source()() : TSystemMetrics{}; }

void SetSystemMetricsSource(std::function<TSystemMetrics()> source) { Source() = std::move(source); }

const TSystemMetrics& InterfaceMetrics() { return Current(); }

void SetInterfaceMetrics(const TSystemMetrics& m) { Current() = m; }

int32_t ScreenPixelsPerInch() {
  const int32_t r = Current().PixelsPerInch;
  return r > 0 ? r : 96;
}

TRect PrimaryScreenRect() {
  const TSystemMetrics& m = Current();
  // An empty monitor list falls back to the default record, 1920 by 1080.
  return m.Monitors.empty() ? TMonitorMetrics{}.Bounds : m.Monitors.front().Bounds;
}

int32_t GuiFontHeight() {
  // A font height of zero or less counts as 1. A 24-pixel font gives 24 * 13 / 12 = 26.
  const int32_t pixels = std::max(1, Current().InterfaceFont.Pixels);
  return pixels == kStandardFontPixels ? kStandardGuiFontHeight
                                       : MulDiv(pixels, kStandardGuiFontHeight, kStandardFontPixels);
}
