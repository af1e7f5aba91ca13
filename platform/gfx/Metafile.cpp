/*
 * Keeps a metafile as its encoded bytes together with the facts parsed from its header, plays it
 * onto canvases, and writes bitmaps out as new metafiles. Loading ends in LoadFromBytes, which
 * replaces bytes and facts together; drawing and rendering both go through Play. Assigning another
 * kind of picture encodes it with WriteBitmapMetafile and loads the result like any other
 * metafile. The two writers share PrepareWrittenBitmap and fill records at fixed offsets in a
 * zeroed buffer, so fields that are not written are 0.
 */
#include "platform/gfx/Metafile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/MetafilePlayer.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

constexpr uint32_t kEmrStretchDIBits = 81;
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint16_t kMetaStretchDib = 0x0F43;

}  // namespace

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

std::unique_ptr<TMetafile> TMetafile::FromBytes(const uint8_t* data, size_t size) {
  auto metafile = std::make_unique<TMetafile>();
  metafile->LoadFromBytes(data, size);
  return metafile;
}

// The header is parsed before anything is stored, so a damaged metafile throws and leaves the
// present picture as it was. data must not point into bytes_, since assign replaces that storage.
void TMetafile::LoadFromBytes(const uint8_t* data, size_t size) {
  TMetafileInfo info = ParseMetafileHeader(data, size);
  if (info.Kind == mkNone) throw EAbort("Damaged metafile");
  bytes_.assign(data, data + size);
  info_ = info;
}

// Takes everything from the current position to the end of the stream, so the metafile has to be
// the last thing in it. The length is checked before the buffer is allocated.
void TMetafile::LoadFromStream(TStream& stream) {
  int64_t left = stream.GetSize() - stream.GetPosition();
  if (left <= 0 || left > kMetafileMaxDecodedBytes) throw EAbort("Damaged metafile");
  std::vector<uint8_t> bytes(static_cast<size_t>(left));
  stream.ReadBuffer(bytes.data(), left);
  LoadFromBytes(bytes.data(), bytes.size());
}

void TMetafile::SaveToStream(TStream& stream) {
  if (!bytes_.empty()) stream.WriteBuffer(bytes_.data(), static_cast<int64_t>(bytes_.size()));
}

// The clip is narrowed to rect between saving and restoring the state, so the limit holds for the
// records played and not for the caller's later drawing.
void TMetafile::Play(TCanvas& canvas, const TRect& rect) const {
  if (rect.IsEmpty() || info_.Kind == mkNone) return;
  int depth = canvas.SaveState();
  canvas.IntersectClipRect(rect);
  PlayMetafileRecords(canvas, rect, bytes_.data(), bytes_.size(), info_);
  canvas.RestoreState(depth);
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) { Play(canvas, rect); }

std::unique_ptr<TBitmap> TMetafile::Render(int32_t width, int32_t height) const {
  // If either side is not positive, both are replaced by the metafile's own size: Render(200, 0)
  // ignores the 200.
  if (width <= 0 || height <= 0) {
    width = info_.Width;
    height = info_.Height;
  }
  if (!ValidBitmapSize(width, height)) throw EAbort("The picture is too large to show");
  auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
  // Records paint only where they draw, so the background is filled first.
  bitmap->Canvas().FillRectColor({0, 0, width, height}, clWhite);
  Play(bitmap->Canvas(), {0, 0, width, height});
  return bitmap;
}

void TMetafile::Assign(const TGraphic& source) {
  if (auto* other = dynamic_cast<const TMetafile*>(&source)) {
    if (other == this) return;
    bytes_ = other->bytes_;
    info_ = other->info_;
    return;
  }
  // A bitmap goes straight to the writer instead of being drawn first, so an opaque 8-bit one
  // keeps its depth and palette.
  if (auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
    std::vector<uint8_t> bytes = WriteBitmapMetafile(*bitmap);
    LoadFromBytes(bytes.data(), bytes.size());
    return;
  }
  // Any other picture is drawn on white at its own size first.
  int32_t w = source.GetWidth(), h = source.GetHeight();
  if (source.GetEmpty() || !ValidBitmapSize(w, h) || w <= 0 || h <= 0) throw EAbort("Empty picture");
  TBitmap bitmap(w, h, pf24bit);
  bitmap.Canvas().FillRectColor({0, 0, w, h}, clWhite);
  const_cast<TGraphic&>(source).Draw(bitmap.Canvas(), {0, 0, w, h});
  std::vector<uint8_t> bytes = WriteBitmapMetafile(bitmap);
  LoadFromBytes(bytes.data(), bytes.size());
}

