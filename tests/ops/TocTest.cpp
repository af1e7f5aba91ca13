// Tables of contents: entries of the heading paragraphs with their pages, the message of a
// document without headings, regeneration in place, TAB characters in headings, the tab stop of
// right-aligned page numbers, the bookmarks of two tables, heading levels of user styles, and a
// golden dump of a table over nine headings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "document/Words.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Strings.h"
#include "tests/ops/FieldTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/FixedLayout.h"

namespace {

// Style numbers matter here: Headings() turns the digit of an "H" or "N" line straight into
// Style=digit, so style n must be the heading of level n, with an outline level one less (style 2
// has OutlineLevel=1). Extra styles of a test follow these and start at 4.
const char* kStyles =
    "style 0 \"Normal\" id=0 base=-1 next=0\n"
    "style 1 \"Heading 1\" id=1 base=0 next=0 char{Bold=1} par{OutlineLevel=0}\n"
    "style 2 \"Heading 2\" id=2 base=0 next=0 par{OutlineLevel=1}\n"
    "style 3 \"Heading 3\" id=3 base=0 next=0 par{OutlineLevel=2}\n";

// A single-level numbered list for headings: "1.", "2." ...
const char* kNumberedList =
    "list 0 single=1 id=0\n"
    "level 0 text=\"\\x00.\" par{FirstIndent=-360 LeftIndent=360}\n";

// A document of the styles above: "H1 text" lines become headings of that level, "N1 text" lines
// headings numbered by the list above, other lines body paragraphs; the caret at the start of the
// first paragraph.
std::unique_ptr<TDoc> Headings(std::initializer_list<std::string> lines, const std::string& extraStyles = "") {
  EnsureCharClasses();
  // The list and the styles come before the paragraphs, which refer to them by number (List=#0,
  // Style=1).
  std::string dump = std::string(kNumberedList) + kStyles + extraStyles;
  int i = 0;
  for (const std::string& l : lines) {
    std::string format, text = l;
    // "H1 " with nothing after the blank is three characters long and so still passes: it gives a
    // heading with empty text. The digit isn't checked against the styles present.
    if (l.size() > 2 && (l[0] == 'H' || l[0] == 'N') && l[2] == ' ') {
      format = " format{Style=" + std::string(1, l[1]) + (l[0] == 'N' ? " List=#0 ListLevel=0" : "") + "}";
      text = l.substr(3);
    }
    // Text holding a brace or a quote is taken as ready builder text and goes in as it stands;
    // other text is quoted first. So {tab}"Lead" keeps its TAB, while Intro becomes "Intro".
    dump += "par " + std::to_string(i++) + format + " " + (text.find_first_of("{\"") != std::string::npos ? text : "\"" + text + "\"") +
            "{containerbreak}\n";
  }
  return BuildDoc(dump, true);
}


// Compares by name, since the TOC styles aren't among the styles above and their numbers depend on
// when the insertion adds them.
std::string StyleOf(TDoc& doc, int par) { return WideToUtf8(doc.Styles->StyleAt(doc.Par(par)->Format.Get(TParFormat::Style))->Name); }

// Three levels become the "1-3" of the field code in the golden dump, and leader 1 is read back as
// tlDots in the tab test.
TTOC_Options Options(uint8_t levels = 3, bool rightAligned = true) {
  TTOC_Options o;
  o.LevelCount = levels;
  o.RightAlignPageNumbers = rightAligned ? 1 : 0;
  o.TabLeader = 1;
  return o;
}

// Goes through DoOperation1 so that the insertion enters the history and can be undone. A
// temporary such as Options() may be passed, as it lives until the call has returned.
void InsertToc(TDoc& doc, const TTOC_Options& o) { doc.DoOperation1(okInsertTableOfContents, reinterpret_cast<TOpArg>(&o)); }

// Null when no table covers the start of the paragraph; the undo check relies on that.
TField* TocAt(TDoc& doc, int par) { return doc.FindFieldOfTypeAt(TTextPos{par, 0}, ftTableOfContents, nullptr); }

}  // namespace

