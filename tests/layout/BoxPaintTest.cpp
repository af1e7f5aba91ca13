// Box painting: collapsed table borders and gridlines, header and footer labels, table handles,
// what printing leaves out, partial painting, and pages painted into images.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/DocDump.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/SharedObjects.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/PageImage.h"
#include "layout/ScreenSizes.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/CanvasRecorder.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "foundation/FormBase.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"

namespace {

// Goes in front of the quoted text of each paragraph the dump builders below write, so that all
// generated text is formatted alike; a raw string, because the dump syntax itself needs the
// quotes.
const std::string kFont = R"({Font="Liberation Serif"}{Size=24})";

// Reads the whole file through its stream buffer, line ends included. A file that cannot be opened
// gives an empty string and no error here, so a wrong name shows up later, in the document built
// from it.
std::string ReadRenderData(const std::string& name) {
  std::ifstream in(std::string(ZEX_TEST_DATA) + "/render/" + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ReadSample() { return ReadRenderData("sample.txt"); }

// The view flags and the margin colour for one test.
class TViewFlags {
 public:
  // Replaces the whole flags word instead of adding to it: a test sees exactly the flags it names.
  // The destructor puts the old word back also when a failed ASSERT leaves the test early. Nested
  // objects work because they are destroyed in reverse order, each restoring what it found.
  explicit TViewFlags(uint32_t flags) : saved_(ViewOptions.Flags) { ViewOptions.Flags = flags; }
  ~TViewFlags() { ViewOptions.Flags = saved_; }

 private:
  uint32_t saved_;
};

// The zoom is set first and the pages are then dropped and formatted anew, with the pixel geometry
// last, as it needs finished pages. The tests' pixel numbers count on the 100 % set here, where
// 1440 twips are 96 pixels.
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

// The index is not checked, so tests assert the page count where it matters. A page reference
// should not be kept across an edit or a new formatting: the tests that do either fetch the page
// again afterwards.
TPage& PageAt(TDoc& doc, int32_t i) { return *doc.Pages->Get<TPage>(i); }

// Visits a box before its children, in child order, which FirstTable relies on. The callable is
// passed by value at each level, so it must keep results through references; a counter held inside
// it would be lost with the copies.
template <class Fn>
void ForEachBox(TBox& box, Fn fn) {
  fn(box);
  for (int32_t i = 0; i < box.ChildCount(); ++i) ForEachBox(*box.Child(i), fn);
}

// The walk has no early end, so the test on found keeps later tables from replacing the first. As
// parents come before children, a table that contains another one wins over it. Gives nullptr when
// the page has no table.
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
  // Declared after Image on purpose: members are destroyed in reverse order, so the recording goes
  // before the bitmap whose canvas it was attached to.
  std::unique_ptr<TCanvasRecording> Recording;
  // Does the whole paint in the constructor, so whatever the paint should see (hover state,
  // selection, active header, flags) must be set before the object is made and may be cleared
  // right after. A null changed asks for a full paint, a fragment for a partial one. The size is
  // at least 1 by 1, so that a page with empty bounds still gets a bitmap.
  TPainted(TPage& page, bool printing, TCompoundFragment* changed = nullptr)
      : Image(std::max(1, page.PixelBounds.Width()), std::max(1, page.PixelBounds.Height()), pf32bit) {
    // Filled before the recorder is attached: recorded later, this page-sized fill would count
    // among the ccFill calls the tests look through.
    Image.Canvas().FillRectColor(TRect{0, 0, Image.Width(), Image.Height()}, clWhite);
    Recording = std::make_unique<TCanvasRecording>(Image.Canvas());
    page.Doc->Printing = printing ? 1 : 0;
    page.Paint(Image.Canvas(), 0, 0, changed);
    // Set back at once, so that a document painted as print is in the screen state again for the
    // next paint.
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
  // Paragraphs 0 to 2 are the cells, paragraph 3 ends the row and carries its settings, and
  // paragraph 4 is plain text behind the table. The settings hold one value per cell, as in
  // "borders=10,60,10 styles=1,1,1", and border widths come from there alone; style 255 stands for
  // no border.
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
  // Painted as print, so that no gridlines, labels or handles mix with the border bands among the
  // recorded fills.
  TPainted painted(page, true);
  const auto fills = painted.Calls().Of(ccFill);
  const TPoint origin = table->ToPageCoords(0, 0);
  const TCellBox* first = nullptr;
  const TCellBox* last = nullptr;
  for (int32_t i = 0; i < table->ChildCount(); ++i) {
    TBox* b = table->Child(i);
    // The row's end mark is a box of kind bkCell too. Taken as the last cell it would put the
    // outline's right edge in the wrong place.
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
  // Two cells each painting their own side would leave two black fills over this point. The single
  // band must have the stronger width: 60 twips are 60 * 96 / 1440 = 4 pixels at 100 %, against
  // less than one pixel for 10 twips.
  ASSERT_EQ(across.size(), 1u);
  EXPECT_EQ(across[0]->Rect.Width(), doc->TwipsToPixelsX(60));
  // The outline is covered at every corner of the table.
  const TRect outline{origin.x + first->PixelBounds.left, origin.y + first->PixelBounds.top,
                      origin.x + last->PixelBounds.right, origin.y + last->PixelBounds.bottom};
  // The bands start at their edge's coordinate: the corner pixels are those at the edges.
  for (const TPoint& p : {TPoint{outline.left, outline.top}, TPoint{outline.right, outline.top},
                          TPoint{outline.left, outline.bottom}, TPoint{outline.right, outline.bottom}}) {
    EXPECT_TRUE(Covers(fills, p.x, p.y)) << p.x << "," << p.y;
    // Checks the picture besides the calls: a recorded band could be painted over afterwards. The
    // mask drops the top byte, which is no part of the colour, and 0 is black.
    EXPECT_EQ(painted.Image.Canvas().GetPixel(p.x, p.y) & 0xFFFFFF, 0u) << p.x << "," << p.y;
  }
}

TEST(BoxPaint, GridlinesOfABorderlessTableShowOnTheScreenOnlyWhenAskedFor) {
  auto doc = LaidOut(ThreeCellTable("borders=0,0,0 styles=255,255,255"));
  TTableBox* table = FirstTable(PageAt(*doc, 0));
  ASSERT_NE(table, nullptr);
  // One combination of settings and whether dotted lines are expected. Force goes into the
  // document's ForceGridlines and works apart from the view flag: the last case prints with no
  // flag set and still expects the lines, while the flag alone does nothing on paper.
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
    // The table is painted by itself instead of through TPainted, so the lines and fills counted
    // come from the table and not from the rest of the page. That leaves the Printing flag to be
    // set and reset here.
    table->Paint(image.Canvas(), 10, 10, nullptr);
    doc->Printing = 0;
    size_t dotted = 0, solid = 0;
    // The conditional picks one of the two counters and the increment applies to it, so each line
    // is counted once, as dotted or as solid.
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
      // Right edges stand 500 twips apart, from 500 for the first cell to 31500 for the 63rd,
      // which fits the 39000 twips between the margins.
      edges += (c ? "," : "") + std::to_string(500 * (c + 1));
      // As 7 % 6 is 1, the factor rises by one from cell to cell and wraps after 5, so neighbours
      // never share a width: the first row has 5, 20, 35, 50, 65, 80, 5 and so on. The second row
      // starts three steps further on, at 50, so cells above each other differ as well.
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
    // A cell box without a CellRec has no sides to change. k counts the cells that were changed,
    // and the bound at the end of the test is worked out from it.
    if (b->Kind != bkCell || !static_cast<TCellBox*>(b)->CellRec) continue;
    TBorderSide* sides = static_cast<TCellBox*>(b)->CellRec->Borders;
    for (int s = 0; s < 4; ++s) {
      // The borders change after the layout and nothing is formatted again, so the painting meets
      // widths the geometry was not made for. For k = 3 and s = 2 the width is 5 + 20 * 0 = 5 and
      // the style 1 + 5 % 3 = 3; whenever k + s divides by 4 the side has no border.
      sides[s].Width = 5 + 20 * ((k + s) % 5);
      sides[s].Style = (k + s) % 4 == 0 ? 255 : 1 + (k + s) % 3;
      // Multiplying by 0x10101 repeats one byte in all three channels, which gives a grey. For k =
      // 3 and s = 2 the byte is 113, or 0x71, and the colour 0x717171. The remainder by 200 keeps
      // the value within a byte.
      sides[s].Color = static_cast<int32_t>(0x10101u * static_cast<uint32_t>((k * 37 + s) % 200));
    }
    ++k;
  }
  for (bool printing : {false, true}) {
    doc->Printing = printing;
    // The table is painted 10 pixels in from the corner, and the 20 extra pixels leave the same
    // room on the far sides for bands that reach past its bounds.
    TBitmap image(table->PixelBounds.Width() + 20, table->PixelBounds.Height() + 20, pf32bit);
    TCanvasRecording recording(image.Canvas());
    table->Paint(image.Canvas(), 10, 10, nullptr);
    doc->Printing = 0;
    // More than two bands a cell: with k = 126 the bound is 8 * 126 / 4 = 252. It is a lower limit
    // to show that the lines were really split, not an exact count.
    EXPECT_GT(recording.Recorder.Count(ccFill), static_cast<size_t>(8 * k / 4));
  }
}

// ----- Labels, handles and printing ---------------------------------------------------------------

// Two sections of small pages; the first has a different first page and headers and footers of
// its own, the second shows them with odd and even pages.
std::string TwoSections() {
  // The six slots of section 0 name the fields #0 to #5, and names[] below follows the same order,
  // so slot and text must be changed together. Section 1 has no slots and falls back on those of
  // section 0, which is what makes its labels say "Same as Previous".
  std::string dump =
      "section 0 page=6000x3000 margins=500,500,500,500 columns=1 titlepage=1 slots=#0,#1,#2,#3,#4,#5\n"
      "section 1 page=6000x3000 margins=500,500,500,500 columns=1\n";
  int p = 0;
  // Paragraph 11 ends the first section, so each section gets 12 lines. The numbering runs on
  // through both loops: the even header becomes paragraph 24 and the first-page footer paragraph
  // 29.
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
  // Written straight into the section after the first layout, so the pages have to be dropped and
  // formatted again before odd and even pages take effect. The page references are fetched after
  // that.
  second.Page.FacingPages = 1;
  doc->FreePages();
  doc->FormatAllPages();
  ASSERT_GE(doc->Pages->Count, 4);
  TPage& first = PageAt(*doc, 0);
  ASSERT_TRUE(first.HeaderPar > 0);
  // The labels belong to editing a header or footer, so one is made active here. It is the first
  // page's header, yet the loop expects labels on every page, each naming its own part.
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
        // This text does not occur in "Section 1 First Page Header", so a page wrongly labelled as
        // a first page fails here.
        EXPECT_NE(text.find("Section 1 Header"), std::string::npos);
        EXPECT_NE(text.find("Section 1 Footer"), std::string::npos);
        sawPlain = true;
      }
    } else {
      // PageIndex counts from 0, so an odd index is an even page: index 1 is page 2.
      const std::string parity = page.PageIndex & 1 ? "Even" : "Odd";
      EXPECT_NE(text.find("Section 2 " + parity + " Page Header"), std::string::npos);
      EXPECT_NE(text.find("Section 2 " + parity + " Page Footer"), std::string::npos);
      EXPECT_NE(text.find("Same as Previous"), std::string::npos);
      sawSecond = true;
    }
  }
  // Without this, a layout that lacked one of the three kinds of page would pass, since its branch
  // of the loop would never run.
  EXPECT_TRUE(sawFirst && sawPlain && sawSecond);
  doc->ActiveHeaderFooter = nullptr;
}

