/*
 * Runs an HTTPS GET through a libcurl easy handle and passes the answer to the caller's callbacks.
 * Perform blocks: meanwhile the header callback keeps the latest Content-Range, the first body
 * block triggers Announce, which hands over status and lengths, and the blocks are counted and
 * passed on. The libcurl callbacks share one TTransfer, where they note why they stopped; Perform
 * combines that with libcurl's return code into the result.
 */
#include "platform/sys/Http.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

std::string HttpCAFile;
int HttpStallSeconds = 60;

namespace {

struct TTransfer {
  THttpGet* Request;
  THttpResponse Response;
  std::string ContentRange;
  bool Announced = false;
  bool Stopped = false;
  CURL* Curl;
  int64_t Received = 0;
  bool TooLarge = false;
};

// prefix must be given in lower case, since only s is folded. n bounds the reading because
// libcurl's header data has no terminating zero.
bool StartsWithNoCase(const char* s, size_t n, const char* prefix) {
  size_t k = strlen(prefix);
  if (n < k) return false;
  for (size_t i = 0; i < k; i++)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// "bytes 100-199/1000" -> start 100, total 1000 ("*" for an unknown total).
void ParseContentRange(const std::string& v, THttpResponse& r) {
  const char* p = v.c_str();
  while (*p == ' ') p++;
  if (strncmp(p, "bytes", 5) != 0) return;
  p += 5;
  char* end;
  long long start = strtoll(p, &end, 10);
  if (end == p || *end != '-') return;
  const char* slash = strchr(end, '/');
  if (!slash) return;
  r.RangeStart = start;
  if (slash[1] >= '0' && slash[1] <= '9') r.RangeTotal = strtoll(slash + 1, nullptr, 10);
}

size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
  TTransfer& t = *static_cast<TTransfer*>(user);
  size_t n = size * count;
  // A new status line begins the headers of another response (after a redirect).
  if (StartsWithNoCase(data, n, "http/")) t.ContentRange.clear();
  if (StartsWithNoCase(data, n, "content-range:")) {
    t.ContentRange.assign(data + 14, n - 14);
    while (!t.ContentRange.empty() && (t.ContentRange.back() == '\r' || t.ContentRange.back() == '\n'))
      t.ContentRange.pop_back();
  }
  // Any other count would make libcurl abort the transfer.
  return n;
}

bool Announce(TTransfer& t) {
  if (t.Announced) return true;
  t.Announced = true;
  long status = 0;
  curl_easy_getinfo(t.Curl, CURLINFO_RESPONSE_CODE, &status);
  t.Response.Status = static_cast<int>(status);
  curl_off_t length = -1;
  if (curl_easy_getinfo(t.Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
    t.Response.ContentLength = length;
  if (!t.ContentRange.empty()) ParseContentRange(t.ContentRange, t.Response);
  if (t.Request->OnResponse && !t.Request->OnResponse(t.Response)) {
    t.Stopped = true;
    return false;
  }
  return true;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
  TTransfer& t = *static_cast<TTransfer*>(user);
  size_t n = size * count;
  if (!Announce(t)) return 0;
  // The announced length is checked by the library; a body without one is counted here.
  if (t.Request->MaxBytes >= 0 && static_cast<int64_t>(n) > t.Request->MaxBytes - t.Received) {
    // With MaxBytes 1000 and 900 received, a block of 200 exceeds the 100 left and is refused
    // whole, so OnData sees none of it. Returning 0 makes libcurl abort.
    t.TooLarge = true;
    return 0;
  }
  t.Received += static_cast<int64_t>(n);
  if (n > 0 && t.Request->OnData && !t.Request->OnData(reinterpret_cast<const uint8_t*>(data), n)) {
    t.Stopped = true;
    return 0;
  }
  return n;
}

int TickCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  TTransfer& t = *static_cast<TTransfer*>(user);
  if (t.Request->OnTick && !t.Request->OnTick()) {
    t.Stopped = true;
    return 1;
  }
  return 0;
}

}  // namespace

bool InitHttp() {
  static std::once_flag once;
  static bool ok = false;
  // Several threads may arrive here at the same time; one initialises while the others wait. A
  // failure is remembered and not retried.
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

THttpResult THttpGet::Perform() {
  THttpResult result;
  if (!InitHttp()) {
    result.Error = "the HTTP library could not be initialised";
    return result;
  }
  if (Url.compare(0, 8, "https://") != 0) {
    result.Error = "only https addresses are fetched";
    return result;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.Error = "the HTTP library could not be initialised";
    return result;
  }
  // The values follow the member order of TTransfer, so a new member must be matched here. The
  // callbacks get a pointer to t, which therefore has to outlive curl_easy_perform.
  TTransfer t{this, {}, {}, false, false, curl, 0, false};
  char errorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!HttpCAFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, HttpCAFile.c_str());
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // Less than 1 byte per second for HttpStallSeconds ends the transfer with the same code as the
  // time limit, so TimedOut covers both.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(HttpStallSeconds));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  if (!UserAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent.c_str());
  if (ResumeFrom > 0) curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(ResumeFrom));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, HeaderCallback);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCallback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  if (MaxBytes >= 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBytes));
  if (TimeLimitMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(TimeLimitMs));
  if (OnTick) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, TickCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Progress calls are off by default; without this OnTick would not run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode rc = curl_easy_perform(curl);
  // An empty body never reaches the write callback: announce the response now.
  if (rc == CURLE_OK) Announce(t);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  result.Status = static_cast<int>(status);
  result.Stopped = t.Stopped;
  result.TooLarge = t.TooLarge || rc == CURLE_FILESIZE_EXCEEDED;
  result.TimedOut = rc == CURLE_OPERATION_TIMEDOUT;
  // A refusal after an empty body leaves rc at CURLE_OK, so Stopped is tested too. HTTP errors do
  // not matter here: a 404 whose body arrived is Completed, and the caller must look at Status.
  result.Completed = rc == CURLE_OK && !t.Stopped;
  if (rc != CURLE_OK) result.Error = errorText[0] ? errorText : curl_easy_strerror(rc);
  curl_easy_cleanup(curl);
  return result;
}
