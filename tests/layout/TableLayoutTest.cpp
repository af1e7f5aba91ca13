// Table layout: tables of the document builder poured into chains of page bodies with the test
// font (a plain line is 270 twips high; a cell with the default single borders of 10 twips adds
// half a border above and below). Expected layouts are tables of cell box geometry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/TableLayout.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

constexpr int32_t kLine = 270;
const std::string kFont = R"({Font="Zex Layout Test"}{Size=24}{Language=1033})";

// Builder lines of ordinary paragraphs, cells and rows.
struct TDumpWriter {
  std::string Dump;
  int32_t Count = 0;

  void Line(const std::string& format, const std::string& body) {
    Dump += "par " + std::to_string(Count++) + (format.empty() ? "" : " format{" + format + "}") + " " + kFont + body + "\n";
  }
  static std::string Quoted(const std::string& text) { return text.empty() ? "" : "\"" + text + "\""; }
  void Text(const std::string& text, const std::string& format = "") { Line(format, Quoted(text) + "{containerbreak}"); }
  // A cell of one paragraph a text.
  void Cell(const std::vector<std::string>& pars) {
    for (size_t i = 0; i + 1 < pars.size(); ++i) Line("InTable=1", Quoted(pars[i]) + "{containerbreak}");
    Line("", Quoted(pars.empty() ? "" : pars.back()) + "{cell}");
  }
  void Row(const std::string& settings = "") { Line("", "{row" + (settings.empty() ? "" : " " + settings) + "}"); }
  // A row of cells of one paragraph each.
  void Cells(const std::vector<std::string>& texts, const std::string& settings = "") {
    for (const std::string& t : texts) Cell({t});
    Row(settings);
  }
  std::unique_ptr<TDoc> Build() {
    LayoutTestFont();
    return BuildDoc(Dump);
  }
};

std::vector<TTableRow*> RowsOf(TDoc& doc, int32_t par) {
  TTextRange range;
  std::vector<TTableRow*> rows;
  doc.GetTableRows(par, range, &rows);
  return rows;
}

int32_t FirstTablePar(TDoc& doc) {
  for (int32_t p = 0; p < doc.ParCount(); ++p)
    if (doc.IsTablePar(p)) return p;
  return -1;
}

// A page of the document's page list whose body area (one column) grows up to its height.
TBox* AddBodyPage(TDoc& doc, int32_t index, int32_t height, int32_t width) {
  TPage* page = NewBox(&doc);
  page->Bounds = {0, 0, width, height};
  page->PageIndex = index;
  doc.Pages->Add(page);
  TBox* body = AddChildBox(*page, bkBox, {0, 0, width, 0}, bfBody);
  TBox* column = AddChildBox(*body, bkBox, {0, 0, width, 0}, bfColumn);
  column->ColumnIndex = 0xFF;
  return column->GetAreaBox(0);
}

struct TPoured {
  std::vector<uint8_t> Results;
  std::vector<TBox*> Areas;
};

// Pours the whole document into pages of the given heights (the last repeats), which stay in the
// document's page list; at most limit pages.
TPoured Pour(TDoc& doc, std::vector<int32_t> heights, int32_t width = 9000, int32_t limit = 300) {
  TPoured out;
  doc.FreePages();
  TTextRange range = TextRange(0, 0, doc.ParCount() - 1, doc.ParLength(doc.ParCount() - 1) - 1);
  for (int32_t k = 0; k < limit; ++k) {
    TBox* area = AddBodyPage(doc, k, heights[std::min<size_t>(k, heights.size() - 1)], width);
    out.Areas.push_back(area);
    out.Results.push_back(area->LayoutRange(range));
    if (out.Results.back() & lrRangeDone) break;
  }
  return out;
}

std::vector<TTableBox*> TableBoxes(TDoc& doc) {
  std::vector<TTableBox*> out;
  std::function<void(TBox&)> walk = [&](TBox& box) {
    if (box.Kind == bkTable) out.push_back(static_cast<TTableBox*>(&box));
    for (int32_t i = 0; i < box.ChildCount(); ++i) walk(*box.Child(i));
  };
  for (int32_t i = 0; i < doc.Pages->Count; ++i) walk(*doc.Pages->Get<TBox>(i));
  return out;
}

int32_t PageOf(TDoc& doc, const TBox& box) {
  for (int32_t i = 0; i < doc.Pages->Count; ++i)
    if (doc.Pages->Get<TPage>(i) == box.Page) return i;
  return -1;
}

