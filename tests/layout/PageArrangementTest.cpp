// Page arrangement: page rectangles, rows and scroll extents for the page view, the spreads, hidden
// white space, the draft strip and placeholders; zoom modes; visibility queries; the window.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "document/Document.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/ViewState.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/host/headless/Driver.h"
#include "tests/layout/LayoutTestSupport.h"

namespace {

// Page sizes in twips: portrait letter (816 x 1056 pixels at 100 %), landscape (1056 x 816), a
// small page (480 x 672).
constexpr TPoint kPortrait{12240, 15840};
constexpr TPoint kLandscape{15840, 12240};
constexpr TPoint kSmall{7200, 10080};

class PageArrangement : public ::testing::Test {
 protected:
  void SetUp() override {
    InitDocumentUnit();
    doc_.reset(CreateDocWithWindow());
    Resize(1000, 700);
  }
  void TearDown() override {
    doc_->FreePages();
    UnregisterOpenDoc(doc_.get());
    doc_.reset();
    GeneralOptions.FlagsDOn = flagsOn_;
    GeneralOptions.FlagsDOff = flagsOff_;
    ViewOptions.Flags = viewFlags_;
    ViewOptions.Spotlight = spotlight_;
    EditOptions.PrefCurPos = prefCurPos_;
    DynamicOptions.ViewMode = viewMode_;
  }

  TDoc& Doc() { return *doc_; }
  void Resize(int32_t width, int32_t height) { doc_->Form->SetBounds(0, 0, width, height); }
  TPageParams& Section(int32_t i) { return doc_->Sections->Get<TSection>(i)->Page; }
  void SetSectionPage(int32_t i, TPoint size) {
    while (doc_->Sections->Count <= i) doc_->Sections->Add(new TSection(doc_.get()));
    doc_->SetFlag(dsSectionRangesStale, true);
    Section(i).Width = size.x;
    Section(i).Height = size.y;
  }
  void KeepSections(int32_t count) {
    while (doc_->Sections->Count > count) {
      delete doc_->Sections->Get<TSection>(doc_->Sections->Count - 1);
      doc_->Sections->DeleteLast();
    }
    doc_->SetFlag(dsSectionRangesStale, true);
  }

  // A page of the size at the end of the pages. With text, a body box between the top and bottom
  // margins (1440 twips) holds a line; with headers, a header and a footer box, each holding a
  // line of their own, stand above and below it.
  TPage* AddPage(TPoint size, bool text = true, bool headers = false) {
    TPage* page = NewBox(doc_.get());
    page->Bounds = TRect{0, 0, size.x, size.y};
    page->PageIndex = doc_->Pages->Count;
    if (headers) {
      page->HeaderBox = AddChildBox(*page, bkBox, TRect{1440, 720, size.x - 1440, 1440}, bfFlow | bfText, 3);
      PlaceLine(*page->HeaderBox, *AddLine(*doc_->Par(0), 0, 1, 0));
    }
    TBox* body = AddChildBox(*page, bkBox, TRect{1440, 1440, size.x - 1440, size.y - 1440}, bfBody);
    TBox* area = AddChildBox(*body, bkBox, TRect{0, 0, size.x - 2880, 500}, bfFlow | bfText, 0);
    if (text) PlaceLine(*area, *AddLine(*doc_->Par(0), 0, 1, 0));
    if (headers) {
      page->FooterBox =
          AddChildBox(*page, bkBox, TRect{1440, size.y - 1440, size.x - 1440, size.y - 720}, bfFlow | bfText, 3);
      PlaceLine(*page->FooterBox, *AddLine(*doc_->Par(0), 0, 1, 0));
    }
    doc_->Pages->Add(page);
    return page;
  }
  std::vector<TRect> PageRects() {
    std::vector<TRect> out;
    for (int32_t i = 0; i < doc_->Pages->Count; ++i) out.push_back(doc_->GetPageRect(i));
    return out;
  }
  std::vector<int32_t> Rows() {
    return std::vector<int32_t>(doc_->RowTops.begin(), doc_->RowTops.begin() + doc_->LastRow + 1);
  }

