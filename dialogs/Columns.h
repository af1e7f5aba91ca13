// The columns dialog: the text columns of sections (count, equal or individual widths and
// spacings, a line between), five patterns and a preview; on OK it applies the columns to the
// chosen sections itself, as one undoable operation.
#pragma once

#include <cstdint>
#include <functional>

#include "document/Objects.h"
#include "document/ParFormat.h"
#include "foundation/FormBase.h"

class TButton;
class TCheckBox;
class TComboBox;
class TDoc;
class TLabel;
class TListBox;
class TPaintBox;
class TScrollBar;
class TUpDownEdit;
class TValEdit;

class TColumnEditForm : public TFormEx {
 public:
  TColumnEditForm();
  const char* ClassName() const override { return "TColumnEditForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TColumnEditForm"}; }

  static constexpr int kPresets = 5;
  static constexpr int kRows = 3;

  TDoc* Doc = nullptr;
  TSectFormat Format{};  // the columns being edited; a mixed field is undefined
  TPageParams Page{};     // the caret's page, TextWidth set
  TColumnSettings Presets[kPresets]{};

  void Prepare(TDoc* doc);
  void ControlChange(TObject* sender);
  void UpdateControls(TObject* changed = nullptr);
  // Checks the shown values; true when OK may close the dialog.
  bool ValidateForm();
  // The columns OK applies: unequal widths fitted to the text width.
  TSectFormat FormatToApply() const;
  uint8_t ChosenApplyTo() const;
  // The pattern the settings equal (-1 none).
  int MatchingPreset() const;
  int32_t TextWidth() const { return Page.TextWidth; }

  TListBox* PresetBx[kPresets] = {};
  TUpDownEdit* ColCountEdt = nullptr;
  TCheckBox *LineBetweenChkBx = nullptr, *EqualWidthChkBx = nullptr;
  TLabel* ColLbl[kRows] = {};
  TValEdit* WidthEdt[kRows] = {};
  TValEdit* SpacingEdt[kRows] = {};
  TLabel *ColHdrLbl = nullptr, *WidthHdrLbl = nullptr, *SpacingHdrLbl = nullptr;
  TScrollBar* ScrlBar = nullptr;
  TComboBox* ApplyToCmbBx = nullptr;
  TPaintBox* PreviewImg = nullptr;
  TButton *OKBtn = nullptr, *CancelBtn = nullptr;

 protected:
  void Loaded() override;

 private:
  void ReadControl(TObject* sender);
  void ApplyPreset(int index);
  // Fills the columns from the count on with the widths and spacings of equal columns.
  void FillNewColumns(int32_t from);
  int32_t FirstShown() const;
  void PaintPreset(int index, TCanvas& c, const TRect& r);
  void PaintPreview(TCanvas& c);
  void Confirm();
  bool filling_ = true;
  bool lineMayGray_ = false;
};

// Runs the dialog on the document's selected sections; true on OK, after applying the columns.
bool ExecuteColumnEditForm(TDoc* doc);

// Tests answer the dialog without a window. Nil restores the dialog.
using TColumnEditFormHook = std::function<bool(TDoc* doc)>;
void SetColumnEditFormHook(TColumnEditFormHook hook);
