// The program's combo box: the arrow keys open its closed list instead of choosing, opening plays
// the drop-down sound, and an item preview (TComboBoxHint) can stand beside the open list.
#pragma once

#include <functional>

#include "platform/ui/Hints.h"
#include "platform/ui/StdControls.h"

class TAdvComboBox : public TComboBox {
 public:
  explicit TAdvComboBox(TComponent* owner) : TComboBox(owner) {}
  const char* ClassName() const override { return "TAdvComboBox"; }
  // Up or Down on a closed list opens it and goes no further.
  bool HandleKey(uint16_t vk, bool alt = false) override;
  // How sounds are played (tests listen here).
  static void (*PlaySound)(int event);

 protected:
  void DoDropDown() override;
};

// A preview beside a combo box's open list: shown on the drop-down, repainted whenever the list's
// highlight moves, hidden on the close-up. It stands right of the list, or left of it when the
// list lies in the right half of its monitor and the preview would pass the monitor's edge.
class TComboBoxHint : public THintWindow {
 public:
  using TPaintCallback = std::function<void(TComboBoxHint& hint, TCanvas& canvas)>;
  // Takes over the combo box's drop-down and close-up events (calling the ones it found).
  TComboBoxHint(TComponent* owner, TComboBox* combo, TPaintCallback paint, int width, int height);
  ~TComboBoxHint() override;
  const char* ClassName() const override { return "TComboBoxHint"; }
  TComboBox* Combo() const { return combo_; }
  // The entry the preview shows (the list's highlight when it was last repainted; -1 before).
  int ShownIndex() const { return shownIndex_; }
  // A font preview's text in place of the painter's own sample (a dialog's sample text).
  WideString Sample;
  void Paint(TCanvas& c) override;

 private:
  void ShowBeside();
  void HideAgain();
  TComboBox* combo_;
  uint32_t comboHandle_;
  TPaintCallback paint_;
  int width_, height_;
  int shownIndex_ = -1;
  TNotifyEvent oldDropDown_, oldCloseUp_, savedHighlight_;
};

// The painter of font, size and style previews, which the shell installs (empty before): the
// combo box's Tag says what it lists (212100 fonts, 212200 sizes, 209050 the active document's
// styles). The font and style boxes of dialogs hand it to their previews.
TComboBoxHint::TPaintCallback& FontStylePreviewPainter();

// Makes the reader able to create the controls of this folder by class name.
void RegisterShellControls();
