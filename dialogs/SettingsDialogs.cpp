/*
 * Runs four modal settings dialogs: the default zoom, the list of font sizes, the messages that
 * can be switched off, and the switch to factory settings. A form's Loaded finds its controls by
 * name, and for the first three Prepare then copies the caller's values in, so the handlers edit
 * the form's own copy. The Execute functions of those three write back only when the dialog ends
 * with mrOk, so any other ending leaves the caller's data as it was. The zoom and message forms
 * share a pattern: ready_ is false while code sets controls, which keeps their change handlers
 * from taking those settings for user input.
 */
#include "dialogs/SettingsDialogs.h"

#include <algorithm>
#include <memory>

#include "controls/ValEdit.h"
#include "foundation/ConfigMan.h"
#include "foundation/DefaultFontSizes.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/sys/Shell.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/Hints.h"
#include "platform/ui/StdControls.h"

namespace {

// Finds a control of a loaded form by name and type. Throwing here makes a mismatch between form
// and code show up while loading, so the rest of the code can use the pointers without null
// checks.
template <class T>
T* Need(TForm& form, const char* name) {
  T* c = form.Find<T>(name);
  if (!c) throw Exception(std::string("A settings dialog lacks its control ") + name);
  return c;
}

// The values of the zoom radio buttons, in the order of their names.
constexpr const char* kZoomButtonNames[] = {"Btn200", "BTn100", "Btn75", "BtnPage", "BtnText", "BtnWhole", "BtnTwo"};
// Positive values are percentages and negative ones stand for the page, text, whole and two-page
// choices. Zero must not appear here, because it means that the default zoom is off. Entries pair
// by position with the names above, so both arrays change together.
constexpr int32_t kZoomButtonValues[] = {200, 100, 75, -1, -2, -3, -4};

// A size in half-points as the list shows it: points, with ".5" only where needed.
WideString SizeText(int32_t halfPoints) {
  // Half-points 20 give "10" and 21 gives "10.5".
  WideString text = IntToStrW(halfPoints / 2);
  if (halfPoints % 2) text += u".5";
  return text;
}

}  // namespace

// ---- TDefZoomForm

TDefZoomForm::TDefZoomForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
}

void TDefZoomForm::Loaded() {
  TStdDlgForm::Loaded();
  ChkBx = Need<TCheckBox>(*this, "ChkBx");
  Edt = Need<TValEdit>(*this, "Edt");
  Buttons.clear();
  for (size_t i = 0; i < std::size(kZoomButtonNames); ++i) {
    auto* b = Need<TRadioButton>(*this, kZoomButtonNames[i]);
    // The Tag carries the button's zoom value, so Refresh and ControlChange need no lookup by name
    // or position.
    b->Tag = kZoomButtonValues[i];
    Buttons.push_back(b);
  }
}

// Needs the controls found by Loaded. Handlers stay inactive until the last line, so the first
// filling cannot alter Value.
void TDefZoomForm::Prepare(int32_t value) {
  Value = value;
  Edt->SetTailString(u"%");
  Refresh();
  ready_ = true;
}

// Brings all controls in line with Value: 0 unchecks the box and disables the rest, a positive
// number appears in the edit, and a negative one marks the edit undefined. A button is checked
// only when its Tag equals Value, so 150 checks none. The former ready_ is put back at the end,
// not simply true, because Prepare calls this before the form is ready.
void TDefZoomForm::Refresh() {
  const bool was = ready_;
  ready_ = false;
  ChkBx->SetChecked(Value != 0);
  if (Value > 0) {
    Edt->SetValue(Value);
  } else {
    Edt->SetValue(100);
    Edt->SetUndefined(true);
  }
  Edt->SetEnabled(Value != 0);
  for (TRadioButton* b : Buttons) {
    b->SetEnabled(Value != 0);
    if (b->Checked() != (b->Tag == Value)) b->SetChecked(b->Tag == Value);
  }
  ready_ = was;
}

