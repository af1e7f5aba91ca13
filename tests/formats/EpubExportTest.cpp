// EPUB export: the CSS conversions and the author's sorting form; books written from built
// documents, read back entry by entry; and every book judged by the EPUB checker (one Java start
// for all of them), xmllint and unzip, including books of files LibreOffice made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/InlineCodes.h"
#include "document/Shapes.h"
#include "document/Tables.h"
#include "document/ParFormat.h"
#include "files/StandIns.h"
#include "files/forms/BatchConversion.h"
#include "formats/Epub.h"
#include "foundation/Dialogs.h"
#include "foundation/ConfigMan.h"
#include "formats/HtmlColors.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/FixtureConversions.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

// Builds small documents from dump text, saves each as an EPUB file and compares the unzipped
// entries with the expected text. Export drives most tests: it writes into one folder shared by
// the process, notes the path in AllBooks and hands back the entries as a TBook. The last test
// reads AllBooks and runs the outside checkers over the collected books, so a test that writes a
// book by another route adds its path there itself. Conversion tests call the CSS, author and date
// functions directly. Tests that change global options, hooks or PATH put the old values back,
// since later tests in the process share them.
void CharClassesInit();

namespace {

const char* const kEpubCheckJar = "/usr/share/java/epubcheck.jar";

// Makes a new folder and returns its path without a closing slash. mkdtemp writes the final name
// over the X characters, so the template has to be a local array and not a pointer to a literal.
// The caller removes the folder.
std::string TempFolder() {
  char tmpl[] = "/tmp/zex-epub-XXXXXX";
  EXPECT_NE(mkdtemp(tmpl), nullptr);
  return tmpl;
}

// Reads in binary mode so that the CR LF pairs the tests look for are not altered. A file that
// cannot be opened gives an empty string and no error; the converter test relies on this, as a
// program that never ran then shows up as an empty argument list.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A book's entries, read with unzip.
struct TBook {
  std::string Path;
  std::vector<std::string> Names;  // in archive order
  // Keyed by the full name inside the archive, such as "Ops/001.html".
  std::map<std::string, std::string> Files;
  // A missing entry gives a shared empty string, so a search in it simply fails and the map does
  // not grow. An absent entry and an empty one look the same here; Has tells them apart.
  const std::string& operator[](const std::string& name) const {
    static const std::string none;
    auto it = Files.find(name);
    return it == Files.end() ? none : it->second;
  }
  bool Has(const std::string& name) const { return Files.count(name) > 0; }
};

// Runs unzip once for the list of names and once more for each entry. The expectations are not
// fatal: after a failed call the test goes on with whatever was read, and tests that index Names
// assert first that it is not empty.
TBook ReadBook(const std::string& path) {
  TBook book;
  book.Path = path;
  std::string list;
  EXPECT_TRUE(RunTool({"unzip", "-Z1", path}, 60, &list)) << list;
  std::istringstream lines(list);
  for (std::string name; std::getline(lines, name);) {
    // Folder entries end in a slash and have no data to read.
    if (name.empty() || name.back() == '/') continue;
    book.Names.push_back(name);
    std::string data;
    EXPECT_TRUE(RunTool({"unzip", "-p", path, name}, 60, &data));
    book.Files[name] = data;
  }
  return book;
}

// The base that tests copy before switching on the one option they are about. FontSave 1 still
// names fonts in the style sheet but embeds none; the font tests set 2 to embed them.
TEbookOptions PlainOptions() {
  TEbookOptions o;
  o.LimitSize = false;
  o.ManualLists = false;
  o.ContinuousNotes = false;
  o.CurlyBrackets = false;
  o.SaveMargins = false;
  o.FontSave = 1;
  return o;
}

// Every book the tests wrote, for the judges at the end.
std::vector<std::string>& AllBooks() {
  // Created on first use and returned by reference, so each caller appends to the same list. Its
  // size also serves as a number in the batch test's file names and tells the judge test whether
  // other tests ran before it in this process.
  static std::vector<std::string> books;
  return books;
}

// Makes the folder on the first call and returns the same path from then on.
std::string BookFolder() {
  // Kept on the heap so that it outlives the static destructors the removal at exit runs after.
  static const std::string* folder = [] {
    auto* f = new std::string(TempFolder());
    // atexit takes a plain function, so the lambda captures nothing and reads the static pointer.
    // That pointer is still being initialised at this moment, which does no harm because it is
    // read at exit and not here.
    std::atexit([] { std::filesystem::remove_all(*folder); });
    return f;
  }();
  return *folder;
}

// Without metadata the book gets just the title "Test book", which several tests look for. Each
// call needs a name of its own: the same name means the same path, which would then stand twice in
// the judges' list and hold the later book.
TBook Export(TDoc& doc, const std::string& name, const TEbookOptions& options = PlainOptions(),
             const TEbookMetadata* meta = nullptr) {
  TEbookMetadata m;
  m.Fields[emTitle] = u"Test book";
  const std::string path = BookFolder() + "/" + name + ".epub";
  SaveAsEbook(doc, Utf8ToWide(path), meta ? *meta : m, options);
  // Reached only when the export did not throw, so the judges are not sent to a book that was
  // never finished.
  AllBooks().push_back(path);
  return ReadBook(path);
}

// The text between the first "before" and the "after" that follows it; empty when either is missing.
std::string Between(const std::string& s, const std::string& before, const std::string& after) {
  const size_t a = s.find(before);
  if (a == std::string::npos) return std::string();
  // The search for the end starts behind the whole opening text. With the identifier element's
  // start tag as the opening and "<" as the end, a search from a would stop at the tag's own first
  // character.
  const size_t b = s.find(after, a + before.size());
  return b == std::string::npos ? std::string() : s.substr(a + before.size(), b - a - before.size());
}

// Skips the start tag and its CR LF, 6 + 2 = 8 characters, so the result begins with the first
// paragraph and a test can ask for a match at position 0. Without both tags the whole chapter
// comes back, which leaves something to read in a failure message.
std::string Body(const std::string& chapter) {
  const size_t a = chapter.find("<body>\r\n"), b = chapter.find("</body>");
  return a == std::string::npos || b == std::string::npos ? chapter : chapter.substr(a + 8, b - a - 8);
}

// Put in front of a dump whose paragraphs use Style=1 or Style=2. OutlineLevel counts from zero:
// level 0 is the top heading and level 1 comes out as an h2 element.
const char* const kHeadingStyles =
    "style 0 \"Normal\" id=0 base=-1 next=0\n"
    "style 1 \"Heading 1\" id=1 base=0 next=0 char{Bold=1} par{OutlineLevel=0}\n"
    "style 2 \"Heading 2\" id=2 base=0 next=0 char{Bold=1} par{OutlineLevel=1}\n";


// The documents of the tests below; the judges write each of them again.
std::unique_ptr<TDoc> PlainDoc() {
  // One paragraph for each spacing or span rule checked in OneChapterTitledWithTheBook: a double
  // space, an empty paragraph, a bold word inside plain text, and line breaks with an empty line
  // and leading spaces after them.
  return BuildPars({R"("Hello  world")", R"("")", R"("a "{Bold=1}"bold"{Bold=0}" word")", R"("line"{linebreak}{linebreak}"  next")"});
}
// The page break stands in the middle of paragraph 3, so its two halves land in different files.
// One heading follows the break and two come before it, which gives the contents entries in both
// files.
std::unique_ptr<TDoc> ChaptersDoc() {
  return BuildDoc(std::string(kHeadingStyles) +
                  "par 0 \"Intro text\"{containerbreak}\n"
                  "par 1 format{Style=1} \"Part one\"{containerbreak}\n"
                  "par 2 format{Style=2} \"Sub one\"{containerbreak}\n"
                  "par 3 \"body \"{pagebreak}\"after the break\"{containerbreak}\n"
                  "par 4 format{Style=1} \"Part two\"{containerbreak}\n"
                  "par 5 \"last\"{containerbreak}\n");
}
// Language 1031 is 0x407, whose low ten bits are 7, the German primary language. Paragraph 1 holds
// nothing but the page break. The struck-out heading is the one the export leaves out of the page
// while still naming the chapter after it.
std::unique_ptr<TDoc> GermanDoc() {
  return BuildDoc(std::string(kHeadingStyles) +
                  "par 0 {Language=1031}\"Vorwort\"{containerbreak}\n"
                  "par 1 {pagebreak}{containerbreak}\n"
                  "par 2 {Language=1031}\"Erstes Kapitel\"{containerbreak}\n"
                  "par 3 format{Style=1} {Strike=1}\"Verborgen\"{containerbreak}\n"
                  "par 4 {Language=1031}\"Text\"{containerbreak}\n");
}
// The counts in the first line are written by hand: 3 body paragraphs plus 1 note paragraph, and
// four fields. Fields 0 and 1 link the note mark and the note text to each other. The bookmark
// "_Ref1" encloses the mark, and the reference to it carries the outdated result 9, so a correct 1
// in the book shows that the number was worked out by the export.
std::unique_ptr<TDoc> NotesDoc() {
  return BuildDoc("document stories=3,1,0,0 paragraphs=4 sections=1 fields=4 tabinterval=720\n" +
                  std::string(kHeadingStyles) +
                  "par 0 format{Style=1} \"One\"{containerbreak}\n"
                  "par 1 format{Style=1} \"Two\"{containerbreak}\n"
                  "par 2 \"text\"{field< #2 kind 1 \"_Ref1\"}{field< #0 kind 3 flags=1 link=#1}{VertPos=1}{notemark}"
                  "{field> #0 kind 3 flags=1 link=#1}{field> #2 kind 1 \"_Ref1\"}"
                  "{VertPos=0}\" more, see \"{field< #3 kind 0 type 72 \"NOTEREF _Ref1 \\\\h\"}\"9\"{field> #3 kind 0 type 72 "
                  "\"NOTEREF _Ref1 \\\\h\"}{containerbreak}\n"
                  "par 3 story=1 {field< #1 kind 2 link=#0}{VertPos=1}{notemark}{VertPos=0}\" The note.\""
                  "{containerbreak}{field> #1 kind 2 link=#0}\n");
}
// One paragraph for each case: a web link with a bookmark inside it, a script link, characters
// that are markup in HTML, small capitals, and a dropped capital followed by the rest of its word.
std::unique_ptr<TDoc> LinksDoc() {
  return BuildPars({R"({field< #0 kind 0 type 88 "HYPERLINK \"https://example.com/a?b=1&c=2\""}"safe "{field< #1 kind 1 "inside"}"x"{field> #1 kind 1 "inside"}{field> #0 kind 0 type 88 "HYPERLINK \"https://example.com/a?b=1&c=2\""})",
                    R"({field< #2 kind 0 type 88 "HYPERLINK \"javascript:alert(1)\""}"script"{field> #2 kind 0 type 88 "HYPERLINK \"javascript:alert(1)\""})",
                    R"("<b>&amp; \"q\" {curly}")", R"({SmallCaps=1}"Ab")", R"({field< #3 kind 8}"D"{field> #3 kind 8}"rop")"});
}
// The two lists differ only in their indents: list 0 hangs its numbers by 360 twips and becomes a
// real HTML list, list 1 has zero indents and becomes numbered text. The contents field links to
// the bookmark "_Toc1" in paragraph 1, which gives the guide both of its targets.
std::unique_ptr<TDoc> ListsAndGuideDoc() {
  return BuildDoc(
      "list 0 single=1 id=0\n"
      "level 0 start=1 style=0 text=\"\\x00.\" par{FirstIndent=-360 LeftIndent=360}\n"
      "list 1 single=1 id=1\n"
      "level 0 start=1 style=0 text=\"\\x00.\" par{FirstIndent=0 LeftIndent=0}\n"
      "par 0 {field< #0 kind 0 type 13 \"TOC \\\\o\"}{field< #1 kind 0 type 88 \"HYPERLINK \\\\l \\\"_Toc1\\\"\"}\"Chapter\""
      "{field> #1 kind 0 type 88 \"HYPERLINK \\\\l \\\"_Toc1\\\"\"}{field> #0 kind 0 type 13 \"TOC \\\\o\"}{containerbreak}\n"
      "par 1 {field< #2 kind 1 \"_Toc1\"}\"Chapter\"{field> #2 kind 1 \"_Toc1\"}{containerbreak}\n"
      "par 2 format{List=#0 ListLevel=0 FirstIndent=-360 LeftIndent=360} \"alpha\"{containerbreak}\n"
      "par 3 format{List=#0 ListLevel=0 FirstIndent=-360 LeftIndent=360} \"beta\"{containerbreak}\n"
      "par 4 {shape rule}{containerbreak}\n"
      "par 5 format{List=#1 ListLevel=0 FirstIndent=0 LeftIndent=0} \"gamma\"{containerbreak}\n"
      "par 6 format{List=#1 ListLevel=0 FirstIndent=0 LeftIndent=0} \"delta\"{containerbreak}\n");
}
// Two neighbours with the same borders can share one box. The plain paragraphs on both sides show
// where the box opens and where it closes.
std::unique_ptr<TDoc> BordersDoc() {
  return BuildDoc(
      "par 0 \"before\"{containerbreak}\n"
      "par 1 format{} borders=20/0,20/0,20/0,20/0,10/0 \"boxed one\"{containerbreak}\n"
      "par 2 format{} borders=20/0,20/0,20/0,20/0,10/0 \"boxed two\"{containerbreak}\n"
      "par 3 \"after\"{containerbreak}\n");
}

// There is no SetUp or TearDown, so no state is put back between tests. A test that changes
// LoadSaveOptions, EbookMeta, PATH or a hook saves the old value and restores it in its own body.
class EpubExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CharClassesInit(); }
};

// ---------------------------------------------------------------------------------------------
// Conversions

TEST_F(EpubExport, TwipsToEm) {
  // Base is the font size in half-points, so one em is Base times 10 twips: at 24 it is 240, and
  // 72 / 240 gives .3em. Results have at most three decimals and no leading zero: 100 / 220
  // becomes .455em, and 1 / 2400 rounds down to a plain 0 without a unit.
  const struct {
    int32_t Twips, Base;
    const char* Em;
  } cases[] = {{72, 24, ".3em"}, {0, 24, "0"}, {-36, 24, "-.15em"}, {240, 24, "1em"}, {360, 24, "1.5em"},
               {1, 24, ".004em"}, {1, 240, "0"},     {100, 22, ".455em"}, {-480, 24, "-2em"}};
  for (const auto& c : cases) EXPECT_EQ(TwipsToEm(c.Twips, c.Base), c.Em) << c.Twips << " at " << c.Base;
}

TEST_F(EpubExport, AuthorFileAs) {
  // The surname moves to the front and can be longer than the last word: "La Fontaine" moves while
  // "de" stays with the given name. Endings such as "Jr." and "II" are not taken for surnames and
  // go to the end. A single word stays as it is.
  const struct {
    const char16_t* Author;
    const char16_t* FileAs;
  } cases[] = {{u"Jean de La Fontaine", u"La Fontaine, Jean de"},
               {u"Martin Luther King Jr.", u"King, Martin Luther Jr."},
               {u"Homer", u"Homer"},
               {u"Anonymous", u"Anonymous"},
               {u"Jane Austen", u"Austen, Jane"},
               {u"Henry Ford II", u"Ford, Henry II"},
               {u"Smith, John", u"John, Smith"}};
  // Both sides are turned into UTF-8 so that a failure prints readable names.
  for (const auto& c : cases) EXPECT_EQ(WideToUtf8(AuthorFileAs(c.Author)), WideToUtf8(c.FileAs));
}

TEST_F(EpubExport, BordersPaddingAndClasses) {
  TBorderSide side;
  side.Style = 0;
  side.Color = 0x0000FF;  // red
  // Four equal sides collapse into one border declaration. Colours are stored with red in the
  // lowest byte, so 0x0000FF is red.
  EXPECT_EQ(BordersCss(side, side, side, side), "border:solid red;");
  TBorderSide dotted = side;
  dotted.Style = 6;
  dotted.Color = kAutoColor;
  // The arguments are left, right, top, bottom, so the dotted side is the top one. One side that
  // differs makes each side get its own declaration. The automatic colour is left out, which lets
  // the reader's text colour apply.
  EXPECT_EQ(BordersCss(side, side, dotted, side), "border-left:solid red;border-right:solid red;border-top:dotted;"
                                                  "border-bottom:solid red;");
  // A side that is only default-constructed counts as no border.
  TBorderSide none;
  EXPECT_EQ(BorderSideCss(none, "border-top"), "border-top:none;");
  // Here an em is 220 twips, that is 11 points, so 110 gives .5em.
  EXPECT_EQ(PaddingCss(110, 110, 110, 110), "padding:.5em;");
  // The arguments run left, right, top, bottom while CSS wants top, right, bottom, left: 220 is
  // the top and becomes the 1em in front.
  EXPECT_EQ(PaddingCss(0, 110, 220, 0), "padding:1em .5em 0 0;");
  std::vector<std::string> classes;
  // The index is the number in a class name. Equal rules share one entry, and closing semicolons
  // do not count, so "a:1;" and "a:1;;" both give 0 while "b:2" is appended as 1.
  EXPECT_EQ(CssClassIndex(classes, "a:1;"), 0);
  EXPECT_EQ(CssClassIndex(classes, "b:2"), 1);
  EXPECT_EQ(CssClassIndex(classes, "a:1;;"), 0);
  // Language 0x1a is shared by Croatian, Serbian and Bosnian, hence the one common code. A number
  // that is not known, such as 0x3ff, falls back to English.
  EXPECT_EQ(EbookLanguageCode(0x1a), std::string("sh"));
  EXPECT_EQ(EbookLanguageCode(0x07), std::string("de"));
  EXPECT_EQ(EbookLanguageCode(0x3ff), std::string("en"));
}

TEST_F(EpubExport, ParagraphAndCharacterDeclarations) {
  TParFormat f;
  // Clearing first makes every property undefined, and undefined properties write nothing: that is
  // why the expected text has no right margin and no space before or after.
  ClearParFormat(f);
  f.Set(TParFormat::FirstIndent, 72);
  f.Set(TParFormat::LeftIndent, 0);
  // With rule 1 the spacing is a multiple in 240ths of a line: 360 / 240 gives 150%.
  f.Set(TParFormat::LineSpacing, 360);
  f.Set(TParFormat::LineSpacingRule, 1);
  f.Set(TParFormat::Alignment, 3);
  f.Set(TParFormat::WidowControl, 1);
  EXPECT_EQ(ParFormatToCss(f, 24), "text-indent:.3em;margin-left:0;line-height:150%;text-align:justify;widows:2;orphans:2;");
  TCharFormat c = UndefinedCharFormat;
  c.Size = 24;
  c.Bold = 1;
  c.Underline = 1;
  c.Strike = 1;
  // With the flag true the size is a percentage of 11 points: 24 half-points are 12 points, and 12
  // / 11 gives 109%. Underline and strike have to share one text-decoration, because a second
  // declaration would replace the first.
  EXPECT_EQ(CharFormatToCss(c, kUndefined32, true, 24), "font-size:109%;font-weight:bold;text-decoration:underline line-through;");
  c = UndefinedCharFormat;
  c.Size = 12;
  c.VertPos = 1;
  // With the flag false the size is relative to the base instead: 12 of 24 half-points is .5em.
  EXPECT_EQ(CharFormatToCss(c, kUndefined32, false, 24), "font-size:.5em;vertical-align:super;");
}

// ---------------------------------------------------------------------------------------------
// Books from built documents

TEST_F(EpubExport, OneChapterTitledWithTheBook) {
  auto doc = PlainDoc();
  TBook book = Export(*doc, "plain");
  ASSERT_FALSE(book.Names.empty());
  // The EPUB container format wants this entry first in the archive, so its position is checked as
  // well as its content.
  EXPECT_EQ(book.Names[0], "mimetype");
  EXPECT_EQ(book["mimetype"], "application/epub+zip");
  EXPECT_TRUE(book.Has("Ops/001.html"));
  EXPECT_FALSE(book.Has("Ops/002.html"));
  EXPECT_NE(book["Ops/toc.ncx"].find("<text>Test book</text>"), std::string::npos) << book["Ops/toc.ncx"];
  const std::string body = Body(book["Ops/001.html"]);
  // Two spaces as a no-break space and a space; the empty paragraph keeps its height.
  EXPECT_NE(body.find("Hello\xC2\xA0 world"), std::string::npos) << body;
  EXPECT_NE(body.find(">&nbsp;</p>"), std::string::npos) << body;
  // An empty line keeps its height; spaces after a break keep their width.
  EXPECT_NE(body.find("line<br/>\xC2\xA0<br/>\xC2\xA0\xC2\xA0next"), std::string::npos) << body;
  // The bold word is a span whose class holds only the weight.
  const size_t bold = body.find("\">bold</span>");
  ASSERT_NE(bold, std::string::npos) << body;
  // Searches backwards from the bold word to the span around it. The searched text is 14
  // characters long, the last being the "t" of the class name, so what follows up to the closing
  // quote is the class number, which the style sheet is then asked for.
  const size_t cls = body.rfind("<span class=\"t", bold);
  ASSERT_NE(cls, std::string::npos);
  const std::string number = body.substr(cls + 14, bold - cls - 14);
  const std::string css = book["Ops/style.css"];
  EXPECT_NE(css.find(".t" + number + "{font-weight:bold}"), std::string::npos) << css;
  // A default paragraph format still writes its margins, indent and widows.
  EXPECT_NE(css.find(".p0{text-indent:0;margin-left:0;margin-right:0;widows:1;orphans:1;margin-top:0;margin-bottom:0}"),
            std::string::npos)
      << css;
  // No guide without cover or table of contents; a fresh identifier, the same in the NCX.
  const std::string opf = book["Ops/content.opf"];
  EXPECT_EQ(opf.find("<guide"), std::string::npos);
  // 40 characters: the prefix "ZEX-" and a UUID of 36. The version digit stands at position 14 of
  // a UUID, so at 18 here.
  const std::string id = Between(opf, "<dc:identifier id=\"BookId\">", "<");
  ASSERT_EQ(id.size(), 40u) << opf;
  EXPECT_EQ(id.substr(0, 4), "ZEX-");
  EXPECT_EQ(id[18], '4');  // a version-4 UUID
  EXPECT_NE(book["Ops/toc.ncx"].find("content=\"" + id + "\""), std::string::npos);
  // The metadata passed by Export has no author, and the package then names "Anonymous".
  EXPECT_NE(opf.find("opf:file-as=\"Anonymous\""), std::string::npos);
  // The same document exported once more has to get another identifier, so the first one must not
  // be found in the second package.
  TBook again = Export(*doc, "plain-again");
  EXPECT_EQ(again["Ops/content.opf"].find(id), std::string::npos);
}

TEST_F(EpubExport, TimesNewRomanTwelvePointRule) {
  auto doc = BuildPars({R"({Font="Times New Roman"}{Size=24}"Serif text")"});
  // The family byte as a file's font table gives it (roman).
  TCharFormat f;
  doc->GetCharFormat(0, 0, f);
  // The character format holds the font as a handle. The test follows it to the font record and
  // changes that record, so the text needs no new format.
  TRegFont* font = HandleTo<TRegFont>(static_cast<THandle32>(f.Font));
  ASSERT_NE(font, nullptr);
  font->PitchAndFamily = 0x12;
  font->InCollection = true;
  TBook book = Export(*doc, "times");
  const std::string css = book["Ops/style.css"];
  // The font and size of the main text go into the rule for p and not into a span. The roman
  // family adds the generic name serif, and 24 half-points give 109% of 11 points.
  EXPECT_NE(css.find("p{font-family:\"Times New Roman\",serif;font-size:109%}"), std::string::npos) << css;
}

TEST_F(EpubExport, HeadingsAndBreaksMakeChapters) {
  auto doc = ChaptersDoc();
  TBook book = Export(*doc, "chapters");
  // Without a size limit only page breaks divide the book; the headings are places in the files.
  EXPECT_TRUE(book.Has("Ops/001.html"));
  EXPECT_TRUE(book.Has("Ops/002.html"));
  EXPECT_FALSE(book.Has("Ops/003.html"));
  const std::string one = Body(book["Ops/001.html"]), two = Body(book["Ops/002.html"]);
  EXPECT_NE(one.find("Intro text"), std::string::npos);
  EXPECT_NE(one.find("Sub one"), std::string::npos);
  EXPECT_NE(one.find("<h2 class=\"h2"), std::string::npos) << one;
  // The half before the page break keeps its closing space; nothing is trimmed at the split.
  EXPECT_NE(one.find(">body </p>"), std::string::npos) << one;
  EXPECT_EQ(one.find("after the break"), std::string::npos);
  // A match at position 0 shows that the second file starts with the rest of the split paragraph,
  // with no empty paragraph or break element in front.
  EXPECT_EQ(two.find("<p class=\"p0\">after the break</p>"), 0u) << two;
  const std::string ncx = book["Ops/toc.ncx"];
  EXPECT_NE(ncx.find("<text>Title page</text>"), std::string::npos) << ncx;
  // The headings' entries point into the files; the sub-heading nests under its heading.
  const std::string ncxAnchor = Between(ncx, "<text>Sub one</text>\r\n</navLabel>\r\n<content src=\"001.html#ncx", "\"/>");
  ASSERT_FALSE(ncxAnchor.empty()) << ncx;
  EXPECT_NE(book["Ops/001.html"].find("<a id=\"ncx" + ncxAnchor + "\"></a>Sub one"), std::string::npos);
  // The next navPoint opens straight after this entry's content element, before the entry is
  // closed, which is what makes "Sub one" a child of "Part one".
  EXPECT_NE(ncx.find("<text>Part one</text>\r\n</navLabel>\r\n<content src=\"001.html#ncx1\"/>\r\n<navPoint"),
            std::string::npos)
      << ncx;
  EXPECT_NE(ncx.find("<content src=\"002.html#ncx"), std::string::npos) << ncx;
  EXPECT_NE(ncx.find("<meta name=\"dtb:depth\" content=\"2\"/>"), std::string::npos);
}

TEST_F(EpubExport, GermanTitlePageAndChapterBreakParagraphs) {
  auto doc = GermanDoc();
  TBook book = Export(*doc, "german");
  const std::string ncx = book["Ops/toc.ncx"];
  // The text before the first heading gets a title-page entry, worded in the language of the text:
  // "Titelblatt" here, "Title page" in the English book.
  EXPECT_NE(ncx.find("<text>Titelblatt</text>"), std::string::npos) << ncx;
  EXPECT_NE(ncx.find("xml:lang=\"de\""), std::string::npos);
  // The hidden heading titles its chapter but is not written.
  EXPECT_NE(ncx.find("<text>Verborgen</text>"), std::string::npos) << ncx;
  // The title may still stand in the head of a page, so only the body of each page is searched.
  for (const auto& [name, data] : book.Files)
    if (name.find(".html") != std::string::npos) {
      EXPECT_EQ(Body(data).find("Verborgen"), std::string::npos) << name;
    }
  EXPECT_NE(book["Ops/001.html"].find("xml:lang=\"de\""), std::string::npos);
}

TEST_F(EpubExport, NotesGoIntoTheLastChapterWithLinksBothWays) {
  auto doc = NotesDoc();
  TBook book = Export(*doc, "notes");
  // The last chapter has a heading: the notes get a file of their own.
  ASSERT_TRUE(book.Has("Ops/notes.html")) << book["Ops/content.opf"];
  const std::string two = Body(book["Ops/001.html"]);
  // Reads the two anchor numbers from the page: the first belongs to the note mark, the second is
  // the target in the notes file. Headings use anchors that begin with "ncx", so they cannot be
  // mistaken for these.
  const std::string markId = Between(two, "<a id=\"a", "\"></a><a href=\"notes.html#a");
  const std::string noteId = Between(two, "<a href=\"notes.html#a", "\">");
  ASSERT_FALSE(markId.empty()) << two;
  ASSERT_FALSE(noteId.empty()) << two;
  const std::string notes = Body(book["Ops/notes.html"]);
  // The numbers read from the chapter have to turn up the other way round in the notes file: the
  // note carries the anchor the mark links to, and links back to the anchor of the mark.
  EXPECT_NE(notes.find("<a id=\"a" + noteId + "\"></a>"), std::string::npos) << notes;
  EXPECT_NE(notes.find("<a href=\"001.html#a" + markId + "\">"), std::string::npos) << notes;
  EXPECT_NE(notes.find("The note."), std::string::npos);
  // The reference to the note links to its text and shows its number.
  EXPECT_NE(two.find("see <a href=\"notes.html#a" + noteId + "\">1</a>"), std::string::npos) << two;
  // With curly brackets the reference reads {1}.
  TEbookOptions curly = PlainOptions();
  curly.CurlyBrackets = true;
  TBook braced = Export(*doc, "notes-curly", curly);
  EXPECT_NE(Body(braced["Ops/001.html"]).find(">{1}</a>"), std::string::npos) << Body(braced["Ops/001.html"]);
  // noteId comes from the first book, so this check also relies on anchors being numbered the same
  // way each time one document is exported.
  EXPECT_NE(Body(braced["Ops/001.html"]).find("see <a href=\"notes.html#a" + noteId + "\">{1}</a>"), std::string::npos);

  // Without a heading in the last chapter the notes share its file.
  auto plain = BuildDoc("document stories=1,1,0,0 paragraphs=2 sections=1 fields=2 tabinterval=720\n"
                        "par 0 \"text\"{field< #0 kind 3 flags=1 link=#1}{VertPos=1}{notemark}{field> #0 kind 3 flags=1 "
                        "link=#1}{VertPos=0}{containerbreak}\n"
                        "par 1 story=1 {field< #1 kind 2 link=#0}{notemark}\" Note.\"{containerbreak}{field> #1 kind 2 "
                        "link=#0}\n");
  TBook shared = Export(*plain, "notes-shared");
  // With a single chapter and no heading, that chapter itself takes the name notes.html, so there
  // is no 001.html at all.
  EXPECT_TRUE(shared.Has("Ops/notes.html"));
  EXPECT_FALSE(shared.Has("Ops/001.html"));
  EXPECT_NE(Body(shared["Ops/notes.html"]).find("Note."), std::string::npos);
}

TEST_F(EpubExport, LinksBookmarksAndMarkupInText) {
  auto doc = LinksDoc();
  TBook book = Export(*doc, "links");
  const std::string body = Body(book["Ops/001.html"]);
  // Links cannot be nested in HTML, so a bookmark inside a link is written as a span with an id
  // and not as an anchor element. The ampersand of the address is escaped in the attribute.
  EXPECT_NE(body.find("<a href=\"https://example.com/a?b=1&amp;c=2\">safe <span id=\"a"), std::string::npos) << body;
  // A script address is dropped together with its link, while the words of the link stay as plain
  // text.
  EXPECT_EQ(body.find("javascript"), std::string::npos) << body;
  EXPECT_NE(body.find(">script</p>"), std::string::npos) << body;
  // Text is escaped character by character: an "&amp;" typed in the document gets its ampersand
  // escaped again and so shows as typed. Quotation marks and curly brackets need no escape here.
  EXPECT_NE(body.find("&lt;b&gt;&amp;amp; \"q\" {curly}"), std::string::npos) << body;
  // Small capitals: the capital as it is, the small letter in capitals at 80 per cent.
  EXPECT_NE(body.find("A<span class=\"t"), std::string::npos) << body;
  EXPECT_NE(body.find("\">B</span>"), std::string::npos) << body;
  EXPECT_NE(body.find("<span style=\"float:left;margin-right:0\">D</span>rop"), std::string::npos) << body;
}

// The class rule of the span that holds text, or empty.
std::string SpanRule(const std::string& body, const std::string& css, const std::string& text) {
  // The text has to fill its span completely. The class name starts 13 characters after the start
  // of the tag, and the search in the style sheet includes the dot and the opening brace, so that
  // class t1 does not match the rule of t10.
  const size_t at = body.find("\">" + text + "</span>");
  if (at == std::string::npos) return std::string();
  const size_t cls = body.rfind("<span class=\"", at);
  if (cls == std::string::npos) return std::string();
  return Between(css, "." + body.substr(cls + 13, at - cls - 13) + "{", "}");
}

TEST_F(EpubExport, SymbolCharactersBecomeImagesUnlessTheirFontIsEmbedded) {
  // The result is not used. This call is the one thing in the test that marks ZexSymbolFace as a
  // symbol face and so sets it apart from "Zex Text Face"; it comes before the document is built.
  FindInstalledFont(u"ZexSymbolFace", SYMBOL_CHARSET);
  auto doc = BuildPars({
      R"("x"{field< #0 kind 0 type 57 "SYMBOL 65 \\f \"ZexSymbolFace\""}"A"{field> #0 kind 0 type 57 "SYMBOL 65 \\f \"ZexSymbolFace\""}"y")",
      R"("x"{field< #1 kind 0 type 57 "SYMBOL 66 \\f \"Zex Text Face\""}"B"{field> #1 kind 0 type 57 "SYMBOL 66 \\f \"Zex Text Face\""}"y")",
      R"("x"{field< #2 kind 0 type 57 "SYMBOL 67"}"C"{field> #2 kind 0 type 57 "SYMBOL 67"}"y")",
      R"("z"{field< #3 kind 0 type 57 "SYMBOL 65 \\f \"ZexSymbolFace\""}"A"{field> #3 kind 0 type 57 "SYMBOL 65 \\f \"ZexSymbolFace\""}"z")"});
  TBook book = Export(*doc, "symbols");
  const std::string body = Body(book["Ops/001.html"]);
  const std::string css = book["Ops/style.css"];
  // A symbol face's character is a picture of it; the same character in the same format twice
  // is one image.
  EXPECT_NE(body.find(">x<img src=\"images/img1.png\" alt=\"\"/>y</p>"), std::string::npos) << body;
  EXPECT_NE(body.find(">z<img src=\"images/img1.png\" alt=\"\"/>z</p>"), std::string::npos) << body;
  EXPECT_TRUE(book.Has("Ops/images/img1.png"));
  // Paragraphs 1 and 4 hold the same character in the same face and format. A second image file
  // would mean that they had been drawn and stored separately.
  EXPECT_FALSE(book.Has("Ops/images/img2.png"));
  EXPECT_NE(book["Ops/content.opf"].find("<item id=\"img1\" href=\"images/img1.png\" media-type=\"image/png\"/>"),
            std::string::npos);
  // A text face: the letter as it is, in that face.
  EXPECT_EQ(SpanRule(body, css, "B"), "font-family:\"Zex Text Face\"") << body << css;
  // No face named: the text's own font, no span.
  EXPECT_NE(body.find(">xCy</p>"), std::string::npos) << body;
  // With the fonts embedded the symbol is its character in the face's private range.
  TEbookOptions embedded = PlainOptions();
  embedded.FontSave = 2;
  TBook inFont = Export(*doc, "symbols-embedded", embedded);
  // The expected bytes are U+F041 in UTF-8: character 65 is 0x41, moved up by 0xF000 into the
  // private range where symbol fonts keep their glyphs.
  EXPECT_EQ(SpanRule(Body(inFont["Ops/001.html"]), inFont["Ops/style.css"], "\xEF\x81\x81"), "font-family:ZexSymbolFace")
      << Body(inFont["Ops/001.html"]) << inFont["Ops/style.css"];
}

// The class rule of the paragraph that holds text, or empty.
std::string ParRule(const std::string& body, const std::string& css, const std::string& text) {
  // Unlike SpanRule this accepts text anywhere in a paragraph and takes its first occurrence, so
  // the words passed in must not appear earlier in the body. The class name begins 10 characters
  // after the start of the paragraph tag.
  const size_t at = body.find(text);
  if (at == std::string::npos) return std::string();
  const size_t cls = body.rfind("<p class=\"", at);
  if (cls == std::string::npos) return std::string();
  const size_t end = body.find('"', cls + 10);
  return Between(css, "." + body.substr(cls + 10, end - cls - 10) + "{", "}");
}

TEST_F(EpubExport, AutomaticTextColourReadsOnItsBackground) {
  // The lowest byte is red, so 0x800000 is a dark blue. The dump below writes the same values in
  // decimal: 8388608 is kNavy, 14745599 is kPale and 255 is kRed.
  constexpr int32_t kNavy = 0x800000, kPale = 0xE0FFFF, kRed = 0x0000FF;
  // Only the automatic colour gives way to its background: black on none or on a pale one, white
  // on navy. A colour set by the user stays, even red on navy.
  EXPECT_EQ(EbookTextColor(kAutoColor, kAutoColor), 0u);
  EXPECT_EQ(EbookTextColor(kAutoColor, kPale), 0u);
  EXPECT_EQ(EbookTextColor(kAutoColor, kNavy), 0xFFFFFFu);
  EXPECT_EQ(EbookTextColor(kRed, kNavy), static_cast<uint32_t>(kRed));
  auto doc = BuildDoc(
      "par 0 format{Shading=8388608} \"dark\"{containerbreak}\n"
      "par 1 format{Shading=14745599} \"pale\"{containerbreak}\n"
      "par 2 format{Shading=8388608} {Color=255}\"red\"{containerbreak}\n"
      "par 3 \"celltext\"{cell}{row shading=8388608}\n"
      "par 4 \"plain text, the most of the book\"{containerbreak}\n");
  TBook book = Export(*doc, "contrast");
  const std::string body = Body(book["Ops/001.html"]);
  const std::string css = book["Ops/style.css"];
  const std::string white = "color:" + ColorToHtml(0xFFFFFF);
  EXPECT_EQ(SpanRule(body, css, "dark"), white) << body << css;
  // The cell's paragraph has no shading of its own; the background comes from its row.
  EXPECT_EQ(SpanRule(body, css, "celltext"), white) << body << css;
  EXPECT_EQ(SpanRule(body, css, "red"), "color:" + ColorToHtml(kRed)) << body << css;
  // No span may stand around this text, nor around the long last paragraph: black is already the
  // colour of the main text. The last paragraph is there to make black the commonest colour of the
  // document.
  EXPECT_NE(body.find(">pale</p>"), std::string::npos) << body;
  EXPECT_NE(body.find(">plain text, the most of the book</p>"), std::string::npos) << body;
}

TEST_F(EpubExport, AutomaticSpaceBeforeOpensNoStory) {
  auto doc = BuildDoc(
      "document stories=2,1,0,0 paragraphs=3 sections=1 fields=2 tabinterval=720\n"
      "par 0 format{SpaceBefore=-20} \"first\"{field< #0 kind 3 flags=1 link=#1}{VertPos=1}{notemark}"
      "{field> #0 kind 3 flags=1 link=#1}{VertPos=0}{containerbreak}\n"
      "par 1 format{SpaceBefore=-20} \"second\"{containerbreak}\n"
      "par 2 story=1 format{SpaceBefore=-20} {field< #1 kind 2 link=#0}{VertPos=1}{notemark}{VertPos=0}\" The note.\""
      "{containerbreak}{field> #1 kind 2 link=#0}\n");
  // The layout may not have placed every story: the writer's rule holds either way.
  for (const bool laidOut : {true, false}) {
    // The second round clears the stored results of the layout and nothing brings them back, so
    // the laid-out case has to come first.
    if (!laidOut)
      for (int32_t p = 0; p < doc->ParCount(); ++p) doc->Par(p)->ResolvedSpaceBefore = TPar::kSpaceUnresolved;
    TBook book = Export(*doc, laidOut ? "autospace" : "autospace-unresolved");
    const std::string css = book["Ops/style.css"];
    // One chapter without headings: it takes the notes and their file name.
    const std::string body = Body(book["Ops/notes.html"]);
    const std::string first = ParRule(body, css, "first");
    const std::string second = ParRule(body, css, "second");
    // The first paragraph of a story gets no automatic space above it. The note text below is the
    // first of its own story and follows the same rule.
    EXPECT_NE(first.find("margin-top:0;"), std::string::npos) << first;
    EXPECT_EQ(second.find("margin-top:0;"), std::string::npos) << second;
    // SpaceBefore=-20 is a marker for automatic spacing and not a distance. Written as a number it
    // would come out as a small negative margin.
    EXPECT_EQ(second.find("margin-top:-"), std::string::npos) << second;
    EXPECT_NE(ParRule(body, css, "The note.").find("margin-top:0;"), std::string::npos) << body << css;
  }
}

// Sizes every inline picture of the paragraph to the text area.
void SizeToPage(TDoc& doc, int32_t p) {
  TPar& par = *doc.Par(p);
  // Offsets are bytes and a character takes two, while an inline code takes kInlineCodeSize. The
  // loop must step over a code as a whole, or its data would be read as characters.
  for (int32_t b = 0; b + 2 <= par.Text.Size;) {
    if (!IsInlineCodeAt(par.Text, b)) {
      b += 2;
      continue;
    }
    if (InlineCodeKind(par.Text, b) == icShape)
      if (TShape* shape = HandleTo<TShape>(static_cast<THandle32>(InlineCodeValue(par.Text, b))))
        if (!shape->IsHorizontalRule()) shape->Props.AltScaleFlag = 1;
    b += kInlineCodeSize;
  }
}

TEST_F(EpubExport, PicturePagesAndRulesStandApart) {
  // The files to expect: 001 "Intro"; 002 the first picture; 003 from "after the picture" to
  // "left"; 004 the picture out of the middle of paragraph 4; 005 from "right" to the rule after
  // "end"; 006 the picture under the hidden heading; 007 "closing".
  auto doc = BuildDoc(std::string(kHeadingStyles) +
      "par 0 \"Intro\"{containerbreak}\n"
      "par 1 {shape png 10x10}{containerbreak}\n"
      "par 2 \"after the picture\"{containerbreak}\n"
      "par 3 \"text\"{shape rule}\"more\"{containerbreak}\n"
      "par 4 \"left\"{shape png 10x10}\"right\"{containerbreak}\n"
      "par 5 \"small\"{shape png 10x10}\"inline\"{containerbreak}\n"
      "par 6 \"end\"{shape rule}{containerbreak}\n"
      "par 7 format{Style=1} {Strike=1}\"Plates\"{containerbreak}\n"
      "par 8 {shape png 10x10}{containerbreak}\n"
      "par 9 \"closing\"{containerbreak}\n");
  // Paragraph 5 is left out on purpose: its picture keeps its own size and has to stay inside the
  // line.
  SizeToPage(*doc, 1);
  SizeToPage(*doc, 4);
  SizeToPage(*doc, 8);
  // Taken after the pictures are resized, so a difference after the export can come only from the
  // export itself.
  const std::string before = DumpDocument(*doc);
  TBook book = Export(*doc, "picture-pages");
  EXPECT_EQ(DumpDocument(*doc), before);
  // Each page-sized picture is a chapter of its own; the text after it starts the next file.
  for (const char* name : {"Ops/001.html", "Ops/002.html", "Ops/003.html", "Ops/004.html", "Ops/005.html"})
    EXPECT_TRUE(book.Has(name)) << name;
  // A hidden heading before a picture page names that page's chapter.
  EXPECT_EQ(Body(book["Ops/006.html"]).find("Plates"), std::string::npos);
  EXPECT_NE(book["Ops/toc.ncx"].find("<text>Plates</text>\r\n</navLabel>\r\n<content src=\"006.html\"/>"),
            std::string::npos)
      << book["Ops/toc.ncx"];
  EXPECT_NE(Body(book["Ops/007.html"]).find(">closing</p>"), std::string::npos);
  EXPECT_FALSE(book.Has("Ops/008.html"));
  EXPECT_NE(Body(book["Ops/001.html"]).find(">Intro</p>"), std::string::npos);
  // The first and the last paragraph tag are the same one, so the picture page holds no second,
  // empty paragraph. That there is one at all is asserted further down.
  EXPECT_EQ(Body(book["Ops/002.html"]).find("<p class=\"p"), Body(book["Ops/002.html"]).rfind("<p class=\"p"));
  const std::string three = Body(book["Ops/003.html"]);
  // 14 characters are the length of a paragraph tag with a one-digit class such as p0. The text
  // follows its tag directly and belongs to the first paragraph of the file.
  EXPECT_EQ(three.find("after the picture"), three.find("<p class=\"p") + 14) << three;
  // A rule inside a paragraph stands between the paragraph's two halves; at its end it takes the mark.
  EXPECT_NE(three.find(">text</p>\r\n<hr class=\"hr0\"/>\r\n<p class=\"p"), std::string::npos) << three;
  EXPECT_NE(three.find(">more</p>"), std::string::npos) << three;
  EXPECT_NE(three.find(">left</p>"), std::string::npos) << three;
  EXPECT_EQ(Body(book["Ops/004.html"]).find("right"), std::string::npos);
  const std::string five = Body(book["Ops/005.html"]);
  EXPECT_NE(five.find(">right</p>"), std::string::npos) << five;
  // A picture of its own size stays in its line.
  EXPECT_NE(five.find(">small<img src=\"images/img"), std::string::npos) << five;
  EXPECT_NE(five.find(">end</p>\r\n<hr class=\"hr0\"/>\r\n"), std::string::npos) << five;
  // The rule at the end of paragraph 6 uses up the paragraph mark. Otherwise an empty paragraph,
  // written as a no-break space, would follow it.
  EXPECT_EQ(five.find("&nbsp;"), std::string::npos) << five;
  // The picture page's paragraph is centred without spaces.
  const std::string two = Body(book["Ops/002.html"]);
  const size_t cls = two.find("<p class=\"");
  ASSERT_NE(cls, std::string::npos) << two;
  // ParRule cannot be used here because the page has no text to search for, so the class name is
  // cut out of the tag directly.
  const std::string rule = Between(book["Ops/style.css"], "." + two.substr(cls + 10, two.find('"', cls + 10) - cls - 10) + "{", "}");
  EXPECT_NE(rule.find("margin-top:0;margin-bottom:0"), std::string::npos) << rule;
  EXPECT_NE(rule.find("text-align:center"), std::string::npos) << rule;
}

TEST_F(EpubExport, SizeLimitPasses) {
  // About 300,000 characters without headings or breaks: too much for one file.
  std::vector<std::string> pars;
  // 300 paragraphs of 998 letters make 299,400 characters, which is above the first limit of
  // 245,000 and so needs at least two files.
  const std::string line(998, 'w');
  std::string dump;
  for (int i = 0; i < 300; ++i) dump += "par " + std::to_string(i) + " \"" + line + "\"{containerbreak}\n";
  auto doc = BuildDoc(dump);
  TEbookOptions limited = PlainOptions();
  limited.LimitSize = true;
  TBook book = Export(*doc, "limited", limited);
  // Describes the latest export only, so it has to be read before the next book is written.
  const auto& passes = LastEbookPasses();
  ASSERT_FALSE(passes.empty());
  // The first pass divides at 245,000, somewhat below the 250,000 bytes that the largest finished
  // file may have.
  EXPECT_EQ(passes[0].Limit, 245000);
  EXPECT_LE(passes.back().LargestBytes, 250000);
  EXPECT_TRUE(book.Has("Ops/002.html"));
  // A small book with the option: one pass, one file.
  auto small = BuildPars({R"("short")"});
  Export(*small, "limited-small", limited);
  EXPECT_EQ(LastEbookPasses().size(), 1u);
  // Without the option one file, however large.
  TBook whole = Export(*doc, "unlimited");
  EXPECT_FALSE(whole.Has("Ops/002.html"));
}

TEST_F(EpubExport, TablesStayWhole) {
  // A table of more than 245,000 characters: no file boundary inside it, however the passes go.
  std::string dump;
  const std::string line(500, 'c');
  // 260 rows of two cells with 500 letters each make 260,000 characters in one table. Both lines
  // of a row carry the same number at first.
  for (int i = 0; i < 260; ++i) dump += "par " + std::to_string(i) + " \"" + line + "\"{cell}\n" + "par " +
                                       std::to_string(i) + " \"" + line + "\"{cell}{row}\n";
  // Renumbered below: the builder takes the paragraph lines in order.
  std::string numbered;
  int n = 0;
  std::istringstream in(dump);
  for (std::string l; std::getline(in, l);) {
    // The number starts at position 4, behind "par ", so this finds the space after it. The rest
    // of the line is kept with that space: the two lines numbered 7 become 14 and 15.
    const size_t sp = l.find(' ', 4);
    numbered += "par " + std::to_string(n++) + l.substr(sp) + "\n";
  }
  numbered += "par " + std::to_string(n) + " \"after\"{containerbreak}\n";
  auto doc = BuildDoc(numbered);
  TEbookOptions limited = PlainOptions();
  limited.LimitSize = true;
  TBook book = Export(*doc, "table", limited);
  const std::string one = Body(book["Ops/001.html"]);
  size_t cells = 0;
  // Moving on by one character does not count a cell twice: after its first letter just 499 are
  // left, too few for another match. 260 rows of two cells give 520.
  for (size_t at = one.find(line); at != std::string::npos; at = one.find(line, at + 1)) ++cells;
  EXPECT_EQ(cells, 520u);
  EXPECT_NE(Body(book["Ops/002.html"]).find("after"), std::string::npos);
  // The largest file cannot shrink below the table: the passes stop when its size stays.
  const auto& passes = LastEbookPasses();
  // Guards the comparison below, which reads the pass before the last.
  ASSERT_GE(passes.size(), 2u);
  EXPECT_GT(passes.back().LargestBytes, 250000);
  // Two passes in a row with the same largest size show that a lower limit no longer helps, which
  // ends the attempts although the file is still too large.
  EXPECT_EQ(passes.back().LargestBytes, passes[passes.size() - 2].LargestBytes);
}

TEST_F(EpubExport, BorderedParagraphsShareADivision) {
  auto doc = BordersDoc();
  TBook book = Export(*doc, "borders");
  const std::string body = Body(book["Ops/001.html"]);
  const std::string open = "<div style=\"border:solid;padding:";
  ASSERT_NE(body.find(open), std::string::npos) << body;
  // A second opening of the same kind would mean that each paragraph had been given a box of its
  // own.
  EXPECT_EQ(body.find(open, body.find(open) + 1), std::string::npos) << body;
  EXPECT_NE(body.find("boxed one</p>\r\n<div style=\"border-top:solid;padding-bottom:"), std::string::npos) << body;
  // Just one closing tag stands between the second paragraph and the text after the box. The inner
  // division that draws the line between the two paragraphs is therefore already closed before
  // "boxed two" begins.
  EXPECT_NE(body.find("boxed two</p>\r\n</div>\r\n<p"), std::string::npos) << body;
}

TEST_F(EpubExport, RefusedMetadataAndFailedWritesLeaveNoBookAndTheDocumentAsItWas) {
  auto doc = BuildPars({R"("one"{pagebreak}"two")", R"("three")"});
  // The page break inside a paragraph gives the export a place to divide the text, so the
  // comparisons with this dump show that no such division is left in the document.
  const std::string before = DumpDocument(*doc);
  const std::string path = BookFolder() + "/refused.epub";
  TEbookMetadata meta;
  meta.Fields[emTitle] = u"T";
  meta.Fields[emCustom] = u"<meta name=\"x\" content=\"y\">";
  // The meta element is never closed, so the custom data is not well-formed XML and would spoil
  // the package file it is copied into.
  EXPECT_THROW(SaveAsEbook(*doc, Utf8ToWide(path), meta, PlainOptions()), Exception);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(DumpDocument(*doc), before);
  // Well-formed custom data goes into the package as it stands.
  meta.Fields[emCustom] = u"<meta name=\"x\" content=\"a &amp; b\"/><!-- note -->";
  TBook book = Export(*doc, "custom", PlainOptions(), &meta);
  EXPECT_NE(book["Ops/content.opf"].find("<meta name=\"x\" content=\"a &amp; b\"/><!-- note -->"), std::string::npos);
  EXPECT_EQ(DumpDocument(*doc), before);
  // A write that fails midway: the export fails, an older book stays, the document is as before.
  const std::string old = ReadFile(book.Path);
  // The hook receives the name of a file of the book. Throwing at the style sheet stands in for a
  // disk that fills up while the export is under way.
  EpubFileWrittenHook() = [](const std::string& name) {
    if (name == "style.css") throw EWriteError("disk full");
  };
  // Exports over the book written just before, and expects the original error type to reach the
  // caller and not a general one.
  EXPECT_THROW(SaveAsEbook(*doc, Utf8ToWide(book.Path), meta, PlainOptions()), EWriteError);
  // The hook is global: left in place it would make the following tests' exports fail too.
  EpubFileWrittenHook() = nullptr;
  EXPECT_EQ(ReadFile(book.Path), old);
  EXPECT_EQ(DumpDocument(*doc), before);
  // A folder that cannot take the book.
  EXPECT_THROW(SaveAsEbook(*doc, u"/nonexistent-folder/x.epub", meta, PlainOptions()), Exception);
}

TEST_F(EpubExport, EmbeddedFontsGetRulesAndManifestItems) {
  auto doc = BuildPars({R"({Font="Liberation Serif"}"serif "{Bold=1}"bold")", R"({Font="DejaVu Sans Mono"}"mono")"});
  TEbookOptions fonts = PlainOptions();
  fonts.FontSave = 2;
  // The excluded face may still be named in a rule for its text, but gets neither a font-face rule
  // nor a file. That leaves the regular and the bold Liberation Serif as files 0 and 1.
  fonts.NeverEmbed = {u"DejaVu Sans Mono"};
  TBook book = Export(*doc, "fonts", fonts);
  const std::string css = book["Ops/style.css"];
  EXPECT_NE(css.find("@font-face{font-family:\"Liberation Serif\";font-style:normal;font-weight:normal;src:url(fonts/0.ttf)}"),
            std::string::npos)
      << css;
  EXPECT_NE(css.find("font-weight:bold;src:url(fonts/1.ttf)}"), std::string::npos) << css;
  // In a font-face rule the name is followed by further declarations, hence the semicolon in the
  // searched text. The rule of the span around "mono" may end right after the name and is not
  // meant here.
  EXPECT_EQ(css.find("DejaVu Sans Mono\";"), std::string::npos);
  const std::string opf = book["Ops/content.opf"];
  EXPECT_NE(opf.find("href=\"fonts/0.ttf\" media-type=\"application/vnd.ms-opentype\""), std::string::npos) << opf;
  EXPECT_NE(opf.find("href=\"fonts/1.ttf\""), std::string::npos);
  EXPECT_FALSE(book.Has("Ops/fonts/2.ttf"));
  REQUIRE_TOOL("/usr/bin/python3");
  for (const char* name : {"0.ttf", "1.ttf"}) {
    const std::string file = BookFolder() + "/" + name;
    std::ofstream(file, std::ios::binary) << book["Ops/fonts/" + std::string(name)];
    std::string out;
    // fontTools opens each font and reads its glyph table, so a font whose table directory or
    // outlines cannot be parsed makes the command fail.
    EXPECT_TRUE(RunTool({"/usr/bin/python3", "-c", "import sys;from fontTools.ttLib import TTFont;TTFont(sys.argv[1])['glyf']", file},
                        60, &out))
        << out;
  }
}


TEST_F(EpubExport, ListsRulesAndTheGuide) {
  auto doc = ListsAndGuideDoc();
  TBook book = Export(*doc, "lists-guide");
  const std::string body = Body(book["Ops/001.html"]);
  // Hanging indents: an ordered list; zero indents: text with its numbers.
  EXPECT_NE(body.find("<ol>\r\n<li class=\"li0\">alpha</li>\r\n<li class=\"li0\">beta</li>\r\n</ol>\r\n"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find(">1. gamma</p>"), std::string::npos) << body;
  EXPECT_NE(body.find(">2. delta</p>"), std::string::npos) << body;
  // The left indent of 360 twips is 1.5em of 12-point text.
  EXPECT_NE(book["Ops/style.css"].find(".li0{list-style-type:decimal;margin-left:1.5em"), std::string::npos)
      << book["Ops/style.css"];
  EXPECT_NE(body.find("<hr class=\"hr0\"/>"), std::string::npos) << body;
  // The guide names the table of contents and the bookmark its first entry points to.
  const std::string opf = book["Ops/content.opf"];
  EXPECT_NE(opf.find("<reference type=\"toc\" title=\"Table of Contents\" href=\"001.html#a"), std::string::npos) << opf;
  EXPECT_NE(opf.find("<reference type=\"text\" title=\"Beginning\" href=\"001.html#a"), std::string::npos) << opf;
  // A "start" bookmark alone makes no guide.
  auto start = BuildPars({R"({field< #0 kind 1 "start"}"go"{field> #0 kind 1 "start"})"});
  TBook plain = Export(*start, "start-only");
  // The guide needs a cover or a table of contents. A bookmark with a telling name is not enough.
  EXPECT_EQ(plain["Ops/content.opf"].find("<guide"), std::string::npos);
}

TEST_F(EpubExport, DocconvTakesTheMetadataFile) {
  const std::string out = BookFolder() + "/meta.epub", meta = BookFolder() + "/meta.txt";
  std::string output;
  // The first run names a metadata file that does not exist yet and has to fail, so a missing file
  // is an error and is not passed over.
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", ZEX_SOURCE_DIR "/tests/data/rtf/seeds/lists.rtf", out, "--to", "epub",
                       "--meta", meta},
                      120, &output) == false);  // no metadata file yet
  std::ofstream(meta) << "Fables\nJean de La Fontaine\nAnimals\nVerse\nPublisher\nurn:isbn:123\n\n\n9.99\n1668-03\n"
                         "<meta name=\"series\" content=\"one\"/>\n";
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", ZEX_SOURCE_DIR "/tests/data/rtf/seeds/lists.rtf", out, "--to", "epub",
                       "--meta", meta},
                      120, &output))
      << output;
  // docconv wrote this book without going through Export, so it is added to the judges' list by
  // hand.
  AllBooks().push_back(out);
  TBook book = ReadBook(out);
  const std::string opf = book["Ops/content.opf"];
  for (const char* part : {"<dc:title>Fables</dc:title>", "opf:file-as=\"La Fontaine, Jean de\"", "<dc:subject>Animals</dc:subject>",
                           "<dc:date>1668-03</dc:date>", "<dc:identifier id=\"BookId\">urn:isbn:123</dc:identifier>",
                           "<meta name=\"price\" content=\"9.99\"/>", "<meta name=\"series\" content=\"one\"/>"})
    EXPECT_NE(opf.find(part), std::string::npos) << part << "\n" << opf;
  EXPECT_EQ(opf.find("<dc:coverage"), std::string::npos);
  EXPECT_NE(book["Ops/toc.ncx"].find("<meta name=\"dtb:uid\" content=\"urn:isbn:123\"/>"), std::string::npos);
  // Refused custom data: a message, no book.
  std::ofstream(meta) << "T\n\n\n\n\n\n\n\n\n\n<open>\n";
  // Makes the last check meaningful: a file found there afterwards can only come from this run.
  std::filesystem::remove(out + ".bad");
  EXPECT_FALSE(RunTool({ZEX_BINARY_DIR "/docconv", ZEX_SOURCE_DIR "/tests/data/rtf/seeds/lists.rtf", out + ".bad", "--to",
                        "epub", "--meta", meta},
                       120, &output));
  EXPECT_NE(output.find("not well-formed"), std::string::npos) << output;
  EXPECT_FALSE(std::filesystem::exists(out + ".bad"));
}

