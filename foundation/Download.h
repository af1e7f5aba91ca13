// Downloads from the program's web site and from addresses that other parts give: one function,
// DownloadFile, for the main thread and for a worker thread. Only https is used. The file at the
// local path is replaced only by a complete download; questions from a worker go to the main
// thread through the process-wide hand-over record.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/Types.h"

// The hand-over record between a download worker and the main thread.
struct TDownloadThreadStatus {
  // 0 idle; 1 running; 2 paused while the main thread asks; 3 finished; 4 failed or cancelled;
  // 5 a question is waiting; 6 the question was answered.
  std::atomic<uint8_t> State{0};
  uint8_t Kind = 0;
  uint16_t Buttons = 0;
  std::string Text;  // UTF-8; written before State becomes 5
  std::atomic<uint32_t> Result{0};
};
extern TDownloadThreadStatus DownloadThreadStatus;

// Download options.
enum : uint8_t {
  doSilent = 1,            // never ask; every failure ends the transfer
  doProgressBar = 4,       // progress on the given progress bar
  doStatusBarProgress = 8  // progress on the given status bar of the main window
};

// What shows a download's progress (a progress bar, the main window's status bar).
class TProgressTarget {
 public:
  virtual ~TProgressTarget() = default;
  virtual void SetProgressRange(int64_t max) = 0;
  virtual void SetProgressPosition(int64_t position) = 0;
};

// What shows the progress of downloads that ask for doStatusBarProgress: the main window's status
// bar, which the shell installs (nullptr without one: nothing is shown).
TProgressTarget*& MainStatusBarProgress();

// The length shown when the server sends none.
constexpr int64_t kUnknownDownloadLength = 2147483647;

// What one download may take: its size, its time (over all its attempts) and whether the user
// stopped it (asked now and then, also while nothing arrives; true stops the download).
constexpr int64_t kDefaultDownloadBytes = 512ll << 20;
constexpr int32_t kDefaultDownloadSeconds = 3600;
struct TDownloadLimits {
  int64_t MaxBytes = kDefaultDownloadBytes;
  int32_t TimeLimitSeconds = kDefaultDownloadSeconds;
  std::function<bool()> Cancelled;
};

// Fetches "https://host/path" into localPath. scheme may be empty; any scheme other than https
// is replaced by https. True when the whole resource was stored. A resource longer than the
// limit, one that takes longer than the time limit, and one the user stopped leave no file and
// are not offered again.
bool DownloadFile(const std::string& scheme, const std::string& host, const std::string& path,
                  const WideString& localPath, TProgressTarget* progress, uint8_t options,
                  const TDownloadLimits& limits = TDownloadLimits());

// Asks a question in the main thread: directly there, through DownloadThreadStatus from any other
// thread. Returns the result code.
int AskFromAnyThread(const std::string& text, int kind, int buttons);

// The host of the program's web site (downloads of schemes and language packs, help, updates):
// a build setting, the placeholder "zex.invalid" when the build names none.
extern std::string MakerWebHost;
// Whether MakerWebHost names a real site (not the placeholder nor another ".invalid" name).
bool MakerWebSiteConfigured();
// Says that no web site is configured, the first time in a run only; true when it was said.
bool ReportNoMakerWebSite();
// Whether it was said in this run (tests start afresh).
extern bool MakerWebSiteReported;
