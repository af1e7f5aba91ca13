// Applying, resetting, replacing and updating styles.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/Styles.h"
#include "tests/ops/FormatTestSupport.h"

namespace {

// Builds small documents from text dumps, runs style operations on them and compares character
// formats, paragraph formats and undo steps with what the styles prescribe. Most tests share this
// list, in which both headings are based on Normal. Heading 1 states italic, underline and colour
// outright while Heading 2 leaves them open, so a style that switches a property off can be told
// from one that is silent. The operations work on the document's selection or caret, which a test
// therefore sets first.
const char* const kStyles =
    "style 0 \"Normal\" id=0 base=-1 next=0 char{Size=20}\n"
    "style 1 \"Heading 1\" id=1 base=0 next=0 char{Size=32 Bold=1 Italic=0 Underline=0 Color=0x00000080} "
    "par{SpaceBefore=240 OutlineLevel=0}\n"
    "style 2 \"Heading 2\" id=2 base=0 next=0 char{Size=28 Bold=1}\n";

// The two texts are simply joined, so pars must hold whole lines, each with its own line end.
std::unique_ptr<TDoc> StyledDoc(const std::string& pars) { return BuildDoc(kStyles + pars, true); }

// The style is given by its position in the list. With full at 1 the text and paragraph formats
// follow the style; with 0 just the style index is written.
void ApplyToPar(TDoc& doc, int32_t par, int32_t style, uint8_t full) {
  Select(doc, par, 0, par, doc.ParLength(par));
  doc.DoOperation2(okApplyStyle, style, full);
}

}  // namespace

TEST(StyleOps, AStyleReplacesUniformFormattingAndKeepsWhatVaries) {
  auto doc = StyledDoc(
      "par 0 {Italic=1}\"all italic\"{containerbreak}\n"
      "par 1 {Italic=1}\"all \"{Italic=0}\"but\"{Italic=1}\" one\"{containerbreak}\n"
      "par 2 {Italic=1}\"all italic\"{containerbreak}\n");
  ApplyToPar(*doc, 0, 1, 1);  // the style sets italic off
  // The italic of the whole paragraph gives way to the style's Italic=0. Size, bold and colour
  // come from the style, its size 32 winning over the 20 of its base.
  EXPECT_EQ(ParText(*doc, 0), R"({Size=32}{Bold=1}{Color=0x00000080}"all italic"{containerbreak})");
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Style), 1);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::SpaceBefore), 240);
  // Zero is a real outline level, not "none": a paragraph in Normal has a different value, as the
  // Enter test checks.
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::OutlineLevel), 0);
  ApplyToPar(*doc, 1, 2, 1);  // the chain says nothing about italic, and it varies
  EXPECT_EQ(ParText(*doc, 1), R"({Size=28}{Bold=1}{Italic=1}"all "{Italic=0}"but"{Italic=1}" one"{containerbreak})");
  ApplyToPar(*doc, 2, 2, 1);  // says nothing, but the paragraph is italic throughout
  EXPECT_EQ(CharFormatOf(*doc, 2, 0).Italic, 0);
  // One undo step each.
  EXPECT_EQ(doc->History->Count, 3);
  // Takes back the last application alone, so only paragraph 2 is italic again.
  doc->Undo(true);
  EXPECT_EQ(ParText(*doc, 2), R"({Italic=1}"all italic"{containerbreak})");
}