// A table at the top of the text, in a document with a window.
std::unique_ptr<TDoc> TableFirst(uint32_t viewFlags) {
  // These flags hold for the layout alone and are undone on return. A caller that paints has to
  // set the same flags itself, as the move handle test does, or layout and painting would work
  // with different views.
  TViewFlags flags(viewFlags);
  return LaidOut(ThreeCellTable("borders=10,10,10 styles=1,1,1"), true);
}

// Picks out handle drawing by its colour, computed here from the same base colour through
// ContrastToBackground. The result points into the recording, so the TPainted it came from must
// live as long as the pointers are used.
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
  // The move handle is drawn for the table the form holds as hovered. The pointer is cleared after
  // the paint, so that the form does not go on referring to a box of this layout.
  doc->Form->HoveredTableBox = table;
  TPainted painted(page, false);
  doc->Form->HoveredTableBox = nullptr;
  const TPoint corner = table->ToPageCoords(table->TablePixelRect.left, table->TablePixelRect.top);
  const int32_t size = ScreenSize(ssHandle);
  // The move handle: the fills in the handle colour left of the table.
  TRect handle{};
  // A handle may consist of several fills, so their rectangles are joined into one. Starting from
  // an empty rectangle, the union is just the first fill; with no handle drawn it stays empty and
  // the comparison below fails.
  for (const TCanvasCall* c : HandleFills(painted.Calls()))
    if (c->Rect.left < corner.x) handle = UnionRects(handle, c->Rect);
  // The page is cut at the top margin: the handle stands beside the table's top-left corner
  // instead of above it.
  EXPECT_EQ(handle, (TRect{corner.x - size, corner.y, corner.x, corner.y + size}));
  // Shows that the margin really was cut: on a full page the first table would stand at least the
  // top margin down.
  EXPECT_LT(corner.y, doc->TwipsToPixelsY(page.Section->Page.MarginTop));
}

