// The print job: page lists, the order of manual two-sided passes and booklets, sheet grids, and
// whole jobs printed to PDF files that poppler's tools read back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/StandIns.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "layout/Boxes.h"
#include "foundation/ServicesStandIn.h"
#include "layout/DocPrint.h"
#include "layout/PageImage.h"
#include "layout/PrinterDevice.h"
#include "platform/sys/Printing.h"
#include "shell/StatusTexts.h"
#include "tests/support/PrinterEmulator.h"
#include "foundation/MenuResources.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "foundation/FormBase.h"
#include "layout/PrintPlan.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Exceptions.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/OutsideTools.h"

namespace {

// ----- Pure order ---------------------------------------------------------------------------------

std::vector<int32_t> Pages(const std::vector<int32_t>& list) {
  std::vector<int32_t> out;
  for (int32_t p : list) out.push_back(p + 1);
  return out;
}

TEST(PrintPageList, RangesFilterAndReverse) {
  struct TCase {
    std::vector<int32_t> ranges;
    uint8_t filter;
    bool reverse;
    std::vector<int32_t> pages;
  } cases[] = {
      {{0, 2, 1, 3}, 0, false, {1, 2, 3, 2, 3, 4}},
      {{0, 4}, 2, false, {2, 4}},
      {{0, 4}, 2, true, {4, 2}},
      {{0, 4}, 1, false, {1, 3, 5}},
      {{0, 4}, 1, true, {5, 3, 1}},
      {{3, 3}, 2, false, {4}},
      {{3, 3}, 1, false, {}},
      {{}, 0, false, {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Pages(BuildPrintPageList(c.ranges, c.filter, c.reverse)), c.pages)
        << "filter " << int(c.filter) << " reverse " << c.reverse;
}

// The steps as text: slots by page number (slot + 1), "-" an empty cell, "E" an empty page,
// "|" a prompt, "[" and "]" a spooler document, "c" cut lines.
std::string StepText(const std::vector<TPrintStep>& steps, int32_t count) {
  std::string s;
  for (const TPrintStep& step : steps) {
    switch (step.Kind) {
      case psSlot:
        s += step.Value < 0 || step.Value >= count ? "-" : std::to_string(step.Value + 1);
        break;
      case psEmptyPage:
        s += "E";
        break;
      case psBeginJob:
        s += "[";
        continue;
      case psEndJob:
        if (!s.empty() && s.back() == ' ') s.pop_back();
        s += "]";
        continue;
      case psPrompt:
        s += "|" + std::to_string(step.Value) + "|";
        continue;
      case psCutLines:
        s += "c";
        continue;
    }
    s += " ";
  }
  return s;
}

TEST(PrintSteps, ManualTwoSidedPassesFollowThePrinterFlags) {
  struct TCase {
    int32_t count, copies;
    bool collate;
    uint8_t flags;
    int32_t perSheet;
    const char* steps;
  } cases[] = {
      {5, 1, false, 0, 1, "|3|[E 5 3 1]|3|[4 2]"},
      {5, 1, false, 3, 1, "|3|[E 4 2]|3|[5 3 1]"},
      {5, 1, false, 1, 1, "|3|[1 3 5 E]|3|[4 2]"},
      {5, 1, false, 2, 1, "|3|[2 4 E]|3|[5 3 1]"},
      {4, 1, false, 0, 1, "|2|[3 1]|2|[4 2]"},
      {1, 2, false, 0, 1, "[1 1]"},
      // Copies: collated repeats the pass, uncollated each page (the empty page too).
      {3, 2, true, 0, 1, "|4|[E 3 1 E 3 1]|4|[2 2]"},
      {3, 2, false, 0, 1, "|4|[E E 3 3 1 1]|4|[2 2]"},
      // Several pages per side: sides of 2 slots, the last side filled with empty cells.
      {5, 1, true, 0, 2, "|2|[E 5 - 1 2]|2|[3 4]"},
      {3, 1, true, 0, 4, "[1 2 3 -]"},
      {9, 1, true, 1, 2, "|3|[1 2 5 6 9 - E]|3|[7 8 3 4]"},
  };
  for (const TCase& c : cases) {
    TPrintLoopOptions o;
    o.Count = c.count;
    o.Copies = c.copies;
    o.Collate = c.collate;
    o.TwoSided = true;
    o.PrinterFlags = c.flags;
    o.PagesPerSheet = c.perSheet;
    o.Columns = c.perSheet == 1 ? 1 : 2;
    EXPECT_EQ(StepText(BuildPrintSteps(o), o.Count), c.steps) << c.count << " pages, flags " << int(c.flags);
  }
}

TEST(PrintSteps, PlainCollatedAndDuplexJobs) {
  TPrintLoopOptions o;
  o.Count = 3;
  o.Copies = 2;
  EXPECT_EQ(StepText(BuildPrintSteps(o), o.Count), "[1 1 2 2 3 3]");
  o.Collate = true;
  // Each collated copy is a spooler document of its own.
  EXPECT_EQ(StepText(BuildPrintSteps(o), o.Count), "[1 2 3][1 2 3]");
  o.TwoSided = o.Duplex = true;
  EXPECT_EQ(StepText(BuildPrintSteps(o), o.Count), "[1 2 3][1 2 3]");
}

TEST(PrintSteps, BookletOfEightPagesTwoPerSide) {
  EXPECT_EQ(Pages(BuildBookletSides(8, 2, 2, kBookletSizeMax)), (std::vector<int32_t>{8, 1, 2, 7, 6, 3, 4, 5}));
  TPrintLoopOptions o;
  o.Count = 8;
  o.TwoSided = o.Booklets = o.Duplex = true;
  o.PagesPerSheet = o.Columns = 2;
  EXPECT_EQ(StepText(BuildPrintSteps(o), o.Count), "[c8 1 2 7 c6 3 4 5]");
  // Without duplex: the fronts first, the backs with cut lines after the prompt.
  o.Duplex = false;
  EXPECT_EQ(StepText(BuildPrintSteps(o), o.Count), "|2|[6 3 8 1]|2|[c4 5 c2 7]");
  // Five pages: the booklet is padded to eight with empty cells.
  EXPECT_EQ(StepText(BuildPrintSteps({5, 1, false, 2, 2, true, true, 0, true, kBookletSizeMax}), 5),
            "[c- 1 2 - c- 3 4 5]");
}

// Every page of the list appears exactly once among the cells.
void ExpectEveryPageOnce(int32_t n, int32_t p, int32_t columns, int32_t b) {
  const std::vector<int32_t> sides = BuildBookletSides(n, p, columns, b);
  ASSERT_EQ(sides.size() % size_t(2 * p), 0u) << n << " pages, " << p << " per side, booklets of " << b;
  std::vector<int> seen(size_t(n), 0);
  for (int32_t slot : sides) {
    ASSERT_GE(slot, -1);
    ASSERT_LT(slot, n);
    if (slot >= 0) ++seen[size_t(slot)];
  }
  for (int32_t i = 0; i < n; ++i)
    ASSERT_EQ(seen[size_t(i)], 1) << "slot " << i << " of " << n << " pages, " << p << " per side, booklets of " << b;
}

TEST(PrintSteps, BookletsPrintEveryPage) {
  // The stride covers the padded list: 68 pages at 16 per side need 12, not 8.
  EXPECT_EQ(BookletStride(68, 16), 12);
  EXPECT_EQ(BookletStride(8, 2), 8);
  EXPECT_EQ(BookletStride(1, 16), 4);
  ExpectEveryPageOnce(68, 16, 4, kBookletSizeMax);
  const int32_t columns[] = {2, 2, 2, 4};
  const int32_t perSide[] = {2, 4, 8, 16};
  for (int32_t n = 1; n <= 200; ++n)
    for (int k = 0; k < 4; ++k) {
      ExpectEveryPageOnce(n, perSide[k], columns[k], kBookletSizeMax);
      for (int32_t b = 4; b <= 64; b += 4) ExpectEveryPageOnce(n, perSide[k], columns[k], b);
    }
}

TEST(PrintSteps, BookletBackSidesMirrorPairsWithinARow) {
  // Four columns, 8 per side: the back of each spread lies behind it once the sheet is turned
  // over its long edge, so the pairs of a row change places on back sides.
  const std::vector<int32_t> sides = BuildBookletSides(16, 8, 4, kBookletSizeMax);
  ASSERT_EQ(sides.size(), 16u);
  const std::vector<int32_t> front(sides.begin(), sides.begin() + 8), back(sides.begin() + 8, sides.end());
  EXPECT_EQ(Pages(front), (std::vector<int32_t>{16, 1, 14, 3, 12, 5, 10, 7}));
  EXPECT_EQ(Pages(back), (std::vector<int32_t>{4, 13, 2, 15, 8, 9, 6, 11}));
}

TEST(SheetGrid, GridAndOrientationOfTheSheet) {
  struct TCase {
    int index;
    int16_t columns, rows;
    bool landscape;
  } cases[] = {{0, 1, 1, false}, {1, 2, 1, true}, {2, 2, 2, false}, {3, 3, 2, true}, {4, 4, 2, true}, {5, 4, 4, false}};
  for (const TCase& c : cases) {
    const TSheetGrid g = ChooseSheetGrid(c.index, 12240, 15840, 12240, 15840);
    EXPECT_EQ(g.Columns, c.columns) << c.index;
    EXPECT_EQ(g.Rows, c.rows) << c.index;
    EXPECT_EQ(g.Landscape, c.landscape) << c.index;
  }
  // Landscape pages two to a side stack on a portrait sheet.
  const TSheetGrid g = ChooseSheetGrid(1, 15840, 12240, 12240, 15840);
  EXPECT_EQ(g.Columns, 1);
  EXPECT_EQ(g.Rows, 2);
  EXPECT_FALSE(g.Landscape);
}

// ----- The canvas's quarter turn ------------------------------------------------------------------

TEST(CanvasQuarterTurn, PageTurnsAnticlockwiseIntoItsRectangle) {
  TBitmap bitmap(100, 100, pf32bit);
  TCanvas& canvas = bitmap.Canvas();
  canvas.FillRectColor(TRect{0, 0, 100, 100}, clWhite);
  // A 40 x 20 "page" with a mark at its top-left corner, turned into (10, 10)-(30, 50).
  canvas.SetQuarterTurn(TPoint{10, 10}, 40);
  canvas.FillRectColor(TRect{0, 0, 40, 20}, RGBColor(0, 0, 255));
  canvas.FillRectColor(TRect{0, 0, 5, 5}, RGBColor(255, 0, 0));
  canvas.ClearQuarterTurn();
  EXPECT_EQ(canvas.GetPixel(15, 30), RGBColor(0, 0, 255));
  EXPECT_EQ(canvas.GetPixel(35, 30), clWhite);
  EXPECT_EQ(canvas.GetPixel(20, 55), clWhite);
  // The page's top-left lands at the bottom-left of the rectangle.
  EXPECT_EQ(canvas.GetPixel(12, 47), RGBColor(255, 0, 0));
  EXPECT_EQ(canvas.GetPixel(12, 12), RGBColor(0, 0, 255));
}

// ----- Whole jobs into PDF files ------------------------------------------------------------------

// A document of n pages, each showing "Page N" in large type; pages listed in landscape are
// in a section of their own in landscape.
std::unique_ptr<TDoc> NumberedDoc(int n, int32_t width = 12240, int32_t height = 15840,
                                  const std::string& margins = "1440,1440,1440,1440") {
  std::string dump = "section 0 page=" + std::to_string(width) + "x" + std::to_string(height) + " margins=" + margins +
                     " columns=1\n";
  for (int i = 0; i < n; ++i)
    dump += "par " + std::to_string(i) + R"( story=0 {Font="Liberation Sans"}{Size=96}"Page )" + std::to_string(i + 1) +
            "\"" + (i + 1 < n ? "{pagebreak}" : "") + "{containerbreak}\n";
  auto doc = BuildDoc(dump);
  doc->FormatAllPages();
  return doc;
}

std::string TempDir() {
  char name[] = "/tmp/zex-print-XXXXXX";
  const char* dir = mkdtemp(name);
  return dir ? dir : "/tmp";
}

std::string RunCapture(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

// The print options a scripted dialog answers with.
struct TJob {
  std::vector<int32_t> Ranges;
  uint8_t Filter = 0;
  bool Reverse = false;
  bool TwoSided = false;
  uint8_t DuplexInfo[3] = {0, 0, 0};
  bool Booklets = false;
  bool CutLines = false;
  int32_t Copies = 1;
  bool Collate = false;
  uint8_t PerSheetIndex = 0;
  int32_t ActualPaper = 0;
  TRect MinMargins{};
  bool Selection = false;
};

// "Print to PDF" with the printer's minimal margins set by the test.
TPrintDriverSettings PdfSettings() {
  TPrintDriverSettings settings;
  settings.Destination = PrintToPdfName;
  return settings;
}

class TMarginsPdfDevice : public TPrinterDevice {
 public:
  TMarginsPdfDevice(const std::string& path, TRect margins, const uint8_t duplexInfo[3])
      : TPrinterDevice(PdfSettings(), path, duplexInfo), margins_(margins) {}
  TRect MinMargins() const override { return margins_; }

 private:
  TRect margins_;
};

// Answers the print dialog with the job, the prompts with OK, and counts what was asked.
class TScriptedPrint {
 public:
  TScriptedPrint(const TJob& job, const std::string& path) {
    SetPrintDialog([job, path](TDoc&, TPrintChoice& c) {
      c.PrinterName = u"Print to PDF";
      c.Device = std::make_unique<TMarginsPdfDevice>(path, job.MinMargins, job.DuplexInfo);
      c.RangeKind = job.Selection ? TPrintChoice::rkSelection : TPrintChoice::rkPages;
      c.PageRanges = job.Ranges;
      c.PrintFilter = job.Filter;
      c.ReversePageOrder = job.Reverse;
      c.TwoSided = job.TwoSided;
      std::copy(job.DuplexInfo, job.DuplexInfo + 3, c.DuplexInfo);
      c.PrintBooklets = job.Booklets;
      c.CutLines = job.CutLines;
      c.Copies = job.Copies;
      c.Collate = job.Collate;
      c.PagesPerSheetIndex = job.PerSheetIndex;
      c.ActualPaperIndex = job.ActualPaper;
      return true;
    });
    SetTwoSidedPrompt([this](const WideString&, int32_t sheets, int step, const uint8_t*) {
      Prompts.push_back(std::to_string(step) + ":" + std::to_string(sheets));
      return true;
    });
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      Messages.push_back(text);
      return Answer;
    });
  }
  ~TScriptedPrint() {
    SetPrintDialog(nullptr);
    SetTwoSidedPrompt(nullptr);
    SetMessageDlgHook(nullptr);
  }
  std::vector<std::string> Prompts, Messages;
  int Answer = mrYes;
};

// The words of each page with their boxes, from pdftotext -bbox.
struct TWord {
  double X, Y, W, H;
  std::string Text;
};
struct TPdfPage {
  double Width = 0, Height = 0;
  std::vector<TWord> Words;
};
// The number after name=" in a line of pdftotext's boxes (-1 when absent).
double Attr(const std::string& line, const std::string& name) {
  const size_t at = line.find(" " + name + "=\"");
  return at == std::string::npos ? -1 : std::atof(line.c_str() + at + name.size() + 3);
}

std::vector<TPdfPage> ReadPdfWords(const std::string& pdf) {
  const std::string html = RunCapture("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
  std::vector<TPdfPage> pages;
  std::istringstream in(html);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("<page ") != std::string::npos) {
      pages.push_back({Attr(line, "width"), Attr(line, "height"), {}});
    } else if (line.find("<word ") != std::string::npos && !pages.empty()) {
      const size_t open = line.find('>'), close = line.find("</word>");
      if (open == std::string::npos || close == std::string::npos || close < open) continue;
      const double x0 = Attr(line, "xMin"), y0 = Attr(line, "yMin");
      pages.back().Words.push_back(
          {x0, y0, Attr(line, "xMax") - x0, Attr(line, "yMax") - y0, line.substr(open + 1, close - open - 1)});
    }
  }
  return pages;
}

