// Stories of the paragraph list, the section list, the apply-to choices and header and footer
// editing entered and left.
#include <gtest/gtest.h>

#include "document/DocDump.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/StringList.h"
#include "tests/views/ViewsFixture.h"

namespace {

// Three body paragraphs in three sections: "one" ends section 0, "two" section 1, "three" is in
// the last section.
std::unique_ptr<TDoc> ThreeSections(uint8_t firstBreak, uint8_t secondBreak) {
  auto doc = MakeDoc({u"one", u"two", u"three"});
  TSection* s0 = doc->Sections->Get<TSection>(0);
  auto* s1 = new TSection(doc.get());
  auto* s2 = new TSection(doc.get());
  doc->Sections->Add(reinterpret_cast<TListItem>(s1));
  doc->Sections->Add(reinterpret_cast<TListItem>(s2));
  s0->BreakKind = firstBreak;
  s1->BreakKind = secondBreak;
  // Only the first two paragraphs get a section break. Paragraph 2 keeps its ordinary mark, since
  // the last section has no break of its own to end it.
  for (int i = 0; i < 2; ++i) {
    TPar* p = doc->Par(i);
    TSection* s = doc->Sections->Get<TSection>(i);
    // The section break takes the place of the paragraph mark.
    p->Text.SetSize(p->Text.Size - kInlineCodeSize);
    // A code counts as one position whatever its size in bytes, so the length drops by one for the
    // removed mark. With the break appended, "two" is again 4 long: three letters and the code.
    p->Length -= 1;
    p->AppendCode(icSectionBreak, static_cast<int32_t>(s->Handle));
  }
  // The breaks were written straight into the text, so the first and last paragraph stored in each
  // section are out of date. The flag makes the next section lookup work them out again.
  doc->SetFlag(dsSectionRangesStale, true);
  return doc;
}

// Flattens the filled list into "caption=number" strings in list order, so one comparison checks
// captions, values and order. The numbers are the same ones FormatSections takes as its first
// argument; the default choice comes back through def.
std::vector<std::string> Choices(TDoc& doc, uint32_t set, int32_t& def) {
  TStringList list;
  def = doc.FillApplyToChoices(&list, set);
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(Utf8(list.Get(i)) + "=" + std::to_string(list.GetObject(i)));
  return out;
}

}  // namespace

TEST(Stories, StoryOfParagraph) {
  auto doc = MakeDoc({u"x"});
  // Stories lie one after another in the paragraph list, so counts of 10, 2, 0 and 6 start them at
  // 0, 10, 12 and 12. Paragraph 12 belongs to story 3 because story 2 is empty, and 18, past all
  // four, gives 4.
  doc->StoryCounts[0] = 10;
  doc->StoryCounts[1] = 2;
  doc->StoryCounts[2] = 0;
  doc->StoryCounts[3] = 6;
  struct Case {
    int32_t par, story;
  } cases[] = {{0, 0}, {9, 0}, {10, 1}, {11, 1}, {12, 3}, {17, 3}, {18, 4}};
  for (const Case& c : cases) EXPECT_EQ(doc->GetStoryOfPar(c.par), c.story) << c.par;
  EXPECT_TRUE(doc->IsNoteStoryPar(11));
  EXPECT_FALSE(doc->IsNoteStoryPar(12));
  EXPECT_EQ(doc->GetStoryFirstPar(3), 12);
  EXPECT_EQ(doc->GetStoryLastPar(2), 11);  // an empty story ends before it starts
  EXPECT_EQ(doc->GetStoryLastPar(0), 9);
  // The counts above were only numbers for the arithmetic; the document has a single paragraph.
  // They are made true again before it is destroyed.
  doc->StoryCounts[0] = 1;
  doc->StoryCounts[1] = doc->StoryCounts[3] = 0;
}

