// The small settings dialogs: the zoom that documents open with, the list of font sizes the size
// boxes offer, the stored answers of the optional questions, and the factory-settings dialog that
// starts a test copy on default settings or switches to them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/FormBase.h"
#include "foundation/MessageDialogs.h"

class TButton;
class TCheckBox;
class TCheckListBox;
class TComboBox;
class TLabel;
class TListBox;
class TRadioButton;
class TUpDownEdit;
class TValEdit;

// ---- Default zoom

// The zoom value: 0 none (documents keep their own), 10..500 a percentage, -1 page width, -2 text
// width, -3 whole pages, -4 two pages.
class TDefZoomForm : public TStdDlgForm {
 public:
  TDefZoomForm();
  const char* ClassName() const override { return "TDefZoomForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TDefZoomForm"}; }
  int32_t Value = 0;
  void Prepare(int32_t value);
  // The controls follow Value.
  void Refresh();
  void ControlChange(TObject* sender);
  void ConfirmOK(TObject* sender) override;

  TCheckBox* ChkBx = nullptr;
  TValEdit* Edt = nullptr;
  // 200 %, 100 %, 75 %, page width, text width, whole pages, two pages; each tagged with its value.
  std::vector<TRadioButton*> Buttons;

 protected:
  void Loaded() override;

 private:
  bool ready_ = false;
};

// True on OK with the value written back.
bool ExecuteDefZoomForm(int32_t& value);

// ---- Font sizes

class TFontSizesForm : public TStdDlgForm {
 public:
  TFontSizesForm();
  const char* ClassName() const override { return "TFontSizesForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TFontSizesForm"}; }
  // Half-points, ascending.
  std::vector<int32_t> Sizes;
  void Prepare(const std::vector<int32_t>& sizes);
  void FillList(int select);
  void Add();
  void Remove();
  void RestoreDefault();

  TListBox* LstBx = nullptr;
  TUpDownEdit* UpDnEdt = nullptr;
  TButton *AddBtn = nullptr, *RemoveBtn = nullptr, *RestoreBtn = nullptr;

 protected:
  void Loaded() override;
};

// On OK (true) sizes becomes the dialog's list.
bool ExecuteFontSizesForm(std::vector<int32_t>& sizes);

// ---- Optional messages

class TOptionalMsgForm : public TStdDlgForm {
 public:
  TOptionalMsgForm();
  const char* ClassName() const override { return "TOptionalMsgForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TOptionalMsgForm"}; }
  uint8_t Answers[kQuestionCount] = {};
  // The full text of each item, empty when the list shows it whole (no hint then).
  std::vector<WideString> FullTexts;
  void Prepare(const uint8_t (&answers)[kQuestionCount]);
  // The question of the selected item (-1 none).
  int SelectedQuestion() const;
  // The answer box follows the selected question.
  void UpdateAnswer();
  void CheckChange(int index);
  void AnswerChange();

  TCheckListBox* ChkLstBx = nullptr;
  TLabel* Lbl2 = nullptr;
  TComboBox* AnswerCmbBx = nullptr;

 protected:
  void Loaded() override;

 private:
  bool ready_ = false;
};

// The order the questions are listed in.
extern const uint8_t kOptionalMessageOrder[kQuestionCount];
// A question's text as the list shows it before shortening: line breaks as spaces, cut at any
// other control character, every "%s"/"%d" (with digits and colons between) as "*".
WideString OptionalMessageItemText(const std::string& message);
// The byte of a question switched off, keeping a stored answer the question can give.
uint8_t SwitchedOffAnswer(uint8_t stored, uint16_t buttons);
// On OK (true) the 49 answer bytes are written back.
bool ExecuteOptionalMsgForm(uint8_t (&answers)[kQuestionCount]);

// ---- Factory settings

// What the factory-settings dialog needs of the layers above it and of the system; the shell
// fills the first. Tests replace the program file.
struct TFactorySettingsLinks {
  // Asks the running copies for one started on default settings and brings it to the front:
  // true when there was one.
  std::function<bool()> BringTestCopyToFront;
  // The program a test copy runs (empty: this program's own file).
  std::string ProgramFile;
};
TFactorySettingsLinks& FactorySettingsLinks();

class TFactSettingsForm : public TFormEx {
 public:
  TFactSettingsForm();
  const char* ClassName() const override { return "TFactSettingsForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TFactSettingsForm"}; }
  void LaunchTestCopy();
  void SwitchToFactorySettings();
  TButton *LaunchBtn = nullptr, *SwitchBtn = nullptr, *CloseBtn = nullptr;

 protected:
  void Loaded() override;
};

// The arguments of a test copy: the program, then "-dls" and "-dss".
std::vector<std::string> TestCopyArguments(const std::string& program);
// The modal result: 6 when the user chose to switch to factory settings.
int ExecuteFactSettingsForm();

// Tests answer the factory-settings dialog without a window. Nil restores the dialog.
void SetFactSettingsFormHook(std::function<int()> hook);