TEST(TableOfContents, EntriesLinkToTheirHeadingsWithPages) {
  auto doc = Headings({"", "H1 Intro", "body", "H2 Scope", "H1 End"});
  // Two lines a page. The table pushes the headings down by three paragraphs, so Intro moves from
  // paragraph 1 to 4 and from page 1 to page 3 (4 / 2 + 1); Scope at 6 and End at 7 are both on
  // page 4. Page numbers taken before the insertion would fail here.
  UseFixedLayout(*doc, 40, 2);
  InsertToc(*doc, Options());
  // Three entries before the paragraph the caret was in; pages after the chained update.
  EXPECT_EQ(PlainParText(*doc, 0), "Intro>3");
  // The ">" is how PlainParText shows the TAB before the page number.
  EXPECT_EQ(PlainParText(*doc, 1), "Scope>4");
  EXPECT_EQ(PlainParText(*doc, 2), "End>4");
  EXPECT_EQ(StyleOf(*doc, 0), "TOC 1");
  EXPECT_EQ(StyleOf(*doc, 1), "TOC 2");
  EXPECT_EQ(PlainParText(*doc, 3), "");
  TField* toc = TocAt(*doc, 0);
  ASSERT_TRUE(toc);
  EXPECT_EQ(WideToUtf8(toc->Code), WideToUtf8(BuildTocField(Options())));
  // The entry links to a bookmark on its heading.
  TField* link = doc->FindFieldOfTypeAt(TTextPos{0, 1}, ftHyperlink, nullptr);
  ASSERT_TRUE(link);
  WideString target, location;
  ParseHyperlinkField(link->Code, target, location, nullptr);
  TTextRange mark;
  // Follows the link the way a reader would: the location in the hyperlink's code names a
  // bookmark, and its range must start in paragraph 4, where Intro now stands.
  ASSERT_TRUE(doc->CopyFieldRange(doc->FindBookmark(location), mark));
  EXPECT_EQ(mark.Start.Pos.Par, 4);
  EXPECT_TRUE(doc->HasBookmarkNamed(u"_Table_Of_Contents"));
  // The table and its page numbers are one undo step.
  doc->Undo(true);
  EXPECT_EQ(PlainParText(*doc, 0), "");
  EXPECT_EQ(PlainParText(*doc, 1), "Intro");
  EXPECT_FALSE(TocAt(*doc, 0));
  // Index -1 means that nothing is left to undo, so the page number update did not leave a step of
  // its own.
  EXPECT_EQ(doc->HistoryIndex, -1);
}

TEST(TableOfContents, OnlyEmptyHeadingsGiveTheMessage) {
  auto doc = Headings({"", "H1 ", "H2 ", "body"});
  // Empty heading paragraphs: "H1 " leaves an empty text.
  InsertToc(*doc, Options());
  EXPECT_EQ(PlainParText(*doc, 0),
            "No heading paragraphs can be found in this document. Please create headings by applying outline styles "
            "(commonly \"Heading 1\", \"Heading 2\", etc).");
  TCharFormat cf;
  doc->GetCharFormat(0, 3, cf);
  // The message carries its own character format, bold and coloured, read here from a position
  // inside its text.
  EXPECT_EQ(cf.Bold, 1);
  EXPECT_EQ(cf.Color, 0x0000C0);
  TTOC_Options withBookmark = Options();
  withBookmark.Bookmark = u"Part";
  // Back to the start of the first message, so that paragraph 0 must now hold the second message
  // and nothing of the first.
  doc->Caret.Pos = {0, 0};
  InsertToc(*doc, withBookmark);
  EXPECT_EQ(PlainParText(*doc, 0), "The \"Part\" bookmark could not be found in this document.");
}

