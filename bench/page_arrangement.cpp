// Arranges 400 laid-out pages (a body, a column and a text area with one line each, a header and a
// footer) in the page view, the page view without white space, three pages a row and the draft
// view, and asks the visibility queries at many scroll positions. Prints microseconds per
// arrangement and nanoseconds per query; never fails.
#include <chrono>
#include <cstdio>

#include "document/Document.h"
#include "document/StandIns.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

TBox* Child(TBox& parent, const TRect& bounds, uint32_t flags, uint8_t area) {
  TBox* box = NewBox(&parent, bkBox);
  box->Bounds = bounds;
  box->Flags = flags;
  box->Area = area;
  parent.Add(box);
  return box;
}

void Place(TDoc& doc, TBox& box) {
  TPar& par = *doc.Par(0);
  TLine* line = NewLine(par);
  line->Index = par.LineCount();
  EnsureList(par.Lines);
  par.Lines->Add(line);
  EnsureList(box.Lines);
  line->Box = &box;
  box.Lines->Add(line);
}

void AddPages(TDoc& doc, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    TPage* page = NewBox(&doc);
    page->Bounds = TRect{0, 0, 12240, 15840};
    page->PageIndex = i;
    page->HeaderBox = Child(*page, TRect{1440, 720, 10800, 1440}, bfFlow | bfText, 3);
    TBox* body = Child(*page, TRect{1440, 1440, 10800, 14400}, bfBody, 255);
    TBox* column = Child(*body, TRect{0, 0, 9360, 12960}, bfColumn, 255);
    Place(doc, *Child(*column, TRect{0, 0, 9360, 12000}, bfFlow | bfText, 0));
    page->FooterBox = Child(*page, TRect{1440, 14400, 10800, 15120}, bfFlow | bfText, 3);
    doc.Pages->Add(page);
  }
}

void Time(const char* name, TDoc& doc, int rounds) {
  auto t0 = Clock::now();
  for (int i = 0; i < rounds; ++i) doc.ArrangePages();
  double arrange = Seconds(t0) / rounds;
  int64_t sum = 0, queries = 0;
  t0 = Clock::now();
  for (int32_t y = 0; y < doc.ExtentY; y += 37, ++queries) {
    doc.ScrollY = y;
    sum += doc.FirstVisiblePage() + doc.LastVisiblePage() + doc.MostVisiblePage();
  }
  double query = Seconds(t0) / static_cast<double>(queries);
  std::printf("%-22s %4d pages  %8.1f us/arrangement  %6.0f ns/query (%lld)\n", name, doc.Pages->Count, 1e6 * arrange,
              1e9 * query, static_cast<long long>(sum % 10));
}
}  // namespace

int main() {
  InitDocumentUnit();
  TDoc* doc = CreateDocWithWindow();
  doc->Form->SetBounds(0, 0, 1200, 900);
  AddPages(*doc, 400);
  doc->FormattingComplete = 1;
  Time("page view", *doc, 50);
  doc->Form->SetBounds(0, 0, 2600, 900);
  Time("three pages a row", *doc, 50);
  doc->Form->SetBounds(0, 0, 1200, 900);
  doc->ViewKind = 1;
  Time("draft view", *doc, 50);
  doc->ViewKind = 0;
  ViewOptions.Flags |= kViewWhiteSpaceHidden;  // last: the headers and footers go
  Time("white space hidden", *doc, 50);
  doc->FreePages();
  delete doc;
  return 0;
}
