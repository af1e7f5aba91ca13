#include "foundation/Download.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <thread>

#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"
#include "platform/sys/Files.h"
#include "platform/sys/Http.h"

TDownloadThreadStatus DownloadThreadStatus;
// The host is a build setting; the placeholder ".invalid" never resolves.
#ifndef ZEX_MAKER_WEB_HOST
#define ZEX_MAKER_WEB_HOST "zex.invalid"
#endif
std::string MakerWebHost = ZEX_MAKER_WEB_HOST;

bool MakerWebSiteConfigured() {
  return !MakerWebHost.empty() && MakerWebHost != "zex.invalid" &&
         !(MakerWebHost.size() > 8 && MakerWebHost.ends_with(".invalid"));
}

bool MakerWebSiteReported = false;

bool ReportNoMakerWebSite() {
  if (MakerWebSiteReported) return false;
  MakerWebSiteReported = true;
  ShowMessageDlg(Msg(2890), mkInformation, mbOK);
  return true;
}

namespace {

// Host names and paths come from the program and its settings; anything that could change what
// the address means (user parts, spaces, control characters, a second scheme) is refused.
bool IsPlainHost(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
      return false;
  return true;
}

bool IsPlainPath(const std::string& path) {
  for (unsigned char c : path)
    if (c <= 32 || c == 127 || c == '#' || c == '\\') return false;
  return true;
}

// The new file that collects one download beside its final place (see TAtomicFileStream).
class TPartFile {
 public:
  explicit TPartFile(const std::string& target) : target_(target) {}
  ~TPartFile() { Discard(); }
  bool Create() {
    Discard();
    try {
      file_ = std::make_unique<TAtomicFileStream>(target_);
    } catch (const Exception&) {
      return false;
    }
    return true;
  }
  bool Truncate() {
    if (!file_) return false;
    try {
      file_->SetSize(0);
    } catch (const Exception&) {
      return false;
    }
    return file_->Seek(0, soBeginning) == 0;
  }
  bool Write(const uint8_t* p, size_t n) { return file_ && file_->WriteAll(p, n); }
  // Puts the complete file in place of the target.
  bool Commit() {
    if (!file_) return false;
    bool ok = true;
    try {
      file_->Commit();
    } catch (const Exception&) {
      ok = false;
    }
    file_.reset();
    return ok;
  }
  void Discard() { file_.reset(); }

 private:
  std::string target_;
  std::unique_ptr<TAtomicFileStream> file_;
};

}  // namespace

