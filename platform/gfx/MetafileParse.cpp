// The metafile parser: the header of either format, then every record walked and its lengths,
// counts, offsets and object indexes checked against the record and the data. Anything doubtful
// is refused; the player checks every record again as it reads it.
#include <algorithm>
#include <vector>

#include "platform/gfx/Metafile.h"
#include "platform/rtl/Bytes.h"

namespace {

// A bounds-checked view of one record: reads outside it give 0 and mark the view bad.
class TRecordView {
 public:
  TRecordView(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}
  uint64_t Size() const { return size_; }
  bool Has(uint64_t offset, uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
  uint32_t U32(uint64_t offset) const { return Has(offset, 4) ? GetLE32(data_ + offset) : 0; }
  int32_t S32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }
  uint16_t U16(uint64_t offset) const { return Has(offset, 2) ? GetLE16(data_ + offset) : 0; }
  int16_t S16(uint64_t offset) const { return static_cast<int16_t>(U16(offset)); }
  const uint8_t* At(uint64_t offset) const { return data_ + offset; }

 private:
  const uint8_t* data_;
  uint64_t size_;
};

// Sizes from headers come as 32-bit values; sums are made in 64 bits so that none wraps.
constexpr uint64_t kDibHeaderSize = 40;

struct TDibShape {
  int32_t width = 0;
  int32_t height = 0;  // rows, whatever the direction
};

// A device-independent bitmap split over a header block and a pixel block. Uncompressed or
// bit-field pixels only: run-length and embedded compressed images are refused.
bool CheckDib(const TRecordView& bmi, uint64_t bitsSize, bool paletteIndexes, TDibShape& shape) {
  if (!bmi.Has(0, kDibHeaderSize)) return false;
  uint32_t headerSize = bmi.U32(0);
  int32_t width = bmi.S32(4), height = bmi.S32(8);
  uint16_t planes = bmi.U16(12), bits = bmi.U16(14);
  uint32_t compression = bmi.U32(16), used = bmi.U32(32);
  if (headerSize < kDibHeaderSize || headerSize > bmi.Size()) return false;
  if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1) return false;
  int64_t rows = height < 0 ? -int64_t(height) : height;
  if (!ValidBitmapSize(width, rows)) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  uint64_t masks = 0;
  if (compression == 3) {  // bit fields
    if (bits != 16 && bits != 32) return false;
    if (headerSize == kDibHeaderSize) masks = 12;
  } else if (compression != 0) {
    return false;
  }
  uint64_t colors = used;
  if (bits <= 8) {
    if (colors == 0) colors = uint64_t(1) << bits;
    if (colors > (uint64_t(1) << bits)) return false;
  } else if (colors > 256) {
    return false;
  }
  uint64_t table = colors * (paletteIndexes ? 2 : 4);
  if (!bmi.Has(headerSize, masks + table)) return false;
  uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
  if (stride * uint64_t(rows) > bitsSize) return false;
  shape = {width, int32_t(rows)};
  return true;
}

// A source rectangle must lie inside its bitmap.
bool SourceInside(const TDibShape& dib, int64_t x, int64_t y, int64_t cx, int64_t cy) {
  return x >= 0 && y >= 0 && cx >= 0 && cy >= 0 && x + cx <= dib.width && y + cy <= dib.height;
}

// ---- Enhanced metafiles ----

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kEmrHeader = 1, kEmrEof = 14, kEmrMax = 122;

// The smallest size of each record kind (0: a kind that does not exist).
constexpr uint16_t kEmfMinSize[kEmrMax + 1] = {
    0,                                                // 0
    88,  28,  28,  28,  28,  28,  32,  32,  16,  16,  // 1-10
    16,  16,  16,  20,  20,  12,  12,  12,  12,  12,  // 11-20
    12,  12,  32,  12,  12,  16,  16,  8,   24,  24,  // 21-30
    24,  24,  8,   12,  32,  36,  12,  28,  24,  12,  // 31-40
    28,  24,  24,  32,  40,  40,  40,  12,  16,  20,  // 41-50
    16,  8,   24,  16,  40,  28,  12,  12,  8,   8,   // 51-60
    8,   24,  24,  24,  8,   8,   12,  8,   0,   12,  // 61-70
    32,  40,  28,  28,  16,  100, 108, 128, 140, 76,  // 71-80
    80,  104, 76,  76,  28,  28,  28,  28,  28,  32,  // 81-90
    32,  28,  32,  32,  52,  40,  40,  12,  340, 12,  // 91-100
    12,  12,  28,  48,  16,  16,  0,   36,  8,   20,  // 101-110
    24,  20,  20,  108, 12,  108, 0,   36,  20,  16,  // 111-120
    24,  608,                                         // 121-122
};

