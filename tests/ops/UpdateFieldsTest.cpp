// Updating fields: results replaced in place or with their codes put back, nested results, the
// values of the field types (file size, page references, style references, dates, page numbers
// of restarting sections), the bound on results, the result formatting and display names, the
// updates chained to other operations, and field states of an edited header.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/FieldResults.h"
#include "document/Operations.h"
#include "document/Styles.h"
#include "document/Words.h"
#include "foundation/ConfigLinks.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "tests/ops/FieldTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/FixedLayout.h"

namespace {

// The date is the whole part and the time the fraction, so their sum is one moment: Wednesday, 4
// March 2026, 17:06:07. Day, month and minute have one digit and the hour is past noon, so the
// pictures tested below differ with padding and with the 12-hour clock.
TDateTime FixedNow() {
  TDateTime d = 0, t = 0;
  TryEncodeDate(2026, 3, 4, d);
  TryEncodeTime(17, 6, 7, 0, t);
  return d + t;
}

// Holds the clock still for a test.
struct TStillClock {
  TStillClock() { SetNowSource(&FixedNow); }
  // In a destructor because a failed ASSERT returns from the test at once; the fixed clock must
  // not reach later tests.
  ~TStillClock() { SetNowSource(nullptr); }
};

// A field in the builder's text form around its old result.
std::string Field(int n, int type, const std::string& code, const std::string& result) {
  // The same head is used for both marks, as the number pairs the start with its end. Numbers must
  // differ within a document.
  std::string head = "#" + std::to_string(n) + " kind 0 type " + std::to_string(type);
  std::string quoted;
  for (char c : code) {
    // Quotes and backslashes of the code are escaped for the builder, so \@ "d" is written as \\@
    // \"d\". The result isn't escaped and must hold neither.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "{field< " + head + " \"" + quoted + "\"}\"" + result + "\"{field> " + head + "}";
}


// Updates through the operation, not by a direct call, so that the changes are recorded and the
// tests can look at the step and undo it.
void UpdateAll(TDoc& doc) {
  TTextRange all;
  doc.SetRangeToAll(all);
  TFieldTypeSet types = UpdatableFieldTypes();
  doc.DoOperation3(okUpdateFields, 0, reinterpret_cast<TOpArg>(&all), reinterpret_cast<TOpArg>(&types));
}

template <class T>
int CountSubOps(TDoc& doc) {
  // Without a step to undo, the count is 0.
  TOperation* op = doc.UndoOperation();
  int n = 0;
  // Compares exact types: an operation of a class derived from T isn't counted.
  for (int32_t i = 0; op && i < op->Count; ++i) n += typeid(*op->SubOp(i)) == typeid(T);
  return n;
}

}  // namespace

TEST(UpdateFields, PageNumbersInPlaceOrWithTheirCodesPutBack) {
  EnsureCharClasses();
  struct Case {
    int page;  // the page the field stands on, from 1
    const char* old;
    const char* now;
    // A new result as long as the old one is replaced in place ("9" by "8", "10" by "11"). When
    // the length changes, as from "9" to "10", the text is replaced and the field marks around it
    // are put back.
    bool inPlace;
  } cases[] = {{8, "9", "8", true}, {11, "10", "11", true}, {10, "9", "10", false}, {3, "(None)", "3", false}};
  for (const Case& c : cases) {
    // One line a page: paragraph k is on page k + 1.
    std::string dump;
    // Fillers for the pages before the field: for page 8, paragraphs 0 to 6, with the field in
    // paragraph 7.
    for (int p = 0; p < c.page - 1; ++p) dump += "par " + std::to_string(p) + " \"x\"{containerbreak}\n";
    dump += "par " + std::to_string(c.page - 1) + " \"p \"" + Field(0, 33, "PAGE", c.old) + "\" end\"{containerbreak}\n";
    auto doc = BuildDoc(dump, true);
    UseFixedLayout(*doc, 40, 1);
    // The dump includes the field marks, so the comparison after undo covers the codes as well as
    // the text.
    std::string before = DumpParText(*doc->Par(c.page - 1));
    UpdateAll(*doc);
    EXPECT_EQ(PlainParText(*doc, c.page - 1), std::string("p ") + c.now + " end") << c.old;
    EXPECT_EQ(CountSubOps<TFastReplaceOp>(*doc), c.inPlace ? 1 : 0) << c.old;
    // One fast replacement and no mark operations in place; otherwise four mark operations and no
    // fast replacement.
    EXPECT_EQ(CountSubOps<TInsDelFieldOp>(*doc), c.inPlace ? 0 : 4) << c.old;
    std::string after = DumpParText(*doc->Par(c.page - 1));
    // Whichever way was taken, the new result must stand between the marks of the same field,
    // number and code unchanged.
    EXPECT_NE(after.find("{field< #0 kind 0 type 33 \"PAGE\"}\"" + std::string(c.now) + "\"{field> #0"), std::string::npos)
        << after;
    doc->Undo(true);
    EXPECT_EQ(DumpParText(*doc->Par(c.page - 1)), before);
    // Updating twice records nothing the second time.
    UpdateAll(*doc);
    int32_t index = doc->HistoryIndex;
    UpdateAll(*doc);
    EXPECT_EQ(doc->HistoryIndex, index);
  }
}

TEST(UpdateFields, OnlyTheOuterOfNestedResultsIsWritten) {
  EnsureCharClasses();
  auto doc = BuildDoc("par 0 {field< #0 kind 0 type 15 \"TITLE\"}\"a \"" + Field(1, 33, "PAGE", "7") +
                          "{field> #0 kind 0 type 15}{containerbreak}\n",
                      true);
  UseFixedLayout(*doc, 40, 10);
  doc->DocProps.Title = u"Report";
  // The inner page number would go from "7" to "1", the same length, and so be written by a fast
  // replacement. The count of 0 below shows that it was skipped, as the title replaces it along
  // with the rest of the outer result.
  UpdateAll(*doc);
  EXPECT_EQ(PlainParText(*doc, 0), "Report");
  EXPECT_EQ(CountSubOps<TFastReplaceOp>(*doc), 0);
}

TEST(UpdateFields, ValuesOfTheFieldTypes) {
  EnsureCharClasses();
  TStillClock clock;
  // A file of 3,000,000 bytes for FILESIZE.
  std::string path = std::string(ZEX_BINARY_DIR) + "/update_fields_size.bin";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    // Seeking to the last byte and writing it gives the file its full size without writing the
    // content.
    std::fseek(f, 3000000 - 1, SEEK_SET);
    std::fputc(0, f);
    std::fclose(f);
  }
  // Sizes are cut, not rounded: 3000000 / 1024 is 2929.7 and gives 2929, and 3000000 / 1048576 is
  // 2.86 and gives 2. The four words are a, b, c and the old result x. In the time picture, the
  // doubled quote inside 'o''clock' leaves no apostrophe. Properties without a value give
  // "(None)".
  struct Case {
    int type;
    const char* code;
    const char* result;
  } cases[] = {
      {69, "FILESIZE \\k", "2929"},
      {69, "FILESIZE \\m", "2"},
      {69, "FILESIZE", "3000000"},
      {29, "FILENAME", "update_fields_size.bin"},
      {31, "DATE \\@ \"dddd, d MMMM yyyy\"", "Wednesday, 4 March 2026"},
      {31, "DATE \\@ \"dd.MM.yy 'at' HH:mm:ss\"", "04.03.26 at 17:06:07"},
      {32, "TIME \\@ \"h:mm AM/PM\" \\* Upper", "5:06 PM"},
      {32, "TIME \\@ \"hh 'o''clock' MMM ddd\" \\* Lower", "05 oclock mar wed"},
      {15, "TITLE \\* Caps", "The Old Man"},
      {15, "TITLE \\* FirstCap", "The old man"},
      {16, "SUBJECT", "(None)"},
      {17, "AUTHOR \\* Upper", "ANN"},
      {20, "LASTSAVEDBY", "Ann"},
      {65, "SECTION \\* ROMAN", "I"},
      {26, "NUMPAGES", "1"},
      {27, "NUMWORDS", "4"},
      {23, "PRINTDATE", "(None)"},
      {72, "NOTEREF Mark", "Note reference not found!"},
      {33, "PAGE \\* ROMAN", "I"},
  };
  for (const Case& c : cases) {
    // Text on both sides of the field, so that a result written too far or too short shows up in
    // the comparison.
    auto doc = BuildDoc("par 0 \"a b \"" + Field(0, c.type, c.code, "x") + "\" c\"{containerbreak}\n", true);
    UseFixedLayout(*doc, 40, 10);
    // FILENAME and FILESIZE both work from this path, so the file has to stay until the loop is
    // done.
    doc->FileName = Utf8ToWide(path);
    doc->DocProps.Title = u"the old man";
    doc->DocProps.Author = u"Ann";
    UpdateAll(*doc);
    EXPECT_EQ(PlainParText(*doc, 0), std::string("a b ") + c.result + " c") << c.code;
  }
  std::remove(path.c_str());

