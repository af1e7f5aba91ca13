// Section operations: section formats, breaks, note options, "Same as Previous", removing a
// break, section breaks in inserted strings and deletions, the section dialogs' entry, and the
// document-wide records the section code changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Messages.h"
#include "tests/ops/SectionTestSupport.h"

namespace {

TSectFormat UndefinedRequest() {
  TSectFormat f;
  f.Columns.Count = f.Columns.EqualWidths = f.Columns.Spacing = f.Columns.LineBetween = kUndefined32;
  f.BreakKind = 0xFF;
  return f;
}

template <class T>
int CountSubOps(TOperation* op) {
  int n = 0;
  for (int32_t i = 0; op && i < op->Count; ++i) n += dynamic_cast<T*>(op->SubOp(i)) != nullptr;
  return n;
}

TEST(Sections, SectionFormatRequests) {
  // A request that defines nothing still records a block for each touched section.
  auto doc = ThreeSections();
  std::string before = SectionState(*doc);
  TSectFormat none = UndefinedRequest();
  TTextRange all = TextRange(0, 0, 3, 2);
  doc->DoOperation2(okSetSectionFormat, Arg(&all), Arg(&none));
  ASSERT_NE(doc->UndoOperation(), nullptr);
  auto* op = dynamic_cast<TFmtSectOp*>(doc->UndoOperation()->SubOp(0));
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->Sections->Count, 3);
  EXPECT_TRUE(SectionState(*doc) == before);

  // Three equal columns that stop being equal keep their widths; the other sections stay.
  auto cols = ThreeSections("spacing=360", 3);
  TSection* s1 = Sec(*cols, 1);
  TColumnSettings equal = s1->Columns;
  before = SectionState(*cols);
  TSectFormat unequal = UndefinedRequest();
  unequal.Columns.EqualWidths = 0;
  TTextRange second = TextRange(1, 0, 2, 1);
  cols->DoOperation2(okSetSectionFormat, Arg(&second), Arg(&unequal));
  EXPECT_EQ(s1->Columns.EqualWidths, 0);
  EXPECT_EQ(s1->Columns.Count, 3);
  for (int k = 0; k < 3; ++k) {
    TColumnGeometry g;
    GetColumnGeometry(equal, s1->Page, k, g);
    EXPECT_EQ(s1->Columns.Columns[k].Width, g.Width) << k;
    EXPECT_EQ(s1->Columns.Columns[k].SpacingAfter, 360) << k;
  }
  EXPECT_EQ(Sec(*cols, 0)->Columns.EqualWidths, 1);
  cols->Undo(false);
  EXPECT_TRUE(SectionState(*cols) == before);

  // -1: equal when the section already has two or more equal columns, else unequal columns of an
  // equal division.
  TSectFormat toggle = UndefinedRequest();
  toggle.Columns.EqualWidths = -1;
  cols->DoOperation2(okSetSectionFormat, Arg(&all), Arg(&toggle));
  EXPECT_EQ(Sec(*cols, 1)->Columns.EqualWidths, 1);
  EXPECT_EQ(Sec(*cols, 0)->Columns.EqualWidths, 0);
  EXPECT_EQ(Sec(*cols, 0)->Columns.Count, 1);
}

TEST(Sections, BreakKindChangesReformatFromTheirParagraph) {
  auto doc = ThreeSections();
  TRecordingLayout& layout = UseRecordingLayout(*doc);
  struct Case {
    uint8_t kind;
    int32_t from;  // the first paragraph laid out again
  } cases[] = {{3, 2}, {0, 1}, {2, 1}, {1, 2}};
  for (const Case& c : cases) {
    doc->FormatAllPages();
    layout.FirstInvalidated = INT32_MAX;
    doc->DoOperation2(okChangeSectionBreak, 2, c.kind);
    EXPECT_EQ(Sec(*doc, 1)->BreakKind, c.kind);
    EXPECT_EQ(layout.FirstInvalidated, c.from) << int(c.kind);
  }
  // The same kind, a paragraph without a break, a kind that is none: nothing is recorded.
  TOperation* last = doc->UndoOperation();
  doc->DoOperation2(okChangeSectionBreak, 2, 1);
  doc->DoOperation2(okChangeSectionBreak, 1, 0);
  doc->DoOperation2(okChangeSectionBreak, 2, 7);
  EXPECT_EQ(doc->UndoOperation(), last);
  doc->Undo(false);
  EXPECT_EQ(Sec(*doc, 1)->BreakKind, 2);
}