class TEmfChecker {
 public:
  explicit TEmfChecker(uint32_t handles) : handles_(handles) {}

  bool Record(uint32_t type, const TRecordView& r) {
    switch (type) {
      case 2: case 3: case 4: case 5: case 6:  // poly shapes, 32-bit points
        return Count(r, 24, 28, 8);
      case 85: case 86: case 87: case 88: case 89:  // the same with 16-bit points
        return Count(r, 24, 28, 4);
      case 7: case 8:
        return PolyPoly(r, 8);
      case 90: case 91:
        return PolyPoly(r, 4);
      case 56:  // poly draw: points, then one type byte each
        return Count(r, 24, 28, 9);
      case 92:
        return Count(r, 24, 28, 5);
      case 83: case 84:
        return Text(r, 36, type == 84);
      case 96: case 97: {
        uint64_t n = r.U32(36);
        if (!r.Has(40, n * 40)) return false;
        for (uint64_t i = 0; i < n; ++i)
          if (!Text(r, 40 + i * 40, type == 97)) return false;
        return true;
      }
      case 108: {  // small text
        uint64_t n = r.U32(16);
        uint32_t options = r.U32(20);
        uint64_t at = 36 + ((options & 0x100) ? 0 : 16);
        return r.Has(at, n * ((options & 0x200) ? 1 : 2));
      }
      case 76:
        return Blit(r, 80, 84, 88, 92, 96, 44, 48, r.S32(32), r.S32(36));
      case 77: case 114: case 116:
        return Blit(r, 80, 84, 88, 92, 96, 44, 48, r.S32(100), r.S32(104));
      case 78:
        return Blit(r, 80, 84, 88, 92, 96, 44, 48, r.S32(32), r.S32(36)) &&
               Blit(r, 108, 112, 116, 120, 124, 100, 104, r.S32(32), r.S32(36));
      case 79:
        return Blit(r, 92, 96, 100, 104, 108, 48, 52, r.S32(56), r.S32(60)) &&
               Blit(r, 120, 124, 128, 132, 136, 112, 116, r.S32(56), r.S32(60));
      case 80: {
        // The pixel block holds scan lines iStartScan .. iStartScan + cScans of the bitmap.
        if (!Blit(r, 64, 48, 52, 56, 60, -1, -1, 0, 0)) return false;
        return true;
      }
      case 81:
        return Blit(r, 64, 48, 52, 56, 60, 32, 36, r.S32(40), r.S32(44));
      case 93: case 94:
        return Handle(r.U32(8)) && Blit(r, 12, 16, 20, 24, 28, -1, -1, 0, 0);
      case 95: {
        uint64_t entries = r.U32(48);
        return Handle(r.U32(8)) && r.Has(52, entries * 4) && Blit(r, -1, 12, 16, 20, 24, -1, -1, 0, 0);
      }
      case 38: case 39: case 82: case 99: case 122:  // objects made at a handle index
        return Handle(r.U32(8));
      case 37: case 40: case 48:  // selecting or deleting: an index or a stock object
        return StockOrHandle(r.U32(8));
      case 49: {
        uint64_t n = r.U16(14);
        return Handle(r.U32(8)) && r.Has(16, n * 4);
      }
      case 50: {
        uint64_t n = r.U32(16);
        return Handle(r.U32(8)) && r.Has(20, n * 4);
      }
      case 51:
        return Handle(r.U32(8));
      case 70: case 102:
        return r.Has(12, r.U32(8));
      case 103:
        return r.Has(28, r.U32(24));
      case 105: case 106:
        return r.Has(16, r.U32(12));
      case 110:
        return r.Has(20, uint64_t(r.U32(12)) + r.U32(16));
      case 112: case 113:
        return r.Has(20, uint64_t(r.U32(12)) + r.U32(16));
      case 121:
        return r.Has(24, uint64_t(r.U32(16)) + r.U32(20));
      case 119:
        return r.Has(12, uint64_t(r.U32(8)) * 8 + 8);
      case 75:
        return Region(r, 8, 16);
      case 71:
        return Handle(r.U32(28)) && Region(r, 24, 32);
      case 72:
        return Handle(r.U32(28)) && Region(r, 24, 40);
      case 73: case 74:
        return Region(r, 24, 28);
      case 31: case 32:  // scaling by fractions: no zero denominators
        return r.S32(12) != 0 && r.S32(20) != 0;
      case 118: {  // gradient fill: vertices, then rectangles or triangles of vertex indexes
        uint64_t vertices = r.U32(24), shapes = r.U32(28);
        uint32_t mode = r.U32(32);
        if (mode > 2) return false;
        uint64_t each = mode == 2 ? 12 : 8;
        uint64_t at = 36 + vertices * 16;
        if (!r.Has(36, vertices * 16) || !r.Has(at, shapes * each)) return false;
        for (uint64_t i = 0; i < shapes * (each / 4); ++i)
          if (r.U32(at + i * 4) >= vertices) return false;
        return true;
      }
      default:
        return true;
    }
  }

