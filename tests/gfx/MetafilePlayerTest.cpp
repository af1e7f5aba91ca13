// The metafile player against LibreOffice: drawings LibreOffice Draw exports as enhanced and
// Windows metafiles, and small hand-made record files for raster operations, regions and text
// alignment, each drawn by our player and by LibreOffice and compared with a tolerance. The
// hand-made files also have their telling pixels checked exactly, and damaged records stop the
// player without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "foundation/PngImage.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafilePlayer.h"
#include "platform/gfx/PdfSurface.h"
#include "platform/rtl/Bytes.h"
#include "tests/gfx/GfxTestSupport.h"
#include "tests/support/MetafileFixtures.h"
#include "tests/support/OutsideTools.h"

namespace {

// ---- Writers of records ----

// Enhanced records after a header that frames width x height pixels at 96 per inch.
class TEmfBuilder {
 public:
  TEmfBuilder(int32_t width, int32_t height) : width_(width), height_(height) {}
  TEmfBuilder& Rec(uint32_t type, std::initializer_list<int64_t> words, const std::vector<uint8_t>& tail = {}) {
    size_t start = body_.size();
    Put(type);
    Put(0);
    for (int64_t w : words) Put(uint32_t(w));
    body_.insert(body_.end(), tail.begin(), tail.end());
    while ((body_.size() - start) % 4) body_.push_back(0);
    PutLE32(&body_[start + 4], uint32_t(body_.size() - start));
    ++records_;
    return *this;
  }
  std::vector<uint8_t> Finish(uint16_t handles) {
    Rec(14, {0, 16, 20});
    std::vector<uint8_t> out(108, 0);
    uint8_t* p = out.data();
    PutLE32(p, 1);
    PutLE32(p + 4, 108);
    PutLE32(p + 16, uint32_t(width_ - 1));
    PutLE32(p + 20, uint32_t(height_ - 1));
    PutLE32(p + 32, uint32_t(width_ * 2540 / 96));
    PutLE32(p + 36, uint32_t(height_ * 2540 / 96));
    PutLE32(p + 40, 0x464D4520);
    PutLE32(p + 44, 0x00010000);
    PutLE32(p + 48, uint32_t(108 + body_.size()));
    PutLE32(p + 52, records_ + 1);
    PutLE16(p + 56, handles);
    PutLE32(p + 72, 9600);
    PutLE32(p + 76, 9600);
    PutLE32(p + 80, 2540);
    PutLE32(p + 84, 2540);
    PutLE32(p + 100, 2540000);
    PutLE32(p + 104, 2540000);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  void Put(uint32_t v) {
    uint8_t b[4];
    PutLE32(b, v);
    body_.insert(body_.end(), b, b + 4);
  }
  int32_t width_, height_;
  std::vector<uint8_t> body_;
  uint32_t records_ = 0;
};

// Windows records after a placeable header of width x height units at 96 per inch.
class TWmfBuilder {
 public:
  TWmfBuilder& Rec(uint16_t function, std::initializer_list<int32_t> words, const std::vector<uint8_t>& tail = {}) {
    std::vector<uint8_t> r(6, 0);
    PutLE16(&r[4], function);
    for (int32_t w : words) {
      r.push_back(uint8_t(w));
      r.push_back(uint8_t(uint32_t(w) >> 8));
    }
    r.insert(r.end(), tail.begin(), tail.end());
    if (r.size() % 2) r.push_back(0);
    PutLE32(&r[0], uint32_t(r.size() / 2));
    maxRecord_ = std::max<uint32_t>(maxRecord_, uint32_t(r.size() / 2));
    body_.insert(body_.end(), r.begin(), r.end());
    return *this;
  }
  std::vector<uint8_t> Finish(int16_t width, int16_t height, uint16_t objects) {
    Rec(0, {});
    std::vector<uint8_t> out(22 + 18, 0);
    PutLE32(&out[0], 0x9AC6CDD7);
    PutLE16(&out[10], uint16_t(width));
    PutLE16(&out[12], uint16_t(height));
    PutLE16(&out[14], 96);
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= GetLE16(&out[size_t(i) * 2]);
    PutLE16(&out[20], sum);
    uint8_t* h = &out[22];
    PutLE16(h, 1);
    PutLE16(h + 2, 9);
    PutLE16(h + 4, 0x0300);
    PutLE32(h + 6, uint32_t(9 + body_.size() / 2));
    PutLE16(h + 10, objects);
    PutLE32(h + 12, maxRecord_);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  std::vector<uint8_t> body_;
  uint32_t maxRecord_ = 3;
};

constexpr int64_t kRed = 0x0000FF, kGreen = 0x00A000, kBlue = 0xFF0000, kBlack = 0, kWhite = 0xFFFFFF;

// A 2 x 2 bitmap (header and bottom-up 24-bit rows): top row white, black; bottom row red, green.
std::vector<uint8_t> TwoByTwo() {
  std::vector<uint8_t> b(40 + 16, 0);
  PutLE32(&b[0], 40);
  PutLE32(&b[4], 2);
  PutLE32(&b[8], 2);
  PutLE16(&b[12], 1);
  PutLE16(&b[14], 24);
  PutLE32(&b[20], 16);
  const uint8_t rows[2][6] = {{0, 0, 255, 0, 160, 0}, {255, 255, 255, 0, 0, 0}};  // bottom row first, BGR
  for (int r = 0; r < 2; ++r) std::memcpy(&b[40 + size_t(r) * 8], rows[r], 6);
  return b;
}

// A stretch-DIB record (type 81) of the 2 x 2 bitmap into a destination rectangle.
void StretchTwoByTwo(TEmfBuilder& e, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop) {
  std::vector<uint8_t> dib = TwoByTwo();
  e.Rec(81, {x, y, x + w, y + h, x, y, 0, 0, 2, 2, 80, 40, 120, 16, 0, rop, w, h}, dib);
}

// Each drawing starts with a black frame on white along its edges, which finds it on LibreOffice's page.
TEmfBuilder Framed(int32_t w, int32_t h) {
  TEmfBuilder e(w, h);
  e.Rec(43, {0, 0, w, h});
  return e;
}

std::vector<uint8_t> RopEmf() {
  TEmfBuilder e = Framed(200, 100);
  auto solidBrush = [&](int64_t color) {
    e.Rec(39, {1, 0, color, 0}).Rec(37, {1});
  };
  auto patBlt = [&](int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop) {
    e.Rec(76, {x, y, x + w, y + h, x, y, w, h, rop, 0, 0, 0x3F800000, 0, 0, 0x3F800000, 0, 0, 0, 0, 0, 0, 0, 0});
  };
  solidBrush(kRed);
  patBlt(10, 10, 40, 30, 0x00F00021);  // pattern copy: red
  patBlt(60, 10, 40, 30, 0x00000042);  // blackness
  solidBrush(kBlue);
  patBlt(110, 10, 40, 30, 0x00F00021);
  patBlt(110, 10, 20, 30, 0x00FF0062);  // whiteness over half of it
  patBlt(160, 10, 30, 30, 0x00F00021);
  patBlt(160, 10, 15, 30, 0x00550009);  // destination inverted: blue to yellow
  for (int32_t x : {60, 110, 160}) patBlt(x, 50, 40, 40, 0x00F00021);  // blue under the source operations
  StretchTwoByTwo(e, 10, 50, 40, 40, 0x00CC0020);   // copy
  StretchTwoByTwo(e, 60, 50, 40, 40, 0x008800C6);   // and
  StretchTwoByTwo(e, 110, 50, 40, 40, 0x00EE0086);  // or
  StretchTwoByTwo(e, 160, 50, 30, 40, 0x00660046);  // xor
  return e.Finish(2);
}

// Region data: the 32-byte header and the rectangles.
std::vector<uint8_t> RegionData(const std::vector<TRect>& rects) {
  std::vector<uint8_t> d(32 + rects.size() * 16, 0);
  PutLE32(&d[0], 32);
  PutLE32(&d[4], 1);
  PutLE32(&d[8], uint32_t(rects.size()));
  PutLE32(&d[12], uint32_t(rects.size() * 16));
  for (size_t i = 0; i < rects.size(); ++i) {
    PutLE32(&d[32 + i * 16], uint32_t(rects[i].left));
    PutLE32(&d[36 + i * 16], uint32_t(rects[i].top));
    PutLE32(&d[40 + i * 16], uint32_t(rects[i].right));
    PutLE32(&d[44 + i * 16], uint32_t(rects[i].bottom));
  }
  return d;
}

std::vector<uint8_t> RegionEmf() {
  TEmfBuilder e = Framed(200, 100);
  std::vector<uint8_t> clip = RegionData({{20, 20, 80, 60}, {120, 40, 180, 90}});
  e.Rec(39, {1, 0, kGreen, 0}).Rec(37, {1}).Rec(37, {0x80000008});  // green brush, no pen
  e.Rec(75, {int64_t(clip.size()), 5}, clip);                        // the clip set to two rectangles
  e.Rec(43, {5, 5, 195, 95});
  e.Rec(75, {0, 5});  // an empty copy: no clip
  e.Rec(33, {});
  e.Rec(29, {100, 0, 200, 100});  // the right half left out
  e.Rec(39, {2, 0, kBlue, 0}).Rec(37, {2});
  e.Rec(43, {90, 5, 115, 30});
  e.Rec(34, {-1});  // the saved state brings back no clip
  e.Rec(39, {2, 0, kRed, 0});
  std::vector<uint8_t> fill = RegionData({{140, 5, 190, 30}}), invert = RegionData({{150, 10, 170, 20}});
  std::vector<uint8_t> frame = RegionData({{20, 70, 60, 95}});
  e.Rec(71, {140, 5, 190, 30, int64_t(fill.size()), 2}, fill);
  e.Rec(73, {150, 10, 170, 20, int64_t(invert.size())}, invert);
  e.Rec(39, {3, 0, kBlack, 0});
  e.Rec(72, {20, 70, 60, 95, int64_t(frame.size()), 3, 2, 2}, frame);
  return e.Finish(4);
}

// A Unicode text record at (x, y) with advances when given.
void TextW(TEmfBuilder& e, int32_t x, int32_t y, const std::u16string& text, const std::vector<int32_t>& dx = {}) {
  std::vector<uint8_t> tail;
  for (char16_t c : text) {
    tail.push_back(uint8_t(c));
    tail.push_back(uint8_t(c >> 8));
  }
  while (tail.size() % 4) tail.push_back(0);
  uint32_t offDx = dx.empty() ? 0 : uint32_t(76 + tail.size());
  for (int32_t d : dx)
    for (int i = 0; i < 4; ++i) tail.push_back(uint8_t(uint32_t(d) >> (8 * i)));
  e.Rec(84, {0, 0, -1, -1, 1, 0, 0, x, y, int64_t(text.size()), 76, 0, 0, 0, 0, 0, offDx}, tail);
}

// The face name of a font record: 32 UTF-16 units.
std::vector<uint8_t> FaceName(const std::u16string& face) {
  std::vector<uint8_t> name(64, 0);
  for (size_t i = 0; i < face.size() && i < 31; ++i) PutLE16(&name[i * 2], uint16_t(face[i]));
  return name;
}

std::vector<uint8_t> TextEmf() {
  TEmfBuilder e = Framed(240, 120);
  e.Rec(82, {1, -20, 0, 0, 0, 400, 0, 0}, FaceName(u"DejaVu Sans")).Rec(37, {1});
  e.Rec(18, {1});  // transparent background
  e.Rec(27, {120, 60}).Rec(54, {120, 118}).Rec(27, {230, 45}).Rec(54, {230, 80});  // guides
  e.Rec(22, {25}).Rec(27, {10, 40});  // baseline, from the current position, which moves on
  TextW(e, 0, 0, u"Left ");
  TextW(e, 0, 0, u"on");
  e.Rec(22, {2});  // right, top
  TextW(e, 230, 50, u"Right");
  e.Rec(22, {14});  // centre, bottom
  TextW(e, 120, 115, u"Centre");
  e.Rec(22, {24});
  TextW(e, 10, 80, u"Wide", {22, 22, 22, 22});
  return e.Finish(2);
}

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Map modes, a world transform kept by a saved state, a path made the clip, 16-bit points.
std::vector<uint8_t> TransformsEmf() {
  TEmfBuilder e = Framed(200, 100);
  e.Rec(17, {8}).Rec(9, {100, 50}).Rec(11, {200, 100});  // two device pixels a unit
  e.Rec(37, {0x80000008});                                // no pen
  e.Rec(39, {1, 0, kRed, 0}).Rec(37, {1});
  e.Rec(43, {5, 5, 25, 25});
  e.Rec(33, {});
  e.Rec(35, {FloatBits(1), 0, 0, FloatBits(1), FloatBits(30), 0});  // moved 30 units right
  e.Rec(39, {2, 0, kBlue, 0}).Rec(37, {2});
  e.Rec(43, {5, 5, 25, 25});
  e.Rec(34, {-1});
  e.Rec(43, {5, 28, 12, 35});  // red again, and not moved
  e.Rec(59, {}).Rec(42, {65, 5, 95, 45}).Rec(60, {}).Rec(67, {5});  // an ellipse made the clip
  e.Rec(39, {3, 0, kGreen, 0}).Rec(37, {3});
  e.Rec(43, {60, 0, 100, 50});
  e.Rec(75, {0, 5});
  e.Rec(39, {4, 0, kBlack, 0}).Rec(37, {4});
  e.Rec(86, {0, 0, 0, 0, 3}, {5, 0, 30, 0, 25, 0, 30, 0, 15, 0, 48, 0});  // a triangle of 16-bit points
  return e.Finish(5);
}

// Ellipses, pies, chords, arcs and curves with a wide pen.
std::vector<uint8_t> ArcsEmf() {
  TEmfBuilder e = Framed(240, 150);
  e.Rec(38, {1, 0, 3, 0, kBlue}).Rec(37, {1});
  e.Rec(39, {2, 0, 0x00E0FF, 0}).Rec(37, {2});  // a yellow brush
  e.Rec(42, {10, 10, 70, 50});
  e.Rec(47, {160, 10, 220, 70, 220, 40, 190, 10});
  e.Rec(46, {10, 60, 70, 110, 70, 85, 10, 85});
  e.Rec(45, {80, 60, 150, 110, 80, 85, 150, 85});
  e.Rec(85, {0, 0, 0, 0, 4}, {160, 0, 100, 0, 180, 0, 60, 0, 200, 0, 140, 0, 230, 0, 100, 0});
  return e.Finish(3);
}

// A rounded rectangle (its corners' ellipse 20 wide: LibreOffice takes that for the radius) and
// a line to an angle arc (LibreOffice leaves that record out).
std::vector<uint8_t> CornersEmf() {
  TEmfBuilder e = Framed(200, 100);
  e.Rec(38, {1, 0, 3, 0, kBlue}).Rec(37, {1});
  e.Rec(39, {2, 0, 0x00E0FF, 0}).Rec(37, {2});
  e.Rec(44, {80, 10, 150, 50, 20, 20});
  e.Rec(27, {20, 80}).Rec(41, {60, 80, 15, 0, FloatBits(180)});
  return e.Finish(3);
}

// The same through Windows records (parameters last to first).
std::vector<uint8_t> ArcsWmf() {
  TWmfBuilder w;
  w.Rec(0x020B, {0, 0}).Rec(0x020C, {150, 240});
  w.Rec(0x041B, {150, 240, 0, 0});
  w.Rec(0x02FA, {0, 3, 0, 0, int32_t(kBlue >> 16)}).Rec(0x012D, {0});
  w.Rec(0x02FC, {0, 0xE0FF, 0, 0}).Rec(0x012D, {1});
  w.Rec(0x0418, {50, 70, 10, 10});
  w.Rec(0x061C, {20, 20, 50, 150, 10, 80});
  w.Rec(0x081A, {10, 190, 40, 220, 70, 220, 10, 160});
  w.Rec(0x0830, {85, 10, 85, 70, 110, 70, 60, 10});
  w.Rec(0x0817, {85, 150, 85, 80, 110, 150, 60, 80});
  return w.Finish(240, 150, 2);
}

std::vector<uint8_t> RopRegionWmf() {
  TWmfBuilder w;
  w.Rec(0x020B, {0, 0}).Rec(0x020C, {100, 200});  // window origin and extent (y, x)
  w.Rec(0x041B, {100, 200, 0, 0});                 // the frame
  w.Rec(0x02FC, {0, int32_t(kGreen & 0xFFFF), int32_t(kGreen >> 16), 0}).Rec(0x012D, {0});
  // A region of one scan, 20..80 x 20..60, set as the clip.
  w.Rec(0x06FF, {0, 6, 0, 0, 34, 1, 6, 20, 20, 80, 60, 2, 20, 60, 20, 80, 2});
  w.Rec(0x001E, {}).Rec(0x012C, {1});
  w.Rec(0x0940, {0x0021, 0x00F0, 0, 0, 0, 80, 180, 10, 10});  // pattern copy everywhere
  w.Rec(0x0127, {-1});
  w.Rec(0x02FC, {0, 0, int32_t(kBlue >> 16), 0}).Rec(0x012D, {2});
  w.Rec(0x0940, {0x0021, 0x00F0, 0, 0, 0, 60, 60, 20, 120});
  std::vector<uint8_t> dib = TwoByTwo();
  w.Rec(0x0F43, {0x0046, 0x0066, 0, 2, 2, 0, 0, 60, 60, 20, 120}, dib);  // xor onto blue
  w.Rec(0x02FC, {2, 0, 0, 4}).Rec(0x012D, {3});                          // black cross hatch
  w.Rec(0x0324, {3, 20, 95, 60, 70, 100, 95});
  return w.Finish(200, 100, 4);
}

// ---- Comparing ----

std::unique_ptr<TBitmap> LoadPng(const std::string& path) {
  auto png = std::make_unique<TPNGImage>();
  std::vector<uint8_t> bytes = ReadBytes(path);
  png->LoadFromBytes(bytes.data(), bytes.size());
  png->SetPixelFormat(pf24bit);
  return png;
}

struct TDifference {
  double Mean = 0;   // mean difference of a channel, 0..255
  double Share = 0;  // share of pixels with a channel more than 64 off
};

TDifference Compare(TBitmap& a, TBitmap& b) {
  TDifference d;
  if (a.Width() != b.Width() || a.Height() != b.Height()) return {255, 1};
  int64_t sum = 0, off = 0;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) {
      TColor p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      int dr = std::abs(GetRValue(p) - GetRValue(q)), dg = std::abs(GetGValue(p) - GetGValue(q)),
          db = std::abs(GetBValue(p) - GetBValue(q));
      sum += dr + dg + db;
      if (std::max({dr, dg, db}) > 64) ++off;
    }
  double n = double(a.Width()) * a.Height();
  d.Mean = double(sum) / (3 * n);
  d.Share = double(off) / n;
  return d;
}

// The picture on LibreOffice's page, which shows it at its natural size in the middle: the place
// near the middle where it matches ours best (LibreOffice rounds the middle its own way).
TRect FindPicture(TBitmap& page, TBitmap& ours, TDifference& best) {
  const int32_t w = ours.Width(), h = ours.Height();
  const int32_t x0 = (page.Width() - w) / 2, y0 = (page.Height() - h) / 2;
  TRect found;
  best = {255, 1};
  for (int32_t dy = -3; dy <= 3; ++dy)
    for (int32_t dx = -3; dx <= 3; ++dx) {
      TRect box{x0 + dx, y0 + dy, x0 + dx + w, y0 + dy + h};
      if (box.left < 0 || box.top < 0 || box.right > page.Width() || box.bottom > page.Height()) continue;
      TBitmap theirs(w, h);
      theirs.Canvas().CopyRect({0, 0, w, h}, page.Canvas(), box);
      TDifference d = Compare(ours, theirs);
      if (d.Mean < best.Mean) best = d, found = box;
    }
  return found;
}

struct TPixel {
  int32_t x, y;
  TColor color;
};

}  // namespace

// Every fixture drawn by us and by LibreOffice: same size, and close.
TEST(MetafileOutside, PlayerAgainstLibreOffice) {
  REQUIRE_TOOL("soffice");
  std::string dir = GfxTempDir() + "/player";
  // The hand-made raster operations and clip regions are judged by their pixels alone
  // (HandMadeRecords): LibreOffice draws those records as plain copies and fills and leaves the
  // region records out.
  std::vector<TMetafileFixture> fixtures = MakeMetafileFixtures(
      dir, {{"text-align.emf", TextEmf()}, {"arcs.emf", ArcsEmf()}, {"arcs.wmf", ArcsWmf()}});
  ASSERT_FALSE(fixtures.empty()) << "LibreOffice made no fixtures";
  // Text is where the two differ most: glyph edges smoothed their own way, and places rounded
  // to another pixel now and then.
  const double kMeanBound = 11, kShareBound = 0.07;
  TDifference worst;
  std::string worstName;
  for (const TMetafileFixture& f : fixtures) {
    std::vector<uint8_t> bytes = ReadBytes(f.Path);
    auto mf = TMetafile::FromBytes(bytes.data(), bytes.size());
    auto page = LoadPng(f.Reference);
    auto ours = mf->Render();
    TDifference d;
    TRect box = FindPicture(*page, *ours, d);
    ASSERT_FALSE(box.IsEmpty()) << f.Name;
    if (const char* keep = std::getenv("ZEX_KEEP_METAFILE_PICTURES")) {
      // Both drawings kept for a look, in the folder the variable names.
      TBitmap theirs(box.Width(), box.Height());
      theirs.Canvas().CopyRect({0, 0, box.Width(), box.Height()}, page->Canvas(), box);
      ours->Canvas().SaveToPngFile(std::string(keep) + "/" + f.Name + ".ours.png");
      theirs.Canvas().SaveToPngFile(std::string(keep) + "/" + f.Name + ".theirs.png");
    }
    printf("%-20s mean %.2f, share %.4f\n", f.Name.c_str(), d.Mean, d.Share);
    EXPECT_LT(d.Mean, kMeanBound) << f.Name;
    EXPECT_LT(d.Share, kShareBound) << f.Name;
    if (d.Mean > worst.Mean) worst = d, worstName = f.Name;
  }
  printf("worst: %s, mean %.2f, share %.4f\n", worstName.c_str(), worst.Mean, worst.Share);
}

// The hand-made files' telling pixels, exactly: raster operations, clip regions and region
// records, and the same through Windows records.
TEST(MetafilePlayer, HandMadeRecords) {
  struct TCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<TPixel> pixels;
  };
  const TColor yellow = RGBColor(255, 255, 0), magenta = RGBColor(255, 0, 255), blue = RGBColor(0, 0, 255),
               red = RGBColor(255, 0, 0), green = RGBColor(0, 160, 0), sky = RGBColor(0, 160, 255),
               cyan = RGBColor(0, 255, 255);
  const TCase cases[] = {
      {"raster operations",
       RopEmf(),
       {{30, 25, red}, {80, 25, clBlack}, {115, 25, clWhite}, {140, 25, blue}, {165, 25, yellow}, {185, 25, blue},
        {20, 60, clWhite}, {40, 60, clBlack}, {20, 80, red}, {40, 80, green},        // copy
        {70, 60, blue}, {90, 60, clBlack}, {70, 80, clBlack}, {90, 80, clBlack},       // and
        {120, 60, clWhite}, {140, 60, blue}, {120, 80, magenta}, {140, 80, sky},       // or
        {165, 60, yellow}, {185, 60, blue}, {165, 80, magenta}, {185, 80, sky}}},     // xor
      {"regions",
       RegionEmf(),
       {{50, 40, green}, {100, 30, clWhite}, {150, 60, green}, {10, 10, clWhite}, {95, 20, blue}, {110, 20, clWhite},
        {145, 25, red}, {160, 15, cyan}, {40, 82, clWhite}, {21, 82, clBlack}, {58, 82, clBlack}}},
      {"transforms and paths",
       TransformsEmf(),
       {{30, 30, red}, {55, 30, clWhite}, {90, 30, blue}, {20, 58, red}, {90, 66, clWhite}, {160, 50, green},
        {133, 13, clWhite}, {187, 87, clWhite}, {30, 70, clBlack}, {12, 90, clWhite}}},
      {"corners and angle arcs",
       CornersEmf(),
       {{80, 10, clWhite}, {84, 16, RGBColor(255, 224, 0)}, {115, 30, RGBColor(255, 224, 0)}, {115, 10, blue}, {30, 80, blue}, {60, 65, blue},
        {60, 72, clWhite}, {60, 90, clWhite}, {80, 80, clWhite}}},
      {"Windows records",
       RopRegionWmf(),
       {{50, 40, green}, {15, 15, clWhite}, {90, 40, clWhite}, {135, 35, yellow}, {165, 35, blue}, {135, 65, magenta},
        {165, 65, sky}}},
  };
  for (const TCase& c : cases) {
    if (const char* keep = std::getenv("ZEX_KEEP_METAFILE_PICTURES"))
      WriteBytes(std::string(keep) + "/" + c.name + (c.bytes[0] == 1 ? ".emf" : ".wmf"), c.bytes);
    auto mf = TMetafile::FromBytes(c.bytes.data(), c.bytes.size());
    ASSERT_EQ(mf->GetWidth(), 200) << c.name;
    auto bitmap = mf->Render();
    // The frame is stored in 0.01 mm, a hair off whole pixels: edges may be smoothed a little.
    for (const TPixel& p : c.pixels) {
      TColor got = bitmap->GetPixel(p.x, p.y);
      int off = std::max({std::abs(GetRValue(got) - GetRValue(p.color)), std::abs(GetGValue(got) - GetGValue(p.color)),
                          std::abs(GetBValue(got) - GetBValue(p.color))});
      EXPECT_LE(off, 6) << c.name << " at " << p.x << "," << p.y << ": " << std::hex << got;
    }
  }
}