TEST(TableOfContents, TabsInHeadingsAndTheRightTab) {
  // A TAB in an entry separates the text from the page number, so those of the heading can't be
  // kept: the leading one is dropped, and the one between A and B becomes a blank.
  auto doc = Headings({"", "H1 {tab}\"Lead\"", "H2 \"A\"{tab}\"B\""});
  doc->Sections->Get<TSection>(0)->Page.TextWidth = 9000;
  InsertToc(*doc, Options());
  EXPECT_EQ(PlainParText(*doc, 0), "Lead>1");
  EXPECT_EQ(PlainParText(*doc, 1), "A B>1");
  // The paragraph format holds just the number of a tab table; the stops themselves are in the tab
  // manager. One stop is expected, at the text width of 9000.
  TTabTable* tabs = TabManager()->Table(doc->Par(0)->Format.Get(TParFormat::TabTable));
  ASSERT_TRUE(tabs && tabs->Count == 1);
  int32_t position, alignment, leader;
  UnpackTabStop(tabs->Stop(0), position, alignment, leader);
  EXPECT_EQ(position, 9000);
  EXPECT_EQ(alignment, tabRight);
  EXPECT_EQ(leader, tlDots);
  TTOC_Options read;
  TTextRange r;
  ASSERT_TRUE(doc->FindFieldOfTypeAt(TTextPos{0, 0}, ftTableOfContents, &r));
  // The options are read back from the range the table covers, which must agree with what
  // Options() asked for.
  doc->ReadTocPageNumberOptions(r, read);
  EXPECT_EQ(read.ShowPageNumbers, 1);
  EXPECT_EQ(read.RightAlignPageNumbers, 1);
  EXPECT_EQ(read.TabLeader, tlDots);

  // Two columns: the column's width.
  auto two = Headings({"", "H1 One"});
  TSection& s = *two->Sections->Get<TSection>(0);
  s.Columns.Count = 2;
  s.Columns.Spacing = 720;
  TColumnGeometry g;
  // The expected width is worked out from the same column and page settings, before the insertion,
  // instead of being written as a number.
  GetColumnGeometry(s.Columns, s.Page, 0, g);
  InsertToc(*two, Options());
  tabs = TabManager()->Table(two->Par(0)->Format.Get(TParFormat::TabTable));
  ASSERT_TRUE(tabs && tabs->Count == 1);
  UnpackTabStop(tabs->Stop(0), position, alignment, leader);
  EXPECT_EQ(position, g.Width);
  // Guards against a stop at the width between the page margins, which would lie beyond the first
  // column.
  EXPECT_LT(position, s.Page.Width - s.Page.MarginLeft - s.Page.MarginRight);
  // Without right alignment a blank separates the page.
  auto plain = Headings({"", "H1 One"});
  InsertToc(*plain, Options(3, false));
  EXPECT_EQ(PlainParText(*plain, 0), "One 1");
}

TEST(TableOfContents, RegeneratingKeepsTheCodeAndTheUsersFormats) {
  auto doc = Headings({"", "H1 Intro", "H2 Scope", "body"});
  // With the title, the table takes paragraphs 0 to 2, the empty paragraph is 3, and the headings
  // start at 4. That puts "body" at paragraph 6, where it is turned into a heading below.
  TTOC_Options first = Options(2);
  first.Title = u"Contents";
  first.HasTitle = 1;
  InsertToc(*doc, first);
  ASSERT_EQ(PlainParText(*doc, 0), "Contents");
  ASSERT_EQ(PlainParText(*doc, 2), "Scope>1");
  // A copy of the text, since the field may be replaced when the table is regenerated.
  const WideString code = TocAt(*doc, 0)->Code;
  // The user indents the level-2 entry and enlarges its font.
  TTextRange entry = TextRange(2, 0, 2, 0);
  TParFormat indent = UndefinedParFormat;
  indent.Set(TParFormat::LeftIndent, 1000);
  doc->DoOperation3(okFormatParagraphs, 0, reinterpret_cast<TOpArg>(&entry), reinterpret_cast<TOpArg>(&indent));
  // A new heading, then the table is regenerated in place with other options.
  TTextRange body = TextRange(6, 0, 6, 4);
  TParFormat h2 = UndefinedParFormat;
  h2.Set(TParFormat::Style, 2);
  doc->DoOperation3(okFormatParagraphs, 0, reinterpret_cast<TOpArg>(&body), reinterpret_cast<TOpArg>(&h2));
  // These options differ from the first ones on purpose: nine levels, no right alignment, no
  // title. With UpdateExisting set and the caret inside the table, the existing code, the title
  // and the TABs must win over them.
  TTOC_Options again = Options(9, false);
  again.UpdateExisting = 1;
  doc->Caret.Pos = {1, 1};
  InsertToc(*doc, again);
  EXPECT_EQ(PlainParText(*doc, 0), "Contents");
  EXPECT_EQ(PlainParText(*doc, 1), "Intro>1");
  EXPECT_EQ(PlainParText(*doc, 2), "Scope>1");
  EXPECT_EQ(PlainParText(*doc, 3), "body>1");
  EXPECT_EQ(PlainParText(*doc, 4), "");
  EXPECT_EQ(PlainParText(*doc, 5), "Intro");
  EXPECT_EQ(TocAt(*doc, 1)->Code, code);
  EXPECT_EQ(doc->Par(2)->Format.Get(TParFormat::LeftIndent), 1000);
  // The entry for "body" is new, yet it has the indent the user gave to the Scope entry: formats
  // are carried over by level, not by entry.
  EXPECT_EQ(doc->Par(3)->Format.Get(TParFormat::LeftIndent), 1000);
  // One table, one table bookmark.
  int tocs = 0;
  // Brings FieldList up to date before it is counted.
  doc->UpdateFieldIndex();
  for (int32_t i = 0; i < doc->FieldList->Count; ++i) tocs += doc->FieldList->Get<TField>(i)->Type == ftTableOfContents;
  EXPECT_EQ(tocs, 1);
  EXPECT_FALSE(doc->HasBookmarkNamed(u"_Table_Of_Contents_2"));
}

