#include "platform/ui/Application.h"

#include "platform/ui/Hints.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/SystemMetrics.h"

TApplication& Application() {
  static TApplication app;
  return app;
}

TApplication::TApplication() = default;
TApplication::~TApplication() = default;

uint32_t TApplication::WindowCreated(TWindow* w) {
  uint32_t h = nextHandle_++;
  if (nextHandle_ == 0) nextHandle_ = 1;
  allWindows_[h] = w;
  if (w->IsTopLevel()) topLevels_.push_back(w);
  return h;
}

void TApplication::WindowDestroyed(TWindow* w) {
  allWindows_.erase(w->Handle());
  topLevels_.erase(std::remove(topLevels_.begin(), topLevels_.end(), w), topLevels_.end());
  ModalStack.erase(std::remove(ModalStack.begin(), ModalStack.end(), w), ModalStack.end());
  KillTimers(w);
  if (caretDrawnIn_ == w->Handle()) caretDrawnIn_ = 0;
  if (caret_.Owner == w) caret_ = {};
  if (capture_ && w->IsAncestorOf(capture_)) capture_ = nullptr;
  if (hover_ && w->IsAncestorOf(hover_)) hover_ = nullptr;
  ReturnFocusFromPopup(w, true);
  if (focused_ && w->IsAncestorOf(focused_)) focused_ = nullptr;
  if (active_ == w) active_ = nullptr;
  if (mainForm_ == w) mainForm_ = nullptr;
}

TWindow* TApplication::FindWindowByHandle(uint32_t handle) const {
  auto it = allWindows_.find(handle);
  return it == allWindows_.end() ? nullptr : it->second;
}

void TApplication::WindowVisibilityChanged(TWindow* w) {
  if (w->Visible()) {
    if (std::find(topLevels_.begin(), topLevels_.end(), w) == topLevels_.end()) topLevels_.push_back(w);
    w->dirty_ = TRegion(w->ClientRect());
    if (host_) host_->WindowShown(w, true);
    if (w->Kind() != wkPopup) ActivateWindow(w);
  } else {
    w->dirty_.Clear();
    if (host_) host_->WindowShown(w, false);
    ReturnFocusFromPopup(w, false);
    if (focused_ && w->IsAncestorOf(focused_)) focused_ = nullptr;
    if (capture_ && w->IsAncestorOf(capture_)) ReleaseCapture();
    if (active_ == w) {
      active_ = nullptr;
      // The newest other visible, enabled window becomes active.
      for (auto it = topLevels_.rbegin(); it != topLevels_.rend(); ++it)
        if (*it != w && (*it)->Visible() && (*it)->Enabled() && (*it)->Kind() != wkPopup) {
          ActivateWindow(*it);
          break;
        }
    }
  }
}

void TApplication::InvalidateTopLevel(TWindow*) {
  // Pending paints are found by scanning the top-level windows when the queue is empty.
}

intptr_t TApplication::SendMessage(TWindow* w, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (!w) return 0;
  TMessage m{msg, wParam, lParam, 0};
  w->WndProc(m);
  return m.Result;
}

void TApplication::PostMessage(TWindow* w, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (!w) return;
  queue_.push_back({w->Handle(), TMessage{msg, wParam, lParam, 0}});
}

void TApplication::Dispatch(TWindow* w, TMessage& m) {
  try {
    switch (m.Msg) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_CHAR:
      case WM_SYSCHAR:
        DispatchKey(w, m);
        break;
      default:
        w->WndProc(m);
    }
  } catch (const EAbort&) {
    // The silent abort ends the action and nothing else.
  } catch (const std::exception& e) {
    if (!OnException) throw;
    OnException(e);
  }
}

