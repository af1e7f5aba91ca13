// Paragraphs: code normalisation, the plain-text view, positions and bytes, lines, and the
// derived queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "document/DocDump.h"
#include "document/Shapes.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Operations.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "layout/Boxes.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"

namespace {

// A fresh document and a borrowed pointer to its first paragraph. The members initialise in
// declaration order, so doc has to stay above par, and par is valid only as long as the fixture
// lives.
struct ParFixture {
  std::unique_ptr<TDoc> doc{CreateDocWithoutWindow()};
  TPar* par = doc->Par(0);
};

// Field objects for the cases, owned by the document.
TField* NewField(TDoc& doc, uint8_t kind, int32_t type = 0) {
  TField* f = TField::CreateKind(kind);
  f->Type = type;
  doc.Fields->Add(f);
  return f;
}

// Inline codes carry a signed 32-bit value, so the object's handle is cast to that type before it
// goes into AppendCode.
int32_t H(const THandledObject* o) { return static_cast<int32_t>(o->Handle); }

}  // namespace

// Table of small edit scripts and the canonical text each must end up as. Together they fix the
// rules: codes that change nothing go away, the last code of a kind at one position wins, format
// codes after the last character are dropped, and field codes settle into a set order between two
// positions.
TEST(Par, NormalizationCases) {
  // Each case builds a paragraph through a small script and compares the dump afterwards.
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture. Each one gets its
    // document and paragraph from the loop below.
    void (*build)(TDoc&, TPar&);
    // The dump writes codes in braces and text in quotes. Fields are numbered in the order the
    // dump meets them, not the order they were created.
    const char* after;
  } cases[] = {
      {"bold on then off",
       [](TDoc&, TPar& p) {
         p.AppendCode(caBold, 1);
         p.AppendCode(caBold, 0);
         p.AppendText(u"ab");
       },
       "\"ab\""},
      {"repeated size",
       [](TDoc&, TPar& p) {
         // The second Size=28 finds 28 already in force and goes away, which lets the two text
         // runs join into "abc".
         p.AppendCode(caSize, 28);
         p.AppendText(u"ab");
         p.AppendCode(caSize, 28);
         p.AppendText(u"c");
       },
       "{Size=28}\"abc\""},
      {"default at start",
       [](TDoc&, TPar& p) {
         // Italic 0 is the default, so at the start of the paragraph the code changes nothing.
         p.AppendCode(caItalic, 0);
         p.AppendText(u"x");
       },
       "\"x\""},
      {"same code twice",
       [](TDoc&, TPar& p) {
         p.AppendCode(caBold, 1);
         p.AppendCode(caBold, 1);
         p.AppendText(u"x");
       },
       "{Bold=1}\"x\""},
      {"back to the state at the last position",
       [](TDoc&, TPar& p) {
         p.AppendCode(caBold, 1);
         p.AppendText(u"a");
         // Bold goes off and on again between "a" and "b". Measured against the state at "a" the
         // net change is none, so both codes vanish, not just the first.
         p.AppendCode(caBold, 0);
         p.AppendCode(caBold, 1);
         p.AppendText(u"b");
       },
       "{Bold=1}\"ab\""},
      {"later code of a kind wins",
       [](TDoc&, TPar& p) {
         p.AppendText(u"a");
         // Both sizes stand at the same position, and no character would ever show 30, so only 32
         // remains.
         p.AppendCode(caSize, 30);
         p.AppendCode(caSize, 32);
         p.AppendText(u"b");
       },
       "\"a\"{Size=32}\"b\""},
      {"one format code alone is kept", [](TDoc&, TPar& p) { p.AppendCode(caBold, 1); }, "{Bold=1}"},
      {"trailing codes after text",
       [](TDoc&, TPar& p) {
         p.AppendText(u"Hello");
         // No character follows these codes, so they are dropped. The case above differs: a
         // paragraph with no text at all keeps its one code.
         p.AppendCode(caBold, 1);
         p.AppendCode(caItalic, 1);
       },
       "\"Hello\""},
      {"field start moves before a format code",
       [](TDoc& d, TPar& p) {
         TField* f = NewField(d, fkField, ftHyperlink);
         p.AppendText(u"a");
         p.AppendCode(caBold, 1);
         // The start is appended after Bold but ends up before it, so the bold change lies inside
         // the field.
         p.AppendCode(icFieldStart, H(f));
         p.AppendText(u"link");
         p.AppendCode(icFieldEnd, H(f));
         p.AppendText(u"b");
       },
       "\"a\"{field< #0 kind 0 type 88}{Bold=1}\"link\"{field> #0 kind 0 type 88}\"b\""},
      {"note body start moves before a bookmark end",
       [](TDoc& d, TPar& p) {
         TField* bm = NewField(d, fkBookmark);
         TField* box = NewField(d, fkNoteBody);
         p.AppendCode(icFieldStart, H(bm));
         p.AppendText(u"a");
         p.AppendCode(icFieldEnd, H(bm));
         // The body start is appended after the bookmark's end and moves ahead of it, so the two
         // ranges overlap in the result: the body opens before the bookmark closes.
         p.AppendCode(icFieldStart, H(box));
         p.AppendText(u"b");
         p.AppendCode(icFieldEnd, H(box));
       },
       "{field< #0 kind 1}\"a\"{field< #1 kind 2}{field> #0 kind 1}\"b\"{field> #1 kind 2}"},
      {"a note mark start goes before a bookmark start",
       [](TDoc& d, TPar& p) {
         TField* bm = NewField(d, fkBookmark);
         // The mark is created and appended second but is dumped as #0, because its start now
         // stands first. The two ends keep their order.
         TField* mark = NewField(d, fkNoteMark);
         p.AppendCode(icFieldStart, H(bm));
         p.AppendCode(icFieldStart, H(mark));
         p.AppendText(u"a");
         p.AppendCode(icFieldEnd, H(mark));
         p.AppendCode(icFieldEnd, H(bm));
       },
       "{field< #0 kind 3}{field< #1 kind 1}\"a\"{field> #1 kind 1}{field> #0 kind 3}"},
      {"a note body and its number mark keep their order",
       [](TDoc& d, TPar& p) {
         TField* body = NewField(d, fkNoteBody);
         TField* number = NewField(d, fkNoteNumberMark);
         p.AppendCode(icFieldStart, H(body));
         // Two starts at one position are not reordered for every pair of kinds: with the body
         // first and its number mark second, the order stays as built.
         p.AppendCode(icFieldStart, H(number));
         p.AppendText(u"1");
         p.AppendCode(icFieldEnd, H(number));
         p.AppendText(u" text");
         p.AppendCode(icFieldEnd, H(body));
       },
       "{field< #0 kind 2}{field< #1 kind 4}\"1\"{field> #1 kind 4}\" text\"{field> #0 kind 2}"},
      {"a character stops the move",
       [](TDoc& d, TPar& p) {
         TField* f = NewField(d, fkField, 37);
         p.AppendCode(caBold, 1);
         p.AppendText(u"a");
         // Bold is in front of "a", so the field start cannot reach it. Codes move only within the
         // gap between two positions.
         p.AppendCode(icFieldStart, H(f));
         p.AppendCode(icFieldEnd, H(f));
         p.AppendText(u"b");
       },
       "{Bold=1}\"a\"{field< #0 kind 0 type 37}{field> #0 kind 0 type 37}\"b\""},
      {"an unknown code kind is dropped",
       [](TDoc&, TPar& p) {
         p.AppendText(u"a");
         p.AppendCode(77, 1);
         p.AppendText(u"b");
       },
       "\"ab\""},
  };
  for (const Case& c : cases) {
    ParFixture fx;
    c.build(*fx.doc, *fx.par);
    // Taken before the pass: normalisation may drop and reorder codes, but the count of positions
    // has to stay the same.
    int32_t length = fx.par->Length;
    fx.par->NormalizeCodes();
    EXPECT_EQ(DumpParText(*fx.par), c.after) << c.name;
    EXPECT_EQ(fx.par->Length, length) << c.name;
    EXPECT_TRUE(fx.par->Flags & pfNormalized);
  }
}

