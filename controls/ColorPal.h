// The document colour palette as the user meets it: TColorPal, the grid of swatches with up to
// two full-width entries above it (such as "Auto"), a "Custom color:" row for a chosen colour
// outside the palette, and the "More Colors..." and "Customize..." buttons; TColorPalForm, the
// pop-up window that holds it; and TColorPalComboBox, the combo box of the dialogs that shows the
// chosen colour and drops the pop-up instead of a list. The palette itself is ColorPalette
// (foundation/ColorModes.h), "automatic" first.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/ExtControls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"

class TColorPalComboBox;

constexpr uint32_t kMixedColor = 0x80000000;
constexpr uint32_t kNoSwatchColor = 0xFE000000;

// A caption followed by the hot key that gives this colour to the command (704 highlight, 705 font
// colour), for the palettes of those commands. The hot keys live above the controls: until they
// install this the caption stands alone.
std::function<WideString(int32_t command, uint32_t color, const WideString& caption)>& ColorHotKeyCaption();

// The side of a swatch cell of the palettes, scaled to the interface font.
int32_t PaletteCellSize();

// A button of the palette: a full-width entry or a swatch; its colour is its tag.
class TColorPalButton : public TSpeedButton {
 public:
  TColorPalButton(TComponent* owner, bool entry, uint32_t color, uint32_t displayColor);
  const char* ClassName() const override { return "TColorPalButton"; }
  uint32_t ButtonColor() const { return static_cast<uint32_t>(Tag); }
  bool IsEntry() const { return entry_; }
  void Paint(TCanvas& c) override;

 private:
  bool entry_;
  uint32_t display_;
};

// The triangle button of the custom row that adds the custom colour to the palette.
class TColorPalAddButton : public TSpeedButton {
 public:
  explicit TColorPalAddButton(TComponent* owner) : TSpeedButton(owner) {}
  const char* ClassName() const override { return "TColorPalAddButton"; }
  void Paint(TCanvas& c) override;
};

struct TColorPalEntry {
  uint32_t Color = 0xFF000000;
  uint32_t DisplayColor = 0;
  WideString Caption;
  bool Shown = false;
};

class TColorPal : public TControl {
 public:
  explicit TColorPal(TComponent* owner);
  const char* ClassName() const override { return "TColorPal"; }

  // The first entry is shown by default, the second not.
  TColorPalEntry Entries[2];
  uint32_t SelectedColor = 0xFF000000;
  // The command whose colour is chosen (704 highlight, 705 font colour) or 0.
  int32_t PaletteKind = 0;
  TColorPalComboBox* OwnerCombo = nullptr;
  // The size changed; a colour was chosen; the pop-up should close; the palette was edited.
  TNotifyEvent OnLayoutChanged, OnChange, OnCloseRequest, OnPaletteEdited;

  // Builds the buttons for the palette and the selected colour, and sizes the control.
  void Rebuild();
  // Every button is down exactly when its colour is the selected one.
  void UpdateSelection();
  // The custom row is shown (set by Rebuild).
  bool CustomRowShown() const { return customRow_; }

  const std::vector<TColorPalButton*>& EntryButtons() const { return entryButtons_; }
  const std::vector<TColorPalButton*>& SwatchButtons() const { return swatches_; }
  TSpeedButton* AddButton() const { return addButton_; }
  TSpeedButton* MoreColorsButton() const { return moreButton_; }
  TSpeedButton* CustomizeButton() const { return customizeButton_; }
  TLabel* CustomLabel() const { return customLabel_; }

  void Paint(TCanvas& c) override;

 private:
  void ChooseColor(uint32_t color);
  void AddCustomColor();
  void MoreColors();
  void Customize();
  std::vector<TColorPalButton*> entryButtons_, swatches_;
  TLabel* customLabel_ = nullptr;
  TSpeedButton* addButton_ = nullptr;
  TSpeedButton* moreButton_ = nullptr;
  TSpeedButton* customizeButton_ = nullptr;
  bool customRow_ = false;
  int32_t lineTop_ = 0;
};

// The pop-up window that shows a palette: it takes no focus and hides when the user clicks
// elsewhere or presses a key outside it.
class TColorPalForm : public TForm {
 public:
  explicit TColorPalForm(TComponent* owner);
  const char* ClassName() const override { return "TColorPalForm"; }
  TColorPal* Palette() const { return pal_; }
  TColorPalComboBox* OwnerCombo = nullptr;
  // Places the pop-up with its top left at the screen point, moved to stay in the work area
  // (above the exclusion rectangle when there is no room below it).
  void PlaceAt(int x, int y, const TRect* exclude = nullptr);
  void Paint(TCanvas& c) override;

 private:
  TColorPal* pal_;
};

class TColorPalComboBox : public TComboBox {
 public:
  explicit TColorPalComboBox(TComponent* owner);
  const char* ClassName() const override { return "TColorPalComboBox"; }
  TColorPal* Palette() const { return form_->Palette(); }
  TColorPalForm* PopupForm() const { return form_; }
  uint32_t SelectedColor() const { return Palette()->SelectedColor; }
  void SetSelectedColor(uint32_t color);
  // Draws the face: the swatch of the chosen colour, or the entry's colour and caption.
  void DrawFace(TCanvas& c, const TRect& r);

 protected:
  void DoDropDown() override;

 private:
  TColorPalForm* form_;
};
