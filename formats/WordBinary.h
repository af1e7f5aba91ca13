// The Word binary reader's shared state and its pieces: the storage and the FIB (WordReader.cpp),
// the character, paragraph and table properties (WordProps.cpp), and the calls into the styles,
// lists, sections, fields, notes and drawing objects that read in their own units.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "formats/WordHelpers.h"
#include "platform/rtl/Types.h"

class TCompoundFile;
class TDoc;
class TPar;
class TSection;
class TShape;
class TTabTable;
struct TDocReadContext;
struct TRowFormat;
struct TWordStructures;

// ---- Limits of the records.
// Cell boundaries a row definition keeps (one more than the model's cells).
constexpr int32_t kWordMaxBounds = 64;
// The model's cells per row.
constexpr int32_t kWordMaxCells = 63;

struct TWordCell {
  int32_t VertMerge = kUndefined32;
  int32_t VertRestart = kUndefined32;
  int32_t VertAlign = kUndefined32;
  TBorderSide Borders[4];  // top, left, bottom, right
  bool BordersSet[4] = {false, false, false, false};
  uint8_t HideMark = 0;
  int32_t Margins[4] = {kUndefined32, kUndefined32, kUndefined32, kUndefined32};  // left, top, right, bottom
};

// What a run's paragraph properties give: the model's format and the values it has no room for.
struct TWordParProps {
  TParFormat Par = UndefinedParFormat;
  int32_t DropCap = kUndefined32;  // the 16-bit drop-cap operand: kind in bits 0-2, lines in 3-7
  int32_t DropDistance = kUndefined32;
  int32_t RowEnd = kUndefined32;
  int32_t RowAlign = kUndefined32;
  int32_t GapHalf = kUndefined32;
  int32_t RowHeight = kUndefined32;
  int32_t CantSplit = kUndefined32;
  int32_t HeaderRow = kUndefined32;
  int32_t RowShading = kUndefined32;
  int32_t CellCount = kUndefined32;
  int32_t Bounds[kWordMaxBounds] = {};
  TWordCell Cells[kWordMaxBounds];
  int32_t CellShading[kWordMaxCells];
  TBorderSide TableBorders[6];  // top, left, bottom, right, inside horizontal, inside vertical
  bool TableBordersSet[6] = {false, false, false, false, false, false};
  int32_t RowMargins[4] = {kUndefined32, kUndefined32, kUndefined32, kUndefined32};  // left, top, right, bottom
  int32_t TableWidth = kUndefined32;

  TWordParProps();
  // Every value undefined.
  void Clear() { *this = TWordParProps(); }
  // Defined values of other win.
  void Overlay(const TWordParProps& other);
};

struct TWordCharProps {
  TCharFormat Char = UndefinedCharFormat;
  TWordCharExtras Extras = kWordCharExtrasDefaults;
  bool ExtrasSet[12] = {};
};

// One cached run of a bin table: its FC range, page and offset there.
struct TWordRunCache {
  uint32_t First = 0x80000000u, Limit = 0x80000000u;
  int64_t Page = -1;
  int32_t Offset = -1;
  bool Contains(uint32_t fc) const { return First != 0x80000000u && fc >= First && fc < Limit; }
};

struct TWordBinTable {
  std::string Block;
  bool Sequential = false;
};

struct TWordFkp {
  int64_t Page = -1;
  uint8_t Bytes[512] = {};
};

// One sprm: its Word 97 code (Word 6 codes are mapped to theirs), its operand and the operand's
// length. Variable operands start after their length byte(s).
struct TWordSprm {
  uint16_t Code = 0;
  const uint8_t* Op = nullptr;
  size_t Len = 0;
  bool Word6 = false;   // read from a Word 6 list (operand layouts differ for a few)
  uint8_t Word6Code = 0;
  uint32_t U(size_t at, size_t n) const;  // n bytes little-endian at an offset; 0 past the end
  int32_t S16(size_t at) const { return static_cast<int16_t>(U(at, 2)); }
};

// The state of one reading; process-wide through CurrentWordReader while a reading runs.
struct TWordReader {
  TWordReader(TDocReadContext& ctx, TDoc& doc) : Ctx(ctx), Doc(doc) {}
  TDocReadContext& Ctx;
  TDoc& Doc;

