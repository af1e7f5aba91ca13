// The stand-ins of document/StandIns.h, in one place. Each does the least that keeps the
// document model correct; the subsystem named in the header replaces it.
#include "document/StandIns.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "document/ViewState.h"
#include "document/Words.h"
#include "foundation/CaptionLink.h"
#include "foundation/ConfigMan.h"
#include "layout/SplitView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/SystemMetrics.h"

// ----- Layout ----------------------------------------------------------------------------------

void TDoc::SetLayout(std::unique_ptr<TLayoutServices> layout) {
  // The lines may sit in boxes of the old layout: they leave them before it goes.
  FreePages();
  for (int32_t i = 0; i < ParCount(); ++i) Par(i)->ClearLines(0, 0);
  Layout = layout ? std::move(layout) : CreateLayout();
}

void TDoc::FormatAllPages() { Layout->FormatAllPages(*this); }
int32_t TDoc::PageCount() { return Layout->PageCount(*this); }


// ----- Lists: the list dialogs and picture bullets -------------------------------------------------

namespace {
std::vector<TAutoList*>& GalleryLists() {
  static std::vector<TAutoList*> lists;
  return lists;
}
TListFormHook listFormHook = nullptr;
}  // namespace

// The gallery holds what tests put in it; loading it adds nothing.
void LoadListGallery(uint8_t) {}
std::vector<TAutoList*>& ListGalleryLists() { return GalleryLists(); }

void SetListFormHook(TListFormHook hook) { listFormHook = hook; }

// Without a scripted answer the dialog counts as cancelled.
bool ExecuteListForm(const WideString& caption, TAutoList*& list, uint8_t& level, TDoc* doc, uint8_t flags,
                     TGenerateListPreviewOptions*, TList* listsToEdit) {
  return listFormHook && listFormHook(caption, list, level, doc, flags, listsToEdit);
}

// ----- Document window --------------------------------------------------------------------------

namespace {

// The form that holds a document window and gives it its whole client area.
class TDocFrame : public TForm {
 public:
  explicit TDocFrame(TWindowKind kind) : TForm(nullptr, kind) {}
  TDocForm* DocWindow = nullptr;

 protected:
  void Resized() override {
    if (DocWindow) DocWindow->SetBounds(0, 0, Width(), Height());
  }
};

}  // namespace

TDocForm::TDocForm(TDoc* doc, TComponent* owner) : TWindow(owner), Doc(doc) {
  SetBounds(0, 0, 800, 600);
  ArrangeControls(ClientRect());
}

void TDocForm::ArrangeControls(const TRect& client) {
  ++ArrangeCount;
  if (Doc && Doc->SplitOn) {
    SplitPaneRects(client, static_cast<uint8_t>(std::max<int8_t>(Doc->SplitOrientation, 0)), Doc->SplitPosition,
                   PaneRects, SplitBar);
  } else {
    PaneRects[0] = PaneRects[1] = SplitBar = TRect{};
  }
  TextArea = Doc && Doc->SplitOn ? PaneTextArea(Doc->SplitActiveSide) : PaneTextArea(-1);
  for (TScrollBarState& bar : ScrollBars) bar.LineStep = 20;
}

TRect TDocForm::ViewClient() const {
  if (!Doc || !Doc->SplitOn) return ClientRect();
  TRect panes[2], bar;
  SplitPaneRects(ClientRect(), static_cast<uint8_t>(std::max<int8_t>(Doc->SplitOrientation, 0)), Doc->SplitPosition,
                 panes, bar);
  return panes[Doc->SplitActiveSide & 1];
}

TRect TDocForm::PaneTextArea(int side) const {
  const TRect pane = side < 0 ? ClientRect() : PaneRects[side & 1];
  return TRect{pane.left, pane.top, std::max(pane.left, pane.right - ScrollBarSize),
               std::max(pane.top, pane.bottom - ScrollBarSize)};
}

void TDocForm::SetScrollBar(TDocScrollBar bar, int32_t max, int32_t pageSize) {
  ScrollBars[bar].Max = max;
  ScrollBars[bar].PageSize = pageSize;
}

