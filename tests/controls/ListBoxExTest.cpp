// List boxes with the program's scroll bars: the bar shows only while items are hidden, never for
// several columns, follows the top index and scrolls the list; items wider than the list, or
// columns that do not fit, scroll sideways by a bar along the bottom; owner drawing and columns.
#include <gtest/gtest.h>

#include <vector>

#include "controls/ListBoxEx.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Forms.h"
#include "tests/support/ScopedMetrics.h"

namespace {

class ListBoxExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.SetBounds(100, 100, 400, 300);
    form.Show();
    list = new TNonFlickListBox(&form);
    list->SetBounds(10, 20, 150, 98);  // six rows of 16 between the frame lines
    list->SetItemHeight(16);
    list->Show();
  }
  void Fill(int n) {
    list->Items.clear();
    for (int i = 0; i < n; ++i) list->Items.push_back(u"item");
    list->Invalidate();
    driver.Pump();
  }
  TScopedMetrics metrics;
  THeadlessDriver driver;
  TForm form{nullptr};
  TNonFlickListBox* list = nullptr;
};

TEST_F(ListBoxExTest, TheBarShowsOnlyForHiddenItemsAndFollowsTheTopIndex) {
  TScrollBarEx& bar = list->ScrollBar();
  Fill(6);
  EXPECT_FALSE(list->HasHiddenItems());
  EXPECT_FALSE(bar.Visible());
  Fill(10);
  ASSERT_TRUE(list->HasHiddenItems());
  ASSERT_TRUE(bar.Visible());
  EXPECT_EQ(bar.Parent(), &form);
  EXPECT_EQ(form.Children().back(), &bar);
  EXPECT_EQ(bar.BoundsRect(), (TRect{10 + 150 - 1 - 17, 21, 10 + 150 - 1, 21 + 96}));
  EXPECT_EQ(bar.Max, 10);
  EXPECT_EQ(bar.PageSize, 6);
  EXPECT_EQ(bar.LargeChange, 5);
  EXPECT_EQ(bar.Position, 0);
  // The list's top index moves the bar; the bar's arrow moves the list.
  std::vector<int> tops;
  list->OnTopIndexChange = [&](TObject*) { tops.push_back(list->TopIndex); };
  list->SetItemIndex(8);
  driver.Pump();
  EXPECT_EQ(list->TopIndex, 3);
  EXPECT_EQ(bar.Position, 3);
  driver.MouseDown(&bar, 8, 8);
  driver.MouseUp(&bar, 8, 8);
  driver.Pump();
  EXPECT_EQ(list->TopIndex, 2);
  EXPECT_EQ(tops, (std::vector<int>{3, 2}));
  // Two or more columns: never the bar down the side; hidden columns bring the bar along the
  // bottom, which takes a row's room and scrolls a whole column at a time.
  Fill(40);
  list->Columns = 2;
  list->Invalidate();
  driver.Pump();
  EXPECT_TRUE(list->HasHiddenItems());
  EXPECT_FALSE(bar.Visible());
  TScrollBarEx& across = list->HorizontalScrollBar();
  ASSERT_TRUE(across.Visible());
  EXPECT_EQ(list->RowsPerColumn(), 4);
  EXPECT_EQ(across.Max, 10);
  EXPECT_EQ(across.PageSize, 2);
  const TRect far = across.PartRect(TScrollBarEx::sbSecondArrow);
  driver.MouseDown(&across, far.left + 2, far.top + 2);
  driver.MouseUp(&across, far.left + 2, far.top + 2);
  driver.Pump();
  EXPECT_EQ(list->TopIndex, 4);
  EXPECT_EQ(across.Position, 1);
  list->Columns = 0;
  list->Invalidate();
  driver.Pump();
  EXPECT_TRUE(bar.Visible());
  // Hiding the list hides the bar.
  list->Hide();
  EXPECT_FALSE(bar.Visible());
}

