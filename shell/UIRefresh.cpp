/*
 * Brings the main window's menus, bars, boards and captions into line with the active document.
 * RunUpdateUI does this in one guarded pass: it makes the document the command target, holds the
 * form's layout, runs the steps in turn, and leaves the undoing to TRefreshScope. Caption changes
 * don't run that pass themselves but request one. The remaining functions send a mouse move to the
 * document window under the pointer, draw and erase the caret marker by XOR, and paint list
 * entries. The flags they share are plain globals without locking.
 */
#include "shell/UIRefresh.h"

#include "commands/Command.h"
#include "commands/Menus.h"
#include "document/ConfigApply.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Units.h"
#include "foundation/UserActivity.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"
#include "platform/ui/SystemMetrics.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"
#include "shell/DocBar.h"
#include "shell/StandIns.h"
#include "shell/StatusTexts.h"

namespace {

// True from the scope's constructor to the end of its destructor, so a step that leads back into
// RunUpdateUI returns at once instead of nesting.
bool running = false;
int32_t refreshes = 0;
uint8_t pointerRefresh = 0;
uint8_t refreshHold = 0;
bool busyCursor = false;
bool markerShown = false;

// Ends the refresh also when a step throws: the layout is released, the command target restored
// and the guard cleared.
class TRefreshScope {
 public:
  explicit TRefreshScope(TMainForm2* form) : form_(form) {
    running = true;
    form_->HoldLayout();
  }
  // The bars are arranged while the layout is still held, and only then is it released. The last
  // calls undo the push and begin that RunUpdateUI made before it created the scope.
  ~TRefreshScope() {
    // The children are aligned again: one layout pass.
    form_->ArrangeBars();
    form_->ReleaseLayout();
    PopActiveDocument();
    EndSelectionFactsRefresh();
    running = false;
  }
  TRefreshScope(const TRefreshScope&) = delete;
  TRefreshScope& operator=(const TRefreshScope&) = delete;

 private:
  TMainForm2* form_;
};

}  // namespace

bool UIRefreshRunning() { return running; }
int32_t UIRefreshCount() { return refreshes; }
uint8_t& PointerRefreshByte() { return pointerRefresh; }
uint8_t& RefreshHoldByte() { return refreshHold; }
bool& BusyCursorShown() { return busyCursor; }

void RunUpdateUI() {
  TMainForm2* form = MainForm();
  // These checks come before anything is changed, so an early return has nothing to undo.
  if (running || !form || Application().Terminated() || ErrorRecoveryActive || UIRefreshLock() > 0 || refreshHold)
    return;
  TDoc* doc = GetActiveDoc();
  if (doc && doc->IsBusy()) return;
  // Cleared only after the checks, so a skipped refresh leaves its request standing, and before
  // the steps, so a request made by one of them is kept for another pass.
  ClearUIUpdateRequest();
  BeginSelectionFactsRefresh();
  PushActiveDocument(doc);
  // Must follow the begin and the push above, because its destructor ends both.
  TRefreshScope scope(form);
  if (TMainMenu* menu = form->Menu()) UpdateMenuCommands(menu->Items());
  if (doc) ApplyDocViewMode(doc);
  form->UpdateCommandBars();
  if (doc && doc->Form) doc->Form->UpdateRulers();
  form->UpdateControlBoards();
  UpdateStatusTexts();
  UpdateDocBar();
  form->UpdateMainWindowCaption();
  // Reached only when no step threw; the scope still ends afterwards.
  ++refreshes;
}

