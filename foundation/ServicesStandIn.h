// Stand-ins for services that other parts of zex provide but that are not in the tree yet: the
// data folders and temporary folders, message dialogs, status-bar progress, system sounds and
// the document window's key-repeat state. Each keeps the name and the least behaviour that the
// archive, download, sound and language-pack code needs; the real implementations replace them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

// Message dialog results and button sets used here.
enum : int { mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };
enum : int { mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirmation = 3 };
enum : int { mbAbortRetry = 48 };

// Without a dialog layer: no window can ask, so questions take their cautious answer (Abort,
// Cancel, No). The text of the last message is kept for tests.
int ShowMessageDlg(const std::string& text, int kind, int buttons);
void ShowErrorFmtW(const std::string& format, const WideString& arg);
bool AskYesNo(const std::string& text);
extern std::string StandInLastMessage;

// Data folders: kind 4 is the user data folder ($XDG_DATA_HOME/zex, else ~/.local/share/zex).
// Paths end in "/". The folder is created.
WideString GetDataFolder(int kind);
WideString GetDataFilePath(const WideString& name);
// A new empty private folder for temporary files, ending in "/".
WideString CreateTempSubfolder();

// Status-bar progress of the main window.
void BeginProgress(int64_t total, const WideString& caption);
void EndProgress();

// Removes the pending notifications of a kind from the main window.
void RemoveNotifications(int kind);

// The system's own sound for a beep type (16, 32, 48, 64).
void PlaySystemSound(int beepType);
// Whether the active document window saw the key repeating (more than one key-down since the
// last key release).
bool ActiveDocKeyRepeating();