TEST_F(ListBoxExTest, ItemsWiderThanTheListScrollSidewaysByTheBottomBarAndTheArrowKeys) {
  TScrollBarEx& across = list->HorizontalScrollBar();
  TScrollBarEx& down = list->ScrollBar();
  Fill(6);
  EXPECT_FALSE(across.Visible());
  // Items 400 wide in a list of 148 inside its frame: the bar along the bottom takes a row's room,
  // which hides the sixth item and brings the bar down the side, which narrows the room in turn.
  list->ScrollWidth = 400;
  list->Invalidate();
  driver.Pump();
  ASSERT_TRUE(across.Visible());
  ASSERT_TRUE(down.Visible());
  EXPECT_EQ(list->BottomReserve, 17);
  EXPECT_EQ(list->RightReserve, 17);
  EXPECT_EQ(list->RowsPerColumn(), 4);
  EXPECT_EQ(across.BoundsRect(), (TRect{11, 20 + 98 - 1 - 17, 11 + 148 - 17, 20 + 98 - 1}));
  EXPECT_EQ(down.BoundsRect(), (TRect{10 + 150 - 1 - 17, 21, 10 + 150 - 1, 21 + 96 - 17}));
  EXPECT_EQ(across.Max, 400);
  EXPECT_EQ(across.PageSize, 131);
  // The bar's far arrow scrolls the items left by a row's height; the items' rectangles follow.
  const TRect far = across.PartRect(TScrollBarEx::sbSecondArrow);
  driver.MouseDown(&across, far.left + 2, far.top + 2);
  driver.MouseUp(&across, far.left + 2, far.top + 2);
  driver.Pump();
  EXPECT_EQ(list->ScrollX(), 16);
  EXPECT_EQ(list->ItemRect(0), (TRect{1 - 16, 1, 401 - 16, 17}));
  // The arrow keys scroll too, no further than the end of the widest item.
  list->SetFocus();
  for (int i = 0; i < 40; ++i) driver.PressKey(VK_RIGHT, 0);
  driver.Pump();
  EXPECT_EQ(list->ScrollX(), 400 - 131);
  EXPECT_EQ(across.Position, 400 - 131);
  driver.PressKey(VK_LEFT, 0);
  driver.Pump();
  EXPECT_EQ(list->ScrollX(), 400 - 131 - 16);
  // Narrow items again: the bar goes and the items stand at the left edge.
  list->ScrollWidth = 0;
  list->Invalidate();
  driver.Pump();
  EXPECT_FALSE(across.Visible());
  EXPECT_FALSE(down.Visible());
  EXPECT_EQ(list->ScrollX(), 0);
  EXPECT_EQ(list->ItemRect(0).left, 1);
}

TEST_F(ListBoxExTest, OwnerDrawnItemsAndColumns) {
  Fill(20);
  list->OwnerDraw = true;
  std::vector<std::pair<int, TRect>> drawn;
  std::vector<uint8_t> states;
  list->OnDrawItem = [&](TListBox&, TCanvas&, int index, const TRect& r, uint8_t state) {
    drawn.push_back({index, r});
    states.push_back(state);
  };
  list->SetItemIndex(1);
  list->Invalidate();
  driver.Pump();
  ASSERT_EQ(drawn.size(), 6u);
  EXPECT_EQ(drawn[0], (std::pair<int, TRect>{0, {1, 1, 149, 17}}));
  EXPECT_EQ(drawn[5].second, (TRect{1, 81, 149, 97}));
  EXPECT_EQ(states[1] & odSelected, odSelected);
  EXPECT_EQ(states[0], 0);
  // Three columns of six rows: items flow down each column (all of them shown: no bar).
  list->Items.resize(18);
  list->Columns = 3;
  list->Invalidate();
  driver.Pump();  // the bar goes, and the list paints again where it was
  drawn.clear();
  list->Invalidate();
  driver.Pump();
  ASSERT_EQ(drawn.size(), 18u);
  EXPECT_EQ(drawn[7], (std::pair<int, TRect>{7, {1 + 49, 17, 1 + 98, 33}}));
  EXPECT_EQ(list->ItemAt({60, 20}), 7);
  EXPECT_EQ(list->ItemAt({140, 90}), 17);
  // The top index stays within the items; the item height set back to 0 follows the font.
  list->SetTopIndex(500);
  EXPECT_EQ(list->TopIndex, 17);
  list->SetItemHeight(0);
  EXPECT_EQ(list->ItemHeight(), list->FontPixels + 4);
}

}  // namespace
