// One interface refresh of the command layer: the verdict and the checked state of every id of
// the COMMANDS table, on the generated 400-page document with about ten pages selected, as the
// main window's full refresh asks them. Prints microseconds per pass; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "commands/Command.h"
#include "document/Document.h"
#include "foundation/MenuResources.h"
#include "platform/rtl/StringList.h"
#include "tests/support/LongDocument.h"

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

int main() {
  std::unique_ptr<TDoc> doc = BuildLongDocument(400);
  // About ten pages from the middle of the document.
  const int32_t pars = doc->ParCount(), first = pars / 2, last = std::min(pars - 1, first + pars / 40);
  doc->SelectRange(first, 0, last, 0, 0);

  TStringList list;
  GetAllIdStrings(IdStringResource("COMMANDS"), list, idtCommands);
  std::vector<TCommandId> ids;
  for (int i = 0; i < list.Count(); ++i) ids.push_back(static_cast<TCommandId>(list.GetObject(i)));

  PushActiveDocument(doc.get());
  std::vector<double> times;
  int32_t enabled = 0;
  for (int pass = 0; pass < 21; ++pass) {
    const auto t0 = Clock::now();
    BeginSelectionFactsRefresh();
    enabled = 0;
    for (TCommandId id : ids) {
      enabled += IsCommandEnabled(id);
      GetCommandState(id);
    }
    EndSelectionFactsRefresh();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  PopActiveDocument();
  std::sort(times.begin(), times.end());
  std::printf("command refresh: %zu ids (%d enabled), %d paragraphs selected of %d: median %.0f us, max %.0f us\n",
              ids.size(), enabled, last - first + 1, pars, times[times.size() / 2], times.back());
  return 0;
}
