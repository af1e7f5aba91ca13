// Metafiles: pictures kept as recorded drawing commands, in the enhanced format or the older
// Windows format (with or without the placeable header). The object holds the bytes as read;
// our own parser checks them before anything else looks at them, and our own player draws their
// records on the canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GfxTypes.h"

class TCanvas;
class TStream;

enum TMetafileKind : uint8_t {
  mkNone = 0,              // not a metafile the parser accepts
  mkEnhanced = 1,          // enhanced metafile
  mkWindows = 2,           // Windows metafile without the placeable header
  mkWindowsPlaceable = 3,  // Windows metafile after the 22-byte placeable header
};

// The size a metafile shows at when its header gives none that can be used.
constexpr int32_t kMetafileFallbackSide = 1440;
// Bounds of a natural size taken from a header: each side, and the bytes of its 32-bit rendering.
constexpr int32_t kMetafileMaxSide = 32767;
constexpr int64_t kMetafileMaxDecodedBytes = 268435456;
// The largest side of a bitmap wrapped into a metafile.
constexpr int32_t kMetafileMaxWrittenSide = 4000;

// What the parser found in a block of bytes.
struct TMetafileInfo {
  TMetafileKind Kind = mkNone;  // mkNone: damaged or no metafile; nothing may play it
  // True when the header gives a usable size; otherwise Width and Height are the fallback.
  bool HasSize = false;
  // Natural size in pixels at 96 pixels per inch (1440 a side without a usable size).
  int32_t Width = kMetafileFallbackSide;
  int32_t Height = kMetafileFallbackSide;
  // Enhanced: the frame in 0.01 mm (left, top, right, bottom). Placeable Windows: the bounding
  // box in units of 1/UnitsPerInch inch.
  TRect Frame;
  int32_t UnitsPerInch = 0;
  uint32_t RecordCount = 0;  // records walked, the end record included
  bool operator==(const TMetafileInfo&) const = default;
};

// Checks the header and walks every record: each length, count and offset must lie inside the
// data, and the records must end with the end record. Reads nothing outside [data, data + size).
TMetafileInfo ParseMetafileHeader(const uint8_t* data, size_t size);
// The natural size of metafile bytes at 96 pixels per inch; 1440 x 1440 when unreadable.
TPoint MetafileNaturalSize(const uint8_t* data, size_t size);

class TMetafile : public TGraphic {
 public:
  TMetafile();
  ~TMetafile() override;
  TMetafile(const TMetafile&) = delete;
  TMetafile& operator=(const TMetafile&) = delete;

  // A metafile holding a copy of the bytes; raises EAbort when the parser rejects them.
  static std::unique_ptr<TMetafile> FromBytes(const uint8_t* data, size_t size);
  // Replaces the content with a copy of the bytes; raises EAbort (content unchanged) when the
  // parser rejects them.
  void LoadFromBytes(const uint8_t* data, size_t size);
  // Reads the stream from its position to its end.
  void LoadFromStream(TStream& stream) override;
  // Writes the bytes unchanged.
  void SaveToStream(TStream& stream) override;

  TMetafileKind Kind() const { return info_.Kind; }
  const TMetafileInfo& Info() const { return info_; }
  // False when the header gives no usable size (the natural size is then 1440 a side).
  bool HasNaturalSize() const { return info_.HasSize; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t ByteSize() const { return bytes_.size(); }

  // Natural size in pixels at 96 pixels per inch.
  bool GetEmpty() const override { return bytes_.empty(); }
  int32_t GetWidth() const override { return info_.Width; }
  int32_t GetHeight() const override { return info_.Height; }

  // Plays the metafile scaled into the rectangle; drawing outside it is clipped away. Records
  // after a damaged one are not played.
  void Draw(TCanvas& canvas, const TRect& rect) override;
  void Play(TCanvas& canvas, const TRect& rect) const;
  // The metafile played on white into a new 24-bit bitmap of that size (0 = natural). Raises
  // EAbort when the size is too large for a bitmap.
  std::unique_ptr<TBitmap> Render(int32_t width = 0, int32_t height = 0) const;

  // From another metafile: its bytes unchanged. From any other picture: the picture drawn on
  // white into a bitmap of its size and wrapped as by WriteBitmapMetafile.
  void Assign(const TGraphic& source) override;
  // Into a bitmap: Render at the natural size.
  void AssignTo(TGraphic& dest) const override;

 private:
  std::vector<uint8_t> bytes_;
  TMetafileInfo info_;
};

// The smallest enhanced metafile that shows a bitmap: the header, one stretch-blit record with the
// bitmap and the end record. The frame is the bitmap's size at 96 pixels per inch. A bitmap larger
// than 4000 pixels on a side is first scaled down (keeping its proportions) to 4000 on that side;
// a transparent one is put on white. Palette bitmaps keep their palette; 32-bit ones are written
// with 24 bits. Raises EAbort for an empty bitmap.
std::vector<uint8_t> WriteBitmapMetafile(const TBitmap& bitmap);
// The smallest Windows metafile that shows a bitmap: the header, one stretch-blit record with the
// bitmap's pixels as a 24-bit device-independent bitmap, and the end record. The bitmap is
// prepared as by WriteBitmapMetafile (at most 4000 a side, on white when transparent), and every
// depth is written with 24 bits. With placeable, the 22-byte placeable header comes first, its
// bounding box the bitmap's size at 96 units per inch; without it (as RTF carries a Windows
// metafile) the size is left to the container. Raises EAbort for an empty bitmap.
std::vector<uint8_t> WriteBitmapWindowsMetafile(const TBitmap& bitmap, bool placeable);
