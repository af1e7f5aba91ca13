// Metafiles: the header parser on well-formed and damaged data, playing against outside renderers
// (LibreOffice writes the metafiles of a small SVG, rsvg-convert draws the SVG itself, LibreOffice
// Draw makes and draws metafiles of a few drawings), and our written metafiles read back by
// LibreOffice.
#include <gtest/gtest.h>

#include "tests/support/OutsideTools.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "foundation/ColorReduce.h"
#include "foundation/PngImage.h"
#include "fuzz/LargeInputs.h"
#include "fuzz/MetafileHarness.h"
#include "fuzz/Smoke.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/gfx/GfxTestSupport.h"

namespace {

const char* kShapesSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\" viewBox=\"0 0 200 200\">\n"
    "  <rect x=\"0\" y=\"0\" width=\"200\" height=\"200\" fill=\"#ffffff\"/>\n"
    "  <rect x=\"30\" y=\"30\" width=\"80\" height=\"60\" fill=\"#ff0000\"/>\n"
    "  <circle cx=\"125\" cy=\"120\" r=\"45\" fill=\"#0000ff\"/>\n"
    "</svg>\n";

// Runs LibreOffice headless with a profile of its own in the test folder.
bool Soffice(const std::string& args) {
  std::string dir = GfxTempDir();
  std::string cmd = "cd '" + dir + "' && HOME='" + dir + "' soffice --headless --norestore -env:UserInstallation=file://" +
                    dir + "/lo-profile " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The test SVG and LibreOffice's enhanced and Windows metafiles of it, made once.
struct TOutsideFiles {
  std::string svg, emf, wmf;
  bool made = false;
};

const TOutsideFiles& OutsideFiles() {
  static TOutsideFiles files = [] {
    TOutsideFiles f;
    std::string dir = GfxTempDir() + "/lo";
    std::filesystem::create_directories(dir);
    f.svg = dir + "/shapes.svg";
    WriteBytes(f.svg, std::vector<uint8_t>(kShapesSvg, kShapesSvg + strlen(kShapesSvg)));
    // One call per target format: the converter takes one format a call.
    f.made = Soffice("--convert-to emf --outdir '" + dir + "/emf' '" + f.svg + "'") &&
             Soffice("--convert-to wmf --outdir '" + dir + "/wmf' '" + f.svg + "'");
    f.emf = dir + "/emf/shapes.emf";
    f.wmf = dir + "/wmf/shapes.wmf";
    f.made = f.made && std::filesystem::exists(f.emf) && std::filesystem::exists(f.wmf);
    return f;
  }();
  return files;
}

std::unique_ptr<TBitmap> LoadPng(const std::string& path) {
  auto png = std::make_unique<TPNGImage>();
  std::vector<uint8_t> bytes = ReadBytes(path);
  png->LoadFromBytes(bytes.data(), bytes.size());
  png->SetPixelFormat(pf24bit);
  return png;
}

// Share of pixels whose channels differ by more than 48, and the largest difference.
double MismatchShare(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 1;
  int64_t bad = 0;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) {
      TColor p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      int d = std::max({std::abs(GetRValue(p) - GetRValue(q)), std::abs(GetGValue(p) - GetGValue(q)),
                        std::abs(GetBValue(p) - GetBValue(q))});
      if (d > 48) ++bad;
    }
  return double(bad) / (double(a.Width()) * a.Height());
}

// The frame as the header stores it, read at its fixed place.
struct TRawFrame {
  double width, height;  // in inches
};
TRawFrame RawFrame(const std::vector<uint8_t>& b, bool enhanced) {
  if (enhanced)
    return {(GetLE32s(&b[32]) - GetLE32s(&b[24])) / 2540.0, (GetLE32s(&b[36]) - GetLE32s(&b[28])) / 2540.0};
  double inch = GetLE16(&b[14]);
  return {(GetLE16s(&b[10]) - GetLE16s(&b[6])) / inch, (GetLE16s(&b[12]) - GetLE16s(&b[8])) / inch};
}

// A 40 x 30 picture of four coloured quarters.
std::unique_ptr<TBitmap> Quarters(TPixelFormat format) {
  auto b = std::make_unique<TBitmap>(40, 30, pf24bit);
  const TColor colors[4] = {RGBColor(255, 0, 0), RGBColor(0, 160, 0), RGBColor(0, 0, 255), RGBColor(255, 200, 0)};
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) b->SetPixel(x, y, colors[(y >= 15) * 2 + (x >= 20)]);
  if (format != pf24bit) {
    if (format <= pf8bit) {
      std::vector<TColor> palette(colors, colors + 4);
      b->SetPixelFormat(format);
      b->SetPalette(palette);
      for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) b->SetPixel(x, y, colors[(y >= 15) * 2 + (x >= 20)]);
    } else {
      b->SetPixelFormat(format);
    }
  }
  return b;
}

}  // namespace

