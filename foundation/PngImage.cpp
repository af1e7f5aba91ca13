/*
 * Decodes PNG data into bitmaps or separate colour and alpha planes, and encodes bitmaps as PNG.
 * Both loading routes meet in DecodePng, which gathers the chunks, checks header and sizes, builds
 * the palette, then inflates, unfilters and converts the rows pass by pass. Gamma must be built
 * before the palette, and a row must be unfiltered before the one below it. Damage raises EAbort,
 * which DecodePngRgba and LoadPngResource turn into a plain failure result. Saving goes the other
 * way: each row is filtered four ways, one result is picked, and the whole deflated stream goes
 * out as a single IDAT chunk.
 */
#include "foundation/PngImage.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// These values index both kChunkNames and the chunk buffers in DecodePng, so the enum and the name
// table must keep the same order.
enum { ckIHDR, ckGAMA, ckPLTE, ckIDAT, ckTRNS, ckIEND, ckCount };
const char kChunkNames[ckCount][5] = {"IHDR", "gAMA", "PLTE", "IDAT", "tRNS", "IEND"};

// Being noreturn, it lets ChannelsOf end without a return value after the switch.
[[noreturn]] void Bad(const char* what) { throw EAbort(what); }

struct Header {
  uint32_t width = 0, height = 0;
  int depth = 0, colorType = 0;
  bool interlaced = false;
  // Samples per pixel as stored in the file; a palette pixel counts as one sample, its index.
  int channels = 1;
};

int ChannelsOf(int colorType) {
  switch (colorType) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 3:
      return 1;
    case 4:
      return 2;
    case 6:
      return 4;
  }
  Bad("Unknown PNG colour type");
}

// DecodePng calls this before any row is touched; the converters rely on it, since colour types 2,
// 4 and 6 take depth / 8 as their sample size and would get 0 for a depth below 8.
bool DepthAllowed(int colorType, int depth) {
  switch (colorType) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
  }
  return false;
}

// Row bytes of a pass or image of the given width (64-bit: the caller checks the bounds).
uint64_t RowBytes(const Header& h, uint64_t width) { return (width * h.depth * h.channels + 7) / 8; }

// A pass holds the pixels at row0 + i * rowStep, col0 + j * colStep. Each start is smaller than
// its step, so the rounded-up counts in DecodePng cannot wrap below zero.
struct Pass {
  int row0, col0, rowStep, colStep;
};
// The order is that of the passes in the compressed stream and must not change.
const Pass kAdam7[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                        {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For a = 100, b = 50, c =
// 60 the estimate is 90 and the distances are 10, 40 and 30, so a wins. Reading and saving share
// this function, so the tie order has to match the PNG format.
uint8_t Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  if (pb <= pc) return uint8_t(b);
  return uint8_t(c);
}

// Restores a row in place, from left to right, so row[i - bpp] is already a restored byte when it
// is read. `prev` must be the restored row above, or zeros at the top of a pass. Sums wrap modulo
// 256 on purpose.
void Unfilter(uint8_t type, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
  switch (type) {
    case 0:
      break;
    case 1:
      // The first pixel has no left neighbour and stays as it is, hence the start at bpp.
      for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + prev[i]);
      break;
    case 3:
      // The sum is taken as an int, so its ninth bit survives the shift: 200 and 100 average to
      // 150.
      for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + (((i >= bpp ? row[i - bpp] : 0) + prev[i]) >> 1));
      break;
    case 4:
      for (size_t i = 0; i < n; ++i)
        row[i] = uint8_t(row[i] + Paeth(i >= bpp ? row[i - bpp] : 0, prev[i], i >= bpp ? prev[i - bpp] : 0));
      break;
    default:
      Bad("Unknown PNG filter");
  }
}

// Rows are inflated a band of about this many bytes at a time, straight into the buffer they are
// unfiltered in: one inflate call per row would cost about a fifth more.
constexpr size_t kBandBytes = 64 * 1024;