// Normalisation derives paragraph flags from the codes it passes. Each case lists bits that must
// be set, and the masked comparison allows others to be set beside them.
TEST(Par, NormalizationFlags) {
  struct Case {
    const char* name;
    void (*build)(TDoc&, TPar&);
    uint16_t set;
  } cases[] = {
      {"raised text",
       [](TDoc&, TPar& p) {
         p.AppendCode(caRaise, 3);
         p.AppendText(u"x");
       },
       pfRaised},
      {"column break", [](TDoc&, TPar& p) { p.AppendCode(icSpecialChar, scColumnBreak); }, pfHasBreak},
      {"section break", [](TDoc& d, TPar& p) { p.AppendCode(icSectionBreak, H(d.Sections->Get<TSection>(0))); },
       pfHasBreak},
      {"symbol field", [](TDoc& d, TPar& p) { p.AppendFieldCodes(TField::CreateType(ftSymbol), 0); },
       pfSymbolFont | pfSpecialFields | pfHasFields},
      {"note mark", [](TDoc& d, TPar& p) { p.AppendFieldCodes(nullptr, fkNoteMark); }, pfSpecialFields | pfHasFields},
      {"drop cap at the start",
       [](TDoc& d, TPar& p) {
         // The drop cap field opens at the very start, ahead of the text.
         p.AppendFieldCodes(nullptr, fkDropCap);
         p.AppendText(u"x");
       },
       pfDropCap | pfSpecialFields},
  };
  for (const Case& c : cases) {
    ParFixture fx;
    fx.par->Flags |= pfLayout5;  // cleared by normalisation
    c.build(*fx.doc, *fx.par);
    fx.par->NormalizeCodes();
    EXPECT_EQ(fx.par->Flags & c.set, c.set) << c.name;
    EXPECT_FALSE(fx.par->Flags & pfLayout5) << c.name;
  }
  // A shape: the rule kind and the ordinary kind, recorded with their positions.
  ParFixture fx;
  TShape rule, picture;
  // One property decides the kind: a shape with spHorizRule set raises pfHasRule, the other raises
  // pfHasShape.
  rule.Props.SetProp(spHorizRule, 1);
  fx.par->AppendText(u"a");
  fx.par->AppendCode(icShape, H(&rule));
  fx.par->AppendCode(icShape, H(&picture));
  fx.par->NormalizeCodes();
  EXPECT_TRUE(fx.par->Flags & pfHasRule);
  EXPECT_TRUE(fx.par->Flags & pfHasShape);
  // Positions are written into the shapes by the pass: "a" takes 0, the rule 1 and the picture 2.
  EXPECT_EQ(rule.Pos, 1);
  EXPECT_EQ(picture.Pos, 2);
  ASSERT_NE(fx.par->AnchoredObjects(), nullptr);
  // The list of anchored objects holds both shapes, the horizontal rule included.
  EXPECT_EQ(fx.par->AnchoredObjects()->Count, 2);
}

TEST(Par, FontCodesRegisterTheDocument) {
  ParFixture fx;
  TRegFont* font = FindInstalledFont(u"Registered By Par Test", 0);
  fx.par->AppendCode(caFont, FontHandle(font));
  fx.par->AppendText(u"x");
  fx.par->NormalizeCodes();
  // The font keeps a sorted list of the serials of documents that use it. An index of zero or more
  // means this document's serial was entered while the font code was normalised.
  EXPECT_GE(font->UsedBy.FindSortedInt(fx.doc->Serial), 0);
}

