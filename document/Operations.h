// Operations and their recorded changes: TOperation (one undo step), the sub-operation base
// TSubOp and the sub-operations of the core (insert/delete, character and paragraph formats,
// forced layout, the default language, the overtype-over-several-ranges mode), the operation
// kinds of TDoc.DoOperation and their undo captions.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "platform/rtl/Bytes.h"

// Flags of TOperation::Flags.
enum TOperationFlag : uint8_t {
  ofWordChar = 1,
  ofSeparator = 2,
  ofChained = 4,
  ofFollowCaret = 8,
  ofDeletion = 16,
};

// The operation kinds of TDoc.DoOperation.
enum TOperationKind : uint8_t {
  okChangePageSettings = 0,
  okFormatParagraphs = 1,
  okFormatFont = 2,
  okGrowShrinkAttr = 3,
  okApplyFormatBrush = 4,
  okShrinkOnePage = 5,
  okFormatTabs = 6,
  okReapplyStyles = 7,
  okStepParagraphs = 8,
  okApplyStyle = 9,
  okFormatStyleList = 10,
  okUpdateStyle = 11,
  okInsertTextBlock = 12,
  okInsertString = 13,
  okPaste = 14,
  okPasteClippyBank = 15,
  okReplaceText = 16,
  okReplaceRangeText = 17,
  okMoveOrCopyRange = 18,
  okJoinParagraphs = 19,
  okSplitParagraphs = 20,
  okSortParagraphs = 21,
  okMoveParagraphs = 22,
  okChangeCaseOrLayout = 23,
  okChangeDefaultLanguage = 24,
  okAutoCorrectAtChar = 25,
  okAutoCorrectRange = 26,
  okSetSectionFormat = 27,
  okInsertBookmark = 28,
  okRemoveBookmark = 29,
  okMarkIndexEntry = 30,
  okMarkAllIndexEntries = 31,
  okEditField = 32,
  okRemoveHyperlinkAtCaret = 33,
  okRemoveSelectedHyperlinks = 34,
  okInsertHyperlink = 35,
  okShowHyperlinkAddresses = 36,
  okInsertTableOfContents = 37,
  okRemoveTocField = 38,
  okInsertFieldRecord = 39,
  okInsertField = 40,
  okUpdateFields = 41,
  okRemoveFields = 42,
  okChangeSectionBreak = 43,
  okToggleSameAsPrevious = 44,
  okRemoveSectionBreak = 45,
  okInsertSymbol = 46,
  okSetPageNumbering = 47,
  okInsertEnvelope = 48,
  okSetHyphenationOptions = 49,
  okChangeFieldTypes = 50,
  okApplyList = 51,
  okRemoveListFormat = 52,
  okDeleteList = 53,
  okApplyListAsNew = 54,
  okConvertListToText = 55,
  okReducePictureColors = 56,
  okChangeListNumberSize = 57,
  okChangeListDefinition = 58,
  okInsertNote = 59,
  okConvertNotes = 60,
  okInsertTable = 61,
  okGoToNextCell = 62,
  okFormatRows = 63,
  okMergeCells = 64,
  okSplitCells = 65,
  okSplitTable = 66,
  okDeleteCells = 67,
  okDistributeRowsEvenly = 68,
  okDistributeColumnsEvenly = 69,
  okApplyTableEdit = 70,
  okInsertRowsAbove = 71,
  okInsertRowsBelow = 72,
  okInsertColumnsLeft = 73,
  okInsertColumnsRight = 74,
  okInsertCells = 75,
  okAlignTableWithTableAbove = 76,
  okConvertTableToText = 77,
  okConvertTextToTable = 78,
  okChangeDocProps = 79,
  okInsertIndex = 80,
  okLockUnlockSelection = 81,
  okSetNoteSeparators = 82,
  okBeginMultiRangeTyping = 83,
  okSetFastNavMarks = 84,
  okFormatShapes = 85,
  okFormatDropCaps = 86,
  okSortTableRows = 87,
};
constexpr int kLastOperationKind = 87;
constexpr int kOperationCaptionCount = 68;


// The caption a kind gives its operation (some rows choose it from their arguments).
uint8_t OperationKindCaption(uint8_t kind, TOpArg a1, TOpArg a3);
// Whether a TFormatStyleListInfo (kind 10's argument) holds a style; a stub of the style code
// until it builds the record (document/OpStubs.cpp).
bool StyleListInfoHasStyles(TOpArg info);

// The caption text of an operation (the message table, ids 1020 + caption).
WideString OperationCaptionText(uint8_t caption);