// One cell box: its page, kind (c cell, h placeholder, e row end), row and cell index, bounds in
// its table box.
struct TCellGeom {
  int32_t Page;
  char Kind;
  int32_t Row, Cell, Left, Top, Right, Bottom;
  bool operator==(const TCellGeom&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TCellGeom& g) {
  return os << "{" << g.Page << ", '" << g.Kind << "', " << g.Row << ", " << g.Cell << ", " << g.Left << ", " << g.Top
            << ", " << g.Right << ", " << g.Bottom << "}";
}

std::vector<TCellGeom> Geometry(TDoc& doc, bool withRowEnds = false) {
  std::vector<TCellGeom> out;
  for (TTableBox* table : TableBoxes(doc))
    for (int32_t i = 0; i < table->ChildCount(); ++i) {
      auto* cell = static_cast<TCellBox*>(table->Child(i));
      const char kind = (cell->Flags & bfHidden) ? 'h' : (cell->Flags & bfRowEnd) ? 'e' : 'c';
      if (kind == 'e' && !withRowEnds) continue;
      const TRect& b = cell->Bounds;
      out.push_back({PageOf(doc, *table), kind, cell->Row ? cell->Row->RowIndex : -1, cell->CellIndex, b.left, b.top,
                     kind == 'e' ? b.left : b.right, b.bottom});
    }
  return out;
}

// ----- Golden geometry ---------------------------------------------------------------------------

struct TGoldenCase {
  const char* Name;
  std::function<void(TDumpWriter&)> Write;
  std::function<void(std::vector<TTableRow*>&)> Prepare;  // changes the rows after building
  std::vector<int32_t> Heights;
  uint8_t ViewKind;
  std::vector<TCellGeom> Expected;
};

void PrintTo(const TGoldenCase& c, std::ostream* os) { *os << c.Name; }

class TableLayoutGolden : public ::testing::TestWithParam<TGoldenCase> {};

TEST_P(TableLayoutGolden, PlacesCellBoxesAsExpected) {
  const TGoldenCase& c = GetParam();
  TDumpWriter w;
  c.Write(w);
  auto doc = w.Build();
  doc->ViewKind = c.ViewKind;
  std::vector<TTableRow*> rows = RowsOf(*doc, FirstTablePar(*doc));
  if (c.Prepare) c.Prepare(rows);
  const TPoured poured = Pour(*doc, c.Heights);
  ASSERT_TRUE(poured.Results.back() & lrRangeDone);
  EXPECT_EQ(Geometry(*doc), c.Expected);
}

void AbsoluteEdges(std::vector<TTableRow*>& rows) {
  for (TTableRow* r : rows) r->Format.PreferredWidth = 0;
}

// A cell of one line is 280 twips high: the line and half a border of 10 above and below; the
// first row starts half a border down.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cells, TableLayoutGolden,
    ::testing::Values(
        TGoldenCase{"UnsetEdgesSpreadEvenly",
                    [](TDumpWriter& w) { w.Cells({"a", "b", "c"}); w.Text("after"); },
                    [](std::vector<TTableRow*>& rows) { for (int c = 0; c < 3; ++c) rows[0]->Format.Cells[c].RightEdge = kNotPlaced; },
                    {20000}, 0,
                    {{0, 'c', 0, 0, 0, 5, 3000, 285}, {0, 'c', 0, 1, 3000, 5, 6000, 285}, {0, 'c', 0, 2, 6000, 5, 9000, 285}}},
        TGoldenCase{"HalfWidthKeepsProportions",
                    [](TDumpWriter& w) { w.Cells({"a", "b"}, "edges=1000,3000"); w.Cells({"c", "d"}, "edges=1000,3000"); },
                    [](std::vector<TTableRow*>& rows) { for (TTableRow* r : rows) r->Format.PreferredWidth = 2500; },
                    {20000}, 0,
                    {{0, 'c', 0, 0, 0, 5, 1500, 285}, {0, 'c', 0, 1, 1500, 5, 4500, 285},
                     {0, 'c', 1, 0, 0, 285, 1500, 565}, {0, 'c', 1, 1, 1500, 285, 4500, 565}}},
        TGoldenCase{"CentredInTheBoxWidth",
                    [](TDumpWriter& w) { w.Cells({"a", "b"}, "edges=1000,3000"); },
                    [](std::vector<TTableRow*>& rows) { AbsoluteEdges(rows); rows[0]->Format.Alignment = 1; },
                    {20000}, 0,
                    {{0, 'c', 0, 0, 3000, 5, 4000, 285}, {0, 'c', 0, 1, 4000, 5, 6000, 285}}},
        TGoldenCase{"RightAligned",
                    [](TDumpWriter& w) { w.Cells({"a", "b"}, "edges=1000,3000"); },
                    [](std::vector<TTableRow*>& rows) { AbsoluteEdges(rows); rows[0]->Format.Alignment = 2; },
                    {20000}, 0,
                    {{0, 'c', 0, 0, 6000, 5, 7000, 285}, {0, 'c', 0, 1, 7000, 5, 9000, 285}}},
        TGoldenCase{"LeftAlignedStays",
                    [](TDumpWriter& w) { w.Cells({"a", "b"}, "left=-500 edges=1000,3000"); },
                    AbsoluteEdges,
                    {20000}, 0,
                    {{0, 'c', 0, 0, -500, 5, 1000, 285}, {0, 'c', 0, 1, 1000, 5, 3000, 285}}},
        TGoldenCase{"DraftViewShiftsALeftTableIntoView",
                    [](TDumpWriter& w) { w.Cells({"a", "b"}, "left=-500 edges=1000,3000"); },
                    AbsoluteEdges,
                    {20000}, 1,
                    {{0, 'c', 0, 0, 0, 5, 1500, 285}, {0, 'c', 0, 1, 1500, 5, 3500, 285}}},
        // The merged cell holds four lines in its first row's box, the rows below hold
        // placeholders for their empty cells, and the last row ends with the merge.
        TGoldenCase{"MergedOverThreeRows",
                    [](TDumpWriter& w) {
                      w.Cell({"m", "m", "m", "m"}); w.Cell({"b"}); w.Row("merge=1,0");
                      w.Cells({"", "c"}, "merge=2,0"); w.Cells({"", "d"}, "merge=2,0"); w.Text("after");
                    },
                    AbsoluteEdges,
                    {20000}, 0,
                    {{0, 'c', 0, 0, 0, 5, 1440, 1095}, {0, 'c', 0, 1, 1440, 5, 2880, 285},
                     {0, 'h', 1, 0, 0, 285, 1440, 285}, {0, 'c', 1, 1, 1440, 285, 2880, 565},
                     {0, 'h', 2, 0, 0, 565, 1440, 565}, {0, 'c', 2, 1, 1440, 565, 2880, 1095}}}),
    [](const ::testing::TestParamInfo<TGoldenCase>& info) { return std::string(info.param.Name); });
// clang-format on

// ----- Row geometry ------------------------------------------------------------------------------

TTableRow* MakeRow(std::vector<std::unique_ptr<TTableRow>>& owner, std::vector<int32_t> edges) {
  owner.push_back(std::make_unique<TTableRow>());
  TRowFormat& f = owner.back()->Format;
  f.PreferredWidth = 0;
  for (int32_t e : edges) {
    TTableCell cell;
    cell.RightEdge = e;
    EXPECT_TRUE(f.AddCell(cell));
  }
  return owner.back().get();
}

