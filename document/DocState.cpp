/*
 * Answers questions about a document from its flags, the global options and the find panel,
 * remembers the search start and the last navigation targets, and supplies compare callbacks for
 * sorting lists. A search start whose paragraph is INT32_MIN counts as unset: one method writes
 * that mark, another fills the position in only while the mark stands. The callbacks get a context
 * pointer and two indexes and answer by sign. The one for note marks also reads the global
 * SortDocument, and without it all marks compare equal.
 */
#include "document/DocState.h"
#include "document/Shapes.h"

#include "document/Document.h"
#include "document/StandIns.h"
#include "platform/gfx/Direct2D.h"
#include "foundation/ConfigMan.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Locale.h"

// ---------------------------------------------------------------------------------------------
// Document state

// TDoc::SetModified is the operation history's (it asks for an interface update on a change).

bool TDoc::NeedsSaving() const { return Modified != 0 || Flag(dsNeverSaved); }

bool TDoc::IsActive() const { return GetActiveDoc() == this; }

// Bit 18 of FlagsDOff overrides the flag: with it set, a document flagged read-only still counts
// as writable.
bool TDoc::IsReadOnly() const { return Flag(dsReadOnly) && !(GeneralOptions.FlagsDOff & (1u << 18)); }

// True means the user has already been told, so a caller just drops its command.
bool TDoc::CheckReadOnly() const {
  if (!IsReadOnly()) return false;
  ShowInfoFmt(Msg(SThisCommandIsCurrentlyUnavailable), Msg(SDocOpenedReadOnly));
  return true;
}

bool TDoc::UsesDirectWrite() const {
  return DirectWriteAvailable && (GeneralOptions.TxtRender == 3 || GeneralOptions.TxtRender == 4) && !PdfTarget &&
         !Printing && !MeasuringMode;
}

void TDoc::ActivateFromDocBar() { Activate(); }

// ---------------------------------------------------------------------------------------------
// Search start and navigation memory

void TDoc::ResetSearchStart() {
  EnsureFragment(SearchStart);
  SearchStart->Ranges(0)->Start.Pos.Par = INT32_MIN;
}

void TDoc::SetSearchStartIfUnset() {
  EnsureFragment(SearchStart);
  // A start already set is kept, so repeated calls stay at the caret position of the first one
  // until the next reset.
  if (SearchStart->Ranges(0)->Start.Pos.Par != INT32_MIN) return;
  SearchStart->SetSingleRange(Caret.Pos, Caret.Pos);
}

void TDoc::ForgetNavigation() {
  if (Flag(dsKeepNavigation)) return;
  LastBookmarkField = nullptr;
  LastIndexEntryField = nullptr;
  NavigationRef = nullptr;
  NavigationText.clear();
  NavigationWord = 0;
}

void TDoc::SetLastBookmark(TField* bookmark) {
  if (bookmark) LastBookmarkField = bookmark;
  // A value n from 0 up becomes -(n + 1), so 4 turns into -5. Negative values are left alone,
  // because applying the formula twice would give 4 again.
  if (LastBookmark >= 0) LastBookmark = -(LastBookmark + 1);
}

void TDoc::SetLastIndexEntry(TField* entry) {
  if (entry) LastIndexEntryField = entry;
  if (LastIndexEntry >= 0) LastIndexEntry = -(LastIndexEntry + 1);
}

bool TDoc::FindHighlightsNeedRefresh() const {
  if (PreviewMode) return false;
  const TFindPanelState& panel = FindPanelState();
  if (!panel.Shown || !panel.Visible || !panel.HighlightAll || !FindHighlightPending || IsFragmentEmpty(FindHighlights))
    return false;
  // Scope 0 concerns the active document alone. Scope 1 concerns the selected documents when
  // several are selected, otherwise the active one.
  switch (panel.Scope) {
    case 0:
      return IsActive();
    case 1:
      return SelectedDocuments().size() > 1 ? IsDocumentSelected(this) : IsActive();
    default:
      return true;
  }
}

void TDoc::RefreshFindHighlights() {
  if (FindHighlightsNeedRefresh()) ScheduleUpdate(100);
  // Cleared after the test, which reads it, and also when no update was scheduled.
  FindHighlightPending = 0;
}

// ---------------------------------------------------------------------------------------------
// Sort orders

TDoc* SortDocument = nullptr;

int CompareSectionsByFirstPar(void* list, int32_t i, int32_t j) {
  auto* l = static_cast<TList*>(list);
  // The subtraction runs in 64 bits because the difference of two 32-bit values can overflow and
  // flip the sign.
  int64_t d = int64_t{l->Get<TSection>(i)->FirstPar} - l->Get<TSection>(j)->FirstPar;
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}

int CompareShapesByZOrder(void* list, int32_t i, int32_t j) {
  auto* l = static_cast<TList*>(list);
  const TShape* a = l->Get<TShape>(i);
  const TShape* b = l->Get<TShape>(j);
  bool ha = a->Layer == 3, hb = b->Layer == 3;
  if (ha != hb) return ha ? -1 : 1;
  return a->Props.ZOrder < b->Props.ZOrder ? -1 : a->Props.ZOrder > b->Props.ZOrder ? 1 : 0;
}

// On false, par and offset keep what the caller put there; CompareNoteMarksByBody relies on this
// for its INT32_MAX defaults. A null field also gives false.
bool FindFieldStart(TDoc& doc, const TObject* field, int32_t& par, int32_t& offset) {
  const auto* f = dynamic_cast<const TField*>(field);
  TTextRange r;
  if (!f || !doc.CopyFieldRange(f, r)) return false;
  par = r.Start.Pos.Par;
  offset = r.Start.Pos.Offset;
  return true;
}

int CompareNoteMarksByBody(void* list, int32_t i, int32_t j) {
  auto* l = static_cast<TList*>(list);
  TField* a = l->Get<TField>(i);
  TField* b = l->Get<TField>(j);
  TTextPos pa{INT32_MAX, 0}, pb{INT32_MAX, 0};
  // A body whose code is gone sorts last.
  TDoc* doc = SortDocument;
  if (doc) {
    if (a->LinkedField) FindFieldStart(*doc, a->LinkedField, pa.Par, pa.Offset);
    if (b->LinkedField) FindFieldStart(*doc, b->LinkedField, pb.Par, pb.Offset);
  }
  return CompareTextPos(pa, pb);
}

int CompareBySecondWord(void* list, int32_t i, int32_t j) {
  auto* l = static_cast<TList*>(list);
  const auto* a = reinterpret_cast<const uint8_t*>((*l)[i]);
  const auto* b = reinterpret_cast<const uint8_t*>((*l)[j]);
  int64_t d = int64_t{GetLE32s(a + 4)} - GetLE32s(b + 4);
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}

int CompareIndexEntryTexts(void* context, int32_t i, int32_t j) {
  auto* c = static_cast<TIndexSortContext*>(context);
  WideStringView a = c->Texts[i], b = c->Texts[j];
  // Runs until both texts are used up. "Apple" against "Apple:pie" ties on the first level, then
  // compares an empty level with "pie". A trailing colon adds nothing: "Apple:" equals "Apple".
  while (!a.empty() || !b.empty()) {
    size_t ea = a.find(u':'), eb = b.find(u':');
    WideStringView sa = a.substr(0, ea), sb = b.substr(0, eb);
    int r = CompareStringLang(c->Language, sa, sb, cfStringSort);
    if (r != 0) return r;
    a = ea == WideStringView::npos ? WideStringView() : a.substr(ea + 1);
    b = eb == WideStringView::npos ? WideStringView() : b.substr(eb + 1);
  }
  return 0;
}