// The insertion marker of the hovered table: a framed square with a plus sign where the row or
// column would go, and a line along the insertion from its side; nothing while a table is dragged
// or for another table.
TEST(BoxPaint, TheHoveredTablesInsertionMarkerShowsBesideItsRowOrColumn) {
  auto doc = TableFirst(0);
  ASSERT_NE(doc->Form, nullptr);
  TPage& page = PageAt(*doc, 0);
  TTableBox* table = FirstTable(page);
  ASSERT_NE(table, nullptr);
  TDocFormBase& form = *doc->Form;
  const TPoint bottomLeft = table->ToPageCoords(table->TablePixelRect.left, table->TablePixelRect.bottom);
  const TPoint topEdge = table->ToPageCoords(table->TablePixelRect.left + 40, table->TablePixelRect.top);
  // The marker's rectangle is in window coordinates and the paint in page coordinates, and the
  // page's corner in the window is the difference between them. It is added when the cases are
  // built and taken off again when the fills are sorted.
  const TPoint o{page.PixelBounds.left, page.PixelBounds.top};
  // The marker's first value tells a row (1) from a column (2), the 100 or 50 is the length of the
  // line, and the last value is the id of the table it belongs to. Each square is 20 by 20 pixels,
  // centred on the insertion edge and standing outside the table; the line is 2 pixels thick, one
  // on either side of the edge, and starts where the square ends.
  struct Case {
    const char* name;
    TTableMarker marker;
    uint8_t dragMode;
    TRect square;  // page pixels; empty: no marker drawn
    TRect line;
  } cases[] = {
      {"a row below the table",
       {1, TRect{o.x + bottomLeft.x - 20, o.y + bottomLeft.y - 10, o.x + bottomLeft.x, o.y + bottomLeft.y + 10}, 0,
        nullptr, 100, table->TableId},
       0,
       TRect{bottomLeft.x - 20, bottomLeft.y - 10, bottomLeft.x, bottomLeft.y + 10},
       TRect{bottomLeft.x, bottomLeft.y - 1, bottomLeft.x + 100, bottomLeft.y + 1}},
      {"a column at an edge",
       {2, TRect{o.x + topEdge.x - 10, o.y + topEdge.y - 20, o.x + topEdge.x + 10, o.y + topEdge.y}, 0, nullptr, 50,
        table->TableId},
       0,
       TRect{topEdge.x - 10, topEdge.y - 20, topEdge.x + 10, topEdge.y},
       TRect{topEdge.x - 1, topEdge.y, topEdge.x + 1, topEdge.y + 50}},
      {"during a table drag",
       {1, TRect{o.x + bottomLeft.x - 20, o.y + bottomLeft.y - 10, o.x + bottomLeft.x, o.y + bottomLeft.y + 10}, 0,
        nullptr, 100, table->TableId},
       2,
       {},
       {}},
      {"another table's",
       {1, TRect{o.x + bottomLeft.x - 20, o.y + bottomLeft.y - 10, o.x + bottomLeft.x, o.y + bottomLeft.y + 10}, 0,
        nullptr, 100, table->TableId + 1},
       0,
       {},
       {}},
  };
  for (const Case& c : cases) {
    form.HoveredTableBox = table;
    form.HoveredTableMarker = c.marker;
    // A table drag in progress hides the marker even though the table is still hovered and the ids
    // agree.
    form.TableDrag.Mode = c.dragMode;
    TPainted painted(page, false);
    form.HoveredTableBox = nullptr;
    form.HoveredTableMarker = TTableMarker{};
    form.TableDrag.Mode = 0;
    TRect square{}, line{};
    for (const TCanvasCall* f : HandleFills(painted.Calls())) {
      // Fills overlapping the marker's place are parts of the square. The line just touches the
      // square, so their intersection is empty and it comes to this branch, where it is accepted
      // if it is exactly the expected rectangle. Other fills in the same colour, such as the move
      // handle's, are passed over.
      if (IntersectRects(f->Rect, c.marker.Rect.IsEmpty() ? TRect{} : TRect{c.marker.Rect.left - o.x, c.marker.Rect.top - o.y,
                                                                          c.marker.Rect.right - o.x, c.marker.Rect.bottom - o.y})
              .IsEmpty()) {
        if (f->Rect == c.line) line = f->Rect;
        continue;
      }
      square = UnionRects(square, f->Rect);
    }
    EXPECT_EQ(square, c.square) << c.name;
    EXPECT_EQ(line, c.line) << c.name;
  }
}

