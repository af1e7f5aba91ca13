/*
 * Tracks drags over the program's windows and runs a drag loop when no system host is installed.
 * DoDragDrop admits one drag at a time and hands it to the host or to InProcessDrag. That loop
 * asks the source whether to go on, finds the window under the pointer and feeds TDropTracker with
 * Motion, Leave or Drop. The tracker finds the receiving window through the table of registered
 * targets or its readiness to take files, and remembers it by handle between calls.
 */
#include "platform/ui/DragDrop.h"

#include <unordered_map>
#include <utility>

#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"

namespace {

// Keyed by window handle; the target pointers are borrowed, so RevokeDragDrop must run before a
// target is destroyed.
std::unordered_map<uint32_t, TDropTarget*>& Targets() {
  static std::unordered_map<uint32_t, TDropTarget*> targets;
  return targets;
}

TSystemDragHost* gSystemHost = nullptr;
int gDragDepth = 0;

uint32_t KeyStateNow() {
  const TApplication& app = Application();
  uint32_t keys = 0;
  if (app.KeyDown(VK_LBUTTON)) keys |= MK_LBUTTON;
  if (app.KeyDown(VK_RBUTTON)) keys |= MK_RBUTTON;
  if (app.KeyDown(VK_SHIFT)) keys |= MK_SHIFT;
  if (app.KeyDown(VK_CONTROL)) keys |= MK_CONTROL;
  return keys;
}

// The newest shown top-level window (pop-ups aside) under a screen point.
TWindow* TopLevelAt(TPoint screen, TPoint& local) {
  const std::vector<TWindow*>& tops = Application().TopLevelWindows();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    TWindow* w = *it;
    if (w->Kind() == wkPopup || !w->Visible()) continue;
    // Written for windows that miss the point too, so local means something only when a window is
    // returned.
    local = {screen.x - w->Left(), screen.y - w->Top()};
    if (local.x >= 0 && local.y >= 0 && local.x < w->Width() && local.y < w->Height()) return w;
  }
  return nullptr;
}

// The drag without a display: the pointer and keys are the application's own, and the loop
// keeps the mouse and key messages from the windows while it runs, as a system drag would.
TDragAnswer InProcessDrag(TDataObject& data, TDropSource& source, uint32_t allowed, uint32_t& effect) {
  TApplication& app = Application();
  bool escape = false;
  auto oldHook = app.OnMessage;
  const int oldCursor = app.ScreenCursor;
  app.OnMessage = [&](TWindow* w, TMessage& m) {
    if (m.Msg >= WM_MOUSEMOVE && m.Msg <= 0x020E) return true;
    if (m.Msg >= WM_KEYDOWN && m.Msg <= WM_SYSCHAR) {
      if (m.Msg == WM_KEYDOWN && m.WParam == VK_ESCAPE) escape = true;
      return true;
    }
    // Messages outside the two swallowed ranges still reach the earlier hook, so the rest of the
    // program keeps working during the drag.
    return oldHook ? oldHook(w, m) : false;
  };
  // Puts the hook and cursor back on every way out of the loop, including an exception thrown by a
  // source or target.
  struct TRestore {
    TApplication& App;
    std::function<bool(TWindow*, TMessage&)> Hook;
    int Cursor;
    ~TRestore() {
      App.OnMessage = std::move(Hook);
      App.ScreenCursor = Cursor;
    }
  } restore{app, oldHook, oldCursor};
  TDropTracker& tracker = DropTracker();
  for (;;) {
    const uint32_t keys = KeyStateNow();
    const TDragAnswer answer = source.QueryContinueDrag(escape, keys);
    TPoint local;
    TWindow* top = TopLevelAt(app.CursorPos(), local);
    if (answer == dragCancel) break;
    if (answer == dragDrop) {
      // The effect of the previous Motion decides: if the target refused then, the release counts
      // as giving up and the target gets a leave instead of a drop.
      if (tracker.LastEffect() == DROPEFFECT_NONE || !top) break;
      effect = tracker.Drop(top, local, data, keys, allowed);
      // Drop has already cleared the tracker, so no Leave is needed on this path.
      return effect == DROPEFFECT_NONE ? dragCancel : dragDrop;
    }
    const uint32_t e = top ? tracker.Motion(top, local, data, keys, allowed) : DROPEFFECT_NONE;
    if (!top) tracker.Leave();
    // When GiveFeedback returns false the cursor is left as the source set it.
    if (source.GiveFeedback(e)) app.ScreenCursor = e == DROPEFFECT_NONE ? crNo : oldCursor;
    // Handling messages here lets the hook see Escape; the next round passes that to the source.
    app.HandleMessage();
  }
  tracker.Leave();
  effect = DROPEFFECT_NONE;
  return dragCancel;
}

}  // namespace

