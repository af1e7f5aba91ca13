// The document window's scroll bars, wheel, zoom at a point, auto-scroll, drag feedback, hand
// tool, scroll tip and pointer numbers, on the headless host with its fake clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "controls/ScrollBarEx.h"
#include "docwindow/DocForm.h"
#include "docwindow/Scrolling.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "files/Dispatcher.h"
#include "foundation/FormBase.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MenuResources.h"
#include "foundation/Sounds.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Hints.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LongDocument.h"

namespace {

// What the zoom command was handed.
TZoomAtParams lastZoom;
int zoomCalls = 0;

class Scrolling : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSharedDrawingObjects();
    InstallDocWindow();
    saved_ = CommandLinks();
    zoomCalls = 0;
    CommandLinks().ExecuteWithParam = [](TCommandId id, void* param) {
      if (id != kZoomAtCommand) return;
      lastZoom = *static_cast<TZoomAtParams*>(param);
      ++zoomCalls;
    };
    CommandLinks().Caption = [](TCommandId id) { return u"Caption " + std::u16string(1, char16_t(u'0' + id % 10)); };
    SoundProbe().Played = [this](int event) { sounds.push_back(event); };
    InterfaceLink().StatusMessage = [this](const WideString& text) { status = text; };
  }
  void TearDown() override {
    if (doc) {
      UnregisterOpenDoc(doc.get());
      doc.reset();
    }
    CommandLinks() = saved_;
    SoundProbe().Played = nullptr;
    InterfaceLink().StatusMessage = nullptr;
    SetDocFormFactory(nullptr);
    for (uint16_t vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LBUTTON}) Application().SetKeyDown(vk, false);
  }
  TDocForm& Show(int32_t pages, int32_t width, int32_t height) {
    doc = BuildLongDocument(pages);
    ShowInWindow(*doc, width, height);
    driver.Pump();
    return *DocFormOf(doc.get());
  }
  // The window's pixels as the top-level buffer holds them.
  std::vector<uint8_t> Pixels(TDocForm& f) {
    TBitmap* b = f.TopLevelWindow()->Buffer();
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < b->Height(); ++y) {
      const uint8_t* row = b->ScanLine(y);
      out.insert(out.end(), row, row + b->Stride());
    }
    return out;
  }
  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
  std::vector<int> sounds;
  WideString status;
  TCommandLinks saved_;  // the links before the recording zoom stand-in
};

TEST_F(Scrolling, TheBarsFollowTheViewAndMoveIt) {
  TDocForm& f = Show(6, 800, 600);
  ASSERT_NE(f.VertBar, nullptr);
  ASSERT_TRUE(f.VertBar->Visible());
  EXPECT_EQ(f.VertBar->Max, doc->ExtentY - 1);
  EXPECT_EQ(f.VertBar->SmallChange, 16);
  doc->ScrollToY(700);
  ASSERT_EQ(doc->ScrollY, 700);
  EXPECT_EQ(f.VertBar->Position, 700);
  // Moving the bar moves the view; the view's own moves do not come back through the bar.
  f.VertBar->SetPosition(1200);
  EXPECT_EQ(doc->ScrollY, 1200);
  f.HorzBar->SetPosition(0);
  EXPECT_EQ(doc->ScrollX, 0);
}

TEST_F(Scrolling, TheThumbInTheLastTenthLaysOutAQuarterMorePages) {
  doc = BuildLongDocument(60);
  doc->Form = CreateDocForm(doc.get());
  doc->Form->Parent()->SetBounds(0, 0, 800, 600);
  doc->Form->SetBounds(0, 0, 800, 600);
  doc->Form->ArrangeControls(doc->Form->ClientRect());
  doc->SetZoom(100);
  doc->Paginate(0, 19);
  doc->ArrangePages();
  doc->Form->Parent()->Show();
  RegisterOpenDoc(doc.get());
  driver.Pump();
  ASSERT_FALSE(doc->FormattingComplete);
  TDocForm& f = *DocFormOf(doc.get());
  const int32_t pages = doc->Pages->Count;
  // Short of the last tenth: no more pages.
  f.VertBar->SetPosition(MulDiv(f.VertBar->Max, 9, 10) - 10);
  EXPECT_EQ(doc->Pages->Count, pages);
  f.VertBar->SetPosition(f.VertBar->Max);
  EXPECT_EQ(doc->Pages->Count, pages + pages / 4 + 1);
  EXPECT_EQ(doc->ScrollY, f.VertBar->Position);
}

