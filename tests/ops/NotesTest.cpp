// Footnotes and endnotes: inserting, converting, deleting with their marks, note numbers and
// NOTEREF lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "document/DocDump.h"
#include "document/FieldCodes.h"
#include "document/Operations.h"
#include "document/Styles.h"
#include "document/Words.h"
#include "tests/ops/FieldTestSupport.h"
#include "tests/ops/FormatTestSupport.h"
#include "tests/ops/NoteTestSupport.h"
#include "tests/support/FixedLayout.h"

namespace {

// Drives footnotes and endnotes through the document's recorded operations and compares paragraph
// text, story counts, links and styles with fixed expectations. A note is a mark field in the body
// and a text field in another story, joined both ways by LinkedField; InsertNoteAt returns the
// mark, and the tests reach the text from there. Story 1 holds the footnote texts and story 2 the
// endnote texts, behind the body's paragraphs, so their indexes are asked for with
// GetStoryFirstPar. Where undo is tested, a dump taken before the edit is compared with one taken
// after it.
std::unique_ptr<TDoc> BodyDoc() { return BuildPars({R"("alpha beta")", R"("gamma")"}, true); }

// The paragraphs as bytes (codes name their records by handle, which undo keeps), the story
// counts and the kinds of the note texts.
std::string NoteState(TDoc& doc) {
  std::string s;
  // Copies raw memory into the string, so that one differing byte in a count, a format or a
  // paragraph's codes makes two states unequal.
  auto bytes = [&](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  bytes(doc.StoryCounts, sizeof doc.StoryCounts);
  for (int i = 0; i < doc.ParCount(); ++i) {
    const TPar& p = *doc.Par(i);
    bytes(p.Format.Bytes, kParFormatSize);
    bytes(p.Text.Data, static_cast<size_t>(p.Text.Size));
  }
  // The kind of a note is kept in its field and not in the paragraph bytes. One character per
  // field is added, so a change in the number of fields shows as well.
  for (int32_t i = 0; i < doc.Fields->Count; ++i) s += static_cast<char>(doc.Fields->Get<TField>(i)->NoteFlag);
  return s;
}

// Two footnotes and an endnote, the later footnote inserted first; the marks in text order.
struct TThreeNotes {
  // These are the marks; a note text is reached through LinkedField. A failed insertion leaves a
  // null here, so callers assert all three before they use them.
  TField *First, *Second, *End;
};
TThreeNotes InsertThreeNotes(TDoc& doc) {
  TThreeNotes n;
  // Going in first at paragraph 1, this note already has its text in story 1 when First arrives,
  // so First's text has to be placed in front of it.
  n.Second = InsertNoteAt(doc, TextRange(1, 2, 1, 2));
  n.First = InsertNoteAt(doc, TextRange(0, 1, 0, 1));
  // Offsets count the marks already there: after First went in at 1, offset 3 lies behind "a", the
  // mark and "l". The last argument, 2, asks for an endnote.
  n.End = InsertNoteAt(doc, TextRange(0, 3, 0, 3), 2);
  return n;
}

}  // namespace

TEST(Notes, InsertFootnoteOverSelection) {
  auto doc = BodyDoc();
  const std::string before = ModelState(*doc);
  // The range 5 to 10 covers " beta", which the mark replaces, so that paragraph 0 is left with
  // "alpha" and one mark position.
  TField* mark = InsertNoteAt(*doc, TextRange(0, 5, 0, 10));
  ASSERT_NE(mark, nullptr) << DumpDocument(*doc);
  EXPECT_EQ(PlainParText(*doc, 0), "alpha\x10");
  EXPECT_TRUE(mark->Flags & ffAutoNumbered);
  TField* body = mark->LinkedField;
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Kind, fkNoteBody);
  EXPECT_EQ(body->NoteFlag, 0);
  EXPECT_EQ(doc->StoryCounts[1], 1);
  const int32_t notePar = doc->GetStoryFirstPar(1);
  EXPECT_EQ(PlainParText(*doc, notePar), "\x10 ");
  // A footnote text gets the built-in paragraph style 29; the endnote texts in the tests below get
  // 43.
  EXPECT_EQ(doc->Styles->StyleAt(doc->Par(notePar)->Format.Get(TParFormat::Style))->BuiltinId, 29);
  // The caret moves from the body into the new note text, to offset 2, behind the number and its
  // space, where typing goes on.
  EXPECT_EQ(doc->Caret.Pos, TextPos(notePar, 2));
  EXPECT_EQ(CheckNotes(*doc), "");
  // One undo must take back the replaced words, the mark, the note paragraph and its style
  // together.
  doc->Undo(false);
  EXPECT_EQ(ModelState(*doc), before);
}

