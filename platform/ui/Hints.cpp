/*
 * Runs the application's single hint pop-up. Mouse input goes to one controller, which looks for
 * the nearest control with a hint and starts a timer on the hint window. When the timer fires, the
 * control may change or refuse the hint through CM_HINTSHOW; then CalcHintRect measures the text
 * and ActivateHint places and shows the window. The controller remembers the control by pointer
 * and handle together, and a button press or the wheel makes it forget both.
 */
#include "platform/ui/Hints.h"

#include <algorithm>
#include <memory>

#include "platform/ui/Application.h"

// ---- THintWindow

THintWindow::THintWindow(TComponent* owner) : TControl(owner, wkPopup) {
  Color = Theme::kTooltipBack;
  FontColor = Theme::kTooltipText;
}

TRect THintWindow::CalcHintRect(int maxWidth, const WideString& text, void*) {
  TCanvas& m = MeasureCanvas();
  SetUiFont(m, FontPixels, FontBold);
  std::vector<WideString> lines = WrapText(m, text, maxWidth);
  int w = 0;
  for (const WideString& l : lines) w = std::max(w, m.TextWidth(l));
  // The margins must match Paint, which starts the text at (4, 2) and wraps it at Width() - 8.
  // Text 100 wide in two lines of 15 gives 108 by 34.
  return {0, 0, w + 8, static_cast<int>(lines.size()) * UiLineHeight(m) + 4};
}

void THintWindow::ActivateHint(const TRect& rect, const WideString& text, void*) {
  SetCaption(text);
  // Kept on the screen's work area.
  TRect work = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  int x = std::max(work.left, std::min(rect.left, work.right - rect.Width()));
  int y = rect.top;
  // The default place is 20 below the mouse, so going up by the height and 24 more leaves the
  // hint's bottom edge 4 above the mouse.
  if (y + rect.Height() > work.bottom) y = std::max(work.top, rect.top - rect.Height() - 24);
  SetBounds(x, y, rect.Width(), rect.Height());
  Invalidate();
  Show();
}

void THintWindow::Paint(TCanvas& c) {
  TRect r = ClientRect();
  c.FillRectColor(r, Color);
  FrameRectColor(c, r, Theme::kBorder);
  PrepareFont(c);
  int y = 2;
  for (const WideString& line : WrapText(c, Caption(), std::max(1, Width() - 8))) {
    DrawTextAt(c, 4, y, line, FontColor);
    y += UiLineHeight(c);
  }
}

// ---- The application's hint

THintSettings& HintSettings() {
  static THintSettings settings;
  return settings;
}

namespace {

enum : uint32_t { kShowTimer = 1, kHideTimer = 2, kReshowTimer = 3 };

class THintController {
 public:
  THintWindow& Window() {
    if (!window_) {
      window_ = std::make_unique<THintWindow>(nullptr);
      window_->SetHandler(WM_TIMER, [this](TMessage& m) { Timer(static_cast<uint32_t>(m.WParam)); });
    }
    return *window_;
  }
  bool Shown() const { return window_ && window_->Visible(); }

  void Mouse(TWindow* target, uint32_t msg, TPoint screen) {
    if (msg != WM_MOUSEMOVE) {
      if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_MOUSEWHEEL) Cancel();
      return;
    }
    // The mouse over the pop-up itself counts as no move; otherwise the hint would hide as soon as
    // the mouse touched it.
    if (target && window_ && target->TopLevelWindow() == window_.get()) return;
    screen_ = screen;
    TControl* c = HintedControl(target);
    // Moving within one control does not restart the pause, but screen_ is already updated, so the
    // hint appears at the latest position.
    if (c && c == Control()) return;
    // Read before Hide(), which would make it false; it chooses between the short and the full
    // pause.
    bool wasShown = Shown();
    Hide();
    control_ = c;
    handle_ = c ? c->Handle() : 0;
    if (c && HintSettings().ShowHint)
      Window().SetTimer(kShowTimer, wasShown ? HintSettings().HintShortPause : HintSettings().HintPause);
  }

  void Cancel() {
    Hide();
    control_ = nullptr;
    handle_ = 0;
  }

 private:
  // The control under the mouse that has a hint of its own (or through a parent control).
  static TControl* HintedControl(TWindow* w) {
    for (; w; w = w->IsTopLevel() ? nullptr : w->Parent())
      if (auto* c = dynamic_cast<TControl*>(w); c && !c->Hint.empty()) return c;
    return nullptr;
  }
  TControl* Control() const {
    // The control may have been destroyed since the last mouse move, so the pointer is only
    // compared with what its handle finds, not followed.
    return control_ && Application().FindWindowByHandle(handle_) == control_ ? control_ : nullptr;
  }
  void Hide() {
    if (!window_) return;
    window_->KillTimer(kShowTimer);
    window_->KillTimer(kHideTimer);
    window_->KillTimer(kReshowTimer);
    window_->Hide();
  }
  void Timer(uint32_t id) {
    // Killing the timer first makes each one fire once per SetTimer.
    window_->KillTimer(id);
    if (id == kHideTimer) {
      window_->KillTimer(kReshowTimer);
      window_->Hide();
    } else {
      ShowNow();
    }
  }
  void ShowNow() {
    TControl* c = Control();
    if (!c || !c->Showing()) return;
    THintInfo info;
    info.HintControl = c;
    WideString hint = c->Hint;
    // Without a "|" find gives npos and the whole hint is taken; "Save|Saves the file" gives
    // "Save".
    info.HintStr = hint.substr(0, hint.find(u'|'));
    info.CursorPos = c->ScreenToClient(screen_);
    info.HintPos = {screen_.x, screen_.y + 20};
    info.HideTimeout = HintSettings().HintHidePause;
    if (c->Perform(CM_HINTSHOW, 0, reinterpret_cast<intptr_t>(&info)) != 0 || info.HintStr.empty()) {
      window_->Hide();
      return;
    }
    TRect r = Window().CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
    window_->ActivateHint({info.HintPos.x, info.HintPos.y, info.HintPos.x + r.Width(), info.HintPos.y + r.Height()},
                          info.HintStr, info.HintData);
    // A repeated showing starts its hide time afresh instead of ending with the earlier one.
    window_->KillTimer(kHideTimer);
    if (info.HideTimeout > 0) window_->SetTimer(kHideTimer, info.HideTimeout);
    if (info.ReshowTimeout > 0) window_->SetTimer(kReshowTimer, info.ReshowTimeout);
  }

  std::unique_ptr<THintWindow> window_;
  TControl* control_ = nullptr;
  uint32_t handle_ = 0;
  TPoint screen_;
};

THintController& Controller() {
  static THintController* controller = new THintController;
  return *controller;
}

}  // namespace

void CancelHint() { Controller().Cancel(); }

THintWindow* ShownHint() { return Controller().Shown() ? &Controller().Window() : nullptr; }

void HintMouseInput(TWindow* target, uint32_t msg, TPoint screen) { Controller().Mouse(target, msg, screen); }
