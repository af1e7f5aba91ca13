// Pictures of the drawing layer: the picture base class and device-independent bitmaps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

class TCanvas;
class TStream;

enum TPixelFormat { pf1bit = 1, pf4bit = 4, pf8bit = 8, pf24bit = 24, pf32bit = 32 };

// The platform's picture family: bitmaps, and the program's own codecs on top of them.
class TGraphic : public TObject {
 public:
  // Draws the picture stretched into the rectangle.
  virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
  virtual bool GetEmpty() const = 0;
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  // Takes the content of another picture; the default asks the source to assign itself here and
  // raises EConvertError when neither side knows the other.
  virtual void Assign(const TGraphic& source);
  // Puts this picture's content into dest; the default raises EConvertError.
  virtual void AssignTo(TGraphic& dest) const;

  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);
};

// A device-independent bitmap: rows top-down, each a multiple of 4 bytes, pixels as the Windows
// bitmap formats lay them out (1, 4, 8 bits palette indexes with the leftmost pixel in the high
// bits; 24 bits B, G, R; 32 bits B, G, R, unused). The canvas draws on it; scan lines and canvas
// drawing may be mixed freely.
class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(int32_t width, int32_t height, TPixelFormat format = pf24bit);
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  TPixelFormat PixelFormat() const { return format_; }
  int32_t Stride() const { return stride_; }
  static int32_t StrideFor(int32_t width, TPixelFormat format);

  // New size: the content is lost (filled white for colour formats, index 0 for palettes).
  void SetSize(int32_t width, int32_t height);
  // New size for a decoder that stores every pixel itself: the pixel bytes of 8-, 24- and 32-bit
  // bitmaps are left unset, so the caller must write every pixel of every row before the bitmap
  // is read, drawn or copied. Row padding gets what SetSize puts there, and 1- and 4-bit bitmaps
  // are cleared to index 0 as SetSize does (their pixels share bytes).
  void SetSizeForOverwrite(int32_t width, int32_t height);
  // Converts the pixels to another format; palette formats take the nearest palette colour.
  void SetPixelFormat(TPixelFormat format);

  // Palette of 1-, 4- and 8-bit bitmaps (at most 2^bits entries; the rest counts as black).
  const std::vector<TColor>& Palette() const { return palette_; }
  void SetPalette(const std::vector<TColor>& palette);
  // Gray palettes that must not be merged with similar colours when the picture is copied.
  bool NoCollapse = false;
  // A transparent bitmap shows TransparentColor as the background behind it.
  bool Transparent = false;
  TColor TransparentColor = clWhite;

  uint8_t* ScanLine(int32_t y);
  const uint8_t* ScanLine(int32_t y) const;
  TColor GetPixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, TColor color);
  // The index of the palette entry nearest to a colour (sum of channel differences).
  int32_t NearestPaletteIndex(TColor color) const;

  TCanvas& Canvas();
  // For screens of high density: the bitmap holds Width() x Height() device pixels while its
  // canvas draws in logical pixels, each DeviceScale() device pixels wide. Scan lines and
  // GetPixel stay in device pixels.
  int32_t DeviceScale() const { return scale_; }
  void SetDeviceScale(int32_t scale);

  // Copies another bitmap exactly (format, palette, pixels, flags).
  void AssignBitmap(const TBitmap& source);
  // Takes another bitmap's content as AssignBitmap copies it, without copying the pixels; the
  // source is left empty.
  void AssignBitmap(TBitmap&& source);

  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool GetEmpty() const override { return width_ == 0 || height_ == 0; }
  int32_t GetWidth() const override { return width_; }
  int32_t GetHeight() const override { return height_; }
  // Windows bitmap files ("BM", uncompressed 1, 4, 8, 24 and 32 bits). Bad data raises EAbort.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromBmpBytes(const uint8_t* data, size_t size);
  void Assign(const TGraphic& source) override;
  void AssignTo(TGraphic& dest) const override;

  // For the canvas: the pixels as a 32-bit drawing surface (opaque handle) and the notice that
  // drawing changed it.
  void* DrawingSurface();
  void SurfaceChanged();

 private:
  // Pixel storage that resize leaves unset: every fill of the pixels is explicit.
  template <class T>
  struct TUnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = TUnsetAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
      ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
  };

  void SyncPixelsFromSurface() const;
  void DropSurface();
  void Resize(int32_t width, int32_t height);

  int32_t width_ = 0;
  int32_t height_ = 0;
  TPixelFormat format_ = pf24bit;
  int32_t stride_ = 0;
  int32_t scale_ = 1;
  std::vector<uint8_t, TUnsetAllocator<uint8_t>> pixels_;
  std::vector<TColor> palette_;
  std::unique_ptr<TCanvas> canvas_;
  // Drawing surface: for 32-bit bitmaps the pixels themselves, else a 32-bit copy.
  mutable void* surface_ = nullptr;
  mutable bool surfaceCurrent_ = false;  // the copy matches the pixels
  mutable bool pixelsStale_ = false;     // the copy holds drawing not yet in the pixels
};

// The largest bitmap the program makes: 2^28 pixels and 32,767 pixels on either side, the most a
// drawing surface holds, so that every picture that loads can be drawn and every row and size
// computation stays well inside 32 bits.
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;
constexpr int32_t kMaxBitmapSide = 32767;
// True when a bitmap of that size may be made.
bool ValidBitmapSize(int64_t width, int64_t height);