  // Without a picture: the language's default format, from the settings when they give one.
  auto doc = BuildDoc("par 0 {Language=1033}" + Field(0, 31, "DATE", "x") + "\" \"" + Field(1, 32, "TIME", "x") +
                          "{containerbreak}\n",
                      true);
  UpdateAll(*doc);
  EXPECT_EQ(PlainParText(*doc, 0), WideToUtf8(FormatDatePicture(DefaultDatePicture(1033, false), FixedNow(), 1033) + u" " +
                                      FormatDatePicture(DefaultDatePicture(1033, true), FixedNow(), 1033)));
  // Fixes the start of the text as well, since the check above uses the same formatting functions
  // as the update and would not notice a mistake in them.
  EXPECT_EQ(PlainParText(*doc, 0).substr(0, 6), "3/4/26");
  auto& entries = ConfigLinks().DateTimeEntries;
  // The entry lists three pictures, one a line, counted from 0. The numbers 1 and 0 choose
  // yyyy-MM-dd for DATE and d/M for TIME.
  entries.push_back({1033, 1, 0, u"d/M\r\nyyyy-MM-dd\r\nHH.mm"});
  UpdateAll(*doc);
  // The settings are shared with other tests, so the entry is removed before the checks.
  entries.pop_back();
  EXPECT_EQ(PlainParText(*doc, 0), "2026-03-04 4/3") << "the entry's lines 1 and 0";
}