// Inflates the image data piece by piece. The stream must hold exactly the bytes the rows take:
// less or more data is damage.
class TBandInflater {
 public:
  // Keeps only a pointer into `data`, which must outlive the inflater and stay unchanged
  // meanwhile.
  explicit TBandInflater(const std::vector<uint8_t>& data) {
    if (inflateInit(&z_) != Z_OK) throw EOutOfMemory();
    z_.next_in = const_cast<uint8_t*>(data.data());
    z_.avail_in = static_cast<uInt>(data.size());
  }
  ~TBandInflater() { inflateEnd(&z_); }
  // zlib's internal state points back at its z_stream, so a copied or moved object would not work.
  TBandInflater(const TBandInflater&) = delete;
  TBandInflater& operator=(const TBandInflater&) = delete;

  // Fills `out` with the next n bytes; false when the stream ends or breaks before.
  bool Read(uint8_t* out, size_t n) {
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(n);
    while (z_.avail_out > 0) {
      // Tested before inflating, not after: a stream may end exactly on the last byte asked for,
      // and that read still succeeds. Input that runs out makes inflate return an error code,
      // which ends the loop on the next turn.
      if (rc_ != Z_OK) return false;
      rc_ = inflate(&z_, Z_NO_FLUSH);
    }
    return true;
  }

  // True when the stream still yields data after the last byte read.
  bool HasMore() {
    // Used-up input counts as finished even without an end marker, so a stream cut right after the
    // last pixel is accepted.
    if (rc_ == Z_STREAM_END || z_.avail_in == 0) return false;
    uint8_t probe;
    z_.next_out = &probe;
    z_.avail_out = 1;
    int rc = inflate(&z_, Z_NO_FLUSH);
    // Only a byte really produced counts; trailing input that yields no output does not.
    return z_.avail_out == 0 && (rc == Z_OK || rc == Z_STREAM_END);
  }

 private:
  z_stream z_{};
  // Result of the last inflate call in Read. Once it is no longer Z_OK, further reads of one or
  // more bytes fail.
  int rc_ = Z_OK;
};

struct Decoder {
  Header h;
  bool hasGamma = false;
  // Filled only when hasGamma is set; read it through G, which passes values through otherwise.
  uint8_t gamma[256];
  std::vector<TColor> palette;
  uint32_t paletteCount = 0;  // entries taken from the file (indexes at or past it show entry 0)
  TPixelFormat format = pf24bit;

  uint8_t G(uint8_t v) const { return hasGamma ? gamma[v] : v; }

  void BuildGamma(const std::vector<uint8_t>& chunk) {
    if (chunk.size() < 4) return;
    uint32_t g = GetBE32(chunk.data());
    if (g == 0) return;  // undefined exponent: the chunk is ignored
    // A stored value of 45455 gives an exponent of about 1 and a table that changes nothing;
    // 100000 gives about 0.4545, which lifts 128 to 186.
    double e = 45454.545455 / g;
    for (int i = 0; i < 256; ++i) {
      double v = std::round(255.0 * std::pow(i / 255.0, e));
      gamma[i] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
    }
    hasGamma = true;
  }

  // Writes sample `value` (already in bitmap terms) of pixel x into a bitmap row.
  void PutIndex(uint8_t* row, uint32_t x, uint32_t value) const {
    switch (format) {
      case pf1bit: {
        // The leftmost pixel sits in the highest bit: x = 10 goes to byte 1 under mask 0x20. Only
        // that bit changes, because passes of an interlaced picture fill the same byte at
        // different times.
        uint8_t bit = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = value ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
        break;
      }
      case pf4bit: {
        uint8_t& b = row[x >> 1];
        // Even pixels take the high half of the byte, odd ones the low half; the other half is
        // kept.
        b = (x & 1) ? uint8_t((b & 0xF0) | (value & 15)) : uint8_t((b & 0x0F) | (value << 4));
        break;
      }
      default:
        row[x] = uint8_t(value);
        break;
    }
  }

