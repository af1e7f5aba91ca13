/*
 * Stores pictures in the Windows bitmap layouts, lets cairo draw on them, and reads and writes BMP
 * data. The bytes in pixels_ are the picture; DrawingSurface lends cairo a 32-bit view of them,
 * which is the same memory for 32-bit bitmaps and a converted copy for the rest. When
 * surfaceCurrent_ is false the surface must be refreshed from the pixels, and when pixelsStale_ is
 * true the pixels must be refreshed from the surface. Code that reads or changes pixels therefore
 * calls SyncPixelsFromSurface first, and code that replaces the pixel block drops the surface.
 * Loading decodes into a separate bitmap and moves it in at the end.
 */
#include "platform/gfx/Bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gfx/Canvas.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

cairo_surface_t* AsSurface(void* p) { return static_cast<cairo_surface_t*>(p); }

int Bits(TPixelFormat f) { return static_cast<int>(f); }

bool IsPaletteFormat(TPixelFormat f) { return f == pf1bit || f == pf4bit || f == pf8bit; }

const TColor kVga16[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                           0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// Gives a palette format its full set of 2, 16 or 256 colours. The 8-bit one is a 6x6x6 colour
// cube followed by 40 grays, 216 + 40 = 256 entries.
std::vector<TColor> DefaultPalette(TPixelFormat f) {
  std::vector<TColor> p;
  if (f == pf1bit) {
    p = {clBlack, clWhite};
  } else if (f == pf4bit) {
    p.assign(kVga16, kVga16 + 16);
  } else {
    // Steps of 51 run from 0 to 255, and the nesting puts a cube colour at index r * 36 + g * 6 +
    // b.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) p.push_back(RGBColor(r * 51, g * 51, b * 51));
    for (int i = 0; i < 40; ++i) {
      // Adding 19, half of 39 rounded down, rounds to the nearest gray: i = 1 gives 274 / 39 = 7,
      // and i = 39 gives 255.
      uint8_t v = static_cast<uint8_t>((i * 255 + 19) / 39);
      p.push_back(RGBColor(v, v, v));
    }
  }
  return p;
}

// Reads a row as 0x00RRGGBB values (cairo's pixel order).
void RowToXrgb(const uint8_t* row, TPixelFormat f, const std::vector<TColor>& palette, int32_t width, uint32_t* out) {
  auto fromPalette = [&](uint32_t index) -> uint32_t {
    // An index past the palette shows entry 0.
    TColor c = index < palette.size() ? palette[index] : palette.empty() ? 0 : palette[0];
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
  };
  for (int32_t x = 0; x < width; ++x) {
    switch (f) {
      case pf1bit:
        // The leftmost pixel sits in the high bit: x = 10 reads byte 1 shifted right by 5.
        out[x] = fromPalette((row[x >> 3] >> (7 - (x & 7))) & 1);
        break;
      case pf4bit:
        out[x] = fromPalette((x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4));
        break;
      case pf8bit:
        out[x] = fromPalette(row[x]);
        break;
      case pf24bit:
        out[x] = (uint32_t(row[x * 3 + 2]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3];
        break;
      case pf32bit:
        // The fourth byte carries no colour and is masked off.
        out[x] = GetLE32(row + x * 4) & 0xFFFFFF;
        break;
    }
  }
}

}  // namespace

bool ValidBitmapSize(int64_t width, int64_t height) {
  // The sides are checked before the product, so the multiplication can't overflow. Both limits
  // matter: 20000 x 20000 passes the side check but has 400 million pixels, more than 2^28. Zero
  // sides pass, as an empty bitmap is allowed.
  return width >= 0 && height >= 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
         width * height <= kMaxBitmapPixels;
}

// ---------------------------------------------------------------------------------------------
// TGraphic

void TGraphic::Assign(const TGraphic& source) {
  // Without this, a self-assignment would reach AssignTo, whose default raises an error.
  if (&source == this) return;
  source.AssignTo(*this);
}

void TGraphic::AssignTo(TGraphic&) const { throw EConvertError("Cannot assign this picture"); }

void TGraphic::LoadFromFile(const std::string& path) {
  TFileStream stream(path, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& path) {
  // The picture is encoded in memory first, so an exception from SaveToStream comes before the
  // file is touched.
  TMemoryStream stream;
  SaveToStream(stream);
  WriteFileAtomic(path, stream.Memory(), static_cast<size_t>(stream.GetSize()));
}

// ---------------------------------------------------------------------------------------------
// TBitmap

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int32_t width, int32_t height, TPixelFormat format) {
  format_ = format;
  if (IsPaletteFormat(format)) palette_ = DefaultPalette(format);
  SetSize(width, height);
}

TBitmap::~TBitmap() {
  // The canvas was built on this bitmap, so it goes while the surface and pixels still exist.
  canvas_.reset();
  DropSurface();
}

int32_t TBitmap::StrideFor(int32_t width, TPixelFormat format) {
  // Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) /
  // 32 = 3 words, 12 bytes. The 64-bit product keeps large widths from overflowing.
  return static_cast<int32_t>(((int64_t(width) * Bits(format) + 31) / 32) * 4);
}

// Discards the surface together with any drawing not yet copied back; a caller that wants to keep
// the drawing must call SyncPixelsFromSurface first. Handles returned earlier by DrawingSurface
// are invalid afterwards.
void TBitmap::DropSurface() {
  if (surface_) cairo_surface_destroy(AsSurface(surface_));
  surface_ = nullptr;
  surfaceCurrent_ = false;
  pixelsStale_ = false;
}

// Sets the size with the pixel bytes unset.
void TBitmap::Resize(int32_t width, int32_t height) {
  // Checked before anything changes, so a refused size leaves the bitmap as it was.
  if (!ValidBitmapSize(width, height)) throw EOutOfMemory();
  const int32_t stride = StrideFor(width, format_);
  const size_t size = size_t(stride) * size_t(height);
  DropSurface();  // a 32-bit surface draws into the old block
  if (size > pixels_.capacity()) {
    decltype(pixels_) fresh;  // a new block, with nothing old copied into it
    fresh.resize(size);
    pixels_.swap(fresh);
  } else {
    pixels_.resize(size);
  }
  // Set only after the storage has been obtained, so a failed allocation leaves the old size
  // beside the old pixels.
  width_ = width;
  height_ = height;
  stride_ = stride;
}

void TBitmap::SetSize(int32_t width, int32_t height) {
  Resize(width, height);
  // The fill is needed because the allocator leaves new bytes unset, and a block that is reused
  // still holds old pixels. It covers the row padding too.
  std::fill(pixels_.begin(), pixels_.end(), IsPaletteFormat(format_) ? 0 : 0xFF);
}

void TBitmap::SetSizeForOverwrite(int32_t width, int32_t height) {
  const int bits = Bits(format_);
  if (bits < 8) {
    SetSize(width, height);
    return;
  }
  Resize(width, height);
  // Only the padding is written here. At 24 bits and width 5, 15 of the 16 bytes in a row are
  // pixels and one is filled; 32-bit rows have no padding.
  const size_t used = size_t(width_) * size_t(bits / 8);
  const uint8_t fill = IsPaletteFormat(format_) ? 0 : 0xFF;
  if (used < size_t(stride_))
    for (int32_t y = 0; y < height_; ++y)
      std::memset(pixels_.data() + size_t(y) * stride_ + used, fill, size_t(stride_) - used);
}

void TBitmap::SetPalette(const std::vector<TColor>& palette) {
  // Pending drawing is matched against the old palette first. The stored indexes then stay as they
  // are and show the new colours.
  SyncPixelsFromSurface();
  palette_ = palette;
  // Keeps every index that NearestPaletteIndex can return within the bits of a pixel. On a colour
  // format the list is stored uncut, and SetPixelFormat checks it when it converts.
  if (IsPaletteFormat(format_) && palette_.size() > (size_t(1) << Bits(format_)))
    palette_.resize(size_t(1) << Bits(format_));
  surfaceCurrent_ = false;
}

// Brings canvas drawing back into the pixel bytes. It is const because readers such as GetPixel
// need it too. For palette formats the whole picture is matched again, not just the drawn part, so
// an index whose colour occurs earlier in the palette changes: in the default 8-bit palette 216 is
// black like 0, and comes back as 0.
void TBitmap::SyncPixelsFromSurface() const {
  if (!surface_ || !pixelsStale_) return;
  cairo_surface_t* s = AsSurface(surface_);
  cairo_surface_flush(s);
  pixelsStale_ = false;
  // Here the surface draws straight into pixels_, so the flush has already finished the job.
  if (format_ == pf32bit) return;
  const uint8_t* data = cairo_image_surface_get_data(s);
  int sstride = cairo_image_surface_get_stride(s);
  auto* self = const_cast<TBitmap*>(this);
  // Remembers the index found for each colour, so the palette is searched once per distinct colour
  // rather than once per pixel.
  std::unordered_map<uint32_t, uint8_t> nearest;
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* src = data + size_t(y) * sstride;
    uint8_t* dst = self->pixels_.data() + size_t(y) * stride_;
    for (int32_t x = 0; x < width_; ++x) {
      uint32_t p = GetLE32(src + x * 4) & 0xFFFFFF;
      if (format_ == pf24bit) {
        dst[x * 3] = uint8_t(p);
        dst[x * 3 + 1] = uint8_t(p >> 8);
        dst[x * 3 + 2] = uint8_t(p >> 16);
        continue;
      }
      auto it = nearest.find(p);
      uint8_t index;
      if (it != nearest.end()) {
        index = it->second;
      } else {
        index = static_cast<uint8_t>(NearestPaletteIndex(RGBColor(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p))));
        nearest.emplace(p, index);
      }
      if (format_ == pf8bit) {
        dst[x] = index;
      } else if (format_ == pf4bit) {
        uint8_t& b = dst[x >> 1];
        // Two pixels share the byte, so the neighbour's half has to be kept.
        b = (x & 1) ? uint8_t((b & 0xF0) | (index & 15)) : uint8_t((b & 0x0F) | (index << 4));
      } else {
        uint8_t bit = uint8_t(0x80 >> (x & 7));
        dst[x >> 3] = (index & 1) ? (dst[x >> 3] | bit) : (dst[x >> 3] & ~bit);
      }
    }
  }
}

