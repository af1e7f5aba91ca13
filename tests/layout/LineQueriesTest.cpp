/*
 * Checks the questions a laid-out line answers about itself: which selection ranges cross it,
 * whether it counts as having content, which lines share its row, which note texts its references
 * lead to, and whether it holds an object fitted to a single-column body. Most tests place lines
 * by hand with AddLine, giving start position, position count and row, so the answers don't depend
 * on line breaking; the drop-cap test runs the real breaker instead. Expected values are mostly
 * paragraph numbers or indexes into the selection's ranges.
 */
#include <gtest/gtest.h>

#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

// Flattens the ranges into start and end paragraph pairs, so one range over paragraphs 2 and 3
// gives {2, 3}, while two separate ranges would give {2, 2, 3, 3}. That lets a comparison check
// merging as well as content.
std::vector<int32_t> Pars(const TCompoundFragment& f) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < f.Count(); ++i) {
    out.push_back(f.Ranges(i)->Start.Pos.Par);
    out.push_back(f.Ranges(i)->End.Pos.Par);
  }
  return out;
}

}  // namespace

TEST(LineQueries, SelectedRanges) {
  auto doc = TestFontDoc({R"("p0")", R"("p1")", R"("p2")", R"("p3 text")", R"("p4")",
                          R"("p5 some text here, long enough")", R"("p6")"});
  TLine* line = AddLine(*doc->Par(5), 10, 10, 1);  // positions 10..20 of paragraph 5
  TTextRange range;
  line->GetRange(range);
  EXPECT_EQ(range.Start.Pos, TextPos(5, 10));
  EXPECT_EQ(range.End.Pos, TextPos(5, 20));
  struct Case {
    const char* what;
    std::vector<TTextRange> selection;
    bool found;
    // Indexes into the selection's ranges, both inclusive; -1 when no range crosses the line.
    int32_t first, last;
  } cases[] = {
      {"a range that only touches the line's start", {TextRange(5, 5, 5, 10)}, false, -1, -1},
      {"a range that only touches its end", {TextRange(5, 20, 5, 25)}, false, -1, -1},
      {"ranges in paragraphs 3, 5 and 5: only the second is in the line",
       {TextRange(3, 0, 3, 2), TextRange(5, 12, 5, 14), TextRange(5, 22, 5, 25)}, true, 1, 1},
      {"a range of paragraph 4 between",
       {TextRange(3, 0, 3, 2), TextRange(4, 0, 4, 1), TextRange(5, 12, 5, 14), TextRange(5, 22, 5, 25)}, true, 2, 2},
      {"a range over several paragraphs", {TextRange(1, 0, 1, 1), TextRange(4, 1, 6, 0)}, true, 1, 1},
      {"several ranges in the line", {TextRange(5, 0, 5, 11), TextRange(5, 12, 5, 13), TextRange(5, 19, 5, 30)}, true,
       0, 2},
      {"ranges before and after the paragraph", {TextRange(3, 0, 3, 2), TextRange(6, 0, 6, 1)}, false, -1, -1},
      {"an empty selection", {TextRange(5, 15, 5, 15)}, false, -1, -1},
  };
  // A range counts only if it shares at least one position with the line's 10..20. 5..10 and
  // 20..25 merely touch and are not found, while 0..11 counts through position 10 and 19..30
  // through position 19. The range from paragraph 4 to 6 has neither end in paragraph 5 and still
  // covers the whole line.
  for (const Case& k : cases) {
    EnsureFragment(doc->Selection);
    doc->Selection->Reset();
    for (const TTextRange& r : k.selection) doc->Selection->AddRangeRec(r);
    // Start from a value no case expects, so the -1 checks prove that a failed search writes both
    // outputs.
    int32_t first = 7, last = 7;
    EXPECT_EQ(line->FindSelectedRanges(first, last), k.found) << k.what;
    EXPECT_EQ(first, k.first) << k.what;
    EXPECT_EQ(last, k.last) << k.what;
  }
}

