// zexrender: lays a document out and writes each page as a PNG file, without a display.
//
//   zexrender [--zoom PERCENT] [--marks] [--out FOLDER] [--prefix NAME] FILE
//   zexrender [--zoom PERCENT] [--out FOLDER] [--prefix NAME] --long PAGES [--seed N] [--structured]
//   zexrender --view [--size WxH] [--out FOLDER] [--prefix NAME] FILE
//   zexrender --pdf OUT.pdf [--pages RANGES] [--odd | --even] [--reverse] [--per-side N]
//             [--booklets [SIZE]] [--paper ROW] [--copies N] [--collate] FILE | --long PAGES
//
// FILE holds a document in the test builder's text form ("-" reads standard input); --long
// generates the long test document of about PAGES pages instead. The pages are painted as a
// printer gets them (no window layers) into FOLDER/NAME-001.png, NAME-002.png, ...; with --marks
// they are painted as the window shows them with formatting marks (still without selection,
// gridlines, boundaries or handles).
//
// With --view the pages go through the document view instead: a document window of the headless
// host (800 x 600 unless --size says otherwise) shows the whole page, is scrolled to each page in
// turn, and its pixels are saved, one window picture per page. The text boundaries are left out,
// so that the pictures show what a printed page shows. For each page a line
// "page N zoom Z at X Y visible LEFT TOP RIGHT BOTTOM" gives the page's corner in the picture
// and the part of it the window shows.
//
// With --pdf the document is printed to the file through the "Print to PDF" printer, with the
// print options given: page ranges ("1-3,5"), odd or even pages, reverse order, pages per sheet
// side (1, 2, 4, 6, 8 or 16), booklets (two-sided on a duplex printer, SIZE pages per booklet,
// a multiple of 4; all pages in one without it), the actual paper size (a row of the paper-size
// table, 1-35) and copies.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "document/Document.h"
#include "document/StandIns.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "layout/Boxes.h"
#include "layout/DocPrint.h"
#include "layout/PrinterDevice.h"
#include "layout/PageImage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/host/headless/Driver.h"
#include "platform/sys/Printing.h"
#include "platform/ui/Window.h"
#include "foundation/Dialogs.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LongDocument.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zexrender [--zoom PERCENT] [--marks] [--out FOLDER] [--prefix NAME] FILE\n"
               "       zexrender [--zoom PERCENT] [--out FOLDER] [--prefix NAME] --long PAGES [--seed N] "
               "[--structured]\n"
               "       zexrender --view [--size WxH] [--out FOLDER] [--prefix NAME] FILE\n"
               "       zexrender --pdf OUT.pdf [--pages RANGES] [--odd | --even] [--reverse] [--per-side N]\n"
               "                 [--booklets [SIZE]] [--paper ROW] [--copies N] [--collate] FILE | --long PAGES\n");
  return 2;
}

// A whole number within limits; false for anything else.
bool ParseNumber(const char* text, long low, long high, long& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || *end || v < low || v > high) return false;
  out = v;
  return true;
}

