// The rulers: their scale, what they capture and show, and their picture on the headless host.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ScrollBarEx.h"
#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/SharedObjects.h"
#include "document/Tables.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MenuResources.h"
#include "foundation/Sounds.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"

namespace {

// A tab stop unpacked from the tab table's packed entry, so that a test can compare the position
// in twips directly.
struct TTabStopInfo {
  int32_t Pos = 0, Align = 0, Leader = 0;
};

// Fixture for a document in a headless window. A test calls Show() to build and lay out a dump,
// Caret() to choose the paragraph the rulers describe, and Press/MoveTo/Release or Drag() to send
// mouse messages straight to a ruler. Effects are then read from the document, from the ruler's
// State and Layout, and from the recorded sounds and messages.
class Rulers : public ::testing::Test {
 protected:
  // Sets the process-wide state the rulers read before a window exists. The sound and dialog hooks
  // capture this fixture, so TearDown has to clear them before the fixture goes away.
  void SetUp() override {
    CreateSharedDrawingObjects();
    InstallDocWindow();
    ViewSwitches()[0] = ViewSwitches()[1] = 1;
    savedUnit_ = GeneralOptions.Measurements;
    // Unit 0 is centimetres. The hint texts, the label steps and the snapping grid depend on the
    // unit, so the expected values below hold with this setting.
    GeneralOptions.Measurements = 0;
    SoundProbe().Played = [this](int event) { sounds.push_back(event); };
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      // Answering at once keeps a message box from waiting for a user; the text stays in messages
      // for the test to check.
      return int(mrOk);
    });
    ResetExecutedCommands();
    // The kind of new tab stops is static and outlives a ruler. The double-click test leaves it at
    // 1, so it has to start from 0 here.
    TRuler::TabSwitchKind() = 0;
  }
  // Undoes the globals that SetUp and the tests change. It does not cover CustomizingToolbars,
  // FullScreenMode or FS_GUI: a test that changes those must restore them itself.
  void TearDown() override {
    if (doc) {
      // Leaves the list of open documents while the object still exists; the registration was made
      // with a raw pointer that reset() would leave dangling.
      UnregisterOpenDoc(doc.get());
      doc.reset();
    }
    ResetViewSwitches();
    GeneralOptions.Measurements = savedUnit_;
    // Bit 8 hides the white space between pages and is set by the vertical ruler's margin test.
    // Left on, it would remove the margins from the vertical ruler in later tests.
    ViewOptions.Flags &= ~8u;
    SetDocFormFactory(nullptr);
    SoundProbe().Played = nullptr;
    SetMessageDlgHook(nullptr);
    Application().SetKeyDown(VK_MENU, false);
    // A test that stops in the middle of a drag could leave the mouse captured, and the next
    // test's input would then start from that state.
    if (Application().Capture()) Application().ReleaseCapture();
  }
  static void Press(TRuler& r, TPoint p) { r.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(p.x, p.y)); }
  static void MoveTo(TRuler& r, TPoint p) { r.Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(p.x, p.y)); }
  static void Release(TRuler& r, TPoint p) { r.Perform(WM_LBUTTONUP, 0, MakeLParam(p.x, p.y)); }
  // A press, moves in steps to the end point and a release.
  static void Drag(TRuler& r, TPoint from, TPoint to) {
    Press(r, from);
    // Multiplying before dividing makes the fourth move land exactly on the end point. A drag of
    // 38 pixels, for example, visits offsets 9, 19, 28 and 38.
    for (int i = 1; i <= 4; ++i) MoveTo(r, TPoint{from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4});
    Release(r, to);
  }
  // Counts the undo steps. A document without a history counts as 0, so a test can compare before
  // and after without checking for null.
  int32_t Steps() const { return doc->History ? doc->History->Count : 0; }
  int32_t Indent(int32_t par, int attr) { return doc->Par(par)->Format.Get(attr); }
  // Follows the paragraph's tab table number to the shared table and unpacks its entries in order.
  // A paragraph whose number leads to no table gives an empty list.
  std::vector<TTabStopInfo> Stops(int32_t par) {
    std::vector<TTabStopInfo> out;
    TTabTable* t = TabManager()->Table(doc->Par(par)->Format.Get(TParFormat::TabTable));
    for (int32_t i = 0; t && i < t->Count; ++i) {
      TTabStopInfo s;
      UnpackTabStop(t->Stop(i), s.Pos, s.Align, s.Leader);
      out.push_back(s);
    }
    return out;
  }
  // Refers to the live parameters of the first section, so a read after a drag sees what was
  // applied. The ruler's State.PageParams can differ from it, as on a mirrored page.
  TPageParams& Page() { return doc->Sections->Get<TSection>(0)->Page; }
  std::vector<int> sounds;
  std::vector<std::string> messages;
  // Builds, lays out and shows a document, then brings the rulers up to date. The reference it
  // returns holds until doc is reset or replaced, so a test that calls it in a loop unregisters
  // and resets doc first.
  TDocForm& Show(std::string_view dump, int32_t width = 900, int32_t height = 600,
                 const std::function<void(TDoc&)>& tweak = nullptr) {
    doc = BuildDoc(dump);
    // Runs before the form exists and before the first layout, so settings the dump does not
    // carry, such as mirrored margins or unequal columns, are in place when pages are made.
    if (tweak) tweak(*doc);
    doc->Form = CreateDocForm(doc.get());
    TWindow* frame = doc->Form->Parent();
    frame->SetBounds(0, 0, width, height);
    doc->Form->SetBounds(0, 0, width, height);
    doc->Form->ArrangeControls(doc->Form->ClientRect());
    // At 100 % a pixel is 15 twips (1440 twips are 96 pixels), which is the basis of the pixel
    // arithmetic in these tests.
    doc->SetZoom(100);
    doc->FormatAllPages();
    doc->ArrangePages();
    frame->Show();
    RegisterOpenDoc(doc.get());
    doc->SelectionChanged();
    driver.Pump();
    TDocForm& f = *DocFormOf(doc.get());
    f.UpdateRulers();
    // The second pump carries out the painting that UpdateRulers asked for, so a test's paint
    // counts and pixel checks start from a settled window.
    driver.Pump();
    return f;
  }
  // Puts the caret in a paragraph and refreshes the rulers at once, without waiting for the
  // message loop. State and Layout are current when it returns; points computed from an earlier
  // layout may no longer fit.
  void Caret(int32_t par, int32_t offset) {
    doc->Selection->Reset();
    TLinePos p{TTextPos{par, offset}, 0, 0};
    doc->MakeVisible(p, 0);
    doc->MoveCaretTo(p, 0);
    // Makes anchor and caret equal so that nothing stays selected. A leftover range over both
    // paragraphs would make the captured indents undefined.
    doc->Anchor = doc->Caret;
    doc->SelectionChanged();
    DocFormOf(doc.get())->UpdateRulers();
  }
  static TColor Entry(int e) { return static_cast<TColor>(GetPaletteColor(e)); }
  // Declared before doc, so it is destroyed after it: the document and its window still have their
  // host while they are torn down.
  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
  int32_t savedUnit_ = 0;
};