int AskFromAnyThread(const std::string& text, int kind, int buttons) {
  if (IsMainThread()) return ShowMessageDlg(text, kind, buttons) & 0xFFFF;
  TDownloadThreadStatus& s = DownloadThreadStatus;
  s.Text = text;
  s.Kind = static_cast<uint8_t>(kind);
  s.Buttons = static_cast<uint16_t>(buttons);
  s.State = 5;
  while (s.State != 6) {
    // The main thread may cancel instead of answering.
    if (s.State == 4) return mrAbort;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return static_cast<int>(s.Result.load() & 0xFFFF);
}

TProgressTarget*& MainStatusBarProgress() {
  static TProgressTarget* target = nullptr;
  return target;
}

bool DownloadFile(const std::string& scheme, const std::string& host, const std::string& path,
                  const WideString& localPath, TProgressTarget* progress, uint8_t options,
                  const TDownloadLimits& limits) {
  const bool worker = !IsMainThread();
  const bool silent = options & doSilent;
  const bool showProgress = progress && (options & (doProgressBar | doStatusBarProgress));
  TDownloadThreadStatus& status = DownloadThreadStatus;
  auto fail = [&] {
    if (worker) status.State = 4;
    return false;
  };
  (void)scheme;  // plain http is never used: every address is fetched over https
  if (!IsPlainHost(host) || !IsPlainPath(path) || localPath.empty()) return fail();
  if (!InitHttp()) return fail();

  // Asks, keeping the transfer's state across the question; true for Retry.
  auto askRetry = [&](const std::string& text) {
    if (silent) return false;
    uint8_t saved = status.State;
    bool retry = AskFromAnyThread(text, mkError, mbAbort | mbRetry) == mrRetry;
    if (retry && worker) status.State = saved;
    return retry;
  };
  auto cancelled = [&] {
    if (limits.Cancelled && limits.Cancelled()) return true;
    if (!worker) return false;
    while (status.State == 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return status.State == 3 || status.State == 4;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(1, limits.TimeLimitSeconds));

  std::string target = WideToUtf8(localPath);
  // A folder that cannot be made shows when the part file cannot be created beside the target.
  if (size_t slash = target.rfind('/'); slash != std::string::npos && slash > 0)
    SysForceDirectories(target.substr(0, slash));
  TPartFile part(target);
  bool created = false;
  int64_t received = 0;
  int64_t lastLength = -1;  // the resource's length at the previous attempt, -1 unknown
  const std::string url = "https://" + host + "/" + path;

  for (;;) {
    bool restartNow = false, writeFailed = false, badResponse = false, stopped = false;
    int64_t length = -1;
    THttpGet get;
    get.Url = url;
    get.UserAgent = Msg(SProgramName);
    get.ResumeFrom = received;
    // The limits hold for the whole resource over every attempt.
    // Rounded up, so that the transfer's own timer never runs out before the deadline does.
    const int64_t leftMs =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (leftMs <= 0) break;
    get.TimeLimitMs = leftMs;
    if (limits.MaxBytes >= 0) get.MaxBytes = std::max<int64_t>(0, limits.MaxBytes - received);
    get.OnTick = [&] {
      if (!cancelled()) return true;
      stopped = true;
      return false;
    };
    get.OnResponse = [&](const THttpResponse& r) {
      if (r.Status != 200 && r.Status != 206) {
        badResponse = true;
        return false;
      }
      if (received > 0) {
        // A resumed transfer continues only where the same resource goes on at our offset.
        bool resumes = r.Status == 206 && r.RangeStart == received && r.RangeTotal >= 0 && r.RangeTotal == lastLength;
        if (!resumes) {
          received = 0;
          if (!part.Truncate()) {
            writeFailed = true;
            return false;
          }
          if (r.Status != 200) {
            restartNow = true;  // ask again for the whole resource
            return false;
          }
        }
      } else if (r.Status == 206) {
        badResponse = true;  // a range we did not ask for
        return false;
      }
      length = r.Status == 206 ? r.RangeTotal : r.ContentLength;
      lastLength = length;
      if (showProgress) {
        progress->SetProgressRange(length >= 0 ? length : kUnknownDownloadLength);
        progress->SetProgressPosition(received);
      }
      return true;
    };
    get.OnData = [&](const uint8_t* data, size_t size) {
      while (!part.Write(data, size)) {
        if (!askRetry(FormatMsg(SErrorWritingFile, {TFormatArg(localPath)}))) {
          writeFailed = true;
          return false;
        }
      }
      received += static_cast<int64_t>(size);
      if (showProgress) progress->SetProgressPosition(received);
      if (cancelled()) {
        stopped = true;
        return false;
      }
      return true;
    };

    if (!created) {
      if (!part.Create()) {
        askRetry(FormatMsg(SErrorWritingFile, {TFormatArg(localPath)}));
        return fail();
      }
      created = true;
    }
    THttpResult r = get.Perform();
    // Too long, too slow or stopped by the user: asking again would not change it.
    // The transfer's timer and ours tick apart by a few milliseconds: a time-out that near the
    // deadline is the deadline's.
    const bool overTime = r.TimedOut && std::chrono::steady_clock::now() + std::chrono::milliseconds(50) >= deadline;
    if (writeFailed || stopped || r.TooLarge || overTime) break;
    if (restartNow) continue;
    if (r.Completed && !badResponse && (r.Status == 200 || r.Status == 206) && (length < 0 || received == length)) {
      if (!part.Commit()) {
        askRetry(FormatMsg(SErrorWritingFile, {TFormatArg(localPath)}));
        break;
      }
      if (worker) status.State = 3;
      return true;
    }
    // Broken connection, refused address, truncated body or an error status.
    if (r.Status == 200 && received > 0 && !badResponse && get.ResumeFrom > 0) {
      // The server ignored the range: start over from the beginning.
      received = 0;
      if (!part.Truncate()) break;
      continue;
    }
    if (!askRetry(FormatMsg(SCannotConnect, {TFormatArg(host)}))) break;
  }
  part.Discard();
  return fail();
}
