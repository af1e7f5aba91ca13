// Twip and pixel conversion at zoom, fitted zoom limits, scrolling by pixels or repainting,
// print preview and temporary views, the caret shape.
#include <gtest/gtest.h>

#include "document/StandIns.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "tests/views/ViewsFixture.h"

TEST(ViewState, TwipsAndPixelsRounding) {
  auto doc = MakeDoc({u"x"});
  struct Case {
    int32_t zoom, twips, y;
  } cases[] = {
      {100, 1440, 96}, {100, 7, 0}, {100, 8, 1}, {100, -8, 0}, {200, 1440, 192}, {50, 15, 1}, {10, 1440, 10},
  };
  for (const Case& c : cases) {
    doc->SetZoom(c.zoom);
    EXPECT_EQ(doc->TwipsToPixelsY(c.twips), c.y) << c.zoom << " " << c.twips;
    EXPECT_EQ(doc->TwipsToPixelsX(c.twips), c.y) << c.zoom << " " << c.twips;
  }
  doc->SetZoom(100);
  EXPECT_EQ(doc->ZoomedTwipsToPixelsY(1440, 150), 144);
  EXPECT_EQ(doc->ZoomedTwipsToPixelsY(7, 100), 0);
  EXPECT_EQ(doc->ZoomedTwipsToPixelsY(8, 100), 1);
  EXPECT_EQ(doc->PixelsToTwipsY(96), 1440);
  EXPECT_EQ(doc->PixelsToTwipsY(1), 15);
  EXPECT_EQ(doc->FontSizeToHeight(2), -3);  // one point is still three pixels high
  EXPECT_EQ(doc->FontSizeToHeight(24), -16);
  EXPECT_EQ(doc->FontSizeToHeight(21), -14);  // 13.5 rounds up
  TRect px;
  doc->TwipsRectToPixels(TRect{0, 8, 1440, 2880}, px);
  EXPECT_EQ(px, (TRect{0, 1, 96, 192}));
  doc->SetZoom(150);
  EXPECT_EQ(doc->ApplyZoom(10), 15);
  EXPECT_EQ(doc->ApplyZoom(3), 5);  // 4.5 rounds up
  EXPECT_EQ(doc->ApplyZoom2(100), 150);
  EXPECT_EQ(doc->PixelsPerInchY, 144);
  doc->SetZoom(1000);
  EXPECT_EQ(doc->Zoom, 500);
  doc->SetZoom(1);
  EXPECT_EQ(doc->Zoom, 10);
}

TEST(ViewState, FittedZoomStaysInRange) {
  auto doc = MakeDoc({u"x"}, true);
  struct Case {
    uint8_t fit;
    int32_t width, height, zoom;
  } cases[] = {
      {1, 840, 2000, 100},                         // page width: (840 - 24) / 816
      {2, 664, 2000, 100},                         // text width: (664 - 40) / 624
      {3, 2000, 1080, 100},                        // whole page: limited by the height (1080 - 24) / 1056
      {4, 1707, 5000, 100},                        // two pages: (1707 - 75) / 1632
      {1, 10, 10, 10},                             // a window narrower than the gap
      {1, 100000, 100000, 500}, {0, 10, 10, 100},  // a fixed zoom stays
  };
  for (const Case& c : cases) {
    doc->Form->SetClientSize(c.width, c.height);
    doc->FitMode = c.fit;
    doc->SetZoom(100);
    EXPECT_EQ(doc->Zoom, c.zoom) << int(c.fit) << " " << c.width;
    EXPECT_EQ(doc->Zoom2, doc->Zoom);
  }
  auto without = MakeDoc({u"x"});
  without->FitMode = 1;
  EXPECT_EQ(without->ComputeFitZoom(), 100);
}

TEST(ViewState, ScrollingClampsAndStoresThePosition) {
  auto doc = MakeDoc({u"x"}, true);
  doc->Form->SetClientSize(800, 500);
  doc->ExtentX = 800;
  doc->ExtentY = 5000;
  doc->ScrollToY(10);
  EXPECT_EQ(doc->ScrollY, 10);
  doc->ScrollToXY(50, 10000);  // clamped: no room to the side, the last window height below
  EXPECT_EQ(doc->ScrollX, 0);
  EXPECT_EQ(doc->ScrollY, 4500);
  doc->ScrollToY(-5);
  EXPECT_EQ(doc->ScrollY, 0);
  {
    TFlagScope store(*doc, dsScrollWithoutPaint);
    doc->ScrollToY(100);
  }
  EXPECT_EQ(doc->ScrollY, 100);
  doc->SavedScroll[0] = 0;
  doc->SavedScroll[1] = 300;
  doc->RestoreSavedScroll(true);
  EXPECT_EQ(doc->ScrollY, 300);
  EXPECT_EQ(doc->SavedScroll[1], -1);
  doc->SavedScroll[1] = 50;
  doc->CancelTransientInput();
  EXPECT_EQ(doc->ScrollY, 300);
  EXPECT_EQ(doc->SavedScroll[1], -1);
}