namespace {

// The document window under the pointer: the deepest window there, in the topmost shown window
// that holds the pointer, or one of its parents. Nil when that is no document's window.
TDocFormBase* DocWindowUnderPointer() {
  TApplication& app = Application();
  const TPoint cursor = app.CursorPos();
  const std::vector<TWindow*>& tops = app.TopLevelWindows();
  // Goes from the back of the list, where the topmost window stands.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    TWindow* top = *it;
    if (!top->Visible()) continue;
    const TPoint p = top->ScreenToClient(cursor);
    if (!top->ClientRect().Contains(p.x, p.y)) continue;
    const std::vector<TDoc*> docs = OpenDocumentList();
    for (TWindow* w = top->ChildAt(p); w; w = w->Parent())
      for (TDoc* doc : docs)
        if (doc->Form && doc->Form == w) return doc->Form;
    // The first window that holds the pointer decides. Those beneath it are not tried, so a dialog
    // covering a document gives null.
    return nullptr;
  }
  return nullptr;
}

}  // namespace

void RefreshMousePointer() {
  TDocFormBase* w = DocWindowUnderPointer();
  if (!w) return;
  if (!QuietFor(50)) {
    pointerRefresh = 1;
    return;
  }
  TApplication& app = Application();
  // A mouse move carries client coordinates, so the screen position is converted for the window
  // that receives it.
  const TPoint p = w->ScreenToClient(app.CursorPos());
  // The keys and buttons are passed as they are held now, as a real move would report them; a drag
  // under way thus still sees its button down.
  uintptr_t keys = 0;
  if (app.KeyDown(VK_SHIFT)) keys |= MK_SHIFT;
  if (app.KeyDown(VK_CONTROL)) keys |= MK_CONTROL;
  if (app.KeyDown(VK_LBUTTON)) keys |= MK_LBUTTON;
  if (app.KeyDown(VK_RBUTTON)) keys |= MK_RBUTTON;
  w->Perform(WM_MOUSEMOVE, keys, MakeLParam(p.x, p.y));
}

void ShowBusyCursor() {
  Application().ScreenCursor = crWait;
  busyCursor = true;
}

bool IsRestoredDoc(const TDoc& doc) {
  // The first test matters: a document with neither name would otherwise compare equal and count
  // as restored.
  return !doc.SafeCopyName.empty() && doc.SourceFileName == doc.SafeCopyName;
}

WideString DocCaptionText(const TDoc& doc, const WideString& name) {
  // The first match wins: a read-only document opened from a copy is marked only as a copy.
  if (doc.OpenedFromCopy) return FormatMsgW(SCopy, {name});
  if (doc.IsReadOnly()) return FormatMsgW(SReadOnly, {name});
  if (IsRestoredDoc(doc)) return FormatMsgW(SRestored, {name});
  return name;
}

void UpdateDocCaptions(TDoc* only) {
  TMainForm2* form = MainForm();
  TCanvas& canvas = MeasureCanvas();
  // The font must be set before the names are measured, since the shortening below relies on this
  // canvas's text widths. With a form 1200 wide a name may take 600, with one 150 wide it gets the
  // minimum of 100, and without a form 400.
  SetUiFont(canvas, InterfaceMetrics().InterfaceFont.Pixels);
  // A caption takes at most half the main window's width, so that the title keeps room for the
  // program's name.
  const int width = form ? std::max(100, form->Width() / 2) : 400;
  const std::vector<TDoc*> docs = only ? std::vector<TDoc*>{only} : OpenDocumentList();
  for (TDoc* doc : docs) {
    if (!doc->Form) continue;
    WideString path = doc->FileName.empty() ? doc->SourceFileName : doc->FileName;
    // Restored documents and untitled ones made from a file show their own name even when it is
    // empty, so the source path taken above does not appear as theirs.
    if (IsRestoredDoc(*doc) || doc->UntitledFromFile) path = doc->FileName;
    const WideString name =
        ShortenPathToWidth(path, [&canvas](const WideString& t) { return canvas.TextWidth(t); }, width, false);
    const WideString caption = DocCaptionText(*doc, name);
    // The caption belongs to the frame around the document form, or to the form itself when it has
    // no parent. A parent that is no TForm gets none.
    TWindow* frame = doc->Form->Parent() ? doc->Form->Parent() : doc->Form;
    if (auto* f = dynamic_cast<TForm*>(frame)) {
      if (f->Caption() != caption) f->SetCaption(caption);
    }
  }
  RequestUIUpdate();
}

