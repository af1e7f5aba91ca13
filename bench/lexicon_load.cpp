// Packed lexicons made from the system's word lists (wamerican, wbritish, wfrench): the time to
// write each .zlx, to load it (the spell checker's first use of a dictionary waits for this), and
// the rate of exact and one-wildcard searches over it. Prints figures; never fails.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "language/Lexicon.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }
}  // namespace

int main() {
  char tmpl[] = "/tmp/zex-lexicon-bench-XXXXXX";
  // mkdtemp overwrites the X characters in place, so the template has to be a writable array and
  // not a pointer to a literal. If no directory can be made, the run ends quietly with 0.
  if (!mkdtemp(tmpl)) return 0;
  const std::string dir = std::string(tmpl) + "/";
  for (const char* name : {"american-english", "british-english", "french"}) {
    const std::string source = std::string("/usr/share/dict/") + name;
    if (!std::filesystem::exists(source)) {
      printf("%s: missing\n", name);
      continue;
    }
    TStringList lines;
    lines.LoadFromFile(source);
    std::vector<std::string> words;
    // Empty lines and words that code page 1252 cannot hold are left out, so the counts below
    // refer to the words kept. The pattern search relies on no word being empty.
    for (int i = 0; i < lines.Count(); ++i)
      if (!lines[i].empty() && CanEncodeInCodePage(lines[i], 1252)) words.push_back(WideToCodePage(lines[i], 1252));

    auto t0 = Clock::now();
    const std::string file = EncodePackedLexicon(words, false);
    // The clock stops before the file is saved: this figure covers the encoding in memory, not the
    // disk.
    const double tWrite = Seconds(t0);
    const std::string path = dir + name + ".zlx";
    WriteFileAtomic(path, file.data(), file.size());

    std::vector<double> loads;
    std::unique_ptr<TSpellcheckLexicon> lexicon;
    for (int r = 0; r < 9; ++r) {
      t0 = Clock::now();
      // From the second round on, the assignment also frees the previous lexicon inside the timed
      // span. The last one loaded stays for the searches below.
      lexicon = LoadLexiconFile(Utf8ToWide(path), true, false).Lexicon;
      loads.push_back(Seconds(t0));
    }
    std::sort(loads.begin(), loads.end());
    if (!lexicon) {
      printf("%s: the lexicon does not load\n", name);
      continue;
    }

    t0 = Clock::now();
    size_t found = 0;
    for (const std::string& w : words) found += lexicon->FindPacked(w) >= 0;
    const double tFind = Seconds(t0);

    t0 = Clock::now();
    size_t patterns = 0, matches = 0;
    // Every 97th word becomes a pattern, with the byte at its middle replaced: a five-letter word
    // loses the one at index 2. The search range runs over the whole lexicon, from 0 to
    // PackedCount() - 1.
    for (size_t i = 0; i < words.size(); i += 97) {
      std::string p = words[i];
      p[p.size() / 2] = kPatternWildcard;
      TStringList out;
      SearchPackedPattern(*lexicon, p, 0, lexicon->PackedCount() - 1, 1252, out);
      matches += static_cast<size_t>(out.Count());
      ++patterns;
    }
    const double tPattern = Seconds(t0);

    // Reads a little-endian 32-bit number from bytes 8 to 11: 10 27 00 00 in hex gives 10000. The
    // uint8_t casts stop a byte above 127 from being sign-extended, and the uint32_t cast keeps
    // the shift by 24 out of the sign bit.
    const uint32_t stream = static_cast<uint8_t>(file[8]) | static_cast<uint8_t>(file[9]) << 8 |
                            static_cast<uint8_t>(file[10]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(file[11])) << 24;
    printf("%s: %u words, %.2f MB pool, %.2f MB file (stream %.2f MB)\n", name, lexicon->PackedCount(),
           lexicon->PoolSize() / 1e6, file.size() / 1e6, stream / 1e6);
    printf("  write .zlx         %.3f s\n", tWrite);
    printf("  load .zlx          %.2f ms (median of 9)\n", loads[loads.size() / 2] * 1e3);
    printf("  exact search       %.0f words/s (%zu of %zu found)\n", words.size() / tFind, found, words.size());
    printf("  pattern search     %.0f patterns/s (%.1f matches each)\n", patterns / tPattern,
           static_cast<double>(matches) / static_cast<double>(patterns));
  }
  std::error_code ec;
  // With an error code passed in, a failed removal is ignored instead of throwing.
  std::filesystem::remove_all(dir, ec);
  return 0;
}
