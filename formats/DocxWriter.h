// The Office Open XML (.docx) writer: the package with its parts, relationships, content types,
// settings and document properties (DocxWriter.cpp), paragraph and run properties
// (DocxWriterProps.cpp), numbering and styles (DocxWriterStyles.cpp). The entry is WriteOoxml
// (files/SaveStandIns.h), which runs TDocxWriter::Write inside TDoc::WriteFile.
//
// Every part is built as a tree of XML nodes, saved into a fresh temporary folder and packed into
// the save routine's new file; the document is never changed by a write.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

class TAutoList;
class TDoc;
class TField;
class TSection;
class TShape;
class TTableRow;
class TDocGraphic;
struct TNoteOptions;
class TStyle;
class TXML;
struct TBorderSide;
struct TDocWriteContext;
struct TDropCap;
struct TListLevel;
struct TTextRange;

// What is being written, for the property writers: bit 0 the styles part, bit 1 paragraph
// borders, bit 2 the runs of a field's marks. Cleared at the start of each write.
enum : uint8_t { dwfStyles = 1, dwfParBorders = 2, dwfFieldMarks = 4 };
extern uint8_t DocxWriteFlags;

// "auto" for the automatic colour, else six lower-case hexadecimal digits RRGGBB.
std::string DocxColorValue(int32_t color);

// Puts the children of a part's elements in the order the WordprocessingML schema gives
// (formats/DocxSchemaOrder.cpp); children it does not name keep their order.
void PutDocxChildrenInSchemaOrder(TXML& root);

// The relative path of the package parts below the temporary folder, with "/".
constexpr const char* kDocxDocumentPart = "word/document.xml";

class TDocxWriter {
 public:
  explicit TDocxWriter(TDocWriteContext& ctx);
  ~TDocxWriter();
  TDocxWriter(const TDocxWriter&) = delete;
  TDocxWriter& operator=(const TDocxWriter&) = delete;

  // Writes the package into the save routine's new file (or memory): 0, or 2 when the archive
  // could not be written. A part that cannot be made raises its error; the temporary folder
  // goes on every path.
  int32_t Write();

  TDocWriteContext& Ctx;
  TDoc& Doc;

  // ----- Package (DocxWriter.cpp)
  // A new part root: a child of the container whose Path is the part's path below the folder.
  TXML& AddPart(std::string_view path, std::string_view rootName);
  void AddDefaultContentType(int32_t index);
  void AddOverride(std::string_view partName, std::string_view contentType);
  // A relationship of the owner part (none: nothing, empty id); the same internal target of one
  // owner shares its id.
  std::string AddRelationship(TXML* owner, std::string_view type, std::string_view target, bool external);
  // The namespace declarations of a kind of root: 0 document, header, footer and notes roots,
  // 1 settings, 2 numbering, 3 styles.
  static void AddNamespaces(TXML& root, int32_t kind);
  // A program marker, written as "<!-- name=value -->".
  static void AddMarker(TXML& parent, std::string_view name, WideStringView value);
  void WriteSettings();
  void WriteDocProps();
  // Kind 1 footnotes, 2 endnotes.
  void EnsureNotesPart(int32_t kind);
  // A selection-saving command writes the document.
  bool SavingSelection() const;

  // ----- Paragraph and run properties (DocxWriterProps.cpp)
  static void SetIntVal(TXML& element, int32_t value);
  static void SetToggleVal(TXML& element, int32_t value);
  void WriteBorder(const TBorderSide& side, TXML& element);
  void WriteTabs(const TParFormat& format, TXML& tabs);
  // The new w:pPr, or null when nothing was written.
  TXML* WriteParProps(const TParFormat& format, TXML& parent);
  void WriteRunProps(const TCharFormat& format, TXML& parent);

  // ----- Numbering and styles (DocxWriterStyles.cpp)
  void AssignStyleIds();
  void WriteNumbering();
  void WriteStyles();
  // The styles of the document followed by the note-reference styles the write added.
  int32_t StyleCount() const;
  const TStyle* StyleAt(int32_t index) const;
  const std::string& StyleId(int32_t index) const;
  // The list number the numbering part gives a list (0: not written).
  int32_t ListNumber(const TAutoList* list) const;

