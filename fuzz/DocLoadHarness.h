// The entry of format detection and the plain-text reader, shared by the fuzz target and the
// smoke test: the bytes are loaded as a file (every format test runs, the compound-file and ZIP
// tests included, then the reader of the format found) and as a memory block of plain text (no
// zero word follows the block, so nothing may read past it). A document that loads has its
// paragraphs and an encoding and line end from the known codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/Document.h"
#include "document/ParList.h"
#include "files/DocLoad.h"
#include "files/PlainText.h"
#include "files/ReadContext.h"
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"

inline void CheckLoadedText(TDoc& doc) {
  FuzzCheck(doc.Paragraphs->Count >= 1, "a loaded document has a paragraph");
  FuzzCheck(doc.TextEncoding >= teUtf8 && doc.TextEncoding <= teCp1257, "a text document has a known encoding");
  FuzzCheck(doc.LineBreaks >= leCrLf && doc.LineBreaks <= leLfCr, "a text document has a known line end");
}

inline void FuzzTextLoad(const uint8_t* data, size_t size) {
  FuzzScratch();
  TFuzzFile& file = TFuzzFile::Get();
  file.Put(data, size);
  if (std::unique_ptr<TDoc> doc = LoadDocumentWithoutWindow(Utf8ToWide(file.Path()))) {
    if (doc->Format == dfTxt) CheckLoadedText(*doc);
  }

  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  TDocOpeningOptions options;
  options.Kind = 1;
  options.Format = dfTxt;
  options.Address = data;
  options.Length = static_cast<int32_t>(size);
  try {
    if (doc->Load(options)) CheckLoadedText(*doc);
  } catch (const EAbort&) {
  }
}
