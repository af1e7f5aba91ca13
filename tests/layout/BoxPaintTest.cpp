// Box painting: collapsed table borders and gridlines, header and footer labels, table handles,
// what printing leaves out, partial painting, and pages painted into images.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/DocDump.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/PageImage.h"
#include "layout/ScreenSizes.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/CanvasRecorder.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/PaintCanvas.h"
#include "tests/support/DocBuilder.h"

namespace {

const std::string kFont = R"({Font="Liberation Serif"}{Size=24})";

std::string ReadSample() {
  std::ifstream in(std::string(ZEX_TEST_DATA) + "/render/sample.txt");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The view flags and the margin colour for one test.
class TViewFlags {
 public:
  explicit TViewFlags(uint32_t flags) : saved_(ViewOptions.Flags) { ViewOptions.Flags = flags; }
  ~TViewFlags() { ViewOptions.Flags = saved_; }

 private:
  uint32_t saved_;
};

std::unique_ptr<TDoc> LaidOut(const std::string& dump, bool window = false) {
  auto doc = BuildDoc(dump, window);
  doc->SetZoom(100);
  doc->FreePages();
  doc->FormatAllPages();
  // A window's arrangement gives the boxes their pixels; without one they are computed here.
  if (!window)
    for (int32_t i = 0; i < doc->Pages->Count; ++i) doc->Pages->Get<TPage>(i)->ComputePixelGeometry();
  return doc;
}

TPage& PageAt(TDoc& doc, int32_t i) { return *doc.Pages->Get<TPage>(i); }

template <class Fn>
void ForEachBox(TBox& box, Fn fn) {
  fn(box);
  for (int32_t i = 0; i < box.ChildCount(); ++i) ForEachBox(*box.Child(i), fn);
}

TTableBox* FirstTable(TPage& page) {
  TTableBox* found = nullptr;
  ForEachBox(page, [&](TBox& b) {
    if (!found && b.Kind == bkTable) found = static_cast<TTableBox*>(&b);
  });
  return found;
}

// A page painted into a bitmap of its size with the calls recorded; printing or for the screen.
struct TPainted {
  TBitmap Image;
  std::unique_ptr<TCanvasRecording> Recording;
  TPainted(TPage& page, bool printing, TCompoundFragment* changed = nullptr)
      : Image(std::max(1, page.PixelBounds.Width()), std::max(1, page.PixelBounds.Height()), pf32bit) {
    Image.Canvas().FillRectColor(TRect{0, 0, Image.Width(), Image.Height()}, clWhite);
    Recording = std::make_unique<TCanvasRecording>(Image.Canvas());
    page.Doc->Printing = printing ? 1 : 0;
    page.Paint(Image.Canvas(), 0, 0, changed);
    page.Doc->Printing = 0;
  }
  const TCanvasRecorder& Calls() const { return Recording->Recorder; }
};

bool Covers(const std::vector<const TCanvasCall*>& fills, int32_t x, int32_t y) {
  for (const TCanvasCall* c : fills)
    if (c->Rect.Contains(x, y)) return true;
  return false;
}

// ----- Table borders ------------------------------------------------------------------------------

// One row of three cells 1440 twips wide: the middle cell's borders are 60 twips, the others' 10.
std::string ThreeCellTable(const std::string& rowSettings) {
  std::string dump = "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n";
  for (int c = 0; c < 3; ++c) dump += "par " + std::to_string(c) + " " + kFont + "\"x\"{cell}\n";
  dump += "par 3 {row left=0 " + rowSettings + "}\n";
  dump += "par 4 " + kFont + "\"after\"{containerbreak}\n";
  return dump;
}

TEST(BoxPaint, SharedBorderIsDrawnOnceInTheStrongerBorderAndCornersMeet) {
  TViewFlags flags(0);
  auto doc = LaidOut(ThreeCellTable("borders=10,60,10 styles=1,1,1"));
  TPage& page = PageAt(*doc, 0);
  TTableBox* table = FirstTable(page);
  ASSERT_NE(table, nullptr);
  TPainted painted(page, true);
  const auto fills = painted.Calls().Of(ccFill);
  const TPoint origin = table->ToPageCoords(0, 0);
  const TCellBox* first = nullptr;
  const TCellBox* last = nullptr;
  for (int32_t i = 0; i < table->ChildCount(); ++i) {
    TBox* b = table->Child(i);
    if (b->Kind != bkCell || (b->Flags & bfRowEnd)) continue;
    if (!first) first = static_cast<TCellBox*>(b);
    last = static_cast<TCellBox*>(b);
  }
  ASSERT_TRUE(first && last && first != last);
  // The edge between the first and the middle cell: one band, as wide as the 60-twip border.
  const int32_t edge = origin.x + first->PixelBounds.right;
  const int32_t midY = origin.y + (first->PixelBounds.top + first->PixelBounds.bottom) / 2;
  std::vector<const TCanvasCall*> across;
  for (const TCanvasCall* c : fills)
    if (c->Rect.Contains(edge, midY) && c->Color == clBlack) across.push_back(c);
  ASSERT_EQ(across.size(), 1u);
  EXPECT_EQ(across[0]->Rect.Width(), doc->TwipsToPixelsX(60));
  // The outline is covered at every corner of the table.
  const TRect outline{origin.x + first->PixelBounds.left, origin.y + first->PixelBounds.top,
                      origin.x + last->PixelBounds.right, origin.y + last->PixelBounds.bottom};
  // The bands start at their edge's coordinate: the corner pixels are those at the edges.
  for (const TPoint& p : {TPoint{outline.left, outline.top}, TPoint{outline.right, outline.top},
                          TPoint{outline.left, outline.bottom}, TPoint{outline.right, outline.bottom}}) {
    EXPECT_TRUE(Covers(fills, p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(painted.Image.Canvas().GetPixel(p.x, p.y) & 0xFFFFFF, 0u) << p.x << "," << p.y;
  }
}

TEST(BoxPaint, GridlinesOfABorderlessTableShowOnTheScreenOnlyWhenAskedFor) {
  auto doc = LaidOut(ThreeCellTable("borders=0,0,0 styles=255,255,255"));
  TTableBox* table = FirstTable(PageAt(*doc, 0));
  ASSERT_NE(table, nullptr);
  struct TCase {
    bool Printing;
    uint32_t Flags;
    uint8_t Force;
    bool Dotted;
  };
  const TCase cases[] = {
      {false, kViewGridlines, 0, true},
      {false, 0, 0, false},
      {true, kViewGridlines, 0, false},
      {true, 0, 1, true},
  };
  for (const TCase& c : cases) {
    TViewFlags flags(c.Flags);
    doc->ForceGridlines = c.Force;
    doc->Printing = c.Printing;
    TBitmap image(1000, 1000, pf32bit);
    TCanvasRecording recording(image.Canvas());
    table->Paint(image.Canvas(), 10, 10, nullptr);
    doc->Printing = 0;
    size_t dotted = 0, solid = 0;
    for (const TCanvasCall* line : recording.Recorder.Of(ccLine)) (line->Pen.Style == psDot ? dotted : solid)++;
    EXPECT_EQ(dotted > 0, c.Dotted) << c.Printing << " " << c.Flags << " " << int{c.Force};
    EXPECT_EQ(solid, 0u);
    // No band is filled for a border that is not there.
    EXPECT_EQ(recording.Recorder.Count(ccFill), 0u);
  }
  doc->ForceGridlines = 0;
}

TEST(BoxPaint, ManyColumnsOfChangingBordersSplitIntoManySegmentsSafely) {
  // 63 narrow cells in two rows, every cell with another border width and style, so that the
  // claims on each line are split over and over.
  std::string dump = "section 0 page=40000x15840 margins=500,500,500,500 columns=1\n";
  int p = 0;
  for (int row = 0; row < 2; ++row) {
    std::string edges, widths, styles;
    for (int c = 0; c < kMaxRowCells; ++c) {
      dump += "par " + std::to_string(p++) + " " + kFont + "\"" + std::to_string(c) + "\"{cell}\n";
      edges += (c ? "," : "") + std::to_string(500 * (c + 1));
      widths += (c ? "," : "") + std::to_string(5 + 15 * ((c * 7 + row * 3) % 6));
      const int style[] = {1, 2, 3, 255, 1, 7};
      styles += (c ? "," : "") + std::to_string(style[(c + row) % 6]);
    }
    dump += "par " + std::to_string(p++) + " {row left=0 edges=" + edges + " borders=" + widths + " styles=" + styles + "}\n";
  }
  dump += "par " + std::to_string(p) + " " + kFont + "\"after\"{containerbreak}\n";
  TViewFlags flags(kViewGridlines);
  auto doc = LaidOut(dump);
  TTableBox* table = FirstTable(PageAt(*doc, 0));
  ASSERT_NE(table, nullptr);
  // Give the cells of the second row a different border on each side as well.
  int32_t k = 0;
  for (int32_t i = 0; i < table->ChildCount(); ++i) {
    TBox* b = table->Child(i);
    if (b->Kind != bkCell || !static_cast<TCellBox*>(b)->CellRec) continue;
    TBorderSide* sides = static_cast<TCellBox*>(b)->CellRec->Borders;
    for (int s = 0; s < 4; ++s) {
      sides[s].Width = 5 + 20 * ((k + s) % 5);
      sides[s].Style = (k + s) % 4 == 0 ? 255 : 1 + (k + s) % 3;
      sides[s].Color = static_cast<int32_t>(0x10101u * static_cast<uint32_t>((k * 37 + s) % 200));
    }
    ++k;
  }
  for (bool printing : {false, true}) {
    doc->Printing = printing;
    TBitmap image(table->PixelBounds.Width() + 20, table->PixelBounds.Height() + 20, pf32bit);
    TCanvasRecording recording(image.Canvas());
    table->Paint(image.Canvas(), 10, 10, nullptr);
    doc->Printing = 0;
    EXPECT_GT(recording.Recorder.Count(ccFill), static_cast<size_t>(8 * k / 4));
  }
}

// ----- Labels, handles and printing ---------------------------------------------------------------

// Two sections of small pages; the first has a different first page and headers and footers of
// its own, the second shows them with odd and even pages.
std::string TwoSections() {
  std::string dump =
      "section 0 page=6000x3000 margins=500,500,500,500 columns=1 titlepage=1 slots=#0,#1,#2,#3,#4,#5\n"
      "section 1 page=6000x3000 margins=500,500,500,500 columns=1\n";
  int p = 0;
  for (int i = 0; i < 24; ++i)
    dump += "par " + std::to_string(p++) + " " + kFont + "\"Line " + std::to_string(i) + "\"" +
            (i == 11 ? "{section}" : "{containerbreak}") + "\n";
  const char* names[] = {"Even header", "Odd header", "Even footer", "Odd footer", "First header", "First footer"};
  for (int k = 0; k < 6; ++k)
    dump += "par " + std::to_string(p++) + " story=3 {field< #" + std::to_string(k) + " kind 5}" + kFont + "\"" +
            names[k] + "\"{containerbreak}{field> #" + std::to_string(k) + " kind 5}\n";
  return dump;
}

TEST(BoxPaint, HeaderAndFooterLabelsNameThePartEachPageShows) {
  TViewFlags flags(0);
  auto doc = LaidOut(TwoSections());
  TSection& second = *doc->Sections->Get<TSection>(1);
  second.Page.FacingPages = 1;
  doc->FreePages();
  doc->FormatAllPages();
  ASSERT_GE(doc->Pages->Count, 4);
  TPage& first = PageAt(*doc, 0);
  ASSERT_TRUE(first.HeaderPar > 0);
  doc->ActiveHeaderFooter = doc->ContainerOfPar(first.HeaderPar);
  doc->HeaderFooterPage = 0;
  ASSERT_NE(doc->ActiveHeaderFooter, nullptr);
  bool sawFirst = false, sawPlain = false, sawSecond = false;
  for (int32_t i = 0; i < doc->Pages->Count; ++i) {
    TPage& page = PageAt(*doc, i);
    TPainted painted(page, false);
    const std::string text = WideToUtf8(painted.Calls().AllText());
    SCOPED_TRACE("page " + std::to_string(i) + ": " + text);
    if (page.Section == doc->Sections->Get<TSection>(0)) {
      EXPECT_EQ(text.find("Same as Previous"), std::string::npos);
      if (i == 0) {
        EXPECT_NE(text.find("Section 1 First Page Header"), std::string::npos);
        EXPECT_NE(text.find("Section 1 First Page Footer"), std::string::npos);
        sawFirst = true;
      } else {
        EXPECT_NE(text.find("Section 1 Header"), std::string::npos);
        EXPECT_NE(text.find("Section 1 Footer"), std::string::npos);
        sawPlain = true;
      }
    } else {
      const std::string parity = page.PageIndex & 1 ? "Even" : "Odd";
      EXPECT_NE(text.find("Section 2 " + parity + " Page Header"), std::string::npos);
      EXPECT_NE(text.find("Section 2 " + parity + " Page Footer"), std::string::npos);
      EXPECT_NE(text.find("Same as Previous"), std::string::npos);
      sawSecond = true;
    }
  }
  EXPECT_TRUE(sawFirst && sawPlain && sawSecond);
  doc->ActiveHeaderFooter = nullptr;
}

// A table at the top of the text, in a document with a window.
std::unique_ptr<TDoc> TableFirst(uint32_t viewFlags) {
  TViewFlags flags(viewFlags);
  return LaidOut(ThreeCellTable("borders=10,10,10 styles=1,1,1"), true);
}

std::vector<const TCanvasCall*> HandleFills(const TCanvasRecorder& calls) {
  std::vector<const TCanvasCall*> out;
  for (const TCanvasCall* c : calls.Of(ccFill))
    if (c->Color == static_cast<TColor>(ContrastToBackground(0x0000FF))) out.push_back(c);
  return out;
}

TEST(BoxPaint, MoveHandleSitsAtTheTablesCornerBelowTheTopMarginWithWhiteSpaceHidden) {
  TViewFlags flags(kViewWhiteSpaceHidden);
  auto doc = TableFirst(kViewWhiteSpaceHidden);
  ASSERT_NE(doc->Form, nullptr);
  TPage& page = PageAt(*doc, 0);
  TTableBox* table = FirstTable(page);
  ASSERT_NE(table, nullptr);
  doc->Form->HoveredTableBox = table;
  TPainted painted(page, false);
  doc->Form->HoveredTableBox = nullptr;
  const TPoint corner = table->ToPageCoords(table->TablePixelRect.left, table->TablePixelRect.top);
  const int32_t size = ScreenSize(ssHandle);
  // The move handle: the fills in the handle colour left of the table.
  TRect handle{};
  for (const TCanvasCall* c : HandleFills(painted.Calls()))
    if (c->Rect.left < corner.x) handle = UnionRects(handle, c->Rect);
  // The page is cut at the top margin: the handle stands beside the table's top-left corner
  // instead of above it.
  EXPECT_EQ(handle, (TRect{corner.x - size, corner.y, corner.x, corner.y + size}));
  EXPECT_LT(corner.y, doc->TwipsToPixelsY(page.Section->Page.MarginTop));
}

TEST(BoxPaint, PrintingLeavesOutGridlinesLabelsHandlesAndTheAnchorMarker) {
  TViewFlags flags(kViewGridlines);
  // The sample's first page: a header and footer, a table, a floating shape; its table's borders
  // are taken away so that it shows gridlines.
  auto doc = LaidOut(ReadSample(), true);
  TPage& page = PageAt(*doc, 0);
  TTableBox* table = FirstTable(page);
  ASSERT_NE(table, nullptr);
  ForEachBox(*table, [](TBox& b) {
    if (b.Kind == bkCell && static_cast<TCellBox&>(b).CellRec)
      for (TBorderSide& side : static_cast<TCellBox&>(b).CellRec->Borders) side.Style = 255;
  });
  ASSERT_TRUE(page.Shapes && page.Shapes->Count > 0);
  doc->SelectedObjects->Add(page.Shapes->Get<TShape>(0));
  doc->Form->HoveredTableBox = table;
  doc->ActiveHeaderFooter = doc->ContainerOfPar(page.HeaderPar);
  doc->HeaderFooterPage = 0;
  ASSERT_NE(doc->ActiveHeaderFooter, nullptr);
  const auto labels = [](const TCanvasRecorder& calls) {
    size_t n = 0;
    for (const TCanvasCall* t : calls.Of(ccText)) n += t->Font.FaceName == WideString(kInterfaceFaceName);
    return n;
  };
  const auto dotted = [](const TCanvasRecorder& calls) {
    size_t n = 0;
    for (const TCanvasCall* line : calls.Of(ccLine)) n += line->Pen.Style == psDot;
    return n;
  };
  {
    // On the screen every one of them shows.
    TPainted screen(page, false);
    EXPECT_FALSE(HandleFills(screen.Calls()).empty());
    EXPECT_GT(dotted(screen.Calls()), 0u);
    EXPECT_GT(labels(screen.Calls()), 0u);
    EXPECT_GT(screen.Calls().Count(ccInvert), 0u);
  }
  TPainted printed(page, true);
  EXPECT_TRUE(HandleFills(printed.Calls()).empty());
  EXPECT_EQ(dotted(printed.Calls()), 0u);
  EXPECT_EQ(labels(printed.Calls()), 0u);
  EXPECT_EQ(printed.Calls().Count(ccInvert), 0u);
  doc->Form->HoveredTableBox = nullptr;
  doc->ActiveHeaderFooter = nullptr;
  doc->SelectedObjects->Clear();
}

}  // namespace
