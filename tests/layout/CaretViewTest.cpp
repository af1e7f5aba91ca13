// The caret and the document view: placing and scrolling the caret, laying positions out, the
// deferred update, and the pixel work and copies of painting.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/ViewState.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "layout/Boxes.h"
#include "layout/DocView.h"
#include "layout/Lines.h"
#include "layout/ScreenSizes.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasRecorder.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Application.h"
#include "foundation/FormBase.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

// A document in the test font with a document window of 800 x 500 pixels.
std::unique_ptr<TDoc> WindowDoc(std::initializer_list<std::string_view> pars) {
  auto doc = TestFontDoc(pars);
  doc->Form = CreateDocForm(doc.get());
  doc->Form->SetBounds(0, 0, 800, 500);
  doc->Form->ArrangeControls(doc->Form->ClientRect());
  return doc;
}

std::string Words(int n) {
  std::string s = "\"";
  for (int i = 0; i < n; ++i) s += "word" + std::to_string(i) + " ";
  return s + "\"";
}

TEST(CaretView, TintingLightensOnDarkAndDarkensOnLight) {
  TBitmap bitmap(4, 1, pf32bit);
  bitmap.SetPixel(0, 0, clWhite);
  bitmap.SetPixel(1, 0, clBlack);
  bitmap.SetPixel(2, 0, RGBColor(200, 100, 50));
  bitmap.SetPixel(3, 0, clWhite);
  // A dark selection colour lightens: white paper takes the colour, black text turns white.
  const TColor dark = RGBColor(0, 40, 120);
  TintPixels(bitmap, TRect{0, 0, 3, 1}, dark, false, 0, 0);
  EXPECT_EQ(bitmap.GetPixel(0, 0), dark);
  EXPECT_EQ(bitmap.GetPixel(1, 0), clWhite);
  EXPECT_EQ(bitmap.GetPixel(2, 0), RGBColor(55, 195, 255));  // min(255, s + 255 - c)
  EXPECT_EQ(bitmap.GetPixel(3, 0), clWhite);                   // outside the rectangle
  // A light one darkens: black text becomes a darker shade of it.
  TBitmap light(2, 1, pf32bit);
  light.SetPixel(0, 0, clWhite);
  light.SetPixel(1, 0, clBlack);
  const TColor pale = RGBColor(250, 220, 180);
  TintPixels(light, TRect{0, 0, 2, 1}, pale, false, 0, 0);
  EXPECT_EQ(light.GetPixel(0, 0), pale);
  EXPECT_EQ(light.GetPixel(1, 0), RGBColor(80, 50, 10));  // max(0, s - (255 - c) * 2 / 3)
  // The highlight list's colour: every channel at least 0xD0, lifted by a third of its room.
  EXPECT_EQ(SelectionLayerColor(1, RGBColor(0, 150, 255)), RGBColor(0xD0, 0xD0, 255));
  EXPECT_EQ(SelectionLayerColor(1, RGBColor(90, 240, 120)), RGBColor(0xD0, 245, 0xD0));
  EXPECT_EQ(SelectionLayerColor(2, RGBColor(0, 150, 255)), TColor(0xA0FFFF));
  EXPECT_EQ(SelectionLayerColor(0, RGBColor(0, 150, 255)), RGBColor(0, 150, 255));
}

TEST(CaretView, HighlightLayerStripesTwoPixelsOfEverySix) {
  TBitmap bitmap(12, 6, pf32bit);
  bitmap.Canvas().FillRectColor(TRect{0, 0, 12, 6}, clWhite);
  TintPixels(bitmap, TRect{0, 0, 12, 6}, RGBColor(10, 10, 10), true, 3, 4);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool striped = (3 + x + 4 + y) % 6 < 2;
      EXPECT_EQ(bitmap.GetPixel(x, y) != clWhite, striped) << x << "," << y;
    }
}