TEST(Stories, SectionsOfParagraphs) {
  auto doc = ThreeSections(0, 0);  // sections 1 and 2 follow continuous breaks
  TSection* s0 = doc->Sections->Get<TSection>(0);
  TSection* s1 = doc->Sections->Get<TSection>(1);
  TSection* s2 = doc->Sections->Get<TSection>(2);
  EXPECT_EQ(doc->GetParSection(0), s0);
  EXPECT_EQ(doc->GetParSection(1), s1);
  EXPECT_EQ(doc->GetParSection(2), s2);
  // These ranges are current only because the GetParSection calls above refreshed them, which also
  // cleared the stale flag.
  EXPECT_EQ(s1->FirstPar, 1);
  EXPECT_EQ(s1->LastPar, 1);
  EXPECT_EQ(s2->Number, 2);
  EXPECT_FALSE(doc->Flag(dsSectionRangesStale));
  EXPECT_EQ(doc->GetPageSetupSection(2), s0);
  // A section's BreakKind describes the break at its end. Changing it on section 1 therefore gives
  // section 2 a page setup of its own, while section 1 still shares the page of section 0, whose
  // break stays continuous.
  s1->BreakKind = 1;
  EXPECT_EQ(doc->GetPageSetupSection(2), s2);
  EXPECT_EQ(doc->GetPageSetupSection(1), s0);

  TList* touched = doc->GetSectionsOfSelection(nullptr, TextRange(0, 1, 2, 0));
  EXPECT_EQ(touched->Count, 3);
  // The caller owns the returned list and has to release it.
  ReleaseList(touched);

  TTextRange out;
  doc->ExpandRangeToSections(TextRange(1, 1, 1, 2), out);
  EXPECT_EQ(out.Start.Pos, (TTextPos{0, 0}));  // section 1 continues the page of section 0
  // The range ends after the section break of paragraph 1: three letters and the code make 4.
  // Section 2 stays out because section 1 now ends with a page break.
  EXPECT_EQ(out.End.Pos, (TTextPos{1, 4}));

  s2->Columns.Count = 2;
  doc->Selection->SetSingleRange(TTextPos{0, 1}, TTextPos{2, 1});
  TColumnSettings cols;
  doc->GetSelectedSectionFormat(cols);
  // The selected sections disagree on the column count, so it is reported as undefined. The
  // spacing is the same in all three and keeps its value.
  EXPECT_EQ(cols.Count, kUndefined32);
  EXPECT_EQ(cols.Spacing, 720);
}

TEST(Stories, ApplyToChoices) {
  int32_t def;
  auto one = MakeDoc({u"abc"});
  EXPECT_EQ(Choices(*one, 0x1F, def), (std::vector<std::string>{"Whole document=0"}));
  EXPECT_EQ(def, 0);
  one->Caret = At(0, 2);
  EXPECT_EQ(Choices(*one, 0x1F, def), (std::vector<std::string>{"This point forward=1", "Whole document=0"}));
  EXPECT_EQ(def, 1);
  // The set does not shorten the list, which still has both entries; it only limits which of them
  // may become the default. Bit 0 stands for choice 0, the whole document.
  EXPECT_EQ(Choices(*one, 0x01, def).size(), 2u);
  EXPECT_EQ(def, 0);  // the first offered choice in the set

  auto doc = ThreeSections(1, 1);
  doc->Caret = At(1, 1);
  EXPECT_EQ(Choices(*doc, 0x1F, def),
            (std::vector<std::string>{"This section=3", "This point forward=1", "Whole document=0"}));
  EXPECT_EQ(def, 3);
  doc->Selection->SetSingleRange(TTextPos{1, 0}, TTextPos{1, 2});
  // With text selected, "Selected text" replaces "This point forward", which is offered only for a
  // bare caret.
  EXPECT_EQ(Choices(*doc, 0x1F, def),
            (std::vector<std::string>{"Selected text=2", "This section=3", "Whole document=0"}));
  EXPECT_EQ(def, 2);
  doc->Selection->SetSingleRange(TTextPos{0, 1}, TTextPos{2, 2});
  EXPECT_EQ(Choices(*doc, 0x1F, def),
            (std::vector<std::string>{"Selected text=2", "Selected sections=4", "Whole document=0"}));
  EXPECT_EQ(def, 4);  // several sections: "Selected text" is offered but not chosen
}

