// The application object: the message queue and loop, timers, focus, capture, the caret, the
// cursor and the list of top-level windows. One per process, on the user-interface thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/Window.h"

class TBitmap;

// What a host (headless or a real display) gives the window layer.
class TUiHost {
 public:
  virtual ~TUiHost() = default;
  // The work area of the screen.
  virtual TRect WorkArea() const { return {0, 0, 1280, 1024}; }
  // Device pixels per logical pixel of the screen (2 on screens of high density). Windows and
  // layout work in logical pixels; only the top-level buffers hold device pixels.
  virtual int32_t ScaleFactor() const { return 1; }
  // Blocks until input or a timer may be ready. Hosts without input may throw to end a loop that
  // could never finish.
  virtual void WaitMessage() = 0;
  // A top-level window was shown, hidden or repainted.
  virtual void WindowShown(TWindow* w, bool shown) {}
  virtual void WindowPainted(TWindow* w, const TRect& r) {}
  virtual void SetCursorShape(int cursor) {}
  // A modal loop starts or ends (a scripted host answers modal windows from here).
  virtual void ModalStarted(TWindow* w) {}
  // The plain error box used while the application terminates.
  virtual void ShowPlainErrorBox(const std::string& text) {}
  // Calls ready on the loop's thread whenever the descriptor can be read, until unwatched; the
  // loop's waiting wakes for it. False when the host cannot watch descriptors.
  virtual bool WatchDescriptor(int fd, std::function<void()> ready) { return false; }
  virtual void UnwatchDescriptor(int fd) {}
  // The mouse pointer in screen coordinates; false when the host cannot tell (the application
  // then answers with the last position its windows saw).
  virtual bool PointerPosition(TPoint& p) const { return false; }
  // A top-level window fills the screen without decorations, or, with keepPanels, the work area
  // as a maximised window without decorations (the desktop's panels stay visible); off restores
  // it. Hosts without a screen only keep the window's bounds.
  virtual void SetFullScreen(TWindow* w, bool on, bool keepPanels) {}
  // A top-level window's title bar and decorations follow the dark or the light variant.
  virtual void SetDarkDecorations(TWindow* w, bool dark) {}
  // The smallest size the user can give a top-level window.
  virtual void SetMinimumSize(TWindow* w, int width, int height) {}
  // The range of width-to-height ratios of its client area the window manager keeps while the
  // user sizes a top-level window (0 lifts it).
  virtual void SetAspectRange(TWindow* w, double minRatio, double maxRatio) {}
  // A top-level window's own icon in its title bar and the task list, from a picture (null: the
  // program's icon).
  virtual void SetWindowIcon(TWindow* w, const TBitmap* icon) {}
  // A top-level window stays above the other windows, transient for its owner (when given): a
  // tool window that floats over the main window.
  virtual void SetKeepAbove(TWindow* w, TWindow* owner) {}
  // Brings a top-level window to the front, restored when minimised. A desktop's activation token
  // (startup id) lets the window take the focus from the program that launched us and ends the
  // launcher's startup notice; without one the display server's current time is used.
  virtual void PresentWindow(TWindow* w, const std::string& startupId) {}
  // Whether a top-level window is minimised, and minimising it.
  virtual bool IsMinimized(TWindow* w) const { return false; }
  virtual void Minimize(TWindow* w) {}
  // The input method: drops the composition being composed, and puts its candidate window at a
  // rectangle of a window's client area (the caret).
  virtual void CancelComposition() {}
  virtual void SetCompositionCaret(TWindow* w, const TRect& r) {}
  // Calls then once a top-level window's pixels, as its buffer holds them now, have reached the
  // screen. Hosts without a screen call it at once.
  virtual void WhenOnScreen(TWindow* w, std::function<void()> then) { then(); }
};

struct TCaretState {
  TWindow* Owner = nullptr;
  int Width = 0, Height = 0;
  TPoint Pos;
  int HideCount = 1;  // shown when 0
  // The caret's picture: one XOR mask (0x00RRGGBB) per pixel, row by row; empty inverts every
  // pixel of the rectangle.
  std::vector<uint32_t> Bits;
  // The blink phase: the caret is on the screen only while shown and in its on phase.
  bool BlinkOn = true;
  bool Visible() const { return Owner && HideCount == 0; }
};

