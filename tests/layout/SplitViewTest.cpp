// The split view: pane geometry, swapping sides and panes, the inactive pane's picture and the
// window's update lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "layout/DocView.h"
#include "document/DocFormBase.h"
#include "layout/SplitView.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Application.h"
#include "foundation/FormBase.h"
#include "tests/layout/LayoutTestSupport.h"

namespace {

// Counts what reaches the windows' pixels.
class TCountingDriver : public THeadlessDriver {
 public:
  void WindowPainted(TWindow*, const TRect&) override { ++Painted; }
  int32_t Painted = 0;
};

// The quotes are part of the result, because the document builder reads its text quoted: Words(2)
// gives "word0 word1 " with the quotes and a trailing space.
std::string Words(int n) {
  std::string s = "\"";
  for (int i = 0; i < n; ++i) s += "word" + std::to_string(i) + " ";
  return s + "\"";
}

// The tests change process-wide state: the view flags, the paint hook and the full-screen switch.
// SetUp and TearDown bracket each test so that none of it leaks into the next, even when an ASSERT
// ends a test early.
class SplitView : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSharedDrawingObjects();
    savedFlags_ = ViewOptions.Flags;
    // Clears 0x1000, 0x2000 and 0x4000, the bits that tests below set for side-by-side panes,
    // dimming and following links. Every test thus starts with stacked, undimmed panes that do not
    // follow.
    ViewOptions.Flags &= ~0x7000u;
  }
  void TearDown() override {
    ViewOptions.Flags = savedFlags_;
    // One test installs a hook that throws; left in place, it would be called during later tests'
    // paints.
    OtherPanePaintedHook = nullptr;
    FullScreenMode() = false;
  }
  // A shown document window of 800 x 500 pixels.
  std::unique_ptr<TDoc> WindowDoc(std::initializer_list<std::string_view> pars) {
    auto doc = TestFontDoc(pars);
    doc->Form = CreateDocForm(doc.get());
    doc->Form->SetBounds(0, 0, 800, 500);
    doc->Form->Parent()->Show();
    doc->ArrangePages();
    doc->FormatAllPages();
    return doc;
  }
  // Eight paragraphs of forty words give enough text to scroll the live pane and to place carets
  // in paragraphs as far down as 6.
  std::unique_ptr<TDoc> ManyLines() {
    return WindowDoc({Words(40), Words(40), Words(40), Words(40), Words(40), Words(40), Words(40), Words(40)});
  }
  // As a member, the driver exists before SetUp and outlives the documents, which are locals of
  // the test bodies.
  TCountingDriver driver;
  uint32_t savedFlags_ = 0;
};

TEST(SplitGeometry, PanesDivideTheClientAtThePosition) {
  struct TCase {
    uint8_t Orientation;
    int32_t Position;
    TRect Pane0, Bar, Pane1;
  };
  // The bar takes 4 pixels and the position divides the rest in ten-thousandths, rounded: 3000 of
  // 500 - 4 = 496 is 148.8, so the first pane ends at 149. Position 12000 counts as 10000, which
  // leaves the second pane empty.
  const TRect client{0, 0, 800, 500};
  const std::vector<TCase> cases = {
      {0, 5000, {0, 0, 800, 248}, {0, 248, 800, 252}, {0, 252, 800, 500}},
      {1, 5000, {0, 0, 398, 500}, {398, 0, 402, 500}, {402, 0, 800, 500}},
      {0, 3000, {0, 0, 800, 149}, {0, 149, 800, 153}, {0, 153, 800, 500}},  // 30 % of the 496 left
      {0, 0, {0, 0, 800, 0}, {0, 0, 800, 4}, {0, 4, 800, 500}},          // an empty first pane
      {1, 12000, {0, 0, 796, 500}, {796, 0, 800, 500}, {800, 0, 800, 500}},  // clamped
  };
  for (const TCase& c : cases) {
    TRect panes[2], bar;
    SplitPaneRects(client, c.Orientation, c.Position, panes, bar);
    EXPECT_EQ(panes[0], c.Pane0) << c.Position;
    EXPECT_EQ(bar, c.Bar) << c.Position;
    EXPECT_EQ(panes[1], c.Pane1) << c.Position;
  }
}

