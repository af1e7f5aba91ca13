// The installer's wizard: three pages (welcome and language, licence, destination and options)
// and the install step, with the command line, the choice of language and the check for a
// running copy of the program. Silent installs run the same install step without a window.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"
#include "setup/SetupInstall.h"

// Exit codes of zex_setup.
enum : int {
  kSetupExitOk = 0,
  kSetupExitRunning = 1,      // silent: a running copy prevented the install
  kSetupExitWriteFailed = 2,  // silent: a file could not be written
  kSetupExitNotRecorded = 3,  // a record could not be written, or the installed program does not run
  kSetupExitDamaged = 4,      // the payload or the string table is damaged
  kSetupExitNoDisplay = 5,    // no display and not silent
};

// The command line: "-d<folder>" (the first one given wins; "~/" at its start is the home
// folder) and "-s..." (silent). Only "-" starts a switch: "/" begins a path.
struct TSetupCommandLine {
  bool Silent = false;
  bool HasFolder = false;
  std::string Folder;
};
TSetupCommandLine ParseSetupCommandLine(const std::vector<std::string>& args);

// The interface language (an index of kSetupLanguages) of the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty; English when it names none of ours.
int SetupLanguageForLocale(const char* lcAll, const char* lcMessages, const char* lang);

// Whether a copy of the program runs: an answering instance socket of this user (as root, of any
// user), or a process whose program file is programFile.
struct TRunningProbe {
  std::vector<std::string> InstanceFolders;  // with "/"
  std::string ProcRoot = "/proc";
};
TRunningProbe DefaultRunningProbe();
bool IsProgramRunning(const std::string& programFile, const TRunningProbe& probe = DefaultRunningProbe());

// A small task-modal message box with the installer's caption (string 260).
enum TSetupMessageKind { smkError, smkInformation, smkQuestion };
enum TSetupMessageButtons { smbOK, smbYesNo, smbAbortRetryIgnore };
// Gives mrOk, mrYes, mrNo, mrAbort, mrRetry or mrIgnore (mrCancel when closed otherwise).
int ShowSetupMessage(const std::string& text, TSetupMessageKind kind, TSetupMessageButtons buttons);

// Who the program is started as when the installer runs as root: the user named by SUDO_UID or
// PKEXEC_UID (not root). False when there is none.
struct TInvokingUser {
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::string Name, Home;
};
bool FindInvokingUser(TInvokingUser& user);
// Starts the installed program: as a user, as that user; as root, only as the invoking user,
// dropped to them (groups, group, user, each checked) with their HOME, USER and runtime folder,
// the display variables kept. False when nothing was started.
bool StartInstalledProgram(const std::vector<std::string>& argv);

// The installer's state between the pages and the install step.
struct TSetupState {
  int Language = kSetupEnglish;
  std::string InstallFolder;
  bool Portable = false;
  uint32_t Flags = sfAllUsers | sfDesktopShortcut | sfStartProgram;
  bool Silent = false;
  int Page = 0;
  bool PreviousInstall = false;
  bool Done = false;
  int ExitCode = kSetupExitOk;
  bool AsRoot = geteuid() == 0;
  // Replaceable for tests: the check for a running copy, the program start.
  std::function<bool(const std::string& program)> ProgramRunning;
  std::function<bool(const std::vector<std::string>& argv)> StartProgram;
  // A text to show (with its kind and buttons) and the answer; silent installs show nothing.
  std::function<int(const std::string&, TSetupMessageKind, TSetupMessageButtons)> Message;
};

// Fills the state from the records of an earlier install, the locale and the command line.
void InitSetupState(TSetupState& state, const std::vector<std::string>& args);
// The install folder made a destination; the settings file in it forces a portable copy
// (returns whether it does).
bool NormalizeSetupFolder(TSetupState& state);
// The install step. False when it stays on the destination page (a message said why); true when
// the install ended, well or not (state.ExitCode says which; state.Done is set).
bool RunSetupInstallStep(TSetupState& state);
// Runs "<program> --version" as the user the program would run as, within timeoutMs. False with
// what the program or its loader said (or why it could not run) in message.
bool InstalledProgramRuns(const std::string& program, std::string& message, int timeoutMs = 10000);

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TImage;
class TLabel;
class TMemo;
class TPanel;

class TMainForm : public TForm {
 public:
  explicit TMainForm(TSetupState& state);
  const char* ClassName() const override { return "TMainForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TMainForm"}; }
  void Loaded() override;
  bool CloseQuery() override;

  // The one handler of every control, and the refresh of the page without a sender.
  void UpdatePage(TObject* sender);
  void GoToPage(int page);

  TSetupState& State;
  int HandlerGate = 0;
  TPanel *TPan = nullptr, *WPan = nullptr, *LPan = nullptr, *DPan = nullptr;
  TLabel *TLbl = nullptr, *WLbl = nullptr, *LnLbl = nullptr;
  TImage* Img = nullptr;
  TComboBox* LnBx = nullptr;
  TMemo* LMemo = nullptr;
  TCheckBox *LiBx = nullptr, *PBx = nullptr, *ABx = nullptr, *DkBx = nullptr, *LBx = nullptr;
  TEdit* DEdt = nullptr;
  TButton *BwBtn = nullptr, *PIBtn = nullptr, *BBtn = nullptr, *NBtn = nullptr, *CBtn = nullptr;
};

// Reads the installer's form descriptions (the built-in ones: the installer has no language
// packs) and registers the control classes its form uses. Once per process.
void PrepareSetupForms();
// The whole run after the payload was loaded: silent without a window, else the wizard on the
// host that is installed (the caller makes it). The process's exit code.
int RunSetupWizard(const std::vector<std::string>& args, bool haveHost);