  std::unique_ptr<TDoc> doc_;

 private:
  uint32_t flagsOn_ = GeneralOptions.FlagsDOn, flagsOff_ = GeneralOptions.FlagsDOff;
  uint32_t viewFlags_ = ViewOptions.Flags;
  int32_t spotlight_ = ViewOptions.Spotlight, prefCurPos_ = EditOptions.PrefCurPos;
  int32_t viewMode_ = DynamicOptions.ViewMode;
};

}  // namespace

// The page view with white space shown, at 100 % on a 96-pixel screen: the gap is 10 pixels and
// the vertical scroll bar 17.
TEST_F(PageArrangement, PageViewArrangements) {
  struct Case {
    const char* name;
    int32_t width;
    uint8_t fit;
    bool oneColumn, centred, titleAlone;
    int32_t cursorPos;  // -1: the document is not an open one (the position does not matter)
    bool spotlight;
    std::vector<TPoint> sections, pages;
    std::vector<TRect> rects;
    std::vector<int32_t> rows;
    int32_t extentX, extentY;
  } cases[] = {
      {"one column, centred", 1000, 0, false, true, true, -1, false, {kPortrait},
       {kPortrait, kPortrait, kPortrait},
       {{92, 10, 908, 1066}, {92, 1076, 908, 2132}, {92, 2142, 908, 3198}}, {10, 1076, 2142}, 1000, 3208},
      {"three a row, centred", 2600, 0, false, true, true, -1, false, {kPortrait},
       {kPortrait, kPortrait, kPortrait},
       {{66, 10, 882, 1066}, {892, 10, 1708, 1066}, {1718, 10, 2534, 1066}}, {10}, 2600, 1076},
      {"three a row from the left", 2600, 0, false, false, true, -1, false, {kPortrait},
       {kPortrait, kPortrait, kPortrait},
       {{10, 10, 826, 1066}, {836, 10, 1652, 1066}, {1662, 10, 2478, 1066}}, {10}, 2600, 1076},
      {"the option of one column", 2600, 0, true, true, true, -1, false, {kPortrait},
       {kPortrait, kPortrait, kPortrait},
       {{892, 10, 1708, 1066}, {892, 1076, 1708, 2132}, {892, 2142, 1708, 3198}}, {10, 1076, 2142}, 2600, 3208},
      {"two pages, the title page alone", 2000, 4, true, true, true, -1, false, {kPortrait},
       {kPortrait, kPortrait, kPortrait},
       {{1005, 10, 1821, 1066}, {179, 1076, 995, 2132}, {1005, 1076, 1821, 2132}}, {10, 1076}, 2000, 2142},
      {"two pages side by side", 2000, 4, false, true, false, -1, false, {kPortrait},
       {kPortrait, kPortrait, kPortrait},
       {{179, 10, 995, 1066}, {1005, 10, 1821, 1066}, {179, 1076, 995, 2132}}, {10, 1076}, 2000, 2142},
      {"two pages of a one-page document: the page in the middle", 2000, 4, true, true, true, -1, false,
       {kPortrait}, {kPortrait}, {{583, 10, 1399, 1066}}, {10}, 2000, 1076},
      {"the same without the centred page view", 2000, 4, false, false, false, -1, false, {kPortrait},
       {kPortrait}, {{583, 10, 1399, 1066}}, {10}, 2000, 1076},
      {"mixed sizes and a landscape section", 1200, 0, false, true, true, -1, false, {kPortrait, kLandscape},
       {kPortrait, kLandscape, kSmall},
       {{183, 10, 999, 1066}, {72, 1076, 1128, 1892}, {351, 1902, 831, 2574}}, {10, 1076, 1902}, 1200, 2584},
      {"the caret preferably in the middle", 1000, 0, false, true, true, 1, false, {kPortrait}, {kPortrait},
       {{92, 360, 908, 1416}}, {360}, 1000, 1776},
      {"the caret preferably at the bottom", 1000, 0, false, true, true, 2, false, {kPortrait}, {kPortrait},
       {{92, 640, 908, 1696}}, {640}, 1000, 1706},
      {"the caret preferably at the top", 1000, 0, false, true, true, 0, false, {kPortrait}, {kPortrait},
       {{92, 10, 908, 1066}}, {10}, 1000, 1706},
      {"the spotlight centred", 1000, 0, false, true, true, -1, true, {kPortrait}, {kPortrait},
       {{92, 360, 908, 1416}}, {360}, 1000, 1776},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc().FreePages();
    GeneralOptions.FlagsDOff = c.oneColumn ? 2u : 0u;
    GeneralOptions.FlagsDOn = 0x7FFFFFFF & ~(c.centred ? 0u : 1u << 6) & ~(c.titleAlone ? 0u : 1u << 8);
    if (c.cursorPos >= 0) {
      RegisterOpenDoc(&Doc());
      EditOptions.PrefCurPos = c.cursorPos;
    } else {
      UnregisterOpenDoc(&Doc());
    }
    Doc().Spotlight = c.spotlight;
    ViewOptions.Spotlight = 0x40;
    KeepSections(static_cast<int32_t>(c.sections.size()));
    for (size_t i = 0; i < c.sections.size(); ++i) SetSectionPage(static_cast<int32_t>(i), c.sections[i]);
    for (TPoint p : c.pages) AddPage(p);
    Doc().FitMode = 0;  // resizing would fit the zoom to the window
    Resize(c.width, 700);
    Doc().FitMode = c.fit;
    Doc().FormattingComplete = 1;
    Doc().ArrangePages();
    EXPECT_EQ(PageRects(), c.rects);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(Doc().ExtentX, c.extentX);
    EXPECT_EQ(Doc().ExtentY, c.extentY);
    EXPECT_EQ(Doc().LastPlaceholder, -1);
    EXPECT_EQ(Doc().Form->ScrollBars[sbVertical].PageSize, c.fit == 4 ? 1066 : 630);  // a page a step
  }
}