// ---- Against the outside tools ----

// LibreOffice's metafiles of the test SVG: the natural size is the frame, and the drawing matches
// the SVG. LibreOffice's frame leaves out an equal margin of the SVG on every side, so the reference
// is that part of the SVG drawn by rsvg-convert, stretched to 200 x 200 like ours.
TEST(MetafileOutside, MetafilesOfAnSvg) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("rsvg-convert");
  const TOutsideFiles& f = OutsideFiles();
  ASSERT_TRUE(f.made) << "LibreOffice did not convert the SVG";
  for (const std::string& path : {f.emf, f.wmf}) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    bool enhanced = path == f.emf;
    auto mf = TMetafile::FromBytes(bytes.data(), bytes.size());
    EXPECT_EQ(mf->Kind(), enhanced ? mkEnhanced : mkWindowsPlaceable) << path;
    // The natural size: the frame (or the placeable bounding box) at 96 pixels per inch.
    ASSERT_TRUE(mf->HasNaturalSize()) << path;
    TRawFrame frame = RawFrame(bytes, enhanced);
    EXPECT_NEAR(mf->GetWidth(), frame.width * 96, 0.51) << path;
    EXPECT_NEAR(mf->GetHeight(), frame.height * 96, 0.51) << path;
    EXPECT_EQ(MetafileNaturalSize(bytes.data(), bytes.size()), (TPoint{mf->GetWidth(), mf->GetHeight()}));

    // The drawing.
    double mx = (200 - frame.width * 96) / 2, my = (200 - frame.height * 96) / 2;
    ASSERT_GE(mx, -1) << path;
    ASSERT_LT(mx, 20) << path;
    std::string svg = kShapesSvg;
    char viewBox[128];
    snprintf(viewBox, sizeof viewBox, "viewBox=\"%.4f %.4f %.4f %.4f\" preserveAspectRatio=\"none\"", mx, my, 200 - 2 * mx,
             200 - 2 * my);
    svg.replace(svg.find("viewBox=\"0 0 200 200\""), strlen("viewBox=\"0 0 200 200\""), viewBox);
    std::string cropped = path + ".ref.svg", refPng = path + ".ref.png";
    WriteBytes(cropped, std::vector<uint8_t>(svg.begin(), svg.end()));
    ASSERT_EQ(std::system(("rsvg-convert -w 200 -h 200 -b white -o '" + refPng + "' '" + cropped + "'").c_str()), 0);
    auto reference = LoadPng(refPng);
    auto ours = mf->Render(200, 200);
    EXPECT_LT(MismatchShare(*ours, *reference), 0.02) << path;
    // The shapes themselves, away from their edges.
    EXPECT_EQ(ours->GetPixel(100, 50), RGBColor(255, 0, 0)) << path;
    EXPECT_EQ(ours->GetPixel(130, 130), RGBColor(0, 0, 255)) << path;
    EXPECT_EQ(ours->GetPixel(180, 20), clWhite) << path;
  }
}