TEST(CaretView, SpotlightGreysOutsideTheBandWithAndWithoutBlur) {
  TBitmap bitmap(20, 3, pf32bit);
  bitmap.Canvas().FillRectColor(TRect{0, 0, 20, 3}, RGBColor(90, 60, 30));
  const TRect band{5, 1, 15, 2};
  GreyOutsideBand(bitmap, TRect{0, 0, 20, 3}, band, 3, false, nullptr);
  const int32_t g = (90 + 60 + 30) * 3 / 18;
  EXPECT_EQ(bitmap.GetPixel(0, 0), RGBColor(g, g, g));
  EXPECT_EQ(bitmap.GetPixel(4, 1), RGBColor(g, g, g));
  EXPECT_EQ(bitmap.GetPixel(5, 1), RGBColor(90, 60, 30));  // inside the band
  EXPECT_EQ(bitmap.GetPixel(14, 1), RGBColor(90, 60, 30));

  // The blur: eleven pixels around each, those beyond the clip counted as white.
  TBitmap black(20, 1, pf32bit);
  black.Canvas().FillRectColor(TRect{0, 0, 20, 1}, clBlack);
  GreyOutsideBand(black, TRect{0, 0, 20, 1}, TRect{}, 2, true, nullptr);
  const int32_t edge = 4 * (5 * 765) / 198, next = 4 * (4 * 765) / 198;
  EXPECT_EQ(black.GetPixel(0, 0), RGBColor(edge, edge, edge));
  EXPECT_EQ(black.GetPixel(1, 0), RGBColor(next, next, next));
  EXPECT_EQ(black.GetPixel(10, 0), clBlack);  // all eleven black
  EXPECT_EQ(black.GetPixel(19, 0), RGBColor(edge, edge, edge));
}

TEST(CaretView, PrevPosStepsBackAcrossParagraphs) {
  auto doc = TestFontDoc({"\"abc\"", "\"de\""});
  struct Case {
    TTextPos from, to;
    bool moved;
  } cases[] = {{{0, 0}, {0, 0}, false}, {{0, 3}, {0, 2}, true}, {{1, 0}, {0, doc->ParLength(0) - 1}, true}};
  for (const Case& c : cases) {
    TTextPos p = c.from;
    EXPECT_EQ(doc->PrevPos(p), c.moved);
    EXPECT_EQ(p.Par, c.to.Par);
    EXPECT_EQ(p.Offset, c.to.Offset);
  }
}

TEST(CaretView, XoredCaretTwiceRestoresEveryPixel) {
  auto doc = WindowDoc({"\"abc\""});
  doc->CaretX = 3;
  doc->CaretY = 2;
  doc->CaretWidth = 3;
  doc->CaretHeight = 4;
  doc->CaretBits = {0xFFFFFF, 0x00FF00, 0x123456, 0, 0xFFFFFF, 1, 2, 3, 4, 5, 6, 0x808080};
  TBitmap bitmap(10, 10, pf32bit);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) bitmap.SetPixel(x, y, RGBColor(x * 20, y * 20, 77));
  std::vector<TColor> before;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) before.push_back(bitmap.GetPixel(x, y));
  doc->XorCaret(bitmap.Canvas());
  EXPECT_NE(bitmap.GetPixel(3, 2), before[2 * 10 + 3]);
  EXPECT_EQ(bitmap.GetPixel(6, 2), before[2 * 10 + 6]);  // right of the caret
  doc->XorCaret(bitmap.Canvas());
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(bitmap.GetPixel(x, y), before[size_t(y) * 10 + size_t(x)]) << x << "," << y;
}