TEST_F(PageArrangement, HiddenWhiteSpaceLeavesTheTextAndCloseGaps) {
  ViewOptions.Flags |= kViewWhiteSpaceHidden;
  TPage* first = AddPage(kPortrait, true, true);
  TPage* empty = AddPage(kPortrait, false, true);  // only its header and footer hold lines
  TPage* last = AddPage(kPortrait, true, true);
  TShape inHeader(&Doc()), inBody(&Doc()), onEmpty(&Doc());
  inHeader.Layer = 3;
  inBody.Current = TRect{2000, 3000, 4000, 5000};
  first->Shapes->Add(&inHeader);
  first->Shapes->Add(&inBody);
  empty->Shapes->Add(&onEmpty);
  Doc().FormattingComplete = 1;
  for (int pass = 0; pass < 2; ++pass) {  // arranging again changes nothing
    SCOPED_TRACE(pass);
    Doc().ArrangePages();
    // 100 twips of room above the body's top at 1440: 1340 twips are cut. The first page shows
    // 13160 twips (877 pixels), the empty one less than nothing, the last one the rest of its
    // page (14500 twips, 967 pixels). Rows 2 pixels apart, 5 at the ends.
    EXPECT_EQ(PageRects(),
              (std::vector<TRect>{{92, 5, 908, 882}, {92, 884, 908, 882}, {92, 884, 908, 1851}}));
    EXPECT_EQ(Rows(), (std::vector<int32_t>{5, 884, 884}));
    EXPECT_EQ(Doc().ExtentY, 1856);
    for (TPage* page : {first, empty, last}) {
      EXPECT_EQ(page->Count, 1);  // the header and footer boxes are gone
      EXPECT_EQ(page->HeaderBox, nullptr);
      EXPECT_EQ(page->FooterBox, nullptr);
    }
    // The body's first line 100 twips (7 pixels) below the page's top edge.
    EXPECT_EQ(first->Child(0)->ToDocCoords(0, 0).y - first->PixelBounds.top, 7);
    EXPECT_EQ(first->HiddenTop, 1340);
    EXPECT_EQ(first->Shapes->Count, 1);
    EXPECT_EQ(first->Shapes->Get<TShape>(0), &inBody);
    EXPECT_EQ(inBody.Current, (TRect{2000, 1660, 4000, 3660}));
    EXPECT_EQ(empty->Shapes->Count, 0);
  }
  first->Shapes->Clear();
}