TEST(TableGeometry, SharedBordersTakeTheWidestSideOnEveryEdge) {
  std::vector<std::unique_ptr<TTableRow>> owner;
  std::vector<TTableRow*> rows = {MakeRow(owner, {1440, 2880}), MakeRow(owner, {1442, 2880})};
  // Vertical: 15 right of cell 0 against 30 left of cell 1 (edges 2 twips apart count as one).
  rows[0]->Format.Cells[0].Borders[bsRight].Width = 15;
  rows[0]->Format.Cells[1].Borders[bsLeft].Width = 30;
  // Horizontal: 15 below the first row against 30 above one cell of the second.
  rows[0]->Format.Cells[0].Borders[bsBottom].Width = 15;
  rows[1]->Format.Cells[1].Borders[bsTop].Width = 30;
  // A side without a style counts as no border at all.
  rows[1]->Format.Cells[0].Borders[bsLeft] = TBorderSide{40, 255, 0, 0, {0, 0, 0}};
  UpdateRowGeometry(9000, rows);
  const auto shared = [&](int r, int c, int side) { return SharedBorderWidth(rows[r]->Format.Cells[c].Borders[side]); };
  EXPECT_EQ(shared(0, 0, bsRight), 30);
  EXPECT_EQ(shared(0, 1, bsLeft), 30);
  EXPECT_EQ(shared(1, 0, bsRight), 30) << "the same edge in the next row";
  EXPECT_EQ(shared(0, 0, bsBottom), 30);
  EXPECT_EQ(shared(0, 1, bsBottom), 30);
  EXPECT_EQ(shared(1, 0, bsTop), 30);
  EXPECT_EQ(shared(1, 1, bsTop), 30);
  EXPECT_EQ(shared(0, 0, bsLeft), 10) << "the outer edge only meets its own rows' sides";
  EXPECT_EQ(EffectiveBorderWidth(rows[1]->Format.Cells[0].Borders[bsLeft]), 0);
  EXPECT_EQ(shared(1, 0, bsLeft), 10);
}

TEST(TableGeometry, MergeTakesItsBottomBorderFromItsFirstCell) {
  std::vector<std::unique_ptr<TTableRow>> owner;
  std::vector<TTableRow*> rows = {MakeRow(owner, {1440, 2880}), MakeRow(owner, {1440, 2880}),
                                  MakeRow(owner, {1440, 2880})};
  rows[0]->Format.Cells[0].MergeFirst = rows[0]->Format.Cells[0].MergeContinue = 1;
  rows[1]->Format.Cells[0].MergeContinue = rows[2]->Format.Cells[0].MergeContinue = 1;
  rows[0]->Format.Cells[0].Borders[bsBottom].Width = 45;
  UpdateRowGeometry(9000, rows);
  const auto effective = [&](int r, int side) { return EffectiveBorderWidth(rows[r]->Format.Cells[0].Borders[side]); };
  EXPECT_EQ(effective(1, bsTop), 0);
  EXPECT_EQ(effective(1, bsBottom), 0);
  EXPECT_EQ(effective(2, bsTop), 0);
  EXPECT_EQ(effective(2, bsBottom), 45);
  EXPECT_EQ(SharedBorderWidth(rows[2]->Format.Cells[1].Borders[bsBottom]), 45) << "the last row's bottom edge";
}

TEST(TableGeometry, RecomputedOnlyWhenARowsInputsChanged) {
  std::vector<std::unique_ptr<TTableRow>> owner;
  std::vector<TTableRow*> rows = {MakeRow(owner, {kNotPlaced, kNotPlaced}), MakeRow(owner, {1000, 2000})};
  UpdateRowGeometry(6000, rows);
  EXPECT_EQ(rows[0]->Format.Cells[1].RightEdge, 6000);
  EXPECT_EQ(rows[0]->Format.LayoutWidth, 6000);
  // Nothing changed: edges written by hand stay as they are.
  rows[0]->Format.Cells[1].RightEdge = kNotPlaced;
  UpdateRowGeometry(6000, rows);
  EXPECT_EQ(rows[0]->Format.Cells[1].RightEdge, kNotPlaced);
  // The changed byte, another width or another neighbour make it run again.
  rows[1]->Format.ChangedSinceLayout = 1;
  UpdateRowGeometry(6000, rows);
  EXPECT_EQ(rows[0]->Format.Cells[1].RightEdge, 6000);
  EXPECT_EQ(rows[1]->Format.ChangedSinceLayout, 0);
  rows[0]->Format.Cells[1].RightEdge = kNotPlaced;
  std::vector<TTableRow*> alone = {rows[0]};
  UpdateRowGeometry(6000, alone);
  EXPECT_EQ(rows[0]->Format.Cells[1].RightEdge, 6000);
}

TEST(TableGeometry, KeepWidthsOnlySpreadsUnsetEdges) {
  std::vector<std::unique_ptr<TTableRow>> owner;
  std::vector<TTableRow*> rows = {MakeRow(owner, {kNotPlaced, kNotPlaced, kNotPlaced}), MakeRow(owner, {1000, 2000})};
  rows[0]->Format.PreferredWidth = rows[1]->Format.PreferredWidth = 2500;
  SpreadRowGeometry(rows, 9000, true);
  EXPECT_EQ(rows[0]->Format.Cells[0].RightEdge, 3000);
  EXPECT_EQ(rows[0]->Format.Cells[2].RightEdge, 9000);
  EXPECT_EQ(rows[1]->Format.Cells[1].RightEdge, 2000);
  SpreadRowGeometry(rows, 9000, false);
  EXPECT_EQ(rows[0]->Format.Cells[2].RightEdge, 4500) << "scaled to a quarter of 9000 twice";
  EXPECT_EQ(rows[1]->Format.Cells[1].RightEdge, 1000);
}