TEST(SplitGeometry, DimmingTakesFiveSixthsOfEachColourByte) {
  TBitmap bitmap(2, 1, pf32bit);
  const uint32_t pixel = 0x80FF7807u;  // alpha 0x80, then 255, 120, 7
  for (int32_t x = 0; x < 2; ++x) reinterpret_cast<uint32_t*>(bitmap.ScanLine(0))[x] = pixel;
  // The right edge is exclusive, so the rectangle covers only the pixel at x = 0 and its neighbour
  // serves as the control. The division drops the remainder: 7 * 5 / 6 gives 5. Alpha stays 0x80.
  DimPixels(bitmap, TRect{0, 0, 1, 1});
  EXPECT_EQ(reinterpret_cast<uint32_t*>(bitmap.ScanLine(0))[0], 0x80D46405u);  // 212, 100, 5
  EXPECT_EQ(reinterpret_cast<uint32_t*>(bitmap.ScanLine(0))[1], pixel);        // outside the rectangle
}

TEST_F(SplitView, SplittingGivesTheViewOnePaneAndSwappingSidesTwiceRestoresIt) {
  auto doc = WindowDoc({"\"abc\""});
  // Set before the split opens, so the live pane starts with 30 % of the 496 pixels.
  doc->SplitPosition = 3000;
  doc->ToggleSplitView();
  ASSERT_TRUE(doc->SplitOn);
  EXPECT_EQ(doc->SplitOrientation, 0);
  TDocFormBase& form = *doc->Form;
  EXPECT_EQ(form.ClientHeight(), 149);
  EXPECT_EQ(form.TextRect, form.PaneTextArea(0));
  // The position is mirrored to 10000 - 3000 = 7000. The first pane then gets 347 of the 496
  // pixels, and the live pane, now second, keeps the other 149.
  doc->SwapSplitSides();
  EXPECT_EQ(doc->SplitPosition, 7000);
  EXPECT_EQ(doc->SplitActiveSide, 1);
  EXPECT_EQ(form.TextRect, form.PaneTextArea(1));
  EXPECT_EQ(form.ClientHeight(), 149);  // the live pane keeps its size on the other side
  doc->SwapSplitSides();
  EXPECT_EQ(doc->SplitPosition, 3000);
  EXPECT_EQ(doc->SplitActiveSide, 0);
  // A new window size asks for a new picture of the other pane.
  EXPECT_EQ(doc->PanePaintPending, 0);
  // SetBounds takes the size of the whole window while ClientHeight reports the live pane alone:
  // 30 % of 400 - 4 = 396 is 118.8, rounded to 119.
  form.SetBounds(0, 0, 700, 400);
  EXPECT_EQ(doc->PanePaintPending, 1);
  EXPECT_EQ(form.ClientHeight(), 119);
  // Closing gives the view the whole window back.
  doc->ToggleSplitView();
  EXPECT_FALSE(doc->SplitOn);
  EXPECT_EQ(form.ClientHeight(), 400);
  EXPECT_EQ(doc->PaneBitmap, nullptr);
  // Leaving full screen comes first.
  FullScreenMode() = true;
  // Read just before the call, so the check below is on the difference and does not depend on
  // commands run earlier.
  const int32_t commands = ExecutedCommandCount();
  doc->ToggleSplitView();
  EXPECT_EQ(LastExecutedCommand(), 290);
  EXPECT_EQ(ExecutedCommandCount(), commands + 1);
}

TEST_F(SplitView, TheInactivePaneIsDimmedToFiveSixths) {
  auto doc = ManyLines();
  doc->ToggleSplitView();
  ASSERT_TRUE(doc->PaneBitmap);
  // This reference is read again after the repaint below, so PaintOtherPane has to draw into the
  // same bitmap object while the pane's size is unchanged.
  TServiceBitmap& picture = *doc->PaneBitmap;
  const TRect area = doc->Form->PaneTextArea(1);
  ASSERT_EQ(picture.Width, area.Width());
  ASSERT_EQ(picture.Height, area.Height());
  std::vector<uint32_t> plain;
  bool text = false;
  for (int32_t y = 0; y < picture.Height; ++y)
    for (int32_t x = 0; x < picture.Width; ++x) {
      plain.push_back(picture.GetPixel(x, y));
      // The mask drops the top byte, so a black pixel counts as text whatever its alpha.
      text = text || (plain.back() & 0xFFFFFF) == 0;
    }
  EXPECT_TRUE(text);  // the pane shows the document's text
  ViewOptions.Flags |= 0x2000;
  doc->PaintOtherPane();
  // Walks plain in the row-by-row order in which it was filled, so i must advance with x.
  size_t i = 0;
  for (int32_t y = 0; y < picture.Height; ++y)
    for (int32_t x = 0; x < picture.Width; ++x, ++i) {
      const uint32_t p = plain[i], d = picture.GetPixel(x, y);
      for (int shift : {0, 8, 16}) ASSERT_EQ((d >> shift) & 0xFF, ((p >> shift) & 0xFF) * 5 / 6) << x << "," << y;
    }
}

