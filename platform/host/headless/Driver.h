// The headless host: windows live in memory and paint into off-screen surfaces; time is a fake
// clock. THeadlessDriver is both the host and the test driver: it injects mouse and key input,
// finds controls by name, clicks buttons, types text, answers modal windows from a script,
// advances the clock for timers and saves any window as PNG.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"
#include "platform/ui/Application.h"

class TButton;
class TDataObject;

// A loop waits for input that the script will never give.
class EHeadlessStall : public Exception {
  using Exception::Exception;
};

class THeadlessDriver : public TUiHost {
 public:
  // Installs itself as the application's host and starts the fake clock at startTick.
  explicit THeadlessDriver(uint64_t startTick = 1000000);
  ~THeadlessDriver() override;
  THeadlessDriver(const THeadlessDriver&) = delete;
  THeadlessDriver& operator=(const THeadlessDriver&) = delete;

  // TUiHost
  TRect WorkArea() const override { return workArea_; }
  void WaitMessage() override;
  void SetCursorShape(int cursor) override { CursorShape = cursor; }
  void ModalStarted(TWindow* w) override { ++ModalCount; }
  void ShowPlainErrorBox(const std::string& text) override { PlainErrorBoxes.push_back(text); }
  void PresentWindow(TWindow* w, const std::string& startupId) override { Presented.push_back({w, startupId}); }
  void SetWorkArea(const TRect& r) { workArea_ = r; }
  void SetKeepAbove(TWindow* w, TWindow* owner) override { KeptAbove.push_back({w, owner}); }
  // The windows asked to stay above, with their owners.
  std::vector<std::pair<TWindow*, TWindow*>> KeptAbove;
  // What top-level windows asked of the window manager, in order.
  struct TFullScreenCall {
    TWindow* Window;
    bool On, KeepPanels;
  };
  std::vector<TFullScreenCall> FullScreenCalls;
  void SetFullScreen(TWindow* w, bool on, bool keepPanels) override { FullScreenCalls.push_back({w, on, keepPanels}); }
  struct TAspectRange {
    TWindow* Window;
    double Min, Max;
  };
  std::vector<TAspectRange> AspectRanges;
  void SetAspectRange(TWindow* w, double minRatio, double maxRatio) override { AspectRanges.push_back({w, minRatio, maxRatio}); }
  // The windows given an icon of their own, with the icon's width (0: back to the program's).
  std::vector<std::pair<TWindow*, int32_t>> WindowIcons;
  void SetWindowIcon(TWindow* w, const TBitmap* icon) override;
  // A screen of high density for tests: top-level buffers get scale x scale device pixels for
  // every logical pixel.
  int32_t ScaleFactor() const override { return scale_; }
  void SetScaleFactor(int32_t scale) { scale_ = scale; }

  // The fake clock.
  static uint64_t Tick();
  void SetTick(uint64_t tick);
  // Moves the clock forward step by step, handling what becomes ready (timers included) at
  // every step, so timers fire in their order.
  void AdvanceClock(uint64_t ms, uint64_t step = 1);

  // Handles every message that is ready (after the watched descriptors that are ready, polled
  // without waiting) and runs the idle step once.
  void Pump() {
    PollDescriptors();
    Application().ProcessMessages();
  }
  bool WatchDescriptor(int fd, std::function<void()> ready) override;
  void UnwatchDescriptor(int fd) override;
  // Calls the handlers of the watched descriptors that can be read now; true when one was.
  bool PollDescriptors();

  // Input. Coordinates are in the client area of the window given; nothing is handled until
  // the messages are pumped (or a modal loop takes them).
  void MouseMove(TWindow* w, int x, int y);
  void MouseDown(TWindow* w, int x, int y, uint32_t msg = WM_LBUTTONDOWN);
  void MouseUp(TWindow* w, int x, int y, uint32_t msg = WM_LBUTTONUP);
  // Turns the wheel at a point: notches (positive away from the user) of 120 each, or a raw
  // delta, posted to the window under the point as the display host does.
  void Wheel(TWindow* w, int x, int y, int notches) { WheelDelta(w, x, y, notches * 120); }
  void WheelDelta(TWindow* w, int x, int y, int delta);
  void Click(TWindow* w);  // the left button at the window's centre
  void DoubleClick(TWindow* w);
  void KeyDown(uint16_t vk);
  void KeyUp(uint16_t vk);
  void PressKey(uint16_t vk, TShiftState shift = 0);  // modifiers down, key down and up, modifiers up
  void TypeText(WideStringView text);
  void CloseBox(TWindow* top);

  // Finding controls: by component name, in the innermost modal window first, then in the other
  // visible top-level windows, newest first.
  TWindow* FindControl(std::string_view name);
  // A visible button of the innermost modal (or active) window by name or by caption without
  // its accelerator mark.
  TButton* FindButton(std::string_view nameOrCaption);
  // Clicks that button; throws when there is none.
  void ClickButton(std::string_view nameOrCaption);

  // The script that answers modal windows: each waiting modal loop runs the next step with the
  // innermost modal window. A step injects input.
  using TScriptStep = std::function<void(THeadlessDriver& d, TWindow* modal)>;
  void AddStep(TScriptStep step) { script_.push_back(std::move(step)); }
  void AnswerWithButton(std::string nameOrCaption);
  void AnswerWithKey(uint16_t vk);
  void AnswerWithCloseBox();
  size_t PendingSteps() const { return script_.size(); }

  bool SavePng(TWindow* w, const std::string& path) { return w->SavePng(path); }

  // A drag from another program over a point of a window (client coordinates): the effect the
  // window would take; leaving it; dropping there (the effect taken).
  uint32_t OutsideDragOver(TWindow* w, int x, int y, TDataObject& data, uint32_t keyState, uint32_t allowed);
  void OutsideDragLeave();
  uint32_t OutsideDrop(TWindow* w, int x, int y, TDataObject& data, uint32_t keyState, uint32_t allowed);

  int CursorShape = crDefault;
  int ModalCount = 0;
  std::vector<std::string> PlainErrorBoxes;
  // The windows brought to the front, with the activation token each came with.
  std::vector<std::pair<TWindow*, std::string>> Presented;

 private:
  TPoint ToTop(TWindow* w, int x, int y, TWindow*& top);
  TRect workArea_{0, 0, 1280, 1024};
  int32_t scale_ = 1;
  std::deque<TScriptStep> script_;
  std::vector<std::pair<int, std::function<void()>>> watches_;
  TUiHost* oldHost_;
};
