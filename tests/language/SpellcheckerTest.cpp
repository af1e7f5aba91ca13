// The judgement of words by a dictionary of the program's own engine over a small packed lexicon
// and a user word list.
#include <gtest/gtest.h>

#include <memory>

#include "document/Spelling.h"
#include "document/Document.h"
#include "foundation/Settings.h"
#include "language/Spellchecker.h"
#include "tests/language/SpellFixture.h"
#include "tests/support/DocBuilder.h"

namespace {

// Judges words with one English dictionary, built anew for each test from a packed lexicon and a
// user list. Judge passes a word to CheckWord and returns the verdict with the first suggestion: 0
// is correct, 1 is to be replaced by a change-all entry, 2 is misspelled. The language is passed
// separately from the dictionary, so the same words can be tried under the rules of several
// languages. Later tests change the user list, ask about words inside a document, and call the
// text functions directly.
class Judgement : public SpellFixture {
 protected:
  // Owned by the manager: RescanDictionaries and FreeSpellcheckManager drop the object, and a test
  // must not use this pointer after either.
  TSpellchecker* dict = nullptr;
  void SetUp() override {
    SpellFixture::SetUp();
    // The literals are split after \xDF and \xE9 because a hex escape takes in every hex digit
    // that follows, and "e" and "c" are hex digits. The TAB in "teh\tthe" makes WriteZlx pack the
    // lexicon with corrections.
    WriteZlx("words.zlx", {"able", "about", "aesthetic", "London", "McDonald", "Smith", "word", "words", "boxes",
                           "dog", "dogs", "colour", "auto", "stra\xDF" "e", "\xE9" "cole", "teh\tthe", "the", "and",
                           "bill", "Bill", "mark", "Mark", "Rose", "rose"});
    // "ad hoc" is one entry with a space in it, so "hoc" alone is not a word.
    Write("user.tlx", "-colour\nad hoc\n");
    WriteQsc("en.qsc", 0x0409, "", {"words.zlx"}, {"user.tlx"});
    dict = SpellcheckManager().GetSpellchecker(0x0409, true, false);
    ASSERT_NE(dict, nullptr);
  }
  std::pair<uint8_t, std::string> Judge(const std::u16string& word, int32_t language = 0x0409) {
    TStringList suggestions;
    const uint8_t r = dict->CheckWord(word, nullptr, false, &suggestions, language);
    return {r, suggestions.Count() ? WideToUtf8(suggestions[0]) : ""};
  }
};

TEST_F(Judgement, WordsByTheRulesOfCaseNumeralsEndingsAndSpecialLists) {
  AutocorrectLangOptions(0x0409).RplcTxt = {{u"adn", u"and"}, {u"tagged", u"[b]x"}};
  // Starts with the French option off, so that "ECOLE" in the table is refused; it is switched on
  // after the loop.
  AutocorrectLangOptions(0x040C).Flags = 0;
  // Some rows work as pairs that mark a limit. MMD (2500) passes as a Roman numeral and MMDI
  // (2501) does not. Swiss German (0x0807) accepts "strasse" for the entry with ß, German (0x0407)
  // does not. Dutch (0x0413) takes the ending 's but not 'd, English takes both.
  struct Case {
    const char16_t* word;
    int32_t language;
    uint8_t result;
    const char* first;  // first suggestion, nullptr: not checked
  } cases[] = {
      {u"able", 0x0409, 0, nullptr},
      {u"Able", 0x0409, 0, nullptr},
      {u"ABLE", 0x0409, 0, nullptr},
      {u"aBle", 0x0409, 2, nullptr},
      {u"london", 0x0409, 2, "London"},  // a proper noun typed in lower case
      {u"LONDON", 0x0409, 0, nullptr},
      // A word and its capitalised twin: either fits its own case, whichever the search meets.
      {u"bill", 0x0409, 0, nullptr},
      {u"Bill", 0x0409, 0, nullptr},
      {u"mark", 0x0409, 0, nullptr},
      {u"rose", 0x0409, 0, nullptr},
      {u"McDONALD", 0x0409, 0, nullptr},
      {u"mcdonald", 0x0409, 2, nullptr},
      {u"XIV", 0x0409, 0, nullptr},
      {u"MMD", 0x0409, 0, nullptr},
      {u"MMDI", 0x0409, 2, nullptr},
      {u"xiv", 0x0409, 2, nullptr},
      {u"&", 0x0409, 0, nullptr},
      {u"colour", 0x0409, 2, nullptr},  // forbidden by "-colour" in the user list
      {u"1.2-3", 0x0409, 0, nullptr},
      {u"Smith's", 0x0409, 0, nullptr},
      {u"Smith\u2019s", 0x0409, 0, nullptr},
      {u"Smith'S", 0x0409, 2, "Smith's"},
      {u"dogs'", 0x0409, 0, nullptr},
      {u"dog'll", 0x0409, 0, nullptr},
      {u"\u00E6sthetic", 0x0409, 0, nullptr},
      {u"teh", 0x0409, 2, "the"},  // a known misspelling with its correction
      {u"adn", 0x0409, 2, "and"},  // an AutoCorrect replacement is no word
      {u"Adn", 0x0409, 2, "And"},
      {u"tagged", 0x0409, 2, nullptr},
      {u"strasse", 0x0807, 0, nullptr},
      {u"strasse", 0x0407, 2, nullptr},
      {u"ECOLE", 0x040C, 2, nullptr},
      {u"auto's", 0x0413, 0, nullptr},
      {u"auto'd", 0x0413, 2, nullptr},
      {u"auto'd", 0x0409, 0, nullptr},
      {u"zzyzx", 0x0409, 2, nullptr},
  };
  for (const Case& c : cases) {
    const auto [result, first] = Judge(c.word, c.language);
    EXPECT_EQ(result, c.result) << WideToUtf8(c.word) << " " << std::hex << c.language;
    if (c.first) {
      EXPECT_EQ(first, c.first) << WideToUtf8(c.word);
    }
  }
  // Accepting capitals without accents is a French option.
  AutocorrectLangOptions(0x040C).Flags = TAutocorrectLangOptions::kUnaccentedCapitals;
  EXPECT_EQ(Judge(u"ECOLE", 0x040C).first, 0);
  // One unaccented capital at the start is enough to match "école". The next word has no capital,
  // so the option does not help it.
  EXPECT_EQ(Judge(u"Ecole", 0x040C).first, 0);
  EXPECT_EQ(Judge(u"ecole", 0x040C).first, 2);
}

TEST_F(Judgement, IgnoreOptionsAndTheLetterCaseRule) {
  // Flags 1, 2, 4 and 8 let through words with a first capital, all capitals, a digit and mixed
  // case. Each unknown word is tried without its flag and then with it.
  struct Case {
    const char16_t* word;
    int32_t flags;
    uint8_t result;
  } cases[] = {
      {u"Qwzx", 0, 2},   {u"Qwzx", 1, 0},   {u"QWZX", 0, 2}, {u"QWZX", 2, 0},   {u"qwz1", 0, 2},
      {u"qwz1", 4, 0},   {u"qWzX", 0, 2},   {u"qWzX", 8, 0}, {u"london", 0, 0},  // the case rule off
  };
  for (const Case& c : cases) {
    // The case rule stays on for every word but "london", which passes without it although the
    // lexicon only has "London". Making a WideString compares the characters; the bare pointers
    // would compare addresses.
    GeneralOptions.SCFlags = static_cast<int32_t>(static_cast<uint32_t>(c.flags) | (WideString(c.word) == u"london" ? 0u : static_cast<uint32_t>(scfCaseMustFit)));
    EXPECT_EQ(Judge(c.word).first, c.result) << WideToUtf8(c.word) << " flags " << c.flags;
  }
}

TEST_F(Judgement, ChangeAllAndTheCorrectWordCache) {
  dict->ChangeAllLexicon->Words.AddObject(u"wrng", 0);
  // The replacement goes in together with its word; the verdict 1 then carries "wrong" as the
  // first suggestion.
  dict->ChangeAllLexicon->Replacements->Add(u"wrong");
  EXPECT_EQ(Judge(u"wrng"), (std::pair<uint8_t, std::string>{1, "wrong"}));
  EXPECT_EQ(Judge(u"Wrng").first, 2);  // change-all words are matched in their case
  // The third argument, true here, puts an accepted word into the cache. ResetAll has to empty it,
  // or old verdicts would outlive a change of the word lists.
  EXPECT_EQ(dict->CheckWord(u"able", nullptr, true, nullptr, 0x0409), 0);
  EXPECT_EQ(dict->CorrectWordCache.count(u"able"), 1u);
  SpellcheckManager().ResetAll();
  EXPECT_TRUE(dict->CorrectWordCache.empty());
}

TEST_F(Judgement, AddingToTheUserDictionaryAndIgnoringWords) {
  AutocorrectLangOptions(0x0409).RplcTxt = {{u"adn", u"and"}};
  // Without the letter-case dialog the addition is cancelled and nothing changes.
  EXPECT_FALSE(dict->AddToDictionary(u"adn", 0));
  EXPECT_EQ(Judge(u"adn").first, 2);
  // Stands in for the dialog: true confirms, and the word is left as typed.
  SpellcheckDialogs().AdjustWordCase = [](WideString&, int32_t) { return true; };
  const int32_t generation = SpellingGeneration();
  EXPECT_TRUE(dict->AddToDictionary(u"adn", 0));
  EXPECT_GT(SpellingGeneration(), generation);
  // The AutoCorrect entry for "adn" is still there, but the user's own word now comes before it.
  EXPECT_EQ(Judge(u"adn").first, 0);
  // Entries of several words raise the phrase length, up to their spaces.
  EXPECT_TRUE(dict->AddToDictionary(u"one two three four", 0));
  // The length counts spaces: four words have three, and the six words below have five.
  EXPECT_EQ(dict->PhraseLength, 3);
  EXPECT_TRUE(dict->AddToDictionary(u"one two three four five six", 0));
  EXPECT_EQ(dict->PhraseLength, 5);
  // The possessive ending is taken off first, so the word ignored is "Blorp".
  dict->IgnoreAll(u"Blorp's");
  EXPECT_EQ(Judge(u"Blorp").first, 0);
  EXPECT_EQ(Judge(u"blorp").first, 2);  // ignored as written, with its capital
  // The user list is written when the dictionary lets it go, and the ignored word is not.
  FreeSpellcheckManager();
  TStringList list;
  list.LoadFromFile(Folder() + "user.tlx");
  EXPECT_GE(list.IndexOf(u"adn"), 0);
  EXPECT_GE(list.IndexOf(u"-colour"), 0);
  EXPECT_LT(list.IndexOf(u"blorp"), 0);
}

TEST_F(Judgement, TheFirstUserDictionaryIsMadeWhenNoneExists) {
  WriteQsc("fr.qsc", 0x040C, "", {"words.zlx"});
  // The manager has existed since SetUp, so it sees fr.qsc only after a rescan. The rescan also
  // drops the dictionary behind dict, and the test goes on with fr alone.
  SpellcheckManager().RescanDictionaries();
  TSpellchecker* fr = SpellcheckManager().GetSpellchecker(0x040C, true, false);
  ASSERT_NE(fr, nullptr);
  SpellcheckDialogs().AdjustWordCase = [](WideString& w, int32_t) {
    w = u"Quux";
    return true;
  };
  // With -1 no user dictionary is chosen. Adding the word makes a list, attaches it to the
  // dictionary and selects it as number 0.
  EXPECT_TRUE(fr->AddToDictionary(u"quux", -1));
  EXPECT_EQ(fr->ChosenUserDictionary, 0);
  ASSERT_EQ(fr->EditableLexiconFiles.Count(), 1);
  EXPECT_EQ(FileNameOfPath(fr->EditableLexiconFiles[0]), u"My Dictionary 1.tlx");
  EXPECT_EQ(fr->CheckWord(u"Quux", nullptr, false, nullptr, 0x040C), 0);
  EXPECT_EQ(fr->CheckWord(u"quux", nullptr, false, nullptr, 0x040C), 2);
  // Letting the manager go writes the settings, so the file is read only after this.
  FreeSpellcheckManager();
  // The settings name the new list.
  TIniFile ini(Utf8ToWide(Folder() + "fr.qsc"), TIniFile::imRead);
  ini.OpenSection("Editable Lexicons");
  EXPECT_EQ(ini.ReadString("Lexicon1", ""), "My Dictionary 1.tlx");
}

TEST_F(Judgement, PhrasesAndParenthesizedSuffixes) {
  auto doc = BuildPars({R"("it was ad hoc and word(s) then box(s) as word word ")"});
  const WideString text = u"it was ad hoc and word(s) then box(s) as word word ";
  auto at = [&](const char16_t* piece, size_t from = 0) {
    return TTextPos{0, static_cast<int32_t>(text.find(piece, from))};
  };
  TStringList suggestions;
  {
    TPlainText plain(*doc->Par(0));
    // The offsets below are worked out on the literal, so the paragraph's plain text has to match
    // it character for character.
    ASSERT_EQ(WideString(plain.Text, text.size()), text);
  }
  EXPECT_EQ(Judge(u"ad hoc").first, 0);
  EXPECT_EQ(Judge(u"hoc").first, 2);
  // Asked about either half, CheckPhrase looks at the surrounding text and finds the entry "ad
  // hoc".
  EXPECT_EQ(dict->CheckPhrase(*doc, at(u"hoc"), 0x0409, &suggestions, u"hoc"), 0);
  EXPECT_EQ(dict->CheckPhrase(*doc, at(u"ad"), 0x0409, &suggestions, u"ad"), 0);
  // The first "(s)" belongs to "word(s)", and +1 steps over the parenthesis to the "s". "words" is
  // in the lexicon, so the suffix is right.
  const TTextPos s1{0, static_cast<int32_t>(text.find(u"(s)") + 1)};
  EXPECT_EQ(dict->CheckPhrase(*doc, s1, 0x0409, &suggestions, u"s"), 0);
  // In "box(s)" the "s" is at offset 4. "boxs" is no word but "boxes" is, so the suffix is wrong
  // and "es" is suggested.
  const TTextPos s2{0, static_cast<int32_t>(text.find(u"box(s)") + 4)};
  EXPECT_EQ(dict->CheckPhrase(*doc, s2, 0x0409, &suggestions, u"s"), 2);
  ASSERT_EQ(suggestions.Count(), 1);
  EXPECT_EQ(suggestions[0], u"es");
  // Only the form counts here: the "s" of "box(s)" is a suffix even though CheckPhrase rejects it.
  // The same place is none under German.
  EXPECT_TRUE(IsParenthesizedSuffix(*doc->Par(0), s2, u"s", 0x0409));
  EXPECT_FALSE(IsParenthesizedSuffix(*doc->Par(0), s2, u"s", 0x0407));
  EXPECT_FALSE(IsParenthesizedSuffix(*doc->Par(0), at(u"ad"), u"ad", 0x0409));
  WideString doubled;
  // Searching for the pair passes over "word(s)" earlier in the text. The second word starts 5
  // characters on, after "word" and a space.
  const TTextPos w1 = at(u"word word"), w2{0, w1.Offset + 5};
  EXPECT_TRUE(IsRepeatedWord(*doc, w1, w2, u"word", u"word", doubled));
  EXPECT_EQ(doubled, u"word word");
  EXPECT_FALSE(IsRepeatedWord(*doc, at(u"it"), at(u"was"), u"it", u"was", doubled));
}

TEST_F(Judgement, CaseForms) {
  // A known word takes the lexicon's case: "LONDON" becomes "London" but "ABOUT" becomes "about".
  // The unknown "QWZX" keeps a first capital.
  struct Case {
    const char16_t* word;
    const char16_t* form;
  } cases[] = {{u"LONDON", u"London"}, {u"Able", u"able"}, {u"ABOUT", u"about"}, {u"Qwzx", u"Qwzx"}, {u"QWZX", u"Qwzx"}};
  for (const Case& c : cases) EXPECT_EQ(dict->GetCaseForm(c.word), c.form) << WideToUtf8(c.word);
}

TEST(TextFunctions, CaseClassesApostrophesAndLexiconForms) {
  // The classes are 0 for lower case, 1 for a first capital, 2 for mixed and 3 for all capitals.
  // The second capital in "O'Neil" follows an apostrophe and does not make the word mixed.
  struct Case {
    const char16_t* word;
    int32_t caseClass;
    bool mixed;
  } cases[] = {{u"able", 0, false},    {u"Able", 1, false},   {u"ABLE", 3, false}, {u"aBle", 2, true},
               {u"McDonald", 2, true}, {u"O'Neil", 1, false}, {u"x", 0, false},    {u"X-ray", 1, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetCaseClass(c.word), c.caseClass) << WideToUtf8(c.word);
    EXPECT_EQ(IsMixedCase(c.word), c.mixed) << WideToUtf8(c.word);
  }
  // The literal is split so that "a" is not read as part of \x0C. Both the curly apostrophe and
  // the backquote become plain ones and \x0C becomes a hyphen; the return value is the curly one.
  WideString w = u"it\u2019s\x0C" u"a`b";
  EXPECT_EQ(NormalizeApostrophes(w), u'\u2019');
  EXPECT_EQ(w, u"it's-a'b");
  // With strip set, endings go by the rules of the language: Dutch loses 's but keeps 'd. "a's"
  // shrinks to "a", yet "o'" stays whole. The ligature œ is spelled out even when strip is off.
  struct Form {
    const char16_t* word;
    int32_t language;
    bool strip;
    const char16_t* form;
  } forms[] = {{u"dog\u2019s", 0x0409, true, u"dog"},  {u"dogs'", 0x0409, true, u"dogs"},
               {u"auto's", 0x0413, true, u"auto"},    {u"auto'd", 0x0413, true, u"auto'd"},
               {u"dog's", 0x0409, false, u"dog's"},   {u"\u0153uvre", 0x040C, false, u"oeuvre"},
               {u"a's", 0x0409, true, u"a"},           {u"o'", 0x0409, true, u"o'"}};
  for (const Form& f : forms) {
    WideString s = f.word;
    NormalizeWordForLexicon(s, f.language, f.strip);
    EXPECT_EQ(s, f.form) << WideToUtf8(f.word);
  }
}

}  // namespace
