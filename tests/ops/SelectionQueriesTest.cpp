// Selection queries: parts, positions, whole paragraphs and words, objects, tables, notes and
// fields across paragraphs.
#include <gtest/gtest.h>

#include <memory>

#include "document/Words.h"
#include "document/Shapes.h"
#include "tests/ops/FormatTestSupport.h"

namespace {

void SelectRanges(TDoc& doc, std::initializer_list<TTextRange> ranges) {
  doc.Selection->SetCount(0);
  for (const TTextRange& r : ranges) doc.Selection->InsertRange(doc.Selection->Count(), r);
}

// Body, two footnotes and an endnote; the notes are fields of kind 2 over their paragraphs.
std::unique_ptr<TDoc> NotesDoc() {
  return BuildDoc(
      "par 0 story=0 \"body\"{containerbreak}\n"
      "par 1 story=1 {field< #0 kind 2}\"first\"{containerbreak}{field> #0 kind 2}\n"
      "par 2 story=1 {field< #1 kind 2}\"second\"{containerbreak}\n"
      "par 3 story=1 \"more\"{containerbreak}{field> #1 kind 2}\n"
      "par 4 story=2 {field< #2 kind 2}\"end\"{containerbreak}{field> #2 kind 2}\n");
}

// A table of one row with two cells, between two paragraphs.
std::unique_ptr<TDoc> TableDoc() {
  return BuildDoc(
      "par 0 \"before\"{containerbreak}\n"
      "par 1 format{InTable=1} \"a\"{cell}\n"
      "par 2 format{InTable=1} \"bb\"{cell}\n"
      "par 3 format{InTable=1} {row}\n"
      "par 4 \"after\"{containerbreak}\n");
}

}  // namespace

TEST(SelectionQueries, RangesCaretPartsAndPositions) {
  auto doc = NotesDoc();
  EXPECT_FALSE(doc->HasSelection());
  EXPECT_EQ(doc->GetFirstRangeOrCaret(), &doc->Caret);
  EXPECT_EQ(doc->GetSelectionPart(), 0);
  SelectRanges(*doc, {TextRange(0, 1, 0, 3)});
  EXPECT_TRUE(doc->HasSingleRangeSelection());
  EXPECT_EQ(doc->GetSingleRangeOrCaret(), &doc->Selection->Ranges(0)->Start);
  EXPECT_TRUE(doc->IsPosSelected(TextPos(0, 1)));   // the start is in
  EXPECT_FALSE(doc->IsPosSelected(TextPos(0, 3)));  // the end is not
  SelectRanges(*doc, {TextRange(2, 0, 2, 2)});
  EXPECT_EQ(doc->GetSelectionPart(), 1);
  SelectRanges(*doc, {TextRange(4, 0, 4, 2)});
  EXPECT_EQ(doc->GetSelectionPart(), 2);
  SelectRanges(*doc, {TextRange(0, 0, 0, 2), TextRange(4, 0, 4, 2)});
  EXPECT_EQ(doc->GetSelectionPart(), 255);
  EXPECT_FALSE(doc->HasSingleRangeSelection());
  EXPECT_FALSE(doc->SelectionIsContiguous());
  EXPECT_EQ(doc->GetSelStartPar(), doc->Par(0));
  SelectRanges(*doc, {TextRange(0, 0, 0, 2), TextRange(0, 2, 0, 4)});
  EXPECT_TRUE(doc->SelectionIsContiguous());
  TPooledFragment one(AcquireFragmentWithRange(TextRange(0, 0, 0, 4)));
  EXPECT_TRUE(doc->SameMergedRanges(*doc->Selection, *one));
}