// The timer id the caret blinks by (on its owner window; never reaches the window's handlers).
constexpr uint32_t kCaretBlinkTimer = 0xCA7E0001u;

class TApplication {
 public:
  TApplication();
  ~TApplication();

  TUiHost* Host() const { return host_; }
  void SetHost(TUiHost* host) { host_ = host; }
  // The host's scale factor kept to what the buffers support (1 to 4; 1 without a host).
  int32_t DeviceScale() const { return host_ ? std::clamp(host_->ScaleFactor(), 1, 4) : 1; }

  // Messages. Send calls the window's handling at once (and may nest); post appends to the queue.
  intptr_t SendMessage(TWindow* w, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
  void PostMessage(TWindow* w, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
  // The input method's strings, which the host sets before it posts WM_IME_COMPOSITION: the text
  // being composed (GCS_COMPSTR) and the text a commit ended it with (GCS_RESULTSTR).
  WideString ImeComposition, ImeResult;
  // Takes one queued message (or, with the queue empty, one pending paint or one due timer) and
  // handles it. False when there was nothing to do.
  bool ProcessMessage();
  // ProcessMessage; when there was nothing, runs the idle step once and waits for input.
  void HandleMessage();
  // Handles every message that is ready, then runs the idle step once. Never waits.
  void ProcessMessages();
  void Run();  // until Terminate
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  void ResetTerminated() { terminated_ = false; }
  size_t QueueLength() const { return queue_.size(); }

  // The main window of the program (none until the program block makes it). Lower layers reach
  // it through here.
  TWindow* MainForm() const { return mainForm_; }
  void SetMainForm(TWindow* w) { mainForm_ = w; }
  // Sees every queued message before it is dispatched; true consumes it.
  std::function<bool(TWindow* w, TMessage& m)> OnMessage;
  // The idle step: runs when the queue is empty.
  std::function<void()> OnIdle;
  // Exceptions that reach the loop (other than the silent abort).
  std::function<void(const std::exception&)> OnException;

  // Timers, per window and id. Due timers are handled when no message is queued, earliest first.
  void SetTimer(TWindow* w, uint32_t id, uint32_t intervalMs);
  void KillTimer(TWindow* w, uint32_t id);
  void KillTimers(TWindow* w);
  bool NextTimerDue(uint64_t& tick) const;

  // Focus: the window that receives keys. Pop-up windows never take it.
  TWindow* Focused() const { return focused_; }
  void SetFocus(TWindow* w);
  TWindow* ActiveWindow() const { return active_; }  // the active top-level window
  void ActivateWindow(TWindow* top);
  // The window is no longer the active one (it lost the keyboard to another program).
  void DeactivateWindow(TWindow* top);

  // Mouse capture: while set, every mouse message goes to the capturing window.
  void SetCapture(TWindow* w);
  void ReleaseCapture();
  TWindow* Capture() const { return capture_; }

  // Cursors by number. A screen cursor other than crDefault overrides the window's cursor.
  int ScreenCursor = crDefault;
  int CurrentCursor() const { return cursor_; }
  // A window changed its Cursor while the mouse is over it or captured by it: shows it now.
  void RefreshCursor(TWindow* w);

  // The caret: one for the application, owned by a window.
  // The picture is XORed onto the window's pixels (twice restores every pixel) and blinks every
  // CaretBlinkTime milliseconds on the application's clock (0: it does not blink).
  void CreateCaret(TWindow* w, int width, int height, std::vector<uint32_t> bits = {});
  // The interface metrics' blink phase.
  uint32_t CaretBlinkTime() const;
  void DestroyCaret();
  void SetCaretPos(int x, int y);
  void ShowCaret(TWindow* w);
  void HideCaret(TWindow* w);
  const TCaretState& Caret() const { return caret_; }

  // Keyboard state for GetKeyState and the shift state of key messages.
  bool KeyDown(uint16_t vk) const { return vk < 256 && keys_[vk]; }
  void SetKeyDown(uint16_t vk, bool down);
  TShiftState ShiftState() const;

  // The mouse pointer in screen coordinates.
  TPoint CursorPos() const;

  // Input from the host. Mouse positions are in the top-level window's client coordinates.
  void MouseInput(TWindow* top, uint32_t msg, int x, int y);
  // A wheel turn at a point of a top-level window (delta: 120 a notch, positive away from the
  // user): posts WM_MOUSEWHEEL to the window under the point (or the one holding the capture)
  // with the keys held and the screen point.
  void WheelInput(TWindow* top, int x, int y, int delta);
  // Adds a smooth (touchpad) wheel delta in notches, positive away from the user, to what is left
  // over and answers the delta of the whole notches now due (120 each; 0 while less than one).
  static int WholeWheelDelta(double& rest, double notches);
  void KeyInput(uint32_t msg, uint16_t vk, uint32_t keyData = 0);
  void CharInput(char16_t ch);
  void CloseRequest(TWindow* top);  // the close box of a top-level window
  // Sends CM_POPUPDISMISS with the reason to every shown pop-up window but except (a click in a
  // pop-up is no click outside it). Mouse presses and keys send it themselves.
  void DismissPopups(TWindow* except, uint32_t reason);
  TWindow* KeyboardTarget() const;  // the focused window, else the innermost modal or active one

  // Top-level windows, oldest first; modal windows, innermost last.
  const std::vector<TWindow*>& TopLevelWindows() const { return topLevels_; }
  std::vector<TWindow*> ModalStack;
  TWindow* FindWindowByHandle(uint32_t handle) const;

  // Called by windows.
  uint32_t WindowCreated(TWindow* w);
  void WindowDestroyed(TWindow* w);
  void WindowVisibilityChanged(TWindow* w);
  void InvalidateTopLevel(TWindow* top);
  // The caret's pixels in a top-level buffer: taken off (XORed again), put on, or forgotten when
  // the buffer's pixels were replaced.
  void EraseCaretPixels(TWindow* top);
  void DrawCaretPixels(TWindow* top);
  void CaretPixelsLost(TWindow* top);

 private:
  struct TQueued {
    uint32_t Handle;
    TMessage M;
  };
  struct TTimer {
    uint32_t Handle, Id, Interval;
    uint64_t Due, Seq;
  };
  void Dispatch(TWindow* w, TMessage& m);
  void DispatchKey(TWindow* w, TMessage& m);
  bool PaintOne();
  bool FireTimer();
  void UpdateCursor(TWindow* w);

  TUiHost* host_ = nullptr;
  TWindow* mainForm_ = nullptr;
  std::deque<TQueued> queue_;
  std::vector<TTimer> timers_;
  uint64_t timerSeq_ = 0;
  std::vector<TWindow*> topLevels_;
  std::unordered_map<uint32_t, TWindow*> allWindows_;
  uint32_t nextHandle_ = 1;
  TWindow* focused_ = nullptr;
  // The window that had the focus before a pop-up's control took it (by handle; 0 none).
  uint32_t popupFocusReturn_ = 0;
  // The focus inside a pop-up that goes away returns to the window that had it before.
  void ReturnFocusFromPopup(TWindow* leaving, bool destroying);
  TWindow* active_ = nullptr;
  TWindow* capture_ = nullptr;
  TWindow* hover_ = nullptr;
  int cursor_ = crDefault;
  TCaretState caret_;
  // Where the caret's picture stands XORed into a buffer: the top-level window (0: nowhere), the
  // picture's top-left and the part drawn, in that window's coordinates.
  uint32_t caretDrawnIn_ = 0;
  TPoint caretDrawnAt_;
  TRect caretDrawnRect_;
  void XorCaretPixels(TWindow* top);
  void RestartCaretBlink();
  bool keys_[256] = {};
  TPoint pointer_;  // where the last mouse input was, in screen coordinates
  bool terminated_ = false;
};

TApplication& Application();

// Runs the loop of a modal window until done() answers true. The window is the innermost modal
// window meanwhile; other top-level windows are disabled and enabled again afterwards, also when
// an exception leaves the loop.
void RunModalLoop(TWindow* w, const std::function<bool()>& done);
