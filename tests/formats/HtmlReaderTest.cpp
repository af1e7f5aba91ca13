// Pasted HTML read through the load routine: the tree the tokenizer makes, text and white space,
// CSS values and properties, lists, tables, links, bookmarks, rules, pictures and quotations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "files/DocFormat.h"
#include "files/ReadContext.h"
#include "formats/HtmlReader.h"
#include "foundation/Urls.h"
#include "platform/rtl/Strings.h"

namespace {

// Runs small pieces of HTML through the paste route and compares what comes out with expected
// text. PasteBlock is the base: it makes a document without a window, sets the paste target before
// loading, and returns the document, or null when the load fails. Paste first wraps a bare page as
// a clipboard block, Dump turns the document into text, and CheckCases looks for fragments of that
// text in order. The tests of the tokenizer, references, CSS values and addresses call those
// functions directly and need no document.
std::unique_ptr<TDoc> PasteBlock(const std::string& block, uint8_t pasteTarget = 0) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  doc->PasteTarget = pasteTarget;
  if (!LoadHtmlBlock(*doc, block)) return nullptr;
  return doc;
}

// Tests that need a block with a missing or wrong header call PasteBlock themselves, since this
// always builds the block from the page.
std::unique_ptr<TDoc> Paste(const std::string& page, uint8_t pasteTarget = 0) {
  return PasteBlock(HtmlClipboardBlockOf(page), pasteTarget);
}

// The paragraphs' lines of the dump (and the list lines).
std::string Dump(const std::string& page, uint8_t pasteTarget = 0) {
  auto doc = Paste(page, pasteTarget);
  // A failed load becomes a text that no expected fragment matches, so it shows up as a plain test
  // failure.
  if (!doc) return "<not read>";
  return DumpDocument(*doc);
}

::testing::AssertionResult HasInOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& p : parts) {
    const size_t found = text.find(p, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing \"" << p << "\" in\n" << text;
    // The next search starts after this match, so the parts must come in order and cannot overlap,
    // while other text may stand between them. A part that must be absent cannot be tested this
    // way.
    at = found + p.size();
  }
  return ::testing::AssertionSuccess();
}

// Expected holds fragments of the dump in the order they must appear, not the whole dump.
struct TCase {
  const char* Name;
  std::string Page;
  std::vector<std::string> Expected;
};

void CheckCases(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(HasInOrder(Dump(c.Page), c.Expected));
  }
}

