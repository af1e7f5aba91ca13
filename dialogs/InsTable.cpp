/*
 * Works out the size of a new table, or how selected paragraphs split into cells.
 * ExecuteInsTableForm gathers the paragraph texts in convert mode and then either hands a prepared
 * choice to the hook or runs the form. In the form, Loaded binds the controls, Prepare fills them
 * and sets ready_, ControlChange refills the counts as the user works, and Choice reads the
 * answer. Guessing and counting are free functions, so hook and window start from the same values.
 * Prepare has to come before ShowModal, because ControlChange ignores events until ready_ is set.
 */
#include "dialogs/InsTable.h"

#include <algorithm>
#include <memory>

#include "controls/ValEdit.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "document/Tables.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Directory.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"

namespace {

constexpr int32_t kMaxTableColumns = kMaxRowCells;
constexpr int32_t kMaxTableRows = 16384;
// The order is part of the contract: GuessTableSeparator answers the index plus 1 as the button
// number and treats index 2 as the hyphen.
constexpr char16_t kCandidates[3] = {u'\t', u',', u'-'};

// A function-local static is built on first use, so the hook can be set before the other globals
// of the program are constructed.
std::function<bool(TInsertTableChoice&)>& Hook() {
  static std::function<bool(TInsertTableChoice&)> hook;
  return hook;
}

bool IsHyphenLike(char16_t c, char16_t noBreakHyphen) {
  return c == u'-' || c == u'\x2013' || c == u'\x2014' || c == noBreakHyphen;
}

}  // namespace

void SetInsTableFormHook(std::function<bool(TInsertTableChoice&)> hook) { Hook() = std::move(hook); }

std::vector<WideString> SelectedParagraphTexts(TDoc& doc) {
  std::vector<WideString> out;
  if (!doc.HasSelection()) return out;
  const TTextRange& r = *doc.Selection->Ranges(0);
  int32_t last = r.End.Pos.Par;
  // A selection from paragraph 2 to offset 0 of paragraph 4 covers only 2 and 3. The second test
  // keeps a range that lies within one paragraph from losing it.
  if (r.End.Pos.Offset == 0 && last > r.Start.Pos.Par) --last;
  for (int32_t p = std::max(0, r.Start.Pos.Par); p <= last && p < doc.ParCount(); ++p) {
    TPar& par = *doc.Par(p);
    const int32_t from = p == r.Start.Pos.Par ? r.Start.Pos.Offset : 0;
    // The paragraph mark is no text.
    int32_t to = par.Length - 1;
    if (p == r.End.Pos.Par) to = std::min(to, r.End.Pos.Offset);
    WideString text;
    for (int32_t o = std::max(0, from); o < to; ++o) text.push_back(par.CharAt(o));
    // Empty paragraphs are kept as empty strings, because the size of the result later becomes the
    // number of rows.
    out.push_back(std::move(text));
  }
  return out;
}

int32_t CountSeparators(const WideString& text, char16_t separator) {
  const char16_t noBreakHyphen = PlainCharOfCode(icSpecialChar, scNoBreakHyphen);
  int32_t n = 0;
  for (char16_t c : text) n += separator == u'-' ? IsHyphenLike(c, noBreakHyphen) : c == separator;
  return n;
}

uint8_t GuessTableSeparator(const std::vector<WideString>& pars, WideString& other) {
  if (pars.empty()) return 0;
  for (int i = 0; i < 3; ++i) {
    const int32_t first = CountSeparators(pars[0], kCandidates[i]);
    // The first paragraph sets the count the others must match, and a count of zero rules the
    // candidate out. "a,b" and "c,d" have no tab but one comma each, so the answer is 2.
    bool same = first > 0;
    for (size_t p = 1; p < pars.size() && same; ++p) same = CountSeparators(pars[p], kCandidates[i]) == first;
    if (!same) continue;
    // For tab and comma the caller's text stays as it was, so Prepare can write it back to the
    // edit unchanged.
    if (i == 2) other = u"-";
    return static_cast<uint8_t>(i + 1);
  }
  return 0;
}

int32_t SeparatedColumns(const std::vector<WideString>& pars, char16_t separator) {
  if (separator == 0 || pars.empty()) return 1;
  int32_t fewest = kMaxTableColumns;
  // Fields are separators plus one: "a,b,c" and "d,e" have 3 and 2, which gives 2 columns.
  for (const WideString& text : pars) fewest = std::min(fewest, CountSeparators(text, separator) + 1);
  return std::clamp(fewest, int32_t{1}, kMaxTableColumns);
}

TInsTableForm::TInsTableForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
  RegisterMethod("DefBtnClick", [this](TObject*) { DropDefaultMenu(); });
}