// ---------------------------------------------------------------------------------------------
// The judges, over every book above and the books of files LibreOffice made.


// Tables of uneven rows and merged cells, and the row heights they keep.
std::unique_ptr<TDoc> TablesDoc() {
  auto doc = BuildDoc(
      "par 0 \"a\"{cell}\n"
      "par 1 \"b\"{cell}{row}\n"
      "par 2 \"c\"{cell}\n"
      "par 3 \"d\"{cell}{row left=1440 edges=2880,4320}\n"
      "par 4 \"between\"{containerbreak}\n"
      "par 5 \"m1\"{cell}\n"
      "par 6 \"r1\"{cell}{row merge=1,0}\n"
      "par 7 \"m2\"{cell}\n"
      "par 8 \"r2\"{cell}{row merge=2,0}\n"
      "par 9 \"m3\"{cell}\n"
      "par 10 \"r3\"{cell}{row merge=2,0}\n"
      "par 11 \"after\"{containerbreak}\n");
  // The second row of the merged table has an exact height.
  doc->GetTableRow(8)->Format.Height = -480;
  return doc;
}

// Pictures of every kind and placement, used twice, scaled, floating and as a block.
std::unique_ptr<TDoc> PicturesDoc() {
  // Distances among the props are in units of 12,700 to a point: 152400 is 12 points above the
  // block picture, 76200 is 6 points beside the floating one.
  return BuildDoc(
      "par 0 \"one\"{shape png 10x10}\"two\"{shape png 10x10}\"half\"{shape png 10x10 scale=50,50}{containerbreak}\n"
      "par 1 \"kinds\"{shape jpeg 20x10}{shape svg 12x8}{shape emf 16x16}{containerbreak}\n"
      "par 2 {field< #0 kind 7 shape png 10x10 wrap=1 props=901:152400,903:0,911:1}{field> #0 kind 7}\"block\"{containerbreak}\n"
      "par 3 {field< #1 kind 7 shape png 10x10 wrap=2 props=900:76200,911:3}{field> #1 kind 7}\"floating\"{containerbreak}\n"
      "par 4 {shape rule props=915:500,916:1}{containerbreak}\n"
      "par 5 {shape rule props=918:2880,917:45}{containerbreak}\n");
}

