/*
 * Keeps a JPEG picture as the file's bytes, as a bitmap, or as both. Loading stores the bytes and
 * decodes them at once, so PixelFormat has to be set before it. Assigning another kind of picture
 * leaves only a bitmap, which is encoded when saved.
 */
#include "foundation/JpegImage.h"

#include <cstring>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/JpegCodec.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

bool TJPEGImage::GetEmpty() const { return bytes_.empty() && !bitmap_; }
int32_t TJPEGImage::GetWidth() const { return bitmap_ ? bitmap_->Width() : width_; }
int32_t TJPEGImage::GetHeight() const { return bitmap_ ? bitmap_->Height() : height_; }

void TJPEGImage::LoadFromStream(TStream& stream) {
  int64_t size = stream.GetSize() - stream.GetPosition();
  if (size <= 0 || size > (int64_t(1) << 31)) throw EAbort("Not a JPEG picture");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.ReadBuffer(bytes.data(), size);
  LoadFromBytes(bytes.data(), bytes.size());
}

void TJPEGImage::LoadFromBytes(const uint8_t* data, size_t size) {
  bytes_.clear();
  bitmap_.reset();
  width_ = height_ = 0;
  std::vector<uint8_t> bytes(data, data + size);
  int32_t w = 0, h = 0;
  if (!ReadJpegSize(bytes.data(), bytes.size(), w, h)) throw EAbort("Damaged JPEG picture");
  bytes_ = std::move(bytes);
  width_ = w;
  height_ = h;
  // Decode reads bytes_, so they are stored first and taken back if it fails: a size can be
  // readable in data that does not decode.
  try {
    Decode();
  } catch (...) {
    bytes_.clear();
    width_ = height_ = 0;
    throw;
  }
}

// Fills the mutable bitmap cache once; a later change of PixelFormat does not decode again.
// bitmap_ is set last, so a failure leaves no half-filled picture.
void TJPEGImage::Decode() const {
  if (bitmap_ || bytes_.empty()) return;
  TJpegDecoded d;
  if (!DecodeJpeg(bytes_.data(), bytes_.size(), PixelFormat == jf8Bit, 256, d)) throw EAbort("Damaged JPEG picture");
  auto bitmap = std::make_unique<TBitmap>(0, 0, d.Indexed ? pf8bit : pf24bit);
  if (d.Indexed) bitmap->SetPalette(d.Palette);
  bitmap->SetSize(d.Width, d.Height);
  for (int32_t y = 0; y < d.Height; ++y) {
    uint8_t* row = bitmap->ScanLine(y);
    if (d.Indexed) {
      std::memcpy(row, d.Pixels.data() + size_t(y) * d.Width, size_t(d.Width));
      continue;
    }
    // Decoded rows follow each other without padding: at width 10, row 2 starts at byte 2 * 10 * 3
    // = 60. ScanLine finds the bitmap's own row.
    const uint8_t* src = d.Pixels.data() + size_t(y) * d.Width * 3;
    for (int32_t x = 0; x < d.Width; ++x) {
      // The decoder delivers red, green, blue; a 24-bit bitmap row holds blue first.
      row[x * 3] = src[x * 3 + 2];
      row[x * 3 + 1] = src[x * 3 + 1];
      row[x * 3 + 2] = src[x * 3];
    }
  }
  progressive_ = d.Progressive;
  bitmap_ = std::move(bitmap);
}

TBitmap& TJPEGImage::Bitmap() {
  Decode();
  // An empty picture still needs an object to refer to.
  if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
  return *bitmap_;
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (GetEmpty()) return;
  canvas.StretchDraw(rect, Bitmap());
}

void TJPEGImage::SaveToStream(TStream& stream) {
  // Held file bytes win over the bitmap, so a loaded picture is saved without a second lossy
  // compression.
  if (!bytes_.empty()) {
    stream.WriteBuffer(bytes_.data(), static_cast<int64_t>(bytes_.size()));
    return;
  }
  if (!bitmap_ || bitmap_->GetEmpty()) throw EAbort("Empty picture");
  const TBitmap& b = *bitmap_;
  std::vector<uint8_t> rgb(size_t(b.Width()) * b.Height() * 3);
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) {
      TColor c = b.GetPixel(x, y);
      uint8_t* p = rgb.data() + (size_t(y) * b.Width() + x) * 3;
      p[0] = GetRValue(c);
      p[1] = GetGValue(c);
      p[2] = GetBValue(c);
    }
  std::vector<uint8_t> out;
  if (!EncodeJpeg(rgb.data(), b.Width(), b.Height(), CompressionQuality, out)) throw EAbort("JPEG encoding failed");
  stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

void TJPEGImage::Assign(const TGraphic& source) {
  // The branch below resets bitmap_ before reading the source's, which would lose the picture if
  // both were the same.
  if (&source == this) return;
  if (auto* j = dynamic_cast<const TJPEGImage*>(&source)) {
    bytes_ = j->bytes_;
    width_ = j->width_;
    height_ = j->height_;
    bitmap_.reset();
    if (j->bitmap_) {
      bitmap_ = std::make_unique<TBitmap>();
      bitmap_->AssignBitmap(*j->bitmap_);
    }
    return;
  }
  // Any other picture becomes the bitmap to encode.
  auto bitmap = std::make_unique<TBitmap>();
  // Converted before any field changes, so an exception here leaves the old picture whole.
  bitmap->Assign(source);
  bytes_.clear();
  width_ = bitmap->Width();
  height_ = bitmap->Height();
  bitmap_ = std::move(bitmap);
}

void TJPEGImage::AssignTo(TGraphic& dest) const {
  if (auto* j = dynamic_cast<TJPEGImage*>(&dest)) {
    // Going through Assign hands over the file bytes too, not just the pixels.
    j->Assign(*this);
    return;
  }
  Decode();
  if (bitmap_) {
    dest.Assign(*bitmap_);
    return;
  }
  TGraphic::AssignTo(dest);
}
