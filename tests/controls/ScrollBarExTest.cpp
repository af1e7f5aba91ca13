// The program's scroll bar: which parts a length has room for, where the thumb goes, and the
// mouse on the fake clock (arrow repeat, browse-button clicks, thumb drags).
#include <gtest/gtest.h>

#include <vector>

#include "controls/ScrollBarEx.h"
#include "platform/rtl/MathUtil.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Forms.h"
#include "tests/support/ScopedMetrics.h"

namespace {

constexpr int kCell = 17;  // the built-in scroll-bar width

class ScrollBarExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.SetBounds(100, 100, 400, 400);
    form.Show();
    bar = new TScrollBarEx(&form);
    bar->SetBounds(10, 10, kCell, 300);
    bar->Show();
  }
  TScopedMetrics metrics;
  THeadlessDriver driver;
  TForm form{nullptr};
  TScrollBarEx* bar = nullptr;
};

TEST_F(ScrollBarExTest, RecalculateLaysOutThePartsForALength) {
  struct Case {
    int length;
    uint8_t wanted;
    int min, max, page, position;
    uint8_t visible;
    int thumbStart, thumbEnd;  // along the bar, when the thumb shows
  };
  const Case cases[] = {
      // Too short for a track: the arrows only (they may overlap).
      {30, 0x0F, 0, 100, 10, 0, 0x09, 0, 0},
      {34, 0x0F, 0, 100, 10, 0, 0x09, 0, 0},
      // A track shorter than a cell: the thumb fills it.
      {40, 0x0F, 0, 100, 10, 0, 0x0F, 17, 23},
      // Any arrow part wanted brings all four.
      {200, 0x01, 0, 100, 50, 0, 0x0F, 17, 100},
      // The thumb: proportional, at the position, at its end at the last position.
      {217, 0x0F, 0, 100, 50, 25, 0x0F, 63, 155},
      {217, 0x0F, 0, 100, 50, 50, 0x0F, 108, 200},
      {217, 0x0F, 10, 110, 50, 35, 0x0F, 63, 155},
      // Never shorter than a cell.
      {200, 0x0F, 0, 100000, 1, 0, 0x0F, 17, 34},
      // Nothing to scroll: the thumb fills the track (no division by zero).
      {200, 0x0F, 0, 0, 0, 0, 0x0F, 17, 183},
      {200, 0x0F, 5, 5, 3, 9, 0x0F, 17, 183},
      {200, 0x0F, 0, 10, 10, 0, 0x0F, 17, 183},
      // Browse buttons: three cells, or 4 and 6 without 5 in room for two, or none.
      {17 * 5 + 20, 0x7F, 0, 100, 10, 0, 0x7F, 0, 0},
      {17 * 4 + 6, 0x7F, 0, 100, 10, 0, 0x5F, 0, 0},
      {17 * 3 + 5, 0x7F, 0, 100, 10, 0, 0x0F, 0, 0},
      // The spare cell after them when room remains.
      {17 * 6 + 20, 0xFF, 0, 100, 10, 0, 0xFF, 0, 0},
      {17 * 5 + 10, 0xFF, 0, 100, 10, 0, 0x7F, 0, 0},
      // Without all three browse buttons the far parts take cells from 7 down.
      {17 * 4 + 5, 0xAF, 0, 100, 10, 0, 0xAF, 0, 0},
  };
  for (const Case& c : cases) {
    bar->WantedParts = c.wanted;
    bar->Min = c.min, bar->Max = c.max, bar->PageSize = c.page, bar->Position = c.position;
    bar->Recalculate(c.length);
    SCOPED_TRACE(testing::Message() << "length " << c.length << " max " << c.max << " page " << c.page);
    EXPECT_EQ(bar->VisibleParts(), c.visible);
    EXPECT_EQ(bar->PartRect(0), (TRect{0, 0, kCell, kCell}));
    EXPECT_EQ(bar->PartRect(3).bottom, c.visible & 0xF0 ? c.length - kCell * __builtin_popcount(c.visible & 0xF0)
                                                         : c.length);
    if (c.thumbEnd) {
      EXPECT_EQ(bar->PartRect(2).top, c.thumbStart);
      EXPECT_EQ(bar->PartRect(2).bottom, c.thumbEnd);
      EXPECT_GE(bar->PartRect(2).Height(), std::min(kCell, bar->PartRect(1).Height()));
    }
    for (int p = 4; p < 8; ++p)
      if (c.visible >> p & 1) {
        EXPECT_EQ(bar->PartRect(p).Height(), kCell) << p;
      }
  }
  // Normalising: Max at least Min, the page within the range, the position within it.
  bar->Min = 10, bar->Max = 3, bar->PageSize = 50, bar->Position = -4;
  bar->Recalculate(200);
  EXPECT_EQ(bar->Max, 10);
  EXPECT_EQ(bar->PageSize, 0);
  EXPECT_EQ(bar->Position, 10);
  // A horizontal bar turns the rectangles.
  bar->SetVertical(false);
  bar->SetBounds(10, 10, 217, kCell);
  bar->Min = 0, bar->Max = 100, bar->PageSize = 50, bar->Position = 25, bar->WantedParts = 0x0F;
  bar->Recalculate();
  EXPECT_EQ(bar->PartRect(2), (TRect{63, 0, 155, kCell}));
  EXPECT_EQ(bar->PartRect(3), (TRect{200, 0, 217, kCell}));
}

