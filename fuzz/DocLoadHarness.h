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
#include "foundation/Zip.h"
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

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

// The package form of an input, for the readers of ZIP packages: byte mutations of a real package
// break its deflate streams and checksums and never reach the XML inside. Input that does not
// begin with "PK" is read as parts, each begun by a line "=== name" (bytes before the first such
// line are dropped), and the parts are zipped, stored, in their order; other input is taken as it
// is.
inline std::string FuzzPackageBytes(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  if (in.compare(0, 2, "PK") == 0) return in;
  const std::string path = FuzzScratch() + "package.zip";
  TZipFile zip;
  FuzzCheck(zip.Open(Utf8ToWide(path)), "a package can be made");
  zip.Store = true;
  size_t at = in.compare(0, 4, "=== ") == 0 ? 0 : in.find("\n=== ");
  while (at != std::string::npos) {
    if (in[at] == '\n') at++;
    const size_t nameEnd = std::min(in.find('\n', at), in.size());
    const std::string name = in.substr(at + 4, std::min<size_t>(nameEnd - at - 4, 200));
    const size_t next = nameEnd < in.size() ? in.find("\n=== ", nameEnd) : std::string::npos;
    const size_t dataStart = std::min(nameEnd + 1, in.size());
    // A header line right after another one gives an empty part.
    const size_t dataEnd = std::max(dataStart, next == std::string::npos ? in.size() : next);
    if (!name.empty()) zip.AddData(in.data() + dataStart, dataEnd - dataStart, Utf8ToWide(name));
    at = next;
  }
  if (!zip.Close()) return std::string();
  return ReadFileToString(path);
}

// Loads the package form of the bytes (FuzzPackageBytes) as a file and as a memory block.
template <class FileCheck, class BlockCheck>
void FuzzLoadPackage(const uint8_t* data, size_t size, int32_t format, FileCheck fileCheck, BlockCheck blockCheck) {
  const std::string package = FuzzPackageBytes(data, size);
  FuzzLoadFileAndBlock(reinterpret_cast<const uint8_t*>(package.data()), package.size(), format, fileCheck, blockCheck);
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