TEST(ViewState, ScrollingMovesPixelsOrRepaints) {
  auto doc = MakeDoc({u"x"}, true);
  CreateSharedDrawingObjects();
  doc->Form->Parent()->Show();
  doc->Form->SetClientSize(800, 500);
  doc->Form->Buffer();  // painted once: the window holds pixels to move
  doc->ExtentY = std::max(doc->ExtentY, 5000);
  const TRect area = doc->Form->TextRect;
  doc->PaintSuppressed = 1;  // the strip stays invalid for the test to see
  doc->ScrollToY(10);
  EXPECT_EQ(doc->ScrollY, 10);
  // The strip the pixels uncovered at the bottom of the text area.
  EXPECT_EQ(doc->Form->InvalidRegion().Bounds(), (TRect{area.left, area.bottom - 10, area.right, area.bottom}));
  doc->PaintSuppressed = 0;
  doc->Form->Update();
  const int32_t paints = doc->PaintCount;
  doc->ScrollToY(460);  // 450 pixels: more than 17/20 of the window height
  EXPECT_EQ(doc->PaintCount, paints + 1);
  EXPECT_TRUE(doc->Form->InvalidRegion().IsEmpty());
  doc->Form->Parent()->Hide();
}

TEST(ViewState, PreviewAndTemporaryViewsRestore) {
  auto doc = MakeDoc({u"x"}, true);
  ConfigMan()->PreviewZoom = 40;
  ConfigMan()->PreviewZoomKind = 0;
  doc->Form->SetClientSize(900, 700);
  doc->SetViewKind(1);
  doc->SetZoom(130);
  doc->ExtentX = 2000;  // as if the pages reached that far (a zoom arranges them)
  doc->ExtentY = 9000;
  doc->ScrollToXY(120, 777);
  doc->SetPreviewMode(true);
  EXPECT_EQ(doc->Zoom, 40);
  EXPECT_EQ(doc->ViewKind, 0);
  doc->SetZoom(60);                         // zooming in preview changes the preview's own setting
  EXPECT_EQ(ConfigMan()->PreviewZoom, 40);  // not the active document
  doc->SetPreviewMode(false);
  EXPECT_EQ(doc->Zoom, 130);
  EXPECT_EQ(doc->FitMode, 0);
  EXPECT_EQ(doc->ViewKind, 1);
  EXPECT_EQ(doc->ScrollX, 120);
  EXPECT_EQ(doc->ScrollY, 777);

  doc->BeginTemporaryView(0, false);
  EXPECT_EQ(doc->ViewKind, 0);
  doc->ScrollToY(5);
  doc->EndTemporaryView(true);
  EXPECT_EQ(doc->ViewKind, 1);
  EXPECT_EQ(doc->ScrollY, 777);
}

TEST(ViewState, CaretShape) {
  auto doc = MakeDoc({u"x"});
  TCaretSettings s;
  TCaretMetrics m;
  BuildCaretShape(doc.get(), s, TCaretLineInfo{20, false}, 0, false, m);
  EXPECT_EQ(m.Width, kDefaultCaretWidth);
  EXPECT_EQ(m.Height, 20);
  BuildCaretShape(doc.get(), s, TCaretLineInfo{20, false}, 4, false, m);
  EXPECT_EQ(m.Height, 25);  // enlarged to 125 %
  BuildCaretShape(doc.get(), s, TCaretLineInfo{0, false}, 0, false, m);
  EXPECT_EQ(m.Height, 1);
  s.Width = 3;
  s.OvertypeWidth = 8;
  BuildCaretShape(doc.get(), s, TCaretLineInfo{20, false}, 2, false, m);
  EXPECT_EQ(m.Width, 8);
  s.Slanted = true;
  BuildCaretShape(doc.get(), s, TCaretLineInfo{20, true}, 0, false, m);
  EXPECT_EQ(m.Width, 3 + 5);  // a quarter of the height more
  s.Slanted = false;
  s.Indicator = true;
  BuildCaretShape(doc.get(), s, TCaretLineInfo{20, false}, 0, false, m);
  EXPECT_EQ(m.MarkerSize, 0);  // the indicator is off
  BuildCaretShape(doc.get(), s, TCaretLineInfo{20, false}, 0, true, m);
  EXPECT_EQ(m.MarkerSize, 23);  // 9 x 2 + 5, odd like the caret
  EXPECT_EQ(m.Height, 20 + 2 * 23);
  EXPECT_EQ(m.XOffset, 10);
}

TEST(ViewState, ComparedDocumentsScrollTogether) {
  auto a = MakeDoc({u"x"}, true);
  auto b = MakeDoc({u"y"}, true);
  for (TDoc* d : {a.get(), b.get()}) {
    d->ExtentY = 9000;
    d->Form->SetClientSize(d->Form->ClientWidth(), 500);
  }
  TSideBySideState& pair = SideBySide();
  pair = TSideBySideState{true, {a.get(), b.get()}, {0, 40}};
  a->ScrollToY(300);
  EXPECT_EQ(b->ScrollY, 340);
  b->ScrollToY(100);
  EXPECT_EQ(a->ScrollY, 100);
  pair.Synchronized = false;
  a->ScrollToY(700);
  EXPECT_EQ(b->ScrollY, 100);
  pair = TSideBySideState{};

  int32_t old = DynamicOptions.ViewMode;
  a->SetViewKind(2);
  EXPECT_EQ(DynamicOptions.ViewMode, 2);
  DynamicOptions.ViewMode = old;
}
