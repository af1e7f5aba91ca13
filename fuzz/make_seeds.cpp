// Writes the seeds of the readers' fuzz targets, one folder per target under the folder given:
//   fuzz_seeds <folder>   ->   <folder>/zip/seed-1, <folder>/settings/seed-1, ...
#include <cstdio>
#include <fstream>

#include "fuzz/Seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  for (const char* kind : kFuzzSeedKinds) {
    std::filesystem::path folder = std::filesystem::path(argv[1]) / kind;
    std::filesystem::create_directories(folder);
    int n = 0;
    for (const std::string& seed : FuzzSeeds(kind)) {
      std::ofstream out(folder / ("seed-" + std::to_string(++n)), std::ios::binary);
      out << seed;
      if (!out) {
        fprintf(stderr, "cannot write %s\n", folder.c_str());
        return 1;
      }
    }
  }
  return 0;
}