TEST(CaretView, PlacementsScrollTheCaretZone) {
  auto doc = WindowDoc({"\"abc\""});
  // Don't-care position (the document is not one of the open ones); a caret at (900, 1000). The
  // view is the text area, the scroll bars left out.
  struct Case {
    uint8_t placement;
    int32_t fromY, x, y;
  } cases[] = {
      {0, 0, 133, 543},    {1, 0, 133, 785},    {2, 0, 133, 998},    {3, 0, 289, 543},  {4, 0, 133, 587},
      {5, 0, 133, 539},    {6, 0, 133, 683},    {7, 0, 133, 539},    {0, 3000, 133, 998}, {1, 3000, 133, 998},
      {2, 3000, 133, 998}, {3, 3000, 289, 998}, {4, 3000, 133, 950}, {5, 3000, 133, 854}, {6, 3000, 133, 998},
      {7, 3000, 133, 539},
  };
  for (const Case& c : cases) {
    doc->ExtentX = 2000;
    doc->ExtentY = 10000;
    doc->ScrollX = 0;
    doc->ScrollY = c.fromY;
    doc->CaretX = 900;
    doc->CaretY = 1000;
    doc->CaretWidth = 2;
    doc->CaretHeight = 20;
    doc->Caret.Line = 1000;  // no placed line: the caret height stands in for its ascent
    doc->EnsureCaretVisible(c.placement);
    EXPECT_EQ(doc->ScrollX, c.x) << int(c.placement) << " from " << c.fromY;
    EXPECT_EQ(doc->ScrollY, c.y) << int(c.placement) << " from " << c.fromY;
  }
}

TEST(CaretView, MiddlePositionCentresTheCaretLineAtBothEnds) {
  auto doc = TestFontDoc({Words(8), Words(8), Words(8), Words(8), Words(8), Words(8), Words(8), Words(8), Words(8),
                     Words(8), Words(8), Words(8), Words(8), Words(8), Words(8), Words(8), Words(8), Words(8),
                     Words(8), Words(8), Words(8), Words(8), Words(8), Words(8), Words(8), Words(8), Words(8)});
  doc->Form = CreateDocForm(doc.get());
  doc->Form->SetBounds(0, 0, 800, 500);
  RegisterOpenDoc(doc.get());
  const int32_t saved = EditOptions.PrefCurPos;
  EditOptions.PrefCurPos = 1;
  doc->FormatAllPages();
  doc->ArrangePages();
  for (int32_t par : {0, doc->ParCount() - 1}) {
    doc->SetCaret(par, 0, 0, 0);
    TLine* line = doc->CaretLine();
    ASSERT_NE(line, nullptr);
    const TPoint o = line->Box->ToDocCoords(line->Box->PixelInsets.left, line->Box->PixelInsets.top);
    const int32_t top = o.y + doc->TwipsToPixelsY(line->Top);
    const int32_t middle = top + line->GetPixelHeight() / 2 - doc->ScrollY;
    EXPECT_NEAR(middle, doc->Form->TextRect.Height() / 2, 2) << par;
  }
  EditOptions.PrefCurPos = saved;
  UnregisterOpenDoc(doc.get());
}

TEST(CaretView, TheCaretPassesOverCellsContinuingAVerticalMerge) {
  auto doc = BuildDoc(
      "par 0 \"top\"{cell}\npar 1 \"b\"{cell}\npar 2 {row merge=1,0}\n"
      "par 3 {cell}\npar 4 \"c\"{cell}\npar 5 {row merge=2,0}\n"
      "par 6 {cell}\npar 7 \"d\"{cell}\npar 8 {row merge=2,0}\n"
      "par 9 \"after\"{containerbreak}\n");
  struct Case {
    int32_t par, offset;
    TTextPos expected;
  } cases[] = {{3, 0, {4, 0}}, {6, 0, {7, 0}}, {0, 2, {0, 2}}, {4, 9, {4, doc->ParLength(4)}}};
  for (const Case& k : cases) {
    doc->SetCaret(k.par, k.offset, 0, 0);
    EXPECT_EQ(doc->Caret.Pos, k.expected) << "into " << k.par << "," << k.offset;
  }
}

