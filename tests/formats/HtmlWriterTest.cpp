// The HTML writer: fragments of small documents, the value forms, and outside readers (xmllint,
// Python's parser, pandoc, LibreOffice) on what it writes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/ParFormat.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/forms/WebPage.h"
#include "formats/HtmlWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/FixtureConversions.h"
#include "tests/support/OutsideTools.h"

namespace {

// The sfHtml flag is what turns the output into HTML here, whatever Format says. WriteFile answers
// false when it succeeds, hence EXPECT_FALSE. The bytes are copied into the returned string
// because target goes away with this call.
std::string WriteHtmlToMemory(TDoc& doc) {
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &target;
  o.Format = dfRtf;
  o.Flags |= sfHtml;
  doc.SetRangeToMainPart(o.Range);
  EXPECT_FALSE(doc.WriteFile(o));
  return std::string(reinterpret_cast<const char*>(target.Data), static_cast<size_t>(target.Size));
}

// The body's content, without the line breaks.
std::string BodyOf(const std::string& page) {
  // The search is for "<body" without its bracket, so a body tag with attributes is found too; b
  // is the '>' that ends that tag. For "<body>x</body>" a is 0, b is 5 and e is 7, so substr(6, 1)
  // gives "x".
  const size_t a = page.find("<body");
  const size_t b = page.find('>', a);
  const size_t e = page.find("</body>");
  std::string body = page.substr(b + 1, e - b - 1);
  std::string out;
  // With the line breaks gone, an expected fragment such as "<p>a</p><p>b</p>" matches wherever
  // the writer breaks its lines. Checks that care about line breaks must look at the whole page
  // instead.
  for (char c : body)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

// A description that starts with "par " numbers its own paragraphs and goes to BuildDoc as it
// stands. Anything else, such as "a  b" in quotes or a leading brace, is taken as the content of a
// single paragraph.
std::unique_ptr<TDoc> Build(const std::string& text) {
  if (text.rfind("par ", 0) == 0) return BuildDoc(text);
  return BuildPars({text});
}

// Each case is built, written and judged on its own, and a failure names the case, so one wrong
// fragment doesn't hide the results of the others.
TEST(HtmlWriter, SmallDocumentsGiveTheirFragments) {
  struct TCase {
    const char* Name;
    std::string Doc;
    std::vector<std::string> Fragments;  // in the body, in this order
    // These are looked for in the whole body, not just after the last fragment. The default lets a
    // case leave the list out.
    std::vector<std::string> Absent = {};
  };
  // The two link values must name each other's field: #0 in the body points at #1, and #1 in story
  // 1 points back at #0. The page shows the pair as the ids _0 and _1, each with a link to the
  // other.
  const std::string note =
      "par 0 \"a\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3}{containerbreak}\n"
      "par 1 story=1 {field< #1 kind 2 link=#0}{field< #2 kind 4}{notemark}{field> #2 kind 4}\" note\"{containerbreak}"
      "{field> #1 kind 2}\n";
  // Some expected values are worked out. Border widths are in twentieths of a point, so 20/1 gives
  // 1pt solid and 10/1 gives 0.5pt. The superscript is 0.8 of 12 points, 9.6pt. In the grid row
  // case the edges 1440,4320 and 2880,4320 make three columns ending at 1440, 2880 and 4320; each
  // row has a cell across two of them, so neither row can state all the widths and a row of no
  // height does it. In the equal weights case "abc" and "def" are three characters each, so the
  // tie goes to the first.
  const TCase cases[] = {
      {"one shared format", "par 0 \"a\"{containerbreak}\npar 1 \"b\"{containerbreak}\n", {"<p>a</p><p>b</p>"}},
      {"equal weights: the first met wins",
       "par 0 {Bold=1}\"abc\"{containerbreak}\npar 1 \"def\"{containerbreak}\n",
       {"<p>abc</p><p><span style=\"font-weight:normal\">def</span></p>"}},
      {"bold against a plain default", R"("ab"{Bold=1}"c")", {"<p>ab<b>c</b></p>"}},
      {"two blanks", R"("a  b")", {"<p>a\xC2\xA0 b</p>"}},
      {"a tab as wide as laid out", R"("a"{tab}"b")", {"<p>a&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;", "&nbsp;b</p>"}},
      {"four leading blanks", R"("    x")", {"<p>&nbsp;&nbsp;&nbsp;&nbsp;x</p>"}},
      {"two line breaks and a final one", R"("a"{linebreak}{linebreak}"b"{linebreak})", {"<p>a<br>&nbsp;<br>b<br></p>"}},
      {"an empty paragraph with run tags", "par 0 \"aaaa\"{containerbreak}\npar 1 {Bold=1}{containerbreak}\n",
       {"<p>aaaa</p><p><b>&nbsp;</b></p>"}},
      {"automatic text on dark shading",
       "par 0 \"light text\"{containerbreak}\npar 1 format{Shading=0x000000} \"dark\"{containerbreak}\n",
       {"<div style=\"background:black\"><p><span style=\"color:white\">dark</span></p></div>"}},
      {"three bordered paragraphs with a between line",
       "par 0 format{} borders=20/1,20/1,20/1,20/1,10/1 \"a\"{containerbreak}\n"
       "par 1 format{} borders=20/1,20/1,20/1,20/1,10/1 \"b\"{containerbreak}\n"
       "par 2 format{} borders=20/1,20/1,20/1,20/1,10/1 \"c\"{containerbreak}\n",
       {"<div style=\"border:1pt solid black;padding:4pt;\"><p>a</p>",
        "<div style=\"border-top:0.5pt solid black;padding-bottom:4pt\"></div><p>b</p>",
        "<div style=\"border-top:0.5pt solid black;padding-bottom:4pt\"></div><p>c</p></div>"}},
      {"12-point superscript", R"("abc"{VertPos=1}"x"{VertPos=0})",
       {"<sup><span style=\"font-size:9.6pt;\">x</span></sup>"}},
      {"a footnote: anchors, links and the separator once", note,
       {"<p>a<a id=\"_0\"></a><a href=\"#_1\">1</a></p>",
        "<p>&nbsp;</p><hr align=\"left\" size=\"1\" width=\"33%\">",
        "<p><a id=\"_1\"></a><a href=\"#_0\">1</a> note</p>"}, {"<hr align=\"left\" size=\"1\" width=\"33%\"><p>&nbsp;</p><hr"}},
      {"www. with a location",
       R"({field< #0 kind 0 type 88 "HYPERLINK \"www.a.org\" \\l \"top\""}"go"{field> #0 kind 0 type 88})",
       {"<a href=\"http://www.a.org#top\" style=\"color:black;\">go</a>"}},
      {"a link in the settings' link look",
       R"({Color=0xFF0000}{field< #0 kind 0 type 88 "HYPERLINK \"http://a.org/\""}"go"{field> #0 kind 0 type 88}"abcdefgh")",
       {"<a href=\"http://a.org/\">go</a>"}},
      {"an underlined link",
       R"({Color=0xFF0000}{Underline=1}{field< #0 kind 0 type 88 "HYPERLINK \"http://a.org/\""}"go"{field> #0 kind 0 type 88}{Underline=0}"abcdefgh")",
       {"<a href=\"http://a.org/\" style=\"text-decoration:underline\"><u>go</u></a>"}},
      {"a bookmark and a page reference that links to it",
       R"({field< #0 kind 1 "bm"}"here"{field> #0 kind 1 "bm"}" see "{field< #1 kind 0 type 37 "PAGEREF bm \\h"}"1"{field> #1 kind 0 type 37})",
       {"<p><a id=\"bm\"></a>here see <a href=\"#bm\" style=\"color:black;\">1</a></p>"}},
      {"a link after a table of contents starts has the link look",
       R"({field< #0 kind 0 type 13 "TOC \\o"}{field< #1 kind 0 type 88 "HYPERLINK \\l \"_Toc1\""}"Chapter"{field> #1 kind 0 type 88}{field> #0 kind 0 type 13})",
       {"<p><a href=\"#_Toc1\">Chapter</a></p>"}},
      {"a javascript link is plain text",
       R"({field< #0 kind 0 type 88 "HYPERLINK \"javascript:alert(1)\""}"run"{field> #0 kind 0 type 88})",
       {"<p>run</p>"}, {"href", "javascript"}},
      {"a table carrying widths in its first row",
       "par 0 \"a\"{cell}\npar 1 \"b\"{cell}\npar 2 {row}\npar 3 \"c\"{cell}\npar 4 \"d\"{cell}\npar 5 {row}\n"
       "par 6 \"after\"{containerbreak}\n",
       {"<table style=\"border-spacing:0;border-collapse:collapse;width:",
        "<tr><td valign=\"top\" style=\"width:50%;", "<p>a</p></td>", "<p>d</p></td></tr></table><p>after</p>"},
       {"height:0"}},
      {"a table needing the grid row",
       "par 0 \"a\"{cell}\npar 1 \"b\"{cell}\npar 2 {row edges=1440,4320}\npar 3 \"c\"{cell}\npar 4 \"d\"{cell}\n"
       "par 5 {row edges=2880,4320}\n",
       {"colspan=\"2\"", "<tr style=\"height:0;border:none\"><td style=\"width:"}},
      {"rowspan 3",
       "par 0 \"a\"{cell}\npar 1 \"x\"{cell}\npar 2 {row merge=1,0}\npar 3 \"\"{cell}\npar 4 \"y\"{cell}\n"
       "par 5 {row merge=2,0}\npar 6 \"\"{cell}\npar 7 \"z\"{cell}\npar 8 {row merge=2,0}\n",
       {"rowspan=\"3\"", "<p>x</p>", "<tr><td valign=\"top\" style=\"padding", "<p>y</p>", "<p>z</p>"}},
  };
  for (const TCase& c : cases) {
    auto doc = Build(c.Doc);
    const std::string page = WriteHtmlToMemory(*doc);
    const std::string body = BodyOf(page);
    // The search position moves past each fragment found, so fragments must come in order and
    // can't overlap. A missing fragment leaves it where it was, and the later ones are still
    // judged.
    size_t at = 0;
    for (const std::string& f : c.Fragments) {
      const size_t found = body.find(f, at);
      EXPECT_NE(found, std::string::npos) << c.Name << ": " << f << "\n" << body;
      if (found != std::string::npos) at = found + f.size();
    }
    for (const std::string& f : c.Absent) EXPECT_EQ(body.find(f), std::string::npos) << c.Name << ": " << f << "\n" << body;
  }
}

TEST(HtmlValues, NumbersAndEscapes) {
  // A decimal comma in the process's locale changes nothing.
  const char* saved = setlocale(LC_NUMERIC, nullptr);
  // The string setlocale returns may be overwritten by the next setlocale call, so the name is
  // copied before the locale changes.
  const std::string before = saved ? saved : "C";
  // Where de_DE.UTF-8 isn't installed, setlocale returns null and changes nothing. The number
  // checks then run in the old locale, and the failure message tells which of the two was in
  // force.
  const bool comma = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  // A twip is a twentieth of a point: 283 / 20 = 14.15. Five significant digits are kept, so
  // 123457 / 20 = 6172.85 comes out as 6172.9, while 617.25 stays whole. Zero carries no unit.
  const std::pair<int32_t, const char*> points[] = {{360, "18pt"},     {283, "14.15pt"}, {1, "0.05pt"},
                                                    {0, "0"},          {-240, "-12pt"},  {31680, "1584pt"},
                                                    {12345, "617.25pt"}, {123457, "6172.9pt"}};
  for (const auto& [twips, text] : points) EXPECT_EQ(TwipsToCssPoints(twips), text) << twips << (comma ? " (comma locale)" : "");
  // These two must stay above the setlocale call that restores the old locale, or they would no
  // longer be tried with a decimal comma. The second shows the same rounding to five digits.
  EXPECT_EQ(CssNumber(360 / 240.0), "1.5");
  EXPECT_EQ(CssNumber(1.23456789), "1.2346");
  // The locale belongs to the whole process, so it is put back before anything else runs.
  setlocale(LC_NUMERIC, before.c_str());

  // Text keeps its quotes, drops the control characters U+0001, U+007F and U+0085, and turns half
  // a surrogate pair into U+FFFD. In a run of blanks all but the last become no-break spaces, so
  // three blanks give two of them and a plain one. The "a" after \xBD is a literal of its own
  // because it would otherwise be read as another hex digit of the escape.
  const std::pair<WideString, std::string> texts[] = {
      {u"a<b>&\"c'", "a&lt;b&gt;&amp;\"c'"},
      {u"\u00e9\u4e2d", "\xC3\xA9\xE4\xB8\xAD"},
      {u"x\u0001y\u007f\u0085z", "xyz"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {WideString(1, static_cast<char16_t>(0xD800)) + u"a", "\xEF\xBF\xBD" "a"},
      {u"a   b", "a\xC2\xA0\xC2\xA0 b"},
  };
  for (const auto& [in, out] : texts) EXPECT_EQ(HtmlEscapeText(in), out) << WideToUtf8(in);
  // Unlike text, an attribute value needs its double quotes escaped, and a carriage return is kept
  // as a character reference. The '>' may stay as it is inside quotes.
  EXPECT_EQ(HtmlEscapeAttribute(u"a\"b<c&d\re>\u0002"), "a&quot;b&lt;c&amp;d&#13;e>");
  // Backslashes become slashes, and é is escaped as its two UTF-8 bytes, C3 and A9.
  EXPECT_EQ(HtmlUrlFromPath(u"my dir\\p\u00e9.png"), "my%20dir/p%C3%A9.png");
  // The characters ?, = and & keep their meaning in the address, so they aren't percent-escaped.
  // The & is then written as &amp;, which means the result is ready for an attribute and must not
  // be escaped a second time.
  EXPECT_EQ(HtmlUrlFromPath(u"a\"<>b\u0007?x=1&y"), "a%22%3C%3Eb%07?x=1&amp;y");
  // A CSS hex escape runs until a blank, which belongs to the escape. That is why two blanks
  // follow the second \22: one ends the escape and the other is the blank of the name itself.
  EXPECT_EQ(CssFontName(u"O'Neil \"Sans\" <x>"), "'O\\'Neil \\22 Sans\\22  \\3C x>'");

  // The scheme is compared without regard to case or a leading blank, so " JavaScript:x" is
  // refused like the plain form. Targets without a scheme pass, and the "C:" of a path counts as a
  // drive, not as an unknown scheme.
  const std::pair<WideString, bool> links[] = {
      {u"http://a.org/", true},   {u"HTTPS://a.org/", true}, {u"ftp://a.org/f", true}, {u"mailto:a@b.org", true},
      {u"file:///tmp/a", true},   {u"#top", true},           {u"sub/page.htm", true},  {u"C:\\docs\\a.htm", true},
      {u"javascript:alert(1)", false}, {u" JavaScript:x", false}, {u"vbscript:x", false},
      {u"data:text/html,<b>", false},
  };
  for (const auto& [target, safe] : links) EXPECT_EQ(IsSafeLinkTarget(target), safe) << WideToUtf8(target);

  // One side is reused for three checks, so width and colour stay set throughout. Width 30 is
  // 1.5pt, and 0x0000FF is red because the low byte holds red. Style 26 leaves the colour out of
  // the result, and style 255 leaves out the width as well.
  TBorderSide side;
  side.Width = 30;
  side.Style = 3;
  side.Color = 0x0000FF;
  EXPECT_EQ(BorderSideToCss(side, "-top"), "border-top:1.5pt double red;");
  side.Style = 26;
  EXPECT_EQ(BorderSideToCss(side, ""), "border:1.5pt outset;");
  side.Style = 255;
  EXPECT_EQ(BorderSideToCss(side, "-left"), "border-left:none;");
  EXPECT_EQ(PaddingToCss(100, 100, 100, 100), "padding:5pt;");
  // CSS lists top, right, bottom, left, so this result shows that the first two arguments are the
  // left and right sides: 108 / 20 = 5.4pt. Four equal values shrink to one.
  EXPECT_EQ(PaddingToCss(108, 108, 0, 0), "padding:0 5.4pt 0 5.4pt;");
}

namespace {

// mkdtemp writes the real name over the six X's in place, so it needs the string's own buffer, and
// tmpl holds the folder's name afterwards. The result ends in a slash so that callers can append a
// file name directly. Removing the folder is up to the caller.
std::string MakeTempFolder(const char* name) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  EXPECT_NE(mkdtemp(tmpl.data()), nullptr);
  return tmpl + "/";
}

// Binary mode keeps the bytes as they are, which the picture signatures need. A file that can't be
// opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Python's HTML parser: every start tag with its attributes, one a line ("a id=x|href=y").
const char* const kListTags = R"(
import sys, html.parser
class P(html.parser.HTMLParser):
    def handle_starttag(self, tag, attrs):
        print(tag + ' ' + '|'.join(k + '=' + (v or '') for k, v in attrs))
P().feed(open(sys.argv[1], encoding='utf-8').read())
)";

}  // namespace

// Quotes, angle brackets and ampersands are put into a bookmark name, a link, its tip and the
// document's title and author. Python's parser undoes the escapes, so its listing shows where each
// value really ends.
TEST(HtmlWriter, HostileNamesStayInsideTheirAttributes) {
  REQUIRE_TOOL("xmllint");
  REQUIRE_TOOL("python3");
  // Quotes inside a field's quoted argument are escaped twice: once for the field code, and once
  // more for the builder's own string. The builder's \\\"1\\\" becomes \"1\" in the field code,
  // and that stands for "1" in the address.
  auto doc = BuildPars({
      R"({field< #0 kind 1 "x\" onmouseover=\"y<"}"marked"{field> #0 kind 1 "x\" onmouseover=\"y<"})",
      R"({field< #1 kind 0 type 88 "HYPERLINK \"http://a.org/q?a=\\\"1\\\"&b=<2>\" \\o \"say \\\"hi\\\" <now>\""}"odd"{field> #1 kind 0 type 88})",
      R"({field< #2 kind 0 type 88 "HYPERLINK \"javascript:alert(1)\""}"script"{field> #2 kind 0 type 88})",
      R"("a < b & c > d")",
  });
  doc->SaveAsWeb_Info.Title = u"T<i>tle & \"q\"";
  doc->SaveAsWeb_Info.Author = u"Ann \"A\" <Author>";
  const std::string folder = MakeTempFolder("zex-html-hostile");
  const std::string page = folder + "page.htm";
  std::ofstream(page, std::ios::binary) << WriteHtmlToMemory(*doc);
  std::string out;
  EXPECT_TRUE(RunTool({"xmllint", "--html", "--noout", page}, 60, &out)) << out;
  // With --noout the tool doesn't print the page, so whatever it does print is a complaint.
  EXPECT_EQ(out, "") << ReadAll(page);
  ASSERT_TRUE(RunTool({"python3", "-c", kListTags, page}, 60, &out)) << out;
  // The line breaks at both ends pin the whole line: the tag has an id and no other attribute.
  EXPECT_NE(out.find("\na id=x\" onmouseover=\"y<\n"), std::string::npos) << out;
  // Inside the address, quotes and angle brackets are percent-escaped and stay so after parsing,
  // while the tip comes back with its plain characters.
  EXPECT_NE(out.find("\na href=http://a.org/q?a=%221%22&b=%3C2%3E|title=say \"hi\" <now>"), std::string::npos) << out;
  EXPECT_NE(out.find("meta name=Author|content=Ann \"A\" <Author>"), std::string::npos) << out;
  // The first "onmouseover=" in the listing has to be the one inside the id's value, where three
  // characters, x, a quote and a blank, stand before it. An attribute split off earlier would be
  // found first and break the equality.
  EXPECT_EQ(out.find("onmouseover="), out.find("x\" onmouseover=") + 3) << "an attribute of its own";
  EXPECT_EQ(out.find("javascript"), std::string::npos) << out;
  std::filesystem::remove_all(folder);
}

// A page with formatting, a link, a table with a merged cell, a footnote and a picture, read by
// three outside parsers: xmllint finds no error, pandoc's and LibreOffice's text keep the words
// in order (the note after the body), and the picture file is a PNG.
TEST(HtmlWriter, OutsideReadersTakeTheWebPage) {
  REQUIRE_TOOL("xmllint");
  REQUIRE_TOOL("pandoc");
  REQUIRE_TOOL("soffice");
  auto doc = BuildDoc(
      "par 0 \"Plain \"{Bold=1}\"bold\"{Bold=0}\" and \"{Italic=1}\"italic\"{Italic=0}\" words\"{containerbreak}\n"
      "par 1 {field< #0 kind 0 type 88 \"HYPERLINK \\\"https://example.org/x y\\\"\"}\"linked\"{field> #0 kind 0 type 88}"
      "\" text\"{field< #1 kind 3 flags=1 link=#2}{notemark}{field> #1 kind 3}{containerbreak}\n"
      "par 2 \"alpha\"{cell}\npar 3 \"beta\"{cell}\npar 4 {row merge=1,0}\n"
      "par 5 \"\"{cell}\npar 6 \"gamma\"{cell}\npar 7 {row merge=2,0}\n"
      "par 8 \"Picture \"{shape png 40x20}{containerbreak}\n"
      "par 9 story=1 {field< #2 kind 2 link=#1}{field< #3 kind 4}{notemark}{field> #3 kind 4}\" footnotetext\"{containerbreak}"
      "{field> #2 kind 2}\n");
  const std::string folder = MakeTempFolder("zex-html-e2e");
  const std::string page = folder + "Report.htm";
  // The page goes to a real file rather than to memory because its picture is checked as a file of
  // its own beside it.
  ASSERT_TRUE(WriteWebPageOf(*doc, Utf8ToWide(page)));
  const std::string html = ReadAll(page);
  std::string out;
  EXPECT_TRUE(RunTool({"xmllint", "--html", "--noout", page}, 60, &out)) << out;
  EXPECT_EQ(out, "") << html;
  // The first column's cells have merge=1 and then merge=2, a start and its continuation, so a
  // single cell covers both rows.
  EXPECT_NE(html.find("rowspan=\"2\""), std::string::npos) << html;
  EXPECT_NE(html.find("<b>bold</b>"), std::string::npos) << html;
  EXPECT_NE(html.find("<i>italic</i>"), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"https://example.org/x%20y\""), std::string::npos) << html;