// The cases fix the tokenizer's own rules, which differ from a browser's in places. Single quotes
// do not quote, so 'x y' splits at the blank into a value and a second attribute. Upper-case tag
// names keep their case. An end tag with no open element is dropped, and img and br take no
// content, so the text after them becomes a sibling.
TEST(HtmlReader, TokenizerBuildsTheTreeWithImpliedClosesAndAttributes) {
  struct {
    const char* Page;
    const char* Tree;
  } cases[] = {
      {"<p>a<p>b", "<p>a</p><p>b</p>"},
      {"<ul><li>x<li>y</ul>", "<ul><li>x</li><li>y</li></ul>"},
      {"<table><tr><td>a<td>b<tr><td>c</table>", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"},
      {"<td nowrap valign=top>x", "<td nowrapvalign=\"top\">x</td>"},
      {"<img src=a.png/>b", "<img src=\"a.png\"></img>b"},
      {"<img src=a/b.png >c", "<img src=\"a/b.png\">{0}</img>c"},
      {"<br>a<br/>b", "<br></br>a<br></br>b"},
      {"<a title='x y'>t</a>", "<a title=\"'x\" y=\"\">t</a>"},
      {"<o:p>x</o:p>", "<op>x</op>"},
      {"a<!-- <b>no</b> -->b<!DOCTYPE html>c", "abc"},
      {"<span>a</b>b</span>", "<span>ab</span>"},
      {"<p title=\"&lt;&amp;\">x", "<p title=\"<&\">x</p>"},
      {"<P>x</P>", "<P>x</P>"},
      {"<div>  a \r\n  b  </div>", "<div>a b</div>"},
      {"<pre> a\n b</pre>", "<pre> a\r b</pre>"},
  };
  for (const auto& c : cases) EXPECT_EQ(DumpHtmlTree(c.Page), c.Tree) << c.Page;
}

// The names amp, lt, gt, quot, apos and nbsp are decoded, in lower case and with the semicolon,
// along with decimal and hexadecimal numbers. Other forms stay as written: &copy;, &AMP;, &amp
// without its semicolon, and the numbers 10 and 70000.
TEST(HtmlReader, ReferencesDecodeOnlyTheKnownForms) {
  struct {
    const char* In;
    const char16_t* Out;
  } cases[] = {
      {"a &amp;&#65;&#x42; &copy; b", u"a &AB &copy; b"},
      {"&lt;&gt;&quot;&apos;&nbsp;", u"<>\"'\u00A0"},
      {"&#10;&#70000;&amp", u"&#10;&#70000;&amp"},
      {"&;&AMP;&#x;", u"&;&AMP;&#x;"},
  };
  for (const auto& c : cases) {
    WideString w = Utf8ToWide(c.In);
    HtmlDecodeEntities(w);
    EXPECT_EQ(w, WideString(c.Out)) << c.In;
  }
}

// Sizes are in half-points and spacing in twips. A plain paragraph gets 240 twips, one line of 12
// points, above and below. The h1 has size 48, which is 24 points or 480 twips, and its 322 is
// 0.67 of that, rounded. Because P in upper case is not known as a paragraph, its text joins the
// text around it.
TEST(HtmlReader, TextAndBlocks) {
  CheckCases({
      {"an upper-case P is no paragraph", "<body>a<P>b</P>c</body>", {"par 0 story=0 length=3 \"abc\""}},
      {"missing end tags", "<body><p>one<p>two", {"\"one\"{containerbreak}", "\"two\"{containerbreak}"}},
      {"references", "<p>a &amp;&#65;&#x42; &copy; b</p>", {"\"a &AB &copy; b\""}},
      {"white space around blocks", "<body>  <div> a  <b> b </b>\r\n c </div>  <p> d </p> </body>",
       {"\"a\"{Bold=1}\" b\"{Bold=0}\" c\"{containerbreak}", "\"d\"{containerbreak}"}},
      {"br with and without slash", "<p> x <br> y<br/>z</p>", {"\"x\"{linebreak}\"y\"{linebreak}\"z\""}},
      {"pre keeps lines and blanks", "<pre>a  b\n  c</pre>", {"\"a  b\"{containerbreak}", "\"  c\"{containerbreak}"}},
      {"no header reads nothing", "", {"paragraphs=1"}},
      {"script is skipped", "<p>a<script>var x;</script>b</p>", {"\"ab\""}},
      {"default p margins", "<p>x</p>", {"format{SpaceBefore=240 SpaceAfter=240} \"x\""}},
      {"headings", "<h1>T</h1>", {"SpaceBefore=322 SpaceAfter=322} {Size=48}{Bold=1}\"T\""}},
  });
  // A block without "StartHTML:" and one whose offset lies beyond it add nothing.
  for (const std::string& block : {std::string("<p>x</p>"), std::string("Version:0.9\r\nStartHTML:0000009999\r\n<p>x</p>")}) {
    auto doc = PasteBlock(block);
    // The load itself succeeds for both blocks; only the content is missing, which leaves the one
    // empty paragraph.
    ASSERT_TRUE(doc);
    EXPECT_TRUE(HasInOrder(DumpDocument(*doc), {"paragraphs=1", "par 0 story=0 length=0"})) << block;
  }
}

TEST(HtmlReader, ADocumentThatAsksForNoContentGetsNone) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  doc->ReadPropertiesOnly = 1;
  std::string bytes = HtmlClipboardBlockOf("<p>x</p>");
  // The length is taken before the four zero bytes are added, so they lie behind the data but are
  // not counted in options.Length.
  const size_t length = bytes.size();
  bytes.append(4, '\0');
  TDocOpeningOptions options;
  options.Kind = 1;
  options.Format = dfHtml;
  // The options only point into bytes, so the string must stay alive and unchanged until Load
  // returns.
  options.Address = reinterpret_cast<const uint8_t*>(bytes.data());
  options.Length = static_cast<int32_t>(length);
  // Load still reports success; the page's "x" is simply not in the document.
  ASSERT_TRUE(doc->Load(options));
  EXPECT_TRUE(HasInOrder(DumpDocument(*doc), {"paragraphs=1", "par 0 story=0 length=0"}));
}

