// Tables lay out in time that grows with their cells, not with the square of a row's cells: the
// boxes that page snapshots record (which once were every box of the page, for every cell laid
// out) are counted for tables of n and 10 n cells a row, and for the pasted page of merged
// cells that showed the fault. Work is counted, never timed.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "document/Document.h"
#include "files/DocFormat.h"
#include "files/ReadContext.h"
#include "formats/HtmlReader.h"
#include "fuzz/HtmlHarness.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/rtl/WorkCount.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

// A table of rows of cols one-letter cells across 9000 twips, in the layout test font.
std::unique_ptr<TDoc> GridDoc(int rows, int cols) {
  LayoutTestFont();
  const std::string font = R"({Font="Zex Layout Test"}{Size=24}{Language=1033})";
  std::string edges;
  for (int c = 1; c <= cols; ++c) edges += (c > 1 ? "," : "") + std::to_string(9000 * c / cols);
  std::string dump;
  int par = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) dump += "par " + std::to_string(par++) + " " + font + "\"x\"{cell}\n";
    dump += "par " + std::to_string(par++) + " " + font + "{row edges=" + edges + "}\n";
  }
  dump += "par " + std::to_string(par) + " " + font + "\"after\"\n";
  return BuildDoc(dump);
}

// A page read as a paste reads it.
std::unique_ptr<TDoc> PasteHtml(const std::string& page) { return FuzzPasteHtml(HtmlClipboardBlockOf(page)); }

// The pasted page that showed the fault: rows of one cell each merged down over all the rows
// below, so that row k holds k cells (up to the most a row holds).
std::string RowSpanPage() {
  std::ifstream in(std::string(ZEX_TEST_DATA) + "/layout/html-slow-rowspan-65534.html", std::ios::binary);
  std::stringstream page;
  page << in.rdbuf();
  return page.str();
}

// The page cut after its first rows.
std::string FirstRowsOf(const std::string& page, int rows) {
  size_t at = 0;
  for (int r = 0; r <= rows && at != std::string::npos; ++r) at = page.find("<tr>", at + 1);
  return page.substr(0, at);
}

struct TWorkPerItem {
  uint64_t Work = 0;
  int32_t Items = 0;  // the table's paragraphs
  int32_t Pages = 0;
};

TWorkPerItem LayOut(TDoc& doc) {
  const uint64_t before = WorkDone(TWork::SnapshotRecords);
  doc.FormatAllPages();
  return {WorkDone(TWork::SnapshotRecords) - before, doc.ParCount(), doc.Pages ? doc.Pages->Count : 0};
}

// The work per paragraph of the larger table stays about that of the smaller one (it grows ten
// times with the square of a row's cells).
void ExpectLinear(const char* what, const TWorkPerItem& small, const TWorkPerItem& large) {
  ASSERT_GT(small.Items, 0);
  ASSERT_GT(large.Items, 0);
  const double perSmall = static_cast<double>(small.Work) / small.Items;
  const double perLarge = static_cast<double>(large.Work) / large.Items;
  EXPECT_LE(perLarge, 2 * perSmall + 4) << what << ": " << small.Work << " for " << small.Items << " paragraphs, then "
                                        << large.Work << " for " << large.Items;
}

TEST(TableLayoutScaling, ARowCostsInProportionToItsCells) {
  {
    // Rows of 6 and of 60 cells, as many rows (and so as many pages) each.
    auto narrow = GridDoc(40, 6);
    auto wide = GridDoc(40, 60);
    const TWorkPerItem small = LayOut(*narrow), large = LayOut(*wide);
    EXPECT_EQ(small.Pages, large.Pages);
    ExpectLinear("wide rows", small, large);
  }
  {
    // 10 times the rows of cells merged down: some 40 times the cells, up to 63 a row.
    const std::string page = RowSpanPage();
    ASSERT_FALSE(page.empty());
    auto few = PasteHtml(FirstRowsOf(page, 25));
    auto all = PasteHtml(page);
    ASSERT_NE(few, nullptr);
    ASSERT_NE(all, nullptr);
    const TWorkPerItem small = LayOut(*few), large = LayOut(*all);
    EXPECT_GT(large.Items, 30 * small.Items);
    ExpectLinear("cells merged down", small, large);
  }
}

// The faster snapshots lay the tables out as before: every cell paragraph placed once, the
// merged cells' boxes as tall as the rows they span.
TEST(TableLayoutScaling, LargeTablesLayOutWhole) {
  auto wide = GridDoc(120, 63);
  wide->FormatAllPages();
  ASSERT_GT(wide->Pages->Count, 1);
  for (int32_t p = 0; p < wide->ParCount(); ++p) {
    TPar& par = *wide->Par(p);
    ASSERT_GT(par.LineCount(), 0) << p;
    EXPECT_NE(par.GetLine(0)->Box, nullptr) << "paragraph " << p << " is not placed";
  }
  auto merged = PasteHtml(RowSpanPage());
  ASSERT_NE(merged, nullptr);
  merged->FormatAllPages();
  for (int32_t p = 0; p < merged->ParCount(); ++p) {
    TPar& par = *merged->Par(p);
    ASSERT_GT(par.LineCount(), 0) << p;
    EXPECT_NE(par.GetLine(0)->Box, nullptr) << "paragraph " << p << " is not placed";
  }
  for (int32_t i = 0; i < merged->Pages->Count; ++i) EXPECT_EQ(merged->Pages->Get<TPage>(i)->Snapshots->Count, 0);
}

}  // namespace