TEST(SelectionQueries, WholeParagraphsWholeWordsAndSpecialCharacters) {
  auto doc = BuildPars({R"("one two"{tab}"three")", R"("next")"});
  // A paragraph is wholly selected with its mark.
  SelectRanges(*doc, {TextRange(0, 0, 0, 14)});
  EXPECT_TRUE(doc->IsParWhollySelected(0));
  SelectRanges(*doc, {TextRange(0, 0, 0, 13)});
  EXPECT_FALSE(doc->IsParWhollySelected(0));
  SelectRanges(*doc, {TextRange(0, 3, 1, 5)});
  EXPECT_TRUE(doc->IsParWhollySelected(1));
  EXPECT_FALSE(doc->IsParWhollySelected(0));

  struct Case {
    TTextRange range;
    bool whole;
  } cases[] = {
      {TextRange(0, 0, 0, 3), true},    // from the paragraph's start to before a space
      {TextRange(0, 1, 0, 3), false},   // starting between two letters
      {TextRange(0, 4, 0, 7), true},    // a word before a tab
      {TextRange(0, 4, 0, 6), false},   // ending inside the word
      {TextRange(0, 8, 0, 14), true},   // to the paragraph's end
      {TextRange(0, 3, 0, 3), false},   // empty
  };
  for (const Case& c : cases)
    EXPECT_EQ(doc->IsWholeWordRange(c.range), c.whole) << c.range.Start.Pos.Offset << "-" << c.range.End.Pos.Offset;
  SelectRanges(*doc, {TextRange(0, 0, 0, 3), TextRange(0, 4, 0, 7)});
  EXPECT_TRUE(doc->RangesAreWholeWords(*doc->Selection));
  EXPECT_FALSE(doc->RangeHasSpecialChars(TextRange(0, 0, 0, 7)));
  EXPECT_TRUE(doc->RangeHasSpecialChars(TextRange(0, 5, 0, 9)));  // the tab
  EXPECT_TRUE(doc->RangeHasSpecialChars(TextRange(0, 10, 1, 1)));  // the paragraph mark
}

TEST(SelectionQueries, ObjectsAndFloatingShapes) {
  auto doc = BuildPars({R"("a"{shape}"b"{shape rule}"c")"}, true);
  EXPECT_TRUE(doc->IsObjectRange(TextRange(0, 1, 0, 2)));
  EXPECT_FALSE(doc->IsObjectRange(TextRange(0, 0, 0, 1)));
  EXPECT_FALSE(doc->IsWholeWordRange(TextRange(0, 1, 0, 2)));
  ASSERT_NE(doc->GetInlineObjectAt(0, 1), nullptr);
  EXPECT_EQ(doc->GetInlineObjectAt(0, 0), nullptr);
  EXPECT_EQ(doc->GetInlineObjectAt(0, 99), nullptr);
  SelectRanges(*doc, {TextRange(0, 1, 0, 2)});
  EXPECT_TRUE(doc->IsSingleObjectSelected());
  SelectRanges(*doc, {TextRange(0, 0, 0, 5)});
  EXPECT_EQ(doc->CollectSelectedObjects(nullptr, nullptr, 1), 1);
  EXPECT_EQ(doc->CollectSelectedObjects(nullptr, nullptr, 2), 1);
  TList* objects = AcquireList();
  TPooledFragment ranges;
  EXPECT_EQ(doc->CollectSelectedObjects(objects, ranges.Get(), 3), 2);
  ASSERT_EQ(objects->Count, 2);
  EXPECT_TRUE(objects->Get<TShape>(1)->IsHorizontalRule());
  EXPECT_EQ(objects->Get<TShape>(1)->Pos, 3);
  ASSERT_EQ(ranges->Count(), 2);
  EXPECT_EQ(ranges->Ranges(1)->Start.Pos, TextPos(0, 3));
  ReleaseList(objects);

  // Floating shapes are looked for once per operation.
  EXPECT_FALSE(doc->HasVisibleShapes());
  auto* floating = new TShape(doc.get());
  floating->Props.WrapType = 2;
  doc->Graphics->Add(floating);
  EXPECT_FALSE(doc->HasVisibleShapes());
  PlaceCaret(*doc, 0, 0);
  TypeString(*doc, u"x");
  EXPECT_TRUE(doc->HasVisibleShapes());
}

TEST(SelectionQueries, TablesCellsAndRowMarks) {
  auto doc = TableDoc();
  auto plain = BuildPars({R"("no table")"});
  EXPECT_FALSE(plain->SelectionWithinOneTable());
  EXPECT_FALSE(plain->SelectionOnRowEnd());
  // A caret is within a table only inside one: the table commands stay off before and after it.
  for (auto [par, inTable] : {std::pair{0, false}, {1, true}, {3, true}, {4, false}}) {
    PlaceCaret(*doc, par, 0);
    EXPECT_EQ(doc->SelectionWithinOneTable(), inTable) << "caret in paragraph " << par;
  }
  SelectRanges(*doc, {TextRange(1, 0, 2, 1)});
  EXPECT_TRUE(doc->SelectionWithinOneTable());
  SelectRanges(*doc, {TextRange(0, 0, 2, 1)});
  EXPECT_FALSE(doc->SelectionWithinOneTable());
  // Only the row end.
  SelectRanges(*doc, {TextRange(3, 0, 3, 1)});
  EXPECT_TRUE(doc->SelectionIsOnlyRowMarks());
  EXPECT_TRUE(doc->SelectionOnRowEnd());
  SelectRanges(*doc, {TextRange(2, 1, 3, 1)});
  EXPECT_FALSE(doc->SelectionIsOnlyRowMarks());
  PlaceCaret(*doc, 3, 0);
  EXPECT_TRUE(doc->SelectionOnRowEnd());
  // Cells covered, rows cut.
  TPooledFragment cells(AcquireFragmentWithRange(TextRange(1, 0, 1, 2)));
  EXPECT_TRUE(doc->RangesCoverTableCells(*cells));
  cells->SetRange(TextRange(2, 0, 2, 1));
  EXPECT_FALSE(doc->RangesCoverTableCells(*cells));  // ends before its cell's end
  EXPECT_FALSE(doc->RangeCutsTableRow(TextRange(2, 0, 2, 1)));
  EXPECT_TRUE(doc->RangeCutsTableRow(TextRange(1, 1, 3, 1)));   // starts after the row's start
  EXPECT_TRUE(doc->RangeCutsTableRow(TextRange(0, 0, 2, 3)));   // ends before the row's end
  EXPECT_FALSE(doc->RangeCutsTableRow(TextRange(0, 0, 3, 1)));  // the whole row
}

