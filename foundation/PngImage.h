// PNG pictures: read into 1-, 4-, 8- or 24-bit bitmaps (alpha composited over white), written
// from palette and colour bitmaps.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"

class TPNGImage : public TBitmap {
 public:
  using TBitmap::TBitmap;
  // Raises EAbort on damaged or unsupported data; the picture is then left unchanged.
  void LoadFromStream(TStream& stream) override;
  void LoadFromBytes(const uint8_t* data, size_t size);
  // Bitmaps of other depths than 1, 4 and 8 bits are first converted to 24 bits.
  void SaveToStream(TStream& stream) override;
};

std::unique_ptr<TPNGImage> CreatePNGImage();
// A PNG resource of the program as a bitmap of the given depth; nil when missing or damaged.
std::unique_ptr<TBitmap> LoadPngResource(const std::string& name, TPixelFormat format);

// A PNG's colours as they stand (R, G, B bytes a pixel, rows top-down) and its alpha (a byte a
// pixel, 255 opaque; empty when every pixel is opaque).
struct TPngRgba {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Rgb, Alpha;
};
// False on damaged or unsupported data.
bool DecodePngRgba(const uint8_t* data, size_t size, TPngRgba& out);
