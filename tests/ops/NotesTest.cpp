// Footnotes and endnotes: inserting, converting, deleting with their marks, note numbers and
// NOTEREF lookups.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

#include "document/DocDump.h"
#include "document/FieldCodes.h"
#include "document/Operations.h"
#include "document/Styles.h"
#include "tests/ops/FieldTestSupport.h"
#include "tests/ops/FormatTestSupport.h"

namespace {

std::unique_ptr<TDoc> BodyDoc() { return BuildPars({R"("alpha beta")", R"("gamma")"}, true); }

TField* InsertNoteAt(TDoc& doc, TTextRange where, uint8_t kind = 1, const char16_t* text = u"", const char16_t* font = u"") {
  doc.SelectRangeRec(where, 0);
  TInsertNote_Options o;
  o.NoteKind = kind;
  o.MarkText = text;
  o.MarkFont = font;
  doc.DoOperation1(okInsertNote, Arg(&o));
  TField* mark = doc.FindFieldOfKindAt(where.Start.Pos, fkNoteMark, nullptr);
  return mark;
}

// Every mark in the text is linked to one body in the story of its kind and back.
void ExpectLinked(TDoc& doc) {
  int marks = 0, bodies = 0;
  for (int32_t i = 0; i < doc.Fields->Count; ++i) {
    TField* f = doc.Fields->Get<TField>(i);
    TTextRange r;
    if (!doc.CopyFieldRange(f, r)) continue;
    if (f->Kind == fkNoteMark) {
      ++marks;
      ASSERT_NE(f->LinkedField, nullptr);
      EXPECT_EQ(f->LinkedField->LinkedField, f);
      EXPECT_EQ(doc.GetStoryOfPar(r.Start.Pos.Par), 0);
    } else if (f->Kind == fkNoteBody) {
      ++bodies;
      ASSERT_NE(f->LinkedField, nullptr);
      EXPECT_TRUE(doc.IsFieldInDocument(f->LinkedField));
      EXPECT_EQ(doc.GetStoryOfPar(r.Start.Pos.Par), f->NoteFlag + 1) << DumpDocument(doc);
    }
  }
  EXPECT_EQ(marks, bodies) << DumpDocument(doc);
}

}  // namespace

TEST(Notes, InsertFootnoteOverSelection) {
  auto doc = BodyDoc();
  const std::string before = ModelState(*doc);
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
  EXPECT_EQ(doc->Styles->StyleAt(doc->Par(notePar)->Format.Get(TParFormat::Style))->BuiltinId, 29);
  EXPECT_EQ(doc->Caret.Pos, TextPos(notePar, 2));
  ExpectLinked(*doc);
  doc->Undo(false);
  EXPECT_EQ(ModelState(*doc), before);
}