// The paragraphs share the left indent and differ in the first line (360 and 0), so moving between
// them changes what the ruler shows. The first-line marker of paragraph 0 lies at 720 + 360 = 1080
// twips. The text width is 12240 - 2 * 1440 = 9360.
constexpr const char* kTwoPars =
    "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
    "par 0 format{FirstIndent=360 LeftIndent=720} \"first paragraph\"\n"
    "par 1 format{FirstIndent=0 LeftIndent=720} \"second paragraph\"\n";

// The step is in hundredths of the unit for centimetres: 100 is a label per centimetre. At 40 % a
// centimetre is only about 15 pixels, so the step doubles to 200; at 20 % it is under 8 pixels and
// the step becomes 400. Subdivisions shrink as well, from 4 to 2 to 1.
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
  // Exactly one more paint: the refresh must notice the changed first-line indent, yet not repaint
  // more than once for one caret move.
  EXPECT_EQ(h.PaintCount, paints + 1);
  EXPECT_EQ(h.State.SelFirst, 0);
}

// Which rulers show over the view mode, the switches, the toolbar customisation and full screen
// with and without its option that keeps the rulers.
TEST_F(Rulers, TheirVisibilityFollowsViewModeCustomisingAndFullScreen) {
  TDocForm& f = Show(kTwoPars);
  struct Case {
    const char* what;
    uint8_t view;
    uint8_t switches[2];
    bool customising, fullScreen;
    // Bit 4 keeps the rulers in full screen, as the rows with 0x80 and 0x84 show. It has no effect
    // on the rows outside full screen.
    int32_t fsGui;
    bool horizontal, vertical;
  };
  const Case cases[] = {
      {"page view", 0, {1, 1}, false, false, 0x80, true, true},
      {"draft view", 1, {1, 1}, false, false, 0x80, true, false},
      {"wrapped to the window", 2, {1, 1}, false, false, 0x80, false, false},
      {"switched off", 0, {0, 1}, false, false, 0x80, false, true},
      {"customising", 0, {1, 1}, true, false, 0x80, false, false},
      {"full screen", 0, {1, 1}, false, true, 0x80, false, false},
      {"full screen keeping the rulers", 0, {1, 1}, false, true, 0x84, true, true},
  };
  // Kept here and put back after the loop, because TearDown leaves FS_GUI alone. The loop uses
  // EXPECT, which does not return, so a failing row still reaches the restore.
  const int32_t fsGui = ViewOptions.FS_GUI;
  for (const Case& c : cases) {
    doc->ViewKind = c.view;
    ViewSwitches()[0] = c.switches[0];
    ViewSwitches()[1] = c.switches[1];
    CustomizingToolbars() = c.customising;
    FullScreenMode() = c.fullScreen;
    ViewOptions.FS_GUI = c.fsGui;
    // Changing the switches moves nothing by itself; this call reads them again, shows or hides
    // the rulers and gives the text area its new edges.
    f.ArrangeControls(f.ClientRect());
    EXPECT_EQ(f.Rulers[0]->Visible(), c.horizontal) << c.what;
    EXPECT_EQ(f.Rulers[1]->Visible(), c.vertical) << c.what;
    // The text area starts below and right of the rulers shown.
    const int32_t t = RulerMetrics().Thickness();
    EXPECT_EQ(f.TextRect.top, c.horizontal ? t : 0) << c.what;
    EXPECT_EQ(f.TextRect.left, c.vertical ? t : 0) << c.what;
  }
  CustomizingToolbars() = false;
  FullScreenMode() = false;
  ViewOptions.FS_GUI = fsGui;
  doc->ViewKind = 0;
}