bool ReadAll(const std::string& path, std::string& out) {
  if (path == "-") {
    out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return static_cast<bool>(in) || in.eof();
}

// "WxH" within limits.
bool ParseSize(const char* text, long& w, long& h) {
  if (!text) return false;
  const std::string s = text;
  const size_t x = s.find('x');
  return x != std::string::npos && ParseNumber(s.substr(0, x).c_str(), 100, 4000, w) &&
         ParseNumber(s.substr(x + 1).c_str(), 100, 4000, h);
}

std::string PagePath(const std::string& out, const std::string& prefix, int32_t index) {
  char name[64];
  std::snprintf(name, sizeof name, "-%03d.png", index + 1);
  return out + "/" + prefix + name;
}

// Every page shown whole in a document window, each saved as the window's picture.
int PaintThroughView(TDoc& doc, long width, long height, const std::string& out, const std::string& prefix) {
  THeadlessDriver host;
  CreateSharedDrawingObjects();
  ViewOptions.Flags &= ~kViewTextBoundaries;
  doc.Form = CreateDocForm(&doc);
  TDocFormBase& form = *doc.Form;
  TWindow& top = *form.TopLevelWindow();
  top.SetBounds(0, 0, static_cast<int>(width), static_cast<int>(height));
  form.SetBounds(0, 0, static_cast<int>(width), static_cast<int>(height));
  form.ArrangeControls(form.ClientRect());
  top.Show();
  doc.SetZoomMode(3);
  doc.FreePages();
  doc.FormatAllPages();
  doc.ArrangePages();
  const int32_t count = doc.Pages->Count;
  int rc = 0;
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    TPage& page = *doc.Pages->Get<TPage>(i);
    doc.ScrollTo(TPoint{doc.ScrollX, page.PixelBounds.top});
    form.Invalidate();
    form.Update();
    const TPoint origin =
        form.ClientToTopLevel(TPoint{form.TextRect.left - doc.ScrollX, form.TextRect.top - doc.ScrollY});
    const TRect r = OffsetRect(page.PixelBounds, origin.x, origin.y);
    const TPoint area = form.ClientToTopLevel(TPoint{form.TextRect.left, form.TextRect.top});
    const TRect visible = IntersectRects(r, OffsetRect(form.TextRect, area.x - form.TextRect.left,
                                                       area.y - form.TextRect.top));
    const std::string path = PagePath(out, prefix, i);
    TBitmap* buffer = top.Buffer();
    if (!buffer || !buffer->Canvas().SaveToPngFile(path)) {
      std::fprintf(stderr, "zexrender: cannot write %s\n", path.c_str());
      rc = 1;
      break;
    }
    std::printf("page %d zoom %d at %d %d visible %d %d %d %d\n", i + 1, doc.Zoom, r.left, r.top, visible.left,
                visible.top, visible.right, visible.bottom);
  }
  top.Hide();
  ReleaseDocForm(doc.Form, true);
  doc.Form = nullptr;
  if (rc == 0) std::printf("%d pages in the view at %d %%\n", count, doc.Zoom);
  return rc;
}

// "1-3,5;7" as pairs of 0-based pages; false for anything else.
bool ParseRanges(const std::string& text, std::vector<int32_t>& ranges) {
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, ',')) {
    const size_t dash = item.find('-');
    long first = 0, last = 0;
    if (!ParseNumber(item.substr(0, dash).c_str(), 1, 100000, first)) return false;
    last = first;
    if (dash != std::string::npos && !ParseNumber(item.substr(dash + 1).c_str(), first, 100000, last)) return false;
    ranges.push_back(static_cast<int32_t>(first - 1));
    ranges.push_back(static_cast<int32_t>(last - 1));
  }
  return !ranges.empty();
}

struct TPdfOptions {
  std::string Path;
  std::vector<int32_t> Ranges;
  uint8_t Filter = 0;
  bool Reverse = false;
  uint8_t PerSideIndex = 0;
  bool Booklets = false;
  int32_t BookletSize = kBookletSizeMax;
  int32_t Paper = 0;
  int32_t Copies = 1;
  bool Collate = false;
};

