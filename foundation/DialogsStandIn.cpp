// Until the message dialog form exists, boxes are written to stderr and answered with the default
// button. A stand-in cannot let anyone fix a problem, so it never answers Retry.
#include <cstdio>

#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "platform/rtl/Strings.h"

namespace {

TMessageDlgHook& Hook() {
  static TMessageDlgHook hook;
  return hook;
}

int DefaultAnswer(uint16_t buttons) {
  if (buttons & mbOK) return mrOk;
  if (buttons & mbYes) return mrYes;
  if (buttons & mbCancel) return mrCancel;
  if (buttons & mbNo) return mrNo;
  return mrCancel;
}

// The button sets of the numbered questions that code asks so far; others default to Yes/No.
uint16_t QuestionButtons(uint8_t question) { return mbYes | mbNo; }

}  // namespace

void SetMessageDlgHook(TMessageDlgHook hook) { Hook() = std::move(hook); }

int ShowMessageDlg(const std::string& text, uint8_t kind, uint16_t buttons) {
  if (Hook()) return Hook()(text, kind, buttons);
  fprintf(stderr, "zex: %s\n", text.c_str());
  return DefaultAnswer(buttons);
}

int ShowMessageDlgById(const std::string& text, uint8_t kind, uint8_t question) {
  return ShowMessageDlg(text, kind, QuestionButtons(question));
}

int ShowError(const std::string& text) { return ShowMessageDlg(text, mkError, mbOK); }

int ShowInfo(const std::string& text) { return ShowMessageDlg(text, mkInformation, mbOK); }

void ShowErrorFmtW(const std::string& format, const WideString& arg) {
  ShowMessageDlg(Format(format, {TFormatArg(arg)}), mkError, mbOK);
}

bool AskYesNo(const std::string& text) { return ShowMessageDlg(text, mkConfirmation, mbYes | mbNo) == mrYes; }

int ShowFileError(const WideString& path, uint8_t kind) {
  static const char* const kTexts[] = {"Cannot create file \"%s\".", "Error writing file \"%s\".",
                                       "Cannot create folder \"%s\".", "Error moving file \"%s\"."};
  uint16_t buttons = kind <= 1 ? (mbRetry | mbCancel) : mbOK;
  std::string text = Format(kTexts[kind & 3], {TFormatArg(WideToUtf8(path))});
  return ShowMessageDlg(text, mkError, buttons);
}