// The scroll bars share the rulers' window set-up.
using DocScrollBars = Rulers;

// The alias gives these tests a suite name of their own, while SetUp, TearDown and Show are those
// of the rulers' fixture.
TEST_F(DocScrollBars, TheyFollowTheSettingsAndTheHorizontalOneTheContentsWidth) {
  TDocForm& f = Show(kTwoPars);
  // With the rulers off, the text area's size depends on the scroll bars alone.
  ViewSwitches()[0] = ViewSwitches()[1] = 0;
  struct Case {
    const char* what;
    // In code, 1 stands for the horizontal bar, 2 for the vertical one and 3 for both. The page is
    // 816 pixels wide at 100 % and 1224 at 150 %, against a window of 900, so the first two rows
    // differ in zoom alone.
    uint8_t view, fit, code;
    int32_t zoom;
    bool customising, fullScreen;
    int32_t fsGui;
    bool vertical, horizontal;
  };
  const Case cases[] = {
      {"page view wider than the window", 0, 0, 3, 150, false, false, 0x80, true, true},
      {"page view narrower than the window", 0, 0, 3, 100, false, false, 0x80, true, false},
      {"page width zoom", 0, 1, 3, 150, false, false, 0x80, true, false},
      {"two pages", 0, 4, 3, 150, false, false, 0x80, true, false},
      {"draft view", 1, 0, 3, 100, false, false, 0x80, true, false},
      {"draft view at twice the size", 1, 0, 3, 200, false, false, 0x80, true, true},
      {"wrapped to the window", 2, 0, 3, 100, false, false, 0x80, true, false},
      {"vertical only", 0, 0, 2, 150, false, false, 0x80, true, false},
      {"horizontal only", 0, 0, 1, 150, false, false, 0x80, false, true},
      {"none", 0, 0, 0, 150, false, false, 0x80, false, false},
      {"customising", 0, 0, 3, 150, true, false, 0x80, false, false},
      {"full screen", 0, 0, 3, 150, false, true, 0x80, false, false},
      {"full screen keeping the scroll bars", 0, 0, 3, 150, false, true, 0x88, true, true},
  };
  const int32_t fsGui = ViewOptions.FS_GUI;
  const int32_t size = f.ScrollBarSize;
  const TRect client = f.ClientRect();
  for (const Case& c : cases) {
    doc->ViewKind = c.view;
    doc->DraftWidthValid = 0;
    ViewSwitches()[2] = c.code;
    CustomizingToolbars() = c.customising;
    FullScreenMode() = c.fullScreen;
    ViewOptions.FS_GUI = c.fsGui;
    // The fit mode is off while the zoom is set and on again before the pages are arranged. The
    // row thus keeps its 150 % and still shows that a page-width or two-page fit does without the
    // horizontal bar.
    doc->FitMode = 0;
    doc->SetZoom(c.zoom);
    doc->FitMode = c.fit;
    // Arranging the pages also brings the bars and the text area up to date; the loop makes no
    // ArrangeControls call of its own.
    doc->ArrangePages();
    EXPECT_EQ(f.VertBar->Visible(), c.vertical) << c.what;
    EXPECT_EQ(f.HorzBar->Visible(), c.horizontal) << c.what;
    // The text area gives up only the room of the bars shown.
    EXPECT_EQ(f.TextRect.right, client.right - (c.vertical ? size : 0)) << c.what;
    EXPECT_EQ(f.TextRect.bottom, client.bottom - (c.horizontal ? size : 0)) << c.what;
    // The vertical bar runs the whole height and fills the corner when both show; the horizontal
    // one stops short of it.
    if (c.vertical) {
      EXPECT_EQ(f.VertBar->BoundsRect(), (TRect{client.right - size, 0, client.right, client.bottom})) << c.what;
      // The spare part is the corner where the bars would meet. It belongs to the vertical bar, so
      // it shows exactly when the horizontal bar does and must reach down to the client's bottom
      // edge.
      EXPECT_EQ(f.VertBar->PartVisible(TScrollBarEx::sbSpare), c.horizontal) << c.what;
      if (c.horizontal) {
        EXPECT_EQ(f.VertBar->PartRect(TScrollBarEx::sbSpare).bottom, client.bottom) << c.what;
      }
    }
    if (c.horizontal) {
      EXPECT_EQ(f.HorzBar->BoundsRect(),
                (TRect{0, client.bottom - size, client.right - (c.vertical ? size : 0), client.bottom}))
          << c.what;
    }
  }
  CustomizingToolbars() = false;
  FullScreenMode() = false;
  ViewOptions.FS_GUI = fsGui;
  doc->FitMode = 0;
  doc->ViewKind = 0;
}

