/*
 * Builds and tears down documents and keeps their stack of saved state flags. The constructor
 * first runs the one-time unit start-up, then gives the document its lists and fragments, one
 * paragraph and one section, so later code finds a usable body. The destructor gives everything
 * back in an order that follows who points to whom, freeing items only through the list that owns
 * them. The serial counter and the busy marker are shared by all documents.
 */
#include "document/Document.h"

#include "document/PanelLinks.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/PanelLinks.h"
#include "document/SettingsStandIn.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "foundation/FormatPieces.h"
#include "layout/Boxes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"

// The format pieces name the automatic colour themselves (they lie below the model).
static_assert(kAutoColor == static_cast<int32_t>(kAutomaticColor));

namespace {

int32_t serialCounter = 0;
TDoc* busyDoc = nullptr;
int32_t busyCount = 0;

TList* AcquireListOfCount(int32_t n) {
  TList* l = AcquireList();
  l->SetCount(n);
  return l;
}

// Gives back the list alone; where the document owns the items, FreeObjects has to run first.
// Clearing the caller's pointer makes a second release do nothing.
void ReleaseListVar(TList*& l) {
  if (l) ReleaseList(l);
  l = nullptr;
}

void ReleaseFragmentVar(TCompoundFragment*& f) {
  if (f) ReleaseFragment(f);
  f = nullptr;
}

}  // namespace

// Only looks ahead: the counter moves when a document is constructed, so two calls with no
// construction between them return the same number.
int32_t NextDocSerial() { return serialCounter + 1; }

TDoc::TDoc(bool withWindow) {
  InitDocumentUnit();
  // Stays up until the last line of the constructor, so code called in between can tell that the
  // document is unfinished.
  SetFlag(dsCreating, true);
  Serial = ++serialCounter;
  ViewSetting1 = std::max<int32_t>(1, SettingDocViewSetting1());
  ViewSetting2 = SettingDocViewSetting2();

  for (auto& f : SavedSelections) f = AcquireFragment();
  SelectedObjects = AcquireList();
  for (auto& l : SelectionLists) l = AcquireList();
  Paragraphs = std::make_unique<TParList>();
  LayoutWord1 = 0x7FFFFFFF;
  for (auto& l : IndexLists) l = AcquireList();
  IndexBuffer = std::make_unique<TMemory>();
  ListOfLists = AcquireList();
  PastedLists = AcquireList();
  LayoutWord2 = INT32_MIN;
  Graphics = AcquireList();

  Styles = std::make_unique<TStyleList>();
  Styles->OwnerDoc = this;
  BookmarkNames = std::make_unique<TStringList>();
  BookmarkNamesSorted = std::make_unique<TStringList>();
  DefaultTabInterval = 720;
  Pages = AcquireList();
  Layout = CreateLayout();

  Zoom = 100;
  FlagStackCapacity = 32;
  // The capacity counts bytes: 32 bytes hold 16 entries of two bytes. The block comes from malloc
  // because PushEntry grows it with realloc.
  FlagStack.reset(static_cast<uint16_t*>(malloc(static_cast<size_t>(FlagStackCapacity))));
  if (!FlagStack) throw EOutOfMemory();
  FlagStackSize = 0;
  ScratchBuffer = std::make_unique<TMemory>();
  ScratchBuffer->SetSize(800);
  ScratchList = AcquireListOfCount(50);
  CreatedAt = Now();

  LayoutRecord[1] = 1;
  LayoutRecordWord = 360;
  std::fill(std::begin(Counters), std::end(Counters), 1);

  // The body story starts with one paragraph, and StoryCounts must agree with the paragraph list:
  // 1 for the body, 0 for the other three stories.
  TPar* first = CreatePar(this);
  first->Format = DefaultParFormat;
  Paragraphs->Add(first);
  StoryCounts[0] = 1;
  StoryCounts[1] = StoryCounts[2] = StoryCounts[3] = 0;

  Sections = AcquireList();
  Sections->Add(new TSection(this));
  SectionsByPar = AcquireList();

  // Everything but the vertical position stays undefined, so the mark format says nothing about
  // the other attributes.
  FootnoteMarkFormat = UndefinedCharFormat;
  FootnoteMarkFormat.VertPos = 1;
  EndnoteMarkFormat = FootnoteMarkFormat;
  NoteSeparators = 3;

  History = AcquireList();
  // Index -1 means that no operation is there to undo, and the save point starts at the same
  // place. INT32_MIN matches no history index, so neither an autosave nor a backup is on record.
  HistoryIndex = -1;
  SavePoint = -1;
  AutoSavePoint = BackupPoint = INT32_MIN;
  PostActions = std::make_unique<TPostActions>();
  OperationStack = AcquireList();
  CaptionOverride = 255;

  Fields = AcquireList();
  for (auto& l : SelectionObjects) l = AcquireList();
  FieldList = AcquireList();
  LockedList = AcquireList();
  IndexEntryList = AcquireList();
  LockedRanges = AcquireFragment();
  LockedRangesNormalized = AcquireFragment();
  FieldTableWord = -1;
  for (auto& l : TableListLists) l = AcquireList();
  TableRowList = AcquireList();
  CaptionByte = 1;

  Selection = AcquireFragment();
  for (auto& f : OtherFragments) f = AcquireFragment();
  // A document without a window keeps this flag; with one, it is cleared as soon as the form
  // exists.
  SetFlag(dsNoView, true);
  SetZoom(100);

  if (withWindow) {
    Form = CreateDocForm(this);
    SetFlag(dsNoView, false);
    SetFlag(dsHasWindow, true);
  }

  ResetSearchStart();
  for (auto& l : PerDocLists) l = AcquireList();
  SplitPane = std::make_unique<TSplitView_PaneData>();
  // In hundredths of a percent, so 5000 puts the split in the middle.
  SplitPosition = 5000;
  SetFlag(dsSectionRangesStale, true);
  SetFlag(dsColumnsUnchecked, true);
  SetFlag(dsOnAtCreation1, true);
  SetFlag(dsOnAtCreation2, true);
  SetFlag(dsCreating, false);
}

