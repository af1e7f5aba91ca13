// Packages zipped from hand-written parts, read through the load routine: how the main part is
// found, what missing parts do, settings, properties with the program's markers, numbering and
// styles as they reach the document.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "formats/Docx.h"
#include "foundation/ConfigMan.h"
#include "tests/formats/DocxTestSupport.h"

using namespace docxtest;

namespace {

// Four traps sit in these styles. Heading1 gives its name in lower case, Body names a next style
// that is not here, the language is given twice (de-DE and a marker with 1031, which is 0x0407),
// and one style is a table style. The namespace is declared because the last test renames the
// prefix together with its declaration.
const char* kStyles =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/><w:lang w:val=\"de-DE\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\"/></w:pPr></w:pPrDefault><!-- zex:defLang=1031 --></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Body\"/><w:pPr><w:keepNext/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr>"
    "<!-- zex:hotKey=305 --></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Body\"><w:name w:val=\"Body Text\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Missing\"/><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"1440\"/><w:tab w:val=\"right\" w:pos=\"8000\"/>"
    "</w:tabs></w:pPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:name w:val=\"Strong\"/><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:name w:val=\"Table Grid\"/></w:style>"
    "</w:styles>";

// The values are picked so that a wrong mapping shows. The tab stop of 5 lies below the lower
// bound, the footnote options all differ from the endnote ones, and the endnote element gives no
// start or restart, so defaults have to fill those in.
const char* kSettings =
    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:zoom w:val=\"bestFit\" w:percent=\"120\"/><w:autoHyphenation/>"
    "<w:doNotHyphenateCaps/><w:hyphenationZone w:val=\"300\"/><w:defaultTabStop w:val=\"5\"/>"
    "<w:evenAndOddHeaders/><w:mirrorMargins/>"
    "<w:footnotePr><w:numFmt w:val=\"lowerRoman\"/><w:numStart w:val=\"3\"/><w:numRestart w:val=\"eachPage\"/>"
    "<w:pos w:val=\"beneathText\"/></w:footnotePr><w:endnotePr><w:numFmt w:val=\"chicago\"/><w:pos w:val=\"sectEnd\"/>"
    "</w:endnotePr></w:settings>";

// The title carries an en dash as UTF-8 bytes, the modified time has a fraction of a second that
// must be dropped, and the last-printed value is no date, which must neither stop the load nor put
// a date in the settings.
const char* kCore =
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\"><dc:title>Report \xE2\x80\x93 Q1</dc:title>"
    "<dc:subject>Sales</dc:subject><dc:creator>Ann</dc:creator><cp:keywords>a, b</cp:keywords>"
    "<dc:description>Notes</dc:description><cp:lastModifiedBy>Bob</cp:lastModifiedBy><cp:revision>7</cp:revision>"
    "<dcterms:created>2021-03-04T05:06:07Z</dcterms:created><dcterms:modified>2022-01-02T03:04:05.123Z</dcterms:modified>"
    "<cp:lastPrinted>bad date</cp:lastPrinted><cp:category>Cat</cp:category></cp:coreProperties>";

// The counts and names are ordinary elements, while the caret, target and selection values sit in
// XML comments, so they are read only if the parser keeps comments.
const char* kApp =
    "<Properties><Pages>3</Pages><Words>120</Words><Characters>700</Characters><CharactersWithSpaces>820"
    "</CharactersWithSpaces><Company>Acme</Company><Manager>Cy</Manager>"
    "<!-- zex:caretPosPar=1 --><!-- zex:caretPosChar=2 --><!-- zex:wrtTarg=500 --><!-- zex:wrtTargRelTo=40 -->"
    "<!-- zex:wrtTargType=2 --><!-- zex:tblSelType=1 --></Properties>";

// The two fonts differ, so a run asking for majorHAnsi shows by its face name whether the major or
// the minor font was used.
const char* kTheme =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:fontScheme><a:majorFont><a:latin typeface=\"Cambria\"/></a:majorFont>"
    "<a:minorFont><a:latin typeface=\"Calibri\"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>";

// Instances 1 and 3 share definition 0, so an override on 3 must not leak into 1. The id
// 4294967297 is 2^32 + 1 and would turn into 1, a list that exists, if it were cut to 32 bits.
// Instance 5 points at the definition with the negative id, whose start of 99 must not show up
// anywhere.
const char* kNumbering =
    "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"hybridMultilevel\"/>"
    "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
    "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/><w:lvlText w:val=\"%1.%2)\"/></w:lvl>"
    "</w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"1\"><w:multiLevelType w:val=\"singleLevel\"/>"
    "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"-\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"-4\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"99\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"1\"><w:lvl w:ilvl=\"1\">"
    "<w:start w:val=\"5\"/></w:lvl></w:lvlOverride><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"9\"/>"
    "</w:lvlOverride></w:num>"
    "<w:num w:numId=\"4294967297\"><w:abstractNumId w:val=\"1\"/></w:num>"
    "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"-4\"/></w:num>"
    "</w:numbering>";

// This body loads as six paragraphs, which the tests address by index: 0 the heading, 1 the text
// with breaks, 2 the list item, 3 the table cell, 4 the end of the table row and 5 the last line.
// Adding or moving a paragraph shifts the indexes and the expected strings in several tests.
const std::string kBody = W(
    "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Title</w:t></w:r></w:p>"
    "<w:p><w:pPr><w:pStyle w:val=\"Body\"/><w:tabs><w:tab w:val=\"clear\" w:pos=\"1440\"/></w:tabs></w:pPr>"
    "<w:r><w:t xml:space=\"preserve\">One </w:t></w:r><w:r><w:rPr><w:rStyle w:val=\"Strong\"/></w:rPr><w:t>two</w:t>"
    "<w:tab/><w:t>three</w:t><w:br/><w:br w:type=\"page\"/></w:r></w:p>"
    "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr><w:r><w:t>item</w:t></w:r></w:p>"
    "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
    "<w:p><w:r><w:rPr><w:rFonts w:asciiTheme=\"majorHAnsi\"/><w:color w:val=\"FF0000\"/></w:rPr><w:t>last</w:t></w:r></w:p>");

// A new set is built on each call, so a test may erase or replace parts in its own copy without
// touching the next test. The keys are the paths inside the archive.
TParts FullParts() {
  return {{"word/document.xml", kBody},   {"word/styles.xml", kStyles}, {"word/settings.xml", kSettings},
          {"word/numbering.xml", kNumbering}, {"word/theme/theme1.xml", kTheme}, {"docProps/core.xml", kCore},
          {"docProps/app.xml", kApp}};
}

// Joins the dump of each body paragraph with "|". It serves to compare two documents or to see
// that there is output; expected literals are checked through Plain instead.
std::string Text(const TDoc& doc) {
  std::string out;
  for (int32_t i = 0; i < doc.StoryCounts[0]; i++) {
    if (i) out += '|';
    out += DumpParText(*doc.Par(i));
  }
  return out;
}

// The plain text of the body's paragraphs joined with "|".
std::string Plain(TDoc& doc) {
  std::string out;
  for (int32_t i = 0; i < doc.StoryCounts[0]; i++) {
    if (i) out += '|';
    TPlainText plain(*doc.Par(i));
    WideString text(plain.Text);
    // One closing \x02 is dropped from each paragraph. The marks \x04 and \x05 of the table cell
    // and row are kept, which is why expected strings hold "cell\x4|\x5".
    if (!text.empty() && text.back() == u'\x02') text.pop_back();
    out += WideToUtf8(text);
  }
  return out;
}

}  // namespace

