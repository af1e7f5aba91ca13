/*
 * Runs five small modal dialogs, each through a function that tries its hook first and otherwise
 * loads the form, fills it, shows it and copies the answer out after mrOk, so Cancel leaves the
 * caller's values alone. Loaded looks the controls up by name and has to run before a form is
 * filled. ConfirmOK may set ModalResult back to mrNone, which keeps a dialog open on bad input.
 * Sorting hands its answer over through TableSortKeys and GeneralOptions instead of arguments.
 */
#include "dialogs/TableCells.h"

#include <algorithm>
#include <map>
#include <memory>

#include "controls/ValEdit.h"
#include "document/Document.h"
#include "document/Tables.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Messages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/StdControls.h"

namespace {

constexpr int32_t kMaxSplit = kMaxRowCells;
constexpr int kSortHelpId = 37625;

// Holds one static hook per type F, so two dialogs whose hooks were of the same type would share
// one slot.
template <class F>
F& HookOf() {
  static F hook;
  return hook;
}
using TInsCellsHook = std::function<bool(bool&)>;
// A type of its own, because its signature equals that of TInsCellsHook and HookOf would otherwise
// give both dialogs the same hook. The using line brings back assignment from a plain
// std::function, which the struct's implicit operator= would hide.
struct TDelCellsHook : std::function<bool(bool&)> {
  using std::function<bool(bool&)>::operator=;
};
using TSplitHook = std::function<bool(int32_t&, int32_t&)>;
using TSortHook = std::function<bool()>;
using TTableToTextHook = std::function<bool(TTableToTextChoice&)>;

// Never returns null: a missing control stops the loading with its name in the message, so later
// code uses the pointers unchecked.
template <class T>
T* Need(TForm& form, const char* name) {
  T* c = form.Find<T>(name);
  if (!c) throw Exception(std::string("The table dialog lacks ") + name);
  return c;
}

// Whole numbers from 1 to kMaxSplit; a caller's 0 opens as 1.
void SetCountRange(TUpDownEdit& edit, int32_t value) {
  edit.SetSepDigits(0);
  edit.Min = 1;
  edit.Max = kMaxSplit;
  edit.SetValue(std::clamp(value, int32_t{1}, kMaxSplit));
}

// Runs a dialog of two option buttons on a flag: true checks the second button... (the flag
// names the first one for Delete Cells, the second for Insert Cells).
template <class Form>
bool RunShiftForm(bool& flag, bool flagIsFirst) {
  InstallFormLoader();
  std::unique_ptr<Form> form = CreateForm<Form>();
  (flag == flagIsFirst ? form->FirstRadBtn : form->SecondRadBtn)->SetChecked(true);
  // On Cancel the flag keeps the value it came with.
  if (form->ShowModal() != mrOk) return false;
  flag = flagIsFirst ? form->FirstRadBtn->Checked() : form->SecondRadBtn->Checked();
  return true;
}

}  // namespace

// An empty function counts as no hook, since the Execute functions test the hook before they call
// it.
void SetInsCellsFormHook(std::function<bool(bool&)> hook) { HookOf<TInsCellsHook>() = std::move(hook); }
void SetDelCellsFormHook(std::function<bool(bool&)> hook) { HookOf<TDelCellsHook>() = std::move(hook); }
void SetSplitCellsFormHook(std::function<bool(int32_t&, int32_t&)> hook) { HookOf<TSplitHook>() = std::move(hook); }
void SetSortRowsFormHook(std::function<bool()> hook) { HookOf<TSortHook>() = std::move(hook); }
void SetTableToTextFormHook(std::function<bool(TTableToTextChoice&)> hook) {
  HookOf<TTableToTextHook>() = std::move(hook);
}

// ---- Insert and Delete Cells

void TShiftCellsForm::FindButtons(const char* first, const char* second) {
  FirstRadBtn = Need<TRadioButton>(*this, first);
  SecondRadBtn = Need<TRadioButton>(*this, second);
}

void TInsCellsForm::Loaded() {
  TStdDlgForm::Loaded();
  // Right is the first button, so down == false checks it; this order has to agree with the false
  // passed to RunShiftForm below.
  FindButtons("RightRadBtn", "DnRadBtn");
}

void TDelCellsForm::Loaded() {
  TStdDlgForm::Loaded();
  // Here the flag names the first button: left == true checks LeftRadBtn, which is why
  // RunShiftForm gets true.
  FindButtons("LeftRadBtn", "UpRadBtn");
}

bool ExecuteInsCellsForm(bool& down) {
  if (HookOf<TInsCellsHook>()) return HookOf<TInsCellsHook>()(down);
  return RunShiftForm<TInsCellsForm>(down, false);
}

bool ExecuteDelCellsForm(bool& left) {
  if (HookOf<TDelCellsHook>()) return HookOf<TDelCellsHook>()(left);
  return RunShiftForm<TDelCellsForm>(left, true);
}

// ---- Split Cells

