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
#include "fuzz/FuzzSupport.h"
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

// Windows bitmaps go through the stream path; one that loads is saved and loaded again, and must
// come back as it was: same size, format, palette and pixels, and saved once more, the same bytes.
inline void FuzzBmp(const uint8_t* data, size_t size) {
  try {
    TMemoryStream in;
    in.WriteBuffer(data, static_cast<int64_t>(size));
    in.SetPosition(0);
    TBitmap bmp;
    bmp.LoadFromStream(in);
    if (int64_t(bmp.Width()) * bmp.Height() > 1 << 16) return;
    TMemoryStream saved, savedAgain;
    bmp.SaveToStream(saved);
    saved.SetPosition(0);
    TBitmap again;
    try {
      again.LoadFromStream(saved);
    } catch (const Exception&) {
      FuzzCheck(false, "a saved bitmap loads again");
    }
    FuzzCheck(again.Width() == bmp.Width() && again.Height() == bmp.Height(), "a reloaded bitmap keeps its size");
    FuzzCheck(again.PixelFormat() == bmp.PixelFormat(), "a reloaded bitmap keeps its format");
    FuzzCheck(again.Palette() == bmp.Palette(), "a reloaded bitmap keeps its palette");
    for (int32_t y = 0; y < bmp.Height(); ++y)
      for (int32_t x = 0; x < bmp.Width(); ++x)
        FuzzCheck(again.GetPixel(x, y) == bmp.GetPixel(x, y), "a reloaded bitmap keeps its pixels");
    again.SaveToStream(savedAgain);
    FuzzCheck(savedAgain.GetSize() == saved.GetSize() &&
                  std::equal(saved.Memory(), saved.Memory() + saved.GetSize(), savedAgain.Memory()),
              "a reloaded bitmap saves as the same bytes");
    bmp.SetPixelFormat(pf24bit);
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
