#include "platform/ui/SystemMetrics.h"

namespace {
std::function<TSystemMetrics()>& Source() {
  static std::function<TSystemMetrics()> source;
  return source;
}
}  // namespace

TSystemMetrics SystemMetrics() { return Source() ? Source()() : TSystemMetrics{}; }

void SetSystemMetricsSource(std::function<TSystemMetrics()> source) { Source() = std::move(source); }
