// Keys typed, deleted and Enter pressed at random places of a long structured document shown in
// a window (body text, table cells, notes, a header being edited, a folded heading): after each
// key the window shows what a paint of the same document laid out from scratch shows, and the
// pages hold the same lines at the same places.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "document/Document.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/StandIns.h"
#include "foundation/MenuResources.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/Paginate.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "foundation/FormBase.h"
#include "tests/support/LongDocument.h"

namespace {

// Every line of a page with the place it was given: paragraph, first position, positions, top
// in its box and the box's corner on the page in pixels.
using TPlacedLine = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;

void CollectLines(TBox& box, std::vector<TPlacedLine>& out) {
  if (box.Lines)
    for (int32_t i = 0; i < box.Lines->Count; ++i) {
      TLine* line = box.Lines->Get<TLine>(i);
      if (!line) continue;
      const TPoint corner = box.ToDocCoords(0, 0);
      out.emplace_back(line->Par->GetIndex(), line->PosStart, line->PosCount, line->Top, line->Height, corner.x,
                       corner.y);
    }
  for (int32_t i = 0; i < box.ChildCount(); ++i) CollectLines(*box.Child(i), out);
}

std::vector<std::vector<TPlacedLine>> PageList(TDoc& doc) {
  std::vector<std::vector<TPlacedLine>> pages;
  for (int32_t i = 0; i < doc.Pages->Count; ++i) {
    TPage& page = *doc.Pages->Get<TPage>(i);
    EXPECT_EQ(page.PageIndex, i);
    pages.emplace_back();
    CollectLines(page, pages.back());
  }
  return pages;
}

// Lays every page out, then the whole document again from scratch: the lines stand in the same
// places on the same pages.
void ExpectPagesAsFromScratch(TDoc& d) {
  d.FormatAllPages();
  const auto kept = PageList(d);
  d.FreePages();
  d.ClearAllLines();
  d.FormatAllPages();
  EXPECT_EQ(kept, PageList(d));
}

std::vector<uint32_t> WindowPixels(TWindow& frame) {
  TBitmap& b = *frame.Buffer();
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) out.push_back(b.GetPixel(x, y));
  return out;
}

enum TPlace { kBody, kCell, kNote, kHeader, kFolded, kPlaceCount };
const char* const kPlaceNames[] = {"body", "cell", "note", "header", "folded heading"};
enum TKey { kChar, kDelete, kEnter, kKeyCount };
const char* const kKeyNames[] = {"character", "delete", "Enter"};

class EditRelayout : public ::testing::Test {
 protected:
  void SetUp() override { CreateSharedDrawingObjects(); }
  THeadlessDriver driver;
};

TEST_F(EditRelayout, EveryKeyShowsWhatALayoutFromScratchShows) {
  auto doc = BuildStructuredLongDocument(24, 26, "Liberation Serif");
  TWindow* frame = ShowInWindow(*doc, 800, 600);
  TDoc& d = *doc;
  const int32_t body = d.StoryCounts[0];

  // A heading of level 1 folded over the few body paragraphs before the next one, the rest laid
  // out again around it.
  int32_t folded = body / 3;
  while (folded < body - 8 && (d.IsTablePar(folded) || d.IsTablePar(folded + 6) || d.ParLength(folded) < 3)) ++folded;
  d.Par(folded)->Format.Set(TParFormat::OutlineLevel, 1);
  d.Par(folded + 6)->Format.Set(TParFormat::OutlineLevel, 1);
  ASSERT_TRUE(d.IsFoldableHeading(folded));
  d.Par(folded)->Format.Set(TParFormat::Collapsed, 1);
  d.FoldsStale = 1;
  auto fromScratch = [&] {
    d.FreePages();
    d.ClearAllLines();
    d.FormatAllPages();
    d.Paint(0, nullptr);
  };
  fromScratch();

  std::vector<int32_t> places[kPlaceCount];
  for (int32_t p = 0; p < d.ParCount(); ++p) {
    if (d.ParLength(p) < 3) continue;
    const int32_t story = d.GetStoryOfPar(p);
    if (story == 0 && d.IsTablePar(p))
      places[kCell].push_back(p);
    else if (story == 0 && !d.IsParHidden(p))
      places[kBody].push_back(p);
    else if (story == 1 || story == 2)
      places[kNote].push_back(p);
  }
  places[kFolded].push_back(folded);
  std::vector<TField*> containers;
  for (int32_t i = 0; d.FieldList && i < d.FieldList->Count; ++i)
    if (TField* f = d.FieldList->Get<TField>(i); f->Kind == fkHeaderFooter) containers.push_back(f);

  std::mt19937 rng(64);
  int tried[kPlaceCount] = {};
  for (int step = 0; step < 36; ++step) {
    const TPlace place = TPlace(step % kPlaceCount);
    const TKey key = TKey(rng() % kKeyCount);
    int32_t par = -1;
    if (place == kHeader) {
      if (containers.empty()) continue;
      TField* container = containers[rng() % containers.size()];
      int32_t first = 0, last = -1;
      if (!d.ContainerParRange(container, first, last) || last < first) continue;
      par = first + int32_t(rng() % uint32_t(last - first + 1));
      d.ActiveHeaderFooter = container;
      d.HeaderFooterPage = d.FirstVisiblePage();
    } else {
      if (places[place].empty()) continue;
      par = places[place][rng() % places[place].size()];
    }
    if (par >= d.ParCount() || d.ParLength(par) < 2) {
      d.ActiveHeaderFooter = nullptr;
      continue;
    }
    const int32_t offset = 1 + int32_t(rng() % uint32_t(d.ParLength(par) - 1));
    SCOPED_TRACE(std::string(kKeyNames[key]) + " in " + kPlaceNames[place] + " at " + std::to_string(par) + ":" +
                 std::to_string(offset));
    ++tried[place];
    TLinePos pos{};
    pos.Pos = TTextPos{par, offset};
    d.ShowPos(pos);
    d.SetCaret(par, offset, 0, 0);
    d.Paint(0, nullptr);
    switch (key) {
      case kChar: {
        const WideString c = u"m";
        d.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&c));
        break;
      }
      case kDelete: {
        TTextPos s{par, offset - 1}, e{par, offset};
        d.DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&s), reinterpret_cast<TOpArg>(&e), 0);
        break;
      }
      default: {
        const WideString enter = u"\r";
        d.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&enter));
        break;
      }
    }
    const std::vector<uint32_t> shown = WindowPixels(*frame);
    d.FormatAllPages();
    const auto kept = PageList(d);
    const TPoint scroll{d.ScrollX, d.ScrollY};
    fromScratch();
    d.ScrollTo(scroll);
    d.Paint(0, nullptr);
    const auto fresh = PageList(d);
    ASSERT_EQ(kept.size(), fresh.size());
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], fresh[i]) << "page " << i;
    const std::vector<uint32_t> full = WindowPixels(*frame);
    size_t differ = 0;
    TRect where{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    const int32_t width = frame->Buffer()->Width();
    for (size_t i = 0; i < full.size(); ++i) {
      if (shown[i] == full[i]) continue;
      ++differ;
      const int32_t x = int32_t(i % size_t(width)), y = int32_t(i / size_t(width));
      where = TRect{std::min(where.left, x), std::min(where.top, y), std::max(where.right, x + 1),
                    std::max(where.bottom, y + 1)};
    }
    EXPECT_EQ(differ, 0u) << "within " << where.left << "," << where.top << " - " << where.right << "," << where.bottom;
    if (d.ActiveHeaderFooter) {
      d.ActiveHeaderFooter = nullptr;
      fromScratch();
    }
  }
  for (int place = 0; place < kPlaceCount; ++place) EXPECT_GT(tried[place], 0) << kPlaceNames[place];
  UnregisterOpenDoc(doc.get());
  frame->Hide();
}