  // Extracts sample i of a packed row, leftmost sample in the highest bits. At depth 2, sample 5
  // is in byte 1, shifted down by 4. The result is the raw value, not scaled to 0..255.
  static uint32_t Sample(const uint8_t* raw, uint32_t i, int depth) {
    switch (depth) {
      case 1:
        return (raw[i >> 3] >> (7 - (i & 7))) & 1;
      case 2:
        return (raw[i >> 2] >> (6 - 2 * (i & 3))) & 3;
      case 4:
        return (raw[i >> 1] >> (4 - 4 * (i & 1))) & 15;
      case 8:
        return raw[i];
      default:
        return raw[2 * i];  // 16 bits: the high byte
    }
  }

  // Alpha 255 keeps c and alpha 0 gives 255. The division truncates: black at alpha 128 becomes
  // 127.
  static uint8_t OverWhite(uint8_t c, uint8_t a) { return uint8_t((c * a + (255 - a) * 255) / 255); }

  // Converts an unfiltered row of `count` pixels into the bitmap row at x0, x0 + step, ...
  void ConvertRow(const uint8_t* raw, uint32_t count, uint8_t* out, uint32_t x0, uint32_t step) const {
    int ct = h.colorType, depth = h.depth;
    if (ct == 0 || ct == 3) {
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t s = Sample(raw, i, depth);
        // Must come before the widening below, as paletteCount counts the file's own entries.
        if (ct == 3 && s >= paletteCount) s = 0;
        if (depth == 2) s *= 5;  // 2-bit samples widened to the repeated 16-entry palette
        PutIndex(out, x0 + i * step, s);
      }
    } else if (ct == 4) {
      int bytes = depth / 8;
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = raw + size_t(i) * 2 * bytes;
        // Grey is blended without gamma here; the grey palette built in DecodePng already carries
        // it. At 16 bits, p[0] and p[bytes] are the high bytes of grey and alpha.
        PutIndex(out, x0 + i * step, OverWhite(p[0], p[bytes]));
      }
    } else {
      int bytes = depth / 8;
      int stride = ct == 6 ? 4 * bytes : 3 * bytes;
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = raw + size_t(i) * stride;
        // Colour pixels have no palette, so gamma is applied here, before the blend over white.
        uint8_t r = G(p[0]), g = G(p[bytes]), b = G(p[2 * bytes]);
        if (ct == 6) {
          uint8_t a = p[3 * bytes];
          r = OverWhite(r, a);
          g = OverWhite(g, a);
          b = OverWhite(b, a);
        }
        // Bitmap rows store blue first, while the file stores red first.
        uint8_t* q = out + size_t(x0 + i * step) * 3;
        q[0] = b;
        q[1] = g;
        q[2] = r;
      }
    }
  }

  // For the colours as they stand: an unfiltered row into R, G, B bytes and alpha bytes at
  // x0, x0 + step, ... Palette entries are then raw and paletteAlpha holds their alpha.
  std::vector<uint8_t> paletteAlpha;
  void ConvertRowRgba(const uint8_t* raw, uint32_t count, uint8_t* rgb, uint8_t* alpha, uint32_t x0,
                      uint32_t step) const {
    // Depths below 8 would give 0 bytes; they occur only with the types read through Sample, so
    // the 1 is merely a floor.
    const int ct = h.colorType, depth = h.depth, bytes = std::max(1, depth / 8);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t r, g, b, a = 255;
      if (ct == 0 || ct == 3) {
        uint32_t s = Sample(raw, i, depth);
        // Replaced before the alpha lookup, so an index out of range takes both the colour and the
        // alpha of entry 0.
        if (ct == 3 && s >= paletteCount) s = 0;
        if (ct == 3 && s < paletteAlpha.size()) a = paletteAlpha[s];
        // Grey samples go through the palette too, which holds the gamma-corrected ramp. At depth
        // 2 the index is multiplied by 5 to match the 16-entry layout.
        const TColor c = palette[depth == 2 ? s * 5 : s];
        r = GetRValue(c);
        g = GetGValue(c);
        b = GetBValue(c);
      } else if (ct == 4) {
        const uint8_t* p = raw + size_t(i) * 2 * bytes;
        r = g = b = G(p[0]);
        a = p[bytes];
      } else {
        const uint8_t* p = raw + size_t(i) * (ct == 6 ? 4 : 3) * bytes;
        r = G(p[0]);
        g = G(p[bytes]);
        b = G(p[2 * bytes]);
        if (ct == 6) a = p[3 * bytes];
      }
      const size_t x = x0 + i * step;
      rgb[x * 3] = r;
      rgb[x * 3 + 1] = g;
      rgb[x * 3 + 2] = b;
      alpha[x] = a;
    }
  }
};