TEST(TableOfContents, ASecondTableTakesAnUnderscoreAndTwo) {
  auto doc = Headings({"", "H1 Intro", "", "body"});
  InsertToc(*doc, Options());
  doc->Selection->Reset();
  // The first table has one entry, so the second empty paragraph has moved from 2 to 3.
  doc->Caret.Pos = {3, 0};
  InsertToc(*doc, Options());
  EXPECT_TRUE(TocAt(*doc, 3));
  EXPECT_TRUE(doc->HasBookmarkNamed(u"_Table_Of_Contents"));
  EXPECT_TRUE(doc->HasBookmarkNamed(u"_Table_Of_Contents_2"));
  // Removing a table offers its bookmarks.
  int asked = 0;
  // Answers yes in place of a dialog and counts the questions, so that one question for the
  // table's bookmarks can be checked.
  SetMessageDlgHook([&](const std::string&, uint8_t, uint16_t) {
    ++asked;
    return mrYes;
  });
  doc->Selection->Reset();
  doc->Caret.Pos = {0, 1};
  // The caret was set directly, so the document is told of the move before the operation that
  // works on the table at the caret.
  doc->SelectionChanged();
  doc->DoOperation0(okRemoveTocField);
  // Taken away before the checks, because the hook refers to the local counter and must not
  // outlive this test.
  SetMessageDlgHook(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(doc->HasBookmarkNamed(u"_Table_Of_Contents"));
  EXPECT_TRUE(doc->HasBookmarkNamed(u"_Table_Of_Contents_2"));
}

TEST(TableOfContents, HeadingLevelsOfUserStyles) {
  auto doc = Headings({"one", "two", "three"},
                      "style 4 \"Chapter 1\" id=-1 base=0 next=4 par{OutlineLevel=0}\n"
                      "style 5 \"Chapter 3\" id=-1 base=0 next=5 par{OutlineLevel=2}\n");
  TTextRange r = TextRange(0, 0, 0, 0);
  TParFormat chapter = UndefinedParFormat;
  chapter.Set(TParFormat::Style, 4);
  chapter.Set(TParFormat::OutlineLevel, 0);
  doc->FormatParagraphs(nullptr, &r, &chapter);
  // Levels count from 0, the numbers in style names from 1: level 2 looks for "Chapter 3", the
  // style's own name with another number.
  doc->ApplyHeadingLevel(0, 0, 2);
  EXPECT_EQ(StyleOf(*doc, 0), "Chapter 3");
  // No such style: only the outline level changes.
  doc->FormatParagraphs(nullptr, &r, &chapter);
  // Level 1 would need "Chapter 2", which doesn't exist, so the paragraph keeps "Chapter 1" and
  // gets outline level 1 directly.
  doc->ApplyHeadingLevel(0, 0, 1);
  EXPECT_EQ(StyleOf(*doc, 0), "Chapter 1");
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::OutlineLevel), 1);
  // A built-in heading takes the heading style of the level, brought in when missing.
  TParFormat heading = UndefinedParFormat;
  heading.Set(TParFormat::Style, 1);
  TTextRange r1 = TextRange(1, 0, 1, 0);
  doc->FormatParagraphs(nullptr, &r1, &heading);
  // Level 5 is "Heading 6", absent from the styles above, so the call has to add it.
  doc->ApplyHeadingLevel(1, 1, 5);
  EXPECT_EQ(StyleOf(*doc, 1), "Heading 6");
  // Body text.
  doc->ApplyHeadingLevel(1, 1, 9);
  EXPECT_EQ(StyleOf(*doc, 1), "Normal");
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::OutlineLevel), 9);
}