// The page numbers shown on each sheet side, in rows from the top, left to right; turned text
// counts by its box.
std::string PageNumbers(const std::vector<TPdfPage>& pages) {
  std::string out;
  for (const TPdfPage& p : pages) {
    std::vector<std::pair<std::pair<int, double>, std::string>> numbers;
    for (const TWord& w : p.Words)
      if (!w.Text.empty() && std::isdigit(static_cast<unsigned char>(w.Text[0])))
        numbers.push_back({{static_cast<int>(w.Y / (p.Height / 8)), w.X}, w.Text});
    std::sort(numbers.begin(), numbers.end());
    if (!out.empty()) out += "/";
    std::string side;
    for (const auto& n : numbers) side += (side.empty() ? "" : ",") + n.second;
    out += side.empty() ? "-" : side;
  }
  return out;
}

class PrintToPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir();
    pdf_ = dir_ + "/out.pdf";
  }
  void TearDown() override { RunCapture("rm -rf '" + dir_ + "'"); }

  // Prints the document with the job's options; the PDF's pages as read back.
  std::vector<TPdfPage> Print(TDoc& doc, const TJob& job, int answer = mrYes) {
    unlink(pdf_.c_str());
    TScriptedPrint s(job, pdf_);
    s.Answer = answer;
    PrintDocument(doc);
    prompts_ = s.Prompts;
    messages_ = s.Messages;
    return ReadPdfWords(pdf_);
  }
  std::string dir_, pdf_;
  std::vector<std::string> prompts_, messages_;
};

