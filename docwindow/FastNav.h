// The fast navigation pop-up: ten digit buttons that mark the caret's place (or the selection)
// under a digit, or remove a place marked before; Ctrl with the digit jumps back to it. Three
// quick taps of Ctrl in a document window open it. Definitions: docwindow/FastNav.cpp.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/FormBase.h"

class TCanvas;
class TCommandBarButton;
class TLabel;

class TFastNavForm : public TFormEx {
 public:
  TFastNavForm();
  const char* ClassName() const override { return "TFastNavForm"; }

  TLabel* Explanation = nullptr;
  // Button i stands for digit i + 1, the tenth for 0; each button's tag is minus its digit.
  TCommandBarButton* Buttons[10] = {};

  // A button's face: light blue when its digit's place is set, light yellow when not, the digit
  // in bold in the middle.
  void PaintButton(TCommandBarButton& button, TCanvas& canvas, const TRect& cell);
  void ButtonClick(TObject* sender);
  // A key the form did not use: Esc closes the pop-up, a digit toggles its place (key cleared).
  void WMKeyDown(uint16_t& key);
  // Each set place names its document and where the place lies; an unset place has no hint.
  void UpdateButtonHints();
  // Removes a set place (the pop-up stays open), or marks the caret or selection of the active
  // document as the place and closes the pop-up.
  void TogglePlace(int32_t digit);

  static int32_t DigitOfButton(int index) { return index == 9 ? 0 : index + 1; }
};

// Opens the pop-up modally, unless fast navigation is switched off (Edit options).
void ShowFastNavigationPopup();
// Tests take the pop-up here instead of its modal loop.
extern std::function<void(TFastNavForm& form)> FastNavPopupHook;