TEST(Notes, LaterNotesTakeTheirPlaceInTheStory) {
  auto doc = BodyDoc();
  const TThreeNotes n = InsertThreeNotes(*doc);
  ASSERT_TRUE(n.First && n.Second && n.End);
  EXPECT_EQ(doc->StoryCounts[1], 2);
  EXPECT_EQ(doc->StoryCounts[2], 1);
  EXPECT_EQ(CheckNotes(*doc), "");
  const int32_t endPar = doc->GetStoryFirstPar(2);
  EXPECT_EQ(doc->Styles->StyleAt(doc->Par(endPar)->Format.Get(TParFormat::Style))->BuiltinId, 43);
  EXPECT_TRUE(doc->ParsShareContainer(endPar, endPar));
  // The two footnote texts are neighbours in one story, yet each is a container of its own. The
  // body paragraph below shares no container even with itself, and an index of -1 is answered with
  // false.
  EXPECT_FALSE(doc->ParsShareContainer(doc->GetStoryFirstPar(1), doc->GetStoryFirstPar(1) + 1));
  EXPECT_FALSE(doc->ParsShareContainer(0, 0));
  EXPECT_FALSE(doc->ParsShareContainer(-1, 0));
}

TEST(Notes, CustomMarkInSymbolFontIsASymbolFieldInTextAndBody) {
  auto doc = BodyDoc();
  TField* mark = InsertNoteAt(*doc, TextRange(0, 5, 0, 5), 1, u"*", u"Symbol");
  ASSERT_NE(mark, nullptr) << DumpDocument(*doc);
  EXPECT_FALSE(mark->Flags & ffAutoNumbered);
  EXPECT_EQ(mark->Code, u"*");
  EXPECT_EQ(PlainParText(*doc, 0), "alpha* beta");
  int symbols = 0;
  for (int32_t i = 0; i < doc->Fields->Count; ++i) {
    TField* f = doc->Fields->Get<TField>(i);
    TTextRange r;
    // The field list also holds the mark and note text fields, so only symbol fields that have a
    // place in the text are counted.
    if (f->Kind != fkField || f->Type != ftSymbol || !doc->CopyFieldRange(f, r)) continue;
    ++symbols;
    WideString font;
    EXPECT_EQ(ParseSymbolField(f->Code, font), u'*');
    EXPECT_EQ(font, u"Symbol");
    // Inside the mark of the text, or inside the body's own mark.
    TField* around = doc->FindFieldOfKindAt(r.Start.Pos, r.Start.Pos.Par == 0 ? fkNoteMark : fkNoteNumberMark, nullptr);
    EXPECT_NE(around, nullptr);
  }
  // One symbol field stands in the body and one in the note text, because a custom mark is shown
  // in both places.
  EXPECT_EQ(symbols, 2) << DumpDocument(*doc);
  const int32_t notePar = doc->GetStoryFirstPar(1);
  EXPECT_EQ(PlainParText(*doc, notePar), "* ");
  EXPECT_EQ(doc->Caret.Pos, TextPos(notePar, 2));
}