void TInsTableForm::Loaded() {
  TStdDlgForm::Loaded();
  SeparatePanel = Find<TPanel>("SeparatePanel");
  SizePanel = Find<TPanel>("SizePanel");
  ParRadBtn = Find<TRadioButton>("ParRadBtn");
  TabRadBtn = Find<TRadioButton>("TabRadBtn");
  CommaRadBtn = Find<TRadioButton>("CommaRadBtn");
  OtherRadBtn = Find<TRadioButton>("OtherRadBtn");
  OtherEdt = Find<TEdit>("OtherEdt");
  ColEdt = Find<TUpDownEdit>("ColEdt");
  RowEdt = Find<TUpDownEdit>("RowEdt");
  DefBtn = Find<TSpeedButton>("DefBtn");
  // Checked before a handler is attached, so the other methods can use these pointers without null
  // tests.
  if (!SeparatePanel || !SizePanel || !ParRadBtn || !TabRadBtn || !CommaRadBtn || !OtherRadBtn || !OtherEdt ||
      !ColEdt || !RowEdt || !DefBtn)
    throw Exception("The insert table dialog lacks a control");
  OtherEdt->MaxLength = 1;
  OtherEdt->OnChange = [this](TObject* sender) { ControlChange(sender); };
  ColEdt->OnChange = [this](TObject* sender) { ControlChange(sender); };
  DefPopupMenu = new TPopupMenu(this);
  DefMenuItem1 = DefPopupMenu->Items()->Add(MsgW(SDefaultPropertiesEdit));
  DefMenuItem2 = DefPopupMenu->Items()->Add(MsgW(SDefaultPropertiesRestore));
  DefMenuItem1->OnClick = [this](TObject*) { EditDefault(); };
  DefMenuItem2->OnClick = [this](TObject*) { RestoreDefault(); };
}

void TInsTableForm::Prepare(const TInsertTableChoice& choice, std::vector<WideString> pars) {
  mode_ = choice.Mode;
  pars_ = std::move(pars);
  SetCaption(MsgW(mode_ == 0 ? SInsertTable : SConvertTextToTable));
  for (TUpDownEdit* e : {ColEdt, RowEdt}) {
    e->SetSepDigits(0);
    e->Min = 1;
  }
  ColEdt->Max = kMaxTableColumns;
  DefBtn->SetEnabled(choice.DefaultMenuEnabled);
  DefMenuItem2->Enabled = choice.RestoreAvailable;
  if (mode_ == 0) {
    RowEdt->Max = kMaxTableRows;
    ColEdt->SetValue(std::clamp(choice.Columns, int32_t{1}, kMaxTableColumns));
    RowEdt->SetValue(std::clamp(choice.Rows, int32_t{1}, kMaxTableRows));
    SeparatePanel->SetVisible(false);
    // The counts alone, centred where both panels stood.
    SizePanel->SetBounds((Width() - SizePanel->Width()) / 2, SizePanel->Top(), SizePanel->Width(),
                         SizePanel->Height());
  } else {
    // In convert mode the row count follows from the text and may exceed kMaxTableRows, so the
    // range check is off and the edit is only a display.
    RowEdt->RangeCheck = false;
    RowEdt->Max = INT32_MAX;
    RowEdt->SetEnabled(false);
    WideString other = OtherEdt->Text();
    TRadioButton* buttons[4] = {ParRadBtn, TabRadBtn, CommaRadBtn, OtherRadBtn};
    const uint8_t guess = GuessTableSeparator(pars_, other);
    OtherEdt->SetText(other);
    buttons[guess]->SetChecked(true);
    // Called directly because ready_ is still false and the change events of the lines above do
    // nothing. Null is not the columns edit, so both counts are computed.
    FillCounts(nullptr);
  }
  ready_ = true;
}

char16_t TInsTableForm::Separator() const {
  if (ParRadBtn->Checked()) return 0;
  if (TabRadBtn->Checked()) return u'\t';
  if (CommaRadBtn->Checked()) return u',';
  // An empty edit answers 0, so the counts are those of paragraph marks until a character is
  // typed.
  return OtherEdt->Text().empty() ? 0 : OtherEdt->Text()[0];
}

