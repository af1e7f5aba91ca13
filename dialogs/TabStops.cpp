/*
 * Lets the user edit a copy of a tab table and, when the caller passes one, the default tab
 * spacing. ExecuteEditTabsForm loads the copy through Prepare, runs the dialog and hands the
 * edited table to the tab manager only after OK, so Cancel changes nothing. In between, the list
 * box index doubles as the index into Table: a change that moves, adds or removes a stop refills
 * the list and then brings the option buttons in line. Positions are asked for in a second,
 * one-field dialog.
 */
#include "dialogs/TabStops.h"

#include <memory>

#include "controls/ValEdit.h"
#include "document/SharedObjects.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/StdControls.h"

namespace {

constexpr uint32_t kNewStop = 0x80000000u;
// Limits in twips, 1440 to the inch: 31680 is 22 inches.
constexpr int32_t kMinTab = 15, kMaxTab = 31680;
constexpr int kAlignButtons = 5;

TEditTabsFormHook& Hook() {
  static TEditTabsFormHook hook;
  return hook;
}

// The low 24 bits of a stop word hold its position; the bits above them are masked off.
int32_t StopPosition(uint32_t stop) { return static_cast<int32_t>(stop & 0xFFFFFF); }

// A length edit of tab positions in the current unit.
void SetTabRange(TValEdit& edit) {
  edit.SetSepDigits(2);
  edit.Min = TwipsToUnits100(kMinTab);
  edit.Max = TwipsToUnits100(kMaxTab);
}

}  // namespace

void SetEditTabsFormHook(TEditTabsFormHook hook) { Hook() = std::move(hook); }

// ---- TEditTabsForm

TEditTabsForm::TEditTabsForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ListClick", [this](TObject*) { UpdateOptionButtons(); });
  RegisterMethod("OptionClick", [this](TObject* sender) { OptionClick(sender); });
  RegisterMethod("AddTabStopBtnClick", [this](TObject*) { AddTabStop(); });
  RegisterMethod("EditTabStopBtnClick", [this](TObject*) { ModifyTabStop(); });
  RegisterMethod("DelTabStopBtnClick", [this](TObject*) { DeleteTabStop(); });
}

// Throws when a control is missing, so the other methods use these pointers without a null check.
void TEditTabsForm::Loaded() {
  TStdDlgForm::Loaded();
  TabStopLstBx = Find<TListBox>("TabStopLstBx");
  DefTabStopLbl = Find<TLabel>("DefTabStopLbl");
  DefTabStopUpDnEdt = Find<TUpDownEdit>("DefTabStopUpDnEdt");
  AddTabStopBtn = Find<TButton>("AddTabStopBtn");
  EditTabStopBtn = Find<TButton>("EditTabStopBtn");
  DelTabStopBtn = Find<TButton>("DelTabStopBtn");
  OptionButtons.clear();
  // The order of the names is the encoding: a button's index is its alignment value, or its leader
  // value after kAlignButtons is subtracted.
  for (const char* name : {"LeftAlignRadBtn", "CenterAlignRadBtn", "RightAlignRadBtn", "DecimalAlignRadBtn",
                           "BarAlignRadBtn", "NoneLeaderRadBtn", "DotsLeaderRadBtn", "HyphenLeaderRadBtn",
                           "UlineLeaderRadBtn"}) {
    auto* button = Find<TRadioButton>(name);
    if (!button) throw Exception("The tabs dialog lacks a control");
    button->Tag = static_cast<intptr_t>(OptionButtons.size());
    OptionButtons.push_back(button);
  }
  if (!TabStopLstBx || !DefTabStopLbl || !DefTabStopUpDnEdt || !AddTabStopBtn || !EditTabStopBtn || !DelTabStopBtn)
    throw Exception("The tabs dialog lacks a control");
}