  // The picture: a PNG file the page names.
  const size_t src = html.find("<img alt=\"\" src=\"");
  ASSERT_NE(src, std::string::npos) << html;
  // The text searched for is 17 characters long, so start is the first character of the file name
  // and the next quote ends it.
  const size_t start = src + 17;
  const std::string name = html.substr(start, html.find('"', start) - start);
  const std::string png = ReadAll(folder + name);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;

  // The note's word stands last although its mark comes after "text", since the page puts notes
  // below the body. These are plain substring searches, so "text" would also match inside
  // "footnotetext"; the moving position makes it match the earlier one.
  const std::vector<std::string> words = {"Plain", "bold", "italic", "words", "linked", "text",
                                          "alpha", "beta", "gamma", "Picture", "footnotetext"};
  auto inOrder = [&](const std::string& text, const char* judge) {
    size_t at = 0;
    for (const std::string& w : words) {
      const size_t found = text.find(w, at);
      EXPECT_NE(found, std::string::npos) << judge << ": " << w << "\n" << text;
      if (found != std::string::npos) at = found + w.size();
    }
  };
  ASSERT_TRUE(RunTool({"pandoc", "-f", "html", "-t", "plain", page}, 60, &out)) << out;
  inOrder(out, "pandoc");
  ASSERT_TRUE(ConvertWithLibreOffice("html", {page}, "txt:Text (encoded):UTF8", folder + "lo"));
  // The text file takes the page's base name, so Report.htm becomes Report.txt in the output
  // folder.
  inOrder(ReadAll(folder + "lo/Report.txt"), "LibreOffice");
  std::filesystem::remove_all(folder);
}

