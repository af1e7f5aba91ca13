// Operations, the undo history and the finishing step after every operation, undo and redo.
#include "document/Operations.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "document/PanelLinks.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/ServicesStandIn.h"
#include "platform/rtl/Exceptions.h"

TDoc* LeadingDocument = nullptr;

namespace {

uint32_t operationSerial = 0;

bool GroupTyping() { return (EditOptions.Flags & 2) != 0; }

// Leaves the busy scope when the scope ends, also when an exception passes.
class TBusyScope {
 public:
  explicit TBusyScope(TDoc* doc) { BeginDocBusy(doc); }
  ~TBusyScope() { EndDocBusy(); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;
};

// Restores the flag stack to its depth at the start of the scope when an exception passes, so
// that no pushed flag outlives a failed step.
class TFlagDepthGuard {
 public:
  explicit TFlagDepthGuard(TDoc& doc) : doc_(doc), depth_(doc.FlagStackSize) {}
  ~TFlagDepthGuard() {
    while (doc_.FlagStackSize > depth_) doc_.PopFlag();
  }
  TFlagDepthGuard(const TFlagDepthGuard&) = delete;
  TFlagDepthGuard& operator=(const TFlagDepthGuard&) = delete;

 private:
  TDoc& doc_;
  int32_t depth_;
};

void SetMarkerIfBeyond(int32_t& marker, int32_t index) {
  if (marker != INT32_MIN && marker > index) marker = INT32_MIN;
}

bool IsTypingPair(const TOperation* first, const TOperation* second, bool undo, int32_t count, int32_t spaces) {
  if ((first->Flags & ofDeletion) != (second->Flags & ofDeletion)) return false;
  // first is the earlier operation in the history, second the later one.
  bool pair;
  if (undo) {
    // second was just undone; first is the one below it.
    pair = ((first->Flags & ofWordChar) &&
            ((second->Flags & ofWordChar) || ((second->Flags & ofSeparator) && count == 1 && spaces == 1))) ||
           ((first->Flags & ofSeparator) && (second->Flags & ofWordChar) && spaces == 0);
  } else {
    // first was just redone; second is the next one.
    pair = ((first->Flags & ofWordChar) &&
            ((second->Flags & ofWordChar) || ((second->Flags & ofSeparator) && spaces == 0))) ||
           ((first->Flags & ofSeparator) && (second->Flags & ofWordChar) && count == 1 && spaces == 1);
  }
  if (!pair) return false;
  return first->CaretAfter.Pos.Par == second->CaretAfter.Pos.Par &&
         std::abs(first->CaretAfter.Pos.Offset - second->CaretAfter.Pos.Offset) < 2;
}

}  // namespace

uint32_t LastOperationSerial() { return operationSerial; }

WideString OperationCaptionText(uint8_t caption) {
  if (caption >= kOperationCaptionCount) caption = 0;
  return MsgW(SOpCaptionOperation + caption);
}

// ---------------------------------------------------------------------------------------------
// TSubOp and TOperation

void TSubOp::Execute() {
  auto* insDel = dynamic_cast<TInsDelOp*>(this);
  uint32_t steps = insDel ? insDel->Steps : 0;
  try {
    ExecuteFirst();
  } catch (...) {
    // Only the insert/delete record tells whether its change took place; the others are
    // dropped with their (possibly partial) change.
    bool applied = insDel && insDel->Steps != steps;
    if (applied)
      Doc->AddSubOp(this);
    else
      delete this;
    throw;
  }
  Doc->AddSubOp(this);
}

TOperation::TOperation(TDoc* doc, uint8_t caption) : Serial(++operationSerial), Caption(caption), Doc(doc) {}

TOperation::~TOperation() {
  if (Linked && Linked->Linked == this) Linked->Linked = nullptr;
  if (SelectionBefore) ReleaseFragment(SelectionBefore);
  if (SelectionAfter) ReleaseFragment(SelectionAfter);
  for (int32_t i = Count - 1; i >= 0; --i) delete SubOp(i);
  Clear();
}

void TOperation::Link(TOperation* a, TOperation* b) {
  a->Linked = b;
  b->Linked = a;
}

void TOperation::Undo() {
  TLinePos caret = Doc->Caret;
  RestoreFieldState(FieldTextsAfter.get(), ActiveFieldAfter);
  if (!PageFieldsAfter.empty()) Doc->RestorePageFieldTexts(PageFieldsAfter);
  Doc->Caret = caret;
  bool progress = Count >= 50;
  if (progress) BeginProgress(Count, FormatMsgW(SUndoingOperation, {OperationCaptionText(Caption)}));
  for (int32_t i = Count - 1; i >= 0; --i) {
    Doc->GetPostActions().ShowX = INT32_MIN;
    SubOp(i)->Exchange();
  }
  if (progress) EndProgress();
  TPostActions& pa = Doc->GetPostActions();
  if (SelectionBefore)
    pa.Selection->Assign(*SelectionBefore);
  else
    pa.Selection->Reset();
  pa.Caret = CaretBefore;
  if (Linked && !Doc->Flag(dsLinkedUndo) && Linked->Doc->HistoryIndex >= 0 &&
      Linked->Doc->History->Get<TOperation>(Linked->Doc->HistoryIndex) == Linked) {
    TDoc* other = Linked->Doc;
    other->PushFlag(dsLinkedUndo);
    other->Undo(true);
    other->PopFlag();
    LeadingDocument = NotedAfterUndo;
  }
}

void TOperation::Redo() {
  RestoreFieldState(FieldTextsBefore.get(), ActiveFieldBefore);
  if (!PageFieldsBefore.empty()) {
    const TLinePos caret = Doc->Caret;
    Doc->RestorePageFieldTexts(PageFieldsBefore);
    Doc->Caret = caret;
  }
  bool progress = Count >= 50;
  if (progress) BeginProgress(Count, FormatMsgW(SRedoingOperation, {OperationCaptionText(Caption)}));
  for (int32_t i = 0; i < Count; ++i) {
    Doc->GetPostActions().ShowX = INT32_MIN;
    SubOp(i)->ExecuteFirst();
  }
  if (progress) EndProgress();
  TPostActions& pa = Doc->GetPostActions();
  if (SelectionAfter)
    pa.Selection->Assign(*SelectionAfter);
  else
    pa.Selection->Reset();
  pa.Caret = CaretAfter;
  if (Linked && !Doc->Flag(dsLinkedUndo)) {
    TDoc* other = Linked->Doc;
    if (other->HistoryIndex + 1 < other->History->Count &&
        other->History->Get<TOperation>(other->HistoryIndex + 1) == Linked) {
      other->PushFlag(dsLinkedUndo);
      other->Redo();
      other->PopFlag();
      LeadingDocument = NotedAfterRedo;
    }
  }
}

void TOperation::ExtendToInsertions(int32_t firstSubOp, TTextPos& pos) const {
  for (int32_t i = Count - 1; i >= firstSubOp; --i) {
    auto* op = dynamic_cast<TInsDelOp*>(SubOp(i));
    if (op && typeid(*op) == typeid(TInsDelOp) && CompareTextPos(op->Start, pos) < 0) pos = op->Start;
  }
}

void TOperation::RestoreActiveField() {
  if (!Doc->ActiveHeaderFooter) return;
  ActiveFieldAfter = Doc->ActiveHeaderFooter;
  FieldTextsAfter = std::make_unique<TStringList>();
  CollectFieldState(*FieldTextsAfter);
}

// ---------------------------------------------------------------------------------------------
// The operation stack and the history

TOperation* TDoc::CurrentOp() const { return static_cast<TOperation*>(CurrentOperation); }

TOperation* TDoc::BeginOperation(uint8_t caption) {
  EraseTypingFeedback();
  auto* op = new TOperation(this, caption);
  if (!IsFragmentEmpty(Selection)) op->SelectionBefore = CloneFragment(*Selection);
  op->CaretBefore = Caret;
  if (ActiveHeaderFooter) {
    op->ActiveFieldBefore = ActiveHeaderFooter;
    op->FieldTextsBefore = std::make_unique<TStringList>();
    op->CollectFieldState(*op->FieldTextsBefore);
  }
  // Results layout rewrote before this operation belong to no operation's undo.
  if (OperationStack->Count == 0) {
    PageFieldsRefreshed = false;
    PageFieldsBeforeRefresh.clear();
    op->PageFieldsBefore = PageFieldTexts();
  }
  PushOperation(op);
  return op;
}

void TDoc::PushOperation(TOperation* op) {
  OperationStack->Add(op);
  CurrentOperation = op;
}

void TDoc::PopOperation() {
  if (OperationStack->Count > 0) OperationStack->DeleteLast();
  CurrentOperation = OperationStack->Count > 0 ? OperationStack->Get<TOperation>(OperationStack->Count - 1) : nullptr;
}

void TDoc::AddSubOp(TSubOp* subop) {
  if (TOperation* op = CurrentOp())
    op->Add(subop);
  else
    delete subop;
}

void TDoc::SetModified(bool modified) {
  uint8_t v = modified ? 1 : 0;
  if (Modified == v) return;
  Modified = v;
  RequestUIUpdate();
}

void TDoc::CommitOperation(TOperation* op) {
  if (op->Count == 0) {
    delete op;
    return;
  }
  SetModified(true);
  // What the operation left, before layout rewrote page fields after it.
  if (OperationStack->Count == 0)
    op->PageFieldsAfter = PageFieldsRefreshed ? std::move(PageFieldsBeforeRefresh) : PageFieldTexts();
  PageFieldsRefreshed = false;
  PageFieldsBeforeRefresh.clear();
  if (!IsFragmentEmpty(Selection)) {
    if (!op->SelectionAfter) op->SelectionAfter = AcquireFragment();
    op->SelectionAfter->Assign(*Selection);
  }
  op->CaretAfter = Caret;
  if (!Flag(dsKeepView)) op->Flags |= ofFollowCaret;
  SetMarkerIfBeyond(SavePoint, HistoryIndex);
  SetMarkerIfBeyond(AutoSavePoint, HistoryIndex);
  SetMarkerIfBeyond(BackupPoint, HistoryIndex);
  ++HistoryIndex;
  while (History->Count > HistoryIndex) {
    delete History->Get<TOperation>(History->Count - 1);
    History->DeleteLast();
  }
  History->Add(op);
  SetFlag(dsChangedSinceAutoSave, true);
  SetFlag(dsChangedSinceSpellPass, false);
  RequestUIUpdate();
}

TOperation* TDoc::UndoOperation() const {
  return HistoryIndex >= 0 && HistoryIndex < History->Count ? History->Get<TOperation>(HistoryIndex) : nullptr;
}

TOperation* TDoc::RedoOperation() const {
  return HistoryIndex + 1 < History->Count ? History->Get<TOperation>(HistoryIndex + 1) : nullptr;
}

void TDoc::MarkLastOperation(uint8_t flags) {
  if (History->Count > 0) History->Get<TOperation>(History->Count - 1)->Flags |= flags;
}

void TDoc::MarkOperationChained() {
  if (!CommittedInSequence) {
    CommittedInSequence = 1;
    return;
  }
  MarkLastOperation(ofChained);
}

void TDoc::Undo(bool redraw) {
  TBusyScope busy(this);
  TFlagDepthGuard guard(*this);
  PushFlag(dsUndoing);
  PushFlag(dsUndoRedo);
  int32_t undone = 0, spaces = 0;
  TOperation* last = nullptr;
  while (HistoryIndex >= 0) {
    TOperation* op = History->Get<TOperation>(HistoryIndex);
    ShapeSelectionChanged = 0;
    op->Undo();
    last = op;
    --HistoryIndex;
    ++undone;
    if (op->Flags & ofSeparator) ++spaces;
    if (HistoryIndex < 0) break;
    TOperation* prev = History->Get<TOperation>(HistoryIndex);
    if (GroupTyping() && IsTypingPair(prev, op, true, undone, spaces)) continue;
    if (!(op->Flags & ofChained)) break;
  }
  SetFlag(dsSingleCharUndo, undone == 1 && last && (last->Flags & (ofWordChar | ofSeparator)));
  PushFlagOr(dsKeepView, last && !(last->Flags & ofFollowCaret));
  FoldsStale = 1;
  if (redraw) FinishOperation();
  PopFlag();
  PopFlag();
  PopFlag();
  SetFlag(dsSingleCharUndo, false);
  if (redraw) {
    SetModified(HistoryIndex != SavePoint);
    if (!Flag(dsLinkedUndo)) UpdateUI();
  }
  SetFlag(dsChangedSinceAutoSave, HistoryIndex != AutoSavePoint);
  SetFlag(dsChangedSinceSpellPass, false);
  InvalidateSpelling();
}

void TDoc::Redo() {
  TBusyScope busy(this);
  TFlagDepthGuard guard(*this);
  PushFlag(dsUndoRedo);
  int32_t redone = 0, spaces = 0;
  TOperation* last = nullptr;
  while (HistoryIndex < History->Count - 1) {
    TOperation* op = History->Get<TOperation>(HistoryIndex + 1);
    ShapeSelectionChanged = 0;
    op->Redo();
    last = op;
    ++HistoryIndex;
    ++redone;
    if (op->Flags & ofSeparator) ++spaces;
    if (HistoryIndex >= History->Count - 1) break;
    TOperation* next = History->Get<TOperation>(HistoryIndex + 1);
    if (GroupTyping() && IsTypingPair(op, next, false, redone, spaces)) continue;
    if (!(next->Flags & ofChained)) break;
  }
  SetFlag(dsSingleCharUndo, redone == 1 && last && (last->Flags & (ofWordChar | ofSeparator)));
  PushFlagOr(dsKeepView, last && !(last->Flags & ofFollowCaret));
  FinishOperation();
  PopFlag();
  PopFlag();
  SetFlag(dsSingleCharUndo, false);
  SetModified(HistoryIndex != SavePoint);
  SetFlag(dsChangedSinceAutoSave, HistoryIndex != AutoSavePoint);
  SetFlag(dsChangedSinceSpellPass, false);
  if (!Flag(dsLinkedUndo)) UpdateUI();
  InvalidateSpelling();
}

void TDoc::UndoAll() {
  TBusyScope busy(this);
  TFlagDepthGuard guard(*this);
  PushFlag(dsUndoing);
  PushFlag(dsUndoRedo);
  TOperation* last = nullptr;
  for (; HistoryIndex >= 0; --HistoryIndex) {
    last = History->Get<TOperation>(HistoryIndex);
    last->Undo();
  }
  HistoryIndex = -1;
  PushFlagOr(dsKeepView, last && !(last->Flags & ofFollowCaret));
  FinishOperation();
  PopFlags(3);
  SetModified(HistoryIndex != SavePoint);
  SetFlag(dsChangedSinceAutoSave, HistoryIndex != AutoSavePoint);
  SetFlag(dsChangedSinceSpellPass, false);
  UpdateUI();
  InvalidateSpelling();
}

void TDoc::RedoAll() {
  TBusyScope busy(this);
  TFlagDepthGuard guard(*this);
  PushFlag(dsUndoRedo);
  TOperation* last = nullptr;
  while (HistoryIndex < History->Count - 1) {
    last = History->Get<TOperation>(++HistoryIndex);
    last->Redo();
  }
  PushFlagOr(dsKeepView, last && !(last->Flags & ofFollowCaret));
  FinishOperation();
  PopFlags(2);
  SetModified(HistoryIndex != SavePoint);
  SetFlag(dsChangedSinceAutoSave, HistoryIndex != AutoSavePoint);
  SetFlag(dsChangedSinceSpellPass, false);
  UpdateUI();
  InvalidateSpelling();
}

void TDoc::ClearUndoHistory() {
  auto shift = [&](int32_t& m) {
    if (m == INT32_MIN) return;
    m = m > HistoryIndex ? m - (HistoryIndex + 1) : INT32_MIN;
  };
  shift(SavePoint);
  shift(AutoSavePoint);
  shift(BackupPoint);
  int32_t n = std::min(HistoryIndex + 1, History->Count);
  for (int32_t i = 0; i < n; ++i) delete History->Get<TOperation>(i);
  History->DeleteRange(0, n);
  HistoryIndex = -1;
  RequestUIUpdate();
}

void TDoc::ClearRedoHistory() {
  SetMarkerIfBeyond(SavePoint, HistoryIndex);
  SetMarkerIfBeyond(AutoSavePoint, HistoryIndex);
  SetMarkerIfBeyond(BackupPoint, HistoryIndex);
  while (History->Count > HistoryIndex + 1) {
    delete History->Get<TOperation>(History->Count - 1);
    History->DeleteLast();
  }
  RequestUIUpdate();
}

void TDoc::NoteSaved() {
  SetModified(false);
  if (!(EditOptions.Flags & 4)) ClearUndoHistory();
  SavePoint = HistoryIndex;
}

void TDoc::NoteAutoSaved() {
  AutoSavePoint = HistoryIndex;
  SetFlag(dsChangedSinceAutoSave, false);
}

void TDoc::NoteBackupCopy() { BackupPoint = HistoryIndex; }

uint32_t TDoc::GetLastOperationSerial() const {
  return History->Count ? History->Get<TOperation>(History->Count - 1)->Serial : 0;
}

uint32_t TDoc::GetRedoOperationSerial() const {
  TOperation* op = RedoOperation();
  return op ? op->Serial : 0;
}

int32_t TDoc::CountOperationsSince(uint32_t serial) const {
  for (int32_t i = History->Count - 1; i >= 0; --i)
    if (History->Get<TOperation>(i)->Serial == serial) return History->Count - 1 - i;
  return History->Count;
}

TPostActions& TDoc::GetPostActions() {
  if (OperationStack->Count > 0 && OperationStack->Last() == 0) return GlobalPostActions();
  return *PostActions;
}

void TDoc::StoreSelectionInPostActions() {
  TPostActions& pa = GetPostActions();
  pa.Selection->Assign(*Selection);
  pa.Caret = Caret;
}

// ---------------------------------------------------------------------------------------------
// Invalidation and finishing

void TDoc::InvalidateFrom(int32_t par) {
  // Anything but typed text may have changed a fold.
  if (!TextInvalidation) EditKeptFolds = 0;
  if (Flag(dsNoInvalidate)) return;
  if (par < 0) par = 0;
  if (par >= ParCount()) par = ParCount() - 1;
  // Step back over keep-with-next paragraphs of the same story.
  int32_t story = StoryOfPar(par);
  int32_t storyStart = 0;
  for (int s = 0; s < story; ++s) storyStart += StoryCounts[s];
  while (par > storyStart && Par(par - 1)->Format.Get(TParFormat::KeepWithNext) == 1) --par;
  // Layout is redone from the first page the change may alter; a paragraph that was on no page
  // leaves the first page to the other changes.
  const int32_t page = Layout->Invalidate(*this, par);
  TPostActions& pa = GetPostActions();
  if (page >= 0) {
    if (pa.ReformatFrom == INT32_MIN || pa.ReformatFrom > page) pa.ReformatFrom = page;
  }
  pa.RedrawRange = TTextRange{};
  if (CurrentOp()) FieldRefreshRequest = 1;
}

void TDoc::FinishOperation() {
  TFlagDepthGuard guard(*this);
  Finishing = 1;
  // The operation may have added or removed floating shapes or changed collapsed headings: the
  // next query looks again; text typed where nothing is collapsed cannot fold anything.
  SetFlag(dsFloatingShapesKnown, false);
  if (!EditKeptFolds || FoldCount > 0 || CollapsedSeen) FoldsStale = 1;
  EditKeptFolds = 1;
  if (SplitOn) PanePaintPending = 1;
  FinishMatchHighlight();
  if (Flag(dsRenumberLists)) RenumberLists();
  // While the results are laid out and shown, nothing paints on its way: scrolling only moves the
  // position and the one paint comes at the end.
  PushClearFlag(dsPaintingEnabled);
  PushFlag(dsScrollWithoutPaint);
  PushFlag(dsFinishingOperation);
  PushFlag(dsRelayingOut);
  TPostActions& pa = GetPostActions();
  // Lay out again from the first page the operation changed to a few pages past the visible ones.
  if (pa.ReformatFrom != INT32_MIN) {
    // With floating shapes a page may move others: only up to the first changed one.
    int32_t last = HasVisibleShapes() ? pa.ReformatFrom : std::max(pa.ReformatFrom, LastVisiblePage()) + 5;
    TotalsPending = 1;
    Paginate(pa.ReformatFrom, last);
  }
  // The caret the operation left, kept inside the text.
  TLinePos caret = pa.Caret;
  if (caret.Pos.Par < 0 || caret.Pos.Par >= ParCount()) caret.Pos = TTextPos{ParCount() - 1, 0};
  caret.Pos.Offset = std::clamp(caret.Pos.Offset, 0, ParLength(caret.Pos.Par));
  // Its line and page as the text is laid out now (the edit's line hint settles a soft break):
  // the caret is drawn there, the line keys start from there and the status bar shows that page.
  // A document not laid out yet gets them with its first layout.
  if (Pages && Pages->Count > 0) MakeVisible(caret, 0);
  Caret = caret;
  // A changed selection repaints the whole window.
  if (!SameFragments(*pa.Selection, *Selection)) pa.RedrawRange = TTextRange{};
  bool settled = false;
  if (GetCaretScrollMode() == 3 && Flag(dsKeepView)) settled = true;
  // The selection the operation left; a non-empty one is normalised and anchored at its start.
  Selection->Assign(*pa.Selection);
  if (!IsFragmentEmpty(Selection)) {
    NormalizeSelection();
    Anchor = Selection->Active()->Start;
  } else {
    Selection->Reset();
  }
  // Panels, the typing format and the caret follow the new selection; shapes the operation
  // selected (or undo and redo gave back) stay selected.
  {
    TFlagScope keepShapes(*this, dsKeepSelectedShapes, Flag(dsKeepSelectedShapes) || ShapeSelectionChanged);
    SelectionChanged();
  }
  if (PanelLinks().DocumentChanged) PanelLinks().DocumentChanged(*this, true);
  if (Form) {
    Form->HideCaret();
  }
  UpdateTypingFormat();
  UpdateCaretCoords();
  // Bring the caret into view, unless the view is to stay where it is.
  const TPoint scrollBefore{ScrollX, ScrollY}, caretBefore = CaretWindowPos();
  if (ScrollToCaretRequest) {
    ScrollToCaretRequest = 0;
    EnsureCaretVisible(4);
  } else if (!settled) {
    EnsureCaretVisible(Flag(dsSingleCharUndo) ? 3 : 0);
  }
  // Paint once, unless painting is held off or deferred: only the changed paragraph when its
  // lines kept their places (nothing was paginated) and nothing moved on the screen.
  if (!Flag(dsNoPaint)) {
    const TPoint caretAfter = CaretWindowPos();
    const bool partial = !IsTextRangeEmpty(pa.RedrawRange) && pa.ReformatFrom == INT32_MIN &&
                         ScrollX == scrollBefore.x && ScrollY == scrollBefore.y && caretAfter.x == caretBefore.x &&
                         caretAfter.y == caretBefore.y;
    // A second finishing inside the same call (a follow-up) widens the paint to the window.
    if (DeferredPaint == 0 && partial) {
      DeferredPaint = 1;
      DeferredPaintRange = pa.RedrawRange;
    } else {
      DeferredPaint = 2;
    }
    if (!PaintDeferred) RunDeferredPaint();
  }
  // Drop the post actions, restore the flags pushed above and register the caret move.
  pa.Reset();
  PopFlags(4);
  MoveCaretTo(Caret, 0);
  ForgetNavigation();
  RequestUIUpdate();
  Finishing = 0;
}

void TDoc::RunDeferredPaint() {
  const uint8_t kind = DeferredPaint;
  DeferredPaint = 0;
  if (kind == 1) {
    TPooledFragment changed(AcquireFragmentWithRange(DeferredPaintRange));
    Paint(0, changed.Get());
  } else if (kind == 2) {
    Paint(0, nullptr);
  }
}

TOperationGuard::TOperationGuard(TDoc& doc)
    : doc_(doc),
      flagDepth_(doc.FlagStackSize),
      stackDepth_(doc.OperationStack->Count),
      pendingDepth_(doc.PendingFieldCodes.size()),
      uncaught_(std::uncaught_exceptions()) {
  if (stackDepth_ == 0) FailedOperationDoc() = nullptr;
  BeginDocBusy(&doc);
}

TDoc*& FailedOperationDoc() {
  static TDoc* failed = nullptr;
  return failed;
}

TOperationGuard::~TOperationGuard() {
  if (op_ || std::uncaught_exceptions() > uncaught_) FailedOperationDoc() = &doc_;
  if (op_) {
    if (doc_.PendingFieldCodes.size() > pendingDepth_) doc_.PendingFieldCodes.resize(pendingDepth_);
    while (doc_.OperationStack->Count > stackDepth_) doc_.PopOperation();
    doc_.PushOperation(nullptr);  // the rollback records nothing
    for (int32_t i = op_->Count - 1; i >= 0; --i) {
      try {
        op_->SubOp(i)->Exchange();
      } catch (...) {
        // A change that cannot be taken back stays; the others are still rolled back.
      }
    }
    doc_.PopOperation();
    doc_.Caret = op_->CaretBefore;
    if (op_->SelectionBefore)
      doc_.Selection->Assign(*op_->SelectionBefore);
    else
      doc_.Selection->Reset();
    op_.reset();
    doc_.PostActions->Reset();
    GlobalPostActions().Reset();
  }
  while (doc_.FlagStackSize > flagDepth_) doc_.PopFlag();
  doc_.TextInput = 0;
  doc_.InDispatcher = 0;
  doc_.PaneCacheResetRequest = 0;
  doc_.PaintDeferred = 0;
  EndDocBusy();
}