// Each case pairs a package with whether it must load. The part declared as "/custom//main.xml"
// has to match the archive entry "custom/main.xml", so the leading and the doubled slash must not
// matter. The last case starts with the zip signature and has nothing usable after it, so the
// signature alone must not be enough.
TEST(DocxPackage, MainPartIsFound) {
  const std::string body = W("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>");
  struct {
    const char* name;
    std::string bytes;
    bool read;
  } cases[] = {
      {"declared main part", Package({{"word/document.xml", body}}), true},
      {"template main part", Package({{"word/document.xml", body}}, ContentTypes({{"word/document.xml", ""}}, "template.main")),
       true},
      {"main part only by a Default entry", Package({{"word/document.xml", body}}, kTypesNoOverrides), true},
      {"main part declared elsewhere",
       Package({{"custom/main.xml", body}},
               "<Types><Override PartName=\"/custom//main.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
               "wordprocessingml.document.main+xml\"/></Types>"),
       true},
      {"no content types", Package({{"word/document.xml", body}}, "-"), false},
      {"empty content types", Package({{"word/document.xml", body}}, "<Types/>"), false},
      {"no main part", Package({{"word/other.xml", body}}, kTypesNoOverrides), false},
      {"empty main part", Package({{"word/document.xml", "<w:document/>"}}), false},
      {"not a package", "PK\3\4 nothing else", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TDoc> doc = LoadDocxMemory(c.bytes);
    EXPECT_EQ(doc != nullptr, c.read);
    // The null check keeps a failed load from crashing the loop, so the remaining cases still run.
    // A document that loads when it should not is reported by the line above, and its text is not
    // looked at.
    if (doc && c.read) {
      EXPECT_EQ(Plain(*doc), "Hello");
    }
  }
}

TEST(DocxPackage, FileAndMemoryGiveTheSameDocument) {
  const std::string bytes = Package(FullParts());
  TScratch scratch;
  const std::string path = scratch.Path + "/full.docx";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is loaded.
  std::ofstream(path, std::ios::binary) << bytes;
  std::unique_ptr<TDoc> fromFile = LoadDocxFile(path);
  std::unique_ptr<TDoc> fromMemory = LoadDocxMemory(bytes);
  ASSERT_TRUE(fromFile && fromMemory);
  EXPECT_EQ(fromFile->Format, dfDocx);
  EXPECT_EQ(DumpDocument(*fromFile), DumpDocument(*fromMemory));
  // Comparing the two dumps would pass if both loads were wrong in the same way, so the text is
  // also held against a literal. It shows how the body maps: w:tab gives \t, a plain w:br gives \a
  // and a page break gives \b.
  EXPECT_EQ(Plain(*fromMemory), "Title|One two\tthree\a\b|item|cell\x4|\x5|last");
}

// The body still refers to its styles, list 3 and the theme font while one of those parts is gone,
// so each dangling reference has to be tolerated and the text must come out unchanged.
TEST(DocxPackage, MissingOptionalPartsAreSkipped) {
  for (const char* missing : {"word/styles.xml", "word/settings.xml", "word/numbering.xml", "word/theme/theme1.xml",
                              "docProps/core.xml", "docProps/app.xml"}) {
    SCOPED_TRACE(missing);
    TParts parts = FullParts();
    parts.erase(missing);
    std::unique_ptr<TDoc> doc = LoadDocxMemory(Package(parts));
    ASSERT_TRUE(doc);
    EXPECT_EQ(Plain(*doc), "Title|One two\tthree\a\b|item|cell\x4|\x5|last");
    EXPECT_GE(doc->Styles->Count, 1);
    // Declared but absent from the archive: skipped the same way.
    parts = FullParts();
    // The types are built before the part is erased. Built afterwards, they would no longer
    // declare it, and this would repeat the load above.
    const std::string types = ContentTypes(parts);
    parts.erase(missing);
    EXPECT_TRUE(LoadDocxMemory(Package(parts, types)));
  }
}

TEST(DocxPackage, SettingsAndProperties) {
  // The flag is global, so it is set for this one load and put back before the first assertion. A
  // failing ASSERT leaves the test at once and would otherwise carry the changed flag into later
  // tests.
  const uint32_t savedFlags = LoadSaveOptions.Flags;
  LoadSaveOptions.Flags |= lsfSaveCaretPosition;
  std::unique_ptr<TDoc> doc = LoadDocxMemory(Package(FullParts()));
  LoadSaveOptions.Flags = savedFlags;
  ASSERT_TRUE(doc);
  // The line gathers values from three parts: title, people and dates from the core part, counts
  // and markers from the app part, and tab, hyphenation and zoom from the settings. A tab stop of
  // 5 has become 15, the revision appears as the version, and the unreadable print date leaves no
  // entry.
  EXPECT_EQ(DumpDocSettings(*doc),
            "settings title=\"Report \xE2\x80\x93 Q1\" subject=\"Sales\" author=\"Ann\" manager=\"Cy\" company=\"Acme\" "
            "category=\"Cat\" keywords=\"a, b\" comments=\"Notes\" operator=\"Bob\" created=2021-03-04 05:06:07 "
            "revised=2022-01-02 03:04:05 chars=700 charsws=820 words=120 pages=3 version=7 tabinterval=15 "
            "language=1031 hyph=1,0,300,0 zoom=120 zoommode=1 target=500 targetref=40 targetkind=2 tablesel=1");
  EXPECT_EQ(doc->SavedCaret.Par, 1);
  EXPECT_EQ(doc->SavedCaret.Offset, 2);
  // The settings part states these options once for the whole document, and they are looked for on
  // the first section.
  const TSection& s = *doc->Sections->Get<TSection>(0);
  EXPECT_EQ(s.Page.FacingPages, 1);
  EXPECT_EQ(s.Page.MirrorMargins, 1);
  // The third value is the start number: 3 as given for footnotes, and 1 for endnotes, where the
  // element has no numStart.
  EXPECT_EQ(s.FootnoteOptions, (TNoteOptions{2, 2, 3, 2}));
  EXPECT_EQ(s.EndnoteOptions, (TNoteOptions{0, 9, 1, 0}));
  // The default tab stop is kept within its bounds.
  for (const auto& [value, expected] : std::vector<std::pair<std::string, int32_t>>{
           {"5", 15}, {"40000", 31680}, {"x", 720}, {"99999999999", 720}, {"567", 567}}) {
    // A number outside the bounds moves to the nearest one, so 5 gives 15 and 40000 gives 31680.
    // Text that is no number, or one too large for 32 bits, gives the default of 720 rather than a
    // bound, and 567 lies within the bounds and is kept.
    TParts parts = FullParts();
    parts["word/settings.xml"] = "<w:settings><w:defaultTabStop w:val=\"" + value + "\"/></w:settings>";
    std::unique_ptr<TDoc> d = LoadDocxMemory(Package(parts));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->DefaultTabInterval, expected) << value;
  }
}