void TDocForm::SetExtent(int32_t width, int32_t height) {
  ScrollBarSize = 0;
  const bool settingUp = SettingUp;
  SettingUp = true;
  SetBounds(0, 0, std::max(0, width), std::max(0, height));
  SettingUp = settingUp;
  ArrangeControls(ClientRect());
}

void TDocForm::VisibleChanged() {
  auto* frame = dynamic_cast<TDocFrame*>(Parent());
  if (!Visible() || !frame || frame->DocWindow != this) return;
  if (Doc && !RefreshDocCaption(Doc)) {
    const WideString& path = Doc->FileName;
    const size_t slash = path.rfind(u'/');
    frame->SetCaption(slash == WideString::npos ? path : path.substr(slash + 1));
  }
  SetBounds(0, 0, frame->Width(), frame->Height());
  frame->Show();
}

void TDocForm::Resized() {
  if (!Doc || Doc->Form != this || SettingUp) return;
  // Wrapped to the window, the text takes the new width; a fitted zoom follows the new size.
  if (Doc->ViewKind == 2) {
    Doc->DraftWidthValid = 0;
    Doc->RelayoutAll();
  }
  if (Doc->FitMode != 0) Doc->SetZoom(Doc->Zoom);
  Doc->ArrangePages();
  // The other pane's picture has the old size.
  if (Doc->SplitOn) Doc->PanePaintPending = 1;
}

TDocForm* CreateDocForm(TDoc* doc) {
  auto* mainForm = dynamic_cast<TForm*>(Application().MainForm());
  const bool mdi = mainForm && mainForm->IsMdiFrame;
  auto* frame = new TDocFrame(mdi ? wkMdiChild : wkTopLevel);
  if (mdi) {
    frame->SetParent(mainForm);
    const TRect area = MainClientRect();
    frame->SetBounds(area.left, area.top, area.Width(), area.Height());
  } else {
    frame->SetBounds(0, 0, 800, 600);
  }
  frame->DocWindow = new TDocForm(doc, frame);
  frame->DocWindow->SetParent(frame);
  // In the main window the form shows when its document is shown.
  if (mdi) frame->DocWindow->Hide();
  return frame->DocWindow;
}

void ReleaseDocForm(TDocForm* form, bool destroyNow) {
  // Without a document window subsystem nobody closes a detached window later, so it is
  // destroyed either way, with the form that holds it.
  (void)destroyNow;
  if (!form) return;
  form->Doc = nullptr;
  if (auto* frame = dynamic_cast<TDocFrame*>(form->Parent()); frame && frame->DocWindow == form)
    delete frame;
  else
    delete form;
}

int32_t SystemWindowTextColor() { return 0x000000; }
int32_t SystemWindowColor() { return 0xFFFFFF; }

// ----- Shell and document dispatcher ------------------------------------------------------------

bool& FullScreenMode() {
  static bool fullScreen = false;
  return fullScreen;
}
namespace {
std::function<TRect()>& DocumentAreaSource() {
  static std::function<TRect()> area;
  return area;
}
}  // namespace

TRect MainClientRect() {
  if (DocumentAreaSource()) return DocumentAreaSource()();
  const TRect screen = PrimaryScreenRect();
  return TRect{0, 0, screen.Width(), screen.Height()};
}
void SetMainDocumentArea(std::function<TRect()> area) { DocumentAreaSource() = std::move(area); }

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


// ----- Language tools and typing ----------------------------------------------------------------

bool SpellCheckerExists(int32_t) { return false; }
void AddSpellCheckerLanguages(TList&) {}

// ----- Layout services the views call ------------------------------------------------------------


// ----- Views: shell, dispatcher, panels, dialogs and keyboard ------------------------------------

namespace {
TChooseKeyLayoutHook chooseHook = nullptr;
}  // namespace


TFindPanelState& FindPanelState() {
  static TFindPanelState s;
  return s;
}
bool IsDocSelectedInDocBar(TDoc* doc) { return doc == GetActiveDoc(); }
int32_t DocBarSelectedCount() { return GetActiveDoc() ? 1 : 0; }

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

