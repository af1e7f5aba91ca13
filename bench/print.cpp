// Prints the generated document of about 400 pages to "Print to PDF" through the whole print
// job (layout at the printer's resolution, every page painted into the PDF, the file written),
// one page per side and four per side. Prints the seconds and pages per second; never fails.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "document/Document.h"
#include "foundation/Dialogs.h"
#include "layout/Boxes.h"
#include "layout/DocPrint.h"
#include "layout/PrinterDevice.h"
#include "platform/sys/Printing.h"
#include "tests/support/LongDocument.h"

namespace {
using Clock = std::chrono::steady_clock;

void PrintJob(TDoc& doc, const char* name, uint8_t perSideIndex, const std::string& path) {
  SetPrintDialog([&](TDoc&, TPrintChoice& c) {
    TPrintDriverSettings settings;
    settings.Destination = PrintToPdfName;
    c.Device = std::make_unique<TPrinterDevice>(settings, path, nullptr);
    c.PagesPerSheetIndex = perSideIndex;
    return true;
  });
  const auto t0 = Clock::now();
  PrintDocument(doc);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  SetPrintDialog(nullptr);
  const int32_t pages = doc.Pages ? doc.Pages->Count : 0;
  std::printf("%-26s %5d pages  %8.2f s  %8.1f pages/s\n", name, pages, seconds, pages / seconds);
}
}  // namespace

int main() {
  SetMessageDlgHook([](const std::string& text, uint8_t, uint16_t) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 7;  // No: the margin question keeps the page size
  });
  auto doc = BuildLongDocument(400, 26);
  doc->FormatAllPages();
  char dir[] = "/tmp/zex-bench-print-XXXXXX";
  if (!mkdtemp(dir)) return 0;
  const std::string path = std::string(dir) + "/long.pdf";
  PrintJob(*doc, "print to PDF, 1 per side", 0, path);
  PrintJob(*doc, "print to PDF, 4 per side", 2, path);
  unlink(path.c_str());
  rmdir(dir);
  SetMessageDlgHook(nullptr);
  return 0;
}
