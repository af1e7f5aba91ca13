// The main window's pop-ups: the hover-preview button over registered list controls, the
// full-list preview it opens, the floating "Select object" toolbar and the context panel's frame.
#include <gtest/gtest.h>

#include "controls/CommandBar.h"
#include "controls/PopupWindows.h"
#include "controls/ToolbarMetrics.h"
#include "foundation/MenuResources.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Forms.h"
#include "tests/support/ScopedMetrics.h"

namespace {

// Fixed sizes make the expected numbers below exact: the button of 30 and the gap of 2 give the
// floating toolbar its step of 32 in both directions.
constexpr TToolbarMetrics kMetrics{24, 30, 2, 11, 9, 6};

// Everything hangs on one piece of geometry: the form stands at 100, 100 on the screen and the
// list at 10, 10 in it, so the list covers 110..310 across and 110..410 down. The 110s and 310s in
// the tests come from there.
class PopupWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shared drawing objects outlive a single test, as TearDown leaves them alone; the check
    // keeps the next test from creating them a second time.
    if (!SharedDrawingObjectsCreated()) CreateSharedDrawingObjects();
    SetToolbarMetrics(kMetrics);
    // One monitor whose work area ends 40 above its bottom edge.
    metrics.Change([](TSystemMetrics& m) { m.Monitors = {TMonitorMetrics{{0, 0, 1000, 800}, {0, 0, 1000, 760}, true}}; });
    CreateHoverPreviewList();
    form.SetBounds(100, 100, 500, 400);
    form.Show();
    list = new TControl(&form);
    list->SetParent(&form);
    list->SetBounds(10, 10, 200, 300);
    list->Show();
  }
  void TearDown() override {
    // The loop runs over a copy, since unregistering changes the list that HoverPreviewProviders
    // hands out.
    for (THoverPreviewProvider* p : std::vector<THoverPreviewProvider*>(HoverPreviewProviders())) UnregisterHoverPreview(p);
    if (TFullListPreviewForm* p = FullListPreview()) p->Release();
    // Pumped before the hover list is freed, so that a released preview form is dealt with while
    // that list still exists.
    driver.Pump();
    FreeHoverPreviewList();
  }
  // A provider whose items are 20 pixels high, each with a preview of 300 x 200.
  THoverPreviewProvider Provider(int* asked, int buttonX) {
    // The counter is captured by its address and must outlive the provider. The button's x is the
    // caller's choice, which lets a test tell from the button's position which provider answered.
    THoverPreviewProvider p;
    p.Control = list;
    p.HitTest = [this, asked, buttonX](TPoint mouse, TPoint& at, TPoint& anchor, TPreviewRecord& r) {
      ++*asked;
      TPoint local = list->ScreenToClient(mouse);
      // Rows count from the top of the list: y 45 gives item 2 and a button at 110 + 40 = 150 on
      // the screen, y 250 gives item 12. The results are filled in even then; only the return
      // value says that items from 10 on have no preview.
      int item = local.y / 20;
      at = {buttonX, 110 + item * 20};
      anchor = {110 + 200, 110 + item * 20};
      r.Item = item;
      r.Content = {0, 0, 300, 200};
      r.Offset = 5;
      return item < 10;
    };
    p.PaintPreview = [](TWindow&, TCanvas& c, const TPreviewRecord& r) { c.FillRectColor({1, 1, 50, 50}, 0x00FF00); };
    return p;
  }
  // Members are destroyed in reverse order, so the form goes first, while the driver and the
  // metrics still exist.
  TScopedMetrics metrics;
  THeadlessDriver driver;
  TForm form{nullptr};
  TControl* list = nullptr;
};