// A record whose counts or offsets point outside it stops the player there: what came before
// stays, nothing after it is drawn, and nothing is read outside the data (the sanitizers watch).
TEST(MetafilePlayer, DamagedRecordsStopThePicture) {
  struct TCase {
    const char* name;
    std::function<void(TEmfBuilder&)> damage;
  };
  std::vector<uint8_t> region = RegionData({{0, 0, 10, 10}});
  PutLE32(&region[8], 100);  // a hundred rectangles in the room of one
  const TCase cases[] = {
      {"polygon count beyond the record", [](TEmfBuilder& e) { e.Rec(3, {0, 0, 0, 0, 1000000}, {1, 0, 0, 0, 2, 0, 0, 0}); }},
      {"poly-polygon counts beyond the points",
       [](TEmfBuilder& e) { e.Rec(8, {0, 0, 0, 0, 2, 3, 2, 1000}, std::vector<uint8_t>(24, 1)); }},
      {"text beyond the record", [](TEmfBuilder& e) { e.Rec(84, {0, 0, 0, 0, 1, 0, 0, 5, 5, 40, 5000, 0, 0, 0, 0, 0, 0}); }},
      {"advances beyond the record",
       [](TEmfBuilder& e) { e.Rec(84, {0, 0, 0, 0, 1, 0, 0, 5, 5, 1, 76, 0, 0, 0, 0, 0, 80}, {65, 0, 0, 0}); }},
      {"bitmap header beyond the record",
       [](TEmfBuilder& e) { e.Rec(81, {0, 0, 9, 9, 0, 0, 0, 0, 2, 2, 80, 4000, 120, 16, 0, 0x00CC0020, 9, 9}); }},
      {"bitmap wider than its pixels",
       [](TEmfBuilder& e) {
         std::vector<uint8_t> dib = TwoByTwo();
         PutLE32(&dib[4], 300);
         e.Rec(81, {0, 0, 9, 9, 0, 0, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00CC0020, 9, 9}, dib);
       }},
      {"region beyond its data", [&](TEmfBuilder& e) { e.Rec(75, {int64_t(region.size()), 5}, region); }},
      {"gradient vertex out of range",
       [](TEmfBuilder& e) { e.Rec(118, {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 7}); }},
      {"pattern brush without its bitmap", [](TEmfBuilder& e) { e.Rec(94, {2, 0, 80, 40, 120, 16}); }},
  };
  for (const TCase& c : cases) {
    TEmfBuilder e = Framed(120, 60);
    e.Rec(37, {0x80000008}).Rec(39, {1, 0, kRed, 0}).Rec(37, {1}).Rec(43, {10, 10, 50, 50});
    c.damage(e);
    e.Rec(39, {1, 0, kBlue, 0}).Rec(37, {1}).Rec(43, {60, 10, 100, 50});
    std::vector<uint8_t> bytes = e.Finish(3);
    // The parser refuses such data; the player is given it anyway, with the header it has.
    EXPECT_EQ(ParseMetafileHeader(bytes.data(), bytes.size()).Kind, mkNone) << c.name;
    TMetafileInfo info;
    info.Kind = mkEnhanced;
    info.HasSize = true;
    info.Frame = {0, 0, 120 * 2540 / 96, 60 * 2540 / 96};
    info.UnitsPerInch = 2540;
    TBitmap target(120, 60, pf24bit);
    target.Canvas().FillRectColor({0, 0, 120, 60}, clWhite);
    PlayMetafileRecords(target.Canvas(), {0, 0, 120, 60}, bytes.data(), bytes.size(), info);
    EXPECT_EQ(target.GetPixel(30, 30), RGBColor(255, 0, 0)) << c.name;
    EXPECT_EQ(target.GetPixel(80, 30), clWhite) << c.name;
  }
}

