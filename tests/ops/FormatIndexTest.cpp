// The format index and selecting similar formatting: which stretches match the selection's
// formatting, how runs continue over paragraph marks and table rows, when the index is rebuilt,
// and, on random documents, the index against a walk over every position.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/Messages.h"
#include "tests/ops/FormatTestSupport.h"
#include "tests/ops/TableOpsSupport.h"

namespace {

// Builds small documents from dump text, runs SelectSimilarFormatting or BuildFormatIndex on them
// and compares the ranges found, written out by Ranges, with expected ones. The index hangs on the
// document and remembers the ranges it was built for, so a test that needs a fresh build for the
// same ranges drops the index or its remembered ranges first. What goes into the index also
// depends on the global GeneralOptions.Flags, which tests replace through TGeneralFlags. The last
// test works out the entries a second way, position by position, and requires both results to
// agree.
const std::string kNoneText =
    "The document contains no fragments formatted similarly to the current selection.";

std::string FoundText(int n) { return std::to_string(n) + " similarly formatted fragment(s) found."; }

// Writes each range as "par,offset-par,offset" with a space between ranges, the end offset being
// exclusive: a run from offset 2 of paragraph 0 up to offset 4 of paragraph 1 gives "0,2-1,4". An
// empty fragment gives an empty string.
std::string Ranges(const TCompoundFragment& f) {
  std::string out;
  for (int32_t i = 0; i < f.Count(); ++i) {
    const TTextRange& r = *f.Ranges(i);
    if (!out.empty()) out += " ";
    out += std::to_string(r.Start.Pos.Par) + "," + std::to_string(r.Start.Pos.Offset) + "-" +
           std::to_string(r.End.Pos.Par) + "," + std::to_string(r.End.Pos.Offset);
  }
  return out;
}

// Sets the first general flag word for a test and puts it back.
class TGeneralFlags {
 public:
  // Replaces the whole word instead of adding bits, so a flag that is not passed is off during the
  // test, and TGeneralFlags(0) clears them all. The old word is saved before the body overwrites
  // it.
  explicit TGeneralFlags(uint32_t flags) : saved_(GeneralOptions.Flags) { GeneralOptions.Flags = flags; }
  ~TGeneralFlags() { GeneralOptions.Flags = saved_; }
  // A copy would write the saved word back a second time, at the end of its own life.
  TGeneralFlags(const TGeneralFlags&) = delete;
  TGeneralFlags& operator=(const TGeneralFlags&) = delete;

 private:
  uint32_t saved_;
};

// With this bit the character entries come from the text in the ranges. Without it, and with
// nothing selected, they come from the caret's current format.
constexpr uint32_t kTextFormats = 0x20;
// Used together with kTextFormats, it leaves out formatting that agrees with the paragraph's
// style.
constexpr uint32_t kStyleDifferences = 0x40;

TTextRange Body(TDoc& doc) {
  TTextRange r;
  doc.SetRangeToPart(0, r);
  return r;
}

// Gives nullptr when the index has no entry for the pair, so callers assert on the result before
// reading its ranges. They look the entry up again after each build and do not keep the pointer.
const TFormatIndexEntry* CharEntry(TDoc& doc, int attr, int32_t value) {
  auto found = doc.FormatIndex->Find(fiChar, attr, value, nullptr);
  return found.empty() ? nullptr : found.front();
}

}  // namespace

