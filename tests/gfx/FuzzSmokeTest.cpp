// A short pass of every picture decoder over its seed corpus and mutations of it: damaged data
// must end in the program's exceptions, never in a crash or a read out of bounds (the sanitizers
// watch). The fuzz targets under fuzz/ run the same entries for as long as one likes.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/Harness.h"
#include "fuzz/Smoke.h"
#include "tests/gfx/GfxTestSupport.h"

namespace {

void Smoke(const char* kind, void (*decode)(const uint8_t*, size_t), int mutations) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZEX_TEST_DATA "/gfx/seeds/") + kind))
    seeds.push_back(ReadBytes(entry.path().string()));
  ASSERT_FALSE(seeds.empty());
  FuzzSmokePass(seeds, decode, mutations);
}

}  // namespace

TEST(FuzzSmoke, Png) { Smoke("png", FuzzPng, 300); }
TEST(FuzzSmoke, Gif) { Smoke("gif", FuzzGif, 300); }
TEST(FuzzSmoke, Jpeg) { Smoke("jpeg", FuzzJpeg, 200); }
TEST(FuzzSmoke, Bmp) { Smoke("bmp", FuzzBmp, 300); }
TEST(FuzzSmoke, Svg) { Smoke("svg", FuzzSvg, 60); }
