// PNG pictures: read into 1-, 4-, 8- or 24-bit bitmaps (alpha composited over white), written
// from palette and colour bitmaps.
#pragma once

#include <memory>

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
