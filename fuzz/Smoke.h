// The short pass the test suite makes with a fuzz entry: every seed as it is, then mutations of
// it (bytes flipped, the end cut off, runs of extreme values, bytes inserted), drawn from a fixed
// seed so that a failing pass repeats.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The seeds kept as files in a folder: each file's bytes.
inline std::vector<std::vector<uint8_t>> FuzzSeedFiles(const std::string& folder) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

inline void FuzzSmokePass(const std::vector<std::vector<uint8_t>>& seeds, void (*entry)(const uint8_t*, size_t),
                          int mutations) {
  std::mt19937 random(1234);
  for (const auto& seed : seeds) {
    entry(seed.data(), seed.size());
    for (int i = 0; seed.size() > 0 && i < mutations; ++i) {
      std::vector<uint8_t> m = seed;
      switch (random() % 4) {
        case 0:  // flip a few bytes
          for (int k = 0, n = 1 + int(random() % 8); k < n; ++k) m[random() % m.size()] = uint8_t(random());
          break;
        case 1:  // cut the end off
          m.resize(random() % m.size());
          break;
        case 2: {  // overwrite a run with extreme values (sizes, lengths)
          size_t at = random() % m.size();
          for (size_t k = at; k < std::min(m.size(), at + 4); ++k) m[k] = random() % 2 ? 0xFF : 0x00;
          break;
        }
        default: {  // insert random bytes
          size_t at = random() % m.size();
          std::vector<uint8_t> extra(1 + random() % 16);
          for (auto& b : extra) b = uint8_t(random());
          m.insert(m.begin() + long(at), extra.begin(), extra.end());
          break;
        }
      }
      entry(m.data(), m.size());
    }
  }
}