// Decodes PNG bytes into `result` (colours over white), or, with `rgba`, into its colour and
// alpha planes with the colours as they stand. Raises EAbort on damaged or unsupported data.
void DecodePng(const uint8_t* data, size_t size, TBitmap* result, TPngRgba* rgba);

}  // namespace

std::unique_ptr<TPNGImage> CreatePNGImage() { return std::make_unique<TPNGImage>(); }

// Copies pixel by pixel because the requested format may differ from the one the decoder chose.
std::unique_ptr<TBitmap> LoadPngResource(const std::string& name, TPixelFormat format) {
  TResource res = FindResource("PNG", name);
  if (!res) return nullptr;
  auto png = CreatePNGImage();
  try {
    png->LoadFromBytes(res.Data, res.Size);
  } catch (const EAbort&) {
    return nullptr;
  }
  if (png->GetEmpty()) return nullptr;
  auto bitmap = std::make_unique<TBitmap>(png->Width(), png->Height(), format);
  for (int y = 0; y < png->Height(); ++y)
    for (int x = 0; x < png->Width(); ++x) bitmap->SetPixel(x, y, png->GetPixel(x, y));
  return bitmap;
}

void TPNGImage::LoadFromStream(TStream& stream) {
  int64_t size = stream.GetSize() - stream.GetPosition();
  // Checked before the buffer is allocated, so an absurd size costs no memory. The picture is
  // taken to reach from the current position to the end of the stream.
  if (size < 8 || size > (int64_t(1) << 31)) Bad("Not a PNG picture");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.ReadBuffer(bytes.data(), size);
  LoadFromBytes(bytes.data(), bytes.size());
}

void TPNGImage::LoadFromBytes(const uint8_t* data, size_t size) {
  TBitmap result;
  // Decoding fills a local bitmap, so an exception leaves before this picture is assigned.
  DecodePng(data, size, &result, nullptr);
  AssignBitmap(std::move(result));
}

bool DecodePngRgba(const uint8_t* data, size_t size, TPngRgba& out) {
  out = TPngRgba();
  try {
    DecodePng(data, size, nullptr, &out);
  } catch (const EAbort&) {
    // The decoder may have sized and partly filled the planes before it raised, so they are
    // dropped again.
    out = TPngRgba();
    return false;
  }
  // Callers must test Alpha for emptiness before indexing it.
  if (std::all_of(out.Alpha.begin(), out.Alpha.end(), [](uint8_t a) { return a == 255; })) out.Alpha.clear();
  return true;
}

namespace {

// With `rgba` set only the planes are filled, and `target` is expected to be null; otherwise the
// result goes to `target` once all checks have passed.
void DecodePng(const uint8_t* data, size_t size, TBitmap* target, TPngRgba* rgba) {
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) Bad("Not a PNG picture");
  std::vector<uint8_t> chunks[ckCount];
  size_t pos = 8;
  // Ends at IEND or when fewer than 8 bytes remain, so a file without IEND can still be decoded.
  while (pos + 8 <= size) {
    uint32_t length = GetBE32(data + pos);
    const uint8_t* type = data + pos + 4;
    pos += 8;
    // A chunk cut short by the end of the file gives what is there.
    size_t available = std::min<size_t>(length, size - pos);
    int kind = -1;
    for (int k = 0; k < ckCount; ++k)
      if (std::memcmp(type, kChunkNames[k], 4) == 0) kind = k;
    if (kind == ckIEND) break;
    // Appending joins image data split over several IDAT chunks into the one zlib stream it forms.
    // Chunks of unknown type are skipped, being left at kind -1.
    if (kind >= 0) chunks[kind].insert(chunks[kind].end(), data + pos, data + pos + available);
    pos += available;
    pos += std::min<size_t>(4, size - pos);  // CRC, not verified
  }
  if (chunks[ckIHDR].size() < 13 || chunks[ckIDAT].empty()) Bad("PNG without header or image data");

