// The "read then lay out" fuzz target's entry over its seeds (damaged files that once crashed or
// never finished the layout, and small documents of several formats) and mutations of them: each
// input that loads has a body paragraph and a layout that ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/DocHarness.h"
#include "fuzz/LayoutHarness.h"
#include "fuzz/Smoke.h"

TEST(ReadThenLayOutFuzzSmoke, SeedsAndMutations) {
  std::vector<std::vector<uint8_t>> seeds = FuzzSeedFiles(ZEX_TEST_DATA "/formats/seeds/layout");
  ASSERT_GE(seeds.size(), 3u);
  // The damaged inputs alone, as found.
  for (const auto& s : seeds) FuzzReadThenLayOut(s.data(), s.size());
  for (const auto& s : FuzzSeedFiles(ZEX_TEST_DATA "/files/seeds/doc")) seeds.push_back(s);
  for (const std::string& s : Word6Seeds()) seeds.emplace_back(s.begin(), s.end());
  FuzzSmokePass(seeds, FuzzReadThenLayOut, 12);
}