// ---------------------------------------------------------------------------------------------

// One recorded change; see the class list in Operations.h and SubOps.cpp.
class TSubOp : public TObject {
 public:
  TDoc* Doc = nullptr;
  // The undo step; for the symmetric classes also the do step.
  virtual void Exchange() = 0;
  // The do step, used for the first execution and every redo.
  virtual void ExecuteFirst() { Exchange(); }
  // First execution, then the hand-over to the current operation.
  void Execute();
};

class TOperation : public TList {
 public:
  explicit TOperation(TDoc* doc, uint8_t caption);
  ~TOperation() override;
  TOperation(const TOperation&) = delete;
  TOperation& operator=(const TOperation&) = delete;

  std::unique_ptr<TStringList> FieldTextsBefore;
  std::unique_ptr<TStringList> FieldTextsAfter;
  TField* ActiveFieldBefore = nullptr;
  TField* ActiveFieldAfter = nullptr;
  // The body's page field results when the operation began and as it left them: layout rewrites
  // them outside the history, and undo and redo put back the ones their operation saw.
  TPageFieldTexts PageFieldsBefore;
  TPageFieldTexts PageFieldsAfter;
  uint32_t Serial = 0;
  uint8_t Flags = 0;
  uint8_t Caption = 0;
  TDoc* Doc;
  TCompoundFragment* SelectionBefore = nullptr;  // pooled; none when nothing was selected
  TCompoundFragment* SelectionAfter = nullptr;
  TLinePos CaretBefore{};
  TLinePos CaretAfter{};
  TOperation* Linked = nullptr;
  TDoc* NotedAfterUndo = nullptr;
  TDoc* NotedAfterRedo = nullptr;

  TSubOp* SubOp(int32_t i) const { return Get<TSubOp>(i); }
  void Undo();
  void Redo();
  bool LeavesTextUnchanged() const { return Caption == 64 || Caption == 66; }
  void ExtendToInsertions(int32_t firstSubOp, TTextPos& pos) const;
  void CollectFieldState(TStringList& list);
  void RestoreFieldState(TStringList* list, TField* field);
  void RestoreActiveField();
  // Links two operations of a move between documents (each names the other).
  static void Link(TOperation* a, TOperation* b);
};

// The process-wide document that leads synchronized scrolling after a linked undo or redo.
extern TDoc* LeadingDocument;
// The document a paste (kind 14) is running in, for the paste code; none otherwise.
extern TDoc* PastingDocument;
// The process-wide serial counter of operations.
uint32_t LastOperationSerial();
// The document whose operation an exception cut short (none when the last one ended well).
TDoc*& FailedOperationDoc();

// ---------------------------------------------------------------------------------------------
// Closes an operation that its code opened when that code throws: pops the open operation and
// rolls its recorded changes back (last first), so that the document is again what its history
// says; restores the caret, the selection and the flag stack, clears the dispatcher bytes and
// leaves the busy scope the guard entered. The exception then goes on to the application's
// handler. Used by DoOperation and by the commands that open an operation of their own.
// A guard left by an exception records its document as the failed one, for the application's
// handler to recover; the next outermost guard forgets it.
class TOperationGuard {
 public:
  explicit TOperationGuard(TDoc& doc);
  ~TOperationGuard();
  TOperationGuard(const TOperationGuard&) = delete;
  TOperationGuard& operator=(const TOperationGuard&) = delete;
  // The open operation, rolled back and destroyed by the guard unless released.
  void Hold(TOperation* op) { op_.reset(op); }
  void Release() { (void)op_.release(); }

 private:
  TDoc& doc_;
  int32_t flagDepth_;
  int32_t stackDepth_;
  size_t pendingDepth_;  // field codes taken out around an edit that the failure cut short
  int uncaught_;         // exceptions in flight when the guard began
  std::unique_ptr<TOperation> op_;
};

// ---------------------------------------------------------------------------------------------
// The sub-operations of the core.

// Forces layout from a page.
class TNullOp : public TSubOp {
 public:
  int32_t Page = 0;
  void Exchange() override;
};

// Ends the overtype-over-a-multi-range-selection mode.
class TDeactivate_OvertypeMulSel_Op : public TSubOp {
 public:
  void Exchange() override;
};

class TChgDefLangOp : public TSubOp {
 public:
  int32_t Language = 0;
  void Exchange() override;
};

class TNoteSepOp : public TSubOp {
 public:
  uint8_t Value = 0;
  void Exchange() override;
};

