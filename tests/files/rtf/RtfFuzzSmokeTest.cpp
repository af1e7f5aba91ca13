// A short pass of the RTF fuzz entry over its seeds and mutations of them: damaged RTF may only
// fail the load, never crash (the sanitizers watch).
#include <gtest/gtest.h>

#include <vector>

#include "fuzz/LargeInputs.h"
#include "fuzz/RtfHarness.h"
#include "fuzz/Smoke.h"

namespace {

void FuzzRtfEntry(const uint8_t* data, size_t size) { EXPECT_TRUE(FuzzRtf(data, size)); }

TEST(RtfFuzzSmoke, SeedsAndMutationsLoadOrFailCleanly) {
  const std::vector<std::vector<uint8_t>> seeds = FuzzSeedFiles(std::string(ZEX_TEST_DATA) + "/rtf/seeds");
  ASSERT_GE(seeds.size(), 4u);
  FuzzSmokePass(seeds, FuzzRtfEntry, 150);
}

// The generated shapes whose size the file controls (many SHAPE fields, styles, a based-on chain,
// notes, fonts, lists), fewer items than the fuzz seeds have, and fewer mutations: they are larger.
TEST(RtfFuzzSmoke, LargeShapesLoadOrFailCleanly) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const std::string& s : LargeRtfSeeds(120)) seeds.emplace_back(s.begin(), s.end());
  FuzzSmokePass(seeds, FuzzRtfEntry, 12);
}

}  // namespace
