// Hints: the small pop-up that names what the mouse rests on. A control with a Hint asks for one
// after the application's hint pause; the control sees CM_HINTSHOW with a THintInfo it may
// change (text, data, place, time-outs) and suppress with a non-zero result. The hint hides after
// the hide pause, on a click or a key, and when the mouse leaves the control.
#pragma once

#include <cstdint>

#include "platform/ui/Controls.h"

struct THintInfo {
  TControl* HintControl = nullptr;
  WideString HintStr;       // the control's hint up to a "|"
  void* HintData = nullptr;  // passed on to the hint window
  TPoint CursorPos;          // the mouse in the control's client coordinates
  TPoint HintPos;            // the hint window's top-left on the screen
  int HintMaxWidth = 300;
  uint32_t ReshowTimeout = 0;  // ms after which the control is asked again (0: never)
  uint32_t HideTimeout = 0;    // ms the hint stays (0: until the mouse leaves)
};

// The hint pop-up: the theme's tooltip colours, above other windows, never activated. Subclasses
// size and paint their own contents.
class THintWindow : public TControl {
 public:
  explicit THintWindow(TComponent* owner);
  const char* ClassName() const override { return "THintWindow"; }
  // The size the text needs, at the origin.
  virtual TRect CalcHintRect(int maxWidth, const WideString& text, void* data);
  // Places the window at rect (screen coordinates) with the text and shows it.
  virtual void ActivateHint(const TRect& rect, const WideString& text, void* data);
  void Paint(TCanvas& c) override;
};

// The application's hint timings, in milliseconds.
struct THintSettings {
  bool ShowHint = true;
  uint32_t HintPause = 500;       // resting before the first hint
  uint32_t HintShortPause = 50;   // moving on from a shown hint to the next control
  uint32_t HintHidePause = 2500;  // how long a hint stays
};
THintSettings& HintSettings();

// Hides the hint and forgets its control: the next rest of the mouse starts over.
void CancelHint();
// The window of the hint on show (nil when none is shown).
THintWindow* ShownHint();
// Mouse input as the application routes it: target is the window under the mouse (or with the
// capture), screen the mouse on the screen.
void HintMouseInput(TWindow* target, uint32_t msg, TPoint screen);