void TEditTabsForm::Prepare(int32_t defaultTab, int32_t tableIndex, int32_t select) {
  Table.Clear();
  // Index 0 means no table and leaves the copy empty. The stop words are appended unchanged, in
  // the source's order.
  if (const TTabTable* source = tableIndex != 0 ? TabManager()->Table(tableIndex) : nullptr)
    for (int32_t i = 0; i < source->Count; ++i) Table.TList::Add(static_cast<TListItem>(source->Stop(i)));
  defaultTabShown_ = defaultTab != 0;
  // Done even when the edit will be hidden, because PositionText formats the list entries through
  // it; it therefore has to come before FillList.
  SetTabRange(*DefTabStopUpDnEdt);
  if (defaultTabShown_) {
    DefTabStopUpDnEdt->SetUnitTail();
    DefTabStopUpDnEdt->SetLengthValue(defaultTab);
  }
  DefTabStopLbl->SetVisible(defaultTabShown_);
  DefTabStopUpDnEdt->SetVisible(defaultTabShown_);
  FillList();
  // FillList has already selected the first stop, so an index out of range simply leaves that
  // selection.
  if (select >= 0 && select < Table.Count) TabStopLstBx->SetItemIndex(select);
  UpdateOptionButtons();
  ActiveControl = TabStopLstBx;
}

WideString TEditTabsForm::PositionText(int32_t twips) const {
  return DefTabStopUpDnEdt->FormatValue(TwipsToUnits100(twips));
}

void TEditTabsForm::FillList() {
  TabStopLstBx->Items.clear();
  for (int32_t i = 0; i < Table.Count; ++i) TabStopLstBx->Items.push_back(PositionText(StopPosition(Table.Stop(i))));
  TabStopLstBx->SetItemIndex(Table.Count > 0 ? 0 : -1);
  TabStopLstBx->Invalidate();
}

// When no stop has this position, the selection stays where FillList put it; the buttons are
// updated either way.
void TEditTabsForm::SelectPosition(int32_t position) {
  const int32_t i = Table.IndexOfPos(position);
  if (i >= 0) TabStopLstBx->SetItemIndex(i);
  UpdateOptionButtons();
}

// Setting filling_ makes OptionClick return at once, so a click event raised by SetChecked cannot
// write half-updated buttons back into the table. The old value is restored at the end rather than
// cleared, which keeps nested calls guarded.
void TEditTabsForm::UpdateOptionButtons() {
  const bool wasFilling = filling_;
  filling_ = true;
  const int32_t i = TabStopLstBx->ItemIndex();
  const bool any = Table.Count > 0 && i >= 0 && i < Table.Count;
  EditTabStopBtn->SetEnabled(any);
  DelTabStopBtn->SetEnabled(any);
  int32_t position = 0, alignment = -1, leader = -1;
  if (any) UnpackTabStop(Table.Stop(i), position, alignment, leader);
  const bool bar = alignment == tabBar;
  for (int k = 0; k < static_cast<int>(OptionButtons.size()); ++k) {
    TRadioButton* b = OptionButtons[k];
    const bool isAlign = k < kAlignButtons;
    b->SetEnabled(any && (isAlign || !bar));
    // Button 6 (DotsLeaderRadBtn) stands for leader 6 - 5 = 1. For a bar stop the leader buttons
    // are disabled and unchecked.
    const int value = isAlign ? k : k - kAlignButtons;
    b->SetChecked(any && (isAlign ? alignment == value : !bar && leader == value));
  }
  filling_ = wasFilling;
}

void TEditTabsForm::OptionClick(TObject*) {
  if (filling_) return;
  const int32_t i = TabStopLstBx->ItemIndex();
  if (i < 0 || i >= Table.Count) return;
  // The defaults count when a group has no checked button, as with the leaders after a bar stop is
  // given another alignment.
  int32_t alignment = tabLeft, leader = tlNone;
  for (int k = 0; k < static_cast<int>(OptionButtons.size()); ++k)
    if (OptionButtons[k]->Checked()) (k < kAlignButtons ? alignment : leader) = k < kAlignButtons ? k : k - kAlignButtons;
  // A bar draws no leader: its leader buttons are cleared, and so is the stop's leader.
  if (alignment == tabBar) leader = tlNone;
  // The position is kept, so the sort order and the list texts stay valid and no refill is needed.
  Table.Items[i] = static_cast<TListItem>(PackTabStop(StopPosition(Table.Stop(i)), alignment, leader));
  UpdateOptionButtons();
}

