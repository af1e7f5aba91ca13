// Smooth bitmap resizing: a separable two-pass Mitchell-Netravali resampler on 24-bit pixels
// with an optional 3 x 3 sharpening pass.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"

struct TContributor {
  int32_t Pixel;
  float Weight;
};

float MitchellFilter(float x);
int32_t CeilF(float x);
int32_t FloorF(float x);
// Per destination index, the source indexes and weights that make it.
std::vector<std::vector<TContributor>> BuildContributors(int32_t sourceSize, int32_t destSize, float scale);
// A new bitmap of the given size: a copy when the size is the source's own, else resampled.
std::unique_ptr<TBitmap> ResizeBitmap(TBitmap& source, int32_t width, int32_t height, bool sharpen);
// Source is switched to 24 bits; Dest keeps its size and becomes 24 bits.
void ResampleBitmap(TBitmap& source, TBitmap& dest, bool sharpen);
// Sharpens dest from the 24-bit pixels in work (rows of dest's width, no padding).
void SharpenBitmap(const uint8_t* work, TBitmap& dest);