TEST(Sections, EndnoteLocationIsOneForAllSections) {
  auto doc = ThreeSections();
  std::string before = SectionState(*doc);
  PlaceCaret(*doc, 1, 1);
  TNoteOptions notes[2] = {TNoteOptions{0, 4, 3, 1}, TNoteOptions{2, 2, 1, 0}};
  EXPECT_TRUE(doc->FormatSections(3, nullptr, notes, 2, 0));
  EXPECT_EQ(Sec(*doc, 1)->FootnoteOptions, notes[0]);
  EXPECT_EQ(Sec(*doc, 1)->EndnoteOptions, notes[1]);
  for (int i : {0, 2}) {
    EXPECT_EQ(Sec(*doc, i)->FootnoteOptions, DefaultFootnoteOptions) << i;
    EXPECT_EQ(Sec(*doc, i)->EndnoteOptions.Location, 2) << i;
    EXPECT_EQ(Sec(*doc, i)->EndnoteOptions.NumberFormat, DefaultEndnoteOptions.NumberFormat) << i;
  }
  EXPECT_EQ(CountSubOps<TFmtNotesOp>(doc->UndoOperation()), 1);
  doc->Undo(false);
  EXPECT_TRUE(SectionState(*doc) == before);
  // The same options again change nothing and record nothing.
  TNoteOptions same[2] = {DefaultFootnoteOptions, DefaultEndnoteOptions};
  EXPECT_FALSE(doc->FormatSections(3, nullptr, same, 2, 0));
}

// Two pages: the first section (next-page break) has an odd-page header in the Header style.
std::unique_ptr<TDoc> TwoPagesWithHeader() {
  auto doc = BuildDoc(
      "style 0 \"Normal\" id=0 base=-1 next=0\n"
      "style 1 \"Header\" id=31 base=0 next=1 par{Alignment=1}\n" +
          SectionLine(0, "slots=-,#0,-,-,-,-") + SectionLine(1) +
          "par 0 \"page one\"{section}\n"
          "par 1 \"page two\"{containerbreak}\n"
          "par 2 story=3 format{Style=1} {field< #0 kind 5}\"Head \"{Bold=1}\"line\"{containerbreak}{field> #0 kind 5}\n",
      true);
  UseFixedLayout(*doc, 20, 40);
  return doc;
}

