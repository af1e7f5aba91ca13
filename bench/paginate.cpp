// Paginates a generated document of about 400 pages (text, tables, footnotes, two-column
// sections, headers and footers): from scratch (no line broken yet), again with the lines kept,
// and one background slice. Prints milliseconds, pages per second and the peak memory; never
// fails.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "document/Document.h"
#include "document/Par.h"
#include "layout/Boxes.h"
#include "tests/support/LongDocument.h"

namespace {
using Clock = std::chrono::steady_clock;
double Millis(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Print(const char* name, double ms, int32_t pages) {
  std::printf("%-22s %5d pages  %10.1f ms  %8.0f pages/s  peak %ld KB\n", name, pages, ms, pages / (ms / 1000.0),
              PeakKilobytes());
}
}  // namespace

int main() {
  auto t0 = Clock::now();
  auto doc = BuildStructuredLongDocument(400);
  std::printf("built %d paragraphs, %d sections in %.0f ms\n", doc->ParCount(), doc->Sections->Count, Millis(t0));
  doc->FreePages();
  doc->ClearAllLines();

  t0 = Clock::now();
  doc->FormatAllPages();
  Print("from scratch", Millis(t0), doc->Pages->Count);

  // The lines stay broken: only the pages are built again.
  doc->FreePages();
  t0 = Clock::now();
  doc->FormatAllPages();
  Print("lines kept", Millis(t0), doc->Pages->Count);

  // A background slice on a document laid out half way.
  doc->Paginate(0, doc->Pages->Count / 2);
  const int32_t before = doc->Pages->Count;
  t0 = Clock::now();
  doc->PaginateInBackground();
  Print("one background slice", Millis(t0), doc->Pages->Count - before);
  return 0;
}
