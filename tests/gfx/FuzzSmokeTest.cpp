// A short pass of every picture decoder over its seed corpus and mutations of it: damaged data
// must end in the program's exceptions, never in a crash or a read out of bounds (the sanitizers
// watch). The fuzz targets under fuzz/ run the same entries for as long as one likes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "fuzz/Harness.h"
#include "tests/gfx/GfxTestSupport.h"

namespace {

void Smoke(const char* kind, void (*decode)(const uint8_t*, size_t), int mutations) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZEX_TEST_DATA "/gfx/seeds/") + kind))
    seeds.push_back(ReadBytes(entry.path().string()));
  ASSERT_FALSE(seeds.empty());
  std::mt19937 random(1234);
  for (const auto& seed : seeds) {
    decode(seed.data(), seed.size());
    for (int i = 0; i < mutations; ++i) {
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
      decode(m.data(), m.size());
    }
  }
}

}  // namespace

TEST(FuzzSmoke, Png) { Smoke("png", FuzzPng, 300); }
TEST(FuzzSmoke, Gif) { Smoke("gif", FuzzGif, 300); }
TEST(FuzzSmoke, Jpeg) { Smoke("jpeg", FuzzJpeg, 200); }
TEST(FuzzSmoke, Bmp) { Smoke("bmp", FuzzBmp, 300); }
TEST(FuzzSmoke, Svg) { Smoke("svg", FuzzSvg, 60); }