// The expected value is a pair of bits: 1 for the footnote line and 2 for the endnote line. With a
// separator only in the endnotes the result is 2, and with one only in the footnotes it is 1.
TEST(DocxPackage, NoteSeparators) {
  const std::string separator = "<w:p><w:r><w:separator/></w:r></w:p>";
  // Despite its name this paragraph holds text. What counts is the w:separator element, so a
  // separator note with other content still means no line.
  const std::string empty = "<w:p><w:r><w:t>x</w:t></w:r></w:p>";
  struct {
    std::string footnote, endnote;
    int expected;
  } cases[] = {{separator, separator, 3}, {empty, separator, 2}, {separator, "<w:p/>", 1}, {"", "", 0}};
  for (const auto& c : cases) {
    TParts parts = FullParts();
    // The separator note is told from ordinary notes by its type. The plain footnote with id 1
    // must not affect the result.
    parts["word/footnotes.xml"] = "<w:footnotes><w:footnote w:type=\"separator\" w:id=\"-1\">" + c.footnote +
                                  "</w:footnote><w:footnote w:id=\"1\"><w:p/></w:footnote></w:footnotes>";
    parts["word/endnotes.xml"] = "<w:endnotes><w:endnote w:type=\"separator\" w:id=\"-1\">" + c.endnote + "</w:endnote></w:endnotes>";
    std::unique_ptr<TDoc> doc = LoadDocxMemory(Package(parts));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->NoteSeparators, c.expected) << c.footnote << c.endnote;
  }
  // Notes parts without a separator note leave both lines.
  TParts parts = FullParts();
  parts["word/footnotes.xml"] = "<w:footnotes><w:footnote w:id=\"1\"><w:p/></w:footnote></w:footnotes>";
  EXPECT_EQ(LoadDocxMemory(Package(parts))->NoteSeparators, 3);
}

