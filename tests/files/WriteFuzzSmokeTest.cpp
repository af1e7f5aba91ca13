// A short pass of the Write fuzz entry over its seeds and mutations of them.
#include <gtest/gtest.h>

#include <vector>

#include "fuzz/DocLoadHarness.h"
#include "fuzz/Smoke.h"

TEST(WriteFuzzSmoke, SeedsAndMutations) {
  const std::vector<std::vector<uint8_t>> seeds = FuzzSeedFiles(ZEX_TEST_DATA "/files/seeds/write");
  ASSERT_GE(seeds.size(), 10u);
  FuzzSmokePass(seeds, FuzzWriteLoad, 60);
}