TEST(Notes, ConvertFootnoteToEndnoteAndUndo) {
  auto doc = BodyDoc();
  InsertNoteAt(*doc, TextRange(0, 1, 0, 1));
  TField* mark = InsertNoteAt(*doc, TextRange(0, 4, 0, 4));
  InsertNoteAt(*doc, TextRange(1, 1, 1, 1), 2);
  ASSERT_NE(mark, nullptr);
  // The field object outlives the conversion, its undo and its redo, so this pointer can be asked
  // for its kind after each of them.
  TField* body = mark->LinkedField;
  const std::string before = NoteState(*doc);
  TList list;
  // The operation takes the note texts and not their marks.
  list.Add(body);
  doc->DoOperation1(okConvertNotes, Arg(&list));
  EXPECT_EQ(body->NoteFlag, 1);
  // Of two footnotes and one endnote, one footnote changes sides: story 1 goes from 2 to 1
  // paragraphs and story 2 from 1 to 2.
  EXPECT_EQ(doc->StoryCounts[1], 1);
  EXPECT_EQ(doc->StoryCounts[2], 2);
  TTextRange r;
  ASSERT_TRUE(doc->CopyFieldRange(body, r));
  EXPECT_EQ(doc->GetStoryOfPar(r.Start.Pos.Par), 2);
  // Its mark comes before the other endnote's: it is the first endnote.
  EXPECT_EQ(r.Start.Pos.Par, doc->GetStoryFirstPar(2));
  EXPECT_EQ(doc->Styles->StyleAt(doc->Par(r.Start.Pos.Par)->Format.Get(TParFormat::Style))->BuiltinId, 43);
  EXPECT_EQ(doc->Caret.Pos, r.Start.Pos);
  EXPECT_EQ(CheckNotes(*doc), "");
  doc->Undo(false);
  EXPECT_EQ(body->NoteFlag, 0);
  EXPECT_EQ(NoteState(*doc), before);
  doc->Redo();
  EXPECT_EQ(body->NoteFlag, 1);
  EXPECT_EQ(CheckNotes(*doc), "");
}

TEST(Notes, DeletingTextWithMarksDeletesTheirNotes) {
  auto doc = BodyDoc();
  InsertNoteAt(*doc, TextRange(0, 1, 0, 1));
  InsertNoteAt(*doc, TextRange(0, 3, 0, 3));
  TField* kept = InsertNoteAt(*doc, TextRange(1, 3, 1, 3));
  InsertNoteAt(*doc, TextRange(0, 6, 0, 6), 2);
  EXPECT_EQ(CheckNotes(*doc), "");
  const std::string before = StoryDump(*doc);
  // The first two footnotes (adjacent texts) and the endnote go; the third footnote stays.
  TTextPos s = TextPos(0, 0), e = TextPos(0, 8);
  // Paragraph 0 reads a, mark, l, mark, p, h, endnote mark, a: five letters and three marks, so
  // positions 0 to 8 take "alpha" with all its notes and leave " beta".
  doc->DoOperation4(okReplaceText, 0, Arg(&s), Arg(&e), 0);
  EXPECT_EQ(PlainParText(*doc, 0), " beta");
  EXPECT_EQ(doc->StoryCounts[1], 1) << DumpDocument(*doc);
  EXPECT_EQ(CheckNotes(*doc), "");
  TList notes;
  doc->ListNotes(notes, 1);
  ASSERT_EQ(notes.Count, 1);
  // Comparing the field itself shows that the note of paragraph 1 survived, and not merely that
  // one footnote is left.
  EXPECT_EQ(notes.Get<TField>(0), kept->LinkedField);
  doc->Undo(false);
  EXPECT_EQ(StoryDump(*doc), before);
  EXPECT_EQ(CheckNotes(*doc), "");
}

TEST(Notes, SetNoteNumberFormatsInTheSectionStyleAndReportsChangesOnce) {
  auto doc = BodyDoc();
  TField* foot = InsertNoteAt(*doc, TextRange(0, 1, 0, 1));
  TField* end = InsertNoteAt(*doc, TextRange(0, 3, 0, 3), 2);
  TSection* sec = doc->Sections->Get<TSection>(0);
  // The formats are set in the section directly, without an operation. Format 0 writes 4 as "4"
  // and format 2 writes it as "iv".
  sec->FootnoteOptions.NumberFormat = 0;
  sec->EndnoteOptions.NumberFormat = 2;
  EXPECT_TRUE(foot->SetNoteNumber(sec, 4));
  EXPECT_EQ(foot->NoteNumberText, u"4");
  // The result tells whether anything changed, so the same number in the same format gives false
  // the second time.
  EXPECT_FALSE(foot->SetNoteNumber(sec, 4));
  EXPECT_TRUE(end->SetNoteNumber(sec, 4));
  EXPECT_EQ(end->NoteNumberText, u"iv");
  EXPECT_FALSE(end->SetNoteNumber(sec, 4));
  EXPECT_EQ(end->NoteNumber, 4);
}

