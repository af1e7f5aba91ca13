// The update check: a background download fetches the signed description of the released
// versions, news and language packs; start-up turns its result into notifications, and "Check for
// updates" runs it at once. A newer version's setup program is downloaded in a second thread,
// checked against the hash of the signed description and run when the program ends. After an
// installation the next start copies the newly installed data files to the user's data folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/Download.h"
#include "foundation/FormBase.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Types.h"

class TCheckUpdateForm;
class TContactingForm;
class TLabel;

struct TUpdateCheck {
  // The automatic check: 0 not started, 1 started, 2 handled (or switched off, or the user ran
  // the check).
  uint8_t AutoCheckPhase = 0;
  // 0 not started, 1 download running, 2 failed, 3 description read.
  uint8_t State = 0;
  WideString DescriptionFile, SignatureFile;
  std::string SetupUrl, SetupSha256;
  std::string Details;  // UTF-8, CR LF line breaks, the newest version first
  std::string BetaVersion, BetaUrl;
  bool UpdateAvailable = false;
  std::string LatestVersion;
  // Three CR-separated lines per fresh news item: text, key, address.
  std::string News;
  int32_t SoundSchemeSize = 0;
  std::unique_ptr<std::thread> NewsThread;
  TContactingForm* ContactingForm = nullptr;
  TCheckUpdateForm* UpdateForm = nullptr;
};
TUpdateCheck& UpdateCheck();

// The server paths of the description and its detached signature.
extern const char* const kUpdateDescriptionPath;
extern const char* const kUpdateSignaturePath;

// The public key the description is signed with (32 bytes); empty when the build names none,
// and then no setup is ever downloaded. Tests set their own.
std::string& UpdatePublicKey();
// Whether the signature (64 bytes, Ed25519, detached) is the key's over the text.
bool VerifyUpdateSignature(std::string_view text, std::string_view signature);
// The SHA-256 of a file in lower-case hexadecimal; empty when it cannot be read.
std::string FileSha256(const WideString& path);

// Reads a verified description into UpdateCheck (the fields of the version entries, news and
// the beta) at the time now; a language pack newer than the one in use sets the settings flag.
void ReadUpdateDescription(std::string_view text, TDateTime now);

void StartUpdateCheck();
// Waits for the download, checks the signature and reads the description (State 3), else State 2.
void FinishUpdateCheck();
// Command 101210 and the new version's details link: the check runs now and its outcome is shown.
void CheckForUpdatesNow();
// What the check found, told to the user: the failure, the new version's window, a newer beta
// (its page opens only when it is a web address) or that this is the latest version.
void ShowUpdateCheckOutcome();
// The update-check part of the notification upkeep: starts the automatic check when it is
// switched on, and posts its outcome (new version, failure, news, an updated sound scheme) once it
// has arrived.
void UpdateCheckNotifications();
// Whether the site's standard sound scheme (of this size in bytes) differs from the one installed;
// false when none is installed (kind 7 offers it then) or the site gave no size.
bool StandardSchemeUpdated(int32_t siteSize);

// Downloads the setup program into path on a worker thread and checks it against the
// description's hash; true when it is now the program to run at exit. Meanwhile the main thread
// answers the worker's questions (retry after a failure) and, when cancelRequested says so, asks
// whether to abort: No lets the download go on. A setup that fails or is aborted is deleted.
bool DownloadAndVerifySetup(const WideString& path, TProgressTarget* progress,
                            const std::function<bool()>& cancelRequested);
// How a setup download ended: checked and pending, failed, aborted by the user, or not the setup
// the description names (deleted).
enum class TSetupDownload { Ready, Failed, Aborted, Rejected };
TSetupDownload DownloadSetup(const WideString& path, TProgressTarget* progress,
                             const std::function<bool()>& cancelRequested);
// Makes a downloaded setup the program run at exit when its hash is the description's.
bool AcceptDownloadedSetup(const WideString& path);

// The release notes of this version on the web site.
WideString ReleaseNotesAddress();
// Closes the main window once an update is ready to run (the shell sets it).
extern std::function<void()> UpdateCloseMainWindow;

// The after-install step at start-up (installed copies only).
void RunAfterInstallStep();

// The window shown while "Check for updates" waits for the server: the host's name, and no way to
// close it.
class TContactingForm : public TForm {
 public:
  explicit TContactingForm(const std::string& host);
  const char* ClassName() const override { return "TContactingForm"; }
  bool CloseQuery() override { return false; }
  TLabel* Text = nullptr;
};
void ShowContactingForm();
void HideContactingForm();

// A progress target the download's worker thread writes and the window's timer reads.
class TAtomicProgress : public TProgressTarget {
 public:
  void SetProgressRange(int64_t max) override;
  void SetProgressPosition(int64_t position) override;
  std::atomic<int64_t> Max{0}, Position{0};
};

// The new version's window: what changed, the release notes, and the update downloaded with its
// progress shown. Closing it during the download asks whether to abort.
class TCheckUpdateForm : public TFormEx {
 public:
  explicit TCheckUpdateForm(TComponent* owner);
  ~TCheckUpdateForm() override;
  const char* ClassName() const override { return "TCheckUpdateForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TCheckUpdateForm"}; }
  bool CloseQuery() override;
  void WndProc(TMessage& m) override;
  void MoreBtnClick();
  void UpdtBtnClick();
  // The progress bar brought up to what the download has received.
  void ShowProgress();

  WideString SetupFile;
  bool Finished = true;  // closing needs no confirmation
  bool Downloading = false;

 private:
  TAtomicProgress progress_;
  std::atomic<bool> cancelRequested_{false};
};