TEST_F(ScrollBarExTest, HeldArrowRepeatsBrowseClicksNeedTheSameButtonAndTheThumbDrags) {
  bar->Max = 1000, bar->PageSize = 10, bar->LargeChange = 9;
  bar->Recalculate();
  std::vector<int> changes;
  int ends = 0;
  bar->OnChange = [&](TScrollBarEx& b) { changes.push_back(b.Position); };
  bar->OnEndScroll = [&](TScrollBarEx&) { ++ends; };
  // The second arrow held: one step at once, then nothing until the 11th tick, then every tick.
  driver.MouseDown(bar, 8, 300 - 8);
  driver.Pump();
  EXPECT_EQ(changes, std::vector<int>{1});
  EXPECT_EQ(bar->PressedPart(), TScrollBarEx::sbSecondArrow);
  driver.AdvanceClock(450);
  EXPECT_EQ(changes.size(), 1u);
  driver.AdvanceClock(50);
  EXPECT_EQ(changes.size(), 2u);
  driver.AdvanceClock(100);
  EXPECT_EQ(changes, (std::vector<int>{1, 2, 3, 4}));
  driver.MouseUp(bar, 8, 300 - 8);
  driver.Pump();
  driver.AdvanceClock(500);
  EXPECT_EQ(changes.size(), 4u);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(bar->PressedPart(), TScrollBarEx::sbNone);
  // The track below the thumb pages forwards, above it backwards.
  changes.clear();
  driver.MouseDown(bar, 8, 250);
  driver.MouseUp(bar, 8, 250);
  driver.MouseDown(bar, 8, 18);
  driver.MouseUp(bar, 8, 18);
  driver.Pump();
  EXPECT_EQ(changes, (std::vector<int>{13, 4}));

  // Browse buttons: a release over another one clicks nothing.
  bar->WantedParts = 0x7F;
  bar->Recalculate();
  std::vector<int> clicks;
  bar->OnButtonClick = [&](TScrollBarEx&, int part) { clicks.push_back(part); };
  auto centre = [&](int part) { return (bar->PartRect(part).top + bar->PartRect(part).bottom) / 2; };
  driver.MouseDown(bar, 8, centre(4));
  driver.MouseMove(bar, 8, centre(6));
  driver.MouseUp(bar, 8, centre(6));
  driver.MouseDown(bar, 8, centre(5));
  driver.MouseUp(bar, 8, centre(5));
  driver.Pump();
  EXPECT_EQ(clicks, std::vector<int>{5});

  // The thumb follows the mouse along the movable length.
  bar->WantedParts = 0x0F;
  bar->SetPosition(0);
  bar->Recalculate();
  int tracks = 0;
  bar->OnThumbTrack = [&](TScrollBarEx&) { ++tracks; };
  TRect thumb = bar->PartRect(2);
  int movable = bar->MovableLength();
  driver.MouseDown(bar, 8, thumb.top + 2);
  driver.MouseMove(bar, 8, thumb.top + 2 + movable / 2);
  driver.Pump();
  EXPECT_EQ(bar->Position, MulDiv(movable / 2, 990, movable));
  driver.MouseMove(bar, 8, thumb.top + 2 + movable + 40);
  driver.Pump();
  EXPECT_EQ(bar->Position, 991);  // clamped to Max - PageSize + 1
  driver.MouseMove(bar, 8, -50);
  driver.MouseUp(bar, 8, -50);
  driver.Pump();
  EXPECT_EQ(bar->Position, 0);
  EXPECT_EQ(tracks, 4);  // the press and three moves

  // Nothing to scroll: dragging the full-length thumb changes nothing.
  bar->Max = 5, bar->PageSize = 5;
  bar->SetPosition(0);
  bar->Recalculate();
  changes.clear();
  driver.MouseDown(bar, 8, 100);
  driver.MouseMove(bar, 8, 200);
  driver.MouseUp(bar, 8, 200);
  driver.Pump();
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(bar->Position, 0);
}

}  // namespace