TDoc::~TDoc() {
  DiscardSafeCopy();
  CloseFileHandle();
  SourceFileHandle.reset();
  if (CompanionFileHandle >= 0) close(CompanionFileHandle);
  CompanionFileHandle = -1;
  // The companion file is deleted only when the flag is set and a name is known; its handle was
  // closed just before.
  if (Flag(dsCompanionFile) && !CompanionFileName.empty()) unlink(CompanionFileName.c_str());
  // The active-document record and the panels hear of the closing first, while the paragraphs,
  // fields and lists they may refer to still exist.
  ForgetActiveDocument(this);
  if (PanelLinks().DocumentClosing) PanelLinks().DocumentClosing(*this);
  if (busyDoc == this) busyDoc = nullptr;
  if (Form) ReleaseDocForm(Form, Application().Terminated());
  Form = nullptr;
  if (History) {
    History->FreeObjects();
    ReleaseListVar(History);
  }

  // Freed at the program's end too: the few milliseconds keep leak checks meaningful.
  {
    ClearPlainTextCache();
    for (auto& f : SavedSelections) ReleaseFragmentVar(f);
    ReleaseFragmentVar(Selection);
    for (auto& f : OtherFragments) ReleaseFragmentVar(f);
    ReleaseFragmentVar(SearchStart);
    ReleaseFragmentVar(FindHighlights);
    ReleaseListVar(SelectedObjects);
    for (auto& l : SelectionLists) ReleaseListVar(l);
    // The pages' boxes name lines of the paragraphs: they go first.
    FreePages();
    ReleaseListVar(Pages);
    // Frees the paragraphs themselves; the list object goes later with its unique_ptr.
    if (Paragraphs) Paragraphs->FreeObjects();
    for (auto& l : IndexLists) ReleaseListVar(l);
    // The document owns its lists; the pasted ones are among them.
    if (ListOfLists) {
      ListOfLists->FreeObjects();
      ReleaseListVar(ListOfLists);
    }
    ReleaseListVar(PastedLists);
    ReleaseListVar(ScratchList);
    PostActions.reset();
    Styles.reset();
    if (Sections) {
      Sections->FreeObjects();
      ReleaseListVar(Sections);
    }
    ReleaseListVar(SectionsByPar);
    // Fields owns the field records. FieldList, IndexEntryList and the selection lists only point
    // at such records, so they are released without freeing items, which would free a record
    // twice.
    if (Fields) {
      Fields->FreeObjects();
      ReleaseListVar(Fields);
    }
    for (auto& l : SelectionObjects) ReleaseListVar(l);
    ReleaseListVar(FieldList);
    ReleaseListVar(LockedList);
    ReleaseListVar(IndexEntryList);
    ReleaseFragmentVar(LockedRanges);
    ReleaseFragmentVar(LockedRangesNormalized);
    for (auto& l : TableListLists) ReleaseListVar(l);
    if (TableRowList) {
      TableRowList->FreeObjects();
      ReleaseListVar(TableRowList);
    }
    for (auto& l : PerDocLists) ReleaseListVar(l);
    ReleaseListVar(OperationStack);
  }

  // Graphics owns the shapes. SelectedObjects, which only points at them, was released above
  // without freeing its items, so each shape is freed once, here.
  if (Graphics) {
    Graphics->FreeObjects();
    ReleaseListVar(Graphics);
  }
}