TEST_F(PrintToPdf, PageOrderOfPlainAndSheetJobs) {
  REQUIRE_TOOL("pdftotext");
  auto doc = NumberedDoc(10);
  ASSERT_EQ(doc->Pages->Count, 10);
  struct TCase {
    const char* name;
    TJob job;
    const char* pages;
  } cases[] = {
      {"all", TJob{}, "1/2/3/4/5/6/7/8/9/10"},
      {"ranges", TJob{{0, 2, 1, 3}}, "1/2/3/2/3/4"},
      {"reverse", TJob{{0, 3}, 0, true}, "4/3/2/1"},
      {"odd", TJob{{0, 4}, 1}, "1/3/5"},
      {"even", TJob{{0, 4}, 2}, "2/4"},
      {"even reversed", TJob{{0, 4}, 2, true}, "4/2"},
      {"2-up", TJob{{0, 4}, 0, false, false, {}, false, false, 1, false, 1}, "1,2/3,4/5"},
      {"4-up", TJob{{0, 5}, 0, false, false, {}, false, false, 1, false, 2}, "1,2,3,4/5,6"},
      {"booklet", TJob{{0, 7}, 0, false, true, {1, 0, 0}, true, false, 1, false, 1}, "8,1/2,7/6,3/4,5"},
  };
  for (const TCase& c : cases) {
    const std::vector<TPdfPage> pages = Print(*doc, c.job);
    EXPECT_EQ(PageNumbers(pages), c.pages) << c.name;
  }
  // The status bar's progress counts the printed pages up to its total.
  InstallStatusDisplay();
  Print(*doc, TJob{{0, 2, 1, 3}});
  EXPECT_EQ(ProgressDisplay().Total, 6);
  EXPECT_EQ(ProgressDisplay().Position, 6);
}