// An Enter early in the document builds its page and the few after it again; the pages from the
// first one that starts where it started stand as they were, and the layout stays complete.
TEST_F(EditRelayout, EnterKeepsThePagesAfterThoseItChanged) {
  auto doc = BuildStructuredLongDocument(24, 26, "Liberation Serif");
  TWindow* frame = ShowInWindow(*doc, 800, 600);
  TDoc& d = *doc;
  ASSERT_TRUE(d.FormattingComplete);
  std::vector<TPage*> before;
  for (int32_t i = 0; i < d.Pages->Count; ++i) before.push_back(d.Pages->Get<TPage>(i));
  int32_t par = 3;
  while (par < d.StoryCounts[0] && (d.IsTablePar(par) || d.ParLength(par) < 40)) ++par;
  d.SetCaret(par, 20, 0, 0);
  const int64_t built = LayoutCounts().PagesBuilt;
  const WideString enter = u"\r";
  d.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&enter));
  EXPECT_TRUE(d.FormattingComplete);
  ASSERT_EQ(d.Pages->Count, int32_t(before.size()));
  EXPECT_LT(LayoutCounts().PagesBuilt - built, int64_t(before.size()) / 2);
  EXPECT_EQ(d.Pages->Get<TPage>(d.Pages->Count - 1), before.back());
  // What stands is what a layout from scratch makes.
  ExpectPagesAsFromScratch(d);
  // An Enter at the end of a paragraph adds one without lines, which the pages after it must not
  // leave out; a key typed into it shows.
  int32_t end = d.StoryCounts[0] / 3;
  while (end < d.StoryCounts[0] && (d.IsTablePar(end) || d.ParLength(end) < 40)) ++end;
  d.SetCaret(end, d.ParLength(end) - 1, 0, 0);
  d.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&enter));
  const WideString m = u"m";
  d.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&m));
  ASSERT_EQ(d.ParLength(end + 1), 2);
  ASSERT_GT(d.Par(end + 1)->LineCount(), 0);
  EXPECT_TRUE(IsLinePlaced(d, d.Par(end + 1)->GetLine(0)));
  ExpectPagesAsFromScratch(d);
  UnregisterOpenDoc(doc.get());
  frame->Hide();
}

// Enter in the middle of a paragraph that does not start its page: the page before stands, the
// pages from the paragraph's own are built again, and the pages end as a layout from scratch
// makes them (in this text the added line moves the start of every later page).
TEST_F(EditRelayout, EnterLeavesThePageBeforeItsParagraphStanding) {
  auto doc = BuildLongDocument(40);
  TWindow* frame = ShowInWindow(*doc, 800, 600);
  TDoc& d = *doc;
  int32_t par = d.StoryCounts[0] / 2;
  while (d.ParLength(par) < 200) ++par;
  TLinePos pos{};
  pos.Pos = TTextPos{par, 100};
  d.ShowPos(pos);
  d.SetCaret(par, 100, 0, 0);
  d.Paint(0, nullptr);
  const int32_t page = PageOfParagraph(d, par);
  ASSERT_GT(page, 0);
  ASSERT_NE(FirstBodyLineOf(*d.Pages->Get<TPage>(page)), d.Par(par)->GetLine(0));
  const int64_t built = LayoutCounts().PagesBuilt;
  const WideString enter = u"\r";
  d.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&enter));
  d.Paint(0, nullptr);
  EXPECT_EQ(LayoutCounts().PagesBuilt - built, d.Pages->Count - page);
  ExpectPagesAsFromScratch(d);
  UnregisterOpenDoc(doc.get());
  frame->Hide();
}

}  // namespace