TEST(SelectSimilar, SelectsOnlyTheStretchesOfTheSameFormatting) {
  struct Case {
    const char* name;
    std::vector<const char*> pars;
    TTextRange selection;
    bool useChar, usePar;
    std::string message;
    // In the first case "black" is bold too but has another colour, so only "red" and "red2" are
    // selected. In the second the bold includes the mark of paragraph 0, which makes 0,2-1,4 one
    // fragment; in the third the mark is plain, and the same words count as two.
    std::string selected;  // the selection afterwards
  } cases[] = {
      {"bold red among bold black",
       {R"("x "{Bold=1}{Color=0x000000FF}"red"{Bold=0}{Color=0xFF000000}" y "{Bold=1}"black"{Bold=0}" z")",
        R"({Bold=1}{Color=0x000000FF}"red2"{Bold=0}{Color=0xFF000000}" end")"},
       TextRange(0, 2, 0, 5), true, false, FoundText(2), "0,2-0,5 1,0-1,4"},
      {"bold runs through a paragraph mark join",
       {R"("a "{Bold=1}"bold")", R"({Bold=1}"word"{Bold=0}" rest")", R"("x "{Bold=1}"y"{Bold=0}" z")"},
       TextRange(2, 2, 2, 3), true, false, FoundText(2), "0,2-1,4 2,2-2,3"},
      {"a plain mark keeps two words apart",
       {R"("a "{Bold=1}"bold"{Bold=0})", R"({Bold=1}"word"{Bold=0}" rest")", R"("x "{Bold=1}"y"{Bold=0}" z")"},
       TextRange(2, 2, 2, 3), true, false, FoundText(3), "0,2-0,6 1,0-1,4 2,2-2,3"},
      {"the selection is the only match",
       {R"("plain "{Italic=1}"it"{Italic=0}" more")", R"("other")"},
       TextRange(0, 6, 0, 8), true, false, kNoneText, "0,6-0,8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TDoc> doc;
    // A braced list has a fixed length in the source, so each paragraph count needs its own
    // branch. Cases must hold two or three paragraphs; with fewer, the last branch would read past
    // the vector.
    if (c.pars.size() == 2)
      doc = BuildPars({c.pars[0], c.pars[1]}, true);
    else
      doc = BuildPars({c.pars[0], c.pars[1], c.pars[2]}, true);
    Select(*doc, c.selection.Start.Pos.Par, c.selection.Start.Pos.Offset, c.selection.End.Pos.Par,
           c.selection.End.Pos.Offset);
    // Starts after the selection is made, so that the single message expected below is the
    // command's own.
    TMessageCapture messages;
    doc->SelectSimilarFormatting(c.useChar, c.usePar);
    ASSERT_EQ(messages.Texts.size(), 1u);
    EXPECT_EQ(messages.Texts[0], c.message);
    EXPECT_EQ(Ranges(*doc->Selection), c.selected);
    // The remembered ranges are cleared, so the next use builds again.
    EXPECT_TRUE(IsFragmentEmpty(doc->FormatIndex->BuiltFor));
  }
}

// The bold starts after the seven characters of "before ", goes on through both cells and the row
// end, and stops after "af", which gives 0,7-4,2. With the "y" of paragraph 5 that makes two
// fragments.
TEST(SelectSimilar, ABoldStretchThroughTheCellsOfARowIsOneRange) {
  auto doc = BuildDoc(
      "par 0 \"before \"{Bold=1}\"b\"{containerbreak}\n"
      "par 1 format{InTable=1} {Bold=1}\"a\"{cell}\n"
      "par 2 format{InTable=1} {Bold=1}\"bb\"{cell}\n"
      "par 3 format{InTable=1} {Bold=1}{row}\n"
      "par 4 {Bold=1}\"af\"{Bold=0}\"ter\"{containerbreak}\n"
      "par 5 \"x \"{Bold=1}\"y\"{Bold=0}\" z\"{containerbreak}\n",
      true);
  Select(*doc, 5, 2, 5, 3);
  TMessageCapture messages;
  doc->SelectSimilarFormatting(true, false);
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0], FoundText(2));
  EXPECT_EQ(Ranges(*doc->Selection), "0,7-4,2 5,2-5,3");
  // The index lists the table once.
  doc->FormatIndex->ForgetRanges();
  TPooledFragment all(AcquireFragmentWithRange(Body(*doc)));
  doc->BuildFormatIndex(*all);
  ASSERT_EQ(doc->FormatIndex->Tables.size(), 1u);
  // Paragraphs 1 to 3 are two cells and their row end, so they make one table starting at
  // paragraph 1.
  EXPECT_EQ(doc->FormatIndex->Tables[0].Start.Pos.Par, 1);
}

TEST(SelectSimilar, ParagraphAttributesWithoutSelectionCompareWithTheCaretsParagraph) {
  auto doc = BuildDoc(
      "par 0 format{Alignment=1} \"centred\"{containerbreak}\n"
      "par 1 \"left\"{containerbreak}\n"
      "par 2 format{Alignment=2} \"right\"{containerbreak}\n"
      "par 3 format{Alignment=1} \"centred too\"{containerbreak}\n",
      true);
  {
    // No other paragraph is aligned like paragraph 2, so the command reports nothing similar and
    // leaves the document without a selection.
    PlaceCaret(*doc, 2, 1);
    TMessageCapture messages;
    doc->SelectSimilarFormatting(false, true);
    ASSERT_EQ(messages.Texts.size(), 1u);
    EXPECT_EQ(messages.Texts[0], kNoneText);
    EXPECT_FALSE(doc->HasSelection());
  }
  {
    PlaceCaret(*doc, 0, 3);
    TMessageCapture messages;
    doc->SelectSimilarFormatting(false, true);
    ASSERT_EQ(messages.Texts.size(), 1u);
    EXPECT_EQ(messages.Texts[0], FoundText(2));
    // Whole paragraphs are selected, marks included: "centred" has 7 characters and ends at 8,
    // "centred too" has 11 and ends at 12.
    EXPECT_EQ(Ranges(*doc->Selection), "0,0-0,8 3,0-3,12");
    EXPECT_EQ(doc->Caret.Pos, TextPos(0, 0));
  }
}

