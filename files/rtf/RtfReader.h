// The RTF reader's state and procedures, shared by its parts: groups, text and dispatch
// (RtfReader.cpp), the font, colour and style tables (RtfTables.cpp), character, paragraph and
// section formatting (RtfFormatting.cpp). ReadRtf (files/Readers.h) is the entry point.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/CharFormat.h"
#include "document/Objects.h"
#include "document/ParFormat.h"
#include "document/Tables.h"
#include "files/ReadContext.h"
#include "files/rtf/RtfWords.h"
#include "platform/rtl/Types.h"

class TDoc;
class TField;
class TPar;
class TSection;
class TShape;
class TStyle;

// Flags of one read (TRtfReader::Flags).
enum TRtfReaderFlag : uint16_t {
  rfMacCharset = 0x0001,
  rfStyleDef = 0x0002,
  rfInNote = 0x0004,
  rfEndnote = 0x0008,
  rfInHeaderFooter = 0x0010,
  rfHidden = 0x0020,
  rfTocResult = 0x0040,
  rfFieldInstr = 0x0080,
  rfListPictures = 0x0100,
  rfListOverride = 0x0200,
  rfOverrideStartAt = 0x0400,
  rfInShape = 0x0800,
  rfPictureProps = 0x1000,
  rfParBorders = 0x2000,
  rfDropCapDone = 0x4000,
  rfAnsiStrings = 0x8000,
};

// A style's \ls number while the read lasts: kept in its list attribute with the top bit set, a
// value that names no object (handles stay below 2^31), until FinishLists resolves it.
constexpr uint32_t kRtfStyleListNumberTag = 0x80000000u;

// The deepest nesting the reader follows: groups, destinations and the group-state stack. Real
// files stay far below it; deeper input fails the load instead of exhausting the stack.
constexpr int32_t kRtfMaxNesting = 2000;

// Pictures: the most bytes one picture's data may have (raw, hexadecimal or linked). Larger
// pictures are dropped; an SVG source inflates to kMaxInflatedBytes at most.
constexpr int64_t kRtfPictureLimit = 268435456;

// The state saved when a group opens and restored when it closes.
struct TRtfGroupState {
  int32_t Charset = 0;
  int32_t UcCount = 1;
  uint8_t Hidden = 0;
  TParFormat ParFormat{};
  TCharFormat CharFormat{};
};

// One font of the font table.
struct TRtfFontEntry {
  int32_t Number = 0x7FFFFFFF;  // the built-in entry's number sorts last
  int32_t FontRef = 0;          // the value of character attribute 0 for this font
  WideString Name;
  int32_t Charset = static_cast<int32_t>(0x80000000u);  // none given
};

// The drop cap being built (\dropcapt, \dropcapli, \dxfrtext and the paragraph's exact spacing).
struct TRtfDropCap {
  uint8_t Type = 0;
  uint8_t Lines = 0;
  uint16_t Distance = 0;
  int32_t LineSpacing = 0;
};

// An ASCII letter (c may be -1, past the end).
inline bool RtfIsLetter(int c) { return c >= 0 && static_cast<unsigned>((c | 0x20) - 'a') < 26; }

// The bytes a run of text may hold (from 0x20 up, without the backslash, the braces and 0xA0),
// and the special-character kind of a character (files/rtf/RtfText.cpp).
const uint8_t* RtfTextByteClasses();
int RtfSpecialCharKind(char16_t c);

class TRtfReader {
 public:
  explicit TRtfReader(TDocReadContext& ctx);
  ~TRtfReader();
  TRtfReader(const TRtfReader&) = delete;
  TRtfReader& operator=(const TRtfReader&) = delete;
  bool Read();

  // ----- Input
  TDocReadContext& Ctx;
  TDoc* Doc;
  bool AtEnd() const { return Ctx.Pos >= Ctx.End; }
  // The byte k places on, or -1 past the end.
  int Peek(int32_t k = 0) const { return Ctx.End - Ctx.Pos > k ? Ctx.Pos[k] : -1; }
  void Refill() { CheckInputWindow(Ctx); }
  void Advance(int32_t n) { Ctx.Pos = Ctx.End - Ctx.Pos > n ? Ctx.Pos + n : Ctx.End; }
  // Scans the control word after the backslash at the read position (without moving).
  void ScanWordAt(int32_t offset, TRtfControlWord& w) const;

  const uint8_t* const TextBytes = RtfTextByteClasses();

