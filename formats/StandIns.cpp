// Stand-ins of the interchange formats: the parts of readers not built yet. Each does the least
// its callers need and is deleted by the work that builds the real thing.

#include "formats/EpubInternal.h"

// EPUB export: tables, pictures, rules and symbol images get their own writers with the next
// EPUB issue. Until then a table is written as its cells' paragraphs, a picture as nothing, a
// rule as a plain rule and a symbol character as its private-use text.
void WriteEpubTable(int32_t firstSeg, int32_t endSeg, const std::function<void(int32_t, int32_t)>& writeParagraphs) {
  writeParagraphs(firstSeg, endSeg);
}

std::string WriteEpubPicture() { return std::string(); }

std::string WriteEpubRule() { return "<hr/>"; }

WideString SymbolGlyphImage(char16_t c) { return WideString(1, c < 256 ? static_cast<char16_t>(0xF000 + c) : c); }
