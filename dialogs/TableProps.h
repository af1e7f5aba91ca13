// The table properties dialog: the width, alignment, indent and cell margins of a table, the
// height and page flags of rows, the widths of columns and cells, vertical alignment and cell
// margins, borders and shading, on copies of the table's row formats that OK hands back as one
// change. Default saves the edited table as the template of new tables.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dialogs/TableBorders.h"
#include "document/Tables.h"
#include "foundation/FormBase.h"

class TBitmap;
class TCheckBox;
class TColorPal;
class TColorPalComboBox;
class TComboBox;
class TCommandBarButton;
class TDoc;
class TLabel;
class TMenuItem;
class TPopupMenu;
class TPageControl;
class TPaintBox;
class TRadioButton;
class TSpeedButton;
class TValEdit;

// The pages, in order.
enum TTablePropsPage { tpTable, tpRow, tpColumn, tpCell, tpBorders, tpShading };

class TTablePropsForm : public TStdDlgForm {
 public:
  TTablePropsForm();
  ~TTablePropsForm() override;
  const char* ClassName() const override { return "TTablePropsForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TTablePropsForm"}; }

  // The table's rows and their copies (one per row, in order).
  void Prepare(TDoc& doc, TFormatRowsArgs& request);
  std::vector<TRowFormat>& Records() { return request_->Formats; }

  // The one handler of the controls.
  void ControlChange(TObject* sender);
  // Fills the controls from the records (the control that changed is left as it is).
  void UpdateControls(TObject* changed = nullptr);
  // Applies the width edit that waits, if any, and fills the controls again when asked.
  void CommitPendingWidth(bool refill = true);
  TValEdit* PendingWidth() const { return pending_; }
  bool ValidateForm();
  void ConfirmOK(TObject* sender) override;
  void DefBtnClick();
  // The previous (-1) or next (+1) row or column.
  void MoveRows(int step);
  void MoveColumns(int step);

  // The target sets.
  const std::vector<int32_t>& CurrentRows() const { return curRows_; }
  const std::vector<int32_t>& CurrentColumns() const { return curCols_; }
  const std::vector<std::pair<int32_t, int32_t>>& Columns() const { return columns_; }
  std::vector<TCellRef> CellPageTargets() const;
  // The cells that borders and shading reach under a scope combo box.
  std::vector<TCellRef> ScopeTargets(const TComboBox* scope) const;
  bool ScopeIsWholeTable(const TComboBox* scope) const;

  // The table's geometry: its indent (smallest left edge), width and the text width.
  int32_t Indent() const;
  int32_t TableWidth() const;
  int32_t TextWidth() const { return textWidth_; }

  // Widths of the target cells of every row: absolute twips, or tenths of a percent of the table.
  void ApplyCellWidth(const std::vector<TCellRef>& targets, int32_t value, bool percent);

  // Borders: clear and set masks from the width and colour chosen, or the copied sides.
  void ApplyBorders(uint8_t clear, uint8_t set, bool paste);
  void Preset(int index);
  // The preview's menu: its items enabled for the hovered side, and what they do.
  void UpdatePopupItems();
  void CopyBorder();
  void CopyAllBorders();
  void PasteBorder();
  void PasteAllBorders();
  void ClickSide(uint8_t side, uint64_t held);
  void SetHotSide(uint8_t side);
  uint8_t SideAt(int32_t x, int32_t y) const;
  WideString SideHint() const;
  void DrawPreview();
  TBorderSide Summary[6]{};
  bool SummaryMixed[6]{}, SummaryPresent[6]{};
  TRect SideRects[6]{};
  uint8_t HotSide = 255;
  std::unique_ptr<TBitmap> Preview;

  TPageControl* PageCtrl = nullptr;
  TComboBox *TableWidthCmbBx = nullptr, *RowHeightCmbBx = nullptr, *ColWidthCmbBx = nullptr,
            *CellWidthCmbBx = nullptr, *BorderCmbBx = nullptr, *BorderWidthCmbBx = nullptr, *ShadingCmbBx = nullptr;
  TValEdit *TableWidthEdt = nullptr, *LeftIndentEdt = nullptr, *DefMarginEdt[4] = {}, *RowHeightEdt = nullptr,
           *ColWidthEdt = nullptr, *CellWidthEdt = nullptr, *CellMarginEdt[4] = {};
  TRadioButton *TableAlignRadBtn[3] = {}, *CellAlignRadBtn[3] = {};
  TCheckBox *RowHeightChkBx = nullptr, *CantSplitChkBx = nullptr, *HeaderRowChkBx = nullptr,
            *SameAsTableChkBx = nullptr;
  TButton *PrevRowBtn = nullptr, *NextRowBtn = nullptr, *PrevColBtn = nullptr, *NextColBtn = nullptr,
          *DefBtn = nullptr;
  TLabel *RowLbl = nullptr, *ColLbl = nullptr;
  TColorPalComboBox *BorderColorCmbBx = nullptr, *ShadingColorCmbBx = nullptr;
  // The shading's colours as a grid in place of the combo box while the palette is short.
  TColorPal* ShadingColorPal = nullptr;
  TPaintBox* BorderPaintBox = nullptr;
  std::vector<TCommandBarButton*> PresetButtons;
  TPopupMenu* BorderMenu = nullptr;
  TMenuItem *CopyItem = nullptr, *CopyAllItem = nullptr, *PasteItem = nullptr, *PasteAllItem = nullptr;

 protected:
  void Loaded() override;

 private:
  void FindTargets();
  void ReadControl(TObject* sender);
  void FillWidthCombo(TComboBox* box);
  void ShowWidth(TValEdit* edit, TComboBox* mode, const std::vector<TCellRef>& cells, TObject* changed);
  void ScaleTable(int32_t newWidth);
  void ApplyShading(uint32_t color);
  void FillScope(TComboBox* scope);
  bool IsTablePercent() const { return Records()[0].PreferredWidth != 0; }
  const std::vector<TRowFormat>& Records() const { return request_->Formats; }

  TDoc* doc_ = nullptr;
  TFormatRowsArgs* request_ = nullptr;
  // What a grey check box gives each row back: its values when the dialog opened (a row format
  // is large; these are all a grey state needs).
  struct TOpenedRow {
    int32_t Height = 0;
    uint8_t KeepTogether = 0, HeaderRow = 0;
  };
  std::vector<TOpenedRow> opened_;
  std::vector<int32_t> curRows_, curCols_;
  std::vector<std::pair<int32_t, int32_t>> columns_;
  std::vector<TCellRef> selectedCells_;
  bool allCells_ = false, wholeTableSelected_ = false;
  int32_t textWidth_ = 0;
  int32_t tablePar_ = 0;
  TValEdit* pending_ = nullptr;
  bool committing_ = false;
  bool filling_ = false, ready_ = false;
  uint64_t pressTick_ = 0;
};

// Runs the dialog on the table of the active document: the rows and their format copies in the
// request; true on OK with the copies edited (the caller runs the change).
bool ExecuteTablePropsForm(TDoc& doc, TFormatRowsArgs& request);
// The page, the border and shading scopes kept for the run.
int32_t& TablePropsLastPage();

// The borders copied from the preview for the run: six sides (a mixed one has the style
// 0x80000000), and what was copied: nothing, one side (in the first record) or all six.
enum TCopiedTableBorders : uint8_t { cbNothing, cbOneSide, cbAllSides };
TBorderSide* CopiedTableBorders();
uint8_t& CopiedTableBordersState();

// Tests answer the dialog without a window. Nil restores the dialog.
void SetTablePropsFormHook(std::function<bool(TFormatRowsArgs& request)> hook);