void TBitmap::SetDeviceScale(int32_t scale) {
  // Kept in scale_ as well as on the surface, because DrawingSurface makes a new surface after a
  // drop and must apply the scale again. Values below 1 become 1.
  scale_ = std::max(1, scale);
  if (surface_) cairo_surface_set_device_scale(AsSurface(surface_), scale_, scale_);
}

// Returns the surface with the current pixels in it, creating it on first use, or null for an
// empty bitmap. The bitmap keeps ownership. Whoever draws on it must call SurfaceChanged
// afterwards, or the drawing won't reach the pixels.
void* TBitmap::DrawingSurface() {
  if (width_ == 0 || height_ == 0) return nullptr;
  if (!surface_) {
    if (format_ == pf32bit)
      surface_ = cairo_image_surface_create_for_data(pixels_.data(), CAIRO_FORMAT_RGB24, width_, height_, stride_);
    else
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    // On failure cairo returns a surface in an error state rather than null, so the status has to
    // be asked and that object released too.
    if (cairo_surface_status(AsSurface(surface_)) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(AsSurface(surface_));
      surface_ = nullptr;
      throw EOutOfMemory();
    }
    if (scale_ != 1) cairo_surface_set_device_scale(AsSurface(surface_), scale_, scale_);
    surfaceCurrent_ = false;
  }
  if (!surfaceCurrent_) {
    cairo_surface_t* s = AsSurface(surface_);
    // Cairo requires a flush before its memory is accessed directly and a mark_dirty after it was
    // changed. This holds for 32-bit bitmaps as well, where ScanLine callers write into the shared
    // memory.
    cairo_surface_flush(s);
    if (format_ != pf32bit) {
      uint8_t* data = cairo_image_surface_get_data(s);
      int sstride = cairo_image_surface_get_stride(s);
      // Overwrites the whole copy. No drawing is lost, since the places that clear surfaceCurrent_
      // on a live surface have synced the pixels before.
      for (int32_t y = 0; y < height_; ++y)
        RowToXrgb(pixels_.data() + size_t(y) * stride_, format_, palette_, width_,
                  reinterpret_cast<uint32_t*>(data + size_t(y) * sstride));
    }
    cairo_surface_mark_dirty(s);
    surfaceCurrent_ = true;
  }
  return surface_;
}