TEST_F(Rulers, ThePictureShowsStripsLabelsAndMarkers) {
  TDocForm& f = Show(kTwoPars);
  TRuler& h = *f.Rulers[0];
  // The saved picture is for looking at; the checks read the ruler's own bitmap instead.
  f.TopLevelWindow()->SavePng(std::string(ZEX_BINARY_DIR) + "/ruler-display.png");
  TBitmap* pic = h.Picture();
  ASSERT_NE(pic, nullptr);
  TCanvas& c = pic->Canvas();
  const int32_t mid = RulerMetrics().StripOffset + RulerMetrics().StripThickness / 2;
  // The margin strip, the gap of background before the text strip, the text strip.
  EXPECT_EQ(c.GetPixel(h.Layout.TextStart - 20, mid), Entry(8));
  // Two pixels before the text start lies in the gap, while twenty pixels before it lies in the
  // margin strip, so the two samples tell the two palette entries apart.
  EXPECT_EQ(c.GetPixel(h.Layout.TextStart - 2, mid), Entry(7));
  // Ink of the label "1" one centimetre right of the text start, none half-way to it.
  auto inkAt = [&](int32_t at) {
    // Counts the pixels in a box 5 wide and 7 high that differ from the text strip's own colour.
    // Counting avoids depending on the exact shape of a digit.
    int32_t ink = 0;
    for (int32_t x = at - 2; x <= at + 2; ++x)
      for (int32_t y = mid - 3; y <= mid + 3; ++y) ink += c.GetPixel(x, y) != Entry(9);
    return ink;
  };
  EXPECT_GT(inkAt(h.Layout.Origin + h.Px(567)), 4);
  // Three eighths of a centimetre is about 14 pixels, so the box covers offsets 12 to 16. With
  // four subdivisions the marks fall near 9.5 and 19, which leaves this stretch empty.
  EXPECT_EQ(inkAt(h.Layout.Origin + h.Px(567) * 3 / 8), 0);
  // The first-line marker's outline at left + first line (1080 twips).
  const TRect first = IndentMarkerRect(0, h.Layout.IndentOrigin + h.Px(1080));
  // Markers are placed from the indent origin, not the ruler's edge, and the first-line marker
  // stands at the sum of left and first-line indent.
  EXPECT_EQ(c.GetPixel(first.left, first.top), Entry(10));
}

TEST_F(Rulers, DifferingIndentsShowGhostsAtTheFirstParagraph) {
  TDocForm& f = Show(kTwoPars);
  doc->SelectRange(0, 2, 1, 3, 0);
  doc->SelectionChanged();
  f.UpdateRulers();
  TRuler& h = *f.Rulers[0];
  // The selection covers first-line indents of 360 and 0, so there is no common value. The marker
  // then takes its place from the first paragraph and is drawn in entry 12 instead of 10.
  EXPECT_EQ(h.State.SelFirst, kUndefined16);
  EXPECT_EQ(h.State.ParFirst, 360);
  const TRect first = IndentMarkerRect(0, h.Layout.IndentOrigin + h.Px(1080));
  EXPECT_EQ(h.Picture()->Canvas().GetPixel(first.left, first.top), Entry(12));
}

TEST_F(Rulers, MirroredMarginsSwapOnTheSecondPage) {
  std::string dump = "section 0 page=12240x15840 margins=2000,1440,1000,1440 columns=1\n";
  for (int i = 0; i < 90; ++i) dump += "par " + std::to_string(i) + " \"line " + std::to_string(i) + "\"\n";
  // The ninety paragraphs are there to reach a second page; the mirror flag is set before the
  // layout through the tweak.
  TDocForm& f = Show(dump, 900, 600, [](TDoc& d) { d.Sections->Get<TSection>(0)->Page.MirrorMargins = 1; });
  TRuler& h = *f.Rulers[0];
  EXPECT_EQ(h.State.PageParams.MarginLeft, 2000);
  Caret(doc->ParCount() - 1, 0);
  ASSERT_EQ(doc->CurrentPage(), 1);
  // The section keeps 2000 and 1000 as stored. The swap is made in the ruler's captured copy
  // alone, so painting page two must not alter the document.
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
    // Where the column breaks depends on line heights, so the caret walks down one paragraph at a
    // time until the ruler reports column 1 instead of relying on a fixed paragraph number.
    Caret(par, 0);
    if (h.State.Column == 1) break;
  }
  ASSERT_EQ(h.State.Column, 1);
  TColumnGeometry g;
  GetColumnGeometry(h.State.Columns, h.State.PageParams, 1, g);
  EXPECT_GT(g.Left, 0);
  // Labels count from the column's left edge, while the text strip still starts at the margin. For
  // column 0 the two coincide, as checked above.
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
  // Hidden white space leaves the margin strip empty; only refreshing the ruler is needed for it
  // to follow the flag.
  EXPECT_EQ(v.LeftMarginStrip.Width(), 0);
}

// ----- Editing -----

