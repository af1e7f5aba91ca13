// Saving documents: TDoc::WriteFile (declared with the document) writes a document, or a range of
// it, in one of the document formats into a memory block or, safely, into the document's file.
// The writers run inside it, share one write context and write through its output primitives.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "document/TextPos.h"
#include "files/DocFormat.h"
#include "platform/rtl/Types.h"

class TAutoList;
class TDoc;
class TField;
class TList;
class TMemory;
class TAtomicFileStream;
struct TCodWriter;

// Flags of TDocSavingOptions.
enum : uint8_t {
  sfCopy = 1,          // a copy: the document's own state stays as it is
  sfHtml = 2,          // HTML output instead of the format's writer
  sfNoRowParEnd = 4,   // no paragraph end after a table row that closes the range
  sfOpenLastRow = 8,   // a range that ends at a cell end is written without closing its row
  sfNoFieldCodes = 16,  // RTF: fields are written without their field groups
  sfFragment = 32,     // fragment output
  sfNoDocumentSettings = 64,  // RTF: no information group, document properties, reference styles,
                              // section or note settings: the text with its formatting only
  sfEveryList = 128,   // RTF: every list of the document, used or not (the list gallery)
};

struct TDocSavingOptions {
  uint8_t ToMemory = 0;    // 1: append to Target; 0: the document's file
  uint8_t LineBreaks = 0;  // plain text: 0 CR LF, 1 CR, 2 LF, 3 LF CR
  uint8_t Flags = 0;
  TTextRange Range{};      // what to write
  int32_t Format = dfRtf;
  int32_t TextEncoding = 0;  // plain text: the encoding code
  TMemory* Target = nullptr;
  WideString PreviousName;  // the document's name before a save under another name
};

// A font the RTF and Word writers name: the character-set classes its text needs (bit i, i from
// 0 to 15; bit 0 the symbol set) and its font-table number in each character set 0..8.
struct TWriteFont {
  int32_t Font = 0;  // TRegFont handle
  uint16_t CharsetMask = 0;
  bool Symbol = false;
  int32_t Numbers[9] = {};
};

// The state the writers of one write share.
struct TDocWriteContext {
  TDoc* Doc = nullptr;
  TDocSavingOptions Options;
  // Writes to a file: the output buffer, the bytes held in it and those written so far, and the
  // new file (see TAtomicFileStream).
  TMemory* OutBuffer = nullptr;
  int64_t Flushed = 0;
  TAtomicFileStream* File = nullptr;
  int32_t ParCounter = 0;
  TList* Colours = nullptr;
  uint8_t NeedDelimiter = 0;
  uint8_t InTable = 0;
  uint8_t HasFootnotes = 0, HasEndnotes = 0;
  bool Quiet = false;
  // ===== Fonts and lists collected for the RTF and Word writers (files/rtf/RtfWriter.cpp) =====
  // The used fonts in the font registry's order, with their index by handle; the used lists in
  // the document's order (a list's number is its place + 1), with their numbers.
  std::vector<TWriteFont> Fonts;
  std::unordered_map<int32_t, int32_t> FontIndex;
  std::vector<TAutoList*> Lists;
  std::unordered_map<const TAutoList*, int32_t> ListNumbers;
  // Table structure is written (set by TDoc::WriteFile: not a fragment, the document has
  // tables and the range cuts none).
  uint8_t WriteTables = 0;
  // Encrypted documents: the stream state of this write (set by WriteCodHeader).
  std::shared_ptr<TCodWriter> Cod;

  int32_t Pending() const;
  // The output primitives.
  void WriteBytes(const void* data, int32_t count);
  void WriteByte(uint8_t b);
  void WriteWord(uint16_t w);
  // Writes the held bytes to the file: a failure asks "Error writing file" with Retry and Cancel;
  // Cancel raises EAbort.
  void FlushOutput();
  // Writes bytes to the file as they are, with the same Retry and Cancel on failure.
  void WriteOut(const uint8_t* data, int32_t count);
  // After each paragraph: the progress bar every 256 paragraphs.
  void UpdateSaveProgress();
  // The Word binary writer (formats/WordWriter.cpp): 0 when the whole document was written.
  uint8_t WriteWordDoc();
};

// A writer: true when it wrote the document.
using TDocWriter = bool (*)(TDocWriteContext& ctx);
// The writer of a format code (the HTML writer for HTML output): 0, 3, 4, 5 RTF, 1 Word binary,
// 2 Office Open XML, 6 and any other plain text.
TDocWriter WriterForFormat(int32_t format, bool html);

bool WritePlainText(TDocWriteContext& ctx);
// Word 97-2003 binary (formats/WordWriter.cpp).
bool WriteWordBinary(TDocWriteContext& ctx);
// An HTML page or clipboard fragment (formats/HtmlWriter.cpp).
bool WriteHtml(TDocWriteContext& ctx);

// Whether a header or footer holds nothing worth writing: no paragraph range, or one paragraph
// with at most its mark. Shared by the RTF, Word and Office Open XML writers.
bool IsEmptyHeaderFooter(TDoc& doc, TField* container);

// Whether, over the range (the whole main part when nil), saving as plain text loses formatting:
// mixed paragraph or character formatting, or codes plain text cannot hold.
bool WillLoseFormatting(TDoc& doc, const TTextRange* range);

// Whether the document's text in the range, as the plain-text writer would write it, fits the
// code page (1250..1257).
bool RangeFitsCodePage(TDoc& doc, const TTextRange& range, int32_t codePage);

// A batch conversion runs (raised by it for its length, a counter so that nested quiet work
// balances): loads and saves are quiet.
int32_t& BatchConversionLevel();
// The command layer's clipboard copy mode: while set, saves are quiet too.
bool& ClipboardCopyMode();
// A selection-saving command writes the selection (raised by TDoc::SaveRangeToFile for its write).
bool& SelectionSaveMode();
// Set by the first write: file progress is allowed (the key stretching of encrypted saves reads it).
bool& FileProgressAllowed();
// A save command that creates the new file itself (to tell a file that cannot be created from a
// failed write) leaves it here; the next TDoc::WriteFile to the same target writes into it.
std::unique_ptr<TAtomicFileStream>& PreparedNewFile();