  // ----- Body text, fields, notes, sections, headers and footers (DocxWriterBody.cpp)
  // Writes a range of one story into the parent, with the owner's relationships.
  void WriteStory(const TTextRange& range, TXML& owner, TXML& parent);
  void WriteRange(TTextRange range, TXML& parent);
  // One w:p (two for a drop cap) from the start offset to the end offset.
  void WriteParagraph(int32_t index, int32_t start, int32_t end, TXML& parent);
  TXML& EnsureRun();
  TXML& EnsureText();
  // The paragraph's w:pPr, made as its first child when there is none.
  TXML& EnsureParProps();
  // code: icFieldStart or icFieldEnd.
  void WriteFieldCode(uint8_t code, TField* field);
  void WriteNoteReference(TField* mark);
  void WriteSectPr(TSection& section, TXML& parent);
  void WriteNoteProps(const TNoteOptions& options, TXML& element);
  // Slot 0 to 5 of the section whose w:sectPr is being written.
  void WriteHeaderFooter(int32_t slot);
  // The paragraph format reduced against its style's effective format (style always kept).
  TParFormat ReducedParFormat(const TParFormat& own) const;
  // The character format reduced against the paragraph style's effective character format.
  TCharFormat ReducedCharFormat(const TCharFormat& format) const;
  bool IsLastSavedPar(int32_t par) const;

  // ----- Tables (DocxWriterTables.cpp)
  // The table branch of WriteRange: the rows the range touches from its start, as one w:tbl; the
  // range then starts after them.
  void WriteTable(TTextRange& range, TXML& parent);
  void WriteRowFormat(const TTableRow* compare, const TTableRow& row, TXML& element);
  static void WriteDxaWidth(int32_t value, TXML& element);

  // ----- Pictures, shapes and horizontal rules (DocxWriterPictures.cpp)
  void WriteShape(TShape* shape, TXML& run);
  // Stores the picture (a metafile or SVG as its PNG rendition) and relates it to the owner
  // part: the relationship id. A picture whose file cannot be read raises "Cannot open file".
  std::string WriteMediaPart(TShape& shape);
  void WriteSvgExtension(TDocGraphic& picture, TXML& blip);
  // w:pict with a VML shape of the picture (picture bullets).
  void WriteVmlPicture(TShape& shape, TXML& parent);
  // A source equal to one stored already gives back that one's name; otherwise an empty
  // placeholder is made and the ZIP writer reads the source in its place.
  void RegisterMediaFile(const WideString& source, const WideString& placeholder, std::string& name);
  WideString EnsureMediaFolder();
  static void WriteWrapPolygon(const std::vector<TPoint>& points, TXML& polygon);

  // ----- State of one write
  // What one story writer keeps (saved and put back around a nested story: a note, a header).
  struct TStoryState {
    TXML* Par = nullptr;     // the w:p being filled
    TXML* PPr = nullptr;     // its w:pPr, or none
    TXML* Run = nullptr;     // the current run, or none
    bool BreakSeen = false;  // a section break or paragraph end was written in the paragraph
    bool Closing = false;    // the story's end: field ends are not deferred any more
    int32_t ParIndex = -1;
    int32_t Style = 0;       // the paragraph's style index
    int32_t Kind = 0;        // the story of the range's first paragraph
    int32_t TableDepth = 0;  // -1: tables are written as plain paragraphs
    std::vector<TField*> DeferredEnds;
  };
  TStoryState Story;
  TCharFormat RunFormat{};  // the format in force at the writing position
  std::vector<TField*> OpenFields;
  TSection* SectPrSection = nullptr;
  TXML* SectPrElement = nullptr;
  TXML* Container = nullptr;
  TXML* Types = nullptr;
  TXML* DocumentRoot = nullptr;
  TXML* OwnerPart = nullptr;
  TXML* NumberingRoot = nullptr;
  int32_t RelationshipNumber = 0;
  int32_t MediaNumber = 0, HeaderNumber = 0, FooterNumber = 0;
  TXML* NotesRoots[2] = {nullptr, nullptr};
  int32_t NextNoteId[2] = {0, 0};
  uint8_t DefaultTypes = 0;
  WideString TempFolder;  // ends with "/"
  std::vector<WideString> TempFiles;
  std::vector<WideString> MediaNames;
  std::vector<WideString> MediaSources;  // the stored sources, by media name
  std::vector<int64_t> MediaSizes;
  int32_t DrawingNumber = 0;  // the last wp:docPr id
  // The note-reference styles (indices past the document's styles), -1 none.
  int32_t NoteRefStyles[2] = {-1, -1};
  bool ReferencePending[2] = {false, false};
  // The drop cap of the paragraph being written (its frame ends the paragraph's properties).
  const TDropCap* PendingDropCap = nullptr;
  int32_t Result = 0;
  // Style ids, complete effective formats and the styles the write added, by style index.
  std::vector<std::string> StyleIds;
  std::vector<TCharFormat> EffectiveChar;
  std::vector<TParFormat> EffectivePar;
  std::vector<std::unique_ptr<TStyle>> AddedStyles;
  // The fields by their place in the document's field list (a bookmark's id).
  std::unordered_map<const TField*, int32_t> FieldIds;
  // The style each written list level is linked to.
  std::unordered_map<const TListLevel*, int32_t> LevelStyles;
};

// The product name and version the writers share, from the RTF generator name.
std::string DocxApplicationName();
std::string DocxApplicationVersion();