TEST(HtmlReader, CssValues) {
  // Names match in any case, and an unknown name gives -1.
  EXPECT_EQ(CssPropertyIndex("Font-Weight"), 29);
  EXPECT_EQ(CssPropertyIndex("colour"), -1);
  double v = 0;
  EXPECT_TRUE(CssTextToFloat("-.5", v));
  EXPECT_DOUBLE_EQ(v, -0.5);
  EXPECT_FALSE(CssTextToFloat("1,5", v));
  struct {
    const char* Text;
    bool Valid;
    // A twip is 1/1440 inch. A bare number counts as pixels of 15 twips, so "10" gives 150; 1cm is
    // 1440 / 2.54, rounded to 567.
    int32_t Twips;
  } lengths[] = {{"1in", true, 1440}, {"12pt", true, 240}, {"10", true, 150}, {"1cm", true, 567},
                 {"2em", true, 480},  {"1.5rem", true, 360}, {"3furlongs", false, 0}, {"pt", false, 0}};
  for (const auto& l : lengths) {
    // Both font sizes are 24 half-points, which is 240 twips, so 2em gives 480 and 1.5rem gives
    // 360.
    const TCssLength got = ParseCssLength(l.Text, 24, 24);
    EXPECT_EQ(got.Valid, l.Valid) << l.Text;
    if (l.Valid) {
      EXPECT_EQ(got.Twips, l.Twips) << l.Text;
    }
  }
  // A percentage keeps its unit, since there is no width here to take it from.
  EXPECT_EQ(ParseCssLength("50%", 24, 24).Unit, cuPercent);
  uint32_t c = 7;
  // Three-digit colours are refused here, which is why the paragraph with color: #f00 further down
  // gets no colour.
  EXPECT_FALSE(ParseCssColor("#f00", c));
  EXPECT_TRUE(ParseCssColor("rgb(100%, 0, 0)", c));
  EXPECT_EQ(c, 0xFFu);
  EXPECT_TRUE(ParseCssColor("#00FF00", c));
  EXPECT_EQ(c, 0xFF00u);
  EXPECT_FALSE(ParseCssColor("rgb(300, 0, 0)", c));
  EXPECT_FALSE(ParseCssColor("transparent", c));
  // Blanks separate the parts, but not inside quotes or brackets. The quotes are taken off and the
  // brackets stay.
  EXPECT_EQ(SplitCssValue("a  \"b c\" rgb(1, 2, 3)"), (std::vector<std::string>{"a", "b c", "rgb(1, 2, 3)"}));
  // A selector list matches if one of its parts does, and .note need only be one of the element's
  // classes. The descendant form "div p" is not matched, and ids are compared without regard to
  // case.
  EXPECT_TRUE(CssSelectorMatches("h1, p.note", "p", "", "x note", true));
  EXPECT_FALSE(CssSelectorMatches("div p", "p", "", "", true));
  EXPECT_TRUE(CssSelectorMatches("#Top", "div", "top", "", true));
  EXPECT_TRUE(CssSelectorMatches("*", "b", "", "", false));
  std::vector<TCssRule> rules;
  ParseHtmlStyleElement(" p { color: red } \n .a{} b{x:y}", rules);
  // The empty rule .a{} is dropped, which leaves p and b. The assertion must stop the test here,
  // because the next line indexes the second rule.
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[1].Selector, "b");
  std::vector<std::pair<int32_t, std::string>> pairs;
  ParseCssDeclarations(" color : red ;bogus: 1; margin:1em 0 !important ", pairs);
  // The unknown property bogus is left out. "!important" is kept as part of the value.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].second, "1em 0 !important");
}

