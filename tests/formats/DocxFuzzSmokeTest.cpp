// A short pass of the .docx fuzz entry over its seeds (packages and parts), mutations of them, and
// large generated packages: long based-on chains, many styles, lists and paragraphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/DocxHarness.h"
#include "fuzz/Smoke.h"

TEST(DocxFuzzSmoke, SeedsMutationsAndLargeInputs) {
  const std::vector<std::vector<uint8_t>> seeds = FuzzSeedFiles(ZEX_TEST_DATA "/formats/seeds/docx");
  ASSERT_GE(seeds.size(), 6u);
  FuzzSmokePass(seeds, FuzzDocxLoad, 40);
  for (const TLargeDocxKindName& k : kLargeDocxKinds) {
    const std::string large = LargeDocxParts(k.Kind, 3000);
    FuzzDocxLoad(reinterpret_cast<const uint8_t*>(large.data()), large.size());
  }
}