void TApplication::DispatchKey(TWindow* w, TMessage& m) {
  // Each step runs handlers that may destroy the window: a key whose window went away is spent.
  uint32_t handle = w->Handle();
  auto alive = [&] { return FindWindowByHandle(handle) == w; };
  // The key notification comes first; a handled key goes no further.
  uint32_t notify = CN_BASE + m.Msg;
  if (SendMessage(w, notify, m.WParam, m.LParam) != 0 || !alive()) return;
  if (m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) {
    // Dialog keys (Tab, Enter, Escape, arrows) go to the form unless the control wants them.
    if (SendMessage(w, CM_DIALOGKEY, m.WParam, m.LParam) != 0 || !alive()) return;
  }
  if (m.Msg == WM_SYSCHAR || (m.Msg == WM_CHAR && !w->WantsChars())) {
    // Alt with a letter, or a letter where no text is typed, presses the control it marks.
    if (SendMessage(w, CM_DIALOGCHAR, m.WParam, m.LParam) != 0 || !alive()) return;
  }
  w->WndProc(m);
  // The menu key and Shift+F10 that the window left alone ask it for its context menu.
  const bool menuKey = m.Msg == WM_KEYDOWN && m.WParam == VK_APPS;
  // The modifiers as they were when the key came.
  const uint32_t held = static_cast<uint32_t>(m.LParam) & (KF_SHIFTDOWN_BIT | KF_CTRLDOWN_BIT | KF_ALTDOWN_BIT);
  const bool shiftF10 = m.Msg == WM_SYSKEYDOWN && m.WParam == VK_F10 && held == KF_SHIFTDOWN_BIT;
  if ((menuKey || shiftF10) && m.Result == 0 && alive()) SendMessage(w, WM_CONTEXTMENU, w->Handle(), -1);
}

bool TApplication::PaintOne() {
  for (TWindow* w : topLevels_)
    if (w->Visible() && !w->dirty_.IsEmpty()) {
      uint32_t handle = w->Handle();
      TMessage m{WM_PAINT, 0, 0, 0};
      Dispatch(w, m);
      // The paint handling may have destroyed the window (and changed the list).
      TWindow* painted = FindWindowByHandle(handle);
      if (painted && !painted->dirty_.IsEmpty()) painted->PaintDirty();
      return true;
    }
  return false;
}

bool TApplication::ProcessMessage() {
  if (!queue_.empty()) {
    TQueued q = queue_.front();
    queue_.pop_front();
    // Keyboard input goes to the window that has the focus when it is taken from the queue.
    TWindow* w = q.Handle == 0 ? KeyboardTarget() : FindWindowByHandle(q.Handle);
    if (!w) return true;  // the window went away; its message is dropped
    if (q.M.Msg == WM_QUIT) {
      terminated_ = true;
      return true;
    }
    if (OnMessage && OnMessage(w, q.M)) return true;
    Dispatch(w, q.M);
    return true;
  }
  if (PaintOne()) return true;
  return FireTimer();
}

void TApplication::HandleMessage() {
  if (ProcessMessage()) return;
  if (OnIdle) {
    try {
      OnIdle();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      if (!OnException) throw;
      OnException(e);
    }
  }
  if (queue_.empty() && host_ && !terminated_) host_->WaitMessage();
}

void TApplication::ProcessMessages() {
  while (ProcessMessage()) {
  }
  if (OnIdle) OnIdle();
}

void TApplication::Run() {
  while (!terminated_) HandleMessage();
}

void TApplication::SetTimer(TWindow* w, uint32_t id, uint32_t intervalMs) {
  if (!w) return;
  intervalMs = std::max<uint32_t>(intervalMs, 1);
  uint64_t due = GetTickCount64() + intervalMs;
  for (TTimer& t : timers_)
    if (t.Handle == w->Handle() && t.Id == id) {
      t.Interval = intervalMs;
      t.Due = due;
      return;
    }
  timers_.push_back({w->Handle(), id, intervalMs, due, timerSeq_++});
}

void TApplication::KillTimer(TWindow* w, uint32_t id) {
  if (!w) return;
  std::erase_if(timers_, [&](const TTimer& t) { return t.Handle == w->Handle() && t.Id == id; });
}

void TApplication::KillTimers(TWindow* w) {
  std::erase_if(timers_, [&](const TTimer& t) { return t.Handle == w->Handle(); });
}

bool TApplication::NextTimerDue(uint64_t& tick) const {
  if (timers_.empty()) return false;
  tick = UINT64_MAX;
  for (const TTimer& t : timers_) tick = std::min(tick, t.Due);
  return true;
}