TEST(Sections, SameAsPreviousToggledTwice) {
  auto doc = TwoPagesWithHeader();
  TField* head = Sec(*doc, 0)->HeaderFooter[1];
  const std::string original = SectionState(*doc);
  const std::string text = ContainerText(*doc, head);
  ASSERT_NE(text.find("{Bold=1}"), std::string::npos);
  ASSERT_EQ(doc->GetSectionOfPage(1), Sec(*doc, 1));
  // On page 2 the header is the first section's: the toggle gives the section a copy.
  doc->ActiveHeaderFooter = head;
  doc->HeaderFooterPage = 1;
  EXPECT_TRUE(doc->CanToggleSameAsPrevious());
  doc->DoOperation0(okToggleSameAsPrevious);
  TField* copy = Sec(*doc, 1)->HeaderFooter[1];
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, head);
  EXPECT_EQ(doc->ActiveHeaderFooter, copy);
  EXPECT_EQ(ContainerText(*doc, copy), text);  // text, codes and the Header style
  EXPECT_EQ(ContainerText(*doc, head), text);
  EXPECT_EQ(doc->StoryCounts[3], 2);
  int32_t first, last;
  ASSERT_TRUE(doc->ContainerParRange(copy, first, last));
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{first, 0}));
  // Toggled back: the copy goes and the first section's header shows again.
  doc->DoOperation0(okToggleSameAsPrevious);
  EXPECT_EQ(Sec(*doc, 1)->HeaderFooter[1], nullptr);
  EXPECT_EQ(doc->ActiveHeaderFooter, head);
  EXPECT_TRUE(SectionState(*doc) == original);
  // Once more: a new container with the same text again.
  doc->DoOperation0(okToggleSameAsPrevious);
  EXPECT_EQ(ContainerText(*doc, Sec(*doc, 1)->HeaderFooter[1]), text);
  for (int i = 0; i < 3; ++i) doc->Undo(false);
  EXPECT_TRUE(SectionState(*doc) == original);

  // The first section owns its header and no section before it has one: nothing to toggle.
  doc->ActiveHeaderFooter = head;
  doc->HeaderFooterPage = 0;
  EXPECT_FALSE(doc->CanToggleSameAsPrevious());
  TOperation* lastOp = doc->UndoOperation();
  doc->DoOperation0(okToggleSameAsPrevious);
  EXPECT_EQ(doc->UndoOperation(), lastOp);
  EXPECT_EQ(doc->ActiveHeaderFooter, head);
  EXPECT_TRUE(SectionState(*doc) == original);
  // A container that no section holds: nothing either.
  doc->ActiveHeaderFooter = nullptr;
  EXPECT_FALSE(doc->CanToggleSameAsPrevious());
}

TEST(Sections, RemovingABreakKeepsTheDonorsSettings) {
  auto doc = BuildDoc("section 0 page=15840x12240 margins=720,720,720,720 columns=2 slots=-,#0,-,-,-,-\n" +
                          SectionLine(1, "slots=-,#1,-,-,-,-") +
                          "par 0 \"one\"{section}\n"
                          "par 1 \"two\"{containerbreak}\n" +
                          ContainerLine(2, 0, "Landscape head") + ContainerLine(3, 1, "Own head"),
                      true);
  TSection* s0 = Sec(*doc, 0);
  TSection* s1 = Sec(*doc, 1);
  TField* head = s0->HeaderFooter[1];
  const std::string before = SectionState(*doc);
  doc->DoOperation2(okRemoveSectionBreak, Arg(s1), Arg(s0));
  ASSERT_EQ(doc->Sections->Count, 1);
  EXPECT_EQ(Sec(*doc, 0), s1);
  EXPECT_EQ(s1->Page.Width, 15840);
  EXPECT_EQ(s1->Page.MarginLeft, 720);
  EXPECT_EQ(s1->Columns.Count, 2);
  EXPECT_EQ(s1->HeaderFooter[1], head);
  EXPECT_EQ(doc->StoryCounts[0], 2);
  EXPECT_EQ(ParText(*doc, 0), "\"one\"{containerbreak}");
  EXPECT_EQ(ParText(*doc, 1), "\"two\"{containerbreak}");
  // The survivor's own header is no section's any more: its text went.
  EXPECT_EQ(doc->StoryCounts[3], 1);
  EXPECT_EQ(ContainerText(*doc, head), "\"Landscape head\"{containerbreak}|\n");
  const std::string after = SectionState(*doc);
  doc->Undo(false);
  EXPECT_TRUE(SectionState(*doc) == before);
  EXPECT_EQ(doc->Sections->Count, 2);
  doc->Redo();
  EXPECT_TRUE(SectionState(*doc) == after);
  // Sections that are not neighbours, or not the document's: nothing.
  TSection stranger(doc.get());
  TOperation* last = doc->UndoOperation();
  doc->DoOperation2(okRemoveSectionBreak, Arg(&stranger), Arg(s1));
  EXPECT_EQ(doc->UndoOperation(), last);
}

