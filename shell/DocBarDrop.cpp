/*
 * Decides what an outside drag does over the document bar and connects that logic to the
 * drag-and-drop layer. The registered target turns key flags and screen points into plain values
 * and hands them to Logic, which finds the tab under the pointer. A change of hovered tab restarts
 * the main window's delayed activation; leaving or dropping cancels it. DragEnter has to come
 * first, as it stores the allowed effects that Effect() reads during DragOver.
 */
#include "shell/DocBarDrop.h"

#include "docwindow/Clipboard.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "platform/ui/UiConsts.h"
#include "shell/DocBar.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"

namespace {

constexpr uint32_t kHoverActivationMs = 1000;
constexpr uint32_t kDragDropOption = 0x1;  // Edit Flags: drag and drop switched on

bool Ctrl(uint32_t keyState) { return (keyState & MK_CONTROL) != 0; }
bool Shift(uint32_t keyState) { return (keyState & MK_SHIFT) != 0; }

// Stops the main window's one-shot activation, or starts it for a document.
void ActivateAfterPause(TDoc* doc, uint32_t ms) {
  if (TMainForm2* form = MainForm()) form->ActivateLater(doc, ms);
}

}  // namespace

uint32_t TDocBarDropTarget::Effect(bool ctrl, bool shift) const {
  if (!Enabled || !(Allowed & (kDropEffectCopy | kDropEffectMove))) return kDropEffectNone;
  // Ctrl alone asks for a copy; no key, Shift, or Ctrl with Shift asks for a move. A source that
  // allows only copying gets a copy whatever the keys.
  if ((ctrl && !shift) || !(Allowed & kDropEffectMove)) return kDropEffectCopy;
  return kDropEffectMove;
}

uint32_t TDocBarDropTarget::DragEnter(uint32_t allowed, bool ctrl, bool shift) {
  Allowed = allowed;
  return Effect(ctrl, shift);
}

uint32_t TDocBarDropTarget::DragOver(TPoint p, bool ctrl, bool shift) {
  if (!Enabled) return kDropEffectNone;
  // The tab under the point, on this bar or, when it shows, on the overflow bar.
  TDoc* doc = nullptr;
  TWindow* child = bar_.ChildAt(p);
  if (auto* tab = dynamic_cast<TDocBarButton*>(child)) doc = tab->Doc;
  if (!doc && bar_.LinkedBar && bar_.LinkedBar->Showing()) {
    // Converting the screen's origin gives each bar's negated screen position, so p - mine is the
    // screen point. With this bar at (100, 50), mine is (-100, -50) and p (10, 5) stands at (110,
    // 55).
    const TPoint mine = bar_.ScreenToClient({0, 0});
    const TPoint theirs = bar_.LinkedBar->ScreenToClient({0, 0});
    const TPoint q{p.x - mine.x + theirs.x, p.y - mine.y + theirs.y};
    if (bar_.LinkedBar->ClientRect().Contains(q.x, q.y))
      if (auto* tab = dynamic_cast<TDocBarButton*>(bar_.LinkedBar->ChildAt(q))) doc = tab->Doc;
  }
  // DragOver comes repeatedly while the pointer rests on a tab, so the timer is touched only on a
  // change; otherwise the wait would never run out.
  if (doc != hoverDoc_) {
    // Another tab: the wait starts again.
    ActivateAfterPause(nullptr, 0);
    hoverDoc_ = doc;
    if (doc && doc != GetActiveDoc()) ActivateAfterPause(doc, kHoverActivationMs);
  }
  return doc ? Effect(ctrl, shift) : kDropEffectNone;
}

void TDocBarDropTarget::DragLeave() {
  ActivateAfterPause(nullptr, 0);
  hoverDoc_ = nullptr;
}

uint32_t TDocBarDropTarget::Drop(bool offersFileList) {
  ActivateAfterPause(nullptr, 0);
  hoverDoc_ = nullptr;
  if (!offersFileList) IdleWork().DropHintPending = true;
  return kDropEffectNone;
}

TDocBar_OLEDragDrop_IDropTarget::TDocBar_OLEDragDrop_IDropTarget(TDocBar& bar) : Logic(bar), bar_(bar) {
  RegisterDragDrop(&bar_, this);
}

TDocBar_OLEDragDrop_IDropTarget::~TDocBar_OLEDragDrop_IDropTarget() { RevokeDragDrop(&bar_); }

void TDocBar_OLEDragDrop_IDropTarget::DragEnter(TDataObject&, uint32_t keyState, TPoint, uint32_t& effect) {
  // Read on every enter, so that a changed option counts from the next drag on.
  Logic.Enabled = (EditOptions.Flags & kDragDropOption) != 0;
  effect = Logic.DragEnter(effect, Ctrl(keyState), Shift(keyState));
}

void TDocBar_OLEDragDrop_IDropTarget::DragOver(uint32_t keyState, TPoint screen, uint32_t& effect) {
  effect = Logic.DragOver(bar_.ScreenToClient(screen), Ctrl(keyState), Shift(keyState));
}

void TDocBar_OLEDragDrop_IDropTarget::DragLeave() { Logic.DragLeave(); }

void TDocBar_OLEDragDrop_IDropTarget::Drop(TDataObject& data, uint32_t, TPoint, uint32_t& effect) {
  const TClipItems names = OfferedNames(data);
  bool files = false;
  for (const auto& item : names) files = files || ClipFormatOfMime(item.first, true) == CF_HDROP;
  effect = Logic.Drop(files);
}
