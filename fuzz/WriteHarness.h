// The entry of the Windows Write reader, shared by the fuzz target and the smoke test: the bytes
// are loaded as a file (format detection decides whether they are Write) and as a memory block
// read as Write without detection. Every offset in such a file is the file's own, so the reader
// may only read inside the block and must end; a load that succeeds has a paragraph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/Document.h"
#include "document/ParList.h"
#include "files/DocLoad.h"
#include "files/ReadContext.h"
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"

inline void FuzzWriteLoad(const uint8_t* data, size_t size) {
  FuzzScratch();
  TFuzzFile& file = TFuzzFile::Get();
  file.Put(data, size);
  if (std::unique_ptr<TDoc> doc = LoadDocumentWithoutWindow(Utf8ToWide(file.Path())))
    FuzzCheck(doc->Paragraphs->Count >= 1, "a loaded document has a paragraph");

  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  TDocOpeningOptions options;
  options.Kind = 1;
  options.Format = dfWri;
  options.Address = data;
  options.Length = static_cast<int32_t>(size);
  try {
    if (doc->Load(options)) FuzzCheck(doc->Paragraphs->Count >= 1, "a loaded document has a paragraph");
  } catch (const EAbort&) {
  }
}