TEST(Sections, EndsAtOrBefore) {
  auto doc = ThreeSections();
  TSection* s1 = Sec(*doc, 1);  // paragraphs 1 and 2, "two b" and its break: 6 positions
  struct Case {
    int32_t par, offset;
    bool ends;
  } cases[] = {{2, 3, false}, {2, 5, false}, {2, 6, true}, {3, 0, true}, {1, 6, false}};
  for (const Case& c : cases) {
    TTextRange r = TextRange(1, 0, c.par, c.offset);
    EXPECT_EQ(s1->EndsAtOrBefore(r), c.ends) << c.par << "," << c.offset;
  }
  // Without the final mark in the content the paragraph before the last one is the last.
  auto clip = BuildPars({R"("a")", R"("b")", R"("c")"});
  clip->FinalMarkExcluded = 1;
  EXPECT_TRUE(Sec(*clip, 0)->EndsAtOrBefore(TextRange(0, 0, 1, 2)));
  EXPECT_FALSE(Sec(*clip, 0)->EndsAtOrBefore(TextRange(0, 0, 1, 1)));
}

TEST(Sections, SectionBreaksInInsertedStrings) {
  struct Case {
    char16_t kind;
    uint8_t breakKind;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {9, 1}};
  for (const Case& c : cases) {
    auto doc = BuildDoc(SectionLine(0, "spacing=360 pagenum=3,5 slots=-,#0,-,-,-,#1", 2) + "par 0 \"abcd\"{containerbreak}\n" +
                            ContainerLine(1, 0, "Head") + ContainerLine(2, 1, "First foot"),
                        true);
    TSection* old = Sec(*doc, 0);
    TField* head = old->HeaderFooter[1];
    TField* foot = old->HeaderFooter[5];
    const std::string before = SectionState(*doc);
    PlaceCaret(*doc, 0, 2);
    const char16_t text[] = {u'X', 0x000C, 0, c.kind, u'Y'};
    WideString s(text, 5);
    doc->DoOperation1(okInsertString, Arg(&s));
    ASSERT_EQ(doc->Sections->Count, 2) << int(c.kind);
    TSection* made = Sec(*doc, 0);
    EXPECT_EQ(Sec(*doc, 1), old);
    EXPECT_EQ(made->BreakKind, c.breakKind) << int(c.kind);
    EXPECT_EQ(made->Columns.Count, 2);
    EXPECT_EQ(made->Columns.Spacing, 360);
    EXPECT_EQ(made->PageNumFormat, 3);
    EXPECT_EQ(made->HeaderFooter[1], head);
    EXPECT_EQ(made->HeaderFooter[5], foot);
    for (TField* f : old->HeaderFooter) EXPECT_EQ(f, nullptr);
    EXPECT_EQ(ParText(*doc, 0), "\"abX\"{section}");
    EXPECT_EQ(ParText(*doc, 1), "\"Ycd\"{containerbreak}");
    EXPECT_EQ(made->LastPar, 0);
    EXPECT_EQ(old->FirstPar, 1);
    const std::string after = SectionState(*doc);
    doc->Undo(false);
    EXPECT_TRUE(SectionState(*doc) == before) << int(c.kind);
    doc->Redo();
    EXPECT_TRUE(SectionState(*doc) == after) << int(c.kind);
  }
  // Outside the body a section break stays a page break.
  auto doc = BuildDoc("par 0 \"body\"{containerbreak}\n" + ContainerLine(1, 0, "Head"), true);
  const char16_t text[] = {0x000C, 0, 2};
  WideString s(text, 3);
  PlaceCaret(*doc, 1, 2);
  doc->DoOperation1(okInsertString, Arg(&s));
  EXPECT_EQ(doc->Sections->Count, 1);
  EXPECT_NE(ParText(*doc, 1).find("{pagebreak}"), std::string::npos);
}

