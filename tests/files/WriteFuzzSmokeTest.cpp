// A short pass of the Write fuzz entry over its seeds and mutations of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/Smoke.h"
#include "fuzz/WriteHarness.h"

TEST(WriteFuzzSmoke, SeedsAndMutations) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(ZEX_TEST_DATA "/files/seeds/write")) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GE(seeds.size(), 10u);
  FuzzSmokePass(seeds, FuzzWriteLoad, 60);
}
