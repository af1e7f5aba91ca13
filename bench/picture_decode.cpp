// Decoding of large pictures: a 3000 x 2000 colour PNG, the same picture as a palette PNG and as
// a GIF, each written by our own encoders first. Prints the median decode time; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/BenchPicture.h"
#include "foundation/GifImage.h"
#include "foundation/PngImage.h"
#include "platform/rtl/Streams.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

constexpr int kRounds = 9;

double MedianMs(const std::function<void()>& decode) {
  decode();  // the first round warms the allocator
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    auto t0 = Clock::now();
    decode();
    times.push_back(Seconds(t0) * 1000);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void Report(const char* what, TMemoryStream& file, double ms) {
  std::printf("%-22s %6.2f MB file, median decode %7.2f ms (%.1f Mpixel/s)\n", what, file.GetSize() / 1e6, ms,
              6.0 / (ms / 1000));
}

}  // namespace

int main() {
  TPNGImage picture(3000, 2000, pf24bit);
  PaintBenchPicture(picture);
  TMemoryStream colourPng;
  picture.SaveToStream(colourPng);

  // The same picture with 64 colours, as an 8-bit palette bitmap.
  TPNGImage indexed(3000, 2000, pf8bit);
  for (int32_t y = 0; y < indexed.Height(); ++y) {
    const uint8_t* src = picture.ScanLine(y);
    uint8_t* row = indexed.ScanLine(y);
    for (int32_t x = 0; x < indexed.Width(); ++x)
      row[x] = uint8_t((src[x * 3] >> 6) | ((src[x * 3 + 1] >> 6) << 2) | ((src[x * 3 + 2] >> 6) << 4));
  }
  TMemoryStream palettePng;
  indexed.SaveToStream(palettePng);

  TGIFImage gif;
  gif.Assign(indexed);
  TMemoryStream gifFile;
  gif.SaveToStream(gifFile);

  auto decodePng = [](TMemoryStream& file) {
    return [&file] {
      TPNGImage back;
      back.LoadFromBytes(file.Memory(), static_cast<size_t>(file.GetSize()));
    };
  };
  Report("PNG 3000x2000 24-bit", colourPng, MedianMs(decodePng(colourPng)));
  Report("PNG 3000x2000 8-bit", palettePng, MedianMs(decodePng(palettePng)));
  Report("GIF 3000x2000 8-bit", gifFile, MedianMs([&] {
           TGIFImage back;
           back.LoadFromBytes(gifFile.Memory(), static_cast<size_t>(gifFile.GetSize()));
         }));
  return 0;
}
