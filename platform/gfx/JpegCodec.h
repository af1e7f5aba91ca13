// JPEG decoding and encoding through libjpeg, kept behind plain buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/GfxTypes.h"

struct TJpegDecoded {
  int32_t Width = 0;
  int32_t Height = 0;
  // Quantized output: one palette index per pixel; else R, G, B per pixel. Rows top-down, packed.
  bool Indexed = false;
  std::vector<uint8_t> Pixels;
  std::vector<TColor> Palette;
  bool Progressive = false;
};

// The largest JPEG decoded: 2^26 pixels.
constexpr int64_t kMaxJpegPixels = int64_t(1) << 26;

// Decodes baseline and progressive JPEG. With quantize, reduces to at most `colors` (2..256)
// colours with a palette. False on damaged or oversized data (more pixels than kMaxJpegPixels or
// a side longer than a bitmap's).
bool DecodeJpeg(const uint8_t* data, size_t size, bool quantize, int colors, TJpegDecoded& out);
// Reads the size without decoding. False when the header is damaged or the picture oversized.
bool ReadJpegSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);
// Encodes R, G, B rows (packed, top-down) at the given quality (1..100).
bool EncodeJpeg(const uint8_t* rgb, int32_t width, int32_t height, int quality, std::vector<uint8_t>& out);
