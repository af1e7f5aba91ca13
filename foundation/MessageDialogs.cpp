#include "foundation/MessageDialogs.h"

#include "foundation/MessageBoxLinks.h"

#include <unistd.h>

#include <cstdio>

#include <algorithm>

#include "foundation/ConfigMan.h"
#include "foundation/FormLoading.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Sounds.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialogs.h"
#include "foundation/FormBase.h"
#include "foundation/MessageDlgs.h"

uint8_t MessageDlgSuppressCount = 0;
bool NextMessageDlgUnnumbered = false;

namespace {

// The save dialogs ask before a chosen name replaces a file; No is the answer that loses nothing.
const bool replaceQuestionInstalled =
    (SetReplaceQuestion([](const std::string& path) {
       MessageDlgRequest().DefaultButton = 1;  // No
       return ShowMessageDlg(FormatMsg(SReplaceExistingFile, {path}), mkConfirmation, mbYesNo);
     }),
     true);

}  // namespace

const TQuestionInfo QuestionTable[kQuestionCount] = {
    {mbYesNo, 208},       {mbYesNo, 223},        {mbYesNo, 224},       {mbYesNoCancel, 268}, {mbYesNo, 271},
    {mbNoIgnore, 545},    {mbYesNo, 554},        {mbYesNo, 577},       {mbOK, 2480},         {mbYesNo, 1002},
    {mbYesNo, 1657},      {mbYesNo, 1805},       {mbYesNo, 1800},      {mbYesNo, 548},       {mbYesNo, 595},
    {mbYesNo, 940},       {mbYesNo, 997},        {mbYesNo, 1856},      {mbYesNoCancel, 518}, {mbYesNoCancel, 519},
    {mbYesNoCancel, 520}, {mbOK, 1880},          {mbYesNo, 1882},      {mbYesNo, 1658},      {mbYesNo, 1659},
    {mbYesNo, 1660},      {mbYesNoCancel, 1789}, {mbYesNoCancel, 308}, {mbYesNo, 1441},      {mbOK, 1909},
    {mbYesNo, 597},       {mbYesNo, 1806},       {mbYesNo, 1688},      {mbYesNo, 1689},      {mbYesNo, 1690},
    {mbYesNo, 1709},      {mbYesNo, 626},        {mbYesNo, 2035},      {mbYesNo, 1793},      {mbOK, 1656},
    {mbYesNo, 1652},      {mbYesNo, 1663},       {mbYesNo, 299},       {mbOK, 1645},         {mbYesNo, 1835},
    {mbOK, 207},          {mbOK, 2483},          {mbOK, 2485},         {mbOK, 2486},
};

uint8_t& OptionalMessageByte(int n) {
  static uint8_t none = 0;
  if (n < 0 || n >= static_cast<int>(sizeof(GeneralOptions.OptMsg))) return none = 0, none;
  return GeneralOptions.OptMsg[n];
}

namespace {

TMessageDlgHook& Hook() {
  static TMessageDlgHook hook;
  return hook;
}

// Doubles every "&" so that none becomes an accelerator; a lone "-" would draw as a separator.
std::string EscapeAmpersands(const std::string& text) {
  WideString w = Utf8ToWide(text);
  if (w == u"-") return "- ";
  WideString out;
  for (char16_t c : w) {
    out += c;
    if (c == u'&') out += u'&';
  }
  return WideToUtf8(out);
}

// A box's text as one line of the error output: its line breaks (a blank line between the
// message and its detail is "\r\r") become single spaces, so that no carriage return overwrites
// the start of the line on a terminal. A question gets the answer taken in place of the user.
void WriteToErrorOutput(const std::string& text, int answer, uint16_t buttons) {
  std::string line = "zex: ";
  bool gap = false;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      gap = true;
      continue;
    }
    if (gap && line.size() > 5 && line.back() != ' ') line += ' ';
    gap = false;
    line += c;
  }
  // One button is no question.
  if ((buttons & (buttons - 1)) != 0) {
    const int bit = answer == mrCancel ? 3 : answer == mrNo ? 1 : 2;
    line += " [" + WideToUtf8(StripAccelerator(MsgW(SYes + bit))) +
            ": there is no display to ask on]";
  }
  line += '\n';
  fputs(line.c_str(), stderr);
}

