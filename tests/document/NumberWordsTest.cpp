// Numbers in words: cardinal words against an outside judge (Python's num2words) over whole
// ranges, golden tables for what the judge does not say (ordinal suffixes and words, the corrected
// spellings, numbers beyond the word tables), the currency table, the date-format choice, and
// base64 decoding against Python's strict decoder and the RFC 4648 vectors.
#include <gtest/gtest.h>

#include "tests/support/OutsideTools.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "document/NumberWords.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int32_t kEnglish = 9, kGerman = 7, kSpanish = 10, kFrench = 12;

const char* const kJudge = "/usr/bin/python3 '" ZEX_SOURCE_DIR "/tests/document/number_words_judge.py' ";


bool JudgeInstalled() { return std::system("/usr/bin/python3 -c 'import num2words' 2>/dev/null") == 0; }

// Runs the judge once and hands each line to `check` as it arrives, so that our side works while
// the judge is still writing; returns the number of lines. A failed run fails the test.
size_t RunJudge(const std::string& args, const std::function<void(const std::string&)>& check) {
  FILE* pipe = ::popen((kJudge + args).c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot start the judge";
    return 0;
  }
  size_t count = 0;
  char* line = nullptr;
  size_t capacity = 0;
  for (ssize_t length; (length = ::getline(&line, &capacity, pipe)) > 0; count++)
    check(std::string(line, static_cast<size_t>(length) - (line[length - 1] == '\n')));
  std::free(line);
  EXPECT_EQ(::pclose(pipe), 0) << "judge " << args;
  return count;
}

