// The formatted-text controls with the real fonts: BreakLines of a link box holding 5,000 lines of
// mark-up, Rebuild of a tree of 2,000 nodes, and ShrinkToFit of a long command hint in the viewer.
// Prints figures; never fails.
#include <chrono>
#include <cstdio>

#include "controls/HyperBox.h"
#include "controls/TreeView.h"
#include "foundation/RichViewer.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"

namespace {
using Clock = std::chrono::steady_clock;
// Reads the clock at the moment of the call. Used as a printf argument, it stops the timing before
// the line is printed. The clock is steady, so a change of the system time cannot distort a
// figure.
double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }
}  // namespace

int main() {
  THeadlessDriver driver;
  TForm form(nullptr);
  form.SetBounds(0, 0, 800, 600);
  form.Show();

  auto* box = new THyperBox(&form);
  box->SetBounds(0, 0, 400, 500);
  box->VisibleLines = 30;
  WideString text;
  for (int i = 0; i < 5000; ++i) {
    text += u"\x0C" u"Line\x0C with " + MakeHyperBoxLink(i, u"a link") + u", a box \x06 and some words to wrap over the width";
    text += HB::kLineEnd;
  }
  box->Text = text;
  box->BreakLines();  // warm
  // Shared by the three measurements; each figure is the total time divided by this, a mean and
  // not a median.
  constexpr int kRuns = 5;
  auto t0 = Clock::now();
  for (int r = 0; r < kRuns; ++r) box->BreakLines();
  printf("THyperBox.BreakLines, 5,000 marked-up lines (%zu laid out): %.2f ms\n", box->Lines().size(), Ms(t0) / kRuns);

  auto* tree = new TTreeView(&form);
  tree->SetBounds(420, 0, 300, 400);
  tree->MaxHeight = 400;
  // 200 headings with 9 subheadings each make the 2,000 nodes. The ids run from 0 to 1999 without
  // a repeat: heading i has i * 10, its children the nine numbers after it.
  for (int i = 0; i < 200; ++i) {
    TTreeNode* n = tree->Root().Add(u"Heading " + Utf8ToWide(std::to_string(i)), i * 10);
    for (int k = 1; k < 10; ++k) n->Add(u"Subheading of some length", i * 10 + k);
  }
  // 1005 is 100 * 10 + 5, the fifth subheading under "Heading 100", about halfway down the tree.
  tree->SetSelectedId(1005);
  tree->Rebuild();  // warm
  t0 = Clock::now();
  for (int r = 0; r < kRuns; ++r) tree->Rebuild();
  printf("TTreeView.Rebuild, 2,000 nodes: %.2f ms\n", Ms(t0) / kRuns);

  auto* viewer = new TRichViewer(&form);
  WideString hint = u"^bSave As^b (F12)^pSaves the active document under a new name or in another format. The "
                    u"format list offers every format the program writes, and the last one chosen is kept for the "
                    u"next time.^p^p^DThis command is currently unavailable because the document is being printed "
                    u"in the background.^A^p^p^iPress ^bF1^d^i for more details.";
  t0 = Clock::now();
  for (int r = 0; r < kRuns; ++r) {
    // Bounds and text are set again in every run, so that each fit starts from 400 by 200 and not
    // from the result of the run before. Their cost is part of the figure, as is that of the first
    // run, since no warm-up precedes this loop.
    viewer->SetBounds(0, 0, 400, 200);
    viewer->SetText(hint);
    viewer->ShrinkToFit(150);
  }
  printf("TRichViewer.ShrinkToFit, a %zu-character command hint (to %d pixels, %zu lines): %.2f ms\n", hint.size(),
         viewer->Width(), viewer->Lines().size(), Ms(t0) / kRuns);
  return 0;
}