TEST_F(Rulers, AnIndentDragAppliesOnceAndEvenWithoutChange) {
  TDocForm& f = Show(kTwoPars);
  TRuler& h = *f.Rulers[0];
  Caret(1, 2);
  // Part 2 is the box that moves the left indent. Its rectangle is computed from the layout, so
  // the test presses on the marker wherever the window places it.
  const TRect box = IndentMarkerRect(2, h.Layout.IndentOrigin + h.Px(720));
  const TPoint at{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  ASSERT_EQ(h.HitTest(at).Kind, 9);
  const int32_t steps = Steps();
  Drag(h, at, TPoint{at.x + h.Px(567), at.y});
  EXPECT_EQ(h.Mode, 0);
  EXPECT_EQ(Steps(), steps + 1);
  // One centimetre further than 720 is 1287 twips. The tolerance leaves room for snapping and for
  // the rounding to whole pixels of 15 twips.
  EXPECT_NEAR(Indent(1, TParFormat::LeftIndent), 720 + 567, 71);
  // The first-line indent is stored relative to the left indent, so it stays 0 although its marker
  // moves along.
  EXPECT_EQ(Indent(1, TParFormat::FirstIndent), 0);
  EXPECT_EQ(Indent(0, TParFormat::LeftIndent), 720);
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), 11040), sounds.end());
  // The ruler shows the applied value. A press and release without a move applies the same
  // indents again, which the model drops as an operation that changes nothing.
  EXPECT_EQ(h.State.SelLeft, Indent(1, TParFormat::LeftIndent));
  const TRect moved = IndentMarkerRect(2, h.Layout.IndentOrigin + h.Px(h.State.SelLeft));
  const TPoint again{(moved.left + moved.right) / 2, (moved.top + moved.bottom) / 2};
  const int32_t left = Indent(1, TParFormat::LeftIndent);
  Press(h, again);
  EXPECT_EQ(h.Mode, 2);
  Release(h, again);
  EXPECT_EQ(h.Mode, 0);
  EXPECT_EQ(Indent(1, TParFormat::LeftIndent), left);
  // Still one step more than at the start: the press and release on the marker added nothing to
  // the history.
  EXPECT_EQ(Steps(), steps + 1);
}

TEST_F(Rulers, MarginDragsSnapStopAndFollowAlt) {
  struct Case {
    const char* what;
    int32_t dx;
    bool alt;
    int32_t expected;  // INT32_MIN: as the snapping gives it
  };
  const Case cases[] = {
      {"near the start snaps back: nothing applied", 1, false, 1440},
      {"far right stops at a text width of 180", 4000, false, 12240 - 1440 - 180},
      {"past the page edge to the left is 0", -4000, false, 0},
      {"Alt follows the mouse", 10, true, INT32_MIN},
      {"without Alt it snaps to the grid", 10, false, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDocForm& f = Show(kTwoPars);
    TRuler& h = *f.Rulers[0];
    // One pixel beyond the end of the left margin strip, where the hit test reports the margin
    // edge (kind 3) rather than the strip.
    const TPoint edge{h.Layout.LeftMarginEnd + 1, RulerMetrics().StripOffset + 4};
    ASSERT_EQ(h.HitTest(edge).Kind, 3);
    const int32_t steps = Steps();
    // Alt has to be down before the drag starts, because it decides whether the moves snap.
    Application().SetKeyDown(VK_MENU, c.alt);
    Drag(h, edge, TPoint{edge.x + c.dx, edge.y});
    Application().SetKeyDown(VK_MENU, false);
    // The margin the mouse alone would give: 10 pixels are 150 twips, so 1440 becomes 1590.
    const int32_t free = 1440 + h.Twips(c.dx);
    if (c.expected != INT32_MIN) {
      EXPECT_EQ(Page().MarginLeft, c.expected);
    } else if (c.alt) {
      EXPECT_EQ(Page().MarginLeft, free);
    } else {
      EXPECT_EQ(Page().MarginLeft, SnapToUnitGrid(free, 1440, nullptr, false));
      // Without this check the row would also pass if the grid happened to hold the free position,
      // and would then prove nothing about snapping.
      EXPECT_NE(Page().MarginLeft, free);
    }
    // A drag that ends on the old margin adds no undo step. One pixel is 15 twips, which snaps
    // back to 1440, so the first row expects no step.
    EXPECT_EQ(Steps(), steps + (Page().MarginLeft != 1440 ? 1 : 0));
    UnregisterOpenDoc(doc.get());
    doc.reset();
  }
}

TEST_F(Rulers, TabStopsAreAddedMovedAndDraggedOff) {
  TDocForm& f = Show(kTwoPars);
  TRuler& h = *f.Rulers[0];
  Caret(0, 1);
  const int32_t y = RulerMetrics().StripOffset + 6;
  const int32_t x = h.Layout.IndentOrigin + h.Px(1701);
  ASSERT_EQ(h.HitTest(TPoint{x, y}).Kind, 4);
  Press(h, TPoint{x, y});
  Release(h, TPoint{x, y});
  ASSERT_EQ(Stops(0).size(), 1u);
  const int32_t pos = Stops(0)[0].Pos;
  // The expected position is worked out from the pixel, not from 1701, because 1701 twips are
  // 113.4 pixels and the click can only name a whole one. kUndefined32 is passed since a new stop
  // has no starting value to snap back to.
  EXPECT_EQ(pos, SnapToUnitGrid(h.Twips(x - h.Layout.IndentOrigin), kUndefined32, nullptr, false));
  EXPECT_EQ(sounds.back(), 11060);
  // Not before the text start, and not where a stop is.
  Press(h, TPoint{h.Layout.IndentOrigin - 1, y});
  Release(h, TPoint{h.Layout.IndentOrigin - 1, y});
  EXPECT_EQ(Stops(0).size(), 1u);
  // Dragged along, then off the ruler: removed, with the placing sound.
  const TRect glyph = TabGlyphRect(0, h.Layout.IndentOrigin + h.Px(pos));
  // Just inside the glyph's lower left corner, so that the hit test finds the stop and not the
  // empty strip around it.
  const TPoint on{glyph.left + 1, glyph.bottom - 1};
  ASSERT_EQ(h.HitTest(on).Kind, 11);
  Drag(h, on, TPoint{on.x + h.Px(567), on.y});
  ASSERT_EQ(Stops(0).size(), 1u);
  EXPECT_NEAR(Stops(0)[0].Pos, pos + 567, 71);
  // Placing the stop recorded the same sound. Clearing the list makes the later search find the
  // one from the removal.
  sounds.clear();
  const TRect glyph2 = TabGlyphRect(0, h.Layout.IndentOrigin + h.Px(Stops(0)[0].Pos));
  const TPoint on2{glyph2.left + 1, glyph2.bottom - 1};
  Drag(h, on2, TPoint{on2.x, on2.y + 60});
  EXPECT_TRUE(Stops(0).empty());
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), 11060), sounds.end());
}