// A large first picture: the cover.
std::unique_ptr<TDoc> CoverDoc() {
  return BuildDoc(
      "par 0 {shape png 400x300}{containerbreak}\n"
      "par 1 \"The text.\"{containerbreak}\n");
}

TEST_F(EpubExport, TablesWriteAGridOfAllEdges) {
  auto doc = TablesDoc();
  TBook book = Export(*doc, "tables");
  const std::string body = Body(book["Ops/001.html"]);
  const std::string css = book["Ops/style.css"];
  // Ends at the first closing tag, so only the first of the two tables is searched.
  const std::string first = Between(body, "<table", "</table>");
  // Edges 0, 1440, 2880, 4320: the first row ends with a filler, the second starts with a spacer.
  EXPECT_NE(first.find(">b</p>\r\n</td>\r\n<td colspan=\"1\" class=\"td0\"></td>\r\n</tr>"), std::string::npos) << first;
  EXPECT_NE(first.find("<tr>\r\n<td colspan=\"1\" class=\"td0\"></td>\r\n<td valign=\"top\" class=\"td"), std::string::npos)
      << first;
  EXPECT_NE(css.find(".td0{border:none}"), std::string::npos) << css;
  // No row has a cell per column: a sizing row of three cells closes the table.
  EXPECT_NE(first.find("<tr style=\"height:0;border:none\">\r\n<td class=\"td0\"></td>\r\n<td class=\"td0\"></td>\r\n"
                       "<td class=\"td0\"></td>\r\n</tr>"),
            std::string::npos)
      << first;
  // Cuts the body at the paragraph between the tables, so that the first table found is the merged
  // one.
  const std::string merged = Between(body.substr(body.find("between")), "<table", "</table>");
  // The cell marked merge=1 starts the merge and the two marked merge=2 continue it, which makes
  // three rows. The continued cells are not written, so their texts m2 and m3 must be gone while
  // r3 in the next column stays.
  EXPECT_NE(merged.find("rowspan=\"3\""), std::string::npos) << merged;
  EXPECT_EQ(merged.find("rowspan", merged.find("rowspan") + 1), std::string::npos) << merged;
  EXPECT_EQ(merged.find("m2"), std::string::npos) << merged;
  EXPECT_EQ(merged.find("m3"), std::string::npos) << merged;
  EXPECT_NE(merged.find(">r3</p>"), std::string::npos) << merged;
  // The merged row with a height gives every row a zero-width cell holding the height.
  EXPECT_NE(merged.find("<tr style=\"height:2.182em\">"), std::string::npos) << merged;
  const std::string spacer = "{width:0;height:2.182em;border:none}";
  EXPECT_NE(css.find(spacer), std::string::npos) << css;
  // The rows without a height of their own get the same extra cell with height zero, which keeps
  // the number of cells equal from row to row.
  EXPECT_NE(css.find("{width:0;height:0;border:none}"), std::string::npos) << css;
  EXPECT_NE(body.find(">after</p>"), std::string::npos);
}