// Paragraph attribute values: paragraph (u32), count (u8), then count pairs of attribute index
// (u8) and value (u32), swapped with the paragraphs'.
class TFmtParsOp : public TSubOp {
 public:
  TMemory Changes;
  void Add(int32_t par, int attr, int32_t value);
  void Exchange() override;
};

// Applies a character format to a range; the removed codes are kept per paragraph: paragraph
// (u32), body length (u32), then position entries: position (u32), count (u8), count pairs of
// attribute (u8) and value (u32).
class TFmtFontOp : public TSubOp {
 public:
  TMemory Removed;
  int32_t FirstPar = 0, StartOffset = 0, LastPar = 0, EndOffset = 0;
  int32_t Applied = 0;  // interned: what the change sets; undefined attributes stay
  int32_t After = 0;    // interned: the format in effect at the range's end after the change
  TCharFormat AppliedFormat{};
  void ExecuteFirst() override;
  void Exchange() override;
};

// Inserts the held text or removes the text in the document.
enum TInsDelFlag : uint8_t {
  idInDocument = 1,
  idRegisters = 2,
  idUserInput = 4,
  idOwnsBuffer = 8,
};

class TInsDelOp : public TSubOp {
 public:
  ~TInsDelOp() override;
  uint8_t Flags = 0;
  uint8_t Story = 0;
  char16_t SingleChar = 0;
  TMemory* Text = nullptr;  // a text block
  int32_t Breaks = 0;
  TTextPos Start{};
  TTextPos End{};
  TList* KeptCodes = nullptr;
  // Where the caret goes after the last step.
  TTextPos CaretPos{};
  // Completed exchange steps (a failed first execution is kept when its change took place).
  uint32_t Steps = 0;
  // The number of field codes that stood before the text at its place when it was last inserted
  // or removed (-1: neither yet).
  int32_t LeadingCodes = -1;
  void Exchange() override;

 private:
  void Insert();
  void Remove();
  void AppendPars();
  void RemoveAppended();
  // Whether the paragraphs the last exchange made or took away (or joined) hold list items or
  // table cells, whose numbering may then change.
  bool BreaksTouchLists() const;
};

// Inserts or removes the start and end codes of a field (and, for a whole field, its entry in
// the document's field list).
class TInsDelFieldOp : public TSubOp {
 public:
  ~TInsDelFieldOp() override;
  uint8_t Present = 0;
  uint8_t Parts = 3;    // bit 0 the start code, bit 1 the end code
  // Bit 0 the field is not owned by the sub-operation; bit 1 the field's shape is deleted while
  // the field is out of the text.
  uint8_t OpFlags = 0;
  TField* Field = nullptr;
  int32_t StartPar = 0, StartOffset = 0, StartSkip = 0;
  int32_t EndPar = 0, EndOffset = 0, EndSkip = 0;
  void Exchange() override;
};

// Swaps characters of a paragraph (from a text position on, codes skipped) with the held ones.
class TFastReplaceOp : public TSubOp {
 public:
  int32_t Par = 0;
  int32_t Offset = 0;
  WideString Text;
  void Exchange() override;
};

// Swaps the code at a position with a state: 4 a cell-end code; 2, 6, 7, 8 a special-character
// code of that value.
class TFastReplaceOp2 : public TSubOp {
 public:
  int32_t Par = 0;
  int32_t Offset = 0;
  uint8_t State = 0;
  void Exchange() override;
};

// Swaps a field's code text.
class TEditFieldOp : public TSubOp {
 public:
  TField* Field = nullptr;
  WideString Code;
  void Exchange() override;
};

// Swaps a field's type and code text.
class TChgFldPropsOp : public TSubOp {
 public:
  TField* Field = nullptr;
  uint8_t Type = 0;
  WideString Code;
  void Exchange() override;
};

// Toggles notes between footnotes and endnotes.
class TConvertNotesOp : public TSubOp {
 public:
  ~TConvertNotesOp() override;
  TList* Notes = nullptr;  // TField* of the note bodies, pooled
  void Exchange() override;
};

// Exchanges paragraphs pair by pair (forwards when doing, backwards when undoing).
class TSortParsOp : public TSubOp {
 public:
  ~TSortParsOp() override;
  int32_t First = 0, Last = 0;
  bool Executed = false;
  bool Descending = false;
  TList* Pairs = nullptr;  // two items a pair, pooled
  void Exchange() override;
  // Exchanges two paragraphs of the range (their cell-end codes stay in place).
  void SwapPars(int32_t a, int32_t b);
};