TEST(UpdateFields, PageReferencesAboveBelowAndOnAPage) {
  EnsureCharClasses();
  // Two lines a page: paragraphs 0 and 1 on page 1, 2 and 3 on page 2.
  auto doc = BuildDoc("par 0 {field< #0 kind 1 \"Here\"}\"mark\"{field> #0 kind 1 \"Here\"}\" \"" +
                          Field(1, 37, "PAGEREF Here \\p", "?") + "{containerbreak}\n" + "par 1 " +
                          Field(2, 37, "PAGEREF Later \\p", "?") + "\" \"{field< #3 kind 1 \"Later\"}\"x\"{field> #3 kind 1 \"Later\"}{containerbreak}\n" +
                          "par 2 " + Field(4, 37, "PAGEREF Here \\p", "?") + "\" \"" + Field(5, 37, "PAGEREF Here", "?") +
                          "\" \"" + Field(6, 37, "PAGEREF Nowhere", "1") + "{containerbreak}\n" + "par 3 \"z\"{containerbreak}\n",
                      true);
  UseFixedLayout(*doc, 40, 2);
  // With \p, a bookmark on the field's own page gives "above" or "below" by its place, and one on
  // another page gives "on page 1". Without \p it is the bare number. A bookmark that doesn't
  // exist gives "?", even where the old result was a number.
  UpdateAll(*doc);
  EXPECT_EQ(PlainParText(*doc, 0), "mark above");
  EXPECT_EQ(PlainParText(*doc, 1), "below x");
  EXPECT_EQ(PlainParText(*doc, 2), "on page 1 1 ?");
}