// Builds a 2-byte character, a 9-byte format code, a 9-byte tab code, a 2-byte character and a
// 9-byte section code. The format code takes no position, so the length is 4.
TEST(Par, PlainTextAndPositions) {
  ParFixture fx;
  TPar& p = *fx.par;
  p.AppendText(u"a");
  p.AppendCode(caBold, 1);
  p.AppendCode(icSpecialChar, scTab);
  p.AppendText(u"b");
  p.AppendCode(icSectionBreak, H(fx.doc->Sections->Get<TSection>(0)));
  EXPECT_EQ(p.Length, 4);
  {
    // The view puts one character in place of each object code: a tab for the tab code and 3 for
    // the section break. The depth counts the views alive at the moment, so leaving the block
    // brings it back to zero.
    TPlainText text(p);
    EXPECT_EQ(WideString(text.Text), WideString(u"a\tb\x03"));
    EXPECT_EQ(PlainTextDepth(), 1);
    TPlainText nested(p);
    EXPECT_EQ(PlainTextDepth(), 2);
  }
  EXPECT_EQ(PlainTextDepth(), 0);
  EXPECT_EQ(p.CharAt(1), u'\t');
  // The section break reads as 3, while a position outside the paragraph, on either side, reads as
  // 0.
  EXPECT_EQ(p.CharAt(3), 3);
  EXPECT_EQ(p.CharAt(4), 0);
  EXPECT_EQ(p.CharAt(-1), 0);
  EXPECT_EQ(p.PosToByte(1), 2 + 9);  // the format code before the tab is skipped
  // The end byte lies after the item itself: the tab code starts at 11 and takes 9 bytes, which
  // gives 20.
  EXPECT_EQ(p.PosEndByte(1), 2 + 9 + 9);
  EXPECT_EQ(p.PosToByte(-5), 0);
  // A position past the end is clamped to the last item, while a negative one gives byte 0.
  EXPECT_EQ(p.PosToByte(100), p.PosToByte(3));
  EXPECT_EQ(p.PosEndByte(-1), 0);
  // The paragraph's last code is the section break, so its section comes back as the end object.
  EXPECT_EQ(p.GetEndObject(), fx.doc->Sections->Get<TSection>(0));
  p.CachePlainText();
  EXPECT_EQ(p.CharAt(2), u'b');
  p.AppendText(u"c");  // a change forgets the cached text
  EXPECT_EQ(p.CharAt(4), u'c');

  // The last character skips trailing format and field codes.
  ParFixture g;
  // An empty paragraph has no last character and gives 0.
  EXPECT_EQ(g.par->GetLastChar(), 0);
  g.par->AppendText(u"xy");
  g.par->AppendFieldCodes(nullptr, fkBookmark);
  g.par->AppendCode(caItalic, 1);
  EXPECT_EQ(g.par->GetLastChar(), u'y');
  g.par->AppendCode(icSpecialChar, scLineBreak);
  // A line break takes a position, so it counts as the last character and reads as 7. The field
  // and italic codes before it were skipped.
  EXPECT_EQ(g.par->GetLastChar(), 7);
}

TEST(Par, AppendCodeCountsPositions) {
  ParFixture fx;
  // A format code adds nothing to the length, whereas the tab code below adds one.
  fx.par->AppendCode(9, 1);
  EXPECT_EQ(fx.par->Length, 0);
  fx.par->AppendCode(icSpecialChar, scTab);
  EXPECT_EQ(fx.par->Length, 1);
  // The explicit length of 4 is needed because the string holds a zero unit, and the literal is
  // split so that "b" is not read as part of the hex escape. Units 1 and 0 are left out, so the
  // length grows by two, from 1 to 3.
  fx.par->AppendText(
      std::u16string(u"a\x01\x00"
                     "b",
                     4));  // framing units never enter the text
  EXPECT_EQ(fx.par->Length, 3);
  // An offset before the buffer is answered with false, so callers stepping backwards need no
  // check of their own.
  EXPECT_TRUE(IsFieldCodeAt(fx.par->Text, -1) == false);
  TMemory ins;
  AppendParBreakWithFormat(ins, DefaultParFormat);
  // Two 16-bit marker words make 4 bytes, followed by the 40 bytes of the paragraph format.
  ASSERT_EQ(ins.Size, 44);
  EXPECT_EQ(ins.Data[0], 0x1D);
  EXPECT_EQ(ins.Data[2], 0x1E);
  EXPECT_EQ(memcmp(ins.Data + 4, DefaultParFormat.Bytes, 40), 0);
}

TEST(Par, LineOfOffset) {
  ParFixture fx;
  TPar& p = *fx.par;
  p.AppendText(u"abc");
  p.AppendCode(icSpecialChar, scLineBreak);
  p.AppendText(u"defgh");
  // Lines: [0,4) ending with a hard line break, [4,7) ending softly, [7,9).
  p.Lines = AcquireList();
  // The lines are set by hand, so the look-up is tested without running a layout. The ranges cover
  // the 9 positions: "abc" and its break, "def", "gh".
  for (auto [start, len] : {std::pair{0, 4}, std::pair{4, 3}, std::pair{7, 2}}) {
    TLine* l = NewLine(p);
    l->PosStart = start;
    l->PosCount = len;
    p.Lines->Add(l);
  }
  struct Case {
    int32_t offset, hint;
    bool prev;
    int32_t line;
  } cases[] = {
      {2, 0, false, 0},          {5, 0, false, 1}, {9, 0, false, 2},
      {50, 0, false, 2},         {4, 0, false, 1},  // after a hard break: the next line
      {7, 0, false, 1},                             // a soft break: the end of the previous line
      {7, 2, false, 2},                             // unless the hint asks for the next line
      {7, 0x7FFFFFFF, false, 2}, {4, 0, true, 0},   // prefer previous
  };
  for (const Case& c : cases)
    EXPECT_EQ(p.LineOfOffset(c.offset, c.hint, c.prev), c.line) << c.offset << " hint " << c.hint;
  EXPECT_FALSE(p.IsPaginated());
  p.Flags |= pfLaidOut;
  TPage page;
  // The laid-out flag and a box on the first line are set together here, and the paragraph then
  // counts as paginated.
  p.GetLine(0)->Box = &page;
  EXPECT_TRUE(p.IsPaginated());
  // The page is a local that is destroyed before the fixture, so the line must let go of it first.
  p.GetLine(0)->Box = nullptr;
}