// The expected numbers follow from a base size of 12 points and a text width of 9360 twips. Line
// height 1.5 at 12pt is 18pt, or 360 twips; an indent of 10% is 936; a margin of 10pt is 200.
// Where a value is refused, as with 2cm for a font size, the fragment shows the text with no
// format mark directly before it.
TEST(HtmlReader, CssProperties) {
  CheckCases({
      {"Arial leaves the base font", "<p style=\"font-family: Arial\">x</p>", {"\"x\""}},
      {"single quotes stay", "<p style=\"font-family: 'Courier New'\">x</p>", {"format{SpaceBefore=240 SpaceAfter=240} \"x\""}},
      {"monospace", "<p style=\"font-family: monospace\">x</p>", {"{Font=\"Courier New\"}\"x\""}},
      {"font shorthand", "<p style=\"font: italic bold 12pt/1.5 serif\">x</p>",
       {"LineSpacing=360", "{Bold=1}{Italic=1}\"x\""}},
      {"larger from 12 points", "<p><span style=\"font-size: larger\">x</span></p>", {"{Size=27}\"x\""}},
      {"centimetres leave the size", "<p><span style=\"font-size: 2cm\">x</span></p>", {"\"x\""}},
      {"three-digit colours", "<p style=\"color: #f00\">x</p>", {"SpaceAfter=240} \"x\""}},
      {"rgb()", "<p style=\"color: rgb(100%, 0, 0)\">x</p>", {"{Color=0x000000FF}\"x\""}},
      {"margin in the style attribute", "<p style=\"margin: 10pt 0\">x</p>", {"format{SpaceBefore=200 SpaceAfter=200} \"x\""}},
      {"class selector", "<html><head><style>p.note { font-weight: bold } div p { font-style: italic }</style></head>"
                         "<body><p class=\"a note\">x</p><div><p>y</p></div></body></html>",
       {"{Bold=1}\"x\"", "SpaceAfter=240} \"y\""}},
      {"wavy red underline", "<p style=\"text-decoration: underline wavy red\">x</p>",
       {"{Underline=11}{UnderlineColor=0x000000FF}\"x\""}},
      {"alignment, indent and background", "<p style=\"text-align: center; text-indent: 10%; background-color: yellow\">x</p>",
       {"FirstIndent=936 Alignment=1", "{BackColor=0x0000FFFF}\"x\""}},
      {"white on white is automatic", "<p style=\"color: white\">x</p>", {"SpaceAfter=240} \"x\""}},
      {"sup and font colour", "<p>a<sup>2</sup><font color=\"#0000ff\">b</font></p>", {"{VertPos=1}\"2\"", "{Color=0x00FF0000}{VertPos=0}\"b\""}},
  });
}

// The byte in a level's text is the index of the level whose number goes there, so the third
// nested ol has \x02. A ul inside an ol gets a list of its own but keeps its depth, hence List=#1
// with ListLevel=1. An li outside a list is plain text, and several paragraphs in one item are
// joined by line breaks so that they share one label.
TEST(HtmlReader, Lists) {
  CheckCases({
      {"ul in ol", "<ol><li>a<ul><li>b</li></ul></li><li>c</li></ol>",
       {"list 0", "level 0 start=1 style=0 text=\"\\x00.\"", "list 1", "level 1 start=1 style=23 text=\"\xC2\xB0\"",
        "char{Font=\"Symbol\"}", "\"a\"", "List=#1 ListLevel=1} \"b\"", "List=#0} \"c\""}},
      {"nested ul three deep", "<ul><li>a<ul><li>b<ul><li>c</li></ul></li></ul></li></ul>",
       {"level 0 start=1 style=23 text=\"\xC2\xB7\"", "level 1 start=1 style=23 text=\"\xC2\xB0\"",
        "level 2 start=1 style=23 text=\"\xC2\xA7\"", "char{Font=\"Wingdings\"}", "ListLevel=2} \"c\""}},
      {"nested ol three deep", "<ol><li>a<ol><li>b<ol><li>c</li></ol></li></ol></li></ol>",
       {"paragraphs=3", "level 2 start=1 style=0 text=\"\\x02.\"", "ListLevel=2} \"c\""}},
      {"upper-roman", "<ol style=\"list-style-type: upper-roman\"><li>x</li></ol>", {"level 0 start=1 style=1 text=\"\\x00.\""}},
      {"li outside a list", "<p>a<li>b</li>c</p>", {"\"abc\""}},
      {"ol without li", "<ol>x</ol>", {"style 0", "par 0 story=0 length=1 \"x\""}},
      {"two li without end tags", "<ul><li>a<li>b</ul>", {"List=#0} \"a\"", "List=#0} \"b\""}},
      {"empty item", "<ul><li></li><li>b</li></ul>", {"List=#0} {containerbreak}", "\"b\""}},
      {"paragraphs in an item", "<ol><li><p>a</p><p>b</p></li></ol>", {"\"a\"{linebreak}\"b\"{containerbreak}"}},
  });
}

