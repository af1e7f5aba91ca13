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
// shorter than its pages; numbered paragraphs, a header, a bookmark, fields and a picture.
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

  // Paragraph numbering (ANLD), a first-page header, a bookmark, a SYMBOL field, nested fields
  // and an inline metafile picture.
  TWord6Spec more;
  std::string anld(52, '\0');
  anld[1] = 1, anld[2] = 1, anld[20] = '(', anld[21] = ')';
  TWord6Par numbered;
  numbered.Runs = {{"Numbered", false, 0, -1}};
  numbered.Sprms = std::string("\x0D\x01\x0C", 3) + std::string(1, char(anld.size())) + anld;
  std::string picf(68, '\0');
  picf += "metafile";
  picf[0] = char(picf.size()), picf[4] = 68, picf[6] = 8, picf[28] = char(0xA0), picf[29] = 5, picf[32] = char(0xE8), picf[33] = 3;
  TWord6Par fields;
  fields.Runs = {{"\x13\x13", false, 0, -1, true}, {"SYMBOL 65", false, 0, -1}, {"\x15\x14", false, 0, -1, true},
                 {"shown", false, 0, -1}, {"\x15", false, 0, -1, true}, {"\x01", false, 0, -1, false, picf}};
  more.Pars = {numbered, fields};
  TWord6Par head, tail;
  head.Runs = {{"Head", false, 0, -1}};
  more.HeaderPars = {head, tail};
  more.HeaderCps = {0, 5, 6};
  more.HeaderFlags = 0x12;
  more.Bookmarks = {{"Mark", 0, 4}};
  more.FieldBegins = {{9, 88}, {10, 57}};
  seeds.push_back(MakeWord6File(more));
  return seeds;
}
