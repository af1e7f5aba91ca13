// The document model: one open document (TDoc) with its paragraphs in four stories, sections,
// styles, fields, selection, undo history and view state; and the document unit's start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/CharFormat.h"
#include "document/Fragment.h"
#include "document/InlineCodes.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/TextPos.h"
#include "foundation/Containers.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"

class TDocForm;
class TStyleList;

// State flags named by the core.
enum TDocStateFlag : uint8_t {
  dsCreating = 0,
  dsNoView = 23,
  dsSectionRangesStale = 31,
  dsColumnsUnchecked = 32,
  dsHasWindow = 69,
  dsCompanionFile = 75,
  dsChangedSinceAutoSave = 78,
  dsNoFileName = 106,
  dsRenumberLists = 151,
};

class TDoc : public TObject {
 public:
  explicit TDoc(bool withWindow);
  ~TDoc() override;
  TDoc(const TDoc&) = delete;
  TDoc& operator=(const TDoc&) = delete;

  // The state-flag stack: 16-bit entries (flag number in the low byte, old value in bit 15).
  uint16_t* FlagStack = nullptr;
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
  TList* Paragraphs = nullptr;  // TPar*, owned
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
  int32_t ViewSetting1 = 1;
  uint8_t ViewSetting2 = 0;
  uint8_t FitMode = 0;
  TDocForm* Form = nullptr;
  std::string Password;  // held enciphered by the encrypted-format code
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
  TList* Fields = nullptr;  // TField*, owned
  TList* FieldIndexes[9] = {};
  TList* FieldTableLists[2] = {};
  int32_t FieldTableWord = -1;
  int32_t FieldWord = INT32_MIN;
  std::unique_ptr<TStringList> StringLists[2];  // the second: bookmark names, sorted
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
  TObject* PdfTarget = nullptr;
  TCompoundFragment* SearchStart = nullptr;
  TCompoundFragment* OtherFragments[3] = {};
  TList* PerDocLists[9] = {};
  int32_t WindowWord = 5000;
  std::unique_ptr<TSplitView_PaneData> SplitPane;
  uint8_t FindHighlightPending = 0;
  TCompoundFragment* FindHighlights = nullptr;
  int32_t SavedScroll[2] = {0, -1};

  // Paragraph accessors.
  int32_t ParCount() const { return Paragraphs->Count; }
  TPar* Par(int32_t index) const { return Paragraphs->Get<TPar>(index); }
  int32_t ParLength(int32_t index) const { return Par(index)->Length; }
  char16_t CharAt(int32_t par, int32_t offset) const { return Par(par)->CharAt(offset); }
  void RangeSpanInPar(const TTextRange& r, int32_t par, int32_t& startOffset, int32_t& endOffset) const;

  // State flags.
  bool Flag(int n) const { return StateFlags[n & 0xFF] != 0; }
  void SetFlag(int n, bool on) { StateFlags[n & 0xFF] = on ? 1 : 0; }
  void PushFlag(int n);
  void PushClearFlag(int n);
  void PushFlagOr(int n, bool condition);
  void PushTwoFlags(int n1, int n2);
  void PopFlag();
  void PopFlags(int count);

  bool IsBusy() const;
  bool IsBusyLenient() const;
  static void FreeIfNotOpen(TDoc* doc);

  // View and search state that creation sets up (the view and search code owns the rest).
  void SetZoom(int32_t zoom);
  void ResetSearchStart();
  // Returns the laid-out pages to their pools.
  void FreePages();

 private:
  void PushEntry(int n, bool value);
};

// Pops a pushed flag when the scope ends (also when an exception passes).
class TFlagScope {
 public:
  TFlagScope(TDoc& doc, int n, bool value = true) : doc_(doc) {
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
