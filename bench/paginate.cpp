// Paginates a generated document of about 400 pages (text, tables, footnotes, two-column
// sections, headers and footers): from scratch (no line broken yet), again with the lines kept,
// one background slice, and keys typed into the laid-out document (each key lays its paragraph
// out again and repaginates from its page). Prints milliseconds, pages per second, the keys'
// median and 99th percentile of wall and CPU time with their work, and the peak memory; never
// fails.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/BenchKeys.h"
#include "document/Document.h"
#include "document/Operations.h"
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

// Types keys characters (an Enter every enterEvery) at the caret; prints the figures of one key
// over the keys typed since the last figures printed, when named.
void TypeKeys(TDoc& doc, const char* name, int keys, int enterEvery) {
  const char16_t* const text = u"Typing into a laid-out document, one key at a time. ";
  static TKeyFigures costs;
  int ci = 0;
  for (int i = 0; i < keys; ++i) {
    const char16_t c = enterEvery > 0 && i % enterEvery == enterEvery - 1 ? u'\r' : text[ci++];
    if (!text[ci]) ci = 0;
    WideString s(1, c);
    costs.Start();
    doc.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&s));
    doc.MarkLastOperation(c == u' ' ? ofSeparator : ofWordChar);
    costs.Stop();
  }
  if (!name) return;
  std::printf("(%zu keys, %d pages) ", costs.Count(), doc.Pages->Count);
  costs.Print(name);
  costs.Clear();
}

void Print(const char* name, double ms, int32_t pages) {
  std::printf("%-22s %5d pages  %10.1f ms  %8.0f pages/s  peak %ld KB\n", name, pages, ms, pages / (ms / 1000.0),
              PeakKilobytes());
}
}  // namespace

int main() {
  auto t0 = Clock::now();
  // With a window, so that edits are recorded and finished as the user's are.
  auto doc = BuildStructuredLongDocument(400, 26, "Liberation Serif", true);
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

  // Keys in the middle of the fully laid-out document: in a body paragraph (its lines are swapped
  // in place while their number and heights stay), then in a table cell (laid out again from its
  // page).
  doc->FormatAllPages();
  int32_t body = doc->ParCount() / 2;
  while (body < doc->ParCount() - 1 && (doc->IsTablePar(body) || doc->ParLength(body) < 40)) ++body;
  for (int32_t round = 0; round < 20; ++round) {
    doc->Caret.Pos = TTextPos{body, std::min(20, doc->ParLength(body) - 1)};
    TypeKeys(*doc, round == 19 ? "typing 100 keys in each of 20 paragraphs" : nullptr, 100, 0);
    do ++body;
    while (body < doc->ParCount() - 1 && (doc->IsTablePar(body) || doc->ParLength(body) < 40));
  }
  doc->Caret.Pos = TTextPos{body, 20};
  TypeKeys(*doc, "typing 2000 keys into one paragraph", 2000, 0);
  TypeKeys(*doc, "typing with Enter every 60", 2000, 60);
  int32_t cell = doc->ParCount() / 2;
  while (cell < doc->ParCount() - 1 && !doc->IsTablePar(cell)) ++cell;
  doc->FormatAllPages();
  doc->Caret.Pos = TTextPos{cell, 0};
  TypeKeys(*doc, "typing in a table cell", 500, 0);
  return 0;
}
