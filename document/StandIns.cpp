// The stand-ins of document/StandIns.h, in one place. Each does the least that keeps the
// document model correct; the subsystem named in the header replaces it.
#include "document/StandIns.h"

#include <algorithm>
#include <vector>

#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

// ----- Layout: the line pool --------------------------------------------------------------------

namespace {
struct LinePoolState {
  std::vector<TLine*> idle;
  LinePoolState() { idle.reserve(32768); }
};
LinePoolState& LinePool() {
  static LinePoolState* pool = new LinePoolState();  // lives to the end of the process
  return *pool;
}
}  // namespace

TLine* AcquireLine() {
  LinePoolState& p = LinePool();
  if (p.idle.empty()) return new TLine();
  TLine* l = p.idle.back();
  p.idle.pop_back();
  *l = TLine();
  return l;
}

void ReleaseLine(TLine* line) {
  if (line) LinePool().idle.push_back(line);
}

int32_t LinePoolCount() { return static_cast<int32_t>(LinePool().idle.size()); }

void TrimLayoutPools() {
  LinePoolState& p = LinePool();
  for (TLine* l : p.idle) delete l;
  p.idle.clear();
  p.idle.shrink_to_fit();
}

void TPar::ClearLines(uint8_t relayout, int32_t width) {
  (void)relayout;
  (void)width;
  if (!Lines) return;
  for (int32_t i = 0; i < Lines->Count; ++i) ReleaseLine(Lines->Get<TLine>(i));
  Lines->Clear();
  Flags &= static_cast<uint16_t>(~pfLaidOut);
}

void TDoc::FreePages() {
  // No pages are laid out before layout exists; the list is only emptied.
  if (Pages) Pages->Clear();
}

// ----- Document window --------------------------------------------------------------------------

TDocForm* CreateDocForm(TDoc* doc) { return new TDocForm(doc); }

void ReleaseDocForm(TDocForm* form, bool destroyNow) {
  // Without a window layer nobody closes a detached window later, so it is destroyed either way.
  (void)destroyNow;
  delete form;
}

void RefreshAllDocWindows() {}

int32_t SystemWindowTextColor() { return 0x000000; }
int32_t SystemWindowColor() { return 0xFFFFFF; }

// ----- Shell and document dispatcher ------------------------------------------------------------

namespace {
bool programEnding = false;
}  // namespace

bool ProgramEnding() { return programEnding; }
void SetProgramEnding(bool ending) { programEnding = ending; }
void ForgetActiveDocument(TDoc*) {}
bool IsDocumentOpen(TDoc*) { return false; }

// ----- Side panels, dialogs and keys ------------------------------------------------------------

WideString DescribeFormat(const TCharFormat* cf, const TParFormat* pf, WideStringView separator, int options) {
  // The names of the attributes that are set, in index order.
  WideString s;
  auto add = [&](const char* name, int32_t value) {
    if (!s.empty()) s += separator;
    s += AsciiToWide(name) + u" " + IntToStrW(value);
  };
  if (cf)
    for (int i = 0; i < kCharAttrCount; ++i)
      if (cf->Get(i) != kUndefined32) add(CharAttrNames[i], cf->Get(i));
  if (pf)
    for (int i = 0; i < kParAttrCount; ++i)
      if (i != TParFormat::Style && pf->Get(i) != kUndefined32) add(ParAttrNames[i], pf->Get(i));
  return s;
}

WideString ShortcutToText(uint32_t key) { return u"#" + IntToStrW(key); }

// ----- Drawing layer ----------------------------------------------------------------------------

bool AddPrivateFontFile(const std::string&) { return false; }
void RemovePrivateFontFile(const std::string&) {}

// ----- Language tools and typing ----------------------------------------------------------------

bool SpellCheckerExists(int32_t) { return false; }
int32_t DrawSharedGlyph(TCanvas&, int32_t, int32_t, int32_t) { return 16; }
void RaiseMessageSuppression() {}
void LowerMessageSuppression() {}
void AddSpellCheckerLanguages(TList&) {}

// ----- Layout services the view Parts call -------------------------------------------------------

TLayoutStandInCounts LayoutStandInCounts;

// Nothing is folded or hidden before layout exists.
bool TDoc::IsParHidden(int32_t) const { return false; }
int32_t TDoc::VisibleParBefore(int32_t par) const { return par; }

void TDoc::SetCaretToPos(const TLinePos& pos, uint8_t flags) {
  (void)flags;
  Caret = pos;
  Caret.Line = 0;
}

void TDoc::Repaint() { ++LayoutStandInCounts.Repaints; }
void TDoc::ScheduleUpdate(int32_t delay) { LayoutStandInCounts.LastScheduleDelay = delay; }
void TDoc::RelayoutAll() { ++LayoutStandInCounts.Relayouts; }

void TDoc::GetSelectionExtent(TTextRange& out) {
  if (Selection) Selection->GetExtent(out);
}

void TDoc::StartMatchHighlight() {}
void TDoc::Activate() { SetActiveDoc(this); }
int32_t TDoc::CurrentPage() const { return ActiveHeaderFooter ? HeaderFooterPage : Caret.Page; }
int32_t TDoc::CaretPage() const { return Caret.Page; }

// ----- Views: shell, dispatcher, panels, dialogs and keyboard ------------------------------------