bool TApplication::FireTimer() {
  uint64_t now = GetTickCount64();
  TTimer* best = nullptr;
  for (TTimer& t : timers_)
    if (t.Due <= now && (!best || t.Due < best->Due || (t.Due == best->Due && t.Seq < best->Seq))) best = &t;
  if (!best) return false;
  // A timer that fell behind fires once and then keeps its rhythm from now.
  best->Due = now + best->Interval;
  best->Seq = timerSeq_++;
  TWindow* w = FindWindowByHandle(best->Handle);
  uint32_t id = best->Id;
  if (!w) return true;
  if (id == kCaretBlinkTimer) {
    if (w == caret_.Owner && caret_.Visible()) {
      TWindow* top = w->TopLevelWindow();
      caret_.BlinkOn = !caret_.BlinkOn;
      if (caret_.BlinkOn)
        DrawCaretPixels(top);
      else
        EraseCaretPixels(top);
    }
    return true;
  }
  TMessage m{WM_TIMER, id, 0, 0};
  Dispatch(w, m);
  return true;
}

void TApplication::ActivateWindow(TWindow* top) {
  if (!top || top->Kind() == wkPopup || top == active_) return;
  TWindow* old = active_;
  uint32_t handle = top->Handle();
  active_ = top;
  if (old) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, 0);
  // The old window's handling may have destroyed the new one.
  if (FindWindowByHandle(handle) == top) SendMessage(top, WM_ACTIVATE, WA_ACTIVE, 0);
}

void TApplication::DeactivateWindow(TWindow* top) {
  if (!top || top != active_) return;
  active_ = nullptr;
  SendMessage(top, WM_ACTIVATE, WA_INACTIVE, 0);
}

void TApplication::SetFocus(TWindow* w) {
  if (w == focused_) return;
  if (w && !w->CanFocus()) return;
  // Windows are held by handle across the messages below: their handling may destroy any window.
  TWindow* old = focused_;
  uint32_t oldHandle = old ? old->Handle() : 0;
  uint32_t handle = w ? w->Handle() : 0;
  auto alive = [&] { return FindWindowByHandle(handle) == w; };
  TWindow* top = w ? w->TopLevelWindow() : nullptr;
  if (top && top->Kind() == wkPopup) {
    // Coming from outside the pop-up: that window gets the focus back when the pop-up goes.
    if (!old || old->TopLevelWindow() != top) popupFocusReturn_ = oldHandle;
  } else {
    popupFocusReturn_ = 0;
  }
  focused_ = w;
  if (old) SendMessage(old, WM_KILLFOCUS, handle, 0);
  if (!w || focused_ != w || !alive()) return;
  if (top != active_) ActivateWindow(top);
  if (!alive()) return;
  // Focus inside an MDI child makes that child the frame's active one.
  for (TWindow* p = w; p && !p->IsTopLevel(); p = p->Parent())
    if (p->Kind() == wkMdiChild && p->Parent()) {
      SendMessage(p->Parent(), WM_MDIACTIVATE, p->Handle(), 0);
      break;
    }
  if (alive()) SendMessage(w, WM_SETFOCUS, oldHandle, 0);
}

void TApplication::ReturnFocusFromPopup(TWindow* leaving, bool destroying) {
  if (!focused_ || !leaving->IsAncestorOf(focused_)) return;
  TWindow* top = focused_->TopLevelWindow();
  if (!top || top->Kind() != wkPopup) return;
  TWindow* back = FindWindowByHandle(popupFocusReturn_);
  popupFocusReturn_ = 0;
  if (!back || leaving->IsAncestorOf(back) || !back->CanFocus()) back = nullptr;
  // A window being destroyed hears nothing more; a hidden one loses the focus as usual.
  if (destroying) focused_ = nullptr;
  SetFocus(back);
}

void TApplication::SetCapture(TWindow* w) {
  if (w == capture_) return;
  TWindow* old = capture_;  // a destroyed window is never left as the capture
  capture_ = w;
  if (old) SendMessage(old, WM_CAPTURECHANGED, 0, w ? w->Handle() : 0);
}

void TApplication::ReleaseCapture() { SetCapture(nullptr); }

void TApplication::CreateCaret(TWindow* w, int width, int height, std::vector<uint32_t> bits) {
  DestroyCaret();
  caret_.Owner = w;
  caret_.Width = width;
  caret_.Height = height;
  caret_.Pos = {};
  caret_.HideCount = 1;
  if (bits.size() == size_t(std::max(width, 0)) * size_t(std::max(height, 0))) caret_.Bits = std::move(bits);
}

void TApplication::DestroyCaret() {
  if (caret_.Owner) {
    KillTimer(caret_.Owner, kCaretBlinkTimer);
    EraseCaretPixels(caret_.Owner->TopLevelWindow());
  }
  caret_ = {};
}