void TEditTabsForm::AddTabStop() {
  if (Table.Count >= TabStopLimit) {
    ShowInfo(Msg(STooManyTabStops));
    return;
  }
  uint32_t stop = kNewStop;
  if (!ExecuteEditTabStopForm(stop)) return;
  const int32_t position = StopPosition(stop);
  // A position already in the table is not added twice; the existing stop is just selected.
  // Sorting can move the new stop, so it is selected by position and not by index.
  if (!Table.Contains(position)) {
    Table.Add(stop);
    Table.Sort();
    FillList();
  }
  SelectPosition(position);
}

void TEditTabsForm::ModifyTabStop() {
  const int32_t i = TabStopLstBx->ItemIndex();
  if (i < 0 || i >= Table.Count) return;
  const uint32_t old = Table.Stop(i);
  uint32_t stop = old;
  // The position dialog returns a left stop without leader, so the alignment and leader are taken
  // from the old word.
  if (!ExecuteEditTabStopForm(stop)) return;
  int32_t oldPosition = 0, alignment = 0, leader = 0;
  UnpackTabStop(old, oldPosition, alignment, leader);
  // Deleted before the duplicate check, or an unchanged position would be found as its own
  // duplicate. With stops at 720 and 1440, moving the first to 1440 leaves one stop, which keeps
  // the alignment and leader it had there.
  Table.Delete(i);
  const int32_t position = StopPosition(stop);
  // Moved onto another stop, the changed one goes into it.
  if (!Table.Contains(position)) {
    Table.AddTabStop(position, alignment, leader);
    Table.Sort();
  }
  FillList();
  SelectPosition(position);
}

void TEditTabsForm::DeleteTabStop() {
  const int32_t i = TabStopLstBx->ItemIndex();
  if (i < 0 || i >= Table.Count) return;
  Table.Delete(i);
  // The selection returns to the first stop, or to none when the table is now empty, which
  // disables the buttons.
  FillList();
  UpdateOptionButtons();
}

void TEditTabsForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  // The base class decides first; an invalid spacing then withdraws the OK and the dialog stays
  // open. A hidden edit is not checked.
  if (ModalResult == mrOk && defaultTabShown_ && !DefTabStopUpDnEdt->Validate()) ModalResult = mrNone;
}

bool ExecuteEditTabsForm(int32_t& defaultTab, int32_t& tableIndex, int32_t select) {
  if (Hook()) return Hook()(defaultTab, tableIndex, select);
  InstallFormLoader();
  std::unique_ptr<TEditTabsForm> form = CreateForm<TEditTabsForm>();
  form->SetHelpId(11000);
  form->Prepare(defaultTab, tableIndex, select);
  if (form->ShowModal() != mrOk) return false;
  // Without a default spacing shown, the caller's value is left alone.
  if (form->DefaultTabShown()) defaultTab = form->DefTabStopUpDnEdt->GetLengthValue();
  tableIndex = TabManager()->Intern(form->Table);
  return true;
}

// ---- TEditTabStopForm

TEditTabStopForm::TEditTabStopForm() : TStdDlgForm(nullptr) {}

void TEditTabStopForm::Loaded() {
  TStdDlgForm::Loaded();
  Edt = Find<TValEdit>("Edt");
  if (!Edt) throw Exception("The tab position dialog lacks its edit");
  ActiveControl = Edt;
}

void TEditTabStopForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  // An empty edit is no position.
  if (ModalResult == mrOk && !Edt->Validate()) ModalResult = mrNone;
}

bool ExecuteEditTabStopForm(uint32_t& stop) {
  InstallFormLoader();
  std::unique_ptr<TEditTabStopForm> form = CreateForm<TEditTabStopForm>();
  form->SetHelpId(11000);
  SetTabRange(*form->Edt);
  form->Edt->SetUnitTail();
  // The whole word is compared, not just its position bits. A new stop starts with an undefined
  // edit, an existing one with its position.
  if (stop == kNewStop)
    form->Edt->SetUndefined(true);
  else
    form->Edt->SetLengthValue(StopPosition(stop));
  if (form->ShowModal() != mrOk) return false;
  stop = PackTabStop(form->Edt->GetLengthValue(), tabLeft, tlNone);
  return true;
}