TEST(UpdateFields, StyleReferences) {
  EnsureCharClasses();
  std::string styles =
      "list 0 single=1 id=0\n"
      "level 0 text=\"(\\x00)\" par{FirstIndent=-360 LeftIndent=360}\n"
      "style 0 \"Normal\" id=0 base=-1 next=0\n"
      "style 1 \"Heading 1\" id=1 base=0 next=0 par{OutlineLevel=0}\n"
      "style 2 \"Quote\" id=-1 base=0 next=2\n";
  auto doc = BuildDoc(styles + "par 0 format{Style=1} \"First\"{containerbreak}\n" +
                          "par 1 " + Field(0, 10, "STYLEREF \"Heading 1\" \\* Upper", "x") + "{containerbreak}\n" +
                          "par 2 " + Field(1, 10, "STYLEREF quote \\* Upper", "x") + "{containerbreak}\n" +
                          "par 3 " + Field(2, 10, "STYLEREF \"Heading 1\" \\n", "x") + "{containerbreak}\n" +
                          "par 4 format{Style=1 List=#0 ListLevel=0} \"Second\"{containerbreak}\n" +
                          "par 5 " + Field(3, 10, "STYLEREF \"Heading 1\" \\n", "x") + "{containerbreak}\n",
                      true);
  // The search looks above the field first: paragraph 3 finds the unnumbered "First" in paragraph
  // 0, although the numbered "Second" is right below it, and so reports missing numbering.
  // Paragraph 5 finds "Second". The name "quote" matches the style "Quote" whatever its case, and
  // the message shows the style's own spelling, untouched by the Upper switch.
  UpdateAll(*doc);
  EXPECT_EQ(PlainParText(*doc, 1), "FIRST");
  EXPECT_EQ(PlainParText(*doc, 2), "No paragraph with style \"Quote\" could be found!");
  EXPECT_EQ(PlainParText(*doc, 3), "The closest paragraph with style \"Heading 1\" doesn't include numbering!");
  // The label without the blank that follows it.
  EXPECT_EQ(PlainParText(*doc, 5), "(1)");
}

TEST(UpdateFields, LongResultsAreCutAndSectionsRestartTheirNumbers) {
  EnsureCharClasses();
  auto doc = BuildDoc("par 0 " + Field(0, 15, "TITLE", "t") + "{containerbreak}\n", true);
  // Longer than a result may be: the paragraph ends up 257 long, so the title is cut before it is
  // written.
  doc->DocProps.Title = WideString(300, u'a');
  UpdateAll(*doc);
  EXPECT_EQ(doc->ParLength(0), 257);

  // Section 0 on pages 1-2, section 1 (restarting at 5, upper-case roman) on pages 3-4, section 2
  // continuing from it on page 5; one line a page.
  std::string dump = "par 0 " + Field(0, 33, "PAGE", "x") + "{containerbreak}\n" +
                     "par 1 " + Field(1, 33, "PAGE", "x") + "{section}\n" +
                     "par 2 " + Field(2, 33, "PAGE", "x") + "{containerbreak}\n" +
                     "par 3 " + Field(3, 33, "PAGE", "x") + "\" \"" + Field(4, 66, "SECTIONPAGES", "x") + "{section}\n" +
                     "par 4 " + Field(5, 33, "PAGE \\* Arabic", "x") + "\" \"" + Field(6, 65, "SECTION", "x") + "{containerbreak}\n";
  doc = BuildDoc(dump, true);
  // One line a page makes paragraph k page k + 1, so the expected numbers follow from the sections
  // alone.
  UseFixedLayout(*doc, 40, 1);
  doc->Sections->Get<TSection>(1)->PageNumFormat = 4;
  doc->Sections->Get<TSection>(1)->PageNumStart = 5;
  doc->Sections->Get<TSection>(2)->PageNumFormat = 3;
  // A start of -1 means no restart. Section 1 shows V and VI for its two pages, so section 2 goes
  // on with 7, in digits as its field asks for Arabic itself.
  doc->Sections->Get<TSection>(2)->PageNumStart = -1;
  UpdateAll(*doc);
  EXPECT_EQ(PlainParText(*doc, 0), "1");
  EXPECT_EQ(PlainParText(*doc, 1), "2");
  EXPECT_EQ(PlainParText(*doc, 2), "V");
  EXPECT_EQ(PlainParText(*doc, 3), "VI 2");
  EXPECT_EQ(PlainParText(*doc, 4), "7 3");
  // A restart near 2^31 in roman gives digits, not a huge text.
  doc->Sections->Get<TSection>(1)->PageNumFormat = 4;
  // Section 1 starts at 2147483646, so its second page, with paragraph 3, has 2147483647, the
  // largest 32-bit number. In roman that would take more than two million letters M.
  doc->Sections->Get<TSection>(1)->PageNumStart = INT32_MAX - 1;
  UpdateAll(*doc);
  EXPECT_EQ(PlainParText(*doc, 3), "2147483647 2");
}

