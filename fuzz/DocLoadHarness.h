// The entries of the document readers that take a file or a memory block, shared by the fuzz
// targets and the smoke tests. The bytes are loaded as a file (every format test runs, the
// compound-file and ZIP tests included, then the reader of the format found) and as a memory block
// read in one format without detection (no zero word follows the block, so nothing may read past
// it); a document that loads is checked.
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

// Loads the bytes as a file, then as a memory block in the format; each document that loads goes
// to its check.
template <class FileCheck, class BlockCheck>
void FuzzLoadFileAndBlock(const uint8_t* data, size_t size, int32_t format, FileCheck fileCheck,
                          BlockCheck blockCheck) {
  FuzzScratch();
  TFuzzFile& file = TFuzzFile::Get();
  file.Put(data, size);
  if (std::unique_ptr<TDoc> doc = LoadDocumentWithoutWindow(Utf8ToWide(file.Path()))) fileCheck(*doc);

  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  TDocOpeningOptions options;
  options.Kind = 1;
  options.Format = format;
  options.Address = data;
  options.Length = static_cast<int32_t>(size);
  try {
    if (doc->Load(options)) blockCheck(*doc);
  } catch (const EAbort&) {
  }
}

inline void CheckLoadedParagraph(TDoc& doc) {
  FuzzCheck(doc.Paragraphs->Count >= 1, "a loaded document has a paragraph");
}

// A loaded plain-text document has its paragraphs and an encoding and line end from the known codes.
inline void CheckLoadedText(TDoc& doc) {
  CheckLoadedParagraph(doc);
  FuzzCheck(doc.TextEncoding >= teUtf8 && doc.TextEncoding <= teCp1257, "a text document has a known encoding");
  FuzzCheck(doc.LineBreaks >= leCrLf && doc.LineBreaks <= leLfCr, "a text document has a known line end");
}

// Format detection and the plain-text reader.
inline void FuzzTextLoad(const uint8_t* data, size_t size) {
  FuzzLoadFileAndBlock(
      data, size, dfTxt,
      [](TDoc& doc) {
        if (doc.Format == dfTxt) CheckLoadedText(doc);
      },
      CheckLoadedText);
}

// The reader of the old Write format: every offset in such a file is the file's own, so the reader
// may only read inside the block and must end.
inline void FuzzWriteLoad(const uint8_t* data, size_t size) {
  FuzzLoadFileAndBlock(data, size, dfWri, CheckLoadedParagraph, CheckLoadedParagraph);
}