// Edges are the cells' right borders in twips, over a text width of 9360. At width 50% the table
// has 4680; the first cell takes 50pt, or 1000, and the other two share 3680, giving 1000, 2840
// and 4680. In merge, 1 starts a vertical span, 2 continues it and 0 is an ordinary cell. The row
// record comes after its cells, so the fragments list the cells first.
TEST(HtmlReader, Tables) {
  CheckCases({
      {"adjacent tables", "<table><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>",
       {"\"a\"{cell}", "{row edges=9360}", "par 2 story=0 length=1 {containerbreak}", "\"b\"{cell}"}},
      {"rowspan 3", "<table><tr><td rowspan=3>a<td>b<tr><td>c<tr><td>d</table>",
       {"{row edges=4680,9360 merge=1,0}", "{cell}", "\"c\"{cell}", "{row edges=4680,9360 merge=2,0}", "{cell}", "\"d\"{cell}",
        "{row edges=4680,9360 merge=2,0}"}},
      {"two spanning cells above", "<table><tr><td rowspan=2>a<td rowspan=2>b<td>c<tr><td>d</table>",
       {"merge=1,1,0}", "{cell}", "{cell}", "\"d\"{cell}", "merge=2,2,0}"}},
      {"50 % with 1000 twips", "<table width=\"50%\"><tr><td style=\"width: 50pt\">a<td>b<td>c</table>",
       {"{row edges=1000,2840,4680}"}},
      {"colspan", "<table><tr><td colspan=2>a<tr><td>b<td>c</table>", {"{row edges=9360}", "{row edges=4680,9360}"}},
      {"header cells", "<table><tr><th>h</th></tr></table>", {"Alignment=1", "{Bold=1}\"h\"{cell}"}},
      {"shaded cell and padding", "<table><tr><td style=\"background: #ff0000; padding: 1pt 2pt\">x</td></tr></table>",
       {"\"x\"{cell}", "{row edges=9360}"}},
      {"a table in a cell is its content", "<table><tr><td><table><tr><td>in</td></tr></table></td></tr></table>",
       {"\"in\"{cell}", "{row edges=9360}"}},
      {"64 cells make two rows", "<table><tr>" + [] {
         std::string s;
         // A row holds at most 63 cells, so cell 63 moves to a row of its own. An even share of
         // 9360 would be under 180 twips, yet each cell gets 180, which puts the last edge at 63 *
         // 180 = 11340.
         for (int i = 0; i < 64; ++i) s += "<td>" + std::to_string(i) + "</td>";
         return s;
       }() + "</tr></table>",
       {"\"62\"{cell}", "{row edges=180,360,", "11340}", "\"63\"{cell}", "{row edges=180}"}},
      {"a cell after 62 continuation cells", "<table><tr>" + [] {
         std::string s;
         // Cells 0 to 62 fill the first row, and each reaches down into the second, whose only
         // cell of its own is x.
         for (int i = 0; i < 63; ++i) s += "<td rowspan=2>" + std::to_string(i) + "</td>";
         return s;
       }() + "</tr><tr><td>x</td></tr></table>",
       {"\"62\"{cell}", "{row edges=", "{cell}", "\"x\"{cell}", "{row edges="}},
  });
  // A paste into a table cell reads a table as text.
  const std::string refused = Dump("<table><tr><td>a</td><td>b</td></tr></table>", ptInTable);
  // HasInOrder can prove only that something is present, so the missing cell marks need a search
  // of their own.
  EXPECT_EQ(refused.find("{cell}"), std::string::npos) << refused;
  EXPECT_TRUE(HasInOrder(refused, {"\"ab\""}));
}

