// The tab stops dialog: the stops of a paragraph format with their alignment and leader, and the
// default tab spacing of a document when the caller passes one; and its one-field dialog for the
// position of a new or changed stop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/Managers.h"
#include "foundation/FormBase.h"

class TButton;
class TLabel;
class TListBox;
class TRadioButton;
class TUpDownEdit;
class TValEdit;

class TEditTabsForm : public TStdDlgForm {
 public:
  TEditTabsForm();
  const char* ClassName() const override { return "TEditTabsForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TEditTabsForm"}; }

  // The dialog's own copy of the stops.
  TTabTable Table;
  // Copies the table of the tab manager's index, shows the default spacing (0 hides it) and
  // selects a stop (negative: the first).
  void Prepare(int32_t defaultTab, int32_t tableIndex, int32_t select);
  // One entry per stop, the first selected when there is one.
  void FillList();
  // The option buttons follow the selected stop.
  void UpdateOptionButtons();
  // Selects the stop at a position.
  void SelectPosition(int32_t position);
  // A list entry's text: the position in the measurement unit, written as the default-tab edit
  // writes its numbers.
  WideString PositionText(int32_t twips) const;
  void AddTabStop();
  void ModifyTabStop();
  void DeleteTabStop();
  void OptionClick(TObject* sender);
  void ConfirmOK(TObject* sender) override;
  bool DefaultTabShown() const { return defaultTabShown_; }

  TListBox* TabStopLstBx = nullptr;
  TLabel* DefTabStopLbl = nullptr;
  TUpDownEdit* DefTabStopUpDnEdt = nullptr;
  // The alignment buttons (0-4) and the leader buttons (5-8), tagged in this order.
  std::vector<TRadioButton*> OptionButtons;
  TButton *AddTabStopBtn = nullptr, *EditTabStopBtn = nullptr, *DelTabStopBtn = nullptr;

 protected:
  void Loaded() override;

 private:
  bool filling_ = false;
  bool defaultTabShown_ = false;
};

class TEditTabStopForm : public TStdDlgForm {
 public:
  TEditTabStopForm();
  const char* ClassName() const override { return "TEditTabStopForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TEditTabStopForm"}; }
  void ConfirmOK(TObject* sender) override;
  TValEdit* Edt = nullptr;

 protected:
  void Loaded() override;
};

// Runs the tabs dialog: the default tab spacing in twips (0 hides it and leaves it alone), the
// tab table's index in the tab manager and the stop to select (negative: none). On OK (true) the
// spacing and the index of the edited table (interned: an empty table is 0) are written back.
bool ExecuteEditTabsForm(int32_t& defaultTab, int32_t& tableIndex, int32_t select);
// Asks for a stop's position: 0x80000000 for a new stop (an empty edit). On OK (true) the word
// becomes a left stop without leader at the position entered.
bool ExecuteEditTabStopForm(uint32_t& stop);

// Tests answer the tabs dialog without a window: the hook is the user, answering OK (true, with
// the values edited) or Cancel. Nil restores the dialog.
using TEditTabsFormHook = std::function<bool(int32_t& defaultTab, int32_t& tableIndex, int32_t select)>;
void SetEditTabsFormHook(TEditTabsFormHook hook);