TEST(Notes, NoteRefFindsTheMarkABookmarkEndsAfter) {
  auto doc = BodyDoc();
  TField* mark = InsertNoteAt(*doc, TextRange(0, 5, 0, 5));
  ASSERT_NE(mark, nullptr);
  TTextRange mr;
  ASSERT_TRUE(doc->CopyFieldRange(mark, mr));
  // "alpha" and the mark, the bookmark ending just after it.
  doc->SelectRangeRec(TextRange(0, 0, 0, 6), 0);
  WideString name = u"Ref";
  doc->DoOperation2(okInsertBookmark, Arg(&name), 0);
  ASSERT_TRUE(doc->HasBookmarkNamed(name)) << DumpDocument(*doc);
  // This field is not added to the document. It is only asked for its target, so the test has to
  // delete it itself.
  TField* ref = TField::CreateType(ftNoteRef);
  ref->Code = BuildNoteRefField(u"Ref", false, false);
  // The bookmark covers 0 to 6 and the mark occupies position 5, so both end at 6 and the mark is
  // found. A name without a bookmark gives null below.
  EXPECT_EQ(ref->FindNoteRefTarget(*doc), mark);
  ref->Code = BuildNoteRefField(u"Missing", false, false);
  EXPECT_EQ(ref->FindNoteRefTarget(*doc), nullptr);
  delete ref;
}

TEST(Notes, NoteRefFieldsShowTheMarkOfTheirBookmarkAfterAnUpdate) {
  EnsureCharClasses();
  auto doc = BuildDoc(
      "par 0 \"alpha beta gamma\"{containerbreak}\n"
      "par 1 \"see \"{field< #0 kind 0 type 72 \"NOTEREF Num\"}\"?\"{field> #0 kind 0 type 72}\" \""
      "{field< #1 kind 0 type 72 \"NOTEREF Star\"}\"?\"{field> #1 kind 0 type 72}\" \""
      "{field< #2 kind 0 type 72 \"NOTEREF Missing\"}\"?\"{field> #2 kind 0 type 72}{containerbreak}\n",
      true);
  UseFixedLayout(*doc, 40, 10);
  // Each mark shifts what follows by one. The marks end up at 5, 11 and 18, behind "alpha", "beta"
  // and "gamma".
  InsertNoteAt(*doc, TextRange(0, 5, 0, 5));
  InsertNoteAt(*doc, TextRange(0, 11, 0, 11));
  TField* star = InsertNoteAt(*doc, TextRange(0, 18, 0, 18), 1, u"*");
  ASSERT_NE(star, nullptr) << DumpDocument(*doc);
  // The first two marks get the numbers 1 and 2 here; the third shows its own star.
  NumberNotes(*doc);
  // "Num" ends just after the second mark ("beta" and the mark); "Star" starts at the third.
  WideString num = u"Num", starName = u"Star";
  doc->SelectRangeRec(TextRange(0, 7, 0, 12), 0);
  doc->DoOperation2(okInsertBookmark, Arg(&num), 0);
  doc->SelectRangeRec(TextRange(0, 18, 0, 19), 0);
  doc->DoOperation2(okInsertBookmark, Arg(&starName), 0);
  ASSERT_TRUE(doc->HasBookmarkNamed(num) && doc->HasBookmarkNamed(starName)) << DumpDocument(*doc);
  TTextRange all;
  doc->SetRangeToAll(all);
  TFieldTypeSet types = UpdatableFieldTypes();
  doc->DoOperation3(okUpdateFields, 0, Arg(&all), Arg(&types));
  // The three "?" results are replaced by the second mark's number, the custom star and the
  // message for a bookmark that does not exist.
  EXPECT_EQ(PlainParText(*doc, 1), "see 2 * Note reference not found!");
}