TEST(Par, SaveAndRestoreState) {
  ParFixture fx;
  TPar& p = *fx.par;
  p.AppendText(u"old");
  p.Lines = AcquireList();
  p.Lines->Add(NewLine(p));
  p.Flags |= pfLaidOut;
  TParState state;
  p.SaveState(state);
  // Saving takes the lines out of the paragraph and clears the laid-out flag, which leaves it
  // ready for other content.
  EXPECT_EQ(p.Lines, nullptr);
  EXPECT_FALSE(p.Flags & pfLaidOut);
  // The buffer is emptied directly, so the length has to be reset by hand to match it.
  p.Text.SetSize(0);
  p.Length = 0;
  p.AppendText(u"new text");
  // Restoring replaces whatever was typed since, and brings back text, length, lines and the
  // laid-out flag together.
  p.RestoreState(state);
  EXPECT_EQ(p.Length, 3);
  EXPECT_EQ(DumpParText(p), "\"old\"");
  EXPECT_EQ(p.LineCount(), 1);
  EXPECT_TRUE(p.Flags & pfLaidOut);
}

TEST(Par, DerivedQueries) {
  ParFixture fx;
  TDoc& d = *fx.doc;
  TPar& p = *fx.par;
  // Indents in pixels at 96 dpi and 100 %: 1440 twips = 96 pixels.
  p.Format.Set(TParFormat::LeftIndent, 1440);
  p.Format.Set(TParFormat::FirstIndent, -720);
  p.AppendCode(icSpecialChar, scPageBreak);
  p.AppendText(u"ab");
  // 1440 twips are 96 pixels and -720 are -48, so the first line starts at 48. Position 2 has the
  // letter "a" before it and counts as a later line, which uses the left indent alone: 96.
  EXPECT_EQ(p.FirstLineIndent(0), 48);
  EXPECT_EQ(p.FirstLineIndent(1), 48);  // only a break stands before it
  EXPECT_EQ(p.FirstLineIndent(2), 96);
  p.Format.Set(TParFormat::LeftIndent, 0);
  d.ViewNegativeIndents = 1;
  // The sum of the indents is now -48 pixels, yet with ViewNegativeIndents at 1 the result is 0.
  EXPECT_EQ(p.FirstLineIndent(0), 0);
  EXPECT_TRUE(p.AllPrecededByBreaks(1));
  // Position 0 is the page break, but position 1 is the letter "a", so position 2 is no longer
  // preceded by breaks alone.
  EXPECT_FALSE(p.AllPrecededByBreaks(2));

  // Borders below: the between side inside a run, the bottom side at its end.
  TBorders b;
  ClearBorders(b);
  b.Sides[bsBottom].Style = 1;
  b.Sides[bsBottom].Width = 20;
  b.Sides[bsBottom].Spacing = 100;
  b.Sides[bsTop].Spacing = 40;
  b.Sides[bsBetween].Style = 1;
  b.Sides[bsBetween].Width = 10;
  int32_t n = InternBorders(b);
  TPar* second = CreatePar(&d);
  d.Paragraphs->Add(second);
  p.Format.Set(TParFormat::Borders, n);
  // Both paragraphs refer to the same interned border set, which makes them one run.
  second->Format.Set(TParFormat::Borders, n);
  // Inside the run the between side gives the width, 10, and the top side gives the spacing, 40.
  // The last paragraph of the run uses the bottom side for both: 20 and 100.
  EXPECT_EQ(p.BorderExtent(), 10 + 40);
  EXPECT_EQ(second->BorderExtent(), 20 + 100);
  EXPECT_EQ(second->GetIndex(), 1);

  // The label text of a numbered paragraph.
  TAutoList list;
  // The zero unit is built with a count because a literal would end at it.
  list.Levels[0].NumberText = WideString(1, u'\0') + u".";
  list.Levels[0].Follow = 0;
  second->Format.Set(TParFormat::List, H(&list));
  second->Format.Set(TParFormat::ListLevel, 0);
  second->AppendText(u"item");
  // The label is a paragraph of its own, reached through Label and not added to the document's
  // paragraph list.
  second->Label = CreatePar(&d);
  second->Label->Flags |= pfLabelPar;
  second->Label->AppendText(u"1.\t");
  EXPECT_TRUE(second->IsNumbered());
  // The label paragraph ends in a tab. With Follow at 0 the returned text has a space in its
  // place, and with Follow at 2 the tab stays.
  EXPECT_EQ(second->GetListLabelText(), u"1. ");
  list.Levels[0].Follow = 2;
  EXPECT_EQ(second->GetListLabelText(), u"1.\t");
}

// Characters in a font of charset 2 are listed by position. Here "b" and "c" stand at 1 and 2, and
// the second font code ends the run before "d".
TEST(Par, FlaggedPositionsOfSymbolText) {
  ParFixture fx;
  TRegFont* sym = FindInstalledFont(u"Test Symbol Face", 2);
  fx.par->AppendText(u"a");
  fx.par->AppendCode(caFont, FontHandle(sym));
  fx.par->AppendText(u"bc");
  fx.par->AppendCode(caFont, FontHandle(FindInstalledFont(u"Test Text Face", 0)));
  fx.par->AppendText(u"d");
  // The caller has to release the returned list, which the deleter does even when an assertion
  // leaves the test early.
  std::unique_ptr<TList, void (*)(TList*)> list(fx.par->ListFlaggedPositions(), ReleaseList);
  ASSERT_NE(list.get(), nullptr);
  ASSERT_EQ(list->Count, 2);
  EXPECT_EQ((*list)[0], 1);
  EXPECT_EQ((*list)[1], 2);
  ParFixture plain;
  plain.par->AppendText(u"abc");
  // With nothing to flag the result is null, not an empty list, so callers must test for it.
  EXPECT_EQ(plain.par->ListFlaggedPositions(), nullptr);
}