void TSplitCellsForm::Loaded() {
  TStdDlgForm::Loaded();
  ColEdt = Need<TUpDownEdit>(*this, "ColEdt");
  RowEdt = Need<TUpDownEdit>(*this, "RowEdt");
}

// The base class decides first. What follows may only turn its mrOk into mrNone.
void TSplitCellsForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk) return;
  if (!ColEdt->Validate() || !RowEdt->Validate()) {
    ModalResult = mrNone;
    return;
  }
  const int32_t columns = ColEdt->Value();
  // One column adds no cells, so the row length can't grow and needs no check.
  if (!Doc || columns < 2) return;
  // Each selected cell of a row adds columns - 1 cells to it.
  std::map<TTableRow*, int32_t> selected;
  for (int32_t start : Doc->GetSelectedCellStarts())
    if (TTableRow* row = Doc->GetTableRow(Doc->GetRowEndPar(start))) ++selected[row];
  // Example: a row of 10 cells with 2 of them split into 3 columns ends with 10 + 2 * 2 = 14
  // cells. The 64-bit product can't overflow, and one row over the limit refuses the whole split.
  for (const auto& [row, count] : selected)
    if (int64_t{row->Format.CellCount} + int64_t{count} * (columns - 1) > kMaxRowCells) {
      ShowMessageDlg(Msg(SThisOperationWouldExceedThe), mkWarning, mbOK);
      ModalResult = mrNone;
      return;
    }
}

bool ExecuteSplitCellsForm(TDoc& doc, int32_t& columns, int32_t& rows) {
  if (HookOf<TSplitHook>()) return HookOf<TSplitHook>()(columns, rows);
  InstallFormLoader();
  std::unique_ptr<TSplitCellsForm> form = CreateForm<TSplitCellsForm>();
  // Set before the dialog is shown, since ConfirmOK skips the row length check without a document.
  form->Doc = &doc;
  SetCountRange(*form->ColEdt, columns);
  SetCountRange(*form->RowEdt, rows);
  if (form->ShowModal() != mrOk) return false;
  columns = form->ColEdt->Value();
  rows = form->RowEdt->Value();
  return true;
}

// ---- Sort Table Rows

TSortRowsForm::TSortRowsForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ColumnChange", [this](TObject* sender) { ColumnChange(sender); });
}

void TSortRowsForm::Loaded() {
  TStdDlgForm::Loaded();
  const char* cols[3] = {"Col1Bx", "Col2Bx", "Col3Bx"};
  const char* orders[3] = {"Order1Bx", "Order2Bx", "Order3Bx"};
  for (int i = 0; i < 3; ++i) {
    ColBx[i] = Need<TComboBox>(*this, cols[i]);
    OrderBx[i] = Need<TComboBox>(*this, orders[i]);
  }
  CaseBx = Need<TCheckBox>(*this, "CaseBx");
}

void TSortRowsForm::Prepare(int32_t columns, bool caseSensitive) {
  // Keeps ColumnChange from applying the key rules while the lists are half filled.
  filling_ = true;
  columns_ = std::max<int32_t>(1, columns);
  SetHelpId(kSortHelpId);
  for (int i = 0; i < 3; ++i) {
    ColBx[i]->ClearItems();
    // Only the second and third keys get an empty item, with data 0; the first key can't be
    // switched off.
    if (i > 0) ColBx[i]->AddItem(WideString(), 0);
    for (int32_t c = 1; c <= columns_; ++c) ColBx[i]->AddItem(FormatMsgW(SColumnN, {c}), c);
    OrderBx[i]->ClearItems();
    OrderBx[i]->AddItem(MsgW(SAscending));
    OrderBx[i]->AddItem(MsgW(SDescending));
    OrderBx[i]->SetItemIndex(0);
  }
  SetKey(0, 1);
  SetKey(1, 0);
  SetKey(2, 0);
  ColBx[1]->SetEnabled(columns_ >= 2);
  ColBx[2]->SetEnabled(columns_ >= 3);
  CaseBx->SetChecked(caseSensitive);
  // Comes after the column boxes are enabled or disabled, because an order box follows both its
  // column box and its key.
  UpdateOrderBoxes();
  filling_ = false;
}

int32_t TSortRowsForm::Key(int i) const {
  const int index = ColBx[i]->ItemIndex();
  return index < 0 ? 0 : static_cast<int32_t>(ColBx[i]->ItemData(index));
}

void TSortRowsForm::SetKey(int i, int32_t column) { ColBx[i]->SetItemIndex(ColBx[i]->IndexOfData(column)); }

void TSortRowsForm::UpdateOrderBoxes() {
  OrderBx[0]->SetEnabled(true);
  for (int i = 1; i < 3; ++i) OrderBx[i]->SetEnabled(ColBx[i]->Enabled() && Key(i) != 0);
}