TEST(FormatIndex, RebuiltOnlyWhenTheRangesChangeOrTheCaretFormatIsGiven) {
  TGeneralFlags flags(kTextFormats);
  auto doc = BuildPars({R"("one two")", R"("three")"}, true);
  TPooledFragment all(AcquireFragmentWithRange(Body(*doc)));
  doc->BuildFormatIndex(*all);
  ASSERT_EQ(CharEntry(*doc, caBold, 1), nullptr);
  FormatRange(*doc, TextRange(0, 0, 0, 3), CharChange(caBold, 1));
  // Same ranges: the index is kept as it was.
  doc->BuildFormatIndex(*all);
  // The check for a rebuild looks at the ranges, not at the text, so bold applied to a given range
  // does not show up yet.
  EXPECT_EQ(CharEntry(*doc, caBold, 1), nullptr);
  // Other ranges: built again.
  TPooledFragment first(AcquireFragmentWithRange(TextRange(0, 0, 0, 8)));
  doc->BuildFormatIndex(*first);
  ASSERT_NE(CharEntry(*doc, caBold, 1), nullptr);
  EXPECT_EQ(Ranges(*CharEntry(*doc, caBold, 1)->Ranges), "0,0-0,3");
  // A format given at the caret (no target) makes the next build run.
  doc->BuildFormatIndex(*all);
  // The index was built for these same ranges just above, so the italics can only appear in it if
  // the caret format below forces another build.
  FormatRange(*doc, TextRange(1, 0, 1, 5), CharChange(caItalic, 1));
  // Empties the selection, so that FormatSelection has no target and gives its format at the
  // caret.
  PlaceCaret(*doc, 0, 8);
  FormatSelection(*doc, CharChange(caUnderline, 1));
  doc->BuildFormatIndex(*all);
  ASSERT_NE(CharEntry(*doc, caItalic, 1), nullptr);
  EXPECT_EQ(Ranges(*CharEntry(*doc, caItalic, 1)->Ranges), "1,0-1,5");
}

TEST(FormatIndex, StyleDifferencesAndTheCaretFormatWithoutSelection) {
  auto doc = BuildDoc(
      "style 0 \"Normal\" id=0 base=-1 next=0\n"
      "style 1 \"Quote\" id=-1 base=0 next=1 char{Italic=1} par{LeftIndent=720}\n"
      "par 0 format{Style=1 LeftIndent=720} {Italic=1}\"quoted\"{containerbreak}\n"
      "par 1 \"plain \"{Italic=1}\"it\"{Italic=0}{containerbreak}\n"
      "par 2 format{Style=1 LeftIndent=720} {Italic=1}\"again\"{containerbreak}\n",
      true);
  TPooledFragment all(AcquireFragmentWithRange(Body(*doc)));
  {
    // Only what differs from the style: the quotes' italics and indents are not listed.
    TGeneralFlags flags(kTextFormats | kStyleDifferences);
    // All the blocks here index the same ranges, and an index is kept while its ranges stay the
    // same. Dropping it makes sure the new flags take effect.
    doc->FormatIndex.reset();
    doc->BuildFormatIndex(*all);
    ASSERT_NE(CharEntry(*doc, caItalic, 1), nullptr);
    // Only the "it" after the six characters of "plain " is italic against its style; the quotes
    // take their italics from style 1.
    EXPECT_EQ(Ranges(*CharEntry(*doc, caItalic, 1)->Ranges), "1,6-1,8");
    EXPECT_TRUE(doc->FormatIndex->Find(fiPar, TParFormat::LeftIndent, 720, nullptr).empty());
  }
  {
    // Entries per style: the italics of two quotes stay apart from the plain paragraph's.
    TGeneralFlags flags(kTextFormats);
    doc->FormatIndex.reset();
    doc->BuildFormatIndex(*all);
    ASSERT_NE(CharEntry(*doc, caItalic, 1), nullptr);
    // One entry holds the stretches of all three paragraphs. In the quotes the mark is italic as
    // well, so "quoted" with 6 characters ends at 7, while paragraph 1 turns italic off before its
    // mark.
    EXPECT_EQ(Ranges(*CharEntry(*doc, caItalic, 1)->Ranges), "0,0-0,7 1,6-1,8 2,0-2,6");
    // The quotes are indented by 720 and the plain paragraph is not; kUndefined32 marks a value
    // that differs within the ranges.
    EXPECT_EQ(doc->FormatIndex->CommonPar.Get(TParFormat::LeftIndent), kUndefined32);
  }
  {
    // Without the text option and without a selection the caret's format stands for the text.
    TGeneralFlags flags(0);
    doc->FormatIndex.reset();
    // No text in the document is bold, so a bold entry can only stem from this format. It is
    // expected to cover all the ranges passed in.
    doc->CurrentCharFormat.Bold = 1;
    doc->BuildFormatIndex(*all);
    ASSERT_NE(CharEntry(*doc, caBold, 1), nullptr);
    EXPECT_TRUE(doc->SameMergedRanges(*CharEntry(*doc, caBold, 1)->Ranges, *all));
    EXPECT_EQ(doc->FormatIndex->CommonChar.Bold, 1);
  }
}