TEST_F(PrintToPdf, PaperSizesPageByPage) {
  REQUIRE_TOOL("pdfinfo");
  std::string dump = "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
                     "section 1 page=16838x11906 margins=1440,1440,1440,1440 columns=1 break=1\n"
                     "section 2 page=11906x16838 margins=1440,1440,1440,1440 columns=1 break=1\n";
  dump += R"(par 0 story=0 "Letter"{section})" "\n";
  dump += R"(par 1 story=0 "Landscape A4"{section})" "\n";
  dump += R"(par 2 story=0 "Portrait A4"{containerbreak})" "\n";
  auto doc = BuildDoc(dump);
  doc->Sections->Get<TSection>(1)->Page.Landscape = 1;
  doc->FormatAllPages();
  ASSERT_EQ(doc->Pages->Count, 3);
  Print(*doc, TJob{});
  const std::string info = RunCapture("pdfinfo -f 1 -l 3 '" + pdf_ + "'");
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    1 size:  612 x 792 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  841.92 x 595.32 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    3 size:  595.32 x 841.92 pts"), std::string::npos) << info;
  REQUIRE_TOOL("pdffonts");
  const std::string fonts = RunCapture("pdffonts '" + pdf_ + "'");
  std::istringstream lines(fonts);
  std::string line;
  int rows = 0;
  while (std::getline(lines, line))
    if (line.find("TrueType") != std::string::npos || line.find("Type 1") != std::string::npos ||
        line.find("CID") != std::string::npos) {
      ++rows;
      EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
    }
  EXPECT_GT(rows, 0) << fonts;
  REQUIRE_TOOL("qpdf");
  EXPECT_EQ(std::system(("qpdf --check '" + pdf_ + "' >/dev/null 2>&1").c_str()), 0);
}

