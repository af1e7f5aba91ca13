// The document model: one open document (TDoc) with its paragraphs in four stories, sections,
// styles, fields, selection, undo history and view state; and the document unit's start-up.
// The file is long because it declares one class: TDoc's members are defined by concern in
// document/, layout/ and files/, but C++ keeps a class's declarations in one place. Moving the
// layout and printing members behind a header of their own needs them out of the class first.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/CharFormat.h"
#include "document/FormatIndex.h"
#include "document/Fragment.h"
#include "document/InlineCodes.h"
#include "document/LayoutServices.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/ParFormat.h"
#include "document/StateFlags.h"
#include "document/TextPos.h"
#include "foundation/Containers.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Region.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/FileIdentity.h"

class TDocFormBase;
class TCodKey;
class TFormatStyleListInfo;
struct TInsertNote_Options;
class TLayoutServices;
class TStyleList;
class TFileStream;
struct TDocOpeningOptions;
struct TDocReadContext;
struct TDocSavingOptions;
struct TLayoutConversion;
class TCanvas;
class TServiceBitmap;
class TShape;
struct TLine;
class TPdfTarget;
class TOperation;
class TSubOp;
class TTableRow;
struct TRowFormat;
struct TRowMeasure;
struct TFormatRowsArgs;

// Arguments of TDoc.DoOperation: integers, bytes or references (pointer-sized so that a
// reference fits).
using TOpArg = intptr_t;

// What TDoc.FixSpacingAt did: spaces removed left and right of the position, a space inserted.
struct TSpacingResult {
  int32_t Left = 0;
  int32_t Right = 0;
  bool Inserted = false;
};

// The lists of the objects in the selection (TDoc::SelectionObjects): fields of a requested
// type, hyperlinks, notes of either kind and both sorted, TOC and INDEX fields, heading paragraphs
// (indexes) and drop caps.
enum TSelectionObjectList : int {
  solTyped,
  solHyperlinks,
  solFootnotes,
  solEndnotes,
  solAllNotes,
  solTocFields,
  solIndexFields,
  solHeadings,
  solDropCaps,
};

// One evaluated field (TDoc::EvaluateField): the new result (at most 256 characters), whether it
// can be written over the old one in place (same length, both only ASCII letters and digits), the
// field's range at evaluation and the attributes the result is to receive (undefined but those
// the evaluation sets).
struct TField_UpdatedValue_Info {
  TField* Field = nullptr;
  WideString Result;
  uint8_t InPlace = 0;
  TTextRange Range{};
  TCharFormat Format = UndefinedCharFormat;
};

// The sets of field types of updating: the types an update evaluates, those the print check looks
// for (without PAGE and SECTION), those that need layout, and the statistics fields.
TFieldTypeSet UpdatableFieldTypes();
TFieldTypeSet PrintCheckFieldTypes();
TFieldTypeSet LayoutFieldTypes();
// The fields that show a page number or a count of pages.
TFieldTypeSet PageFieldTypes();
// Page fields with the text of their results.
using TPageFieldTexts = std::vector<std::pair<TField*, WideString>>;
TFieldTypeSet StatisticsFieldTypes();

// What field results read of the document that the document-file code will keep: the dates of
// the last save and print and the last saver's name.
struct TDocFieldValues {
  WideString LastSavedBy;
  TDateTime SavedAt = 0, PrintedAt = 0;
};

struct TTOC_Options;

// The built-in style ids of the envelope address and return address.
constexpr int32_t kEnvelopeAddressId = 36;
constexpr int32_t kEnvelopeReturnId = 37;

// The options of applying a drop cap; kDropCapKeep (and a negative distance, an empty font name)
// leave the old value of a drop cap applied again.
constexpr uint8_t kDropCapKeep = 0xFF;
struct TDropCapOptions {
  uint8_t Position = kDropCapKeep;
  uint8_t Lines = kDropCapKeep;
  int32_t Distance = -1;
  WideString FontName;
};

// A drop cap saved around an edit at its paragraph's start.
struct TDropCapEdit {
  int32_t Par = 0;
  int32_t Length = 0;
  TDropCap Record;
  TCharFormat Format;  // at the paragraph start
};

// The size search of a drop cap: the largest size (half-points) whose capital stays below the
// target height, with the raise it then gets. Lengths are sixteenths of a 96-dpi pixel.
struct TDropCapSize {
  bool Found = false;  // false: even size 2 reaches the target; size and raise stay
  int32_t Size = 0, RaisePoints = 0, RaiseTwips = 0;
  int32_t Target = 0, A = 0, B = 0;  // the target and the capital's box above and below the baseline
};
// lineFormats: the character formats of the text after the capital, in order.
TDropCapSize MeasureDropCap(const std::vector<TCharFormat>& lineFormats, int32_t lineSpacing, bool multiple,
                            int32_t lines, const TCharFormat& capFormat, WideStringView capital);

class TDoc : public TObject {
 public:
  explicit TDoc(bool withWindow);
  ~TDoc() override;
  TDoc(const TDoc&) = delete;
  TDoc& operator=(const TDoc&) = delete;

  // The state-flag stack: 16-bit entries (flag number in the low byte, old value in bit 15), in
  // a block that grows with realloc.
  struct TFreeBlock {
    void operator()(void* p) const { free(p); }
  };
  std::unique_ptr<uint16_t[], TFreeBlock> FlagStack;
  int32_t FlagStackCapacity = 0;  // bytes
  int32_t FlagStackSize = 0;      // bytes
  std::unique_ptr<TMemory> ScratchBuffer;
  TList* ScratchList = nullptr;
  std::string CompanionFileName;
  int CompanionFileHandle = -1;
  uint8_t Modified = 0;
  uint8_t FileStateByte = 255;
  uint8_t SavedViewKind = 0;
  int32_t SavedScrollX = 0, SavedScrollY = 0;
  int32_t Serial = 0;
  std::unique_ptr<TParList> Paragraphs;  // owns the paragraphs
  int32_t LayoutWord1 = 0x7FFFFFFF;
  TList* IndexLists[4] = {};
  std::unique_ptr<TMemory> IndexBuffer;
  TList* ListOfLists = nullptr;
  int32_t LayoutWord2 = INT32_MIN;
  TList* Graphics = nullptr;  // owned objects
  int32_t StoryCounts[4] = {1, 0, 0, 0};
  TList* Pages = nullptr;
  int32_t Zoom = 100;
  uint8_t ViewKind = 0;
  uint8_t ViewModes[3] = {0, 0, 0};
  // The view option that keeps text from starting left of the margin.
  uint8_t ViewNegativeIndents = 0;
  WideString FileName;
  int32_t Format = 0;  // TDocFormat of the file
  // Plain-text reading: a document that is to stay empty reads nothing; one made from UTF-16
  // clipboard text is read as UTF-16 little-endian without further tests.
  uint8_t StaysEmpty = 0;
  uint8_t FromUtf16Clipboard = 0;
  int32_t ViewSetting1 = 1;
  uint8_t ViewSetting2 = 0;
  uint8_t FitMode = 0;
  TDocFormBase* Form = nullptr;
  std::string Password;  // held enciphered by the encrypted-format code
  // Encrypted documents: the key derived from the password, kept so that later saves need no new
  // derivation; dropped (and wiped) with the document or when the password changes.
  std::shared_ptr<TCodKey> CodKey;
  std::unique_ptr<TStyleList> Styles;
  int32_t Zoom2 = 100;
  int32_t PixelsPerInchY = 96, PixelsPerInchX = 96;
  uint8_t LayoutRecord[4] = {0, 1, 0, 0};
  int32_t LayoutRecordWord = 360;
  int32_t ExtentX = 0, ExtentY = 0, ScrollX = 0, ScrollY = 0;
  int32_t PageMetrics[8] = {};
  TLinePos Caret{};
  TCompoundFragment* Selection = nullptr;
  TCompoundFragment* SavedSelections[4] = {};
  TList* SelectedObjects = nullptr;
  TList* SelectionLists[2] = {};
  // Set while the selection is whole list paragraphs chosen by their numbers: the numbers are
  // shown selected with them.
  uint8_t ListNumberSelection = 0;
  // Set while list items are being selected: the selection changes made meanwhile keep
  // ListNumberSelection, which every other selection change clears.
  uint8_t ListSelectBusy = 0;
  TLinePos Anchor{};
  uint8_t StateFlags[256] = {};
  TList* History = nullptr;  // operations, owned
  int32_t HistoryIndex = -1;
  int32_t SavePoint = -1;
  int32_t AutoSavePoint = INT32_MIN;
  int32_t BackupPoint = INT32_MIN;
  std::unique_ptr<TPostActions> PostActions;
  TObject* CurrentOperation = nullptr;
  TList* OperationStack = nullptr;
  int32_t DefaultTabInterval = 720;
  TList* Sections = nullptr;  // TSection*, owned
  TList* SectionsByPar = nullptr;
  TCharFormat FootnoteMarkFormat{};
  TCharFormat EndnoteMarkFormat{};
  uint8_t NoteSeparators = 3;
  // The document properties, and whether they changed since the file code last wrote them.
  TDocProps DocProps;
  uint8_t DocPropsChanged = 0;
  // ===== Save as web page (files/forms/WebPage.cpp) =====
  // The web page's title, keywords and author. A new document's title is the one character 0,
  // which the dialog replaces with the document's title; an empty title the user saved stays.
  struct TSaveAsWeb_Info {
    WideString Title = WideString(1, u'\0');
    WideString Keywords, Author;
    bool operator==(const TSaveAsWeb_Info&) const = default;
  };
  TSaveAsWeb_Info SaveAsWeb_Info;
  // Set by the code that builds documents for the clipboard: the final paragraph mark is not part
  // of the content, so a section's last paragraph is the one before it.
  uint8_t FinalMarkExcluded = 0;
  // ===== Document settings the files carry (files/rtf/RtfSettings.cpp) =====
  // The file an autosaved copy was made of; the default-language coding value as the file gave
  // it; the widow-control default (1: new paragraphs avoid widows and orphans).
  WideString AutosavedOrigName;
  int32_t DefaultLangCoding = 0;
  uint8_t WidowControl = 0;
  // The writing target: the amount aimed at, the amount it is counted from (0x7FFFFFFF: not yet
  // set) and its kind.
  int32_t WritingTarget = 0;
  int32_t WritingTargetRef = 0x7FFFFFFF;
  uint8_t WritingTargetKind = 0;
  // The statistics (counted in slices by the idle pass): a stamp raised by every change of a
  // paragraph's text, the paragraph counted next (downwards; -1 when the count is complete), the
  // stamp and paragraph count it was started for, the totals, and whether the writing target's
  // event played.
  uint32_t ContentStamp = 0;
  int32_t StatCursor = -1;
  uint32_t StatStamp = 0xFFFFFFFF;
  int32_t StatParCount = -1;
  int64_t StatWords = 0, StatChars = 0, StatCharsNoSpaces = 0, StatLines = 0;
  int64_t StatRunWords = 0, StatRunChars = 0, StatRunCharsNoSpaces = 0, StatRunLines = 0;
  uint8_t TargetReached = 0;
  // The keyboard layout changed: the document reads it again before the next typed character.
  uint8_t KeyboardLayoutStale = 0;
  uint8_t TableSelectionMode = 0;
  // The clipboard collector's bank document.
  uint8_t ClippyBank = 0;
  // ===== RTF reading (files/rtf/RtfReader.cpp) =====
  // A document made for pasting: where the paste goes (TPasteTargetFlag bits: outside the body,
  // in a header or footer, in a note, in a table, tables not allowed); 0 in an ordinary load.
  uint8_t PasteTarget = 0;
  // Read only the document's properties (the open dialog's preview of a Word binary file).
  uint8_t ReadPropertiesOnly = 0;
  // The file marked headings as folded.
  uint8_t HasFoldedHeadings = 0;
  TList* Fields = nullptr;  // TField*, owned
  // The field index (document/Fields.cpp): every record in the order of its start code, the
  // locked ranges, and the bookmark names in document order (each with its record) and sorted.
  TList* FieldList = nullptr;
  TList* LockedList = nullptr;
  int32_t FieldTableWord = -1;
  // The paragraphs whose field positions are stale; INT32_MIN in the first: the whole index.
  int32_t DirtyFirstPar = INT32_MIN;
  int32_t DirtyLastPar = 0x7FFFFFFF;
  // Paragraphs from FieldShiftFrom on moved by FieldShiftBy since the field index was exact: the
  // records there move with them instead of being looked up again.
  int32_t FieldShiftFrom = 0;
  int32_t FieldShiftBy = 0;
  std::unique_ptr<TStringList> BookmarkNames;
  std::unique_ptr<TStringList> BookmarkNamesSorted;
  // The objects of the selection by kind (TSelectionObjectList), for commands and panels.
  TList* SelectionObjects[9] = {};
  TList* TableListLists[2] = {};
  int32_t Counters[3] = {1, 1, 1};
  uint8_t CaptionOverride = 255;
  uint8_t CaptionByte = 1;
  TDateTime CreatedAt = 0;
  TField* ActiveHeaderFooter = nullptr;
  int32_t HeaderFooterPage = 0;
  TLinePos BodyCaret{};
  int32_t LastBookmark = -1;
  TField* LastBookmarkField = nullptr;
  int32_t LastIndexEntry = -1;
  TField* LastIndexEntryField = nullptr;
  // The PDF page being written while the document is exported; nil otherwise.
  TPdfTarget* PdfTarget = nullptr;
  TCompoundFragment* SearchStart = nullptr;
  // The find state (commands/FindCommands.cpp). SearchScope: 0 the whole text scope, 1 within
  // the ranges of SearchRange (a selection the search keeps to), 2 the rest of the document after
  // them (SearchRange still holds them, so that their ends are known). SearchLeft: the selection's
  // last range (or the caret, as an empty range) as the last find action left it; the scope and
  // SearchHitSelected (that selection is a match the search made) hold only while it is so.
  std::vector<TTextRange> SearchRange;
  uint8_t SearchScope = 0;
  bool SearchHitSelected = false;
  TTextRange SearchLeft{{{-1, 0}, 0, 0}, {{-1, 0}, 0, 0}};
  // The last match with its context parts (a replacement matches a leading context again).
  TTextRange LastWholeMatch{};
  TCompoundFragment* OtherFragments[3] = {};
  TList* PerDocLists[9] = {};
  // ===== Post-load fix-ups (files/PostLoadFixups.cpp) =====
  // A document made for pasting: the bookmark names the paste target already uses (nil in an
  // ordinary load); pasted bookmarks of those names are renamed.
  std::unique_ptr<TStringList> PasteTargetBookmarks;
  // ===== Split view (layout/SplitView.cpp) =====
  // One window shows two panes of the document. The live view state is the active side's pane;
  // the other pane keeps its view state in SplitPane and its picture in PaneBitmap.
  uint8_t SplitOn = 0;
  // [View] "Flags" bit 0x1000 when the split was last switched on (1 side by side, 0 one above
  // the other); -1 for a document never split.
  int8_t SplitOrientation = -1;
  int32_t SplitPosition = 5000;  // of the first pane, in 1/100 % of the client area
  uint8_t SplitActiveSide = 0;   // 0 the top or left pane, 1 the other
  uint8_t PanePaintPending = 0;  // the text changed: the idle pass paints the other pane again
  std::unique_ptr<TSplitView_PaneData> SplitPane;
  struct TPaneBitmapFree {
    void operator()(TServiceBitmap* b) const;
  };
  std::unique_ptr<TServiceBitmap, TPaneBitmapFree> PaneBitmap;
  void ToggleSplitView();
  void SwapSplitSides();
  void SwapSplitPanes(bool keepSelection);
  void SyncSplitPanes();
  void PaintOtherPane();
  uint8_t FindHighlightPending = 0;
  TCompoundFragment* FindHighlights = nullptr;
  int32_t SavedScroll[2] = {0, -1};

