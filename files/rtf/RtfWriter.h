// The RTF writer's state and steps, shared by its parts: the entry, the output helpers and the
// document structure (RtfWriter.cpp: header, font, colour, style and list tables, information
// group, document properties), character and paragraph formatting with the paragraph writer
// (RtfWriterFormat.cpp), and the body: sections, tables, fields, notes, pictures and shapes
// (RtfWriterBody.cpp). WriteRtf is the entry point; it runs inside TDoc::WriteFile and writes
// through the context's output primitives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "files/rtf/RtfWords.h"
#include "platform/rtl/Types.h"

class TDoc;
class TPar;
class TField;
class TSection;
class TShape;
class TStyle;
class TAutoList;
class TMemory;
struct TDocWriteContext;
struct TListLevel;
struct TBorderSide;

// Writes the document or the range of the context as RTF; true on success (failures end the
// write by exceptions: the silent abort of a cancelled file error).
bool WriteRtf(TDocWriteContext& ctx);
// Fills the context's colour table, used fonts (with the character sets their text needs) and
// used lists; TDoc::WriteFile runs it before the RTF and Word writers.
void CollectFontsAndColours(TDocWriteContext& ctx);

// Writer flags: one process-wide byte, cleared at the start of each write.
enum TRtfWriterFlag : uint8_t {
  wfStyleSheet = 0x01,    // widow control is written as a definite on or off
  wfListTable = 0x02,     // a tab in text is \'09; each tab stop gets \jclisttab first
  wfCompact = 0x04,       // bytes 128-255 raw; a paragraph end is a backslash and a CR
  wfPictureMode = 0x08,   // pictures as PNG or JPEG blips instead of Windows metafiles
  wfSymbolResult = 0x10,  // a SYMBOL field's result: its characters are left out
  wfNotePending = 0x20,   // a note reference was opened: its text follows the next character
  wfListText = 0x40,      // list text: no table row definitions inside it
};

// One saved formatting state (PushFormatState / PopFormatState).
struct TRtfFormatState {
  int32_t Charset = 0;
  TParFormat ParFormat{};
  TCharFormat CharFormat{};
};

// The state that outlives one write: the flags, the last written character format, the
// character-set index of the current font (0..8), the binary-picture counter and the stack of
// saved formatting states. Writes must not nest; a write restores it when it ends, also when
// an exception passes (TRtfWriterStateGuard).
struct TRtfWriterState {
  uint8_t Flags = 0;
  TCharFormat CurrentCharFormat = WriterBaseCharFormat;
  int32_t Charset = 3;
  // While above 0, picture data is written as \binN and raw bytes instead of hexadecimal.
  int32_t BinaryPictures = 0;
  std::vector<TRtfFormatState> FormatStack;
};
TRtfWriterState& RtfWriterState();

// Saves the whole process-wide writer state and puts it back when the scope ends.
class TRtfWriterStateGuard {
 public:
  TRtfWriterStateGuard();
  ~TRtfWriterStateGuard();
  TRtfWriterStateGuard(const TRtfWriterStateGuard&) = delete;
  TRtfWriterStateGuard& operator=(const TRtfWriterStateGuard&) = delete;

 private:
  TRtfWriterState saved_;
};

// Raises the binary-picture counter for the scope (the clip bank's save raises it too).
class TRtfBinaryPictureScope {
 public:
  TRtfBinaryPictureScope() { ++RtfWriterState().BinaryPictures; }
  ~TRtfBinaryPictureScope() { --RtfWriterState().BinaryPictures; }
  TRtfBinaryPictureScope(const TRtfBinaryPictureScope&) = delete;
  TRtfBinaryPictureScope& operator=(const TRtfBinaryPictureScope&) = delete;
};

// The \fcharset value of each character-set index (0 symbol, 1..8 the code pages 1250..1257).
extern const uint8_t RtfCharsetValues[9];
// The code page of a character-set index (RtfCharsetIndexCodePages; 0 for the symbol set).
int32_t RtfCharsetCodePage(int32_t charset);
// The generator string of the information group.
extern const char* const RtfGeneratorName;

