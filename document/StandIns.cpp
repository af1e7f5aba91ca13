// The stand-ins of document/StandIns.h, in one place. Each does the least that keeps the
// document model correct; the subsystem named in the header replaces it.
#include "document/StandIns.h"

#include <algorithm>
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
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "layout/SplitView.h"
#include "platform/ui/Forms.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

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

// The top-level form that holds a document window and gives it its whole client area.
class TDocFrame : public TForm {
 public:
  TDocFrame() : TForm(nullptr) {}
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
  auto* frame = new TDocFrame();
  frame->SetBounds(0, 0, 800, 600);
  frame->DocWindow = new TDocForm(doc, frame);
  frame->DocWindow->SetParent(frame);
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

void RefreshAllDocWindows() {}

int32_t SystemWindowTextColor() { return 0x000000; }
int32_t SystemWindowColor() { return 0xFFFFFF; }

// ----- Shell and document dispatcher ------------------------------------------------------------

namespace {
bool programEnding = false;
}  // namespace

bool ProgramEnding() { return programEnding; }
bool& FullScreenMode() {
  static bool fullScreen = false;
  return fullScreen;
}
void SetProgramEnding(bool ending) { programEnding = ending; }
void ForgetActiveDocument(TDoc*) {}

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

// ----- Language tools and typing ----------------------------------------------------------------

bool SpellCheckerExists(int32_t) { return false; }
int32_t DrawSharedGlyph(TCanvas&, int32_t, int32_t, int32_t) { return 16; }
void AddSpellCheckerLanguages(TList&) {}

// ----- Layout services the views call ------------------------------------------------------------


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
const std::vector<TDoc*>& OpenDocumentList() { return OpenDocs(); }

bool IsDocumentOpen(TDoc* doc) {
  return doc && std::find(OpenDocs().begin(), OpenDocs().end(), doc) != OpenDocs().end();
}
TDoc* FindDocBySerial(int32_t serial) {
  for (TDoc* d : OpenDocs())
    if (d->Serial == serial) return d;
  return nullptr;
}
TDoc* FindDocByPath(const WideString& path) {
  for (TDoc* d : OpenDocs())
    if (!path.empty() && d->FileName == path) return d;
  return nullptr;
}
int32_t UIUpdateRequestCount() { return LayoutStandInCalls().RequestUIUpdate; }
bool IsInTemplatesFolder(const WideString&) { return false; }
WideString GetClippyBankFileName() { return u"Vezedu Zodu.rtf"; }

TDocDispatcher& GetDocDispatcher() {
  static TDocDispatcher d;
  return d;
}

uint16_t& DocOpenFlags() { return GetDocDispatcher().Flags; }

// Walks the open-document list, as the dispatcher will over its documents.
TShape* FindLeastUsedPictureInOpenDocs(TShape* skip) {
  TShape* best = nullptr;
  for (TDoc* d : OpenDocs())
    if (TShape* s = d->FindLeastUsedPicture(skip);
        s && (!best || s->Picture->UseCount < best->Picture->UseCount))
      best = s;
  return best;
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

TSideBySideState& SideBySide() {
  static TSideBySideState state;
  return state;
}

bool RememberViewKind = true;

// ----- Operations: layout, view and shell calls -------------------------------------------------
// Pagination goes to the document's layout services; the view's calls of the finishing step
// only count, the caret is placed as given, and the typing format is the format at the caret.

TLayoutStandInCalls& LayoutStandInCalls() {
  static TLayoutStandInCalls calls;
  return calls;
}

void RequestUIUpdate() { ++LayoutStandInCalls().RequestUIUpdate; }
void UpdateUI() { ++LayoutStandInCalls().UpdateUI; }

void TDoc::Paginate(int32_t firstPage, int32_t lastPage) { Layout->Paginate(*this, firstPage, lastPage); }
void TDoc::RestartSpellCheck() {
  TLayoutStandInCalls& c = LayoutStandInCalls();
  if (++c.RestartSpellCheck == c.FailRestartSpellCheckAt) throw EAbort();
}

// ----- Document dispatcher: fast-navigation slots ---------------------------------------------

TFastNavSlot* GetFastNavSlot(int32_t slot) {
  static TFastNavSlot slots[10];
  return slot >= 0 && slot < 10 ? &slots[slot] : nullptr;
}

// ----- Settings: view record, command layer, split view and document loading -----------------

namespace {
uint8_t viewSwitches[4] = {0, 0, 3, 1};
uint8_t mouseMode = 0;
int32_t lastCommand = 0;
int32_t commandCount = 0;
}  // namespace

uint8_t* ViewSwitches() { return viewSwitches; }
uint8_t CurrentMouseMode() { return mouseMode; }
int32_t LastExecutedCommand() { return lastCommand; }
int32_t ExecutedCommandCount() { return commandCount; }

void ExecuteCommand(int32_t id) {
  lastCommand = id;
  ++commandCount;
  if (id == 6000) ViewOptions.Flags ^= 0x40;  // "Special symbols": formatting marks on or off
  if (id >= 700 && id <= 706) {
    uint8_t mode = static_cast<uint8_t>(id - 700);
    mouseMode = mode == mouseMode ? 0 : mode;
  }
}

void ResetCommandStandIn() {
  mouseMode = 0;
  lastCommand = 0;
  commandCount = 0;
  const uint8_t defaults[4] = {0, 0, 3, 1};
  std::copy(std::begin(defaults), std::end(defaults), viewSwitches);
}

namespace {

// The little of RTF the stand-in reads: groups, control words with their parameters, and text.
class TRtfScanner {
 public:
  enum TKind { tkOpen, tkClose, tkWord, tkText, tkEnd };
  TRtfScanner(const char* data, size_t size) : p_(data), end_(data + size) {}
  TKind Next() {
    Word.clear();
    HasParam = false;
    Param = 0;
    while (p_ < end_) {
      char c = *p_++;
      if (c == '{') return tkOpen;
      if (c == '}') return tkClose;
      if (c == '\r' || c == '\n') continue;
      if (c != '\\') {
        Char = c;
        return tkText;
      }
      if (p_ >= end_) return tkEnd;
      c = *p_++;
      if (c == '\'') {  // a byte in hexadecimal
        int v = 0;
        for (int i = 0; i < 2 && p_ < end_; ++i) {
          char h = *p_++;
          v = v * 16 + (h >= '0' && h <= '9'                     ? h - '0'
                        : (h | 0x20) >= 'a' && (h | 0x20) <= 'f' ? (h | 0x20) - 'a' + 10
                                                                 : 0);
        }
        Char = static_cast<char>(v);
        return tkText;
      }
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
        if (c == '\\' || c == '{' || c == '}') {
          Char = c;
          return tkText;
        }
        Word.assign(1, c);  // a control symbol such as \*
        return tkWord;
      }
      Word.assign(1, c);
      while (p_ < end_ && ((*p_ >= 'a' && *p_ <= 'z') || (*p_ >= 'A' && *p_ <= 'Z')) && Word.size() < 32) Word += *p_++;
      bool negative = p_ < end_ && *p_ == '-';
      if (negative) ++p_;
      int64_t v = 0;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
        HasParam = true;
        v = std::min<int64_t>(v * 10 + (*p_++ - '0'), INT32_MAX);
      }
      Param = static_cast<int32_t>(negative ? -v : v);
      if (p_ < end_ && *p_ == ' ') ++p_;
      return tkWord;
    }
    return tkEnd;
  }
  std::string Word;
  bool HasParam = false;
  int32_t Param = 0;
  char Char = 0;

 private:
  const char* p_;
  const char* end_;
};

struct TRtfStyleEntry {
  int32_t Number = 0;
  int32_t BasedOn = -1, Next = -1;
  int32_t FontNumber = -1;
  TCharFormat Format = UndefinedCharFormat;
  std::string Name;
};

}  // namespace