  Decoder d;
  const uint8_t* ih = chunks[ckIHDR].data();
  d.h.width = GetBE32(ih);
  d.h.height = GetBE32(ih + 4);
  d.h.depth = ih[8];
  d.h.colorType = ih[9];
  d.h.interlaced = ih[12] == 1;
  // Raises on an unknown colour type, so the depth check and the format choice below see only
  // known ones.
  d.h.channels = ChannelsOf(d.h.colorType);
  if (!DepthAllowed(d.h.colorType, d.h.depth)) Bad("Unsupported PNG bit depth");
  if (d.h.width == 0 || d.h.height == 0 || !ValidBitmapSize(d.h.width, d.h.height)) Bad("Bad PNG size");
  // Has to precede the palette code, whose entries are passed through G.
  d.BuildGamma(chunks[ckGAMA]);

  int ct = d.h.colorType, depth = d.h.depth;
  // Colour pixels become 24-bit; grey and palette pictures keep indexes. Depth 2 is stored as 4
  // bits, and 16-bit grey as 8 bits.
  if (ct == 2 || ct == 6)
    d.format = pf24bit;
  else if (depth == 1)
    d.format = pf1bit;
  else if (depth == 2 || depth == 4)
    d.format = pf4bit;
  else
    d.format = pf8bit;

  bool gray = ct == 0 || ct == 4;
  if (ct == 3) {
    const std::vector<uint8_t>& plte = chunks[ckPLTE];
    if (plte.empty()) Bad("Palette PNG without palette");
    if (plte.size() % 3 != 0) Bad("Bad PNG palette");
    // Entries that an index of this depth cannot reach are ignored: 16 remain at depth 4, even if
    // the file lists more.
    uint32_t limit = depth == 8 ? 256 : 1u << depth;
    d.paletteCount = std::min<uint32_t>(static_cast<uint32_t>(plte.size() / 3), limit);
    const std::vector<uint8_t>& trns = chunks[ckTRNS];
    for (uint32_t i = 0; i < d.paletteCount; ++i) {
      uint8_t r = d.G(plte[i * 3]), g = d.G(plte[i * 3 + 1]), b = d.G(plte[i * 3 + 2]);
      if (i < trns.size() && rgba) {
        // Grows by one entry at a time and ends as long as the shorter of tRNS and the palette;
        // ConvertRowRgba treats later entries as opaque.
        d.paletteAlpha.resize(i + 1, 255);
        d.paletteAlpha[i] = trns[i];
      } else if (i < trns.size()) {
        // Blending the palette itself lets ConvertRow write plain indexes without looking at
        // alpha.
        r = Decoder::OverWhite(r, trns[i]);
        g = Decoder::OverWhite(g, trns[i]);
        b = Decoder::OverWhite(b, trns[i]);
      }
      d.palette.push_back(RGBColor(r, g, b));
    }
  } else if (gray) {
    int n = depth >= 8 ? 256 : 1 << depth;
    for (int i = 0; i < n; ++i) {
      // Spreads the n levels evenly over 0..255 with rounding: at depth 4, level 1 gives (255 + 7)
      // / 15 = 17 and level 15 gives 255.
      uint8_t v = d.G(static_cast<uint8_t>((i * 255 + (n - 1) / 2) / (n - 1)));
      d.palette.push_back(RGBColor(v, v, v));
    }
  }
  if (depth == 2 && ct != 2 && ct != 6) {
    // A short palette is padded to 4 entries first, so that the repetition has period 4. A sample
    // of 2 is stored as index 10, and entry 10 is a copy of entry 2.
    d.palette.resize(4, 0);
    for (int i = 4; i < 16; ++i) d.palette.push_back(d.palette[i % 4]);
  }

