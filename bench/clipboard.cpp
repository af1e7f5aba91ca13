// Copy of 50 pages of the generated 400-page document (structured: tables, notes, lists,
// pictures) onto the in-process clipboard, and Paste of that RTF into another document, in
// milliseconds. Prints figures; never fails.
//   bench_clipboard
#include <chrono>
#include <cstdio>
#include <memory>

#include "docwindow/Clipboard.h"
#include "document/Document.h"
#include "document/Operations.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LongDocument.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

}  // namespace

int main() {
  std::unique_ptr<TDoc> doc = BuildStructuredLongDocument(400);
  const int32_t pars = doc->StoryCounts[0];
  // An eighth of the body: some 50 of the 400 pages.
  const int32_t first = pars / 4, last = first + pars / 8;
  doc->SelectRange(first, 0, last, doc->ParLength(last) - 1, 0);
  TClipboardManager& m = ClipboardManager();
  auto t = Clock::now();
  m.Open(10000);
  m.Copy(*doc);
  m.Close();
  const double copyMs = Ms(t);
  size_t rtfBytes = 0;
  for (const auto& [mime, data] : m.LastOffer)
    if (mime == kMimeRtf) rtfBytes = data.size();
  std::printf("copy: %d paragraphs, %.1f ms, %zu bytes of RTF\n", last - first + 1, copyMs, rtfBytes);

  std::unique_ptr<TDoc> target = BuildPars({R"("")"}, true);
  TPasteRequest request;
  request.Mode = kStandardPasteMode;
  t = Clock::now();
  target->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
  std::printf("paste: %d paragraphs, %.1f ms\n", target->StoryCounts[0], Ms(t));
  return 0;
}