TEST_F(PageArrangement, DraftStripsTouchAndCentre) {
  // Draft pages are as wide as the draft text (9360 twips) and 720 twips; their text is in the
  // body box from the page's top.
  auto addStrip = [&](int32_t textHeight) {
    TPage* page = NewBox(&Doc());
    page->Bounds = TRect{0, 0, 10080, 126720};
    TBox* body = AddChildBox(*page, bkBox, TRect{0, 0, 10080, textHeight}, bfBody | bfFlow | bfText, 0);
    PlaceLine(*body, *AddLine(*Doc().Par(0), 0, 1, 0));
    Doc().Pages->Add(page);
  };
  addStrip(2880);
  addStrip(1440);
  Doc().FormattingComplete = 1;
  // The draft gap is 30 pixels of the interface less 360 twips: 6. The strip is 672 pixels.
  struct Case {
    uint8_t view;
    bool centredView, centreStrip, firstInTable;
    int32_t x, y;
  } cases[] = {
      {1, true, false, false, 164, 10},  {1, false, false, false, 6, 10}, {1, false, true, false, 164, 10},
      {1, true, false, true, 164, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.view) << c.centredView << c.centreStrip << c.firstInTable);
    Doc().ViewKind = c.view;
    ViewOptions.Flags = c.centredView ? ViewOptions.Flags | kViewCentredDraft : ViewOptions.Flags & ~kViewCentredDraft;
    Doc().CentreDraftStrip = c.centreStrip;
    Doc().Par(0)->Format.Set(TParFormat::InTable, c.firstInTable ? 1 : 0);
    Doc().ArrangePages();
    EXPECT_EQ(Doc().GetDraftGap(), 6);
    EXPECT_EQ(Doc().GetDraftTextWidth(), 9360);
    // 192 and 96 pixels high, each a pixel less so that the next one starts on its last line.
    EXPECT_EQ(PageRects(), (std::vector<TRect>{{c.x, c.y, c.x + 672, c.y + 191}, {c.x, c.y + 191, c.x + 672, c.y + 286}}));
    EXPECT_EQ(Doc().ExtentX, 1000);
    EXPECT_EQ(Doc().ExtentY, 700);
  }
  Doc().Par(0)->Format.Set(TParFormat::InTable, 0);

  // Wrapped to the window: the text takes the window less the gaps and the strip's margins.
  Doc().ViewKind = 2;
  Doc().DraftWidthValid = 0;
  Resize(1200, 700);
  EXPECT_EQ(Doc().GetDraftTextWidth(), (1200 - 12) * 15 - 720);
  EXPECT_EQ(Doc().DraftWidthChanged, 1);
  EXPECT_EQ(Doc().ExtentX, 1200);
  // Pages laid out for the old width stand centred in the new strip.
  EXPECT_EQ(Doc().GetPageRect(0).left, 6 + (1200 - 12 - 1188) / 2);
}

