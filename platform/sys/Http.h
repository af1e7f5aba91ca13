// HTTPS GET requests over libcurl: certificates are verified, proxies come from the environment,
// and only https is ever spoken (redirects included). The caller receives the response status and
// length before the body, then the body in blocks, and can stop the transfer at either point.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct THttpResponse {
  int Status = 0;
  int64_t ContentLength = -1;  // bytes of this body, -1 when not sent
  int64_t RangeStart = -1;     // from Content-Range of a 206 response
  int64_t RangeTotal = -1;     // the whole resource's length from Content-Range, -1 when unknown
};

struct THttpResult {
  bool Completed = false;  // the transfer ended cleanly (every announced byte arrived)
  bool Stopped = false;    // a callback stopped it
  bool TooLarge = false;   // the body is, or was announced as, longer than MaxBytes
  bool TimedOut = false;   // the time limit ran out (or the transfer stalled)
  int Status = 0;
  std::string Error;  // the library's description of a failure
};

class THttpGet {
 public:
  std::string Url;  // must begin with "https://"
  std::string UserAgent;
  int64_t ResumeFrom = 0;  // asks for the bytes from this offset on (a range request)
  // Called once, before the first body byte (or at the end of an empty body); false stops.
  std::function<bool(const THttpResponse&)> OnResponse;
  // Called with each block of the body; false stops.
  std::function<bool(const uint8_t* data, size_t size)> OnData;
  // Called now and then while the transfer runs, also while nothing arrives; false stops.
  std::function<bool()> OnTick;
  // The most body bytes taken (-1: no limit): a longer announced length is refused before the
  // body, and a body without one is stopped at the limit.
  int64_t MaxBytes = -1;
  // The whole transfer's time limit in milliseconds (0: none but the stall limit).
  int64_t TimeLimitMs = 0;

  THttpResult Perform();
};

// Initialises the HTTP library once at start-up; false when it is unusable.
bool InitHttp();
// A file of certificates to trust instead of the system's (used by tests with their own server).
extern std::string HttpCAFile;
// Seconds without progress after which a transfer counts as broken.
extern int HttpStallSeconds;
