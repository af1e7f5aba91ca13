// A short pass of the detection and plain-text fuzz entry over its seeds and mutations of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/Smoke.h"
#include "fuzz/TextLoadHarness.h"

TEST(TextLoadFuzzSmoke, SeedsAndMutations) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(ZEX_TEST_DATA "/files/seeds/textload")) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GE(seeds.size(), 10u);
  FuzzSmokePass(seeds, FuzzTextLoad, 40);
}
