// Word scans ask the class of every character: times the cached class test over a long mixed
// text and the set membership search used for white space. Prints figures; never fails.
#include <chrono>
#include <cstdio>

#include "foundation/CharSets.h"
#include "platform/rtl/Types.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }
}  // namespace

int main() {
  CharClassesInit();
  WideString text;
  const WideString sample =
      u"The quick brown fox, \u00E9l\u00E8ve \u0416\u0443\u043A \u4E2D\u6587 jumps\u2014over 42 dogs. ";
  while (text.size() < 8000000) text += sample;

  auto t0 = Clock::now();
  int64_t words = 0;
  bool in = false;
  for (WideChar c : text) {
    bool sep = IsWordSeparator(c) != 0;
    if (!sep && !in) ++words;
    in = !sep;
  }
  double tClass = Seconds(t0);

  t0 = Clock::now();
  int64_t spaces = 0;
  for (WideChar c : text) spaces += WhiteSpaceChars->Contains(c);
  double tSet = Seconds(t0);

  printf("class test: %.1f M chars/s (%lld words)\n", text.size() / tClass / 1e6, static_cast<long long>(words));
  printf("white-space set: %.1f M chars/s (%lld spaces)\n", text.size() / tSet / 1e6, static_cast<long long>(spaces));
  CharClassesDone();
  return 0;
}