// Gives the part of a range that lies in one paragraph. For a range from paragraph 2, offset 5, to
// paragraph 4, offset 3, paragraph 2 yields 5 to its length, paragraph 3 yields 0 to its length
// and paragraph 4 yields 0 to 3. The paragraph must lie within the range, as this is not checked.
void TDoc::RangeSpanInPar(const TTextRange& r, int32_t par, int32_t& startOffset, int32_t& endOffset) const {
  startOffset = r.Start.Pos.Par == par ? r.Start.Pos.Offset : 0;
  endOffset = r.End.Pos.Par == par ? r.End.Pos.Offset : ParLength(par);
}

// ---------------------------------------------------------------------------------------------
// State flags

void TDoc::PushEntry(TStateFlag n, bool value) {
  // Sizes are in bytes and an entry takes two. With 32 bytes the 17th push finds 32 + 2 > 32 and
  // doubles the block to 64.
  if (FlagStackSize + 2 > FlagStackCapacity) {
    int32_t cap = FlagStackCapacity * 2;
    void* block = realloc(FlagStack.get(), static_cast<size_t>(cap));
    // A failed realloc leaves the old block valid and still owned by FlagStack, so the exception
    // passes with the stack intact.
    if (!block) throw EOutOfMemory();
    (void)FlagStack.release();  // realloc moved or kept the block; it is the new one's now
    FlagStack.reset(static_cast<uint16_t*>(block));
    FlagStackCapacity = cap;
  }
  // The old value goes into bit 15: flag 5 is saved as 0x8005 when it was set and as 0x0005 when
  // not. Flag numbers must stay below 256, since PopFlag reads only the low byte.
  uint16_t entry = static_cast<uint16_t>(n | (Flag(n) ? 0x8000 : 0));
  FlagStack[FlagStackSize / 2] = entry;
  FlagStackSize += 2;
  SetFlag(n, value);
}

void TDoc::PushFlag(TStateFlag n) { PushEntry(n, true); }

void TDoc::PushClearFlag(TStateFlag n) { PushEntry(n, false); }

// Never clears a flag that is already set, yet pushes an entry in either case, so one pop is
// always due.
void TDoc::PushFlagOr(TStateFlag n, bool condition) { PushEntry(n, condition || Flag(n)); }

// Leaves two entries, so it takes two pops; n2 is restored first.
void TDoc::PushTwoFlags(TStateFlag n1, TStateFlag n2) {
  PushFlag(n1);
  PushFlag(n2);
}

