// docconv --words judges the words of a corpus with the system's en_US dictionary as the hunspell
// program does, but for the differences the table below documents: a sample of the system word
// list, one-letter misspellings of it and a licence text.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "tests/language/SpellFixture.h"
#include "tests/support/OutsideTools.h"

namespace {

std::string RtfEscape(const std::string& utf8) {
  std::string out;
  for (char16_t c : Utf8ToWide(utf8)) {
    if (c == u'\\' || c == u'{' || c == u'}') out += std::string("\\") + static_cast<char>(c);
    else if (c < 0x80) out += static_cast<char>(c);
    else out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
  }
  return out;
}

// The lines as an English RTF document (one paragraph each) and as plain text.
void WriteCorpus(const std::vector<std::string>& corpus, const std::string& rtfPath, const std::string& textPath) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\plain\\lang1033 ";
  std::string plain;
  for (const std::string& line : corpus) {
    rtf += RtfEscape(line) + "\\par\n";
    plain += line + "\n";
  }
  rtf += "}";
  std::ofstream(rtfPath) << rtf;
  std::ofstream(textPath) << plain;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool IsRoman(const std::string& w) { return !w.empty() && w.find_first_not_of("CDILMVX") == std::string::npos; }
bool IsNumber(const std::string& w) { return !w.empty() && w.find_first_not_of("0123456789.-") == std::string::npos; }
bool HasClitic(const std::string& w) {
  return w.find('\'') != std::string::npos || w.find("\xE2\x80\x99") != std::string::npos;
}

using OutsideJudge = SpellFixture;

TEST_F(OutsideJudge, WordsAgreeWithTheHunspellProgramButForTheDocumentedTable) {
  REQUIRE_TOOL("hunspell");
  if (!FileExists(u"/usr/share/hunspell/en_US.dic") || !FileExists(u"/usr/share/dict/american-english")) {
    if (RunningUnderCI()) FAIL() << "the en_US dictionary or the american-english word list is missing";
    GTEST_SKIP() << "the en_US dictionary or the american-english word list is missing";
  }
  WriteQsc("en_US.qsc", 0x0409, "hunspell", {"en_US.dic"});
  std::vector<std::string> list = Lines([] {
    std::ifstream in("/usr/share/dict/american-english");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }());
  std::vector<std::string> corpus;
  for (size_t i = 0; i < list.size(); i += 97) corpus.push_back(list[i]);
  const size_t sample = corpus.size();
  for (size_t i = 0; i < sample; ++i) {
    std::string w = corpus[i];
    if (w.size() > 3 && static_cast<unsigned char>(w[w.size() / 2]) < 0x80) w[w.size() / 2] = w[w.size() / 2] == 'q' ? 'z' : 'q';
    corpus.push_back(w);
  }
  for (const std::string& line : Lines([] {
         std::ifstream in(ZEX_SOURCE_DIR "/LICENSE");
         return std::string(std::istreambuf_iterator<char>(in), {});
       }()))
    corpus.push_back(line);
  // Forms the rules of the own judgement accept beyond the engine's.
  for (const char* extra : {"XIV", "MMD", "1990", "3.14", "dog'll", "Smith's"}) corpus.push_back(extra);

  const std::string rtfPath = root + "corpus.rtf", textPath = root + "corpus.txt";
  WriteCorpus(corpus, rtfPath, textPath);

  std::string ours, theirs;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--words", rtfPath}, 300, &ours)) << ours.substr(0, 2000);
  ASSERT_TRUE(RunTool({"hunspell", "-d", "/usr/share/hunspell/en_US", "-i", "utf-8", "-l", textPath}, 300, &theirs));
  std::set<std::string> ourMisspelled, theirMisspelled;
  size_t judged = 0;
  for (const std::string& line : Lines(ours)) {
    const size_t a = line.find('\t'), b = line.rfind('\t');
    if (a == std::string::npos || a == b) continue;
    ++judged;
    EXPECT_EQ(line.substr(a + 1, b - a - 1), "0409") << line;
    const std::string judgement = line.substr(b + 1);
    ASSERT_NE(judgement, "no dictionary") << line;
    if (judgement != "correct") ourMisspelled.insert(line.substr(0, a));
  }
  for (const std::string& line : Lines(theirs))
    if (!line.empty()) theirMisspelled.insert(line);
  EXPECT_GT(judged, corpus.size());
  EXPECT_GT(ourMisspelled.size(), sample / 2);  // the misspellings are found

  // The documented differences: what the own rules accept that the engine alone does not.
  const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> documented = {
      {"numbers", IsNumber}, {"Roman numerals", IsRoman}, {"clitic endings", HasClitic}};
  auto explained = [&](const std::string& w) {
    for (const auto& [name, rule] : documented)
      if (rule(w)) return true;
    return false;
  };
  for (const std::string& w : theirMisspelled)
    if (!ourMisspelled.count(w)) {
      EXPECT_TRUE(explained(w)) << "only the hunspell program rejects " << w;
    }
  for (const std::string& w : ourMisspelled)
    EXPECT_TRUE(theirMisspelled.count(w)) << "only docconv rejects " << w;
}

// The background pass marks what the hunspell program lists for the same prose, but for the
// documented table: the hyphen rule (a compound the engine rejects is judged by its parts, the
// program lists it whole), punctuation between words (one unit here), numbers, Roman numerals
// and clitic endings.
TEST_F(OutsideJudge, BackgroundPassMarksWhatTheHunspellProgramLists) {
  REQUIRE_TOOL("hunspell");
  if (!FileExists(u"/usr/share/hunspell/en_US.dic")) {
    if (RunningUnderCI()) FAIL() << "the en_US dictionary is missing";
    GTEST_SKIP() << "the en_US dictionary is missing";
  }
  WriteQsc("en_US.qsc", 0x0409, "hunspell", {"en_US.dic"});
  std::vector<std::string> corpus = Lines([] {
    std::ifstream in(ZEX_SOURCE_DIR "/LICENSE");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }());
  // Every fifth word of each line misspelled by a swapped pair of letters.
  const size_t original = corpus.size();
  for (size_t i = 0; i < original; ++i) {
    std::istringstream words(corpus[i]);
    std::string out, w;
    for (int n = 0; words >> w; ++n) {
      if (n % 5 == 2 && w.size() > 4 && std::isalpha(static_cast<unsigned char>(w[1])) &&
          std::isalpha(static_cast<unsigned char>(w[2])) && w[1] != w[2])
        std::swap(w[1], w[2]);
      out += (out.empty() ? "" : " ") + w;
    }
    corpus.push_back(out);
  }
  corpus.push_back("a well-known blue-grene fox and a xqz-blorf one");
  const std::string rtfPath = root + "prose.rtf", textPath = root + "prose.txt";
  WriteCorpus(corpus, rtfPath, textPath);
  std::string ours, theirs;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--misspelled", rtfPath}, 300, &ours)) << ours.substr(0, 2000);
  ASSERT_TRUE(RunTool({"hunspell", "-d", "/usr/share/hunspell/en_US", "-i", "utf-8", "-l", textPath}, 300, &theirs));
  std::multiset<std::string> ourMarks, theirList;
  for (const std::string& line : Lines(ours)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    ASSERT_GE(fields.size(), 3u) << line;
    ourMarks.insert(fields[2]);
  }
  for (const std::string& line : Lines(theirs))
    if (!line.empty()) theirList.insert(line);
  EXPECT_GT(ourMarks.size(), original / 3);
  // The hyphen rule with the hunspell engine: a compound the engine rejects is judged by its parts.
  EXPECT_TRUE(ourMarks.count("grene"));
  EXPECT_FALSE(ourMarks.count("blue-grene"));
  EXPECT_TRUE(ourMarks.count("xqz") && ourMarks.count("blorf"));
  auto joined = [](const std::string& w) { return w.find_first_of("-.,;:()!?\"") != std::string::npos; };
  // A part of a hyphenated word the program lists whole.
  auto partOfListed = [&](const std::string& w) {
    for (const std::string& t : theirList)
      if (t.find('-') != std::string::npos && ("-" + t + "-").find("-" + w + "-") != std::string::npos) return true;
    return false;
  };
  for (const std::string& w : ourMarks)
    EXPECT_TRUE(theirList.count(w) || joined(w) || partOfListed(w)) << "only the pass marks " << w;
  for (const std::string& w : theirList)
    if (!ourMarks.count(w)) {
      EXPECT_TRUE(IsNumber(w) || IsRoman(w) || HasClitic(w) || joined(w))
          << "only the hunspell program lists " << w;
    }
}

}  // namespace
