// The browse list as a user meets it through the window layer's input: type-ahead, keys, the
// scroll buttons and their repeat on the main window's tick, the wheel, the remembered rows, the
// placement on the work area, and its picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/BrowseStringList.h"
#include "foundation/FormBase.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "tests/support/GoldenPicture.h"

namespace {

// Opens the browse list over short or numbered items, drives it with keys, mouse and wheel, and
// reads the form's public state after pumping. ShowBrowseStrList works on one shared form, reached
// through BrowseStrList(), which hides on closing and remembers its rows until FreeBrowseStrList.
// A choice arrives through the callback, which the fixture's Open appends to chosen. Button repeat
// hangs on the main window's timer hook, which Tick fires by hand, so no test waits for real time.
std::vector<WideString> Numbered(int n, const char16_t* prefix = u"Item ") {
  std::vector<WideString> items;
  for (int i = 0; i < n; ++i) items.push_back(prefix + Utf8ToWide(std::to_string(i)));
  return items;
}

TPoint Centre(const TRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Frees the list before and after each test, since remembered rows would otherwise decide where
// the next test's list starts. The fixed work area keeps row counts and placement independent of
// the machine.
class BrowseList : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.SetWorkArea({0, 0, 1024, 768});
    FreeBrowseStrList();
  }
  void TearDown() override { FreeBrowseStrList(); }
  // Needs at least one item, because an empty list creates no form to return. Clearing chosen
  // first means that it holds only choices made since this opening.
  TBrowseStrListForm& Open(const std::vector<WideString>& items, const TPoint* at = nullptr) {
    chosen.clear();
    ShowBrowseStrList(items, at, [this](int32_t i) { chosen.push_back(i); });
    driver.Pump();
    TBrowseStrListForm* list = BrowseStrList();
    EXPECT_NE(list, nullptr);
    return *list;
  }
  void Tick() {
    // The hook may be unset, in which case a tick does nothing but pump.
    if (MainWindowHooks().TimerTick) MainWindowHooks().TimerTick();
    driver.Pump();
  }
  THeadlessDriver driver;
  std::vector<int32_t> chosen;
};

TEST_F(BrowseList, AnEmptyListShowsNothing) {
  ShowBrowseStrList({}, nullptr, [](int32_t) {});
  EXPECT_EQ(BrowseStrList(), nullptr);
  EXPECT_FALSE(BrowseStrListOpen());
}

TEST_F(BrowseList, TypeAheadSelectsMovesTheCaretOrBeeps) {
  TBrowseStrListForm& list = Open({u"Alpha", u"Beta", u"Bravo", u"Charlie"});
  ASSERT_TRUE(list.Focused());
  // The steps build on one another, and beeps is the total since the start, so it stays 1 after
  // "z". By then Bravo is selected, so the next "b" stays on it instead of going back to Beta.
  struct TStep {
    const char16_t* typed;
    int32_t selected;
    const char16_t* typedAfter;
    int32_t beeps;
  } steps[] = {
      {u"b", 1, u"b", 0},       // the first item that starts so
      {u"R", 2, u"bR", 0},      // case is ignored
      {u"z", 2, u"", 1},        // no item: a beep and the text is gone
      {u"b", 2, u"b", 1},       // the selection starts so already: the caret only
      {u"ra", 2, u"bra", 1},
  };
  // The counter is not reset for each test, so the checks use the difference from this starting
  // value.
  const int32_t beeps = BrowseStrListBeeps();
  for (const TStep& s : steps) {
    SCOPED_TRACE(WideToUtf8(s.typed));
    const TPoint before = list.CaretPlace();
    driver.TypeText(s.typed);
    driver.Pump();
    EXPECT_EQ(list.Selected, s.selected);
    EXPECT_EQ(list.Typed, WideString(s.typedAfter));
    EXPECT_EQ(BrowseStrListBeeps() - beeps, s.beeps);
    // Picks out the fourth step: the first "b" has no beep yet. There the selection stays put, so
    // the caret's move to the right is the visible effect.
    if (WideString(s.typed) == u"b" && s.beeps == 1) {
      EXPECT_GT(list.CaretPlace().x, before.x);
    }
  }
  EXPECT_EQ(Application().Caret().Owner, &list);
  EXPECT_EQ(Application().Caret().Pos, list.CaretPlace());
}