TEST(Par, NumberNoteMarks) {
  ParFixture fx;
  TDoc& d = *fx.doc;
  TField* footBody = NewField(d, fkNoteBody);
  TField* endBody = NewField(d, fkNoteBody);
  // This flag sends the marks linked to this body to the second counter, separate from the one
  // used for footBody.
  endBody->NoteFlag = 1;
  TField* m1 = NewField(d, fkNoteMark);
  TField* m2 = NewField(d, fkNoteMark);
  TField* custom = NewField(d, fkNoteMark);
  TField* m3 = NewField(d, fkNoteMark);
  m1->LinkedField = m2->LinkedField = custom->LinkedField = footBody;
  m3->LinkedField = endBody;
  custom->CustomMark = true;
  // The text order differs from the order of creation: m1, custom, m3, m2. Numbers follow the
  // text.
  for (TField* m : {m1, custom, m3, m2}) {
    fx.par->AppendText(u"x");
    fx.par->AppendCode(icFieldStart, H(m));
    fx.par->AppendCode(icSpecialChar, scNoteMark);
    fx.par->AppendCode(icFieldEnd, H(m));
  }
  // The note text lives in a paragraph of its own, with lines to drop.
  TPar* note = CreatePar(&d);
  note->AppendCode(icFieldStart, H(footBody));
  note->AppendText(u"note");
  note->AppendCode(icFieldEnd, H(footBody));
  note->Lines = AcquireList();
  note->Lines->Add(NewLine(*note));
  d.Paragraphs->Add(note);

  // The arguments are the first line to number from and the starting values of the two counters.
  // The first counter gives 5 to m1 and moves to 6; custom gets 6 - 1 = 5 and leaves it alone; m2
  // gets 6. The mark m3 takes 1 from the second counter.
  EXPECT_TRUE(fx.par->NumberNoteMarks(0, 5, 1));
  EXPECT_EQ(m1->NoteNumber, 5);
  EXPECT_EQ(custom->NoteNumber, 5);  // the counter less one, without using a number
  EXPECT_EQ(m2->NoteNumber, 6);
  EXPECT_EQ(m3->NoteNumber, 1);
  // The note's own text shows the number, so a change drops the lines of the paragraph holding the
  // note body and it must be laid out again.
  EXPECT_EQ(note->LineCount(), 0);
  EXPECT_FALSE(fx.par->NumberNoteMarks(0, 5, 1));  // nothing changes the second time
}

// From a later line only the marks from that line's first position on take numbers, the codes
// just before its first character included; long character runs between the marks are passed.
TEST(Par, NumberNoteMarksFromALine) {
  ParFixture fx;
  TDoc& d = *fx.doc;
  TPar& p = *fx.par;
  TField* body = NewField(d, fkNoteBody);
  TField* first = NewField(d, fkNoteMark);
  TField* second = NewField(d, fkNoteMark);
  first->LinkedField = second->LinkedField = body;
  // Positions: "abcdefghij" 0-9, the first mark 10, "klmnopqrst" 11-20, the second mark 21.
  p.AppendText(u"abcdefghij");
  for (TField* m : {first, second}) {
    p.AppendCode(icFieldStart, H(m));
    p.AppendCode(icSpecialChar, scNoteMark);
    p.AppendCode(icFieldEnd, H(m));
    if (m == first) p.AppendText(u"klmnopqrst");
  }
  p.AppendText(u"uvw");
  p.NormalizeCodes();
  // The flag comes from normalisation and tells the numbering that there are fields to look for,
  // so the pass has to run first.
  ASSERT_TRUE(p.Flags & pfHasFields);
  p.Lines = AcquireList();
  for (auto [start, count] : {std::pair{0, 21}, std::pair{21, 4}}) {
    TLine* l = NewLine(p);
    l->PosStart = start;
    l->PosCount = count;
    p.Lines->Add(l);
  }
  const int32_t before = first->NoteNumber;
  EXPECT_TRUE(p.NumberNoteMarks(1, 7, 1));
  EXPECT_EQ(second->NoteNumber, 7);
  EXPECT_EQ(first->NoteNumber, before);
  EXPECT_TRUE(p.NumberNoteMarks(0, 3, 1));
  EXPECT_EQ(first->NoteNumber, 3);
  EXPECT_EQ(second->NoteNumber, 4);
  // A paragraph known to hold no fields numbers nothing.
  ParFixture plain;
  plain.par->AppendText(u"no marks here at all");
  plain.par->NormalizeCodes();
  EXPECT_FALSE(plain.par->NumberNoteMarks(0, 1, 1));
}

TEST(Par, SyncContainerFieldNames) {
  ParFixture fx;
  TDoc& d = *fx.doc;
  TField* box = NewField(d, fkNoteBody);
  box->Flags = 1;
  box->Code = u"Notes";
  // A container closed before the paragraph does not count.
  TField* closed = NewField(d, fkNoteBody);
  closed->Flags = 1;
  closed->Code = u"Closed";
  fx.par->AppendCode(icFieldStart, H(closed));
  fx.par->AppendCode(icFieldEnd, H(closed));
  // The box opens here and closes only in the next paragraph, so it is still open where that
  // paragraph begins. The field closed one line up is not.
  fx.par->AppendCode(icFieldStart, H(box));
  TPar* inner = CreatePar(&d);
  d.Paragraphs->Add(inner);
  TField* body = NewField(d, fkNoteNumberMark);
  body->Code = u"Old";
  inner->AppendCode(icFieldStart, H(body));
  inner->AppendText(u"text");
  inner->AppendCode(icFieldEnd, H(body));
  inner->AppendCode(icFieldEnd, H(box));
  // The result tells whether any name changed: the inner field takes "Notes" from the open
  // container, and the second call finds them equal.
  EXPECT_TRUE(inner->SyncContainerFieldNames());
  EXPECT_EQ(body->Code, u"Notes");
  EXPECT_FALSE(inner->SyncContainerFieldNames());
  // Without the flag the container's name is not passed on, even though "Other" differs from the
  // inner field's name.
  box->Flags = 0;
  box->Code = u"Other";
  EXPECT_FALSE(inner->SyncContainerFieldNames());
}