std::string ProgramPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

void SetMessageDlgHook(TMessageDlgHook hook) { Hook() = std::move(hook); }

std::function<void(bool open)>& MessageBoxOpenHook() {
  static std::function<void(bool open)> hook;
  return hook;
}

namespace {
// Tells the hook that a box is open for the length of a scope, also when an exception passes.
struct TMessageBoxOpen {
  TMessageBoxOpen() {
    if (MessageBoxOpenHook()) MessageBoxOpenHook()(true);
  }
  ~TMessageBoxOpen() {
    if (MessageBoxOpenHook()) MessageBoxOpenHook()(false);
  }
  TMessageBoxOpen(const TMessageBoxOpen&) = delete;
  TMessageBoxOpen& operator=(const TMessageBoxOpen&) = delete;
};
}  // namespace

int ShowMessageDlg(const std::string& text, uint8_t kind, uint16_t buttons) {
  if (MessageDlgSuppressCount > 0) return mrCancel;
  TMessageDlgRequest& req = MessageDlgRequest();
  bool asked = req.Question > 127 || IsQuestionEnabled(req.Question);
  if (asked && kind <= 3) PlayEventSound(1000 + kind);
  if (Application().Terminated()) {
    // Past the end of the loop only the host's own box can reach the user.
    if (Application().Host())
      Application().Host()->ShowPlainErrorBox(text);
    else
      WriteToErrorOutput(text, mrCancel, mbOK);
    return mrCancel;
  }
  if (Hook() && asked) {
    // A test answers in place of the dialog.
    req.DefaultButton = req.LastButton = 255;
    TMessageBoxOpen open;
    return Hook()(text, kind, buttons);
  }
  if (!Application().Host() && asked) {
    // No display to show a box on (a run without a host): the text goes to the error output and
    // the answer is the one Escape would give, a refusal, which replaces or deletes nothing.
    req.DefaultButton = req.LastButton = 255;
    const int answer = (buttons & mbCancel) ? mrCancel : (buttons & mbNo) ? mrNo : mrOk;
    WriteToErrorOutput(text, answer, buttons);
    return answer;
  }
  req.Text = EscapeAmpersands(text);
  req.Kind = kind;
  req.Buttons = buttons;
  TMessageBoxOpen open;
  return ExecuteMessageDlg();
}

int ShowMessageDlgFmt(const std::string& format, const std::string& arg, uint8_t kind, uint16_t buttons) {
  return ShowMessageDlg(Format(format, {arg}), kind, buttons);
}

int ShowMessageDlgFmtW(const std::string& format, const WideString& arg, uint8_t kind, uint16_t buttons) {
  return ShowMessageDlg(Format(format, {WideToUtf8(arg)}), kind, buttons);
}

int ShowInfo(const std::string& text) { return ShowMessageDlg(text, mkInformation, mbOK); }
void ShowInfoFmtInt(const std::string& format, int arg) { ShowInfo(Format(format, {arg})); }
void ShowInfoFmt(const std::string& format, const std::string& arg) { ShowInfo(Format(format, {arg})); }
void ShowInfoFmtPChar(const std::string& format, const char* arg) { ShowInfo(Format(format, {arg ? arg : ""})); }
void ShowInfoFmtW(const std::string& format, const WideString& arg) { ShowInfo(Format(format, {WideToUtf8(arg)})); }
bool AskYesNo(const std::string& text) { return ShowMessageDlg(text, mkConfirmation, mbYesNo) == mrYes; }
int ShowWarning(const std::string& text) { return ShowMessageDlg(text, mkWarning, mbOK); }
void ShowWarningFmt(const std::string& format, const std::string& arg) { ShowWarning(Format(format, {arg})); }
void ShowWarningFmtW(const std::string& format, const WideString& arg) {
  ShowWarning(Format(format, {WideToUtf8(arg)}));
}
int ShowError(const std::string& text) { return ShowMessageDlg(text, mkError, mbOK); }
void ShowErrorFmtW(const std::string& format, const WideString& arg) { ShowError(Format(format, {WideToUtf8(arg)})); }

