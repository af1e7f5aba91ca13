/*
 * Keeps one stop flag for the whole program, which a new progress display lowers, and tests texts
 * against a fixed list of web-address endings.
 */
#include "foundation/ServicesStandIn.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

// ---- The main window and the document window

void BeginProgressForFile(int64_t total, int32_t format, const WideString& fileName) {
  // Lowered before the link is called, and even when no handler is set, so an old request cannot
  // stop the new work.
  ProgressStopRequest() = false;
  if (InterfaceLink().Progress.BeginForFile) InterfaceLink().Progress.BeginForFile(total, format, fileName);
}

std::atomic<bool>& ProgressStopRequest() {
  static std::atomic<bool> stop{false};
  return stop;
}


// ---- The application shell


// ---- The AutoCorrect data

bool IsWebAddressEnding(const WideString& ending) {
  static const char16_t* const kEndings[] = {u"com", u"org", u"net", u"edu", u"gov", u"info", u"biz", u"io",
                                             u"de",  u"uk",  u"fr",  u"us",  u"eu",  u"ru",   u"jp",  u"it",
                                             u"nl",  u"ca",  u"au",  u"es",  u"ch",  u"at",   u"be",  u"pl"};
  // The ending is compared without its dot: "COM" matches, ".com" does not.
  WideString e = AsciiLowerW(ending);
  for (const char16_t* k : kEndings)
    if (e == k) return true;
  return false;
}