  // ---- Storage.
  const TCompoundFile* Storage = nullptr;
  int32_t MainStream = -1, TableStream = -1, DataStream = -1;
  uint64_t MainSize = 0, TableSize = 0, DataSize = 0;
  std::vector<uint8_t> Fib;  // kWordHeadSize bytes, zero past the stream's end
  bool Word97 = false;
  bool Complex = false;
  bool ApplyingPieceModifier = false;
  bool BordersPending = false;
  bool PropertiesOnly = false;
  int32_t Lid = 0x409;

  // ---- Stories.
  int32_t StoryLength[7] = {};
  int32_t StoryStart[8] = {};
  int32_t Story = 0;
  int32_t NextEventCp = -1;
  int32_t PlcfHddFirstCp = 0;  // the first CP of the header story's texts
  // The section table: the CP where each section starts (and the end), and each SEPX's offset.
  std::vector<int32_t> SectionCps;
  std::vector<uint32_t> SectionSepx;

  // ---- Fields: depth, and whether the code is being read at each depth.
  int32_t FieldDepth = 0;
  uint8_t InFieldCode[20] = {};

  // ---- Fonts.
  std::vector<int32_t> FontMap;      // ftc -> model font (font-manager handle)
  std::vector<int32_t> FontCharSet;  // ftc -> Windows character set

  // ---- Properties.
  TWordBinTable ChpBins, PapBins;
  TWordFkp ChpPage, PapPage;
  TWordRunCache ParRun, CharRun;
  TWordParProps ParRunProps, CurPar;
  TWordCharProps CharRunProps, CurChar;
  TCharFormat ToggleRef = DefaultCharFormat;  // the paragraph style's effective character format
  int32_t ToggleStyle = -1;
  TCharFormat LastWritten = DefaultCharFormat;
  TBorders Borders{};  // the paragraph border record being built
  int32_t CodePage = 1252;  // of 8-bit text; 0 for a symbol font
  // The upper half of the code page in use, converted once.
  int32_t HighCharsCodePage = -1;
  char16_t HighChars[128] = {};
  int32_t PictureScaleX = 0, PictureScaleY = 0;

  // ---- Pieces.
  std::vector<std::string> Prcs;  // the grpprls of the CLX's Prc entries
  std::string PieceModifier;      // the sprms of the current piece

  // ---- Table rows: cells ended in the current row, and the paragraph that ends the row's last
  // cell the model holds (a wider row keeps the rest of its text there).
  int32_t CellsEnded = 0;
  TPar* LastModelCellPar = nullptr;
  TPar* LastEndedPar = nullptr;

  int64_t ProgressTotal = 0;

  // ---- Styles, lists, events, fields and drawings (formats/WordStructures.h).
  std::shared_ptr<TWordStructures> S;
};

TWordReader* CurrentWordReader();

// ---- WordReader.cpp: blocks of the streams. A failing or short read raises the silent abort.
// fc + lcb is checked against the stream before anything is allocated.
void ReadWordTableBlock(TWordReader& r, uint32_t fc, uint32_t lcb, std::string& out);
// The strings of a string table in the table stream (names, associated strings): Word 97's
// extended form (UTF-16, 0xFFFF first) or 8-bit in code page 1252; a damaged table ends early.
std::vector<WideString> ReadWordStringTable(TWordReader& r, uint32_t fc, uint32_t lcb);
void ReadWordStreamBlock(TWordReader& r, int32_t stream, uint64_t position, void* buffer, size_t length);
// The FIB field at the Word 6 or the Word 97 offset, by the reader's layout.
uint32_t FibU32(const TWordReader& r, uint32_t word6Offset, uint32_t word97Offset);
inline uint32_t PickFib(const TWordReader& r, uint32_t word6, uint32_t word97) { return r.Word97 ? word97 : word6; }

// The break kind (bkc) of the section that starts at the CP; -1 when no section starts there.
int32_t WordSectionStartKind(TWordReader& r, int32_t cp);

