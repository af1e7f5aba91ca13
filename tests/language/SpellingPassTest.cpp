// The word the checker judges at a position, the background pass and its marks, the next-problem
// search and the caret word, on a fixture dictionary and a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Spelling.h"
#include "document/Words.h"
#include "foundation/CharClassScopes.h"
#include "language/SpellingPass.h"
#include "language/WordForCheck.h"
#include "platform/rtl/DateTime.h"
#include "tests/language/SpellFixture.h"
#include "tests/support/DocBuilder.h"

namespace {

// The fake clock moves by fakeStep at every reading.
uint64_t fakeNow = 1000, fakeStep = 0;
// With fakeStep at 0 time stands still however often the code reads it, and only a test's own
// change to fakeNow moves it. Both variables outlive a test, so one that raises fakeStep must set
// it back to 0.
uint64_t FakeClock() { return fakeNow += fakeStep; }

class SpellingPass : public SpellFixture {
 protected:
  // Two languages get a dictionary: 0x0409 is the 1033 that Par writes by default, and 0x040C is
  // the 1036 of the French cases. 1031 is left without one on purpose; the tests use it for text
  // that cannot be judged.
  void SetUp() override {
    SpellFixture::SetUp();
    WriteZlx("en.zlx", {"the", "quick", "brown", "fox", "well-known", "blue", "green", "word", "words", "had",
                        "and", "end", "Start", "it", "is", "a", "line", "of", "text", "one", "two", "three"});
    // A user entry of two equal words makes that pair acceptable: "had had" passes in the
    // background test, while "the the" is marked there.
    Write("user.tlx", "had had\n");
    WriteQsc("en.qsc", 0x0409, "", {"en.zlx"}, {"user.tlx"});
    WriteZlx("fr.zlx", {"homme", "le", "la", "voir", "ici"});
    WriteQsc("fr.qsc", 0x040C, "", {"fr.zlx"});
    // The link settings are global, so they go back to their defaults before each test.
    SpellingLinks() = TSpellingLinks{};
    SetTickSource(&FakeClock);
  }
  // The clock and the forced checker are global too. They are cleared here so that nothing set by
  // one test reaches the next.
  void TearDown() override {
    SetTickSource(nullptr);
    SpellcheckManager().ForcedSpellchecker = nullptr;
    SpellFixture::TearDown();
  }
  // The text goes between the quotes unescaped, so a quote inside it must already be written as \"
  // by the caller, as the "quick" case does.
  static std::string Par(const std::string& text, int32_t language = 1033) {
    return "{Language=" + std::to_string(language) + "}\"" + text + "\"";
  }
  // Runs the background pass to its end (ticks of the fake clock); the number of ticks.
  int RunPass(TDoc& doc) {
    // Counts only the steps that reported more work, so a pass finished by its first step gives 0.
    // The limit of 100000 turns a pass that never ends into a failed expectation instead of a
    // hang.
    int ticks = 0;
    while (SpellingBackgroundStep(doc) && ticks < 100000) {
      fakeNow += 11;
      ++ticks;
    }
    return ticks;
  }
  // Gives each mark as "paragraph:text", in paragraph order, reading the text back through the
  // mark's offset and length. A mark with a wrong span therefore shows up as a wrong word: "1:teh"
  // is "teh" in paragraph 1.
  static std::vector<std::string> MarkedWords(TDoc& doc) {
    std::vector<std::string> out;
    for (int32_t p = 0; p < doc.ParCount(); ++p) {
      TSpellMarks m;
      doc.Par(p)->GetSpellMarks(m);
      for (int32_t k = 0; k < m.Count; ++k) {
        WideString t;
        doc.GetSpanText(TFoundWord{m.Entries[k].Length, 0, p, m.Entries[k].Offset}, 0, t);
        out.push_back(std::to_string(p) + ":" + WideToUtf8(t));
      }
    }
    return out;
  }
};

TEST_F(SpellingPass, WordForCheckAtAPosition) {
  struct Case {
    const char* text;
    int32_t language;
    const char* at;  // the caret stands at the first character of this piece
    const char* word;
  } cases[] = {
      {"a well-known fox", 1033, "known", "well-known"},
      {"a blue-grene fox", 1033, "grene", "grene"},
      {"a blue-grene fox", 1033, "blue", "blue"},
      {"a xqz-blorf fox", 1033, "blorf", "xqz-blorf"},
      {"voir l'homme ici", 1036, "homme", "homme"},
      {"it don't end", 1033, "t end", "don't"},
      {"the U.S.A. is", 1033, "S.A", "U.S.A."},
      {"end...Start", 1033, "Start", "Start"},
      {"one word(s) two", 1033, "ord(", "word"},
      {"one word,word two", 1033, "ord,", "word,word"},
      {"the XIV line", 1033, "IV", "XIV"},
      {"\\\"quick\\\" fox", 1033, "uick", "quick"},
      // No dictionary: the plain word, none of the rules.
      {"ein blue-grene Wort", 1031, "grene", "grene"},
      {"und well-known", 1031, "known", "known"},
  };
  for (const Case& k : cases) {
    auto doc = BuildPars({Par(k.text, k.language)});
    WideString plain;
    // The length leaves out the paragraph's closing mark. The position is looked up in this plain
    // text and not in the dump string, whose language prefix and escapes would shift it: "known"
    // in "a well-known fox" is at 7.
    doc->GetSpanText(TFoundWord{doc->ParLength(0) - 1, 0, 0, 0}, 0, plain);
    const size_t at = plain.find(Utf8ToWide(k.at));
    ASSERT_NE(at, WideString::npos) << k.text;
    TFoundWord w;
    int32_t language = 0;
    GetWordForCheck(SpellcheckManager(), *doc, TTextPos{0, static_cast<int32_t>(at)}, w, language);
    WideString text;
    doc->GetSpanText(w, 0, text);
    EXPECT_EQ(WideToUtf8(text), k.word) << k.text << " at " << k.at;
    // The language is reported even where it has no dictionary, as in the 1031 cases.
    EXPECT_EQ(language, k.language) << k.text;
  }
}

TEST_F(SpellingPass, LinksComeWholeAndFlaggedWithTheLinkOption) {
  auto doc = BuildPars({Par("mail me@example.com now")});
  TFoundWord w;
  int32_t language = 0;
  GetWordForCheck(SpellcheckManager(), *doc, TTextPos{0, 8}, w, language);
  EXPECT_EQ(w.Length, 14);
  EXPECT_EQ(w.Extra, 1);
}

TEST_F(SpellingPass, ApostropheClassComesBackWhenTheLookUpThrows) {
  EnsureCharClasses();
  GeneralOptions.FlagsDOff &= ~1u;  // apostrophes: word characters by the setting
  SetApostropheClass(2);
  // The setting is 0; a scope that switches to 1 and throws leaves 0 behind.
  try {
    TApostropheClassScope separators(1);
    // Proves that the scope really switched the class; otherwise the check after the catch would
    // pass without any restoring. Unwinding destroys the scope before the handler is entered, so
    // that check already sees the old class.
    ASSERT_NE(IsWordSeparator(u'\''), 0);
    throw std::runtime_error("look-up failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(IsWordSeparator(u'\''), 0);
  try {
    // The same for a scope over several characters: class 0 joins both to words, and both must be
    // separators again afterwards.
    TCharClassScope joined({u'-', u'.'}, 0);
    throw std::runtime_error("look-up failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_NE(IsWordSeparator(u'-'), 0);
  EXPECT_NE(IsWordSeparator(u'.'), 0);
}

TEST_F(SpellingPass, BackgroundPassMarksAndEndsInItsState) {
  GeneralOptions.SCFlags = 0x01F0 | 0x40;
  struct Case {
    const char* what;
    std::vector<std::string> pars;
    uint8_t state;
    std::vector<std::string> marked;
  } cases[] = {
      {"clean", {Par("the quick brown fox"), Par("one two three")}, ssClean, {}},
      {"misspelled", {Par("the quikc brown fox"), Par("teh fox")}, ssMisspelled, {"0:quikc", "1:teh"}},
      {"doubled: the second word only", {Par("the the fox")}, ssMisspelled, {"0:the"}},
      {"a doubled pair the dictionary knows", {Par("had had a fox")}, ssClean, {}},
      {"a language without dictionary", {Par("the fox"), Par("ein Wort", 1031)}, ssUnchecked, {}},
      {"both", {Par("teh fox"), Par("ein Wort", 1031)}, ssMisspelled, {"0:teh"}},
  };
  // The final state ranks a misspelling above a missing dictionary: "teh fox" with a 1031
  // paragraph ends as ssMisspelled, and the 1031 words get no marks.
  for (const Case& k : cases) {
    std::string dump;
    for (size_t i = 0; i < k.pars.size(); ++i)
      dump += "par " + std::to_string(i) + " " + k.pars[i] + "{containerbreak}\n";
    auto doc = BuildDoc(dump);
    doc->InvalidateSpelling();
    EXPECT_EQ(doc->SpellState, ssChecking) << k.what;
    RunPass(*doc);
    EXPECT_EQ(doc->SpellState, k.state) << k.what;
    EXPECT_EQ(MarkedWords(*doc), k.marked) << k.what;
  }
}

TEST_F(SpellingPass, LongDocumentInSlicesAndAnEditRechecksOnlyItsParagraph) {
  std::string dump;
  const int32_t pars = 60;
  for (int32_t i = 0; i < pars; ++i)
    dump += "par " + std::to_string(i) + " " +
            Par(i == 40 ? "the quick brown fox wrods the quick brown fox" : "the quick brown fox the quick brown fox") +
            "{containerbreak}\n";
  auto doc = BuildDoc(dump, true);
  doc->InvalidateSpelling();
  SpellingPassCounts() = TSpellingPassCounts{};
  // The clock moves 1 ms a reading: a tick stops after 10 ms, a slice covers at most 32 positions.
  fakeStep = 1;
  const int ticks = RunPass(*doc);
  fakeStep = 0;
  EXPECT_GT(ticks, 1);
  // Each paragraph has at least 39 characters, more than the 32 positions of a slice, so it takes
  // more than one slice.
  EXPECT_GT(SpellingPassCounts().Slices, pars);
  EXPECT_EQ(doc->SpellState, ssMisspelled);
  EXPECT_EQ(MarkedWords(*doc), std::vector<std::string>{"40:wrods"});
  // Eight words in each of 60 paragraphs plus the extra "wrods" make 481. A word judged twice at a
  // slice's edge would raise the count.
  EXPECT_EQ(SpellingPassCounts().Words, pars * 8 + 1);
  for (int32_t i = 0; i < pars; ++i) EXPECT_TRUE(doc->Par(i)->IsSpellChecked(0, doc->ParLength(i))) << i;

  // Typing into paragraph 7 re-checks it alone; the others are passed whole.
  doc->Caret.Pos = TTextPos{7, 4};
  const WideString text = u"x";
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&text));
  EXPECT_EQ(doc->SpellState, ssChecking);
  SpellingPassCounts() = TSpellingPassCounts{};
  RunPass(*doc);
  EXPECT_EQ(SpellingPassCounts().Words, 8);
  // The mark in paragraph 40 must survive although its words were not judged again; only the eight
  // words of paragraph 7 were.
  EXPECT_EQ(MarkedWords(*doc), (std::vector<std::string>{"7:xquick", "40:wrods"}));
  EXPECT_EQ(doc->SpellState, ssMisspelled);

  // A raised generation checks everything again.
  ++SpellingGeneration();
  // The text is unchanged here, so only the raised generation can make the earlier results stale.
  // The count is 481 again because "xquick" is still one word.
  doc->InvalidateSpelling();
  SpellingPassCounts() = TSpellingPassCounts{};
  RunPass(*doc);
  EXPECT_EQ(SpellingPassCounts().Words, pars * 8 + 1);
}

TEST_F(SpellingPass, NoSliceEndsInsideAWord) {
  // Words longer than a slice: each is still judged whole, once.
  const std::string longWord(50, 'q');
  // At 50 and 51 letters both words exceed a slice of 32 positions. A word cut at a slice's end
  // would come back from MarkedWords as a shorter piece.
  auto doc = BuildPars({Par("the " + longWord + " fox " + longWord + "x the")});
  doc->InvalidateSpelling();
  RunPass(*doc);
  EXPECT_EQ(MarkedWords(*doc), (std::vector<std::string>{"0:" + longWord, "0:" + longWord + "x"}));
}

TEST_F(SpellingPass, NextMisspellingSkipsTheWordAtTheCaretAndWraps) {
  auto doc = BuildPars({Par("teh fox quikc the brwn fox")});
  TSpellcheckManager& m = SpellcheckManager();
  // The caret just after "quikc": the next is "brwn".
  doc->Caret.Pos = TTextPos{0, 13};
  ASSERT_TRUE(m.CheckDocument(*doc, scmNextMisspelling, nullptr));
  // The caret lands just after the word found: "brwn" covers 18 to 21, so 22. That makes it the
  // caret's word, which the following search skips.
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{0, 22}));
  // From there on, round to the start: "teh".
  ASSERT_TRUE(m.CheckDocument(*doc, scmNextMisspelling, nullptr));
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{0, 3}));
}