// Swaps the page parameters of sections; the mirror and facing-page bytes are document-wide.
class TChgPageParamsOp : public TSubOp {
 public:
  ~TChgPageParamsOp() override;
  TList* Sections = nullptr;  // TSection*, pooled
  TMemory Params;             // one TPageParams per section
  void Add(TSection* section, const TPageParams& params);
  void Exchange() override;
};

// Moves Count paragraphs from Source so that the first stands at Dest (an index of the list
// without them); each step swaps the two for the way back. With KeepFieldCodes the container
// codes (note texts, headers and footers) at the start of the first paragraph the move touches
// stay there instead of travelling with their paragraph.
class TMoveParsOp : public TSubOp {
 public:
  int32_t Source = 0, Count = 0, Dest = 0;
  bool StoryChange = false;
  uint8_t SourceStory = 0, DestStory = 0;
  bool KeepFieldCodes = false;
  void Exchange() override;
};

// Swaps the document's default tab interval with the held one and, on the first execution,
// gives the held ranges a tab table through a nested operation; later executions toggle that
// operation's paragraph swaps.
class TFmtTabsOp : public TSubOp {
 public:
  ~TFmtTabsOp() override;
  int32_t TabInterval = 0;
  int32_t TabTable = kUndefined32;      // the tab-table number the paragraphs get; undefined: none
  TCompoundFragment* Ranges = nullptr;  // pooled; released after the first execution
  std::unique_ptr<TOperation> Nested;
  int32_t Executions = 0;
  void Exchange() override;
};

// What kind 10 puts in place: a copy of a style list whose styles remember (in IndexScratch)
// their index in the document's list, the names of the styles to re-apply, a style to update
// afterwards and the options: bit 0 update that style, bit 1 the re-applied style does not keep
// the paragraphs' own formatting (and an unmoved style is not re-applied), bit 2 no format
// differences are handed to the re-application.
class TFormatStyleListInfo : public TObject {
 public:
  TFormatStyleListInfo();
  ~TFormatStyleListInfo() override;
  std::unique_ptr<TStyleList> Styles;
  TStringList Names;
  int32_t StyleIndex = -1;
  uint8_t Options = 0;
  TList Objects;  // TObject*, owned
  // Adds a style of Styles by name, with every style based on it.
  void AddName(const WideString& name);
};

// Replaces the document's style list (and re-applies changed styles in a nested operation that
// the creator opened); undo swaps the lists back.
class TFmtStyleListOp : public TSubOp {
 public:
  std::unique_ptr<TOperation> Nested;
  int32_t Executions = 0;
  std::unique_ptr<TFormatStyleListInfo> Info;
  void ExecuteFirst() override;
  void Exchange() override;
};

// Swaps one list level with the held record.
class TFmtListLevelOp : public TSubOp {
 public:
  TListLevel* Level = nullptr;
  TListLevel Held{};
  void Exchange() override;
};

// Swaps a list's definition (its single-level flag and nine levels) with the held one.
class TFmtAutoListOp : public TSubOp {
 public:
  TAutoList* List = nullptr;
  std::unique_ptr<TAutoList> Held;
  void Exchange() override;
};

// Gives the document's selected shapes the held list, for undo and redo alike; recorded without
// running at the start of a shape operation.
class TSelShapesOp : public TSubOp {
 public:
  ~TSelShapesOp() override;
  TList* Shapes = nullptr;  // TShape*, pooled
  void Exchange() override;
};

// Sections.

// Swaps a block of each listed section with the held one: the section format (TSectFormat), or,
// for page numbering, the page-number format and first number.
class TFmtSectOp : public TSubOp {
 public:
  ~TFmtSectOp() override;
  TList* Sections = nullptr;  // TSection*, pooled
  TMemory Formats;
  bool PageNumbering = false;
  void Add(TSection* section, const TSectFormat& format);
  void AddPageNumbering(TSection* section, uint8_t format, int32_t start);
  void Exchange() override;
};

// Swaps everything but the paragraph range and number between two sections.
class TExchSectFmtOp : public TSubOp {
 public:
  TSection* A = nullptr;
  TSection* B = nullptr;
  void Exchange() override;
};

// The settings of a section that one section can take from another.
struct TSectionSettings {
  TColumnSettings Columns;
  uint8_t BreakKind;
  TPageParams Page;
  TField* HeaderFooter[6];
  uint8_t PageNumFormat;
  int32_t PageNumStart;
  TNoteOptions FootnoteOptions;
  TNoteOptions EndnoteOptions;
  static TSectionSettings Of(const TSection& s);
  void To(TSection& s) const;
};