// ---- WordProps.cpp.
void ReadFontTable(TWordReader& r);
void ReadBinTable(TWordReader& r, TWordBinTable& table, uint32_t fc, uint32_t lcb);
// Reloads the current records when the FC leaves a cached run (kinds: 1 paragraph, 2 character);
// true when anything changed.
bool LoadRunProperties(TWordReader& r, uint32_t fc, int kinds);
// The byte length of the sprm at p with its operand (at most the room there is); 0 when even its
// code does not fit.
size_t SprmSize(bool word97, const uint8_t* p, size_t room);
void ApplyParSprms(TWordReader& r, const uint8_t* sprms, size_t length, TWordParProps& pp, bool styleMode);
void ApplyCharSprms(TWordReader& r, const uint8_t* sprms, size_t length, TWordCharProps& cp);
void ApplyPapx(TWordReader& r, const uint8_t* papx, size_t length, TWordParProps& pp, bool styleMode);
// Merges a run's character record into the current one: defined values win; the toggles 0x80
// take the paragraph style's value and 0x81 turn the current value round.
void MergeRunChar(TWordReader& r, const TWordCharProps& run);
// The property of a run at a byte offset (the FKP's offset byte x 2) of a 512-byte FKP page: a
// CHPX (length byte and sprms) or a PAPX (count byte, or in Word 97 a 0 and the count in the
// next byte; then the style index and sprms). False when it would reach past the page.
bool WordRunBytes(bool word97, const uint8_t* page, int32_t offset, bool paragraph, const uint8_t*& start, size_t& length);
// Borders: 16-bit (Word 6), 32-bit and 8-byte forms.
void DecodeBrc16(uint16_t brc, TBorderSide& side);
void DecodeBrc80(uint32_t brc, TBorderSide& side);
void DecodeBrc(const uint8_t* brc, TBorderSide& side);
// The model colour of a 16-bit colour index.
int32_t IcoToColor(uint32_t ico);
// A two-byte sprm of a Prm0 isprm (0 when the table has none).
uint16_t Prm0Sprm(uint8_t isprm);
// The operand length of a Word 6 sprm (255: variable).
uint8_t Word6SprmLength(uint8_t sprm);
// Fills a table row from the paragraph record.
void BuildTableRow(const TWordParProps& pp, TRowFormat& row);
// The model's underline kind of a file's code: the code itself when known, else single (1).
int32_t MapWordUnderline(int32_t code);
// The effective character format of a document style (the default format when there is none).
TCharFormat WordStyleCharFormat(TWordReader& r, int32_t style);
// A language with the default sublanguage added when only the primary language is given.
int32_t WordLanguage(int32_t lid);

// ---- Styles, lists, sections, fields, notes, headers, bookmarks, pictures and drawn objects
// (formats/StandIns.cpp until they are read).
void ReadWordBookmarks(TWordReader& r);
void ReadWordNoteTables(TWordReader& r);
void ReadWordLists(TWordReader& r);
void ReadWordStyles(TWordReader& r);
void ReadWordFieldTable(TWordReader& r, int32_t story);
// Whether a story's text is read (notes, headers and text boxes need their events).
bool WordStoryRead(TWordReader& r, int32_t story);
// Handles what happens at a CP (bookmarks, note references, headers) and sets NextEventCp.
void HandleWordEvents(TWordReader& r, int32_t cp);
// A character with the special-character property: fields, pictures, drawn objects.
void HandleWordSpecialChar(TWordReader& r, char16_t c, int32_t cp);
// A section's properties from the descriptor of the section that holds the CP.
void ApplyWordSectionProps(TWordReader& r, TSection& section, int32_t cp);
void AttachWordHeaders(TWordReader& r);
// sprmPIlfo, sprmPIlvl and the Word 6 list sprms on a paragraph record.
void ApplyWordListSprm(TWordReader& r, const TWordSprm& sprm, TWordParProps& pp);
// The document style of a file's style index (0 when there is none).
int32_t WordDocStyle(TWordReader& r, int32_t istd);
// A character of a field's code.
void AddWordFieldCodeChar(TWordReader& r, char16_t c);
// After each story, and after all of them.
void FinishWordStory(TWordReader& r, int32_t story);
void FinishWordStructures(TWordReader& r);
// The special characters 1 (a picture) and 8 (a drawn object).
void ReadWordPictureChar(TWordReader& r, int32_t cp);
void ReadWordDrawnObjectChar(TWordReader& r, int32_t cp);
// The picture of the blip store entry (an FBSE record) at `at` within [at, limit) of b; false
// (no picture) when its blip is missing, damaged or of an unknown kind. A floating picture's blip
// may lie in the main stream. Metafiles are inflated to at most their stated size, never past
// kMaxInflatedBytes.
bool ReadWordBlip(TWordReader& r, TShape& shape, const uint8_t* b, size_t at, size_t limit, bool floating, int32_t goalX,
                  int32_t goalY);
// A new paragraph being built after the last one, with the current formats.
void StartWordParagraph(TWordReader& r);
// The reader's character style of a file's style index (-1 when there is none).
int32_t WordCharStyle(TWordReader& r, int32_t istd);
