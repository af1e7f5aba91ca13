// Lays out tables read as a paste reads an HTML page, at 10 times more cells each step: rows of
// more cells (6, 60 and 63 a row, 100 rows), more rows (100 to 10,000 rows of 63 cells), and
// rows of one cell merged down over all the rows below (row k holds k cells, up to 63). Prints
// the seconds, the pages and the microseconds per cell: a figure that stays flat shows that a
// row costs in proportion to its cells. Never fails.
//   bench_table_layout [largest row count, default 10000]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "document/Document.h"
#include "files/DocFormat.h"
#include "files/ReadContext.h"
#include "formats/HtmlReader.h"
#include "fuzz/HtmlHarness.h"
#include "layout/Boxes.h"

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<TDoc> PasteHtml(const std::string& page) { return FuzzPasteHtml(HtmlClipboardBlockOf(page)); }

std::string Grid(int rows, int cols) {
  std::string page = "<table>";
  for (int r = 0; r < rows; ++r) {
    page += "<tr>";
    for (int c = 0; c < cols; ++c) page += "<td>x</td>";
  }
  return page + "</table>";
}

std::string MergedDown(int rows) {
  std::string page = "<table>";
  for (int r = 0; r < rows; ++r) page += "<tr><td rowspan=65534>x";
  return page + "</table>";
}

void LayOut(const char* name, int rows, const std::string& page) {
  std::unique_ptr<TDoc> doc = PasteHtml(page);
  if (!doc) {
    std::printf("%-22s %7d rows  (not read)\n", name, rows);
    return;
  }
  int32_t cells = 0;
  for (int32_t p = 0; p < doc->ParCount(); ++p) cells += doc->EndsCell(p) ? 1 : 0;
  const Clock::time_point start = Clock::now();
  doc->FormatAllPages();
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%-22s %7d rows %8d cells %5d pages %9.3f s %9.2f us per cell\n", name, rows, cells, doc->Pages->Count, s,
              s * 1e6 / std::max(cells, 1));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 10000;
  for (int cols : {6, 60, 63}) LayOut(("cells a row " + std::to_string(cols)).c_str(), 100, Grid(100, cols));
  for (int rows = 100; rows <= largest; rows *= 10) LayOut("rows of 63 cells", rows, Grid(rows, 63));
  for (int rows = 25; rows <= largest / 4; rows *= 10) LayOut("rows merged down", rows, MergedDown(rows));
  return 0;
}
