// Words judged per second by a dictionary: the system's en_US hunspell dictionary and a packed
// lexicon written from the system word list (/usr/share/dict/american-english), each with and
// without the correct-word cache, beside the hunspell program listing the misspelled words of the
// same text (its load time measured apart). Also the load time of the packed lexicon. Prints
// figures; never fails.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "language/Lexicon.h"
#include "language/SpellcheckManager.h"
#include "language/Spellchecker.h"
#include "bench/SpellBench.h"
#include "platform/rtl/Strings.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

void Judge(TSpellchecker& d, const std::vector<WideString>& words, bool cache, const char* name) {
  d.ClearCaches();
  int64_t wrong = 0;
  const auto t0 = Clock::now();
  for (const WideString& w : words) wrong += d.CheckWord(w, nullptr, cache, nullptr, 0x0409) != 0;
  const double t = Seconds(t0);
  std::printf("%-28s %s cache: %8.0f words/s (%lld misspelled of %zu)\n", name, cache ? "with   " : "without",
              static_cast<double>(words.size()) / t, static_cast<long long>(wrong), words.size());
}
}  // namespace

int main() {
  std::string home;
  if (!SpellBenchHome("/tmp/zex-spellbench-XXXXXX", home)) return 0;

  std::vector<std::string> list;
  {
    std::ifstream in("/usr/share/dict/american-english");
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) list.push_back(line);
  }
  if (list.empty()) {
    std::printf("no /usr/share/dict/american-english: nothing measured\n");
    return 0;
  }
  // The text: words of the list in a random order, one in ten with one letter changed.
  std::mt19937 random(129);
  std::vector<WideString> words;
  std::string text;
  for (int i = 0; i < 200000; ++i) {
    WideString w = Utf8ToWide(list[random() % list.size()]);
    if (random() % 10 == 0 && w.size() > 2) w[1 + random() % (w.size() - 2)] = static_cast<char16_t>(u'a' + random() % 26);
    words.push_back(w);
    text += WideToUtf8(w) + "\n";
  }
  const std::string folder = WideToUtf8(DictionariesFolder());

  // The packed lexicon: the list in the dictionary's code page.
  std::vector<std::string> entries;
  for (const std::string& w : list) {
    const WideString u = Utf8ToWide(w);
    if (CanEncodeInCodePage(u, 1252)) entries.push_back(WideToCodePage(u, 1252));
  }
  SaveStringToFile(Utf8ToWide(folder + "wamerican.zlx"), EncodePackedLexicon(entries, false));
  SaveStringToFile(Utf8ToWide(folder + "own.qsc"),
                   "[General]\nLanguage=1033\n[Fixed Lexicons]\nCount=1\nLexicon1=wamerican.zlx\n");
  SaveStringToFile(Utf8ToWide(folder + "hun.qsc"),
                   "[General]\nLanguage=1033\nEngine=hunspell\n[Fixed Lexicons]\nCount=1\nLexicon1=en_US.dic\n");

  {
    TSpellchecker own(Utf8ToWide(folder + "own.qsc"));
    auto t0 = Clock::now();
    own.Activate();
    std::printf("wamerican .zlx (%zu words): activated in %.1f ms\n", entries.size(), Seconds(t0) * 1000);
    if (own.Active) {
      Judge(own, words, false, "wamerican .zlx");
      Judge(own, words, true, "wamerican .zlx");
    }
    TSpellchecker hun(Utf8ToWide(folder + "hun.qsc"));
    t0 = Clock::now();
    hun.Activate();
    std::printf("hunspell en_US: activated in %.1f ms\n", Seconds(t0) * 1000);
    if (hun.Active) {
      Judge(hun, words, false, "hunspell en_US");
      Judge(hun, words, true, "hunspell en_US");
    } else {
      std::printf("hunspell en_US: no dictionary in /usr/share/hunspell\n");
    }
  }
  const std::string textFile = std::string(home) + "/text.txt";
  std::ofstream(textFile) << text;
  const double load = RunSeconds("hunspell -d en_US -l < /dev/null > /dev/null");
  const double run = RunSeconds("hunspell -d en_US -l < " + textFile + " > /dev/null");
  if (load >= 0 && run >= 0)
    std::printf("%-28s                %8.0f words/s (load %.0f ms apart)\n", "hunspell -l", words.size() / (run - load),
                load * 1000);
  else
    std::printf("hunspell -l: the program is missing\n");
  FreeSpellcheckManager();
  std::system((std::string("rm -rf ") + home).c_str());
  return 0;
}