// A bitmap receives the picture rendered at the metafile's own size; other targets are left to the
// base class.
void TMetafile::AssignTo(TGraphic& dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
    std::unique_ptr<TBitmap> rendered = Render();
    bitmap->AssignBitmap(*rendered);
    return;
  }
  TGraphic::AssignTo(dest);
}

namespace {

// The bitmap as a metafile carries it: at most 4000 a side, on white when transparent, 32 bits
// (and with all24 every other depth) as 24. Returns the source itself when it is fit already.
const TBitmap& PrepareWrittenBitmap(const TBitmap& source, TBitmap& prepared, bool all24) {
  if (source.GetEmpty()) throw EAbort("Empty picture");
  int32_t w = source.Width(), h = source.Height();
  // The longer side becomes the limit and the other follows in proportion, rounded to nearest and
  // computed in 64 bits. It is worked out before the longer side is overwritten. At a limit of
  // 4000, 10000 x 1 gives (4000 + 5000) / 10000 = 0, which max raises to 1.
  if (w > kMetafileMaxWrittenSide || h > kMetafileMaxWrittenSide) {
    if (w >= h) {
      h = std::max<int32_t>(1, int32_t((int64_t(h) * kMetafileMaxWrittenSide + w / 2) / w));
      w = kMetafileMaxWrittenSide;
    } else {
      w = std::max<int32_t>(1, int32_t((int64_t(w) * kMetafileMaxWrittenSide + h / 2) / h));
      h = kMetafileMaxWrittenSide;
    }
  }
  bool resize = w != source.Width() || h != source.Height();
  bool convert = source.PixelFormat() == pf32bit || (all24 && source.PixelFormat() != pf24bit);
  // The result refers to either source or prepared, so both must outlive it; the writers keep
  // prepared as a local for this.
  if (!resize && !source.Transparent && !convert) return source;
  prepared.SetSize(w, h);  // 24 bits, white
  prepared.Canvas().FillRectColor({0, 0, w, h}, clWhite);
  // source is const, so the format change happens on a copy. TransparentCopy is given a position
  // but no size, so a picture that shrinks is first scaled into a bitmap of its own, and the
  // transparent colour is left out only in the last step, over the white.
  if (source.Transparent) {
    TBitmap copy;
    copy.AssignBitmap(source);
    copy.Transparent = false;
    copy.SetPixelFormat(pf24bit);
    if (resize) {
      TBitmap scaled(w, h, pf24bit);
      scaled.Canvas().StretchBitmap({0, 0, w, h}, copy, {0, 0, copy.Width(), copy.Height()});
      prepared.Canvas().TransparentCopy(0, 0, scaled, source.TransparentColor);
    } else {
      prepared.Canvas().TransparentCopy(0, 0, copy, source.TransparentColor);
    }
  } else {
    TBitmap copy;
    copy.AssignBitmap(source);
    copy.SetPixelFormat(pf24bit);
    prepared.Canvas().StretchBitmap({0, 0, w, h}, copy, {0, 0, copy.Width(), copy.Height()});
  }
  return prepared;
}

}  // namespace