std::vector<TDragFormat> TItemsDataObject::Formats() {
  std::vector<TDragFormat> formats;
  for (const auto& item : Items) formats.push_back({item.first, TYMED_HGLOBAL});
  return formats;
}

bool TItemsDataObject::GetData(const TDragFormat& format, std::string& data) {
  // Storage is tested as a bit mask, so a request naming several kinds succeeds if the memory
  // block is among them.
  if (!(format.Storage & TYMED_HGLOBAL)) return false;
  for (const auto& [mime, bytes] : Items)
    if (mime == format.Mime) {
      data = bytes;
      return true;
    }
  return false;
}

TClipItems OfferedNames(TDataObject& data) {
  TClipItems names;
  for (const TDragFormat& f : data.Formats()) names.emplace_back(f.Mime, std::string());
  return names;
}

TClipItems RenderAll(TDataObject& data) {
  TClipItems items;
  for (const TDragFormat& f : data.Formats()) {
    std::string bytes;
    if (data.GetData(f, bytes)) items.emplace_back(f.Mime, std::move(bytes));
  }
  return items;
}

void RegisterDragDrop(TWindow* w, TDropTarget* target) {
  if (w && target) Targets()[w->Handle()] = target;
}

void RevokeDragDrop(TWindow* w) {
  if (!w) return;
  Targets().erase(w->Handle());
  // Without this, current_ would keep the handle, and a target registered again under it would get
  // DragOver with no DragEnter first.
  DropTracker().Forget(w->Handle());
}

TDropTarget* RegisteredDropTarget(const TWindow* w) {
  if (!w) return nullptr;
  auto it = Targets().find(w->Handle());
  return it == Targets().end() ? nullptr : it->second;
}

TDragAnswer DoDragDrop(TDataObject& data, TDropSource& source, uint32_t allowed, uint32_t& effect) {
  effect = DROPEFFECT_NONE;
  // One drag at a time: a second one asked for inside the first is given up.
  if (gDragDepth > 0) return dragCancel;
  // Counts down in the destructor, so DragInProgress turns false again on each return and on
  // exceptions.
  struct TDepth {
    TDepth() { ++gDragDepth; }
    ~TDepth() { --gDragDepth; }
  } depth;
  if (gSystemHost) return gSystemHost->RunDrag(data, source, allowed, effect);
  return InProcessDrag(data, source, allowed, effect);
}

void SetSystemDragHost(TSystemDragHost* host) { gSystemHost = host; }

TWindow* WindowAtScreenPoint(TPoint screen) {
  TPoint local;
  TWindow* top = TopLevelAt(screen, local);
  return top ? top->ChildAt(local) : nullptr;
}
bool DragInProgress() { return gDragDepth > 0; }

TDropTracker& DropTracker() {
  static TDropTracker tracker;
  return tracker;
}

TWindow* TDropTracker::TargetAt(TWindow* top, TPoint p) {
  if (!top || !top->Visible()) return nullptr;
  // Climbs from the innermost child through its parents and stops after top itself. A plain label
  // inside a panel with a target therefore resolves to the panel.
  for (TWindow* w = top->ChildAt(p); w; w = w == top ? nullptr : w->Parent())
    if (RegisteredDropTarget(w) || AcceptsFiles(w->Handle())) return w;
  return nullptr;
}

uint32_t TDropTracker::FileEffect(TDataObject& data, uint32_t allowed) const {
  // Files are only ever copied, so a source that allows only a move gets no effect here.
  if (!(allowed & DROPEFFECT_COPY)) return DROPEFFECT_NONE;
  for (const TDragFormat& f : data.Formats())
    if (f.Mime == kMimeUriList) return DROPEFFECT_COPY;
  return DROPEFFECT_NONE;
}

