// The rulers: their scale, what they capture and show, and their picture on the headless host.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "tests/support/DocBuilder.h"

namespace {

class Rulers : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSharedDrawingObjects();
    InstallDocWindow();
    ViewSwitches()[0] = ViewSwitches()[1] = 1;
    savedUnit_ = GeneralOptions.Measurements;
    GeneralOptions.Measurements = 0;
  }
  void TearDown() override {
    if (doc) {
      UnregisterOpenDoc(doc.get());
      doc.reset();
    }
    ResetViewSwitches();
    GeneralOptions.Measurements = savedUnit_;
    ViewOptions.Flags &= ~8u;
    SetDocFormFactory(nullptr);
  }
  TDocForm& Show(std::string_view dump, int32_t width = 900, int32_t height = 600,
                 const std::function<void(TDoc&)>& tweak = nullptr) {
    doc = BuildDoc(dump);
    if (tweak) tweak(*doc);
    doc->Form = CreateDocForm(doc.get());
    TWindow* frame = doc->Form->Parent();
    frame->SetBounds(0, 0, width, height);
    doc->Form->SetBounds(0, 0, width, height);
    doc->Form->ArrangeControls(doc->Form->ClientRect());
    doc->SetZoom(100);
    doc->FormatAllPages();
    doc->ArrangePages();
    frame->Show();
    RegisterOpenDoc(doc.get());
    doc->SelectionChanged();
    driver.Pump();
    TDocForm& f = *DocFormOf(doc.get());
    f.UpdateRulers();
    driver.Pump();
    return f;
  }
  void Caret(int32_t par, int32_t offset) {
    doc->Selection->Reset();
    TLinePos p{TTextPos{par, offset}, 0, 0};
    doc->MakeVisible(p, 0);
    doc->MoveCaretTo(p, 0);
    doc->Anchor = doc->Caret;
    doc->SelectionChanged();
    DocFormOf(doc.get())->UpdateRulers();
  }
  static TColor Entry(int e) { return static_cast<TColor>(GetPaletteColor(e)); }
  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
  int32_t savedUnit_ = 0;
};

constexpr const char* kTwoPars =
    "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
    "par 0 format{FirstIndent=360 LeftIndent=720} \"first paragraph\"\n"
    "par 1 format{FirstIndent=0 LeftIndent=720} \"second paragraph\"\n";

TEST(RulerScale, LabelStepsAndSubdivisionsFollowUnitAndZoom) {
  struct Case {
    const char* what;
    int32_t unit, zoom, step, subdivisions;
  };
  const Case cases[] = {
      {"cm at 100 %", 0, 100, 100, 4},
      {"cm zoomed out", 0, 40, 200, 2},
      {"cm zoomed out further", 0, 20, 400, 1},
      {"inches", 1, 100, 100, 8},
      {"points", 2, 100, 3600, 6},
      {"points: six falls to two, not three", 2, 50, 3600, 2},
      {"picas", 3, 100, 600, 6},
      {"mm", 4, 100, 2000, 10},
      {"mm zoomed out", 4, 50, 2000, 5},
  };
  for (const Case& c : cases) {
    const TRulerScale s = ChooseRulerScale(c.unit, c.zoom, 96);
    EXPECT_EQ(s.LabelStep, c.step) << c.what;
    EXPECT_EQ(s.Subdivisions, c.subdivisions) << c.what;
  }
}

TEST_F(Rulers, TheyTakeTheirPlaceAndPaintTheCaretParagraph) {
  TDocForm& f = Show(kTwoPars);
  TRuler& h = *f.Rulers[0];
  TRuler& v = *f.Rulers[1];
  ASSERT_TRUE(h.Visible());
  ASSERT_TRUE(v.Visible());
  const int32_t t = RulerMetrics().Thickness();
  EXPECT_EQ(f.TextRect.top, t);
  EXPECT_EQ(f.TextRect.left, t);
  EXPECT_EQ(v.Top(), t);
  ASSERT_NE(h.State.Zoom, 0);
  EXPECT_EQ(h.State.SelFirst, 360);
  EXPECT_EQ(h.State.SelLeft, 720);
  // The text strip starts at the left margin of the page.
  const int32_t pageLeft = doc->GetPageRect(0).left - doc->ScrollX + f.TextRect.left;
  EXPECT_EQ(h.Layout.TextStart, pageLeft + 96);
  EXPECT_EQ(h.Scale.LabelStep, 100);
  // A caret move inside the paragraph repaints nothing; one into a paragraph of other indents does.
  const int32_t paints = h.PaintCount;
  Caret(0, 3);
  EXPECT_EQ(h.PaintCount, paints);
  Caret(1, 2);
  EXPECT_EQ(h.PaintCount, paints + 1);
  EXPECT_EQ(h.State.SelFirst, 0);
}