TEST(Par, DamagedBufferTailIsNotReadPastItsEnd) {
  ParFixture fx;
  TPar& p = *fx.par;
  p.AppendText(u"ab");
  // A whole code takes 9 bytes and this tail has 5: the zero word, the kind and two bytes of the
  // value. Reading the value in full would run past the buffer.
  uint8_t partial[5] = {0, 0, caBold, 1, 0};  // a code cut short
  p.Text.Append(partial, 5);
  // The bytes were added directly to the buffer, so the paragraph has to be told that what it
  // derived from the text is out of date.
  p.TextChanged();
  EXPECT_EQ(DumpParText(p), "\"ab\"{damaged}");
  (void)p.GetLastChar();  // whatever it reads, it stays inside the buffer
  (void)p.GetEndObject();
  {
    TPlainText text(p);
    EXPECT_EQ(WideString(text.Text), u"ab");
  }
  // Only "a" and "b" count as positions, so 5 is clamped to "b" at byte 2. Normalising then drops
  // the tail and leaves 4 bytes.
  EXPECT_EQ(p.PosToByte(5), 2);
  p.NormalizeCodes();
  EXPECT_EQ(DumpParText(p), "\"ab\"");
  EXPECT_EQ(p.Length, 2);
}

namespace {

// The character format in effect at every text position, and the plain text.
std::vector<std::pair<char16_t, std::vector<int32_t>>> FormatsByPosition(const TPar& par) {
  std::vector<std::pair<char16_t, std::vector<int32_t>>> out;
  TCharFormat cur = DefaultCharFormat;
  const TMemory& t = par.Text;
  for (int32_t b = 0; b + 2 <= t.Size;) {
    if (GetLE16(t.Data + b) != 0) {
      // Copies the attributes as a flat array, which relies on them being consecutive 32-bit
      // values starting at Font.
      out.push_back({GetLE16(t.Data + b), std::vector<int32_t>(&cur.Font, &cur.Font + kCharAttrCount)});
      b += 2;
      continue;
    }
    uint8_t kind = t.Data[b + 2];
    int32_t v = GetLE32s(t.Data + b + 3);
    if (IsFormatCodeKind(kind)) cur.Set(kind, v);
    if (IsObjectCodeKind(kind))
      out.push_back({PlainCharOfCode(kind, v), std::vector<int32_t>(&cur.Font, &cur.Font + kCharAttrCount)});
    b += kInlineCodeSize;
  }
  return out;
}

}  // namespace

// Builds random paragraphs from letters, format codes, tabs and bookmark ends, then checks that
// the pass keeps what each position shows, leaves no needless format code and gives the same
// result when repeated. The fixed seed makes a failure repeatable.
TEST(Par, RandomNormalizationKeepsTextAndFormats) {
  std::mt19937 rng(2024);
  for (int iter = 0; iter < 400; ++iter) {
    ParFixture fx;
    TPar& p = *fx.par;
    TField* bm = NewField(*fx.doc, fkBookmark);
    bool open = false;
    int n = 1 + static_cast<int>(rng() % 25);
    for (int i = 0; i < n; ++i) {
      switch (rng() % 6) {
        case 0:
          p.AppendText(std::u16string(1, static_cast<char16_t>(u'a' + rng() % 3)));
          break;
        case 1:
          p.AppendCode(caBold, static_cast<int32_t>(rng() % 2));
          break;
        case 2:
          p.AppendCode(caSize, rng() % 2 ? 24 : 28);
          break;
        case 3:
          p.AppendCode(caItalic, static_cast<int32_t>(rng() % 2));
          break;
        case 4:
          p.AppendCode(icSpecialChar, scTab);
          break;
        case 5:
          // The one bookmark opens and closes in turn, and a last end is added after the loop if
          // needed, so starts and ends are balanced.
          p.AppendCode(open ? icFieldEnd : icFieldStart, static_cast<int32_t>(bm->Handle));
          open = !open;
          break;
      }
    }
    if (open) p.AppendCode(icFieldEnd, static_cast<int32_t>(bm->Handle));
    auto before = FormatsByPosition(p);
    std::string dumpBefore = DumpParText(p);
    int32_t length = p.Length;
    p.NormalizeCodes();
    ASSERT_EQ(FormatsByPosition(p), before) << dumpBefore << "\n -> " << DumpParText(p);
    EXPECT_EQ(p.Length, length);
    // Minimal: every remaining format code changes its attribute, and no two codes of a kind
    // stand between the same two positions.
    TCharFormat cur = DefaultCharFormat;
    // Kinds of format code met since the last position. It is emptied at a character or an object
    // code, because a new position may change the same attribute again.
    std::vector<int> seen;
    const TMemory& t = p.Text;
    for (int32_t b = 0; b + 2 <= t.Size;) {
      if (GetLE16(t.Data + b) != 0) {
        seen.clear();
        b += 2;
        continue;
      }
      uint8_t kind = t.Data[b + 2];
      int32_t v = GetLE32s(t.Data + b + 3);
      if (IsFormatCodeKind(kind)) {
        // A code equal to the format already in force would change nothing, so none may remain.
        EXPECT_NE(cur.Get(kind), v) << DumpParText(p);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), kind), 0) << DumpParText(p);
        seen.push_back(kind);
        cur.Set(kind, v);
      }
      if (IsObjectCodeKind(kind)) seen.clear();
      b += kInlineCodeSize;
    }
    // Normalising again changes nothing.
    std::string once = DumpParText(p);
    // Marks the text as changed so that the second pass works on its own output from the
    // beginning.
    p.TextChanged();
    p.NormalizeCodes();
    EXPECT_EQ(DumpParText(p), once);
  }
}

