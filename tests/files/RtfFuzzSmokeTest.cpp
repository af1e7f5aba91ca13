// A short pass of the RTF fuzz entry over its seeds and mutations of them: damaged RTF may only
// fail the load, never crash (the sanitizers watch).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/RtfHarness.h"
#include "fuzz/Smoke.h"

namespace {

void FuzzRtfEntry(const uint8_t* data, size_t size) { EXPECT_TRUE(FuzzRtf(data, size)); }

TEST(RtfFuzzSmoke, SeedsAndMutationsLoadOrFailCleanly) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZEX_TEST_DATA) + "/rtf/seeds")) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GE(seeds.size(), 4u);
  FuzzSmokePass(seeds, FuzzRtfEntry, 150);
}

}  // namespace
