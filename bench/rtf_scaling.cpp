// Loads RTF whose size the file controls (SHAPE fields, styles, a based-on chain, footnotes, fonts,
// lists) at 10 times more items each step, through TDoc.Load of a memory block, and prints the
// seconds and the microseconds per item: a figure that stays flat shows linear work. Then the heap
// bytes an empty paragraph costs once loaded (a file of line ends). Never fails.
//   bench_rtf_scaling [largest count, default 100000]
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "document/Document.h"
#include "files/ReadContext.h"
#include "fuzz/LargeInputs.h"

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const int largest = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::printf("%-16s %9s %10s %12s\n", "input", "items", "seconds", "us per item");
  for (const TLargeRtfKind& k : kLargeRtfKinds) {
    for (int count = 100; count <= largest; count *= 10) {
      const std::string rtf = LargeRtf(k.Kind, count);
      std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
      TDocOpeningOptions options;
      InitMemorySource(options, rtf.data(), static_cast<int32_t>(rtf.size()));
      const Clock::time_point start = Clock::now();
      const bool loaded = doc->Load(options);
      const double s = std::chrono::duration<double>(Clock::now() - start).count();
      std::printf("%-16s %9d %10.3f %12.2f%s\n", k.Name, count, s, s * 1e6 / count, loaded ? "" : "  (not loaded)");
      std::fflush(stdout);
    }
  }
  // Empty paragraphs: the heap the loaded document holds, per paragraph.
  for (int count = 10000; count <= 1000000; count *= 10) {
    std::string rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < count; ++i) rtf += "\\par ";
    rtf += "}";
    const size_t before = mallinfo2().uordblks;
    std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
    TDocOpeningOptions options;
    InitMemorySource(options, rtf.data(), static_cast<int32_t>(rtf.size()));
    const bool loaded = doc->Load(options);
    const size_t after = mallinfo2().uordblks;
    std::printf("%-16s %9d %10.1f bytes per paragraph%s\n", "empty paragraphs", count,
                static_cast<double>(after - before) / count, loaded ? "" : "  (not loaded)");
    std::fflush(stdout);
  }
  return 0;
}
