// Figures per key for the keystroke benchmarks: wall and thread CPU time, with the pages built,
// lines drawn and pixels filled while the key was handled.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "layout/Lines.h"
#include "platform/gfx/Canvas.h"

class TKeyFigures {
 public:
  // Measures one key: call Start before it and Stop after it.
  void Start() {
    wall0_ = std::chrono::steady_clock::now();
    cpu0_ = ThreadCpuMicros();
    pages0_ = LayoutCounts().PagesBuilt;
    lines0_ = LayoutCounts().LinesDrawn;
    pixels0_ = PaintCounts().PixelsFilled;
  }
  void Stop() {
    wall_.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall0_).count());
    cpu_.push_back(ThreadCpuMicros() - cpu0_);
    pages_ += LayoutCounts().PagesBuilt - pages0_;
    lines_ += LayoutCounts().LinesDrawn - lines0_;
    pixels_ += PaintCounts().PixelsFilled - pixels0_;
  }
  size_t Count() const { return wall_.size(); }
  // One line: median and an upper percentile of wall and CPU time (microseconds), and the work per
  // key.
  void Print(const char* name, int upper = 99) {
    if (wall_.empty()) return;
    const double n = double(wall_.size());
    std::printf("%-34s wall %7.0f / %7.0f us  cpu %7.0f / %7.0f us  per key: %5.1f pages %6.1f lines %8.0f px\n",
                name, Percentile(wall_, 50), Percentile(wall_, upper), Percentile(cpu_, 50), Percentile(cpu_, upper),
                double(pages_) / n, double(lines_) / n, double(pixels_) / n);
  }
  void Clear() { *this = TKeyFigures(); }
  static void PrintHeader(int upper = 99) { std::printf("(median / %dth percentile)\n", upper); }
  static double Percentile(std::vector<double> v, int p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * size_t(p) / 100)];
  }

 private:
  static double ThreadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
  }
  std::chrono::steady_clock::time_point wall0_;
  double cpu0_ = 0;
  int64_t pages0_ = 0, lines0_ = 0, pixels0_ = 0;
  std::vector<double> wall_, cpu_;
  int64_t pages_ = 0, lines_ = 0, pixels_ = 0;
};