// A link without text gets a blank so that the field has something to show. A link inside a link,
// or an id used twice, adds no second field. For the rule, 50% gives 500, red gives 255 and 4pt
// gives 80 twips.
TEST(HtmlReader, LinksBookmarksRulesAndQuotes) {
  CheckCases({
      {"href #top", "<p><a href=\"#top\">x</a></p>", {"{field< #0 kind 0 type 88 \"HYPERLINK \\\\l \\\"top\\\"\"}", "\"x\"{field>"}},
      {"a link without text", "<p><a href=\"http://a.example/\"></a></p>", {"HYPERLINK \\\"http://a.example/\\\"\"}", "\" \"{field>"}},
      {"links in links add none", "<a href=\"#a\">x<a href=\"#b\">y</a></a>", {"fields=1"}},
      {"bookmarks from id", "<p id=\"top\">x</p><p id=\"top\">y</p>", {"fields=1", "kind 1", "\"top\""}},
      {"a rule", "<hr align=left style=\"width: 50%; height: 4pt; color: red\">",
       {"{shape rule", "385:255", "915:500", "917:80"}},
      {"nested q", "<p><q>a <q>b</q></q></p>", {"\"\\\"a \\\"b\\\"\\\"\""}},
      {"quotes property", "<p><q style=\"quotes: &quot;&lt;&lt;&quot; &quot;&gt;&gt;&quot;\">a</q></p>", {"\"<<a>>\""}},
  });
  auto doc = Paste("<p id=\"b1\">x</p>", ptOutsideBody);
  ASSERT_TRUE(doc);
  // With this paste target the id makes no bookmark, so the document has no field.
  EXPECT_EQ(doc->Fields->Count, 0);
}

TEST(HtmlReader, DeepNestingStaysWithinTheLimit) {
  std::string page;
  for (int i = 0; i < 5000; ++i) page += "<div>";
  page += "deep";
  auto doc = Paste(page);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(HasInOrder(DumpDocument(*doc), {"\"deep\""}));
  std::string paragraphs;
  // Each p closes the one before it, so this page is wide where the div page is deep. The test
  // asks only that it loads.
  for (int i = 0; i < 100000; ++i) paragraphs += "<p>";
  ASSERT_TRUE(Paste(paragraphs + "x"));
}

// An empty base leaves the address alone, and an empty address gives the base. Otherwise the last
// part of the base's path is replaced: from /d/p.html, "../x/./a.png?q=1" goes up to the root,
// drops the single dot and keeps the query, giving /x/a.png?q=1. An address starting with // takes
// only the scheme from the base, and one with its own scheme ignores the base.
TEST(HtmlReader, ResolveUrl) {
  struct {
    const char16_t *Base, *Address, *Out;
  } cases[] = {
      {u"", u"a.png", u"a.png"},
      {u"http://h.example/d/p.html", u"", u"http://h.example/d/p.html"},
      {u"http://h.example/d/p.html", u"a.png", u"http://h.example/d/a.png"},
      {u"http://h.example/d/p.html", u"../x/./a.png?q=1", u"http://h.example/x/a.png?q=1"},
      {u"http://h.example/d/p.html", u"/a.png", u"http://h.example/a.png"},
      {u"https://h.example/d/", u"//o.example/a.png", u"https://o.example/a.png"},
      {u"file:///home/u/p.html", u"pic.png", u"file:///home/u/pic.png"},
      {u"http://h.example/", u"ftp://f.example/a", u"ftp://f.example/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveUrl(c.Base, c.Address), WideString(c.Out)) << WideToUtf8(c.Address);
}

}  // namespace