// The text box of "Page" on the first sheet side, in points.
TWord FirstWord(const std::vector<TPdfPage>& pages) {
  for (const TWord& w : pages.empty() ? std::vector<TWord>{} : pages[0].Words)
    if (w.Text == "Page") return w;
  return {};
}

TEST_F(PrintToPdf, MarginQuestionShrinksCentresOrCancels) {
  REQUIRE_TOOL("pdftotext");
  // Margins of a quarter inch against a printer that needs half an inch.
  auto doc = NumberedDoc(2, 12240, 15840, "360,360,360,360");
  TJob job;
  const TWord full = FirstWord(Print(*doc, job));
  ASSERT_GT(full.W, 0);
  EXPECT_TRUE(messages_.empty());
  job.MinMargins = TRect{720, 720, 720, 720};
  // Yes: smaller by (s - 2 (m - p)) / s on the narrower axis, centred on the page.
  const TWord small = FirstWord(Print(*doc, job, mrYes));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("section 1"), std::string::npos) << messages_[0];
  ASSERT_GT(small.W, 0);
  const double k = small.W / full.W;
  EXPECT_NEAR(k, (612.0 - 2 * (36 - 18)) / 612.0, 0.01);
  EXPECT_NEAR(small.X, 306 + (full.X - 306) * k, 1.5);
  EXPECT_NEAR(small.Y, 396 + (full.Y - 396) * k, 1.5);
  // No: full size.
  const TWord same = FirstWord(Print(*doc, job, mrNo));
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_NEAR(same.W, full.W, 0.1);
  EXPECT_NEAR(same.X, full.X, 0.1);
  // Cancel: nothing printed.
  EXPECT_TRUE(Print(*doc, job, mrCancel).empty());
  EXPECT_NE(access(pdf_.c_str(), F_OK), 0);
  // Two pages per side on a landscape sheet: the other question.
  job.PerSheetIndex = 1;
  Print(*doc, job, mrNo);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("current printing options"), std::string::npos) << messages_[0];
}