TEST(BoxPaint, PrintingLeavesOutGridlinesLabelsHandlesAndTheAnchorMarker) {
  TViewFlags flags(kViewGridlines);
  // The sample's first page: a header and footer, a table, a floating shape; its table's borders
  // are taken away so that it shows gridlines.
  auto doc = LaidOut(ReadSample(), true);
  TPage& page = PageAt(*doc, 0);
  TTableBox* table = FirstTable(page);
  ASSERT_NE(table, nullptr);
  // Style 255 on every side of every cell makes the table borderless, so that dotted gridlines
  // appear on the screen. The walk goes down into the cells, so nested tables lose their borders
  // too.
  ForEachBox(*table, [](TBox& b) {
    if (b.Kind == bkCell && static_cast<TCellBox&>(b).CellRec)
      for (TBorderSide& side : static_cast<TCellBox&>(b).CellRec->Borders) side.Style = 255;
  });
  ASSERT_TRUE(page.Shapes && page.Shapes->Count > 0);
  // Brings up all the screen extras at once: the selected shape for the inverted anchor marker,
  // the hovered table for the handle, and the active header for the labels.
  doc->SelectedObjects->Add(page.Shapes->Get<TShape>(0));
  doc->Form->HoveredTableBox = table;
  doc->ActiveHeaderFooter = doc->ContainerOfPar(page.HeaderPar);
  doc->HeaderFooterPage = 0;
  ASSERT_NE(doc->ActiveHeaderFooter, nullptr);
  // Labels are told from the document's text by their typeface, the interface font. This works as
  // long as the sample does not use that font itself.
  const auto labels = [](const TCanvasRecorder& calls) {
    size_t n = 0;
    for (const TCanvasCall* t : calls.Of(ccText)) n += t->Font.FaceName == InterfaceMetrics().InterfaceFont.Face;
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

namespace {

// ----- Partial painting ---------------------------------------------------------------------------

// Collects what a partial paint repaints, for the length of one paint.
class TDirtyScope {
 public:
  // Gives the document an empty region that the next paint adds its repainted rectangles to. There
  // may be one such object per document at a time: a second one would replace the region, and its
  // destructor would leave the first without any.
  explicit TDirtyScope(TDoc& doc) : doc_(doc) { doc.DirtyRegion = std::make_unique<TRegion>(); }
  ~TDirtyScope() { doc_.DirtyRegion.reset(); }
  const TRegion& Region() const { return *doc_.DirtyRegion; }

 private:
  TDoc& doc_;
};

// Covers the paragraph from its start to its length, as the range a partial paint takes for
// changed. The fragment is acquired, so the caller has to hand it to ReleaseFragment once its
// paints are done.
TCompoundFragment* ParFragment(TDoc& doc, int32_t par) {
  return AcquireFragmentWithRange(TextRange(par, 0, par, doc.ParLength(par)));
}

TEST(BoxPaint, ASelectedShapeTurnsAPartialPaintIntoAFullOne) {
  TViewFlags flags(0);
  auto doc = LaidOut(ReadSample(), true);
  TPage& page = PageAt(*doc, 0);
  ASSERT_TRUE(page.Shapes && page.Shapes->Count > 0);
  TShape* shape = page.Shapes->Get<TShape>(0);
  const TRect whole{0, 0, page.PixelBounds.Width(), page.PixelBounds.Height()};
  TCompoundFragment* changed = ParFragment(*doc, 0);
  {
    // Nothing selected: only the lines around the change are repainted.
    TDirtyScope dirty(*doc);
    TPainted partial(page, false, changed);
    EXPECT_FALSE(dirty.Region().IsEmpty());
    // A partial paint can consist of several rectangles; comparing the bounds with the whole page
    // is enough to tell it from a full one.
    EXPECT_NE(dirty.Region().Bounds(), whole);
  }
  // The shape is selected and painted with its frame; then it is moved and a partial paint asked.
  doc->SelectedObjects->Add(shape);
  { TPainted full(page, false); }
  EXPECT_FALSE(doc->ShapeFrameRegion.IsEmpty());
  // 300 twips are 20 pixels at 100 %. The frame on the screen now lies at the old place and the
  // shape at the new one, neither of them near the changed paragraph, so repainting the lines
  // around the change would not do.
  shape->Current.left += 300;
  shape->Current.right += 300;
  {
    TDirtyScope dirty(*doc);
    TPainted partial(page, false, changed);
    EXPECT_EQ(dirty.Region().Bounds(), whole);
  }
  ReleaseFragment(changed);
  doc->SelectedObjects->Clear();
}

// Pixels of a picture, row by row.
std::vector<TColor> Pixels(TBitmap& image) {
  std::vector<TColor> out;
  out.reserve(static_cast<size_t>(image.Width()) * image.Height());
  for (int32_t y = 0; y < image.Height(); ++y)
    for (int32_t x = 0; x < image.Width(); ++x) out.push_back(image.Canvas().GetPixel(x, y) & 0xFFFFFF);
  return out;
}

TEST(BoxPaint, PaintingTheChangedRangesOverThePreviousPictureGivesTheFullPaint) {
  TViewFlags flags(0);
  // A fixed seed, with plain remainders instead of a library distribution, gives the same edits in
  // every run and on every platform, so that a failing round can be repeated.
  std::mt19937 rng(7);
  const std::string words[] = {"ink ", "a longer word ", "x", "several more words here "};
  int checked = 0;
  for (int round = 0; round < 6; ++round) {
    auto doc = LaidOut(ReadSample(), true);
    TPage& page = PageAt(*doc, 0);
    TPainted before(page, false);
    // An edit inside one of the page's body paragraphs that keeps its line count: the typing goes
    // where the caret stands.
    const int32_t par = static_cast<int32_t>(rng() % 3);
    // max keeps the divisor at 1 or more, so an empty or one-character paragraph gives position 0
    // instead of a division by zero. A length of 20 gives positions 0 to 18, short of the
    // paragraph's end.
    const int32_t at = static_cast<int32_t>(rng() % std::max(1, doc->ParLength(par) - 1));
    doc->SelectRangeRec(TextRange(par, at, par, at), 0);
    doc->SetCaret(par, at, 0, 0);
    WideString text = Utf8ToWide(words[rng() % 4]);
    const int32_t lines = doc->Par(par)->LineCount();
    // The operation gets the address of the text as a plain argument, so the string has to be a
    // variable that outlives the call.
    doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&text));
    // A changed line count would move the text below, which is more than the changed paragraph
    // handed to the paint. Such rounds are skipped and not counted.
    if (doc->Par(par)->LineCount() != lines || doc->Pages->Count == 0) continue;
    TPage& edited = PageAt(*doc, 0);
    TCompoundFragment* changed = ParFragment(*doc, par);
    // Copied before the dirty rectangles are pasted in, because before.Image is overwritten
    // further down while the old colours are still needed for the comparison.
    const std::vector<TColor> old = Pixels(before.Image);
    // As the window does it: the page's paper and what the partial paint draws off the screen,
    // then only the dirty rectangles copied over the previous picture.
    TDirtyScope dirty(*doc);
    TBitmap offscreen(before.Image.Width(), before.Image.Height(), pf32bit);
    offscreen.Canvas().FillRectColor(TRect{0, 0, offscreen.Width(), offscreen.Height()}, clWhite);
    edited.Paint(offscreen.Canvas(), 0, 0, changed);
    ReleaseFragment(changed);
    // Just these rectangles are taken from the new picture. A place the paint changed without
    // reporting it keeps its old pixels here and shows up in differing.
    for (const TRect& r : dirty.Region().Rects()) before.Image.Canvas().CopyRect(r, offscreen.Canvas(), r);
    const std::vector<TColor> partial = Pixels(before.Image);
    TPainted full(edited, false);
    const std::vector<TColor> expected = Pixels(full.Image);
    ASSERT_EQ(partial.size(), expected.size());
    const int32_t w = full.Image.Width();
    size_t differing = 0, outside = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      differing += partial[i] != expected[i];
      // Turns the running index back into coordinates: with w = 816, index 1000 is x = 184, y = 1.
      // outside counts pixels whose colour changed with the edit although the region does not
      // contain them, which points to a missing dirty rectangle and not to wrong drawing.
      if (old[i] != expected[i] && !dirty.Region().Contains(static_cast<int32_t>(i) % w, static_cast<int32_t>(i) / w))
        ++outside;
    }
    EXPECT_EQ(differing, 0u) << "round " << round;
    EXPECT_EQ(outside, 0u) << "round " << round;
    ++checked;
  }
  // Guards against a test that skips nearly everything: at least three of the six edits must have
  // kept their line count.
  EXPECT_GT(checked, 2);
}