TEST(DocxPackage, StylesListsAndParagraphs) {
  std::unique_ptr<TDoc> doc = LoadDocxMemory(Package(FullParts()));
  ASSERT_TRUE(doc);
  // Normal, Heading1 and Body take up the three places, so the character style Strong has none in
  // this list. Its effect is checked further down through the bold of a run.
  TStyleList& styles = *doc->Styles;
  ASSERT_EQ(styles.Count, 3);  // the table style is not read
  const int32_t heading = styles.FindByFileId("Heading1"), body = styles.FindByFileId("Body");
  ASSERT_GE(heading, 0);
  ASSERT_GE(body, 0);
  EXPECT_EQ(styles.StyleAt(0)->Name, u"Normal");
  EXPECT_EQ(styles.StyleAt(heading)->Name, u"Heading 1");  // a built-in style takes its canonical name
  EXPECT_EQ(styles.StyleAt(heading)->BasedOn, 0);
  EXPECT_EQ(styles.StyleAt(heading)->NextStyle, body);
  EXPECT_EQ(styles.StyleAt(body)->NextStyle, body);  // a next style that is missing: the style itself
  EXPECT_EQ(styles.StyleAt(heading)->Shortcut, 305u);
  // Sizes stay in the half-points of w:sz, so 32 is 16 pt, and it replaces the 22 of the document
  // defaults.
  EXPECT_EQ(styles.StyleAt(heading)->CharFormat.Size, 32);
  EXPECT_EQ(styles.StyleAt(heading)->ParFormat.Get(TParFormat::KeepWithNext), 1);  // toggle settled against Normal
  // Lists: three usable instances (the one with an id past 32 bits is dropped), the override
  // changing level 1 only; the abstract definition with a negative id is none.
  ASSERT_EQ(doc->ListOfLists->Count, 4);
  // Places in the list follow the order of the w:num elements, not their ids. With the oversized
  // id dropped, the fourth place holds list 5.
  const TAutoList& l1 = *doc->ListOfLists->Get<TAutoList>(0);
  const TAutoList& l2 = *doc->ListOfLists->Get<TAutoList>(1);
  const TAutoList& l3 = *doc->ListOfLists->Get<TAutoList>(2);
  const TAutoList& l5 = *doc->ListOfLists->Get<TAutoList>(3);
  EXPECT_EQ(l1.ListId, 1);
  // Each %n of the level text becomes one character with the value n - 1, so "%1.%2)" turns into
  // 0, '.', 1, ')'. The length is passed because the text starts with a zero character, which
  // would otherwise end the string at once.
  EXPECT_EQ(l1.Levels[0].NumberText, WideString(u"\x00.", 2));
  EXPECT_EQ(l1.Levels[1].NumberText, WideString(u"\x00.\x01)", 4));
  EXPECT_EQ(l1.Levels[1].NumberStyle, 4);
  EXPECT_EQ(l1.Levels[0].ParFormat.Get(TParFormat::LeftIndent), 720);
  EXPECT_EQ(l2.SingleLevel, 1);
  EXPECT_EQ(l2.Levels[0].NumberStyle, 23);
  EXPECT_EQ(l3.ListId, 3);
  // The override gives a start of 5 and no format, so the number style 4 checked next must still
  // come from the lowerLetter level of the shared definition. An override that replaced the whole
  // level would lose it.
  EXPECT_EQ(l3.Levels[1].Start, 5);
  EXPECT_EQ(l3.Levels[1].NumberStyle, 4);
  EXPECT_EQ(l3.Levels[0].Start, 9);  // the start override
  EXPECT_EQ(l5.ListId, 5);
  // The start is 1 and not 99: the instance stays in the list, but nothing of the definition with
  // the negative id reaches it.
  EXPECT_EQ(l5.Levels[0].Start, 1);

  // Paragraphs: the clear tab removed the style's stop; the list paragraph has its list, level
  // and the level's indent; runs carry their formats.
  ASSERT_EQ(doc->StoryCounts[0], 6);  // the table's cell and row paragraphs included
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Style), heading);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::KeepWithNext), 1);
  const TParFormat& second = doc->Par(1)->Format;
  EXPECT_EQ(second.Get(TParFormat::Style), body);
  // The format holds a handle rather than the stops, so the table is fetched from the manager.
  // Body has stops at 1440 and 8000 and the paragraph clears 1440, which leaves the one at 8000.
  const TTabTable* tabs = TabManager()->Table(second.Get(TParFormat::TabTable));
  ASSERT_TRUE(tabs);
  ASSERT_EQ(tabs->Count, 1);
  // The mask keeps the low 24 bits, which hold the position, and leaves the higher bits out of the
  // comparison.
  EXPECT_EQ(tabs->Stop(0) & 0xFFFFFF, 8000u);
  EXPECT_EQ(second.Get(TParFormat::SpaceAfter), 160);  // from the document defaults
  const TParFormat& item = doc->Par(2)->Format;
  // This compares addresses: the paragraph must lead to the document's own list object, not to an
  // equal copy.
  EXPECT_EQ(ListOfFormat(item), &l3);
  EXPECT_EQ(item.Get(TParFormat::ListLevel), 1);
  TCharFormat cf;
  doc->GetCharFormat(0, 1, cf);
  EXPECT_EQ(cf.Bold, 1);
  EXPECT_EQ(cf.Size, 32);
  // "One " takes up four characters, so position 5 falls inside "two", the run with the character
  // style. Bold comes from that style, while size and language come from the document defaults.
  doc->GetCharFormat(1, 5, cf);
  EXPECT_EQ(cf.Bold, 1);  // through the character style
  EXPECT_EQ(cf.Size, 22);
  EXPECT_EQ(cf.Language, 0x0407);
  doc->GetCharFormat(5, 1, cf);
  // The file writes colours as RRGGBB and the document keeps red in the low byte, so FF0000 is
  // read as 0x0000FF.
  EXPECT_EQ(cf.Color, 0x0000FF);
  EXPECT_EQ(WideToUtf8(FontOfHandle(cf.Font)->FaceName), "Cambria");
  EXPECT_NE(Text(*doc), "");
}