  // ----- State of the read
  uint16_t Flags = 0;
  int32_t CodePage = 1252;
  int32_t Charset = 0;
  int32_t UcCount = 1;
  int32_t Depth = 0;    // pushed group states
  int32_t Nesting = 0;  // recursive procedures active
  std::vector<TRtfGroupState> Stack;
  std::vector<TRtfFontEntry> Fonts;  // sorted by number once the table is read
  int32_t DefaultFont = -1;          // index into Fonts
  std::vector<int32_t> Colors;
  TSection* CurSection = nullptr;
  int32_t ColumnNumber = 0;
  int32_t DefaultLanguage = 1033;
  // The widow control that \pard gives (\widowctrl sets it).
  int32_t WidowControlDefault = 0;
  int32_t TabKind = 0, TabLeader = 0;
  TBorders ParBorders{};
  // \box: the top side's words give the box's four sides (those no side word of their own set).
  bool BoxBorders = false;
  // The side the last border side word named (nullptr: none), and which of its four attributes
  // may still be set.
  TBorderSide* BorderSide = nullptr;
  uint8_t BorderTargets = 0;
  int32_t ParShading = 0, ParPattern = kAutoColor;
  int32_t CharShading = 0, CharPattern = kAutoColor;
  TRtfDropCap DropCap{};
  TStyle* StyleDef = nullptr;
  bool StyleDefIsChar = false;
  // A lead byte of a double-byte code page waiting for its trail byte (-1: none).
  int32_t PendingLead = -1;

  // ----- Nesting
  // Counts one more level of a recursive procedure; deeper than kRtfMaxNesting fails the read.
  void Enter();
  void Leave() { --Nesting; }

  // ----- Groups, text and dispatch
  // Parses a group from its opening brace (after which the first word may make it a
  // destination), or the rest of a group whose start was read.
  void ParseGroup(bool push);
  void ParseGroupInPlace(bool push);
  void ParseGroupBody();
  void PushGroupState();
  void PopGroupState();
  void DispatchControlWord(const TRtfControlWord& w, TCharFormat& cf, TParFormat& pf);
  bool IsDestinationGroup(TRtfControlWord& w) const;
  void ReadDestination(const TRtfControlWord& w);
  void ParseSubDestination();
  // Skips the group at the read position (its opening brace); true when one of the two watched
  // words occurs in it.
  bool SkipGroup(int16_t watchA = kwNone, int16_t watchB = kwNone);
  // Steps over the raw bytes of \\binN, never past the input.
  void SkipBinaryBytes(int64_t count);
  void ReadGroupText(WideString* wide, std::string* narrow, int stop);
  void ReadStringDest(WideString* wide, std::string* narrow);
  void ReadUnicodeChar(const TRtfControlWord& w, char16_t& c);
  void ReadUpr();
  void ReadUd();
  void ReadControlSymbol();
  void ReadTextRun();
  // The number of text bytes from the read position on, at least 1.
  int32_t TextRunLength() const;
  int32_t CurrentCodePage() const;
  char16_t ByteToChar(uint8_t b) const;
  // Appends bytes of text in the current code page to the paragraph.
  void AppendTextBytes(const uint8_t* bytes, int32_t count);
  void FlushPendingLead();
  bool AppendSpecialForChar(char16_t c);
  void AppendCharOrSpecial(char16_t c);
  void AppendChar(char16_t c);
  void AppendSpecialChar(int32_t value);
  void AppendCode(uint8_t kind, int32_t value);
  TPar* CurPar() const { return Ctx.CurPar; }

  // ----- Tables (RtfTables.cpp)
  void InitFonts();
  void ReadFontTable();
  void ReadFontEntry();
  const TRtfFontEntry& FindFontEntry(int32_t number) const;
  void ReadColorTable();
  int32_t ColorFromTable(int32_t n) const;
  void ReadStyleSheet();
  void ReadStyleDef();
  void ReadStyleName(TStyle* style, bool& ended);
  void ReadStyleKeyCode(TStyle* style);
  void SetFont(int32_t number, TCharFormat& cf);

  // ----- Formatting (RtfFormatting.cpp)
  void SetCharAttr(TCharFormat& cf, int attr, int32_t value);
  void SetCharAttrAlways(TCharFormat& cf, int attr, int32_t value);
  void Plain(TCharFormat& cf);
  void Pard(TParFormat& pf);
  void CommitParTabsAndBorders(TParFormat& pf);
  void SetBorderSide(TBorderSide* side, bool paragraph);
  void Par(TParFormat& pf);
  void ParagraphEnd(TParFormat& pf);
  void PageOrColumnBreak(int32_t special);
  void Sect(TParFormat& pf);
  void Sectd();
  bool InTableOrPasteTarget() const;
  void EndTableParagraph(TParFormat& pf);
  // The formatting words; false when the word is none of them.
  bool DispatchCharWord(const TRtfControlWord& w, TCharFormat& cf);
  bool DispatchParWord(const TRtfControlWord& w, TParFormat& pf);
  bool DispatchSectionWord(const TRtfControlWord& w);