// On a PDF page a metafile stays vector: its text is text, its shapes no pictures.
TEST(MetafileOutside, VectorInPdf) {
  REQUIRE_TOOL("pdftotext");
  REQUIRE_TOOL("pdfimages");
  std::vector<uint8_t> bytes = ReadBytes(ZEX_TEST_DATA "/gfx/seeds/metafile/lo_text.emf");
  auto mf = TMetafile::FromBytes(bytes.data(), bytes.size());
  std::string pdf = GfxTempDir() + "/metafile.pdf";
  {
    TPdfDocument doc(400, 300);
    mf->Play(doc.Canvas(), {20, 20, 20 + mf->GetWidth(), 20 + mf->GetHeight()});
    doc.SaveToFile(pdf);
  }
  std::string text, images;
  ASSERT_TRUE(RunTool({"pdftotext", pdf, "-"}, 60, &text));
  EXPECT_NE(text.find("Sans text"), std::string::npos) << text;
  EXPECT_NE(text.find("Mono bold"), std::string::npos) << text;
  ASSERT_TRUE(RunTool({"pdfimages", "-list", pdf}, 60, &images));
  EXPECT_EQ(images.find(" image "), std::string::npos) << images;
}

// Text far larger than a glyph picture is worth (drawn as outlines) lands where the small text
// does: the picture drawn ten times as large and brought down matches the one drawn at its size.
TEST(MetafilePlayer, LargeTextMatchesSmall) {
  std::vector<uint8_t> bytes = TextEmf();
  auto mf = TMetafile::FromBytes(bytes.data(), bytes.size());
  auto small = mf->Render();
  auto large = mf->Render(mf->GetWidth() * 10, mf->GetHeight() * 10);
  TBitmap down(small->Width(), small->Height());
  down.Canvas().StretchBitmap({0, 0, small->Width(), small->Height()}, *large, {0, 0, large->Width(), large->Height()});
  TDifference d = Compare(*small, down);
  EXPECT_LT(d.Mean, 12) << d.Share;  // bringing it down picks pixels: edges differ
  EXPECT_LT(d.Share, 0.07);
  // Ink where the first line's words are, in both.
  int64_t inkSmall = 0, inkDown = 0;
  for (int32_t y = 20; y < 45; ++y)
    for (int32_t x = 10; x < 80; ++x) {
      inkSmall += GetRValue(small->GetPixel(x, y)) < 128;
      inkDown += GetRValue(down.GetPixel(x, y)) < 128;
    }
  EXPECT_GT(inkSmall, 100);
  EXPECT_NEAR(double(inkDown), double(inkSmall), inkSmall * 0.35);
}
