// The large picture the picture benchmarks encode and decode: smooth and noisy parts, as
// photographs and screenshots mix them.
#pragma once

#include <cstdint>

#include "platform/gfx/Bitmap.h"

inline void PaintBenchPicture(TBitmap& picture) {
  uint32_t seed = 1;
  for (int32_t y = 0; y < picture.Height(); ++y) {
    uint8_t* row = picture.ScanLine(y);
    for (int32_t x = 0; x < picture.Width(); ++x) {
      seed = seed * 1103515245 + 12345;
      uint8_t noise = (x / 200 + y / 200) % 2 ? uint8_t(seed >> 24) : 0;
      row[x * 3] = uint8_t(x / 12 + noise);
      row[x * 3 + 1] = uint8_t(y / 8);
      row[x * 3 + 2] = uint8_t((x + y) / 20);
    }
  }
}