void TApplication::SetCaretPos(int x, int y) {
  if (!caret_.Owner) return;
  if (caret_.Pos.x == x && caret_.Pos.y == y) return;
  EraseCaretPixels(caret_.Owner->TopLevelWindow());
  caret_.Pos = {x, y};
  // A moved caret shows at once and starts its rhythm again.
  RestartCaretBlink();
  DrawCaretPixels(caret_.Owner->TopLevelWindow());
}

void TApplication::ShowCaret(TWindow* w) {
  if (!caret_.Owner || (w && w != caret_.Owner)) return;
  if (caret_.HideCount > 0 && --caret_.HideCount == 0) {
    RestartCaretBlink();
    DrawCaretPixels(caret_.Owner->TopLevelWindow());
  }
}

void TApplication::HideCaret(TWindow* w) {
  if (!caret_.Owner || (w && w != caret_.Owner)) return;
  if (caret_.HideCount++ == 0) {
    KillTimer(caret_.Owner, kCaretBlinkTimer);
    EraseCaretPixels(caret_.Owner->TopLevelWindow());
  }
}

void TApplication::RestartCaretBlink() {
  caret_.BlinkOn = true;
  if (caret_.Visible() && CaretBlinkTime() > 0) SetTimer(caret_.Owner, kCaretBlinkTimer, CaretBlinkTime());
}

void TApplication::XorCaretPixels(TWindow* top) {
  if (!top->buffer_ || caretDrawnRect_.IsEmpty()) return;
  TCanvas& canvas = top->buffer_->Canvas();
  int saved = canvas.SaveState();
  canvas.SetClipRegion(nullptr);
  canvas.IntersectClipRect(caretDrawnRect_);
  canvas.XorPixels(caretDrawnAt_.x, caretDrawnAt_.y, caret_.Width, caret_.Height,
                   caret_.Bits.empty() ? nullptr : caret_.Bits.data());
  canvas.RestoreState(saved);
  if (host_) host_->WindowPainted(top, caretDrawnRect_);
}

void TApplication::EraseCaretPixels(TWindow* top) {
  if (!top || caretDrawnIn_ == 0 || caretDrawnIn_ != top->Handle()) return;
  XorCaretPixels(top);
  caretDrawnIn_ = 0;
}

void TApplication::DrawCaretPixels(TWindow* top) {
  if (!top || caretDrawnIn_ != 0 || !caret_.Visible() || !caret_.BlinkOn) return;
  // A caret placed while its window paints waits for the paint's end, which draws it: the canvas is
  // still moved to the painting child, and what the paint draws afterwards would cover it.
  if (top->inPaint_) return;
  TWindow* owner = caret_.Owner;
  if (owner->TopLevelWindow() != top || !owner->Showing() || !top->Visible() || !top->buffer_) return;
  // Pixels still waiting for their paint get the caret when that paint is done.
  TPoint o = owner->ClientToTopLevel({0, 0});
  TRect clip = IntersectRects(OffsetRect(owner->ClientRect(), o.x, o.y), top->ClientRect());
  caretDrawnAt_ = {o.x + caret_.Pos.x, o.y + caret_.Pos.y};
  caretDrawnRect_ = IntersectRects(Bounds(caretDrawnAt_.x, caretDrawnAt_.y, caret_.Width, caret_.Height), clip);
  if (caretDrawnRect_.IsEmpty() || top->dirty_.Intersects(caretDrawnRect_)) return;
  caretDrawnIn_ = top->Handle();
  XorCaretPixels(top);
}

void TApplication::CaretPixelsLost(TWindow* top) {
  if (top && caretDrawnIn_ == top->Handle()) caretDrawnIn_ = 0;
}

void TApplication::SetKeyDown(uint16_t vk, bool down) {
  if (vk >= 256) return;
  keys_[vk] = down;
  // The sided modifier keys also count as the plain ones.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) keys_[VK_SHIFT] = keys_[VK_LSHIFT] || keys_[VK_RSHIFT] || down;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) keys_[VK_CONTROL] = keys_[VK_LCONTROL] || keys_[VK_RCONTROL] || down;
  if (vk == VK_LMENU || vk == VK_RMENU) keys_[VK_MENU] = keys_[VK_LMENU] || keys_[VK_RMENU] || down;
}