// Our metafile of a PNG, read by LibreOffice.
TEST(MetafileOutside, WrittenMetafileReadsBack) {
  REQUIRE_TOOL("soffice");
  std::string dir = GfxTempDir() + "/written";
  std::filesystem::create_directories(dir);
  struct TCase {
    const char* name;
    TPixelFormat format;
  };
  const TCase cases[] = {{"rgb", pf24bit}, {"pal8", pf8bit}, {"pal4", pf4bit}};
  std::string emfs;
  for (const TCase& c : cases) {
    auto bitmap = Quarters(c.format);
    std::string png = dir + "/" + c.name + ".png";
    {
      TPNGImage asPng;  // the picture as the program would hold it
      asPng.AssignBitmap(*bitmap);
      asPng.SaveToFile(png);
    }
    TPNGImage picture;
    picture.LoadFromFile(png);
    auto mf = PictureToMetafile(picture);
    EXPECT_EQ(mf->GetWidth(), 40);
    EXPECT_EQ(mf->GetHeight(), 30);
    std::string emf = dir + "/" + c.name + ".emf";
    WriteBytes(emf, mf->Bytes());
    emfs += " '" + emf + "'";
  }
  // LibreOffice puts the picture at its natural size in the middle of a page: find it there.
  ASSERT_TRUE(Soffice("--convert-to png --outdir '" + dir + "/lo'" + emfs));
  for (const TCase& c : cases) {
    auto page = LoadPng(dir + "/lo/" + c.name + ".png");
    TRect box{page->Width(), page->Height(), 0, 0};
    for (int32_t y = 0; y < page->Height(); ++y)
      for (int32_t x = 0; x < page->Width(); ++x)
        if (page->GetPixel(x, y) != clWhite) box = UnionRects(box.IsEmpty() ? TRect{x, y, x + 1, y + 1} : box, {x, y, x + 1, y + 1});
    ASSERT_FALSE(box.IsEmpty()) << c.name;
    EXPECT_NEAR(box.Width(), 40, 1) << c.name;
    EXPECT_NEAR(box.Height(), 30, 1) << c.name;
    TBitmap found(40, 30);
    found.Canvas().StretchBitmap({0, 0, 40, 30}, *page, box);
    EXPECT_LT(MismatchShare(found, *Quarters(pf24bit)), 0.1) << c.name;
    // The middle of each quarter.
    auto expected = Quarters(pf24bit);
    for (TPoint p : {TPoint{10, 7}, TPoint{30, 7}, TPoint{10, 22}, TPoint{30, 22}})
      EXPECT_EQ(found.GetPixel(p.x, p.y), expected->GetPixel(p.x, p.y)) << c.name << " " << p.x << "," << p.y;
  }
}

// Our Windows metafile of a bitmap as RTF carries it (\wmetafile8, without the placeable header):
// LibreOffice shows it, and its PDF holds the picture at the bitmap's pixel size.
TEST(MetafileOutside, WindowsMetafileInRtf) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pdfimages");
  std::string dir = GfxTempDir() + "/wmf-rtf";
  std::filesystem::create_directories(dir);
  std::vector<uint8_t> wmf = WriteBitmapWindowsMetafile(*Quarters(pf8bit), false);
  std::string rtf = "{\\rtf1\\ansi{\\pict\\wmetafile8\\picw1058\\pich794\\picwgoal600\\pichgoal450 ";
  static const char* hex = "0123456789abcdef";
  for (uint8_t b : wmf) {
    rtf += hex[b >> 4];
    rtf += hex[b & 15];
  }
  rtf += "}\\par}";
  WriteBytes(dir + "/pic.rtf", std::vector<uint8_t>(rtf.begin(), rtf.end()));
  ASSERT_TRUE(Soffice("--convert-to pdf --outdir '" + dir + "' '" + dir + "/pic.rtf'"));
  std::string list = dir + "/list.txt";
  ASSERT_EQ(std::system(("pdfimages -list '" + dir + "/pic.pdf' > '" + list + "'").c_str()), 0);
  std::vector<uint8_t> text = ReadBytes(list);
  std::string listing(text.begin(), text.end());
  // "page num type width height ...": one image line of 40 x 30.
  EXPECT_NE(listing.find(" image      40    30 "), std::string::npos) << listing;
}