 private:
  // count at countAt, count x itemSize bytes from dataAt
  static bool Count(const TRecordView& r, uint64_t countAt, uint64_t dataAt, uint64_t itemSize) {
    return r.Has(dataAt, uint64_t(r.U32(countAt)) * itemSize);
  }
  static bool PolyPoly(const TRecordView& r, uint64_t pointSize) {
    uint64_t polys = r.U32(24), points = r.U32(28);
    if (!r.Has(32, polys * 4)) return false;
    uint64_t sum = 0;
    for (uint64_t i = 0; i < polys; ++i) sum += r.U32(32 + i * 4);
    return sum == points && r.Has(32 + polys * 4, points * pointSize);
  }
  // The text part (ptlReference, nChars, offString, fOptions, rcl, offDx) at the given offset.
  static bool Text(const TRecordView& r, uint64_t at, bool wide) {
    if (!r.Has(at, 40)) return false;
    uint64_t chars = r.U32(at + 8), offString = r.U32(at + 12), offDx = r.U32(at + 36);
    uint32_t options = r.U32(at + 16);
    if (!r.Has(offString, chars * (wide ? 2 : 1))) return false;
    if (chars == 0) return true;
    uint64_t dx = chars * ((options & 0x2000) ? 8 : 4);
    return offDx == 0 || r.Has(offDx, dx);
  }
  // A bitmap given by header and pixel offsets and sizes within the record (negative offsets:
  // not in this record), with its source rectangle when the record takes one.
  bool Blit(const TRecordView& r, int64_t usageAt, uint64_t offBmiAt, uint64_t cbBmiAt, uint64_t offBitsAt,
            uint64_t cbBitsAt, int64_t xAt, int64_t yAt, int32_t cx, int32_t cy) {
    uint64_t offBmi = r.U32(offBmiAt), cbBmi = r.U32(cbBmiAt), offBits = r.U32(offBitsAt), cbBits = r.U32(cbBitsAt);
    if (cbBmi == 0) return cbBits == 0 && r.Has(offBmi, 0) && r.Has(offBits, 0);  // no bitmap
    uint32_t usage = usageAt >= 0 ? r.U32(uint64_t(usageAt)) : 0;
    if (usage > 1) return false;
    if (offBmi < 8 || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return false;
    TDibShape dib;
    if (!CheckDib(TRecordView(r.At(offBmi), cbBmi), cbBits, usage == 1, dib)) return false;
    if (xAt < 0) return true;
    return SourceInside(dib, r.S32(uint64_t(xAt)), r.S32(uint64_t(yAt)), cx, cy);
  }
  // Region data: a 32-byte header, then nCount rectangles of 16 bytes.
  static bool Region(const TRecordView& r, uint64_t sizeAt, uint64_t dataAt) {
    uint64_t cb = r.U32(sizeAt);
    if (cb == 0) return true;
    if (cb < 32 || !r.Has(dataAt, cb)) return false;
    uint64_t count = r.U32(dataAt + 8);
    return count * 16 + 32 <= cb;
  }
  bool Handle(uint32_t index) const { return index >= 1 && index < handles_; }
  bool StockOrHandle(uint32_t index) const {
    if (index & 0x80000000u) return (index & 0x7FFFFFFFu) <= 19;
    return Handle(index);
  }

  uint32_t handles_;
};

bool ParseEmf(const uint8_t* data, size_t size, TMetafileInfo& info) {
  TRecordView all(data, size);
  uint32_t headerSize = all.U32(4);
  if (size < 88 || all.U32(0) != kEmrHeader || all.U32(40) != kEmfSignature) return false;
  if (headerSize < 88 || headerSize % 4 || headerSize > size) return false;
  uint64_t total = all.U32(48);
  uint32_t handles = all.U16(56);
  if (total < headerSize || total > size || total % 4) return false;
  // Description (UTF-16) and pixel format inside the header record, whatever their sizes: an
  // offset of a description that counts no units must still point inside the header.
  uint64_t descChars = all.U32(60), descOffset = all.U32(64);
  TRecordView header(data, headerSize);
  if (descChars ? descOffset < 88 || !header.Has(descOffset, descChars * 2)
                : descOffset != 0 && !header.Has(descOffset, 2))
    return false;
  if (headerSize >= 100) {
    uint64_t cbPixel = all.U32(88), offPixel = all.U32(92);
    if ((cbPixel && offPixel < 88) || !header.Has(offPixel, cbPixel)) return false;
  }
  if (handles == 0) return false;  // index 0 is reserved, so even an empty file counts one

  TEmfChecker checker(handles);
  uint64_t at = headerSize;
  uint32_t count = 1;
  bool ended = false;
  while (at < total) {
    if (total - at < 8) return false;
    uint32_t type = GetLE32(data + at), length = GetLE32(data + at + 4);
    if (length < 8 || length % 4 || length > total - at) return false;
    if (type == kEmrHeader || type > kEmrMax || kEmfMinSize[type] == 0 || length < kEmfMinSize[type]) return false;
    TRecordView r(data + at, length);
    if (!checker.Record(type, r)) return false;
    ++count;
    at += length;
    if (type == kEmrEof) {
      uint64_t entries = r.U32(8), offset = r.U32(12);
      if ((entries && offset < 16) || !r.Has(offset, entries * 4)) return false;
      ended = true;
      break;
    }
  }
  // The header's record count is not checked: writers disagree on it, and nothing relies on it.
  if (!ended) return false;

  info.Kind = mkEnhanced;
  info.RecordCount = count;
  info.Frame = {all.S32(24), all.S32(28), all.S32(32), all.S32(36)};
  info.UnitsPerInch = 2540;
  return true;
}

// ---- Windows metafiles ----

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

// The smallest parameter size in 16-bit words of each record the player knows; -1 for unknown.
int WmfMinParams(uint16_t function) {
  switch (function) {
    case 0x0000: case 0x001E: case 0x0035: return 0;
    case 0x0102: case 0x0103: case 0x0104: case 0x0105: case 0x0106: case 0x0107: case 0x0108:
    case 0x0127: case 0x012A: case 0x012B: case 0x012C: case 0x012D: case 0x012E: case 0x0139:
    case 0x0149: case 0x01F0: case 0x0234: return 1;
    case 0x0201: case 0x0209: case 0x020A: case 0x020B: case 0x020C: case 0x020D: case 0x020E:
    case 0x020F: case 0x0211: case 0x0213: case 0x0214: case 0x0220: case 0x0228: case 0x0231: return 2;
    case 0x0410: case 0x0412: case 0x0415: case 0x0416: case 0x0418: case 0x0419: case 0x041B:
    case 0x041F: case 0x0429: case 0x02FC: return 4;
    case 0x02FA: case 0x0548: return 5;
    case 0x061C: case 0x061D: return 6;
    case 0x0817: case 0x081A: case 0x0830: return 8;
    case 0x02FB: return 9;
    case 0x06FF: return 11;
    // variable records: checked one by one
    case 0x0037: case 0x00F7: case 0x0436: return 2;
    case 0x0324: case 0x0325: case 0x0538: case 0x0521: return 1;
    case 0x0A32: return 4;
    case 0x0626: return 2;
    case 0x0142: return 2;
    case 0x0940: return 8;
    case 0x0B41: return 10;
    case 0x0922: return 9;
    case 0x0B23: return 11;
    case 0x0D33: return 9;
    case 0x0F43: return 11;
    default: return -1;
  }
}

class TWmfChecker {
 public:
  explicit TWmfChecker(uint16_t objects) : slots_(objects, false) {}

