// The document's rendering state: the one fill rule, selection layers and paint regions.
#include <gtest/gtest.h>

#include "document/Fragment.h"
#include "document/PanelLinks.h"
#include "document/PdfTarget.h"
#include "foundation/MenuResources.h"
#include "platform/gfx/Direct2D.h"
#include "platform/gfx/Bitmap.h"
#include "foundation/FormBase.h"
#include "tests/views/ViewsFixture.h"

namespace {

// The shared drawing objects for one test, the service bitmap sized for a small window.
class RenderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    created_ = !SharedDrawingObjectsCreated();
    if (created_) CreateSharedDrawingObjects();
    service = SharedServiceBitmap();
    service->FitWindow(60, 40);
    service->ResetClip();
    service->SetOrigin(0, 0);
    service->FillArea(0, 0, service->Width, service->Height, 0xFFFFFF);
  }
  void TearDown() override {
    if (created_) FreeSharedDrawingObjects();
  }
  uint64_t ServiceHash() {
    uint64_t h = 1469598103934665603ull;
    const uint8_t* p = service->Bits();
    for (size_t i = 0, n = size_t(service->Width) * service->Height * 4; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
  }
  TServiceBitmap* service = nullptr;

 private:
  bool created_ = false;
};

}  // namespace

TEST_F(RenderingTest, FillsGoToTheTargetTheCallNames) {
  auto doc = MakeDoc({u"x"});
  TBitmap picture(20, 20, pf32bit);
  const uint64_t before = ServiceHash();

  // A gallery or preview canvas on a document that is not printing: the fill lands there only.
  doc->FillRectDevice(picture.Canvas(), {2, 2, 8, 8}, 0x0000FF);
  EXPECT_EQ(picture.GetPixel(4, 4), 0x0000FFu);
  EXPECT_EQ(ServiceHash(), before);

  // The service bitmap's own canvas: straight into its rows, moved by the origin and cut to the
  // clip rectangle.
  service->SetOrigin(3, 1);
  service->SetClipRect({0, 0, 10, 60});
  doc->FillRectDevice(service->Canvas(), {2, 2, 20, 5}, 0x00FF00);
  EXPECT_EQ(service->GetPixel(5, 3), 0x00FF00u);
  EXPECT_EQ(service->GetPixel(9, 5), 0x00FF00u);
  EXPECT_EQ(service->GetPixel(10, 5), 0xFFFFFFu);
  EXPECT_EQ(service->GetPixel(4, 3), 0xFFFFFFu);

  // Printing on the service bitmap's canvas: an ordinary fill through the canvas (its clip and
  // origin hold all the same).
  doc->Printing = 1;
  doc->FillRectDevice(service->Canvas(), {0, 10, 4, 12}, 0xFF0000);
  EXPECT_EQ(service->GetPixel(3, 11), 0xFF0000u);
  doc->Printing = 0;

  // A PDF being written takes every fill, whatever the canvas.
  TRecordingPdfTarget pdf;
  doc->PdfTarget = &pdf;
  const uint64_t withFills = ServiceHash();
  TBitmap untouched(4, 4, pf32bit);
  doc->FillRectDevice(service->Canvas(), {0, 0, 30, 30}, 0x123456);
  doc->FillRectDevice(untouched.Canvas(), {0, 0, 4, 4}, 0x654321);
  doc->PdfTarget = nullptr;
  EXPECT_EQ(ServiceHash(), withFills);
  EXPECT_EQ(untouched.GetPixel(1, 1), 0xFFFFFFu);
  auto fills = pdf.Of(pcFill);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0]->Rect, (TRect{0, 0, 30, 30}));
  EXPECT_EQ(fills[0]->Color, 0x123456u);
  EXPECT_EQ(fills[1]->Color, 0x654321u);
}

TEST_F(RenderingTest, SelectionLayersAndRegions) {
  auto doc = MakeDoc({u"x"});
  // Without highlights only the selection itself is painted.
  const bool entered[] = {true, false, false, false};
  for (int layer = 0; layer < 4; ++layer) {
    EXPECT_EQ(doc->EnterSelectionLayer(layer), entered[layer]) << layer;
    if (entered[layer]) {
      EXPECT_EQ(doc->SelectionLayer, layer);
      doc->LeaveSelectionLayer();
    }
    EXPECT_EQ(doc->SelectionLayer, -1);
  }
  // The find panel's results are layer 3 while the panel shows them.
  doc->FindHighlights = AcquireFragmentWithRange(TextRange(0, 0, 0, 1));
  EXPECT_FALSE(doc->EnterSelectionLayer(3)) << "the panel does not show them";
  PanelLinks().FindResultsShown = [](const TDoc&) { return true; };
  TCompoundFragment* selection = doc->Selection;
  ASSERT_TRUE(doc->EnterSelectionLayer(3));
  EXPECT_EQ(doc->Selection, doc->FindHighlights);
  doc->LeaveSelectionLayer();
  EXPECT_EQ(doc->Selection, selection);
  PanelLinks().FindResultsShown = nullptr;

  // Rectangles in drawing coordinates become bitmap pixels cut to the clip rectangle.
  service->SetOrigin(2, 0);
  service->SetClipRect({0, 0, 30, 20});
  ASSERT_TRUE(doc->EnterSelectionLayer(0));
  doc->AddSelectionRect({0, 0, 10, 5});
  doc->AddSelectionRect(20, 15, 40, 30);
  doc->AddSelectionBox(40, 0, 5, 5);  // outside the clip: nothing
  doc->LeaveSelectionLayer();
  TRegion want(TRect{2, 0, 12, 5});
  want.AddRect({22, 15, 30, 20});
  EXPECT_EQ(doc->SelectionRegion[0], want);
  EXPECT_TRUE(doc->SelectionRegion[1].IsEmpty());

  // Dirty rectangles are collected only in a partial paint.
  doc->AddDirtyRect({0, 0, 5, 5});
  EXPECT_FALSE(doc->DirtyRegion);
  doc->DirtyRegion = std::make_unique<TRegion>();
  doc->AddDirtyRect({0, 0, 5, 5});
  doc->AddDirtyRect({50, 50, 60, 60});
  EXPECT_EQ(*doc->DirtyRegion, TRegion(TRect{2, 0, 7, 5}));
}

TEST(Direct2D, NothingIsBoundAndColoursConvert) {
  InitDirect2D();
  EXPECT_EQ(D2DReady, 0);
  TD2DColor c;
  ColorToD2D(0x00FF8000, c);  // red 0, green 0x80, blue 0xFF
  EXPECT_FLOAT_EQ(c.R, 0.0f);
  EXPECT_FLOAT_EQ(c.G, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.B, 1.0f);
  EXPECT_FLOAT_EQ(c.A, 1.0f);
  DoneDirect2D();
  EXPECT_EQ(D2DReady, 0);
}
