// Message boxes. Every message that zex shows in a box goes through these functions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/Types.h"
#include "platform/ui/UiConsts.h"  // the modal results (mrOk ... mrYesToAll) are the results

// Message kinds.
enum : uint8_t { mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirmation = 3 };

// Button bits and the results they give.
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
};

// Shows text (UTF-8) with the buttons of the set; returns the result of the button pressed.
int ShowMessageDlg(const std::string& text, uint8_t kind, uint16_t buttons);
// A numbered question: the buttons come from the question table.
int ShowMessageDlgById(const std::string& text, uint8_t kind, uint8_t question);
int ShowError(const std::string& text);
int ShowInfo(const std::string& text);
// An error (OK alone) whose format takes the argument for its "%s".
void ShowErrorFmtW(const std::string& format, const WideString& arg);
// A question with Yes and No: true when the answer is Yes.
bool AskYesNo(const std::string& text);
// File-error kinds: 0 cannot create, 1 error writing, 2 cannot create folder, 3 error moving.
int ShowFileError(const WideString& path, uint8_t kind);

// Tests see every box through this hook; it returns the answer (nullptr restores the default).
using TMessageDlgHook = std::function<int(const std::string& text, uint8_t kind, uint16_t buttons)>;
void SetMessageDlgHook(TMessageDlgHook hook);