TEST(HtmlWriter, OneGlyphFileForTwoEqualSymbolCharacters) {
  auto doc = BuildPars({R"("text "{Font="Symbol"}"aab"{Font="Times New Roman"}" more text here")"});
  TRegFont* symbol = FindInstalledFont(u"Symbol", 0);
  ASSERT_NE(symbol, nullptr);
  // The mark goes on the installed font's entry, not on the document, so it is taken off again
  // once the page is written. With it set, the writer draws the font's characters as pictures.
  symbol->SetSymbol(true);
  const std::string folder = MakeTempFolder("zex-html-glyphs");
  ASSERT_TRUE(WriteWebPageOf(*doc, Utf8ToWide(folder + "g.htm")));
  symbol->ForgetSymbol();
  const std::string html = ReadAll(folder + "g.htm");
  std::vector<std::string> sources;
  // Sources are collected in page order, one for each picture tag, with repeats kept, because the
  // checks below compare them by position.
  for (size_t at = html.find("<img alt=\"\" src=\""); at != std::string::npos; at = html.find("<img alt=\"\" src=\"", at + 1)) {
    const size_t start = at + 17;
    sources.push_back(html.substr(start, html.find('"', start) - start));
  }
  // "aab" gives three pictures: the two a's must share one file and the b must have another.
  ASSERT_EQ(sources.size(), 3u) << html;
  EXPECT_EQ(sources[0], sources[1]);
  EXPECT_NE(sources[0], sources[2]);
  for (const std::string& s : sources) {
    // The folder is named after the page, g.htm giving g_files, and the source is relative to the
    // page, so it can be appended to the page's folder to open the file.
    EXPECT_EQ(s.rfind("g_files/Img", 0), 0u) << s;
    EXPECT_EQ(ReadAll(folder + s).substr(1, 3), "PNG") << s;
  }
  EXPECT_EQ(html.find(">aab<"), std::string::npos) << html;
  std::filesystem::remove_all(folder);
}