// The text under a folded heading is left alone: the pass neither marks it nor counts it, and the
// search for the next misspelling passes over it, also when it wraps.
TEST_F(SpellingPass, FoldedTextIsNeitherCheckedNorSearched) {
  auto doc = BuildDoc("par 0 " + Par("the fox") + "{containerbreak}\n"
                      "par 1 format{OutlineLevel=0 Collapsed=1} \"Start\"{containerbreak}\n"
                      "par 2 " + Par("teh hidden wrods") + "{containerbreak}\n"
                      "par 3 format{OutlineLevel=0} \"Start\"{containerbreak}\n"
                      "par 4 " + Par("the quikc fox") + "{containerbreak}\n");
  doc->SetFlag(dsHasWindow, true);  // folds are a view's
  // Without a fold list the hidden paragraph would be ordinary text and the rest of the test would
  // prove nothing about folds.
  ASSERT_NE(doc->FoldList(), nullptr);
  doc->InvalidateSpelling();
  SpellingPassCounts() = TSpellingPassCounts{};
  RunPass(*doc);
  EXPECT_EQ(MarkedWords(*doc), std::vector<std::string>{"4:quikc"});
  // The words of paragraphs 0, 1, 3 and 4. The heading itself is counted, and the three words
  // folded under it are not; with them it would be 10.
  EXPECT_EQ(SpellingPassCounts().Words, 2 + 1 + 1 + 3);
  EXPECT_EQ(doc->SpellState, ssMisspelled);
  // From after "quikc" (skipped, the caret's word) the search wraps to the start and finds nothing;
  // from the start it finds "quikc", never "teh".
  TSpellcheckManager& m = SpellcheckManager();
  doc->Caret.Pos = TTextPos{4, 9};
  EXPECT_FALSE(m.CheckDocument(*doc, scmNextMisspelling, nullptr));
  doc->Caret.Pos = TTextPos{0, 0};
  ASSERT_TRUE(m.CheckDocument(*doc, scmNextMisspelling, nullptr));
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{4, 9}));
}