TEST(Sections, DeletingAcrossABreakMovesHeaderSlots) {
  auto doc = BuildDoc(SectionLine(0, "slots=-,#0,-,#1,-,-") + SectionLine(1, "slots=-,-,-,#2,-,-") +
                          "par 0 \"one\"{section}\n"
                          "par 1 \"two\"{containerbreak}\n" +
                          ContainerLine(2, 0, "Head") + ContainerLine(3, 1, "Foot one") + ContainerLine(4, 2, "Foot two"),
                      true);
  TSection* s1 = Sec(*doc, 1);
  TField* head = Sec(*doc, 0)->HeaderFooter[1];
  TField* footTwo = s1->HeaderFooter[3];
  const std::string before = SectionState(*doc);
  TTextPos s{0, 1}, e{1, 1};
  doc->DoOperation4(okReplaceText, 0, Arg(&s), Arg(&e), 0);
  ASSERT_EQ(doc->Sections->Count, 1);
  EXPECT_EQ(Sec(*doc, 0), s1);
  EXPECT_EQ(s1->HeaderFooter[1], head);     // the first section's, which the last lacked
  EXPECT_EQ(s1->HeaderFooter[3], footTwo);  // the last section's own stays
  // The removed section's footer is nobody's: its text went.
  EXPECT_EQ(doc->StoryCounts[3], 2);
  EXPECT_EQ(ContainerText(*doc, head), "\"Head\"{containerbreak}|\n");
  EXPECT_EQ(ParText(*doc, 0), "\"owo\"{containerbreak}");
  const std::string after = SectionState(*doc);
  doc->Undo(false);
  EXPECT_TRUE(SectionState(*doc) == before);
  doc->Redo();
  EXPECT_TRUE(SectionState(*doc) == after);
}