int ShowMessageDlgById(const std::string& text, uint8_t kind, uint8_t question) {
  TMessageDlgRequest& req = MessageDlgRequest();
  bool known = question < kQuestionCount;
  uint16_t buttons = known ? QuestionTable[question].Buttons : static_cast<uint16_t>(mbOK);
  if (!NextMessageDlgUnnumbered && known) req.Question = question;
  struct TReset {
    TMessageDlgRequest& r;
    ~TReset() {
      r.Question = 255;
      NextMessageDlgUnnumbered = false;
    }
  } reset{req};
  return ShowMessageDlg(text, kind, buttons);
}

int ShowMessageDlgByIdFmtW(const std::string& format, const WideString& arg, uint8_t kind, uint8_t question) {
  return ShowMessageDlgById(Format(format, {WideToUtf8(arg)}), kind, question);
}

int ShowFileError(const WideString& path, uint8_t kind) {
  static const int kMessages[4] = {SCannotCreateFile, SErrorWritingFile, SCannotCreateFolder, SErrorMovingFile};
  kind = std::min<uint8_t>(kind, 3);
  uint16_t buttons = kind <= 1 ? static_cast<uint16_t>(mbRetryCancel) : static_cast<uint16_t>(mbOK);
  std::string program = ProgramPath();
  size_t slash = program.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
  // The note: the message, three sentences about security software, the program folder and the
  // program, each translatable on its own.
  std::string text = FormatMsg(kMessages[kind], {path});
  for (int id : {SPleaseMakeSureThatQuorvale, SYouMightWantToTemporarily, SOrYouMightNeedTo})
    text += std::string("\r\r") + Msg(id);
  text += "\r\r" + folder + "\r" + program;
  if (buttons == mbRetryCancel) MessageDlgRequest().DefaultButton = 5;  // Retry
  return ShowMessageDlg(text, mkError, buttons);
}

// ---- ChooseFromList

namespace {

class TChooseListForm : public TStdDlgForm {
 public:
  TChooseListForm() : TStdDlgForm(nullptr) {
    RegisterMethod("ListBxDblClick", [this](TObject* sender) {
      ModalResult = mrOk;
      ConfirmOK(sender);
    });
  }
  const char* ClassName() const override { return "TChooseListForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TChooseListForm"}; }
};

}  // namespace

int ChooseFromList(const WideString& caption, const std::vector<WideString>& items, int preselected, int helpContext) {
  InstallFormLoader();
  std::unique_ptr<TChooseListForm> f = CreateForm<TChooseListForm>();
  f->SetCaption(caption);
  f->SetHelpId(helpContext);
  TListBox* list = f->Find<TListBox>("ListBx");
  if (!list) throw Exception("The list chooser has no list");
  TRect wa = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  TCanvas& mc = MeasureCanvas();
  SetUiFont(mc, list->FontPixels, false);
  constexpr int kMargin = 8, kTextMargins = 16;
  int maxListWidth = std::max(300, wa.Width() * 4 / 5 - 2 * kMargin);
  // Entries are shown shortened to the widest list there is room for; the index still names the
  // caller's full entry.
  auto measure = [&mc](const WideString& s) { return static_cast<int>(mc.TextWidth(s)); };
  int widest = 0;
  list->Items.clear();
  for (const WideString& s : items) {
    list->Items.push_back(ShortenPathToWidth(s, measure, maxListWidth - kTextMargins, false));
    widest = std::max(widest, measure(list->Items.back()));
  }
  int listWidth = std::clamp(widest + kTextMargins, 300, maxListWidth);
  int rows = std::max<int>(15, static_cast<int>(items.size()));
  int listHeight = std::min(rows * list->ItemHeight() + 2, std::max(100, wa.Height() * 2 / 3 - 60));
  list->SetBounds(kMargin, kMargin, listWidth, listHeight);
  f->SetClientSize(listWidth + 2 * kMargin, kMargin + listHeight + 8 + 22 + 8);
  list->SetItemIndex(preselected);
  f->ActiveControl = list;
  if (f->ShowModal() != mrOk) return -1;
  return list->ItemIndex();
}

void RaiseMessageSuppression() {
  if (MessageDlgSuppressCount < UINT8_MAX) ++MessageDlgSuppressCount;
}

void LowerMessageSuppression() {
  if (MessageDlgSuppressCount > 0) --MessageDlgSuppressCount;
}
