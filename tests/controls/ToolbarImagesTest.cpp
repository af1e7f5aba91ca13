#include <gtest/gtest.h>

#include <cstdlib>

#include "controls/ToolbarImages.h"
#include "controls/ToolbarMetrics.h"
#include "foundation/LangPacks.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "foundation/PngImage.h"
#include "foundation/Zip.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "tests/services/ServicesTestUtil.h"
#include "tests/support/ScopedMetrics.h"
#include "tests/support/ScratchHome.h"

namespace {

// A small strip: the placeholder, four commands, the arrow and the 36 control images; cell i is
// filled with a colour of its own.
constexpr uint32_t kCommands[] = {0, 100, 120, 3640, 7410};
TColor CellColor(int32_t i) { return static_cast<TColor>(0x101010 * (i % 15) + 0x000020 + i); }

std::unique_ptr<TToolbarImageSource> SmallSource() {
  auto src = std::make_unique<TToolbarImageSource>();
  for (uint32_t c : kCommands) src->Commands.push_back(c);
  src->Commands.push_back(kDropDownArrowImage);
  for (uint32_t id = 1000000001; id <= 1000000036; ++id) src->Commands.push_back(id);
  const int32_t n = static_cast<int32_t>(src->Commands.size());
  src->Strip = std::make_unique<TBitmap>(n * kToolbarCell, kToolbarCell, pf24bit);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t y = 0; y < kToolbarCell; ++y)
      for (int32_t x = 0; x < kToolbarCell; ++x) src->Strip->SetPixel(i * kToolbarCell + x, y, CellColor(i));
  return src;
}

class ToolbarImages : public ::testing::Test {
 protected:
  void SetUp() override { SetToolbarImageSource(SmallSource()); }
  void TearDown() override {
    SetToolbarImageSource(nullptr);
    SetToolbarMetrics(ComputeToolbarMetrics(1, true));
  }
  TScopedMetrics metrics;
};

TEST_F(ToolbarImages, IndexesAliasesAndMissingCommands) {
  struct Case {
    uint32_t command;
    int32_t index;
  } cases[] = {
      {0, 0},     {100, 1}, {120, 2},  {3640, 3},
      {4230, 3},  // shows Find's picture
      {291, 4},   // shows 7410's
      {4548, 4},  {99999, -1}, {4231, -1},  // an alias to a command without a picture
      {kDropDownArrowImage, 5},   {1000000001, 6}, {1000000036, 41},
  };
  for (const Case& c : cases) EXPECT_EQ(ToolbarImageIndex(c.command), c.index) << c.command;
  LoadToolbarImages(true, 1);
  EXPECT_EQ(CreateToolbarGlyph(99999), nullptr);
  EXPECT_EQ(CreateToolbarGlyph(0), nullptr);  // the placeholder is no glyph
  auto glyph = CreateToolbarGlyph(4230);
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->Width(), 24);
  EXPECT_EQ(glyph->GetPixel(12, 12), CellColor(3));
}

TEST_F(ToolbarImages, StripSizes) {
  struct Case {
    int ppi, size;
    int s, height, big;
  } cases[] = {
      {96, 1, 24, 24, 24},   // kept as loaded
      {96, 0, 20, 24, 24},   // 24 high: the last 37 cells keep 24 pixels
      {96, 2, 28, 28, 24},
      {120, 1, 30, 30, 30},  // resampled
      {144, 0, 30, 36, 36},  // as high as the control images
  };
  const int32_t n = 42;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ppi << " dpi size " << c.size);
    metrics.SetResolution(c.ppi);
    LoadToolbarImages(true, c.size);
    TBitmap* strip = ToolbarStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(ToolbarMetrics().ImageSize, c.s);
    EXPECT_EQ(strip->Height(), c.height);
    EXPECT_EQ(strip->Width(), (n - 1) * c.s + std::max(c.s, c.big));
    // An ordinary cell fills S x S; its centre keeps its colour.
    EXPECT_EQ(strip->GetPixel(2 * c.s + c.s / 2, c.s / 2), CellColor(2));
    // The last cell is big x big.
    EXPECT_EQ(strip->GetPixel((n - 1) * c.s + c.big - 2, c.big - 2), CellColor(n - 1));
    if (c.big > c.s) {
      // Below an ordinary cell the strip stays white; the control images reach down there.
      EXPECT_EQ(strip->GetPixel(1 * c.s + c.s / 2, c.big - 1), 0xFFFFFFu);
      EXPECT_EQ(strip->GetPixel(6 * c.s + c.s / 2, c.big - 1), CellColor(6));
    }
  }
}