// Handles the edit, the check box and the radio buttons alike, telling them apart by sender. Input
// that is not yet a valid number leaves Value at its last valid state.
void TDefZoomForm::ControlChange(TObject* sender) {
  if (!ready_) return;
  if (sender == Edt) {
    int32_t typed = 0;
    if (!Edt->GetValidValue(typed)) return;
    Value = typed;
    // The edit keeps the text as typed; only the buttons follow.
    const bool was = ready_;
    ready_ = false;
    for (TRadioButton* b : Buttons)
      if (b->Checked() != (b->Tag == Value)) b->SetChecked(b->Tag == Value);
    ready_ = was;
    return;
  }
  if (sender == ChkBx) {
    // Switching off forgets the earlier choice: after 200, off and on again gives 100.
    Value = Value == 0 ? 100 : 0;
  } else if (auto* b = dynamic_cast<TRadioButton*>(sender)) {
    // A button that has lost its check carries no choice; only the checked one may set Value.
    if (!b->Checked()) return;
    Value = static_cast<int32_t>(b->Tag);
  }
  Refresh();
}

// The inherited handler runs first because its ModalResult decides whether there is anything to
// validate. Resetting it to mrNone keeps the dialog open when the number is invalid.
void TDefZoomForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk || !ChkBx->Checked()) return;
  // A fit choice leaves the number empty, which is no error.
  if (!Edt->Text().empty() && !Edt->Validate()) ModalResult = mrNone;
}

bool ExecuteDefZoomForm(int32_t& value) {
  InstallFormLoader();
  std::unique_ptr<TDefZoomForm> form = CreateForm<TDefZoomForm>();
  form->SetHelpId(215100);
  form->Prepare(value);
  if (form->ShowModal() != mrOk) return false;
  value = form->Value;
  return true;
}

// ---- TFontSizesForm

TFontSizesForm::TFontSizesForm() : TStdDlgForm(nullptr) {
  RegisterMethod("AddBtnClick", [this](TObject*) { Add(); });
  RegisterMethod("RemoveBtnClick", [this](TObject*) { Remove(); });
  RegisterMethod("RestoreBtnClick", [this](TObject*) { RestoreDefault(); });
}

void TFontSizesForm::Loaded() {
  TStdDlgForm::Loaded();
  LstBx = Need<TListBox>(*this, "LstBx");
  UpDnEdt = Need<TUpDownEdit>(*this, "UpDnEdt");
  AddBtn = Need<TButton>(*this, "AddBtn");
  RemoveBtn = Need<TButton>(*this, "RemoveBtn");
  RestoreBtn = Need<TButton>(*this, "RestoreBtn");
}

void TFontSizesForm::Prepare(const std::vector<int32_t>& sizes) {
  Sizes = sizes;
  UpDnEdt->SetValue(100);
  FillList(0);
}

// Rebuilds the list from Sizes and selects the given row, clamped to the list, or no row when it
// is empty. Restore is enabled only while the sizes differ from the defaults.
void TFontSizesForm::FillList(int select) {
  LstBx->Items.clear();
  for (int32_t s : Sizes) LstBx->Items.push_back(SizeText(s));
  LstBx->SetItemIndex(Sizes.empty() ? -1 : std::clamp<int>(select, 0, static_cast<int>(Sizes.size()) - 1));
  LstBx->Invalidate();
  RestoreBtn->SetEnabled(Sizes != DefaultFontSizes());
}

// Inserts the typed size at its sorted place, or just selects it when already listed. The binary
// search relies on Sizes being in ascending order, so the caller's list and the defaults must be
// sorted too.
void TFontSizesForm::Add() {
  int32_t tenths = 0;
  // An invalid entry adds nothing.
  if (!UpDnEdt->GetValidValue(tenths)) return;
  // Tenths of a point to half-points, to the nearest.
  const int32_t size = (tenths + 2) / 5;
  // The edit's 105 becomes 107 / 5 = 21 half-points, or 10.5 points; 102 becomes 104 / 5 = 20, or
  // 10 points.
  const auto at = std::lower_bound(Sizes.begin(), Sizes.end(), size);
  const int index = static_cast<int>(at - Sizes.begin());
  if (at == Sizes.end() || *at != size) Sizes.insert(at, size);
  FillList(index);
}

