// Searches in lexicons: the exact search of a packed lexicon, the one-wildcard pattern searches
// against a scan of every word, and a lexicon made from the system's American English word list
// agreeing with that list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "language/Lexicon.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScratchHome.h"

namespace {

std::unique_ptr<TSpellcheckLexicon> Packed(const std::vector<std::string>& words, bool tab = false) {
  return ReadPackedLexicon(EncodePackedLexicon(words, tab), u"test.zlx");
}

// The words found, folded to lower case (a word and its twin in the other letter case are one
// suggestion), sorted.
std::set<std::string> Folded(const TStringList& list) {
  std::set<std::string> words;
  for (int i = 0; i < list.Count(); ++i) words.insert(WideToUtf8(LowerCaseW(list[i])));
  return words;
}

// Random words over a few letters, so that patterns match many: both letter cases, an accented
// letter, letters that compare as two (æ, œ, ß), a hyphen and an apostrophe among them, twins in
// both cases.
std::vector<std::string> RandomWords(std::mt19937& random, int count) {
  static const char letters[] = "aabbcdeeAB\xE9\xC9-'\x9C\xDF\xE6s";
  std::vector<std::string> words;
  for (int i = 0; i < count; ++i) {
    std::string w;
    for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n) w += letters[random() % (sizeof letters - 1)];
    words.push_back(w);
    if (random() % 8 == 0) words.push_back(std::string(1, static_cast<char>(LexiconUpperByte(static_cast<uint8_t>(w[0])))) + w.substr(1));
  }
  return words;
}

std::string RandomPattern(std::mt19937& random, const std::vector<std::string>& words) {
  std::string p = words[random() % words.size()];
  if (random() % 3 == 0) p[random() % p.size()] = "abcdeB"[random() % 6];
  p[random() % p.size()] = kPatternWildcard;
  return p;
}

}  // namespace

