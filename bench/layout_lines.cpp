// Breaks every paragraph of a generated document of about 400 pages into lines, first with an
// empty line pool (every line allocated) and then with a warm one (lines come back from the
// pool). Prints lines per second and microseconds per paragraph; never fails.
#include <chrono>
#include <cstdio>

#include "document/Document.h"
#include "document/Par.h"
#include "layout/Lines.h"
#include "tests/support/LongDocument.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

struct Pass {
  double seconds = 0;
  int64_t lines = 0;
};

Pass BreakAll(TDoc& doc) {
  Pass p;
  auto t0 = Clock::now();
  for (int32_t i = 0; i < doc.ParCount(); ++i) {
    TPar& par = *doc.Par(i);
    BreakIntoLines(par, 0, 9360, nullptr);
    p.lines += par.LineCount();
  }
  p.seconds = Seconds(t0);
  return p;
}

void ClearAll(TDoc& doc) {
  for (int32_t i = 0; i < doc.ParCount(); ++i) doc.Par(i)->ClearLines(0, 0);
}

void Print(const char* name, const Pass& p, int32_t pars) {
  std::printf("%-6s %8lld lines  %10.0f lines/s  %8.2f us/paragraph\n", name, static_cast<long long>(p.lines),
              p.lines / p.seconds, 1e6 * p.seconds / pars);
}
}  // namespace

int main() {
  auto t0 = Clock::now();
  auto doc = BuildLongDocument(400);
  std::printf("built %d paragraphs in %.2f s\n", doc->ParCount(), Seconds(t0));
  ClearAll(*doc);
  TrimLayoutPools();
  Pass cold = BreakAll(*doc);
  ClearAll(*doc);  // every line back to the pool
  Pass warm = BreakAll(*doc);
  Print("cold", cold, doc->ParCount());
  Print("warm", warm, doc->ParCount());
  return 0;
}