TEST(StyleOps, LinksNoteMarksAndDropCapsKeepTheirFormatting) {
  // Field marks take no offset of their own: "text " is 0 to 4, "link" 5 to 8 and " more" starts
  // at 9. The checks at 0, 5 and 10 thus fall before, in and after the link.
  const std::string link =
      R"("text "{field< #0 kind 0 type 88}{Underline=1}{Color=0x00FF0000}"link"{field> #0 kind 0 type 88}{Underline=0}{Color=auto}" more")";
  auto doc = StyledDoc("par 0 " + link + "{containerbreak}\n");
  ApplyToPar(*doc, 0, 1, 1);
  EXPECT_EQ(CharFormatOf(*doc, 0, 0).Color, 0x00000080);
  EXPECT_EQ(CharFormatOf(*doc, 0, 5).Color, 0x00FF0000);  // the link keeps its colour
  EXPECT_EQ(CharFormatOf(*doc, 0, 5).Underline, 1);
  // Only the link's colour and underline are held back; the style's bold still reaches its text.
  EXPECT_EQ(CharFormatOf(*doc, 0, 5).Bold, 1);
  EXPECT_EQ(CharFormatOf(*doc, 0, 10).Color, 0x00000080);

  // Inside a table of contents the style colours the links too.
  auto toc = StyledDoc(
      "par 0 {field< #1 kind 0 type 13}" + link + "{containerbreak}{field> #1 kind 0 type 13}\n");
  ApplyToPar(*toc, 0, 1, 1);
  // The same link at the same offset, but the enclosing field of type 13 lifts the exception, so
  // colour and underline now come from Heading 1.
  EXPECT_EQ(CharFormatOf(*toc, 0, 5).Color, 0x00000080);
  EXPECT_EQ(CharFormatOf(*toc, 0, 5).Underline, 0);

  // A link that began in the paragraph before.
  auto open = StyledDoc(
      "par 0 \"a\"{field< #0 kind 0 type 88}{Color=0x00FF0000}\"b\"{containerbreak}\n"
      "par 1 {Color=0x00FF0000}\"c\"{field> #0 kind 0 type 88}{Color=auto}\"d\"{containerbreak}\n");
  ApplyToPar(*open, 1, 1, 1);
  // The opening mark is in paragraph 0, outside the selection, so "c" is known as link text only
  // if fields still open at the paragraph's start are taken into account.
  EXPECT_EQ(CharFormatOf(*open, 1, 0).Color, 0x00FF0000);
  EXPECT_EQ(CharFormatOf(*open, 1, 1).Color, 0x00000080);

  // Note marks keep their raising, drop caps their whole format.
  auto notes = StyledDoc(
      "par 0 \"x\"{field< #0 kind 3}{VertPos=1}{notemark}{field> #0 kind 3}{VertPos=0}\"y\"{containerbreak}\n"
      "par 1 {field< #1 kind 8}{Size=60}\"T\"{field> #1 kind 8}{Size=24}\"he rest\"{containerbreak}\n");
  // The selection ends inside the second paragraph, after "The", yet that paragraph takes the
  // style as well.
  Select(*notes, 0, 0, 1, 3);
  notes->DoOperation2(okApplyStyle, 1, 1);
  EXPECT_EQ(CharFormatOf(*notes, 0, 1).VertPos, 1);
  // Only the raising is protected in a note mark, whereas the drop cap below refuses size and bold
  // alike.
  EXPECT_EQ(CharFormatOf(*notes, 0, 1).Bold, 1);
  EXPECT_EQ(CharFormatOf(*notes, 1, 0).Size, 60);
  EXPECT_EQ(CharFormatOf(*notes, 1, 0).Bold, 0);
  EXPECT_EQ(CharFormatOf(*notes, 1, 1).Size, 32);
}

TEST(StyleOps, WithoutTheFullFlagOnlyTheStyleIndexChanges) {
  auto doc = StyledDoc("par 0 {Italic=1}\"text\"{containerbreak}\n");
  const std::string text = ParText(*doc, 0);
  // Comparing the whole format, with only the index altered, catches any other paragraph property
  // written along with it.
  TParFormat expected = doc->Par(0)->Format;
  expected.Set(TParFormat::Style, 2);
  ApplyToPar(*doc, 0, 2, 0);
  EXPECT_EQ(ParText(*doc, 0), text);
  EXPECT_TRUE(doc->Par(0)->Format == expected);
}

// Enter at a paragraph's end gives the new paragraph the next style, its formats included: the
// heading's size, bold and outline level stay in the heading, and the caret stands in the new
// paragraph.
TEST(StyleOps, EnterAtAParagraphsEndGivesTheNewParagraphTheNextStyle) {
  auto typed = StyledDoc(
      "par 0 format{Style=1 SpaceBefore=240 OutlineLevel=0} {Size=32}{Bold=1}{Color=0x00000080}\"Title\""
      "{containerbreak}\n");
  PlaceCaret(*typed, 0, 5);
  TypeString(*typed, u"\r");
  ASSERT_EQ(typed->ParCount(), 2);
  EXPECT_EQ(typed->Par(0)->Format.Get(TParFormat::Style), 1);
  // Style 1 names style 0 as its next.
  EXPECT_EQ(typed->Par(1)->Format.Get(TParFormat::Style), 0);
  EXPECT_NE(typed->Par(1)->Format.Get(TParFormat::OutlineLevel), 0);
  EXPECT_EQ(typed->Caret.Pos, (TTextPos{1, 0}));
  TypeString(*typed, u"x");
  // Offset 1 is the new paragraph's end, behind the typed "x", so the end code must have lost the
  // heading's format too. Offset 5 below is likewise the end of "Title".
  EXPECT_EQ(CharFormatOf(*typed, 1, 1).Size, 20);
  EXPECT_NE(CharFormatOf(*typed, 1, 1).Bold, 1);
  EXPECT_EQ(CharFormatOf(*typed, 0, 5).Size, 32);
}