TEST_F(EpubExport, PicturesAreStoredOnceAndPlacedAsTheDocumentShowsThem) {
  auto doc = PicturesDoc();
  TBook book = Export(*doc, "pictures");
  const std::string body = Body(book["Ops/001.html"]);
  const std::string opf = book["Ops/content.opf"];
  // The same picture twice is one file and one manifest item; at its own size it has no size.
  EXPECT_NE(body.find(">one<img src=\"images/img1.png\" alt=\"\"/>two<img src=\"images/img1.png\" alt=\"\"/>half"),
            std::string::npos)
      << body;
  // The 10 x 10 picture scaled to 50 per cent. The scale goes into the width and height of the tag
  // and the stored file remains the shared one.
  EXPECT_NE(body.find("<img src=\"images/img1.png\" width=\"5\" height=\"5\" alt=\"\"/>"), std::string::npos) << body;
  size_t items = 0;
  for (size_t at = opf.find("href=\"images/img1.png\""); at != std::string::npos; at = opf.find("href=\"images/img1.png\"", at + 1))
    ++items;
  EXPECT_EQ(items, 1u) << opf;
  // A JPEG is copied, SVG and metafile pictures become PNGs.
  EXPECT_NE(body.find("kinds<img src=\"images/img2.jpg\" alt=\"\"/><img src=\"images/img3.png\" alt=\"\"/>"
                      "<img src=\"images/img4.png\" alt=\"\"/>"),
            std::string::npos)
      << body;
  EXPECT_NE(opf.find("<item id=\"img2\" href=\"images/img2.jpg\" media-type=\"image/jpeg\"/>"), std::string::npos) << opf;
  // A block picture aligned left: its top distance (12 points) in em of the 12-point text, no margin on the left.
  EXPECT_NE(body.find("<img src=\"images/img1.png\" style=\"display:block;margin:1em auto 0 0\" alt=\"\"/>"),
            std::string::npos)
      << body;
  // A picture floating right keeps its left distance.
  EXPECT_NE(body.find("<img src=\"images/img1.png\" style=\"float:right;margin:0 0 0 .5em\" alt=\"\"/>"),
            std::string::npos)
      << body;
  // Rules: a centred half-width rule with a quarter on each side; a rule of a width in twips.
  const std::string css = book["Ops/style.css"];
  // The rule is 50 per cent wide, which leaves (100 - 50) / 2 = 25 per cent on each side.
  EXPECT_NE(css.find(".hr0{width:50%;height:.125em;background:gray;border:0;margin-left:25%;margin-right:25%"),
            std::string::npos)
      << css;
  // 2880 twips are 12em, and the height of 45 twips is 45 / 240 = .1875em, rounded to .188em.
  EXPECT_NE(css.find(".hr1{width:12em;height:.188em;background:gray;border:0;margin-left:0"), std::string::npos)
      << css;
  EXPECT_NE(body.find("<hr class=\"hr0\"/>\r\n<hr class=\"hr1\"/>"), std::string::npos) << body;
  // Every image opens at the size its page uses.
  REQUIRE_TOOL("file");
  const std::string dir = book.Path + ".images";
  std::filesystem::create_directories(dir);
  // The file command writes PNG sizes with spaces around the x and JPEG sizes without, hence the
  // two spellings.
  const std::pair<const char*, const char*> sizes[] = {
      {"img1.png", "10 x 10"}, {"img2.jpg", "20x10"}, {"img3.png", "12 x 8"}, {"img4.png", "16 x 16"}};
  for (const auto& [name, size] : sizes) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << book[std::string("Ops/images/") + name];
    std::string kind;
    ASSERT_TRUE(RunTool({"file", "-b", path}, 30, &kind));
    EXPECT_NE(kind.find(size), std::string::npos) << name << ": " << kind;
  }
}