// Refuses to remove the last remaining size. Afterwards the same row is selected, which is now the
// following size, or the new last row if the end was removed.
void TFontSizesForm::Remove() {
  if (Sizes.size() <= 1) {
    ShowInfo(Msg(SFontSizesMustIncludeAt));
    return;
  }
  const int i = LstBx->ItemIndex();
  if (i < 0 || i >= static_cast<int>(Sizes.size())) return;
  Sizes.erase(Sizes.begin() + i);
  FillList(i);
}

void TFontSizesForm::RestoreDefault() {
  Sizes = DefaultFontSizes();
  FillList(0);
}

bool ExecuteFontSizesForm(std::vector<int32_t>& sizes) {
  InstallFormLoader();
  std::unique_ptr<TFontSizesForm> form = CreateForm<TFontSizesForm>();
  form->Prepare(sizes);
  if (form->ShowModal() != mrOk) return false;
  sizes.clear();
  sizes.insert(sizes.end(), form->Sizes.begin(), form->Sizes.end());
  return true;
}

// ---- TOptionalMsgForm

const uint8_t kOptionalMessageOrder[kQuestionCount] = {0,  45, 3,  4,  8,  1,  2,  44, 46, 47, 20, 19, 18,
                                                        13, 5,  11, 42, 26, 31, 38, 12, 29, 6,  7,  48, 27,
                                                        17, 14, 30, 10, 23, 24, 25, 32, 33, 34, 39, 40, 41,
                                                        21, 22, 9,  16, 15, 37, 35, 28, 36, 43};

namespace {

// An index into the button set, that is, the bit number in a Buttons mask. Cancel is never kept as
// a stored answer.
constexpr int kCancelButton = 3;

// The button indices of a set, in index order, Cancel left out.
std::vector<int> AnswerButtons(uint16_t buttons) {
  std::vector<int> out;
  for (int i = 0; i < 11; ++i)
    if ((buttons & (1u << i)) && i != kCancelButton) out.push_back(i);
  return out;
}

// A button's caption without its accelerator mark.
WideString PlainCaption(int button) {
  WideString out;
  for (char16_t c : MsgW(150 + button))
    if (c != u'&') out += c;
  return out;
}

}  // namespace