TEST(DocxPackage, BasedOnCyclesAndLinks) {
  // Styles based on each other in a ring, a numbering style whose link loops, and a list that
  // takes its definition through a numbering style.
  TParts parts = FullParts();
  // A is based on C, C on B and B on A, while D is based on itself. N1 and N2 loop without naming
  // a list, and N4 reaches list 2 through N3. Following any of these chains without a stop would
  // hang the load.
  parts["word/styles.xml"] =
      "<w:styles>"
      "<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:name w:val=\"A\"/><w:basedOn w:val=\"C\"/><w:rPr><w:i/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"B\"><w:name w:val=\"B\"/><w:basedOn w:val=\"A\"/><w:rPr><w:b/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"C\"><w:name w:val=\"C\"/><w:basedOn w:val=\"B\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"D\"><w:name w:val=\"D\"/><w:basedOn w:val=\"D\"/></w:style>"
      "<w:style w:type=\"numbering\" w:styleId=\"N1\"><w:name w:val=\"N1\"/><w:basedOn w:val=\"N2\"/></w:style>"
      "<w:style w:type=\"numbering\" w:styleId=\"N2\"><w:name w:val=\"N2\"/><w:basedOn w:val=\"N1\"/></w:style>"
      "<w:style w:type=\"numbering\" w:styleId=\"N3\"><w:name w:val=\"N3\"/><w:pPr><w:numPr><w:numId w:val=\"2\"/>"
      "</w:numPr></w:pPr></w:style>"
      "<w:style w:type=\"numbering\" w:styleId=\"N4\"><w:name w:val=\"N4\"/><w:basedOn w:val=\"N3\"/></w:style>"
      "</w:styles>";
  // List 7 takes its levels by way of N4, N3 and list 2 from definition 1, a bullet. List 8 goes
  // by way of N1 into the ring.
  parts["word/numbering.xml"] =
      "<w:numbering><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"7\"><w:numStyleLink w:val=\"N4\"/></w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"8\"><w:numStyleLink w:val=\"N1\"/></w:abstractNum>"
      "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num><w:num w:numId=\"7\"><w:abstractNumId w:val=\"7\"/></w:num>"
      "<w:num w:numId=\"8\"><w:abstractNumId w:val=\"8\"/></w:num></w:numbering>";
  parts["word/document.xml"] = W("<w:p><w:pPr><w:pStyle w:val=\"C\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>");
  std::unique_ptr<TDoc> doc = LoadDocxMemory(Package(parts));
  ASSERT_TRUE(doc);
  EXPECT_EQ(Plain(*doc), "x");
  const TStyleList& styles = *doc->Styles;
  for (int32_t i = 0; i < styles.Count; i++) {
    // No chain loops any more.
    int32_t p = styles.StyleAt(i)->BasedOn, steps = 0;
    while (p >= 0 && steps <= styles.Count) p = styles.StyleAt(p)->BasedOn, steps++;
    EXPECT_LE(steps, styles.Count) << i;
  }
  ASSERT_EQ(doc->ListOfLists->Count, 3);
  EXPECT_EQ(doc->ListOfLists->Get<TAutoList>(1)->Levels[0].NumberStyle, 23);  // through N4 and N3 to list 2
  EXPECT_EQ(doc->ListOfLists->Get<TAutoList>(2)->Levels[0].NumberStyle, 0);   // the loop names no list
}

