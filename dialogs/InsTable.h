// The Insert Table dialog: the columns and rows of a new table, or, over selected text, the
// separator of the cells and the columns of the table the text becomes (the rows follow from the
// text). Its Default Properties menu edits or removes the template of new tables.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/FormBase.h"
#include "platform/rtl/Types.h"

class TDoc;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TRadioButton;
class TEdit;
class TSpeedButton;
class TUpDownEdit;

// What the Insert Table dialog shows and answers: mode 0 inserts a table, mode 1 converts the
// selected text; the counts, the separator button (0 paragraph marks, 1 tabs, 2 commas, 3 other)
// with the other separator's text, and whether "Edit" of the default-table menu was chosen.
struct TInsertTableChoice {
  uint8_t Mode = 0;
  int32_t Columns = 5;
  int32_t Rows = 5;
  uint8_t Separator = 0;
  WideString Other;
  bool DefaultMenuEnabled = true;
  bool RestoreAvailable = false;
  bool EditDefault = false;
};

// The selected part of each selected paragraph (without its paragraph mark); a selection that
// ends at the start of a paragraph leaves that paragraph out. Without a selection, none.
std::vector<WideString> SelectedParagraphTexts(TDoc& doc);
// How often a separator stands in a text; the hyphen counts the no-break hyphen and the en and
// em dashes too.
int32_t CountSeparators(const WideString& text, char16_t separator);
// The first of tab, comma and hyphen found as often, and at least once, in every paragraph;
// otherwise paragraph marks. Answers the button (0 paragraph marks, 1 tabs, 2 commas, 3 other)
// and, for the hyphen, "-" in other.
uint8_t GuessTableSeparator(const std::vector<WideString>& pars, WideString& other);
// The columns a separator gives the paragraphs: the fewest fields of any of them, at most the
// most cells of a row; 1 for paragraph marks (separator 0).
int32_t SeparatedColumns(const std::vector<WideString>& pars, char16_t separator);

class TInsTableForm : public TStdDlgForm {
 public:
  TInsTableForm();
  const char* ClassName() const override { return "TInsTableForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TInsTableForm"}; }

  // Mode, counts and menu states from the choice; in convert mode the separator is guessed from
  // the paragraphs, which also fills the counts.
  void Prepare(const TInsertTableChoice& choice, std::vector<WideString> pars);
  TInsertTableChoice Choice() const;
  // The one handler of the separator buttons, the other separator's edit and the columns edit.
  void ControlChange(TObject* sender);
  void ConfirmOK(TObject* sender) override;
  // The menu under DefBtn, and its two items.
  void DropDefaultMenu();
  void EditDefault();
  void RestoreDefault();
  bool EditChosen() const { return editChosen_; }

  TPanel *SeparatePanel = nullptr, *SizePanel = nullptr;
  TRadioButton *ParRadBtn = nullptr, *TabRadBtn = nullptr, *CommaRadBtn = nullptr, *OtherRadBtn = nullptr;
  TEdit* OtherEdt = nullptr;
  TUpDownEdit *ColEdt = nullptr, *RowEdt = nullptr;
  TSpeedButton* DefBtn = nullptr;
  TPopupMenu* DefPopupMenu = nullptr;
  TMenuItem *DefMenuItem1 = nullptr, *DefMenuItem2 = nullptr;

 protected:
  void Loaded() override;

 private:
  // The separator character chosen (0 for paragraph marks).
  char16_t Separator() const;
  void FillCounts(TObject* changed);
  uint8_t mode_ = 0;
  bool ready_ = false;
  bool editChosen_ = false;
  std::vector<WideString> pars_;
};

// Runs the dialog on the active document for the table-insert command: true on OK with the
// choice. "Edit" of the default menu answers false with EditDefault set.
bool ExecuteInsTableForm(TDoc& doc, TInsertTableChoice& choice);

// Tests answer the dialog without a window (in convert mode after the separator guess). Nil
// restores the dialog.
void SetInsTableFormHook(std::function<bool(TInsertTableChoice& choice)> hook);