// ---- Our own writer and player ----

TEST(Metafile, WrittenBitmapsPlayBack) {
  struct TCase {
    const char* name;
    std::function<std::unique_ptr<TBitmap>()> make;
    int32_t width, height;
  };
  const TCase cases[] = {
      {"24 bits", [] { return Quarters(pf24bit); }, 40, 30},
      {"32 bits", [] { return Quarters(pf32bit); }, 40, 30},
      {"8-bit palette", [] { return Quarters(pf8bit); }, 40, 30},
      {"4-bit palette", [] { return Quarters(pf4bit); }, 40, 30},
      {"transparent",
       [] {
         auto b = Quarters(pf24bit);
         b->Transparent = true;
         b->TransparentColor = RGBColor(0, 160, 0);
         return b;
       },
       40, 30},
      {"wide", [] { return std::make_unique<TBitmap>(5000, 10); }, 4000, 8},
      {"tall", [] { return std::make_unique<TBitmap>(3, 4500); }, 3, 4000},
  };
  // Each bitmap through both writers: enhanced, Windows with the placeable header (sized like the
  // enhanced one) and Windows without it (no size of its own: drawn into the size asked for).
  const TMetafileKind kinds[] = {mkEnhanced, mkWindowsPlaceable, mkWindows};
  for (const TCase& c : cases)
    for (TMetafileKind kind : kinds) {
      auto bitmap = c.make();
      std::vector<uint8_t> bytes = kind == mkEnhanced ? WriteBitmapMetafile(*bitmap)
                                                      : WriteBitmapWindowsMetafile(*bitmap, kind == mkWindowsPlaceable);
      std::string name = std::string(c.name) + " kind " + std::to_string(kind);
      TMetafileInfo info = ParseMetafileHeader(bytes.data(), bytes.size());
      EXPECT_EQ(info.Kind, kind) << name;
      EXPECT_EQ(info.RecordCount, kind == mkEnhanced ? 3u : 2u) << name;  // a Windows header is no record
      EXPECT_EQ(info.HasSize, kind != mkWindows) << name;
      if (kind != mkWindows) {
        EXPECT_EQ(info.Width, c.width) << name;
        EXPECT_EQ(info.Height, c.height) << name;
      }
      if (kind != mkEnhanced) {
        // 24-bit pixels whatever the depth of the bitmap.
        size_t dib = (kind == mkWindowsPlaceable ? 22 : 0) + 18 + 28;
        EXPECT_EQ(GetLE16(&bytes[dib + 14]), 24) << name;
        EXPECT_EQ(GetLE32s(&bytes[dib + 4]), c.width) << name;
        EXPECT_EQ(GetLE32s(&bytes[dib + 8]), c.height) << name;
      }
      if (c.width != 40) continue;
      auto mf = TMetafile::FromBytes(bytes.data(), bytes.size());
      auto played = kind == mkWindows ? mf->Render(40, 30) : mf->Render();
      auto expected = Quarters(pf24bit);
      if (bitmap->Transparent) {
        for (int32_t y = 0; y < 15; ++y)
          for (int32_t x = 20; x < 40; ++x) expected->SetPixel(x, y, clWhite);
      }
      EXPECT_LT(MismatchShare(*played, *expected), 0.01) << name;
    }
  TBitmap empty;
  EXPECT_THROW(WriteBitmapMetafile(empty), EAbort);
  EXPECT_THROW(WriteBitmapWindowsMetafile(empty, false), EAbort);
}