TEST(LexiconSearch, ExactSearchCasesAndExtras) {
  auto lexicon = Packed({"Paris", "apple", "teh\tthe", "the", "tea", "-ish"}, true);
  struct {
    std::string word;
    const char* found;  // the word found, nullptr for none
    const char* extra;
  } cases[] = {
      {"paris", "Paris", ""},      // a proper noun's run is reached from the lower-case letter
      {"APPLE", "apple", ""},
      {"teh", "teh", "the"},       // a known misspelling with its correction
      {"-ISH", "-ish", ""},
      {"pari", nullptr, ""},
      {"\x1F" "a", nullptr, ""},   // a control byte first is never found
      {"", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const int64_t i = lexicon->FindPacked(c.word);
    if (!c.found) {
      EXPECT_EQ(i, -1);
      continue;
    }
    ASSERT_GE(i, 0);
    EXPECT_EQ(lexicon->PackedWord(static_cast<uint32_t>(i)), c.found);
    EXPECT_EQ(lexicon->PackedExtra(static_cast<uint32_t>(i)), c.extra);
  }
  // The pattern search never offers a known misspelling.
  TStringList found;
  EXPECT_FALSE(SearchPackedPattern(*lexicon, "t\x01h", 0, lexicon->PackedCount() - 1, 1252, found));
  EXPECT_TRUE(SearchPackedPattern(*lexicon, "\x01he", 0, lexicon->PackedCount() - 1, 1252, found));
  EXPECT_EQ(Folded(found), (std::set<std::string>{"the"}));
}

// The pruned searches find exactly what trying every letter of the alphabet on every word of the
// pattern's length finds.
TEST(LexiconSearch, PatternSearchesEqualAScanOfEveryWord) {
  std::mt19937 random(129);
  for (int round = 0; round < 4; ++round) {
    const std::vector<std::string> words = RandomWords(random, 150 + 400 * round);
    auto packed = Packed(words);
    auto list = NewWordListLexicon();
    for (const std::string& w : words) list->AddWord(CodePageToWide(w, 1252));
    for (int t = 0; t < 150; ++t) {
      const std::string pattern = RandomPattern(random, words);
      SCOPED_TRACE(pattern);
      const size_t k = pattern.find(kPatternWildcard);
      std::set<std::string> expected;
      for (uint32_t i = 0; i < packed->PackedCount(); ++i)
        for (char letter : packed->PackedAlphabet()) {
          std::string p = pattern;
          p[k] = letter;
          if (packed->PackedWord(i).size() == p.size() && CompareLexiconWords(packed->PackedWord(i), p) == 0)
            expected.insert(WideToUtf8(LowerCaseW(CodePageToWide(packed->PackedWord(i), 1252))));
        }
      TStringList fromPacked, fromList;
      EXPECT_EQ(SearchPackedPattern(*packed, pattern, 0, packed->PackedCount() - 1, 1252, fromPacked),
                !expected.empty());
      EXPECT_EQ(Folded(fromPacked), expected);
      SearchListPattern(*list, CodePageToWide(pattern, 1252), fromList);
      EXPECT_EQ(Folded(fromList), expected);
    }
  }
}

// The writer run over the system's word lists (American English, and French for accented first
// letters, whose words sort among those of the base letter): every word of a list is found as it
// is spelt, and words one edit away that the list lacks are not.
TEST_F(ScratchHome, LexiconsOfTheSystemWordListsAgreeWithTheirLists) {
  struct {
    const char* source;
    const char* package;
    int words;
  } lists[] = {{"/usr/share/dict/american-english", "wamerican", 90000}, {"/usr/share/dict/french", "wfrench", 300000}};
  for (const auto& list : lists) {
    SCOPED_TRACE(list.source);
    const std::string source = list.source;
    if (!SysFileExists(source)) {
      if (RunningUnderCI()) ADD_FAILURE() << source << " is missing (" << list.package << ")";
      continue;
    }
    const std::string zlx = root + list.package + ".zlx";
    std::string output;
    ASSERT_TRUE(RunTool({std::string(ZEX_BINARY_DIR) + "/zlxmake", source, zlx}, 300, &output)) << output;
    TLexiconLoad load = LoadLexiconFile(Utf8ToWide(zlx), true, false);
    ASSERT_NE(load.Lexicon, nullptr) << load.Error;
    const TSpellcheckLexicon& lexicon = *load.Lexicon;

    TStringList lines;
    lines.LoadFromFile(source);
    std::set<std::string> folded;
    int checked = 0;
    for (int i = 0; i < lines.Count(); ++i) {
      if (lines[i].empty()) continue;
      ASSERT_TRUE(CanEncodeInCodePage(lines[i], 1252)) << WideToUtf8(lines[i]);
      const std::string word = WideToCodePage(lines[i], 1252);
      folded.insert(WideToUtf8(LowerCaseW(lines[i])));
      const int64_t at = lexicon.FindPacked(word);
      ASSERT_GE(at, 0) << WideToUtf8(lines[i]);
      ASSERT_EQ(CompareLexiconWords(lexicon.PackedWord(static_cast<uint32_t>(at)), word), 0);
      ++checked;
    }
    EXPECT_GT(checked, list.words);
    EXPECT_NE(output.find(std::to_string(lexicon.PackedCount()) + " words written, 0 not in code page"),
              std::string::npos) << output;

    std::mt19937 random(7);
    int misses = 0;
    for (int t = 0; t < 3000; ++t) {
      std::string w = WideToCodePage(lines[static_cast<int>(random() % lines.Count())], 1252);
      if (w.empty()) continue;
      w[random() % w.size()] = "abcdefghijklmnopqrstuvwxyz\xE0\xE9\xE8\xEA\xF4"[random() % 31];
      if (folded.count(WideToUtf8(LowerCaseW(CodePageToWide(w, 1252))))) continue;
      EXPECT_EQ(lexicon.FindPacked(w), -1) << WideToUtf8(CodePageToWide(w, 1252));
      ++misses;
    }
    EXPECT_GT(misses, 1000);
  }
}
