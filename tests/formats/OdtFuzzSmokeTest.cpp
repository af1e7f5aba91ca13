// A short pass of the .odt fuzz entry over its seeds (LibreOffice-made packages and hand-cut parts),
// mutations of them, and large generated packages: long based-on chains, deep lists, many
// paragraphs and spaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/OdtHarness.h"
#include "fuzz/Smoke.h"

TEST(OdtFuzzSmoke, SeedsMutationsAndLargeInputs) {
  const std::vector<std::vector<uint8_t>> seeds = FuzzSeedFiles(ZEX_TEST_DATA "/formats/seeds/odt");
  ASSERT_GE(seeds.size(), 8u);
  FuzzSmokePass(seeds, FuzzOdtLoad, 40);
  for (TLargeOdtKind kind : kLargeOdtKinds) {
    const std::string large = LargeOdtParts(kind, 3000);
    FuzzOdtLoad(reinterpret_cast<const uint8_t*>(large.data()), large.size());
  }
}