TEST_F(SplitView, ClosingTheSplitWrappedToTheWindowBreaksForTheWholeWidth) {
  ViewOptions.Flags |= 0x1000;  // side by side
  auto doc = WindowDoc({Words(60), Words(60)});
  doc->SetViewKind(2);
  doc->FormatAllPages();
  // The baseline is taken after formatting in the new view kind. The toggles below are not
  // followed by FormatAllPages, so ToggleSplitView itself has to break the lines again.
  const int32_t whole = doc->Par(0)->LineCount();
  doc->ToggleSplitView();
  EXPECT_EQ(doc->SplitOrientation, 1);
  // Shows that the split really changed the line breaks; without it the equalities after closing
  // could hold because nothing was ever reformatted.
  EXPECT_GT(doc->Par(0)->LineCount(), whole);  // half the width
  doc->ToggleSplitView();
  EXPECT_EQ(doc->Par(0)->LineCount(), whole);
  EXPECT_EQ(doc->Par(1)->LineCount(), whole);
}

TEST_F(SplitView, SwappingPanesExchangesTheirViewStates) {
  auto doc = ManyLines();
  doc->ToggleSplitView();
  doc->SplitPane->ScrollY = 0;
  doc->ScrollTo(TPoint{0, 120});
  doc->SetCaret(6, 3, 0, 0);
  // Read back after SetCaret rather than taken as 120, since placing the caret may scroll too.
  const int32_t liveY = doc->ScrollY;
  ASSERT_GT(liveY, 0);
  doc->SplitPane->Caret.Pos = TTextPos{1, 2};
  // With false the caret travels with the scroll position: paragraph 1 becomes live and paragraph
  // 6 goes to the other pane.
  doc->SwapSplitPanes(false);
  EXPECT_EQ(doc->SplitActiveSide, 1);
  EXPECT_EQ(doc->ScrollY, 0);
  EXPECT_EQ(doc->Caret.Pos.Par, 1);
  EXPECT_EQ(doc->SplitPane->ScrollY, liveY);
  EXPECT_EQ(doc->SplitPane->Caret.Pos.Par, 6);
  // Keeping the selection keeps the caret where it is.
  doc->SwapSplitPanes(true);
  EXPECT_EQ(doc->SplitActiveSide, 0);
  EXPECT_EQ(doc->Caret.Pos.Par, 1);
  EXPECT_EQ(doc->ScrollY, liveY);
  // Following links into the next pane swaps only with its setting.
  doc->SyncSplitPanes();
  EXPECT_EQ(doc->SplitActiveSide, 0);
  ViewOptions.Flags |= 0x4000;
  doc->SyncSplitPanes();
  EXPECT_EQ(doc->SplitActiveSide, 1);
  EXPECT_FALSE(SplitPanesSwitching());
  EXPECT_FALSE(doc->Form->UpdateLocked());
}

// The sum depends on pixel order: pixels 1, 2 give 33 and 2, 1 give 63. It wraps at 64 bits, so
// different sums prove different pictures, but equal sums would not prove equal ones.
uint64_t PictureSum(const TServiceBitmap& picture) {
  uint64_t sum = 0;
  for (int32_t y = 0; y < picture.Height; ++y)
    for (int32_t x = 0; x < picture.Width; ++x) sum = sum * 31 + picture.GetPixel(x, y);
  return sum;
}

TEST_F(SplitView, AnEditPaintsTheOtherPaneAgainAtTheNextIdlePass) {
  auto doc = ManyLines();
  RegisterOpenDoc(doc.get());
  doc->ToggleSplitView();
  EXPECT_EQ(doc->PanePaintPending, 0);
  const uint64_t before = PictureSum(*doc->PaneBitmap);
  doc->SetCaret(0, 0, 0, 0);
  WideString typed = u"XXXX";
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&typed));
  EXPECT_EQ(doc->PanePaintPending, 1);
  // Stops as soon as a pass returns false; the limit of five keeps a poll that stays busy from
  // hanging the test.
  for (int i = 0; i < 5 && PollDocumentUpdates(); ++i) {
  }
  EXPECT_EQ(doc->PanePaintPending, 0);
  EXPECT_NE(PictureSum(*doc->PaneBitmap), before);  // the pane shows the start of the text too
  // Registration was given a bare pointer, so it is undone before doc is destroyed at the end of
  // the test.
  UnregisterOpenDoc(doc.get());
}

