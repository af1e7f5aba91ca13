// The split view's controls in the document window, through the headless host: the pane
// geometry, the splitter's positions, tracking line and tip, and the inactive pane's clicks,
// wheel and drags.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "docwindow/DocForm.h"
#include "docwindow/SplitPanes.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Hints.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"

namespace {

std::vector<TCommandId> executed;

std::string Words(int n) {
  std::string s = "\"";
  for (int i = 0; i < n; ++i) s += "word" + std::to_string(i) + " ";
  return s + "\"";
}

class SplitPanes : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSharedDrawingObjects();
    InstallDocWindow();
    savedView_ = ViewOptions.Flags;
    ViewOptions.Flags &= ~0x7000u;  // level splitter, no dimming, no following of links
    savedLinks_ = CommandLinks();
    executed.clear();
    CommandLinks().Execute = [](TCommandId id) { executed.push_back(id); };
    const std::string w = Words(30);
    doc = BuildPars({w, w, w, w, w, w, w, w, w, w}, true);
    form = DocFormOf(doc.get());
    ASSERT_NE(form, nullptr);
    form->Parent()->SetBounds(0, 0, 600, 500);
    form->SetBounds(0, 0, 600, 500);
    doc->SetZoom(100);
    doc->FormatAllPages();
    doc->ArrangePages();
    form->Parent()->Show();
    driver.Pump();
  }
  void TearDown() override {
    Application().SetKeyDown(VK_LBUTTON, false);
    doc.reset();
    ViewOptions.Flags = savedView_;
    CommandLinks() = savedLinks_;
    SetDocFormFactory(nullptr);
  }
  void Split(bool upright = false) {
    if (upright) ViewOptions.Flags |= 0x1000u;
    doc->ToggleSplitView();
    driver.Pump();
    ASSERT_NE(form->Resizer, nullptr);
  }
  std::vector<uint8_t> Pixels() {
    TBitmap* b = form->TopLevelWindow()->Buffer();
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < b->Height(); ++y) out.insert(out.end(), b->ScanLine(y), b->ScanLine(y) + b->Stride());
    return out;
  }
  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
  TDocForm* form = nullptr;

 private:
  uint32_t savedView_ = 0;
  TCommandLinks savedLinks_;
};

TEST_F(SplitPanes, CalcSplitRectsGivesTheFirstPaneItsShareWhicheverIsLive) {
  const TRect client{0, 0, 604, 504};
  struct TCase {
    bool upright, swapped;
    TRect active, bar, inactive;
  } cases[] = {
      {false, false, {0, 0, 604, 150}, {0, 150, 604, 154}, {0, 154, 604, 504}},
      {false, true, {0, 154, 604, 504}, {0, 150, 604, 154}, {0, 0, 604, 150}},
      {true, false, {0, 0, 180, 504}, {180, 0, 184, 504}, {184, 0, 604, 504}},
      {true, true, {184, 0, 604, 504}, {180, 0, 184, 504}, {0, 0, 180, 504}},
  };
  TRect active, bar, inactive;
  form->CalcSplitRects(client, active);
  EXPECT_EQ(active, client);  // not split
  doc->SplitOn = 1;
  doc->SplitPosition = 3000;
  for (const TCase& c : cases) {
    doc->SplitOrientation = c.upright ? 1 : 0;
    doc->SplitActiveSide = c.swapped ? 1 : 0;
    form->CalcSplitRects(client, active, &bar, &inactive);
    EXPECT_EQ(active, c.active) << c.upright << c.swapped;
    EXPECT_EQ(bar, c.bar) << c.upright << c.swapped;
    EXPECT_EQ(inactive, c.inactive) << c.upright << c.swapped;
  }
  doc->SplitOn = 0;
  doc->SplitOrientation = 0;
  doc->SplitActiveSide = 0;
}

TEST_F(SplitPanes, PositionsFromOffsetsAndTheirTips) {
  Split();
  TSVResizer& r = *form->Resizer;
  const int32_t sum = form->PaneRects[0].Height() + form->PaneRects[1].Height();
  struct TCase {
    int32_t offset, position;
  } cases[] = {
      {0, 5000},
      {sum / 200 - 1, 5000},  // less than half a step
      {sum / 40, 5250},       // 2.5 %
      {-sum, 2000},           // beyond the window's edge
      {sum, 8000},
  };
  for (const TCase& c : cases) EXPECT_EQ(r.PosFromOffset(c.offset), c.position) << c.offset;
  for (auto [position, text] : std::vector<std::pair<int32_t, std::u16string>>{
           {4550, u"45.5%"}, {2000, u"20%"}, {8000, u"80%"}, {4525, u"45.25%"}, {4505, u"45.05%"}})
    EXPECT_EQ(TSVResizer::TipText(position), text);
  // Panes without extent leave the position as it is.
  doc->SplitPosition = 4321;
  const TRect panes[2] = {form->PaneRects[0], form->PaneRects[1]};
  form->PaneRects[0] = form->PaneRects[1] = TRect{0, 0, 600, 0};
  EXPECT_EQ(r.PosFromOffset(10), 4321);
  form->PaneRects[0] = panes[0];
  form->PaneRects[1] = panes[1];
}