TEST(CaretView, SuperscriptRaisesAndSubscriptLowersTheCaret) {
  auto doc = WindowDoc({"\"abc def\""});
  doc->FormatAllPages();
  doc->SetCaret(0, 2, 0, 0);
  ASSERT_NE(doc->CaretLine(), nullptr);
  doc->CaretFontMetrics = {20, 16, 4};
  doc->TypingFormat.VertPos = 0;
  doc->TypingFormat.SmallCaps = 0;
  doc->UpdateCaretCoords();
  const int32_t normal = doc->CaretY;
  doc->TypingFormat.VertPos = 1;
  doc->UpdateCaretCoords();
  EXPECT_EQ(doc->CaretY, normal + 16 - MulDiv(16, 100, 65));
  doc->TypingFormat.VertPos = 2;
  doc->UpdateCaretCoords();
  EXPECT_EQ(doc->CaretY, normal + 16 + MulDiv(4, 100, 65) - 20);
  EXPECT_GT(doc->CaretY, normal);
}

TEST(CaretView, MakeVisibleReturnsForHeaderAndUnplacedParagraphs) {
  auto doc = WindowDoc({"\"body\"", "\"note text\"", "\"header text\""});
  doc->StoryCounts[0] = 1;
  doc->StoryCounts[1] = 1;  // a note paragraph no mark refers to: it never gets a line on a page
  doc->StoryCounts[3] = 1;
  for (int32_t par : {1, 2}) {
    TLinePos pos{};
    pos.Pos = TTextPos{par, 2};
    doc->MakeVisible(pos, 0);  // returns
    EXPECT_GE(pos.Page, 0) << par;
  }
  EXPECT_TRUE(doc->FormattingComplete);
}

TEST(CaretView, ShowPosAndQuietMovesLeaveTheCaretAlone) {
  auto doc = WindowDoc({Words(30), Words(30), Words(30), Words(30), Words(30), Words(30), Words(30), Words(30),
                        Words(30), Words(30), Words(30), Words(30), Words(30), Words(30), Words(30), Words(30)});
  doc->FormatAllPages();
  doc->ArrangePages();
  doc->SetCaret(0, 3, 0, 0);
  doc->SelectRange(0, 1, 0, 3, 0);
  const TLinePos caret = doc->Caret;
  const TCharFormat typing = doc->TypingFormat;
  const TTextRange selected = *doc->Selection->Ranges(0);
  TLinePos far{};
  far.Pos = TTextPos{doc->ParCount() - 1, 5};
  doc->ShowPos(far);
  EXPECT_GT(doc->ScrollY, 0);  // scrolled to the far position
  EXPECT_EQ(doc->Caret.Pos.Par, caret.Pos.Par);
  EXPECT_EQ(doc->Caret.Pos.Offset, caret.Pos.Offset);
  EXPECT_EQ(memcmp(&doc->TypingFormat, &typing, sizeof typing), 0);
  EXPECT_TRUE(SameTextRange(*doc->Selection->Ranges(0), selected));

  // A move with option 0x8 leaves the caret picture and the scroll position as they are.
  const std::vector<uint32_t> bits = doc->CaretBits;
  const int32_t scroll = doc->ScrollY, width = doc->CaretWidth;
  TLinePos start{};
  doc->MoveCaretTo(start, 0x8);
  EXPECT_EQ(doc->Caret.Pos.Par, 0);
  EXPECT_EQ(doc->Caret.Pos.Offset, 0);
  EXPECT_EQ(doc->ScrollY, scroll);
  EXPECT_EQ(doc->CaretBits, bits);
  EXPECT_EQ(doc->CaretWidth, width);
}

TEST(CaretView, PixelWorkAtTwiceTheDensityCountsPixelsOfTheView) {
  // 6 x 2 pixels of the view in 12 x 4 device pixels.
  TBitmap bitmap(12, 4, pf32bit);
  bitmap.SetDeviceScale(2);
  bitmap.Canvas().FillRectColor(TRect{0, 0, 6, 2}, clWhite);
  TintPixels(bitmap, TRect{0, 0, 6, 2}, RGBColor(10, 10, 10), true, 3, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool striped = (3 + x / 2 + 4 + y / 2) % 6 < 2;
      EXPECT_EQ(bitmap.GetPixel(x, y) != clWhite, striped) << x << "," << y;
    }
  // The band and the clip are pixels of the view; the blur spans eleven of them.
  TBitmap black(40, 2, pf32bit);
  black.SetDeviceScale(2);
  black.Canvas().FillRectColor(TRect{0, 0, 20, 1}, clBlack);
  GreyOutsideBand(black, TRect{0, 0, 20, 1}, TRect{8, 0, 12, 1}, 2, true, nullptr);
  const int32_t edge = 4 * (10 * 765) / (18 * 21);
  EXPECT_EQ(black.GetPixel(0, 1), RGBColor(edge, edge, edge));
  EXPECT_EQ(black.GetPixel(39, 0), RGBColor(edge, edge, edge));
  EXPECT_EQ(black.GetPixel(14, 0), clBlack);  // all black around it
  EXPECT_EQ(black.GetPixel(16, 1), clBlack);  // inside the band
  EXPECT_EQ(black.GetPixel(23, 1), clBlack);
}