TEST(UpdateFields, ComplexResultsInHeadersAreLeftAlone) {
  EnsureCharClasses();
  auto doc = BuildDoc("par 0 " + Field(0, 15, "TITLE", "plain") + "\" \"{field< #1 kind 0 type 15 \"TITLE\"}\"a\"" +
                          Field(2, 33, "PAGE", "1") + "{field> #1 kind 0 type 15}\" \"" + Field(3, 15, "TITLE", "x") +
                          "{field< #4 kind 0 type 15 \"TITLE\"}\"two\"{containerbreak}\n" +
                          "par 1 \"pars\"{field> #4 kind 0 type 15}{containerbreak}\n",
                      true);
  // Fills FieldList, whose order here is that of the numbers #0 to #4.
  doc->UpdateFieldIndex();
  std::vector<bool> complex;
  for (int32_t i = 0; i < doc->FieldList->Count; ++i) complex.push_back(doc->FieldHasComplexResult(doc->FieldList->Get<TField>(i)));
  // A result is complex when it holds another field (#1 around the page number) or runs over a
  // paragraph end (#4). The inner field #2 is simple itself.
  EXPECT_EQ(complex, (std::vector<bool>{false, true, false, false, true}));
}

TEST(UpdateFields, ResultFormattingAndDisplayNames) {
  EnsureCharClasses();
  // Stands in no document, so the test owns it and deletes it at the end.
  TField* f = TField::CreateType(33);
  WideString out;
  for (auto [code, text] : {std::pair{u"PAGE \\* ROMAN", u"XIV"}, {u"PAGE \\* roman", u"xiv"}, {u"PAGE", u"14"},
                            {u"PAGE \\* ALPHABETIC", u"N"}}) {
    f->Code = code;
    f->FormatNumberResult(14, 0, out);
    EXPECT_EQ(out, text);
  }
  f->Code = u"PAGE";
  // Without a switch in the code, the styles 0 and 255 both give plain digits.
  f->FormatNumberResult(14, 255, out);
  EXPECT_EQ(out, u"14");
  f->Code = u"TITLE \\* Caps";
  // The switch is read from the code; the type is still that of a page number and plays no part.
  f->ApplyCaseSwitch(u"the old man", out);
  EXPECT_EQ(out, u"The Old Man");
  // A date of 0 means no date: the result is emptied, so the title left in it by the call before
  // must be gone.
  f->FormatDateResult(1033, out, 0);
  EXPECT_EQ(out, u"");
  struct Name {
    int type;
    const char16_t* code;
    const char16_t* name;
  } names[] = {{33, u"PAGE", u"Current Page Number"}, {10, u"STYLEREF x", u"Style Reference"},
               {8, u"INDEX \\c 2", u"INDEX"}, {4, u"XE \"a\"", u"XE"}, {90, u"", u"List Element"}, {99, u"MYFIELD", u"MYFIELD"}};
  // Known types have a name of their own, whatever the code says, even an empty one (90). The
  // others show the first word of their code, without its arguments.
  for (const Name& n : names) {
    f->Type = n.type;
    f->Code = n.code;
    f->GetDisplayName(out);
    EXPECT_EQ(out, n.name);
  }
  delete f;
  // Numbering styles 5 to 7 in words, in the language given.
  EXPECT_EQ(FormatNumberByStyle(3, 5), u"3rd");
  EXPECT_EQ(FormatNumberByStyle(3, 6), u"Three");
  EXPECT_EQ(FormatNumberByStyle(3, 7), u"Third");
  EXPECT_EQ(FormatNumberByStyle(3, 6, 7), u"Drei");
}

TEST(UpdateFields, InsertedFieldsShowTheirResultAtOnce) {
  EnsureCharClasses();
  auto doc = BuildPars({R"("page ")"}, true);
  UseFixedLayout(*doc, 40, 10);
  doc->Caret.Pos = {0, 5};
  // Just the switches: the type 33 passed with them supplies the name of the field.
  WideString args = u"\\* roman";
  doc->DoOperation2(okInsertField, 33, reinterpret_cast<TOpArg>(&args));
  EXPECT_EQ(PlainParText(*doc, 0), "page i");
  // Offset 6 is right behind the result "i", so typing goes on after the field.
  EXPECT_EQ(doc->Caret.Pos.Offset, 6);
  // One undo step takes the insertion and its update.
  doc->Undo(true);
  EXPECT_EQ(PlainParText(*doc, 0), "page ");
}