// Keeps the keys distinct and without gaps. Example with three columns and keys 1, 2, 3: setting
// the first to 2 makes the second clash; 2 and 3 are taken by the others, so it moves to 1 and the
// result is 2, 1, 3.
void TSortRowsForm::ColumnChange(TObject* sender) {
  if (filling_) return;
  filling_ = true;
  int changed = 0;
  while (changed < 3 && ColBx[changed] != sender) ++changed;
  if (changed == 1 && Key(1) == 0) SetKey(2, 0);
  // A third key without a second starts the second at column 1, and the loop below moves it on if
  // that is taken: 1, none, 2 becomes 1, 1, 2 and then 1, 3, 2.
  if (changed == 2 && Key(2) != 0 && Key(1) == 0) SetKey(1, 1);
  // A key that names the column of a key before it moves to the smallest column the other keys
  // leave free.
  for (int i = 1; i < 3; ++i) {
    if (Key(i) == 0) continue;
    bool clash = false;
    for (int j = 0; j < i; ++j) clash |= Key(j) == Key(i);
    if (!clash) continue;
    for (int32_t c = 1; c <= columns_; ++c) {
      bool used = false;
      for (int j = 0; j < 3; ++j) used |= j != i && Key(j) == c;
      if (!used) {
        SetKey(i, c);
        break;
      }
    }
  }
  UpdateOrderBoxes();
  filling_ = false;
}

// Column 3 in descending order becomes -3.
void TSortRowsForm::GetKeys(int8_t keys[3]) const {
  for (int i = 0; i < 3; ++i) {
    const int32_t k = Key(i);
    keys[i] = static_cast<int8_t>(OrderBx[i]->ItemIndex() == 1 ? -k : k);
  }
  // A key after an empty one is no key.
  if (keys[1] == 0) keys[2] = 0;
}

bool ExecuteSortRowsForm(TDoc& doc) {
  if (HookOf<TSortHook>()) return HookOf<TSortHook>()();
  int32_t columns = 0;
  // The widest row decides how many columns are offered.
  for (const TTableRow* row : doc.GetRowsToSort()) columns = std::max(columns, row->Format.CellCount);
  InstallFormLoader();
  std::unique_ptr<TSortRowsForm> form = CreateForm<TSortRowsForm>();
  form->Prepare(columns, (GeneralOptions.FlagsDOff & kCaseSensitiveSortBit) != 0);
  if (form->ShowModal() != mrOk) return false;
  form->GetKeys(TableSortKeys);
  if (form->CaseBx->Checked())
    GeneralOptions.FlagsDOff |= kCaseSensitiveSortBit;
  else
    GeneralOptions.FlagsDOff &= ~kCaseSensitiveSortBit;
  return true;
}

// ---- Convert Table to Text

TTableToTextForm::TTableToTextForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ButtonClick", [this](TObject* sender) { ButtonClick(sender); });
}

void TTableToTextForm::Loaded() {
  TStdDlgForm::Loaded();
  ParRadBtn = Need<TRadioButton>(*this, "ParRadBtn");
  TabRadBtn = Need<TRadioButton>(*this, "TabRadBtn");
  CommaRadBtn = Need<TRadioButton>(*this, "CommaRadBtn");
  OtherRadBtn = Need<TRadioButton>(*this, "OtherRadBtn");
  Edt = Need<TEdit>(*this, "Edt");
  Edt->MaxLength = 1;
}

void TTableToTextForm::Prepare(const TTableToTextChoice& choice) {
  if (!choice.Other.empty()) Edt->SetText(choice.Other.substr(0, 1));
  TRadioButton* buttons[4] = {ParRadBtn, TabRadBtn, CommaRadBtn, OtherRadBtn};
  // A stored button number above 3 selects Other instead of reading past the array.
  buttons[std::min<int>(choice.Button, 3)]->SetChecked(true);
  UpdateOther();
}

void TTableToTextForm::UpdateOther() { Edt->SetEnabled(OtherRadBtn->Checked()); }

void TTableToTextForm::ButtonClick(TObject* sender) {
  UpdateOther();
  // The focus moves only once the form is visible.
  if (sender == OtherRadBtn && OtherRadBtn->Checked() && Visible()) Edt->SetFocus();
}

TTableToTextChoice TTableToTextForm::Choice() const {
  TTableToTextChoice c;
  // Tabs (1) is also the answer when no button is checked.
  c.Button = ParRadBtn->Checked() ? 0 : CommaRadBtn->Checked() ? 2 : OtherRadBtn->Checked() ? 3 : 1;
  if (c.Button == 3) c.Other = Edt->Text();
  return c;
}

void TTableToTextForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  // Other without a character: back to the edit, without a word.
  if (ModalResult == mrOk && OtherRadBtn->Checked() && Edt->Text().empty()) {
    ModalResult = mrNone;
    Edt->SetFocus();
  }
}

bool ExecuteTableToTextForm(TTableToTextChoice& choice) {
  if (HookOf<TTableToTextHook>()) return HookOf<TTableToTextHook>()(choice);
  InstallFormLoader();
  std::unique_ptr<TTableToTextForm> form = CreateForm<TTableToTextForm>();
  form->Prepare(choice);
  if (form->ShowModal() != mrOk) return false;
  choice = form->Choice();
  return true;
}