TEST_F(PageArrangement, PlaceholdersWhilePaginationGoesOn) {
  struct Case {
    bool lastHasText;
    int32_t placeholderHeight;
  } cases[] = {{false, 1056}, {true, 528}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastHasText);
    Doc().FreePages();
    AddPage(kPortrait);
    AddPage(TPoint{12240, 7920}, c.lastHasText);
    Doc().ExtentY = 6000;  // the extent so far
    Doc().ScrollY = 0;
    Doc().FormattingComplete = 0;
    Doc().ArrangePages();
    EXPECT_EQ(PageRects(), (std::vector<TRect>{{92, 10, 908, 1066}, {92, 1076, 908, 1604}}));
    // Slots follow from the third row on while they stay within the old extent (plus a gap).
    std::vector<TRect> expected;
    for (int32_t y = 1614; y + c.placeholderHeight + 10 <= 6000; y += c.placeholderHeight + 10)
      expected.push_back(TRect{92, y, 908, y + c.placeholderHeight});
    ASSERT_EQ(Doc().LastPlaceholder, static_cast<int32_t>(expected.size()) + 1);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Doc().GetPageRect(static_cast<int32_t>(i) + 2), expected[i]) << i;
    EXPECT_EQ(Doc().GetPageRect(1000), expected.back());
    EXPECT_EQ(Doc().GetPageRect(-1), TRect{});
    EXPECT_EQ(Doc().ExtentY, 6000);  // never less than before while pagination goes on

    // At the bottom the window shows slots beyond the laid-out pages.
    Doc().ScrollToY(6000);
    EXPECT_EQ(Doc().ScrollY, 5300);
    EXPECT_EQ(Doc().LastVisiblePage(), Doc().LastPlaceholder);
    EXPECT_GT(Doc().LastVisiblePage(), 1);
    EXPECT_EQ(Doc().MostVisiblePage(), Doc().LastPlaceholder);
  }
  // Once complete there are no slots beyond the pages, and the extent is theirs.
  Doc().FormattingComplete = 1;
  Doc().ArrangePages();
  EXPECT_EQ(Doc().LastPlaceholder, -1);
  EXPECT_EQ(Doc().GetPageRect(2), TRect{});
  EXPECT_EQ(Doc().ExtentY, 1614);
  EXPECT_EQ(Doc().ScrollY, 1614 - 700);
}

TEST_F(PageArrangement, ZoomModesHoldTheZoomRange) {
  struct Case {
    int32_t width, height;
    uint8_t mode;
    int32_t zoom;
  } cases[] = {
      {60, 800, 1, 10},       // 4 % for the page width
      {10000, 800, 1, 500},   // 1222 %
      {1000, 800, 1, 119},    // (1000 - 24) / 816
      {1000, 800, 2, 153},    // (1000 - 40) / 624
      {1000, 800, 3, 73},     // the height decides: (800 - 24) / 1056
      {1000, 800, 4, 56},     // (1000 - 75) / 1632
      {100, 100000, 4, 10},   // 1 %
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << int(c.mode));
    Doc().SetZoomMode(0);
    Doc().SetZoom(100);
    Resize(c.width, c.height);
    Doc().SetZoomMode(c.mode);
    EXPECT_EQ(Doc().FitMode, c.mode);
    EXPECT_EQ(Doc().Zoom, c.zoom);
  }
  // A fitted zoom follows the window; choosing a percentage mode keeps the zoom it had.
  Resize(10000, 100000);
  EXPECT_EQ(Doc().Zoom, 500);
  Doc().SetZoomMode(0);
  EXPECT_EQ(Doc().Zoom, 500);
  Resize(60, 800);
  EXPECT_EQ(Doc().Zoom, 500);
}