TEST(StyleOps, ResettingToTheStyle) {
  auto doc = StyledDoc(
      "par 0 format{Style=1 Alignment=2} {Italic=1}\"one\"{containerbreak}\n"
      "par 1 format{Style=2} {Size=40}\"two\"{containerbreak}\n");
  // Covers "ne" of the first paragraph and "tw" of the second, leaving one character outside at
  // either side.
  Select(*doc, 0, 1, 1, 2);
  // A last argument of 1 resets character formats within the range; the 0 used further down resets
  // paragraph formats.
  doc->DoOperation3(okReapplyStyles, Arg(doc->Selection), 0, 1);
  EXPECT_EQ(CharFormatOf(*doc, 0, 0).Italic, 1);  // before the range
  EXPECT_EQ(CharFormatOf(*doc, 0, 1).Italic, 0);
  EXPECT_EQ(CharFormatOf(*doc, 0, 1).Size, 32);
  EXPECT_EQ(CharFormatOf(*doc, 1, 0).Size, 28);
  EXPECT_EQ(CharFormatOf(*doc, 1, 2).Size, 40);  // after it
  EXPECT_EQ(doc->UndoOperation()->Caption, 9);
  doc->DoOperation3(okReapplyStyles, Arg(doc->Selection), 0, 0);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Alignment), 0);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::SpaceBefore), 240);
  // Heading 2 and its base state no spacing, so nothing of Heading 1's 240 may turn up here.
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::SpaceBefore), 0);
  EXPECT_EQ(doc->UndoOperation()->Caption, 5);
}

TEST(StyleOps, UpdatingAStyleStoresWhatDiffersFromItsBase) {
  auto doc = BuildDoc(
      "style 0 \"Normal\" id=0 base=-1 next=0\n"
      "style 1 \"Mine\" id=-1 base=0 next=1\n"
      "style 2 \"Below\" id=-1 base=1 next=2\n"
      "par 0 format{LeftIndent=720 Style=1} \"x\"{containerbreak}\n"
      "par 1 format{Style=1} \"y\"{containerbreak}\n"
      "par 2 format{Style=2} \"z\"{containerbreak}\n",
      true);
  const std::string before = DumpDocument(*doc);
  PlaceCaret(*doc, 0, 1);
  // With -1 the style updated is that of the caret's paragraph, and this paragraph's formatting is
  // the model.
  doc->DoOperation1(okUpdateStyle, -1);
  EXPECT_EQ(DumpStyles(*doc->Styles).find("style 1 \"Mine\" id=-1 base=0 next=1 par{LeftIndent=720}\n") !=
                std::string::npos,
            true)
      << DumpStyles(*doc->Styles);
  // The paragraphs of the style and of the styles based on it take the new definition.
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::LeftIndent), 720);
  // Style 2 states no indent itself; the 720 arrives through its base, style 1.
  EXPECT_EQ(doc->Par(2)->Format.Get(TParFormat::LeftIndent), 720);
  // The style and the three paragraphs change in a single undo step.
  ASSERT_EQ(doc->History->Count, 1);
  doc->Undo(true);
  EXPECT_EQ(DumpDocument(*doc), before);
  doc->Redo();
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::LeftIndent), 720);
}

TEST(StyleOps, ReplacingTheStyleListAppliesTheNamedStyle) {
  auto doc = StyledDoc("par 0 \"one\"{containerbreak}\npar 1 \"two\"{containerbreak}\n");
  auto* info = new TFormatStyleListInfo();
  info->Styles->Assign(*doc->Styles);
  // The copy keeps the order of the document's list, so each style's IndexScratch equals its own
  // position.
  for (int32_t i = 0; i < info->Styles->StyleCount(); ++i) info->Styles->StyleAt(i)->IndexScratch = i;
  info->Styles->StyleAt(2)->CharFormat.Underline = 1;
  info->AddName(u"Heading 2");
  info->StyleIndex = 2;
  // Set beforehand so that the check below can show the operation clearing it.
  doc->SetFlag(dsKeepCharFormat, true);
  Select(*doc, 1, 0, 1, 2);
  doc->DoOperation1(okFormatStyleList, Arg(info));
  EXPECT_EQ(doc->Styles->StyleAt(2)->CharFormat.Underline, 1);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Style), 2);
  EXPECT_EQ(CharFormatOf(*doc, 1, 0).Underline, 1);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Style), 0);
  EXPECT_FALSE(doc->Flag(dsKeepCharFormat));
  EXPECT_EQ(doc->UndoOperation()->Caption, 8);
  doc->Undo(true);
  // The style goes back to saying nothing about underline, which is not the same as stating 0; the
  // text itself resolves to 0.
  EXPECT_EQ(doc->Styles->StyleAt(2)->CharFormat.Underline, kUndefined32);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Style), 0);
  EXPECT_EQ(CharFormatOf(*doc, 1, 0).Underline, 0);
}

TEST(StyleOps, HeadingsInTheSelection) {
  auto doc = StyledDoc("par 0 format{Style=1} \"Title\"{containerbreak}\npar 1 \"body\"{containerbreak}\n");
  PlaceCaret(*doc, 1, 0);
  EXPECT_FALSE(doc->SelectionHasHeading());
  // Starts in the middle of the title: part of a heading in the selection is enough.
  Select(*doc, 0, 2, 1, 1);
  EXPECT_TRUE(doc->SelectionHasHeading());
}
