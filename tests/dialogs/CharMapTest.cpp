// The character map on its own: the keys from several cells, clicks past a short last row, a list
// shorter than a screen, the drag that scrolls one row per periodic call, and the rows' rules
// after every step.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "dialogs/CharMap.h"
#include "foundation/InterfaceLink.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/Forms.h"

namespace {

class TTestHost : public TCharMapHost {
 public:
  void CharMapCodeChanged(TCharMap&) override { ++CodeChanges; }
  void CharMapStateChanged() override {}
  bool IsCurrentCharMap(const TCharMap&) const override { return true; }
  void CharMapUsed(TCharMap&) override {}
  void CharMapLoaded(TCharMap&) override {}
  void CharMapFocused(TCharMap&) override {}
  TSymbolLargePreviewForm* LargePreview() override { return &Preview; }
  WideString CodeText(uint32_t code) const override { return Utf8ToWide(std::to_string(code)); }
  TSymbolLargePreviewForm Preview;
  int CodeChanges = 0;
};

// The rows' rules: enough rows for the list and never fewer than shown, the top row in range,
// the selection in the list and in view.
void ExpectRowRules(const TCharMap& map) {
  const int32_t count = static_cast<int32_t>(map.Codes.size());
  EXPECT_EQ(map.Rows, std::max(map.VisibleRows, (count + map.Columns - 1) / map.Columns));
  EXPECT_GE(map.TopRow, 0);
  EXPECT_LE(map.TopRow, map.Rows - map.VisibleRows);
  if (count == 0) return;
  EXPECT_GE(map.SelectedIndex, 0);
  EXPECT_LT(map.SelectedIndex, count);
  EXPECT_EQ(map.Codes[map.SelectedIndex], map.SelectedCode);
  const int32_t row = map.SelectedIndex / map.Columns;
  EXPECT_GE(row, map.TopRow);
  EXPECT_LT(row, map.TopRow + map.VisibleRows);
}

class CharMapControl : public ::testing::Test {
 protected:
  // A map of count codes (from 0x100 on) in a shown form.
  void Make(int32_t count) {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 600, 300);
    map = new TCharMap(form.get());
    map->SetParent(form.get());
    map->SetBounds(10, 10, 0, 0);
    map->SizeToGrid();
    map->Host = &host;
    map->FontName = u"DejaVu Sans";
    std::vector<uint32_t> codes(count);
    std::iota(codes.begin(), codes.end(), 0x100u);
    map->FixedCodes = codes;
    map->Show();
    form->Show();
    map->UpdateFonts();
  }
  void TearDown() override {
    ClearPeriodicCall(map);
    form.reset();
  }
  TPoint CellCentre(int32_t index) const {
    const TRect r = map->CellRect(index);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  THeadlessDriver driver;
  TTestHost host;
  std::unique_ptr<TForm> form;
  TCharMap* map = nullptr;
};

TEST_F(CharMapControl, KeysMoveTheSelectionAsTheTableSays) {
  // 100 codes: 7 rows of 16, the last holding 4; 5 rows shown.
  Make(100);
  ASSERT_EQ(map->Rows, 7);
  struct Case {
    const char* Name;
    int32_t Start, Top;
    uint16_t Key;
    int32_t Index, TopAfter;
  } cases[] = {
      {"Left from the second cell", 1, 0, VK_LEFT, 0, 0},
      {"Left from the first cell stays", 0, 0, VK_LEFT, 0, 0},
      {"Right", 0, 0, VK_RIGHT, 1, 0},
      {"Right from the last cell stays", 99, 2, VK_RIGHT, 99, 2},
      {"Up in the first row does nothing", 5, 0, VK_UP, 5, 0},
      {"Up from the second row", 20, 0, VK_UP, 4, 0},
      {"Down", 5, 0, VK_DOWN, 21, 0},
      {"Down past the short last row takes its last cell", 90, 2, VK_DOWN, 99, 2},
      {"Down in the last row does nothing", 97, 2, VK_DOWN, 97, 2},
      {"Down below the view scrolls one row", 70, 0, VK_DOWN, 86, 1},
      {"Home from anywhere", 50, 1, VK_HOME, 0, 0},
      {"End", 3, 0, VK_END, 99, 2},
      {"Page Up from the bottom", 90, 2, VK_PRIOR, 0, 0},
      {"Page Up near the top goes to the first cell", 20, 1, VK_PRIOR, 0, 0},
      {"Page Down from the top", 3, 0, VK_NEXT, 32, 2},
      {"Page Down with the last row in view does nothing", 40, 2, VK_NEXT, 40, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    map->SelectIndex(c.Start, kNoHintIndex, false);
    map->SetTopRow(c.Top);
    map->SelectIndex(c.Start, kNoHintIndex, false);
    ASSERT_EQ(map->TopRow, c.Top);
    map->Perform(WM_KEYDOWN, c.Key);
    EXPECT_EQ(map->SelectedIndex, c.Index);
    EXPECT_EQ(map->TopRow, c.TopAfter);
    ExpectRowRules(*map);
  }
}

TEST_F(CharMapControl, AClickBelowAShortLastRowTakesTheNearestCell) {
  Make(100);
  map->SelectIndex(99, kNoHintIndex, false);
  ASSERT_EQ(map->TopRow, 2);
  struct Case {
    const char* Name;
    int32_t Column, VisibleRow;
    int32_t Index;
  } cases[] = {
      {"under the last cell", 3, 4, 99},
      {"one column past it: of two as near, the row above is met first", 4, 4, 84},
      {"far right: the cell above is nearer", 10, 4, 90},
      {"on a cell", 2, 4, 98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPoint p{c.Column * map->CellWidth + map->CellWidth / 2, c.VisibleRow * map->CellHeight + map->CellHeight / 2};
    EXPECT_EQ(map->CellAt(p, false), c.Column <= 3 ? c.Index : -1);
    driver.MouseDown(map, p.x, p.y);
    driver.Pump();
    driver.MouseUp(map, p.x, p.y);
    driver.Pump();
    EXPECT_EQ(map->SelectedIndex, c.Index);
    ExpectRowRules(*map);
  }
  // A press shows the magnified character without taking the focus from the map.
  EXPECT_TRUE(host.Preview.Visible());
  EXPECT_TRUE(map->Focused());
  EXPECT_EQ(host.Preview.Code, map->SelectedCode);
}

TEST_F(CharMapControl, AShortListKeepsFiveRowsWithTheBarOff) {
  Make(10);
  EXPECT_EQ(map->Rows, 5);
  EXPECT_FALSE(map->ScrollBar->Enabled());
  map->Perform(WM_KEYDOWN, VK_NEXT);
  EXPECT_EQ(map->SelectedIndex, 0);
  map->Perform(WM_KEYDOWN, VK_END);
  EXPECT_EQ(map->SelectedIndex, 9);
  ExpectRowRules(*map);
  Make(200);
  EXPECT_TRUE(map->ScrollBar->Enabled());
}

TEST_F(CharMapControl, ADragBelowScrollsOneRowPerPeriodicCallUntilTheLastRow) {
  Make(200);  // 13 rows
  const TPoint start = CellCentre(16 * 4 + 5);
  driver.MouseDown(map, start.x, start.y);
  driver.Pump();
  EXPECT_TRUE(map->Dragging);
  EXPECT_EQ(Application().Capture(), map);
  EXPECT_EQ(driver.CursorShape, crNone);
  // Below the control: the selection clamps to the bottom row, then each call goes one row on.
  driver.MouseMove(map, start.x, map->Height() + 15);
  driver.Pump();
  EXPECT_EQ(map->SelectedIndex, 16 * 4 + 5);
  ASSERT_TRUE(PeriodicCallOwnedBy(map));
  std::vector<int32_t> tops;
  for (int i = 0; i < 12; ++i) {
    RunPeriodicCall();
    tops.push_back(map->TopRow);
    ExpectRowRules(*map);
  }
  EXPECT_EQ(tops, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8, 8}));
  EXPECT_EQ(map->SelectedIndex, 12 * 16 + 5);
  // Above the control it goes back one row per call.
  driver.MouseMove(map, start.x, -20);
  driver.Pump();
  RunPeriodicCall();
  EXPECT_EQ(map->TopRow, 7);
  ExpectRowRules(*map);
  driver.MouseUp(map, start.x, -20);
  driver.Pump();
  EXPECT_FALSE(map->Dragging);
  EXPECT_EQ(Application().Capture(), nullptr);
  EXPECT_NE(driver.CursorShape, crNone);
  // Without the button the periodic call scrolls nothing.
  const int32_t top = map->TopRow;
  driver.MouseMove(map, start.x, map->Height() + 15);
  driver.Pump();
  RunPeriodicCall();
  EXPECT_EQ(map->TopRow, top);
}

TEST_F(CharMapControl, AMoveInViewRepaintsTwoRowsOnly) {
  Make(200);
  form->Update();
  map->PaintedCells = 0;
  map->Perform(WM_KEYDOWN, VK_RIGHT);
  form->Update();
  // The old and the new selected cell share a row: that row alone.
  EXPECT_EQ(map->PaintedCells, 16);
  map->PaintedCells = 0;
  map->Perform(WM_KEYDOWN, VK_DOWN);
  form->Update();
  EXPECT_EQ(map->PaintedCells, 32);
}

}  // namespace