TEST_F(PageArrangement, VisiblePagesMatchAScanOfThePages) {
  std::mt19937 rng(32);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  const TPoint sizes[] = {kPortrait, kLandscape, kSmall, TPoint{12240, 4000}};
  for (int iteration = 0; iteration < 150; ++iteration) {
    Doc().FreePages();
    const int32_t count = pick(1, 30);
    TPoint largest{0, 0};
    std::vector<TPoint> chosen;
    for (int32_t i = 0; i < count; ++i) {
      TPoint size = sizes[pick(0, 3)];
      largest = TPoint{std::max(largest.x, size.x), std::max(largest.y, size.y)};
      chosen.push_back(size);
    }
    SetSectionPage(0, largest);
    Doc().ViewKind = static_cast<uint8_t>(pick(0, 1));
    Doc().FitMode = pick(0, 1) ? 4 : 0;
    GeneralOptions.FlagsDOn = pick(0, 1) ? 0x7FFFFFFF : 0x7FFFFFFF & ~(1u << 8);
    const auto complete = static_cast<uint8_t>(pick(0, 1));
    const int32_t extentY = pick(0, 40000);
    // A new fitted zoom lays the document out again: the pages are made after the resize.
    Resize(pick(300, 3000), pick(200, 1500));
    Doc().FreePages();
    for (const TPoint& size : chosen) AddPage(size);
    Doc().FormattingComplete = complete;
    Doc().ExtentY = extentY;
    Doc().ArrangePages();

    // The slots and their rectangles as a scan over every page index sees them.
    const int32_t slots = std::max(count, Doc().LastPlaceholder + 1);
    // A complete one-page document has no spread.
    const int32_t spread = Doc().ViewKind == 0 && Doc().FitMode == 4 && (GeneralOptions.FlagsDOn & (1u << 8)) &&
                                   !(complete && count == 1)
                               ? 1
                               : 0;
    const int32_t perRow = Doc().PagesPerRow;
    std::vector<TRect> rects;
    for (int32_t i = 0; i < slots; ++i) rects.push_back(Doc().GetPageRect(i));
    const int32_t ch = Doc().Form->ClientHeight();
    for (int probe = 0; probe < 20; ++probe) {
      const int32_t y = pick(-50, Doc().ExtentY + 50);
      Doc().ScrollY = y;
      SCOPED_TRACE(testing::Message() << "iteration " << iteration << " y " << y);
      // The row holding y: the highest page top at or above it; that of the lowest top above the
      // window's bottom edge, when lower.
      int32_t firstTop = INT32_MIN, lastTop = INT32_MIN;
      for (const TRect& r : rects) {
        if (r.top <= y) firstTop = std::max(firstTop, r.top);
        if (r.top < y + ch) lastTop = std::max(lastTop, r.top);
      }
      int32_t first = 0, lastIndex = -1;
      for (int32_t i = slots - 1; i >= 0; --i) {
        if (rects[i].top == firstTop) first = i;
        if (rects[i].top == lastTop && lastIndex < 0) lastIndex = i;
      }
      const int32_t lastRow = lastIndex < 0 ? 0 : (lastIndex + spread) / perRow;
      int32_t last = (lastRow + 1) * perRow - 1;
      if (spread && last >= 1) --last;
      if (firstTop == INT32_MIN) first = 0;
      EXPECT_EQ(Doc().FirstVisiblePage(), first);
      EXPECT_EQ(Doc().LastVisiblePage(), last);
      // The most visible page: the best fit of its edges to the window's among the visible ones,
      // up to the first that fills the window.
      int32_t most = first;
      int64_t best = INT64_MAX;
      for (int32_t i = first; i <= Doc().LastVisiblePage(); ++i) {
        const TRect r = Doc().GetPageRect(i);
        const int64_t d = std::abs(int64_t{r.top} - y) + std::abs(int64_t{r.bottom} - (y + ch));
        if (d < best) best = d, most = i;
        if (r.top <= y && r.bottom >= y + ch) break;
      }
      EXPECT_EQ(Doc().MostVisiblePage(), most);
    }
  }
}