TEST(Stories, HeaderAndFooterEditingEnteredAndLeft) {
  auto doc = MakeDoc({u"body one", u"body two"});
  doc->Caret = At(1, 3);
  EXPECT_FALSE(doc->IsParInactive(0));
  doc->EditHeaderFooter(true, -1, nullptr);
  EXPECT_EQ(doc->StoryCounts[3], 6);
  // Two body paragraphs and one for each of the six new containers. The containers start at
  // paragraph 2, so the one at index 1 is paragraph 3.
  EXPECT_EQ(doc->ParCount(), 8);
  TSection* s0 = doc->Sections->Get<TSection>(0);
  for (TField* f : s0->HeaderFooter) ASSERT_NE(f, nullptr);
  EXPECT_EQ(doc->ActiveHeaderFooter, s0->HeaderFooter[1]);  // the odd-page header
  int32_t first, last;
  ASSERT_TRUE(doc->ContainerParRange(doc->ActiveHeaderFooter, first, last));
  EXPECT_EQ(first, 3);
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{3, 0}));
  // Entering saves the body caret here; leaving without a position brings it back, as checked
  // further down.
  EXPECT_EQ(doc->BodyCaret.Pos, (TTextPos{1, 3}));
  EXPECT_EQ(doc->ContainerOfPar(3), s0->HeaderFooter[1]);
  EXPECT_EQ(doc->GetStoryOfPar(3), 3);
  EXPECT_EQ(doc->ParLength(3), 1);
  // Only one side is active at a time: the body while a header is edited, and the header
  // paragraphs after leaving, count as inactive.
  EXPECT_TRUE(doc->IsParInactive(0));
  EXPECT_FALSE(doc->IsParInactive(3));
  EXPECT_EQ(doc->GetParSection(3), s0);

  doc->EditHeaderFooter(false, -1, nullptr);
  EXPECT_EQ(doc->ActiveHeaderFooter, nullptr);
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{1, 3}));
  EXPECT_TRUE(doc->IsParInactive(3));
  doc->Printing = 1;  // paper shows every story alike
  EXPECT_FALSE(doc->IsParInactive(3));
  doc->Printing = 0;

  doc->EditHeaderFooter(true, -1, nullptr);  // again: nothing more is created
  EXPECT_EQ(doc->StoryCounts[3], 6);
  TLinePos back = At(0, 2);
  // A position passed in takes precedence over the saved body caret.
  doc->EditHeaderFooter(false, -1, &back);
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{0, 2}));

  // The container leaves the page: header and footer mode ends at the next refresh.
  doc->EditHeaderFooter(true, -1, nullptr);
  TField* edited = doc->ActiveHeaderFooter;
  // Clearing the slot imitates a container that is no longer used by its section. The field itself
  // still exists, so the slot is filled again at the end.
  s0->HeaderFooter[1] = nullptr;
  doc->RefreshHeaderFooterMode();
  EXPECT_EQ(doc->ActiveHeaderFooter, nullptr);
  s0->HeaderFooter[1] = edited;
}

TEST(Stories, PageNumbers) {
  std::string shown;
  // The hook answers the message box in place of a user and keeps its text, so an empty string
  // means no message appeared.
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    shown = text;
    return 1;
  });
  auto doc = MakeDoc({u"body"});
  doc->EditHeaderFooter(true, -1, nullptr);
  doc->EditHeaderFooter(false, -1, nullptr);
  TSection* s0 = doc->Sections->Get<TSection>(0);
  int32_t first, last;
  ASSERT_TRUE(doc->ContainerParRange(s0->HeaderFooter[1], first, last));
  EXPECT_TRUE(doc->InsertPageNumbers(0, 2, true));
  EXPECT_EQ(shown, "");
  EXPECT_NE(DumpParText(*doc->Par(first)).find("type 33"), std::string::npos);
  EXPECT_EQ(doc->Par(first)->Format.Get(TParFormat::Alignment), 2);
  EXPECT_EQ(doc->ActiveHeaderFooter, s0->HeaderFooter[1]);  // header and footer mode was entered
  // A page field alone does not count as text: numbering again is allowed.
  EXPECT_TRUE(doc->InsertPageNumbers(0, 0, true));

  // Text in the odd header: the message, and nothing changes.
  auto texty = MakeDoc({u"body"});
  texty->EditHeaderFooter(true, -1, nullptr);
  texty->EditHeaderFooter(false, -1, nullptr);
  TSection* t0 = texty->Sections->Get<TSection>(0);
  ASSERT_TRUE(texty->ContainerParRange(t0->HeaderFooter[1], first, last));
  TPar* p = texty->Par(first);
  // The text is stored as bytes in UTF-16, so one letter takes two bytes but adds only one to the
  // length. TextChanged must follow because the buffer was edited directly.
  p->Text.Insert(kInlineCodeSize, "T\0", 2);  // after the container's start code
  p->Length += 1;
  p->TextChanged();
  std::string unchanged = DumpDocument(*texty);
  EXPECT_FALSE(texty->InsertPageNumbers(0, 1, true));
  EXPECT_EQ(shown.rfind("This document contains one or more nonempty headers or footers.", 0), 0u);
  EXPECT_EQ(DumpDocument(*texty), unchanged);
  // The hook is global and refers to a local string, so it must not outlive this test.
  SetMessageDlgHook(nullptr);
}