TEST(SelectionQueries, NotesSpannedAndNoteEnds) {
  auto doc = NotesDoc();
  EXPECT_TRUE(doc->RangeSpansNotes(TextRange(1, 2, 2, 3)));
  EXPECT_FALSE(doc->RangeSpansNotes(TextRange(2, 1, 3, 2)));  // one note over two paragraphs
  EXPECT_FALSE(doc->RangeSpansNotes(TextRange(0, 0, 0, 2)));  // not in a note part
  EXPECT_TRUE(doc->RangeCoversNoteEnd(TextRange(1, 2, 1, 6)));  // the note's last position
  EXPECT_FALSE(doc->RangeCoversNoteEnd(TextRange(1, 0, 1, 3)));
  EXPECT_TRUE(doc->RangeCoversNoteEnd(TextRange(3, 0, 3, 5)));
  EXPECT_TRUE(doc->IsAtNoteEnd(TextPos(1, 5)));
  EXPECT_FALSE(doc->IsAtNoteEnd(TextPos(1, 4)));
  EXPECT_FALSE(doc->IsAtNoteEnd(TextPos(2, 6)));  // the note goes on
  SelectRanges(*doc, {TextRange(0, 0, 0, 1), TextRange(2, 0, 3, 1)});
  EXPECT_TRUE(doc->SelectionInNotes());
  EXPECT_FALSE(doc->SelectionSpansNotes());
  EXPECT_FALSE(doc->SelectionCoversNoteEnd());
  TList notes;
  doc->ListNotes(notes, 1);
  ASSERT_EQ(notes.Count, 2);
  EXPECT_EQ(notes.Get<TField>(0), doc->Fields->Get<TField>(0));
  EXPECT_EQ(notes.Get<TField>(1), doc->Fields->Get<TField>(1));
  doc->ListNotes(notes, 2);
  EXPECT_EQ(notes.Count, 1);
}

TEST(SelectionQueries, FieldsCutAcrossParagraphs) {
  auto doc = BuildPars({R"("a"{field< #0 kind 1 "mark"}"b")", R"("c"{field> #0 kind 1 "mark"}"d")",
                        R"({field< #1 kind 0 type 88}"e"{field> #1 kind 0 type 88})"});
  struct Case {
    TTextRange range;
    bool allowWhole;
    bool cut;
  } cases[] = {
      {TextRange(0, 0, 0, 3), false, true},   // from before the field into its first paragraph
      {TextRange(1, 0, 1, 3), false, true},   // in its last paragraph only
      {TextRange(0, 0, 1, 3), false, true},   // all of its paragraphs
      {TextRange(0, 0, 1, 3), true, false},   // ... which may be allowed
      {TextRange(2, 0, 2, 1), false, false},  // a field in one paragraph never counts
      {TextRange(0, 0, 0, 1), false, false},  // outside the field
  };
  for (const Case& c : cases)
    EXPECT_EQ(doc->RangeCutsFieldParagraphs(c.range, c.allowWhole, nullptr), c.cut)
        << c.range.Start.Pos.Par << "," << c.range.Start.Pos.Offset << "-" << c.range.End.Pos.Par << ","
        << c.range.End.Pos.Offset << " " << c.allowWhole;
  TList* fields = nullptr;
  EXPECT_TRUE(doc->RangeCutsFieldParagraphs(TextRange(0, 0, 2, 1), false, &fields));
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(fields->Count, 2);
  ReleaseList(fields);
}