TEST(HtmlWriter, ClipboardModeWritesAFragment) {
  auto doc = BuildPars({R"("copied")", R"({shape rule})"});
  // The switch is global, so it is turned off right after the write, before the checks. Left on,
  // it would change what later tests write.
  ClipboardCopyMode() = true;
  const std::string page = WriteHtmlToMemory(*doc);
  ClipboardCopyMode() = false;
  EXPECT_EQ(page.rfind("<html>\r\n<head>\r\n", 0), 0u) << page;
  const size_t start = page.find("<body>\r\n<!--StartFragment-->\r\n\r\n<p>copied</p>\r\n");
  const std::string tail = "\r\n<!--EndFragment-->\r\n</body>\r\n</html>";
  const size_t end = page.find(tail);
  EXPECT_NE(start, std::string::npos) << page;
  EXPECT_NE(end, std::string::npos) << page;
  // The tail must be the very last thing in the page: its position plus its length equals the
  // page's size.
  EXPECT_EQ(page.size(), end + tail.size()) << "nothing after the end";
  // The second paragraph's rule shape becomes an hr element in clipboard mode, so it needs no
  // picture file.
  EXPECT_NE(page.find("<hr style=\"width:100%;height:1.5pt;"), std::string::npos) << page;
}

// The range starts at paragraph 4, the "d" cell, yet "c" is expected as well: a row that is
// entered part way is written whole. The row above it, with "a" and "b", stays out.
TEST(HtmlWriter, ARangeStartingInsideATableWritesItsRowsOnly) {
  auto doc = BuildDoc("par 0 \"a\"{cell}\npar 1 \"b\"{cell}\npar 2 {row}\npar 3 \"c\"{cell}\npar 4 \"d\"{cell}\npar 5 {row}\n"
                      "par 6 \"after\"{containerbreak}\npar 7 \"not saved\"{containerbreak}\n");
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &target;
  // Format is left at its default here, and the range is set by hand instead of by
  // SetRangeToMainPart.
  o.Flags |= sfHtml;
  o.Range.Start.Pos = TTextPos{4, 0};
  // Position 3 in paragraph 6 cuts "after" down to "aft", and paragraph 7 lies wholly outside.
  o.Range.End.Pos = TTextPos{6, 3};
  EXPECT_FALSE(doc->WriteFile(o));
  const std::string body = BodyOf(std::string(reinterpret_cast<const char*>(target.Data), static_cast<size_t>(target.Size)));
  EXPECT_NE(body.find("<tr><td valign=\"top\""), std::string::npos) << body;
  EXPECT_NE(body.find("<p>c</p></td><td"), std::string::npos) << body;
  EXPECT_NE(body.find("<p>d</p></td></tr></table><p>aft</p>"), std::string::npos) << body;
  EXPECT_EQ(body.find("<p>a</p>"), std::string::npos) << body;
  EXPECT_EQ(body.find("not saved"), std::string::npos) << body;
}