// The paragraphs still name Heading1 and Body, which no longer exist, so they must fall back to
// style 0 instead of keeping an index that points nowhere.
TEST(DocxPackage, MissingStylesGiveADefaultStyle) {
  TParts parts = FullParts();
  parts.erase("word/styles.xml");
  std::unique_ptr<TDoc> doc = LoadDocxMemory(Package(parts));
  ASSERT_TRUE(doc);
  ASSERT_GE(doc->Styles->Count, 1);
  EXPECT_EQ(doc->Styles->StyleAt(0)->Name, u"Normal");
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Style), 0);
}

// The lookups are tested without a full load, so the test sets up by hand what they rely on. The
// content types come first, then the main part found through them, and only then can relationship
// ids be resolved.
TEST(DocxPackage, PartsByTypeAndRelationship) {
  TParts parts = FullParts();
  parts["word/_rels/document.xml.rels"] =
      "<Relationships><Relationship Id=\"rId1\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Target=\"../docProps/app.xml\"/>"
      "<Relationship Id=\"rId3\" Target=\"http://example.com/\" TargetMode=\"External\"/>"
      "<Relationship Id=\"rId4\" Target=\"../../../outside.xml\"/><Relationship Id=\"rId5\" Target=\"missing.xml\"/>"
      "<Relationship Id=\"rId6\" Target=\"/word/document.xml\"/><Relationship Id=\"rId6\" Target=\"numbering.xml\"/>"
      "</Relationships>";
  parts["word/_rels/styles.xml.rels"] = "<Relationships><Relationship Id=\"rId1\" Target=\"settings.xml\"/></Relationships>";
  const std::string bytes = Package(parts);
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  TDocReadContext ctx;
  ctx.Doc = doc.get();
  ctx.Zip = std::make_unique<TUnpackedZip>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), WideString());
  TXMLWork work;
  TDocxReader reader(ctx, *doc);
  reader.Zip = ctx.Zip.get();
  // The lookup functions take no reader argument and work on the current one, so it has to be set
  // before the first call. The previous reader is kept and put back at the end.
  TDocxReader* outer = SetCurrentDocxReader(&reader);
  reader.Types = &ParseDocxPart(u"[Content_Types].xml", false);
  reader.MainRoot = reader.CurrentRoot = &FindPartByContentType(nullptr, "wordprocessingml.document.main", true);
  ASSERT_FALSE(reader.MainRoot->IsNone());
  ASSERT_NE(reader.MainRoot->Parent, nullptr);  // its relationships
  // Addresses are compared, not contents: looking the same part up twice must give the same node.
  EXPECT_EQ(&FindPartByContentType("application/vnd.openxmlformats-package.", "core-properties", false).FindChild("dc:title"),
            &FindPartByContentType("application/vnd.openxmlformats-package.", "core-properties", false).FindChild("dc:title"));
  EXPECT_TRUE(FindPartByContentType(nullptr, "wordprocessingml.comments", false).IsNone());
  struct {
    const char16_t* id;
    const char* root;
  } cases[] = {{u"rId1", "w:styles"}, {u"rId2", "Properties"}, {u"rId3", ""}, {u"rId4", ""},
               {u"rId5", ""},         {u"rId6", "w:document"}, {u"rId7", ""}};
  // Targets are resolved from the folder of the current part, so "styles.xml" means
  // word/styles.xml and "../docProps/app.xml" climbs one level. An external target, a path that
  // climbs out of the package, an absent part and an unknown id all give none. For the id that
  // occurs twice the first entry counts, hence w:document.
  for (const auto& c : cases) {
    TXML& part = FindPartByRelId(c.id, false);
    EXPECT_EQ(part.IsNone() ? "" : part.Name, c.root) << WideToUtf8(c.id);
  }
  // A part's own relationships serve while it is the current part.
  reader.CurrentRoot = &FindPartByRelId(u"rId1", false);
  EXPECT_EQ(FindPartByRelId(u"rId1", false).Name, "w:settings");
  SetCurrentDocxReader(outer);
  EXPECT_EQ(OoxmlContentType("styles"), "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml");
  EXPECT_EQ(OoxmlRelationshipType("styles"), "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles");
  EXPECT_EQ(OoxmlSchemaUri("/x"), "http://schemas.openxmlformats.org/x");
}