TEST_F(PageArrangement, SwitchingViewsAndBackGivesTheSamePages) {
  // Each switch lays the document out again; back in the page view it has the same pages.
  for (int i = 0; i < 80; ++i) {
    TPar* par = CreatePar(&Doc());
    par->AppendCode(icSpecialChar, 2);
    Doc().Paragraphs->Add(par);
  }
  Doc().StoryCounts[0] = Doc().ParCount();
  Doc().FormatAllPages();
  Doc().ArrangePages();
  const std::vector<TRect> pages = PageRects();
  ASSERT_FALSE(pages.empty());
  const TRect body = Doc().Pages->Get<TPage>(0)->PixelBounds;
  int32_t relayouts = Doc().RelayoutCount;
  for (uint8_t view : {1, 2, 0}) {
    Doc().SetViewKind(view);
    EXPECT_EQ(Doc().RelayoutCount, ++relayouts);
  }
  Doc().FormatAllPages();
  Doc().ArrangePages();
  EXPECT_EQ(PageRects(), pages);
  EXPECT_EQ(Doc().Pages->Get<TPage>(0)->PixelBounds, body);
}

TEST_F(PageArrangement, MirroredMarginsOnEvenPageNumbers) {
  TPageParams page = Section(0);
  page.MarginLeft = 1440;
  page.MarginRight = 2880;
  struct Case {
    bool mirrored;
    int32_t index, left, right;
  } cases[] = {{false, 0, 1440, 2880}, {false, 1, 1440, 2880}, {true, 0, 1440, 2880},
               {true, 1, 2880, 1440},  {true, 2, 1440, 2880},  {true, 7, 2880, 1440}};
  for (const Case& c : cases) {
    page.MirrorMargins = c.mirrored;
    const TDoc::TPageMargins m = Doc().GetPageMargins(page, c.index);
    EXPECT_EQ(m.Left, c.left) << c.mirrored << c.index;
    EXPECT_EQ(m.Right, c.right) << c.mirrored << c.index;
    EXPECT_EQ(m.LeftPixels, c.left / 15) << c.mirrored << c.index;
    EXPECT_EQ(m.RightPixels, c.right / 15) << c.mirrored << c.index;
  }
}

TEST_F(PageArrangement, LargestPageSettingsSkipContinuousSections) {
  SetSectionPage(1, TPoint{20160, 8640});
  Section(1).MarginLeft = Section(1).MarginRight = 720;
  Section(1).TextWidth = 18720;
  Doc().SetZoom(200);
  Doc().Sections->Get<TSection>(0)->BreakKind = 0;  // the second section continues the first's page
  Doc().UpdateMaxPageSettings();
  EXPECT_EQ(std::vector<int32_t>(Doc().MaxPageSettings, Doc().MaxPageSettings + 8),
            (std::vector<int32_t>{12240, 9360, 15840, 816, 1056, 1632, 2112, 9360}));
  Doc().Sections->Get<TSection>(0)->BreakKind = 1;
  Doc().UpdateMaxPageSettings();
  EXPECT_EQ(std::vector<int32_t>(Doc().MaxPageSettings, Doc().MaxPageSettings + 8),
            (std::vector<int32_t>{20160, 18720, 15840, 1344, 1056, 2688, 2112, 18720}));
}

TEST_F(PageArrangement, DraftTextWidthTakesTheWidestOfSectionsAndShapes) {
  SetSectionPage(1, kLandscape);
  Section(1).TextWidth = 12960;
  Doc().ViewKind = 1;
  EXPECT_EQ(Doc().GetDraftTextWidth(), 12960);
  Section(1).TextWidth = 14000;
  EXPECT_EQ(Doc().GetDraftTextWidth(), 12960);  // kept until something makes it stale
  auto* wide = new TShape(&Doc());
  wide->Props.WrapType = 2;
  wide->Props.Rect = TRect{-1000, 0, 15000, 1000};
  Doc().AddShape(wide);
  auto* rule = new TShape(&Doc());
  rule->Props.WrapType = 2;
  rule->Props.Rect = TRect{0, 0, 30000, 10};
  rule->Props.SetProp(spHorizRule, 1);
  Doc().AddShape(rule);
  Doc().ResetLayout();
  Doc().DraftWidthChanged = 0;
  EXPECT_EQ(Doc().GetDraftTextWidth(), 16000);
  EXPECT_EQ(Doc().DraftWidthChanged, 1);
  // Boxes of the draft views break their lines at it.
  TPage* page = AddPage(kPortrait);
  EXPECT_EQ(page->Child(0)->GetTextWidth(0), 16000);
}