// Gives the target the source's settings; undo gives back the target's own.
class TAssignSectOp : public TSubOp {
 public:
  TSection* Target = nullptr;
  TSection* Source = nullptr;
  TSectionSettings Saved{};
  void ExecuteFirst() override;
  void Exchange() override;
};

// Swaps the six header and footer references of a section.
class TChgSectHeadersOp : public TSubOp {
 public:
  TSection* Section = nullptr;
  TField* HeaderFooter[6] = {};
  void Exchange() override;
};

// Swaps the break kind of the section whose break code ends a paragraph.
class TChgSectBreakOp : public TSubOp {
 public:
  int32_t Par = 0;
  uint8_t Kind = 0;
  void Exchange() override;
};

// Swaps the footnote and endnote options of each listed section (two TNoteOptions a section)
// and the document's two note-mark formats with the held ones.
class TFmtNotesOp : public TSubOp {
 public:
  ~TFmtNotesOp() override;
  TList* Sections = nullptr;  // TSection*, pooled
  TMemory Options;
  TCharFormat FootnoteMark{};
  TCharFormat EndnoteMark{};
  // Whether the last step changed anything.
  bool Changed = false;
  void Add(TSection* section, const TNoteOptions& footnotes, const TNoteOptions& endnotes);
  void Exchange() override;
};

// Swaps the user's document properties with the held ones; the automatic ones stay.
class TChgDocPropsOp : public TSubOp {
 public:
  TDocProps Props;
  void Exchange() override;
};

// What the note dialogs hand over: the mark text (empty: numbered), its font and the note kind
// (1 footnote, 2 endnote) for a new note, and the formats of the two kinds of note marks.
struct TInsertNote_Options {
  WideString MarkText;
  WideString MarkFont;
  uint8_t NoteKind = 1;
  TCharFormat FootnoteMarkFormat = UndefinedCharFormat;
  TCharFormat EndnoteMarkFormat = UndefinedCharFormat;
};

// A section's page numbering as the page-number dialog gives it.
struct TPageNumbering {
  uint8_t Format = 0;
  int32_t Start = -1;
};

// What TDoc::ChangeFieldTypes gives each field: one extra text a field, after the type's keyword.
struct TFieldTypeChange {
  std::vector<WideString> Extras;
};

// Swaps the document's three words of hyphenation options with the held ones.
class TChgHyphOptOp : public TSubOp {
 public:
  uint32_t Options[3] = {0, 0, 0};
  void Exchange() override;
};

// What a paste inserts (TDoc::Paste): source 0 the clipboard, 1 a file (Text the file name,
// Word a further word), 2 RTF in memory, 3 a symbol (Word the character, Text the font name),
// as the paste mode says (3360: the standard paste). Extra bit 0: an internal paste; bit 1: no
// space adjustment for a memory source.
class TPasteRequest : public TObject {
 public:
  uint8_t Source = 0;
  uint8_t Extra = 0;
  int32_t Mode = 3360;
  int32_t Word = 0;
  WideString Text;
  // Source 2: the RTF to paste. Source 0: the clipboard format asked for (0: by content).
  const std::string* Memory = nullptr;
  uint32_t ClipFormat = 0;
};
constexpr int32_t kStandardPasteMode = 3360;

// Shapes (document/ShapeOps.cpp).
// Swaps the shape's picture with the held one; the one taken out is unloaded.
class TChgShapeGraphicOp : public TSubOp {
 public:
  ~TChgShapeGraphicOp() override;
  TShape* Shape = nullptr;
  std::unique_ptr<TDocGraphic> Held;
  void Exchange() override;
};

// Swaps the shape's properties with the held ones.
class TFmtShapeOp : public TSubOp {
 public:
  TShape* Shape = nullptr;
  TShapeProps Held;
  void Exchange() override;
};

// Takes a floating shape out of its z-order group: the shapes above it move down by one (up
// again on undo).
class TRmvShapeFromZOrderOp : public TSubOp {
 public:
  TShape* Shape = nullptr;
  bool Applied = false;
  void Exchange() override;
};

// Swaps the shape's z-order number with the held one and renumbers the shapes of its group
// between the two numbers.
class TChgShapeZOrderOp : public TSubOp {
 public:
  TShape* Shape = nullptr;
  int32_t Value = 0;
  void Exchange() override;
};