TEST_F(ToolbarImages, TheProgramsStripAndTable) {
  SetToolbarImageSource(nullptr);
  const std::vector<uint32_t>& ids = ToolbarImageCommands();
  ASSERT_GE(ids.size(), 38u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.front(), 0u);
  EXPECT_EQ(ids[ids.size() - 37], kDropDownArrowImage);
  for (uint32_t k = 1; k <= 36; ++k) EXPECT_EQ(ids[ids.size() - 37 + k], 1000000000u + k);
  for (uint32_t c : {100u, 120u, 180u, 280u, 3340u, 3360u, 3420u, 3840u, 3860u, 12120u, 9080u, 15900u, 100000u})
    EXPECT_GT(ToolbarImageIndex(c), 0) << c;
  metrics.SetResolution(96);
  LoadToolbarImages(true, 1);
  ASSERT_NE(ToolbarStrip(), nullptr);
  EXPECT_EQ(ToolbarStrip()->Width(), static_cast<int32_t>(ids.size()) * 24);
  // The pictures of the strip at 24 and at 20 pixels, for looking at.
  if (const char* dir = getenv("ZEX_PICTURE_DIR")) {
    for (int size : {1, 0}) {
      LoadToolbarImages(true, size);
      TPNGImage png;
      png.AssignBitmap(*ToolbarStrip());
      png.SaveToFile(std::string(dir) + (size == 1 ? "/toolbar-24.png" : "/toolbar-20.png"));
    }
  }
}

class ToolbarPackImages : public ScratchHome {
 protected:
  void TearDown() override {
    ClosePack();
    RestoreEnglishMessages();
    SetToolbarImageSource(nullptr);
    ScratchHome::TearDown();
  }
};

TEST_F(ToolbarPackImages, APackPictureReplacesItsCellBeforeRescaling) {
  SetToolbarImageSource(SmallSource());
  // A red 24 x 24 picture for command 120, a damaged one for 100, and one for a command without a cell.
  TPNGImage red(24, 24, pf24bit);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) red.SetPixel(x, y, 0x0000FF);
  TMemoryStream stream;
  red.SaveToStream(stream);
  const std::string png(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
  TTempDir src;
  TZipFile zip;
  const std::string pack = DataPath("Lang/de.zip");
  std::filesystem::create_directories(std::filesystem::path(pack).parent_path());
  ASSERT_TRUE(zip.Open(Utf8ToWide(pack)));
  const std::pair<std::string, std::string> files[] = {{"Version.txt", "7\n"},
                                                       {"Buttons/120.png", png},
                                                       {"Buttons/100.png", "not a picture"},
                                                       {"Buttons/555.png", png}};
  int i = 0;
  for (const auto& f : files) {
    const std::string file = src / std::to_string(i++);
    WriteFile(file, f.second);
    ASSERT_TRUE(zip.AddFile(Utf8ToWide(file), Utf8ToWide(f.first)));
  }
  ASSERT_TRUE(zip.Close());
  std::string ui = "de";
  uint32_t flags = 0;
  LoadLanguagePack(ui, flags, nullptr);
  ASSERT_EQ(LangCode, "de");

  TScopedMetrics metrics;
  metrics.SetResolution(96);
  LoadToolbarImages(true, 1);
  EXPECT_EQ(ToolbarStrip()->GetPixel(2 * 24 + 12, 12), 0x0000FFu);
  EXPECT_EQ(ToolbarStrip()->GetPixel(1 * 24 + 12, 12), CellColor(1));  // the damaged one keeps its own
  LoadToolbarImages(true, 0);  // S = 20: the pack's picture is resampled with the rest
  const TColor c = ToolbarStrip()->GetPixel(2 * 20 + 10, 10);  // resampling may ring by a step or two
  EXPECT_GE(c & 0xFF, 250u);
  EXPECT_LE(c >> 8, 0x0505u);
}

}  // namespace

namespace {

TEST(SharedGlyphs, TheProgramsGlyphStripIsCutAndDrawn) {
  TScopedMetrics metrics;
  metrics.SetResolution(96);
  const bool created = SharedDrawingObjectsCreated();
  if (!created) CreateSharedDrawingObjects();
  struct Case {
    int index, width;
  } cases[] = {{10, 16}, {19, 16}, {20, 16}, {21, 16}, {23, 21}, {24, 21}, {27, 21}, {28, 21}, {29, 21}, {30, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    auto glyph = GetSharedGlyph(c.index, 0x123456);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->Width(), c.width);
    // The key colour gave way to the asked one everywhere; the glyph has pixels of its own.
    int own = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < c.width; ++x) {
        const TColor p = glyph->GetPixel(x, y);
        EXPECT_NE(p, 0x008080u);
        own += p != 0x123456;
      }
    EXPECT_GT(own, 4);
    EXPECT_EQ(glyph->GetPixel(0, 0), 0x123456u);
  }
  // Drawing puts the glyph on the canvas with the key in the brush colour.
  TBitmap target(40, 20, pf24bit);
  target.Canvas().Brush.Color = 0x00FF00;
  EXPECT_EQ(DrawSharedGlyph(target.Canvas(), 29, 2, 2), 21);
  EXPECT_EQ(target.GetPixel(2, 2), 0x00FF00u);
  EXPECT_EQ(target.GetPixel(30, 2), 0xFFFFFFu);  // beside the glyph nothing changed
  if (const char* dir = getenv("ZEX_PICTURE_DIR")) {
    TPNGImage png;
    LoadPNGResource("SHAREDGLYPHS", png);
    png.SaveToFile(std::string(dir) + "/glyphs.png");
  }
  if (!created) FreeSharedDrawingObjects();
}

}  // namespace