TEST_F(Rulers, ThePictureShowsStripsLabelsAndMarkers) {
  TDocForm& f = Show(kTwoPars);
  TRuler& h = *f.Rulers[0];
  f.TopLevelWindow()->SavePng(std::string(ZEX_BINARY_DIR) + "/ruler-display.png");
  TBitmap* pic = h.Picture();
  ASSERT_NE(pic, nullptr);
  TCanvas& c = pic->Canvas();
  const int32_t mid = RulerMetrics().StripOffset + RulerMetrics().StripThickness / 2;
  // The margin strip, the gap of background before the text strip, the text strip.
  EXPECT_EQ(c.GetPixel(h.Layout.TextStart - 20, mid), Entry(8));
  EXPECT_EQ(c.GetPixel(h.Layout.TextStart - 2, mid), Entry(7));
  // Ink of the label "1" one centimetre right of the text start, none half-way to it.
  auto inkAt = [&](int32_t at) {
    int32_t ink = 0;
    for (int32_t x = at - 2; x <= at + 2; ++x)
      for (int32_t y = mid - 3; y <= mid + 3; ++y) ink += c.GetPixel(x, y) != Entry(9);
    return ink;
  };
  EXPECT_GT(inkAt(h.Layout.Origin + h.Px(567)), 4);
  EXPECT_EQ(inkAt(h.Layout.Origin + h.Px(567) * 3 / 8), 0);
  // The first-line marker's outline at left + first line (1080 twips).
  const TRect first = IndentMarkerRect(0, h.Layout.IndentOrigin + h.Px(1080));
  EXPECT_EQ(c.GetPixel(first.left, first.top), Entry(10));
}

TEST_F(Rulers, DifferingIndentsShowGhostsAtTheFirstParagraph) {
  TDocForm& f = Show(kTwoPars);
  doc->SelectRange(0, 2, 1, 3, 0);
  doc->SelectionChanged();
  f.UpdateRulers();
  TRuler& h = *f.Rulers[0];
  EXPECT_EQ(h.State.SelFirst, kUndefined16);
  EXPECT_EQ(h.State.ParFirst, 360);
  const TRect first = IndentMarkerRect(0, h.Layout.IndentOrigin + h.Px(1080));
  EXPECT_EQ(h.Picture()->Canvas().GetPixel(first.left, first.top), Entry(12));
}

TEST_F(Rulers, MirroredMarginsSwapOnTheSecondPage) {
  std::string dump = "section 0 page=12240x15840 margins=2000,1440,1000,1440 columns=1\n";
  for (int i = 0; i < 90; ++i) dump += "par " + std::to_string(i) + " \"line " + std::to_string(i) + "\"\n";
  TDocForm& f = Show(dump, 900, 600, [](TDoc& d) { d.Sections->Get<TSection>(0)->Page.MirrorMargins = 1; });
  TRuler& h = *f.Rulers[0];
  EXPECT_EQ(h.State.PageParams.MarginLeft, 2000);
  Caret(doc->ParCount() - 1, 0);
  ASSERT_EQ(doc->CurrentPage(), 1);
  EXPECT_EQ(doc->Sections->Get<TSection>(0)->Page.MarginLeft, 2000);
  EXPECT_EQ(doc->Sections->Get<TSection>(0)->Page.MarginRight, 1000);
  EXPECT_EQ(h.State.PageParams.MarginLeft, 1000);
  EXPECT_EQ(h.State.PageParams.MarginRight, 2000);
}

TEST_F(Rulers, TheSecondColumnCountsFromItsLeftEdge) {
  std::string dump = "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=2\n";
  for (int i = 0; i < 120; ++i) dump += "par " + std::to_string(i) + " \"line " + std::to_string(i) + "\"\n";
  TDocForm& f = Show(dump);
  TRuler& h = *f.Rulers[0];
  EXPECT_EQ(h.State.Column, 0);
  EXPECT_EQ(h.Layout.Origin, h.Layout.TextStart);
  // Far enough down the first page the caret is in the second column.
  int32_t par = 0;
  for (; par < doc->ParCount(); ++par) {
    Caret(par, 0);
    if (h.State.Column == 1) break;
  }
  ASSERT_EQ(h.State.Column, 1);
  TColumnGeometry g;
  GetColumnGeometry(h.State.Columns, h.State.PageParams, 1, g);
  EXPECT_GT(g.Left, 0);
  EXPECT_EQ(h.Layout.Origin, h.Layout.TextStart + h.Px(g.Left));
}

TEST_F(Rulers, TheVerticalRulerWithHiddenWhiteSpaceShowsNoMargins) {
  TDocForm& f = Show(kTwoPars);
  TRuler& v = *f.Rulers[1];
  EXPECT_TRUE(v.Layout.MarginsShown);
  EXPECT_EQ(v.Layout.TextStart - v.Layout.PageStart, v.Px(1440));
  ViewOptions.Flags |= 8;
  f.UpdateRulers();
  EXPECT_FALSE(v.Layout.MarginsShown);
  EXPECT_EQ(v.LeftMarginStrip.Width(), 0);
}

}  // namespace