TEST_F(SpellingPass, NextUncheckedFindsTheWordWithoutDictionary) {
  auto doc = BuildDoc("par 0 " + Par("the fox") + "{containerbreak}\npar 1 " + Par("ein Wort", 1031) + "{containerbreak}\n");
  doc->Caret.Pos = TTextPos{0, 0};
  ASSERT_TRUE(SpellcheckManager().CheckDocument(*doc, scmNextUnchecked, nullptr));
  // Paragraph 0 is passed over because its dictionary knows both words. The caret stops after
  // "ein", at offset 3.
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{1, 3}));
}

TEST_F(SpellingPass, CaretWordRecord) {
  GeneralOptions.SCFlags = 0x01F0 | 0x40;
  struct Case {
    const char* what;
    std::string par;
    int32_t caret;
    const char* text;
    bool misspelled, repeated, noDictionary;
  } cases[] = {
      {"misspelled", Par("the quikc fox"), 6, "quikc", true, false, false},
      {"correct", Par("the quick fox"), 6, "quick", false, false, false},
      {"doubled", Par("the the fox"), 6, "the", true, true, false},
      {"just after a word", Par("the quikc fox"), 9, "quikc", true, false, false},
      {"no dictionary", Par("ein Wort", 1031), 5, "Wort", false, false, true},
      {"a link", Par("see www.example.com now"), 8, "", false, false, false},
  };
  for (const Case& k : cases) {
    auto doc = BuildPars({k.par});
    doc->Caret.Pos = TTextPos{0, k.caret};
    // All cases share this manager, so each look must overwrite the whole record. The link comes
    // last and has to clear the "Wort" and the NoDictionary flag left by the case before it.
    TSpellcheckManager& m = SpellcheckManager();
    m.CheckCaretWord(*doc);
    EXPECT_EQ(WideToUtf8(m.CaretWord.Text), k.text) << k.what;
    EXPECT_EQ(m.CaretWord.Misspelled, k.misspelled) << k.what;
    EXPECT_EQ(m.CaretWord.Repeated, k.repeated) << k.what;
    EXPECT_EQ(m.CaretWord.NoDictionary, k.noDictionary) << k.what;
    // The first look at a word starts checking.
    if (*k.text) {
      EXPECT_EQ(doc->SpellState, ssChecking) << k.what;
    }
  }
}

