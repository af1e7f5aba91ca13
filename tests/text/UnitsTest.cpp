/*
 * Checks conversions between twips, pixels, points and the user's measurement unit, and the
 * snapping, ruler and paper tables based on them. The results depend on global state: the unit in
 * GeneralOptions, the screen metrics and the state of the Alt key. The fixture therefore saves the
 * settings before each test and puts them back afterwards, while a test sets the unit itself
 * before it converts.
 */
#include <gtest/gtest.h>

#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/TextSettings.h"
#include "foundation/Units.h"
#include "platform/ui/Application.h"
#include "tests/support/ScopedMetrics.h"

namespace {

class UnitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = TextSettings();
    savedUnit_ = GeneralOptions.Measurements;
  }
  void TearDown() override {
    TextSettings() = saved_;
    GeneralOptions.Measurements = savedUnit_;
    // The snapping test leaves Alt held down, which would switch off snapping in later tests.
    Application().SetKeyDown(VK_MENU, false);
  }
  TTextSettings saved_;
  int32_t savedUnit_ = 0;
  TScopedMetrics metrics_;
};

TEST_F(UnitsTest, PixelConversions) {
  // At 96 dots per inch a pixel is 15 twips, so 8 rounds up to 1 and 7 down to 0. Negative values
  // do not mirror this: -8 gives 0.
  struct {
    int32_t twips, pixels;
  } cases[] = {{1440, 96}, {7, 0}, {8, 1}, {-8, 0}, {-15, -1}, {15, 1}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(TwipsToPixels(c.twips), c.pixels) << c.twips;
  EXPECT_EQ(TwipsToPixelsZoom(1440, 200), 192);
  EXPECT_EQ(TwipsToPixelsZoom(7, 100), 0);
  EXPECT_EQ(TwipsToPixelsZoom(8, 100), 1);
  EXPECT_EQ(PixelsToTwips(96), 1440);
  // The height is half-points * 96 / 144: 24 gives 16. It is negative, which in Windows fonts asks
  // for character height rather than cell height.
  EXPECT_EQ(HalfPointsToFontHeight(24), -16);
  EXPECT_EQ(HalfPointsToFontHeight(21), -14);  // 14.0
  EXPECT_EQ(HalfPointsToFontHeight(23), -15);  // 15.33: remainder 48 of 144 truncates
  EXPECT_EQ(HalfPointsToFontHeight(22), -15);  // 14.67: remainder 96 rounds up
  // At 144 dots per inch a pixel is 10 twips; the change must take effect at the next call.
  metrics_.SetResolution(144);
  EXPECT_EQ(TwipsToPixels(1440), 144);
  EXPECT_EQ(PixelsToTwips(144), 1440);
  EXPECT_EQ(PercentOf(200, 15), 30);
}

TEST_F(UnitsTest, GuiFontScaling) {
  EXPECT_EQ(GuiFontHeight(), 13);  // the built-in 12-pixel font
  EXPECT_EQ(ScaleByGuiFont(100), 100);
  EXPECT_EQ(ScaledGuiSize17(), 17);
  // A 15-pixel interface font stands for a height of 16: the table follows without a refill.
  metrics_.Change([](TSystemMetrics& m) { m.InterfaceFont.Pixels = 15; });
  EXPECT_EQ(GuiFontHeight(), 16);
  // Sizes scale by 16 / 13 from the base height of 13: 100 gives 123, 17 gives 21 and 18 gives 22,
  // each rounded.
  EXPECT_EQ(ScaleByGuiFont(100), 123);
  EXPECT_EQ(ScaledGuiSize17(), 21);
  EXPECT_EQ(ScaledGuiSize18(), 22);
  // Going back must give 17 again, so scaling has to start from the base sizes and not from those
  // scaled before.
  metrics_.Change([](TSystemMetrics& m) { m.InterfaceFont.Pixels = 12; });
  EXPECT_EQ(ScaledGuiSize17(), 17);
}

TEST_F(UnitsTest, FormatMeasurementInEachUnit) {
  // An inch is 1440 twips. Millimetres and points are rounded to whole numbers, so 25.4 mm shows
  // as 25 and 10 twips, half a point, as 1. Trailing zeros are dropped, as in 0.1".
  struct {
    int32_t unit, twips;
    const char* text;
  } cases[] = {
      {0, 1440, "2.54 cm"}, {1, 1440, "1\""},    {2, 1440, "72 pt"}, {3, 1440, "6 pi"}, {4, 1440, "25 mm"},
      {7, 1440, "25 mm"},   {0, 720, "1.27 cm"}, {1, 360, "0.25\""}, {1, 144, "0.1\""}, {0, -720, "-1.27 cm"},
      {0, 0, "0 cm"},       {2, 1, "0 pt"},      {2, 10, "1 pt"},
  };
  for (const auto& c : cases) {
    GeneralOptions.Measurements = c.unit;
    EXPECT_EQ(FormatMeasurement(c.twips), c.text) << c.unit << " " << c.twips;
  }
  GeneralOptions.Measurements = 1;
  EXPECT_EQ(Units100ToTwips(100), 1440);
  EXPECT_EQ(TwipsToUnits100(1440), 100);
  EXPECT_EQ(HundredthsOfPointToTwips(100), 20);
}

TEST_F(UnitsTest, SnapToUnitGrid) {
  // The unique_ptr owns the list and the table below holds bare pointers, so the lists must live
  // until the loop ends.
  auto list = [](std::initializer_list<int32_t> items) {
    auto* l = new TList();
    for (int32_t i : items) l->Add(static_cast<TListItem>(i));
    return std::unique_ptr<TList>(l);
  };
  auto twoItems = list({940, 1060});
  auto farItem = list({1200});
  // A candidate near enough beats the grid: from 1000, 1050 is taken, but 1100 and 1200 are too
  // far and leave 994. In the list 940 and 1060 are both 60 away and 1060 wins, until 940 is also
  // given as the further candidate.
  struct {
    int32_t unit, x, further;
    const TList* candidates;
    int32_t result;
  } cases[] = {
      {1, 1000, kUndefined32, nullptr, 994},
      {1, 45, kUndefined32, nullptr, 0},
      {1, 135, kUndefined32, nullptr, 187},
      {0, 1440, kUndefined32, nullptr, 1417},
      {0, 100, kUndefined32, nullptr, 74},
      {1, 1000, 1050, nullptr, 1050},
      {1, 1000, 1100, nullptr, 994},
      {1, 1000, kUndefined32, twoItems.get(), 1060},
      {1, 1000, 940, twoItems.get(), 940},  // the further candidate is visited first
      {1, 1000, kUndefined32, farItem.get(), 994},
  };
  for (const auto& c : cases) {
    GeneralOptions.Measurements = c.unit;
    EXPECT_EQ(SnapToUnitGrid(c.x, c.further, c.candidates, false), c.result) << c.unit << " " << c.x;
  }
  EXPECT_EQ(twoItems->Count, 2);  // the given list is left alone

  GeneralOptions.Measurements = 1;
  // Holding Alt turns snapping off when the last argument is true; with false the key is ignored.
  Application().SetKeyDown(VK_MENU, true);
  EXPECT_EQ(SnapToUnitGrid(1000, kUndefined32, nullptr, true), 1000);
  EXPECT_EQ(SnapToUnitGrid(1000, kUndefined32, nullptr, false), 994);
}

TEST_F(UnitsTest, RulerStepsAndPaperSizes) {
  EXPECT_EQ(RulerSteps[2].MajorStep, 3600);
  EXPECT_EQ(RulerSteps[2].LabelSpacing, 20);
  EXPECT_EQ(RulerSteps[4].Subdivisions, 10);

  // Either orientation matches, and each side may be off by 20 twips but not by 21. Without a
  // match the given default comes back, here -1 or 36.
  struct {
    int32_t w, h;
    int first, def, row;
  } find[] = {
      {11910, 16830, 0, -1, 9},      {16838, 11905, 0, -1, 9},  {11905 + 21, 16838, 0, -1, -1},
      {11905 + 20, 16838, 0, -1, 9}, {14173, 20069, 0, -1, 11}, {14173, 20013, 12, -1, 26},
      {-1, -1, 0, 36, 36},           {100, 100, 0, 36, 36},
  };
  for (const auto& f : find) EXPECT_EQ(FindPaperSize(f.w, f.h, f.first, f.def), f.row) << f.w << "x" << f.h;
  // The paper number is not the table row: row 0 is US Letter, whose number is 1. Here 0 means
  // that no paper matched.
  EXPECT_EQ(PaperNumberOfSize(12240, 15840), 1);
  EXPECT_EQ(PaperNumberOfSize(1000, 1000), 0);
  EXPECT_EQ(PaperNumberOfSize(6236, 12472), 27);

  EXPECT_EQ(PaperSizeName(9, false), "A4, 210 x 297 mm");
  // The flag swaps the two measures inside the name, and a fraction such as "8 1/2" moves as a
  // whole. Row 36 has no measures to swap, and 37 gives an empty name.
  EXPECT_EQ(PaperSizeName(9, true), "A4, 297 x 210 mm");
  EXPECT_EQ(PaperSizeName(0, true), "US Letter, 11 x 8 1/2 in");
  EXPECT_EQ(PaperSizeName(36, true), "custom");
  EXPECT_EQ(PaperSizeName(37, false), "");

  int32_t v[3] = {1, 2, 3};
  // The count is in elements, so the last of the three must be filled as well.
  FillUndefined(v, 3);
  EXPECT_EQ(v[2], kUndefined32);
}

}  // namespace