TEST_F(PopupWindowsTest, HoverButtonFollowsItemsAndKeepsStill) {
  int askedFirst = 0, askedLast = 0;
  THoverPreviewProvider first = Provider(&askedFirst, 500), last = Provider(&askedLast, 600);
  RegisterHoverPreview(&first);
  RegisterHoverPreview(&last);
  driver.MouseMove(list, 50, 45);  // item 2
  driver.Pump();
  // The tests call the step themselves after each mouse move, which makes the counts of questions
  // and placements exact.
  HoverPreviewStep();
  // The provider registered last answers first; the other is not asked.
  EXPECT_EQ(askedLast, 1);
  EXPECT_EQ(askedFirst, 0);
  TFullListPreviewButtonForm* button = HoverPreviewButton();
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->Visible());
  EXPECT_EQ(button->Left(), 600);
  EXPECT_EQ(button->Top(), 150);
  EXPECT_EQ(button->Width(), 26);  // Scale(26), even like Scale(20)
  EXPECT_EQ(button->Placements, 1);
  // The same item again: no new placement.
  HoverPreviewStep();
  HoverPreviewStep();
  EXPECT_EQ(button->Placements, 1);
  // Another item moves it.
  driver.MouseMove(list, 50, 85);
  driver.Pump();
  HoverPreviewStep();
  // y 85 is item 4: 110 + 4 x 20.
  EXPECT_EQ(button->Top(), 190);
  EXPECT_EQ(button->Placements, 2);
  // Onto the button itself: it stays.
  driver.MouseMove(button, 5, 5);
  driver.Pump();
  HoverPreviewStep();
  EXPECT_TRUE(button->Visible());
  EXPECT_EQ(button->Placements, 2);
  // An item without a preview, then outside the list: hidden.
  driver.MouseMove(list, 50, 250);
  driver.Pump();
  HoverPreviewStep();
  EXPECT_FALSE(button->Visible());
  driver.MouseMove(list, 50, 45);
  driver.Pump();
  HoverPreviewStep();
  EXPECT_TRUE(button->Visible());
  // Right of the list and below it, but still on the form.
  driver.MouseMove(&form, 400, 350);
  driver.Pump();
  HoverPreviewStep();
  EXPECT_FALSE(button->Visible());
}