TEST_F(SpellingPass, PendingWordIsNotMarkedUntilFlushed) {
  auto doc = BuildPars({Par("the teh")}, true);
  doc->InvalidateSpelling();
  doc->Caret.Pos = TTextPos{0, 7};
  CheckSpellingAtCaret(*doc, false);
  ASSERT_TRUE(doc->SpellPending);
  // The steps are called directly because RunPass would move the clock 11 ms a tick and pass the
  // five seconds after 455 ticks. Here time stands still, so the word stays pending however many
  // steps run.
  for (int tick = 0; tick < 100; ++tick) SpellingBackgroundStep(*doc);
  EXPECT_TRUE(MarkedWords(*doc).empty());
  EXPECT_EQ(doc->SpellState, ssChecking);
  // Five quiet seconds judge it.
  fakeNow += 5000;
  RunPass(*doc);
  EXPECT_EQ(MarkedWords(*doc), std::vector<std::string>{"0:teh"});
  EXPECT_EQ(doc->SpellState, ssMisspelled);
}

TEST_F(SpellingPass, WholeWordSearchBreaksAtApostrophesOnlyInElisionLanguages) {
  auto fr = BuildPars({Par("l'homme", 1036)});
  auto en = BuildPars({Par("don't")});
  // Both positions are just after the apostrophe, so only the paragraph's language makes the
  // answers differ. The character is passed separately: at the same place in "don't" a space
  // breaks the word and a letter does not.
  EXPECT_TRUE(IsWordBreakForSearch(*fr, TTextPos{0, 2}, u'\''));
  EXPECT_FALSE(IsWordBreakForSearch(*en, TTextPos{0, 4}, u'\''));
  EXPECT_TRUE(IsWordBreakForSearch(*en, TTextPos{0, 4}, u' '));
  EXPECT_FALSE(IsWordBreakForSearch(*en, TTextPos{0, 4}, u'a'));
}

}  // namespace