TShiftState TApplication::ShiftState() const {
  TShiftState s = 0;
  if (keys_[VK_SHIFT]) s |= ssShift;
  if (keys_[VK_MENU]) s |= ssAlt;
  if (keys_[VK_CONTROL]) s |= ssCtrl;
  return s;
}

void TApplication::RefreshCursor(TWindow* w) {
  if (w && (w == capture_ || w == hover_)) UpdateCursor(w);
}

void TApplication::UpdateCursor(TWindow* w) {
  int c = ScreenCursor != crDefault ? ScreenCursor : (w ? w->Cursor : crDefault);
  if (c != cursor_) {
    cursor_ = c;
    if (host_) host_->SetCursorShape(c);
  }
}

uint32_t TApplication::CaretBlinkTime() const {
  return static_cast<uint32_t>(std::max(0, InterfaceMetrics().CaretBlinkTime));
}

TPoint TApplication::CursorPos() const {
  TPoint p;
  return host_ && host_->PointerPosition(p) ? p : pointer_;
}

int TApplication::WholeWheelDelta(double& rest, double notches) {
  rest += notches;
  // Tenths that add up to one in floating point may fall short of it by a rounding error.
  const double whole = std::trunc(rest + (rest < 0 ? -1e-9 : 1e-9));
  rest -= whole;
  return static_cast<int>(whole) * 120;
}

void TApplication::WheelInput(TWindow* top, int x, int y, int delta) {
  if (!top || delta == 0) return;
  pointer_ = {top->Left() + x, top->Top() + y};
  TWindow* target = capture_;
  if (!target) {
    if (!ModalStack.empty() && top != ModalStack.back() && top->Kind() != wkPopup) return;
    if (!top->Visible() || !top->Enabled()) return;
    target = top->ChildAt({x, y});
    while (target != top && !target->IsEnabledInTree()) target = target->Parent();
  }
  uint32_t keys = 0;
  if (keys_[VK_LBUTTON]) keys |= MK_LBUTTON;
  if (keys_[VK_RBUTTON]) keys |= MK_RBUTTON;
  if (keys_[VK_MBUTTON]) keys |= MK_MBUTTON;
  if (keys_[VK_SHIFT]) keys |= MK_SHIFT;
  if (keys_[VK_CONTROL]) keys |= MK_CONTROL;
  PostMessage(target, WM_MOUSEWHEEL, (static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) | keys,
              MakeLParam(pointer_.x, pointer_.y));
}

void TApplication::MouseInput(TWindow* top, uint32_t msg, int x, int y) {
  if (!top) return;
  pointer_ = {top->Left() + x, top->Top() + y};
  TWindow* target = capture_;
  TPoint local{x, y};
  if (target) {
    TPoint o = target->ClientToTopLevel({0, 0});
    TWindow* targetTop = target->TopLevelWindow();
    local = {x + top->Left() - targetTop->Left() - o.x, y + top->Top() - targetTop->Top() - o.y};
  } else {
    // While a modal window runs, windows outside it get no mouse input.
    if (!ModalStack.empty() && top != ModalStack.back() && top->Kind() != wkPopup) return;
    if (!top->Visible() || !top->Enabled()) return;
    target = top->ChildAt({x, y});
    while (target != top && !target->IsEnabledInTree()) target = target->Parent();
    TPoint o = target->ClientToTopLevel({0, 0});
    local = {x - o.x, y - o.y};
  }
  HintMouseInput(target, msg, {top->Left() + x, top->Top() + y});
  if (msg == WM_MOUSEMOVE && target != hover_) {
    if (hover_ && FindWindowByHandle(hover_->Handle())) PostMessage(hover_, CM_MOUSELEAVE);
    hover_ = target;
    PostMessage(target, CM_MOUSEENTER);
  }
  UpdateCursor(target);
  uint32_t keys = 0;
  if (keys_[VK_LBUTTON]) keys |= MK_LBUTTON;
  if (keys_[VK_RBUTTON]) keys |= MK_RBUTTON;
  if (keys_[VK_MBUTTON]) keys |= MK_MBUTTON;
  if (keys_[VK_SHIFT]) keys |= MK_SHIFT;
  if (keys_[VK_CONTROL]) keys |= MK_CONTROL;
  uint32_t targetHandle = target->Handle();
  if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
    DismissPopups(target->TopLevelWindow(), 0);
    if (FindWindowByHandle(targetHandle) != target) return;
    // A click activates its window and focuses the control under it; pop-ups take neither,
    // except the focus for one whose controls take it.
    TWindow* targetTop = target->TopLevelWindow();
    const bool popup = targetTop->Kind() == wkPopup;
    if (!popup || targetTop->FocusableChildren) {
      if (!popup) ActivateWindow(targetTop);
      // Activation runs handlers that may destroy the target; its click then goes nowhere.
      if (FindWindowByHandle(targetHandle) != target) return;
      for (TWindow* f = target; f; f = f->IsTopLevel() ? nullptr : f->Parent())
        if (f->TabStop && f->CanFocus()) {
          SetFocus(f);
          break;
        }
    }
  }
  // Posted by handle: the queue drops it if the target went away meanwhile.
  queue_.push_back({targetHandle, TMessage{msg, keys, MakeLParam(local.x, local.y), 0}});
}