// ----- Pages as pictures --------------------------------------------------------------------------

// The width and height a PNG file's header gives; (0, 0) when it cannot be read.
TPoint PngSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
  const auto be = [&](int i) { return static_cast<int32_t>((h[i] << 24) | (h[i + 1] << 16) | (h[i + 2] << 8) | h[i + 3]); };
  return {be(16), be(20)};
}

TEST(BoxPaint, ZexrenderWritesEachPageAtThePapersSizeForTheZoom) {
  const std::string folder = std::string(ZEX_BINARY_DIR) + "/zexrender-test";
  // Emptied first, because pictures left by an earlier run could stand in for pages the tool
  // failed to write, or look like one page too many.
  ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
  const std::string tool = std::string(ZEX_BINARY_DIR) + "/zexrender";
  const std::string sample = std::string(ZEX_TEST_DATA) + "/render/sample.txt";
  // The same sample laid out in this process gives the number of pages and the paper sizes to
  // measure the tool's files against.
  auto doc = LaidOut(ReadSample());
  const int32_t pages = doc->Pages->Count;
  ASSERT_GE(pages, 3);
  for (int zoom : {100, 50}) {
    const std::string prefix = "z" + std::to_string(zoom);
    const std::string command = "'" + tool + "' --zoom " + std::to_string(zoom) +
                                " --out '" + folder + "' --prefix " + prefix + " '" + sample + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Goes one past the last page on purpose: that file must not exist. File numbers count from 1,
    // so page index 0 is "-001.png".
    for (int32_t i = 0; i < pages + 1; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "-%03d.png", i + 1);
      const TPoint size = PngSize(folder + "/" + prefix + name);
      if (i == pages) {
        EXPECT_EQ(size, (TPoint{0, 0})) << "one file too many";
        continue;
      }
      const TPageParams& paper = PageAt(*doc, i).Section->Page;
      // The order of the integer steps matters, as each division rounds down: 12240 * 96 / 1440 =
      // 816, then 816 * 50 / 100 = 408 at zoom 50. Paper turned sideways needs no special case,
      // since width and height are read from the page's own section.
      EXPECT_EQ(size, (TPoint{paper.Width * 96 / 1440 * zoom / 100, paper.Height * 96 / 1440 * zoom / 100})) << name;
    }
  }
  // Letter at 100 %, and the landscape section's page turned.
  EXPECT_EQ(PngSize(folder + "/z100-001.png"), (TPoint{816, 1056}));
  EXPECT_EQ(PngSize(folder + "/z100-003.png"), (TPoint{1056, 816}));
  // Bad input is refused with a message, not a crash.
  EXPECT_NE(std::system(("'" + tool + "' --zoom 0 '" + sample + "' 2> /dev/null").c_str()), 0);
  EXPECT_NE(std::system(("'" + tool + "' --out '" + folder + "' /nonexistent/file 2> /dev/null").c_str()), 0);
}

TEST(BoxPaint, OutsideItsBoxesAndShapesAPageIsPaper) {
  auto doc = LaidOut(ReadSample());
  const TColor paper = clWhite;
  for (int32_t i = 0; i < doc->Pages->Count; ++i) {
    TPage& page = PageAt(*doc, i);
    std::unique_ptr<TBitmap> image = PaintPageImage(page);
    // Everything the page may draw on: its direct child boxes and its floating shapes, which can
    // stand outside the boxes. A page without a shape list has a null Shapes, hence the check in
    // the loop's condition.
    TRegion inside;
    for (int32_t c = 0; c < page.ChildCount(); ++c) inside.AddRect(page.Child(c)->PixelBounds);
    for (int32_t s = 0; page.Shapes && s < page.Shapes->Count; ++s) {
      TRect r;
      page.Shapes->Get<TShape>(s)->GetPixelRect(r);
      inside.AddRect(r);
    }
    size_t painted = 0, stray = 0;
    for (int32_t y = 0; y < image->Height(); ++y)
      for (int32_t x = 0; x < image->Width(); ++x) {
        const bool isPaper = (image->Canvas().GetPixel(x, y) & 0xFFFFFF) == paper;
        painted += !isPaper;
        stray += !isPaper && !inside.Contains(x, y);
      }
    // An empty picture has no stray pixels either, so something must have been painted for the
    // second check to mean anything.
    EXPECT_GT(painted, 0u) << "page " << i;
    EXPECT_EQ(stray, 0u) << "page " << i;
  }
}

