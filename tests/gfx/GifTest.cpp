/*
 * Tests the GIF reader and writer with files from the Pillow corpus and with small files assembled
 * byte by byte. PlainPixels turns colour indices into LZW codes, LzwData packs the codes into
 * sub-blocks, MakeGif puts screen, colour table and frames around them, and Load reads the result.
 * Building files this way gives control over details such as interlacing, clipping, missing pixels
 * and damaged data. The writing tests go the other way: they save a picture, read it back and let
 * Pillow judge the same file.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/GifImage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/gfx/GfxTestSupport.h"

namespace {

// Packs codes least significant bit first into sub-blocks, with the minimum code size byte.
std::vector<uint8_t> LzwData(int minimum, const std::vector<std::pair<int, int>>& codes) {
  // For minimum 2 and the codes 4, 1, 2, 5 of three bits each, the packed bytes are 0x8C and 0x0A,
  // and the result is 2, 2, 0x8C, 0x0A, 0: code size, block length, data, terminator.
  std::vector<uint8_t> bytes;
  uint32_t buffer = 0;
  int bits = 0;
  for (auto [code, size] : codes) {
    buffer |= uint32_t(code) << bits;
    bits += size;
    while (bits >= 8) {
      bytes.push_back(uint8_t(buffer));
      buffer >>= 8;
      bits -= 8;
    }
  }
  // The last code may leave a partly filled byte, whose upper bits stay zero.
  if (bits) bytes.push_back(uint8_t(buffer));
  std::vector<uint8_t> out = {uint8_t(minimum)};
  // The length of a sub-block is one byte, so longer data are cut after every 255 bytes. A length
  // of 0 ends the data and must not occur earlier.
  for (size_t i = 0; i < bytes.size(); i += 255) {
    size_t n = std::min<size_t>(255, bytes.size() - i);
    out.push_back(uint8_t(n));
    out.insert(out.end(), bytes.begin() + long(i), bytes.begin() + long(i + n));
  }
  out.push_back(0);
  return out;
}

// A GIF with a global table of black, red, green, blue (and grays up to 2^globalBits entries)
// and the given frames.
struct FrameSpec {
  uint16_t left, top, width, height;
  bool interlaced;
  std::vector<uint8_t> data;
  // Index shown as transparent; a negative value leaves out the graphic control extension.
  int transparent = -1;
};

// The header takes 13 bytes and the default table 12, so without an extension the first frame
// starts at byte 25. The table size is stored as globalBits - 1, and globalBits must be at least 2
// because four colours are always written.
std::vector<uint8_t> MakeGif(uint16_t sw, uint16_t sh, const std::vector<FrameSpec>& frames, int globalBits = 2) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(sw), uint8_t(sw >> 8), uint8_t(sh), uint8_t(sh >> 8),
                            uint8_t(0x80 | (globalBits - 1)), 0, 0};
  const uint8_t table[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  g.insert(g.end(), table, table + 12);
  for (int i = 4; i < (1 << globalBits); ++i) g.insert(g.end(), 3, uint8_t(i));
  for (const auto& f : frames) {
    if (f.transparent >= 0) {
      const uint8_t gce[8] = {'!', 0xF9, 4, 1, 10, 0, uint8_t(f.transparent), 0};
      g.insert(g.end(), gce, gce + 8);
    }
    const uint8_t d[10] = {',',
                           uint8_t(f.left),
                           uint8_t(f.left >> 8),
                           uint8_t(f.top),
                           uint8_t(f.top >> 8),
                           uint8_t(f.width),
                           uint8_t(f.width >> 8),
                           uint8_t(f.height),
                           uint8_t(f.height >> 8),
                           uint8_t(f.interlaced ? 0x40 : 0)};
    g.insert(g.end(), d, d + 10);
    g.insert(g.end(), f.data.begin(), f.data.end());
  }
  g.push_back(';');
  return g;
}

// Codes of a frame whose pixels are given one by one (no string reuse: clear, pixels, end).
std::vector<uint8_t> PlainPixels(const std::vector<int>& pixels) {
  // With a minimum code size of 2, code 4 clears the table, 5 ends the data and 6 is the first
  // free entry. Pixels must therefore be 0 to 3.
  std::vector<std::pair<int, int>> codes = {{4, 3}};
  int next = 6, size = 3;
  bool first = true;
  for (int p : pixels) {
    codes.push_back({p, size});
    if (!first) {
      ++next;
      // The decoder adds an entry for each code after the first, and the code size has to grow in
      // step with it. The third pixel brings next to 8, so the fourth is written with 4 bits.
      if (next == (1 << size) && size < 12) ++size;
    }
    first = false;
  }
  codes.push_back({5, size});
  return LzwData(2, codes);
}

std::unique_ptr<TGIFImage> Load(const std::vector<uint8_t>& bytes) {
  auto gif = std::make_unique<TGIFImage>();
  gif->LoadFromBytes(bytes.data(), bytes.size());
  return gif;
}

}  // namespace

TEST(Gif, CorpusMatchesPillowPixelByPixel) {
  auto cases = CorpusCases("gif");
  ASSERT_EQ(cases.size(), 5u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto gif = Load(ReadBytes(CorpusDir() + "/" + c.name));
    // For GIF cases the extra field of the manifest holds the number of frames.
    EXPECT_EQ(gif->Frames.size(), size_t(std::stoi(c.extra)));
    EXPECT_EQ(gif->CurrentFrame, 0);
    TBitmap* b = gif->Frames[0]->GetBitmap();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(MaxDifference(*b, ReadBytes(CorpusDir() + "/" + c.name + ".rgb"), c.width, c.height), 0);
  }
}

TEST(Gif, TruncatedFileLoadsWithAnEmptyLastFrame) {
  auto cases = CorpusCases("giftrunc");
  ASSERT_EQ(cases.size(), 1u);
  auto gif = Load(ReadBytes(CorpusDir() + "/" + cases[0].name));
  ASSERT_EQ(gif->Frames.size(), 1u);
  EXPECT_EQ(gif->Frames[0]->GetBitmap(), nullptr);
  EXPECT_EQ(gif->GetWidth(), 0);
}

TEST(Gif, TransparentIndexShowsWhite) {
  // Index 3 is blue in the table, so white at the last pixel can only come from the transparency.
  auto gif = Load(MakeGif(4, 1, {{0, 0, 4, 1, false, PlainPixels({0, 1, 2, 3}), 3}}));
  TBitmap* b = gif->Frames[0]->GetBitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetPixel(1, 0), RGBColor(255, 0, 0));
  EXPECT_EQ(b->GetPixel(3, 0), clWhite);
}

TEST(Gif, ZeroWidthTakesScreenWidthAndFramesAreClippedToTheScreen) {
  // The frame gives its width as 0, and the three pixels show that the screen width of 3 was used.
  auto gif = Load(MakeGif(3, 1, {{0, 0, 0, 1, false, PlainPixels({1, 2, 3}), -1}}));
  EXPECT_EQ(gif->GetWidth(), 3);
  EXPECT_EQ(gif->Frames[0]->GetBitmap()->GetPixel(2, 0), RGBColor(0, 0, 255));
  // A frame reaching past the screen keeps only its part on the screen.
  auto big = Load(MakeGif(2, 2, {{0, 0, 4, 2, false, PlainPixels({1, 2, 3, 1, 2, 3, 1, 2}), -1}}));
  EXPECT_EQ(big->GetWidth(), 2);
  EXPECT_EQ(big->GetHeight(), 2);
  // The rows of the frame are still four pixels apart in the data, so clipping must skip the two
  // hidden pixels of row 0.
  EXPECT_EQ(big->Frames[0]->GetBitmap()->GetPixel(0, 1), RGBColor(0, 255, 0));  // pixel 4 of the frame
}

TEST(Gif, InterlacedRowsFollowTheFourPasses) {
  // Row r of file order gets value (order index % 3) + 1, one pixel per row.
  std::vector<int> pixels;
  for (int i = 0; i < 10; ++i) pixels.push_back(i % 3 + 1);
  auto gif = Load(MakeGif(1, 10, {{0, 0, 1, 10, true, PlainPixels(pixels), -1}}));
  TBitmap* b = gif->Frames[0]->GetBitmap();
  // The passes take every 8th row from 0, every 8th from 4, every 4th from 2 and every 2nd from 1.
  // The fourth pixel in the file, for example, has value 1 and must land in row 2 as red.
  const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  const TColor colours[4] = {0, RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(0, 0, 255)};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b->GetPixel(0, order[i]), colours[i % 3 + 1]) << i;
}

TEST(Gif, CodeBeyondNextFreeCodeEndsTheFrame) {
  // clear, 1, then code 30 (never defined): decoding stops, the rest stays index 0.
  auto gif = Load(MakeGif(3, 1, {{0, 0, 3, 1, false, LzwData(2, {{4, 3}, {1, 3}, {7, 3}, {5, 3}}), -1}}));
  TBitmap* b = gif->Frames[0]->GetBitmap();
  EXPECT_EQ(b->GetPixel(0, 0), RGBColor(255, 0, 0));
  EXPECT_EQ(b->GetPixel(1, 0), RGBColor(0, 0, 0));
}

TEST(Gif, PixelsTheDataDoNotReachShowEntryZero) {
  // A 32-entry table gives an 8-bit frame of 3 x 6; the data end after seven pixels. In file
  // order an interlaced frame has rows 0, 4, 2, 1, 3, 5.
  const std::vector<int> pixels = {1, 2, 3, 3, 2, 1, 2};
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "in order");
    auto gif = Load(MakeGif(3, 6, {{0, 0, 3, 6, interlaced, PlainPixels(pixels), -1}}, 5));
    TBitmap* b = gif->Frames[0]->GetBitmap();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->PixelFormat(), pf8bit);
    const int rows[3] = {0, interlaced ? 4 : 1, 2};
    std::vector<uint8_t> want(18, 0);
    // Seven pixels fill two rows and the first column of a third. Pixel 3 starts row 1 in order
    // but row 4 when interlaced.
    for (size_t i = 0; i < pixels.size(); ++i) want[size_t(rows[i / 3] * 3) + i % 3] = uint8_t(pixels[i]);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(b->ScanLine(y)[x], want[size_t(y * 3 + x)]) << x << ", " << y;
  }
}

TEST(Gif, DamagedFilesAbort) {
  std::vector<uint8_t> good = MakeGif(2, 1, {{0, 0, 2, 1, false, PlainPixels({1, 2}), -1}});
  auto badSignature = good;
  badSignature[0] = 'X';
  auto badExtension = good;
  // Byte 25 lies between the colour table and the first frame, where the reader expects a block.
  // 0x42 is not an extension label of the format.
  badExtension.insert(badExtension.begin() + 25, {'!', 0x42, 0});
  // Complete sub-blocks that end before the end code.
  auto noEnd = MakeGif(4, 4, {{0, 0, 4, 4, false, LzwData(2, {{4, 3}, {1, 3}}), -1}});
  // A large frame with a few bytes of data.
  auto large = MakeGif(4000, 4000, {{0, 0, 4000, 4000, false, PlainPixels({1, 2}), -1}});
  for (const auto& bytes : {badSignature, badExtension, noEnd, large}) {
    TGIFImage gif;
    EXPECT_THROW(gif.LoadFromBytes(bytes.data(), bytes.size()), EAbort);
    // A failed load must not leave a half-read picture behind.
    EXPECT_TRUE(gif.GetEmpty());
  }
}

TEST(Gif, WritesFramesThatPillowAndWeReadBack) {
  // A two-colour bitmap: minimum code size 2, a table of 2 entries.
  TBitmap two(10, 6, pf1bit);
  two.SetPalette({RGBColor(0, 0, 128), RGBColor(255, 255, 0)});
  for (int y = 1; y < 5; ++y)
    for (int x = 2; x < 7; ++x) two.SetPixel(x, y, RGBColor(255, 255, 0));
  TGIFImage gif;
  gif.Assign(two);
  TMemoryStream s;
  gif.SaveToStream(s);
  const uint8_t* p = s.Memory();
  EXPECT_EQ(std::memcmp(p, "GIF87a", 6), 0);
  EXPECT_EQ(p[10], 0x80);        // global table of 2 entries
  // The header of 13 bytes, a table of 6 and a frame descriptor of 10 come first, which puts the
  // code size at byte 29.
  EXPECT_EQ(p[13 + 6 + 10], 2);  // minimum code size
  std::string path = GfxTempDir() + "/two.gif";
  WriteBytes(path, std::vector<uint8_t>(p, p + s.GetSize()));
  EXPECT_TRUE(PillowAgrees(path, two, 0));

  // A many-coloured picture goes through colour reduction; long runs exercise table resets.
  TBitmap photo(300, 200, pf24bit);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      photo.SetPixel(x, y, RGBColor(uint8_t(x * 255 / 299), uint8_t(y), uint8_t((x ^ y) & 0xFF)));
  TGIFImage g2;
  g2.Assign(photo);
  TMemoryStream s2;
  g2.SaveToStream(s2);
  path = GfxTempDir() + "/photo.gif";
  WriteBytes(path, std::vector<uint8_t>(s2.Memory(), s2.Memory() + s2.GetSize()));
  auto back = Load(std::vector<uint8_t>(s2.Memory(), s2.Memory() + s2.GetSize()));
  TBitmap* b = back->Frames[0]->GetBitmap();
  ASSERT_NE(b, nullptr);
  // Pillow is compared with the picture read back, not with the original, because the colour
  // reduction has already changed the pixels.
  EXPECT_TRUE(PillowAgrees(path, *b, 0));
  // Reduction with dithering is lossy but close on average.
  std::vector<uint8_t> got = BitmapRgb(*b), want = BitmapRgb(photo);
  double sum = 0;
  for (size_t i = 0; i < got.size(); ++i) sum += std::abs(int(got[i]) - int(want[i]));
  // Mean difference per channel, on a scale of 0 to 255.
  EXPECT_LT(sum / double(got.size()), 12.0);
}

TEST(Gif, AnimatedPictureSavesAllFrames) {
  auto cases = CorpusCases("gif");
  // Points into cases, which must stay unchanged while it is used.
  const TCorpusCase* animated = nullptr;
  for (const auto& c : cases)
    if (c.name == "gif_animated.gif") animated = &c;
  ASSERT_NE(animated, nullptr);
  auto gif = Load(ReadBytes(CorpusDir() + "/" + animated->name));
  TMemoryStream s;
  gif->SaveToStream(s);
  auto back = Load(std::vector<uint8_t>(s.Memory(), s.Memory() + s.GetSize()));
  ASSERT_EQ(back->Frames.size(), 3u);
  EXPECT_EQ(BitmapRgb(*back->Frames[0]->GetBitmap()), BitmapRgb(*gif->Frames[0]->GetBitmap()));
  // Later frames are only checked for having a picture; their pixels are not compared.
  for (int i = 1; i < 3; ++i) EXPECT_NE(back->Frames[size_t(i)]->GetBitmap(), nullptr);
}