namespace {

// The words of a text (letters, digits and bytes of multi-byte characters), counted.
std::multiset<std::string> WordsOf(std::string text) {
  // No-break spaces and byte order marks part words too.
  for (const char* mark : {"\xC2\xA0", "\xEF\xBB\xBF"})
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) text.replace(at, mark[0] == '\xC2' ? 2 : 3, " ");
  // A superscript digit is a digit (pandoc writes x<sup>2</sup> as x²).
  for (const auto& [sup, digit] : {std::pair<const char*, const char*>{"\xC2\xB9", "1"}, {"\xC2\xB2", "2"}, {"\xC2\xB3", "3"}})
    for (size_t at = text.find(sup); at != std::string::npos; at = text.find(sup, at)) text.replace(at, 2, digit);
  // Digits and letters part too: a note number stands next to its word in one reader's text and
  // apart in another's.
  std::multiset<std::string> out;
  std::string word;
  // Tells whether the word being gathered is made of digits; it is set by the word's first
  // character and holds until the word ends.
  bool digits = false;
  // The added blank ends the last word, which would otherwise never be inserted. The bytes are
  // unsigned because isalnum and isdigit are not defined for negative values.
  for (unsigned char c : text + " ") {
    const bool wordChar = std::isalnum(c) || c >= 0x80;
    // A word ends at a separator or where digits and letters meet, so "word1 x" gives "word", "1"
    // and "x". Bytes from 0x80 up count as letters, which keeps words with accents in one piece.
    if (!word.empty() && (!wordChar || (std::isdigit(c) != 0) != digits)) {
      out.insert(word);
      word.clear();
    }
    if (wordChar) {
      if (word.empty()) digits = std::isdigit(c) != 0;
      word += static_cast<char>(c);
    }
  }
  // A bullet of a symbol font is a picture in the page.
  out.erase("\xE2\x80\xA2");
  return out;
}