  // Expected inflated size, passes included, computed without overflow.
  uint64_t expected = 0;
  // Distance in bytes to the left neighbour used by the filters: 6 for 16-bit RGB, and 1 for
  // depths below 8, where several pixels share a byte.
  const uint64_t bpp = std::max<uint64_t>(1, uint64_t(depth) * d.h.channels / 8);
  auto passSize = [&](uint64_t cols, uint64_t rows) -> uint64_t {
    if (cols == 0 || rows == 0) return 0;
    // Each row carries one filter byte in front; an empty pass takes no bytes at all.
    return rows * (RowBytes(d.h, cols) + 1);
  };
  if (!d.h.interlaced) {
    expected = passSize(d.h.width, d.h.height);
  } else {
    // The counts round up: at width 10 the first pass has (10 + 7) / 8 = 2 columns, 0 and 8, and
    // the second (10 + 7 - 4) / 8 = 1, column 4.
    for (const Pass& p : kAdam7)
      expected +=
          passSize((d.h.width + p.colStep - 1 - p.col0) / p.colStep, (d.h.height + p.rowStep - 1 - p.row0) / p.rowStep);
  }
  if (expected > (uint64_t(1) << 32)) Bad("PNG too large");
  // Deflate expands at most about 1032 times: a size the data cannot reach is damage, found
  // before any memory is set aside for it.
  if (expected > uint64_t(chunks[ckIDAT].size()) * 1040 + 4096) Bad("PNG image data of the wrong size");

  // Every pixel of every row is written below: passes of an interlaced picture together cover
  // each pixel once.
  TBitmap result(0, 0, d.format);
  if (rgba) {
    rgba->Width = static_cast<int32_t>(d.h.width);
    rgba->Height = static_cast<int32_t>(d.h.height);
    rgba->Rgb.resize(size_t(d.h.width) * d.h.height * 3);
    rgba->Alpha.resize(size_t(d.h.width) * d.h.height);
  } else {
    result.SetPalette(d.palette);
    result.SetSizeForOverwrite(static_cast<int32_t>(d.h.width), static_cast<int32_t>(d.h.height));
    result.NoCollapse = gray;
  }

  TBandInflater inflater(chunks[ckIDAT]);
  // An unknown filter is reported only once the data proved to be of the right size, as a
  // picture of the wrong size is reported whatever its rows hold.
  bool badFilter = false;
  // Reads one pass, or the whole picture when not interlaced, and spreads its rows and columns
  // over the output. Passes must run in stream order, as they share the inflater.
  auto runPass = [&](uint32_t cols, uint32_t rows, uint32_t row0, uint32_t rowStep, uint32_t col0, uint32_t colStep) {
    // An empty pass has no filter bytes to read, and the clamp below needs rows to be at least 1.
    if (cols == 0 || rows == 0) return;
    const size_t n = static_cast<size_t>(RowBytes(d.h, cols));
    const size_t stride = n + 1;  // a row with its filter byte in front
    // A row of 100 RGB pixels has a stride of 301, which gives 217 rows a band; a row longer than
    // the band size still gets a band of one.
    const uint32_t bandRows = static_cast<uint32_t>(std::clamp<size_t>(kBandBytes / stride, 1, rows));
    std::vector<uint8_t> band(bandRows * stride), last(stride, 0);
    const uint8_t* above = last.data();  // the unfiltered row above; zeros at the top of a pass
    for (uint32_t r = 0; r < rows; r += bandRows) {
      const uint32_t count = std::min(bandRows, rows - r);
      if (!inflater.Read(band.data(), count * stride)) Bad("PNG image data of the wrong size");
      // After a bad filter the rows are still inflated but no longer converted, so the size checks
      // see the whole stream.
      for (uint32_t i = 0; i < count && !badFilter; ++i) {
        uint8_t* row = band.data() + i * stride;
        if (row[0] > 4) {
          badFilter = true;
          break;
        }
        Unfilter(row[0], row + 1, above + 1, n, static_cast<size_t>(bpp));
        // In the third pass, with row0 = 4 and rowStep = 8, the second row lands on y = 12.
        const uint32_t y = row0 + (r + i) * rowStep;
        if (rgba)
          d.ConvertRowRgba(row + 1, cols, rgba->Rgb.data() + size_t(y) * d.h.width * 3,
                           rgba->Alpha.data() + size_t(y) * d.h.width, col0, colStep);
        else
          d.ConvertRow(row + 1, cols, result.ScanLine(static_cast<int32_t>(y)), col0, colStep);
        // Rows are restored in place, so this pointer serves as the reference for the next row
        // without a copy.
        above = row;
      }
      // The next band overwrites this one.
      std::memcpy(last.data(), band.data() + (count - 1) * stride, stride);
      above = last.data();
    }
  };
  if (!d.h.interlaced) {
    runPass(d.h.width, d.h.height, 0, 1, 0, 1);
  } else {
    for (const Pass& p : kAdam7)
      runPass((d.h.width + p.colStep - 1 - p.col0) / p.colStep, (d.h.height + p.rowStep - 1 - p.row0) / p.rowStep,
              p.row0, p.rowStep, p.col0, p.colStep);
  }
  if (inflater.HasMore()) Bad("PNG image data of the wrong size");
  if (badFilter) Bad("Unknown PNG filter");
  if (target) target->AssignBitmap(std::move(result));
}

