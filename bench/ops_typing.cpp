// Types 10,000 characters, one operation each, into a document of about 500 pages built in
// memory, then undoes them step by step. Layout is a stand-in that does nothing here, so the
// figures are those of the document model alone. Prints figures; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "document/Document.h"
#include "document/Operations.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }
}  // namespace

int main() {
  constexpr int kPars = 4000;  // 8 paragraphs of about 330 characters a page
  constexpr int kKeys = 10000;
  std::unique_ptr<TDoc> doc(CreateDocWithWindow());
  const WideString line =
      u"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
      u"et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut "
      u"aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse.";
  for (int i = 0; i < kPars; ++i) {
    TPar* p = i == 0 ? doc->Par(0) : CreatePar(doc.get());
    if (i % 3 == 1) p->AppendCode(caBold, 1);
    p->AppendText(line);
    p->AppendCode(icSpecialChar, scContainerBreak);
    if (i) doc->Paragraphs->Add(p);
  }
  doc->StoryCounts[0] = doc->ParCount();
  for (int i = 0; i < doc->ParCount(); ++i) CanonicalizePar(*doc->Par(i));

  doc->Caret.Pos = TTextPos{kPars / 2, 10};
  const char16_t* text = u"The model types this sentence, word by word, one key at a time. ";
  std::vector<double> costs;
  costs.reserve(kKeys);
  auto t0 = Clock::now();
  int ci = 0;
  for (int i = 0; i < kKeys; ++i) {
    char16_t c = (i % 80 == 79) ? u'\r' : text[ci++];
    if (!text[ci]) ci = 0;
    WideString s(1, c);
    auto k0 = Clock::now();
    doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&s));
    doc->MarkLastOperation(c == u' ' ? ofSeparator : ofWordChar);
    costs.push_back(Seconds(k0));
  }
  double typing = Seconds(t0);
  std::sort(costs.begin(), costs.end());
  double median = costs[costs.size() / 2] * 1e6;
  double p99 = costs[costs.size() * 99 / 100] * 1e6;

  t0 = Clock::now();
  int steps = 0;
  while (doc->HistoryIndex >= 0) {
    doc->Undo(true);
    ++steps;
  }
  double undo = Seconds(t0);

  std::printf("document: %d paragraphs (about %d pages), %d keystrokes\n", kPars, kPars / 8, kKeys);
  std::printf("typing:   %.0f operations/s, median keystroke %.1f us, 99th percentile %.1f us\n", kKeys / typing,
              median, p99);
  std::printf("undo:     %d steps (typing groups) in %.3f s, %.0f operations undone/s\n", steps, undo, kKeys / undo);
  return 0;
}