  // ===== Box painting (layout/BoxPaint.cpp) =====
  // What the current pass of TBox::Paint draws: 1 backgrounds and shading, 2 text, 4 borders and
  // separators; 7 all.
  uint8_t PaintPhase = 0;
  // While a header or footer is edited, the body's boxes are not painted (a command toggles it).
  uint8_t HideBodyText = 0;
  // Borderless cells show their gridlines whatever the view option says.
  uint8_t ForceGridlines = 0;
  // The anchor marker of the selected shapes in view pixels (TPage::GetAnchorMarkerRect).
  TRect AnchorMarkerRect{};
  // The selection frames of the selected shapes, collected by a full paint (service-bitmap
  // pixels, as the selection regions).
  TRegion ShapeFrameRegion;

  // Paragraph accessors.
  int32_t ParCount() const { return Paragraphs->Count; }
  TPar* Par(int32_t index) const { return Paragraphs->Get(index); }
  int32_t ParLength(int32_t index) const { return Par(index)->Length; }
  char16_t CharAt(int32_t par, int32_t offset) const { return Par(par)->CharAt(offset); }
  void RangeSpanInPar(const TTextRange& r, int32_t par, int32_t& startOffset, int32_t& endOffset) const;

  // State flags.
  bool Flag(TStateFlag n) const { return StateFlags[n] != 0; }
  void SetFlag(TStateFlag n, bool on) { StateFlags[n] = on ? 1 : 0; }
  void PushFlag(TStateFlag n);
  void PushClearFlag(TStateFlag n);
  void PushFlagOr(TStateFlag n, bool condition);
  void PushTwoFlags(TStateFlag n1, TStateFlag n2);
  void PopFlag();
  void PopFlags(int count);

  bool IsBusy() const;
  bool IsBusyLenient() const;
  static void FreeIfNotOpen(TDoc* doc);

  // View and search state that creation sets up (the view and search code owns the rest).
  void SetZoom(int32_t zoom);
  void ResetSearchStart();
  // Returns the laid-out pages to their pools (the last first) and marks formatting incomplete.
  void FreePages();

  // ===== Page arrangement and view queries (layout/PageArrangement.cpp) =====
  // Spotlight mode: the current line or paragraph is emphasised, the rest dimmed.
  uint8_t Spotlight = 0;
  // The arrangement: pages side by side in a row, the top of each row (view pixels, ascending;
  // rows 0..LastRow are valid), and the slots beyond the laid-out pages that pagination has not
  // reached yet, by page index (0..LastPlaceholder are valid, -1: none).
  int32_t PagesPerRow = 1;
  std::vector<int32_t> RowTops;
  int32_t LastRow = -1;
  std::vector<TRect> PlaceholderRects;
  int32_t LastPlaceholder = -1;
  // Over the sections that start a page (TMaxPageSetting).
  int32_t MaxPageSettings[8] = {};
  // The text width of the draft views in twips (both words equal), whether it is up to date and
  // whether the last computation changed it.
  int32_t DraftTextWidth[2] = {0, 0};
  uint8_t DraftWidthValid = 0;
  uint8_t DraftWidthChanged = 0;
  // Painting stops after the first visible page.
  uint8_t PaintFirstPageOnly = 0;
  // The draft views centre their strip whatever the view setting says (file previews).
  uint8_t CentreDraftStrip = 0;
  // The arrangement leaves the scroll position and the scroll bars alone.
  uint8_t SuspendScrollUpdates = 0;
  // The scroll width changed while the window was being set up: arrange the window again.
  uint8_t WindowNeedsArranging = 0;
  void ArrangePages();
  // The width in pixels the view needs to show its content without scrolling sideways: a page
  // with its gaps in the page view, the text strip with its gaps in the draft views (0 when the
  // text is wrapped to the window and nothing widens it).
  int32_t ContentWidth();
  // A page's rectangle in view pixels; beyond the laid-out pages the placeholder slot at the
  // smaller of the index and LastPlaceholder (an empty rectangle when there is none).
  TRect GetPageRect(int32_t page);
  // The visible part of the view: the scroll position and the window's client size.
  TRect GetViewRect();
  void SetZoomMode(uint8_t mode);
  void ResetLayout();
  void UpdateMaxPageSettings();
  // Left and right margin of a page in twips and in pixels at the zoom, exchanged on the
  // even-numbered pages (odd indexes) of a section with mirrored margins.
  struct TPageMargins {
    int32_t Left = 0, Right = 0, LeftPixels = 0, RightPixels = 0;
  };
  TPageMargins GetPageMargins(const TPageParams& page, int32_t pageIndex);
  int32_t GetDraftTextWidth();
  // The window's width less its draft gaps and the strip's extra width (twips), whatever the
  // document holds: what the wrap-to-window view gives its text before tables and shapes widen it.
  int32_t GetWindowTextWidth();
  int32_t GetDraftGap();
  void DiscardLayout();
  // The first and the last page the window shows (the last may lie beyond the laid-out pages),
  // and the one whose edges fit the window's best.
  int32_t FirstVisiblePage();
  int32_t LastVisiblePage();
  int32_t MostVisiblePage();
  // Line j of a paragraph; nil when there is none.
  TLine* GetLine(int32_t par, int32_t j);
  // Makes the end of a paragraph visible (which lays out the pages up to it).
  void ShowParEnd(int32_t par);
  // 0 top, 1 middle, 2 bottom, 3 don't care.
  int32_t GetPreferredCursorPosition();

  // ===== The caret and the document view's services (layout/Caret.cpp, layout/DocView.cpp) =====
  // The caret in view pixels, the size of its picture and the picture's offsets from the
  // character boundary and from the top of the typing font.
  int32_t CaretX = 0, CaretY = 0;
  int32_t CaretWidth = 0, CaretHeight = 0;
  int32_t CaretXAdjust = 0, CaretYAdjust = 0;
  // The caret's picture as XOR masks (0x00RRGGBB) row by row, CaretWidth x CaretHeight.
  std::vector<uint32_t> CaretBits;
  // Tick count of the last caret move asked to be recorded (option 0x10).
  int32_t LastCaretMove = 0;
  // Cell metrics of the typing font: height, ascent and descent in pixels at the zoom.
  struct TCaretFontMetrics {
    int32_t Height = 0, Ascent = 0, Descent = 0;
  };
  TCaretFontMetrics CaretFontMetrics;
  // The format chosen for the next typing while nothing is selected, and whether the user set it
  // (it is then not refreshed from the caret position).
  TCharFormat PendingFormat = DefaultCharFormat;
  uint8_t PendingFormatFixed = 0;
  // A copy of the caret paragraph's format, for the interface.
  TParFormat CaretParFormat{};
  // Set for a caret move by Home, End or an arrow key: the scroll overshoots.
  uint8_t KeyScrolling = 0;
  // The window sets it around caret moves by navigation keys: the caret refresh shifts sideways.
  uint8_t KeyMove = 0;
  // Caret scrolling suspended: bit 0 with no preferred cursor position, bit 1 with one.
  uint8_t CaretScrollSuspended = 0;
  // Typing-format updates are suspended.
  uint8_t TypingFormatSuspended = 0;
  // A caret refresh is forced even when the caret stays where it was.
  uint8_t CaretRefreshForced = 0;
  // Painting: Repaint does nothing; a deferred update is due at UpdateDeadline (a tick count;
  // 0 at once); the range kept bright in spotlight mode.
  uint8_t PaintSuppressed = 0;
  uint8_t UpdatePending = 0;
  int32_t UpdateDeadline = 0;
  TTextRange SpotlightRange{};
  uint8_t SpotlightRecentre = 0;
  uint8_t SpotlightAcrossColumns = 0;
  // The freeform shape whose points are being edited.
  TShape* PointEditShape = nullptr;
  // Paints done and full relayouts, for tests and the benchmark.
  int32_t PaintCount = 0;
  int32_t RelayoutCount = 0;
  // Whether the document was painted once.
  uint8_t PaintedOnce = 0;

