// Packs a folder of text-like and random files with ZipFolder, then lists and extracts the
// archive with TUnpackedZip, and prints the throughput. Prints figures; never fails.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Zip.h"
#include "platform/rtl/Strings.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }
}  // namespace

int main() {
  char tmpl[] = "/tmp/zex-zip-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 0;
  std::string dir = tmpl;
  constexpr int kFiles = 200;
  size_t total = 0;
  uint32_t seed = 1;
  for (int i = 0; i < kFiles; i++) {
    std::string data;
    for (int k = 0; k < 2000; k++) data += "<w:p><w:r><w:t>paragraph " + std::to_string(i * k) + "</w:t></w:r></w:p>\n";
    // One file in ten also gets 100,000 generated bytes that hardly compress. The seed starts at
    // 1, so each run packs the same contents.
    if (i % 10 == 0)
      for (int k = 0; k < 100000; k++) data += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    std::filesystem::create_directories(dir + "/src/d" + std::to_string(i % 7));
    // The temporary stream closes at the end of this statement, so the file is written out before
    // ZipFolder reads it.
    std::ofstream(dir + "/src/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".xml", std::ios::binary) << data;
    total += data.size();
  }
  auto t0 = Clock::now();
  bool ok = ZipFolder(Utf8ToWide(dir + "/src"), Utf8ToWide(dir + "/a.zip"));
  double tWrite = Seconds(t0);
  size_t zipSize = std::filesystem::file_size(dir + "/a.zip");

  t0 = Clock::now();
  int fd = ::open((dir + "/a.zip").c_str(), O_RDONLY);
  size_t entries = 0;
  {
    // The inner block destroys the archive object before its descriptor is closed, and its cleanup
    // counts towards the read time.
    TUnpackedZip zip(fd, Utf8ToWide(dir + "/out/"));
    entries = static_cast<size_t>(zip.Count());
    std::vector<WideString> keys;
    for (int i = 0; i < zip.Count(); i++) keys.push_back(zip[i]);
    // ExtractFiles stands left of && so that extraction runs and is timed even when packing
    // reported a failure.
    ok = zip.ExtractFiles(keys) && ok;
  }
  ::close(fd);
  double tRead = Seconds(t0);
  printf("zip: %zu files, %.1f MB -> %.1f MB (%s)\n", entries, total / 1e6, zipSize / 1e6, ok ? "ok" : "failed");
  // Both rates divide the unpacked size by the time, in units of 1,000,000 bytes.
  printf("  ZipFolder   %.3f s  %.1f MB/s\n", tWrite, total / 1e6 / tWrite);
  printf("  extract all %.3f s  %.1f MB/s\n", tRead, total / 1e6 / tRead);
  std::error_code ec;
  // With the error code argument a failed cleanup does not throw.
  std::filesystem::remove_all(dir, ec);
  return 0;
}