TEST_F(Rulers, FiftyTabStopsAreTheLimit) {
  std::string tabs;
  // Gives "150/0/0,300/0/0" and so on up to 7500, so the click at 9000 falls on a free place and
  // is refused for the count alone.
  for (int i = 1; i <= 50; ++i) tabs += (i > 1 ? "," : "") + std::to_string(i * 150) + "/0/0";
  TDocForm& f = Show("section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
                     "par 0 tabs=" + tabs + " \"x\"\n");
  TRuler& h = *f.Rulers[0];
  ASSERT_EQ(Stops(0).size(), 50u);
  const TPoint p{h.Layout.IndentOrigin + h.Px(9000), RulerMetrics().StripOffset + 3};
  Press(h, p);
  Release(h, p);
  EXPECT_EQ(Stops(0).size(), 50u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Too many tab stops.");
}

TEST_F(Rulers, CancelledDragsAndReadOnlyDocumentsApplyNothing) {
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "cancelled");
    TDocForm& f = Show(kTwoPars);
    TRuler& h = *f.Rulers[0];
    const TPoint edge{h.Layout.LeftMarginEnd + 1, RulerMetrics().StripOffset + 4};
    const int32_t steps = Steps();
    doc->SetFlag(dsReadOnly, readOnly);
    Press(h, edge);
    MoveTo(h, TPoint{edge.x + 100, edge.y});
    // The cancelled run breaks off while the button is still down, so the release that follows
    // must find no drag to finish. The read-only run sends the full press, move and release and
    // must come to the same end.
    if (!readOnly) f.Perform(WM_CANCELMODE);
    Release(h, TPoint{edge.x + 100, edge.y});
    EXPECT_EQ(h.Mode, 0);
    EXPECT_EQ(Page().MarginLeft, 1440);
    EXPECT_EQ(Steps(), steps);
    // The ruler must show the old margin again too; a preview left from the drag would differ from
    // the document.
    EXPECT_EQ(h.State.PageParams.MarginLeft, 1440);
    EXPECT_EQ(h.TrackCount, 0);
    EXPECT_EQ(Application().Capture(), nullptr);
    doc->SetFlag(dsReadOnly, false);
    UnregisterOpenDoc(doc.get());
    doc.reset();
  }
}

