// The Word binary reader under fuzzing: the input loaded as a file (format detection opens the
// compound file) and as a memory block read as a Word binary document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/DocFormat.h"
#include "fuzz/DocLoadHarness.h"
#include "tests/support/Word6FileWriter.h"

inline void FuzzDocLoad(const uint8_t* data, size_t size) {
  FuzzLoadFileAndBlock(data, size, dfDoc, CheckLoadedParagraph, CheckLoadedParagraph);
}

// Word 6 files of the generator: plain and complex text, fonts with alternate names, a bin table
// shorter than its pages.
inline std::vector<std::string> Word6Seeds() {
  TWord6Spec spec;
  spec.Fonts = {{"Times New Roman", 0, ""}, {"No Such Face", 238, "Arial"}, {"Symbol", 2, ""}};
  TWord6Par p1;
  p1.Runs = {{"Plain ", false, 0, -1}, {"bold", true, 24, 0}, {" \xE8\x9A text", false, 0, 1}};
  TWord6Par p2;
  p2.Alignment = 1;
  p2.LeftIndent = 720;
  p2.Runs = {{"Second\tparagraph\x0B with a break", false, 0, -1}};
  spec.Pars = {p1, p2};
  spec.Title = "Seed";
  std::vector<std::string> seeds;
  seeds.push_back(MakeWord6File(spec));
  spec.Complex = true;
  seeds.push_back(MakeWord6File(spec));
  spec.Complex = false;
  spec.ShortBinTable = true;
  seeds.push_back(MakeWord6File(spec));
  return seeds;
}
