/*
 * Checks PNG decoding and writing against known pixels, palettes, alpha values and error texts.
 * Inputs are either corpus files with raw RGB references or files built in memory, where a test
 * supplies the filtered rows, MakePng deflates them and Chunk frames the parts, so a single header
 * field or filter byte can be set wrong on purpose. Load serves files that must decode. The tests
 * for broken files instead load into an existing 3 x 3 picture, to see that a failure leaves it
 * alone. Pictures written by the encoder are stored in the temporary directory and compared with
 * what Pillow reads.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "foundation/PngImage.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/gfx/GfxTestSupport.h"

namespace {

// Frames data as one PNG chunk. The length counts the data alone, so a chunk takes 12 bytes more
// than its data; the fixed offsets in the tests below build on that.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  uint8_t n[4];
  PutBE32(n, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), n, n + 4);
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data.data(), static_cast<uInt>(data.size()));
  PutBE32(n, static_cast<uint32_t>(crc));
  out.insert(out.end(), n, n + 4);
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
  // compressBound gives the worst-case size. compress then writes the real length back into size,
  // and the resize cuts off the unused tail.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

// A PNG with the given header fields, palette and raw (filtered) image data.
std::vector<uint8_t> MakePng(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, const std::vector<uint8_t>& raw,
                             const std::vector<uint8_t>* plte = nullptr, const std::vector<uint8_t>* trns = nullptr) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The bytes not set here stay 0: compression method, filter method and interlace. Tests that
  // want Adam7 set the interlace byte in the finished file.
  std::vector<uint8_t> ihdr(13, 0);
  PutBE32(ihdr.data(), w);
  PutBE32(ihdr.data() + 4, h);
  ihdr[8] = depth;
  ihdr[9] = type;
  Chunk(out, "IHDR", ihdr);
  // PNG requires the palette before the transparency table, and both before the image data.
  if (plte) Chunk(out, "PLTE", *plte);
  if (trns) Chunk(out, "tRNS", *trns);
  // raw goes in unchecked, which lets tests pass row data of the wrong length or with unknown
  // filter bytes.
  Chunk(out, "IDAT", Deflate(raw));
  Chunk(out, "IEND", {});
  return out;
}

std::unique_ptr<TPNGImage> Load(const std::vector<uint8_t>& bytes) {
  auto png = std::make_unique<TPNGImage>();
  png->LoadFromBytes(bytes.data(), bytes.size());
  return png;
}

}  // namespace

TEST(Png, CorpusMatchesPillowPixelByPixel) {
  auto cases = CorpusCases("png");
  // Without this bound, a missing corpus would leave the loop empty and the test would pass
  // unnoticed.
  ASSERT_GE(cases.size(), 30u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = ReadBytes(CorpusDir() + "/" + c.name);
    TPNGImage png;
    ASSERT_NO_THROW(png.LoadFromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(MaxDifference(png, ReadBytes(CorpusDir() + "/" + c.name + ".rgb"), c.width, c.height), 0);
  }
}

// In the file names c is the PNG colour type and d the bit depth. Two-bit files need a 4-bit
// bitmap with 16 entries, 16-bit grey drops to 8 bits, and the 200 colours of png_c3_d8 are not
// padded to 256.
TEST(Png, FormatsFollowColourTypeAndDepth) {
  struct Case {
    const char* name;
    TPixelFormat format;
    size_t paletteSize;
  } cases[] = {{"png_c0_d1.png", pf1bit, 2},    {"png_c0_d2.png", pf4bit, 16}, {"png_c0_d4.png", pf4bit, 16},
               {"png_c0_d16.png", pf8bit, 256}, {"png_c3_d2.png", pf4bit, 16}, {"png_c3_d8.png", pf8bit, 200},
               {"png_c6_d16.png", pf24bit, 0},  {"png_c4_d8.png", pf8bit, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto png = Load(ReadBytes(CorpusDir() + "/" + c.name));
    EXPECT_EQ(png->PixelFormat(), c.format);
    EXPECT_EQ(png->Palette().size(), c.paletteSize);
  }
}

TEST(Png, AlphaAndTwoBitSamples) {
  // RGBA (255, 0, 0, 128) over white.
  auto rgba = Load(MakePng(1, 1, 8, 6, {0, 255, 0, 0, 128}));
  // Blending with white leaves red at 255, while green and blue become 255 * (255 - 128) / 255 =
  // 127.
  EXPECT_EQ(rgba->GetPixel(0, 0), RGBColor(255, 127, 127));
  // 2-bit gray: sample 2 shows 170.
  auto gray = Load(MakePng(4, 1, 2, 0, {0, 0b10000000}));
  // Two bits count from 0 to 3, so sample 2 is 2 * 255 / 3 = 170. The first pixel sits in the
  // highest bits of the byte.
  EXPECT_EQ(gray->GetPixel(0, 0), RGBColor(170, 170, 170));
  EXPECT_EQ(gray->GetPixel(1, 0), RGBColor(0, 0, 0));
}

// Colours come back unblended here, with alpha kept apart. 16-bit samples keep their high byte, so
// 1, 2 gives 1. A tRNS table shorter than the palette leaves the remaining entries at 255, and a
// fully opaque RGBA picture gives an empty Alpha.
TEST(Png, ColoursAsTheyStandWithTheirAlpha) {
  std::vector<uint8_t> plte = {10, 20, 30, 40, 50, 60}, trns = {0};
  struct TCase {
    const char* Name;
    std::vector<uint8_t> File;
    std::vector<uint8_t> Rgb, Alpha;  // Alpha empty: every pixel opaque
  } cases[] = {
      {"RGBA", MakePng(2, 1, 8, 6, {0, 255, 0, 0, 128, 0, 0, 0, 0}), {255, 0, 0, 0, 0, 0}, {128, 0}},
      {"16-bit RGBA", MakePng(1, 1, 16, 6, {0, 1, 2, 3, 4, 5, 6, 7, 8}), {1, 3, 5}, {7}},
      {"grey and alpha", MakePng(2, 1, 8, 4, {0, 90, 255, 30, 0}), {90, 90, 90, 30, 30, 30}, {255, 0}},
      {"palette with tRNS", MakePng(2, 1, 8, 3, {0, 0, 1}, &plte, &trns), {10, 20, 30, 40, 50, 60}, {0, 255}},
      {"opaque RGBA", MakePng(1, 1, 8, 6, {0, 7, 8, 9, 255}), {7, 8, 9}, {}},
      {"RGB", MakePng(1, 1, 8, 2, {0, 7, 8, 9}), {7, 8, 9}, {}},
  };
  for (const TCase& c : cases) {
    TPngRgba out;
    ASSERT_TRUE(DecodePngRgba(c.File.data(), c.File.size(), out)) << c.Name;
    EXPECT_EQ(out.Width * out.Height * 3, static_cast<int32_t>(c.Rgb.size())) << c.Name;
    EXPECT_EQ(out.Rgb, c.Rgb) << c.Name;
    EXPECT_EQ(out.Alpha, c.Alpha) << c.Name;
  }
  TPngRgba out;
  const std::vector<uint8_t> damaged = MakePng(2, 1, 8, 0, {7, 1, 2});
  EXPECT_FALSE(DecodePngRgba(damaged.data(), damaged.size(), out));
}

TEST(Png, InterlacedPassStartsFromZeroRow) {
  // 8 x 1 Adam7: pass 1 has x 0, pass 2 x 4, pass 4 x 2 and 6, pass 6 the odd columns. Each pass's
  // first row is Up-filtered, which must work against zeros.
  std::vector<uint8_t> raw = {2, 10, 2, 50, 2, 30, 70, 2, 20, 40, 60, 80};
  // The raw bytes split into {2, 10}, {2, 50}, {2, 30, 70} and {2, 20, 40, 60, 80}. Passes 3, 5
  // and 7 start at rows 4, 2 and 1, which a picture one row high lacks, so they add nothing, not
  // even a filter byte.
  auto png = Load([&] {
    std::vector<uint8_t> bytes = MakePng(8, 1, 8, 0, raw);
    bytes[8 + 8 + 12] = 1;  // interlace byte of IHDR
    // The CRC covers the chunk type and the 13 header bytes, 17 in total from offset 12, and is
    // stored right behind them at 29. It has to be computed after the interlace byte changes.
    uLong crc = crc32(0, bytes.data() + 12, 17);
    PutBE32(bytes.data() + 29, static_cast<uint32_t>(crc));
    return bytes;
  }());
  const uint8_t want[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(GetRValue(png->GetPixel(x, 0)), want[x]) << x;
}

TEST(Png, IndexBeyondPaletteShowsEntryZero) {
  std::vector<uint8_t> plte = {10, 20, 30, 40, 50, 60};
  auto png = Load(MakePng(3, 1, 8, 3, {0, 1, 0, 200}, &plte));
  EXPECT_EQ(png->GetPixel(0, 0), RGBColor(40, 50, 60));
  EXPECT_EQ(png->GetPixel(1, 0), RGBColor(10, 20, 30));
  EXPECT_EQ(png->GetPixel(2, 0), RGBColor(10, 20, 30));
}

TEST(Png, DamagedFilesAbortAndLeaveThePicture) {
  std::vector<uint8_t> plte = {1, 2, 3};
  std::vector<uint8_t> badPlte = {1, 2, 3, 4};
  std::vector<uint8_t> good = MakePng(2, 1, 8, 0, {0, 1, 2});
  auto noSignature = good;
  noSignature[1] = 'X';
  std::vector<uint8_t> noisy(1 + 64 * 3 * 64);
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = uint8_t(i % 193 * 7 + i / 64);
  for (size_t r = 0; r < 64; ++r) noisy[r * (1 + 64 * 3)] = 0;
  // Gives all 64 rows their own filter byte: 64 * 193 = 12352 bytes, where the first size counted
  // only one. The 63 added bytes are zero.
  noisy.resize(64 * (1 + 64 * 3));
  auto truncated = MakePng(64, 64, 8, 2, noisy);
  truncated.resize(truncated.size() / 2);
  // Among the rules broken here: a palette length must be a multiple of 3, colour type 5 does not
  // exist, and RGB allows only 8 or 16 bits. The 16000 x 16000 RGBA header announces about 1 GB of
  // rows, yet two bytes follow.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"wrong signature", noSignature},
      {"no image data",
       [] {
         std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
         std::vector<uint8_t> ihdr(13, 0);
         PutBE32(ihdr.data(), 1);
         PutBE32(ihdr.data() + 4, 1);
         ihdr[8] = 8;
         Chunk(b, "IHDR", ihdr);
         return b;
       }()},
      {"palette image without palette", MakePng(1, 1, 8, 3, {0, 0})},
      {"palette length", MakePng(1, 1, 8, 3, {0, 0}, &badPlte)},
      {"colour type", MakePng(1, 1, 8, 5, {0, 0})},
      {"depth for the colour type", MakePng(1, 1, 4, 2, {0, 0})},
      {"filter type", MakePng(2, 1, 8, 0, {7, 1, 2})},
      {"zero width", MakePng(0, 1, 8, 0, {0})},
      {"huge size", MakePng(100000, 100000, 8, 0, {0, 0})},
      {"large size with little data", MakePng(16000, 16000, 8, 6, {0, 0})},
      {"too little data", MakePng(4, 4, 8, 0, {0, 1, 2, 3, 4})},
      {"too much data", MakePng(1, 1, 8, 0, {0, 1, 2, 3, 4, 5, 6})},
      {"cut short", truncated},
      {"no zlib stream",
       [] {
         std::vector<uint8_t> b = MakePng(1, 1, 8, 0, {0, 0});
         // Offset 41 is the signature (8), the IHDR chunk (25) and the IDAT length and type (8).
         b[8 + 25 + 8] ^= 0xFF;  // first byte of the zlib header
         return b;
       }()},
  };
  (void)plte;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from a real picture, so that the width check shows whether a failed load has replaced
    // it.
    TPNGImage png(3, 3, pf24bit);
    EXPECT_THROW(png.LoadFromBytes(c.bytes.data(), c.bytes.size()), EAbort);
    EXPECT_EQ(png.Width(), 3);
  }
}

TEST(Png, ImageDataMustFillTheRowsExactly) {
  // 4 x 3 8-bit gray: three rows of a filter byte and 4 samples; interlaced, the passes take
  // 2 + 2 + 3 + 6 + 5 bytes.
  auto png = [](size_t bytes, bool interlaced, uint8_t firstFilter) {
    std::vector<uint8_t> raw(bytes);
    for (size_t i = 0; i < bytes; ++i) raw[i] = uint8_t(i * 17);
    // Positions where rows begin. Interlaced, passes 1, 4 and 5 start at 0, 2 and 4, the two rows
    // of pass 6 at 7 and 10, and pass 7 at 13; passes 2 and 3 are empty at 4 x 3.
    std::vector<size_t> filters = interlaced ? std::vector<size_t>{0, 2, 4, 7, 10, 13} : std::vector<size_t>{0, 5, 10};
    for (size_t i : filters) raw[i] = 0;
    // Must follow the loop, which would set this byte back to 0.
    raw[0] = firstFilter;
    std::vector<uint8_t> file = MakePng(4, 3, 8, 0, raw);
    file[8 + 8 + 12] = interlaced ? 1 : 0;
    return file;
  };
  // The last case has two defects and expects the size message, so a wrong length has to win over
  // an unknown filter.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;  // nullptr: loads
  } cases[] = {
      {"exact", png(15, false, 0), nullptr},
      {"one byte short", png(14, false, 0), "PNG image data of the wrong size"},
      {"one byte long", png(16, false, 0), "PNG image data of the wrong size"},
      {"exact, interlaced", png(18, true, 0), nullptr},
      {"one byte short, interlaced", png(17, true, 0), "PNG image data of the wrong size"},
      {"one byte long, interlaced", png(19, true, 0), "PNG image data of the wrong size"},
      {"unknown filter", png(15, false, 9), "Unknown PNG filter"},
      {"unknown filter and one byte long", png(16, false, 9), "PNG image data of the wrong size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPNGImage picture(3, 3, pf24bit);
    try {
      picture.LoadFromBytes(c.bytes.data(), c.bytes.size());
      EXPECT_EQ(c.error, nullptr);
      EXPECT_EQ(picture.Width(), 4);
    } catch (const EAbort& e) {
      // For a case that should load, the empty string matches no real message, so an unexpected
      // EAbort is reported with its text.
      EXPECT_STREQ(e.what(), c.error ? c.error : "");
      EXPECT_EQ(picture.Width(), 3);
    }
  }
  // The rows of the exact file: sample i * 17 of the raw data, filter bytes left out.
  auto exact = Load(png(15, false, 0));
  EXPECT_EQ(GetRValue(exact->GetPixel(0, 0)), 17);
  // Row 2 begins with its filter byte at 10, so its fourth sample is raw byte 14, or 238.
  EXPECT_EQ(GetRValue(exact->GetPixel(3, 2)), uint8_t(14 * 17));
}

TEST(Png, UpFilterReachesAcrossLongPasses) {
  // 8-bit gray rows, every one Up-filtered with all bytes 1: row k of a pass holds k + 1. The
  // passes are long enough to be inflated in several pieces.
  const uint32_t w = 300, h = 700;
  const struct {
    uint32_t row0, col0, rowStep, colStep;
  } adam7[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4}, {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "in order");
    std::vector<uint8_t> raw;
    std::vector<uint8_t> want(size_t(w) * h);
    for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
      // A picture in order is treated as a single pass that starts at (0, 0) and steps by 1.
      auto pass = interlaced ? adam7[p] : decltype(adam7[0]){0, 0, 1, 1};
      // Divides rounding up. For the second pass, (300 - 4 + 7) / 8 = 37 columns, from x 4 to x
      // 292.
      uint32_t cols = (w - pass.col0 + pass.colStep - 1) / pass.colStep;
      uint32_t rows = (h - pass.row0 + pass.rowStep - 1) / pass.rowStep;
      for (uint32_t k = 0; k < rows; ++k) {
        // Filter 2 adds the row above within the same pass, with zeros above the first. Sums wrap
        // at 256, so row 254 holds 255 and row 255 holds 0.
        raw.push_back(2);
        raw.insert(raw.end(), cols, 1);
        for (uint32_t c = 0; c < cols; ++c)
          want[size_t(pass.row0 + k * pass.rowStep) * w + pass.col0 + c * pass.colStep] = uint8_t(k + 1);
      }
    }
    std::vector<uint8_t> file = MakePng(w, h, 8, 0, raw);
    file[8 + 8 + 12] = interlaced ? 1 : 0;
    auto png = Load(file);
    int wrong = 0;
    // Counting the mismatches gives one failure instead of up to 210000.
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) wrong += png->ScanLine(int32_t(y))[x] != want[size_t(y) * w + x];
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Png, WritesPaletteAndColourPicturesThatPillowReads) {
  // 8-bit bitmap using indexes 0..9: PLTE of 10 entries.
  TPNGImage eight(16, 8, pf8bit);
  std::vector<TColor> palette;
  for (int i = 0; i < 256; ++i) palette.push_back(RGBColor(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)));
  eight.SetPalette(palette);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) eight.ScanLine(y)[x] = uint8_t((x + y) % 10);
  TMemoryStream stream;
  eight.SaveToStream(stream);
  const uint8_t* bytes = stream.Memory();
  // The second chunk starts at 33, after the signature (8) and IHDR (25), with its length first
  // and its type at 37. Ten entries of three bytes make 30, although the bitmap's palette has 256.
  ASSERT_EQ(std::memcmp(bytes + 37, "PLTE", 4), 0);
  EXPECT_EQ(GetBE32(bytes + 33), 30u);
  std::string path = GfxTempDir() + "/eight.png";
  WriteBytes(path, std::vector<uint8_t>(bytes, bytes + stream.GetSize()));
  EXPECT_TRUE(PillowAgrees(path, eight, 0));

  // 32-bit bitmap: the picture becomes 24 bits and the file colour type 2.
  TPNGImage wide(20, 10, pf32bit);
  wide.Canvas().FillRectColor({0, 0, 20, 10}, RGBColor(10, 200, 30));
  wide.Canvas().FillRectColor({5, 2, 15, 8}, RGBColor(250, 5, 99));
  TMemoryStream s2;
  wide.SaveToStream(s2);
  // Saving converts the picture itself, not just the file. Byte 25 is the colour type, the tenth
  // byte of the IHDR data that starts at 16.
  EXPECT_EQ(wide.PixelFormat(), pf24bit);
  EXPECT_EQ(s2.Memory()[25], 2);
  path = GfxTempDir() + "/wide.png";
  WriteBytes(path, std::vector<uint8_t>(s2.Memory(), s2.Memory() + s2.GetSize()));
  EXPECT_TRUE(PillowAgrees(path, wide, 0));

  // 1- and 4-bit bitmaps, and a read back of our own output.
  for (TPixelFormat f : {pf1bit, pf4bit}) {
    // A width of 19 leaves the last byte of a row partly used: 3 bytes at 1 bit, 10 at 4 bits.
    // Drawing only palette colours lets the comparisons demand exact equality.
    TPNGImage small(19, 7, f);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 19; ++x) small.SetPixel(x, y, small.Palette()[(x * 3 + y) % small.Palette().size()]);
    TMemoryStream s;
    small.SaveToStream(s);
    path = GfxTempDir() + "/small.png";
    WriteBytes(path, std::vector<uint8_t>(s.Memory(), s.Memory() + s.GetSize()));
    EXPECT_TRUE(PillowAgrees(path, small, 0));
    TPNGImage back;
    back.LoadFromBytes(s.Memory(), static_cast<size_t>(s.GetSize()));
    EXPECT_EQ(BitmapRgb(back), BitmapRgb(small));
  }
}