namespace {

// Everything normalisation derives, for comparing two paragraphs.
std::string NormalizedState(const TPar& p) {
  std::string s(reinterpret_cast<const char*>(p.Text.Data), static_cast<size_t>(p.Text.Size));
  s += "|len " + std::to_string(p.Length) + " flags " + std::to_string(p.Flags) + " fallbacks " +
       std::to_string(p.Extra ? p.Extra->FallbackCount : 0) + " fonts ";
  // The capacity word depends on how the block grew; it names the block's size, which holds every
  // position.
  if (p.PositionFonts()) {
    const TMemory& m = *p.PositionFonts();
    // The block starts with a 32-bit word giving its size, followed by 4 bytes for each position.
    // For 3 positions it needs at least 16 bytes.
    if (GetLE32s(m.Data) != m.Size || m.Size < 4 + 4 * p.Length) s += "bad capacity";
    // Copies just the entries of real positions and leaves out the size word and spare room, which
    // may differ between equal paragraphs.
    s.append(reinterpret_cast<const char*>(m.Data + 4), static_cast<size_t>(4 * p.Length));
  }
  return s;
}

// The item boundaries of a buffer, and which of them start a character.
void ItemBoundaries(const TMemory& t, std::vector<int32_t>& all, std::vector<int32_t>& chars) {
  all.clear();
  chars.clear();
  for (int32_t b = 0; b + 2 <= t.Size;) {
    all.push_back(b);
    if (GetLE16(t.Data + b) != 0) {
      chars.push_back(b);
      b += 2;
    } else {
      b += kInlineCodeSize;
    }
  }
  // The end of the buffer is also a boundary, so an insertion can land after the last item.
  all.push_back(t.Size);
}

}  // namespace