TEST_F(EpubExport, TheCoverPictureFillsItsOwnPage) {
  auto doc = CoverDoc();
  const std::string before = DumpDocument(*doc);
  TBook book = Export(*doc, "cover");
  EXPECT_EQ(DumpDocument(*doc), before);
  const std::string opf = book["Ops/content.opf"];
  // The document holds a PNG, but the cover is stored as a JPEG under a fixed name and does not
  // take an image number.
  EXPECT_TRUE(book.Has("Ops/images/cover.jpg"));
  EXPECT_NE(opf.find("<meta name=\"cover\" content=\"cover\"/>"), std::string::npos) << opf;
  EXPECT_NE(opf.find("<item id=\"cover\" href=\"images/cover.jpg\" media-type=\"image/jpeg\"/>"), std::string::npos) << opf;
  EXPECT_NE(opf.find("<item id=\"coverstyle\" href=\"cover.css\" media-type=\"text/css\"/>"), std::string::npos) << opf;
  // The cover page stays in the reading order but is marked as not part of the main flow.
  EXPECT_NE(opf.find("<itemref idref=\"id001\" linear=\"no\"/>"), std::string::npos) << opf;
  EXPECT_NE(opf.find("<reference type=\"cover\" title=\"Cover\" href=\"001.html\"/>"), std::string::npos) << opf;
  const std::string page = book["Ops/001.html"];
  EXPECT_NE(page.find("href=\"cover.css\""), std::string::npos) << page;
  EXPECT_NE(Body(page).find("<p class=\"p0\"><img src=\"images/cover.jpg\" style=\"width:100%;max-height:100%\" alt=\"\"/></p>"),
            std::string::npos)
      << page;
  // The whole file is compared. Its class p0 has the same name as one in style.css but other
  // rules, since the cover page has a style sheet to itself.
  EXPECT_EQ(book["Ops/cover.css"], "body{margin:0}\r\n.p0{text-indent:0;margin:0;text-align:center}");
  EXPECT_NE(Body(book["Ops/002.html"]).find("The text."), std::string::npos);
  // An empty "_ebook_cover" bookmark: no cover at all.
  auto none = BuildDoc(
      "par 0 {field< #0 kind 1 \"_ebook_cover\"}{field> #0 kind 1 \"_ebook_cover\"}{shape png 400x300}{containerbreak}\n"
      "par 1 \"The text.\"{containerbreak}\n");
  TBook plain = Export(*none, "no-cover");
  EXPECT_FALSE(plain.Has("Ops/images/cover.jpg"));
  EXPECT_FALSE(plain.Has("Ops/cover.css"));
  EXPECT_EQ(plain["Ops/content.opf"].find("name=\"cover\""), std::string::npos);
  // The bookmark names a later picture, which becomes the cover.
  auto later = BuildDoc(
      "par 0 \"Before.\"{containerbreak}\n"
      "par 1 {field< #0 kind 1 \"_ebook_cover\"}{shape svg 40x30}{field> #0 kind 1 \"_ebook_cover\"}{containerbreak}\n"
      "par 2 \"After.\"{containerbreak}\n");
  TBook chosen = Export(*later, "chosen-cover");
  EXPECT_TRUE(chosen.Has("Ops/images/cover.jpg"));
  // The chosen picture keeps its place in the text: "Before." fills the first file, and the cover
  // page is the second one.
  EXPECT_NE(chosen["Ops/002.html"].find("cover.css"), std::string::npos);
}