TEST(UpdateFields, PageNumberingAndChangedFieldTypesUpdateTheirFields) {
  EnsureCharClasses();
  auto doc = BuildDoc("par 0 \"p \"" + Field(0, 33, "PAGE", "1") + "\" \"" + Field(1, 15, "TITLE", "x") + "{containerbreak}\n", true);
  UseFixedLayout(*doc, 40, 10);
  // Kind 47: the section's numbering changes, and its page fields show it in the same undo step.
  TPageNumbering numbering;
  numbering.Format = 4;
  numbering.Start = 5;
  doc->DoOperation1(okSetPageNumbering, reinterpret_cast<TOpArg>(&numbering));
  // The title keeps its old "x", although an update would change it: a change of numbering updates
  // the page fields alone.
  EXPECT_EQ(PlainParText(*doc, 0), "p V x");
  // Kind 50: a field given another type shows the result of its new type.
  doc->UpdateFieldIndex();
  TList fields;
  // The list holds pointers into the document's field index, so the index is brought up to date
  // first. Entry 1 is the title field.
  fields.Add(doc->FieldList->Get<TField>(1));
  doc->DoOperation3(okChangeFieldTypes, reinterpret_cast<TOpArg>(&fields), 33, 0);
  EXPECT_EQ(PlainParText(*doc, 0), "p V V");
  // Each undo takes back one operation together with the update chained to it: first the changed
  // type, then the numbering.
  doc->Undo(true);
  EXPECT_EQ(PlainParText(*doc, 0), "p V x");
  doc->Undo(true);
  EXPECT_EQ(PlainParText(*doc, 0), "p 1 x");
}

TEST(UpdateFields, UndoInAnEditedHeaderPutsTheResultsBack) {
  EnsureCharClasses();
  // A header container on story 3 holding a PAGE field and some text.
  auto doc = BuildDoc(
      "document stories=1,0,0,1 paragraphs=2 sections=1 fields=2 tabinterval=720\n"
      "par 0 story=0 \"body\"{containerbreak}\n"
      "par 1 story=3 {field< #0 kind 5 \"h\"}\"head \"" +
          Field(1, 33, "PAGE", "4") + "{field> #0 kind 5 \"h\"}{containerbreak}\n",
      true);
  doc->UpdateFieldIndex();
  TField* container = doc->FieldList->Get<TField>(0);
  ASSERT_EQ(container->Kind, fkHeaderFooter);
  // Makes the header the one being edited; the insertion then also records the texts of the fields
  // inside it.
  doc->ActiveHeaderFooter = container;
  // An edit in the header records the field's result before and after.
  doc->Caret.Pos = {1, 0};
  WideString typed = u"x";
  doc->DoOperation2(okInsertString, reinterpret_cast<TOpArg>(&typed), 0);
  ASSERT_EQ(PlainParText(*doc, 1), "xhead 4");
  TOperation* op = doc->UndoOperation();
  ASSERT_TRUE(op && op->FieldTextsBefore && op->FieldTextsAfter);
  // One text, for the single PAGE field inside the container.
  EXPECT_EQ(op->FieldTextsAfter->Count(), 1);
  // Painting refreshes the field for another page, outside the history.
  TTextRange header = TextRange(1, 0, 1, doc->ParLength(1) - 1);
  doc->UpdateHeaderFooterFields(11, header);
  // Pages are counted from 0 in this call, so 11 is shown as 12. The text is now longer than when
  // the insertion was recorded.
  ASSERT_EQ(PlainParText(*doc, 1), "xhead 12");
  int32_t index = doc->HistoryIndex;
  // The recorded texts matter here: undo must give back the "4" from before the edit, not keep the
  // painted "12", and redo must give the "4" from after it.
  doc->Undo(true);
  EXPECT_EQ(PlainParText(*doc, 1), "head 4");
  doc->Redo();
  EXPECT_EQ(PlainParText(*doc, 1), "xhead 4");
  // Back at the index taken after painting, which therefore left no step between the insertion and
  // its undo.
  EXPECT_EQ(doc->HistoryIndex, index);
  doc->ActiveHeaderFooter = nullptr;
}
