// Interface metrics changed for one test and put back when it ends.
#pragma once

#include "platform/ui/SystemMetrics.h"

class TScopedMetrics {
 public:
  TScopedMetrics() : saved_(InterfaceMetrics()) {}
  ~TScopedMetrics() { SetInterfaceMetrics(saved_); }
  TScopedMetrics(const TScopedMetrics&) = delete;
  TScopedMetrics& operator=(const TScopedMetrics&) = delete;

  // Changes the metrics in force (a copy of the current ones is edited).
  template <typename F>
  void Change(F&& edit) {
    TSystemMetrics m = InterfaceMetrics();
    edit(m);
    SetInterfaceMetrics(m);
  }
  void SetResolution(int32_t ppi) {
    Change([ppi](TSystemMetrics& m) { m.PixelsPerInch = ppi; });
  }
  void SetScreen(int32_t width, int32_t height) {
    Change([=](TSystemMetrics& m) { m.Monitors = {TMonitorMetrics{{0, 0, width, height}, {0, 0, width, height}, true}}; });
  }

 private:
  TSystemMetrics saved_;
};