TEST_F(EpubExport, MobiConverterGetsWholeArgumentsWithoutAShell) {
  // Quotation marks hold a word with spaces together and are then removed. The two spaces between
  // the words do not produce an empty argument.
  EXPECT_EQ(SplitConverterTemplate("-c2 \"%1\"  \"a b\""), (std::vector<std::string>{"-c2", "%1", "a b"}));
  const std::string dir = TempFolder();
  const std::string log = dir + "/args.txt";
  // A converter that records its arguments one a line, and one that fails.
  auto script = [&](const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  };
  // Writes each argument on a line of its own, so an argument that had been split would show as
  // extra lines.
  script("ebook-convert", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n");
  const std::string failing = script("failing-converter", "exit 3\n");
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  // The test folder comes first, so its script is found before a converter installed under the
  // same name, while the shell tools the script needs remain reachable.
  setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
  const std::string savedProgram = LoadSaveOptions.KindlegenProgram, savedTemplate = LoadSaveOptions.KindlegenCmdline;
  // The name holds a space, quotation marks and a semicolon. It comes back as one line of the log
  // only when the path is handed over as a single argument and no shell reads it.
  const std::string book = dir + "/my book \"x\"; rm -rf ~.epub";
  std::ofstream(book) << "book";
  struct TCase {
    const char* Program;
    const char* Template;
    // In the first case no program is set, so the one on PATH is taken, and without "%2" in the
    // template the MOBI path is added at the end. The second case places it with "%2" and nothing
    // is added. The third shows "%1" replaced inside a longer word.
    std::vector<std::string> Args;  // after the program; "B" the book, "M" the MOBI path
  } cases[] = {{"", "\"%1\"", {"B", "M"}},
               {"", "-c2 \"%1\" \"%2\"", {"-c2", "B", "M"}},
               {"ebook-convert", "%1 --title=%1", {"B", "--title=B", "M"}}};
  const std::string mobi = dir + "/my book \"x\"; rm -rf ~.mobi";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Template);
    // The script appends, so the lines of the case before would otherwise be counted in this one.
    std::filesystem::remove(log);
    LoadSaveOptions.KindlegenProgram = c.Program;
    LoadSaveOptions.KindlegenCmdline = c.Template;
    EXPECT_NO_THROW(ConvertToMobi(Utf8ToWide(book)));
    std::vector<std::string> expected;
    for (const std::string& a : c.Args)
      expected.push_back(a == "B" ? book : a == "M" ? mobi : a == "--title=B" ? "--title=" + book : a);
    std::vector<std::string> got;
    std::istringstream in(ReadFile(log));
    for (std::string line; std::getline(in, line);) got.push_back(line);
    EXPECT_EQ(got, expected);
  }
  // A converter that fails is reported; the book stays.
  LoadSaveOptions.KindlegenProgram = failing;
  LoadSaveOptions.KindlegenCmdline = "\"%1\"";
  // Caught by hand and not with EXPECT_THROW because the text must name the exit code. ADD_FAILURE
  // reports the case where nothing is thrown.
  try {
    ConvertToMobi(Utf8ToWide(book));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("ended with error 3"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(std::filesystem::exists(book));
  // No converter set and none on PATH: a message naming the setting, nothing run.
  setenv("PATH", "/nonexistent", 1);
  LoadSaveOptions.KindlegenProgram.clear();
  std::filesystem::remove(log);
  try {
    ConvertToMobi(Utf8ToWide(book));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("kindlegen_program"), std::string::npos) << e.what();
  }
  // The log was removed just before, so its absence shows that no converter was started.
  EXPECT_FALSE(std::filesystem::exists(log));
  setenv("PATH", oldPath.c_str(), 1);
  LoadSaveOptions.KindlegenProgram = savedProgram;
  LoadSaveOptions.KindlegenCmdline = savedTemplate;
  std::filesystem::remove_all(dir);
}


