// The small table dialogs: insert and delete cells (which way the others shift), split cells
// (columns and rows), sort rows (three keys and case) and convert a table to text (the cell
// separator). Each answers OK or Cancel; the table commands store the choices and run the
// operation.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/FormBase.h"
#include "platform/rtl/Types.h"

class TCheckBox;
class TComboBox;
class TDoc;
class TEdit;
class TRadioButton;
class TUpDownEdit;

// The Convert Table to Text dialog: the checked button (0 paragraph marks, 1 tabs, 2 commas,
// 3 other) and the other separator's text.
struct TTableToTextChoice {
  uint8_t Button = 1;
  WideString Other;
};

// A dialog of two option buttons: Insert Cells (right, down) and Delete Cells (left, up).
class TShiftCellsForm : public TStdDlgForm {
 public:
  TShiftCellsForm() : TStdDlgForm(nullptr) {}
  // The first button (shift right or left) and the second (down or up).
  TRadioButton *FirstRadBtn = nullptr, *SecondRadBtn = nullptr;

 protected:
  void FindButtons(const char* first, const char* second);
};

class TInsCellsForm : public TShiftCellsForm {
 public:
  const char* ClassName() const override { return "TInsCellsForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TInsCellsForm"}; }

 protected:
  void Loaded() override;
};

class TDelCellsForm : public TShiftCellsForm {
 public:
  const char* ClassName() const override { return "TDelCellsForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TDelCellsForm"}; }

 protected:
  void Loaded() override;
};

class TSplitCellsForm : public TStdDlgForm {
 public:
  TSplitCellsForm() : TStdDlgForm(nullptr) {}
  const char* ClassName() const override { return "TSplitCellsForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TSplitCellsForm"}; }
  // The document whose selected cells are split (nil: no check of the row length).
  TDoc* Doc = nullptr;
  TUpDownEdit *ColEdt = nullptr, *RowEdt = nullptr;
  void ConfirmOK(TObject* sender) override;

 protected:
  void Loaded() override;
};

class TSortRowsForm : public TStdDlgForm {
 public:
  TSortRowsForm();
  const char* ClassName() const override { return "TSortRowsForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TSortRowsForm"}; }
  // Offers columns 1..columns; keys 1 to 3 start as column 1, none, none.
  void Prepare(int32_t columns, bool caseSensitive);
  // A column box changed: the key rules, then the order boxes follow.
  void ColumnChange(TObject* sender);
  // The keys as the sort reads them: column numbers, negative for descending, 0 for none.
  void GetKeys(int8_t keys[3]) const;
  // Column of a key (0 none).
  int32_t Key(int i) const;

  TComboBox* ColBx[3] = {};
  TComboBox* OrderBx[3] = {};
  TCheckBox* CaseBx = nullptr;

 protected:
  void Loaded() override;

 private:
  void SetKey(int i, int32_t column);
  void UpdateOrderBoxes();
  int32_t columns_ = 1;
  bool filling_ = false;
};

class TTableToTextForm : public TStdDlgForm {
 public:
  TTableToTextForm();
  const char* ClassName() const override { return "TTableToTextForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TTableToTextForm"}; }
  void Prepare(const TTableToTextChoice& choice);
  TTableToTextChoice Choice() const;
  void ButtonClick(TObject* sender);
  void ConfirmOK(TObject* sender) override;
  TRadioButton *ParRadBtn = nullptr, *TabRadBtn = nullptr, *CommaRadBtn = nullptr, *OtherRadBtn = nullptr;
  TEdit* Edt = nullptr;

 protected:
  void Loaded() override;

 private:
  void UpdateOther();
};

// Insert Cells: true on OK with down set from the choice (shift cells down, else right).
bool ExecuteInsCellsForm(bool& down);
// Delete Cells: true on OK with left set from the choice (shift cells left, else up).
bool ExecuteDelCellsForm(bool& left);
// Split Cells on the selected cells of a document: true on OK with the counts; a split that
// would give a row more cells than it may hold is refused and the dialog stays open.
bool ExecuteSplitCellsForm(TDoc& doc, int32_t& columns, int32_t& rows);
// Sort Table Rows on the rows to sort of a document: true on OK, with the keys stored in
// TableSortKeys and the case flag in the settings.
bool ExecuteSortRowsForm(TDoc& doc);
// Convert Table to Text: true on OK with the choice.
bool ExecuteTableToTextForm(TTableToTextChoice& choice);

// Tests answer the dialogs without a window. Nil restores a dialog.
void SetInsCellsFormHook(std::function<bool(bool& down)> hook);
void SetDelCellsFormHook(std::function<bool(bool& left)> hook);
void SetSplitCellsFormHook(std::function<bool(int32_t& columns, int32_t& rows)> hook);
void SetSortRowsFormHook(std::function<bool()> hook);
void SetTableToTextFormHook(std::function<bool(TTableToTextChoice& choice)> hook);