// LibreOffice's text export of a document with each line's list label taken off: the page's
// lists draw their labels, which outside readers show in forms of their own ("a." for "1.a)",
// "-" for a bullet).
std::string WithoutLabels(const std::string& text) {
  std::string out, line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(' ');
    // A line with no blank after its first word has no label followed by text, so it is kept as it
    // is.
    const size_t end = start == std::string::npos ? std::string::npos : line.find(' ', start);
    if (end != std::string::npos) {
      const std::string first = line.substr(start, end - start);
      const bool bullet = first == "\xE2\x80\xA2" || first == "\xE2\x97\xA6" || first == "\xE2\x96\xAA";
      // A number label is 2 to 12 bytes long and ends in a dot or bracket after a letter or digit:
      // "iv." and "1.a)" both fit. An ordinary first word such as "No." fits too and is dropped
      // with them, so the pages aren't asked for it.
      const bool number = first.size() >= 2 && first.size() <= 12 && (first.back() == '.' || first.back() == ')') &&
                          std::isalnum(static_cast<unsigned char>(first[first.size() - 2]));
      // The indent goes with the label, while the blank after it stays.
      if (bullet || number) line.erase(0, end);
    }
    out += line + "\n";
  }
  return out;
}

// Counts matter: a word found twice in theirs and once in ours is reported once. Words that only
// ours has, such as list labels, are ignored. set_difference needs sorted input, which multisets
// give. An empty result means that nothing is missing.
std::string MissingWords(const std::multiset<std::string>& theirs, const std::multiset<std::string>& ours) {
  std::multiset<std::string> missing;
  std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::inserter(missing, missing.end()));
  std::string s;
  for (const auto& w : missing) s += " " + w;
  return s;
}

}  // namespace