bool RememberViewKind = true;

// ----- Operations: layout, view and shell calls -------------------------------------------------
// Pagination goes to the document's layout services; the view's calls of the finishing step
// only count, the caret is placed as given, and the typing format is the format at the caret.

TLayoutStandInCalls& LayoutStandInCalls() {
  static TLayoutStandInCalls calls;
  return calls;
}


void TDoc::Paginate(int32_t firstPage, int32_t lastPage) { Layout->Paginate(*this, firstPage, lastPage); }
void TDoc::RestartSpellCheck() {
  TLayoutStandInCalls& c = LayoutStandInCalls();
  if (++c.RestartSpellCheck == c.FailRestartSpellCheckAt) throw EAbort();
}

// ----- Document dispatcher: fast-navigation slots ---------------------------------------------


// ----- Settings: view record, command layer, split view and document loading -----------------

namespace {
uint8_t viewSwitches[4] = {0, 0, 3, 1};
}  // namespace

uint8_t* ViewSwitches() { return viewSwitches; }

void ExecuteZoomCommand(TDoc& doc, int32_t percent, uint8_t mode) {
  RecordExecutedCommand(206100);
  if (mode != 0) {
    doc.SetZoomMode(mode);
  } else {
    doc.FitMode = 0;
    doc.SetZoom(std::clamp(percent, 10, 500));
  }
}

void ResetViewSwitches() {
  const uint8_t defaults[4] = {0, 0, 3, 1};
  std::copy(std::begin(defaults), std::end(defaults), viewSwitches);
}

// ----- Language tools: the spell checker's word ---------------------------------------------

void SpellCheckerWordAt(TDoc& doc, const TLinePos& pos, TFoundWord& out) { doc.GetWordAt(pos, out); }

// ----- Command layer: the format brush ----------------------------------------------------------

TFormatBrush& FormatBrush() {
  static TFormatBrush brush;
  return brush;
}

// ----- Manual hyphenation: the prompt ----------------------------------------------------------

namespace {
TAskHyphenationBreakHook askHyphenationBreakHook;
}  // namespace

void SetAskHyphenationBreakHook(TAskHyphenationBreakHook hook) { askHyphenationBreakHook = std::move(hook); }

bool AskHyphenationBreak(const WideString& word, int32_t, const void*, int32_t& chosen, int32_t length,
                         int32_t proposed) {
  chosen = -1;
  if (!askHyphenationBreakHook) return false;  // no prompt to answer: cancelled
  return askHyphenationBreakHook(word, length, proposed, chosen);
}

// ----- Printing a selection: the holder document ------------------------------------------------

TDoc* MakePrintHolder(TDoc& doc) {
  std::unique_ptr<TDoc> holder(CreateDocWithoutWindow());
  TTextRange first{};
  if (doc.Selection && doc.Selection->Count() > 0) first = *doc.Selection->Ranges(0);
  const int32_t startPar = std::clamp(first.Start.Pos.Par, 0, std::max(0, doc.ParCount() - 1));
  holder->Sections->Get<TSection>(0)->Page = doc.GetPageSetupSection(startPar)->Page;
  WideString text;
  for (int32_t r = 0; doc.Selection && r < doc.Selection->Count(); ++r) {
    const TTextRange& range = *doc.Selection->Ranges(r);
    for (int32_t p = std::max(0, range.Start.Pos.Par); p <= range.End.Pos.Par && p < doc.ParCount(); ++p) {
      int32_t a = 0, b = 0;
      doc.RangeSpanInPar(range, p, a, b);
      WideString part;
      doc.GetSpanText(TTextSpan{b - a, 0, p, a}, tcPlain, part);
      if (!text.empty()) text += u'\r';
      text += part;
    }
  }
  holder->InsertString(text, TTextPos{0, 0}, 0);
  holder->SetFlag(dsSectionRangesStale, true);
  holder->RecalcPageMetrics();
  holder->FreePages();
  holder->FormatAllPages();
  return holder.release();
}

void FreePrintHolder(TDoc* holder) { delete holder; }