// Pages painted through a document window show, inside the page rectangles, what box painting
// gives for the same zoom: the view adds its layers around the pages, and inside them only dims the
// headers and footers while the body is edited.
TEST(BoxPaint, ZexrenderViewPicturesMatchTheBoxPaintingInsideThePages) {
  const std::string folder = std::string(ZEX_BINARY_DIR) + "/zexrender-view-test";
  ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
  // The tool's printed listing is kept beside the pictures. It tells, for each page, the zoom,
  // where the page lies in the window's picture and which part of it is visible.
  const std::string command = "'" + std::string(ZEX_BINARY_DIR) + "/zexrender' --view --out '" + folder +
                              "' --prefix v '" + std::string(ZEX_TEST_DATA) + "/render/sample.txt' > '" + folder +
                              "/pages.txt'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream listing(folder + "/pages.txt");
  auto doc = LaidOut(ReadSample());
  std::string line;
  int32_t seen = 0;
  while (std::getline(listing, line)) {
    int number = 0, zoom = 0;
    TPoint at{};
    TRect visible{};
    // Eight values must be read, or the line is no page line and is passed over. The page numbers
    // have to run from 1 without gaps, which the check on seen enforces.
    if (std::sscanf(line.c_str(), "page %d zoom %d at %d %d visible %d %d %d %d", &number, &zoom, &at.x, &at.y,
                    &visible.left, &visible.top, &visible.right, &visible.bottom) != 8)
      continue;
    ++seen;
    ASSERT_EQ(number, seen);
    ASSERT_LT(number - 1, doc->Pages->Count);
    EXPECT_LT(zoom, 100);
    // The layout made at 100 % is kept and just its pixel geometry is computed again for the
    // listed zoom. The zoom has to be set before that.
    doc->SetZoom(zoom);
    TPage& page = PageAt(*doc, number - 1);
    page.ComputePixelGeometry();
    std::unique_ptr<TBitmap> printed = PaintPageImage(page);
    char name[32];
    std::snprintf(name, sizeof name, "/v-%03d.png", number);
    cairo_surface_t* shown = cairo_image_surface_create_from_png((folder + name).c_str());
    ASSERT_EQ(cairo_surface_status(shown), CAIRO_STATUS_SUCCESS) << name;
    // Whole-page zoom shows the page's full width, and nearly all of its height even when the
    // last page cannot scroll to the top.
    EXPECT_EQ(visible.Width(), printed->Width()) << name;
    ASSERT_GE(visible.Height(), printed->Height() * 9 / 10) << name;
    int64_t differing = 0, compared = 0;
    for (int32_t y = visible.top; y < visible.bottom; ++y) {
      // Rows are found by cairo's stride, which may be larger than the width times four.
      const uint8_t* row = cairo_image_surface_get_data(shown) + y * cairo_image_surface_get_stride(shown);
      for (int32_t x = visible.left; x < visible.right; ++x) {
        // at is the page's corner in the window picture, so subtracting it gives the matching
        // pixel of the page's own picture. Pixels past that picture's right or bottom edge have no
        // counterpart and are left out.
        const int32_t px = x - at.x, py = y - at.y;
        if (px >= printed->Width() || py >= printed->Height()) continue;
        const TColor a = printed->Canvas().GetPixel(px, py);
        // The channels are matched crosswise: TColor has red in its lowest byte, while a cairo
        // pixel on a little-endian machine is stored as blue, green, red. The largest of the three
        // differences decides.
        const int worst = std::max({std::abs(static_cast<int>(a & 0xFF) - row[4 * x + 2]),
                                    std::abs(static_cast<int>((a >> 8) & 0xFF) - row[4 * x + 1]),
                                    std::abs(static_cast<int>((a >> 16) & 0xFF) - row[4 * x])});
        // A channel may be off by up to 48 of 255 before the pixel counts as differing, which
        // leaves room for dimming and for slightly different edges of the letters.
        differing += worst > 48;
        ++compared;
      }
    }
    cairo_surface_destroy(shown);
    // Makes sure that a real area was compared; with few or no pixels the share below would say
    // little or divide by zero. Half a percent may differ: of 200000 pixels, fewer than 1000.
    EXPECT_GT(compared, 100000) << name;
    EXPECT_LT(static_cast<double>(differing) / static_cast<double>(compared), 0.005) << name << ": " << differing;
  }
  // Also fails when the listing is missing or in another form, as the loop would then have
  // compared nothing.
  EXPECT_EQ(seen, doc->Pages->Count);
}

// The fixture counts pages from 0 and the picture files from 1: index 0 is compared with
// page-1.png.
TEST(BoxPaint, SamplePagesMatchTheirGoldenPictures) {
  auto doc = LaidOut(ReadSample());
  for (int32_t i : {0, 1}) {
    std::unique_ptr<TBitmap> image = PaintPageImage(PageAt(*doc, i));
    EXPECT_TRUE(MatchesGoldenPicture(*image, "render/page-" + std::to_string(i + 1) + ".png"));
  }
}

}  // namespace

