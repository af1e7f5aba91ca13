// The state of one load and what every reader builds the document with: the opening options,
// the input window over the file, the current paragraph, the open fields and the style fix-up.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "files/DocFormat.h"
#include "platform/rtl/Types.h"

class TDoc;
class TField;
class TList;
class TMemory;
class TPar;
class TSection;
class TStyleList;
class TTabTable;
class TUnpackedZip;
struct TTableCell;
class TTableRow;
struct TCodReader;

// What to load. The callee writes ParCount.
struct TDocOpeningOptions {
  uint8_t Kind = 0;               // 0 a file, 1 a memory block
  int32_t Format = kDetectFormat;  // memory loads: the block's TDocFormat; file loads: detected
  WideString Path;                // file loads: the file; becomes the document's file name
  int32_t Length = 0;             // memory loads: the block's length in bytes
  const uint8_t* Address = nullptr;  // memory loads: the block's first byte
  // Out: body paragraphs read, less one when the last paragraph has no closing mark.
  int32_t ParCount = 0;
};
// A memory load of RTF.
void InitMemorySource(TDocOpeningOptions& options, const void* address, int32_t length);

// Flag bits of TDocReadContext::Flags.
enum : uint8_t {
  rcfTempCopy = 0x01,        // a temporary copy of the file exists
  rcfNormaliseStyles = 0x02,  // styles still hold whole formats, not their differences from the base
  rcfListsResolved = 0x04,    // the reader resolved list references itself
};

// The input window: a 128 KB buffer refilled 64 KB at a time.
constexpr int32_t kInputWindowSize = 131072;
constexpr int32_t kInputRefillBytes = 65536;
// Readers may look this many bytes past the refill limit without a check.
constexpr int32_t kInputLookahead = 64;
// The refill limit that never comes.
constexpr uintptr_t kNoRefill = UINTPTR_MAX;

struct TDocReadContext {
  TDocReadContext();
  ~TDocReadContext();
  TDocReadContext(const TDocReadContext&) = delete;
  TDocReadContext& operator=(const TDocReadContext&) = delete;

  TDoc* Doc = nullptr;
  TDocOpeningOptions* Options = nullptr;
  int64_t FileSize = 0;

  // ---- The input window. Readers take bytes from Pos up to End (the 32-bit word at End is 0)
  // and call RefillInputWindow whenever RefillDue().
  TMemory* Buffer = nullptr;  // pooled, 128 KB; nil in a memory load
  const uint8_t* Pos = nullptr;
  const uint8_t* End = nullptr;
  uintptr_t RefillLimit = 0;  // an address, or kNoRefill
  int64_t WindowFileOffset = 0;  // file offset of the buffer's first byte
  bool RefillDue() const { return reinterpret_cast<uintptr_t>(Pos) > RefillLimit; }
  // How many refills ran (tests and the benchmark).
  int32_t RefillCount = 0;
  // Encrypted documents: the stream state of this read; while set, refills decrypt one chunk each
  // and the window offsets count plain bytes.
  std::shared_ptr<TCodReader> Cod;

  // ---- The file.
  WideString OpenedPath;    // the file itself or the temporary copy
  WideString TempCopyPath;  // valid while Flags has rcfTempCopy
  uint8_t Flags = 0;
  // Whether this load drives the status-bar progress.
  bool Progress = false;

  // ---- What the readers build.
  TPar* CurPar = nullptr;
  TSection* FirstSection = nullptr;  // readers store the document-wide section settings here
  TParFormat ParFormat = DefaultParFormat;    // the current paragraph format
  TCharFormat CharFormat = DefaultCharFormat;  // the current character format
  // The document-wide defaults the file declares (ResolveStyles resolves toggles against them).
  TParFormat DefParFormat = DefaultParFormat;
  TCharFormat DefCharFormat = DefaultCharFormat;
  TList* OpenFields = nullptr;      // TField*, innermost last
  TList* TypedFields = nullptr;     // open fields with their type (Word binary, Office Open XML)
  uint8_t FieldLevelFlags[20] = {};
  int32_t FieldLevelTop = -1;
  TList* FieldsToRemove = nullptr;  // SHAPE fields met while reading
  // The document's lists by their list id (the first with each id), for IndexOfListById: lists
  // are only added while a file is read, so those added since the last look-up join it then.
  std::unordered_map<int32_t, int32_t> ListIndexById;
  int32_t ListsIndexed = 0;
  TList* StoryPars[3] = {};         // paragraphs of stories 1 to 3, appended after the body
  std::unique_ptr<TStyleList> CharStyles;  // the file's character styles
  std::unique_ptr<TTabTable> Tabs;         // tab stops of the current paragraph
  std::vector<std::unique_ptr<TObject>> Scratch;  // reader objects freed after the reader
  bool SawTable = false;

  // ---- Container formats (left by the format tests for the readers).
  std::shared_ptr<void> Storage;  // the opened compound file
  std::shared_ptr<void> Stream;   // its "WordDocument" stream
  std::unique_ptr<TUnpackedZip> Zip;