TEST(TableGeometry, CompareBorderSides) {
  constexpr int32_t kUndefined = static_cast<int32_t>(0x80000000u);
  constexpr int32_t kAuto = static_cast<int32_t>(0xFF000000u);
  const auto side = [](int32_t width, int32_t style, int32_t color) { return TBorderSide{width, style, color, 0, {0, 0, 0}}; };
  const uint8_t set = 1, clear = 0;
  struct Case {
    const char* Name;
    TBorderSide A, B;
    const uint8_t *FlagA, *FlagB;
    int32_t Expected;
  } cases[] = {
      {"both undefined", side(10, kUndefined, 0), side(20, kUndefined, 0), nullptr, nullptr, 0},
      {"a undefined", side(10, kUndefined, 0), side(10, 3, 0), nullptr, nullptr, -1},
      {"b undefined", side(10, 3, 0), side(10, kUndefined, 0), nullptr, nullptr, 1},
      {"style 1 wins", side(5, 1, 0), side(40, 3, 0), nullptr, nullptr, 1},
      {"other styles: b", side(40, 3, 0), side(5, 7, 0), nullptr, nullptr, -1},
      {"both none", side(40, 255, 0), side(5, 255, 0xFF), nullptr, nullptr, 0},
      {"wider wins", side(30, 1, 0), side(15, 1, 0), nullptr, nullptr, 1},
      {"narrower loses", side(15, 1, 0), side(30, 1, 0), nullptr, nullptr, -1},
      {"clear flag wins", side(15, 1, 0), side(15, 1, 0xFF), &clear, &set, 1},
      {"set flag loses", side(15, 1, 0), side(15, 1, 0xFF), &set, &clear, -1},
      {"equal flags go on", side(15, 1, 0x0000FF), side(15, 1, 0x0000FF), &set, &set, 0},
      {"equal colours", side(15, 1, 0x123456), side(15, 1, 0x123456), nullptr, nullptr, 0},
      {"darker a wins", side(15, 1, 0x000000), side(15, 1, 0xFFFFFF), nullptr, nullptr, 1},
      {"lighter a loses", side(15, 1, 0x00FF00), side(15, 1, 0x0000FF), nullptr, nullptr, -1},
      {"automatic is black", side(15, 1, kAuto), side(15, 1, 0x202020), nullptr, nullptr, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareBorderSides(c.A, c.B, c.FlagA, c.FlagB), c.Expected) << c.Name;
}

// ----- Pages -------------------------------------------------------------------------------------

// Rows of one cell of a line each; the first rows header rows.
std::unique_ptr<TDoc> HeaderTable(int headers, int rows) {
  TDumpWriter w;
  w.Text("before");
  for (int r = 0; r < rows; ++r) w.Cells({(r < headers ? "h" : "r") + std::to_string(r)}, r < headers ? "header" : "");
  w.Text("after");
  return w.Build();
}

TEST(TableLayout, ContinuationsMakeRoomForTheHeaderRows) {
  auto doc = HeaderTable(2, 16);
  // Pages of 2240 twips: seven rows below "before", then five below the room for the headers.
  Pour(*doc, {8 * 280});
  const std::vector<TTableBox*> tables = TableBoxes(*doc);
  ASSERT_GE(tables.size(), 3u);
  TTableBox& first = *tables[0];
  EXPECT_TRUE(first.Flags & bfTableStart);
  EXPECT_EQ(first.HeadingRowCount, 2);
  EXPECT_EQ(first.HeadingBottom, 565);
  EXPECT_EQ(first.HeadingEnd, 4) << "the end mark of the second header row";
  EXPECT_FALSE(first.Page->Flags & bfRepeatHeading);
  for (size_t i = 1; i < tables.size(); ++i) {
    SCOPED_TRACE(i);
    TTableBox& piece = *tables[i];
    EXPECT_FALSE(piece.Flags & bfTableStart);
    EXPECT_EQ(piece.HeadingRowCount, 2);
    EXPECT_EQ(piece.HeadingBottom, 565);
    EXPECT_EQ(piece.HeadingEnd, 4);
    EXPECT_TRUE(piece.Page->Flags & bfRepeatHeading);
    // The first data row starts below the room; no header row is laid out again.
    auto* cell = static_cast<TCellBox*>(piece.Child(0));
    EXPECT_EQ(cell->Bounds.top, 565);
    EXPECT_GE(cell->Row->RowIndex, 2);
    EXPECT_TRUE(cell->Flags & bfFirstRow);
  }
  EXPECT_TRUE(tables.back()->Flags & bfTableEnd);
}

TEST(TableLayout, HeaderRowsKeepWithTheFirstDataRow) {
  // The two header rows fit below "before" but the first data row does not: all three move.
  auto doc = HeaderTable(2, 4);
  Pour(*doc, {3 * 280 + 100, 20000});
  const std::vector<TTableBox*> tables = TableBoxes(*doc);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(PageOf(*doc, *tables[0]), 1);
  EXPECT_TRUE(tables[0]->Flags & bfTableStart);
}

// A table of rows of one cell: the given row holds par paragraphs of one line.
std::unique_ptr<TDoc> TallRowTable(int rowsBefore, int lines, bool keepTogether, std::vector<TTableRow*>* rowsOut = nullptr) {
  TDumpWriter w;
  for (int r = 0; r < rowsBefore; ++r) w.Cells({"r" + std::to_string(r)});
  std::vector<std::string> pars;
  for (int i = 0; i < lines; ++i) pars.push_back("t" + std::to_string(i));
  w.Cell(pars);
  w.Row();
  w.Cells({"last"});
  w.Text("after");
  auto doc = w.Build();
  std::vector<TTableRow*> rows = RowsOf(*doc, 0);
  rows[static_cast<size_t>(rowsBefore)]->Format.KeepTogether = keepTogether ? 1 : 0;
  if (rowsOut) *rowsOut = rows;
  return doc;
}

// Where the lines of the tall row went: the page of each of its pieces and its line count.
std::vector<std::pair<int32_t, int32_t>> PiecesOfRow(TDoc& doc, int32_t rowIndex) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (TTableBox* table : TableBoxes(doc))
    for (int32_t i = 0; i < table->ChildCount(); ++i) {
      auto* cell = static_cast<TCellBox*>(table->Child(i));
      if ((cell->Flags & (bfHidden | bfRowEnd)) || cell->Row->RowIndex != rowIndex) continue;
      out.emplace_back(PageOf(doc, *table), cell->CountLines(kAllAreas));
    }
  return out;
}