TEST_F(Scrolling, WheelTable) {
  struct Case {
    const char* name;
    int32_t height;  // of the window
    std::vector<uint16_t> keys;
    int notches;    // positive away from the user
    int expectDy;   // -1000: one large change down
    int expectZoom; // zoom calls
  };
  const Case cases[] = {
      {"one notch, three lines", 600, {}, -1, 48, 0},
      {"one notch up", 600, {}, 1, -48, 0},
      {"two notches", 600, {}, -2, 96, 0},
      {"three lines are not less than a page", 50, {}, -1, -1000, 0},
      {"Shift: a page a notch", 600, {VK_SHIFT}, -1, -1000, 0},
      {"Ctrl zooms", 600, {VK_CONTROL}, 1, 0, 1},
      {"Ctrl+Shift does nothing", 600, {VK_CONTROL, VK_SHIFT}, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (doc) UnregisterOpenDoc(doc.get());
    TDocForm& f = Show(6, 800, c.height);
    doc->ScrollToY(500);
    zoomCalls = 0;
    sounds.clear();
    for (uint16_t vk : c.keys) Application().SetKeyDown(vk, true);
    const int32_t large = f.ScrollBars[sbVertical].PageSize;
    doc->LastCaretMove = 1234;  // a timed caret move waiting for its caret
    driver.Wheel(&f, 100, 20, c.notches);
    driver.Pump();
    for (uint16_t vk : c.keys) Application().SetKeyDown(vk, false);
    EXPECT_EQ(doc->ScrollY - 500, c.expectDy == -1000 ? large : c.expectDy);
    EXPECT_EQ(doc->LastCaretMove, 0) << "every wheel turn ends the caret-move tick";
    EXPECT_EQ(zoomCalls, c.expectZoom);
    if (c.expectZoom) {
      // Away from the user: in, 10 % around the pointer, with the enlarge sound.
      EXPECT_EQ(lastZoom.ZoomIn, 1);
      EXPECT_EQ(lastZoom.Step, 10);
      EXPECT_EQ(lastZoom.X, 100 - f.TextRect.left);
      EXPECT_EQ(lastZoom.Y, 20 - f.TextRect.top);
      EXPECT_EQ(lastZoom.Doc, doc.get());
      EXPECT_EQ(sounds, std::vector<int>{10120});
    }
  }
}

TEST_F(Scrolling, CtrlWheelZoomsThroughTheCommandLayerAroundThePointer) {
  // The real zoom step, not the recording stand-in: the wheel's record is the command's.
  CommandLinks() = saved_;
  InstallCommandLayer();
  TDocForm& f = Show(6, 800, 600);
  SetActiveDoc(doc.get());
  // Built documents carry no view state until asked; the zoom keeps a point only in a view.
  doc->SetFlag(dsNoView, false);
  doc->ScrollToY(500);
  const int32_t x = 300, y = 200;
  const TPoint before = f.ClientToDoc(x, y);
  Application().SetKeyDown(VK_CONTROL, true);
  driver.Wheel(&f, x, y, 1);
  driver.Pump();
  Application().SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(doc->Zoom, 110);
  // The point under the pointer is the same place of the document, now 10 % further out.
  const TPoint after = f.ClientToDoc(x, y);
  EXPECT_NEAR(after.y, MulDiv(before.y, 110, 100), 12);
  Application().SetKeyDown(VK_CONTROL, true);
  driver.Wheel(&f, x, y, -1);
  driver.Pump();
  Application().SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(doc->Zoom, 100);
  SetActiveDoc(nullptr);
}

TEST_F(Scrolling, SmoothDeltasMakeWholeNotches) {
  double rest = 0;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(TApplication::WholeWheelDelta(rest, 0.1), 0) << i;
  EXPECT_EQ(TApplication::WholeWheelDelta(rest, 0.1), 120);
  EXPECT_EQ(TApplication::WholeWheelDelta(rest, -0.5), 0);
  EXPECT_EQ(TApplication::WholeWheelDelta(rest, -0.5), -120);
  EXPECT_EQ(TApplication::WholeWheelDelta(rest, -2.25), -240);
  EXPECT_EQ(TApplication::WholeWheelDelta(rest, 0.25), 0);  // back at 0: nothing left over
  EXPECT_EQ(TApplication::WholeWheelDelta(rest, 0.9), 0);
}

TEST_F(Scrolling, TheWheelGoesToTheWindowUnderThePointer) {
  TDocForm& f = Show(6, 800, 600);
  doc->ScrollToY(500);
  // A control elsewhere has the focus: the document under the pointer scrolls all the same.
  f.VertBar->SetFocus();
  driver.Wheel(&f, 300, 300, -1);
  driver.Pump();
  EXPECT_EQ(doc->ScrollY, 548);
}

TEST_F(Scrolling, ZoomAtPointWithoutAPointUsesTheTextAreaCentre) {
  TDocForm& f = Show(3, 800, 600);
  f.ZoomAt(INT32_MIN, 0, true, false, kShiftCtrl);
  ASSERT_EQ(zoomCalls, 1);
  EXPECT_EQ(lastZoom.ZoomIn, 0);
  EXPECT_EQ(lastZoom.Step, 100);
  EXPECT_EQ(lastZoom.X, f.TextRect.Width() / 2);
  // The centre lies on the first page: the point is given relative to it.
  ASSERT_EQ(lastZoom.Page, 0);
  const TRect page = doc->GetPageRect(0);
  EXPECT_EQ(lastZoom.PageX, f.TextRect.Width() / 2 - page.left);
  EXPECT_EQ(sounds, std::vector<int>{10100});
  f.ZoomAt(10, 10, false, true, 0);
  EXPECT_EQ(lastZoom.Step, 25);
}

TEST_F(Scrolling, AutoScrollStepsAndReplaysTheMovedPoint) {
  TDocForm& f = Show(6, 800, 600);
  doc->ScrollToY(500);
  std::vector<TPoint> replayed;
  f.SetHandler(WM_MOUSEMOVE, [&](TMessage& m) { replayed.push_back({LoWordSigned(m.LParam), HiWordSigned(m.LParam)}); });
  // 20 pixels beyond the scroll-free zone's bottom edge.
  const int32_t y = f.TextRect.bottom - 16 + 20, x = 300;
  driver.MouseMove(&f, x, y);
  replayed.clear();
  f.StartAutoScroll();
  driver.AdvanceClock(kAutoScrollMs);
  EXPECT_EQ(doc->ScrollY, 511);  // MulDiv(20, 55, 100)
  ASSERT_EQ(replayed.size(), 1u);
  EXPECT_EQ(replayed[0], (TPoint{x, y + 11}));
  // The next real move re-arms from the true pointer position.
  f.StartAutoScroll();
  EXPECT_EQ(f.AutoScrollPoint, (TPoint{x, y}));
  // Inside the zone: no timer.
  driver.MouseMove(&f, 300, 300);
  f.StartAutoScroll();
  const int32_t before = doc->ScrollY;
  driver.AdvanceClock(100);
  EXPECT_EQ(doc->ScrollY, before);
}

TEST_F(Scrolling, CancelModeStopsAutoScrollAndErasesTheDrawings) {
  TDocForm& f = Show(6, 800, 600);
  doc->ScrollToY(500);
  driver.MouseMove(&f, 300, f.TextRect.bottom + 4);
  driver.Pump();
  const std::vector<uint8_t> clean = Pixels(f);
  f.StateFlags |= dfLineDragging;
  f.DragLine.Kind = 2;
  f.DragLine.BorderKind = 7;
  f.DragLine.Last = TPoint{0, 700};
  f.XorDragLine();
  f.StartAutoScroll();
  f.Perform(WM_CANCELMODE);
  driver.AdvanceClock(100);
  EXPECT_EQ(doc->ScrollY, 500);
  EXPECT_EQ(f.DragLine.Drawn, 0);
  EXPECT_FALSE(f.StateFlags & dfLineDragging);
  EXPECT_EQ(Pixels(f), clean);
}

TEST_F(Scrolling, DropAndShapeDragsWaitBeforeScrolling) {
  TDocForm& f = Show(6, 800, 600);
  doc->ScrollToY(500);
  f.StateFlags |= dfDropTargetActive;
  driver.MouseMove(&f, 300, f.TextRect.bottom + 4);
  f.StartAutoScroll();
  driver.AdvanceClock(150);
  EXPECT_EQ(doc->ScrollY, 500);
  driver.AdvanceClock(100);
  EXPECT_GT(doc->ScrollY, 500);
  f.StateFlags &= ~dfDropTargetActive;
  f.KillTimer(kAutoScrollTimer);
}

TEST_F(Scrolling, AColumnBorderDragScrollsOnlySideways) {
  TDocForm& f = Show(6, 400, 600);
  ASSERT_GT(doc->ExtentX, f.ClientWidth());
  doc->ScrollToXY(0, 500);
  f.StateFlags |= dfLineDragging;
  f.DragLine = TDocForm::TDragLine{};
  f.DragLine.Kind = 2;
  f.DragLine.BorderKind = 4;
  f.DragLine.Bounds = TRect{0, 0, 5000, 50000};
  // Beyond the bottom-right corner.
  driver.MouseMove(&f, f.TextRect.right + 4, f.TextRect.bottom + 4);
  f.StartAutoScroll();
  driver.AdvanceClock(kAutoScrollMs);
  EXPECT_GT(doc->ScrollX, 0);
  EXPECT_EQ(doc->ScrollY, 500);
  f.KillTimer(kAutoScrollTimer);
  f.EraseDragFeedback();
  f.StateFlags &= ~dfLineDragging;
}

TEST_F(Scrolling, EveryDrawingTwiceLeavesThePixelsAndEraseRestoresThem) {
  TDocForm& f = Show(3, 800, 600);
  driver.Pump();
  const std::vector<uint8_t> clean = Pixels(f);
  f.InlineResize.Current = TRect{100, 100, 300, 250};
  f.DragLine.Table = TRect{50, 80, 600, 400};
  f.DragLine.Start = TPoint{200, 200};
  f.DragLine.Last = TPoint{230, 260};
  f.ShapeMove.Frames = {TRect{10, 10, 60, 60}, TRect{40, 40, 41, 90}};
  f.ShapeResize.Frames = {TRect{70, 70, 72, 71}};
  f.PanOrigin = TPoint{400, 300};
  struct Drawing {
    const char* name;
    std::function<void()> draw;
  };
  const std::vector<Drawing> drawings = {
      {"inline frame", [&] { f.XorInlineResizeFrame(); }},
      {"table move", [&] { f.DragLine.Kind = 0; f.XorDragLine(); }},
      {"table resize", [&] { f.DragLine.Kind = 1; f.XorDragLine(); }},
      {"column border", [&] { f.DragLine.Kind = 2; f.DragLine.BorderKind = 5; f.XorDragLine(); }},
      {"row border", [&] { f.DragLine.Kind = 2; f.DragLine.BorderKind = 7; f.XorDragLine(); }},
      {"moved shapes", [&] { f.XorMoveFrames(); }},
      {"resized shapes", [&] { f.XorResizeFrames(); }},
      {"drop marker", [&] { doc->XorMarker(); }},
  };
  for (const Drawing& d : drawings) {
    SCOPED_TRACE(d.name);
    d.draw();
    EXPECT_NE(Pixels(f), clean);
    d.draw();
    EXPECT_EQ(Pixels(f), clean);
  }
  // All at once, with the pan origin: the erase puts the window back.
  f.DragLine.Kind = 2;
  f.XorInlineResizeFrame();
  f.XorDragLine();
  f.XorMoveFrames();
  if (doc->XorMarker()) f.StateFlags |= dfCaretMarkerDrawn;
  f.ShowPanOrigin();
  f.ShowPanOrigin();  // drawn once only
  EXPECT_TRUE(f.StateFlags & dfPanOriginDrawn);
  f.EraseDragFeedback();
  driver.Pump();
  EXPECT_EQ(f.InlineResize.Drawn | f.DragLine.Drawn | f.ShapeMove.Drawn, 0);
  EXPECT_FALSE(f.StateFlags & (dfCaretMarkerDrawn | dfPanOriginDrawn));
  EXPECT_EQ(Pixels(f), clean);
  f.HidePanOrigin();  // hiding twice does nothing
}

TEST_F(Scrolling, ARepaintDuringADragLeavesNoGhost) {
  TDocForm& f = Show(3, 800, 600);
  driver.Pump();
  const std::vector<uint8_t> clean = Pixels(f);
  f.DragLine.Kind = 2;
  f.DragLine.BorderKind = 4;
  f.DragLine.Last = TPoint{200, 0};
  f.InlineResize.Current = TRect{100, 100, 300, 250};
  f.XorDragLine();
  f.XorInlineResizeFrame();
  // An idle repaint of part of the text area while the drawings show.
  f.InvalidateRect(TRect{150, 50, 400, 200});
  driver.Pump();
  f.XorDragLine();
  f.XorInlineResizeFrame();
  EXPECT_EQ(Pixels(f), clean);
}

TEST_F(Scrolling, InlineResizeLimitsRatioAndStatus) {
  TDocForm& f = Show(2, 800, 600);
  struct Case {
    const char* name;
    uint8_t handle;
    bool lock;
    int32_t twipsW, twipsH;
    TPoint to;  // client point
    TRect expected;
  };
  // The picture is 200 x 100 pixels at (100, 100) in the view, 3000 x 1500 twips.
  const Case cases[] = {
      {"left edge stops at right - minimum width", 4, false, 3000, 1500, {290, 150}, {280, 100, 300, 200}},
      {"left edge within the limits", 4, false, 3000, 1500, {150, 150}, {150, 100, 300, 200}},
      {"too narrow a corner widens to the ratio", 8, true, 3000, 1500, {200, 250}, {100, 100, 400, 250}},
      {"too flat a corner heightens to the ratio", 8, true, 3000, 1500, {500, 150}, {100, 100, 500, 300}},
      {"top-left corner moves the left edge", 1, true, 3000, 1500, {250, 50}, {0, 50, 300, 200}},
      {"a half height rounds down to even", 8, true, 3000, 1500, {201, 130}, {100, 100, 201, 150}},
      {"a half height rounds up to even", 8, true, 3000, 1500, {203, 130}, {100, 100, 203, 152}},
      {"no size in twips: no ratio", 8, true, 0, 1500, {200, 250}, {100, 100, 200, 250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDocForm::TInlineResize r;
    r.Handle = c.handle;
    r.LockAspect = c.lock;
    r.TwipsWidth = c.twipsW;
    r.TwipsHeight = c.twipsH;
    r.MinWidth = 20;
    r.MinHeight = 20;
    r.Start = r.Current = TRect{100, 100, 300, 200};
    f.InlineResize = r;
    const TPoint client = f.DocToClient(c.to.x, c.to.y);
    f.TrackInlineResize(client.x, client.y);
    EXPECT_EQ(f.InlineResize.Current, c.expected);
    EXPECT_EQ(f.InlineResize.Drawn, 1);
    f.XorInlineResizeFrame();
  }
  // The status names the size in percent of the picture's own.
  TDocForm::TInlineResize r;
  r.Handle = 5;
  r.TwipsWidth = doc->PixelsToTwipsY(200);
  r.TwipsHeight = doc->PixelsToTwipsY(100);
  r.Start = r.Current = TRect{100, 100, 300, 200};
  f.InlineResize = r;
  const TPoint client = f.DocToClient(500, 150);
  f.TrackInlineResize(client.x, client.y);
  EXPECT_EQ(status, u"Picture size: 200% on width, 100% on height");
  f.XorInlineResizeFrame();
  // A picture without a size reads 0 %.
  f.InlineResize.TwipsWidth = 0;
  f.TrackInlineResize(client.x, client.y);
  EXPECT_EQ(status, u"Picture size: 0% on width, 100% on height");
  f.XorInlineResizeFrame();
}

TEST_F(Scrolling, TableDragsSnapByKindAndAltLeavesThemFree) {
  TDocForm& f = Show(2, 800, 600);
  auto start = [&](uint8_t kind, uint8_t border) {
    TDocForm::TDragLine d;
    d.Kind = kind;
    d.BorderKind = border;
    d.Bounds = TRect{0, 0, 2000, 2000};
    d.Start = d.Last = TPoint{200, 200};
    d.Table = TRect{100, 100, 500, 300};
    d.TableLeftTwips = 0;
    d.TableRightTwips = doc->PixelsToTwipsY(400);
    d.TableHeightTwips = doc->PixelsToTwipsY(200);
    d.BorderTwips = doc->PixelsToTwipsY(100);
    d.ColumnEdges = {doc->PixelsToTwipsY(100) + 700};
    f.DragLine = d;
  };
  auto track = [&](int32_t dx, int32_t dy) {
    const TPoint c = f.DocToClient(200 + dx, 200 + dy);
    f.TrackTableDrag(c.x, c.y);
  };
  // A table move snaps its left edge to the grid.
  start(0, 0);
  track(13, 40);
  const int32_t moved = f.DragLine.ChosenX;
  EXPECT_NE(moved, doc->PixelsToTwipsY(13));
  EXPECT_EQ(f.DragLine.Last.y, 240);  // a move keeps the clamped y
  f.XorDragLine();
  // A vertical border snaps to a column edge within reach.
  start(2, 4);
  track(46, 0);
  EXPECT_EQ(f.DragLine.ChosenX, doc->PixelsToTwipsY(100) + 700);
  f.XorDragLine();
  // A row's bottom border that returns to its start draws at the start.
  start(2, 7);
  track(0, 0);
  EXPECT_EQ(f.DragLine.Last, (TPoint{200, 200}));
  EXPECT_EQ(f.DragLine.Drawn, 0);  // an unchanged point draws nothing
  // Alt: no snapping.
  start(0, 0);
  Application().SetKeyDown(VK_MENU, true);
  track(13, 0);
  Application().SetKeyDown(VK_MENU, false);
  EXPECT_EQ(f.DragLine.ChosenX, doc->PixelsToTwipsY(13));
  f.XorDragLine();
}

TEST_F(Scrolling, TheHandToolStopsAtTheDocumentsEdges) {
  TDocForm& f = Show(6, 800, 600);
  doc->ScrollToY(300);
  f.StartHandScroll(100, 100);
  EXPECT_EQ(sounds, std::vector<int>{10040});
  EXPECT_EQ(Application().CurrentCursor(), 19);
  // Pulled far down: the view stops at the top, the pointer is held where it stopped.
  EXPECT_EQ(f.HandScrollTo(100, 10000), (TPoint{100, 400}));
  EXPECT_EQ(doc->ScrollY, 0);
  // And turns back at once.
  f.HandScrollTo(100, 390);
  EXPECT_EQ(doc->ScrollY, 10);
  f.EndHandScroll();
  // Near the end, pushed far up: the view stops at the last pixel, the pointer where it did.
  const int32_t last = doc->ExtentY - f.ClientHeight();
  doc->ScrollToY(last - 200);
  f.StartHandScroll(100, 500);
  const TPoint held = f.HandScrollTo(100, -100000);
  EXPECT_EQ(doc->ScrollY, last);
  EXPECT_GT(held.y, 0);
  EXPECT_EQ(f.HandScrollTo(100, held.y + 5).y, held.y + 5);
  EXPECT_EQ(doc->ScrollY, last - 5);
  f.EndHandScroll();
  EXPECT_EQ(sounds, (std::vector<int>{10040, 10060, 10040, 10060}));
  EXPECT_FALSE(f.StateFlags & dfHandScrolling);
}

TEST_F(Scrolling, DragStatusTexts) {
  TDocForm& f = Show(2, 800, 600);
  f.ShowDragStatus();
  EXPECT_EQ(status, u"Move to where?   Hold the Ctrl key down to copy.");
  EXPECT_EQ(sounds, std::vector<int>{10000});
  f.StateFlags |= dfDragDropCopy;
  f.ShowDragStatus();
  EXPECT_EQ(status, u"Copy to where?");
  EXPECT_EQ(sounds.size(), 1u);  // the sound once a drag
  f.StateFlags = dfOleDragging;
  f.OleDragIsClip = true;
  f.ShowDragStatus();
  EXPECT_EQ(status, u"Insert to where?");
  EXPECT_EQ(sounds.size(), 1u);  // none for a drag from outside
  f.StateFlags = 0;
}

TEST_F(Scrolling, ScrollTip) {
  {
    TDocForm& one = Show(1, 800, 600);
    one.VertBar->Position = 0;
    one.ShowScrollTip(*one.VertBar);
    EXPECT_EQ(one.ScrollTipWindow, nullptr);
    UnregisterOpenDoc(doc.get());
  }
  TDocForm& f = Show(8, 800, 600);
  TScrollBarEx& bar = *f.VertBar;
  const TRect page3 = doc->GetPageRect(2);
  bar.Position = page3.top + 10 - f.TextRect.Height() / 2;
  f.ShowScrollTip(bar);
  ASSERT_NE(f.ScrollTipWindow, nullptr);
  EXPECT_TRUE(f.ScrollTipWindow->Visible());
  EXPECT_EQ(f.ScrollTipText.substr(0, 6), u"Page 3");
  EXPECT_EQ(f.ScrollTipPage, 2);
  // The tip's right edge at the bar's left edge.
  const TPoint barOrigin = bar.ScreenToClient(TPoint{0, 0});
  EXPECT_EQ(f.ScrollTipWindow->Left() + f.ScrollTipWindow->Width(), -barOrigin.x);
  // Within one page in page view: nothing is redrawn.
  f.ScrollTipText = u"unchanged";
  bar.Position += 30;
  f.ShowScrollTip(bar);
  EXPECT_EQ(f.ScrollTipText, u"unchanged");
  // The width only grows during a drag.
  const int32_t width = f.ScrollTipWidth;
  bar.Position = doc->GetPageRect(6).top;
  f.ShowScrollTip(bar);
  EXPECT_GE(f.ScrollTipWidth, width);
  f.HideScrollTip(bar);
  EXPECT_EQ(f.ScrollTipWindow, nullptr);
  EXPECT_EQ(f.ScrollTipWidth, 0);
  EXPECT_FALSE(f.StateFlags & dfScrollTipShown);
}

TEST_F(Scrolling, ScrollTipShowsTheHeadingPathIndentedAndCut) {
  // Chapter (level 1) on page 1; on page 3 a long section heading (level 2) and a subsection
  // (level 3) below it.
  std::string dump =
      "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
      "style 0 \"Normal\" id=0 base=-1 next=0\n"
      "style 1 \"Heading 1\" id=1 base=0 next=0\n"
      "style 2 \"Heading 2\" id=2 base=0 next=0\n"
      "style 3 \"Heading 3\" id=3 base=0 next=0\n";
  std::string body(60, 'w');
  for (char& c : body) c = (&c - body.data()) % 6 == 5 ? ' ' : 'w';
  int32_t par = 0;
  auto add = [&](int style, const std::string& text) {
    dump += "par " + std::to_string(par++) + " format{Style=" + std::to_string(style) + "} \"" + text + "\"{containerbreak}\n";
  };
  add(1, "Chapter");
  for (int i = 0; i < 90; ++i) add(0, body);
  const std::string longHeading = "Section " + std::string(400, 'x');
  add(2, longHeading);
  add(3, "Subsection");
  for (int i = 0; i < 60; ++i) add(0, body);
  doc = BuildDoc(dump);
  ShowInWindow(*doc, 800, 600);
  driver.Pump();
  TDocForm& f = *DocFormOf(doc.get());
  ASSERT_GE(doc->Pages->Count, 3);
  // The page that shows the subsection (with the section above it on that page or the one before).
  int32_t sectionPage = -1;
  for (int32_t p = 0; p < doc->Pages->Count && sectionPage < 0; ++p) {
    const TRect r = doc->GetPageRect(p);
    int32_t page = -1;
    const WideString text = f.ScrollTipTextAt((r.top + r.bottom) / 2 - f.TextRect.Height() / 2, page);
    if (text.find(u"Subsection") != WideString::npos) sectionPage = page;
  }
  ASSERT_GE(sectionPage, 1);
  const TRect r = doc->GetPageRect(sectionPage);
  int32_t page = -1;
  const WideString text = f.ScrollTipTextAt((r.top + r.bottom) / 2 - f.TextRect.Height() / 2, page);
  std::vector<WideString> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find(u'\r', start);
    lines.push_back(text.substr(start, end - start));
    if (end == WideString::npos) break;
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << std::string(text.begin(), text.end());
  EXPECT_EQ(lines[0], u"Page " + WideString(1, char16_t(u'1' + sectionPage)));
  EXPECT_EQ(lines[1], u"Chapter");
  // Seven spaces a level, and the long heading cut with "..." at two fifths of the screen.
  EXPECT_EQ(lines[2].substr(0, 15), u"       Section ");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 3), u"...");
  EXPECT_LT(lines[2].size(), longHeading.size());
  EXPECT_EQ(lines[3], u"              Subsection");
}

TEST_F(Scrolling, BrowseButtonsRunTheirCommandsAndHint) {
  TDocForm& f = Show(3, 800, 600);
  TScrollBarEx& bar = *f.VertBar;
  ASSERT_TRUE(bar.PartVisible(TScrollBarEx::sbBrowseUp));
  struct Case {
    uint8_t part;
    TCommandId command;
  };
  for (const Case& c : {Case{TScrollBarEx::sbBrowseUp, 4225}, Case{TScrollBarEx::sbBrowseMiddle, 4227},
                        Case{TScrollBarEx::sbBrowseDown, 4226}}) {
    ResetExecutedCommands();
    f.BrowseButtonClick(bar, c.part);
    EXPECT_EQ(LastExecutedCommand(), c.command);
    THintInfo info;
    const TRect r = bar.PartRect(c.part);
    info.CursorPos = TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    EXPECT_EQ(f.BrowseButtonHint(bar, info), 0);
    EXPECT_EQ(info.HintStr, u"Caption " + std::u16string(1, char16_t(u'0' + c.command % 10)));
    EXPECT_EQ(info.ReshowTimeout, 200u);
  }
  THintInfo thumb;
  const TRect r = bar.PartRect(TScrollBarEx::sbThumb);
  thumb.CursorPos = TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  EXPECT_NE(f.BrowseButtonHint(bar, thumb), 0);
}

// A zoom step (Ctrl+wheel, the zoom box) leaves on the window exactly what a full repaint at the
// new zoom and scroll position shows: no pixels of the old zoom, moved or not.
TEST_F(Scrolling, AZoomStepRepaintsTheViewAtItsNewPlace) {
  struct Case {
    const char* name;
    int32_t zoom;
    bool keepPoint;
  };
  const Case cases[] = {{"in around a point", 110, true},
                        {"out around a point", 90, true},
                        {"in without a point", 150, false},
                        {"back to where it was", 100, true}};
  TDocForm& f = Show(6, 640, 480);
  // Built documents carry no view state until asked; the program's windows always have one.
  doc->SetFlag(dsNoView, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc->ScrollToY(700);
    driver.Pump();
    const TPoint keep{doc->ScrollX + 300, doc->ScrollY + 200};
    doc->SetZoomAt(c.zoom, c.keepPoint ? &keep : nullptr);
    driver.Pump();
    ASSERT_EQ(doc->Zoom, c.zoom);
    const std::vector<uint8_t> shown = Pixels(f);
    f.TopLevelWindow()->Invalidate();
    driver.Pump();
    EXPECT_TRUE(shown == Pixels(f));
  }
}

TEST(DocWindowPointers, NumbersMapToTheWindowLayersCursors) {
  struct Case {
    int32_t pointer;
    int cursor;
  };
  const Case cases[] = {{0, crDefault},  {1, crArrow},       {2, crSizeNESW}, {3, crSizeNS}, {4, crSizeNWSE},
                        {5, crSizeWE},   {8, crHandPoint},   {9, crIBeam},    {10, 10},      {39, 39},
                        {63, 63},        {-5, crDefault},    {-1, crDefault}};
  for (const Case& c : cases) EXPECT_EQ(CursorFromNumber(c.pointer), c.cursor) << c.pointer;
}

// Every pointer of the mouse input from 10 up is a picture of ours: small enough for any X
// server, seen on light and dark text, its hot spot on (or right beside) its ink, and no two
// alike (a copied file would show the wrong pointer without any other sign).
TEST(DocWindowPointers, EveryOwnPointerIsAPictureWithItsHotSpotOnIt) {
  std::vector<std::pair<int, TCursorPicture>> seen;
  for (int number = 10; number <= 63; ++number) {
    if (number == 40 || number == 41) continue;  // the toolbars' remove pointer; 41 has no role
    SCOPED_TRACE(number);
    TCursorPicture pic;
    ASSERT_TRUE(OwnCursorPicture(number, pic));
    EXPECT_LE(pic.Width, 32);
    EXPECT_LE(pic.Height, 32);
    ASSERT_TRUE(pic.HotX >= 0 && pic.HotX < pic.Width && pic.HotY >= 0 && pic.HotY < pic.Height);
    bool black = false, white = false, inkNearHotSpot = false;
    for (int32_t y = 0; y < pic.Height; ++y)
      for (int32_t x = 0; x < pic.Width; ++x) {
        const uint32_t v = pic.Pixels[size_t(y * pic.Width + x)];
        black |= v == 0xFF000000u;
        white |= v == 0xFFFFFFFFu;
        if ((v >> 24) && std::abs(x - pic.HotX) <= 1 && std::abs(y - pic.HotY) <= 1) inkNearHotSpot = true;
      }
    EXPECT_TRUE(black && white);
    EXPECT_TRUE(inkNearHotSpot);
    for (const auto& [other, p] : seen)
      EXPECT_FALSE(p.Pixels == pic.Pixels && p.Width == pic.Width) << "the same picture as " << other;
    seen.emplace_back(number, std::move(pic));
  }
}

// The middle button's pan origin is pointer picture 39, its pixels on the window's own pixels.
TEST_F(Scrolling, ThePanOriginIsPointerPicture39) {
  TDocForm& f = Show(3, 800, 600);
  driver.Pump();
  TCursorPicture pic;
  ASSERT_TRUE(OwnCursorPicture(39, pic));
  f.PanOrigin = TPoint{400, 300};
  f.ShowPanOrigin();
  TBitmap* b = f.TopLevelWindow()->Buffer();
  const TPoint at = f.ClientToTopLevel(TPoint{400 - 15, 300 - 15});
  int opaque = 0;
  for (int32_t y = 0; y < pic.Height; ++y)
    for (int32_t x = 0; x < pic.Width; ++x) {
      const uint32_t v = pic.Pixels[size_t(y * pic.Width + x)];
      if (!(v >> 24)) continue;
      ++opaque;
      ASSERT_EQ(b->GetPixel(at.x + x, at.y + y), RGBColor(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v))) << x << "," << y;
    }
  EXPECT_GT(opaque, 200);
  f.HidePanOrigin();
}

}  // namespace