// Edits that replace bytes at one place and bring only the neighbourhood into canonical form give
// the same bytes, flags and position fonts as the whole-paragraph pass; look-ups that start at the
// cached anchor or a checkpoint give what a walk from the first byte gives, in short paragraphs
// and in long ones with checkpoints, forwards and backwards.
TEST(Par, IncrementalNormalizationMatchesTheWholePass) {
  FontManager();
  std::mt19937 rng(1002);
  ParFixture fx;
  TDoc& doc = *fx.doc;
  TRegFont* sans = FindInstalledFont(u"Liberation Sans", 0);
  TRegFont* symbol = FindInstalledFont(u"Symbol", SYMBOL_CHARSET);
  TField* marks[2] = {NewField(doc, fkBookmark), NewField(doc, fkBookmark)};
  const char16_t chars[] = {u'a', u'b', u'c', 0x2801, 0x6587};  // braille and CJK need a fallback
  // A random item as bytes.
  auto randomItem = [&](TMemory& out, bool codes) {
    uint32_t r = rng() % (codes ? 10 : 1);
    if (r == 0) {
      out.AppendWord(chars[rng() % 5]);
    } else if (r <= 2) {
      AppendInlineCode(out, caBold, static_cast<int32_t>(rng() % 2));
    } else if (r == 3) {
      AppendInlineCode(out, caSize, rng() % 2 ? 24 : 28);
    } else if (r == 4) {
      AppendInlineCode(out, caFont, rng() % 3 ? H(sans) : H(symbol));
    } else if (r == 5) {
      AppendInlineCode(out, caRaise, static_cast<int32_t>(rng() % 2) * 3);
    } else if (r == 6) {
      AppendInlineCode(out, icSpecialChar, scTab);
    } else if (r == 7) {
      AppendInlineCode(out, rng() % 2 ? icFieldStart : icFieldEnd, H(marks[rng() % 2]));
    } else {
      AppendInlineCode(out, caItalic, static_cast<int32_t>(rng() % 2));
    }
  };
  // Holds the same bytes as the edited paragraph but is normalised whole each time. It is not in
  // the document's paragraph list, so the unique_ptr owns it.
  std::unique_ptr<TPar> reference(CreatePar(&doc));
  // Drops the cached look-up data, so the next walk over the reference begins at the first byte.
  // The fallback count lives there too, so normalised states must be compared before this is
  // called.
  auto fromTheStart = [&] { reference->Extra.reset(); };
  // Gives the helper below something lasting to refer to when the paragraph has no extra data.
  const std::vector<TParAnchor> noCheckpoints;
  auto checkpoints = [&](const TPar& par) -> const std::vector<TParAnchor>& {
    return par.Extra ? par.Extra->Checkpoints : noCheckpoints;
  };
  std::vector<int32_t> all, charStarts;
  // Long paragraphs are mostly characters (codeOneIn items may be a code), so that they reach
  // several checkpoints.
  struct Sizes {
    int rounds, minItems, moreItems, codeOneIn;
  } const sizes[] = {{100, 5, 40, 1}, {6, 5 * kParCheckpointSpacing, 2 * kParCheckpointSpacing, 8}};
  for (const Sizes& size : sizes) {
    int incremental = 0;
    int withCheckpoints = 0;
    for (int round = 0; round < size.rounds; ++round) {
      TPar& p = *fx.par;
      p.Text.SetSize(0);
      for (int i = 0, n = size.minItems + static_cast<int>(rng() % static_cast<uint32_t>(size.moreItems)); i < n; ++i)
        randomItem(p.Text, size.codeOneIn == 1 || rng() % static_cast<uint32_t>(size.codeOneIn) == 0);
      p.TextChanged();
      CanonicalizePar(p);
      for (int edit = 0; edit < 40; ++edit) {
        CanonicalizePar(p);
        // Look-ups leave the anchor somewhere in the paragraph and walks lay checkpoints.
        for (int i = 0; i < 3; ++i) {
          // The range reaches one past the paragraph's length, so look-ups at and beyond the end
          // are covered too.
          int32_t pos = static_cast<int32_t>(rng() % static_cast<uint32_t>(p.Length + 2));
          int32_t gap = 0;
          p.WalkToPos(pos, &gap);
          if (rng() % 2) FormatBeforeByte(p, static_cast<int32_t>(rng() % static_cast<uint32_t>(p.Text.Size + 1)));
        }
        if (!checkpoints(p).empty()) ++withCheckpoints;
        ItemBoundaries(p.Text, all, charStarts);
        const int32_t oldSize = p.Text.Size;
        int32_t at, removedBytes = 0, removedPositions = 0;
        // Now and then an edit just before, at or after a checkpoint.
        int32_t nearMark = -1;
        if (!checkpoints(p).empty() && rng() % 4 == 0) {
          const int32_t mark = checkpoints(p)[rng() % checkpoints(p).size()].Byte;
          // Finds the checkpoint among the item boundaries and moves by -2 to +1 items. The result
          // can leave the list at either end, hence the clamp on the next line.
          const auto i = std::lower_bound(all.begin(), all.end(), mark) - all.begin() - 2 + rng() % 4;
          nearMark = all[static_cast<size_t>(std::clamp<ptrdiff_t>(i, 0, static_cast<ptrdiff_t>(all.size()) - 1))];
        }
        TMemory inserted;
        if (rng() % 3 == 0 && !charStarts.empty()) {
          at = nearMark >= 0 ? nearMark : charStarts[rng() % charStarts.size()];
          // Removes one to four plain characters and stops at the first code, so each position
          // removed is 2 bytes. If the chosen place is a code or the end, nothing is removed and
          // the edit is empty.
          while (removedPositions < 1 + static_cast<int32_t>(rng() % 4) && at + removedBytes + 2 <= p.Text.Size &&
                 GetLE16(p.Text.Data + at + removedBytes) != 0) {
            removedBytes += 2;
            ++removedPositions;
          }
        } else {
          // An insertion may fall at any item boundary, between two codes included, and adds one
          // to three items.
          at = nearMark >= 0 ? nearMark : all[rng() % all.size()];
          for (int i = 0, n = 1 + static_cast<int>(rng() % 3); i < n; ++i) randomItem(inserted, rng() % 2);
        }
        // The format in force at the first position after the edit, before it.
        int32_t next = at + removedBytes;
        // Skips the format and field codes after the removed range to reach the next item that
        // takes a position. With bytes 10 to 13 removed and two codes behind them, next is 14 + 18
        // = 32.
        while (next + 2 <= p.Text.Size && GetLE16(p.Text.Data + next) == 0 && !IsObjectCodeKind(p.Text.Data[next + 2]))
          next += kInlineCodeSize;
        const bool hasNext = next + 2 <= p.Text.Size;
        // Must be read before the bytes change: it is the format the following text has to keep,
        // and the edited buffer can no longer tell it.
        const TCharFormat after = FormatBeforeByte(p, next);
        const std::string before = DumpParText(p);

        p.Text.Delete(at, removedBytes);
        p.Text.Insert(at, inserted.Data, inserted.Size);
        reference->Text.SetSize(0);
        reference->Text.AppendMemory(p.Text);
        reference->TextChanged();
        CanonicalizePar(*reference);
        // Runs after the bytes have changed and before they are normalised. It takes the old size
        // because the buffer already has the new one.
        p.KeepAnchorBefore(at, oldSize);
        // True means the neighbourhood alone was brought into form. On false the whole paragraph
        // is done instead, and either way the result must match the reference.
        if (p.NormalizeEdit(at, inserted.Size, removedBytes, removedPositions, hasNext ? &after : nullptr)) {
          ++incremental;
        } else {
          p.TextChanged();
          CanonicalizePar(p);
        }
        ASSERT_EQ(NormalizedState(p), NormalizedState(*reference))
            << before << "\n edit at byte " << at << "\n -> " << DumpParText(p) << "\n whole pass "
            << DumpParText(*reference);
        // The checkpoints that outlived the edit hold what a walk from the first byte finds.
        for (const TParAnchor& m : checkpoints(p)) {
          int32_t gapRef = -1, positionsRef = -1;
          fromTheStart();
          reference->WalkToPos(m.Pos, &gapRef);
          // A checkpoint's byte is the one WalkToPos hands out through its second argument, not
          // the one it returns.
          ASSERT_EQ(m.Byte, gapRef) << "checkpoint at position " << m.Pos << " after an edit at byte " << at;
          // The walk above may have left cached data in the reference, so it is cleared again
          // before the format is looked up.
          fromTheStart();
          const TCharFormat fRef = reference->FormatBefore(m.Byte, &positionsRef);
          TCharFormat f = DefaultCharFormat;
          // A checkpoint stores values only for the attributes marked in its bit set; the others
          // stand at their defaults. With bits 0 and 3 set, just those two are copied.
          for (int k = 0; k < kCharAttrCount; ++k)
            if (m.Set & (1u << k)) f.Set(k, m.Values.Get(k));
          ASSERT_EQ(memcmp(&f, &fRef, sizeof f), 0) << "checkpoint at position " << m.Pos;
        }
        // Random look-ups, then a run backwards from a random place (as undo looks up).
        int32_t back = static_cast<int32_t>(rng() % static_cast<uint32_t>(p.Length + 2));
        for (int i = 0; i < 10; ++i) {
          // The first four look-ups are random and the other six walk backwards. The backward
          // position drops by 1 to 300 on each turn, the first four included, and the run ends
          // once it is below zero.
          int32_t pos = i < 4 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(p.Length + 2)) : back;
          back -= 1 + static_cast<int32_t>(rng() % 300);
          if (pos < 0) break;
          int32_t gap = -1, gapRef = -1;
          // The edited paragraph answers from whatever it has cached, while the reference has just
          // been cleared. Any stale anchor or checkpoint shows up as a difference.
          int32_t byte = p.WalkToPos(pos, &gap);
          fromTheStart();
          ASSERT_EQ(byte, reference->WalkToPos(pos, &gapRef)) << DumpParText(p) << " position " << pos;
          ASSERT_EQ(gap, gapRef) << DumpParText(p) << " position " << pos;
          int32_t at2 = i < 4 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(p.Text.Size + 1)) : byte;
          fromTheStart();
          int32_t positions = -1, positionsRef = -1;
          TCharFormat f = p.FormatBefore(at2, &positions), fRef = reference->FormatBefore(at2, &positionsRef);
          ASSERT_EQ(memcmp(&f, &fRef, sizeof f), 0) << DumpParText(p) << " byte " << at2;
          ASSERT_EQ(positions, positionsRef) << DumpParText(p) << " byte " << at2;
        }
      }
    }
    // Most edits stay in their neighbourhood; long paragraphs keep checkpoints between edits.
    EXPECT_GT(incremental, size.rounds * 40 / 2);
    if (size.minItems > kParCheckpointSpacing) {
      EXPECT_GT(withCheckpoints, size.rounds * 40 / 2);
    }
  }
}