  // Each part below reads its own destinations and words. A ReadXxxDestination is called with
  // the read position after the destination's first word (start: at its opening brace) and
  // returns false when the destination is not its own; a DispatchXxxWord returns false when the
  // word is not its own.

  // ----- Information group and document settings (RtfSettings.cpp)
  bool ReadSettingsDestination(const TRtfControlWord& w, const uint8_t* start);
  bool DispatchSettingsWord(const TRtfControlWord& w);
  // The date being read: year, month, day, hour, minute, second (\yr ... \sec).
  int32_t DateParts[6] = {};
  // Reads a date group into a date-time; an invalid date gives the current date and time.
  void ReadDateDest(TDateTime& value);
  void ReadOrigFormat();

  // ----- Lists and old-style numbering (RtfLists.cpp)
  // What the reader leaves for the post-load fix-ups:
  // - A file with a list table: Ctx.Flags has rcfListsResolved; every paragraph and style list
  //   is one of Doc->ListOfLists (clones of the file's definitions, one per override that gives
  //   its own start numbers, else shared), with ListId the file's \listid and Spare holding the
  //   \ls numbers that select it. Styles never keep a raw \ls number: by the end of the read it
  //   is resolved to a list or to none.
  // - Old-style numbering (\pn): each group with text before or after the number makes its own
  //   single-level list, appended to Doc->ListOfLists; the level at the paragraph's \pnlvl
  //   carries NumberStyle (\pnlvlblt: 23), Start, Strings[0] and [1] (the text before and after
  //   the number, bytes as read), ShowPrevious (\pnprev), the font in CharFormat and the
  //   paragraph's indents in ParFormat; NumberText holds the two strings joined, one character
  //   a byte, to be rebuilt by the merging step. Paragraphs carry the list and the level.
  // - A \levelpicture met before the list pictures: the level's PictureIndex with
  //   PicturePending 1, to be resolved from the "_PictureBullets" bookmark.
  bool ReadListDestination(const TRtfControlWord& w, const uint8_t* start);
  bool DispatchListWord(const TRtfControlWord& w, TParFormat& pf);
  // The file's list definitions, in file order after one empty list that no override selects.
  std::vector<std::unique_ptr<TAutoList>> ListDefs;
  // The last definition with each list id among ListDefs[1 .. ListDefsIndexed - 1] (the last
  // definition may still change its id, so it joins only when another follows).
  std::unordered_map<int32_t, size_t> ListDefIndexById;
  size_t ListDefsIndexed = 1;
  TAutoList* ListDefById(int32_t listId);
  // The override being read: its nine level records, the level being filled, its list
  // identifier and its \ls number.
  TListLevel OverrideLevels[9];
  int32_t OverrideLevel = 0;
  int32_t OverrideListId = static_cast<int32_t>(0x80000000u);
  int32_t OverrideNumber = 0;
  // The level record of the \pn group being read.
  TListLevel PnLevel;
  // The pictures of \listpicture, in file order: the picture reader appends each shape it
  // makes while rfListPictures is set (the shapes belong to the document).
  std::vector<TShape*> ListPictures;
  bool ListPicturesRead = false;
  // The document list each \\ls number selects (the last of the document's lists that holds it)
  // with its index there, kept as overrides add numbers so that a paragraph's \\ls costs no
  // search through the lists.
  std::unordered_map<int32_t, std::pair<int32_t, TAutoList*>> ListsByNumber;
  void AddListNumber(TAutoList* list, int32_t index, int32_t number);
  TAutoList* ListOfNumber(int32_t number) const;
  TAutoList& LastListDef();
  TListLevel& CurrentListLevel();
  void ReadListTable();
  void ReadList();
  void ReadListLevel();
  void ReadLevelText();
  void ReadListPictures();
  void ReadListOverrideTable();
  void ReadListOverride();
  void ReadOverrideLevel();
  void ReadOldNumbering();
  // Reads the rest of a group into the scratch paragraph, whose text and codes are dropped.
  void ParseGroupInScratch();
  // Gives the styles that named a list by its \ls number the list or none (end of the read).
  void FinishLists();