TEST(Notes, SelectionQueriesOnInsertedNotes) {
  auto doc = BodyDoc();
  const TThreeNotes n = InsertThreeNotes(*doc);
  ASSERT_TRUE(n.First && n.Second && n.End);
  // A word typed into the first note text: "\x10 one".
  const int32_t a = doc->GetStoryFirstPar(1), b = a + 1, e = doc->GetStoryFirstPar(2);
  // Typing adds no paragraph, so a, b and e, which are 2, 3 and 4, stay valid.
  PlaceCaret(*doc, a, 2);
  TypeString(*doc, u"one");
  ASSERT_EQ(PlainParText(*doc, a), "\x10 one");
  const int32_t lastA = doc->ParLength(a) - 1;  // the note's last position, its mark

  PlaceCaret(*doc, 0, 2);
  EXPECT_FALSE(doc->SelectionInNotes());
  PlaceCaret(*doc, e, 1);
  EXPECT_TRUE(doc->SelectionInNotes());
  Select(*doc, 0, 0, 0, 3);
  EXPECT_FALSE(doc->SelectionInNotes());
  // The selection starts in one footnote text and ends in the next, so it spans notes and also
  // takes in the end of the first.
  Select(*doc, a, 2, b, 1);
  EXPECT_TRUE(doc->SelectionInNotes());
  EXPECT_TRUE(doc->SelectionSpansNotes());
  EXPECT_TRUE(doc->SelectionCoversNoteEnd());

  struct Case {
    const char* name;
    TTextRange range;
    bool spans, coversEnd;
  } cases[] = {
      {"inside one note", TextRange(a, 2, a, 4), false, false},
      {"to the note's last position", TextRange(a, 2, a, lastA + 1), false, true},
      // The first note reaches into the range; its number mark, in front of the range, does not.
      {"one note into the next", TextRange(a, 3, b, 1), true, true},
      {"footnote into endnote", TextRange(b, 1, e, 1), true, true},
      {"body only", TextRange(0, 0, 1, 2), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc->RangeSpansNotes(c.range), c.spans) << c.name;
    EXPECT_EQ(doc->RangeCoversNoteEnd(c.range), c.coversEnd) << c.name;
  }
  EXPECT_TRUE(doc->IsAtNoteEnd(TextPos(a, lastA)));
  // The position before the last does not count as the end, and neither does a position in the
  // body.
  EXPECT_FALSE(doc->IsAtNoteEnd(TextPos(a, lastA - 1)));
  EXPECT_FALSE(doc->IsAtNoteEnd(TextPos(0, 2)));

  TList notes;
  doc->ListNotes(notes, 1);
  ASSERT_EQ(notes.Count, 2);
  // The list follows the order of the marks in the text: First leads although Second was inserted
  // earlier. ListNotes also replaces what the list held, as the count of 1 for endnotes shows, and
  // kind 0 gives an empty list.
  EXPECT_EQ(notes.Get<TField>(0), n.First->LinkedField);
  EXPECT_EQ(notes.Get<TField>(1), n.Second->LinkedField);
  doc->ListNotes(notes, 2);
  ASSERT_EQ(notes.Count, 1);
  EXPECT_EQ(notes.Get<TField>(0), n.End->LinkedField);
  doc->ListNotes(notes, 0);
  EXPECT_EQ(notes.Count, 0);
}

TEST(Notes, SectionOfANoteTextFollowsItsMarkEvenWithoutTheTextsLink) {
  auto doc = BuildDoc(
      "par 0 \"one\"{section}\n"
      "par 1 \"two\"{containerbreak}\n",
      true);
  TField* mark = InsertNoteAt(*doc, TextRange(0, 1, 0, 1));
  ASSERT_NE(mark, nullptr);
  TField* body = mark->LinkedField;
  const int32_t notePar = doc->GetStoryFirstPar(1);
  TSection* first = doc->Sections->Get<TSection>(0);
  ASSERT_EQ(doc->Sections->Count, 2);
  // The note paragraph stands behind both sections of the body, but its mark is in paragraph 0, so
  // it belongs to the first section.
  EXPECT_EQ(doc->GetParSection(notePar), first);
  // Without the text's link the mark is found among the fields.
  body->LinkedField = nullptr;
  EXPECT_EQ(doc->GetParSection(notePar), first);
  // A text that no mark names belongs to the body's end.
  mark->LinkedField = nullptr;
  EXPECT_EQ(doc->GetParSection(notePar), doc->Sections->Get<TSection>(1));
  // Both links are put back before the document is destroyed.
  mark->LinkedField = body;
  body->LinkedField = mark;
}