  // Caret placement. SetCaret skips paragraphs continuing a vertically merged cell, clamps the
  // offset, lays the paragraph out and moves the caret there; lineHint 0 takes the following
  // line at a line boundary, 0x7FFFFFFF the previous one.
  void SetCaret(int32_t par, int32_t offset, uint8_t options, int32_t lineHint);
  void SetCaretToPosEnd(const TLinePos& pos, uint8_t options);
  // The caret's line (nil when its paragraph is not placed).
  TLine* CaretLine();
  // Scrolls so that a rectangle (view pixels) can be seen, by a placement code 0-7.
  void ScrollToRect(TRect r, int32_t placement, bool avoidFloatingBar);
  // Scrolls a position into view and leaves the caret, typing format and selection as they were.
  void ShowPos(const TLinePos& pos);
  bool IsCaretZoneVisible();
  // Lays pages out up to the last visible one (or until formatting is complete).
  void FormatVisiblePages();
  bool IsRangeVisible(const TTextRange& range);
  // Draws the caret's picture XORed at its place in a canvas of the window's pixels.
  void XorCaret(TCanvas& canvas);
  // Draws the drop marker at the caret by XOR on the window's pixels; a second call at the same
  // place erases it (layout/DropMarker.cpp). The caller keeps whether it is shown; false when the
  // window had no current pixels to draw on (nothing was drawn). DrawMarker draws it on a canvas
  // in window coordinates.
  bool XorMarker();
  void DrawMarker(TCanvas& canvas);
  // Moves the window's caret to the caret's window position.
  void PlaceSystemCaret();
  // The caret rectangle (view pixels) and the zone around it.
  TRect GetCaretRect();
  TRect GetCaretZone();
  // One position back; false (pos unchanged) at the start of the document.
  bool PrevPos(TTextPos& pos);
  void ShowSelectionRange();
  // The caret's window position (text area origin + caret - scroll).
  TPoint CaretWindowPos();
  // The changed ranges of the paint the window is asked for; its paint handler hands them on.
  TCompoundFragment* PendingPaintRanges = nullptr;
  // The window's paint handler: paints the invalid region (window pixels) onto its canvas.
  void PaintWindow(TCanvas& window, const TRegion& invalid);
  // The spotlight effect of a paint; true when it scrolled and the paint must be repeated.
  bool PaintSpotlight(const TRect& clip, bool partial);

  // ===== Views: stories, view state, state queries, words, case conversion, last edits =====
  // (document/Stories.cpp, ViewState.cpp, DocState.cpp, Words.cpp, CaseConversion.cpp,
  // LastEdits.cpp; layout and window calls in document/StandIns.cpp)

  // Stories and sections.
  int32_t GetStoryOfPar(int32_t par) const;
  bool IsNoteStoryPar(int32_t par) const;
  int32_t GetStoryFirstPar(int32_t story) const;
  int32_t GetStoryLastPar(int32_t story) const;
  bool IsParInactive(int32_t par) const;
  // The view setting that dims the part not being edited (body or headers and footers).
  uint8_t DimInactiveStory = 1;
  void UpdateSectionRanges();
  // Body paragraphs came (count > 0: par was split into count + 1) or went (count < 0: the next
  // -count paragraphs were joined to par) with no section break among the text that came or
  // went: the section ranges move with them rather than being worked out again.
  void SectionParagraphsShifted(int32_t par, int32_t count);
  TSection* GetParSection(int32_t par);
  TSection* GetPageSetupSection(int32_t par);
  TSection* GetSectionOfPage(int32_t page);
  void GetCaretPageParams(TPageParams& out);
  TList* GetSectionsOfSelection(const TCompoundFragment* selection, const TTextRange& range);
  // The sections of a range; without one, those of the selection, or the caret's section.
  TList* GetSectionsOfRangeOrSelection(const TTextRange* range);
  void GetSelectedSectionFormat(TColumnSettings& out);
  void ExpandRangeToSections(const TTextRange& range, TTextRange& out);
  void UpdateSectionPageRanges(TSection* section);
  void GetPageMetrics(int32_t out[8]);
  TField* GetParDropCap(int32_t par);
  int32_t FillApplyToChoices(TStringList* list, uint32_t choices);
  // Applies section settings to the sections an apply-to choice names (what: 0 page settings, a
  // TPageParams; 1 section format, a TSectFormat; 2 note options, two TNoteOptions (footnotes,
  // endnotes) with a TInsertNote_Options or nil in noteArgs); true when anything changed.
  bool FormatSections(uint8_t applyTo, const TTextRange* range, const void* settings, uint8_t what, TOpArg noteArgs);
  // Section operations (document/Sections.cpp; the editing methods of the operation kinds are
  // declared with the operations).
  // The format a section-format request gives a section (undefined parts keep the section's).
  TSectFormat RequestedSectionFormat(TSection& section, const TSectFormat& request);
  bool SectionFormatChanges(TSection& section, const TSectFormat& request);
  // Gives a section containers for its slots that have none (inside an operation).
  void CreateMissingContainers(TSection* section);
  // Records new header and footer references for a section (nothing when they are its own).
  void ChangeSectionHeaders(TSection* section, TField* const slots[6]);
  // Note options of the sections of a range and the formats of the note marks (inside
  // FormatSections).
  void SetNoteOptions(const TTextRange& range, const TNoteOptions& footnotes, const TInsertNote_Options& marks,
                      const TNoteOptions& endnotes);
  // Whether "Same as Previous" can change anything for the active header or footer: a section
  // holds it, and, for one the page's section holds itself, an earlier section has one to show.
  bool CanToggleSameAsPrevious();
  // The section that holds a container in a slot, searching from a section backwards over the
  // page-setup sections; nil when none does.
  TSection* SlotOwner(TSection* from, const TField* container, int& slot);
  // The container a section's pages show in a slot: its own, else the one of the nearest earlier
  // page-setup section that has one; nil when none has.
  TField* ShownContainer(TSection* section, int slot);
  bool IsContainerUsed(const TField* container) const;
  // Deletes the text of each container that no section refers to any more.
  void DeleteUnusedContainers(const std::vector<TField*>& candidates);
  // Inserts a text block of whole container paragraphs at the start of story 3.
  void InsertContainerBlock(TMemory& block, int32_t breaks);
  // A copy of a container's text in a new container at the start of story 3.
  TField* CopyContainer(TField* source);
  // Header and footer editing. Entering edits the container the page shows in a slot (-1: the
  // first header of the caret's page).
  void EditHeaderFooter(bool enter, int32_t page, const TLinePos* returnTo, int slot = -1);
  void SetHeaderFooterMode(TField* container, int32_t page);
  void ScrollHeaderFooterIntoView();
  void RefreshHeaderFooterMode();
  int32_t HeaderFooterTextBottom();
  bool InsertPageNumbers(int32_t position, int32_t alignment, bool numberFirstPage);
  // The container field (kind 5) around a story-3 paragraph; nil outside one.
  TField* ContainerOfPar(int32_t par);
  // The first and last paragraph of a container's text; false when its codes are missing.
  bool ContainerParRange(const TField* container, int32_t& first, int32_t& last);

  // View state.
  uint8_t PreviewMode = 0;
  int32_t PreviewSavedZoom = 100;
  uint8_t PreviewSavedFitMode = 0;
  uint8_t PreviewSavedViewKind = 0;
  int32_t PreviewSavedScroll[2] = {0, 0};
  uint8_t TemporaryViewDepth = 0;
  uint8_t TemporarySavedViewKind = 0;
  int32_t TemporarySavedScroll[2] = {0, 0};
  // The layout an export lays the document out in, and the view it replaced.
  uint8_t ExportLayoutEntered = 0;
  uint8_t ExportSavedViewKind = 0;
  int32_t ExportSavedZoom = 100;
  int32_t ExportSavedScroll[2] = {0, 0};
  uint8_t FullRepaintOnScroll = 0;  // the document's view byte for it
  // Set while the document is laid out for measuring (no fitted zoom, no DirectWrite text).
  uint8_t MeasuringMode = 0;
  // Layout's switches: screen measuring (lengths scale by the zoom instead of 16) and no wrap
  // (a line takes its text whatever its width), and the layout format state loaded from an
  // interned format (layout/LayoutUnits.cpp).
  uint8_t ScreenMeasuring = 0;
  uint8_t NoWrap = 0;
  static void LoadLayoutFormat(int32_t offset, TCharFormat& out);
  int32_t RepaintTick = 0;
  int32_t TwipsToPixelsY(int32_t twips) const;
  int32_t TwipsToPixelsX(int32_t twips) const;
  void TwipsRectToPixels(const TRect& twips, TRect& out) const;
  int32_t ZoomedTwipsToPixelsY(int32_t twips, int32_t zoom) const;
  int32_t ZoomedTwipsToPixelsX(int32_t twips, int32_t zoom) const;
  int32_t PixelsToTwipsY(int32_t pixels) const;
  int32_t ApplyZoom(int32_t value) const;
  int32_t ApplyZoom2(int32_t value) const;
  int32_t FontSizeToHeight(int32_t halfPoints) const;
  void RecalcPageMetrics();
  void SetZoomAt(int32_t zoom, const TPoint* keep);
  int32_t ComputeFitZoom();
  void SetViewKind(uint8_t kind);
  void SetPreviewMode(bool on);
  void BeginTemporaryView(uint8_t kind, bool leaveHeaderFooter);
  void EndTemporaryView(bool restore);
  // Paged (or continuous) layout for an export: the view kind, position and zoom are kept, all
  // lines and pages dropped; the end puts them back, laying the document out again when asked.
  void BeginExportLayout(bool continuous);
  void EndExportLayout(bool relayout);
  void ScrollTo(TPoint p);
  void ScrollToXY(int32_t x, int32_t y) { ScrollTo(TPoint{x, y}); }
  void ScrollToY(int32_t y) { ScrollTo(TPoint{ScrollX, y}); }
  void ClampScrollPos(TPoint& p);
  void RestoreSavedScroll(bool restore);
  void CancelTransientInput();
  bool NeedsFullRepaintOnScroll() const;
  bool NeedsDelayedRepaint() const;

  // Document state, navigation memory.
  TObject* NavigationRef = nullptr;
  WideString NavigationText;
  int32_t NavigationWord = 0;
  bool NeedsSaving() const;
  bool IsActive() const;
  bool IsReadOnly() const;
  bool CheckReadOnly() const;
  bool IsTemplate() const;
  void GetFileName(WideString& out) const;
  bool UsesDirectWrite() const;
  void SetSearchStartIfUnset();
  void ForgetNavigation();
  void SetLastBookmark(TField* bookmark);
  void SetLastIndexEntry(TField* entry);
  bool FindHighlightsNeedRefresh() const;
  void RefreshFindHighlights();
  void ActivateFromDocBar();

