// A short pass of the hot-key override fuzz entry over its seeds and mutations of them.
#include <gtest/gtest.h>

#include "commands/Command.h"
#include "fuzz/HotKeyHarness.h"
#include "fuzz/Smoke.h"

TEST(HotKeyFuzzSmoke, SeedsAndMutations) {
  InstallCommandLayer();
  std::vector<std::vector<uint8_t>> seeds;
  for (const std::string& s : HotKeySeeds()) seeds.emplace_back(s.begin(), s.end());
  // A record claiming more keys than remain, and one beyond the key limit.
  seeds.push_back({0xB4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 0, 0, 0, 0});
  seeds.push_back({0xB4, 0, 0, 0, 65, 0, 0, 0, 0, 0, 0, 0});
  FuzzSmokePass(seeds, FuzzHotKeys, 300);
  ConfigLinks().HotKeyOverrides.clear();
  ConfigLinks().HotKeyOverridesPresent = false;
}
