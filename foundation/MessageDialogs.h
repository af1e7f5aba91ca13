// Message boxes: every message that zex shows in a box goes through ShowMessageDlg and its
// wrappers. Numbered questions take their buttons from a fixed table and can be switched off by
// the user, who then gets the remembered answer without a box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Dialogs.h"
#include "platform/rtl/Types.h"

// Button sets used by the message functions.
enum : uint16_t {
  mbYesNo = mbYes | mbNo,
  mbYesNoCancel = mbYes | mbNo | mbCancel,
  mbOKCancel = mbOK | mbCancel,
  mbRetryCancel = mbRetry | mbCancel,
  mbNoIgnore = mbNo | mbIgnore,
};

// Results are the modal results: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No,
// 8 All, 9 No to All, 10 Yes to All.
int ShowMessageDlgFmt(const std::string& format, const std::string& arg, uint8_t kind, uint16_t buttons);
int ShowMessageDlgFmtW(const std::string& format, const WideString& arg, uint8_t kind, uint16_t buttons);
void ShowInfoFmtInt(const std::string& format, int arg);
void ShowInfoFmt(const std::string& format, const std::string& arg);
void ShowInfoFmtPChar(const std::string& format, const char* arg);
void ShowInfoFmtW(const std::string& format, const WideString& arg);
bool AskYesNo(const std::string& text);
int ShowWarning(const std::string& text);
void ShowWarningFmt(const std::string& format, const std::string& arg);
void ShowWarningFmtW(const std::string& format, const WideString& arg);
void ShowErrorFmtW(const std::string& format, const WideString& arg);

// Numbered questions 0-48.
int ShowMessageDlgByIdFmtW(const std::string& format, const WideString& arg, uint8_t kind, uint8_t question);

struct TQuestionInfo {
  uint16_t Buttons;
  uint16_t NamingMessageId;  // the message that names the question in the list of optional messages
};
constexpr int kQuestionCount = 49;
extern const TQuestionInfo QuestionTable[kQuestionCount];

// ShowMessageDlg, ShowMessageDlgById, ShowError, ShowInfo, ShowFileError and the test hook are
// declared in Dialogs.h. File errors with Retry and Cancel: callers that write loop until the
// result is Cancel.

// A standard dialog with one list box; the index chosen, or -1 when cancelled.
int ChooseFromList(const WideString& caption, const std::vector<WideString>& items, int preselected, int helpContext);

// The optional-message byte of question n (0-48: the [General] "OptMsg" setting; 0 for others):
// bit 7 set = switched off, bits 0-6 the bit number of the button that answers it.
uint8_t& OptionalMessageByte(int n);

// While above 0 no box is shown and every message answers Cancel.
extern uint8_t MessageDlgSuppressCount;
// Raise and lower that counter around work that must not show boxes (spell-checker queries).
void RaiseMessageSuppression();
void LowerMessageSuppression();
// When set, the next ShowMessageDlgById is shown as an unnumbered message; cleared by that call.
extern bool NextMessageDlgUnnumbered;