// Content is not the same as text: a later line holding "cd" and the mark answers false, while a
// break together with the paragraph mark answers true.
TEST(LineQueries, Content) {
  auto doc = TestFontDoc({"{pagebreak}", R"({pagebreak}"ab")", R"("ab cd")", "{columnbreak}"});
  struct Case {
    const char* what;
    int32_t par, start, count;
    bool content;
  } cases[] = {
      {"only a page break", 0, 0, 1, false},
      {"a page break and the paragraph mark", 0, 0, 2, true},
      {"text after a page break", 1, 1, 3, true},
      {"the paragraph's first line", 2, 0, 3, true},
      {"a later line of text", 2, 3, 3, false},
      {"only a column break", 3, 0, 1, false},
  };
  for (const Case& k : cases) EXPECT_EQ(AddLine(*doc->Par(k.par), k.start, k.count, 0)->HasContent(), k.content) << k.what;
}

TEST(LineQueries, RowsOfSegments) {
  auto doc = TestFontDoc({R"("abcdefgh")"});
  TPar& par = *doc->Par(0);
  const int32_t rows[] = {0, 1, 1, 1, 2};
  for (int32_t i = 0; i < 5; ++i) AddLine(par, i, 1, rows[i]);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(par.GetLine(i)->FirstOfRow(), par.GetLine(1)) << i;
    EXPECT_EQ(par.GetLine(i)->LastOfRow(), par.GetLine(3)) << i;
  }
  EXPECT_EQ(par.GetLine(0)->FirstOfRow(), par.GetLine(0));
  EXPECT_EQ(par.GetLine(0)->LastOfRow(), par.GetLine(0));
  EXPECT_EQ(par.GetLine(4)->LastOfRow(), par.GetLine(4));
  EXPECT_EQ(par.GetLine(4)->FirstOfRow(), par.GetLine(4));
}

TEST(LineQueries, NoteBodies) {
  // Paragraph 0: a footnote, a second footnote and an endnote. Footnote texts in paragraphs 2
  // and 3 (consecutive), the endnote's in paragraph 4.
  auto doc = BuildDoc(
      "par 0 story=0 \"a\"{field< #0 kind 3 flags=1 link=#3}{notemark}{field> #0 kind 3 flags=1 link=#3}\"b\""
      "{field< #1 kind 3 flags=1 link=#4}{notemark}{field> #1 kind 3 flags=1 link=#4}\"c\""
      "{field< #2 kind 3 flags=1 link=#5}{notemark}{field> #2 kind 3 flags=1 link=#5}{containerbreak}\n"
      "par 1 story=0 \"plain\"{containerbreak}\n"
      "par 2 story=1 {field< #3 kind 2 link=#0}\"one\"{containerbreak}{field> #3 kind 2 link=#0}\n"
      "par 3 story=1 {field< #4 kind 2 link=#1}\"two\"{containerbreak}{field> #4 kind 2 link=#1}\n"
      "par 4 story=2 {field< #5 kind 2 endnote link=#2}\"three\"{containerbreak}{field> #5 kind 2 endnote link=#2}\n");
  // The line spans the whole paragraph, so all three references fall inside it.
  TLine* line = AddLine(*doc->Par(0), 0, doc->ParLength(0), 0);
  // Starts null and is filled in by the first call. The same fragment then serves the later calls,
  // with a Reset before each so that earlier ranges don't mix in, and is released at the end.
  TCompoundFragment* notes = nullptr;
  line->CollectNoteBodies(0, notes);
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(Pars(*notes), (std::vector<int32_t>{2, 3})) << "two notes in consecutive paragraphs: one range";
  notes->Reset();
  // The first argument picks the kind of note: 0 for footnotes, 1 for endnotes.
  line->CollectNoteBodies(1, notes);
  EXPECT_EQ(Pars(*notes), (std::vector<int32_t>{4, 4}));
  notes->Reset();
  AddLine(*doc->Par(1), 0, doc->ParLength(1), 0)->CollectNoteBodies(0, notes);
  EXPECT_TRUE(IsFragmentEmpty(notes));
  ReleaseFragment(notes);
}