  // ===== Rendering state: the one fill rule, selection layers and paint regions =====
  // (document/Rendering.cpp)
  // Painting goes to a printer, a page thumbnail or a PDF export: no window, no selection, no
  // screen decorations.
  uint8_t Printing = 0;
  // Fills a rectangle of the drawing: into the PDF page while one is written; straight into the
  // service bitmap's rows (moved by its origin, cut to its clip rectangle) when dc is that
  // bitmap's own canvas and the document is not printing; otherwise a solid fill on dc.
  void FillRectDevice(TCanvas& dc, const TRect& r, TColor color);
  // The window's invalid region handed to a paint; nil outside one.
  std::unique_ptr<TRegion> UpdateRegion;
  // One region per selection layer, in service-bitmap pixels. Entering a layer swaps its region
  // into slot 0, where AddSelectionRect collects.
  TRegion SelectionRegion[4];
  // What a partial paint repainted (service-bitmap pixels); nil outside a partial paint.
  std::unique_ptr<TRegion> DirtyRegion;
  // The selection layer entered (-1: none).
  int8_t SelectionLayer = -1;
  // Enters a selection layer for painting: true when it is to be painted, and then its ranges
  // and region are in the selection slots until LeaveSelectionLayer. Layer 0 (the selection) is
  // always painted; layer 2 (the match highlight) when its search is complete with more than one
  // occurrence, not previewing and the selection one range. Layers 1 (the highlight list) and 3
  // (the find window's occurrences) answer false until those features exist.
  bool EnterSelectionLayer(int layer);
  void LeaveSelectionLayer();
  // Adds a rectangle in drawing coordinates (moved by the service bitmap's origin and cut to its
  // clip rectangle; nothing when that leaves it empty) to the entered layer's region, or to the
  // dirty region.
  void AddSelectionRect(const TRect& r);
  void AddSelectionRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    AddSelectionRect(TRect{left, top, right, bottom});
  }
  void AddSelectionBox(int32_t left, int32_t top, int32_t width, int32_t height) {
    AddSelectionRect(TRect{left, top, left + width, top + height});
  }
  void AddDirtyRect(const TRect& r);

  // Words, sentences, text extraction, caret movement.
  void GetNavigationScope(TTextRange& out);
  void FindPrevWordStart(const TLinePos& pos, TLinePos& out);
  void FindNextWordStart(const TLinePos& pos, TLinePos& out);
  void GetWordAt(const TLinePos& pos, TFoundWord& out);
  void GetLinkTokenAt(const TLinePos& pos, TFoundWord& out);
  void GetFileNameTokenAt(const TLinePos& pos, TFoundWord& out);
  void GetLinkOrFileNameAt(const TLinePos& pos, TFoundWord& out);
  void GetWordOrLinkAt(const TLinePos& pos, TFoundWord& out);
  void GetSpanText(const TFoundWord& span, uint8_t flags, WideString& out);
  void FirstParSpan(const TTextRange& range, TFoundWord& out);
  void GetText(const TTextRange& range, uint8_t flags, WideString& out);
  void GetRangeText(const TTextRange& range, uint8_t flags, WideString& out);
  void GetParDisplayText(int32_t par, WideString& out);
  bool IsListNumberToken(const TFoundWord& word);
  bool IsSentenceStart(const TLinePos& pos);
  void GetSentenceAt(const TLinePos& pos, TTextRange& out);
  void MoveCaretByKey(const TLinePos& pos, uint8_t mode, uint16_t key);

  // Case and keyboard-layout conversion (operation kinds 23 and 24; ChangeCaseOrLayout and
  // ChangeDefaultLanguage are declared with the operations).
  // The converted text of one range as a text block (codes kept); for the conversion above.
  void BuildConvertedBlock(const TTextRange& range, uint8_t mode, uint32_t source, uint32_t target, TMemory& block);

  // Last-edit positions.
  void RememberEditPos(const TLinePos& pos);
  void ForgetEditPos(const TLinePos& pos);
  void ForgetEditPosInFragment(const TCompoundFragment& fragment);
  void GoToLastEdit();

  // Layout and window services (stand-ins in document/StandIns.cpp until layout exists; the two
  // fold queries in layout/Folds.cpp).
  bool IsParHidden(int32_t par) const;
  int32_t VisibleParBefore(int32_t par) const;
  void SetCaretToPos(const TLinePos& pos, uint8_t flags);
  void Repaint();
  void ScheduleUpdate(int32_t delay);
  void RelayoutAll();
  void GetSelectionExtent(TTextRange& out);
  void StartMatchHighlight();
  void Activate();
  int32_t CurrentPage() const;
  int32_t CaretPage() const;
  // ===== end of the views block =====
  // ===== Operations, undo history, insert and delete, typing, the selection model =====
  // (document/Operations.cpp, SubOps.cpp, OpKinds.cpp, InsertDelete.cpp, Typing.cpp,
  // SelectionModel.cpp; layout and window calls through document/StandIns.cpp)
 public:
  // Per-document bytes of the dispatcher and the history.
  uint8_t CommittedInSequence = 0;
  uint8_t TextInput = 0;
  uint8_t InDispatcher = 0;
  uint8_t PaintDeferred = 0;
  // The paint an operation's finishing asked for while painting was deferred: 1 the range,
  // 2 the whole window; RunDeferredPaint does it once the operation is closed.
  uint8_t DeferredPaint = 0;
  TTextRange DeferredPaintRange{};
  void RunDeferredPaint();
  uint8_t CaretRefreshRequest = 0;
  uint8_t PaneCacheResetRequest = 0;
  uint8_t ShapeSelectionChanged = 0;
  uint8_t FieldRefreshRequest = 0;
  uint8_t OutlineChanged = 0;
  uint8_t StylesChanged = 0;
  uint8_t FieldIndexDirty = 1;  // the field index is built on the first query
  uint8_t SectionsChanged = 0;
  uint8_t PageSettingsChanged = 0;
  uint8_t Finishing = 0;
  uint8_t ScrollToCaretRequest = 0;
  uint8_t KeepCaret = 0;
  // The insertion formats (UpdateInsertionFormat): the format new text gets, the formats of the
  // text before and after the insertion point (the after format is appended after an
  // insertion), the language of the active keyboard layout; then the language settings,
  // composition and overtype state.
  TCharFormat TypingFormat = DefaultCharFormat;
  TCharFormat BeforeFormat = DefaultCharFormat;
  TCharFormat PositionFormat = DefaultCharFormat;
  int32_t KeyboardLanguage = 0;
  TCharFormat ParStartFormat = DefaultCharFormat;
  int32_t DefaultLanguage = INT32_MIN;
  int32_t LanguageOverride = INT32_MIN;
  // The language of the last date or time inserted (INT32_MIN before the first).
  int32_t DateTimeLanguage = INT32_MIN;
  std::unique_ptr<WideString> Composition;
  TTextPos CompositionStart{};
  std::unique_ptr<TCharFormat> SavedTypingFormat;
  uint8_t OvertypeMulSel = 0;
  uint8_t TypingFeedbackState = 0;
  TTextPos TypingFeedbackPos{};
  // What the line drawing records of the typed character for the typing animation: the
  // character, its interned format and text colour, its cell's left edge and baseline, and the
  // area the animation may draw in (pixels of the drawing target).
  char16_t TypingFeedbackChar = 0;
  int32_t TypingFeedbackFormat = 0;
  TColor TypingFeedbackColor = 0;
  int32_t TypingFeedbackCellLeft = 0;
  int32_t TypingFeedbackBaseline = 0;
  TRect TypingFeedbackArea{};
  // The vertical extent of what the background phase of a paint drew (reset by box painting,
  // widened by each line drawn with the background phase alone).
  int32_t PaintedTop = 0x7FFFFFFF;
  int32_t PaintedBottom = INT32_MIN;
  // ===== Folded headings (layout/Folds.cpp) =====
  // Pairs of first and last hidden paragraph in document order. Derived data: stale after an
  // operation or a change of the paragraph list, rebuilt by the next query. Read through FoldList.
  mutable std::unique_ptr<TList> Folds;
  mutable uint8_t FoldsStale = 1;
  mutable uint32_t FoldsBuiltFor = 0;  // the paragraph list's change count of the last rebuild
  mutable int32_t FoldCount = 0;
  // The last rebuild met a collapsed paragraph; the operation being finished edited text alone
  // and inserted no collapsed paragraph (with neither, no fold can have come).
  mutable uint8_t CollapsedSeen = 0;
  uint8_t EditKeptFolds = 1;
  bool FoldsCurrent() const { return !FoldsStale && Paragraphs && FoldsBuiltFor == Paragraphs->Changes; }
  // The fold list, rebuilt when stale; nil when nothing is folded, the document has no window or
  // the settings turn folding off.
  const TList* FoldList() const;
  bool IsFoldableHeading(int32_t par) const;
  int32_t RebuildFolds() const;
  // The fold that hides a paragraph: false (first -1) when none.
  bool FindFold(int32_t par, int32_t& first, int32_t& last) const;
  void ToggleFold(const TLinePos& pos);
  bool UnfoldSelection(const TCompoundFragment& fragment);
  void MoveOutOfFold(TLinePos& out, const TLinePos& pos) const;
  bool IsNoteRefFolded(int32_t par) const;
  bool IsInFoldedTable(int32_t par) const;
  // Clears the collapsed attribute of the heading of the fold that hides a paragraph; false when
  // no fold hides it.
  bool OpenFoldOf(int32_t par);

  // ===== Hover, match and spotlight highlights (layout/Highlights.cpp) =====
  // The hover highlight: a side panel's item shown by selecting it for a while. HoverState 0
  // none, 1 armed, 2..6 shown (one step per half second; 3 and 5 framed), 7 ending.
  uint8_t HoverState = 0;
  uint8_t HoverNeedsMarks = 0;
  uint8_t HoverMarksWere = 0;
  uint8_t HoverShown = 0;
  uint32_t HoverTick = 0;
  uint32_t HoverEndMode = 0;  // 0 restore, 1 keep the highlighted selection, 2 caret to its start
  std::unique_ptr<TCompoundFragment> HoverRanges;
  TLinePos HoverSavedCaret{};
  std::unique_ptr<TCompoundFragment> HoverSavedSelection;
  int32_t HoverSavedScroll[2] = {0, 0};
  // The match highlight: the other occurrences of a short selected word, found in idle slices.
  // MatchState -1 idle, n >= 0 the next paragraph to search, -2 complete. Mutable: a rebuild of
  // the folds makes it idle.
  mutable int32_t MatchState = -1;
  WideString MatchText;
  uint32_t MatchTick = 0;
  uint32_t MatchStartTick = 0x80000000u;
  std::unique_ptr<TCompoundFragment> MatchRanges;
  // The user's selection while selection layer 2 has MatchRanges in its place.
  TCompoundFragment* LayerSavedSelection = nullptr;
  int32_t MatchCount() const;
  void SetHoverHighlight(const TCompoundFragment& ranges, bool needsMarks);
  void StartHighlightFade(uint32_t endMode);
  void AdvanceHoverHighlight();
  void EndHoverHighlight(uint32_t endMode);
  // The hover highlight is in a framed step (3 or 5).
  bool IsHoverFramed() const { return HoverState == 3 || HoverState == 5; }
  // One idle slice of the match search; true when it searched anything.
  bool RunMatchSearchSlice();
  void SelectAllMatches();
  // The spotlight is shown: the document's switch, not previewing, its dialog not open.
  bool IsSpotlightOn() const;
  void GetSpotlightRange(TTextRange& out);

  // History (Operations.cpp).
  TOperation* BeginOperation(uint8_t caption);
  void PushOperation(TOperation* op);
  void PopOperation();
  TOperation* CurrentOp() const;
  void AddSubOp(TSubOp* subop);
  void CommitOperation(TOperation* op);
  void Undo(bool redraw);
  void Redo();
  void UndoAll();
  void RedoAll();
  void ClearUndoHistory();
  void ClearRedoHistory();
  uint32_t GetLastOperationSerial() const;
  uint32_t GetRedoOperationSerial() const;
  int32_t CountOperationsSince(uint32_t serial) const;
  TPostActions& GetPostActions();
  void StoreSelectionInPostActions();
  void InvalidateFrom(int32_t par);
  void FinishOperation();
  void MarkOperationChained();
  void SetModified(bool modified);
  void NoteSaved();
  void NoteAutoSaved();
  void NoteBackupCopy();
  bool ChangedSinceAutoSave() const { return Flag(dsChangedSinceAutoSave); }
  // The operation at the history index (none at -1): its caption names the Undo item.
  TOperation* UndoOperation() const;
  TOperation* RedoOperation() const;

  // The dispatcher (OpKinds.cpp).
  void DoOperation(uint8_t kind, TOpArg a1, TOpArg a2, TOpArg a3, TOpArg a4, TOpArg a5);
  void DoOperation0(uint8_t kind) { DoOperation(kind, 0, 0, 0, 0, 0); }
  void DoOperation1(uint8_t kind, TOpArg a1) { DoOperation(kind, a1, 0, 0, 0, 0); }
  void DoOperation2(uint8_t kind, TOpArg a1, TOpArg a2) { DoOperation(kind, a1, a2, 0, 0, 0); }
  void DoOperation3(uint8_t kind, TOpArg a1, TOpArg a2, TOpArg a3) { DoOperation(kind, a1, a2, a3, 0, 0); }
  void DoOperation4(uint8_t kind, TOpArg a1, TOpArg a2, TOpArg a3, TOpArg a4) { DoOperation(kind, a1, a2, a3, a4, 0); }
  // Helpers of the follow-ups and post-steps.
  void SectionRangeOfPar(int32_t par, TTextRange& range) const;
  void SelectDuplicateParagraphs(int32_t first, int32_t last);
  // Set on the last operation of the history by callers that mark typed operations.
  void MarkLastOperation(uint8_t flags);

  // Insert and delete core (InsertDelete.cpp).
  void InsertString(WideStringView text, const TTextPos& pos, uint32_t flags);
  void InsertTextBlock(TMemory& block, const TTextPos& pos, uint8_t flags, uint8_t story, int32_t breaks);
  void FixSpacingAt(const TTextPos& pos, TSpacingResult& result);
  void ClassifySpacingAt(int32_t par, int32_t offset, const char16_t* text, uint8_t r[5]);
  int32_t StoryOfPar(int32_t par) const;
  // The recording step of FormatFont (document/Formatting.cpp): one TFmtFontOp over a range.
  // Everything else formats through FormatFont and FormatParagraphs and their rules.
  void ApplyCharFormat(const TTextRange& range, const TCharFormat& format);

  // Typing, replacing and composition (Typing.cpp).
  void InsertTextBlockOp(TMemory* block, uint32_t flags, int32_t breaks);
  void InsertStringOp(const WideString* text, uint32_t flags);
  void ReplaceText(TCompoundFragment* ranges, const TTextPos* start, const TTextPos* end, uint32_t flags);
  void ReplaceRangeText(const TTextPos& start, const TTextPos& end, uint32_t flags, WideStringView text);
  void ReplaceRangeWithBlock(const TTextPos& start, const TTextPos& end, uint32_t flags, int32_t breaks,
                             TMemory& block);
  void AdjustReplaceEnd(const TTextPos& start, TTextPos& end, uint32_t flags);
  void PrepareTypingTarget(uint32_t flags);
  void GetTypingLanguage(int32_t& language);
  // The language of text on the clipboard (0: none given), which inserted text takes while
  // dsPasteLanguage is set.
  int32_t PasteLanguage = 0;
  int32_t GetSelectionLanguage();
  void BeginMultiRangeTyping();
  void DeactivateOvertypeMulSel();
  void SetCompositionText(const WideString* text, bool commit);
  void CancelComposition();
  void EraseTypingFeedback();
  // Completes a typing feedback the view still shows: its area is painted from the document.
  void FlushTypingRepaint();
  // Runs the typed character's feedback from state 3 (the character recorded, not drawn).
  void AnimateTypingFeedback();

  // The selection model (SelectionModel.cpp).
  void SelectRange(int32_t startPar, int32_t startOffset, int32_t endPar, int32_t endOffset, uint8_t flags);
  void SelectRangeRec(const TTextRange& r, uint8_t flags);
  void SelectInPar(int32_t par, int32_t offset, int32_t length, uint8_t flags);
  void SelectAll();
  void DropSelection(uint8_t flags);
  void SaveSelectionBase();
  void AnchorAtSelectionStart();
  void SnapAnchorToSelection();
  void InvertSelection();
  void NormalizeRangeBounds(TTextRange& r, bool tableRule);
  void NormalizeSelection();
  void NormalizeRanges(TCompoundFragment& f);
  void MergeAdjacentRanges(TCompoundFragment& f);
  void SplitRangesAtCells(TCompoundFragment& f);
  void ExcludeFoldedText(TCompoundFragment& f);
  void IncludeFoldedText(TCompoundFragment& f);
  void InvertRanges(TCompoundFragment& f, const TTextRange& scope);
  void SelectionChanged();
  int32_t FoldOf(int32_t par) const;
  void SetPosBeforeParMark(int32_t par, TTextPos& pos) const;
  void SetPosAtParEnd(int32_t par, TTextPos& pos) const;
  void SetRangeToPar(int32_t par, TTextRange& r) const;
  void SetRangeToAll(TTextRange& r) const;
  void SetRangeToPart(int part, TTextRange& r) const;
  void SetRangeToMainPart(TTextRange& r) const { SetRangeToPart(0, r); }
  void GetEditScope(TTextRange& r) const;
  void GetTextScope(TTextRange& r) const;
  TCompoundFragment* GetSelOrCaretParRanges();
  void GetActiveFieldRange(TTextRange& r) const;
  void AddTextScopeRanges(TCompoundFragment& f) const;
  // What the selection or the caret has in common (rulers, bars and dialogs read these).
  TParFormat CurrentParFormat = DefaultParFormat;
  TCharFormat CurrentCharFormat = DefaultCharFormat;
  void RepaintSelectionChange(const TCompoundFragment* ranges);
  void RepaintSelectionDifference(const TTextRange& old);
  bool AllSelectedItemsVisible();
  bool NoSelectedItemVisible();
  void ScrollToNextSelectedItem();
  std::unique_ptr<TCompoundFragment> DisplaySelection;

  // The number of units typed at each typing place of a multi-range typing so far (the window's
  // typing goes in after them).
  int32_t TypedAtPlaces = 0;
  // Characters typed into the document (the writing statistics read it).
  int32_t TypedCharCount = 0;
  // Time spent editing (milliseconds) and the tick of the latest edit that added to it (0: none).
  int64_t EditingTime = 0;
  uint32_t LastEditTick = 0;
  // Adds the time since the latest edit: the gap when under 30 s, else (or for the first edit) 1 s.
  void AddEditingTime();

  // Layout, view and window services the operations call (stand-ins in document/StandIns.cpp
  // until the layout and window code replaces them).
  void Paginate(int32_t firstPage, int32_t lastPage);
  void EnsureCaretVisible(uint8_t mode);
  // Paints the view (layout/DocPaint.cpp): changed ranges nil paints the visible pages in full;
  // dc nil paints the window, a given dc is a printer or bitmap (how is not used).
  void Paint(uint8_t how, TCompoundFragment* ranges, TCanvas* dc = nullptr);
  void MoveCaretTo(const TLinePos& pos, uint8_t flags);
  void UpdateTypingFormat();
  void UpdateCaretCoords();
  void MakeVisible(TLinePos& pos, uint8_t extending);
  void FinishMatchHighlight();
  // ----- Spelling state (document/Spelling.cpp; the checking itself is the language tools') -----
  // Restarts checking after an edit (nothing for a quiet document or one that is not open).
  void InvalidateSpelling();
  // The same unless checking never started.
  void InvalidateSpellingUnlessIdle();
  // Repaints the view for new marks (not before checking started).
  void RepaintSpellMarks();
  // The typing road: the word at the caret becomes the pending word; the pending word is checked.
  void CheckSpellingAtCaret(bool repaint);
  void FlushPendingSpellcheck(bool repaint);
  // 1 not started, 2 clean, 3 some text unchecked, 4 marks, 5 checking (ss*).
  uint8_t SpellState = 1;
  uint8_t SpellHasMisspelled = 0;
  uint8_t SpellHasUnchecked = 0;
  uint8_t SpellPending = 0;
  uint8_t TypingWordChar = 0;
  uint8_t SpellFlushing = 0;
  uint8_t SpellRepaintPending = 0;
  uint8_t SpellCheckRunning = 0;
  TTextPos SpellBackgroundPos{};
  TFoundWord SpellPendingWord{};
  uint32_t SpellPendingTime = 0;
  // The first paragraph whose language counts must be taken again (the language check's).
  int32_t LanguageGuessPar = 0;
  int32_t GetCaretScrollMode();
  // Editing methods of the operation kinds that later work builds; until then each is a stub
  // in document/OpStubs.cpp that changes nothing (the operation stays empty and is dropped).
  // (The formatting and style kinds 0 to 11 are declared with the formatting block below.)
  void RenumberLists();
  bool SortParagraphs(int32_t first, int32_t last, uint8_t how);
  void FormatTabs(TOpArg a1, TOpArg a2);
  void Paste(TOpArg context);
  void PasteClippyBank();
  void MoveOrCopyRange(TCompoundFragment* ranges, const TTextPos* sourceStart, uint32_t flags, const TTextPos* target,
                       const TTextPos* sourceEnd);
  void JoinParagraphs(TOpArg a1, TOpArg a2);
  void SplitParagraphs(TOpArg a1, TOpArg a2);
  void MoveParagraphs(TOpArg a1);
  // The ranges a paragraph move takes: in a table whole rows, elsewhere the selection or the
  // caret's paragraph.
  void GetMoveRanges(TCompoundFragment& out);
  // Records the selected shapes (a TSelShapesOp) without running it.
  void RecordShapeSelection();
  // Records and runs a TFastReplaceOp2 at a position.
  void SwitchCodeState(int32_t par, int32_t offset, uint8_t state);
  // Puts the note texts of both note stories into the order of their marks.
  void OrderNoteTexts();
  // Deletes the note texts of marks a deletion removed (runs of adjacent texts at once).
  void DeleteNoteTexts(const std::vector<TField*>& marks);
  // Both paragraphs lie in the same note text or header or footer container.
  bool ParsShareContainer(int32_t a, int32_t b);
  void ChangeCaseOrLayout(TOpArg a1, TOpArg a2, uint8_t how, TOpArg a4, TOpArg a5);
  void ChangeDefaultLanguage(int32_t language);
  void AutoCorrectAtChar(char16_t ch, TOpArg a2);
  void AutoCorrectRange(TOpArg range, uint8_t how);
  void SetSectionFormat(TOpArg a1, TOpArg a2);
  TField* InsertBookmarks(TOpArg name, TField* existing);
  void RemoveBookmarkNamed(TOpArg name);
  void MarkIndexEntry(TOpArg a1);
  void MarkAllIndexEntries(TOpArg a1, TOpArg a2);
  void EditField(TOpArg field, TOpArg a2);
  void RemoveHyperlinkAtCaret();
  void RemoveSelectedHyperlinks();
  void InsertHyperlink(TOpArg a1, TOpArg a2);
  void ShowHyperlinkAddresses();
  void InsertTableOfContents(TOpArg a1);
  void RemoveTocField();
  void InsertFieldRecord(TOpArg a1);
  void InsertField(uint8_t type, TOpArg a2, TField** inserted);
  void UpdateFields(TOpArg a1, TOpArg range, TOpArg types);
  void RemoveFieldList(TOpArg list);
  void ChangeSectionBreak(TOpArg a1, uint8_t kind);
  void ToggleSameAsPrevious();
  void RemoveSectionBreak(TOpArg a1, TOpArg a2);
  void InsertSymbol(TOpArg ch, TOpArg fontName);
  void SetPageNumbering(TOpArg a1);
  void InsertEnvelope(TOpArg a1, TOpArg a2, uint8_t a3);
  void SetHyphenationOptions(TOpArg a1);
  void ChangeFieldTypes(TOpArg a1, uint8_t a2, TOpArg a3);
  void ApplyList(TOpArg a1);
  void RemoveListFormat();
  void DeleteList(TOpArg a1);
  void ApplyListAsNew(TOpArg a1);
  void ConvertListToText(TOpArg a1);
  void ReducePictureColors(uint8_t a1);
  void ChangeListNumberSize(uint8_t a1, TOpArg a2, uint8_t* result, bool a4);
  void ChangeListDefinition(TOpArg a1, TOpArg a2);
  void InsertNote(TOpArg a1);
  void ConvertNotes(TOpArg a1);
  void InsertTable(TOpArg a1, TOpArg a2, TOpArg a3, TOpArg a4);
  void GoToNextCell(int32_t par);
  void FormatRows(TOpArg a1);
  void MergeCells();
  void SplitCells();
  void SplitTable();
  void DeleteCells(uint8_t a1);
  void DistributeRowsEvenly();
  void DistributeColumnsEvenly();
  void ApplyTableEdit();
  void InsertRows(bool above);
  void InsertColumns(bool left, TOpArg a2, TOpArg a3);
  void InsertCells(uint8_t a1);
  void AlignTableWithTableAbove(TOpArg a1);
  void ConvertTableToText();
  void ConvertTextToTable(TOpArg a1, TOpArg a2, TOpArg a3);
  void ChangeDocProps(TOpArg a1);
  void InsertIndex(TOpArg a1, TList* entries);
  void LockUnlockSelection(TOpArg list);
  void SetNoteSeparators(uint8_t value);
  void SetFastNavMarks(TOpArg slot);
  void FormatShapes(TOpArg a1, uint8_t a2, TOpArg a3);
  void FormatDropCaps(TOpArg a1, TOpArg a2, TOpArg a3);
  // Drop caps (document/DropCaps.cpp).
  void ApplyDropCap(int32_t par, const TDropCapOptions& options);
  void RemoveDropCap(TField* dropCap);
  void SaveDropCapForEdit(const TTextPos& pos);
  void RestoreDropCapAfterEdit();
  void RemoveInvalidDropCaps(int32_t par);
  std::unique_ptr<TDropCapEdit> DropCapEdit;
  void SortTableRows();
  // ===== end of the operations block =====
  // ===== Automatic lists: the document's lists, numbering, list operations =====
  // (document/Lists.cpp, ListOps.cpp; the list operations of kinds 51 to 58 are declared with
  // the operations above)
  // Adds a list to the document's lists (once); the document owns it from then on.
  TAutoList* AddList(TAutoList* list);
  // A clone of each of the document's lists (for dialogs that edit them), and putting edited
  // clones back into the lists of the same index (the clones and the list are freed).
  TList* CloneLists();
  void AssignLists(TList* clones);
  // A level's label as a preview shows it; with a map, each number and the placeholder it took.
  WideString BuildLevelLabel(const TAutoList& list, int32_t level, std::vector<std::pair<WideString, char16_t>>* map);
  // The list at the caret (or common to the selection); nil when none.
  TAutoList* CurrentList() const;
  // Whether direct list formatting may go ahead; asks about a style-controlled list.
  bool ConfirmStyleListOverride();
  void EditStyleListFormat(int32_t style);
  // part 3: headers and footers only; 0: everything before them; other values: all paragraphs.
  TCompoundFragment* GetListParRanges(const TAutoList* list, int part);
  bool IsListFullySelected(const TAutoList* list, int32_t level);
  bool StyleUsesList(const TAutoList* list) const;
  // A list of the document equal to the given one in every level (starts included); nil when
  // none.
  TAutoList* FindEqualList(const TAutoList& list) const;
  // Whether every paragraph with the list lies in the selection (or is the caret's), and whether
  // a paragraph outside it has the list.
  bool ListUsedOnlyBySelection(const TAutoList* list) const;
  bool ListUsedOutsideSelection(const TAutoList* list) const;
  void GetLevelFormats(const TAutoList* list, TParFormat parFormats[9], TCharFormat charFormats[9]);
  TAutoList* FindContinuableList(const TCompoundFragment& ranges);
  void ContinuePastedLists();
  // After an insertion: the lists it brought continue a compatible list nearby, and list labels
  // are numbered again.
  void UpdateInsertedLists();
  // The lists the last paste added (filled when an insertion merges a document's lists in), and
  // the byte that keeps indents
  // while list labels become text.
  TList* PastedLists = nullptr;
  uint8_t ConvertingListToText = 0;

  // ===== Shapes: the shape list, z-order and shape operations =====
  // (document/ShapeOps.cpp; TShape and TDocGraphic in document/Shapes.h and Pictures.h)
  // Graphics holds the shapes (owned), SelectedObjects the selected floating shapes and
  // SelectionLists[0] the floating shapes anchored in wholly selected paragraphs.
  TShape* ActiveShape = nullptr;
  void AddShape(TShape* shape);
  // A new shape of this document with a copy of the source's properties and its own copy of the
  // source's picture file (the source may belong to another document).
  TShape* CopyShape(const TShape* source);
  void RemoveShape(TShape* shape);
  void AssignZOrder(TShape* shape);
  // The shape other than skip whose picture is loaded and least used; nil when none.
  TShape* FindLeastUsedPicture(TShape* skip);
  // Request 0 bring forward, 1 send backward, 2 bring to front, 3 send to back.
  void ChangeZOrder(TShape* shape, uint8_t request);
  void RemoveFromZOrder(TShape* shape);
  int32_t NextZOrder(uint8_t layer);
  // The kind-7 field in the text that anchors a floating shape; nil when none.
  TField* ShapeAnchorField(const TShape* shape);
  void ValidateActiveShape();
  // The floating shapes anchored in paragraphs that lie wholly inside a range.
  void CollectShapesInRanges(const TCompoundFragment& ranges, TList& out);
  // Steps of deleting text: the selected shapes (recorded; removed unless flags bit 2), and the
  // floating shapes anchored at positions from start up to (not including) end.
  void DeleteSelectedShapes(uint32_t flags);
  void RemoveShapesAnchoredIn(const TTextPos& start, const TTextPos& end);

  // ===== Fields, the field index, bookmarks, hyperlinks and the link history =====
  // (document/Fields.cpp, FieldEdits.cpp, Bookmarks.cpp)

  // The field index, rebuilt lazily from the field codes; every query brings it up to date.
  // Codes were inserted or removed, or a code or name changed: the whole index is rebuilt.
  void FieldsChanged();
  // Text changed in paragraphs first..last (0x7FFFFFFF: to the end) without moving field codes
  // against each other: only the positions there are read again.
  void FieldPositionsChanged(int32_t first, int32_t last);
  // Paragraphs first to last changed and those after them (from index from on, counted before the
  // change) moved by delta.
  void FieldParagraphsShifted(int32_t first, int32_t last, int32_t from, int32_t delta);
  void UpdateFieldIndex();
  // Whether the record's codes are in the text (after bringing the index up to date).
  bool IsFieldInDocument(const TField* field) const;
  // The record's range; false (and an empty range) when the record is not in the text.
  bool CopyFieldRange(const TField* field, TTextRange& range) const;
  // The records whose range meets the range (ends included), with the records around them.
  std::vector<TField*> GetFieldsAt(const TTextRange& range) const;
  // The innermost record at a position of a kind (-1: kinds 0, 3, 4 and 7) and a type (255:
  // any), its type not excluded; nil when none.
  TField* FindFieldAt(const TTextPos& pos, TTextRange* range, const TFieldTypeSet* excluded, uint8_t type,
                      int kind) const;
  TField* FindFieldOfTypeAt(const TTextPos& pos, uint8_t type, TTextRange* range) const;
  TField* FindFieldOfKindAt(const TTextPos& pos, uint8_t kind, TTextRange* range) const;
  // At the caret, or at the first selected range's start when the caret lies in no selected range.
  TField* FindFieldOfTypeAtCaret(uint8_t type, TTextRange* range);
  // Appends (once each) the records of a kind (255: any) and a type (-1: any) whose range
  // intersects one of the ranges.
  void CollectFieldsInRanges(const TCompoundFragment* ranges, const TTextRange* range, uint8_t kind, int type,
                             std::vector<TField*>& out) const;
  // The innermost record of a kind open in paragraph par that starts at or after paragraph first
  // (started before it, or in it too when asked) and ends in it or later.
  TField* OpenFieldOfKind(int32_t first, int32_t par, uint8_t kind, bool includePar) const;
  // Whether a field of one of the types lies wholly inside the scope (the main text when nil).
  bool HasFieldOfTypesInScope(const TFieldTypeSet& types, const TTextRange* scope);
  void RefreshSelectionObjectLists(uint8_t type);
  // The index entries (XE fields), sorted by entry when the index panel asks for it.
  TList* GetIndexEntryFields();

  // Field operations (run inside an operation).
  // Puts a new record's codes around the range (the record then belongs to the document).
  void InsertFieldCodes(TField* field, const TTextPos& start, const TTextPos& end);
  void RemoveField(TField* field);
  // The bookmarks a table of contents leads to or starts with (offered for removal with it).
  std::vector<WideString> BookmarksOfFirstSelectedToc();
  // Field codes around an edit: the codes that must survive are taken out before it and put
  // back after it (in pairs; they nest).
  void DetachFieldCodes(const TTextPos& start, const TTextPos& end, bool inserting);
  void ReattachFieldCodes(const TTextPos& first, const TTextPos& second);
  // Hyperlinks whose text is their address, in one paragraph around an edit; after the edit
  // their address follows the new text.
  void CollectAddressLinks(const TTextRange& range, std::vector<std::pair<TField*, WideString>>& out);
  void UpdateAddressLinks(const std::vector<std::pair<TField*, WideString>>& links);

  // Bookmarks.
  TStringList* GetBookmarkList();
  bool HasBookmarkNamed(const WideString& name);
  TField* FindBookmark(const WideString& name);
  WideString MakeUniqueBookmarkName(const TTextRange& range);
  void GoToBookmark(const WideString& name, bool select, TField* link);
  void GoToPreviousBookmark();
  void GoToNextBookmark();
  // Hyperlinks and the link history.
  void RemoveHyperlink(TField* link);
  void SelectBrokenHyperlinks();
  void FollowHyperlink(TField* link);
  void PushLinkHistory(TField* link);
  void RemoveFromLinkHistory(const TField* link);
  void LinkHistoryBack();
  void LinkHistoryForward();
  std::vector<TField*> LinkHistory;
  int32_t LinkHistoryIndex = -1;
  bool LinkHistoryNavigating = false;

  // Index state: the locked ranges as recorded and normalised, the index entries, the pending
  // field codes of edits in progress, and the valid flags of the derived lists.
  TCompoundFragment* LockedRanges = nullptr;
  TCompoundFragment* LockedRangesNormalized = nullptr;
  TList* IndexEntryList = nullptr;
  bool IndexEntryListValid = false;
  bool SelectionObjectsValid = false;
  std::string SelectionObjectsKey;
  struct TPendingFieldCode {
    TField* Field;
    bool End;
    TTextPos Pos;
  };
  std::vector<std::vector<TPendingFieldCode>> PendingFieldCodes;

  // Updating fields (document/UpdateFields.cpp). UpdateFields is operation kind 41's method.
  TDocFieldValues FieldValues;
  // Counts stored before printing (read with dsUseStoredCounts and in headers and footers), the
  // page a header or footer is refreshed for, and the section an update evaluates in.
  int32_t StoredPageCount = 0, StoredWordCount = 0, StoredCharCount = 0;
  std::vector<int32_t> StoredSectionPages;
  int32_t PaintedPage = -1;
  TSection* UpdateSection = nullptr;
  // Set by the evaluation when a page reference's target is not laid out yet.
  bool PageRefTargetMissing = false;
  void UpdateAllFields(const TCompoundFragment* ranges, const TTextRange* range);
  void UpdateHeaderFooterFields(int32_t page, TTextRange& range);
  // The page fields of the body and the notes with their ranges, in text order.
  void CollectPageFields(std::vector<std::pair<TField*, TTextRange>>& out);
  // Their results as they stand; empty when there are none.
  TPageFieldTexts PageFieldTexts();
  // Puts results back unrecorded (the fields the list names that still exist).
  void RestorePageFieldTexts(const TPageFieldTexts& texts);
  // The page fields of the body and notes show the pages as laid out: after pages were built they
  // are evaluated again, outside the history. PageFieldsStale: pages were built since they last
  // were. The results as they stood before the first refresh since an operation began are what
  // that operation left, for its undo.
  uint8_t PageFieldsStale = 0;
  // Evaluates the page fields against the pages laid out and rewrites the results that changed,
  // unrecorded; true when any did.
  bool RefreshPageFieldResults();
  bool PageFieldsRefreshed = false;
  TPageFieldTexts PageFieldsBeforeRefresh;
  void EvaluateField(TField* field, TField_UpdatedValue_Info& info);
  // A page number (from 1) as shown: counted from the nearest section at or before the page's
  // that restarts the numbering.
  int32_t DisplayedPageNumber(int32_t absolute, TSection* section);
  bool FieldHasComplexResult(TField* field);
  // Words and characters of the main text (the statistics stand-in counts them simply).
  void GetStatistics(int32_t& words, int32_t& chars);

  // Tables of contents and indexes (document/Toc.cpp, document/IndexGen.cpp).
  void ReadTocPageNumberOptions(const TTextRange& tocRange, TTOC_Options& options);
  void ReapplyTocStyles(const TTextRange& tocRange);
  void ImportTocStyles(int32_t levelCount, bool updating);
  void ImportHeaderFooterStyles();
  void EnsureBuiltinStyle(int32_t id);
  void ApplyHeadingLevel(int32_t par, int32_t lastPar, int32_t level);
  // The heading's characters, special characters and character formats as a text block for a
  // table-of-contents entry (field and shape codes left out, field results kept).
  void CopyHeadingBlock(int32_t heading, TMemory& block);

  // ===== Selection queries, formats at positions, formatting operations, styles =====
  // (document/SelectionQueries.cpp, FormatQueries.cpp, Formatting.cpp, StyleOps.cpp)
 public:
  // Selection queries. The parts of a document: 0 body, 1 and 2 the note parts, 3 headers and
  // footers; 255 for a selection in several.
  bool HasSelection() const;
  bool HasSingleRangeSelection() const;
  // The one range (its start record) when there is one, else the caret.
  TLinePos* GetSingleRangeOrCaret();
  TLinePos* GetFirstRangeOrCaret();
  TPar* GetCaretPar() const;
  TPar* GetSelStartPar();
  bool IsPosSelected(const TTextPos& pos) const;
  bool SelectionIsContiguous();
  bool SameMergedRanges(const TCompoundFragment& a, const TCompoundFragment& b);
  int32_t GetCaretPart() const;
  int32_t GetSelectionPart() const;
  bool IsObjectRange(const TTextRange& r) const;
  bool IsSingleObjectSelected() const;
  TShape* GetInlineObjectAt(int32_t par, int32_t offset) const;
  // Kind flags: 1 pictures and shapes that are not horizontal rules, 2 horizontal rules. The
  // list (when given) takes the objects, the range list (when given) one range per object.
  int32_t CollectSelectedObjects(TList* list, TCompoundFragment* ranges, uint8_t kinds);
  bool HasVisibleShapes();
  bool IsParWhollySelected(int32_t par) const;
  bool RangesContainHeading(const TCompoundFragment& ranges) const;
  bool SelectionHasHeading();
  bool IsWholeWordRange(const TTextRange& r);
  bool RangesAreWholeWords(const TCompoundFragment& ranges);
  bool RangeHasSpecialChars(const TTextRange& r) const;
  bool SelectionWithinOneTable() const;
  bool RangesCoverTableCells(const TCompoundFragment& ranges) const;
  bool SelectionIsOnlyRowMarks() const;
  bool SelectionOnRowEnd() const;
  bool RangeCutsTableRow(const TTextRange& r) const;
  bool SelectionInNotes() const;
  bool RangeSpansNotes(const TTextRange& r) const;
  bool SelectionSpansNotes() const;
  bool RangeCoversNoteEnd(const TTextRange& r) const;
  bool SelectionCoversNoteEnd() const;
  bool IsAtNoteEnd(const TTextPos& pos) const;
  void ListNotes(TList& list, int32_t part) const;
  // With an out list the fields at the range are handed over (pooled; the caller releases it).
  bool RangeCutsFieldParagraphs(const TTextRange& r, bool allowWhole, TList** fields) const;

  // Formats at positions and the insertion format. An offset of 0x7FFFFFFF is the paragraph's
  // length; the format at an offset is that of the character before it (at offset 0 that of
  // the paragraph's start).
  void GetParCharFormat(TPar& par, int32_t offset, TCharFormat& out);
  void GetCharFormat(int32_t par, int32_t offset, TCharFormat& out);
  void GetCharFormatAtRec(const TLinePos& pos, TCharFormat& out);
  int32_t GetCharAttr(int32_t par, int32_t offset, int attr);
  int32_t GetCharAttrAtRec(const TLinePos& pos, int attr);
  // The common formats of a range list, or of the one range when the list is nil.
  void GetRangesCharFormat(const TCompoundFragment* ranges, const TTextRange& range, TCharFormat& out);
  void GetRangesParFormat(const TCompoundFragment* ranges, const TTextRange& range, TParFormat& out);
  void UpdateInsertionFormat(const TLinePos& pos, uint8_t keep);
  // The formats after a range's start and after its end, for a sub-operation's exchange.
  TCharFormat FormatAfterRangeStart = DefaultCharFormat;
  TCharFormat FormatAfterRangeEnd = DefaultCharFormat;
  void SaveFormatsAroundRange(const TTextRange& range);

  // Formatting operations (kinds 0 to 8). Formats arrive with the attributes that are not to
  // change undefined; a nil range list means the one range.
  void ChangePageSettings(const TPageParams* params, const TTextRange* range);
  void FormatParagraphs(const TCompoundFragment* ranges, const TTextRange* range, const TParFormat* format);
  void FormatFont(const TCompoundFragment* ranges, const TTextRange* range, const TCharFormat* format,
                  uint8_t flags);
  void GrowShrinkAttr(const TCompoundFragment* ranges, const TTextRange* range, int32_t attr, int32_t step);
  void ApplyFormatBrush();
  // 1 when a page went, 0 when the fonts reached the smallest size first.
  bool ShrinkOnePage();
  void StepParagraphs(const TCompoundFragment* ranges, const TTextRange* range, uint8_t subKind, int32_t amount);

  // Styles (kinds 7, 9, 10, 11).
  void ApplyStyle(const TCompoundFragment* ranges, const TTextRange* range, int32_t style, uint8_t full,
                  const TCharFormat* charFormat, const TParFormat* parFormat);
  void ReapplyStyles(const TCompoundFragment* ranges, const TTextRange* range, uint8_t charFlag);
  // Takes the info over: the style-list record keeps it, or it is freed here.
  void FormatStyleList(const TCompoundFragment* ranges, const TTextRange* range, TFormatStyleListInfo* info);
  void UpdateStyle(int32_t style, bool fullReapply);
  // The list part of updating a style (document/StyleOps.cpp).
  void GiveStyleItsListIndents(int32_t style, int32_t basedOn, TParFormat& p);

  // Layout services (the layout subsystem's unless a test set another).
  std::unique_ptr<TLayoutServices> Layout;
  void SetLayout(std::unique_ptr<TLayoutServices> layout);
  void FormatAllPages();
  int32_t PageCount();

  // Pagination (layout/Paginate.cpp, layout/LayoutServices.cpp). The page list (Pages) holds
  // pages 0..n-1 complete; FormattingComplete tells whether n is final.
  uint8_t FormattingComplete = 0;
  // Set when a pagination call ended complete with more pages than the first one asked for.
  uint8_t GrewPastRequest = 0;
  // The column-balancing search of a page runs.
  uint8_t Balancing = 0;
  // The background slice stopped at its page limit.
  uint8_t BackgroundStopped = 0;
  // An edit or a full relayout left the page totals to be counted again.
  uint8_t TotalsPending = 0;
  // Set to have the next pagination ask for an interface refresh once it is done (the page
  // count the status bar shows may have changed); pagination clears it.
  uint8_t UIUpdateAfterLayout = 0;
  // The page count of the last pagination that ended complete.
  int32_t CompletedPageCount = 0;
  // The first page an edit made out of date (0x7FFFFFFF: none); pagination starts there at the
  // latest.
  int32_t FirstStalePage = 0x7FFFFFFF;
  // Only edits of text and paragraphs of the body story made pages stale since the last
  // pagination: a rebuilt page that starts where the old one started lets the old pages from
  // there on stand. InvalidateTextFrom is InvalidateFrom for an edit of text.
  uint8_t LaterPagesKeepable = 1;
  uint8_t TextInvalidation = 0;
  int32_t PagedSectionCount = -1;
  // last: the last paragraph the edit inserted; foldsCurrent: the fold list was up to date
  // before the edit changed the paragraph list.
  void InvalidateTextFrom(int32_t par, int32_t last = -1, bool foldsCurrent = false);
  // Pages before GeometryStaleFrom keep the pixel geometry the last arrangement gave them at the
  // scale GeometryKey names; a page's geometry computed elsewhere makes every page stale again.
  int32_t GeometryStaleFrom = 0;
  int64_t GeometryKey = 0;
  uint8_t Arranging = 0;
  // The point up to which the body story is poured into the page being filled.
  TTextPos LayoutEnd{};
  // The last body paragraph is placed to its end and the last page has no notes pending.
  bool IsLayoutComplete();
  // Drops the lines of every paragraph (they are broken again when laid out).
  void ClearAllLines();
  // An edit inside one paragraph: its lines are broken again, and when their number and heights
  // stay, the new lines take the old ones' places in the pages.
  void RelayoutParInPlace(int32_t par);
  // The main window's background slice: lays out a few more pages; false when there was
  // nothing to do (complete, or stopped at the page limit).
  bool PaginateInBackground();

  // ===== Insert operations, merging inserted documents, the format index =====
  // (document/InsertOps.cpp, document/FormatIndex.cpp; InsertSymbol, InsertEnvelope and
  // SetHyphenationOptions are declared with the operations)
 public:
  // The format index; built on demand and again only when the ranges change.
  std::unique_ptr<TFormatIndex> FormatIndex;
  void BuildFormatIndex(const TCompoundFragment& ranges);
  void SelectSimilarFormatting(bool useChar, bool usePar);
  // The document's hyphenation options (read by layout and the hyphenator).
  uint32_t HyphenationOptions[3] = {0, 0, 0};
  // The manual hyphenation pass and what it shares with layout's probe: the paragraph and line
  // probed, the candidate word, its text, the proposed break inside it and two further words of
  // the candidate for the prompt.
  int32_t HyphenPar = -1;
  int32_t HyphenLine = 0;
  TFoundWord HyphenWord{};
  WideString HyphenWordText;
  int32_t HyphenBreak = -1;
  int32_t HyphenExtra[2] = {0, 0};
  void HyphenateManually(const uint32_t options[3]);
  // Called by layout while the hyphenation probe flag is up, after it filled line HyphenLine of
  // paragraph HyphenPar: sets the candidate flag and the candidate word, break and text, or
  // clears the flag (defined with the line fill).
  void ProbeLineHyphenation();
  // Brings the styles, lists, section settings, shapes, notes, headers and footers of a source
  // document into this one; the block takes the text of the first n paragraphs (and the start
  // of paragraph n) for the caller to insert.
  void MergeInsertedStyles(TDoc& source, int32_t wholePars, TMemory& block);
  // A new shape with the picture of a file, added to the document; nil when the file is missing
  // or no loader reads it (with the error message unless flag 1). Loader kinds: 0 bitmap, 1 and
  // 2 metafiles, 3 JPEG, 4 GIF, 5 PNG, 6 SVG, 7 and 8 decided from the file. Flags: 1 no message,
  // 2 a PNG file kept as it is, 4 no aspect-ratio lock, 8 the file itself is the picture's data.
  TShape* ShapeFromPictureFile(const WideString& fileName, uint8_t kind, uint8_t flags);
  // Runs a paste (kind 14) of a picture file at the caret.
  void InsertPictureFile(const WideString& fileName, int32_t word);
  // The number of trailing laid-out pages that hold envelope text (printing and the envelope
  // dialog ask).
  int32_t CountEnvelopePages();
  // The room for a picture at the caret (twips): the page's text height and the text width of the
  // page parameters at the caret.
  void GetCaretTextArea(int32_t& width, int32_t& height);

  // ===== Tables: rows, cells and their queries =====
  // (document/Tables.cpp, TableSort.cpp; the records in document/Tables.h)
  // Paragraph arguments are indices of table paragraphs unless said otherwise. The answers come
  // from the paragraphs and from caches that every sub-operation changing text, paragraphs or
  // row formats clears (ClearTableCaches), so they are never stale.
 public:
  // The rows whose row-end code is in the text (owned; a removed row goes with the removed text).
  TList* TableRowList = nullptr;
  bool HasTables() const;
  bool IsTablePar(int32_t par) const;
  bool IsRowEndPar(int32_t par) const;
  bool EndsCell(int32_t par) const;
  bool EndsRow(int32_t par) const;
  int32_t GetCellIndex(int32_t par) const;
  // kNoCellBound for both when the index is not below the row's cell count (a row-end paragraph).
  void GetCellBounds(int32_t par, int32_t& left, int32_t& right) const;
  void GetCellRange(int32_t par, TTextRange& out) const;
  // Cell n (from 0) of the row that starts at the paragraph; a row-end paragraph counts as the
  // cell after the last.
  void GetCellRangeByIndex(int32_t rowFirstPar, int32_t n, TTextRange& out) const;
  int32_t GetCellFirstPar(int32_t par) const;
  int32_t GetCellLastPar(int32_t par) const;
  bool InSameCell(int32_t a, int32_t b) const;
  // None when the row-end code names no row.
  TTableRow* GetTableRow(int32_t par) const;
  void GetRowRange(int32_t par, TTextRange& out) const;
  int32_t GetRowFirstPar(int32_t par) const;
  int32_t GetRowEndPar(int32_t par) const;
  void GetTableRange(int32_t par, TTextRange& out) const;
  // The table's range; the rows (top to bottom) when asked. Numbers the rows (RowIndex).
  void GetTableRows(int32_t par, TTextRange& out, std::vector<TTableRow*>* rows) const;
  void GetSelectionTableRows(TTextRange& out, std::vector<TTableRow*>* rows) const;
  int32_t GetTableFirstPar(int32_t par) const;
  int32_t GetTableLastPar(int32_t par) const;
  // Any two paragraphs: both in one table.
  bool InSameTable(int32_t a, int32_t b) const;
  // The distinct edges (left edges and cell right edges) of the rows, or of the paragraph's
  // table, ascending; with snap, edges within 4 twips of each other give way to the more common.
  std::vector<int32_t> GetTableColumnEdges(int32_t par, const std::vector<TTableRow*>* rows, bool snap) const;
  // The cells of the rows of a range whose bounds lie within the column bounds; the first row
  // index kNotPlaced takes every row. A new pooled list.
  TCompoundFragment* GetCellsInColumns(const TTextRange& rows, int32_t firstRowIndex, int32_t left, int32_t right,
                                       int32_t lastRowIndex) const;
  // The distinct rows the selection touches (or the caret's row), each with its range refreshed.
  std::vector<TTableRow*> GetSelectedRows() const;
  std::vector<int32_t> GetSelectedCellStarts() const;
  // One range per row of a rectangular block of selected cells in the table of the range; an
  // empty list when the selection is no such block. A new pooled list.
  TCompoundFragment* GetSelectedCellBlock(const TTextRange& table) const;
  // A new pooled list: ranges crossing rows cut per row, row-end paragraphs left out.
  TCompoundFragment* SplitRangesByRows(const TCompoundFragment& f) const;
  void SplitRangesByCells(TCompoundFragment& f) const;
  // 0 none of these, 1 whole columns, 2 whole rows (not all of them), 3 the whole table.
  uint8_t GetTableSelectionKind() const;
  bool IsMergedCellContinuation(int32_t par) const;
  int32_t GetMergedCellStartPar(int32_t par) const;
  std::vector<int32_t> GetMergedCellsBelow(int32_t par) const;
  // Any paragraph: the paragraphs around it that are painted as one bordered or shaded box. With
  // a reach, at most that many neighbours on each side are looked at (1: whether the paragraph
  // starts or ends its group, without walking the whole run).
  void GetBorderGroupRange(int32_t par, int32_t& first, int32_t& last, int32_t reach = 0x7FFFFFFF);
  void GetShadingGroupRange(int32_t par, int32_t& first, int32_t& last, int32_t reach = 0x7FFFFFFF);
  void ClearTableCaches() const;
  // The selected rows, or all rows of the caret's table, without header rows.
  std::vector<TTableRow*> GetRowsToSort() const;
  // Moves a block of paragraphs so that its first stands at dest (an index of the list with the
  // block still in it); field codes at the boundary stay there.
  void MoveParagraphRange(int32_t first, int32_t last, int32_t dest);
  // The vertically merged cell that cell navigation last passed through: its group's first
  // paragraph and the paragraph below it from which navigation goes on.
  int32_t MergedNavFirstPar = -1;
  int32_t MergedNavBelowPar = -1;

  // Table operations (document/TableOps.cpp; the operation kinds are declared with the
  // operations). The table edit request of ApplyTableEdit: mode 1 adds a row like the reference
  // row before the given row (none: after the table's last row); another mode adds a column at
  // the edge position.
  uint8_t TableEditMode = 1;
  int32_t TableEditPar = 0;
  TTableRow* TableEditRow = nullptr;
  int32_t TableEditEdge = 0;
  TTableRow* TableEditBefore = nullptr;
  // Set while normalisation must wait (a scratch copy losing its unselected cells).
  uint8_t SuspendTableNormalization = 0;
  // Row-format changes normalise their table afterwards.
  uint8_t NormalizeAfterRowFormat = 0;
  // Repairs a table after a structural change; bit 0 of the result: rows were deleted.
  uint8_t NormalizeTable(int32_t par);
  void SetRowFormat(TTableRow* row, int32_t tablePar, const TRowFormat& format);
  // The row-format change without the operation's own selection handling.
  void ApplyRowFormats(TFormatRowsArgs& args, bool storeSelection);
  std::vector<TRowMeasure> MeasureTableRows(const std::vector<TTableRow*>& rows);
  // False (with the message) when a row of the caret's table has all its cells.
  bool CheckColumnLimit();
  // The block a merge covers: the column span and the first and last row's first paragraphs;
  // false with a reason (8 only row ends, 45 no block at the start, 46 no block later).
  bool GetMergeBlock(int32_t& left, int32_t& right, int32_t& firstRow, int32_t& lastRow, uint8_t& reason);
  void GoToPrevCell(int32_t par);
  // Insert columns; false (nothing changed) when a row would get too many cells.
  bool InsertColumnsAt(bool left, const TCompoundFragment* ranges, bool testOnly);
  // Splits the table above the row that starts at the paragraph.
  void SplitTableAtRow(int32_t rowFirstPar);
  // Section formatting splits the tables at the ends of what it formats (apply-to 1: at the
  // caret's row, 2: at the ranges' rows), keeping the ranges and the caret on their text.
  void SplitTablesForSections(uint8_t applyTo, TCompoundFragment& ranges);
  // The format brush's rows onto the selected rows of a table.
  void ApplyBrushRows(const std::vector<TRowFormat>& rows, uint8_t kind);

 private:
  struct TLongCell {
    int32_t First, Last, Index;
  };
  // The table caches: each table found so far with its rows, rows and cells of kLongSpan or
  // more paragraphs.
  mutable std::vector<TTextRange> TableRanges;
  mutable std::vector<std::vector<TTableRow*>> TableRowLists;
  mutable std::vector<std::pair<int32_t, int32_t>> LongRows;
  mutable std::vector<std::pair<int32_t, int32_t>> LongCells;
  mutable std::vector<TLongCell> LongCellIndices;
  void StoryBounds(int32_t par, int32_t& first, int32_t& last) const;
  void GetCellOrRowRange(int32_t par, bool row, TTextRange& out) const;
  // The first or last paragraph of the cell or row.
  int32_t SpanPar(int32_t par, bool row, bool last) const;
  void GetGroupRange(int32_t par, bool shading, int32_t& first, int32_t& last, int32_t reach);

  // ===== Document files: loading and the kept-open file (files/DocLoad.cpp) =====
 public:
  // The file stays open between loading and saving (in-place saving); nil when none is held.
  std::unique_ptr<TFileStream> FileHandle;
  // The file's size when it was loaded; -1 when unknown (opened from a copy, untitled).
  int64_t FileSize = -1;
  // Opened read-only (by access rights or on request); forced read-only (on request); opened
  // from a temporary copy of a file another program holds.
  uint8_t OpenedReadOnly = 0;
  uint8_t ForcedReadOnly = 0;
  uint8_t OpenedFromCopy = 0;
  // Opened as a new document from a file (the dispatcher sets it before the load): it keeps the
  // file only as its source, and the first save asks for a name.
  uint8_t UntitledFromFile = 0;
  WideString SourceFileName;
  std::unique_ptr<TFileStream> SourceFileHandle;
  // A quiet document (previews, conversions, templates, clipboard documents): no questions.
  uint8_t Quiet = 0;
  // The clip bank's special document.
  uint8_t SpecialDoc = 0;
  // The document keeps its own zoom (the DefZoom setting does not apply).
  uint8_t KeepsOwnZoom = 0;
  // Index and contents fields are not made (documents made for pasting).
  uint8_t SuppressIndexFields = 0;
  // The reader showed its own error: the load does not add "Error opening document".
  uint8_t ReaderReportedError = 0;
  // Above 0 while a load fills the document.
  int32_t LoadingCount = 0;
  // The caret stored with a document that has no window.
  TTextPos SavedCaret{};
  // Plain text: the text-encoding code (-1 none, 0 UTF-8, 1 UTF-8 with byte-order mark, 2 and 3
  // UTF-16 little- and big-endian, 4..11 the code pages 1250..1257) and the line-end code (0 CR LF,
  // 1 CR, 2 LF, 3 LF CR) the file was read with and is written with.
  int32_t TextEncoding = -1;
  int32_t LineBreaks = 0;
  // The plain-text file read ended with a line end (its last paragraph keeps the mark), so saving
  // as text writes that line end again instead of leaving the final mark out.
  bool TextEndsWithLineEnd = false;
  bool Load(TDocOpeningOptions& options);
  // Opens FileName for a file load; false, with no handle, when it cannot be opened.
  bool OpenDocFile(TDocReadContext& ctx);
  // Copies the file another program holds to a temporary file and records it in the context.
  bool CopyLockedFile(TDocReadContext& ctx);
  void CloseFileHandle();

  // ===== Document files: saving (files/DocSave.cpp) =====
  // A backup copy or a safe copy is being written (the progress caption tells which).
  uint8_t MakingBackup = 0;
  uint8_t MakingSafeCopy = 0;
  // Set on a document the clipboard manager saves: a save only puts its name on the recent list.
  uint8_t SaveRecentOnly = 0;
  // A new or imported document: the next save asks for a name, or for a format.
  uint8_t NeedsSaveAs = 0;
  uint8_t NeedsFormatChoice = 0;
  uint8_t SavedOnce = 0;
  // The plain-text loss question was asked (once per document).
  uint8_t TextLossWarned = 0;
  // The kept-open file is to be opened again (the read-only flag changed).
  uint8_t ReopenNeeded = 0;
  // The file as the last save put it in place, for the save commands to tell whether someone
  // changed it since.
  TFileIdentity SavedFileIdentity;
  // ===== Safe copies (read back at start-up by files/Startup.cpp; written by the save commands) =====
  // The document's safe copy ("~Qvl" + number + ".qad" in the temporary folder), kept open and
  // locked while the document lives, so that no other running copy offers or deletes it; empty and
  // nil when there is none. A restored safe copy becomes the restored document's own.
  WideString SafeCopyName;
  std::unique_ptr<TFileStream> SafeCopyHandle;
  // The safe copy file holds a complete copy of the document.
  uint8_t HasSafeCopy = 0;
  // Deletes the safe copy (while still holding its lock), closes it and forgets it: after a
  // successful save and when the document closes.
  void DiscardSafeCopy();
  // ===== RTF writing (files/rtf/RtfWriter.cpp) =====
  // The document is written as compact RTF (bytes 128-255 raw, pictures as PNG or JPEG).
  uint8_t CompactRtf = 0;
  // Writes the document: false on success, true when the writer failed (or the save was
  // declined before anything was written). Raises EAbort when the user cancels a failed write.
  bool WriteFile(const TDocSavingOptions& options);
  // True when the caller must choose another format (range nil: the whole document).
  bool CheckSaveFormat(const TTextRange* range, int32_t format);
  void ApplyReadOnlyToggle();
  // ===== Save commands, safe copies and backups (files/SaveCommands.cpp, files/SafeCopies.cpp,
  // files/Backups.cpp) =====
  // A Save As runs because the format must change; ask for the document properties on the first
  // save.
  uint8_t ChoosingFormat = 0;
  uint8_t AskProperties = 0;
  // A safe copy is due (set by the housekeeping tick; MakingSafeCopy tells one is being written).
  uint8_t SafeCopyDue = 0;
  // When the last backup copy was made (0: none yet).
  TDateTime LastBackupTime = 0;
  // Whether the file lies in a temporary folder, remembered for the name it was checked for.
  WideString TempFolderCheckedFor;
  uint8_t InTempFolder = 0;
  // The save commands: 0 saved, 1 cancelled (or the writer failed), 2 the file was not created.
  int32_t Save();
  int32_t SaveAs(const WideString& path, bool showDialog);
  // Writes a copy (flags bit 0: as HTML); the document keeps its name and file.
  int32_t SaveToFile(const WideString& path, uint8_t flags);
  int32_t SaveCopyAs();
  int32_t SaveAsTemplate();
  int32_t SaveSelectionAs();
  // Writes the selection in a format; true on success.
  bool SaveRangeToFile(const WideString& path, int32_t format);
  // Called by the housekeeping tick: writes the safe copy when one is due.
  void WriteSafeCopy();
  bool IsInTempFolder();
  // The kept-open file can still be used: it is open and still has a name on disk.
  bool IsHandleUsable() const;

 private:
  void PushEntry(TStateFlag n, bool value);
};

