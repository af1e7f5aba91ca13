// The spelling state of a paragraph: packed and array marks, duplicates, the generation that
// makes everything stale, and the checked span.
#include <gtest/gtest.h>

#include <vector>

#include "document/Document.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Spelling.h"
#include "tests/support/DocBuilder.h"

namespace {

// Exercises the spelling marks and the checked span a paragraph carries, on documents built from
// short texts. Marks go in through AddSpellMark and come back through GetSpellMarks as a plain
// vector, so a whole list compares at once. Marks and span both hang on the global spelling
// generation, and raising it makes earlier records count for nothing. The edit test shows the span
// lost in the edited paragraph only.
std::vector<TSpellMark> Marks(const TPar& par) {
  TSpellMarks m;
  par.GetSpellMarks(m);
  return std::vector<TSpellMark>(m.Entries, m.Entries + m.Count);
}

// TFoundWord starts with the length and ends with the offset, the reverse of this helper's
// arguments; swapping them would still compile.
TFoundWord Word(int32_t offset, int32_t length) { return TFoundWord{length, 0, 0, offset}; }

// The packed form has room for three marks with small numbers: offset 900 with length 63 fits,
// while offset 1024 or length 64 does not. Once in the array, marks stay there even if the next
// one is small. A mark is a duplicate only if offset and length both match, so 7,4 and 7,5 are
// two.
TEST(SpellMarks, PackedThenArrayInTheOrderAdded) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> added;
    bool packed;  // the form after the last addition
    std::vector<std::pair<int32_t, int32_t>> marks;
  } cases[] = {
      {"three fit the mark word and its data", {{5, 3}, {1, 2}, {900, 63}}, true, {{5, 3}, {1, 2}, {900, 63}}},
      {"the fourth moves them to the array", {{5, 3}, {1, 2}, {900, 63}, {20, 4}}, false,
       {{5, 3}, {1, 2}, {900, 63}, {20, 4}}},
      {"offset 1024 goes to the array at once", {{1024, 3}}, false, {{1024, 3}}},
      {"length 64 goes to the array at once", {{0, 64}}, false, {{0, 64}}},
      {"an array mark first keeps the array", {{0, 64}, {1, 1}}, false, {{0, 64}, {1, 1}}},
      {"the same word twice is one mark", {{7, 4}, {7, 4}, {7, 5}}, true, {{7, 4}, {7, 5}}},
  };
  for (const Case& k : cases) {
    auto doc = BuildPars({R"("some text")"});
    TPar& par = *doc->Par(0);
    for (auto [offset, length] : k.added) par.AddSpellMark(Word(offset, length), false);
    EXPECT_EQ((par.SpellMarkWord() & kSpellPacked) != 0, k.packed) << k.what;
    std::vector<TSpellMark> expected;
    for (auto [offset, length] : k.marks) expected.push_back(TSpellMark{offset, static_cast<uint16_t>(length)});
    EXPECT_EQ(Marks(par), expected) << k.what;
    EXPECT_TRUE(par.HasCurrentSpellMarks()) << k.what;
  }
}

TEST(SpellMarks, UncheckedFlagKeepsMarksAndAGenerationBumpDiscardsEverything) {
  auto doc = BuildPars({R"("some text")"});
  TPar& par = *doc->Par(0);
  par.ExtendSpellChecked(0, 40);
  par.AddSpellMark(Word(2, 3), false);
  // With true the call sets the HasUnchecked flag and adds no mark, so the count below is 2, not
  // 3.
  par.AddSpellMark(Word(0, 0), true);
  par.AddSpellMark(Word(9, 2), false);
  TSpellMarks m;
  par.GetSpellMarks(m);
  EXPECT_TRUE(m.HasUnchecked);
  EXPECT_EQ(m.Count, 2);
  ++SpellingGeneration();
  EXPECT_FALSE(par.IsSpellChecked(5, 9));
  EXPECT_FALSE(par.HasCurrentSpellMarks());
  // The first addition under the new generation must clear the old marks, the flag and the span 0
  // to 40, or they would pass as current again.
  par.AddSpellMark(Word(4, 1), false);
  par.GetSpellMarks(m);
  EXPECT_FALSE(m.HasUnchecked);
  ASSERT_EQ(m.Count, 1);
  EXPECT_EQ(m.Entries[0], (TSpellMark{4, 1}));
  EXPECT_EQ(par.Extra->SpellCheckedStart, 0);
  EXPECT_EQ(par.Extra->SpellCheckedEnd, 0);
}

TEST(SpellMarks, CheckedSpanGrowsOnlyByTouchingRanges) {
  struct Case {
    int32_t start, end, first, last;
    int32_t outStart, outEnd;
  } cases[] = {
      {0, 10, 20, 30, 0, 10},  // disjoint: not recorded
      {0, 10, 10, 30, 0, 30},  // touching
      {0, 0, 20, 30, 20, 30},  // nothing checked yet
      {5, 10, 2, 12, 2, 12},   // covering
      {5, 10, 7, 8, 5, 10},    // inside
      {5, 10, 1, 1, 5, 10},    // empty range: nothing
  };
  for (const Case& k : cases) {
    auto doc = BuildPars({R"("some text")"});
    TPar& par = *doc->Par(0);
    // Equal bounds stand for a paragraph with nothing checked yet, so the first call is left out.
    if (k.start != k.end) par.ExtendSpellChecked(k.start, k.end);
    par.ExtendSpellChecked(k.first, k.last);
    EXPECT_EQ(par.Extra ? par.Extra->SpellCheckedStart : 0, k.outStart) << k.first << "-" << k.last;
    EXPECT_EQ(par.Extra ? par.Extra->SpellCheckedEnd : 0, k.outEnd) << k.first << "-" << k.last;
  }
}

TEST(SpellMarks, AnEditMakesTheParagraphUnchecked) {
  auto doc = BuildPars({R"("some text here")", R"("other")"}, true);
  doc->Par(0)->ExtendSpellChecked(0, 40);
  doc->Par(1)->ExtendSpellChecked(0, 6);
  EXPECT_TRUE(doc->Par(0)->IsSpellChecked(5, 9));
  doc->Caret.Pos = TTextPos{0, 4};
  const WideString text = u"x";
  // The argument carries the address of text, which must outlive the call.
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&text));
  EXPECT_FALSE(doc->Par(0)->IsSpellChecked(5, 9));
  EXPECT_TRUE(doc->Par(1)->IsSpellChecked(0, 6));
  EXPECT_EQ(doc->SpellState, ssChecking);
}

}  // namespace