// A grey picture from pdftoppm -gray (binary PGM).
struct TGrey {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
  int At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};
TGrey ReadPgm(const std::string& path) {
  TGrey g;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> g.Width >> g.Height >> maxValue;
  in.get();
  if (magic != "P5" || g.Width <= 0 || g.Height <= 0) return {};
  g.Pixels.resize(size_t(g.Width) * size_t(g.Height));
  in.read(reinterpret_cast<char*>(g.Pixels.data()), static_cast<std::streamsize>(g.Pixels.size()));
  return g;
}

// The printed page is the painted page: page 1 of the PDF at 96 pixels per inch against the
// page painted for the screen at 100 %, a pixel matching when one within two pixels of it is
// close: the two antialias differently, and glyphs placed at the printer's resolution drift up
// to a pixel or two from the whole screen pixels along a line of large text.
TEST_F(PrintToPdf, PrintedPageMatchesThePaintedPage) {
  REQUIRE_TOOL("pdftoppm");
  std::string dump = "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n";
  dump += R"(par 0 story=0 {Font="Liberation Sans"}{Size=96}"Page 1"{containerbreak})" "\n";
  dump += R"(par 1 story=0 {Font="Liberation Serif"}{Size=24}"The quick brown fox jumps over the lazy dog, )"
          R"(and a second line wraps round the page as the text goes on."{containerbreak})" "\n";
  auto doc = BuildDoc(dump);
  doc->FormatAllPages();
  Print(*doc, TJob{});
  ASSERT_EQ(std::system(("pdftoppm -r 96 -gray -f 1 -l 1 -singlefile '" + pdf_ + "' '" + dir_ + "/printed'").c_str()), 0);
  const TGrey printed = ReadPgm(dir_ + "/printed.pgm");
  // Painted after the job: the zoom is back at 100 %.
  ASSERT_EQ(doc->Zoom, 100);
  std::unique_ptr<TBitmap> painted = PaintPageImage(*doc->Pages->Get<TPage>(0));
  ASSERT_EQ(printed.Width, painted->Width());
  ASSERT_EQ(printed.Height, painted->Height());
  auto grey = [&](int x, int y) {
    const TColor c = painted->GetPixel(x, y);
    return (GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10;
  };
  int64_t ink = 0, misses = 0;
  for (int y = 2; y + 2 < printed.Height; ++y)
    for (int x = 2; x + 2 < printed.Width; ++x) {
      const int v = grey(x, y);
      if (v < 128) ++ink;
      bool near = false;
      for (int dy = -2; dy <= 2 && !near; ++dy)
        for (int dx = -2; dx <= 2 && !near; ++dx) near = std::abs(printed.At(x + dx, y + dy) - v) <= 96;
      if (!near) ++misses;
    }
  EXPECT_GT(ink, 500);
  EXPECT_LT(misses, ink / 50) << misses << " of " << ink << " inked pixels differ";
}

// A printer device whose pages fail from the n-th on.
class TFailingDevice : public TPrinterDevice {
 public:
  TFailingDevice(const std::string& path, int failAt) : TPrinterDevice(PdfSettings(), path, nullptr), failAt_(failAt) {}
  void StartPage() override {
    if (++pages_ >= failAt_) throw EWriteError("The printer stopped");
    TPrinterDevice::StartPage();
  }

 private:
  int failAt_, pages_ = 0;
};