TEST(Stories, CreatedContainersAndPageNumbersUndo) {
  // The window matters here: without one, changes are not recorded and there would be nothing to
  // undo.
  auto doc = MakeDoc({u"body"}, true);
  doc->EditHeaderFooter(true, -1, nullptr);
  ASSERT_EQ(doc->StoryCounts[3], 6);
  int32_t first, last;
  TSection* s0 = doc->Sections->Get<TSection>(0);
  ASSERT_TRUE(doc->ContainerParRange(s0->HeaderFooter[3], first, last));
  std::string containers = DumpDocument(*doc);
  EXPECT_TRUE(doc->InsertPageNumbers(1, 4, false));  // bottom, outside, no number on the first page
  EXPECT_NE(DumpParText(*doc->Par(first)).find("type 33"), std::string::npos);
  EXPECT_EQ(doc->Par(first)->Format.Get(TParFormat::Alignment), 0);  // the odd footer, outside: left
  EXPECT_EQ(s0->Page.TitlePage, 1);
  // Creating the containers and inserting the numbers are separate undo steps. The first undo
  // returns to the dump taken between them, title page setting included; the second removes the
  // containers.
  doc->Undo(false);
  EXPECT_EQ(DumpDocument(*doc), containers);
  EXPECT_EQ(s0->Page.TitlePage, 0);
  doc->EditHeaderFooter(false, -1, nullptr);
  doc->Undo(false);  // the containers go again
  EXPECT_EQ(doc->StoryCounts[3], 0);
  EXPECT_EQ(doc->ParCount(), 1);
  for (TField* f : s0->HeaderFooter) EXPECT_EQ(f, nullptr);
  EXPECT_EQ(doc->Fields->Count, 0);
  doc->Redo();
  EXPECT_EQ(doc->Fields->Count, 6);
  EXPECT_EQ(doc->StoryCounts[3], 6);
  EXPECT_NE(s0->HeaderFooter[0], nullptr);
}

TEST(Stories, FormatSectionsFromHereOnAndSelectedText) {
  auto doc = MakeDoc({u"alpha beta", u"gamma"}, true);
  std::string before = DumpDocument(*doc);
  TPageParams wide = doc->Sections->Get<TSection>(0)->Page;
  wide.Width = 16838;
  doc->Caret = At(0, 6);
  EXPECT_TRUE(doc->FormatSections(1, nullptr, &wide, 0, 0));
  ASSERT_EQ(doc->Sections->Count, 2);
  // The caret at offset 6 splits "alpha beta" into "alpha " and "beta", which with "gamma" makes
  // three paragraphs. The new section starts at "beta".
  EXPECT_EQ(doc->ParCount(), 3);
  EXPECT_EQ(DumpParText(*doc->Par(0)).find("\"alpha \"{section"), 0u) << DumpParText(*doc->Par(0));
  TSection* first = doc->Sections->Get<TSection>(0);
  TSection* second = doc->Sections->Get<TSection>(1);
  EXPECT_EQ(first->BreakKind, 1);  // the new break became a next-page break
  EXPECT_EQ(first->Page.Width, 12240);
  EXPECT_EQ(second->Page.Width, 16838);
  EXPECT_EQ(doc->GetParSection(1), second);
  EXPECT_EQ(doc->UndoOperation()->Caption, 1);  // "change page settings"
  // One undo takes back both the inserted break and the new width, since they form a single
  // operation.
  doc->Undo(false);
  EXPECT_EQ(DumpDocument(*doc), before);
  EXPECT_EQ(doc->Sections->Count, 1);
  doc->Redo();
  EXPECT_EQ(doc->Sections->Count, 2);
  EXPECT_EQ(doc->Sections->Get<TSection>(1)->Page.Width, 16838);

  // Two columns for selected text: breaks before and after it, the middle section changes.
  auto text = MakeDoc({u"one two", u"three four", u"five"}, true);
  TSectFormat two;
  two.Columns.Count = 2;
  // 0xFF is not stored as a break kind: the middle section ends up with 0 below.
  two.BreakKind = 0xFF;
  TTextRange r = TextRange(0, 4, 1, 5);
  EXPECT_TRUE(text->FormatSections(2, &r, &two, 1, 0));
  ASSERT_EQ(text->Sections->Count, 3);
  // Both ends of the range fall inside a paragraph, so each splits one: "one ", "two", "three", "
  // four" and "five". The middle section holds the second and third.
  EXPECT_EQ(text->ParCount(), 5);
  EXPECT_EQ(text->Sections->Get<TSection>(0)->Columns.Count, 1);
  EXPECT_EQ(text->Sections->Get<TSection>(1)->Columns.Count, 2);
  EXPECT_EQ(text->Sections->Get<TSection>(2)->Columns.Count, 1);
  EXPECT_EQ(text->Sections->Get<TSection>(1)->BreakKind, 0);  // columns change within the page
  WideString s;
  TSection* mid = text->Sections->Get<TSection>(1);
  // The end stops one short of the paragraph length to leave out the section break. The paragraph
  // mark between the two words comes out as a space.
  text->GetRangeText(TextRange(mid->FirstPar, 0, mid->LastPar, text->ParLength(mid->LastPar) - 1), tcPlain, s);
  EXPECT_EQ(Utf8(s), "two three");
}