bool ReadRtfFontsAndStyles(TDoc* doc, const char* data, size_t size) {
  if (!doc || !data || size < 6 || std::string_view(data, 5) != "{\\rtf") return false;
  TRtfScanner sc(data, size);
  std::vector<std::pair<int32_t, std::string>> fonts;
  std::vector<TRtfStyleEntry> styles;
  // The destination of the text at each depth: 0 other, 1 font table, 2 style sheet.
  int depth = 0, tableDepth = 0, table = 0, skipDepth = 0;
  int32_t fontNumber = -1;
  std::string fontName;
  TRtfStyleEntry entry;
  auto finishEntry = [&] {
    while (!entry.Name.empty() && entry.Name.back() == ' ') entry.Name.pop_back();
    if (!entry.Name.empty()) styles.push_back(entry);
    entry = TRtfStyleEntry();
  };
  for (;;) {
    TRtfScanner::TKind k = sc.Next();
    if (k == TRtfScanner::tkEnd) break;
    if (k == TRtfScanner::tkOpen) {
      ++depth;
      continue;
    }
    if (k == TRtfScanner::tkClose) {
      if (depth <= 0) return false;
      if (skipDepth && depth == skipDepth) skipDepth = 0;
      if (table && depth == tableDepth) table = 0;
      --depth;
      if (depth == 0) break;
      continue;
    }
    if (skipDepth) continue;
    if (k == TRtfScanner::tkWord) {
      const std::string& w = sc.Word;
      if (w == "*") {
        if (!table) skipDepth = depth;  // an ignorable destination outside the two tables
        continue;
      }
      if (depth == 2 && !table && (w == "fonttbl" || w == "stylesheet")) {
        table = w == "fonttbl" ? 1 : 2;
        tableDepth = 2;
        continue;
      }
      if (table == 1) {
        if (w == "f")
          fontNumber = sc.Param;
        else if (depth > tableDepth + 1)
          skipDepth = depth;  // panose, alternative names ...
        continue;
      }
      if (table == 2) {
        if (depth > tableDepth + 1) continue;
        int32_t on = sc.HasParam ? sc.Param : 1;
        if (w == "s" || w == "cs" || w == "ds" || w == "ts")
          entry.Number = sc.Param;
        else if (w == "sbasedon")
          entry.BasedOn = sc.Param;
        else if (w == "snext")
          entry.Next = sc.Param;
        else if (w == "f")
          entry.FontNumber = sc.Param;
        else if (w == "fs")
          entry.Format.Size = sc.Param;
        else if (w == "b")
          entry.Format.Bold = on ? 1 : 0;
        else if (w == "i")
          entry.Format.Italic = on ? 1 : 0;
      }
      continue;
    }
    // Text.
    if (table == 1) {
      if (sc.Char == ';') {
        while (!fontName.empty() && fontName.back() == ' ') fontName.pop_back();
        if (fontNumber >= 0) fonts.emplace_back(fontNumber, fontName);
        fontName.clear();
      } else if (!(fontName.empty() && sc.Char == ' ')) {
        fontName += sc.Char;
      }
    } else if (table == 2 && depth <= tableDepth + 1) {
      if (sc.Char == ';')
        finishEntry();
      else if (!(entry.Name.empty() && sc.Char == ' '))
        entry.Name += sc.Char;
    }
  }
  if (depth != 0) return false;  // the text ended inside a group
  TStyleList& list = *doc->Styles;
  list.FreeObjects();
  for (const TRtfStyleEntry& e : styles) {
    TStyle* s = list.AddNewStyle();
    s->Name = CodePageToWide(e.Name, 1252);
    s->FileNumber = e.Number;
    s->CharFormat = e.Format;
    for (const auto& [number, name] : fonts)
      if (number == e.FontNumber) s->CharFormat.Font = FontHandle(FindInstalledFont(CodePageToWide(name, 1252), 0));
  }
  for (int32_t i = 0; i < list.Count; ++i) {
    const TRtfStyleEntry& e = styles[static_cast<size_t>(i)];
    TStyle* s = list.StyleAt(i);
    s->BasedOn = e.BasedOn >= 0 ? list.FindByNumber(e.BasedOn) : -1;
    s->NextStyle = e.Next >= 0 ? list.FindByNumber(e.Next) : i;
  }
  list.EnsureDefaultStyle();
  StyleManager()->IdentifyBuiltinStyles(list);
  return true;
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
