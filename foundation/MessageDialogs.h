// Message boxes: every message that zex shows in a box goes through ShowMessageDlg and its
// wrappers. Numbered questions take their buttons from a fixed table and can be switched off by
// the user, who then gets the remembered answer without a box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

// Message kinds.
enum : uint8_t { mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirmation = 3 };

// Button bits; the dialog lays the buttons out in bit order.
enum : uint16_t {
  mbYes = 1,
  mbNo = 2,
  mbOK = 4,
  mbCancel = 8,
  mbAbort = 16,
  mbRetry = 32,
  mbIgnore = 64,
  mbAll = 128,
  mbNoToAll = 256,
  mbYesToAll = 512,
  mbHelp = 1024,
  mbYesNo = mbYes | mbNo,
  mbYesNoCancel = mbYes | mbNo | mbCancel,
  mbOKCancel = mbOK | mbCancel,
  mbRetryCancel = mbRetry | mbCancel,
  mbNoIgnore = mbNo | mbIgnore,
};

// Results are the modal results: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No,
// 8 All, 9 No to All, 10 Yes to All.
int ShowMessageDlg(const std::string& text, int kind, uint16_t buttons);
int ShowMessageDlgFmt(const std::string& format, const std::string& arg, int kind, uint16_t buttons);
int ShowMessageDlgFmtW(const std::string& format, const WideString& arg, int kind, uint16_t buttons);
int ShowInfo(const std::string& text);
void ShowInfoFmtInt(const std::string& format, int arg);
void ShowInfoFmt(const std::string& format, const std::string& arg);
void ShowInfoFmtPChar(const std::string& format, const char* arg);
void ShowInfoFmtW(const std::string& format, const WideString& arg);
bool AskYesNo(const std::string& text);
int ShowWarning(const std::string& text);
void ShowWarningFmt(const std::string& format, const std::string& arg);
void ShowWarningFmtW(const std::string& format, const WideString& arg);
int ShowError(const std::string& text);
void ShowErrorFmtW(const std::string& format, const WideString& arg);

// Numbered questions 0-48.
int ShowMessageDlgById(const std::string& text, int kind, int question);
int ShowMessageDlgByIdFmtW(const std::string& format, const WideString& arg, int kind, int question);

struct TQuestionInfo {
  uint16_t Buttons;
  uint16_t NamingMessageId;  // the message that names the question in the list of optional messages
};
constexpr int kQuestionCount = 49;
extern const TQuestionInfo QuestionTable[kQuestionCount];

// File errors: 0 cannot create file, 1 error writing file (Retry and Cancel), 2 cannot create
// folder, 3 error moving file (OK). Callers that write loop until the result is Cancel.
int ShowFileError(const WideString& path, int kind);

// A standard dialog with one list box; the index chosen, or -1 when cancelled.
int ChooseFromList(const WideString& caption, const std::vector<WideString>& items, int preselected, int helpContext);

// While above 0 no box is shown and every message answers Cancel.
extern uint8_t MessageDlgSuppressCount;
// When set, the next ShowMessageDlgById is shown as an unnumbered message; cleared by that call.
extern bool NextMessageDlgUnnumbered;