namespace {

// ----- Shapes over the text, dimmed shapes, borrowed heading shapes ------------------------------

// A body paragraph anchoring a floating shape, and a header.
std::string AnchoredShapeDoc(const std::string& shape) {
  return "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 slots=-,#1,-,-,-,-\n"
         "par 0 {field< #0 kind 7 " + shape + "}{field> #0 kind 7}" + kFont +
         "\"The anchor paragraph.\"{containerbreak}\n"
         "par 1 " + kFont + "\"A second paragraph.\"{containerbreak}\n"
         "par 2 story=3 {field< #1 kind 5}" + kFont + "\"Header\"{containerbreak}{field> #1 kind 5}\n";
}

TEST(BoxPaint, AShapeAnchoredOutsideTheEditedPartIsDrawnFaded) {
  TViewFlags flags(0);
  auto doc = LaidOut(AnchoredShapeDoc("shape rule wrap=2 z=0 rect=0,0,2880,300 props=917:300,918:2880"), true);
  TPage& page = PageAt(*doc, 0);
  ASSERT_TRUE(page.Shapes && page.Shapes->Count == 1);
  TRect r;
  page.Shapes->Get<TShape>(0)->GetPixelRect(r);
  ASSERT_FALSE(r.IsEmpty());
  // The middle of the shape, 192 by 20 pixels here, is clear of edges where the colour could be
  // blended with the paper.
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  {
    TPainted editingBody(page, false);
    EXPECT_EQ(editingBody.Image.Canvas().GetPixel(cx, cy) & 0xFFFFFF, clBlack);
  }
  // While the header is edited the body's shape is faded half-way to white.
  doc->ActiveHeaderFooter = doc->ContainerOfPar(2);
  doc->HeaderFooterPage = 0;
  ASSERT_NE(doc->ActiveHeaderFooter, nullptr);
  {
    TPainted editingHeader(page, false);
    // Half-way from black, 0, to white, 255, is 128 in each channel.
    EXPECT_EQ(editingHeader.Image.Canvas().GetPixel(cx, cy) & 0xFFFFFF, RGBColor(128, 128, 128));
  }
  // Paper shows every part alike.
  TPainted printed(page, true);
  EXPECT_EQ(printed.Image.Canvas().GetPixel(cx, cy) & 0xFFFFFF, clBlack);
  doc->ActiveHeaderFooter = nullptr;
}

TEST(BoxPaint, ShapesOverTheTextTurnAPartialPaintIntoAFullOne) {
  TViewFlags flags(0);
  struct TCase {
    const char* Shape;
    bool Full;
  };
  const TCase cases[] = {
      {"shape png 60x40 wrap=2 z=0", false},                     // the text flows round it
      {"shape png 60x40 wrap=1 z=0", false},                     // above and below it
      {"shape png 60x40 wrap=3 z=0", true},                      // no wrapping: over the lines
      {"shape png 60x40 wrap=3 z=0 props=954:1", true},          // behind the text
  };
  for (const TCase& c : cases) {
    auto doc = LaidOut(AnchoredShapeDoc(c.Shape), true);
    TPage& page = PageAt(*doc, 0);
    ASSERT_TRUE(page.Shapes && page.Shapes->Count == 1) << c.Shape;
    const TRect whole{0, 0, page.PixelBounds.Width(), page.PixelBounds.Height()};
    // The change is in paragraph 1, not in the one that anchors the shape. A full repaint
    // therefore comes from the way the shape lies with the text and not from an edit of its own
    // paragraph.
    TCompoundFragment* changed = ParFragment(*doc, 1);
    {
      TDirtyScope dirty(*doc);
      TPainted partial(page, false, changed);
      EXPECT_EQ(dirty.Region().Bounds() == whole, c.Full) << c.Shape;
    }
    ReleaseFragment(changed);
  }
}

// A table of a heading row and many one-line rows, flowing onto a second page; the heading row's
// first cell anchors a floating shape of the given settings.
std::string HeadingShapeTable(const std::string& shapeSettings) {
  std::string dump = "section 0 page=12240x5000 margins=1440,1440,1440,1440 columns=1\n";
  int par = 0;
  dump += "par " + std::to_string(par++) + " " + kFont + "\"before\"{containerbreak}\n";
  dump += "par " + std::to_string(par++) + " {field< #0 kind 7 shape png 30x20 wrap=2 z=0 " + shapeSettings +
          "}{field> #0 kind 7}" + kFont + "\"head\"{cell}\n";
  dump += "par " + std::to_string(par++) + " {row left=0 edges=4000 header}\n";
  for (int r = 0; r < 14; ++r) {
    dump += "par " + std::to_string(par++) + " " + kFont + "\"row " + std::to_string(r) + "\"{cell}\n";
    dump += "par " + std::to_string(par++) + " {row left=0 edges=4000}\n";
  }
  dump += "par " + std::to_string(par++) + " " + kFont + "\"after\"{containerbreak}\n";
  return dump;
}

TEST(BoxPaint, HeadingRowShapesMoveWithTheRepeatedRowsWhenPlacedByTheirParagraph) {
  TViewFlags flags(0);
  // Position relative to the page (1) stays; relative to the paragraph (2) or line (3) moves.
  for (int32_t relative : {1, 2, 3}) {
    auto doc = LaidOut(HeadingShapeTable("props=914:" + std::to_string(relative)));
    ASSERT_GE(doc->Pages->Count, 2);
    TPage& first = PageAt(*doc, 0);
    TPage& second = PageAt(*doc, 1);
    ASSERT_TRUE(first.Shapes && first.Shapes->Count == 1) << relative;
    TShape* shape = first.Shapes->Get<TShape>(0);
    TTableBox* start = FirstTable(first);
    TTableBox* repeat = FirstTable(second);
    // A non-zero HeadingBottom marks a table that begins with repeated heading rows; without them
    // there would be no shape to draw again.
    ASSERT_TRUE(start && repeat && repeat->HeadingBottom != 0) << relative;
    ASSERT_TRUE(second.Flags & bfRepeatHeading) << relative;
    const TPoint a = start->OffsetToAncestorTwips(0, 0, &first), b = repeat->OffsetToAncestorTwips(0, 0, &second);
    ASSERT_NE(a.y, b.y) << "the fixture's tables must stand at different heights";
    const TRect before = shape->Current;
    TRect expected = before;
    // The shape moves by the distance between the two tables' places on their pages. With a.y =
    // 1700 and b.y = 1440, a top of 1750 becomes 1490. The shift is made in twips and turned into
    // pixels afterwards, so that there is one rounding.
    if (relative != 1) expected = TRect{before.left + b.x - a.x, before.top + b.y - a.y, before.right + b.x - a.x,
                                        before.bottom + b.y - a.y};
    TRect pixels;
    doc->TwipsRectToPixels(expected, pixels);
    TPainted painted(second, true);
    const std::vector<const TCanvasCall*> drawn = painted.Calls().Of(ccPicture);
    // The second page draws the picture exactly once, although the shape is listed on the first
    // page alone.
    ASSERT_EQ(drawn.size(), 1u) << relative;
    EXPECT_EQ(drawn[0]->Rect.left, pixels.left) << relative;
    EXPECT_EQ(drawn[0]->Rect.top, pixels.top) << relative;
    // Given back unmoved.
    EXPECT_EQ(shape->Current, before) << relative;
    // Drawing the shape must not enter it in the second page's own list; a null list and an empty
    // one both count as none.
    EXPECT_EQ(second.Shapes ? second.Shapes->Count : 0, 0) << relative;
  }
}

TEST(BoxPaint, TextBoundaryDotsFollowTheirSetting) {
  // The shared service bitmap is used through SharedServiceBitmap() just below, so the shared
  // objects have to be created first.
  CreateSharedDrawingObjects();
  auto doc = LaidOut(ReadSample(), true);
  TServiceBitmap& sb = *SharedServiceBitmap();
  TPage& page = PageAt(*doc, 1);
  const TDoc::TPageMargins m = doc->GetPageMargins(page.Section->Page, page.PageIndex);
  // The left boundary's pixels down the page, painted for the window into the service bitmap.
  const auto column = [&](uint32_t flags) {
    TViewFlags view(kViewTextBoundaries | flags);
    // The bitmap is shared and can carry a clip, an origin and pixels from earlier use, here from
    // the first call of column, so all three are reset before each paint.
    sb.ResetClip();
    sb.SetOrigin(0, 0);
    sb.FillRect(TRect{0, 0, sb.Width, sb.Height}, clWhite);
    page.Paint(sb.Canvas(), 0, 0, nullptr);
    std::string dots;
    // The boundary runs one frame unit outside the left text margin, so this column holds its dots
    // and no text.
    const int32_t x = m.LeftPixels - ScreenSize(ssFrameUnit);
    for (int32_t y = 0; y < 40; ++y) dots += (sb.GetPixel(x, y) & 0xFFFFFF) == clWhite ? '.' : '#';
    return dots;
  };
  // One dot in five pixels by default and one in two with the fine setting, both starting with a
  // dot at the top of the page.
  EXPECT_EQ(column(0).substr(0, 10), "#....#....");
  EXPECT_EQ(column(kViewFineBoundaryDots).substr(0, 10), "#.#.#.#.#.");
}

TEST(BoxPaint, DraftViewKeepsHorizontalTableBordersAboveThePagesHiddenTop) {
  TViewFlags flags(0);
  auto doc = LaidOut(ThreeCellTable("borders=40,40,40 styles=1,1,1"));
  TPage& page = PageAt(*doc, 0);
  TTableBox* table = FirstTable(page);
  ASSERT_NE(table, nullptr);
  const int32_t height = table->PixelBounds.Height();
  // The lowest band of the table's horizontal borders, painted alone.
  const auto lowestBand = [&]() {
    TBitmap image(page.PixelBounds.Width(), page.PixelBounds.Height(), pf32bit);
    TCanvasRecording rec(image.Canvas());
    doc->Printing = 1;
    table->Paint(image.Canvas(), 0, 0, nullptr);
    doc->Printing = 0;
    int32_t bottom = 0;
    for (const TCanvasCall* c : rec.Recorder.Of(ccFill))
      if (c->Rect.Width() > c->Rect.Height()) bottom = std::max(bottom, c->Rect.bottom);
    return bottom;
  };
  EXPECT_EQ(lowestBand(), height);
  page.HiddenTop = 150;  // 10 pixels at 100 %
  EXPECT_EQ(lowestBand(), height) << "the print layout view ignores the hidden top";
  doc->ViewKind = 1;
  // Only the draft view takes the hidden top into account: 150 * 96 / 1440 = 10 pixels, by which
  // the lowest band moves up.
  EXPECT_EQ(lowestBand(), height - 10);
  doc->ViewKind = 0;
  page.HiddenTop = 0;
}

}  // namespace