// Prints the document through "Print to PDF", the dialog answered by the options.
int PrintToPdf(TDoc& doc, const TPdfOptions& o) {
  std::string failure;
  SetMessageDlgHook([&failure](const std::string& text, uint8_t kind, uint16_t) {
    // The margin question keeps the page size; any other message is a failure.
    if (kind == mkConfirmation) return static_cast<int>(mrNo);
    failure = text;
    return static_cast<int>(mrOk);
  });
  SetPrintDialog([&o](TDoc&, TPrintChoice& c) {
    TPrintDriverSettings settings;
    settings.Destination = PrintToPdfName;
    c.PrinterName = u"Print to PDF";
    c.RangeKind = o.Ranges.empty() ? TPrintChoice::rkAll : TPrintChoice::rkPages;
    c.PageRanges = o.Ranges;
    c.PrintFilter = o.Filter;
    c.ReversePageOrder = o.Reverse;
    c.PagesPerSheetIndex = o.PerSideIndex;
    c.ActualPaperIndex = o.Paper;
    c.Copies = o.Copies;
    c.Collate = o.Collate;
    if (o.Booklets) {
      c.TwoSided = c.PrintBooklets = true;
      c.DuplexInfo[0] = 1;
      c.BookletSize = o.BookletSize;
      if (c.PagesPerSheetIndex == 0) c.PagesPerSheetIndex = 1;
    }
    c.Device = std::make_unique<TPrinterDevice>(settings, o.Path, c.DuplexInfo);
    return true;
  });
  PrintDocument(doc);
  SetPrintDialog(nullptr);
  SetMessageDlgHook(nullptr);
  struct stat st{};
  if (!failure.empty() || stat(o.Path.c_str(), &st) != 0) {
    std::fprintf(stderr, "zexrender: %s was not printed%s%s\n", o.Path.c_str(), failure.empty() ? "" : ": ",
                 failure.c_str());
    return 1;
  }
  std::printf("%s printed\n", o.Path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  long zoom = 100, pages = 0, seed = 26, viewWidth = 800, viewHeight = 600;
  bool structured = false, view = false, marks = false;
  std::string out = ".", prefix = "page", file;
  TPdfOptions pdf;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--zoom") {
      if (!ParseNumber(value, 10, 500, zoom)) return Usage();
      ++i;
    } else if (arg == "--long") {
      if (!ParseNumber(value, 1, 5000, pages)) return Usage();
      ++i;
    } else if (arg == "--seed") {
      if (!ParseNumber(value, 0, 0x7FFFFFFF, seed)) return Usage();
      ++i;
    } else if (arg == "--out" && value) {
      out = value;
      ++i;
    } else if (arg == "--prefix" && value && *value && !std::strchr(value, '/')) {
      prefix = value;
      ++i;
    } else if (arg == "--marks") {
      marks = true;
    } else if (arg == "--view") {
      view = true;
    } else if (arg == "--size") {
      if (!ParseSize(value, viewWidth, viewHeight)) return Usage();
      ++i;
    } else if (arg == "--pdf" && value && *value) {
      pdf.Path = value;
      ++i;
    } else if (arg == "--pages") {
      if (!value || !ParseRanges(value, pdf.Ranges)) return Usage();
      ++i;
    } else if (arg == "--odd" || arg == "--even") {
      pdf.Filter = arg == "--odd" ? 1 : 2;
    } else if (arg == "--reverse") {
      pdf.Reverse = true;
    } else if (arg == "--per-side") {
      long n = 0;
      if (!ParseNumber(value, 1, 16, n)) return Usage();
      const int32_t* found = std::find(PagesPerSheetTable, PagesPerSheetTable + kPagesPerSheetCount, n);
      if (found == PagesPerSheetTable + kPagesPerSheetCount) return Usage();
      pdf.PerSideIndex = static_cast<uint8_t>(found - PagesPerSheetTable);
      ++i;
    } else if (arg == "--booklets") {
      pdf.Booklets = true;
      long n = 0;
      if (value && ParseNumber(value, 4, 64, n) && n % 4 == 0) {
        pdf.BookletSize = static_cast<int32_t>(n);
        ++i;
      }
    } else if (arg == "--paper") {
      long n = 0;
      if (!ParseNumber(value, 1, 35, n)) return Usage();
      pdf.Paper = static_cast<int32_t>(n);
      ++i;
    } else if (arg == "--copies") {
      long n = 0;
      if (!ParseNumber(value, 1, 999, n)) return Usage();
      pdf.Copies = static_cast<int32_t>(n);
      ++i;
    } else if (arg == "--collate") {
      pdf.Collate = true;
    } else if (arg == "--structured") {
      structured = true;
    } else if (!arg.empty() && (arg[0] != '-' || arg == "-") && file.empty()) {
      file = arg;
    } else {
      return Usage();
    }
  }
  if (file.empty() == (pages == 0)) return Usage();

  std::unique_ptr<TDoc> doc;
  try {
    if (pages > 0) {
      doc = structured ? BuildStructuredLongDocument(static_cast<int32_t>(pages), static_cast<uint32_t>(seed))
                       : BuildLongDocument(static_cast<int32_t>(pages), static_cast<uint32_t>(seed));
    } else {
      std::string text;
      if (!ReadAll(file, text)) {
        std::fprintf(stderr, "zexrender: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
        return 1;
      }
      doc = BuildDoc(text);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zexrender: the document cannot be built: %s\n", e.what());
    return 1;
  }
  if (!pdf.Path.empty()) return PrintToPdf(*doc, pdf);
  struct stat st{};
  if (stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "zexrender: %s is not a folder\n", out.c_str());
    return 1;
  }
  if (view) return PaintThroughView(*doc, viewWidth, viewHeight, out, prefix);
  doc->SetZoom(static_cast<int32_t>(zoom));
  doc->FreePages();
  doc->FormatAllPages();
  const int32_t count = doc->Pages->Count;
  for (int32_t i = 0; i < count; ++i) {
    TPageImageOptions options;
    options.MarksShown = marks;
    std::unique_ptr<TBitmap> image = PaintPageImage(*doc->Pages->Get<TPage>(i), options);
    const std::string path = PagePath(out, prefix, i);
    if (!image->Canvas().SaveToPngFile(path)) {
      std::fprintf(stderr, "zexrender: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("%d pages at %ld %%\n", count, zoom);
  return 0;
}
