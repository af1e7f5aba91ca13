// The Go To window on the generated 400-page document: refreshed for "Line" (every laid-out line
// counted and the caret's found), and a jump to the last line. Prints figures; never fails.
#include <chrono>
#include <cstdio>

#include "bench/NoLeakChecks.h"
#include "commands/Command.h"
#include "controls/ValEdit.h"
#include "dialogs/GoTo.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/StdControls.h"
#include "tests/support/LongDocument.h"

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }
}  // namespace

int main() {
  TNoLeakChecks noLeakChecks;
  THeadlessDriver driver;
  // The active document is the command layer's: without it the window counts nothing.
  InstallCommandLayer();
  std::unique_ptr<TDoc> doc = BuildLongDocument(400);
  doc->FormatAllPages();
  PushActiveDocument(doc.get());
  if (ActiveDocument() != doc.get()) {
    fprintf(stderr, "the document did not become the active one\n");
    return 1;
  }
  ShowGoToForm();
  TGoToForm* w = GoToForm();
  if (!w) return 1;
  w->SelectKind(gtLine);
  constexpr int kRuns = 20;
  const auto t0 = Clock::now();
  for (int i = 0; i < kRuns; ++i) w->Refresh();
  printf("Refreshed for Line (%d pages, %d lines): %.3f ms\n", doc->Pages->Count, w->Items.Count, Ms(t0) / kRuns);
  if (w->Items.Count == 0) {
    fprintf(stderr, "no lines counted: the figures would measure nothing\n");
    return 1;
  }
  const WideString last = Utf8ToWide(std::to_string(w->Items.Count));
  double total = 0;
  for (int i = 0; i < kRuns; ++i) {
    doc->DropSelection(0);
    doc->SetCaret(0, 0, 0, 0);
    w->NumUpDnEdt->SetText(last);
    const auto t1 = Clock::now();
    w->GoToBtn->Click();
    total += Ms(t1);
  }
  printf("Jumped to the last line (paragraph %d of %d): %.3f ms\n", doc->Caret.Pos.Par, doc->ParCount(), total / kRuns);
  FreeGoToForm();
  PopActiveDocument();
  return 0;
}