TEST_F(PrintToPdf, FailedJobPutsTheViewBackAndLeavesTheFileAlone) {
  auto doc = NumberedDoc(5);
  // An earlier file at the output path stays as it was.
  { std::ofstream(pdf_) << "earlier"; }
  doc->SetViewKind(1);
  doc->SetZoom(150);
  const uint32_t viewFlags = ViewOptions.Flags;
  ViewOptions.Flags |= kViewWhiteSpaceHidden;
  const uint32_t hidden = ViewOptions.Flags;
  std::vector<uint8_t> flags(std::begin(doc->StateFlags), std::end(doc->StateFlags));
  const int32_t stack = doc->FlagStackSize;
  std::vector<std::string> messages;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    messages.push_back(text);
    return static_cast<int>(mrOk);
  });
  int viewKindDuringJob = -1;
  SetPrintDialog([&](TDoc& d, TPrintChoice& c) {
    viewKindDuringJob = d.ViewKind;
    EXPECT_EQ(ViewOptions.Flags & kViewWhiteSpaceHidden, 0u);
    c.Device = std::make_unique<TFailingDevice>(pdf_, 3);
    return true;
  });
  PrintDocument(*doc);
  SetPrintDialog(nullptr);
  SetMessageDlgHook(nullptr);
  EXPECT_EQ(viewKindDuringJob, 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("The printer stopped"), std::string::npos) << messages[0];
  EXPECT_EQ(doc->ViewKind, 1);
  EXPECT_EQ(doc->Zoom, 150);
  EXPECT_EQ(doc->PixelsPerInchX, 144);
  EXPECT_EQ(ViewOptions.Flags, hidden);
  EXPECT_EQ(std::vector<uint8_t>(std::begin(doc->StateFlags), std::end(doc->StateFlags)), flags);
  EXPECT_EQ(doc->FlagStackSize, stack);
  EXPECT_FALSE(DocPrint().PrintingInProgress);
  EXPECT_EQ(DocPrint().DocStartCount, 0);
  std::ifstream in(pdf_);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "earlier");
  ViewOptions.Flags = viewFlags;
}

TEST_F(PrintToPdf, UnwritableFolderFailsWithoutAFile) {
  auto doc = NumberedDoc(2);
  // A folder that cannot be written: beneath a plain file (root may write anywhere else).
  const std::string blocker = dir_ + "/plain";
  { std::ofstream(blocker) << "x"; }
  const std::string target = blocker + "/out.pdf";
  std::vector<std::string> messages;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    messages.push_back(text);
    return static_cast<int>(mrOk);
  });
  SetPrintDialog([&](TDoc&, TPrintChoice& c) {
    c.Device = std::make_unique<TPrinterDevice>(PdfSettings(), target, nullptr);
    return true;
  });
  PrintDocument(*doc);
  SetPrintDialog(nullptr);
  SetMessageDlgHook(nullptr);
  ASSERT_EQ(messages.size(), 1u);
  struct stat st{};
  EXPECT_NE(stat(target.c_str(), &st), 0);
  EXPECT_EQ(RunCapture("ls '" + dir_ + "'"), "plain\n");
  EXPECT_EQ(doc->Zoom, 100);
}

// A "Print to PDF" device that calls back when a page starts.
class TProbeDevice : public TPrinterDevice {
 public:
  TProbeDevice(const std::string& path, std::function<void()> probe)
      : TPrinterDevice(PdfSettings(), path, nullptr), probe_(std::move(probe)) {}
  void StartPage() override {
    probe_();
    TPrinterDevice::StartPage();
  }

 private:
  std::function<void()> probe_;
};

TEST_F(PrintToPdf, WindowShowsTheSnapshotAndIsDisabledWhileTheJobRuns) {
  THeadlessDriver host;
  CreateSharedDrawingObjects();
  auto doc = NumberedDoc(3);
  doc->Form = CreateDocForm(doc.get());
  TDocFormBase& form = *doc->Form;
  TWindow& top = *form.TopLevelWindow();
  top.SetBounds(0, 0, 640, 480);
  form.SetBounds(0, 0, 640, 480);
  form.ArrangeControls(form.ClientRect());
  top.Show();
  doc->FreePages();
  doc->FormatAllPages();
  doc->ArrangePages();
  form.Invalidate();
  form.Update();
  auto sample = [&top] {
    std::vector<TColor> pixels;
    for (int y = 5; y < 480; y += 23)
      for (int x = 5; x < 640; x += 19) pixels.push_back(top.Buffer()->Canvas().GetPixel(x, y));
    return pixels;
  };
  const std::vector<TColor> before = sample();
  int probes = 0;
  SetPrintDialog([&](TDoc&, TPrintChoice& c) {
    c.Device = std::make_unique<TProbeDevice>(pdf_, [&] {
      ++probes;
      EXPECT_TRUE(DocPrint().PrintingInProgress);
      EXPECT_FALSE(top.Enabled());
      // The document is laid out for the printer meanwhile; the window shows what it showed.
      EXPECT_GT(doc->Zoom, 500);
      form.Invalidate();
      form.Update();
      EXPECT_EQ(sample(), before);
    });
    return true;
  });
  PrintDocument(*doc);
  SetPrintDialog(nullptr);
  EXPECT_EQ(probes, 3);
  EXPECT_TRUE(top.Enabled());
  EXPECT_EQ(doc->Zoom, 100);
  form.Invalidate();
  form.Update();
  EXPECT_EQ(sample(), before);
  top.Hide();
  ReleaseDocForm(doc->Form, true);
  doc->Form = nullptr;
}

