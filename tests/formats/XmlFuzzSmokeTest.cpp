// A short pass of the XML fuzz entry over its seeds, large generated inputs and mutations of them:
// every tree written reads back the same and holds no character XML cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/Smoke.h"
#include "fuzz/XmlHarness.h"

TEST(XmlFuzzSmoke, SeedsLargeInputsAndMutations) {
  std::vector<std::vector<uint8_t>> seeds = FuzzSeedFiles(ZEX_TEST_DATA "/formats/seeds/xml");
  ASSERT_GE(seeds.size(), 10u);
  auto add = [&](uint8_t switches, const std::string& text) {
    std::vector<uint8_t> s{switches};
    s.insert(s.end(), text.begin(), text.end());
    seeds.push_back(std::move(s));
  };
  std::string deep, wide = "<a", long_text = "<a>";
  for (int i = 0; i < 1000; i++) deep += "<e k=\"" + std::to_string(i) + "\">&#x1F600;";
  for (int i = 0; i < 2000; i++) wide += " n" + std::to_string(i) + "=\"&#10;\x01\"";
  for (int i = 0; i < 5000; i++) long_text += "t&amp;\xC3\xA9 ";
  add(0, deep);
  add(3, wide + ">x</a>");
  add(9, long_text + "</a>");
  // Each seed must itself give a tree: a seed the parser refuses leaves the fuzzer nothing.
  for (const auto& s : seeds) {
    TXMLWork work;
    const std::string text(s.begin() + 1, s.end());
    TXML* root = ParseXML(text.c_str());
    EXPECT_NE(root, nullptr) << text.substr(0, 60);
    ReleaseXMLTree(root);
  }
  FuzzSmokePass(seeds, FuzzXml, 150);
}