class TRtfWriter {
 public:
  explicit TRtfWriter(TDocWriteContext& ctx);
  ~TRtfWriter();
  TRtfWriter(const TRtfWriter&) = delete;
  TRtfWriter& operator=(const TRtfWriter&) = delete;
  // The whole file in its order (the body of WriteRtf).
  void Write();

  TDocWriteContext& Ctx;
  TDoc* Doc;
  TRtfWriterState& State;  // the process-wide state
  bool ToFile() const;
  bool Compact() const { return (State.Flags & wfCompact) != 0; }
  uint8_t Options() const;  // TDocSavingOptions::Flags
  // A clipboard copy runs (the command layer's copy mode), and its table-selection kind (0 none).
  bool ClipboardCopy() const;
  int32_t TableSelectionKind() const;

  // ----- Output helpers (RtfWriter.cpp). NeedDelimiter is the context's.
  void WriteRaw(std::string_view s);
  void WriteControl(std::string_view words);
  void WriteKeyword(int32_t keyword);
  void WriteGroupKeyword(int32_t keyword);
  void WriteDestKeyword(int32_t keyword);
  void WriteKeywordFlag(int32_t keyword, bool value);
  void WriteKeywordInt(int32_t keyword, int32_t value);
  void WriteUnicodeChar(char16_t c);
  void WriteHexChar(uint8_t b);
  void WriteText(std::string_view text);
  void WriteText(WideStringView text);
  void WriteBinary(const void* data, int32_t count);
  void WriteIntGroup(int32_t keyword, int32_t value);
  void WriteTextDestination(int32_t keyword, std::string_view text);
  void WriteTextDestination(int32_t keyword, WideStringView text);
  void WriteStarDestination(int32_t keyword, WideStringView text);
  void OpenGroup();   // "{"
  void CloseGroup();  // "}"
  // A paragraph end: \par, or in compact mode a backslash and a carriage return.
  void WriteParEnd();
  // One character of 8-bit text as WriteText writes it (a space first when NeedDelimiter is set).
  void WriteTextByte(uint8_t c);

  // ----- Tables and numbers (RtfWriter.cpp)
  // The colour-table index of a colour (0, the automatic entry, when it is not in the table).
  int32_t ColourIndex(int32_t colour) const;
  // The font-table number of a font (a TRegFont handle) in a character set.
  int32_t FontNumber(int32_t font, int32_t charset) const;
  // A symbol font (no character-set choice for its characters).
  bool IsSymbolFont(int32_t font) const;
  // A used list's number (1, 2, 3 ...; 0 when the list is not written).
  int32_t ListNumber(const TAutoList* list) const;
  // The style numbers of the three added character styles (N, N + 1, N + 2 with N the number of
  // paragraph styles written: at least 1, style 0).
  int32_t DefaultParagraphFontStyle() const;
  int32_t FootnoteReferenceStyle() const { return DefaultParagraphFontStyle() + 1; }
  int32_t EndnoteReferenceStyle() const { return DefaultParagraphFontStyle() + 2; }

  // ----- Document structure (RtfWriter.cpp)
  void WriteFontTable();
  void WriteColourTable();
  void WriteStyleSheet();
  // cf and pf: the style's formats through its based-on chain.
  void WriteStyle(int32_t index, TCharFormat cf, TParFormat pf);
  void WriteListTable();
  void WriteList(TAutoList& list);
  void WriteListLevel(const TListLevel& level);
  void WriteInfoGroup();
  void WriteDocumentProps();
  // Fragment output: \shpsel and every shape of the document.
  void WriteFragment();