// Restores the flag pushed last, whichever it is. Pops must therefore mirror the pushes in reverse
// order; TFlagScope does this by scope.
void TDoc::PopFlag() {
  if (FlagStackSize < 2) return;  // an unbalanced pop must not read before the stack
  FlagStackSize -= 2;
  uint16_t entry = FlagStack[FlagStackSize / 2];
  SetFlag(static_cast<TStateFlag>(entry & 0xFF), (entry & 0x8000) != 0);
}

void TDoc::PopFlags(int count) {
  for (int i = 0; i < count; ++i) PopFlag();
}

// A document without a window is never busy. The lenient variant differs only in the mask it
// tests; dragging on a ruler counts in both.
bool TDoc::IsBusy() const {
  if (!Form) return false;
  return (Form->StateFlags & kDocBusyMask) || Form->RulerDragging[0] || Form->RulerDragging[1];
}

bool TDoc::IsBusyLenient() const {
  if (!Form) return false;
  return (Form->StateFlags & kDocInputBusyMask) || Form->RulerDragging[0] || Form->RulerDragging[1];
}

void TDoc::FreeIfNotOpen(TDoc* doc) {
  if (doc && !IsDocumentOpen(doc)) delete doc;
}

// ---------------------------------------------------------------------------------------------

TDoc* CreateDocWithWindow() { return new TDoc(true); }

TDoc* CreateDocWithoutWindow() { return new TDoc(false); }

TPar* CreatePar(TDoc* doc) { return new TPar(doc); }

// Scopes nest by count, but only the latest document is remembered. EndDocBusy neither restores an
// earlier one nor clears the pointer, so DocBusyCount, not BusyDoc, tells whether a scope is still
// open.
void BeginDocBusy(TDoc* doc) {
  busyDoc = doc;
  ++busyCount;
}

void EndDocBusy() {
  if (busyCount > 0) --busyCount;
}

TDoc* BusyDoc() { return busyDoc; }

int32_t DocBusyCount() { return busyCount; }

void InitDocumentUnit() {
  static bool done = false;
  if (done) return;
  // Set before the work, so a call that comes back here during start-up returns at once.
  done = true;
  DefaultCharFormat.Language = SettingDefaultLanguage();
  // Format descriptions name the default font and size and the model's colour names.
  FormatPieceLinks().DefaultCharAttr = [](int index) { return DefaultCharFormat.Get(index); };
  FormatPieceLinks().ColorName = [](uint32_t color) { return WideToUtf8(GetColorName(static_cast<int32_t>(color))); };
  // These calls are made for their side effect, creating the tables and pools on first use; the
  // results are dropped. The default language is set above, before any of them runs.
  CharFormatTable();
  BordersTable();
  FragmentPoolCount();
  GlobalPostActions();
  PlainTextDepth();
  LinePoolCount();
  InitBoxPools();
}

void TrimDocumentPools() {
  TrimFragmentPool();
  TrimLayoutPools();
}

// ---------------------------------------------------------------------------------------------
// Objects the document holds

TField::~TField() = default;

TField* TField::CreateKind(uint8_t kind) {
  auto* f = new TField();
  f->Kind = kind;
  return f;
}

// Copies the record's own data; the drop cap is duplicated, so the two records can be changed and
// freed separately. LinkedField is not carried over. The caller owns the clone.
TField* TField::CloneRecord() const {
  TField* c = CreateKind(Kind);
  c->Type = Type;
  c->NoteFlag = NoteFlag;
  c->Flags = Flags;
  c->Code = Code;
  c->SavedResult = SavedResult;
  c->CustomMark = CustomMark;
  if (DropCap) c->DropCap = std::make_unique<TDropCap>(*DropCap);
  return c;
}

TField* TField::CreateType(int32_t type) {
  auto* f = new TField();
  f->Kind = fkField;
  f->Type = type;
  return f;
}

// Makes a bookmark record, whatever the code text holds. The record is not in any document until
// its codes are inserted.
TField* TField::CreateWithCode(const WideString& code) {
  auto* f = new TField();
  f->Kind = fkBookmark;
  f->Code = code;
  return f;
}