  // params: the record's parameters (after size and function); words: the record's size.
  bool Record(uint16_t function, const TRecordView& p, uint64_t words) {
    switch (function) {
      case 0x0324: case 0x0325:
        return p.Has(2, uint64_t(p.U16(0)) * 4);
      case 0x0538: {
        uint64_t polys = p.U16(0), sum = 0;
        if (!p.Has(2, polys * 2)) return false;
        for (uint64_t i = 0; i < polys; ++i) sum += p.U16(2 + i * 2);
        return p.Has(2 + polys * 2, sum * 4);
      }
      case 0x0521: {
        uint64_t len = p.U16(0);
        return p.Has(2, ((len + 1) & ~uint64_t(1)) + 4);
      }
      case 0x0A32: {
        uint64_t len = p.U16(4);
        uint16_t options = p.U16(6);
        uint64_t at = 8 + ((options & 0x0006) ? 8 : 0);
        return p.Has(at, len);
      }
      case 0x0037: case 0x00F7: case 0x0436:
        return p.Has(4, uint64_t(p.U16(2)) * 4) && (function != 0x00F7 || Create());
      case 0x0626:
        return p.Has(4, p.U16(2));
      case 0x02FB: {  // font: the face name must end inside the record
        for (uint64_t i = 18; i < p.Size(); ++i)
          if (*p.At(i) == 0) return Create();
        return false;
      }
      case 0x02FA: case 0x02FC:
        return Create();
      case 0x06FF:
        return RegionData(p) && Create();
      case 0x0142:
        return Dib(p, 4, p.U16(2), -1, 0, 0, 0, 0) && Create();
      case 0x0F43:
        return Dib(p, 22, p.U16(4), 1, p.S16(12), p.S16(10), p.S16(8), p.S16(6));
      case 0x0D33:
        return Dib(p, 18, p.U16(0), -1, 0, 0, 0, 0);
      case 0x0940:
        if (words == 3 + 9) return true;  // no bitmap: a pattern fill
        return Dib(p, 16, 0, 1, p.S16(6), p.S16(4), p.S16(10), p.S16(8));
      case 0x0B41:
        if (words == 3 + 11) return true;
        return Dib(p, 20, 0, 1, p.S16(10), p.S16(8), p.S16(6), p.S16(4));
      case 0x0922:
        return words == 3 + 9;  // the old device-dependent bitmap form is refused
      case 0x0B23:
        return words == 3 + 11;
      case 0x012D: case 0x0234: case 0x012C: case 0x012A: case 0x012B:
        return Exists(p.U16(0));
      case 0x0228: case 0x0429:
        return Exists(p.U16(0)) && Exists(p.U16(2));
      case 0x01F0:  // deleting an empty slot does nothing
        if (p.U16(0) >= slots_.size()) return false;
        slots_[p.U16(0)] = false;
        return true;
      case 0x0410: case 0x0412:  // scaling by fractions: no zero denominators
        return p.S16(0) != 0 && p.S16(4) != 0;
      default:
        return true;
    }
  }