uint32_t TDropTracker::Motion(TWindow* top, TPoint p, TDataObject& data, uint32_t keyState, uint32_t allowed) {
  TWindow* w = TargetAt(top, p);
  const uint32_t handle = w ? w->Handle() : 0;
  // The old window gets its leave before the new one gets its enter; moving off all targets gives
  // handle 0 and also ends here.
  if (handle != current_) Leave();
  uint32_t effect = DROPEFFECT_NONE;
  if (w) {
    const TPoint screen{top->Left() + p.x, top->Top() + p.y};
    if (TDropTarget* t = RegisteredDropTarget(w)) {
      effect = allowed;
      if (handle != current_) {
        // Set before DragEnter so that a target which revokes itself inside the call clears it
        // again through Forget. The check below then notices and skips DragOver.
        current_ = handle;
        t->DragEnter(data, keyState, screen, effect);
        // The feedback follows the pointer from the first moment (an enter alone places nothing).
        if (current_ == handle && RegisteredDropTarget(w) == t) {
          // DragEnter has overwritten effect with its answer, while DragOver expects the allowed
          // effects as input.
          effect = allowed;
          t->DragOver(keyState, screen, effect);
        }
      } else {
        t->DragOver(keyState, screen, effect);
      }
    } else {
      current_ = handle;
      effect = FileEffect(data, allowed);
    }
  }
  // An answer outside the allowed effects counts as a refusal: a move (2) when only copy (1) is
  // allowed gives 2 & 1 = 0.
  lastEffect_ = effect & allowed;
  return lastEffect_;
}

void TDropTracker::Leave() {
  const uint32_t handle = current_;
  // State is cleared before DragLeave, so a call back into the tracker finds no drag over a
  // window. The lookup by handle skips windows that are gone.
  current_ = 0;
  lastEffect_ = DROPEFFECT_NONE;
  if (TWindow* w = handle ? Application().FindWindowByHandle(handle) : nullptr)
    if (TDropTarget* t = RegisteredDropTarget(w)) t->DragLeave();
}

void TDropTracker::Forget(uint32_t handle) {
  if (current_ != handle) return;
  current_ = 0;
  lastEffect_ = DROPEFFECT_NONE;
}

uint32_t TDropTracker::Drop(TWindow* top, TPoint p, TDataObject& data, uint32_t keyState, uint32_t allowed) {
  TWindow* w = TargetAt(top, p);
  if (!w) {
    Leave();
    return DROPEFFECT_NONE;
  }
  // A drop without a motion before it (a drop from a program that sends none) enters first.
  if (w->Handle() != current_) Motion(top, p, data, keyState, allowed);
  if (lastEffect_ == DROPEFFECT_NONE) {
    Leave();
    return DROPEFFECT_NONE;
  }
  // Cleared before the target is called: Drop replaces DragLeave, and a later Leave must not reach
  // this target.
  current_ = 0;
  lastEffect_ = DROPEFFECT_NONE;
  const TPoint screen{top->Left() + p.x, top->Top() + p.y};
  if (TDropTarget* t = RegisteredDropTarget(w)) {
    uint32_t effect = allowed;
    t->Drop(data, keyState, screen, effect);
    return effect & allowed;
  }
  // A window that accepts files gets the local ones as WM_DROPFILES.
  std::string list;
  if (!data.GetData({kMimeUriList, TYMED_HGLOBAL}, list)) return DROPEFFECT_NONE;
  std::vector<WideString> files;
  for (const std::string& path : ParseUriList(list)) files.push_back(Utf8ToWide(path));
  if (files.empty()) return DROPEFFECT_NONE;
  // The point is relative to the top-level window, while the drop is registered relative to w.
  // With p.x = 120 and w starting at 100, the file drop lies at 20.
  const TPoint o = w->ClientToTopLevel({0, 0});
  const uint32_t drop = RegisterDrop(std::move(files), p.x - o.x, p.y - o.y);
  Application().PostMessage(w, WM_DROPFILES, drop, 0);
  return DROPEFFECT_COPY;
}
