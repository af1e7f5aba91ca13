// The interface colour picker: TGUIColorPal, the palette of seven light and seven dark swatches
// with a "Light"/"Dark" switch, red, green and blue sliders and a preview; TGUIColorPalForm, the
// pop-up window that holds it; and TGUIColorPalComboBox, the combo box of the dialogs that shows
// the interface colour and drops the pop-up instead of a list.
//
// The colour edited is CurrentColorMode().InterfaceColor, written at once on every change. The
// interface follows once the user pauses: a change stays pending until 200 ms after the last
// slider movement and is then applied through ConfigLinks().RefreshToolbars, which the shell
// installs (it rebuilds the tinted toolbar images and bars). A pending change is applied also
// when the palette is destroyed, so closing a dialog right after a slider movement loses nothing.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/FormBase.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/StdControls.h"

class TGUIColorPalComboBox;
class TGUIColorPalForm;

// The preset swatches (red in the low byte).
inline constexpr std::array<uint32_t, 7> kGuiLightSwatches{0xFFFFFF, 0xFFD0D0, 0xD0FFD0, 0xA0FFFF,
                                                           0xD0D0FF, 0xFFFFB0, 0xC0C0C0};
inline constexpr std::array<uint32_t, 7> kGuiDarkSwatches{0x505050, 0x483048, 0x304830, 0x202040,
                                                          0x204020, 0x402020, 0x202020};

// A radio button of the pop-up palette: Escape closes the pop-up, and the pop-up hides when the
// focus leaves it for a window outside the pop-up.
class TGUIRadioButton : public TRadioButton {
 public:
  using TRadioButton::TRadioButton;
  const char* ClassName() const override { return "TGUIRadioButton"; }
  void WndProc(TMessage& m) override;
};

// A slider of the pop-up palette, with the same Escape and focus handling.
class TGUITrackBar : public TTrackBar {
 public:
  using TTrackBar::TTrackBar;
  const char* ClassName() const override { return "TGUITrackBar"; }
  void WndProc(TMessage& m) override;
};

// A swatch: its colour is its tag; the mouse over it marks it (Hover) and repaints it.
class TColPaintBox : public TPaintBox {
 public:
  explicit TColPaintBox(TComponent* owner);
  const char* ClassName() const override { return "TColPaintBox"; }
  bool Hover = false;
  uint32_t SwatchColor() const { return static_cast<uint32_t>(Tag); }
};

class TGUIColorPal : public TControl {
 public:
  explicit TGUIColorPal(TComponent* owner);
  // Applies a change still pending (and calls OnChange).
  ~TGUIColorPal() override;
  const char* ClassName() const override { return "TGUIColorPal"; }

  // Brings every child in line with the current interface colour and remembers that colour as
  // the last light or the last dark one.
  void UpdatePalette();
  // The one change handler of the radio buttons, swatches and sliders.
  void PaletteChange(TObject* sender);
  // Paints a swatch or the preview box.
  void PaintSwatch(TObject* sender);
  // Applies a pending change now: the toolbar settings, OnChange and the owner combo's face.
  void ApplyPending();

  // Called when a change has been applied to the interface.
  TNotifyEvent OnChange;
  // The combo box whose pop-up holds the palette (repainted after a change), or null.
  TGUIColorPalComboBox* OwnerCombo = nullptr;

  bool Ready() const { return ready_; }
  bool Pending() const { return pending_; }
  // The tick count of the last slider change; 0 after any other change.
  uint32_t LastSliderTick() const { return lastSliderTick_; }
  uint32_t LastLightColor() const { return lastLight_; }
  uint32_t LastDarkColor() const { return lastDark_; }

  TGUIRadioButton* LightButton() const { return lightBtn_; }
  TGUIRadioButton* DarkButton() const { return darkBtn_; }
  // Tag 0 red, 1 green, 2 blue.
  TGUITrackBar* Slider(int channel) const { return sliders_[channel]; }
  TColPaintBox* LightSwatch(int i) const { return lightSwatches_[i]; }
  TColPaintBox* DarkSwatch(int i) const { return darkSwatches_[i]; }
  TPaintBox* Preview() const { return preview_; }

  void Paint(TCanvas& c) override;

 private:
  void TimerTick();
  TGUIRadioButton* lightBtn_ = nullptr;
  TGUIRadioButton* darkBtn_ = nullptr;
  TPaintBox* sliderBox_ = nullptr;
  std::array<TLabel*, 3> labels_{};
  std::array<TGUITrackBar*, 3> sliders_{};
  std::array<TColPaintBox*, 7> lightSwatches_{};
  std::array<TColPaintBox*, 7> darkSwatches_{};
  TPaintBox* preview_ = nullptr;
  bool ready_ = false;
  bool pending_ = false;
  uint32_t lastSliderTick_ = 0;
  uint32_t lastLight_ = 0xFFFFFF;
  uint32_t lastDark_ = 0;
};

// The borderless pop-up that holds the palette. Its radio buttons and sliders take the keyboard
// focus inside it; Escape hides it and gives the focus back to the combo box, and it hides when
// the focus goes to a window outside it or the user clicks elsewhere.
class TGUIColorPalForm : public TShadowedForm {
 public:
  explicit TGUIColorPalForm(TComponent* owner);
  const char* ClassName() const override { return "TGUIColorPalForm"; }
  TGUIColorPal* Palette() const { return pal_; }
  TGUIColorPalComboBox* OwnerCombo = nullptr;
  // Hides the pop-up and gives the focus back to the combo box.
  void CloseUp();
  // The pop-up hides when the focus moves from one of its controls to newFocus (a window handle;
  // 0 for none) outside it.
  void FocusLeaving(uintptr_t newFocus);
  void Paint(TCanvas& c) override;

 protected:
  void DialogKey(TMessage& m) override;
  void VisibleChanged() override;

 private:
  TGUIColorPal* pal_;
};

class TGUIColorPalComboBox : public TComboBox {
 public:
  explicit TGUIColorPalComboBox(TComponent* owner);
  // Frees the pop-up first, so that a change still pending is applied while the combo exists.
  ~TGUIColorPalComboBox() override;
  const char* ClassName() const override { return "TGUIColorPalComboBox"; }
  TGUIColorPalForm* PopupForm() const { return form_; }
  TGUIColorPal* Palette() const { return form_->Palette(); }
  // Draws the face: the interface colour as the bars show it, in a frame.
  void DrawFace(TCanvas& c, const TRect& r);
  // Where a pop-up of the size goes for a combo box at the screen rectangle: below it, or above
  // it when it would pass the bottom of the work area; kept inside the work area sideways.
  static TPoint PopupPlace(const TRect& combo, int width, int height, const TRect& workArea);
  void WndProc(TMessage& m) override;

 protected:
  void DoDropDown() override;

 private:
  friend class TGUIColorPalForm;
  TGUIColorPalForm* form_;
  // A click on the combo closed the pop-up: that click does not open it again.
  bool skipDrop_ = false;
};
