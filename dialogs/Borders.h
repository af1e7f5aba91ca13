// The paragraph borders and shading dialog: a width and a colour picked as the current tool are
// put on the edges of a small sample table by clicking them; a long press picks an edge's border
// up; presets, a copied border kept for the run, and the spacing sub-dialog. It gets a borders
// number and a shading colour and gives them back on OK.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/ParFormat.h"
#include "foundation/FormBase.h"

class TBitmap;
class TButton;
class TColorPalComboBox;
class TComboBox;
class TCommandBarButton;
class TMenuItem;
class TPaintBox;
class TPopupMenu;
class TUpDownEdit;

// No zone is under the mouse.
constexpr uint8_t kNoBorderZone = 255;
// The borders number that means "not given".
constexpr int32_t kUndefinedBorders = static_cast<int32_t>(0x8000);
// The widths of the width list, in twips.
inline constexpr int32_t BorderToolWidths[9] = {5, 10, 15, 20, 30, 45, 60, 90, 120};

class TBorderForm : public TStdDlgForm {
 public:
  TBorderForm();
  ~TBorderForm() override;
  const char* ClassName() const override { return "TBorderForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TBorderForm"}; }

  // The working record, the shading and the mixed flag of the caller.
  TBorders Borders{};
  uint32_t Shading = 0xFF000000u;
  bool Mixed = false;
  // The sides' strips in preview pixels (left, top, right, bottom, between) and the one under the
  // mouse.
  TRect Zones[5]{};
  uint8_t HotZone = kNoBorderZone;
  // When the left button went down on the preview (the application's tick).
  uint64_t PressTick = 0;
  // The preview as last drawn.
  std::unique_ptr<TBitmap> Picture;

  void Prepare(int32_t bordersIndex, uint32_t shading, bool mixed);
  // The tools: the chosen width (twips) and colour.
  int32_t ToolWidth() const;
  uint32_t ToolColor() const;
  // Removes the sides of one mask and sets those of the other (bit n: side n), from the tools or
  // from the copied border; the preview is drawn again.
  void ApplyBorders(uint8_t remove, uint8_t set, bool fromCopy);
  // A left click on a zone after a press of held milliseconds.
  void ClickZone(uint8_t zone, uint64_t held);
  // The zone under a preview point, the hot one kept while the point stays near it.
  uint8_t ZoneAt(int32_t x, int32_t y) const;
  void SetHotZone(uint8_t zone);
  // The hint of the hot zone (empty: none).
  WideString ZoneHint() const;
  // Enables the items of the preview's menu for the hot zone.
  void UpdatePopupItems();
  void CopyBorder();
  void CopyAllBorders();
  void PasteBorder();
  void PasteAllBorders();
  void EditSpacing();
  void Preset(int index);
  // Draws the preview into Picture at the paint box's size and places the zones.
  void DrawPreview();

  TComboBox* BorderWidthCmbBx = nullptr;
  TColorPalComboBox *BorderColorCmbBx = nullptr, *ShadingCmbBox = nullptr;
  TPaintBox* PaintBox = nullptr;
  TButton* SpaceBtn = nullptr;
  // Remove all, inside, outside, all.
  std::vector<TCommandBarButton*> PresetButtons;
  TPopupMenu* PopupMenu = nullptr;
  TMenuItem *CopyItem = nullptr, *CopyAllItem = nullptr, *PasteItem = nullptr, *PasteAllItem = nullptr;

 protected:
  void Loaded() override;

 private:
  void SelectTools(int32_t width, uint32_t color);
  void UpdateSpaceBtn();
  void PaintPreview(TCanvas& canvas);
  void PlacePresetButtons();
};

class TBorderSpaceForm : public TStdDlgForm {
 public:
  TBorderSpaceForm();
  const char* ClassName() const override { return "TBorderSpaceForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TBorderSpaceForm"}; }
  void ConfirmOK(TObject* sender) override;
  // Left, top, right, bottom.
  TUpDownEdit* Edits[4] = {};

 protected:
  void Loaded() override;
};

// Runs the dialog on a borders number (kUndefinedBorders: not given) and a shading colour, in
// mixed mode or not. True on OK: the shading is written back and, unless the borders were left
// undefined, the number of the edited record; with undefined borders OK answers true only for a
// defined shading.
bool ExecuteBorderForm(int32_t& bordersIndex, uint32_t& shading, bool mixed);
// The spacings of the left, top, right and bottom sides in twips; true on OK, written back.
bool ExecuteBorderSpaceForm(int32_t spacings[4]);
// The copied border of the run (every value -1 until a copy) and whether it holds all five sides.
TBorders& CopiedBorders();
bool& CopiedAllBorders();

// Tests answer the dialog without a window: the hook is the user, answering OK (true, with the
// values edited) or Cancel. Nil restores the dialog.
using TBorderFormHook = std::function<bool(int32_t& bordersIndex, uint32_t& shading, bool mixed)>;
void SetBorderFormHook(TBorderFormHook hook);