// Pops a pushed flag when the scope ends (also when an exception passes).
class TFlagScope {
 public:
  TFlagScope(TDoc& doc, TStateFlag n, bool value = true) : doc_(doc) {
    if (value)
      doc.PushFlag(n);
    else
      doc.PushClearFlag(n);
  }
  ~TFlagScope() { doc_.PopFlag(); }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  TDoc& doc_;
};

// The default character format with every format code before an offset of a paragraph applied:
// at offset 0 the codes at the paragraph's start, else those up to the character before the
// offset. Codes of kinds 23 to 27 count as one position each.
void CharFormatAtParOffset(const TPar& par, int32_t offset, TCharFormat& out);
// Applies (mark false) or marks as mixed (mark true) every format code in the bytes [first,
// end) of a paragraph text whose value differs from the record.
void MergeCodesIntoCharFormat(const TMemory& text, int32_t first, int32_t end, bool mark, TCharFormat& rec);

TDoc* CreateDocWithWindow();
TDoc* CreateDocWithoutWindow();
TPar* CreatePar(TDoc* doc);

// The busy scope against re-entry from the user interface.
void BeginDocBusy(TDoc* doc);
void EndDocBusy();
TDoc* BusyDoc();
int32_t DocBusyCount();

// The next serial number a document gets.
int32_t NextDocSerial();

// Creates the built-in tables, records and pools before any document (idempotent).
void InitDocumentUnit();
// Empties the fragment, line and box pools.
void TrimDocumentPools();