TEST_F(EpubExport, BatchConversionWritesABookPerFile) {
  // Clears the registered services first, since a test that ran earlier may have installed them.
  // Target -1 then has to be refused until the services are installed.
  BatchEbookExport() = TBatchEbookExport{};
  EXPECT_FALSE(BatchTargetWritable(-1));
  InstallEbookExportServices();
  EXPECT_TRUE(BatchTargetWritable(-1));
  std::vector<std::string> messages;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    messages.push_back(text);
    return int(mrOk);
  });
  // No converter anywhere: the books alone, without a question per file.
  const std::string savedProgram = LoadSaveOptions.KindlegenProgram;
  LoadSaveOptions.KindlegenProgram.clear();
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  const std::string root = TempFolder();
  struct TFile {
    const char* Name;
    const char* Content;
    const char* Words;
  } files[] = {{"one.txt", "Alpha words\n", "Alpha words"},
               {"sub/two.rtf", "{\\rtf1 Bravo {\\b bold} words\\par}", "Bravo"},
               {"sub/deeper/three.txt", "Charlie words\n", "Charlie words"}};
  TBatchJob job;
  job.Source = Utf8ToWide(root + "/src/");
  job.Target = Utf8ToWide(root + "/dst/");
  job.Code = -1;
  for (const TFile& f : files) {
    const std::string path = root + "/src/" + f.Name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << f.Content;
    job.Files.push_back(Utf8ToWide(path));
  }
  // Hides any converter on the machine, for the conversion alone. ReadBook below needs unzip, so
  // PATH has to be back before that.
  setenv("PATH", "/nonexistent", 1);
  const int32_t written = RunBatchJob(job);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(written, 3);
  // The message after the arrows is built only when the check fails, and then there is a first
  // entry to show.
  EXPECT_TRUE(messages.empty()) << messages[0];
  for (const TFile& f : files) {
    std::string name = std::string("/dst/") + f.Name;
    // Cuts the old extension at the last dot before the root is put in front: "/dst/sub/two.rtf"
    // becomes root plus "/dst/sub/two.epub".
    name = root + name.substr(0, name.rfind('.')) + ".epub";
    ASSERT_TRUE(std::filesystem::exists(name)) << name;
    TBook book = ReadBook(name);
    EXPECT_NE(book["Ops/001.html"].find(f.Words), std::string::npos) << book["Ops/001.html"];
    // Without a title property the book is titled with the file's name.
    const std::string stem = std::filesystem::path(f.Name).stem().string();
    EXPECT_NE(book["Ops/content.opf"].find("<dc:title>" + stem + "</dc:title>"), std::string::npos) << book["Ops/content.opf"];
    // Kept beside the other books for the judges.
    const std::string kept = BookFolder() + "/batch-" + std::to_string(AllBooks().size()) + ".epub";
    std::filesystem::copy_file(name, kept);
    AllBooks().push_back(kept);
  }
  SetMessageDlgHook(nullptr);
  LoadSaveOptions.KindlegenProgram = savedProgram;
  BatchEbookExport() = TBatchEbookExport{};
  std::filesystem::remove_all(root);
}