// Every part binding its namespaces to other prefixes (as some generators write them): the
// content types, the relationships, the main part, styles, settings, numbering and properties.
// The document read is the one read from the usual prefixes.
TEST(DocxPackage, PartsThatBindTheirNamespacesToOtherPrefixesReadTheSame) {
  // The four leads cover start tags, end tags, attributes and the declaration. From w to ns0,
  // "<w:p>" becomes "<ns0:p>" and "xmlns:w=" becomes "xmlns:ns0=". The closing ':' or '=' is part
  // of the pattern, so renaming dc leaves dcterms alone.
  auto rename = [](std::string xml, const std::string& from, const std::string& to) {
    for (const std::string lead : {"<", "</", " ", "xmlns:"}) {
      const std::string a = lead + from + (lead == "xmlns:" ? "=" : ":"), b = lead + to + (lead == "xmlns:" ? "=" : ":");
      for (size_t at = 0; (at = xml.find(a, at)) != std::string::npos; at += b.size()) xml.replace(at, a.size(), b);
    }
    return xml;
  };
  // A default namespace bound to a prefix: "<Types xmlns=" becomes "<ct:Types xmlns:ct=".
  auto prefixDefault = [](std::string xml, const std::string& prefix) {
    const size_t declaration = xml.find(" xmlns=\"");
    // Seven characters are replaced, from the space up to the equals sign, and the opening quote
    // stays in place.
    if (declaration != std::string::npos) xml.replace(declaration, 7, " xmlns:" + prefix + "=");
    for (size_t at = 0; (at = xml.find('<', at)) != std::string::npos; at++) {
      const char next = at + 1 < xml.size() ? xml[at + 1] : 0;
      if (next == '?' || next == '!') continue;
      // The prefix goes after "<" or "</", giving "<ct:Types" and "</ct:Types>". Attributes are
      // left as they are, since a default namespace does not apply to them. The inserted text
      // holds no "<", so the search moves on.
      xml.insert(at + (next == '/' ? 2 : 1), prefix + ":");
    }
    return xml;
  };
  TParts usual = FullParts();
  usual["[Content_Types].xml"] = ContentTypes(usual);
  usual["_rels/.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
      "</Relationships>";
  TParts other = usual;
  for (const char* part : {"word/document.xml", "word/styles.xml", "word/settings.xml", "word/numbering.xml"})
    other[part] = rename(usual[part], "w", "ns0");
  other["docProps/core.xml"] = rename(rename(usual["docProps/core.xml"], "cp", "ns1"), "dc", "ns2");
  other["word/theme/theme1.xml"] = rename(usual["word/theme/theme1.xml"], "a", "ns3");
  other["[Content_Types].xml"] = prefixDefault(usual["[Content_Types].xml"].substr(usual["[Content_Types].xml"].find("<Types")), "ct");
  other["_rels/.rels"] = prefixDefault(usual["_rels/.rels"], "pr");
  // If a replacement found nothing, both packages would be alike and the comparison would prove
  // nothing, so these checks first make sure that the prefixes have changed.
  ASSERT_NE(other["word/document.xml"].find("<ns0:body>"), std::string::npos);
  ASSERT_NE(other["[Content_Types].xml"].find("<ct:Override "), std::string::npos) << other["[Content_Types].xml"];
  auto expected = LoadDocxMemory(Package(usual));
  auto doc = LoadDocxMemory(Package(other));
  ASSERT_TRUE(expected && doc);
  EXPECT_EQ(Text(*doc), Text(*expected));
  // Two documents that were equally empty would also compare equal, so the paragraph count here
  // and the title below are checked for content.
  EXPECT_GT(doc->StoryCounts[0], 3);
  EXPECT_EQ(DumpDocument(*doc), DumpDocument(*expected));
  EXPECT_EQ(doc->DocProps.Title, expected->DocProps.Title);
  EXPECT_FALSE(doc->DocProps.Title.empty());
}