TEST(Metafile, Conversions) {
  auto bitmap = Quarters(pf24bit);
  auto mf = PictureToMetafile(*bitmap);
  ASSERT_EQ(mf->Kind(), mkEnhanced);
  // A metafile's copy is its own bytes.
  auto again = PictureToMetafile(*mf);
  EXPECT_EQ(again->Bytes(), mf->Bytes());

  // Four colours: a 4-bit palette bitmap at the natural size, or at the size asked for.
  TBitmap out;
  MetafileToBitmap(*mf, out);
  EXPECT_EQ(out.Width(), 40);
  EXPECT_EQ(out.Height(), 30);
  EXPECT_EQ(out.PixelFormat(), pf4bit);
  for (TPoint p : {TPoint{5, 5}, TPoint{35, 5}, TPoint{5, 25}, TPoint{35, 25}})
    EXPECT_EQ(out.GetPixel(p.x, p.y), bitmap->GetPixel(p.x, p.y));
  auto handle = MetafileToBitmapHandle(*mf, {80, 60});
  EXPECT_EQ(handle->Width(), 80);
  EXPECT_EQ(handle->GetPixel(70, 50), bitmap->GetPixel(35, 25));
  TPNGImage png;
  MetafileToPicture(*mf, png, {20, 15});
  EXPECT_EQ(png.Width(), 20);
  EXPECT_EQ(png.GetPixel(2, 2), bitmap->GetPixel(5, 5));
  EXPECT_THROW(MetafileToBitmap(*mf, out, {40000, 40000}), EAbort);

  // A bitmap assigned from a metafile, and a metafile assigned from a picture.
  TBitmap assigned;
  assigned.Assign(*mf);
  EXPECT_EQ(assigned.Width(), 40);
  TMetafile fromPng;
  fromPng.Assign(png);
  EXPECT_EQ(fromPng.GetWidth(), 20);
  TMemoryStream saved;
  mf->SaveToStream(saved);
  ASSERT_EQ(size_t(saved.GetSize()), mf->ByteSize());
  saved.SetPosition(0);
  TMetafile reloaded;
  reloaded.LoadFromStream(saved);
  EXPECT_EQ(reloaded.Bytes(), mf->Bytes());
}

// ---- Damaged data ----

namespace {

enum TOutcome { kRefused, kFallback, kSized };

struct TDamage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> change;
  TOutcome outcome;
};

void PutAt(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (at + 4 <= b.size()) PutLE32(&b[at], v);
}
void PutAt16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  if (at + 2 <= b.size()) PutLE16(&b[at], v);
}

// Checks each damaged copy: it is refused with EAbort, or it loads with the fallback size (and
// then plays without harm), never anything else.
void CheckDamage(const std::vector<uint8_t>& good, const std::vector<TDamage>& cases) {
  for (const TDamage& d : cases) {
    std::vector<uint8_t> bytes = good;
    d.change(bytes);
    TPoint natural = MetafileNaturalSize(bytes.data(), bytes.size());
    if (d.outcome == kRefused) {
      EXPECT_THROW(TMetafile::FromBytes(bytes.data(), bytes.size()), EAbort) << d.name;
      EXPECT_EQ(natural, (TPoint{kMetafileFallbackSide, kMetafileFallbackSide})) << d.name;
      continue;
    }
    std::unique_ptr<TMetafile> mf;
    ASSERT_NO_THROW(mf = TMetafile::FromBytes(bytes.data(), bytes.size())) << d.name;
    EXPECT_EQ(mf->HasNaturalSize(), d.outcome == kSized) << d.name;
    if (d.outcome == kFallback) {
      EXPECT_EQ(natural, (TPoint{kMetafileFallbackSide, kMetafileFallbackSide})) << d.name;
    }
    mf->Render(32, 32);
  }
}

}  // namespace