void TBitmap::SurfaceChanged() { pixelsStale_ = true; }

// Gives write access to a row. The pointer lasts until the pixel block is replaced, for instance
// by a resize. Fetch it again after drawing on the canvas: only this call brings the drawing in
// and makes the next DrawingSurface pick up the writes.
uint8_t* TBitmap::ScanLine(int32_t y) {
  if (y < 0 || y >= height_) throw EAbort("Scan line out of range");
  SyncPixelsFromSurface();
  surfaceCurrent_ = false;  // the caller may write
  return pixels_.data() + size_t(y) * stride_;
}

const uint8_t* TBitmap::ScanLine(int32_t y) const {
  if (y < 0 || y >= height_) throw EAbort("Scan line out of range");
  // Leaves surfaceCurrent_ alone, so reading doesn't force the surface to be converted again.
  SyncPixelsFromSurface();
  return pixels_.data() + size_t(y) * stride_;
}

TColor TBitmap::GetPixel(int32_t x, int32_t y) const {
  // This value has its top byte set, so it can't be mistaken for a 24-bit colour.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFF;
  const uint8_t* row = ScanLine(y);
  switch (format_) {
    case pf24bit:
      return RGBColor(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    case pf32bit:
      return RGBColor(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
    default: {
      uint32_t index = format_ == pf8bit   ? row[x]
                       : format_ == pf4bit ? ((x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4))
                                           : ((row[x >> 3] >> (7 - (x & 7))) & 1);
      // An index past the palette shows entry 0, the same choice RowToXrgb makes for drawing.
      return index < palette_.size() ? palette_[index] : palette_.empty() ? 0 : palette_[0];
    }
  }
}

// On a tie the lowest index wins, because only a smaller distance replaces the best. An empty
// palette gives 0.
int32_t TBitmap::NearestPaletteIndex(TColor c) const {
  int best = 0, bestDistance = INT32_MAX;
  for (size_t i = 0; i < palette_.size(); ++i) {
    TColor p = palette_[i];
    int d = std::abs(int(GetRValue(p)) - GetRValue(c)) + std::abs(int(GetGValue(p)) - GetGValue(c)) +
            std::abs(int(GetBValue(p)) - GetBValue(c));
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  return best;
}

void TBitmap::SetPixel(int32_t x, int32_t y, TColor c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Marks the surface as out of date, so mixing single pixels with canvas drawing converts the
  // whole picture each time in formats other than 32-bit.
  uint8_t* row = ScanLine(y);
  switch (format_) {
    case pf24bit:
      row[x * 3] = GetBValue(c);
      row[x * 3 + 1] = GetGValue(c);
      row[x * 3 + 2] = GetRValue(c);
      break;
    case pf32bit:
      row[x * 4] = GetBValue(c);
      row[x * 4 + 1] = GetGValue(c);
      row[x * 4 + 2] = GetRValue(c);
      row[x * 4 + 3] = 0xFF;
      break;
    case pf8bit:
      row[x] = static_cast<uint8_t>(NearestPaletteIndex(c));
      break;
    case pf4bit: {
      uint8_t i = static_cast<uint8_t>(NearestPaletteIndex(c));
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? uint8_t((b & 0xF0) | i) : uint8_t((b & 0x0F) | (i << 4));
      break;
    }
    case pf1bit: {
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = NearestPaletteIndex(c) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
  }
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == format_) return;
  SyncPixelsFromSurface();
  std::vector<uint32_t> row(size_t(std::max(width_, 1)));
  // Moving the vector keeps its memory block alive, so a 32-bit surface still points at valid
  // bytes until DropSurface.
  auto old = std::move(pixels_);
  int32_t oldStride = stride_;
  TPixelFormat oldFormat = format_;
  std::vector<TColor> oldPalette = palette_;
  DropSurface();
  format_ = format;
  stride_ = StrideFor(width_, format_);
  pixels_.assign(size_t(stride_) * size_t(height_), 0);
  if (IsPaletteFormat(format_)) {
    // A palette that fits is kept, so calling SetPalette on a colour bitmap beforehand chooses the
    // colours of the conversion. One that is too long, such as 256 entries for 4 bits, gives way
    // to the default.
    if (palette_.empty() || palette_.size() > (size_t(1) << Bits(format_))) palette_ = DefaultPalette(format_);
  } else {
    palette_.clear();
  }
  for (int32_t y = 0; y < height_; ++y) {
    // Each row passes through 32-bit colour, read with the old format and palette; SetPixel then
    // stores it under the new ones.
    RowToXrgb(old.data() + size_t(y) * oldStride, oldFormat, oldPalette, width_, row.data());
    for (int32_t x = 0; x < width_; ++x)
      SetPixel(x, y, RGBColor(uint8_t(row[x] >> 16), uint8_t(row[x] >> 8), uint8_t(row[x])));
  }
}

TCanvas& TBitmap::Canvas() {
  // Made on first use and kept for the bitmap's lifetime, through resizes and assignments.
  if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
  return *canvas_;
}

void TBitmap::AssignBitmap(const TBitmap& source) {
  if (&source == this) return;
  // The source may hold drawing that only its surface has, and the copy below takes just the pixel
  // bytes.
  source.SyncPixelsFromSurface();
  // Must come before pixels_ changes, as a 32-bit surface points into that block. The device scale
  // and canvas of this bitmap stay its own.
  DropSurface();
  width_ = source.width_;
  height_ = source.height_;
  format_ = source.format_;
  stride_ = source.stride_;
  pixels_ = source.pixels_;
  palette_ = source.palette_;
  NoCollapse = source.NoCollapse;
  Transparent = source.Transparent;
  TransparentColor = source.TransparentColor;
}

void TBitmap::AssignBitmap(TBitmap&& source) {
  if (&source == this) return;
  source.SyncPixelsFromSurface();
  source.DropSurface();  // a 32-bit surface draws into the pixels that move here
  DropSurface();
  width_ = std::exchange(source.width_, 0);
  height_ = std::exchange(source.height_, 0);
  format_ = source.format_;
  stride_ = std::exchange(source.stride_, 0);
  pixels_ = std::move(source.pixels_);
  // A moved-from vector has no guaranteed content, so it is cleared to match the zero size given
  // to the source.
  source.pixels_.clear();
  palette_ = std::move(source.palette_);
  source.palette_.clear();
  NoCollapse = source.NoCollapse;
  Transparent = source.Transparent;
  TransparentColor = source.TransparentColor;
}

void TBitmap::Assign(const TGraphic& source) {
  if (auto* b = dynamic_cast<const TBitmap*>(&source)) {
    AssignBitmap(*b);
    return;
  }
  // For a source of another class the base asks that source to write itself into this bitmap
  // through its AssignTo.
  TGraphic::Assign(source);
}

void TBitmap::AssignTo(TGraphic& dest) const {
  if (auto* b = dynamic_cast<TBitmap*>(&dest)) {
    b->AssignBitmap(*this);
    return;
  }
  TGraphic::AssignTo(dest);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
  if (GetEmpty()) return;
  canvas.StretchBitmap(rect, *this, {0, 0, width_, height_});
}

namespace {

// Channel value (0..255) of a pixel under a bit mask.
uint8_t MaskChannel(uint32_t pixel, uint32_t mask) {
  // An empty mask has no lowest bit, and the search below would not end.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  // The largest value the channel can hold, used to stretch it to 0..255. With mask 0x7C00, top is
  // 31, and a stored 16 becomes 16 * 255 / 31 = 131.
  uint32_t top = mask >> shift;
  return static_cast<uint8_t>(uint64_t((pixel & mask) >> shift) * 255 / top);
}

}  // namespace

// Decodes a BMP held in memory. All checks and decoding work on a local bitmap, so an exception
// leaves this one unchanged. The smallest input accepted is the 14-byte file header plus a 40-byte
// info header.
void TBitmap::LoadFromBmpBytes(const uint8_t* data, size_t size) {
  if (size < 14 + 40 || data[0] != 'B' || data[1] != 'M') throw EAbort("Not a bitmap");
  uint32_t offBits = GetLE32(data + 10);
  const uint8_t* info = data + 14;
  uint32_t infoSize = GetLE32(info);
  if (infoSize < 40 || infoSize > size - 14) throw EAbort("Bad bitmap header");
  int32_t w = GetLE32s(info + 4);
  int32_t h = GetLE32s(info + 8);
  uint16_t bits = GetLE16(info + 14);
  uint32_t compression = GetLE32(info + 16);
  uint32_t used = GetLE32(info + 32);
  bool topDown = h < 0;
  // A negative height means the rows are stored from the top down: -3 is three rows, the top one
  // first.
  int64_t height = topDown ? -int64_t(h) : h;
  if (w <= 0 || height <= 0 || h == INT32_MIN) throw EAbort("Bad bitmap size");
  if (!ValidBitmapSize(w, height)) throw EAbort("The picture is too large to show");
  // Uncompressed 1, 4, 8, 16, 24 and 32 bits; RLE8 and RLE4; bit fields for 16 and 32 bits.
  bool rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
  bool fields = compression == 3 && (bits == 16 || bits == 32);
  if (!(compression == 0 || rle || fields) || (rle && topDown)) throw EAbort("Unsupported bitmap compression");
  TPixelFormat f;
  switch (bits) {
    case 1: f = pf1bit; break;
    case 4: f = pf4bit; break;
    case 8: f = pf8bit; break;
    case 16:
    // There is no 16-bit pixel format here, so such pixels are widened to 24 bits.
    case 24: f = pf24bit; break;
    case 32: f = pf32bit; break;
    default: throw EAbort("Unsupported bitmap depth");
  }
  size_t paletteOffset = 14 + size_t(infoSize);
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bits == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
  if (fields) {
    // Headers of 52 bytes or more contain the masks; after a shorter one they follow as 12
    // separate bytes, which move the palette and pixel start along.
    const uint8_t* m = infoSize >= 52 ? info + 40 : data + paletteOffset;
    if (infoSize < 52) {
      if (paletteOffset + 12 > size) throw EAbort("Bitmap masks cut short");
      paletteOffset += 12;
    }
    for (int i = 0; i < 3; ++i) masks[i] = GetLE32(m + 4 * i);
  }
  std::vector<TColor> palette;
  if (IsPaletteFormat(f)) {
    uint32_t maxEntries = 1u << bits;
    // Zero means a full palette, and a count too large for the depth is cut: for 8 bits, 300
    // becomes 256 while 17 stays 17.
    uint32_t count = used == 0 || used > maxEntries ? maxEntries : used;
    if (paletteOffset + size_t(count) * 4 > size) throw EAbort("Bitmap palette cut short");
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = data + paletteOffset + i * 4;
      palette.push_back(RGBColor(e[2], e[1], e[0]));
    }
    paletteOffset += size_t(count) * 4;
  }
  // The stated offset counts only if it lies past the headers and palette and inside the data;
  // otherwise the pixels are taken to follow directly.
  size_t pixelOffset = offBits >= paletteOffset && offBits < size ? offBits : paletteOffset;
  if (pixelOffset > size) throw EAbort("Bitmap cut short");
  const uint8_t* pixels = data + pixelOffset;
  const size_t available = size - pixelOffset;

  // A run covers at most 255 pixels and a skip at most 255 rows: tiny data claiming a huge
  // picture is refused before memory is set aside for it.
  if (rle && w * height > int64_t(available) * 65536 + 65536) throw EAbort("Bitmap data too short");
  TBitmap result(0, 0, f);
  result.palette_ = palette;
  // Uncompressed rows store every pixel; runs may leave pixels out, which stay index 0.
  if (rle)
    result.SetSize(w, static_cast<int32_t>(height));
  else
    result.SetSizeForOverwrite(w, static_cast<int32_t>(height));
  if (rle) {
    // Runs and escapes; pixels outside the picture are dropped, missing ones stay index 0.
    int64_t x = 0, y = 0;
    // Rows run from the bottom up, so y = 0 lands in the last row. x advances even for a dropped
    // pixel, to keep later ones in place. The 4-bit OR works because rows start at zero and the
    // position only moves forward.
    auto put = [&](uint8_t v) {
      if (x < w && y < height) {
        uint8_t* row = result.pixels_.data() + size_t(height - 1 - y) * result.stride_;
        if (bits == 8)
          row[x] = v;
        else
          row[x >> 1] |= (x & 1) ? uint8_t(v & 15) : uint8_t(v << 4);
      }
      ++x;
    };
    size_t pos = 0;
    while (pos + 2 <= available && y < height) {
      uint8_t n = pixels[pos], c = pixels[pos + 1];
      pos += 2;
      if (n > 0) {
        // In 4 bits the byte holds two alternating colours, high half first: n = 5 with 0x12 gives
        // 1, 2, 1, 2, 1.
        for (int i = 0; i < n && x < w; ++i) put(bits == 8 ? c : ((i & 1) ? (c & 15) : (c >> 4)));
      } else if (c == 0) {
        x = 0;
        ++y;
      } else if (c == 1) {
        break;
      } else if (c == 2) {
        // Data that ends in the middle of an escape stops the decoding and keeps the pixels read
        // so far.
        if (pos + 2 > available) break;
        x += pixels[pos];
        y += pixels[pos + 1];
        pos += 2;
      } else {
        // A count of 3 or more is followed by that many literal pixels.
        size_t bytes = bits == 8 ? c : (size_t(c) + 1) / 2;
        if (pos + bytes > available) break;
        for (int i = 0; i < c; ++i) put(bits == 8 ? pixels[pos + i] : ((i & 1) ? (pixels[pos + i / 2] & 15) : (pixels[pos + i / 2] >> 4)));
        // Literal pixels are padded to an even number of bytes: 5 pixels of 4 bits take 3 bytes
        // and pos moves by 4.
        pos += (bytes + 1) & ~size_t(1);
      }
    }
  } else {
    // StrideFor uses only the numeric bit count, so 16 works without being a named format: 3
    // pixels give 8 bytes.
    int32_t fileStride = StrideFor(w, bits == 16 ? static_cast<TPixelFormat>(16) : f);
    if (available < size_t(fileStride) * size_t(height)) throw EAbort("Bitmap cut short");
    for (int32_t y = 0; y < result.height_; ++y) {
      int32_t fileRow = topDown ? y : result.height_ - 1 - y;
      const uint8_t* src = pixels + size_t(fileRow) * fileStride;
      uint8_t* dst = result.pixels_.data() + size_t(y) * result.stride_;
      if (bits == 16 || fields) {
        for (int32_t x = 0; x < w; ++x) {
          uint32_t p = bits == 16 ? GetLE16(src + 2 * x) : GetLE32(src + 4 * x);
          uint8_t* q = dst + size_t(x) * (bits == 16 ? 3 : 4);
          q[0] = MaskChannel(p, masks[2]);
          q[1] = MaskChannel(p, masks[1]);
          q[2] = MaskChannel(p, masks[0]);
          if (bits == 32) q[3] = 0xFF;
        }
      } else {
        // The file has the same depth and row layout here, so both strides are equal and the row
        // is copied with its padding.
        std::memcpy(dst, src, size_t(result.stride_));
      }
    }
  }
  // Also resets NoCollapse, Transparent and TransparentColor to the defaults of the fresh bitmap.
  AssignBitmap(std::move(result));
}

void TBitmap::LoadFromStream(TStream& stream) {
  // Takes everything up to the end of the stream, so data stored after the bitmap is consumed with
  // it.
  int64_t size = stream.GetSize() - stream.GetPosition();
  if (size <= 0 || size > (int64_t(1) << 31)) throw EAbort("Bad bitmap");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.ReadBuffer(bytes.data(), size);
  LoadFromBmpBytes(bytes.data(), bytes.size());
}

// Writes an uncompressed BMP with a 40-byte info header. The pixel offset is 54 plus 4 bytes per
// palette entry, so 62 for a two-colour bitmap.
void TBitmap::SaveToStream(TStream& stream) {
  SyncPixelsFromSurface();
  uint32_t paletteBytes = IsPaletteFormat(format_) ? uint32_t(palette_.size()) * 4 : 0;
  // Fits in 32 bits: the largest bitmap allowed, 2^28 pixels of 4 bytes, takes 2^30.
  uint32_t imageSize = uint32_t(stride_) * uint32_t(height_);
  // Zeroed, so fields not set below, such as the compression, read as 0.
  uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  PutLE32(header + 2, 54 + paletteBytes + imageSize);
  PutLE32(header + 10, 54 + paletteBytes);
  PutLE32(header + 14, 40);
  PutLE32(header + 18, uint32_t(width_));
  PutLE32(header + 22, uint32_t(height_));
  PutLE16(header + 26, 1);
  PutLE16(header + 28, uint16_t(Bits(format_)));
  PutLE32(header + 34, imageSize);
  PutLE32(header + 38, 3780);
  PutLE32(header + 42, 3780);
  PutLE32(header + 46, IsPaletteFormat(format_) ? uint32_t(palette_.size()) : 0);
  stream.WriteBuffer(header, 54);
  for (size_t i = 0; IsPaletteFormat(format_) && i < palette_.size(); ++i) {
    uint8_t e[4] = {GetBValue(palette_[i]), GetGValue(palette_[i]), GetRValue(palette_[i]), 0};
    stream.WriteBuffer(e, 4);
  }
  // The height is written as positive, which means bottom-up rows, so the last row goes first.
  for (int32_t y = height_ - 1; y >= 0; --y) stream.WriteBuffer(pixels_.data() + size_t(y) * stride_, stride_);
}
