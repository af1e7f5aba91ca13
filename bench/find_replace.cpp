// Find and select all and replace all through the find commands on the structured long document
// at 100, 200 and 400 pages: each case in ms, ms per page, us per hit and ms per MB of text;
// replace all followed by one undo and one redo; on 400 pages the find panel's background search
// in 100 ms slices until finished (total ms and slices), and a word typed letter by letter (ms
// per restart: the first slice after each keystroke). Prints figures; never fails.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/FindCommands.h"
#include "commands/StandIns.h"
#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigLinks.h"
#include "foundation/Dialogs.h"
#include "panels/FindPanel.h"
#include "panels/SearchEngine.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/LongDocument.h"

namespace {

using Clock = std::chrono::steady_clock;
double Millis(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

int64_t TextUnits(TDoc& d) {
  int64_t n = 0;
  for (int32_t p = 0; p < d.ParCount(); ++p) n += d.ParLength(p);
  return n;
}

void Print(const std::string& name, int32_t pages, double ms, int64_t hits, int64_t units) {
  const double mb = units * 2.0 / (1024.0 * 1024.0);
  std::printf("%-44s %4d pages %9.1f ms %7.3f ms/page %8.2f us/hit %8.1f ms/MB  (%lld hits)\n", name.c_str(), pages,
              ms, ms / pages, hits ? ms * 1000.0 / hits : 0.0, ms / mb, static_cast<long long>(hits));
}

// The most and a rarely used word of the text (at least four letters).
void PickWords(TDoc& d, std::string& common, std::string& rare) {
  std::map<std::string, int> counts;
  for (int32_t p = 0; p < d.ParCount(); ++p) {
    std::string w;
    for (int32_t o = 0; o < d.ParLength(p); ++o) {
      const char16_t c = d.CharAt(p, o);
      if (c < 128 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) {
        w += static_cast<char>(c);
      } else {
        if (w.size() >= 4) ++counts[w];
        w.clear();
      }
    }
  }
  int best = 0, rareCount = 1 << 30;
  for (const auto& [w, n] : counts) {
    if (n > best) best = n, common = w;
    if (n >= 5 && n < rareCount) rareCount = n, rare = w;
  }
}

void Search(const std::string& find, uint8_t options, const std::string& replace = "") {
  ConfigLinks().FindHistory = {Utf8ToWide(find)};
  ConfigLinks().ReplaceHistory = {Utf8ToWide(replace)};
  ConfigLinks().FindTextFlags = options;
}

// ZEX_BENCH_CASE=text runs only the cases whose name holds the text (for a profile of one).
bool Wanted(const std::string& name) {
  const char* only = getenv("ZEX_BENCH_CASE");
  return !only || name.find(only) != std::string::npos;
}

void Run(int32_t pages) {
  auto d = BuildStructuredLongDocument(pages, 26, "Liberation Serif", true);
  std::string common, rare;
  PickWords(*d, common, rare);
  const int64_t units = TextUnits(*d);
  auto selectAll = [&](const std::string& name, const std::string& find, uint8_t options) {
    if (!Wanted("select all: " + name)) return;
    Search(find, options);
    d->DropSelection(0);
    d->SetCaret(0, 0, 0, -1);
    d->SearchScope = 0;
    d->SearchHitSelected = false;
    const auto t0 = Clock::now();
    RunFindCommand(*d, 4);
    const double ms = Millis(t0);
    Print("select all: " + name, pages, ms, d->HasSelection() ? d->Selection->Count() : 0, units);
  };
  selectAll("rare word", rare, 0);
  selectAll("common word", common, 0);
  selectAll("^p", "^p", 0);
  selectAll("<[A-Z][a-z]@>", "<[A-Z][a-z]@>", kFindWildcards);
  selectAll("q*Z (no Z)", "q*Z", kFindWildcards | kFindExactMatch);
  FindFormat().Char.Bold = 1;
  selectAll("bold, empty text", "", 0);
  FindFormat().Char.Bold = static_cast<int32_t>(0x80000000);
  if (Wanted("find next backward: common word")) {
    // Backward: find next from the end over every occurrence.
    Search(common, kFindBackward);
    d->DropSelection(0);
    d->SetCaret(d->ParCount() - 1, 0, 0, -1);
    int64_t hits = 0;
    const auto t0 = Clock::now();
    // Until the search comes back round (the wrap question is answered No).
    TTextPos last{d->ParCount(), 0};
    while (FindNextInDirection(*d, false) && d->HasSelection() &&
           CompareTextPos(d->Selection->Ranges(0)->Start.Pos, last) < 0) {
      last = d->Selection->Ranges(0)->Start.Pos;
      ++hits;
    }
    Print("find next backward: common word", pages, Millis(t0), hits, units);
  }
  if (Wanted("occurrence highlighting of every paragraph")) {
    TCompoundFragment out;
    const auto t0 = Clock::now();
    for (int32_t p = 0; p < d->ParCount(); ++p) HighlightOccurrencesInPar(*d, p, Utf8ToWide(common), out);
    Print("occurrence highlighting of every paragraph", pages, Millis(t0), out.Count(), units);
  }
  auto replaceAll = [&](const std::string& name, const std::string& find, const std::string& with, uint8_t options) {
    if (!Wanted("replace all: " + name)) return;
    Search(find, options, with);
    d->DropSelection(0);
    d->SetCaret(0, 0, 0, -1);
    d->SearchScope = 0;
    d->SearchHitSelected = false;
    const int64_t before = TextUnits(*d);
    auto t0 = Clock::now();
    RunFindCommand(*d, 3);
    Print("replace all: " + name, pages, Millis(t0), 0, before);
    t0 = Clock::now();
    d->Undo(true);
    Print("  undo", pages, Millis(t0), 0, before);
    t0 = Clock::now();
    d->Redo();
    Print("  redo", pages, Millis(t0), 0, before);
    d->Undo(true);
  };
  replaceAll("rare word", rare, "xq" + rare.substr(2), 0);
  replaceAll("common word, as long", common, std::string(common.size(), 'x'), 0);
  replaceAll("common word, longer", common, common + "xyz", 0);
  replaceAll("common word, shorter", common, common.substr(0, 2), 0);
  replaceAll("^p by ^p^p", "^p", "^p^p", 0);
  replaceAll("(<[a-z]@>) (<[a-z]@>) by \\2 \\1", "(<[a-z]@>) (<[a-z]@>)", "\\2 \\1", kFindWildcards);
  if (pages == 400 && Wanted("panel: slices until finished")) {
    Search(common, 0);
    RestartFindResults(*d);
    int slices = 1;
    const auto t0 = Clock::now();
    while (!SearchSlice(*d)) ++slices;
    const double ms = Millis(t0);
    Print("panel: slices until finished", pages, ms, static_cast<int64_t>(FindResults(*d).Texts.size()), units);
    std::printf("%-44s %d slices\n", "", slices);
  }
  if (pages == 400 && Wanted("panel: a word typed letter by letter")) {
    // Each keystroke starts the search again; its first slice is what the typing waits for.
    double total = 0;
    for (size_t n = 1; n <= common.size(); ++n) {
      Search(common.substr(0, n), 0);
      RestartFindResults(*d);
      const auto t0 = Clock::now();
      SearchSlice(*d);
      total += Millis(t0);
    }
    Print("panel: a word typed letter by letter (per key)", pages, total / static_cast<double>(common.size()),
          static_cast<int64_t>(FindResults(*d).Texts.size()), units);
  }
}

// 10,000 hits in one paragraph of 100,000 characters, and as many spread over paragraphs.
void OneParagraph() {
  std::unique_ptr<TDoc> d(CreateDocWithWindow());
  WideString text;
  for (int i = 0; i < 10000; ++i) text += u"abcd wxyz ";
  d->InsertString(text, TTextPos{0, 0}, 0);
  Search("wxyz", 0, "wxyzw");
  auto t0 = Clock::now();
  RunFindCommand(*d, 3);
  Print("replace all: 10,000 hits in one paragraph", 1, Millis(t0), 10000, TextUnits(*d));
  std::unique_ptr<TDoc> e(CreateDocWithWindow());
  text.clear();
  for (int i = 0; i < 10000; ++i) text += u"abcd wxyz\r";
  e->InsertString(text, TTextPos{0, 0}, 0);
  t0 = Clock::now();
  RunFindCommand(*e, 3);
  Print("replace all: 10,000 hits spread out", 1, Millis(t0), 10000, TextUnits(*e));
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  CharClassesInit();
  FindQueueInterval() = 1000000;
  SetMessageDlgHook([](const std::string&, uint8_t, uint16_t) { return static_cast<int>(mrNo); });
  for (int32_t pages : {100, 200, 400}) Run(pages);
  if (Wanted("replace all: 10,000 hits")) OneParagraph();
  SetMessageDlgHook(nullptr);
  return 0;
}