TEST_F(Rulers, HintsNameTheItemAndItsValue) {
  TDocForm& f = Show(kTwoPars);
  TRuler& h = *f.Rulers[0];
  TRuler& v = *f.Rulers[1];
  Caret(0, 1);
  const int32_t mid = RulerMetrics().StripOffset + 6;
  auto markerPoint = [&](int part, int32_t x) {
    const TRect r = IndentMarkerRect(part, x);
    return TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  // Formats the expected values with the program's own function, so the table does not repeat the
  // number format of the current unit.
  auto m = [](int32_t twips) { return FormatMeasurementW(twips); };
  struct Case {
    const char* what;
    TRuler* ruler;
    TPoint at;
    WideString text;
  };
  // A hint gives the stored value, not the marker's place: the first-line marker stands at 1080
  // but reads 360, its distance from the left indent.
  const Case cases[] = {
      {"tab switch", &h, TPoint{h.TabSwitchBox.left + 3, h.TabSwitchBox.top + 3}, u"Tab selector switch"},
      {"left margin", &h, TPoint{h.Layout.PageStart + 10, mid}, u"Page left margin (" + m(1440) + u")"},
      {"left margin edge", &h, TPoint{h.Layout.LeftMarginEnd + 1, mid}, u"Change page left margin"},
      {"right margin", &h, TPoint{h.Layout.PageEnd - 10, mid}, u"Page right margin (" + m(1440) + u")"},
      {"first line", &h, markerPoint(0, h.Layout.IndentOrigin + h.Px(1080)), u"First line indent (" + m(360) + u")"},
      {"left box", &h, markerPoint(2, h.Layout.IndentOrigin + h.Px(720)), u"Left indent (" + m(720) + u")"},
      {"right indent", &h, markerPoint(3, h.Layout.RightEdge), u"Right indent (" + m(0) + u")"},
      {"text strip without hover", &h, TPoint{h.Layout.IndentOrigin + h.Px(5000), mid}, u""},
      {"top margin", &v, TPoint{mid, v.Layout.PageStart + 10}, u"Top margin (" + m(1440) + u")"},
      {"bottom margin edge", &v, TPoint{mid, v.Layout.TextEnd + 1}, u"Change bottom margin"},
  };
  for (const Case& c : cases) {
    const WideString got = c.ruler->HintTextAt(c.at);
    EXPECT_EQ(std::string(got.begin(), got.end()), std::string(c.text.begin(), c.text.end())) << c.what;
  }
}

TEST_F(Rulers, DoubleClicksOpenTheirDialogs) {
  TDocForm& f = Show(kTwoPars);
  TRuler& h = *f.Rulers[0];
  Caret(0, 1);
  const int32_t mid = RulerMetrics().StripOffset + 6;
  const TRect first = IndentMarkerRect(0, h.Layout.IndentOrigin + h.Px(1080));
  struct Case {
    const char* what;
    TPoint at;
    TCommandId command;
  };
  const Case cases[] = {
      {"indent marker", TPoint{(first.left + first.right) / 2, first.top + 2}, 9000},
      {"margin strip", TPoint{h.Layout.PageStart + 10, mid}, 260},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so that a double click that runs nothing cannot pass on the command of
    // the row before.
    ResetExecutedCommands();
    h.Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(c.at.x, c.at.y));
    EXPECT_EQ(LastExecutedCommand(), c.command) << c.what;
  }
  // The tab switch box cycles the kind of new stops.
  h.Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(h.TabSwitchBox.left + 3, h.TabSwitchBox.top + 3));
  EXPECT_EQ(TRuler::TabSwitchKind(), 1);
  EXPECT_EQ(sounds.back(), 11000);
}

TEST_F(Rulers, DoubleClickOnATabStopOpensTheTabsDialogOnIt) {
  TDocForm& f = Show("section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
                     "par 0 tabs=720/0/0,2160/0/0 \"x\"\n");
  TRuler& h = *f.Rulers[0];
  // The command reads the stop to select through the parameter.
  static int32_t selected = -2;
  static TCommandId command = 0;
  const TCommandLinks saved = CommandLinks();
  CommandLinks().ExecuteWithParam = [](TCommandId id, void* param) {
    command = id;
    selected = param ? *static_cast<const int32_t*>(param) : -3;
  };
  // The second stop comes first: a parameter stuck at 0 would fail at once.
  for (int32_t stop : {1, 0}) {
    const TRect glyph = TabGlyphRect(0, h.Layout.IndentOrigin + h.Px(stop ? 2160 : 720));
    const TPoint on{glyph.left + 1, glyph.bottom - 1};
    ASSERT_EQ(h.HitTest(on).Kind, 11);
    h.Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(on.x, on.y));
    EXPECT_EQ(command, 209100);
    EXPECT_EQ(selected, stop);
  }
  CommandLinks() = saved;
}

TEST_F(Rulers, ATrackingLineDrawnTwiceLeavesTheWindowAsItWas) {
  TDocForm& f = Show(kTwoPars);
  TRuler& h = *f.Rulers[0];
  TBitmap* buffer = f.TopLevelWindow()->Buffer();
  // Copies the raw rows of the window's buffer. The lines are drawn straight into it, so no
  // message loop runs between the comparisons; a repaint there could hide a line that was not
  // taken back.
  auto pixels = [&] {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < buffer->Height(); ++y) out.insert(out.end(), buffer->ScanLine(y), buffer->ScanLine(y) + buffer->Stride());
    return out;
  };
  const std::vector<uint8_t> before = pixels();
  h.InvertTrackingLine(300, false);
  EXPECT_NE(pixels(), before);
  h.InvertTrackingLine(300, false);
  EXPECT_EQ(pixels(), before);
}