// The project's fixtures as LibreOffice made them (.docx and .rtf), read by our readers and
// written by docconv as web pages: LibreOffice's and pandoc's text of each page holds every word
// of LibreOffice's text of the fixture (list labels aside), the pages parse without errors and the pictures beside
// them are pictures.
TEST(HtmlWriter, FixturePagesKeepTheirWords) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pandoc");
  REQUIRE_TOOL("xmllint");
  const std::string folder = MakeTempFolder("zex-html-fixtures");
  struct TPage {
    std::string Name, Page, Text;
  };
  std::vector<TPage> pages;
  for (const auto& f : ConvertedFixtures()) {
    for (const std::string& source : {f.Docx, f.Rtf}) {
      if (!std::filesystem::exists(source)) continue;
      // The extension becomes part of the name, as in "x-docx" and "x-rtf", so the two pages of
      // one fixture don't overwrite each other or their text files.
      const std::string name = f.Name + "-" + std::filesystem::path(source).extension().string().substr(1);
      const std::string page = folder + name + ".htm";
      std::string out;
      EXPECT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", source, page, "--to", "html"}, 120, &out)) << name << out;
      pages.push_back({name, page, f.Text});
    }
  }
  // Sources that don't exist are skipped above, so this floor keeps the test from passing with few
  // or no pages.
  ASSERT_GE(pages.size(), 6u);
  std::vector<std::string> files;
  for (const TPage& p : pages) files.push_back(p.Page);
  // All pages go through one conversion into a shared folder, which relies on the page names being
  // different.
  ASSERT_TRUE(ConvertWithLibreOffice("html-fixtures", files, "txt:Text (encoded):UTF8", folder + "lo", 600));
  for (const TPage& p : pages) {
    SCOPED_TRACE(p.Name);
    std::string out;
    EXPECT_TRUE(RunTool({"xmllint", "--html", "--noout", p.Page}, 60, &out)) << out;
    EXPECT_EQ(out, "");
    // Labels are taken off the fixture's text alone. The pages' texts may keep theirs, since extra
    // words there do no harm.
    const std::multiset<std::string> theirs = WordsOf(WithoutLabels(ReadAll(p.Text)));
    EXPECT_EQ(MissingWords(theirs, WordsOf(ReadAll(folder + "lo/" + p.Name + ".txt"))), "") << "LibreOffice";
    ASSERT_TRUE(RunTool({"pandoc", "-f", "html", "-t", "plain", "--wrap=none", p.Page}, 60, &out)) << out;
    EXPECT_EQ(MissingWords(theirs, WordsOf(out)), "") << "pandoc";
    const std::string pictures = folder + p.Name + "_files";
    // A page without pictures may have no such folder, and that is not a failure.
    if (std::filesystem::exists(pictures))
      for (const auto& e : std::filesystem::directory_iterator(pictures)) {
        const std::string head = ReadAll(e.path().string()).substr(0, 8);
        // PNG has its name after a first byte, hence the offset of 1. The FF D8 FF bytes start a
        // JPEG, and an SVG starts either with its own tag or with an XML declaration.
        const bool picture = head.compare(1, 3, "PNG") == 0 || head.compare(0, 3, "\xFF\xD8\xFF") == 0 ||
                             head.compare(0, 4, "<svg") == 0 || head.compare(0, 5, "<?xml") == 0;
        EXPECT_TRUE(picture) << e.path();
      }
  }
  std::filesystem::remove_all(folder);
}