  // ----- Table rows and cells (RtfTableRows.cpp)
  bool ReadTableDestination(const TRtfControlWord& w, const uint8_t* start);
  bool DispatchTableWord(const TRtfControlWord& w, TParFormat& pf);
  // The row being defined (owned by the reader: \row hands the document a finished row and keeps
  // a copy of its definition), created on first use; the cell being defined, which the next
  // \cellx adds to the row; the number of cells ended in the row being read.
  std::unique_ptr<TTableRow> RowDef;
  TTableCell CellDef = NewRtfCell();
  int32_t CellsEnded = 0;
  // Writers that leave out \intbl end a cell's earlier paragraphs with \par: the paragraphs ended
  // since \trowd, a cell end or \row (until a \pard outside a row) wait here, and the next cell
  // end makes them the cell's. RowOpen: a row was begun or a cell ended, and no \row came yet.
  std::vector<TPar*> RowPars;
  bool CollectingRowPars = false;
  bool RowOpen = false;
  // The paragraph being ended waits for a cell end when it is no table paragraph yet.
  void NoteRowParagraphEnd();
  // The waiting paragraphs become table paragraphs.
  void TakeRowParagraphs();
  TTableRow& DefinedRow();
  // Hands over the row being defined; border words no longer reach it.
  std::unique_ptr<TTableRow> TakeDefinedRow();
  // Border words no longer reach these sides.
  void ForgetBorderTarget(const TBorderSide* sides, int count);
  void ReplaceDefinedRow(std::unique_ptr<TTableRow> row);
  // Tables are not allowed in a document made for pasting, nor past the read's row limit.
  bool TablesOff() const;
  void TableCellEnd(TParFormat& pf);
  void TableRowEnd(TParFormat& pf);
  static TTableCell NewRtfCell();
  // Headers, footers, notes and text boxes read their tables with a row state of their own:
  // BeginOwnRowState saves the body's row state into saved and starts afresh, EndOwnRowState
  // frees what the inner text left unfinished and puts the saved state back.
  struct TRowState {
    std::unique_ptr<TTableRow> Row;
    TTableCell Cell{};
    int32_t CellsEnded = 0;
    std::vector<TPar*> Pars;
    bool Collecting = false;
    bool Open = false;
  };
  void BeginOwnRowState(TRowState& saved);
  void EndOwnRowState(TRowState& saved);

  // ----- Fields, bookmarks, notes, headers and footers, index entries (RtfFields.cpp)
  bool ReadFieldDestination(const TRtfControlWord& w, const uint8_t* start);
  bool DispatchFieldWord(const TRtfControlWord& w, TCharFormat& cf, TParFormat& pf);
  void ReadField(const uint8_t* start);
  void ReadFieldInstruction();
  void FinishField(TField* field, bool resultEmpty);
  void DropField(TField* field);
  void ReadBookmarkStart();
  void ReadBookmarkEnd();
  void ReadNote(const uint8_t* start);
  void ReadHeaderFooter(const uint8_t* start, int kind);
  void ReadIndexEntry(const uint8_t* start);
  // Reads a note's or header's group into the paragraph list made current: a first paragraph with
  // the default paragraph format and the character format in force, the container's start, the
  // text; fields the text left open are closed at its end.
  void ReadStoryText(const TField* container);
  // The field the current \fldinst made (fields nest: each \field keeps the outer one), and
  // whether the \field group being read may still make one.
  TField* CurField = nullptr;
  bool FieldInstrWanted = false;
  // Entries of the open-field stack below this belong to the text around the story being read
  // (a note or header cannot close them).
  int32_t StoryFieldBase = 0;
  // The bookmark names read so far, compared as bookmark names are (without regard to case).
  struct TNameLess {
    bool operator()(const WideString& a, const WideString& b) const;
  };
  std::set<WideString, TNameLess> BookmarkNames;

  // ----- Pictures and shapes (RtfPictures.cpp)
  bool ReadPictureDestination(const TRtfControlWord& w, const uint8_t* start);
  bool DispatchPictureWord(const TRtfControlWord& w);
  // The shape being read (nil outside \shp and \pict), the last \sn name, the data of the
  // picture being read and its extra data (\*\jpegdata, \*\svgdata).
  TShape* ShapeRead = nullptr;
  std::string ShapePropName;
  std::vector<uint8_t> PictureData;
  std::vector<uint8_t> ExtraPictureData;
  bool ShapesSuppressed() const;
  bool InnermostFieldIsShape() const;
  void ReadShape();
  void ReadShapeValue(const uint8_t* start);
  void ReadShapeText(const uint8_t* start);
  void ReadPicture(const uint8_t* start);
  bool ReadPictureData(TShape& shape);
  // Decodes hexadecimal data up to and including the group's closing brace into the buffer (at
  // most kRtfPictureLimit bytes); false when the data was longer.
  bool ReadHexData(std::vector<uint8_t>& out);
  // Copies the raw bytes after \binN as they arrive; false when the input ended first or the
  // count is over the limit (the bytes are then stepped over).
  bool ReadBinData(const TRtfControlWord& w, std::vector<uint8_t>* out);
};