// Writes length, type, data and checksum. The checksum covers type and data but not the length,
// and `data` may be null when the length is 0.
void WriteChunk(TStream& stream, const char* type, const uint8_t* data, size_t length) {
  uint8_t head[8];
  PutBE32(head, static_cast<uint32_t>(length));
  std::memcpy(head + 4, type, 4);
  stream.WriteBuffer(head, 8);
  if (length) stream.WriteBuffer(data, static_cast<int64_t>(length));
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (length) crc = crc32(crc, data, static_cast<uInt>(length));
  uint8_t tail[4];
  PutBE32(tail, static_cast<uint32_t>(crc));
  stream.WriteBuffer(tail, 4);
}

// Positions p (from 4) where bytes p - 4 .. p are all equal.
int CountRuns(const uint8_t* row, size_t n) {
  // Six equal bytes count as 2, and rows shorter than 5 bytes as 0. SaveToStream uses the count to
  // guess which filtering compresses best.
  int count = 0;
  for (size_t p = 4; p < n; ++p)
    if (row[p] == row[p - 1] && row[p] == row[p - 2] && row[p] == row[p - 3] && row[p] == row[p - 4]) ++count;
  return count;
}

}  // namespace

void TPNGImage::SaveToStream(TStream& stream) {
  if (GetEmpty()) throw EAbort("Empty picture");
  TPixelFormat f = PixelFormat();
  if (f != pf1bit && f != pf4bit && f != pf8bit) {
    // Converts this picture itself, not a copy, so its format stays changed after saving.
    SetPixelFormat(pf24bit);
    f = pf24bit;
  }
  stream.WriteBuffer(kSignature, 8);
  uint8_t ihdr[13];
  PutBE32(ihdr, static_cast<uint32_t>(Width()));
  PutBE32(ihdr + 4, static_cast<uint32_t>(Height()));
  // For the indexed formats the enum value serves as the bit depth, here and in the row size
  // below.
  ihdr[8] = f == pf24bit ? 8 : static_cast<uint8_t>(f);
  ihdr[9] = f == pf24bit ? 2 : 3;
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  WriteChunk(stream, "IHDR", ihdr, 13);

  // Rows in the file are packed without padding: 5 pixels at 4 bits take (20 + 7) / 8 = 3 bytes.
  const size_t rowBytes = f == pf24bit ? size_t(Width()) * 3 : (size_t(Width()) * f + 7) / 8;
  if (f != pf24bit) {
    std::vector<TColor> pal = Palette();
    size_t count = pal.size();
    // Only entries up to the highest index in use are written: if that is 9, the palette gets 10.
    // A bitmap palette shorter than this is filled up with black below, so no pixel points past
    // the end.
    if (f == pf8bit) {
      int highest = 0;
      for (int32_t y = 0; y < Height(); ++y) {
        const uint8_t* row = ScanLine(y);
        for (int32_t x = 0; x < Width(); ++x) highest = std::max<int>(highest, row[x]);
      }
      count = size_t(highest) + 1;
    }
    pal.resize(std::max<size_t>(count, 1), 0);
    std::vector<uint8_t> plte;
    for (size_t i = 0; i < pal.size(); ++i) {
      plte.push_back(GetRValue(pal[i]));
      plte.push_back(GetGValue(pal[i]));
      plte.push_back(GetBValue(pal[i]));
    }
    WriteChunk(stream, "PLTE", plte.data(), plte.size());
  }

  // Must equal the distance the decoder derives for the same format, or the filters would not undo
  // each other.
  const size_t bpp = f == pf24bit ? 3 : 1;
  // Raw rows and the four candidate filterings, in one buffer.
  std::vector<uint8_t> buffer(rowBytes * 6);
  // The vector starts zeroed, which supplies the row of zeros the first row is filtered against.
  uint8_t* prev = buffer.data();
  uint8_t* cur = prev + rowBytes;
  uint8_t* cand[4] = {cur + rowBytes, cur + 2 * rowBytes, cur + 3 * rowBytes, cur + 4 * rowBytes};
  std::vector<uint8_t> compressed;
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw EOutOfMemory();
  uint8_t out[65536];
  // Pushes n bytes through deflate and collects the output. A full output buffer means more may be
  // waiting, so it loops until some room is left.
  auto feed = [&](const uint8_t* p, size_t n, int flush) {
    z.next_in = const_cast<uint8_t*>(p);
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      deflate(&z, flush);
      compressed.insert(compressed.end(), out, out + (sizeof out - z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
  };
  for (int32_t y = 0; y < Height(); ++y) {
    const uint8_t* src = ScanLine(y);
    if (f == pf24bit) {
      for (int32_t x = 0; x < Width(); ++x) {
        cur[x * 3] = src[x * 3 + 2];
        cur[x * 3 + 1] = src[x * 3 + 1];
        cur[x * 3 + 2] = src[x * 3];
      }
    } else {
      std::memcpy(cur, src, rowBytes);
    }
    for (size_t i = 0; i < rowBytes; ++i) {
      // Neighbours come from the unfiltered rows, left, above and above left, because the decoder
      // has only restored bytes at that point.
      uint8_t a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      cand[0][i] = cur[i];
      cand[1][i] = uint8_t(cur[i] - a);
      cand[2][i] = uint8_t(cur[i] - ((a + b) >> 1));
      cand[3][i] = uint8_t(cur[i] - Paeth(a, b, c));
    }
    // Maps a candidate's position to its PNG filter number, so the third candidate is written as
    // type 3. The order must follow that of cand.
    static const uint8_t kFilterType[4] = {0, 1, 3, 4};
    int best = 0, bestCount = 0;
    for (int k = 0; k < 4; ++k) {
      int count = CountRuns(cand[k], rowBytes);
      // The strict comparison gives ties to the earlier candidate, so a row without runs stays
      // unfiltered.
      if (count > bestCount) {
        bestCount = count;
        best = k;
      }
    }
    feed(&kFilterType[best], 1, Z_NO_FLUSH);
    feed(cand[best], rowBytes, Z_NO_FLUSH);
    // The raw row becomes the row above for the next turn, and the older buffer is overwritten.
    std::swap(prev, cur);
  }
  // Drains what deflate still holds; the IDAT chunk needs the finished stream, as its length is
  // written first.
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  WriteChunk(stream, "IDAT", compressed.data(), compressed.size());
  WriteChunk(stream, "IEND", nullptr, 0);
}