TEST_F(BrowseList, EnterCallsBackAndClosesEscOnlyCloses) {
  TBrowseStrListForm& list = Open({u"one", u"two", u"three"});
  // From row 0, Down goes to 1, End to 2 and Up back to 1, so the three keys together leave "two"
  // selected.
  driver.PressKey(VK_DOWN);
  driver.PressKey(VK_END);
  driver.PressKey(VK_UP);
  driver.Pump();
  EXPECT_EQ(list.Selected, 1);
  driver.PressKey(VK_RETURN);
  driver.Pump();
  EXPECT_EQ(chosen, std::vector<int32_t>{1});
  EXPECT_FALSE(BrowseStrListOpen());
  // The reference is still usable here because closing hides the form and does not free it.
  EXPECT_FALSE(list.Visible());

  Open({u"one", u"two", u"three"});
  driver.PressKey(VK_ESCAPE);
  driver.Pump();
  EXPECT_TRUE(chosen.empty());
  EXPECT_FALSE(BrowseStrListOpen());
}

TEST_F(BrowseList, AClickOnARowChoosesItAndDeactivationCloses) {
  TBrowseStrListForm& list = Open({u"one", u"two", u"three"});
  // Two full rows plus two pixels below the list's top lies inside the third row, index 2, as long
  // as the list starts at item 0. Moving there is enough to select the row; the click then chooses
  // it.
  const TPoint p{list.ListRect.left + 20, list.ListRect.top + list.ItemHeight * 2 + 2};
  driver.MouseMove(&list, p.x, p.y);
  driver.Pump();
  EXPECT_EQ(list.Selected, 2);
  driver.MouseDown(&list, p.x, p.y);
  driver.MouseUp(&list, p.x, p.y);
  driver.Pump();
  EXPECT_EQ(chosen, std::vector<int32_t>{2});

  TBrowseStrListForm& again = Open({u"one", u"two", u"three"});
  // Perform delivers the message directly, so the list has closed by the next line without a pump.
  again.Perform(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_FALSE(BrowseStrListOpen());
  EXPECT_FALSE(again.Visible());
  EXPECT_TRUE(chosen.empty());
}

TEST_F(BrowseList, FewItemsHaveNoButtonsAndTheWheelMovesNothing) {
  // Five rows fit on the work area, so there is nothing to scroll and the wheel must leave both
  // the top row and the selection alone.
  TBrowseStrListForm& list = Open(Numbered(5));
  EXPECT_FALSE(list.Scrolling);
  EXPECT_EQ(list.VisibleRows, 5);
  driver.Wheel(&list, 20, 20, -2);
  driver.Pump();
  EXPECT_EQ(list.TopIndex, 0);
  EXPECT_EQ(list.Selected, 0);
}

TEST_F(BrowseList, ButtonsRepeatFromTheSecondTickAndTheWheelScrollsRows) {
  TBrowseStrListForm& list = Open(Numbered(200));
  ASSERT_TRUE(list.Scrolling);
  ASSERT_GT(list.VisibleRows, 4);
  // A page is one row less than is visible, so one row stays in view: with 20 visible rows it
  // would move by 19.
  const int32_t page = list.VisibleRows - 1;
  // A quick click on the row-down button: one row.
  const TPoint down = Centre(list.Buttons[3]);
  driver.MouseMove(&list, down.x, down.y);
  driver.MouseDown(&list, down.x, down.y);
  driver.MouseUp(&list, down.x, down.y);
  driver.Pump();
  EXPECT_EQ(list.TopIndex, 1);
  // Held: the first tick only counts, each one after scrolls a row; the release adds nothing.
  driver.MouseDown(&list, down.x, down.y);
  driver.Pump();
  Tick();
  EXPECT_EQ(list.TopIndex, 1);
  Tick();
  EXPECT_EQ(list.TopIndex, 2);
  Tick();
  EXPECT_EQ(list.TopIndex, 3);
  driver.MouseUp(&list, down.x, down.y);
  driver.Pump();
  EXPECT_EQ(list.TopIndex, 3);
  // Page down, to the last row, and back to the first.
  const TPoint pageDown = Centre(list.Buttons[4]);
  driver.MouseDown(&list, pageDown.x, pageDown.y);
  driver.MouseUp(&list, pageDown.x, pageDown.y);
  driver.Pump();
  EXPECT_EQ(list.TopIndex, 3 + page);
  const TPoint last = Centre(list.Buttons[5]);
  driver.MouseDown(&list, last.x, last.y);
  driver.MouseUp(&list, last.x, last.y);
  driver.Pump();
  // The highest top index is the one that puts the last item on the bottom row. There the row-down
  // button, index 3, has nowhere left to go.
  EXPECT_EQ(list.TopIndex, 200 - list.VisibleRows);
  EXPECT_FALSE(list.CanScroll(3));
  // The wheel: three rows a notch, a page with Ctrl; the selection stays.
  driver.MouseMove(&list, 20, list.ListRect.top + 5);
  driver.Pump();
  const int32_t selected = list.Selected;
  const int32_t top = list.TopIndex;
  driver.Wheel(&list, 20, list.ListRect.top + 5, 1);
  driver.Pump();
  EXPECT_EQ(list.TopIndex, top - 3);
  // Ctrl has to be down when the wheel message is handled, hence the pump before its release.
  driver.KeyDown(VK_CONTROL);
  driver.Wheel(&list, 20, list.ListRect.top + 5, 1);
  driver.Pump();
  driver.KeyUp(VK_CONTROL);
  EXPECT_EQ(list.TopIndex, top - 3 - page);
  EXPECT_EQ(list.Selected, selected);
  const TPoint first = Centre(list.Buttons[0]);
  driver.MouseDown(&list, first.x, first.y);
  driver.MouseUp(&list, first.x, first.y);
  driver.Pump();
  EXPECT_EQ(list.TopIndex, 0);
  // Neither the buttons nor the wheel may count as a click on a row.
  EXPECT_TRUE(chosen.empty());
}

TEST_F(BrowseList, ReopeningKeepsTheRowsWhileTheirItemsStay) {
  std::vector<WideString> items = Numbered(200);
  {
    TBrowseStrListForm& list = Open(items);
    list.ScrollBy(4);
    // Selecting two rows below the top makes the selection differ from the top row, so the later
    // openings can tell a remembered selection from one that fell back.
    list.SelectIndex(list.TopIndex + 2);
    driver.PressKey(VK_ESCAPE);
    driver.Pump();
  }
  TBrowseStrListForm& same = Open(items);
  const int32_t top = same.TopIndex, selected = same.Selected;
  EXPECT_GT(top, 0);
  EXPECT_EQ(selected, top + 2);
  driver.PressKey(VK_ESCAPE);
  driver.Pump();
  // The remembered item changed: the selection starts at the top row.
  items[static_cast<size_t>(selected)] = u"Renamed";
  TBrowseStrListForm& changed = Open(items);
  EXPECT_EQ(changed.TopIndex, top);
  EXPECT_EQ(changed.Selected, top);
}

TEST_F(BrowseList, StaysOnTheWorkAreaNearItsCorner) {
  // Just 4 pixels remain to the right of this point and 8 below it, so the list has to move left
  // and up to fit. The long names and thirty rows make it large enough to matter.
  const TPoint corner{1020, 760};
  TBrowseStrListForm& list = Open(Numbered(30, u"A rather long bookmark name "), &corner);
  EXPECT_LE(list.Left() + list.Width(), 1024);
  EXPECT_LE(list.Top() + list.Height(), 768);
  EXPECT_GE(list.Left(), 0);
  EXPECT_GE(list.Top(), 0);
}

TEST_F(BrowseList, Picture) {
  // A low work area keeps the picture small: eight rows between the buttons.
  driver.SetWorkArea({0, 0, 1024, 320});
  TBrowseStrListForm& list = Open(Numbered(200, u"Bookmark_"));
  list.ScrollBy(3);
  list.SelectIndex(3);
  // Lets the scroll and the selection be painted before the buffer is compared with the stored
  // picture.
  driver.Pump();
  TBitmap* picture = list.Buffer();
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*picture, "dialogs/browse-list.png"));
}

}  // namespace