std::vector<uint8_t> WriteBitmapMetafile(const TBitmap& source) {
  TBitmap prepared;
  const TBitmap* bitmap = &PrepareWrittenBitmap(source, prepared, false);
  const int32_t w = bitmap->Width(), h = bitmap->Height();

  // The pixel format's value serves as the bit count: 8 gives 256 palette entries, 24 gives none.
  const int bits = bitmap->PixelFormat();
  const uint32_t colors = bits <= 8 ? (1u << bits) : 0;
  const uint32_t stride = uint32_t(TBitmap::StrideFor(w, bitmap->PixelFormat()));
  const uint32_t bmiSize = 40 + colors * 4;
  // With sides of at most 4000 and 24 bits a pixel this stays within 12000 * 4000 = 48,000,000
  // bytes. A 10 x 10 picture at 24 bits has a stride of 32, so 320 bytes of pixels, a record of 80
  // + 40 + 320 = 440 and a total of 568.
  const uint32_t bitsSize = stride * uint32_t(h);
  const uint32_t headerSize = 108, recordSize = 80 + bmiSize + bitsSize, eofSize = 20;
  const uint64_t total = uint64_t(headerSize) + recordSize + eofSize;
  if (total > 0xFFFFFFFFu) throw EAbort("The picture is too large");
  std::vector<uint8_t> out(static_cast<size_t>(total), 0);
  uint8_t* p = out.data();

  // The frame in 0.01 mm at 96 pixels per inch, on a reference device of 96 pixels per inch.
  const int32_t frameW = int32_t((int64_t(w) * 2540 + 48) / 96), frameH = int32_t((int64_t(h) * 2540 + 48) / 96);
  // The bounds at 16 to 28 are inclusive, hence w - 1 and h - 1, while the frame is a physical
  // size: 100 pixels give (254000 + 48) / 96 = 2646 units.
  PutLE32(p + 0, 1);
  PutLE32(p + 4, headerSize);
  PutLE32(p + 8, 0);
  PutLE32(p + 12, 0);
  PutLE32(p + 16, uint32_t(w - 1));
  PutLE32(p + 20, uint32_t(h - 1));
  PutLE32(p + 24, 0);
  PutLE32(p + 28, 0);
  PutLE32(p + 32, uint32_t(frameW));
  PutLE32(p + 36, uint32_t(frameH));
  PutLE32(p + 40, 0x464D4520);
  PutLE32(p + 44, 0x00010000);
  PutLE32(p + 48, uint32_t(total));
  // Three records: this header, the stretch record and the end record.
  PutLE32(p + 52, 3);
  // No objects are created, but entry 0 of the handle table is reserved, so the count is 1.
  PutLE16(p + 56, 1);
  // 9600 pixels across 2540 mm, which is 100 inches, make the 96 pixels per inch that the frame
  // assumes.
  PutLE32(p + 72, 9600);    // device size in pixels
  PutLE32(p + 76, 9600);
  PutLE32(p + 80, 2540);    // ... and in millimetres
  PutLE32(p + 84, 2540);
  PutLE32(p + 100, 2540000);  // ... and in micrometres
  PutLE32(p + 104, 2540000);

  uint8_t* r = p + headerSize;
  PutLE32(r + 0, kEmrStretchDIBits);
  PutLE32(r + 4, recordSize);
  PutLE32(r + 8, 0);
  PutLE32(r + 12, 0);
  PutLE32(r + 16, uint32_t(w - 1));
  PutLE32(r + 20, uint32_t(h - 1));
  // xDest, yDest, xSrc, ySrc stay 0.
  PutLE32(r + 40, uint32_t(w));
  PutLE32(r + 44, uint32_t(h));
  // Both offsets count from the start of the record: without a palette the pixels begin at 80 + 40
  // = 120, with 256 colours at 80 + 1064 = 1144.
  PutLE32(r + 48, 80);
  PutLE32(r + 52, bmiSize);
  PutLE32(r + 56, 80 + bmiSize);
  PutLE32(r + 60, bitsSize);
  PutLE32(r + 64, 0);  // colours as RGB values
  PutLE32(r + 68, kSrcCopy);
  PutLE32(r + 72, uint32_t(w));
  PutLE32(r + 76, uint32_t(h));
  uint8_t* bmi = r + 80;
  PutLE32(bmi + 0, 40);
  PutLE32(bmi + 4, uint32_t(w));
  PutLE32(bmi + 8, uint32_t(h));  // bottom-up rows
  PutLE16(bmi + 12, 1);
  PutLE16(bmi + 14, uint16_t(bits));
  PutLE32(bmi + 20, bitsSize);
  PutLE32(bmi + 24, 3780);  // 96 pixels per inch in pixels per metre
  PutLE32(bmi + 28, 3780);
  PutLE32(bmi + 32, colors);
  const std::vector<TColor>& palette = bitmap->Palette();
  // The header announces the full 1 << bits entries, so a shorter palette is padded with black.
  // Entries are stored blue, green, red, with the fourth byte left 0.
  for (uint32_t i = 0; i < colors; ++i) {
    TColor c = i < palette.size() ? palette[i] : clBlack;
    uint8_t* q = bmi + 40 + i * 4;
    q[0] = GetBValue(c);
    q[1] = GetGValue(c);
    q[2] = GetRValue(c);
  }
  uint8_t* pixels = bmi + bmiSize;
  // A positive height means the bottom row comes first, so rows are stored in reverse: with h = 3,
  // row 0 lands in place 2.
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(pixels + size_t(h - 1 - y) * stride, bitmap->ScanLine(y), stride);

  // The end record carries no palette entries and repeats its size in its last four bytes.
  uint8_t* e = r + recordSize;
  PutLE32(e + 0, 14);
  PutLE32(e + 4, eofSize);
  PutLE32(e + 8, 0);
  PutLE32(e + 12, 16);
  PutLE32(e + 16, eofSize);
  return out;
}

