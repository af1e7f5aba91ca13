// The .docx reader under fuzzing: the package form of the input (fuzz/DocLoadHarness.h) loaded as
// a file (format detection first) and as a memory block read as .docx; and large packages whose
// size the file controls, for the smoke pass and the benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "files/DocFormat.h"
#include "fuzz/DocLoadHarness.h"

// A memory load of package bytes as .docx into a new document; nil when the reader refused them.
inline std::unique_ptr<TDoc> LoadDocxBlock(const std::string& bytes) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  TDocOpeningOptions options;
  options.Kind = 1;
  options.Format = dfDocx;
  options.Address = reinterpret_cast<const uint8_t*>(bytes.data());
  options.Length = static_cast<int32_t>(bytes.size());
  if (!doc->Load(options)) return nullptr;
  return doc;
}

inline void FuzzDocxLoad(const uint8_t* data, size_t size) {
  FuzzLoadPackage(data, size, dfDocx, CheckLoadedParagraph, CheckLoadedParagraph);
}

enum TLargeDocxKind { ldChainedStyles, ldLists, ldParagraphs, ldFonts };
struct TLargeDocxKindName {
  TLargeDocxKind Kind;
  const char* Name;
};
inline constexpr TLargeDocxKindName kLargeDocxKinds[] = {
    {ldChainedStyles, "chained styles"}, {ldLists, "lists"}, {ldParagraphs, "paragraphs"}, {ldFonts, "fonts"}};

// A package in parts form with count items of a kind: styles each based on the next (one
// paragraph each), list definitions with their instances (one paragraph each), paragraphs of two
// runs, or runs each naming another font.
inline std::string LargeDocxParts(TLargeDocxKind kind, int count) {
  std::string styles = "=== word/styles.xml\n<w:styles>", numbering = "=== word/numbering.xml\n<w:numbering>",
              body = "=== word/document.xml\n<w:document><w:body>";
  for (int i = 0; i < count; i++) {
    const std::string id = std::to_string(i);
    switch (kind) {
      case ldChainedStyles:
        styles += "<w:style w:styleId=\"S" + id + "\"><w:name w:val=\"s" + id + "\"/><w:basedOn w:val=\"S" +
                  std::to_string(i + 1) + "\"/><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"" + std::to_string(100 + i % 50) +
                  "\"/></w:tabs></w:pPr><w:rPr><w:sz w:val=\"" + std::to_string(10 + i % 20) + "\"/></w:rPr></w:style>";
        body += "<w:p><w:pPr><w:pStyle w:val=\"S" + id + "\"/></w:pPr><w:r><w:t>p" + id + "</w:t></w:r></w:p>";
        break;
      case ldLists:
        numbering += "<w:abstractNum w:abstractNumId=\"" + id + "\"><w:lvl w:ilvl=\"0\"><w:lvlText w:val=\"%1.\"/></w:lvl>"
                     "</w:abstractNum><w:num w:numId=\"" + id + "\"><w:abstractNumId w:val=\"" + id + "\"/></w:num>";
        body += "<w:p><w:pPr><w:numPr><w:numId w:val=\"" + id + "\"/></w:numPr></w:pPr><w:r><w:t>p" + id + "</w:t></w:r></w:p>";
        break;
      case ldParagraphs:
        body += "<w:p><w:r><w:t xml:space=\"preserve\">Paragraph " + id + " </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t>"
                "</w:r></w:p>";
        break;
      case ldFonts:
        body += "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Face " + id + "\"/></w:rPr><w:t>f</w:t></w:r></w:p>";
        break;
    }
  }
  return "=== [Content_Types].xml\n<Types><Override PartName=\"/word/document.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/><Override PartName=\"/word/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/><Override "
         "PartName=\"/word/numbering.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml."
         "numbering+xml\"/></Types>\n" +
         styles + "</w:styles>\n" + numbering + "</w:numbering>\n" + body + "</w:body></w:document>";
}
