// A short pass of the .docx fuzz entry over its seeds (packages and parts), mutations of them, and
// large generated packages: long based-on chains, many styles, lists and paragraphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/DocxHarness.h"
#include "fuzz/Smoke.h"

namespace {

// A package in parts form with n chained styles, n lists and n paragraphs using them.
std::string LargePackage(int n) {
  std::string styles = "=== word/styles.xml\n<w:styles>", numbering = "=== word/numbering.xml\n<w:numbering>",
              body = "=== word/document.xml\n<w:document><w:body>";
  for (int i = 0; i < n; i++) {
    const std::string id = std::to_string(i);
    styles += "<w:style w:styleId=\"S" + id + "\"><w:name w:val=\"s" + id + "\"/><w:basedOn w:val=\"S" +
              std::to_string(i + 1) + "\"/><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"" + std::to_string(100 + i % 50) +
              "\"/></w:tabs></w:pPr><w:rPr><w:sz w:val=\"" + std::to_string(10 + i % 20) + "\"/></w:rPr></w:style>";
    numbering += "<w:abstractNum w:abstractNumId=\"" + id + "\"><w:lvl w:ilvl=\"0\"><w:lvlText w:val=\"%1.\"/></w:lvl>"
                 "</w:abstractNum><w:num w:numId=\"" + id + "\"><w:abstractNumId w:val=\"" + id + "\"/></w:num>";
    body += "<w:p><w:pPr><w:pStyle w:val=\"S" + id + "\"/><w:numPr><w:numId w:val=\"" + id +
            "\"/></w:numPr></w:pPr><w:r><w:t>p" + id + "</w:t></w:r></w:p>";
  }
  return "=== [Content_Types].xml\n<Types><Override PartName=\"/word/document.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/><Override PartName=\"/word/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/><Override "
         "PartName=\"/word/numbering.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml."
         "numbering+xml\"/></Types>\n" +
         styles + "</w:styles>\n" + numbering + "</w:numbering>\n" + body + "</w:body></w:document>";
}

}  // namespace

TEST(DocxFuzzSmoke, SeedsMutationsAndLargeInputs) {
  const std::vector<std::vector<uint8_t>> seeds = FuzzSeedFiles(ZEX_TEST_DATA "/formats/seeds/docx");
  ASSERT_GE(seeds.size(), 6u);
  FuzzSmokePass(seeds, FuzzDocxLoad, 40);
  const std::string large = LargePackage(3000);
  FuzzDocxLoad(reinterpret_cast<const uint8_t*>(large.data()), large.size());
}