// Every source is brought to 24 bits here, so the record has no palette and its header is always
// 40 bytes.
std::vector<uint8_t> WriteBitmapWindowsMetafile(const TBitmap& source, bool placeable) {
  TBitmap prepared;
  const TBitmap& bitmap = PrepareWrittenBitmap(source, prepared, true);
  const int32_t w = bitmap.Width(), h = bitmap.Height();
  const uint32_t stride = uint32_t(TBitmap::StrideFor(w, pf24bit));  // a multiple of 4
  const uint32_t bitsSize = stride * uint32_t(h);
  // Sizes in 16-bit words: the header, the stretch record (its 11 parameter words and the bitmap
  // with its 40-byte header) and the end record.
  const uint32_t headerWords = 9, recordWords = 3 + 11 + (40 + bitsSize) / 2, eofWords = 3;
  // For 10 x 10 pixels the record takes 14 + (40 + 320) / 2 = 194 words and the whole 9 + 194 + 3
  // = 206, or 412 bytes. The stride being a multiple of 4 keeps the halving exact. The 22 leading
  // bytes of a placeable file are not counted.
  const uint32_t totalWords = headerWords + recordWords + eofWords;
  const uint32_t lead = placeable ? 22 : 0;
  std::vector<uint8_t> out(lead + size_t(totalWords) * 2, 0);

  if (placeable) {
    // The bounding box in pixels at 96 units per inch, and the checksum: the XOR of the first
    // ten 16-bit words.
    uint8_t* k = out.data();
    PutLE32(k + 0, 0x9AC6CDD7);
    // Left and top stay 0, so right and bottom equal the size; the side limit keeps both within 16
    // bits.
    PutLE16(k + 10, uint16_t(w));
    PutLE16(k + 12, uint16_t(h));
    PutLE16(k + 14, 96);
    uint16_t sum = 0;
    // Runs after the other fields are set, because it covers bytes 0 to 19; the sum itself goes to
    // byte 20.
    for (int i = 0; i < 10; ++i) sum ^= GetLE16(k + i * 2);
    PutLE16(k + 20, sum);
  }

  uint8_t* p = out.data() + lead;
  PutLE16(p + 0, 1);  // in memory
  PutLE16(p + 2, uint16_t(headerWords));
  PutLE16(p + 4, 0x0300);
  PutLE32(p + 6, totalWords);
  PutLE16(p + 10, 0);  // no objects
  // The size of the largest record, which is the stretch record, as the end record has only 3
  // words.
  PutLE32(p + 12, recordWords);
  PutLE16(p + 16, 0);

  uint8_t* r = p + headerWords * 2;
  PutLE32(r + 0, recordWords);
  PutLE16(r + 4, kMetaStretchDib);
  PutLE32(r + 6, kSrcCopy);
  PutLE16(r + 10, 0);  // colours as RGB values
  PutLE16(r + 12, uint16_t(h));  // source height, width, y, x
  PutLE16(r + 14, uint16_t(w));
  PutLE16(r + 20, uint16_t(h));  // destination height, width, y, x
  PutLE16(r + 22, uint16_t(w));
  // The 3 words of record head and 11 of parameters make 28 bytes; the unwritten ones put both
  // origins at 0, 0.
  uint8_t* bmi = r + 28;
  PutLE32(bmi + 0, 40);
  PutLE32(bmi + 4, uint32_t(w));
  PutLE32(bmi + 8, uint32_t(h));  // bottom-up rows
  PutLE16(bmi + 12, 1);
  PutLE16(bmi + 14, 24);
  PutLE32(bmi + 20, bitsSize);
  PutLE32(bmi + 24, 3780);  // 96 pixels per inch in pixels per metre
  PutLE32(bmi + 28, 3780);
  uint8_t* pixels = bmi + 40;
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(pixels + size_t(h - 1 - y) * stride, bitmap.ScanLine(y), stride);

  uint8_t* e = r + size_t(recordWords) * 2;
  // Only the size is written; the function number 0 that marks the end comes from the zeroed
  // buffer.
  PutLE32(e + 0, eofWords);
  return out;
}