 private:
  // Objects take the lowest free slot of the table the header sizes.
  bool Create() {
    for (size_t i = 0; i < slots_.size(); ++i)
      if (!slots_[i]) return slots_[i] = true;
    return false;
  }
  bool Exists(uint16_t index) const { return index < slots_.size() && slots_[index]; }
  // A bitmap that fills the rest of the record after `at` bytes, with its source rectangle when
  // srcCheck is set.
  bool Dib(const TRecordView& p, uint64_t at, uint16_t usage, int srcCheck, int64_t x, int64_t y, int64_t cx,
           int64_t cy) {
    if (usage > 1 || !p.Has(at, kDibHeaderSize)) return false;
    TRecordView bmi(p.At(at), p.Size() - at);
    uint32_t headerSize = bmi.U32(0);
    uint16_t bits = bmi.U16(14);
    uint32_t compression = bmi.U32(16), used = bmi.U32(32);
    uint64_t colors = used ? used : (bits <= 8 ? (uint64_t(1) << bits) : 0);
    uint64_t headerBytes = uint64_t(headerSize) + (compression == 3 && headerSize == kDibHeaderSize ? 12 : 0) +
                           colors * (usage == 1 ? 2 : 4);
    if (headerBytes > bmi.Size()) return false;
    TDibShape dib;
    if (!CheckDib(TRecordView(bmi.At(0), headerBytes), bmi.Size() - headerBytes, usage == 1, dib)) return false;
    return srcCheck < 0 || SourceInside(dib, x, y, cx, cy);
  }
  // A region: a 22-byte head, then scans of (count, top, bottom, count/2 pairs, count).
  static bool RegionData(const TRecordView& p) {
    uint64_t scans = p.U16(10), at = 22;
    if (!p.Has(0, 22)) return false;
    for (uint64_t i = 0; i < scans; ++i) {
      uint64_t count = p.U16(at);
      if (count % 2 || !p.Has(at, 6 + count * 2 + 2) || p.U16(at + 6 + count * 2) != count) return false;
      at += 6 + count * 2 + 2;
    }
    return true;
  }

