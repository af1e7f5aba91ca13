// Drawing metafiles: LibreOffice Draw's enhanced and Windows metafiles of a few drawings (made
// when the benchmark starts) drawn 100 times at their natural size and at twice that, on one
// metafile object (repeated paints) and each time on a newly loaded one (first paints).
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Bytes.h"
#include "tests/support/MetafileFixtures.h"

namespace {

// Sizes the buffer from the file system, then cuts it to what fread delivered, so a short read
// leaves no zero padding at the end. A file that cannot be opened gives an empty vector, but
// file_size throws first if the file does not exist.
std::vector<uint8_t> Read(const std::string& path) {
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return {};
  size_t got = fread(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  bytes.resize(got);
  return bytes;
}

double Millis(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  std::string folder = std::filesystem::temp_directory_path().string() + "/zex-bench-metafile";
  std::vector<TMetafileFixture> fixtures = MakeMetafileFixtures(folder);
  if (fixtures.empty()) {
    printf("LibreOffice made no fixtures\n");
    return 0;
  }
  const int kRuns = 100;
  // Indexed by scale - 1, then 0 for repeated paints and 1 for first paints, summed over the
  // fixtures.
  double total[2][2] = {};
  printf("%-16s %6s %12s %12s\n", "fixture", "scale", "repeat ms", "first ms");
  for (const TMetafileFixture& f : fixtures) {
    std::vector<uint8_t> bytes = Read(f.Path);
    // This object serves both scales, so whatever it keeps from the paints at 100% is still there
    // when those at 200% start.
    auto mf = TMetafile::FromBytes(bytes.data(), bytes.size());
    for (int scale = 1; scale <= 2; ++scale) {
      int32_t w = mf->GetWidth() * scale, h = mf->GetHeight() * scale;
      TBitmap target(w, h, pf24bit);
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kRuns; ++i) {
        // Both loops clear the target inside the timed span, so the fill weighs equally on the two
        // figures, and no paint lands on top of the one before.
        target.Canvas().FillRectColor({0, 0, w, h}, clWhite);
        mf->Play(target.Canvas(), {0, 0, w, h});
      }
      double repeat = Millis(start);
      start = std::chrono::steady_clock::now();
      for (int i = 0; i < kRuns; ++i) {
        // Loading is part of the first-paint figure, but reading the disk is not: the bytes are
        // already in memory.
        auto fresh = TMetafile::FromBytes(bytes.data(), bytes.size());
        target.Canvas().FillRectColor({0, 0, w, h}, clWhite);
        fresh->Play(target.Canvas(), {0, 0, w, h});
      }
      double first = Millis(start);
      total[scale - 1][0] += repeat;
      total[scale - 1][1] += first;
      // The times are for all 100 runs together: 250.0 ms means 2.5 ms a paint.
      printf("%-16s %5d%% %12.1f %12.1f\n", f.Name.c_str(), scale * 100, repeat, first);
    }
  }
  for (int s = 0; s < 2; ++s)
    printf("%-16s %5d%% %12.1f %12.1f\n", "all", (s + 1) * 100, total[s][0], total[s][1]);
  return 0;
}
