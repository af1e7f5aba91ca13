// Copying the program to another location: a portable copy (everything in one folder that can be
// moved, say to a USB stick) from an installed copy, or an installed copy from a portable one.
// The installed layout: the program at <install>/bin/zex, "Install.log" at <install>/, the shared
// data at <install>/share/Quorvale/.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FormBase.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Types.h"
#include "platform/sys/InstallRecords.h"

// The installer's rules (platform/sys/InstallRecords.h) with the copy dialog's default roots.
// The folder programs are installed under: /opt as root, else ~/.local/opt (no final "/").
WideString ProgramsFolder();
// The destination a typed text names (no final "/"): trimmed, final "/" dropped; an empty or
// relative text gives the default root (the programs folder for an installed copy, the mount point
// of the program's file system, or the home folder when that is "/", for a portable one); a mount
// point, that default root or a programs folder itself gets "Quorvale" appended.
WideString NormalizeInstallFolder(const WideString& text, bool portableTarget);
// Whether a portable copy may be made in folder: never under the system's programs folders.
bool PortableTargetAllowed(const WideString& folder);
// The folders of an installed copy made in destination (with "/"), created when missing:
// 1 the hidden shared data, 3 the per-user data folder, 4 the user data folder an installed copy
// uses (slot 6 of the per-user zex.dat, else "Quorvale" in the documents folder).
WideString GetNonPortableFolder(uint8_t kind, const WideString& destination);

// ---- The copy job

// Pairs of source and target paths (UTF-8); a target ending in "/" is a folder to create.
struct TCopyJob {
  std::vector<std::pair<std::string, std::string>> Pairs;
  int SkippedLinks = 0;  // symbolic links met while listing: never copied
  // A target ending in "/" takes the source's file name.
  void AddFile(const std::string& source, const std::string& target);
  // The folder (target "/" added) and everything below it at the same relative paths, except the
  // direct entries named in skip.
  void AddFolder(const std::string& source, const std::string& target, const std::vector<std::string>& skip = {});
};
// A portable copy in destination: the program, the user data folder, the per-user zex.dat and
// settingsFile (the current settings, written by the caller) as "Quorvale.ini".
TCopyJob BuildPortableJob(const WideString& destination, const std::string& settingsFile);
// An installed copy from this portable one: the program folder's subfolders (but "Temp") and
// files (but the program, zex.dat and the settings) into the user data folder an installed copy
// uses, the program to <destination>/bin/zex, zex.dat to the per-user data folder.
TCopyJob BuildNonPortableJob(const WideString& destination);

// ForceFoldersLogged, which makes a folder and its missing parents: platform/sys/InstallRecords.h.

enum : uint8_t { isCopying = 1, isFinished = 2, isAborted = 3 };

// Copies a job file by file on a worker thread. A target that cannot be written is asked about on
// the main thread (Abort, Retry or Ignore); links are skipped; the owner polls State and
// CopiedCount, and sets Held to make the worker wait between files while it asks the user.
class TInstallThread : public TThread {
 public:
  explicit TInstallThread(TCopyJob job) : job_(std::move(job)) {}
  ~TInstallThread() override;
  std::atomic<uint8_t> State{isCopying};
  std::atomic<int> CopiedCount{0};
  std::atomic<bool> Held{false};
  // The question about a target (Abort, Retry, Ignore: mrAbort, mrRetry, mrIgnore); the error box
  // when unset. Called on the main thread.
  std::function<int(const std::string& text)> AskOnError;
  int Count() const { return static_cast<int>(job_.Pairs.size()); }
  // Valid once State left isCopying: the folders the copy made, outer first, and links skipped.
  const std::vector<std::string>& MadeFolders() const { return made_; }
  int SkippedLinks() const { return skipped_; }
  void Start() {
    started_ = true;
    TThread::Start();
  }
  // Waits for the worker to end (on the main thread, answering its questions meanwhile).
  void Join();

 protected:
  void Execute() override;

 private:
  TCopyJob job_;
  std::vector<std::string> made_;
  int skipped_ = 0;
  bool started_ = false;
  std::string errorText_;
  uint16_t answer_ = 0;
};

// The finishing steps of an installed copy, on the main thread once the copy finished: the
// launcher and its desktop copy, the records file, the settings, the install stamp and the log
// of it all in <destination>/Install.log. made: the folders the copy made. False when the log
// could not be written.
bool FinishNonPortableCopy(const WideString& destination, const std::vector<std::string>& made);

// ---- The dialog

class TEdit;
class TImage;
class TLabel;
class TButton;
class TProgressBar;

// Two steps: an explanation of the copy to be made, then its destination; the copy runs with a
// progress bar and the dialog closes with OK when it is done, cancelled when it was aborted.
class TInstallToForm2 : public TStdDlgForm {
 public:
  TInstallToForm2();
  ~TInstallToForm2() override;
  const char* ClassName() const override { return "TInstallToForm2"; }
  std::vector<std::string> FormClassChain() const override { return {"TInstallToForm2"}; }
  void ConfirmOK(TObject* sender) override;
  bool CloseQuery() override;
  void WndProc(TMessage& m) override;

  bool OnSecondStep = false;
  bool AbortConfirmed = false;
  std::unique_ptr<TInstallThread> InstallThread;
  WideString Destination;
  bool PortableTarget = false;
  // The question about a file that cannot be written, passed to the thread (tests answer it).
  std::function<int(const std::string& text)> AskOnError;

  void BrowseBtnClick();
  // The edit's text made a destination; back into the edit and into Destination.
  void NormalizeInstallFolder();
  // What the 50 ms timer does while the copy runs.
  void PollInstall();

  TImage* Img = nullptr;
  TLabel* IntroLbl = nullptr;
  TLabel* DestLbl = nullptr;
  TEdit* DestDirEdt = nullptr;
  TButton* BrowseBtn = nullptr;
  TLabel* PSLbl = nullptr;
  TLabel* ProgressLbl = nullptr;
  TProgressBar* ProgressBar = nullptr;

 protected:
  void Loaded() override;

 private:
  void SecondStep();
  std::vector<std::string> made_;
  std::string settingsFile_;
};

// Runs the dialog (command 660); true when a copy was made.
bool RunInstallToDialog();