void TInsTableForm::FillCounts(TObject* changed) {
  OtherEdt->SetEnabled(OtherRadBtn->Checked());
  const char16_t separator = Separator();
  const int32_t paragraphs = static_cast<int32_t>(pars_.size());
  // A change of separator replaces the column count, while a change of the columns edit must leave
  // the user's number alone and only update the rows.
  if (changed != ColEdt) {
    ColEdt->SetValue(SeparatedColumns(pars_, separator));
    RowEdt->SetValue(paragraphs);
    return;
  }
  int32_t columns = 0;
  // A half-typed or out-of-range number leaves the rows as they are; this also keeps zero out of
  // the division below.
  if (!ColEdt->GetValidValue(columns) || columns < ColEdt->Min || columns > ColEdt->Max) return;
  // Without a separator each paragraph is one cell, rounded up to full rows: 7 paragraphs in 3
  // columns give (7 + 2) / 3 = 3 rows. With one, each paragraph is a row.
  RowEdt->SetValue(separator == 0 ? (paragraphs + columns - 1) / columns : paragraphs);
}

void TInsTableForm::ControlChange(TObject* sender) {
  if (!ready_ || mode_ != 1) return;
  // Filling the counts can raise change events again; with ready_ off they return at once instead
  // of recursing.
  ready_ = false;
  FillCounts(sender);
  ready_ = true;
  if (sender == OtherRadBtn && OtherRadBtn->Checked() && Visible()) OtherEdt->SetFocus();
}

void TInsTableForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk) return;
  // Putting ModalResult back to mrNone keeps the dialog open. The rows are checked only for a new
  // table, since convert mode computes them.
  if (!ColEdt->Validate() || (mode_ == 0 && !RowEdt->Validate())) {
    ModalResult = mrNone;
    return;
  }
  // Other without a character: back to the edit, without a word.
  if (mode_ == 1 && OtherRadBtn->Checked() && OtherEdt->Text().empty()) {
    ModalResult = mrNone;
    OtherEdt->SetFocus();
  }
}

void TInsTableForm::DropDefaultMenu() {
  const TPoint at = DefBtn->ClientToTopLevel(TPoint{0, DefBtn->Height()});
  DefPopupMenu->Popup(Left() + at.x, Top() + at.y);
}

void TInsTableForm::EditDefault() {
  editChosen_ = true;
  // Closes the dialog as cancelled; ExecuteInsTableForm passes editChosen_ on, which tells this
  // apart from a plain Cancel.
  ModalResult = mrCancel;
}

void TInsTableForm::RestoreDefault() {
  if (!AskYesNo(Msg(SDoYouWantToRevert))) return;
  const WideString path = GetDefaultTablePath();
  // The loop runs over a copy of the list, because closing a document can change the original.
  for (TDoc* doc : std::vector<TDoc*>(OpenDocumentList()))
    if (doc->FileName == path) GetDocDispatcher().CloseDoc(doc, true);
  SysRemoveFile(WideToUtf8(path));
  // Asks the disk again, so the item stays enabled if the file could not be removed.
  DefMenuItem2->Enabled = FileExists(path);
}

TInsertTableChoice TInsTableForm::Choice() const {
  TInsertTableChoice c;
  c.Mode = mode_;
  c.Columns = ColEdt->Value();
  c.Rows = RowEdt->Value();
  c.Separator = ParRadBtn->Checked() ? 0 : TabRadBtn->Checked() ? 1 : CommaRadBtn->Checked() ? 2 : 3;
  if (c.Separator == 3) c.Other = OtherEdt->Text();
  c.DefaultMenuEnabled = DefBtn->Enabled();
  c.RestoreAvailable = DefMenuItem2->Enabled;
  c.EditDefault = editChosen_;
  return c;
}

bool ExecuteInsTableForm(TDoc& doc, TInsertTableChoice& choice) {
  std::vector<WideString> pars;
  if (choice.Mode == 1) pars = SelectedParagraphTexts(doc);
  if (Hook()) {
    // The hook works on a copy: when it answers false, only EditDefault reaches the caller.
    TInsertTableChoice edited = choice;
    if (edited.Mode == 1) {
      edited.Separator = GuessTableSeparator(pars, edited.Other);
      const char16_t sep = edited.Separator == 1   ? u'\t'
                           : edited.Separator == 2 ? u','
                           : edited.Separator == 3 ? u'-'
                                                   : 0;
      edited.Columns = SeparatedColumns(pars, sep);
      edited.Rows = static_cast<int32_t>(pars.size());
    }
    const bool ok = Hook()(edited);
    choice.EditDefault = edited.EditDefault;
    if (ok) choice = edited;
    return ok;
  }
  InstallFormLoader();
  std::unique_ptr<TInsTableForm> form = CreateForm<TInsTableForm>();
  form->Prepare(choice, std::move(pars));
  const bool ok = form->ShowModal() == mrOk;
  if (ok) choice = form->Choice();
  // Set after Choice and also on Cancel, because choosing Edit ends the dialog without OK.
  choice.EditDefault = form->EditChosen();
  return ok;
}
