// Packed lexicon files (.zlx): the reader over any bytes, and seeds made by the lexicon writer.
// A damaged file may only end in the reader's refusal; a file it takes must keep every word
// inside the pool, and the searches over it must stay inside the words.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "language/Lexicon.h"
#include "platform/rtl/StringList.h"

inline void FuzzLexicon(const uint8_t* data, size_t size) {
  std::unique_ptr<TSpellcheckLexicon> lexicon;
  try {
    lexicon = ReadPackedLexicon(std::string_view(reinterpret_cast<const char*>(data), size), u"fuzz.zlx");
  } catch (const ELexiconCorrupt&) {
    return;
  } catch (const std::bad_alloc&) {
    return;
  }
  uint64_t total = 0;
  const uint32_t n = lexicon->PackedCount();
  for (uint32_t i = 0; i < n; ++i) {
    FuzzCheck(!lexicon->PackedEntry(i).empty(), "no word is empty");
    total += lexicon->PackedEntry(i).size() + 1;
  }
  FuzzCheck(total == lexicon->PoolSize(), "the words fill the pool exactly");
  // The searches over the first words (the file need not be sorted: they must only stay inside).
  TStringList found;
  for (uint32_t i = 0; i < n && i < 40; ++i) {
    std::string word(lexicon->PackedWord(i));
    if (word.empty()) continue;  // an entry that opens with a field separator
    const int64_t at = lexicon->FindPacked(word);
    FuzzCheck(at < static_cast<int64_t>(n), "a search answers a word of the lexicon");
    word[i % word.size()] = kPatternWildcard;
    SearchPackedPattern(*lexicon, word, 0, n - 1, 1252, found);
  }
}

inline std::vector<std::string> LexiconSeeds() {
  return {EncodePackedLexicon({"able", "Able", "about", "-ism", "3D", "zebra", "Zebra", "caf\xE9", "\xC9t\xE9"}, false),
          EncodePackedLexicon({"teh\tthe", "recieve\treceive\trelieve", "the", "receive", "mispelt\t"}, true),
          EncodePackedLexicon({}, false)};
}
