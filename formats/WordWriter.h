// The Word binary writer's shared state: the streams and the FIB (WordWriter.cpp), the property
// modifiers (WordWriterProps.cpp), the style sheet, the font table and the document properties
// (WordWriterTables.cpp). The text pass that walks the document calls the page and text
// primitives declared here.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Types.h"

class TDoc;
class TPar;
class TRegFont;
class TSection;
struct TBorderSide;
struct TDocWriteContext;

// Little-endian values appended to a byte buffer, and written into one.
inline void WordAdd8(std::string& s, uint32_t v) { s += static_cast<char>(v & 0xFF); }
inline void WordAdd16(std::string& s, uint32_t v) {
  s.append(2, '\0');
  PutLE16(&s[s.size() - 2], static_cast<uint16_t>(v));
}
inline void WordAdd32(std::string& s, uint32_t v) {
  s.append(4, '\0');
  PutLE32(&s[s.size() - 4], v);
}

// The FIB's size; the text starts right after it.
constexpr uint32_t kWordFibSize = 0x600;
// FIB offsets of the fc/lcb pairs the writer fills (the lcb follows its fc).
enum : uint32_t {
  kFibStshf = 0xA2,
  kFibPlcfBteChpx = 0xFA,
  kFibPlcfBtePapx = 0x102,
  kFibSttbfFfn = 0x112,
  kFibDop = 0x192,
  kFibSttbfAssoc = 0x19A,
  kFibClx = 0x1A2,
  kFibPlcfBteLvc = 0x34A,
};
// A paragraph grpprl longer than this goes to the Data stream.
constexpr size_t kWordMaxInlinePapx = 480;

// One property page (FKP) under construction.
struct TWordFkpPage {
  uint8_t Bytes[512] = {};
  int32_t FreeTop = 511;
  int32_t FreeSpace = 511;
  int32_t Runs() const { return Bytes[511]; }
};

// A character style the writer adds to the file's style sheet for the write only (the document's
// style list is never changed): its style-sheet index, built-in id, name, base and format.
struct TWordExtraStyle {
  int32_t Index = 0;
  int32_t BuiltinId = 0;
  WideString Name;
  int32_t BasedOnIndex = 0xFFF;
  TCharFormat Format = UndefinedCharFormat;
};

struct TWordDocWriter {
  TWordDocWriter(TDocWriteContext& ctx, TDoc& doc);
  TDocWriteContext& Ctx;
  TDoc& Doc;

  // ---- Streams, built in memory and stored in the compound file at the end.
  std::string Main, Table, Data;
  bool DataUsed = false;
  uint8_t Fib[kWordFibSize] = {};
  void SetFib16(uint32_t offset, uint32_t value);
  void SetFib32(uint32_t offset, uint32_t value);
  // The fc/lcb pair at offset: the table's place in 1Table and its size (both 0 when empty).
  void SetFcLcb(uint32_t offset, uint32_t fc, uint32_t lcb);
  uint32_t TablePosition() const { return static_cast<uint32_t>(Table.size()); }
  uint32_t WriteTableBytes(const std::string& bytes);
  uint32_t DataPosition() const { return static_cast<uint32_t>(Data.size()); }
  void WriteData(const std::string& bytes);

  // ---- Text: the encoding (false: one byte a character in code page 1252), fcMin and fcMac,
  // the open piece's start and the piece table.
  bool Unicode = false;
  uint32_t FcMin = kWordFibSize, FcMac = kWordFibSize, PieceStart = kWordFibSize;
  std::vector<uint32_t> PieceCps, PieceFcs;
  std::u16string Pending;  // characters not yet in the stream
  void WriteChars(const char16_t* s, size_t n);
  void WriteChar(char16_t c) { WriteChars(&c, 1); }
  void FlushText();
  void ClosePiece();
  int32_t CurrentCp() const { return static_cast<int32_t>((FcMac - FcMin) / (Unicode ? 2 : 1)); }

  // ---- Property pages.
  TWordFkpPage ChpPage, PapPage{{}, 510, 510};
  std::string ChpPages, PapPages;
  void AddChpxRun(uint32_t startFc, uint32_t endFc, const std::string& grpprl);
  void AddPapxRun(uint32_t startFc, uint32_t endFc, const std::string& grpprl);
  // Writes whole pages at the next 512-byte boundary of WordDocument and their bin table to
  // 1Table; returns the page count and sets fc and lcb of the bin table.
  int32_t WriteFkpPages(const std::string& pages, uint32_t& fc, uint32_t& lcb);
  // Paragraph grpprls moved to Data and their offsets.
  std::vector<std::pair<std::string, uint32_t>> MovedPapx;

  // ---- Fonts: the font table's entries in index order and each font handle's index.
  std::vector<TRegFont*> FontTable;
  std::unordered_map<int32_t, int32_t> FontIndexOf;
  // ---- Styles: each document style's index, the added character styles, the highest index.
  std::vector<int32_t> StyleIndex;
  std::vector<TWordExtraStyle> ExtraStyles;
  int32_t MaxStyleIndex = 0;
  int32_t StyleSheetIndex(int32_t style) const;

  // ---- State of the run being written.
  bool InNoteReference = false;
  bool EndnoteReference = false;
  int32_t CcpText = 0;
  int32_t BodyParagraphs = 0;
  std::string Grpprl;  // reused for every list built

  // ---- Steps of a write, in their order.
  void AssignFontIndexes();
  void AssignStyleIndexes();
  void WriteStyleSheet();
  void WriteText();
  void FinishText();
  void WritePieceTable();
  void WriteFontTable();
  void WriteDop();
  // SttbfAssoc, then the two property-set streams (returned as name and bytes).
  void WriteDocProperties(std::vector<std::pair<WideString, std::string>>& propertySets);
};

// ---- Text encoding (WordWriter.cpp): whether a character is one of code page 1252 (the five
// positions it leaves undefined in 0x80 to 0x9F stand for themselves), its byte there, and
// whether the whole document (every story and the field codes) can be written in it.
bool FitsWordCodePage(char16_t c);
uint8_t WordCodePageByte(char16_t c);
bool DocumentFitsWordCodePage(TDoc& doc);

// ---- Property modifiers (WordWriterProps.cpp).
void CharFormatToSprms(TWordDocWriter& w, const TCharFormat& f, std::string& out);
// mode 0: a paragraph; 1: a style definition.
void ParFormatToSprms(TWordDocWriter& w, const TParFormat& f, std::string& out, int mode);
uint32_t BorderToBrc80(const TBorderSide& side);
void AppendBrcSprm(const TBorderSide& side, uint16_t sprm, std::string& out);
// A run's grpprl: the attributes its paragraph style gives are left out (and cleared in f).
void BuildRunChpx(TWordDocWriter& w, TCharFormat& f, int32_t style, std::string& out);
// A paragraph's grpprl against its style: the list tab, the style's attributes left out, the list
// level's kept; an over-long one moved to Data.
void BuildParagraphPapx(TWordDocWriter& w, const TPar& par, std::string& out);
void MoveHugePapxToData(TWordDocWriter& w, std::string& grpprl);
// One string of SttbfAssoc: at most 256 characters.
void AppendAssocString(std::string& out, const WideString& text);

// The section properties of the document's one section: break, page size, orientation, margins,
// header and footer distances and columns.
std::string WordSectionSprms(const TSection& section);

// ---- The text pass over the save range (formats/StandIns.cpp until it is written in full):
// writes the main story and returns its CP count; throws an Exception with a message for what it
// cannot write.
int32_t WriteWordMainStory(TWordDocWriter& w);