TEST(Metafile, DamagedEnhancedMetafiles) {
  std::vector<uint8_t> good = WriteBitmapMetafile(*Quarters(pf8bit));
  const size_t rec = 108;  // the stretch-blit record
  std::vector<TDamage> cases = {
      {"no signature", [](auto& b) { b[40] ^= 1; }, kRefused},
      {"total beyond the data", [](auto& b) { PutAt(b, 48, uint32_t(b.size() + 4)); }, kRefused},
      {"header size beyond the data", [](auto& b) { PutAt(b, 4, 0x7FFFFFF0); }, kRefused},
      {"record size beyond the data", [&](auto& b) { PutAt(b, rec + 4, 0x100000); }, kRefused},
      {"record size zero", [&](auto& b) { PutAt(b, rec + 4, 0); }, kRefused},
      {"record size odd", [&](auto& b) { PutAt(b, rec + 4, GetLE32(&b[rec + 4]) + 2); }, kRefused},
      {"bitmap header beyond the record", [&](auto& b) { PutAt(b, rec + 48, 0xFFFFFFF0); }, kRefused},
      {"bitmap wider than its pixels", [&](auto& b) { PutAt(b, rec + 80 + 4, 4000); }, kRefused},
      {"bitmap huge", [&](auto& b) { PutAt(b, rec + 80 + 4, 0x7FFFFFFF); PutAt(b, rec + 80 + 8, 0x7FFFFFFF); }, kRefused},
      {"bitmap depth unknown", [&](auto& b) { PutAt16(b, rec + 80 + 14, 7); }, kRefused},
      {"bitmap compressed", [&](auto& b) { PutAt(b, rec + 80 + 16, 1); }, kRefused},
      {"colour table too long", [&](auto& b) { PutAt(b, rec + 80 + 32, 100000); }, kRefused},
      {"source outside the bitmap", [&](auto& b) { PutAt(b, rec + 32, 30); }, kRefused},
      {"no end record", [](auto& b) { PutAt(b, b.size() - 20, 12); }, kRefused},
      {"description beyond the header", [](auto& b) { PutAt(b, 60, 100); PutAt(b, 64, 88); }, kRefused},
      {"empty description's offset at the header's end", [](auto& b) { PutAt(b, 60, 0); PutAt(b, 64, GetLE32(&b[4])); }, kRefused},
      {"empty description's offset far off", [](auto& b) { PutAt(b, 60, 0); PutAt(b, 64, 0xFFFFFFF0); }, kRefused},
      {"empty pixel format's offset far off", [](auto& b) { PutAt(b, 88, 0); PutAt(b, 92, 0x7FFFFFF0); }, kRefused},
      {"end record's empty palette far off", [](auto& b) { PutAt(b, b.size() - 20 + 8, 0); PutAt(b, b.size() - 8, 0x1000); }, kRefused},
      {"handle table empty", [](auto& b) { PutAt16(b, 56, 0); }, kRefused},
      {"trailing bytes", [](auto& b) { b.resize(b.size() + 7, 0xEE); }, kSized},
      {"frame empty", [](auto& b) { PutAt(b, 32, 0); }, kFallback},
      {"frame reversed", [](auto& b) { PutAt(b, 24, 5000); }, kFallback},
      {"frame too wide", [](auto& b) { PutAt(b, 32, 0x7FFFFFFF); PutAt(b, 24, 0x80000000); }, kFallback},
      {"frame side over 32767 pixels", [](auto& b) { PutAt(b, 32, 900000); }, kFallback},
      {"frame over the memory limit", [](auto& b) { PutAt(b, 32, 600000); PutAt(b, 36, 600000); }, kFallback},
  };
  for (size_t cut : {size_t(0), size_t(7), size_t(87), size_t(100), good.size() / 2, good.size() - 1})
    cases.push_back({"truncated", [cut](auto& b) { b.resize(cut); }, kRefused});
  CheckDamage(good, cases);
}