TEST(TableLayout, RowsSplitOrMoveByKeepTogether) {
  struct Case {
    const char* Name;
    int RowsBefore;
    int Lines;
    bool Keep;
    std::vector<std::pair<int32_t, int32_t>> Pieces;  // (page, lines) of the tall row
  } cases[] = {
      // A page of 2800 twips: below two rows (565) a cell has room for eight lines, at the top
      // of a page for ten.
      {"split", 2, 9, false, {{0, 8}, {1, 1}}},
      {"kept together moves", 2, 9, true, {{1, 9}}},
      {"kept together at the top of a page still splits", 0, 14, true, {{0, 10}, {1, 4}}},
      {"taller than a page splits at each page end", 0, 25, false, {{0, 10}, {1, 10}, {2, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = TallRowTable(c.RowsBefore, c.Lines, c.Keep);
    const TPoured poured = Pour(*doc, {10 * 280});
    ASSERT_TRUE(poured.Results.back() & lrRangeDone);
    EXPECT_EQ(PiecesOfRow(*doc, c.RowsBefore), c.Pieces);
  }
}

TEST(TableLayout, TableThatPlacesNoRowIsRolledBack) {
  // A kept row that does not fit below "a": the page keeps "a" alone, with no table box, and
  // reports box full.
  TDumpWriter w;
  w.Text("a");
  w.Cell({"1", "2", "3"});
  w.Row();
  auto doc = w.Build();
  RowsOf(*doc, 1)[0]->Format.KeepTogether = 1;
  const TPoured poured = Pour(*doc, {3 * 280});
  ASSERT_EQ(poured.Results.size(), 2u);
  EXPECT_EQ(poured.Results[0] & (lrBoxFull | lrOverflow), lrBoxFull);
  EXPECT_EQ(poured.Areas[0]->ChildCount(), 1) << "the table box went";
  EXPECT_EQ(poured.Areas[0]->Page->Snapshots ? poured.Areas[0]->Page->Snapshots->Count : 0, 0);
  EXPECT_EQ(TableBoxes(*doc).size(), 1u);
  EXPECT_EQ(PageOf(*doc, *TableBoxes(*doc)[0]), 1);
}

// Lays a range into one area, again from the same start while placing shapes moves them, until
// it is done; the number of passes (0 when it never was done).
int PourAroundShapes(TBox& area, const TTextRange& start) {
  TPage& page = *area.Page;
  TTextRange range = start;
  page.SaveLayoutState();
  uint8_t result = 0;
  int passes = 0;
  do {
    if (passes++ > 0) {
      page.Flags |= bfKeepShapes;
      page.RestoreLayoutState();
      page.Flags &= ~bfKeepShapes;
      range = start;
    }
    result = area.LayoutRange(range);
  } while ((result & lrShapesMoved) && passes < 5);
  page.DropLastLayoutState();
  return (result & lrRangeDone) ? passes : 0;
}

// A shape of 80 pixels anchored in paragraph 0, which ends as given, before the cell "b" and its
// row end, laid out into one page around the shape. Nil table when that failed.
struct TShapeTable {
  std::unique_ptr<TDoc> Doc;
  TPage* Page = nullptr;
  TRect Shape{};
  TTableBox* Table = nullptr;
};

TShapeTable LayOutShapeAndTable(const std::string& firstEnd) {
  LayoutTestFont();
  TShapeTable out;
  out.Doc = BuildDoc("par 0 " + kFont + "\"x\"{field< #0 kind 7 shape png 80x80 wrap=2 z=0}{field> #0 kind 7}" + firstEnd +
                     "\npar 1 " + kFont + "\"b\"{cell}\npar 2 " + kFont + "{row}\n");
  out.Doc->FreePages();
  TBox* area = AddBodyPage(*out.Doc, 0, 20000, 9000);
  out.Page = area->Page;
  if (PourAroundShapes(*area, TextRange(0, 0, 2, 0)) != 2 || out.Page->Shapes->Count != 1) return out;
  out.Page->FixShapeRects();
  out.Shape = out.Page->Shapes->Get<TShape>(0)->Current;
  const std::vector<TTableBox*> laid = TableBoxes(*out.Doc);
  if (laid.size() == 1) out.Table = laid[0];
  return out;
}

TEST(TableLayout, TableStartsBelowAFloatingShape) {
  const TShapeTable t = LayOutShapeAndTable("{containerbreak}");
  ASSERT_NE(t.Table, nullptr);
  const TPoint origin = t.Table->OffsetToAncestorTwips(0, 0, t.Page);
  EXPECT_GT(t.Table->Insets.top, 0);
  EXPECT_GE(origin.y + t.Table->TableRect.top, t.Shape.bottom);
  EXPECT_EQ(t.Table->Bounds.Height(), t.Table->Insets.top + 285 + 5) << "the room above the cells and the row";
}

TEST(TableLayout, CellHoldsTheShapeAnchoredInIt) {
  const TShapeTable t = LayOutShapeAndTable("{cell}");
  ASSERT_NE(t.Table, nullptr);
  TBox& cell = *t.Table->Child(0);
  const TPoint origin = cell.OffsetToAncestorTwips(0, 0, t.Page);
  EXPECT_GE(origin.y + cell.Bounds.Height(), t.Shape.bottom);
  EXPECT_GT(cell.Bounds.Height(), 1000) << "the row takes the shape's height";
  EXPECT_EQ(t.Table->Child(1)->Bounds.Height(), cell.Bounds.Height()) << "one bottom for the row";
}

// A two-cell row (edges 4000 and 6000) whose first cell is one paragraph: "x", a square-wrapped
// shape of 1200 x 600 twips, then the given text; "after" below the table.
std::unique_ptr<TDoc> ShapeInCellDoc(const std::string& text) {
  LayoutTestFont();
  auto doc = BuildDoc("par 0 " + kFont + "\"x\"{field< #0 kind 7 shape png 80x40 wrap=2 rect=0,0,1200,600 z=0}" +
                          "{field> #0 kind 7}\"" + text + "\"{cell}\npar 1 " + kFont + "\"b\"{cell}\npar 2 " + kFont +
                          "{row edges=4000,6000}\npar 3 " + kFont + "\"after\"{containerbreak}\n");
  std::vector<TTableRow*> rows = RowsOf(*doc, 0);
  AbsoluteEdges(rows);
  return doc;
}

struct TCellShape {
  int Passes = 0;
  TRect Cell{};   // the first cell box in its table box
  TRect Shape{};  // the shape's rectangle in the cell box, as placed
  TRect OnPage{};  // and on the page once the page is done
  std::vector<std::pair<int32_t, int32_t>> Lines;  // the first cell's lines: (left of the text, top)
};

TCellShape LayOutShapeInCell(TDoc& doc) {
  TCellShape out;
  doc.FreePages();
  TBox* area = AddBodyPage(doc, 0, 20000, 9000);
  TPage& page = *area->Page;
  out.Passes = PourAroundShapes(*area, TextRange(0, 0, 3, doc.ParLength(3) - 1));
  const std::vector<TTableBox*> tables = TableBoxes(doc);
  if (tables.size() != 1 || !page.Shapes || page.Shapes->Count != 1) return out;
  TShape& shape = *page.Shapes->Get<TShape>(0);
  TBox& cell = *tables[0]->Child(0);
  out.Cell = cell.Bounds;
  EXPECT_EQ(shape.LayoutBox, &cell) << "the cell box hosts the shape";
  out.Shape = shape.Current;
  page.FixShapeRects();
  out.OnPage = shape.Current;
  const TPoint origin = cell.OffsetToAncestorTwips(0, 0, &page);
  EXPECT_EQ(out.OnPage, (TRect{out.Shape.left + origin.x, out.Shape.top + origin.y, out.Shape.right + origin.x,
                               out.Shape.bottom + origin.y}));
  TPar& par = *doc.Par(0);
  for (int32_t i = 0; i < par.LineCount(); ++i)
    out.Lines.emplace_back(par.GetLine(i)->X(0) * 15 / 16, par.GetLine(i)->Top);
  return out;
}

// The cell's lines box stands half a border (5) down in the cell and 108 twips in; the shape
// takes its corner, and the text keeps 180 twips (the default wrap distance) right of it.
TEST(TableLayout, SquareShapeInACellGolden) {
  struct Case {
    const char* Name;
    std::string Text;
    TRect Cell;
    std::vector<std::pair<int32_t, int32_t>> Lines;
  } cases[] = {
      // One line beside the shape: the cell grows to the shape's bottom (605) and half a border.
      {"cell grows to hold the shape", "y", {0, 5, 4000, 615}, {{1380, 0}}},
      // Lines beside the shape start right of it, the ones below it at the left edge.
      {"text beside the shape",
       "y aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa",
       {0, 5, 4000, 1095},
       {{1380, 0}, {1380, 270}, {1380, 540}, {0, 810}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = ShapeInCellDoc(c.Text);
    const TCellShape laid = LayOutShapeInCell(*doc);
    EXPECT_EQ(laid.Passes, 2) << "one layout again once the shape is placed";
    EXPECT_EQ(laid.Shape, (TRect{108, 5, 1308, 605}));
    EXPECT_EQ(laid.Cell, c.Cell);
    EXPECT_EQ(laid.Lines, c.Lines);
  }
}

// A shape that pagination found on the page ends the page's text before its anchor: at the first
// cell's start the row has no room (the table goes to the next page), further in the cell is cut
// there. A shape the layout places itself lays the row out as usual.
TEST(TableLayout, ShapesFoundOnThePageEndTheCellsBeforeTheirAnchors) {
  struct Case {
    const char* Name;
    bool Found;
    bool AtCellStart;
    size_t Tables;          // table boxes on the page
    int32_t FirstCellLines;  // lines of the first cell there
    bool FirstCellComplete;
  } cases[] = {
      {"placed at the cell's start", false, true, 1, 1, true},
      {"found at the cell's start", true, true, 0, 0, false},
      {"found inside the cell", true, false, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    LayoutTestFont();
    const std::string shape = "{field< #0 kind 7 shape png 80x40 wrap=2 rect=0,0,1200,600 z=0}{field> #0 kind 7}";
    auto doc = BuildDoc("par 0 " + kFont + "\"before\"{containerbreak}\npar 1 format{InTable=1} " + kFont +
                        (c.AtCellStart ? shape + "\"x\"" : "\"x\"") + "{containerbreak}\npar 2 " + kFont +
                        (c.AtCellStart ? "\"y\"" : shape + "\"y\"") + "{cell}\npar 3 " + kFont + "\"b\"{cell}\npar 4 " +
                        kFont + "{row}\npar 5 " + kFont + "\"after\"{containerbreak}\n");
    doc->FreePages();
    TBox* area = AddBodyPage(*doc, 0, 20000, 9000);
    TPage& page = *area->Page;
    if (c.Found) {
      EnsureList(page.AnchoredShapes);
      page.AnchoredShapes->Add(doc->Graphics->Get<TShape>(0));
    }
    const TTextRange all = TextRange(0, 0, 5, doc->ParLength(5) - 1);
    if (c.Found) {
      TTextRange range = all;
      EXPECT_EQ(area->LayoutRange(range) & (lrBoxFull | lrShapesMoved | lrOverflow), lrBoxFull);
      EXPECT_EQ(range.Start.Pos, (TTextPos{1, 0})) << "the next page starts with the row";
    } else {
      EXPECT_EQ(PourAroundShapes(*area, all), 2);
    }
    const std::vector<TTableBox*> tables = TableBoxes(*doc);
    ASSERT_EQ(tables.size(), c.Tables);
    if (tables.empty()) continue;
    auto& first = static_cast<TCellBox&>(*tables[0]->Child(0));
    EXPECT_EQ(first.CountLines(kAllAreas), c.FirstCellLines + (c.FirstCellComplete ? 1 : 0));
    EXPECT_EQ((first.Flags & bfCellComplete) != 0, c.FirstCellComplete);
    EXPECT_TRUE(tables[0]->Child(1)->Flags & bfCellComplete) << "the other cell is whole";
  }
}

// Wrapped to the window, a centred table stands in the middle of the window's text width, not of
// the section's.
TEST(TableLayout, CentredTableWrappedToTheWindow) {
  TDumpWriter w;
  w.Cells({"a", "b"}, "edges=1000,3000");
  LayoutTestFont();
  auto doc = BuildDoc(w.Dump, true);
  ASSERT_NE(doc->Form, nullptr);
  doc->Form->SetBounds(0, 0, 1000, 700);
  std::vector<TTableRow*> rows = RowsOf(*doc, 0);
  AbsoluteEdges(rows);
  rows[0]->Format.Alignment = 1;
  doc->ViewKind = 2;
  const int32_t window = (1000 - 2 * doc->GetDraftGap()) * 15 - 720;
  ASSERT_NE(window, doc->GetPageSetupSection(0)->Page.TextWidth);
  Pour(*doc, {20000}, 20000);
  const std::vector<TCellGeom> geometry = Geometry(*doc);
  ASSERT_EQ(geometry.size(), 2u);
  EXPECT_EQ(geometry[0].Left, (window - 3000) / 2);
  EXPECT_EQ(geometry[1].Right, (window - 3000) / 2 + 3000);
}

// ----- The table-formats document ----------------------------------------------------------------

// The table-formats document lives in the data folder of a scratch home.
class TableFormats : public ::testing::Test {
 protected:
  std::string root_;
  std::string savedHome_;
  bool hadHome_ = false;
  void SetUp() override {
    char tmpl[] = "/tmp/zex-table-formats-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    if (const char* home = getenv("HOME")) savedHome_ = home, hadHome_ = true;
    setenv("HOME", root_.c_str(), 1);
    ResetPathState();
  }
  void TearDown() override {
    if (hadHome_)
      setenv("HOME", savedHome_.c_str(), 1);
    else
      unsetenv("HOME");
    ResetPathState();
    SysRemoveTree(root_);
  }
  void WriteFile(const std::string& bytes) {
    const std::string path = WideToUtf8(GetDefaultTablePath());
    SysForceDirectories(path.substr(0, path.rfind('/')));
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

TEST_F(TableFormats, MissingEmptyOrForeignFileGivesNoRows) {
  for (const char* bytes : {static_cast<const char*>(nullptr), "", "PK\x03\x04 not a document"}) {
    SCOPED_TRACE(bytes ? bytes : "(no file)");
    if (bytes) WriteFile(bytes);
    TPooledMemory formats;
    formats->SetSize(7);
    EXPECT_TRUE(LoadTableFormatRows(formats.Get()).empty());
    EXPECT_EQ(formats->Size, 0);
    EXPECT_TRUE(LoadTableFormatRows(nullptr).empty());
  }
}

TEST_F(TableFormats, OpenDocumentGivesItsFirstTablesRowsAndCellFormats) {
  TDumpWriter w;
  w.Text("intro");
  w.Cell({"x"});
  w.Line("Alignment=2", "\"y\"{cell}");
  w.Row();
  w.Cells({"z"});
  w.Text("between");
  w.Cells({"other"});
  auto formats = w.Build();
  std::vector<TTableRow*> rows = RowsOf(*formats, 1);
  rows[0]->Format.Height = 111;
  rows[1]->Format.Height = 222;
  formats->FileName = GetDefaultTablePath();
  RegisterOpenDoc(formats.get());
  TPooledMemory cells;
  const std::vector<TRowFormat> loaded = LoadTableFormatRows(cells.Get());
  const std::vector<TRowFormat> bare = LoadTableFormatRows(nullptr);
  TPooledMemory templateFormats;
  const std::vector<TRowFormat> tmpl = LoadDefaultTableTemplate(*templateFormats);
  UnregisterOpenDoc(formats.get());
  ASSERT_EQ(loaded.size(), 2u) << "the first table only";
  EXPECT_EQ(bare.size(), 2u);
  EXPECT_EQ(loaded[0].Height, 111);
  EXPECT_EQ(loaded[1].Height, 222);
  ASSERT_EQ(cells->Size, 3 * kCellFormatBytes);
  // Cell 1 of row 0 is paragraph 2: its format, then the character format at its start.
  TParFormat pf;
  memcpy(&pf, cells->Data + kCellFormatBytes, sizeof pf);
  EXPECT_EQ(pf, formats->Par(2)->Format);
  TCharFormat cf, expected;
  memcpy(&cf, cells->Data + kCellFormatBytes + sizeof(TParFormat), sizeof cf);
  formats->GetCharFormat(2, 0, expected);
  EXPECT_EQ(memcmp(&cf, &expected, sizeof cf), 0);
  // The template points each cell at its formats.
  ASSERT_EQ(tmpl.size(), 2u);
  ASSERT_NE(tmpl[0].Cells[1].ParFormat, nullptr);
  EXPECT_EQ(*tmpl[0].Cells[1].ParFormat, formats->Par(2)->Format);
  EXPECT_EQ(tmpl[1].Cells[0].CharFormat, reinterpret_cast<const TCharFormat*>(templateFormats->Data + 2 * kCellFormatBytes +
                                                                                sizeof(TParFormat)));
  EXPECT_EQ(loaded[0].Cells[0].ParFormat, nullptr);
}

// ----- Measuring rows ----------------------------------------------------------------------------

TEST(TableLayout, DistributingLaidOutRowsEvensTheirHeights) {
  TDumpWriter w;
  w.Cells({"a", "b"});
  w.Cells({"c", "d"});
  w.Cells({"e", "f"});
  w.Text("after");
  auto doc = w.Build();
  std::vector<TTableRow*> rows = RowsOf(*doc, 0);
  rows[0]->Format.Height = 300;
  rows[1]->Format.Height = -500;
  rows[2]->Format.Height = 400;
  Pour(*doc, {20000});
  const std::vector<TRowMeasure> measured = doc->MeasureTableRows(rows);
  ASSERT_EQ(measured.size(), 3u);
  EXPECT_EQ(measured[0].Height, 300);
  EXPECT_EQ(measured[1].Height, 500);
  EXPECT_EQ(measured[2].Height, 400);
  EXPECT_EQ(measured[0].TextHeight, kLine);
  EXPECT_EQ(measured[2].Pieces, 1);
  doc->Caret.Pos = TTextPos{0, 0};
  doc->DoOperation0(okDistributeRowsEvenly);
  rows = RowsOf(*doc, 0);
  EXPECT_EQ(rows[0]->Format.Height, 400);
  EXPECT_EQ(rows[1]->Format.Height, -400);
  EXPECT_EQ(rows[2]->Format.Height, 400);
}

TEST(TableLayout, RowMeasuredOverItsPagePieces) {
  std::vector<TTableRow*> rows;
  auto doc = TallRowTable(0, 14, false, &rows);
  Pour(*doc, {10 * 280});
  TRowMeasure m;
  ASSERT_TRUE(MeasureLaidOutTableRow(*doc, *rows[0], true, m));
  EXPECT_EQ(m.Pieces, 2);
  EXPECT_EQ(m.TextHeight, 14 * kLine);
  EXPECT_EQ(m.Height, 14 * kLine + 2 * 10);
  TTableRow stranger;
  EXPECT_FALSE(MeasureLaidOutTableRow(*doc, stranger, true, m));
}

// ----- Random tables -----------------------------------------------------------------------------

struct TTreeRecord {
  const TBox* Box;
  int32_t Children, Lines, Top, Bottom, Left, Right;
  uint32_t Flags;
  bool operator==(const TTreeRecord&) const = default;
};

void Describe(const TBox& box, std::vector<TTreeRecord>& out) {
  out.push_back({&box, box.ChildCount(), box.Lines ? box.Lines->Count : 0, box.Bounds.top, box.Bounds.bottom,
                 box.Bounds.left, box.Bounds.right, box.Flags});
  for (int32_t i = 0; i < box.ChildCount(); ++i) Describe(*box.Child(i), out);
}

// A random table: 1 to 63 cells a row, merges down whole columns, header rows, exact and
// minimum heights, cells of several paragraphs.
std::unique_ptr<TDoc> RandomTableDoc(std::mt19937& random) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto words = [&]() {
    std::string text;
    const int n = pick(6);
    for (int i = 0; i < n; ++i) text += std::string(i ? " " : "") + std::string(1 + pick(5), 'a');
    return text;
  };
  TDumpWriter w;
  w.Text(words());
  const int rowCount = 1 + pick(8);
  const int cells = pick(4) == 0 ? 1 + pick(63) : 1 + pick(4);
  const int headers = pick(3) == 0 ? pick(std::min(3, rowCount)) : 0;
  std::vector<int> merge(static_cast<size_t>(cells), 0);  // rows left of a merge in each column
  for (int r = 0; r < rowCount; ++r) {
    std::string marks;
    for (int c = 0; c < cells; ++c) {
      int m = 0;
      if (merge[static_cast<size_t>(c)] > 0) {
        m = 2;
        --merge[static_cast<size_t>(c)];
      } else if (r + 1 < rowCount && r >= headers && pick(6) == 0) {
        m = 1;
        merge[static_cast<size_t>(c)] = 1 + pick(rowCount - r - 1);
      }
      marks += (c ? "," : "") + std::to_string(m);
      std::vector<std::string> pars;
      const int n = m == 2 ? 1 : 1 + pick(4);
      for (int i = 0; i < n; ++i) pars.push_back(m == 2 ? "" : words());
      w.Cell(pars);
    }
    std::string edges;
    for (int c = 0; c < cells; ++c) edges += (c ? "," : "") + std::to_string(150 * (c + 1));
    w.Row("edges=" + edges + " merge=" + marks + (r < headers ? " header" : ""));
  }
  w.Text(words());
  auto doc = w.Build();
  for (TTableRow* row : RowsOf(*doc, FirstTablePar(*doc))) {
    row->Format.PreferredWidth = 0;
    if (pick(4) == 0) row->Format.Height = (pick(2) ? -1 : 1) * (200 + pick(900));
    if (pick(5) == 0) row->Format.KeepTogether = 1;
  }
  return doc;
}

TEST(TableLayoutProperty, RandomTablesPourSoundly) {
  std::mt19937 random(3030);
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto doc = RandomTableDoc(random);
    TDoc& d = *doc;
    d.FreePages();
    TTextRange range = TextRange(0, 0, d.ParCount() - 1, d.ParLength(d.ParCount() - 1) - 1);
    bool done = false;
    for (int k = 0; k < 300 && !done; ++k) {
      const int32_t height = 300 + static_cast<int32_t>(random() % 3000);
      TBox* area = AddBodyPage(d, k, height, 9500);
      TPage& page = *area->Page;
      // Restoring a checkpoint taken before the layout gives the tree back as it was.
      std::vector<TTreeRecord> before, restored;
      Describe(page, before);
      page.SaveLayoutState();
      TTextRange trial = range;
      area->LayoutRange(trial);
      ASSERT_EQ(page.Snapshots->Count, 1) << "layout left a checkpoint behind";
      page.RestoreLayoutState();
      page.DropLastLayoutState();
      Describe(page, restored);
      ASSERT_EQ(before, restored);
      const uint8_t result = area->LayoutRange(range);
      done = result & lrRangeDone;
      ASSERT_GT(page.CountLines(kAllAreas), 0) << "page " << k << " took nothing";
    }
    ASSERT_TRUE(done);

    // Every paragraph's lines placed exactly once: cell paragraphs in a cell box of their own
    // row (a placeholder for the hidden cells of merges), the others outside tables.
    std::set<const TLine*> seen;
    std::vector<const TLine*> order;
    for (int32_t i = 0; i < d.Pages->Count; ++i) {
      TList* lines = d.Pages->Get<TBox>(i)->CollectLines(kAllAreas);
      for (int32_t k = 0; k < lines->Count; ++k) {
        const TLine* line = lines->Get<TLine>(k);
        EXPECT_TRUE(seen.insert(line).second) << "a line placed twice";
        order.push_back(line);
      }
      ReleaseList(lines);
    }
    for (int32_t p = 0; p < d.ParCount(); ++p) {
      TPar& par = *d.Par(p);
      for (int32_t i = 0; i < par.LineCount(); ++i) {
        const TLine* line = par.GetLine(i);
        ASSERT_TRUE(seen.count(line)) << "par " << p << " line " << i << " not placed";
        const TCellBox* cell = line->Box->FindCellBox();
        if (!d.IsTablePar(p)) {
          EXPECT_EQ(cell, nullptr);
          continue;
        }
        ASSERT_NE(cell, nullptr) << "par " << p;
        TTextRange rowRange;
        d.GetRowRange(p, rowRange);
        if (cell->Flags & bfRowEnd) {
          EXPECT_TRUE(d.IsRowEndPar(p));
        } else {
          // A merged box holds the merge's first cell; others their own row's.
          EXPECT_TRUE(p >= cell->CellRange.Start.Pos.Par && p <= cell->CellRange.End.Pos.Par) << "par " << p;
        }
        EXPECT_EQ(cell->RowRange.Start.Pos.Par <= p && p <= rowRange.End.Pos.Par, true) << "par " << p;
      }
    }
    // Rows appear in order, and no real cell box is taller than its piece of the table.
    int32_t lastRow = -1;
    for (TTableBox* table : TableBoxes(d)) {
      const int32_t firstTop = table->HeadingBottom > 0 && !(table->Flags & bfTableStart) ? table->HeadingBottom : 0;
      for (int32_t i = 0; i < table->ChildCount(); ++i) {
        auto* cell = static_cast<TCellBox*>(table->Child(i));
        if (cell->Flags & (bfHidden | bfRowEnd)) continue;
        if (cell->CellRec && !cell->CellRec->MergeContinue) {
          EXPECT_GE(cell->Row->RowIndex, lastRow);
          lastRow = cell->Row->RowIndex;
        }
        EXPECT_LE(cell->Bounds.bottom, table->Bounds.Height()) << "a cell below its table piece";
        if (cell->Flags & bfFirstRow) {
          EXPECT_GE(cell->Bounds.top, firstTop);
        }
      }
    }
  }
}

}  // namespace
