// One entry per picture decoder (Windows bitmaps included), shared by the fuzz targets and the smoke test: decode the bytes,
// and when that works, use the picture the way the program does. Damaged data may only raise
// the program's exceptions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "foundation/GifImage.h"
#include "foundation/JpegImage.h"
#include "foundation/PngImage.h"
#include "foundation/SvgImage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

inline void FuzzPng(const uint8_t* data, size_t size) {
  try {
    TPNGImage png;
    png.LoadFromBytes(data, size);
    if (!png.GetEmpty() && int64_t(png.Width()) * png.Height() <= 1 << 16) {
      TMemoryStream out;
      png.SaveToStream(out);
    }
  } catch (const Exception&) {
  }
}

inline void FuzzGif(const uint8_t* data, size_t size) {
  try {
    TGIFImage gif;
    gif.LoadFromBytes(data, size);
    for (auto& frame : gif.Frames) frame->GetBitmap();
  } catch (const Exception&) {
  }
}

inline void FuzzJpeg(const uint8_t* data, size_t size) {
  try {
    TJPEGImage jpeg;
    jpeg.PixelFormat = size % 2 ? jf8Bit : jf24Bit;
    jpeg.LoadFromBytes(data, size);
  } catch (const Exception&) {
  }
}

inline void FuzzBmp(const uint8_t* data, size_t size) {
  try {
    TBitmap bmp;
    bmp.LoadFromBmpBytes(data, size);
    if (int64_t(bmp.Width()) * bmp.Height() <= 1 << 16) bmp.SetPixelFormat(pf24bit);
  } catch (const Exception&) {
  }
}

inline void FuzzSvg(const uint8_t* data, size_t size) {
  try {
    TSVGImage svg;
    svg.LoadFromBytes(data, size);
    int32_t w = std::clamp(svg.GetWidth(), 1, 64), h = std::clamp(svg.GetHeight(), 1, 64);
    svg.GetPNGOfSize(w + 1, h);
  } catch (const Exception&) {
  }
}
