// Loads .docx packages whose size the file controls (a based-on chain of styles, lists, paragraphs,
// fonts) at 10 times more items each step, through TDoc.Load of a memory block, and prints the
// seconds and the microseconds per item: a figure that stays flat shows linear work. Never fails.
//   bench_docx_scaling [largest count, default 100000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/DocxHarness.h"

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const int largest = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::printf("%-16s %9s %10s %12s\n", "input", "items", "seconds", "us per item");
  for (const TLargeDocxKindName& k : kLargeDocxKinds) {
    for (int count = 100; count <= largest; count *= 10) {
      const std::string parts = LargeDocxParts(k.Kind, count);
      const std::string package = FuzzPackageBytes(reinterpret_cast<const uint8_t*>(parts.data()), parts.size());
      const Clock::time_point start = Clock::now();
      const std::unique_ptr<TDoc> doc = LoadDocxBlock(package);
      const bool loaded = doc != nullptr;
      const double s = std::chrono::duration<double>(Clock::now() - start).count();
      std::printf("%-16s %9d %10.3f %12.2f%s\n", k.Name, count, s, s * 1e6 / count, loaded ? "" : "  (not loaded)");
      std::fflush(stdout);
    }
  }
  return 0;
}