// ----- Jobs sent to the printer emulator ------------------------------------------------------------

class PrintToEmulator : public PrinterEmulatorTest {
 protected:
  // Prints to a destination; the CUPS job ids of the documents sent and the messages shown.
  std::vector<int32_t> Print(TDoc& doc, const std::string& dest, TJob job) {
    jobs_.clear();
    messages_.clear();
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages_.push_back(text);
      return static_cast<int>(mrYes);
    });
    SetPrintDialog([&](TDoc&, TPrintChoice& c) {
      TPrintDriverSettings settings;
      settings.Destination = dest;
      auto device = std::make_unique<TJobCountingDevice>(settings, job.DuplexInfo, jobs_, *emulator_);
      c.Device = std::move(device);
      c.RangeKind = TPrintChoice::rkPages;
      c.PageRanges = job.Ranges;
      c.TwoSided = job.TwoSided;
      std::copy(job.DuplexInfo, job.DuplexInfo + 3, c.DuplexInfo);
      c.Copies = job.Copies;
      c.Collate = job.Collate;
      return true;
    });
    PrintDocument(doc);
    SetPrintDialog(nullptr);
    SetMessageDlgHook(nullptr);
    return jobs_;
  }
  // Notes the job id of each document it sends and waits for the emulator, which refuses jobs
  // while it prints one, to finish it.
  class TJobCountingDevice : public TPrinterDevice {
   public:
    TJobCountingDevice(const TPrintDriverSettings& s, const uint8_t info[3], std::vector<int32_t>& jobs,
                       TPrinterEmulator& emulator)
        : TPrinterDevice(s, {}, info), jobs_(jobs), emulator_(emulator) {}
    void EndDoc() override {
      TPrinterDevice::EndDoc();
      const int32_t id = DC().LastJobId();
      jobs_.push_back(id);
      for (int i = 0; i < 200 && emulator_.JobAttributes(id)["job-state"] != "completed"; ++i) usleep(50000);
      // It takes on the next job a moment after it reports this one completed.
      usleep(1000000);
    }

   private:
    std::vector<int32_t>& jobs_;
    TPrinterEmulator& emulator_;
  };
  std::vector<int32_t> jobs_;
  std::vector<std::string> messages_;
};

TEST_F(PrintToEmulator, JobsArriveAsPdfWithTheirSides) {
  // The emulator takes its time over each page: few pages.
  auto doc = NumberedDoc(2);
  const size_t before = emulator_->ReceivedFiles().size();
  TJob duplex;
  duplex.TwoSided = true;
  duplex.DuplexInfo[0] = 1;  // a duplex printer, book binding
  const std::vector<int32_t> jobs = Print(*doc, "ZexEmu", duplex);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(messages_.empty()) << messages_[0];
  ASSERT_TRUE(emulator_->WaitForFiles(before + 1));
  std::ifstream in(emulator_->ReceivedFiles().back(), std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
  std::map<std::string, std::string> job = emulator_->JobAttributes(jobs[0]);
  EXPECT_EQ(job["sides"], "two-sided-long-edge");
  EXPECT_EQ(job["document-format-supplied"], "application/pdf");
  // Collated copies: a job each.
  TJob copies;
  copies.Ranges = {0, 0};
  copies.Copies = 2;
  copies.Collate = true;
  const std::vector<int32_t> two = Print(*doc, "ZexEmu", copies);
  ASSERT_EQ(two.size(), 2u) << (messages_.empty() ? "" : messages_[0]);
  EXPECT_NE(two[0], two[1]);
  ASSERT_TRUE(emulator_->WaitForFiles(before + 3));
  EXPECT_EQ(emulator_->JobAttributes(two[1])["sides"], "one-sided");
}

TEST_F(PrintToEmulator, PrinterThatStopsAnsweringFailsTheJob) {
  TPrinterEmulator gone;
  std::string error;
  ASSERT_TRUE(gone.Start("Gone", TPrinterEmulator::DefaultAttributes, &error)) << error;
  ASSERT_EQ(AddPrintDestination(gone.Uri(), "ZexGoneJob", &error), "ZexGoneJob") << error;
  gone.Stop();
  auto doc = NumberedDoc(2);
  EXPECT_TRUE(Print(*doc, "ZexGoneJob", TJob{}).empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Cannot initialize printer."), std::string::npos) << messages_[0];
  EXPECT_TRUE(gone.ReceivedFiles().empty());
}

}  // namespace
