// The Word binary writer's shared state: the streams and the FIB (WordWriter.cpp), the property
// modifiers (WordWriterProps.cpp), the style sheet, the font table and the document properties
// (WordWriterTables.cpp). The text pass that walks the document calls the page and text
// primitives declared here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "document/TextPos.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Types.h"

class TDoc;
class TField;
class TPar;
class TRegFont;
class TSection;
class TShape;
struct TListLevel;
struct TBorderSide;
struct TDocWriteContext;
struct TDropCap;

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
  kFibPlcffndRef = 0xAA,
  kFibPlcffndTxt = 0xB2,
  kFibPlcfSed = 0xCA,
  kFibPlcfHdd = 0xF2,
  kFibPlcfFldMom = 0x11A,
  kFibPlcfFldHdr = 0x122,
  kFibPlcfFldFtn = 0x12A,
  kFibSttbfBkmk = 0x142,
  kFibPlcfBkf = 0x14A,
  kFibPlcfBkl = 0x152,
  kFibPlcfendRef = 0x20A,
  kFibPlcfendTxt = 0x212,
  kFibPlcfFldEdn = 0x21A,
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
  int32_t CcpText = 0, CcpFtn = 0, CcpHdd = 0, CcpEdn = 0;
  int32_t BodyParagraphs = 0;
  std::string Grpprl;  // reused for every list built

  // ---- The text pass (WordWriterText.cpp): the save range (a range that ends at the start of a
  // paragraph stops after the one before), the story being written (0 main, 1 footnotes,
  // 2 endnotes, 3 headers) and the CP its positions count from.
  TTextRange MainRange{};
  int32_t MainLastPar = 0;
  int32_t Story = 0;
  int32_t CpBase = 0;
  // The current run: its format, where its text began, and the style it is reduced against.
  TCharFormat RunFormat = UndefinedCharFormat;
  uint32_t RunStart = kWordFibSize;
  int32_t GroupStyle = 0;
  // Where the next paragraph run begins (runs are contiguous), and field ends written after the
  // paragraph's mark, which belong to the next paragraph.
  uint32_t PapEnd = kWordFibSize;
  int32_t TrailingFieldEnds = 0;
  // The drop cap whose letter is being ended as a paragraph of its own.
  const TDropCap* PendingDropCap = nullptr;
  // Fields started and not yet ended, with the format their field characters take.
  std::vector<TField*> OpenFields;
  std::vector<TCharFormat> OpenFieldFormats;
  // Notes by kind (0 footnotes, 1 endnotes): reference CPs, automatic-numbering flags, note
  // texts in reference order, and the text positions the note story gives them.
  struct TNoteTable {
    std::vector<int32_t> RefCps;
    std::vector<uint16_t> AutoNumbered;
    std::vector<TField*> Texts;
    std::vector<int32_t> TextCps;
  } Notes[2];
  // Field positions and descriptors by story.
  std::vector<int32_t> FieldCps[4];
  std::string FieldDescriptors[4];
  // Bookmarks in start order with their start CPs and end indexes, and the end CPs in order met.
  std::vector<TField*> Bookmarks;
  std::vector<int32_t> BookmarkStarts, BookmarkEndIndex, BookmarkEnds;
  // Bookmarks the write makes for itself (state and folded headings), freed with the writer.
  std::vector<std::unique_ptr<TField>> TemporaryFields;
  int32_t FoldedHeadingCounter = 0;
  // Sections: (CP after the section's end, the section), in text order.
  std::vector<std::pair<int32_t, TSection*>> SectionEntries;
  // The header story's positions (PlcfHdd).
  std::vector<int32_t> HeaderCps;

  // The paragraph that received the state bookmarks' codes, as it was; put back when the writer
  // ends, however it ends.
  int32_t StatePar = -1;
  std::string StateParText;
  uint16_t StateParFlags = 0;
  int32_t StateParLength = 0;
  bool StateParSaved = false;
  void RestoreStateParagraph();
  ~TWordDocWriter();

  int32_t WriteRange(const TTextRange& range);
  void WriteParagraphGroup(int32_t first, int32_t from, int32_t last, int32_t to);
  void WriteParagraph(int32_t index, int32_t from, int32_t to);
  void WriteParagraphEnd(TPar& par, bool lastOfRange);
  void WriteStoryEndMark(int32_t index);
  void CloseRun();
  // A run for the character just written: the current run's list and the extra sprms.
  void AddSpecialRun(const std::string& extra);
  void WriteFieldCode(uint8_t kind, TField* field, TPar& par, int32_t byteAt, int32_t pos);
  void EndOpenFields(TPar& par, int32_t pos);
  bool WriteNoteStory(int kind);
  bool WriteHeaderStory();
  void AddStateBookmarks();
  void WriteNoteTables();
  void WriteBookmarkTables();
  void WriteFieldTables();
  void WriteSectionTable();
  // The paragraph being written (its index in the document).
  int32_t CurrentPar = -1;

  // ---- Tables (WordWriterRows.cpp): the row's table sprms appended to its row-end paragraph's
  // list; the table indent is kept for the table last asked about.
  void AppendRowSprms(int32_t par, std::string& out);
  int32_t TableIndent(int32_t par);
  int32_t IndentTableFirst = -1, IndentValue = 0;

  // ---- Lists (WordWriterLists.cpp): the picture bullets of the lists written, in order, with
  // each level's index among them (levels without one are not in the map).
  std::vector<TShape*> PictureBullets;
  std::unordered_map<const TListLevel*, int32_t> PictureBulletOf;
  void CollectPictureBullets();
  std::string ListLevelBytes(const TListLevel& level);
  void WriteListTables();

  // ---- Pictures (WordWriterPictures.cpp): the floating shapes of the main stories (0) and of the
  // header story (1) with their spids, anchor CPs and anchor records, and the picture bytes of
  // the shape being written.
  struct TDrawnShape {
    TShape* Shape;
    uint32_t Spid;
  };
  struct TDrawing {
    std::vector<TDrawnShape> Shapes;
    std::vector<int32_t> Cps;
    std::string Fspas;
  } Drawings[2];
  std::string PictureBytes;
  // Fills PictureBytes and gives the blip type (5 JPEG, 6 PNG); raises "Cannot open file" when
  // the picture's bytes cannot be read.
  uint8_t GetPictureBytes(TShape& shape);
  void WriteInlinePicture(TShape& shape);
  void WriteShapeAnchor(TShape& shape);
  void WriteDrawings();
  void WriteShapeAnchorTables();
  void SetHasPictures() { Fib[0x0A] |= 0x08; }

  // ---- The document's counts for its properties: pages, words, characters without and with
  // spaces, the text counted as the Word Count command counts it (a copy takes those the document
  // kept).
  int32_t Pages = 0, Words = 0, Chars = 0, CharsWithSpaces = 0;
  void CountStatistics();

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
void BuildParagraphPapx(TWordDocWriter& w, const TParFormat& format, std::string& out);
void MoveHugePapxToData(TWordDocWriter& w, std::string& grpprl);
// One string of SttbfAssoc: at most 256 characters.
void AppendAssocString(std::string& out, const WideString& text);

// ---- Sections (WordWriterText.cpp): the section-start code of the kind of break that ends the
// section before, the number-format code of a page-number format, and a section's property group
// (startKind: the break kind that ends the section before it, or its own for the first).
uint8_t SectionStartKind(int32_t breakKind);
uint8_t PageNumberFormatToNfc(int32_t format);
std::string WordSectionSprms(const TSection& section, int32_t startKind);
// One string of an extended string table (a name cut to 255 characters).
void AppendSttbString(std::string& out, const WideString& text);