TEST_F(EpubExport, RememberedMetadataAndDates) {
  TEbookMetadata meta;
  meta.Fields[emTitle] = u"T\u00EFtle";
  meta.Fields[emDate] = u"2024-05";
  meta.Fields[emCustom] = u"<meta name=\"x\" content=\"y\"/>";
  const std::string bytes = EbookMetaToBytes(meta);
  // Empty fields are left out: three tagged fields only.
  EXPECT_EQ(bytes.substr(0, 7), std::string("TTL\x0A\0\0\0", 7));
  EXPECT_EQ(bytes.size(), 3 * 7 + 2 * (meta.Fields[emTitle].size() + meta.Fields[emDate].size() + meta.Fields[emCustom].size()));
  // The list is global, so it is set aside and emptied for the count below and put back at the
  // end.
  auto saved = EbookMeta.Items;
  EbookMeta.Items.clear();
  RememberEbookMeta(u"/docs/a.rtf", meta);
  meta.Fields[emAuthor] = u"Someone";
  RememberEbookMeta(u"/docs/a.rtf", meta);  // replaces the entry
  EXPECT_EQ(EbookMeta.Items.size(), 1u);
  TEbookMetadata back;
  ASSERT_TRUE(RecallEbookMeta(u"/docs/a.rtf", back));
  for (int i = 0; i < emFieldCount; ++i) EXPECT_EQ(back.Fields[i], meta.Fields[i]) << i;
  EXPECT_FALSE(RecallEbookMeta(u"/docs/b.rtf", back));
  // A truncated entry is ignored as a whole.
  for (size_t cut : {size_t(1), size_t(6), bytes.size() - 1}) {
    TEbookMetadata partial;
    partial.Fields[emTitle] = u"kept";
    EXPECT_FALSE(EbookMetaFromBytes(std::string_view(bytes).substr(0, cut), partial)) << cut;
    EXPECT_EQ(partial.Fields[emTitle], u"kept");
  }
  EbookMeta.Items = saved;
  // Accepts an empty date, a year, a year and month, or a full date, with hyphens and fixed digit
  // counts. Month 13, day 32 and year 0 are out of range; a two-digit year, a one-digit month,
  // slashes and trailing characters break the form.
  const struct {
    const char16_t* Date;
    bool Valid;
  } dates[] = {{u"", true},           {u"2024", true},      {u"2024-05", true},    {u"2024-05-31", true},
               {u"2024-13", false},   {u"2024-05-32", false}, {u"0000", false},   {u"24-05-01", false},
               {u"2024/05/01", false}, {u"2024-5", false},   {u"2024-05-01x", false}};
  for (const auto& d : dates) EXPECT_EQ(IsValidEbookDate(d.Date), d.Valid) << WideToUtf8(d.Date);
}


TEST_F(EpubExport, CoverCandidates) {
  auto doc = BuildDoc(
      "par 0 \"small\"{shape png 10x10}{containerbreak}\n"
      "par 1 {shape png 400x300}\"and\"{shape jpeg 300x300}{containerbreak}\n"
      "par 2 \"x\"{cell}\n"
      "par 3 {shape png 400x300}{cell}{row}\n"
      "par 4 {shape png 400x300}{containerbreak}\n");
  std::vector<TCoverCandidate> list = CollectCoverCandidates(*doc);
  // The small picture and the one in the table are not offered; the first is chosen.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Par, 1);
  // The first picture counts as one position and "and" as three, so the second picture of the
  // paragraph is at 4.
  EXPECT_EQ(list[1].Offset, 4);
  EXPECT_TRUE(list[0].Chosen);
  EXPECT_FALSE(list[1].Chosen || list[2].Chosen);
  // The bookmark's picture is chosen; an empty bookmark chooses none.
  auto marked = BuildDoc(
      "par 0 {shape png 400x300}{containerbreak}\n"
      "par 1 {field< #0 kind 1 \"_ebook_cover\"}{shape png 400x300}{field> #0 kind 1 \"_ebook_cover\"}{containerbreak}\n");
  list = CollectCoverCandidates(*marked);
  ASSERT_EQ(list.size(), 2u);
  // A bookmark on a later picture takes the choice away from the first one, which would be chosen
  // without it.
  EXPECT_FALSE(list[0].Chosen);
  EXPECT_TRUE(list[1].Chosen);
  auto none = BuildDoc(
      "par 0 {field< #0 kind 1 \"_ebook_cover\"}{field> #0 kind 1 \"_ebook_cover\"}{shape png 400x300}{containerbreak}\n");
  list = CollectCoverCandidates(*none);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0].Chosen);
}

// The words of a text that hold a letter or digit (list bullets and rules are left out: a bullet
// of a symbol font has no common form).
std::multiset<std::string> Words(const std::string& text) {
  std::multiset<std::string> words;
  std::string w;
  // The added space ends the last word, which would otherwise stay in w and be lost.
  for (char c : text + " ") {
    // The cast is needed because the bytes of UTF-8 text may be negative as char, which isspace
    // and isalnum do not accept.
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (std::any_of(w.begin(), w.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); }))
        words.insert(w);
      w.clear();
    } else {
      w += c;
    }
  }
  return words;
}

// Defined last in the suite, so in the usual order it runs after the tests that fill AllBooks.
TEST_F(EpubExport, ZzJudgesAcceptEveryBook) {
  REQUIRE_TOOL("unzip");
  REQUIRE_TOOL("xmllint");
  REQUIRE_TOOL("java");
  if (!std::filesystem::exists(kEpubCheckJar)) {
    // On a build server a missing checker is a failure, so the judging cannot drop out unnoticed;
    // elsewhere the test is skipped.
    if (RunningUnderCI()) FAIL() << kEpubCheckJar << " is missing";
    GTEST_SKIP() << "epubcheck is missing";
  }
  // Run on its own (as ctest runs each test), the judge writes the tests' books itself.
  if (AllBooks().size() < 5) {
    const std::pair<const char*, std::unique_ptr<TDoc> (*)()> docs[] = {
        {"judged-plain", PlainDoc}, {"judged-chapters", ChaptersDoc}, {"judged-german", GermanDoc},
        {"judged-notes", NotesDoc}, {"judged-links", LinksDoc}, {"judged-lists", ListsAndGuideDoc},
        {"judged-borders", BordersDoc}, {"judged-tables", TablesDoc}, {"judged-pictures", PicturesDoc},
        {"judged-cover", CoverDoc}};
    for (const auto& [name, make] : docs) {
      auto doc = make();
      Export(*doc, name);
    }
    // One more book for what the plain options leave out: embedded fonts and bracketed note
    // numbers.
    TEbookOptions curly = PlainOptions();
    curly.CurlyBrackets = true;
    curly.FontSave = 2;
    auto notes = NotesDoc();
    Export(*notes, "judged-notes-fonts", curly);
  }
  // Books of files LibreOffice made, read by our readers and written by docconv.
  std::vector<std::pair<std::string, std::string>> converted;  // book, LibreOffice's text
  if (HaveTool("soffice") && HaveTool("pandoc")) {
    for (const auto& f : ConvertedFixtures()) {
      if (f.Name != "formatting" && f.Name != "sections" && f.Name != "lists" && f.Name != "structures") continue;
      const std::string out = BookFolder() + "/lo-" + f.Name + ".epub";
      std::string output;
      ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", f.Docx, out, "--to", "epub"}, 120, &output)) << output;
      AllBooks().push_back(out);
      converted.emplace_back(out, f.Text);
    }
    // The fixtures are picked by name. A renamed one would simply be passed over, and this count
    // shows it.
    EXPECT_EQ(converted.size(), 4u);
    // The merged-cell table fixture, converted here (it is not among the shared fixtures).
    const std::string dir = BookFolder() + "/merged";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(ZEX_TEST_DATA "/rtf/tables/merged.fodt", dir + "/merged.fodt",
                               std::filesystem::copy_options::overwrite_existing);
    // Both files come from one LibreOffice run with a profile in the test's own folder: the
    // document that docconv reads, and the plain text its words are compared with later.
    RunLibreOfficeBatch(dir + "/profile", {{dir + "/merged.fodt", dir + "/merged.docx", "MS Word 2007 XML", ""},
                                           {dir + "/merged.fodt", dir + "/merged.txt", "Text (encoded)", "UTF8"}});
    ASSERT_TRUE(std::filesystem::exists(dir + "/merged.docx"));
    const std::string out = BookFolder() + "/lo-merged.epub";
    std::string output;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", dir + "/merged.docx", out, "--to", "epub"}, 120, &output)) << output;
    AllBooks().push_back(out);
    converted.emplace_back(out, dir + "/merged.txt");
  } else if (RunningUnderCI()) {
    FAIL() << "soffice or pandoc is missing";
  }
  ASSERT_GE(AllBooks().size(), 5u);
  // One Java start for every book.
  std::vector<std::string> argv = {"java", "-cp", kEpubCheckJar, ZEX_SOURCE_DIR "/tests/formats/EpubCheckBatch.java"};
  argv.insert(argv.end(), AllBooks().begin(), AllBooks().end());
  std::string report;
  EXPECT_TRUE(RunTool(argv, 600, &report)) << report;
  // The checker prints a line for each book, so a book it never reached fails here too.
  for (const std::string& book : AllBooks())
    EXPECT_NE(report.find("RESULT " + book + " ok"), std::string::npos) << book << "\n" << report;
  for (const std::string& path : AllBooks()) {
    SCOPED_TRACE(path);
    TBook book = ReadBook(path);
    ASSERT_FALSE(book.Names.empty());
    EXPECT_EQ(book.Names[0], "mimetype");
    std::string verbose;
    ASSERT_TRUE(RunTool({"unzip", "-v", path}, 60, &verbose));
    // The media type is 20 bytes long. The listing has to show it stored without compression,
    // which readers rely on to recognise the file from its first bytes.
    EXPECT_NE(verbose.find("Stored       20   0%"), std::string::npos) << verbose;
    // The manifest names exactly the files of Ops/.
    std::set<std::string> listed, present;
    const std::string opf = Between(book["Ops/content.opf"], "<manifest>", "</manifest>");
    for (size_t at = opf.find("href=\""); at != std::string::npos; at = opf.find("href=\"", at + 1)) {
      const size_t end = opf.find('"', at + 6);
      listed.insert("Ops/" + opf.substr(at + 6, end - at - 6));
    }
    // The manifest's names are relative to Ops/, so the prefix is added above before comparing.
    // The package file does not list itself and is left out. Comparing the two sets finds a file
    // missing from the manifest as well as an item without a file.
    for (const std::string& n : book.Names)
      if (n.rfind("Ops/", 0) == 0 && n != "Ops/content.opf") present.insert(n);
    EXPECT_EQ(listed, present);
    // Every chapter is well-formed XML.
    std::vector<std::string> lint = {"xmllint", "--noout", "--nonet"};
    const std::string dir = path + ".d";
    std::filesystem::create_directories(dir);
    for (const auto& [name, data] : book.Files)
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0) {
        // Drops "Ops/", 4 characters, so that the chapters lie side by side in the new folder.
        // They are collected in lint and checked in one run.
        const std::string file = dir + "/" + name.substr(4);
        std::ofstream(file, std::ios::binary) << data;
        lint.push_back(file);
      }
    std::string lintOut;
    EXPECT_TRUE(RunTool(lint, 60, &lintOut)) << lintOut;
  }
  // pandoc reads the books of LibreOffice's files with the same words.
  for (const auto& [book, textFile] : converted) {
    SCOPED_TRACE(book);
    std::string ours;
    ASSERT_TRUE(RunTool({"pandoc", "-f", "epub", "-t", "plain", "--wrap=none", book}, 60, &ours)) << ours;
    std::string theirs = ReadFile(textFile);
    // LibreOffice may begin its UTF-8 text with a byte order mark, which would stick to the first
    // word and make it count as missing.
    if (theirs.compare(0, 3, "\xEF\xBB\xBF") == 0) theirs.erase(0, 3);
    std::multiset<std::string> a = Words(theirs), b = Words(ours);
    size_t missing = 0;
    for (const std::string& w : a) {
      auto it = b.find(w);
      if (it == b.end()) {
        ++missing;
      } else {
        // Erasing through the iterator takes away one occurrence; erasing by value would remove
        // all equal words and make later repeats count as missing.
        b.erase(it);
      }
    }
    // Up to one word in twenty may be missing, as the two programs do not write each list number
    // or note mark alike. The division rounds down, so a text of fewer than 20 words has to match
    // completely. Extra words in the book are not counted.
    EXPECT_LE(missing, a.size() / 20) << "ours:\n" << ours << "\ntheirs:\n" << theirs;
  }
}

}  // namespace
