// The RTF entry shared by the fuzz target and the smoke test: the bytes are loaded as an RTF
// memory block through TDoc.Load, and a document that loads is dumped (which walks every
// paragraph, code, style and section the reader made). Damaged input may only fail the load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/DocDump.h"
#include "document/Document.h"
#include "files/ReadContext.h"

inline bool FuzzRtf(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return true;
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  TDocOpeningOptions options;
  InitMemorySource(options, data, static_cast<int32_t>(size));
  if (doc->Load(options)) {
    DumpDocument(*doc);
    DumpDocSettings(*doc);
  }
  return true;
}
