// zlxmake: writes a packed lexicon (.zlx) from a word list.
//   zlxmake [--code-page N] [--tab] WORDLIST OUT
// WORDLIST is a text file of one word a line (UTF-8, or Windows-1252 when it is not valid UTF-8);
// empty lines are skipped. The words are stored in code page N (1252 unless given); a word the
// code page cannot hold is left out and counted. With --tab a line may carry corrections after a
// TAB (a known misspelling: "teh<TAB>the"). OUT is replaced only when it is written completely.
// Prints the number of words written and of words left out.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "language/Lexicon.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

int main(int argc, char** argv) {
  int codePage = 1252;
  bool tab = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--code-page") && i + 1 < argc)
      codePage = StrToIntDef(argv[++i], 0);
    else if (!strcmp(argv[i], "--tab"))
      tab = true;
    else
      files.push_back(argv[i]);
  }
  if (files.size() != 2 || codePage <= 0) {
    fprintf(stderr, "usage: zlxmake [--code-page N] [--tab] WORDLIST OUT\n");
    return 2;
  }
  try {
    TStringList lines;
    lines.LoadFromFile(files[0]);
    std::vector<std::string> entries;
    entries.reserve(static_cast<size_t>(lines.Count()));
    int skipped = 0;
    for (int i = 0; i < lines.Count(); ++i) {
      WideString line = lines[i];
      if (!tab) line = line.substr(0, line.find(u'\t'));
      if (line.empty()) continue;
      if (!CanEncodeInCodePage(line, codePage)) {
        ++skipped;
        continue;
      }
      entries.push_back(WideToCodePage(line, codePage));
    }
    const size_t given = entries.size();
    const std::string file = EncodePackedLexicon(std::move(entries), tab);
    WriteFileAtomic(files[1], file.data(), file.size());
    // The header's word count: what the writer kept of the words given.
    const uint32_t written = static_cast<uint8_t>(file[4]) | static_cast<uint8_t>(file[5]) << 8 |
                             static_cast<uint8_t>(file[6]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(file[7])) << 24;
    printf("%u words written, %d not in code page %d, %zu dropped (duplicates or unusable)\n", written, skipped,
           codePage, given - written);
  } catch (const std::exception& e) {
    fprintf(stderr, "zlxmake: %s\n", e.what());
    return 1;
  }
  return 0;
}