namespace {
TDoc* activeDoc = nullptr;
std::vector<TDoc*>& OpenDocs() {
  static std::vector<TDoc*> docs;
  return docs;
}
TChooseKeyLayoutHook chooseHook = nullptr;
}  // namespace

TDoc* GetActiveDoc() { return activeDoc; }
void SetActiveDoc(TDoc* doc) { activeDoc = doc; }
void RegisterOpenDoc(TDoc* doc) {
  if (std::find(OpenDocs().begin(), OpenDocs().end(), doc) == OpenDocs().end()) OpenDocs().push_back(doc);
}
void UnregisterOpenDoc(TDoc* doc) {
  std::erase(OpenDocs(), doc);
  if (activeDoc == doc) activeDoc = nullptr;
}
TDoc* FindDocBySerial(int32_t serial) {
  for (TDoc* d : OpenDocs())
    if (d->Serial == serial) return d;
  return nullptr;
}
int32_t UIUpdateRequestCount() { return LayoutStandInCalls().RequestUIUpdate; }
bool DirectWriteAvailable = false;
bool IsInTemplatesFolder(const WideString&) { return false; }
WideString GetClippyBankFileName() { return u"Vezedu Zodu.rtf"; }

TDocDispatcher& GetDocDispatcher() {
  static TDocDispatcher d;
  return d;
}

void ForgetJumpOrigin() {
  TDocDispatcher& d = GetDocDispatcher();
  d.JumpOriginDoc = nullptr;
  if (d.JumpOriginSelection) ReleaseFragment(d.JumpOriginSelection);
  d.JumpOriginSelection = nullptr;
}

TFindPanelState& FindPanelState() {
  static TFindPanelState s;
  return s;
}
bool IsDocSelectedInDocBar(TDoc* doc) { return doc == activeDoc; }
int32_t DocBarSelectedCount() { return activeDoc ? 1 : 0; }

void SetChooseKeyLayoutHook(TChooseKeyLayoutHook hook) { chooseHook = hook; }
bool ChooseKeyLayouts(int32_t& from, int32_t& to) { return chooseHook ? chooseHook(from, to) : true; }

namespace {
uint32_t activeLayout = 0;
}  // namespace

uint32_t ActiveKeyboardLayout() { return activeLayout; }

void ActivateKeyboardLayout(uint32_t layout) {
  activeLayout = layout;
  TLayoutManager* m = LayoutManager();
  for (int32_t i = 0; i < m->Count; ++i)
    if (m->Layout(i) == layout) m->CurrentIndex = i;
}

TStringList& AutocorrectSentenceExceptions(int32_t language) {
  static std::vector<std::pair<int32_t, std::unique_ptr<TStringList>>> lists;
  int32_t primary = language & 0x3FF;
  for (auto& [lang, list] : lists)
    if (lang == primary) return *list;
  lists.emplace_back(primary, std::make_unique<TStringList>());
  return *lists.back().second;
}

bool IsElisionLanguage(int32_t language) {
  int32_t primary = language & 0x3FF;
  return primary == 12 || primary == 16;
}



void FillRectOnPdf(TObject*, const TRect&, uint32_t) {}

TSideBySideState& SideBySide() {
  static TSideBySideState state;
  return state;
}

bool RememberViewKind = true;

// ----- Operations: layout, view and shell calls -------------------------------------------------
// Layout does not exist yet: the finishing step's calls only count, the caret is placed as
// given, and the typing format is the format at the caret.

TLayoutStandInCalls& LayoutStandInCalls() {
  static TLayoutStandInCalls calls;
  return calls;
}

void RequestUIUpdate() { ++LayoutStandInCalls().RequestUIUpdate; }
void UpdateUI() { ++LayoutStandInCalls().UpdateUI; }

void TDoc::Paginate(int32_t firstPage, int32_t) {
  ++LayoutStandInCalls().Paginate;
  LayoutStandInCalls().LastPaginateFrom = firstPage;
}
int32_t TDoc::LastVisiblePage() { return 0; }
void TDoc::EnsureCaretVisible(uint8_t) { ++LayoutStandInCalls().EnsureCaretVisible; }
void TDoc::Paint(uint8_t, TCompoundFragment*) { ++LayoutStandInCalls().Paint; }
void TDoc::MoveCaretTo(const TLinePos& pos, uint8_t) {
  ++LayoutStandInCalls().MoveCaretTo;
  Caret = pos;
  ForgetNavigation();  // every caret move forgets the last-visited memory
}
void TDoc::UpdateTypingFormat() {
  if (ParCount() == 0) return;
  int32_t par = std::clamp(Caret.Pos.Par, 0, ParCount() - 1);
  TypingFormat = CharFormatAt(par, std::max(0, Caret.Pos.Offset - 1));
}
void TDoc::UpdateCaretCoords() {}
void TDoc::MakeVisible(TLinePos& pos, uint8_t) { pos.Page = 0; }  // one page until pages are laid out
void TDoc::FinishMatchHighlight() {}
void TDoc::RestartSpellCheck() {
  TLayoutStandInCalls& c = LayoutStandInCalls();
  if (++c.RestartSpellCheck == c.FailRestartSpellCheckAt) throw EAbort();
}
int32_t TDoc::GetCaretScrollMode() { return 3; }

// ----- Document dispatcher: fast-navigation slots ---------------------------------------------

TFastNavSlot* GetFastNavSlot(int32_t slot) {
  static TFastNavSlot slots[10];
  return slot >= 0 && slot < 10 ? &slots[slot] : nullptr;
}