  int32_t FormatOverride = -1;
  TDoc* TemplateDoc = nullptr;  // the page set-up template of a Write, text or HTML file
  int32_t CaretPar = 0, CaretOffset = 0;
  bool Result = false;
};

// ---- The input window.
// Points the window at the start of the file and fills it once; false (with the buffer
// released, the file closed, the temporary copy deleted and the progress ended) when the read
// fails.
bool StartInputWindow(TDocReadContext& ctx);
// Moves the unread rest to the buffer start and reads up to 64 KB after it. A read error shows
// "Error reading file" and raises the silent abort.
void RefillInputWindow(TDocReadContext& ctx);
// Refills when due; the form readers call in their loops.
inline void CheckInputWindow(TDocReadContext& ctx) {
  if (ctx.RefillDue()) RefillInputWindow(ctx);
}

// ---- Building text in the current paragraph.
void AppendChar(TDocReadContext& ctx, char16_t c);
void AppendSpecialChar(TDocReadContext& ctx, int32_t value);

// ---- Fields.
// Opens a field of a Word field type (0..95) with a code; nil when none is made (suppressed index
// or contents field, or the document suppresses them).
TField* BeginField(TDocReadContext& ctx, int32_t type, const WideString& code, bool suppressIndexFields);
// Cleans the code first; type 0xFF takes the type from the code's first word.
TField* BeginFieldFromCode(TDocReadContext& ctx, const WideString& code, int32_t type, bool suppressIndexFields);
// Closes every field still open at the end of reading, innermost first.
void CloseOpenFields(TDocReadContext& ctx);
bool ParStartsWithFieldStart(TDocReadContext& ctx, const TField* field);
bool InsideTocField(const TDocReadContext& ctx);
bool AnyFieldLevelFlagSet(const TDocReadContext& ctx);
// The keyword and switch words of a field code in their canonical spelling (words inside double
// quotes are kept); keyword is the type's keyword or nil.
void CanonicalizeFieldCode(WideString& code, const char* keyword);

// ---- Styles and lists.
// 129 (a toggle against the base) becomes 127 for one-byte paragraph attributes.
inline int32_t MapToggleValue(int32_t v) { return v == 129 ? 127 : v; }
// Unique names, cycles cut, toggles resolved against the base or the file's defaults.
void ResolveStyles(TDocReadContext& ctx, const TParFormat& defPar, const TCharFormat& defChar);
// The index in the document's lists of the first list with the id; -1 when none has it.
int32_t IndexOfListById(TDocReadContext& ctx, int32_t listId);
void InitTableCell(TTableCell& cell);

// ---- Tables.
// The paragraph end of the last paragraph completed (the one before the current) becomes a cell
// end; false when that paragraph ends otherwise.
bool EndCellAtLastPar(TDocReadContext& ctx);
// The current paragraph becomes the row-end paragraph of the row (it holds nothing else), the
// document takes the row, and a new table paragraph becomes the current one.
void EndTableRow(TDocReadContext& ctx, std::unique_ptr<TTableRow> row);
// A path inside a package as an archive key: "\" and "/" separate folders, doubled separators
// count once, a leading separator starts at the package root, "." and ".." are resolved. A ".."
// above the root gives the empty key, which names no entry.
WideString NormalizeZipPath(const WideString& path);
// The key of a target relative to a folder of the package (a target with a leading separator is
// relative to the root).
WideString ResolveZipTarget(const WideString& folder, const WideString& target);

// ---- Limits every reader keeps.
// The most table rows one read makes: every row record holds room for all its cells (some 11 KB),
// so a few bytes of a row mark would cost that much each; past this many rows the rest of a file
// reads as plain paragraphs.
constexpr int32_t kMaxReadRows = 16384;
// The most bytes one compressed block inside a document (a picture's source, an embedded part)
// may inflate to.
constexpr int64_t kMaxInflatedBytes = 67108864;
// Inflates zlib data, at most limit bytes; false (with out empty) when it is damaged, cut short or
// larger.
bool InflateBounded(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int64_t limit = kMaxInflatedBytes);

// The paste-target flags of a document made for pasting (TDoc::PasteTarget).
enum TPasteTargetFlag : uint8_t {
  ptOutsideBody = 0x01,
  ptInHeaderFooter = 0x02,
  ptInNote = 0x04,
  ptInTable = 0x08,
  ptNoTables = 0x10,
  // Text goes into selected table cells, one paragraph a cell: tables come as text too, each
  // cell a paragraph of its own.
  ptTextIntoCells = 0x20,
};
// Whether a document made for pasting reads tables as text.
inline bool PasteReadsTablesAsText(uint8_t pasteTarget) { return (pasteTarget & (ptNoTables | ptTextIntoCells)) != 0; }

// ---- The temporary copy of a file in use.
// Deletes the copy when one exists; true when it deleted one.
bool DeleteTempCopy(TDocReadContext& ctx);