// What TDoc::FormatShapes (kind 85) is given besides the shapes and the mode: the new properties
// of each shape (mode 0), the new anchor (modes 1 and 3), the alignment of the special view
// (mode 1) and the z-order request (mode 4).
struct TFormatShapesRequest {
  std::vector<TShapeProps> Props;
  TTextPos Anchor{};
  int32_t Alignment = 1;
  uint8_t ZRequest = 0;
};

// Swaps the 32-bit words in which table rows' formats differ from the held ones (row handle,
// then word index and value pairs), and shows the point of the direction afterwards.
class TFmtRowsOp : public TSubOp {
 public:
  struct TRowWords {
    uint32_t Row;  // handle of the TTableRow
    std::vector<std::pair<uint32_t, uint32_t>> Words;
  };
  std::vector<TRowWords> Changes;
  int32_t TablePar = 0;  // the first paragraph of a merged group of the table
  int32_t ShowX[2] = {INT32_MIN, INT32_MIN};  // after undoing, after doing
  int32_t ShowY[2] = {0, 0};
  TLinePos ShowAt{};
  bool Done = false;
  void Exchange() override;
};

// Helpers shared by the operation files.
// The byte just after position pos - 1 (0 for pos 0): where the gap before position pos begins.
int32_t GapByteOfPos(const TPar& par, int32_t pos);
// The byte of position pos (just after the codes of the gap before it); Text.Size past the end.
int32_t ByteOfPos(const TPar& par, int32_t pos);
// Adds the fields and sections whose codes a text holds to the document's lists, or takes them
// out; frees them (for a removed text that is dropped).
void RegisterBlockObjects(TDoc* doc, const uint8_t* data, int32_t size, bool insert);
void FreeBlockObjects(TDoc* doc, const uint8_t* data, int32_t size);
// Frees a shape that is out of the text (its deleted bit set) with its document's list.
void FreeDeletedShape(TDoc* doc, TShape* shape);
// Whether a text holds field start or end codes.
bool BlockHasFieldCodes(const uint8_t* data, int32_t size);
// A record about to be freed leaves the document's link history and last-visited memory.
void ForgetField(TDoc* doc, const TField* f);
// The byte after the field codes that begin at byte (at most count of them).
int32_t SkipFieldCodes(const TPar& par, int32_t byte, int32_t count = 0x7FFFFFFF);
// The character format after the codes of bytes [0, byte).
TCharFormat FormatBeforeByte(const TPar& par, int32_t byte);
// Normalises the paragraph's codes and puts each run of format codes into attribute order, so
// that equal content has equal bytes.
void CanonicalizePar(TPar& par);
// The number of text positions in a run of paragraph bytes.
int32_t CountPositions(const uint8_t* data, int32_t size);
// Calls f(kind, value, pos) for every inline code of a paragraph text from a byte (standing at
// text position pos) on; pos is the position the code stands before, or the one it takes for
// codes of kinds 23 to 27.
template <class F>
void ForEachInlineCode(const TMemory& text, int32_t byte, int32_t pos, F f) {
  for (int32_t b = byte; b + 2 <= text.Size;) {
    if (GetLE16(text.Data + b) != 0) {
      ++pos;
      b += 2;
      continue;
    }
    if (b + kInlineCodeSize > text.Size) break;
    uint8_t kind = text.Data[b + 2];
    f(kind, GetLE32s(text.Data + b + 3), pos);
    if (IsObjectCodeKind(kind)) ++pos;
    b += kInlineCodeSize;
  }
}
// Walks a paragraph text unit by unit: onChar(c) for each character, onCode(kind, value) for
// each inline code; a code cut short at the end ends the walk.
template <class FChar, class FCode>
void ForEachTextUnit(const TMemory& text, FChar onChar, FCode onCode) {
  for (int32_t b = 0; b + 2 <= text.Size;) {
    if (char16_t c = GetLE16(text.Data + b)) {
      onChar(c);
      b += 2;
      continue;
    }
    if (b + kInlineCodeSize > text.Size) break;
    onCode(text.Data[b + 2], GetLE32s(text.Data + b + 3));
    b += kInlineCodeSize;
  }
}
extern uint8_t OvertypeMode;  // the Insert key state of the document window
// The font (a TRegFont handle) that shows c when font lacks it: font itself when it has it
// (a symbol font may take c - U+F000, which replaces c), else the document's fonts (when asked),
// the favourites, the fallback names and every installed font; 0 when none has it.
int32_t FindFallbackFont(TDoc* doc, char16_t& c, int32_t font, bool searchDocumentFonts);
