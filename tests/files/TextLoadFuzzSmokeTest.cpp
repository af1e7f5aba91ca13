// A short pass of the detection and plain-text fuzz entry over its seeds and mutations of them.
#include <gtest/gtest.h>

#include <vector>

#include "fuzz/DocLoadHarness.h"
#include "fuzz/Smoke.h"

TEST(TextLoadFuzzSmoke, SeedsAndMutations) {
  const std::vector<std::vector<uint8_t>> seeds = FuzzSeedFiles(ZEX_TEST_DATA "/files/seeds/textload");
  ASSERT_GE(seeds.size(), 10u);
  FuzzSmokePass(seeds, FuzzTextLoad, 40);
}
