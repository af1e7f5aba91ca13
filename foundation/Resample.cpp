/*
 * Resizes bitmaps with a Mitchell filter in two passes, first across the columns into a work
 * buffer, then down the rows into the destination, with optional sharpening. BuildContributors
 * lists, for each destination position, the source pixels and weights that ResampleBitmap sums up.
 * The work buffer is shared by all calls, so two of them must not run at once.
 */
#include "foundation/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The work buffer survives between calls so that repeated resizing does not reallocate.
std::vector<uint8_t> gWork;

// The filter has negative weights, so sums can leave 0..255 and must be limited before the cast.
uint8_t ClampRound(float v) {
  if (v > 255) return 255;
  if (v < 0) return 0;
  return static_cast<uint8_t>(std::lround(v));
}

// Lines up the first and last pixels of both sizes: 5 to 9 pixels gives 8 / 4 = 2, so pixel 8
// falls on source pixel 4. A single source pixel would divide by zero.
float ScaleFor(int32_t source, int32_t dest) {
  if (source == 1) return float(dest) / float(source);
  return float(std::max(dest - 1, 1)) / float(source - 1);
}

}  // namespace

float MitchellFilter(float x) {
  float t = std::fabs(x);
  if (t < 1.0f) return (7.0f * t * t * t - 12.0f * t * t + 6.0f - 2.0f / 3.0f) / 6.0f;
  if (t < 2.0f) return (-7.0f / 3.0f * t * t * t + 12.0f * t * t - 20.0f * t + 32.0f / 3.0f) / 6.0f;
  return 0.0f;
}

int32_t CeilF(float x) { return static_cast<int32_t>(std::ceil(x)); }
int32_t FloorF(float x) { return static_cast<int32_t>(std::floor(x)); }

std::vector<std::vector<TContributor>> BuildContributors(int32_t sourceSize, int32_t destSize, float scale) {
  std::vector<std::vector<TContributor>> list(static_cast<size_t>(destSize));
  for (int32_t i = 0; i < destSize; ++i) {
    float center = float(i) / scale;
    std::vector<TContributor>& c = list[size_t(i)];
    int32_t from, to;
    float fscale = 1.0f;
    if (scale >= 1.0f) {
      from = FloorF(center - 2.0f);
      to = CeilF(center + 2.0f);
    } else {
      // When shrinking, the filter is stretched over more source pixels and its weights reduced to
      // match: at scale 0.5 it reaches 4 pixels each way and weights are halved.
      float width = 2.0f / scale;
      fscale = 1.0f / scale;
      from = FloorF(center - width);
      to = CeilF(center + width);
    }
    c.reserve(size_t(to - from + 1));
    for (int32_t j = from; j <= to; ++j) {
      float weight =
          scale >= 1.0f ? MitchellFilter(center - float(j)) : MitchellFilter((center - float(j)) / fscale) / fscale;
      // At scale 2, destination pixel 4 is centred on source pixel 2; pixels 0 and 4 weigh
      // nothing, leaving 1, 2 and 3 with about 0.056, 0.889 and 0.056.
      if (weight == 0.0f) continue;
      // Indexes below 0 mirror, indexes past the end repeat the last pixel.
      int32_t pixel = std::min(std::abs(j), sourceSize - 1);
      c.push_back({pixel, weight});
    }
  }
  return list;
}

// Reads from `work`, since sharpening in place would feed changed neighbours into later pixels.
// The kernel adds up to 16, so flat areas keep their value; a centre of 100 among 90s becomes 1720
// / 16 = 107.
void SharpenBitmap(const uint8_t* work, TBitmap& dest) {
  static const int kKernel[3][3] = {{-1, -2, -1}, {-2, 28, -2}, {-1, -2, -1}};
  const int32_t w = dest.Width(), h = dest.Height();
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = dest.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        int centre = work[(size_t(y) * w + x) * 3 + c];
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int32_t yy = y + dy, xx = x + dx;
            // Neighbours outside the picture count as the centre value.
            int v = (yy < 0 || yy >= h || xx < 0 || xx >= w) ? centre : work[(size_t(yy) * w + xx) * 3 + c];
            sum += v * kKernel[dy + 1][dx + 1];
          }
        out[x * 3 + c] = static_cast<uint8_t>(std::clamp(sum / 16, 0, 255));
      }
    }
  }
}

// The caller sets the size of `dest` beforehand; `source` is itself converted to 24 bits.
void ResampleBitmap(TBitmap& source, TBitmap& dest, bool sharpen) {
  source.SetPixelFormat(pf24bit);
  dest.SetPixelFormat(pf24bit);
  const int32_t sw = source.Width(), sh = source.Height(), dw = dest.Width(), dh = dest.Height();
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // The buffer holds sh rows after the first pass and dh rows for sharpening, hence the larger of
  // the two.
  size_t needed = size_t(std::max(dh, sh)) * size_t(dw) * 3;
  // Grows with a fifth to spare; the 3 makes up for the rounded division, as 9 / 5 * 6 is only 6.
  if (gWork.size() < needed) gWork.assign(needed / 5 * 6 + 3, 0);
  uint8_t* work = gWork.data();

  auto xs = BuildContributors(sw, dw, ScaleFor(sw, dw));
  for (int32_t y = 0; y < sh; ++y) {
    const uint8_t* src = source.ScanLine(y);
    uint8_t* out = work + size_t(y) * dw * 3;
    for (int32_t x = 0; x < dw; ++x) {
      float sum[3] = {0, 0, 0};
      for (const TContributor& c : xs[size_t(x)])
        for (int k = 0; k < 3; ++k) sum[k] += src[c.Pixel * 3 + k] * c.Weight;
      for (int k = 0; k < 3; ++k) out[x * 3 + k] = ClampRound(sum[k]);
    }
  }
  auto ys = BuildContributors(sh, dh, ScaleFor(sh, dh));
  for (int32_t y = 0; y < dh; ++y) {
    uint8_t* out = dest.ScanLine(y);
    for (int32_t x = 0; x < dw; ++x) {
      float sum[3] = {0, 0, 0};
      for (const TContributor& c : ys[size_t(y)])
        for (int k = 0; k < 3; ++k) sum[k] += work[(size_t(c.Pixel) * dw + x) * 3 + k] * c.Weight;
      for (int k = 0; k < 3; ++k) out[x * 3 + k] = ClampRound(sum[k]);
    }
  }
  if (!sharpen) return;
  for (int32_t y = 0; y < dh; ++y) {
    uint8_t* row = dest.ScanLine(y);
    for (int32_t x = 0; x < dw; ++x) {
      uint8_t* p = row + x * 3;
      // Near-white pixels become pure white before the copy, so they also enter their neighbours'
      // sums as 255.
      if (p[0] >= 251 && p[1] >= 251 && p[2] >= 251) p[0] = p[1] = p[2] = 255;
      std::memcpy(work + (size_t(y) * dw + x) * 3, p, 3);
    }
  }
  SharpenBitmap(work, dest);
}

std::unique_ptr<TBitmap> ResizeBitmap(TBitmap& source, int32_t width, int32_t height, bool sharpen) {
  auto result = std::make_unique<TBitmap>();
  // An unchanged size yields a copy, and `sharpen` has no effect then.
  if (width == source.Width() && height == source.Height()) {
    result->AssignBitmap(source);
    return result;
  }
  result->SetPixelFormat(pf24bit);
  result->SetSize(width, height);
  ResampleBitmap(source, *result, sharpen);
  return result;
}