TEST(TableOfContents, GoldenTableOfNineHeadings) {
  auto doc = Headings({"", "H1 Alpha", "text", "H2 \"Beta \"{Bold=1}\"bold\"", "H3 Gamma", "H2 Delta", "N1 Epsilon",
                       "H2 \"Zeta\"{tab}\"tab\"", "H3 Eta", "H3 Theta", "H1 Iota", "end"});
  // Three lines a page. Nine entries and the empty paragraph put Alpha at paragraph 10, on page 4
  // (10 / 3 + 1), and Iota at 19, on page 7.
  UseFixedLayout(*doc, 40, 3);
  InsertToc(*doc, Options());
  std::string dump;
  // Ten paragraphs: the nine entries and the empty one the caret was in, which shows where the
  // table ends.
  for (int p = 0; p < 10; ++p) dump += StyleOf(*doc, p) + " " + DumpParText(*doc->Par(p)) + "\n";
  // The bookmark and the TOC field open in the first entry and close in the ninth, while links and
  // page references open and close within their entry. Bold inside a heading survives, the list
  // number becomes plain text ("1. Epsilon"), and blanks and TABs turn into underscores in
  // bookmark names (Beta_bold, Zeta_tab).
  EXPECT_EQ(dump, R"(TOC 1 {field< #0 kind 1 "_Table_Of_Contents"}{field< #1 kind 0 type 13 "TOC \\h \\o \"1-3\" \\u \\r2"}{field< #2 kind 0 type 88 "HYPERLINK \\l \"Alpha\""}"Alpha"{tab}{field< #3 kind 0 type 37 "PAGEREF Alpha"}"4"{field> #3 kind 0 type 37 "PAGEREF Alpha"}{field> #2 kind 0 type 88 "HYPERLINK \\l \"Alpha\""}{containerbreak}
TOC 2 {field< #4 kind 0 type 88 "HYPERLINK \\l \"Beta_bold\""}"Beta "{Bold=1}"bold"{tab}{field< #5 kind 0 type 37 "PAGEREF Beta_bold"}"5"{field> #5 kind 0 type 37 "PAGEREF Beta_bold"}{field> #4 kind 0 type 88 "HYPERLINK \\l \"Beta_bold\""}{containerbreak}
TOC 3 {field< #6 kind 0 type 88 "HYPERLINK \\l \"Gamma\""}"Gamma"{tab}{field< #7 kind 0 type 37 "PAGEREF Gamma"}"5"{field> #7 kind 0 type 37 "PAGEREF Gamma"}{field> #6 kind 0 type 88 "HYPERLINK \\l \"Gamma\""}{containerbreak}
TOC 2 {field< #8 kind 0 type 88 "HYPERLINK \\l \"Delta\""}"Delta"{tab}{field< #9 kind 0 type 37 "PAGEREF Delta"}"5"{field> #9 kind 0 type 37 "PAGEREF Delta"}{field> #8 kind 0 type 88 "HYPERLINK \\l \"Delta\""}{containerbreak}
TOC 1 {field< #10 kind 0 type 88 "HYPERLINK \\l \"Epsilon\""}"1. Epsilon"{tab}{field< #11 kind 0 type 37 "PAGEREF Epsilon"}"6"{field> #11 kind 0 type 37 "PAGEREF Epsilon"}{field> #10 kind 0 type 88 "HYPERLINK \\l \"Epsilon\""}{containerbreak}
TOC 2 {field< #12 kind 0 type 88 "HYPERLINK \\l \"Zeta_tab\""}"Zeta tab"{tab}{field< #13 kind 0 type 37 "PAGEREF Zeta_tab"}"6"{field> #13 kind 0 type 37 "PAGEREF Zeta_tab"}{field> #12 kind 0 type 88 "HYPERLINK \\l \"Zeta_tab\""}{containerbreak}
TOC 3 {field< #14 kind 0 type 88 "HYPERLINK \\l \"Eta\""}"Eta"{tab}{field< #15 kind 0 type 37 "PAGEREF Eta"}"6"{field> #15 kind 0 type 37 "PAGEREF Eta"}{field> #14 kind 0 type 88 "HYPERLINK \\l \"Eta\""}{containerbreak}
TOC 3 {field< #16 kind 0 type 88 "HYPERLINK \\l \"Theta\""}"Theta"{tab}{field< #17 kind 0 type 37 "PAGEREF Theta"}"7"{field> #17 kind 0 type 37 "PAGEREF Theta"}{field> #16 kind 0 type 88 "HYPERLINK \\l \"Theta\""}{containerbreak}
TOC 1 {field< #18 kind 0 type 88 "HYPERLINK \\l \"Iota\""}"Iota"{tab}{field< #19 kind 0 type 37 "PAGEREF Iota"}"7"{field> #19 kind 0 type 37 "PAGEREF Iota"}{field> #18 kind 0 type 88 "HYPERLINK \\l \"Iota\""}{field> #1 kind 0 type 13 "TOC \\h \\o \"1-3\" \\u \\r2"}{field> #0 kind 1 "_Table_Of_Contents"}{containerbreak}
Normal {containerbreak}
)") << dump;
}
