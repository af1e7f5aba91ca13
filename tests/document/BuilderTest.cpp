// The test document builder reads the text form of the dump, and the fixed-metrics layout
// breaks lines and pages as its settings say.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Operations.h"
#include "document/Styles.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/FixedLayout.h"

namespace {

// Copies the whole file through the stream buffer, line ends included, because the round-trip test
// compares the text exactly. A file that can't be opened gives an empty string, not an error.
std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(ZEX_TEST_DATA) + "/document/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Each text must already be in the exact form the dump writes, lengths included. A length counts
// letters and breaks, tabs, shapes and note marks, but not property changes or field marks: "a ",
// "bold", a tab, "b", a line break, "c" and the container break make 11.
TEST(Builder, DocumentsRoundTripThroughTheDump) {
  const std::string documents[] = {
      ReadFixture("small-document.txt"),
      // Styles, character runs, tabs and breaks.
      "document stories=3,0,0,0 paragraphs=3 sections=1 fields=0 tabinterval=720\n"
      "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
      "style 0 \"Normal\" id=0 base=-1 next=0 char{Size=20}\n"
      "style 1 \"Heading 1\" id=1 base=0 next=0 char{Size=32 Bold=1} par{SpaceBefore=240 OutlineLevel=0}\n"
      "par 0 story=0 length=6 format{SpaceBefore=240 Style=1 OutlineLevel=0} \"Title\"{containerbreak}\n"
      "par 1 story=0 length=11 \"a \"{Bold=1}\"bold\"{Bold=0}{tab}\"b\"{linebreak}\"c\"{containerbreak}\n"
      "par 2 story=0 length=5 format{FirstIndent=-360 LeftIndent=720} {Color=0x000000FF}\"red\"{pagebreak}"
      "{containerbreak}\n",
      // Fields, notes, shapes, sections and the other stories.
      "document stories=2,1,0,1 paragraphs=4 sections=2 fields=3 tabinterval=360\n"
      "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
      "section 1 page=15840x12240 margins=720,720,720,720 columns=2\n"
      "style 0 \"Normal\" id=0 base=-1 next=0\n"
      "par 0 story=0 length=3 \"x\"{field< #0 kind 3}{notemark}{field> #0 kind 3}{section}\n"
      "par 1 story=0 length=7 {field< #1 kind 0 type 88 \"target\"}\"link\"{field> #1 kind 0 type 88 \"target\"}"
      "{shape}{shape rule}{containerbreak}\n"
      "par 2 story=1 length=5 {field< #2 kind 2}\"note\"{containerbreak}{field> #2 kind 2}\n"
      "par 3 story=3 length=1 {containerbreak}\n",
  };
  for (const std::string& text : documents) {
    auto doc = BuildDoc(text);
    EXPECT_EQ(DumpDocument(*doc), text);
    // The same build with the second argument set must give the same dump and still leave the
    // history empty.
    auto recording = BuildDoc(text, true);
    EXPECT_EQ(DumpDocument(*recording), text);
    EXPECT_EQ(recording->History->Count, 0);
  }
}

TEST(Builder, ShortFormsAndErrors) {
  // The first paragraph brings its own ending, so no container break is added: three letters and
  // the section break make length 4. The second has no ending and gets one, as its dump shows.
  auto doc = BuildPars({R"("one"{section})", R"({Italic=1}"two")"});
  ASSERT_EQ(doc->ParCount(), 2);
  EXPECT_EQ(doc->StoryCounts[0], 2);
  EXPECT_EQ(doc->Sections->Count, 2);
  EXPECT_EQ(doc->Styles->StyleAt(0)->Name, u"Normal");
  EXPECT_EQ(DumpParText(*doc->Par(1)), R"({Italic=1}"two"{containerbreak})");
  EXPECT_EQ(doc->ParLength(0), 4);
  // Tables of contents, indexes and index entries by the name of their type.
  doc = BuildPars({R"({field< #0 kind 0 type TOC "TOC \\o"}{field< #1 kind 0 type XE "XE \"a\""}{field> #1 kind 0 type XE}"x"{field> #0 kind 0 type TOC})",
                   R"({field< #2 kind 0 type INDEX "INDEX"}"y"{field> #2 kind 0 type INDEX})"});
  // Type names come back as numbers (TOC 13, XE 4, INDEX 8), and a closing mark written without
  // its code is dumped with the code of the opening mark.
  EXPECT_EQ(DumpParText(*doc->Par(0)),
            R"({field< #0 kind 0 type 13 "TOC \\o"}{field< #1 kind 0 type 4 "XE \"a\""}{field> #1 kind 0 type 4 "XE \"a\""}"x"{field> #0 kind 0 type 13 "TOC \\o"}{containerbreak})");
  EXPECT_EQ(doc->Fields->Get<TField>(2)->Type, 8);

  // In order: an unknown field type, an open quote, an unknown property, the end of a field never
  // begun, a paragraph number that skips 0, an unknown line word, and a length of 9 where the
  // content makes 3.
  const char* bad[] = {
      "par 0 {field< #0 kind 0 type TOCX \"x\"}",
      "par 0 \"unterminated",
      "par 0 {Boldness=1}",
      "par 0 {field> #3 kind 0}",
      "par 1 \"out of order\"",
      "paragraph 0",
      "par 0 length=9 \"ab\"{containerbreak}",
  };
  for (const char* text : bad) EXPECT_THROW(BuildDoc(text), std::invalid_argument) << text;
}

TEST(FixedLayout, LinesAndPagesFollowTheSettingsAndTheSizes) {
  auto doc = BuildPars({R"("aaaaaaaaaaaaaaaaaaaa")", R"("bbbbb"{pagebreak}"c")", R"({Size=60}"dd")"});
  TFixedLayout& layout = UseFixedLayout(*doc, 8, 3);
  doc->FormatAllPages();
  // 21 positions at 8 a line make three lines, which fill a page; the page break ends its
  // page; 30-point text takes two and a half line heights.
  EXPECT_EQ(doc->Par(0)->LineCount(), 3);
  EXPECT_EQ(doc->Par(1)->LineCount(), 2);
  EXPECT_EQ(doc->Par(2)->LineCount(), 1);
  // The "c" line takes one of the three line heights on page 2, so the two and a half of "dd"
  // don't fit there and open page 3.
  EXPECT_EQ(doc->PageCount(), 4);
  TLinePos pos{};
  // Offset 7 is the container break after "c": five letters, the page break at 5, "c" at 6. It
  // therefore lies behind the page break, on page 2.
  pos.Pos = TTextPos{1, 7};
  doc->MakeVisible(pos, 0);
  EXPECT_EQ(pos.Page, 2);
  EXPECT_EQ(layout.PageOfPos(*doc, TTextPos{2, 0}), 3);
  EXPECT_EQ(doc->GetSectionOfPage(3), doc->Sections->Get<TSection>(0));
}

// At 8 positions a line, 23 letters and the break fill three lines exactly. With the three short
// paragraphs that is six lines, or three pages of two.
TEST(FixedLayout, AnEditLaysOutFromThePageBeforeTheChange) {
  auto doc = BuildPars({R"("aaaaaaaaaaaaaaaaaaaaaaa")", R"("b")", R"("c")", R"("d")"}, true);
  TFixedLayout& layout = UseFixedLayout(*doc, 8, 2);
  doc->FormatAllPages();
  ASSERT_EQ(doc->PageCount(), 3);
  WideString text = u"x";
  doc->Caret.Pos = TTextPos{3, 0};
  // The operation gets the address of the string, so the string must live through the call. The
  // insertion goes in at the caret, which is why the caret is set first.
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&text));
  // Paragraph 3 is the sixth line, on page 2, so the layout restarts at page 1.
  EXPECT_EQ(layout.LastPaginateFrom, 1);
  doc->Caret.Pos = TTextPos{0, 0};
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&text));
  // The change is on page 0, which has no page before it. The extra letter makes 25 positions,
  // hence a fourth line, seven lines in all and a fourth page.
  EXPECT_EQ(layout.LastPaginateFrom, 0);
  EXPECT_EQ(doc->PageCount(), 4);
}