TEST(FormatIndex, SpecialCharactersFieldsAndBrokenReferences) {
  TGeneralFlags flags(kTextFormats);
  auto doc = BuildPars({
      R"("a"{tab}"b"{linebreak}"c)" "\u2014" R"(d")",
      R"({field< #0 kind 1 "Here"}"x"{field> #0 kind 1}" "{field< #1 kind 0 type 37 "PAGEREF Here"}"1"{field> #1 kind 0 type 37})",
      R"({field< #2 kind 0 type 37 "PAGEREF Gone"}"2"{field> #2 kind 0 type 37}" "{field< #3 kind 0 type 88 "HYPERLINK \\l \"Lost\""}"l"{field> #3 kind 0 type 88})",
  });
  TPooledFragment all(AcquireFragmentWithRange(Body(*doc)));
  doc->BuildFormatIndex(*all);
  const TFormatIndex& ix = *doc->FormatIndex;
  // Special characters are looked up with their code as both attribute and value.
  auto special = [&](int32_t c) {
    auto found = ix.Find(fiSpecial, c, c, nullptr);
    return found.empty() ? std::string("none") : Ranges(*found.front()->Ranges);
  };
  EXPECT_EQ(special(9), "0,1-0,2");
  EXPECT_EQ(special(7), "0,3-0,4");
  EXPECT_EQ(special(0x2014), "0,5-0,6");
  EXPECT_EQ(special(12), "none");
  EXPECT_EQ(ix.Fields.size(), 4u);
  // "PAGEREF Here" finds its target in field #0, whereas "Gone" and "Lost" name nothing in the
  // document. The two are expected in document order.
  ASSERT_EQ(ix.BrokenRefs.size(), 2u);
  EXPECT_EQ(ix.BrokenRefs[0]->Code, u"PAGEREF Gone");
  EXPECT_EQ(ix.BrokenRefs[1]->Type, ftHyperlink);
}

// ---------------------------------------------------------------------------------------------
// The index against a naive walk over every position.