// A document of real-font paragraphs shown, laid out and arranged in a window of 800 x 500.
std::unique_ptr<TDoc> ShownDoc(std::initializer_list<std::string_view> pars) {
  auto doc = BuildPars(pars);
  doc->Form = CreateDocForm(doc.get());
  doc->Form->SetBounds(0, 0, 800, 500);
  doc->Form->ArrangeControls(doc->Form->ClientRect());
  doc->Form->Parent()->Show();
  doc->FormatAllPages();
  doc->ArrangePages();
  return doc;
}

class CaretViewWindow : public ::testing::Test {
 protected:
  void SetUp() override { CreateSharedDrawingObjects(); }
  THeadlessDriver driver;
};

TEST_F(CaretViewWindow, DeferredUpdateRepaintsWhenItsDeadlineComes) {
  auto doc = WindowDoc({"\"abc\""});
  doc->Form->Parent()->Show();
  RegisterOpenDoc(doc.get());
  doc->Form->Update();
  const int32_t paints = doc->PaintCount;
  doc->ScheduleUpdate(100);
  EXPECT_FALSE(PollDocumentUpdates());
  driver.AdvanceClock(99);
  EXPECT_FALSE(PollDocumentUpdates());
  driver.AdvanceClock(1);
  EXPECT_TRUE(PollDocumentUpdates());
  EXPECT_EQ(doc->UpdatePending, 0);
  EXPECT_EQ(doc->PaintCount, paints + 1);
  doc->ScheduleUpdate(0);  // at once
  EXPECT_TRUE(PollDocumentUpdates());
  UnregisterOpenDoc(doc.get());
  doc->Form->Parent()->Hide();
}

TEST_F(CaretViewWindow, HiddenAndReentrantPaintsAreDroppedAndPartialPaintsCopyOnlyDirtyParts) {
  auto doc = WindowDoc({"\"abc\""});
  doc->Form->Parent()->Show();
  doc->Form->Update();
  TBitmap window(800, 500, pf32bit);
  window.Canvas().FillRectColor(TRect{0, 0, 800, 500}, RGBColor(1, 2, 3));
  const TRegion all(TRect{0, 0, 800, 500});

  // A paint inside a paint does nothing and drops the update region.
  int32_t paints = doc->PaintCount;
  PaintStateWord() |= kPaintInProgress;
  doc->UpdateRegion = std::make_unique<TRegion>(all);
  doc->PaintWindow(window.Canvas(), all);
  PaintStateWord() &= ~kPaintInProgress;
  EXPECT_EQ(doc->PaintCount, paints);
  EXPECT_EQ(doc->UpdateRegion, nullptr);

  // Behind a maximised active document it cannot be seen.
  auto active = WindowDoc({"\"x\""});
  active->Form->WindowState = 2;
  SetActiveDoc(active.get());
  RegisterOpenDoc(doc.get());
  doc->PaintWindow(window.Canvas(), all);
  EXPECT_EQ(doc->PaintCount, paints);
  EXPECT_EQ(window.GetPixel(400, 250), RGBColor(1, 2, 3));
  SetActiveDoc(nullptr);
  UnregisterOpenDoc(doc.get());

  // A partial paint that repainted nothing copies nothing; a full one copies its clip.
  TCompoundFragment* changed = AcquireFragmentWithRange(TextRange(0, 0, 0, 1));
  doc->PendingPaintRanges = changed;
  doc->PaintWindow(window.Canvas(), all);
  ReleaseFragment(changed);
  EXPECT_EQ(doc->PaintCount, paints + 1);
  EXPECT_EQ(window.GetPixel(400, 250), RGBColor(1, 2, 3));
  doc->PaintWindow(window.Canvas(), all);
  EXPECT_EQ(doc->PaintCount, paints + 2);
  EXPECT_NE(window.GetPixel(400, 250), RGBColor(1, 2, 3));
  EXPECT_EQ(window.GetPixel(790, 250), RGBColor(1, 2, 3));  // the scroll bar's place is not the view's
  doc->Form->Parent()->Hide();
}