TEST_F(SplitPanes, DraggingTheSplitter) {
  Split();
  TSVResizer& r = *form->Resizer;
  const int32_t y = r.Height() / 2;
  // A drag by a tenth of the panes stores the snapped position; the tip tells it on the way.
  const int32_t tenth = (form->PaneRects[0].Height() + form->PaneRects[1].Height()) / 10;
  driver.MouseDown(&r, 5, y);
  driver.Pump();
  EXPECT_TRUE(r.Dragging);
  EXPECT_EQ(Application().Capture(), &r);
  driver.MouseMove(&r, 5, y + tenth);
  driver.Pump();
  ASSERT_NE(r.TipWindow, nullptr);
  EXPECT_EQ(r.TipWindow->Caption(), u"60%");
  EXPECT_TRUE(r.LineShown);
  driver.MouseUp(&r, 5, y + tenth);
  driver.Pump();
  EXPECT_FALSE(r.LineShown);
  EXPECT_FALSE(r.TipWindow->Visible());
  EXPECT_EQ(doc->SplitPosition, 6000);
  EXPECT_NE(Application().Capture(), &r);
  // The bar moved to its new place.
  EXPECT_EQ(r.Top(), form->ResizerRect.top);
  // Cancelled (Esc) the position stays.
  driver.MouseDown(&r, 5, 1);
  driver.MouseMove(&r, 5, 1 - 2 * tenth);
  driver.Pump();
  Application().SendMessage(&r, WM_CANCELMODE);
  EXPECT_FALSE(r.Dragging);
  EXPECT_FALSE(r.LineShown);
  EXPECT_EQ(doc->SplitPosition, 6000);
  driver.MouseUp(&r, 5, 1);
  driver.Pump();
  EXPECT_EQ(doc->SplitPosition, 6000);
  // A release without movement stores the position snapped and clamped.
  for (auto [start, stored] : std::vector<std::pair<int32_t, int32_t>>{{4321, 4300}, {1500, 2000}}) {
    doc->SplitPosition = start;
    form->ArrangeControls(form->ClientRect());
    driver.MouseDown(&r, 5, 1);
    driver.MouseUp(&r, 5, 1);
    driver.Pump();
    EXPECT_EQ(doc->SplitPosition, stored) << start;
  }
  // A double click closes the split.
  driver.DoubleClick(&r);
  driver.Pump();
  EXPECT_EQ(executed, (std::vector<TCommandId>{8128}));
}

TEST_F(SplitPanes, TheTrackingLineDrawnTwiceLeavesThePixels) {
  Split(true);
  driver.Pump();
  TSVResizer& r = *form->Resizer;
  const std::vector<uint8_t> before = Pixels();
  r.ToggleTrackingLine(40);
  EXPECT_NE(Pixels(), before);
  r.ToggleTrackingLine(40);
  EXPECT_EQ(Pixels(), before);
}

TEST_F(SplitPanes, TheInactivePaneHandsClicksWheelAndDragsToItsView) {
  Split();
  TSVInactivePane* pane = form->InactivePane;
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->Top(), form->PaneRects[1].top);
  // A click only swaps.
  const TLinePos caret = doc->Caret;
  driver.MouseDown(pane, 20, 20);
  driver.MouseUp(pane, 20, 20);
  driver.Pump();
  EXPECT_EQ(doc->SplitActiveSide, 1);
  EXPECT_EQ(doc->Caret.Pos.Par, caret.Pos.Par);
  EXPECT_EQ(pane->Top(), form->PaneRects[0].top);  // the control moved to the other pane
  // The wheel swaps back and scrolls the view now live.
  const int32_t scroll = doc->ScrollY;
  driver.Wheel(pane, 20, 20, -2);
  driver.Pump();
  EXPECT_EQ(doc->SplitActiveSide, 0);
  EXPECT_NE(doc->ScrollY, scroll);
  // A drag over it swaps at once.
  TItemsDataObject data(TClipItems{{kMimeText, "w"}});
  driver.OutsideDragOver(pane, 10, 10, data, MK_LBUTTON, 3);
  EXPECT_EQ(doc->SplitActiveSide, 1);
  driver.OutsideDragLeave();
  // Off and on again: the same two controls, hidden meanwhile.
  TSVResizer* resizer = form->Resizer;
  doc->ToggleSplitView();
  EXPECT_FALSE(pane->Visible());
  EXPECT_FALSE(resizer->Visible());
  doc->ToggleSplitView();
  EXPECT_EQ(form->InactivePane, pane);
  EXPECT_EQ(form->Resizer, resizer);
  EXPECT_TRUE(pane->Visible());
}

}  // namespace