TEST(Stories, FormatWholeDocumentAndThisSection) {
  auto doc = ThreeSections(1, 1);
  // Made without a window: the changes stay, unrecorded.
  TSectFormat three;
  three.Columns.Count = 3;
  three.BreakKind = 0xFF;
  doc->Caret = At(1, 1);
  EXPECT_TRUE(doc->FormatSections(3, nullptr, &three, 1, 0));
  EXPECT_EQ(doc->Sections->Get<TSection>(0)->Columns.Count, 1);
  EXPECT_EQ(doc->Sections->Get<TSection>(1)->Columns.Count, 3);
  EXPECT_TRUE(doc->FormatSections(0, nullptr, &three, 1, 0));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(doc->Sections->Get<TSection>(i)->Columns.Count, 3);
  EXPECT_FALSE(doc->FormatSections(0, nullptr, &three, 1, 0));  // nothing left to change
  // Each call must leave the busy count balanced, including the last one, which changed nothing.
  EXPECT_EQ(DocBusyCount(), 0);
}

TEST(Stories, NoteParagraphsTakeTheSectionOfTheirMark) {
  auto doc = ThreeSections(1, 1);
  // A footnote whose mark stands in the second body paragraph.
  TField* body = TField::CreateKind(fkNoteBody);
  TField* mark = TField::CreateKind(fkNoteMark);
  // The link from mark to body ties the note to a place in the text, and through it to a section.
  mark->LinkedField = body;
  doc->Fields->Add(body);
  doc->Fields->Add(mark);
  InsertInlineCode(doc->Par(1)->Text, 0, icFieldStart, static_cast<int32_t>(mark->Handle));
  doc->Par(1)->TextChanged();
  TPar* note = CreatePar(doc.get());
  note->AppendCode(icFieldStart, static_cast<int32_t>(body->Handle));
  AppendMarkedText(note, u"note text");
  note->AppendCode(icFieldEnd, static_cast<int32_t>(body->Handle));
  note->AppendCode(icSpecialChar, 2);
  doc->Paragraphs->Add(note);
  // The note was added behind the three body paragraphs, as number 3. Counting it in story 1 is
  // what makes it a note paragraph.
  doc->StoryCounts[1] = 1;
  // The mark stands in paragraph 1, so the note belongs to section 1 although it follows the last
  // section's paragraph in the list.
  EXPECT_EQ(doc->GetParSection(3), doc->Sections->Get<TSection>(1));
  doc->ViewKind = 1;  // special views show notes after the last body paragraph
  EXPECT_EQ(doc->GetParSection(3), doc->Sections->Get<TSection>(2));
  doc->ViewKind = 0;
  EXPECT_FALSE(doc->IsParInactive(3));
}