namespace {

// ----- The decorations sample page ------------------------------------------------------------------

// Underline kinds, marks, tabs with every leader, bordered and shaded groups, a three-level list
// and line numbers, all on the first page; the last paragraph stands on the second.
TEST(BoxPaint, DecorationsSampleBuildsWithEveryDecorationOnItsFirstPage) {
  auto doc = LaidOut(ReadRenderData("decor.txt"));
  ASSERT_GE(doc->Pages->Count, 2);
  const int32_t last = doc->ParCount() - 1;
  // Gives -1 when the paragraph has no such line or the line stands in no box, so that a missing
  // layout fails the comparison and is not taken for page 0.
  const auto pageOf = [&](int32_t par, int32_t line) {
    TLine* l = doc->GetLine(par, line);
    return l && l->Box ? l->Box->Page->PageIndex : -1;
  };
  const int32_t lastOnFirst = last - 1;
  // The last line of the last but one paragraph is checked, not its first, so that the paragraph
  // has to end on the first page too.
  EXPECT_EQ(pageOf(lastOnFirst, doc->Par(lastOnFirst)->LineCount() - 1), 0);
  EXPECT_EQ(pageOf(last, 0), 1);
  EXPECT_EQ(PageAt(*doc, 0).Section->Page.LineNumberInterval, 5);

  std::set<int32_t> kinds, leaders, alignments;
  std::vector<int32_t> numbered, bordered, shaded;
  for (int32_t i = 0; i < last; ++i) {
    TPar& par = *doc->Par(i);
    // Runs up to and including Length, so that the format at the paragraph's end is collected as
    // well, and an empty paragraph still gives one format.
    for (int32_t k = 0; k <= par.Length; ++k) {
      TCharFormat format;
      doc->GetCharFormatAtRec(TLinePos{TTextPos{i, k}}, format);
      kinds.insert(format.Underline);
    }
    if (par.IsNumbered()) numbered.push_back(i);
    if (par.Format.Get(TParFormat::Borders) > 0) bordered.push_back(i);
    // A shading value is a real colour when its top byte is zero; anything set there means no
    // shading.
    if (!(static_cast<uint32_t>(par.Format.Get(TParFormat::Shading)) & 0xFF000000u)) shaded.push_back(i);
    const int32_t table = par.Format.Get(TParFormat::TabTable);
    // Paragraphs whose table number is 0 or less are passed over; the others refer to a table of
    // the tab manager, whose packed stops are taken apart into position, alignment and leader.
    if (table > 0)
      for (int32_t t = 0; t < TabManager()->Table(table)->Count; ++t) {
        int32_t position = 0, alignment = 0, leader = 0;
        UnpackTabStop(TabManager()->Table(table)->Stop(t), position, alignment, leader);
        leaders.insert(leader);
        alignments.insert(alignment);
      }
  }
  // Sets are compared whole, so a kind that is missing from the sample fails just as one that is
  // not expected.
  EXPECT_EQ(kinds, (std::set<int32_t>{0, 1, 2, 3, 4, 6, 7, 9, 10, 11, 20, 23, 25, 26, 27, 39, 43, 55}));
  EXPECT_EQ(leaders, (std::set<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(alignments, (std::set<int32_t>{tabLeft, tabCenter, tabRight, tabDecimal, tabBar}));
  ASSERT_EQ(numbered.size(), 8u);
  // The third numbered paragraph is the first on the third level, so its label carries all three
  // numbers. The first six characters are compared, which leaves out whatever follows the number.
  TPar* label = doc->Par(numbered[2])->Label;
  ASSERT_NE(label, nullptr);
  TPlainText text(*label);
  EXPECT_EQ(WideString(text.Text, static_cast<size_t>(label->Length)).substr(0, 6), u"1.1.1.");
  // One group of three bordered paragraphs, a shaded pair, and a paragraph both boxed and shaded.
  ASSERT_EQ(bordered.size(), 4u);
  int32_t first = 0, end = 0;
  // Asked for the first bordered paragraph, the range has to end at the third: the fourth stands
  // on its own, and the last check of the test finds it to be the third shaded one.
  doc->GetBorderGroupRange(bordered[0], first, end);
  EXPECT_EQ(std::make_pair(first, end), std::make_pair(bordered[0], bordered[2]));
  ASSERT_EQ(shaded.size(), 3u);
  doc->GetShadingGroupRange(shaded[0], first, end);
  EXPECT_EQ(std::make_pair(first, end), std::make_pair(shaded[0], shaded[1]));
  EXPECT_EQ(shaded[2], bordered[3]);
}

TEST(BoxPaint, DecorationsSamplePageMatchesItsGoldenPicture) {
  auto doc = LaidOut(ReadRenderData("decor.txt"));
  TPageImageOptions options;
  // The marks are part of what the sample is for, so they are switched on for this picture; the
  // golden file has to be made with the same option.
  options.MarksShown = true;
  std::unique_ptr<TBitmap> image = PaintPageImage(PageAt(*doc, 0), options);
  EXPECT_TRUE(MatchesGoldenPicture(*image, "render/decor-1.png"));
}

}  // namespace