TEST_F(PageArrangement, ResizingTheWindowArrangesAgainAndSetsTheScrollBars) {
  THeadlessDriver driver;
  for (int i = 0; i < 3; ++i) AddPage(kPortrait);
  Doc().FormattingComplete = 1;
  TWindow* frame = Doc().Form->Parent();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->IsTopLevel());
  frame->SetBounds(0, 0, 1100, 700);
  EXPECT_EQ(Doc().PagesPerRow, 1);
  EXPECT_EQ(Doc().GetPageRect(2), (TRect{142, 2142, 958, 3198}));
  EXPECT_EQ(Doc().ExtentY, 3208);
  const TDocFormBase& form = *Doc().Form;
  EXPECT_EQ(form.TextRect, (TRect{0, 0, 1083, 683}));
  EXPECT_EQ(form.ScrollBars[sbHorizontal].Max, 1100);
  EXPECT_EQ(form.ScrollBars[sbHorizontal].PageSize, 990);
  EXPECT_EQ(form.ScrollBars[sbVertical].Max, 3208);
  EXPECT_EQ(form.ScrollBars[sbVertical].PageSize, 630);
  EXPECT_FALSE(form.UpdatingScrollBars);
  Doc().ScrollToY(2000);
  EXPECT_EQ(Doc().ScrollY, 2000);

  frame->SetBounds(0, 0, 2600, 900);  // room for three pages in a row
  EXPECT_EQ(Doc().Form->ClientWidth(), 2600);
  EXPECT_EQ(Doc().PagesPerRow, 3);
  EXPECT_EQ(Doc().GetPageRect(2), (TRect{1718, 10, 2534, 1066}));
  EXPECT_EQ(Doc().ExtentY, 1076);
  EXPECT_EQ(Doc().ScrollY, 1076 - 900);  // kept inside the new extent
  EXPECT_EQ(form.ScrollBars[sbHorizontal].Max, 2600);
  EXPECT_EQ(form.ScrollBars[sbHorizontal].PageSize, 2340);
  EXPECT_EQ(form.ScrollBars[sbVertical].Max, 1076);
  EXPECT_EQ(form.ScrollBars[sbVertical].PageSize, 810);
  // The view is the text area: what stands under the scroll bars is out of view.
  EXPECT_EQ(Doc().GetViewRect(), (TRect{0, 176, form.TextRect.Width(), 176 + form.TextRect.Height()}));
  EXPECT_LT(form.TextRect.Width(), 2600);

  // While the window is being set up its controls stay, and a changed width is remembered.
  Doc().Form->SettingUp = true;
  const int32_t arranged = form.ArrangeCount;
  Doc().Form->SetBounds(0, 0, 900, 900);
  Doc().ArrangePages();
  EXPECT_EQ(form.ArrangeCount, arranged);
  EXPECT_EQ(Doc().WindowNeedsArranging, 1);
  Doc().Form->SettingUp = false;
}

TEST_F(PageArrangement, DiscardingTheLayoutDropsPagesAndLines) {
  AddPage(kPortrait);
  Doc().FormattingComplete = 1;
  ASSERT_GT(Doc().Par(0)->LineCount(), 0);
  Doc().DiscardLayout();
  EXPECT_EQ(Doc().Pages->Count, 0);
  EXPECT_EQ(Doc().Par(0)->LineCount(), 0);
  EXPECT_EQ(Doc().FormattingComplete, 0);
  EXPECT_EQ(Doc().GetLine(0, 0), nullptr);
}