TEST_F(Rulers, TheDragBoxOfUnequalColumnsKeepsTheSpacingAndTheLeastWidth) {
  std::string dump = "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=2\n";
  for (int i = 0; i < 6; ++i) dump += "par " + std::to_string(i) + " \"line " + std::to_string(i) + "\"\n";
  TDocForm& f = Show(dump, 900, 600, [](TDoc& d) {
    TColumnSettings& c = d.Sections->Get<TSection>(0)->Columns;
    c.EqualWidths = 0;
    c.Columns[0].Width = 4000;
    c.Columns[0].SpacingAfter = 720;
    c.Columns[1].Width = 4640;
  });
  TRuler& h = *f.Rulers[0];
  // The middle of the gap between the columns, which runs from 4000 to 4720 twips: 4360 twips,
  // about 291 pixels from the text start.
  const int32_t mid = (h.Layout.TextStart + h.Px(4000) + h.Layout.TextStart + h.Px(4720)) / 2;
  const TPoint box{mid, RulerMetrics().StripOffset + RulerMetrics().StripThickness / 2};
  ASSERT_EQ(h.HitTest(box).Kind, 19);
  EXPECT_EQ(h.HintTextAt(box), u"Resize columns");
  // Ends left of the text start, where the first column would have a negative width, to reach the
  // lower limit of 720.
  Drag(h, box, TPoint{h.Layout.TextStart - 50, box.y});
  const TColumnSettings& c = doc->Sections->Get<TSection>(0)->Columns;
  EXPECT_EQ(c.Columns[0].Width, 720);
  // What the first column loses the second gains: 4000 + 4640 - 720 = 7920. With the spacing the
  // total stays 720 + 720 + 7920 = 9360, the text width.
  EXPECT_EQ(c.Columns[1].Width, 4000 + 4640 - 720);
  EXPECT_EQ(c.Columns[0].SpacingAfter, 720);
}

TEST_F(Rulers, InHeaderModeTheTopEdgeMovesTheHeaderDistance) {
  TDocForm& f = Show(kTwoPars);
  doc->EditHeaderFooter(true, 0, nullptr);
  doc->SelectionChanged();
  f.UpdateRulers();
  TRuler& h = *f.Rulers[0];
  TRuler& v = *f.Rulers[1];
  ASSERT_NE(doc->ActiveHeaderFooter, nullptr);
  EXPECT_EQ(v.State.HeaderFooter, 1);
  // The labels count from the text start; the vertical ruler's text strip is the header's area.
  EXPECT_EQ(h.State.Column, -1);
  EXPECT_EQ(h.Layout.Origin, h.Layout.TextStart);
  const int32_t distance = Page().HeaderDistance, top = Page().MarginTop;
  // In header mode the strip begins at the header distance, not at the top margin, so its upper
  // edge is the one to drag.
  EXPECT_EQ(v.Layout.TextStart - v.Layout.PageStart, v.Px(distance));
  const TPoint edge{RulerMetrics().StripOffset + 4, v.Layout.TextStart - 1};
  ASSERT_EQ(v.HitTest(edge).Kind, 14);
  Drag(v, edge, TPoint{edge.x, edge.y + v.Px(720)});
  EXPECT_NEAR(Page().HeaderDistance, distance + 720, 71);
  // The drag changes the header distance alone; the stored top margin stays.
  EXPECT_EQ(Page().MarginTop, top);
  // Far down it stops at 40 % of the page height.
  const TPoint moved{edge.x, v.Layout.TextStart - 1};
  ASSERT_EQ(v.HitTest(moved).Kind, 14);
  // 2000 pixels are about 30000 twips, far past the page's 15840, so the result is the limit
  // itself: 6336.
  Drag(v, moved, TPoint{edge.x, moved.y + 2000});
  EXPECT_EQ(Page().HeaderDistance, 15840 * 40 / 100);
}

TEST_F(Rulers, TableCellsShowMarkersAndARowEndShowsOnlyTheScale) {
  TDocForm& f = Show("section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
                     "par 0 \"a\"{cell}\n"
                     "par 1 \"b\"{cell}\n"
                     "par 2 {row}\n"
                     "par 3 \"after\"\n");
  TRuler& h = *f.Rulers[0];
  Caret(1, 0);
  ASSERT_EQ(h.CellRectCount, 1);
  // Between the first cell's content and the second's, both 108 twips inside the shared edge.
  const TRowFormat& row = doc->GetTableRow(0)->Format;
  // The shared edge of the two cells, counted from the text start. The content ends 108 twips
  // before it and starts again 108 after it, which leaves a gap of 216 twips, about 14 pixels, for
  // the marker.
  const int32_t edge = row.LeftEdge + row.Cells[0].RightEdge;
  EXPECT_EQ(h.State.CellEdges[0][0], edge - 108);
  EXPECT_EQ(h.State.CellEdges[0][1], edge + 108);
  EXPECT_EQ(h.State.CellLeft, edge + 108);
  const TRect cell = h.CellRects[0];
  EXPECT_EQ(h.HitTest(TPoint{(cell.left + cell.right) / 2, cell.top + 1}).Kind, 21);
  // The second cell's indents count from its content's left edge.
  const TRect box = IndentMarkerRect(2, h.Layout.IndentOrigin);
  EXPECT_EQ(h.HitTest(TPoint{(box.left + box.right) / 2, (box.top + box.bottom) / 2}).Kind, 9);
  Caret(2, 0);
  ASSERT_TRUE(h.State.OnRowEnd);
  // The point that hit the indent box in the second cell no longer does: on the row-end mark there
  // is no paragraph indent to drag.
  EXPECT_NE(h.HitTest(TPoint{(box.left + box.right) / 2, (box.top + box.bottom) / 2}).Kind, 9);
}

}  // namespace