  // ----- Character and paragraph formatting (RtfWriterFormat.cpp)
  // One character attribute (0..22) with its value.
  void WriteCharAttr(int32_t attr, int32_t value);
  // Every attribute of f whose value differs from CurrentCharFormat (undefined ones skipped);
  // CurrentCharFormat takes the values written.
  void WriteCharFormatChange(const TCharFormat& f);
  // The fields of New that differ from Old.
  void WriteParFormat(const TParFormat& newFormat, const TParFormat& oldFormat);
  // New against Current, with \pard when that is shorter or needed; true when anything was written.
  bool WriteParFormatChange(const TParFormat& newFormat, const TParFormat& current);
  void WriteBorder(int32_t sideKeyword, const TBorderSide& side);
  // Writes one paragraph, or its part from start to end (end < 0: to its end).
  void WriteParagraph(int32_t par, int32_t start, int32_t end);
  // The text and codes of a paragraph from start to end (a list label paragraph has no index:
  // -1), with its character formatting.
  void WriteParText(TPar& par, int32_t parIndex, int32_t start, int32_t end);
  // After \f was written for the current font: the current character set becomes the set of
  // the entry written (the font's first one when it has none for the current set).
  void FollowFontCharset();
  // The font has a font-table entry for the character set.
  bool FontHasCharset(int32_t font, int32_t charset) const;
  // One character of the document's text (the character-set choice, \u).
  void WriteDocChar(char16_t c);
  // A special character (inline code 23).
  void WriteSpecialChar(int32_t value);
  // The list text of a numbered paragraph ({\listtext ...}).
  void WriteListText(TPar& par);
  void PushFormatState();
  void PopFormatState();
  void ResetFormats();

  // ----- Body: sections, tables, fields, notes, pictures, shapes (RtfWriterBody.cpp)
  void WriteBody();
  void WriteSectionProps(TSection* section);
  void WriteSectionBreakKind(TSection* section);
  void WriteHeaderFooter(TField* field, int32_t keyword);
  // A field code (icFieldStart or icFieldEnd) of a field at a position of a paragraph.
  void WriteFieldCode(uint8_t code, TField* field, int32_t par, int32_t offset);
  void WriteNote();
  void WritePicture(TShape* shape);
  void WriteShape(TShape* shape, int32_t par);
  // The object codes met in a paragraph's text, at offset of par: a section break (code 24),
  // a cell end (25), a row end (26) and an inline shape (27). The section and the shape are nil
  // when the code's handle names none; field codes whose handle names no field are skipped.
  void WriteSectionBreak(TSection* section, int32_t par, int32_t offset);
  void WriteCellEnd(int32_t par, int32_t offset);
  void WriteRowEnd(int32_t par, int32_t offset);
  void WriteInlineShape(TShape* shape, int32_t par, int32_t offset);
  // At the start of a paragraph: a drop-cap frame (true when the paragraph is one and was
  // written as such), else the table row definition when one is due.
  bool WriteDropCap(int32_t par);
  void WriteTableRowDef(int32_t par);

  // ----- State of one write (the body's own state follows in its block)
  TPar* CurPar = nullptr;  // the paragraph being written
  int32_t CurParIndex = -1;
  // The character format the codes give at the position being written (CurrentCharFormat is what
  // the file says; inside a field code or a local group the two may differ).
  TCharFormat InForce{};
  // The paragraph format last written (the format the RTF reader has in force).
  TParFormat CurParFormat{};
  // The fields opened and not yet closed, in order of opening.
  std::vector<TField*> OpenFields;
  // The picture bullets of the list table, in order (\levelpictureN is an index into it).
  std::vector<TShape*> ListPictures;
  TMemory* Scratch = nullptr;  // from the pool; released by the destructor
  // While list text is written: the character a picture bullet stands as (0 otherwise).
  char16_t LabelBullet = 0;

  // ----- Body state (RtfWriterBody.cpp)
  // The section written first (its settings are compared against the empty page parameters).
  TSection* FirstSection = nullptr;
  // The notes whose references opened, written after the next character (wfNotePending); one
  // character may carry several references.
  std::vector<TField*> PendingNotes;
  // The character format at the reference of the pending note.
  TCharFormat NoteRefFormat{};
  // The section whose properties are being written, and whether it is the first one written
  // (its headers and footers are written only while this is set).
  TSection* HeaderSection = nullptr;
  bool HeaderSectionFirst = false;
  // A header or footer container whose text is one empty paragraph (or that has no text).
  // Bytes as hexadecimal digits, also while binary picture data is on.
  void WriteHexData(const std::vector<uint8_t>& bytes);
};