TEST_F(SplitView, APaneCaretWhoseParagraphIsGoneTakesTheLiveCaret) {
  auto doc = ManyLines();
  doc->ToggleSplitView();
  doc->SetCaret(3, 4, 0, 0);
  struct TCase {
    int32_t Par;
    bool Kept;
  };
  // Paragraphs 99 and -5 lie outside the document on either side, so the pane's caret falls back
  // to the live one in paragraph 3. The live caret must come through each paint unmoved.
  for (const TCase& c : std::vector<TCase>{{2, true}, {99, false}, {-5, false}}) {
    doc->SplitPane->Caret.Pos = TTextPos{c.Par, 0};
    doc->PaintOtherPane();
    EXPECT_EQ(doc->SplitPane->Caret.Pos.Par, c.Kept ? c.Par : 3) << c.Par;
    EXPECT_EQ(doc->Caret.Pos.Par, 3);
  }
}

TEST_F(SplitView, AFailedPaintOfTheOtherPaneLeavesTheSettingsAndTheLiveViewAsTheyWere) {
  auto doc = ManyLines();
  doc->ToggleSplitView();
  doc->SplitPane->ViewMode = 1;
  doc->SplitPane->Zoom = 75;
  doc->SplitPane->ScrollY = 0;
  doc->SplitPane->Caret.Pos = TTextPos{0, 1};
  doc->SetZoom(150);
  doc->ScrollTo(TPoint{0, 200});
  doc->SelectRange(5, 2, 5, 9, 0);
  // Sets all five low bits, so that their clearing during the paint and their return afterwards
  // can both be seen.
  ViewOptions.Flags |= 0x1F;
  const uint32_t flags = ViewOptions.Flags;
  const TLinePos caret = doc->Caret;
  const int32_t scrollY = doc->ScrollY, zoom = doc->Zoom;
  ASSERT_GT(scrollY, 0);
  static uint32_t flagsWhilePainting;
  static uint8_t viewWhilePainting;
  // The throw comes in mid-paint, when the document itself carries the other pane's view state
  // (ViewKind is 1, not 0) and the low flags are masked. Everything checked below therefore has to
  // be put back while the exception unwinds.
  OtherPanePaintedHook = [](TDoc& d) {
    flagsWhilePainting = ViewOptions.Flags;
    viewWhilePainting = d.ViewKind;
    throw EAbort();
  };
  EXPECT_THROW(doc->PaintOtherPane(), EAbort);
  EXPECT_EQ(flagsWhilePainting, flags & ~0x1Fu);
  EXPECT_EQ(viewWhilePainting, 1);
  EXPECT_EQ(ViewOptions.Flags, flags);
  EXPECT_EQ(doc->ViewKind, 0);
  EXPECT_EQ(doc->Zoom, zoom);
  EXPECT_EQ(doc->ScrollY, scrollY);
  EXPECT_EQ(doc->Caret.Pos.Par, caret.Pos.Par);
  EXPECT_EQ(doc->Caret.Pos.Offset, caret.Pos.Offset);
  // Fatal on failure, because the next lines read range 0.
  ASSERT_EQ(doc->Selection->Count(), 1);
  EXPECT_EQ(doc->Selection->Ranges(0)->Start.Pos.Offset, 2);
  EXPECT_EQ(doc->Selection->Ranges(0)->End.Pos.Offset, 9);
  EXPECT_EQ(doc->SplitActiveSide, 0);
  EXPECT_EQ(doc->Form->TextRect, doc->Form->PaneTextArea(0));
  EXPECT_FALSE(SplitPanesSwitching());
  EXPECT_FALSE(doc->Form->UpdateLocked());
  EXPECT_EQ(doc->PaintSuppressed, 0);
}

TEST_F(SplitView, NothingReachesTheWindowWhileTheUpdateLockIsHeld) {
  auto doc = WindowDoc({"\"abc\""});
  TDocFormBase& form = *doc->Form;
  // Paints whatever showing the window left pending, so that the count starts from a clean state.
  form.Update();
  driver.Painted = 0;
  form.LockUpdate();
  form.LockUpdate();  // nested
  form.Invalidate();
  form.Update();
  doc->Paint(0, nullptr);
  EXPECT_FALSE(form.ScrollPixels(form.TextRect, 0, 10));
  EXPECT_EQ(driver.Painted, 0);
  // Releases only the inner of two locks, so the window must still hold back its painting.
  form.UnlockUpdate();
  form.Update();
  EXPECT_EQ(driver.Painted, 0);
  form.UnlockUpdate();
  EXPECT_FALSE(form.UpdateLocked());
  form.Update();
  EXPECT_EQ(driver.Painted, 1);  // once, on release
  form.UnlockUpdate();           // an unmatched release changes nothing
  EXPECT_FALSE(form.UpdateLocked());
}

}  // namespace
