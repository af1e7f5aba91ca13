// What the RTF reader's tests share: RTF snippets read through TDoc.Load of a memory block, and
// the dump's lines of one kind.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "files/ReadContext.h"
#include "tests/files/FilesTestSupport.h"

inline std::unique_ptr<TDoc> LoadRtf(const std::string& rtf, uint8_t pasteTarget = 0) {
  return LoadRtfMemory(rtf, pasteTarget);
}

// The dump's lines that start with the prefix ("par", "section", "style"), joined by newlines.
inline std::string DumpLines(const TDoc& doc, const std::string& prefix) {
  std::istringstream in(DumpDocument(doc));
  std::string line, out;
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) out += line + "\n";
  return out;
}
