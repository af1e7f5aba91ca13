// The .odt reader under fuzzing: the package form of the input (fuzz/DocLoadHarness.h) loaded as
// a file (format detection first) and as a memory block read as .odt; and large packages whose
// size the file controls, for the smoke pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/DocFormat.h"
#include "fuzz/DocLoadHarness.h"

inline void FuzzOdtLoad(const uint8_t* data, size_t size) {
  FuzzLoadPackage(data, size, dfOdt, CheckLoadedParagraph, CheckLoadedParagraph);
}

enum TLargeOdtKind { loChainedStyles, loDeepLists, loParagraphs, loSpaces };
inline constexpr TLargeOdtKind kLargeOdtKinds[] = {loChainedStyles, loDeepLists, loParagraphs, loSpaces};

// A package in parts form with count items of a kind: paragraph styles each based on the next,
// lists nested inside each other, paragraphs of two spans, or text:s elements that each ask for
// the most spaces one may give.
inline std::string LargeOdtParts(TLargeOdtKind kind, int count) {
  std::string styles = "=== styles.xml\n<office:document-styles><office:styles>",
              body = "=== content.xml\n<office:document-content><office:automatic-styles><style:style style:name=\"T1\" "
                     "style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
                     "</office:automatic-styles><office:body><office:text>";
  std::string tail;
  for (int i = 0; i < count; i++) {
    const std::string id = std::to_string(i);
    switch (kind) {
      case loChainedStyles:
        styles += "<style:style style:name=\"S" + id + "\" style:family=\"paragraph\" style:parent-style-name=\"S" +
                  std::to_string(i + 1) + "\"><style:text-properties fo:font-size=\"" + std::to_string(90 + i % 20) +
                  "%\"/><style:paragraph-properties><style:tab-stops><style:tab-stop style:position=\"" +
                  std::to_string(1 + i % 50) + "pt\"/></style:tab-stops></style:paragraph-properties></style:style>";
        body += "<text:p text:style-name=\"S" + id + "\">p" + id + "</text:p>";
        break;
      case loDeepLists:
        body += "<text:list><text:list-item><text:p>l" + id + "</text:p>";
        tail = "</text:list-item></text:list>" + tail;
        break;
      case loParagraphs:
        body += "<text:p>Paragraph " + id + " <text:span text:style-name=\"T1\">bold</text:span></text:p>";
        break;
      case loSpaces:
        body += "<text:p><text:s text:c=\"65535\"/></text:p>";
        break;
    }
  }
  return styles + "</office:styles></office:document-styles>\n" + body + tail + "</office:text></office:body></office:document-content>";
}