  std::vector<bool> slots_;
};

bool ParseWmf(const uint8_t* data, size_t size, TMetafileInfo& info) {
  TRecordView all(data, size);
  uint64_t base = 0;
  bool placeable = all.U32(0) == kPlaceableKey;
  if (placeable) {
    if (size < 22) return false;
    base = 22;
  }
  if (!all.Has(base, 18)) return false;
  uint16_t type = all.U16(base), headerWords = all.U16(base + 2), version = all.U16(base + 4);
  uint64_t words = uint64_t(all.U16(base + 6)) | (uint64_t(all.U16(base + 8)) << 16);
  uint16_t objects = all.U16(base + 10);
  uint64_t maxRecord = all.U32(base + 12);
  if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300)) return false;
  if (words < 9 + 3 || !all.Has(base, words * 2) || maxRecord < 3 || maxRecord > words) return false;

  TWmfChecker checker(objects);
  uint64_t end = base + words * 2, at = base + 18;
  uint32_t count = 0;
  bool ended = false;
  while (at < end) {
    if (end - at < 6) return false;
    uint64_t recordWords = GetLE32(data + at);
    uint16_t function = GetLE16(data + at + 4);
    if (recordWords < 3 || recordWords > maxRecord || recordWords * 2 > end - at) return false;
    int minParams = WmfMinParams(function);
    if (minParams < 0 || recordWords < uint64_t(3 + minParams)) return false;
    TRecordView params(data + at + 6, recordWords * 2 - 6);
    if (!checker.Record(function, params, recordWords)) return false;
    ++count;
    at += recordWords * 2;
    if (function == 0) {
      ended = true;
      break;
    }
  }
  if (!ended) return false;

  info.Kind = placeable ? mkWindowsPlaceable : mkWindows;
  info.RecordCount = count;
  if (placeable) {
    info.Frame = {all.S16(6), all.S16(8), all.S16(10), all.S16(12)};
    info.UnitsPerInch = all.U16(14);
  }
  return true;
}

// Pixels at 96 per inch of a length in 1/unitsPerInch inch, bounded; 0 when unusable.
int32_t FrameToPixels(int64_t length, int64_t unitsPerInch) {
  if (length <= 0 || unitsPerInch <= 0) return 0;
  int64_t pixels = (length * 96 + unitsPerInch / 2) / unitsPerInch;
  return static_cast<int32_t>(std::clamp<int64_t>(pixels, 1, int64_t(kMetafileMaxSide) + 1));
}

}  // namespace

TMetafileInfo ParseMetafileHeader(const uint8_t* data, size_t size) {
  TMetafileInfo info;
  if (!data || size == 0) return info;
  TMetafileInfo found;
  if (!ParseEmf(data, size, found) && !ParseWmf(data, size, found)) return info;
  info = found;
  if (info.UnitsPerInch > 0) {
    int64_t w = FrameToPixels(int64_t(info.Frame.right) - info.Frame.left, info.UnitsPerInch);
    int64_t h = FrameToPixels(int64_t(info.Frame.bottom) - info.Frame.top, info.UnitsPerInch);
    if (w > 0 && h > 0 && w <= kMetafileMaxSide && h <= kMetafileMaxSide && w * h * 4 <= kMetafileMaxDecodedBytes) {
      info.HasSize = true;
      info.Width = int32_t(w);
      info.Height = int32_t(h);
    }
  }
  return info;
}

TPoint MetafileNaturalSize(const uint8_t* data, size_t size) {
  TMetafileInfo info = ParseMetafileHeader(data, size);
  return {info.Width, info.Height};
}