namespace {

std::string RandomDoc(std::mt19937& rng) {
  // Gives a number from 0 to n - 1, so n must be above zero.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* words[] = {"alpha", "be", "x", "delta epsilon"};
  const char* codes[] = {"{Bold=1}",  "{Bold=0}",           "{Italic=1}",         "{Italic=0}", "{Size=28}",
                         "{Size=20}", "{Color=0x000000FF}", "{Color=0xFF000000}", "{tab}",      "{Underline=1}"};
  const char* formats[] = {"", "format{Alignment=1} ", "format{LeftIndent=360} ", "format{SpaceAfter=120} "};
  std::string dump;
  int pars = 2 + pick(5);
  for (int p = 0; p < pars; ++p) {
    dump += "par " + std::to_string(p) + " " + formats[pick(4)];
    int items = 1 + pick(6);
    bool text = false;
    for (int i = 0; i < items; ++i) {
      // Two items in three are words; the rest are codes, which change the format of what follows
      // or, with {tab}, add a character.
      if (pick(3)) {
        dump += std::string("\"") + words[pick(4)] + " \"";
        text = true;
      } else {
        dump += codes[pick(10)];
      }
    }
    // Gives a paragraph made only of codes some text, since the character queries skip empty
    // paragraphs.
    if (!text) dump += "\"w\"";
    dump += "{containerbreak}\n";
  }
  return dump;
}

// (attribute, value) -> the runs of positions that have it, per paragraph.
std::map<std::pair<int, int32_t>, std::vector<TTextRange>> NaiveRuns(TDoc& doc, const TTextRange& r) {
  std::map<std::pair<int, int32_t>, std::vector<TTextRange>> out;
  for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par; ++p) {
    int32_t s, e;
    // Cuts the range down to this paragraph: s and e are the first offset and the one after the
    // last.
    doc.RangeSpanInPar(r, p, s, e);
    for (int32_t o = s; o < e; ++o) {
      TCharFormat f = CharFormatOf(doc, p, o);
      for (int a = 0; a < kCharAttrCount; ++a) {
        // Character styles are left out here and set to undefined in the common format below, so
        // the test does not compare them.
        if (a == caCharStyle) continue;
        auto& runs = out[{a, f.Get(a)}];
        // Extends the last run when it ends exactly here: a value at offsets 2, 3 and 4 grows from
        // 2-3 to 2-5. Runs stop at each paragraph's end, whereas the index joins them over marks,
        // hence the comparison through SameMergedRanges.
        if (!runs.empty() && runs.back().End.Pos == TextPos(p, o))
          runs.back().End.Pos.Offset = o + 1;
        else
          runs.push_back(TextRange(p, o, p, o + 1));
      }
    }
  }
  return out;
}

}  // namespace

TEST(FormatIndexProperty, CharacterEntriesAndCommonFormatsMatchANaiveWalk) {
  TGeneralFlags flags(kTextFormats);
  // Fixed seeds bring back the same documents on every run, and the trace prints the dump of a
  // failing one.
  for (uint32_t seed : {20261214u, 99u, 31337u}) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 30; ++round) {
      std::string dump = RandomDoc(rng);
      SCOPED_TRACE(dump);
      auto doc = BuildDoc(dump);
      // The whole body, or a stretch from inside one paragraph to inside another.
      TTextRange r = Body(*doc);
      if (round % 2) {
        int32_t last = doc->ParCount() - 1;
        // The start lies between 0 and the first paragraph's length less one, the end between 1
        // and the last one's length. With at least two paragraphs the range is never empty.
        r = TextRange(0, static_cast<int32_t>(rng() % static_cast<unsigned>(doc->ParLength(0))), last,
                      1 + static_cast<int32_t>(rng() % static_cast<unsigned>(doc->ParLength(last))));
      }
      TPooledFragment ranges(AcquireFragmentWithRange(r));
      doc->FormatIndex.reset();
      doc->BuildFormatIndex(*ranges);
      const TFormatIndex& ix = *doc->FormatIndex;
      auto naive = NaiveRuns(*doc, r);
      size_t entries = 0;
      for (auto& [key, runs] : naive) {
        auto found = ix.Find(fiChar, key.first, key.second, nullptr);
        ASSERT_EQ(found.size(), 1u) << "attribute " << key.first << " value " << key.second;
        TPooledFragment expected;
        // Cleared first, so that the runs are added from index 0 in document order.
        expected->SetCount(0);
        for (const TTextRange& run : runs) expected->InsertRange(expected->Count(), run);
        EXPECT_TRUE(doc->SameMergedRanges(*found.front()->Ranges, *expected))
            << "attribute " << key.first << " value " << key.second << ": " << Ranges(*found.front()->Ranges)
            << " against " << Ranges(*expected);
        ++entries;
      }
      // The loop shows that each naive key has exactly one entry; equal counts show that the index
      // holds no others.
      EXPECT_EQ(ix.Entries[fiChar].size(), entries);
      // The common formats are those of the formats-at-positions queries over the same ranges.
      TCharFormat common;
      doc->GetRangesCharFormat(nullptr, r, common);
      common.CharStyle = kUndefined32;
      EXPECT_TRUE(SameCharFormat(ix.CommonChar, common));
      TParFormat commonPar;
      doc->GetRangesParFormat(nullptr, r, commonPar);
      // Only the fields listed here are compared, so a difference in another paragraph field would
      // go unnoticed.
      for (int a : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 22, 23})
        EXPECT_EQ(ix.CommonPar.Get(a), commonPar.Get(a)) << "paragraph field " << a;
    }
  }
}