TEST_F(CaretViewWindow, FocusedWindowShowsTheCaretPictureAtTheCaret) {
  auto doc = WindowDoc({"\"abc def\""});
  doc->Form->Parent()->Show();
  doc->FormatAllPages();
  doc->ArrangePages();
  Application().SetFocus(doc->Form);
  ASSERT_TRUE(doc->Form->Focused());
  doc->SetCaret(0, 2, 0, 0);
  const TCaretState& caret = Application().Caret();
  EXPECT_EQ(caret.Owner, doc->Form);
  EXPECT_TRUE(caret.Visible());
  EXPECT_EQ(caret.Pos.x, doc->CaretWindowPos().x);
  EXPECT_EQ(caret.Pos.y, doc->CaretWindowPos().y);
  EXPECT_EQ(caret.Width, doc->CaretWidth);
  EXPECT_EQ(caret.Height, doc->CaretHeight);
  EXPECT_EQ(caret.Bits, doc->CaretBits);
  Application().DestroyCaret();
  doc->Form->Parent()->Hide();
}

TEST_F(CaretViewWindow, TheCaretTakesTheChosenThicknessColourAndIndicator) {
  auto doc = WindowDoc({"\"abc def\""});
  doc->Form->Parent()->Show();
  doc->FormatAllPages();
  doc->ArrangePages();
  const TEditOptions saved = EditOptions;
  const uint8_t overtype = OvertypeMode;
  struct Case {
    const char* Name;
    uint8_t Overtype;
    std::function<void(TEditOptions&)> Set;
    int32_t Width;
    uint32_t BarMask;  // the XOR mask of the bar's pixels (0x00RRGGBB)
    int32_t Marker;
  } cases[] = {
      {"insert mode, the defaults", 0, [](TEditOptions&) {}, kDefaultCaretWidth, 0xFFFFFF, 0},
      {"overwrite mode, the defaults: 5 px of red", 1, [](TEditOptions&) {}, 5, 0x00FFFF, 0},
      {"a 7 px green insert caret", 0, [](TEditOptions& e) {
         e.CaretFlags[1] = 7;
         e.CaretCol = 0x00FF00;
       }, 7, 0xFF00FF, 0},
      {"the indicator of size 1 beside a 2 px caret", 0, [](TEditOptions& e) { e.CaretFlags[0] = 3; }, 8, 0xFFFFFF, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditOptions = TEditOptions();
    c.Set(EditOptions);
    OvertypeMode = c.Overtype;
    doc->SetCaret(0, 2, 0, 0);
    doc->UpdateTypingFormat();
    EXPECT_EQ(doc->CaretWidth, c.Width);
    EXPECT_EQ(doc->CaretHeight, doc->CaretFontMetrics.Height + 2 * c.Marker);
    const int32_t middle = doc->CaretHeight / 2;
    ASSERT_EQ(doc->CaretBits.size(), size_t(doc->CaretWidth) * size_t(doc->CaretHeight));
    EXPECT_EQ(doc->CaretBits[size_t(middle) * size_t(doc->CaretWidth) + size_t(doc->CaretXAdjust)], c.BarMask);
  }
  EditOptions = saved;
  OvertypeMode = overtype;
  Application().DestroyCaret();
  doc->Form->Parent()->Hide();
}

// The window's picture of a line of text: at a density of 2 the view draws the text at the
// device's resolution (edges fall inside the 2 x 2 blocks of view pixels), not enlarged, and the
// selection's tint still covers exactly the selected pixels.
TEST_F(CaretViewWindow, AtTwiceTheDensityTextIsDrawnAtTheDevicesResolution) {
  driver.SetScaleFactor(2);
  const std::string serif = R"({Font="Liberation Serif"}{Size=24})";
  const std::string first = serif + R"("Sharp glyphs on a screen of high density, quick brown fox.")";
  const std::string second = serif + R"("A selected line of text.")";
  auto doc = ShownDoc({first, second});
  doc->SelectRange(1, 0, 1, doc->ParLength(1), 0);
  doc->Form->Invalidate();
  doc->Form->Update();
  TBitmap* buffer = doc->Form->TopLevelWindow()->Buffer();
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->DeviceScale(), 2);
  // A line's rectangle in the window's (logical) pixels.
  const auto lineRect = [&](int32_t par) {
    TLine* line = doc->GetLine(par, 0);
    const TPoint o = line->Box->ToDocCoords(line->Box->PixelInsets.left, line->Box->PixelInsets.top);
    const TPoint w = doc->Form->ClientToTopLevel(
        TPoint{o.x + doc->Form->TextRect.left - doc->ScrollX, o.y + doc->Form->TextRect.top - doc->ScrollY});
    const int32_t top = w.y + doc->TwipsToPixelsY(line->Top);
    return TRect{w.x, top, w.x + line->Box->PixelBounds.Width() - line->Box->PixelInsets.left -
                               line->Box->PixelInsets.right, top + line->GetPixelHeight()};
  };
  const auto device = [&](int32_t x, int32_t y) { return buffer->GetPixel(x, y) & 0xFFFFFF; };
  const TRect text = lineRect(0);
  int inked = 0, split = 0;
  for (int32_t y = text.top; y < text.bottom; ++y)
    for (int32_t x = text.left; x < text.right; ++x) {
      const TColor a = device(2 * x, 2 * y), b = device(2 * x + 1, 2 * y), c = device(2 * x, 2 * y + 1),
                   d = device(2 * x + 1, 2 * y + 1);
      if (a == clWhite && b == clWhite && c == clWhite && d == clWhite) continue;
      ++inked;
      split += !(a == b && a == c && a == d);
    }
  ASSERT_GT(inked, 200);
  EXPECT_GT(split * 4, inked) << split << " of " << inked << " inked view pixels hold more than one colour";
  // The paper above the selected line's first letter takes the selection colour in every device
  // pixel; above the unselected line's it stays white.
  const TRect selected = lineRect(1);
  const TColor tint = static_cast<TColor>(GetPaletteColor(1)) & 0xFFFFFF;
  for (int32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(device(2 * (selected.left + 1) + k, 2 * (selected.top + 1) + k), tint);
    EXPECT_EQ(device(2 * (text.left + 1) + k, 2 * (text.top + 1) + k), clWhite);
  }
  doc->Form->Parent()->Hide();
  SharedServiceBitmap()->SetDeviceScale(1);
}