// Makes a one-line list text from a message. A carriage return becomes a space and any other
// control character ends the text, so only the part before a line feed is kept. Placeholders such
// as "%s" or "%0:s" become "*", while a percent sign not followed by such a form stays.
WideString OptionalMessageItemText(const std::string& message) {
  const WideString text = Utf8ToWide(message);
  WideString out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      out += u' ';
      continue;
    }
    if (c < 32) break;
    if (c == u'%') {
      size_t j = i + 1;
      while (j < text.size() && ((text[j] >= u'0' && text[j] <= u'9') || text[j] == u':')) ++j;
      if (j < text.size() && (text[j] == u's' || text[j] == u'd')) {
        out += u'*';
        i = j;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Builds the stored byte for a switched-off message: bit 7 set, the answer's button index in the
// low bits. The earlier answer is kept if the message offers it; otherwise the first offered
// button is taken. With buttons 0x0C (indices 2 and 3), a stored 0 gives 0x82, since index 0 is
// not offered and 3 is Cancel.
uint8_t SwitchedOffAnswer(uint8_t stored, uint16_t buttons) {
  int answer = stored & 0x7F;
  if (answer == kCancelButton || answer > 10 || !(buttons & (1u << answer))) {
    const std::vector<int> offered = AnswerButtons(buttons);
    answer = offered.empty() ? 0 : offered.front();
  }
  return static_cast<uint8_t>(0x80 | answer);
}

TOptionalMsgForm::TOptionalMsgForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ListClick", [this](TObject*) { UpdateAnswer(); });
  RegisterMethod("ListClickCheck", [this](TObject*) { CheckChange(ChkLstBx->ItemIndex()); });
  RegisterMethod("AnswerChange", [this](TObject*) { AnswerChange(); });
}

void TOptionalMsgForm::Loaded() {
  TStdDlgForm::Loaded();
  ChkLstBx = Need<TCheckListBox>(*this, "ChkLstBx");
  Lbl2 = Need<TLabel>(*this, "Lbl2");
  AnswerCmbBx = Need<TComboBox>(*this, "AnswerCmbBx");
  // Only shortened items have a hint: the list asks for the item under the mouse, and again when
  // the mouse has moved on to another one.
  ChkLstBx->Hint = u" ";
  // The handler indexes FullTexts by list row, so Prepare must fill both in step.
  ChkLstBx->SetHandler(CM_HINTSHOW, [this](TMessage& m) {
    auto* info = reinterpret_cast<THintInfo*>(m.LParam);
    const int i = ChkLstBx->ItemAt(info->CursorPos);
    if (i < 0 || i >= static_cast<int>(FullTexts.size()) || FullTexts[i].empty()) {
      info->ReshowTimeout = 100;
      info->HintStr.clear();
      m.Result = 0;
      return;
    }
    info->HintStr = FullTexts[i];
    info->ReshowTimeout = 100;
  });
}

void TOptionalMsgForm::Prepare(const uint8_t (&answers)[kQuestionCount]) {
  std::copy(std::begin(answers), std::end(answers), std::begin(Answers));
  ChkLstBx->Items.clear();
  FullTexts.clear();
  // The text column: right of the check mark, inside the frame.
  TBitmap probe(1, 1);
  // The bitmap exists only to supply a canvas for measuring; it takes the list's font so that the
  // cut matches what the list draws.
  TCanvas& c = probe.Canvas();
  SetUiFont(c, ChkLstBx->FontPixels, ChkLstBx->FontBold);
  const int column = ChkLstBx->Width() - 13 - 8 - 4;
  for (uint8_t q : kOptionalMessageOrder) {
    const WideString full = OptionalMessageItemText(Msg(QuestionTable[q].NamingMessageId));
    const WideString shown = CutToWidth(c, full, column, u"\u2026");
    ChkLstBx->Items.push_back(shown);
    FullTexts.push_back(shown == full ? WideString() : full);
  }
  // A check means the message is still shown, so it is the inverse of bit 7. Rows follow
  // kOptionalMessageOrder while Answers is indexed by question number: row 1 is question 45.
  for (int i = 0; i < kQuestionCount; ++i) ChkLstBx->SetChecked(i, !(Answers[kOptionalMessageOrder[i]] & 0x80));
  ChkLstBx->SetItemIndex(0);
  UpdateAnswer();
  ready_ = true;
}

int TOptionalMsgForm::SelectedQuestion() const {
  const int i = ChkLstBx->ItemIndex();
  return i >= 0 && i < kQuestionCount ? kOptionalMessageOrder[i] : -1;
}

// Shows the answer choice only for a switched-off message with more than an OK button. Refilling
// the combo box happens with ready_ false, so that AnswerChange does not write an answer back
// midway.
void TOptionalMsgForm::UpdateAnswer() {
  const bool was = ready_;
  ready_ = false;
  const int q = SelectedQuestion();
  const uint16_t buttons = q >= 0 ? QuestionTable[q].Buttons : 0;
  const bool shown = q >= 0 && (Answers[q] & 0x80) && buttons != mbOK;
  Lbl2->SetVisible(shown);
  AnswerCmbBx->SetVisible(shown);
  if (shown) {
    AnswerCmbBx->ClearItems();
    for (int b : AnswerButtons(buttons)) AnswerCmbBx->AddItem(PlainCaption(b), b);
    AnswerCmbBx->SetItemIndex(AnswerCmbBx->IndexOfData(Answers[q] & 0x7F));
  }
  ready_ = was;
}

void TOptionalMsgForm::CheckChange(int index) {
  if (!ready_ || index < 0 || index >= kQuestionCount) return;
  const int q = kOptionalMessageOrder[index];
  // Checking a message again stores 0 and so drops its remembered answer.
  Answers[q] = ChkLstBx->Checked(index) ? 0 : SwitchedOffAnswer(Answers[q], QuestionTable[q].Buttons);
  UpdateAnswer();
}

void TOptionalMsgForm::AnswerChange() {
  const int q = SelectedQuestion();
  const int i = AnswerCmbBx->ItemIndex();
  if (!ready_ || q < 0 || i < 0) return;
  // The item data is the button index, not the row, because Cancel and buttons not offered leave
  // gaps.
  Answers[q] = static_cast<uint8_t>(0x80 | AnswerCmbBx->ItemData(i));
}

bool ExecuteOptionalMsgForm(uint8_t (&answers)[kQuestionCount]) {
  InstallFormLoader();
  std::unique_ptr<TOptionalMsgForm> form = CreateForm<TOptionalMsgForm>();
  form->Prepare(answers);
  if (form->ShowModal() != mrOk) return false;
  std::copy(std::begin(form->Answers), std::end(form->Answers), std::begin(answers));
  return true;
}

// ---- TFactSettingsForm

TFactorySettingsLinks& FactorySettingsLinks() {
  // One shared instance, created on first use, that the rest of the program can fill in; the
  // dialog reads it at each launch.
  static TFactorySettingsLinks links;
  return links;
}

namespace {

std::function<int()>& FactHook() {
  static std::function<int()> hook;
  return hook;
}

}  // namespace

// A set hook replaces the whole dialog and its return value becomes the result; an empty function
// brings the dialog back.
void SetFactSettingsFormHook(std::function<int()> hook) { FactHook() = std::move(hook); }

std::vector<std::string> TestCopyArguments(const std::string& program) { return {program, "-dls", "-dss"}; }

TFactSettingsForm::TFactSettingsForm() : TFormEx(nullptr) {
  RegisterMethod("LaunchBtnClick", [this](TObject*) { LaunchTestCopy(); });
  RegisterMethod("SwitchBtnClick", [this](TObject*) { SwitchToFactorySettings(); });
}

void TFactSettingsForm::Loaded() {
  TFormEx::Loaded();
  LaunchBtn = Need<TButton>(*this, "LaunchBtn");
  SwitchBtn = Need<TButton>(*this, "SwitchBtn");
  CloseBtn = Need<TButton>(*this, "CloseBtn");
}

// Brings a test copy that is already running to the front if the link manages it, and starts a new
// one otherwise. ModalResult is untouched, so the dialog stays open either way.
void TFactSettingsForm::LaunchTestCopy() {
  const TFactorySettingsLinks& links = FactorySettingsLinks();
  if (links.BringTestCopyToFront && links.BringTestCopyToFront()) return;
  // Our own program file with the two switches, as an argument vector: nothing in a path can
  // change what runs.
  const std::string program = links.ProgramFile.empty() ? SysProgramFile() : links.ProgramFile;
  if (program.empty() || SpawnProgram(TestCopyArguments(program)) < 0) ShowError(Msg(SCannotStartTestCopy));
}

// Only records the confirmed choice as mrYes, which ends the dialog; acting on it is left to the
// caller. The window count includes this instance, hence the limit of 1, and the check is skipped
// when no counter is set.
void TFactSettingsForm::SwitchToFactorySettings() {
  if (CountInstanceWindows && CountInstanceWindows() > 1) {
    ShowInfo(Msg(SPleaseCloseOtherRunningInstances));
    return;
  }
  if (AskYesNo(Msg(SSwitchToFactorySettings))) ModalResult = mrYes;
}

int ExecuteFactSettingsForm() {
  if (FactHook()) return FactHook()();
  InstallFormLoader();
  std::unique_ptr<TFactSettingsForm> form = CreateForm<TFactSettingsForm>();
  form->SetHelpId(233000);
  return form->ShowModal();
}
