// Loads RTF whose size the file controls (SHAPE fields, styles, a based-on chain, footnotes, fonts,
// lists) at 10 times more items each step, through TDoc.Load of a memory block, and prints the
// seconds and the microseconds per item: a figure that stays flat shows linear work. Then the same
// for writing the based-on chain as RTF and for the text dump of the footnotes, and the heap
// bytes an empty paragraph costs once loaded (a file of line ends). Never fails.
//   bench_rtf_scaling [largest count, default 100000]
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "foundation/Containers.h"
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
  // The based-on chain written as RTF (every style described through its chain), and the dump of
  // the footnotes (every note numbered).
  for (const TLargeRtf kind : {TLargeRtf::BasedOnChain, TLargeRtf::Footnotes}) {
    const char* name = kind == TLargeRtf::BasedOnChain ? "chain written" : "notes dumped";
    for (int count = 100; count <= largest; count *= 10) {
      const std::string rtf = LargeRtf(kind, count);
      std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
      TDocOpeningOptions options;
      InitMemorySource(options, rtf.data(), static_cast<int32_t>(rtf.size()));
      if (!doc->Load(options)) {
        std::printf("%-16s %9d  (not loaded)\n", name, count);
        continue;
      }
      const Clock::time_point start = Clock::now();
      size_t bytes = 0;
      if (kind == TLargeRtf::BasedOnChain) {
        TMemory out;
        TDocSavingOptions o;
        o.ToMemory = 1;
        o.Target = &out;
        o.Format = dfRtf;
        doc->SetRangeToMainPart(o.Range);
        if (!doc->WriteFile(o)) bytes = static_cast<size_t>(out.Size);
      } else {
        bytes = DumpDocument(*doc).size();
      }
      const double s = std::chrono::duration<double>(Clock::now() - start).count();
      std::printf("%-16s %9d %10.3f %12.2f%s\n", name, count, s, s * 1e6 / count, bytes ? "" : "  (nothing written)");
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