TEST(LineQueries, NoteBodiesInADropCap) {
  // The drop cap holds a footnote and an endnote reference; the line beside it collects the
  // footnote, not the endnote.
  LayoutTestFont();
  auto doc = BuildDoc(
      "par 0 story=0 format{LineSpacing=-900} {Font=\"Zex Layout Test\"}{Size=24}"
      "{field< #0 kind 8 dropcap=1,3,0,0}\"A\""
      "{field< #1 kind 3 flags=1 link=#3}{notemark}{field> #1 kind 3 flags=1 link=#3}"
      "{field< #2 kind 3 flags=1 link=#4}{notemark}{field> #2 kind 3 flags=1 link=#4}"
      "{field> #0 kind 8 dropcap=1,3,0,0}\"bc def\"{containerbreak}\n"
      "par 1 story=1 {field< #3 kind 2 link=#1}\"f\"{containerbreak}{field> #3 kind 2 link=#1}\n"
      "par 2 story=2 {field< #4 kind 2 endnote link=#2}\"e\"{containerbreak}{field> #4 kind 2 endnote link=#2}\n");
  TPar& par = *doc->Par(0);
  // Without the flag the paragraph would be laid out as plain text and the checks below would say
  // nothing about drop caps.
  ASSERT_TRUE(par.Flags & pfDropCap);
  BreakIntoLines(par, 0, 5000, nullptr);
  BreakIntoLines(par, 1, 5000, nullptr);
  ASSERT_GE(par.LineCount(), 2);
  TCompoundFragment* notes = nullptr;
  par.GetLine(1)->CollectNoteBodies(0, notes);
  EXPECT_EQ(Pars(*notes), (std::vector<int32_t>{1, 1}));
  notes->Reset();
  par.GetLine(1)->CollectNoteBodies(1, notes);
  EXPECT_TRUE(IsFragmentEmpty(notes));
  notes->Reset();
  // The endnote is still reachable, but only from the drop cap's own line, so it isn't collected
  // twice.
  par.GetLine(0)->CollectNoteBodies(1, notes);
  EXPECT_EQ(Pars(*notes), (std::vector<int32_t>{2, 2})) << "the drop-cap line has both";
  ReleaseFragment(notes);
}

TEST(LineQueries, FittedBodyObject) {
  auto doc = TestFontDoc({R"("a")"});
  TPage* page = NewBox(doc.get());
  doc->Pages->Add(page);
  TBox* column = AddChildBox(*page, bkBox, TRect{}, bfColumn);
  // The text box sits two levels below the column, inside a flow box, so the column has to be
  // found through the box's ancestors.
  TBox* text = AddChildBox(*AddChildBox(*column, bkBox, TRect{}, bfFlow, 0), bkBox, TRect{}, bfText);
  TLine* line = AddLine(*doc->Par(0), 0, 1, 0);
  struct Case {
    const char* what;
    uint32_t flags;
    // 0xFF goes with the single-column case; 0 is the first of several columns.
    uint8_t columnIndex;
    TBox* box;
    bool fitted;
  } cases[] = {
      {"a fitted object in a single-column flow", lfFitObject, 0xFF, text, true},
      {"in the first of several columns", lfFitObject, 0, text, false},
      {"no fitted object", 0, 0xFF, text, false},
      {"no column around the box", lfFitObject, 0xFF, page, false},
  };
  // Each failing case changes one condition of the first. With the page as the box, the flag and
  // the 0xFF index are both still set, so the answer is false only because no column encloses it.
  for (const Case& k : cases) {
    // Line and column are shared by all cases, so both fields are set anew each time.
    line->Flags = k.flags;
    column->ColumnIndex = k.columnIndex;
    EXPECT_EQ(line->IsFittedBodyObject(k.box), k.fitted) << k.what;
  }
}