// LibreOffice's metafiles of a small drawing with text, kept with the fuzz seeds.
TEST(Metafile, DamagedOutsideMetafiles) {
  std::vector<uint8_t> emf = ReadBytes(ZEX_TEST_DATA "/gfx/seeds/metafile/lo_shapes.emf");
  std::vector<uint8_t> wmf = ReadBytes(ZEX_TEST_DATA "/gfx/seeds/metafile/lo_shapes.wmf");
  ASSERT_FALSE(emf.empty());
  ASSERT_FALSE(wmf.empty());
  // Every cut of both files is refused.
  for (const auto* good : {&emf, &wmf})
    for (size_t cut = 0; cut < good->size(); ++cut) {
      std::vector<uint8_t> b(good->begin(), good->begin() + long(cut));
      EXPECT_EQ(ParseMetafileHeader(b.data(), b.size()).Kind, mkNone) << cut;
    }
  const size_t h = 22;  // the Windows header after the placeable one
  std::vector<TDamage> wmfCases = {
      {"total beyond the data", [](auto& b) { PutAt16(b, h + 6, 0xFFFF); }, kRefused},
      {"largest record too small", [](auto& b) { PutAt(b, h + 12, 3); }, kRefused},
      {"first record beyond the data", [](auto& b) { PutAt(b, h + 18, 0x7FFFFFFF); }, kRefused},
      {"first record too short", [](auto& b) { PutAt(b, h + 18, 2); }, kRefused},
      {"unknown record", [](auto& b) { PutAt16(b, h + 18 + 4, 0x7777); }, kRefused},
      {"header kind", [](auto& b) { PutAt16(b, h, 7); }, kRefused},
      {"no object slots", [](auto& b) { PutAt16(b, h + 10, 0); }, kRefused},
      {"bounding box empty", [](auto& b) { PutAt16(b, 10, 0); }, kFallback},
      {"no units", [](auto& b) { PutAt16(b, 14, 0); }, kFallback},
      {"bounding box huge", [](auto& b) { PutAt16(b, 6, 0x8000); PutAt16(b, 10, 0x7FFF); PutAt16(b, 14, 1); }, kFallback},
      {"without the placeable header", [](auto& b) { b.erase(b.begin(), b.begin() + 22); }, kFallback},
  };
  CheckDamage(wmf, wmfCases);
  CheckDamage(emf, {{"as written", [](auto&) {}, kSized},
                    {"a record cut short", [](auto& b) { PutAt(b, 108 + 4, 4); }, kRefused},
                    {"frame huge", [](auto& b) { PutAt(b, 32, 0x7FFFFFFF); }, kFallback}});
}

// The fuzz entry over the seeds and mutations of them: the sanitizers watch the converters too.
TEST(FuzzSmoke, Metafile) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(ZEX_TEST_DATA "/gfx/seeds/metafile"))
    seeds.push_back(ReadBytes(entry.path().string()));
  ASSERT_FALSE(seeds.empty());
  for (const std::vector<uint8_t>& header : MetafileHeaderSeeds()) seeds.push_back(header);
  FuzzSmokePass(seeds, FuzzMetafile, 150);
}

// The player's own fuzz entry: the same seeds and mutations reach the player past the parser.
TEST(FuzzSmoke, MetafilePlayer) {
  std::vector<std::vector<uint8_t>> seeds = FuzzSeedFiles(ZEX_TEST_DATA "/gfx/seeds/metafile");
  ASSERT_FALSE(seeds.empty());
  FuzzSmokePass(seeds, FuzzMetafilePlayer, 150);
}

// The smallest metafiles: an empty description whose offset points past the header is refused
// before the converter reads there; sound descriptions pass.
TEST(Metafile, HeaderDescriptionOffsets) {
  const std::vector<std::vector<uint8_t>> headers = MetafileHeaderSeeds();
  const TMetafileKind expected[] = {mkNone, mkNone, mkEnhanced, mkEnhanced, mkEnhanced};
  ASSERT_EQ(headers.size(), std::size(expected));
  for (size_t i = 0; i < headers.size(); ++i) {
    EXPECT_EQ(ParseMetafileHeader(headers[i].data(), headers[i].size()).Kind, expected[i]) << i;
    if (expected[i] == mkNone) {
      EXPECT_THROW(TMetafile::FromBytes(headers[i].data(), headers[i].size()), EAbort) << i;
    } else {
      std::unique_ptr<TMetafile> mf;
      ASSERT_NO_THROW(mf = TMetafile::FromBytes(headers[i].data(), headers[i].size())) << i;
      mf->Render(16, 16);
    }
  }
}