// While the wrap points of the one selected shape are edited, its path and a handle on each point
// are drawn over the view.
TEST_F(CaretViewWindow, PointEditingShowsAHandleOnEveryWrapPoint) {
  const std::string serif = R"({Font="Liberation Serif"}{Size=24})";
  const std::string anchor = R"({field< #0 kind 7 shape png 120x80 wrap=4 z=0}{field> #0 kind 7})" + serif +
                             R"("The anchor of a picture the text wraps tightly round.")";
  const std::string other = serif + R"("Another paragraph.")";
  auto doc = ShownDoc({anchor, other});
  TPage& page = *doc->Pages->Get<TPage>(0);
  ASSERT_TRUE(page.Shapes && page.Shapes->Count == 1);
  TShape* shape = page.Shapes->Get<TShape>(0);
  ASSERT_EQ(shape->AnchorPage, 0);
  // The first side crosses the picture's middle, where it is white.
  shape->Props.WrapPolygon = {{0, 10800}, {21600, 10800}, {10800, 21600}};
  const std::vector<TPoint> points = shape->GetWrapPolygonOnPage();
  ASSERT_EQ(points.size(), 4u);
  const TPoint origin = doc->Form->ClientToTopLevel(TPoint{doc->Form->TextRect.left - doc->ScrollX + page.PixelBounds.left,
                                                           doc->Form->TextRect.top - doc->ScrollY + page.PixelBounds.top});
  const int32_t half = ScreenSize(ssHandle) / 2;
  const auto pixel = [&](TPoint p, int32_t dx, int32_t dy) {
    doc->Form->Invalidate();
    doc->Form->Update();
    return doc->Form->TopLevelWindow()->Buffer()->GetPixel(origin.x + p.x + dx, origin.y + p.y + dy) & 0xFFFFFF;
  };
  const TColor text = static_cast<TColor>(GetPaletteColor(0)) & 0xFFFFFF;
  const TColor paper = static_cast<TColor>(GetPaletteColor(3)) & 0xFFFFFF;
  doc->SelectedObjects->Add(shape);
  doc->PointEditShape = shape;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    EXPECT_EQ(pixel(points[i], 0, 0), text) << i;            // filled
    EXPECT_EQ(pixel(points[i], -half, -half), paper) << i;   // framed twice
    EXPECT_EQ(pixel(points[i], -half + 1, 0), paper) << i;
    EXPECT_EQ(pixel(points[i], -half + 2, 0), text) << i;
  }
  // The path: a dotted red line through the points, in the view's pixels.
  {
    TCanvasRecording rec(SharedServiceBitmap()->Canvas());
    doc->Form->Invalidate();
    doc->Form->Update();
    const std::vector<const TCanvasCall*> paths = rec.Recorder.Of(ccPolyline);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->Pen.Style, psDot);
    EXPECT_EQ(paths[0]->Pen.Color, TColor(0x0000FF));
    ASSERT_EQ(paths[0]->Points.size(), points.size());
    const TPoint inForm{doc->Form->TextRect.left - doc->ScrollX + page.PixelBounds.left,
                        doc->Form->TextRect.top - doc->ScrollY + page.PixelBounds.top};
    for (size_t i = 0; i < points.size(); ++i)
      EXPECT_EQ(paths[0]->Points[i], (TPoint{points[i].x + inForm.x, points[i].y + inForm.y})) << i;
  }
  // With a second shape selected, or without point editing, no handles.
  doc->PointEditShape = nullptr;
  EXPECT_NE(pixel(points[2], 0, 0), text);
  doc->PointEditShape = shape;
  doc->PreviewMode = 1;
  EXPECT_NE(pixel(points[2], 0, 0), text);
  doc->PreviewMode = 0;
  // A caret move keeps point editing only while the shape stays selected with a wrap of its
  // own outline; an ordinary move leaves the shapes and so ends it.
  struct Case {
    bool keepShapes;
    int32_t wrap;
    bool kept;
  } cases[] = {{true, 4, true}, {true, 5, true}, {true, 2, false}, {false, 4, false}};
  for (const Case& k : cases) {
    doc->SelectedObjects->Clear();
    doc->SelectedObjects->Add(shape);
    doc->PointEditShape = shape;
    shape->Props.WrapType = k.wrap;
    {
      TFlagScope keep(*doc, dsKeepSelectedShapes, k.keepShapes);
      doc->MoveCaretTo(doc->Caret, 0x8);
    }
    EXPECT_EQ(doc->PointEditShape == shape, k.kept) << k.keepShapes << " wrap " << k.wrap;
    EXPECT_EQ(doc->SelectedObjects->Count, k.keepShapes ? 1 : 0) << k.keepShapes << " wrap " << k.wrap;
  }
  shape->Props.WrapType = 4;
  doc->SelectedObjects->Clear();
  doc->PointEditShape = nullptr;
  doc->Form->Parent()->Hide();
}

}  // namespace