// The wanted corner is the anchor less 1 for the frame, and less the offset in y: 300, 200 with
// offset 5 gives 299, 194. The far edges then pull it back: 799 + 300 passes 1000, so x becomes
// 700, and 699 + 100 passes 760, so y becomes 660. The top is held at 0 (3 - 10 - 1 would be -8),
// but the left is not, hence the -200 for a width of 1200.
TEST_F(PopupWindowsTest, PreviewPlacementInTheWorkArea) {
  const TRect wa{0, 0, 1000, 760};
  struct Case {
    const char* what;
    TPoint anchor;
    int offset, w, h;
    TPoint at;
  } cases[] = {
      {"at the anchor less the offset and the frame", {300, 200}, 5, 300, 200, {299, 194}},
      {"moved left to end at the right edge", {800, 200}, 5, 300, 200, {700, 194}},
      {"wider than the work area: the right edge wins", {100, 200}, 0, 1200, 100, {-200, 199}},
      {"kept below the top", {100, 3}, 10, 100, 100, {99, 0}},
      {"moved up from the bottom", {100, 700}, 0, 100, 100, {99, 660}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPoint at = PlaceFullListPreview(c.anchor, c.offset, c.w, c.h, wa);
    EXPECT_EQ(at.x, c.at.x);
    EXPECT_EQ(at.y, c.at.y);
  }
}

TEST_F(PopupWindowsTest, PreviewOpensFromTheButtonAndClosesOnClickOrKey) {
  int asked = 0;
  THoverPreviewProvider p = Provider(&asked, 500);
  RegisterHoverPreview(&p);
  // Three rounds, one for each way to close: a press elsewhere, a key, a click on the preview.
  // Each round has to end with no preview open, or the step would not bring the button back for
  // the next.
  for (int closeBy = 0; closeBy < 3; ++closeBy) {
    SCOPED_TRACE(closeBy);
    driver.MouseMove(list, 50, 45);
    driver.Pump();
    HoverPreviewStep();
    TFullListPreviewButtonForm* button = HoverPreviewButton();
    ASSERT_TRUE(button && button->Visible());
    driver.Click(button->Button);
    driver.Pump();
    TFullListPreviewForm* preview = FullListPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(button->Visible());
    EXPECT_TRUE(preview->Visible());
    // The content of 300 x 200 with a frame line of 1 on each side.
    EXPECT_EQ(preview->Width(), 302);
    EXPECT_EQ(preview->Height(), 202);
    EXPECT_EQ(preview->Left(), 309);  // anchor 310 - 1
    EXPECT_EQ(preview->Top(), 150 - 5 - 1);
    // The provider draws inside the frame.
    EXPECT_EQ(preview->Buffer()->GetPixel(10, 10), 0x00FF00u);
    EXPECT_EQ(preview->Buffer()->GetPixel(0, 10), 0x000000u);
    // The step leaves the button alone while a preview is open.
    HoverPreviewStep();
    EXPECT_FALSE(button->Visible());
    if (closeBy == 0) {
      // On the screen this is 550, 450. The preview covers 309..611 across and 144..346 down, so
      // the point is outside only because it lies below.
      driver.MouseDown(&form, 450, 350);  // outside it
      driver.MouseUp(&form, 450, 350);
    } else if (closeBy == 1) {
      driver.PressKey(VK_DOWN);
    } else {
      driver.Click(preview);
    }
    driver.Pump();
    EXPECT_EQ(FullListPreview(), nullptr);
  }
}

TEST_F(PopupWindowsTest, FloatingToolbarRowsSizeAndKeys) {
  TFloatingToolbar bar(&form, 0);
  EXPECT_EQ(bar.Caption(), u"Select object");
  EXPECT_EQ(bar.HelpId(), 37900);
  // gap 2, button 30: 2 + 2 + 7 x 32 wide, two rows of 32 plus 2 + 2 high.
  EXPECT_EQ(bar.Width(), 228);
  EXPECT_EQ(bar.Height(), 68);
  std::vector<std::vector<int32_t>> rows(2);
  for (TWindow* w : bar.Bar->Children()) {
    auto* b = dynamic_cast<TCommandBarButton*>(w);
    ASSERT_NE(b, nullptr);
    // Guards the index into the two rows. Dividing the top by the step of 32 gives the row, and
    // within a row the commands keep the order of the children.
    ASSERT_LT(b->Top() / 32, 2);
    rows[b->Top() / 32].push_back(b->Command());
  }
  EXPECT_EQ(rows[0], (std::vector<int32_t>{4230, 4232, 4236, 4238, 4240, 4242, 4234}));
  EXPECT_EQ(rows[1], (std::vector<int32_t>{4231, 4235, 4237, 4239, 4241, 4233}));
  // Shown it is active; a key closes it, and losing the activation hides it.
  int lost = 0;
  bar.OnFocusLost = [&] { ++lost; };
  bar.Show();
  driver.Pump();
  EXPECT_EQ(Application().ActiveWindow(), &bar);
  driver.PressKey('A');
  driver.Pump();
  EXPECT_FALSE(bar.Visible());
  bar.Show();
  driver.Pump();
  // The toolbar is visible again at this point, so what hides it now is the loss of activation and
  // not the key.
  Application().ActivateWindow(&form);
  driver.Pump();
  EXPECT_FALSE(bar.Visible());
  // Only a lower bound: the test does not settle whether closing by the key reports a loss as
  // well.
  EXPECT_GE(lost, 1);
}

TEST_F(PopupWindowsTest, ContextPanelFrame) {
  auto* panel = new TContextPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(20, 330, 100, 20);
  panel->Show();
  // The pixels are read from the form's buffer, so the panel's origin is first turned into the
  // form's coordinates. Columns 0 and 99 are the outer ones of a panel 100 wide; 5, 5 is inside
  // and must not have the frame's colour.
  TPoint o = panel->ClientToTopLevel({0, 0});
  EXPECT_EQ(form.Buffer()->GetPixel(o.x, o.y + 5), 0x8080D0u);
  EXPECT_EQ(form.Buffer()->GetPixel(o.x + 99, o.y + 10), 0x8080D0u);
  EXPECT_NE(form.Buffer()->GetPixel(o.x + 5, o.y + 5), 0x8080D0u);
}

}  // namespace
