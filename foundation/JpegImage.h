// JPEG pictures: decoded (baseline and progressive) into a bitmap, 24 bits or quantized to an
// 8-bit palette; written at the compression quality (90 unless changed).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"

enum TJPEGPixelFormat { jf24Bit, jf8Bit };

class TJPEGImage : public TGraphic {
 public:
  TJPEGImage();
  ~TJPEGImage() override;

  TJPEGPixelFormat PixelFormat = jf24Bit;
  int CompressionQuality = 90;

  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool GetEmpty() const override;
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  // Keeps the file's bytes; raises EAbort on damaged data (the picture is then empty).
  void LoadFromStream(TStream& stream) override;
  void LoadFromBytes(const uint8_t* data, size_t size);
  // Writes the loaded bytes unchanged, or the bitmap encoded at CompressionQuality.
  void SaveToStream(TStream& stream) override;
  void Assign(const TGraphic& source) override;
  void AssignTo(TGraphic& dest) const override;

  // The decoded picture (decoded on first need).
  TBitmap& Bitmap();
  bool Progressive() const { return progressive_; }
  const std::vector<uint8_t>& FileBytes() const { return bytes_; }

 private:
  void Decode() const;
  std::vector<uint8_t> bytes_;
  mutable std::unique_ptr<TBitmap> bitmap_;
  mutable bool progressive_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
};