void TApplication::KeyInput(uint32_t msg, uint16_t vk, uint32_t keyData) {
  bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
  if (down) CancelHint();
  if (down) DismissPopups(nullptr, 1);
  if (down && KeyDown(vk)) keyData |= KF_REPEAT_BIT;
  if (!down) keyData |= KF_UP_BIT | KF_REPEAT_BIT;
  if (keys_[VK_MENU]) keyData |= KF_ALTDOWN_BIT;
  if (keys_[VK_SHIFT]) keyData |= KF_SHIFTDOWN_BIT;
  if (keys_[VK_CONTROL]) keyData |= KF_CTRLDOWN_BIT;
  SetKeyDown(vk, down);
  queue_.push_back({0, TMessage{msg, vk, static_cast<intptr_t>(keyData), 0}});
}

void TApplication::CharInput(char16_t ch) {
  queue_.push_back({0, TMessage{keys_[VK_MENU] ? WM_SYSCHAR : WM_CHAR, ch, 1, 0}});
}

TWindow* TApplication::KeyboardTarget() const {
  if (focused_) return focused_;
  return !ModalStack.empty() ? ModalStack.back() : active_;
}

void TApplication::DismissPopups(TWindow* except, uint32_t reason) {
  // By handle: a pop-up's handling may close any window.
  std::vector<uint32_t> popups;
  for (TWindow* w : topLevels_)
    if (w != except && w->Kind() == wkPopup && w->Visible()) popups.push_back(w->Handle());
  for (uint32_t h : popups)
    if (TWindow* w = FindWindowByHandle(h); w && w->Visible()) SendMessage(w, CM_POPUPDISMISS, reason, 0);
}

void TApplication::CloseRequest(TWindow* top) {
  if (!top || !top->Visible()) return;
  if (!ModalStack.empty() && top != ModalStack.back()) return;  // only the innermost modal window closes
  PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void RunModalLoop(TWindow* w, const std::function<bool()>& done) {
  TApplication& app = Application();
  if (!app.Host()) throw Exception("There is no display to show a modal window on");
  // Windows are kept by handle: any of them may be destroyed while the loop runs.
  std::vector<uint32_t> disabled;
  for (TWindow* t : app.TopLevelWindows())
    if (t != w && t->Enabled() && t->Visible()) disabled.push_back(t->Handle());
  for (uint32_t h : disabled)
    if (TWindow* t = app.FindWindowByHandle(h)) t->SetEnabled(false);
  uint32_t oldFocus = app.Focused() ? app.Focused()->Handle() : 0;
  uint32_t oldActive = app.ActiveWindow() ? app.ActiveWindow()->Handle() : 0;
  uint32_t handle = w->Handle();
  app.ModalStack.push_back(w);
  auto restore = [&]() {
    auto& stack = app.ModalStack;
    if (TWindow* self = app.FindWindowByHandle(handle))
      stack.erase(std::remove(stack.begin(), stack.end(), self), stack.end());
    for (uint32_t h : disabled)
      if (TWindow* t = app.FindWindowByHandle(h)) t->SetEnabled(true);
    if (TWindow* t = app.FindWindowByHandle(oldActive)) app.ActivateWindow(t);
    if (TWindow* t = app.FindWindowByHandle(oldFocus)) app.SetFocus(t);
  };
  try {
    if (app.Host()) app.Host()->ModalStarted(w);
    while (app.FindWindowByHandle(handle) && !done()) app.HandleMessage();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}