namespace {

// The marker as it was drawn, so that the erase XORs the same pixels again.
struct TMarker {
  TWindow* Window = nullptr;
  TPoint At;
  int Width = 0, Height = 0;
  std::vector<uint32_t> Bits;
};
TMarker& Marker() {
  static TMarker marker;
  return marker;
}

// Returns whether the drawing took place. The rectangle handed back is the area whose pixels
// changed.
bool XorMarker(const TMarker& m) {
  return m.Window->DrawOnPixels([&m](TCanvas& c) {
    c.XorPixels(m.At.x, m.At.y, m.Width, m.Height, m.Bits.empty() ? nullptr : m.Bits.data());
    return TRect{m.At.x, m.At.y, m.At.x + m.Width, m.At.y + m.Height};
  });
}

}  // namespace

void ShowCaretMarker() {
  TDoc* doc = GetActiveDoc();
  if (markerShown || !doc || !doc->Form) return;
  const TCaretState& caret = Application().Caret();
  if (caret.Width <= 0 || caret.Height <= 0) return;
  TMarker& m = Marker();
  // The caret is copied, not referred to: it may move or change shape before the erase, which must
  // hit the same pixels.
  m.Window = doc->Form;
  m.At = caret.Pos;
  m.Width = caret.Width;
  m.Height = caret.Height;
  m.Bits = caret.Bits;
  // A drawing that failed leaves the flag false, so HideCaretMarker won't XOR a marker onto the
  // window.
  markerShown = XorMarker(m);
}

void HideCaretMarker() {
  if (!markerShown) return;
  markerShown = false;
  TMarker& m = Marker();
  // A window that went, or whose pixels were painted again, has no marker left to erase.
  TDoc* doc = GetActiveDoc();
  // The stored window is only compared until it proves to be the active document's form, so a
  // pointer to a destroyed window is not followed.
  if (!doc || doc->Form != m.Window) return;
  if (!XorMarker(m)) m.Window->Invalidate();
}

bool CaretMarkerShown() { return markerShown; }

// For a combo box, an index outside the list selects the box's own text; another control gives its
// caption, and a sender that is no control draws only the background.
void DrawListEntry(TObject* sender, TCanvas& canvas, int index, const TRect& rect, bool selected) {
  auto* control = dynamic_cast<TControl*>(sender);
  WideString text;
  if (auto* combo = dynamic_cast<TComboBox*>(sender))
    text = index >= 0 && index < combo->Count() ? combo->Items()[static_cast<size_t>(index)] : combo->Text();
  else if (control)
    text = control->Caption();
  const int state = canvas.SaveState();
  SetUiFont(canvas, control ? control->FontPixels : InterfaceMetrics().InterfaceFont.Pixels, control && control->FontBold);
  const TColor back = selected ? Theme::kSelection : control ? control->Color : Theme::kWindow;
  TColor fore = selected ? Theme::kSelectionText : control ? control->FontColor : Theme::kText;
  // A selected entry keeps the selection's text colour even in a disabled control.
  if (control && !control->IsEnabledInTree() && !selected) fore = Theme::kDisabledText;
  canvas.FillRectColor(rect, back);
  const int32_t pad = ScaleByGuiFont(1);
  // The right edge never falls left of the left one: with a pad of 1, a rectangle from 0 to 1
  // becomes the empty span 1 to 1.
  const TRect inner{rect.left + pad, rect.top, std::max(rect.left + pad, rect.right - pad), rect.bottom};
  canvas.IntersectClipRect(inner);
  // Centres the line: a height of 20 and a line of 14 leave 3 above. A taller line starts above
  // the rectangle and is clipped.
  const int y = inner.top + (inner.Height() - UiLineHeight(canvas)) / 2;
  DrawTextAt(canvas, inner.left, y, text, fore);
  canvas.RestoreState(state);
}