TEST(Sections, SectionDialogsRecordThroughTheSectionOperations) {
  struct Case {
    const char* name;
    uint8_t applyTo;
    uint8_t what;
    int inserts;  // text insertions (section breaks)
    int formats, pages, breaks, notes;
  };
  const Case cases[] = {
      {"page size from here on", 1, 0, 1, 0, 1, 1, 0},
      {"columns for selected text", 2, 1, 2, 1, 0, 0, 0},
      {"columns for the whole document", 0, 1, 0, 1, 0, 0, 0},
      {"notes for this section", 3, 2, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = BuildPars({R"("alpha beta")", R"("gamma delta")", R"("epsilon")"}, true);
    PlaceCaret(*doc, 0, 6);
    TPageParams wide = Sec(*doc, 0)->Page;
    wide.Width = 16838;
    TSectFormat two = UndefinedRequest();
    two.Columns.Count = 2;
    TNoteOptions notes[2] = {TNoteOptions{0, 1, 1, 0}, DefaultEndnoteOptions};
    const void* settings = c.what == 0 ? static_cast<const void*>(&wide)
                           : c.what == 1 ? static_cast<const void*>(&two)
                                         : static_cast<const void*>(notes);
    TTextRange r = TextRange(0, 4, 1, 5);
    const std::string before = SectionState(*doc);
    ASSERT_TRUE(doc->FormatSections(c.applyTo, c.applyTo == 2 ? &r : nullptr, settings, c.what, 0));
    TOperation* op = doc->UndoOperation();
    EXPECT_EQ(CountSubOps<TInsDelOp>(op), c.inserts);
    EXPECT_EQ(CountSubOps<TFmtSectOp>(op), c.formats);
    EXPECT_EQ(CountSubOps<TChgPageParamsOp>(op), c.pages);
    EXPECT_EQ(CountSubOps<TChgSectBreakOp>(op), c.breaks);
    EXPECT_EQ(CountSubOps<TFmtNotesOp>(op), c.notes);
    const std::string after = SectionState(*doc);
    doc->Undo(false);
    EXPECT_TRUE(SectionState(*doc) == before);
    doc->Redo();
    EXPECT_TRUE(SectionState(*doc) == after);
  }
  // "This point forward" at a paragraph's start: the mark before it becomes the break.
  auto doc = BuildPars({R"("alpha")", R"("beta")"}, true);
  PlaceCaret(*doc, 1, 0);
  TSectFormat two = UndefinedRequest();
  two.Columns.Count = 2;
  ASSERT_TRUE(doc->FormatSections(1, nullptr, &two, 1, 0));
  EXPECT_EQ(doc->StoryCounts[0], 2);
  EXPECT_EQ(ParText(*doc, 0), "\"alpha\"{section}");
  EXPECT_EQ(Sec(*doc, 0)->Columns.Count, 1);
  EXPECT_EQ(Sec(*doc, 1)->Columns.Count, 2);
}

TEST(Sections, DocumentRecordsAndFieldTypes) {
  auto doc = BuildDoc(
      "par 0 {field< #0 kind 0 type 88 \"HYPERLINK \\\"http://a.b\\\"\"}\"x\"{field> #0 kind 0 type 88 \"HYPERLINK "
      "\\\"http://a.b\\\"\"}{field< #1 kind 0 type 3 \"DATE\"}\"y\"{field> #1 kind 0 type 3 \"DATE\"}{containerbreak}\n",
      true);
  // Document properties: the user's change, the automatic ones stay.
  doc->DocProps.Auto.First = u"kept";
  TDocProps props;
  props.Title = u"Title";
  props.Comments = u"Notes";
  props.Auto.First = u"ignored";
  doc->DoOperation1(okChangeDocProps, Arg(&props));
  EXPECT_EQ(doc->DocProps.Title, u"Title");
  EXPECT_EQ(doc->DocProps.Comments, u"Notes");
  EXPECT_EQ(doc->DocProps.Auto.First, u"kept");
  EXPECT_EQ(doc->DocPropsChanged, 1);
  doc->Undo(false);
  EXPECT_EQ(doc->DocProps.Title, u"");
  EXPECT_EQ(doc->DocProps.Auto.First, u"kept");

  // Note separators: a change is recorded, the same value is not.
  doc->DoOperation1(okSetNoteSeparators, 1);
  EXPECT_EQ(doc->NoteSeparators, 1);
  TOperation* last = doc->UndoOperation();
  doc->DoOperation1(okSetNoteSeparators, 1);
  EXPECT_EQ(doc->UndoOperation(), last);
  doc->Undo(false);
  EXPECT_EQ(doc->NoteSeparators, 3);

  // Field types: each field gets the type's keyword and its extra text.
  TField* link = doc->Fields->Get<TField>(0);
  TField* date = doc->Fields->Get<TField>(1);
  TList* fields = AcquireList();
  fields->Add(link);
  fields->Add(date);
  TFieldTypeChange extras{{u"\\* roman", u""}};
  doc->DoOperation3(okChangeFieldTypes, Arg(fields), 33, Arg(&extras));
  EXPECT_EQ(link->Type, 33);
  EXPECT_EQ(link->Code, u"PAGE \\* roman");
  EXPECT_EQ(date->Code, u"PAGE");
  EXPECT_EQ(doc->UndoOperation()->Caption, 48);  // "update fields"
  doc->Undo(false);
  EXPECT_EQ(link->Type, 88);
  EXPECT_EQ(link->Code, u"HYPERLINK \"http://a.b\"");
  EXPECT_EQ(date->Type, 3);
  ReleaseList(fields);

  // Page numbering of the caret's section, and the names of the slots.
  auto three = ThreeSections();
  PlaceCaret(*three, 2, 1);
  TPageNumbering numbering{3, 5};
  three->DoOperation1(okSetPageNumbering, Arg(&numbering));
  EXPECT_EQ(Sec(*three, 1)->PageNumFormat, 3);
  EXPECT_EQ(Sec(*three, 1)->PageNumStart, 5);
  EXPECT_EQ(Sec(*three, 0)->PageNumStart, -1);
  three->Undo(false);
  EXPECT_EQ(Sec(*three, 1)->PageNumFormat, 0);
  EXPECT_EQ(HeaderFooterSlotName(hfOddHeader), u"Odd Page Header");
  EXPECT_EQ(HeaderFooterSlotName(hfFirstFooter), u"First Page Footer");
  EXPECT_EQ(HeaderFooterSlotName(6), u"");
}

}  // namespace
