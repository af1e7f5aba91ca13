// Checking documents as you type on the 400-page long document with the system's en_US hunspell
// dictionary: the background pass to its end (words per second, timer ticks, the longest tick)
// beside the hunspell program listing the misspelled words of the same text; and a word and a
// space typed in the middle of the document through the typing road, then the pass over what the
// edit made stale (median and 99th percentile, with the dictionary's caches cleared before each
// word and kept). Prints figures; never fails.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Spelling.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "language/SpellcheckManager.h"
#include "language/Spellchecker.h"
#include "language/SpellingPass.h"
#include "bench/SpellBench.h"
#include "platform/rtl/Strings.h"
#include "tests/support/LongDocument.h"

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

struct TPassFigures {
  int ticks = 0;
  double total = 0, longest = 0;
};

// Timer ticks of the pass until it ends, each timed.
TPassFigures RunPass(TDoc& doc) {
  TPassFigures f;
  for (bool more = true; more;) {
    const auto t0 = Clock::now();
    more = SpellingBackgroundStep(doc);
    const double ms = Ms(t0, Clock::now());
    f.total += ms;
    f.longest = std::max(f.longest, ms);
    ++f.ticks;
  }
  return f;
}

// One character typed at the caret as the document window types it, with the typing road.
void TypeChar(TDoc& doc, char16_t ch) {
  const bool separator = IsWordSeparator(ch) != 0;
  const bool pending = doc.SpellPending != 0;
  const WideString text(1, ch);
  doc.TypingWordChar = !separator;
  doc.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&text));
  doc.TypingWordChar = 0;
  if (!separator) {
    CheckSpellingAtCaret(doc, false);
    return;
  }
  if (pending) {
    doc.PushFlag(dsNoSpellCheckRestart);
    const TTextPos at = doc.Caret.Pos;
    doc.Caret.Pos.Offset -= 1;
    CheckSpellingAtCaret(doc, false);
    doc.Caret.Pos = at;
    FlushPendingSpellcheck(doc, false);
    doc.PopFlag();
  }
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}
}  // namespace

int main() {
  std::string home;
  if (!SpellBenchHome("/tmp/zex-spellpass-XXXXXX", home)) return 0;
  const std::string folder = WideToUtf8(DictionariesFolder());
  SaveStringToFile(Utf8ToWide(folder + "hun.qsc"),
                   "[General]\nLanguage=1033\nEngine=hunspell\n[Fixed Lexicons]\nCount=1\nLexicon1=en_US.dic\n");
  InstallSpellingLinks();
  SpellingLinks().IsOpenDocument = nullptr;  // the document is not in the dispatcher's list
  if (!SpellcheckManager().GetSpellchecker(1033, true, false)) {
    std::printf("no en_US hunspell dictionary: nothing measured\n");
    return 0;
  }
  std::unique_ptr<TDoc> doc = BuildLongDocument(400);

  // The background pass to its end.
  doc->InvalidateSpelling();
  SpellingPassCounts() = TSpellingPassCounts{};
  const TPassFigures pass = RunPass(*doc);
  int64_t marks = 0;
  for (int32_t p = 0; p < doc->ParCount(); ++p) {
    TSpellMarks m;
    doc->Par(p)->GetSpellMarks(m);
    marks += m.Count;
  }
  const int64_t words = SpellingPassCounts().Words;
  std::printf("background pass, %d paragraphs: %lld words in %.0f ms, %.0f words/s; %d ticks, longest %.2f ms; "
              "%lld marks, state %d\n",
              doc->ParCount(), static_cast<long long>(words), pass.total, words / (pass.total / 1000), pass.ticks,
              pass.longest, static_cast<long long>(marks), doc->SpellState);

  // hunspell -l on the same text, its load apart.
  const std::string textFile = home + "/long.txt";
  {
    std::ofstream out(textFile);
    for (int32_t p = 0; p < doc->ParCount(); ++p) {
      WideString t;
      doc->GetParDisplayText(p, t);
      out << WideToUtf8(t) << "\n";
    }
  }
  const double load = RunSeconds("hunspell -d en_US -l < /dev/null > /dev/null");
  const double run = RunSeconds("hunspell -d en_US -l < " + textFile + " > /dev/null");
  if (load >= 0 && run >= 0)
    std::printf("hunspell -l, same text: %.0f ms, %.0f words/s (load %.0f ms apart)\n", (run - load) * 1000,
                words / (run - load), load * 1000);
  else
    std::printf("hunspell -l: the program is missing\n");

  // A word and a space typed mid-document, then the pass over what the edit made stale.
  TSpellchecker* dict = SpellcheckManager().GetSpellchecker(1033, true, false);
  for (bool cold : {true, false}) {
    std::vector<double> typed, rechecked;
    for (int i = 0; i < 200; ++i) {
      const int32_t par = doc->ParCount() / 2 + (i % 50);
      doc->Caret.Pos = TTextPos{par, 0};
      if (cold) dict->ClearCaches();
      const auto t0 = Clock::now();
      for (char16_t ch : std::u16string(i % 2 ? u"harbor " : u"hrabor ")) TypeChar(*doc, ch);
      const auto t1 = Clock::now();
      RunPass(*doc);
      typed.push_back(Ms(t0, t1));
      rechecked.push_back(Ms(t1, Clock::now()));
    }
    std::printf("typed word and space, %s cache: median %.3f ms, p99 %.3f ms; the pass after it: median %.3f ms, "
                "p99 %.3f ms\n",
                cold ? "cold" : "warm", Percentile(typed, 0.5), Percentile(typed, 0.99), Percentile(rechecked, 0.5),
                Percentile(rechecked, 0.99));
  }
  std::system(("rm -rf " + home).c_str());
  return 0;
}