// Splits a judge line "question<TAB>answer".
std::pair<std::string, std::string> SplitLine(const std::string& line) {
  size_t tab = line.find('\t');
  EXPECT_NE(tab, std::string::npos) << line;
  if (tab == std::string::npos) return {line, std::string()};
  return {line.substr(0, tab), line.substr(tab + 1)};
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

// The judge's text brought to the forms this program writes; every difference listed here is a
// matter of style, not a different number:
// - English: no "and" after hundreds or before the last part, no commas between the scales.
// - German: 100 to 199 begin with "hundert", not "einhundert".
// - Spanish: before "mil" the unit 1 shortens, "veintiún mil" and "treinta y un mil"; and 16 is
//   written with its accent, "dieciséis" (the judge drops it).
std::string NormalisedJudge(std::string s, int32_t language) {
  switch (language) {
    case kEnglish: {
      ReplaceAll(s, ",", "");
      std::istringstream in(s);
      std::string out;
      for (std::string word; in >> word;)
        if (word != "and") out += (out.empty() ? "" : " ") + word;
      return out;
    }
    case kGerman:
      if (s.rfind("einhundert", 0) == 0) s.erase(0, 3);
      return s;
    case kSpanish:
      ReplaceAll(s, "veintiuno mil", "veintiún mil");
      ReplaceAll(s, "uno mil", "un mil");
      ReplaceAll(s, "dieciseis", "dieciséis");
      return s;
    default:
      return s;
  }
}

// Our words with the first letter compared without case (the judge writes lower case).
std::string FirstLower(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

void CompareWithJudge(int32_t language, const std::string& args, size_t expectedLines) {
  if (!JudgeInstalled()) {
    if (RunningUnderCI()) FAIL() << "python3-num2words is missing (scripts/install-deps.sh installs it)";
    GTEST_SKIP() << "python3-num2words is not installed; scripts/install-deps.sh installs it";
  }
  int mismatches = 0;
  size_t lines = RunJudge(args, [&](const std::string& line) {
    auto [number, words] = SplitLine(line);
    int32_t n = static_cast<int32_t>(std::stoll(number));
    std::string expected = NormalisedJudge(words, language);
    std::string ours = IntToCardinalWords(n, language);
    if (FirstLower(ours) != expected && ++mismatches <= 20)
      ADD_FAILURE() << n << ": ours \"" << ours << "\", judge \"" << expected << "\"";
  });
  EXPECT_EQ(lines, expectedLines);
  EXPECT_EQ(mismatches, 0);
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

std::string Unhex(const std::string& hex) {
  std::string s;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) s += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return s;
}

// A number, a language and the text expected for them.
struct TNumberCase {
  int32_t language, n;
  const char* text;
};

std::string Decoded(std::string s) {
  DecodeBase64(s);
  return s;
}

}  // namespace

TEST(NumberWordsJudge, GermanBelowHundredThousand) { CompareWithJudge(kGerman, "cardinal de 0 100000", 100000); }

TEST(NumberWordsJudge, SpanishBelowHundredThousand) { CompareWithJudge(kSpanish, "cardinal es 0 100000", 100000); }

TEST(NumberWordsJudge, FrenchBelowOneMillion) { CompareWithJudge(kFrench, "cardinal fr 0 1000000", 1000000); }

TEST(NumberWordsJudge, EnglishAtRandomPointsOf32Bits) { CompareWithJudge(kEnglish, "random en 10000 18", 10002); }

TEST(NumberWords, OrdinalSuffixesOfEachLanguage) {
  const TNumberCase cases[] = {
      // English rules, also for every language without rules of its own.
      {kEnglish, 1, "1st"},
      {kEnglish, 2, "2nd"},
      {kEnglish, 3, "3rd"},
      {kEnglish, 4, "4th"},
      {kEnglish, 11, "11th"},
      {kEnglish, 12, "12th"},
      {kEnglish, 13, "13th"},
      {kEnglish, 22, "22nd"},
      {kEnglish, 113, "113th"},
      {kEnglish, 0, "0th"},
      {kEnglish, 101, "101st"},
      {0, 3, "3rd"},
      {17, 111, "111th"},
      // Catalan
      {3, 1, "1."},
      {3, 2, "2n"},
      {3, 3, "3r"},
      {3, 4, "4t"},
      {3, 14, "14èh"},
      {3, 5, "5è"},
      {3, 21, "21è"},
      // Czech, German, Finnish, Norwegian
      {5, 7, "7."},
      {kGerman, 5, "5."},
      {11, 100, "100."},
      {20, 2, "2."},
      // Danish, by n mod 100
      {6, 100, "100ende"},
      {6, 1, "1ste"},
      {6, 2, "2nden"},
      {6, 3, "3dje"},
      {6, 4, "4rde"},
      {6, 5, "5te"},
      {6, 6, "6te"},
      {6, 11, "11te"},
      {6, 12, "12te"},
      {6, 30, "30te"},
      {6, 7, "7nde"},
      {6, 130, "130te"},
      {6, 102, "102nden"},
      // Spanish, Italian, Portuguese
      {kSpanish, 3, "3º"},
      {16, 1, "1º"},
      {22, 40, "40º"},
      // French, Dutch
      {kFrench, 1, "1er"},
      {kFrench, 2, "2e"},
      {kFrench, 101, "101e"},
      {19, 8, "8e"},
      // Swedish
      {29, 1, "1:a"},
      {29, 2, "2:a"},
      {29, 3, "3:e"},
      {29, 11, "11:e"},
      {29, 12, "12:e"},
      {29, 21, "21:a"},
      {29, 112, "112:e"},
      // The language attribute's sub-language bits are ignored.
      {1036, 1, "1er"},
      {3079, 2, "2."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IntToOrdinalText(c.n, c.language), c.text) << "language " << c.language << ", " << c.n;
  EXPECT_EQ(IntToOrdinalText(2147483647, kEnglish), "2147483647th");
}

TEST(NumberWords, CardinalWordsWhereTheJudgeIsSilentOrDiffers) {
  const TNumberCase cases[] = {
      {kEnglish, 0, "Zero"},
      {kGerman, 0, "Null"},
      {kSpanish, 0, "Cero"},
      {kFrench, 0, "Zéro"},
      {kEnglish, 123, "One hundred twenty-three"},
      {kEnglish, 1000001, "One million one"},
      {kEnglish, 2147483647,
       "Two billion one hundred forty-seven million four hundred eighty-three thousand six hundred forty-seven"},
      {kEnglish, 40, "Forty"},
      {kGerman, 17, "Siebzehn"},
      {kGerman, 21, "Einundzwanzig"},
      {kGerman, 100, "Hundert"},
      {kGerman, 101, "Hunderteins"},
      {kGerman, 200, "Zweihundert"},
      {kGerman, 1000, "Eintausend"},
      {kGerman, 1001, "Eintausendeins"},
      {kGerman, 1100, "Eintausendeinhundert"},
      {kGerman, 21000, "Einundzwanzigtausend"},
      {kSpanish, 100, "Cien"},
      {kSpanish, 101, "Ciento uno"},
      {kSpanish, 500, "Quinientos"},
      {kSpanish, 700, "Setecientos"},
      {kSpanish, 900, "Novecientos"},
      {kSpanish, 1100, "Mil cien"},
      {kSpanish, 2001, "Dos mil uno"},
      {kSpanish, 21000, "Veintiún mil"},
      {kSpanish, 31000, "Treinta y un mil"},
      {kSpanish, 21021, "Veintiún mil veintiuno"},
      {kFrench, 21, "Vingt et un"},
      {kFrench, 71, "Soixante et onze"},
      {kFrench, 77, "Soixante-dix-sept"},
      {kFrench, 80, "Quatre-vingts"},
      {kFrench, 91, "Quatre-vingt-onze"},
      {kFrench, 200, "Deux cents"},
      {kFrench, 201, "Deux cent un"},
      {kFrench, 2000, "Deux mille"},
      {kFrench, 1001, "Mille un"},
      {kFrench, 80000, "Quatre-vingt mille"},
      {kFrench, 200000, "Deux cent mille"},
      {kFrench, 280080, "Deux cent quatre-vingt mille quatre-vingts"},
      // Beyond the word tables: the digits.
      {kGerman, 99999, "Neunundneunzigtausendneunhundertneunundneunzig"},
      {kGerman, 100000, "100000"},
      {kSpanish, 100000, "100000"},
      {kSpanish, 2147483647, "2147483647"},
      {kFrench, 1000000, "1000000"},
      {kFrench, 999999, "Neuf cent quatre-vingt-dix-neuf mille neuf cent quatre-vingt-dix-neuf"},
      // Sub-language bits are ignored; other languages use the English words.
      {1031, 21, "Einundzwanzig"},
      {3082, 100, "Cien"},
      {22, 7, "Seven"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IntToCardinalWords(c.n, c.language), c.text) << "language " << c.language << ", " << c.n;
}

TEST(NumberWords, OrdinalWords) {
  const TNumberCase cases[] = {
      {kEnglish, 0, "Zeroth"},
      {kEnglish, 1, "First"},
      {kEnglish, 2, "Second"},
      {kEnglish, 3, "Third"},
      {kEnglish, 4, "Fourth"},
      {kEnglish, 5, "Fifth"},
      {kEnglish, 8, "Eighth"},
      {kEnglish, 9, "Ninth"},
      {kEnglish, 12, "Twelfth"},
      {kEnglish, 13, "Thirteenth"},
      {kEnglish, 20, "Twentieth"},
      {kEnglish, 21, "Twenty-first"},
      {kEnglish, 40, "Fortieth"},
      {kEnglish, 90, "Ninetieth"},
      {kEnglish, 100, "One hundredth"},
      {kEnglish, 1000000, "One millionth"},
      {kEnglish, 2147483647,
       "Two billion one hundred forty-seven million four hundred eighty-three thousand six hundred forty-seventh"},
      {kGerman, 0, "Nullste"},
      {kGerman, 1, "Erste"},
      {kGerman, 3, "Dritte"},
      {kGerman, 7, "Siebente"},
      {kGerman, 8, "Achte"},
      {kGerman, 17, "Siebzehnte"},
      {kGerman, 20, "Zwanzigste"},
      {kGerman, 21, "Einundzwanzigste"},
      {kGerman, 100, "Hundertste"},
      {kGerman, 101, "Hunderterste"},
      {kGerman, 1000, "Eintausendste"},
      {kGerman, 1001, "Eintausenderste"},
      {kGerman, 99999, "Neunundneunzigtausendneunhundertneunundneunzigste"},
      {kGerman, 100000, "100000."},
      {kSpanish, 3, "Tres"},
      {kSpanish, 21000, "Veintiún mil"},
      {kSpanish, 100000, "100000"},
      {kFrench, 0, "Zéro"},
      {kFrench, 1, "Premier"},
      {kFrench, 2, "Deuxième"},
      {kFrench, 4, "Quatrième"},
      {kFrench, 5, "Cinquième"},
      {kFrench, 9, "Neuvième"},
      {kFrench, 11, "Onzième"},
      {kFrench, 21, "Vingt et unième"},
      {kFrench, 80, "Quatre-vingtième"},
      {kFrench, 81, "Quatre-vingt-unième"},
      {kFrench, 200, "Deux centième"},
      {kFrench, 1000, "Millième"},
      {kFrench, 2001, "Deux mille unième"},
      {kFrench, 1000000, "1000000e"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IntToOrdinalWords(c.n, c.language), c.text) << "language " << c.language << ", " << c.n;
}

TEST(NumberWords, NegativeNumbersGiveDigits) {
  // Callers pass magnitudes; a negative number is still answered, never read out of a table.
  for (int32_t language : {kEnglish, kGerman, kSpanish, kFrench, 6, 29}) {
    EXPECT_EQ(IntToCardinalWords(-5, language), "-5");
    EXPECT_EQ(IntToCardinalWords(INT32_MIN, language), "-2147483648");
    EXPECT_EQ(IntToOrdinalWords(INT32_MIN, language).rfind("-2147483648", 0), 0u);
  }
  EXPECT_EQ(IntToOrdinalText(-22, kEnglish), "-22nd");
  EXPECT_EQ(IntToOrdinalText(INT32_MIN, kEnglish), "-2147483648th");
}

TEST(NumberWords, FormattersFollowTheNumberStyles) {
  EXPECT_EQ(NumberTextFormatters[0](2, kEnglish), "2nd");
  EXPECT_EQ(NumberTextFormatters[1](2, kEnglish), "Two");
  EXPECT_EQ(NumberTextFormatters[2](2, kEnglish), "Second");
}

TEST(NumberWords, DateFormatSetOfALanguage) {
  struct {
    int32_t id;
    int style;
  } cases[] = {{1036, 2}, {3084, 2}, {12, 2}, {1033, 1}, {2057, 0}, {9, 0}, {0, 0}, {1031, 0}};
  for (const auto& c : cases) EXPECT_EQ(NumberWordsStyle(c.id), c.style) << c.id;
}

TEST(NumberWords, CurrencyWords) {
  const char16_t* expected[kCurrencyWordCount] = {u"dollars", u"dollar", u"euros", u"euro", u"usd",
                                                  u"eur",     u"$",      u"€",     u"£",    u"¥"};
  for (int i = 0; i < kCurrencyWordCount; i++) EXPECT_EQ(CurrencyWord(i), WideString(expected[i])) << i;
  EXPECT_EQ(CurrencyWord(7), WideString(1, u'\u20AC'));
  EXPECT_EQ(CurrencyWord(-1), WideString());
  EXPECT_EQ(CurrencyWord(kCurrencyWordCount), WideString());
}

TEST(DecodeBase64, Rfc4648VectorsAndRejections) {
  struct {
    const char* text;
    const char* bytes;
  } vectors[] = {{"Zg==", "f"},         {"Zm8=", "fo"},         {"Zm9v", "foo"},         {"Zm9vYg==", "foob"},
                 {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"}, {"+/+/", "\xFB\xFF\xBF"}};
  for (const auto& v : vectors) EXPECT_EQ(Decoded(v.text), v.bytes) << v.text;
  EXPECT_EQ(Decoded("AAAA"), std::string(3, '\0'));

  const char* rejected[] = {
      "",           // empty
      "Zm9",        // length not a multiple of 4
      "Zm9vY",      //
      "Zg==Zm9v",   // padding before the last group
      "Zm8=Zm9v",   //
      "====",       // a group beginning with "="
      "Zm9v====",   //
      "Zm9v==",     //
      "Z===",       // one character cannot make a byte
      "Zg=v",       // padding that does not run to the end
      "Zm9v\nZm9",  // bad characters
      "Zm 9",       //
      "Zm9-",       //
      "Zm9_",       //
      "Zm9\xC3",    //
  };
  for (const char* text : rejected) EXPECT_EQ(Decoded(text), "") << text;
}

TEST(DecodeBase64, AgreesWithPythonsStrictDecoder) {
  int valid = 0, mismatches = 0;
  size_t lines = RunJudge("base64 2000 40", [&](const std::string& line) {
    auto [input, answer] = SplitLine(line);
    std::string text = Unhex(input);
    // The judge accepts any run of "=" after a text that ends at a group boundary ("Zm9v==",
    // "Zm9v===="); here that run begins a group of its own, which is malformed.
    size_t data = text.find_last_not_of('=') + 1;
    if (data < text.size() && data > 0 && data % 4 == 0) answer = "-";
    std::string expected = answer == "-" ? "" : Unhex(answer);
    valid += answer != "-";
    std::string ours = Decoded(text);
    if (ours != expected && ++mismatches <= 20)
      ADD_FAILURE() << "\"" << text << "\": ours " << Hex(ours) << ", judge " << answer;
  });
  EXPECT_EQ(lines, 4000u);
  EXPECT_EQ(mismatches, 0);
  // Both kinds of input are exercised.
  EXPECT_GT(valid, 2000);
  EXPECT_LT(valid, 3500);
}
