// Hand-written packages read through the load routine: text, runs, paragraphs and styles, lists,
// fields, notes, sections, headers, pictures and tables.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <zlib.h>

#include "document/Par.h"
#include "document/ParList.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "document/Tables.h"
#include "files/ReadContext.h"
#include "tests/formats/LabelledText.h"
#include "tests/formats/OdtTestSupport.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

using namespace odttest;

namespace {


// Whether the text holds the parts in that order.
::testing::AssertionResult HasInOrder(const std::string& text, const std::vector<std::string>& parts) {
  // The search resumes behind each match, so the parts can't overlap, and a part listed twice must
  // occur twice. Text between the parts is passed over, which means a check built on this proves
  // what is present and in what order, not that nothing else stands there. An empty list succeeds
  // on any text.
  size_t at = 0;
  for (const std::string& p : parts) {
    const size_t found = text.find(p, at);
    // The whole text goes into the failure message, because the missing part alone doesn't show
    // which earlier match moved the search past it.
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing \"" << p << "\" in\n" << text;
    at = found + p.size();
  }
  return ::testing::AssertionSuccess();
}

// Builds one style element from strings pasted in as they are. Nothing is escaped, so names and
// attributes have to be valid XML already. The family says how the style is applied: the cases use
// paragraph, text, section and the table families.
std::string Style(const std::string& name, const std::string& family, const std::string& inner, const std::string& attrs = "") {
  return "<style:style style:name=\"" + name + "\" style:family=\"" + family + "\"" + attrs + ">" + inner + "</style:style>";
}
// The text properties never have children here, so the element closes itself, unlike the paragraph
// properties, which may hold tab stops.
std::string TextProps(const std::string& attrs) { return "<style:text-properties " + attrs + "/>"; }
// The inner text takes child elements such as the tab stops; with the default the element is
// simply empty.
std::string ParProps(const std::string& attrs, const std::string& inner = "") {
  return "<style:paragraph-properties " + attrs + ">" + inner + "</style:paragraph-properties>";
}

// One row of a table-driven test: the pieces of a small package and what the dump of the loaded
// document must show. Rows are filled by position, so the order of the fields matters to each
// initializer below.
struct TCase {
  const char* Name;
  // The first three strings go into styles.xml (named styles, automatic styles and page layouts,
  // master pages), the last two into content.xml. The split matters because both parts may hold
  // automatic styles of the same name.
  std::string NamedStyles, StylesAutos, Masters, ContentAutos, Body;
  // Pieces of the dump in the order in which they must appear, matched exactly as text. A piece
  // that runs from one token into the next, such as a closing brace followed by quoted text, also
  // proves that nothing was written between them.
  std::vector<std::string> Expected;
};

// Loads one case and compares its dump. The ASSERT leaves only this function when the load fails,
// so the loops that call it go on to their next case; the trace names the case in every failure
// below it.
void Check(const TCase& c) {
  SCOPED_TRACE(c.Name);
  auto doc = LoadOdt(Content(c.Body, c.ContentAutos), Styles(c.NamedStyles, c.StylesAutos, c.Masters));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(HasInOrder(DumpDocument(*doc), c.Expected));
}

// A PNG of red pixels.
std::string TinyPng(uint32_t w, uint32_t h) {
  // PNG stores its integers with the highest byte first, whatever the byte order of the machine:
  // 100 becomes the bytes 00 00 00 64.
  auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto chunk = [&](const std::string& type, const std::string& data) {
    // A chunk's checksum covers its type and its data but not its length, so the two are joined
    // first and the length is written from the data alone.
    const std::string td = type + data;
    return be(static_cast<uint32_t>(data.size())) + td +
           be(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(td.data()), static_cast<uInt>(td.size()))));
  };
  // The uncompressed image: each row is one leading byte and three bytes per pixel, so 100 x 20
  // pixels make 20 * 301 = 6020 bytes.
  std::string raw;
  for (uint32_t y = 0; y < h; y++) {
    // Each row of a PNG starts with the number of its filter; 0 means the pixel bytes are stored
    // unchanged.
    raw += '\0';
    // The length is given because the literal holds zero bytes: without it the string would end
    // after the first byte and each pixel would be one byte instead of three.
    for (uint32_t x = 0; x < w; x++) raw += std::string("\xff\0\0", 3);
  }
  // The buffer must have room for the worst case before compressing. The call then overwrites size
  // with the bytes really used, and the string is cut to that, as the chunk's length and checksum
  // are taken from the whole string.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string z(size, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  z.resize(size);
  // The header data is also built with an explicit length, since its zero bytes would otherwise
  // end it early. The order is fixed by the format: signature, header, pixels, end.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be(w) + be(h) + std::string("\x08\x02\0\0\0", 5)) + chunk("IDAT", z) +
         chunk("IEND", "");
}

// A plain paragraph style without properties. The cases that load it expect their unstyled
// paragraphs to come out as Style=1, and without it that number could belong to another style of
// the case.
const std::string kStandard = Style("Standard", "paragraph", "");

// The manifest LibreOffice wants of a package it opens.
const char* const kManifest =
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
    "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
    "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
    "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
    "</manifest:manifest>";

// Each case puts one rule about styles into a package and looks for its result in the dump. Font
// sizes are dumped in half-points, so 11pt reads as 22. Colours are dumped with red in the lowest
// byte, so #ff0000 reads as 0x000000FF. Lengths are in twips, 1440 to the inch. List levels count
// from 0, so level 3 of the file is level 2 of the dump.
TEST(OdtReader, StylesAndProperties) {
  // Worked sizes: 150% of 12pt is 18pt, dumped as 36; 150% of a 10pt default is 30; 50% of 20pt
  // gives the paragraph 20, and the span's 200% counts from that, giving 40. In the loop, A comes
  // to 36, which is 150% of 24 and not of B's 20, and A has no base while B is based on A. Columns
  // share 12240 - 2 * 1440 = 9360 twips: 4680 each for two, 146 for 64. In the page layout the top
  // margin is 1440 + 720 = 2160 and the bottom one 1440 + 360 = 1800.
  const TCase cases[] = {
      {"points", Style("A", "paragraph", TextProps("fo:font-size=\"11pt\"")), "", "", "", "<text:p text:style-name=\"A\">a</text:p>",
       {"\"A\"", "char{Size=22}"}},
      {"percentage of a sized parent",
       Style("Big", "paragraph", TextProps("fo:font-size=\"12pt\"")) +
           Style("Bigger", "paragraph", TextProps("fo:font-size=\"150%\""), " style:parent-style-name=\"Big\""),
       "", "", "", "<text:p text:style-name=\"Bigger\">a</text:p>", {"\"Bigger\"", "Size=36"}},
      {"percentage without sized ancestors",
       "<style:default-style style:family=\"paragraph\">" + TextProps("fo:font-size=\"10pt\"") + "</style:default-style>" +
           Style("P", "paragraph", TextProps("fo:font-size=\"150%\"")),
       "", "", "", "<text:p text:style-name=\"P\">a</text:p>", {"\"P\"", "Size=30"}},
      {"automatic percentage of its parent; span percentage of the paragraph",
       kStandard + Style("Big", "paragraph", TextProps("fo:font-size=\"20pt\"")), "", "",
       Style("P1", "paragraph", TextProps("fo:font-size=\"50%\""), " style:parent-style-name=\"Big\"") +
           Style("T1", "text", TextProps("fo:font-size=\"200%\"")),
       "<text:p text:style-name=\"P1\">a<text:span text:style-name=\"T1\">b</text:span></text:p>",
       {"{Size=20}", "\"a\"{Size=40}\"b\"{Size=20}"}},
      {"weights and styles", kStandard, "", "",
       Style("T1", "text", TextProps("fo:font-weight=\"600\" fo:font-style=\"oblique\"")) +
           Style("T2", "text", TextProps("fo:font-weight=\"normal\"")),
       "<text:p><text:span text:style-name=\"T1\">a<text:span text:style-name=\"T2\">b</text:span></text:span></text:p>",
       {"{Italic=1}{Bold=1}\"a\"{Bold=0}\"b\"{Bold=1}"}},
      {"languages", kStandard, "", "",
       Style("T1", "text", TextProps("fo:language=\"en\" fo:country=\"US\"")) + Style("T2", "text", TextProps("fo:language=\"zxx\"")) +
           Style("T3", "text", TextProps("fo:language=\"en\"")),
       "<text:p><text:span text:style-name=\"T1\">a</text:span><text:span text:style-name=\"T2\">b</text:span>"
       "<text:span text:style-name=\"T3\">c</text:span></text:p>",
       {"\"a\"{Language=1024}\"b\"{Language=1033}\"c\""}},
      {"underlines, colours and positions", kStandard, "", "",
       Style("T1", "text",
             TextProps("style:text-underline-style=\"solid\" style:text-underline-width=\"bold\" fo:background-color=\"transparent\" "
                       "fo:color=\"#ff0000\"")) +
           Style("T2", "text", TextProps("style:text-underline-style=\"solid\" style:text-underline-type=\"double\" "
                                         "style:text-position=\"super 58%\"")),
       "<text:p><text:span text:style-name=\"T1\">a</text:span><text:span text:style-name=\"T2\">b</text:span></text:p>",
       {"{Color=0x000000FF}{Underline=6}\"a\"", "{VertPos=1}{Underline=3}\"b\""}},
      {"a looping chain ends where it loops",
       Style("A", "paragraph", TextProps("fo:font-size=\"150%\""), " style:parent-style-name=\"B\"") +
           Style("B", "paragraph", TextProps("fo:font-size=\"10pt\""), " style:parent-style-name=\"A\""),
       "", "", "", "<text:p text:style-name=\"A\">a</text:p>", {"\"A\" id=-1 base=-1 next=1 char{Size=36}", "\"B\" id=-1 base=1"}},
      {"display levels",
       kStandard, "", "",
       "<text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\" style:num-format=\"1\" text:display-levels=\"3\"/>"
       "<text:list-level-style-number text:level=\"3\" style:num-format=\"1\" text:display-levels=\"3\" style:num-suffix=\".\"/>"
       "</text:list-style>",
       "<text:list text:style-name=\"L1\"><text:list-item><text:p>a</text:p></text:list-item></text:list>",
       {"level 0 start=1 style=0 text=\"\\x00\"", "level 2 start=1 style=0 text=\"\\x00.\\x01.\\x02.\""}},
      {"columns by relative widths on a Letter page", kStandard, "", "",
       Style("S1", "section",
             "<style:section-properties><style:columns fo:column-count=\"2\"><style:column style:rel-width=\"1*\"/>"
             "<style:column style:rel-width=\"1*\"/></style:columns></style:section-properties>"),
       "<text:p>a</text:p><text:section text:style-name=\"S1\"><text:p>b</text:p></text:section><text:p>c</text:p>",
       {"columns=2 break=0 spacing=0 equal=0 widths=4680/0,4680/0"}},
      {"past 64 columns, and relative widths of 0, the room is shared equally", kStandard, "", "",
       Style("S1", "section",
             "<style:section-properties><style:columns fo:column-count=\"100\"><style:column style:rel-width=\"0*\"/>"
             "<style:column style:rel-width=\"0*\"/></style:columns></style:section-properties>") +
           Style("S2", "section",
                 "<style:section-properties><style:columns fo:column-count=\"2\"><style:column style:rel-width=\"0*\"/>"
                 "<style:column style:rel-width=\"0*\"/></style:columns></style:section-properties>"),
       "<text:p>a</text:p><text:section text:style-name=\"S1\"><text:p>b</text:p></text:section><text:p>c</text:p>"
       "<text:section text:style-name=\"S2\"><text:p>d</text:p></text:section><text:p>e</text:p>",
       {"columns=64 break=0 spacing=0 equal=0 widths=146/0,146/0", "columns=2 break=0 spacing=0 equal=0 widths=4680/0,4680/0"}},
      {"page layout with header and footer spacing", kStandard,
       "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"21cm\" fo:page-height=\"29.7cm\" "
       "fo:margin-top=\"1in\" fo:margin-bottom=\"1in\" fo:margin-left=\"0.5in\" fo:margin-right=\"0.5in\" style:print-orientation=\"portrait\"/>"
       "<style:header-style><style:header-footer-properties fo:min-height=\"0.5in\" fo:margin-bottom=\"0.25in\"/></style:header-style>"
       "<style:footer-style><style:header-footer-properties fo:margin-top=\"0.25in\"/></style:footer-style></style:page-layout>",
       "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>", "", "<text:p>a</text:p>",
       {"section 0 page=11906x16838 margins=720,2160,720,1800"}},
  };
  // Each case loads a document of its own, so the cases don't depend on their order.
  for (const TCase& c : cases) Check(c);
}

// Reads the stops from the shared tab table instead of the dump, since the exact list matters
// here: a search for pieces would not notice a stop that should have been left out.
TEST(OdtReader, TabStopsAndRelativeTabs) {
  // Stops at 0 and below are left out; with tabs relative to the indent (the default), a style's
  // stops move right by its left indent.
  const std::string tabs =
      "<style:tab-stops><style:tab-stop style:position=\"0in\"/><style:tab-stop style:position=\"-1in\"/>"
      "<style:tab-stop style:position=\"1in\" style:type=\"right\" style:leader-text=\".\"/>"
      "<style:tab-stop style:position=\"2in\" style:type=\"char\" style:leader-text=\"_\"/></style:tab-stops>";
  // The same style is read under both settings, and only the positions of the stops may differ.
  for (bool relative : {true, false}) {
    // The parts are gathered in a map by name, so that settings.xml can be added for one of the
    // two runs. The left indent of 0.5in is the amount by which relative stops move.
    docxtest::TParts parts{{"content.xml", Content("<text:p text:style-name=\"Tabs\">a</text:p>")},
                           {"styles.xml", Styles(Style("Tabs", "paragraph", ParProps("fo:margin-left=\"0.5in\"", tabs)))}};
    // The relative run has no settings.xml at all, which checks the default and not just an
    // explicit true.
    if (!relative)
      parts["settings.xml"] =
          "<office:document-settings><office:settings><config:config-item-set config:name=\"ooo:configuration-settings\">"
          "<config:config-item config:name=\"TabsRelativeToIndent\">false</config:config-item></config:config-item-set>"
          "</office:settings></office:document-settings>";
    // The package is built by hand here because LoadOdt takes just the content and the styles, and
    // this test needs the settings too.
    auto doc = LoadOdtBlock(OdtPackage(parts));
    ASSERT_TRUE(doc);
    // The paragraph's format holds a reference to a tab table, which the shared manager resolves.
    // A null table would mean the style's stops never reached the paragraph.
    const TTabTable* table = TabManager()->Table(doc->Par(0)->Format.Get(TParFormat::TabTable));
    ASSERT_TRUE(table);
    std::string stops;
    for (int32_t i = 0; i < table->Count; i++) {
      int32_t pos, align, leader;
      // One stop packs position, alignment and leader into a single value, so it has to be split
      // before the three can be compared.
      UnpackTabStop(table->Stop(i), pos, align, leader);
      stops += std::to_string(pos) + "/" + std::to_string(align) + "/" + std::to_string(leader) + " ";
    }
    // The indent is 720 twips: the stop at 1in lands at 1440 + 720 = 2160, the one at 2in at 2880
    // + 720 = 3600. With the setting off they stay at 1440 and 2880. Alignment and leader are the
    // same in both runs, and the stops at 0in and -1in appear in neither.
    EXPECT_EQ(stops, relative ? "2160/2/1 3600/3/3 " : "1440/2/1 2880/3/3 ");
  }
}

// Cases about the body: runs, fields, notes, headers, sections and lists. Field starts and ends
// stand in the dump with a number that pairs them, and they take no room in a paragraph's length:
// a footnote of a mark, "body" and the closing break has length 6.
TEST(OdtReader, Content) {
  // Level 1 carries indents and level 2 none, so the list case can tell them apart. The hanging
  // indent of -0.25in becomes FirstIndent=-360 and the margin of 0.5in LeftIndent=720. A second
  // paragraph of the same item keeps the left indent but gets neither the label nor the hanging
  // indent.
  const std::string listStyle =
      "<text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\" style:num-format=\"1\" style:num-suffix=\".\">"
      "<style:list-level-properties text:list-level-position-and-space-mode=\"label-alignment\"><style:list-level-label-alignment "
      "text:label-followed-by=\"listtab\" fo:text-indent=\"-0.25in\" fo:margin-left=\"0.5in\"/></style:list-level-properties>"
      "</text:list-level-style-number><text:list-level-style-bullet text:level=\"2\" text:bullet-char=\"*\"/></text:list-style>";
  // Declares the standard master page for the cases about sections and page breaks, which then
  // test how a break relates to a page style that is really defined.
  const std::string master = "<style:master-page style:name=\"Standard\"/>";
  // A note and its reference name each other: field #0 links to #3 and #3 back to #0, so both
  // numbers must be right. A note with an empty label shows "?". An empty link or field result
  // becomes one space. In the contents case the level 4 heading gets no bookmark, as no contents
  // link points at it. A page break on a paragraph stays a paragraph property, while the one on a
  // table makes a new section.
  const TCase cases[] = {
      {"spaces", kStandard, "", "", "", "<text:p>a<text:s text:c=\"3\"/>b<text:s text:c=\"0\"/>c<text:s/>d</text:p>",
       {"\"a   bc d\""}},
      {"empty hyperlink and field results", kStandard, "", "", "",
       "<text:p><text:a xlink:href=\"http://x.org/#frag\"></text:a><text:page-number style:num-format=\"i\"></text:page-number></text:p>",
       {"{field< #0 kind 0 type 88 \"HYPERLINK \\\"http://x.org/\\\" \\\\l \\\"frag\\\"\"}", "\" \"{field> #0",
        "{field< #1 kind 0 type 33 \"PAGE \\\\* roman\"}", "\" \"{field> #1"}},
      {"citations with and without labels", kStandard, "", "", "",
       "<text:p>x<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation><text:note-body><text:p>body</text:p>"
       "</text:note-body></text:note><text:note text:note-class=\"endnote\"><text:note-citation text:label=\"*\">*</text:note-citation>"
       "<text:note-body><text:p>e</text:p></text:note-body></text:note><text:note text:note-class=\"footnote\"><text:note-citation "
       "text:label=\"L\"></text:note-citation><text:note-body/></text:note></text:p>",
       {"\"x\"{field< #0 kind 3 flags=1 link=#3}{VertPos=1}{notemark}{field> #0", "{field< #1 kind 3 link=#7}\"*\"{field> #1",
        "{field< #2 kind 3 link=#5}\"?\"{field> #2 kind 3 link=#5}{VertPos=0}",
        "story=1 length=6 format{Style=1} {field< #3 kind 2 link=#0}{field< #4 kind 4}{VertPos=1}{notemark}{field> #4 kind 4}{VertPos=0}\"body\"",
        "story=1 length=3 format{Style=1} {field< #5 kind 2 link=#2}{field< #6 kind 4}{VertPos=1}\"?\"{field> #6 kind 4}{VertPos=0}\" \"{containerbreak}{field> #5",
        "story=2 length=3 format{Style=1} {field< #7 kind 2 endnote link=#1}"}},
      {"a note inside a header is dropped with its text", kStandard, "",
       "<style:master-page style:name=\"Standard\"><style:header><text:p>head<text:note text:note-class=\"footnote\">"
       "<text:note-body><text:p>gone</text:p></text:note-body></text:note></text:p></style:header></style:master-page>",
       "", "<text:p>body</text:p>", {"stories=1,0,0,1", "slots=-,#0", "story=3", "{field< #0 kind 5}\"head\"{containerbreak}{field> #0 kind 5}"}},
      {"a first page's own header and footer", kStandard, "",
       "<style:master-page style:name=\"Standard\"><style:header><text:p>odd</text:p></style:header>"
       "<style:header-first><text:p>first</text:p></style:header-first><style:footer-first><text:p>foot</text:p>"
       "</style:footer-first></style:master-page>",
       "", "<text:p>body</text:p>",
       {"titlepage=1 slots=-,#0,-,-,#1,#2", "{field< #0 kind 5}\"odd\"", "{field< #1 kind 5}\"first\"",
        "{field< #2 kind 5}\"foot\""}},
      {"nested sections and a two-column section bounded by continuous breaks", kStandard, "", master,
       Style("S1", "section", "<style:section-properties><style:columns fo:column-count=\"2\" fo:column-gap=\"0in\"/></style:section-properties>"),
       "<text:p>before</text:p><text:section text:style-name=\"S1\"><text:p>in1</text:p><text:section><text:p>in2</text:p>"
       "</text:section></text:section><text:p>after</text:p>",
       {"sections=3", "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 break=0",
        "section 1 page=12240x15840 margins=1440,1440,1440,1440 columns=2 break=0", "section 2 page=12240x15840 margins=1440,1440,1440,1440 columns=1 break=0",
        "\"before\"{section}", "\"in1\"{containerbreak}", "\"in2\"{section}", "\"after\"{containerbreak}"}},
      {"a bookmark end at a paragraph start ends the paragraph before", kStandard, "", "", "",
       "<text:p><text:bookmark-start text:name=\"bm\"/>one</text:p><text:p><text:bookmark-end text:name=\"bm\"/>two</text:p>",
       {"{field< #0 kind 1 \"bm\"}\"one\"{containerbreak}{field> #0 kind 1 \"bm\"}", "par 1 story=0 length=4 format{Style=1} \"two\""}},
      {"lists with label indents", kStandard, "", "", listStyle,
       "<text:list text:style-name=\"L1\"><text:list-item><text:p>i1</text:p><text:p>more</text:p><text:list><text:list-item><text:p>i2</text:p>"
       "</text:list-item></text:list></text:list-item></text:list>",
       {"level 0 start=1 style=0 text=\"\\x00.\"", "format{FirstIndent=-360 LeftIndent=720 Style=1 List=#0} \"i1\"",
        "format{LeftIndent=720 Style=1} \"more\"", "format{Style=1 List=#0 ListLevel=1} \"i2\""}},
      {"a table that starts a page", kStandard, "", master,
       Style("Tab1", "table", "<style:table-properties fo:break-before=\"page\"/>"),
       "<text:p>x</text:p><table:table table:style-name=\"Tab1\"><table:table-row><table:table-cell><text:p>c1</text:p></table:table-cell>"
       "<table:table-cell><text:p>c2</text:p></table:table-cell></table:table-row></table:table>",
       {"sections=2", "\"x\"{section}", "\"c1\"{cell}", "\"c2\"{cell}", "{row"}},
      {"a master page after a table, and a section ending with one, end their sections in paragraphs of their own",
       kStandard, "", master + "<style:master-page style:name=\"Other\"/>",
       Style("PO", "paragraph", "", " style:master-page-name=\"Other\""),
       "<table:table><table:table-row><table:table-cell><text:p>c</text:p></table:table-cell></table:table-row></table:table>"
       "<text:p text:style-name=\"PO\">b</text:p><text:section><table:table><table:table-row><table:table-cell><text:p>d"
       "</text:p></table:table-cell></table:table-row></table:table></text:section><text:p>e</text:p>",
       {"sections=4", "\"c\"{cell}", "{row edges=9360}\n", "format{Style=1} {section}\n", "\"b\"{section}\n", "\"d\"{cell}",
        "{row edges=9360}\n", "format{Style=1} {section}\n", "\"e\"{containerbreak}"}},
      {"a page break under the standard master page is no new section", kStandard, "", master,
       Style("PB", "paragraph", ParProps("fo:break-before=\"page\"")),
       "<text:p>a</text:p><text:p text:style-name=\"PB\">b</text:p>", {"sections=1", "PageBreakBefore=1"}},
      {"a justified line break gets one tab", kStandard, "", "", Style("J", "paragraph", ParProps("fo:text-align=\"justify\"")),
       "<text:p text:style-name=\"J\">x<text:line-break/>y<text:line-break/>z</text:p>",
       {"\"x\"{tab}{linebreak}\"y\"{linebreak}\"z\""}},
      {"contents links point at the headings", kStandard, "", "", "",
       "<text:table-of-content><text:table-of-content-source text:outline-level=\"3\"/><text:index-body><text:p><text:a "
       "xlink:href=\"#__RefHeading__1_1|outline\">A</text:a></text:p><text:p><text:a xlink:href=\"#__RefHeading__2_2|outline\">B</text:a>"
       "</text:p></text:index-body></text:table-of-content><text:h text:outline-level=\"1\">A</text:h><text:p>x</text:p>"
       "<text:h text:outline-level=\"4\">deep</text:h><text:h text:outline-level=\"2\">B</text:h>",
       {"{field< #0 kind 0 type 13 \"TOC \\\\h \\\\o \\\"1-9\\\"\"}{field< #1 kind 0 type 88 \"HYPERLINK \\\\l \\\"h1\\\"\"}\"A\"",
        "\"HYPERLINK \\\\l \\\"h2\\\"\"}\"B\"", "{field< #3 kind 1 \"h1\"}{field> #3 kind 1 \"h1\"}\"A\"", "\"x\"", "OutlineLevel=3} \"deep\"",
        "{field< #4 kind 1 \"h2\"}{field> #4 kind 1 \"h2\"}\"B\""}},
      {"a trailing empty section goes", kStandard, "", master, "",
       "<text:p>a</text:p><text:section><text:p>b</text:p></text:section>",
       {"sections=2", "\"a\"{section}", "\"b\"{containerbreak}"}},
      {"nine levels of lists and deeper", kStandard, "", "", "",
       [] {
         // Builds eleven lists, each opened inside the item of the one before, which is why the
         // closing tags come in a loop of their own. Items l0 to l8 fill the nine list levels; l9
         // and l10 lie deeper and must come out as plain paragraphs, with their text kept but no
         // list. The lambda is called on the spot so that its string can stand inside the
         // initializer.
         std::string b;
         for (int i = 0; i < 11; i++) b += "<text:list><text:list-item><text:p>l" + std::to_string(i) + "</text:p>";
         for (int i = 0; i < 11; i++) b += "</text:list-item></text:list>";
         return b;
       }(),
       {"ListLevel=7} \"l7\"", "ListLevel=8} \"l8\"", "format{Style=1} \"l9\"", "format{Style=1} \"l10\""}},
      {"chapter fields name the most used style of their level",
       kStandard + Style("Heading_20_1", "paragraph", "", " style:display-name=\"Heading 1\" style:default-outline-level=\"1\"") +
           Style("Chap", "paragraph", "", " style:default-outline-level=\"1\""),
       "", "", "",
       "<text:h text:style-name=\"Chap\" text:outline-level=\"1\">One</text:h><text:h text:style-name=\"Chap\" "
       "text:outline-level=\"1\">Two</text:h><text:p><text:chapter text:outline-level=\"1\">Two</text:chapter></text:p>",
       {"{field< #0 kind 0 type 10 \"STYLEREF \\\"Chap\\\"\"}\"Two\""}},
      {"fields and properties", kStandard, "", "",
       "<number:date-style style:name=\"N1\"><number:day number:style=\"short\"/><number:text>.</number:text><number:month/>"
       "<number:text>.</number:text><number:year/><number:text> </number:text><number:hours/><number:text>:</number:text>"
       "<number:minutes/><number:am-pm/></number:date-style>",
       "<text:p><text:date style:data-style-name=\"N1\">1.02.2003</text:date><text:time style:data-style-name=\"none\">x</text:time>"
       "<text:chapter text:outline-level=\"2\">c</text:chapter><text:file-name>f</text:file-name><text:title>t</text:title>"
       "<text:sender-city>Oslo</text:sender-city><text:unknown-field>skipped</text:unknown-field></text:p>",
       {"\"DATE \\\\@ \\\"d.MM.yyyy hh:mmtt\\\"\"}\"1.02.2003\"", "\"TIME \\\\@ \\\"\\\"\"}\"x\"", "\"STYLEREF \\\"Heading 2\\\"\"}\"c\"",
        "\"FILENAME\"}\"f\"", "\"TITLE\"}\"t\"", "\"Oslo\"{containerbreak}"}},
  };
  // The expected field and section numbers start from 0 in each case, because each is loaded as a
  // new document.
  for (const TCase& c : cases) Check(c);
}

// A tiny file can ask for a huge run of spaces, so the reader limits the total for the document
// and not only the count of a single element.
TEST(OdtReader, SpacesAreBounded) {
  // The first 61 elements give 65535 spaces each; past four million each gives one.
  std::string body = "<text:p>";
  // Unbounded, these hundred elements would give 6,553,500 spaces.
  for (int i = 0; i < 100; i++) body += "<text:s text:c=\"65535\"/>";
  auto doc = LoadOdt(Content(body + "</text:p>"));
  ASSERT_TRUE(doc);
  // 61 * 65535 is 3,997,635, and one more full element would go past four million. The other 39
  // elements therefore give one space each, and the last 1 is the break that ends the paragraph.
  EXPECT_EQ(doc->Par(0)->Length, 61 * 65535 + 39 + 1);
}

// Three frames: one with a real picture, one whose picture the package doesn't hold, and one whose
// path leads out of the package.
TEST(OdtReader, PictureScales) {
  // A picture of 100 x 20 pixels (1500 x 300 twips) shown at half its width and at 30 times its
  // height.
  auto doc = LoadOdtBlock(OdtPackage(
      {{"content.xml", Content("<text:p><draw:frame svg:width=\"37.5pt\" svg:height=\"450pt\"><draw:image xlink:href=\"Pictures/a.png\"/>"
                               "</draw:frame><draw:frame svg:width=\"1in\" svg:height=\"1in\"><draw:image xlink:href=\"Pictures/missing.png\"/>"
                               "</draw:frame><draw:frame svg:width=\"1in\" svg:height=\"1in\"><draw:image xlink:href=\"../../etc/passwd\"/>"
                               "</draw:frame>x</text:p>")},
       {"Pictures/a.png", TinyPng(100, 20)}}));
  // The two frames without a picture in the package must not make the load fail.
  ASSERT_TRUE(doc);
  // The frame is 37.5pt = 750 twips wide, half of 1500, hence 50. Its height of 450pt is 9000
  // twips, thirty times 300, but the scale stops at 1000 and doesn't reach 3000. The text after
  // the frames must still be there.
  EXPECT_TRUE(HasInOrder(DumpDocument(*doc), {"{shape png 100x20 scale=50,1000", "\"x\"{containerbreak}"}));
}

// Covers the three states of a picture level: a picture that loads, no picture named, and a name
// the package doesn't hold.
TEST(OdtReader, ImageBullets) {
  // A bullet picture 20 pixels high takes the smallest even size whose 85 % is as high: 18 points.
  auto doc = LoadOdtBlock(OdtPackage(
      {{"content.xml",
        Content("<text:list text:style-name=\"L1\"><text:list-item><text:p>x</text:p></text:list-item></text:list>",
                "<text:list-style style:name=\"L1\"><text:list-level-style-image text:level=\"1\" xlink:href=\"Pictures/b.png\"/>"
                "<text:list-level-style-image text:level=\"2\"/><text:list-level-style-image text:level=\"3\" "
                "xlink:href=\"Pictures/none.png\"/></text:list-style>")},
       {"Pictures/b.png", TinyPng(100, 20)}}));
  // A level whose picture can't be found must not cost the document or the other levels.
  ASSERT_TRUE(doc);
  // 20 pixels are 300 twips, or 15pt. 85% of 16pt is 13.6pt, too low, and 85% of 18pt is 15.3pt,
  // so 18pt is taken and dumped as 36. The level that names no picture has an empty text, while
  // the one whose picture is missing keeps the bullet character.
  EXPECT_TRUE(HasInOrder(DumpDocument(*doc), {"level 0 start=1 style=23 text=\"\u00B7\"", "picture", "char{Size=36}",
                                              "level 1 start=1 style=23 text=\"\"", "level 2 start=1 style=23 text=\"\u00B7\""}));
}

// LibreOffice writes the outline levels of headings without numbers as "num-format empty, label
// followed by a tab": such a heading shows no label and so no tab, and starts at its indent.
TEST(OdtReader, OutlineLevelsWithoutNumbersPutNoTabBeforeTheHeading) {
  // Both outline levels share these properties, so the number format is the one thing that differs
  // between them, and the difference in the result must come from it.
  const std::string level = "<style:list-level-properties text:list-level-position-and-space-mode=\"label-alignment\">"
                            "<style:list-level-label-alignment text:label-followed-by=\"listtab\"/></style:list-level-properties>";
  // The two headings use the same outline list: level 1 has an empty number format, level 2
  // numbers with "1".
  auto doc = LoadOdt(Content("<text:h text:outline-level=\"1\">Report</text:h><text:h text:outline-level=\"2\">One</text:h>"),
                     Styles(kStandard + Style("Heading_20_1", "paragraph", "", "style:default-outline-level=\"1\"") +
                            Style("Heading_20_2", "paragraph", "", "style:default-outline-level=\"2\"") +
                            "<text:outline-style style:name=\"Outline\"><text:outline-level-style text:level=\"1\" "
                            "style:num-format=\"\">" + level + "</text:outline-level-style><text:outline-level-style "
                            "text:level=\"2\" style:num-format=\"1\">" + level + "</text:outline-level-style></text:outline-style>"));
  ASSERT_TRUE(doc);
  // Follow 0 stands for the tab that both levels ask for. Level 1 loses it and gets 2, since it
  // has no label for the tab to follow; level 2 keeps it. Its text holds only its own number,
  // \x01, because no display levels are given.
  EXPECT_TRUE(HasInOrder(DumpDocument(*doc), {"level 0 start=1 style=255 text=\"\" align=0 follow=2",
                                              "level 1 start=1 style=0 text=\"\\x01\" align=0 follow=0"}))
      << DumpDocument(*doc);
}

// One package is read from memory and from disk, and both ways must give the same document.
TEST(OdtReader, FileAndMemoryLoadsAgree) {
  // A seed written by LibreOffice serves here instead of a hand-made package, so that the
  // comparison covers a fuller document.
  const std::string bytes = ReadFileToString(ZEX_TEST_DATA "/formats/seeds/odt/lo-formatting.odt");
  auto memory = LoadOdtBlock(bytes);
  docxtest::TScratch scratch;
  const std::string path = scratch.Path + "/a.odt";
  { std::ofstream(path, std::ios::binary) << bytes; }
  // The stream above lives in a block of its own, which closes it and puts all the bytes on disk
  // before the file is opened again. The load routine is the one used for .docx files, so the
  // format has to be recognised on the way.
  auto file = docxtest::LoadDocxFile(path);
  ASSERT_TRUE(memory && file);
  // Shows that the file was taken as an .odt, which the equal dumps alone would not say outright.
  EXPECT_EQ(file->Format, dfOdt);
  EXPECT_EQ(DumpDocument(*memory), DumpDocument(*file));
  // Equal dumps could also come from two equally poor reads, so a heading, a wavy underline and
  // non-Latin text are looked for as well.
  EXPECT_TRUE(HasInOrder(DumpDocument(*file), {"\"Chapter One\"", "{Underline=11}\"wavy\"", "\"Кириллица и Ελληνικά\""}));
}

// Fields the file gives a computed result as their text show that text (unless hidden), and an
// illustration or table index keeps its title and entries, as LibreOffice's text export shows them.
TEST(OdtReader, ComputedFieldsAndIndexesShowWhatTheFileShows) {
  // Here the lines are compared whole, not searched for in order, so text that should stay hidden
  // would fail the test. The expression without a result leaves the spaces on both sides of it,
  // hence the two spaces in its line.
  const struct {
    const char* Name;
    std::string Body;
    std::vector<std::string> Lines;
  } cases[] = {
      {"an evaluated expression",
       "<text:p>Sum: <text:expression text:formula=\"ooow:2+3\" office:value-type=\"float\" office:value=\"5\">5"
       "</text:expression> end.</text:p>",
       {"Sum: 5 end."}},
      {"an expression never evaluated", "<text:p>None: <text:expression text:formula=\"ooow:6*7\"/> end.</text:p>",
       {"None:  end."}},
      {"variables set and read",
       "<text:variable-decls><text:variable-decl office:value-type=\"string\" text:name=\"v\"/></text:variable-decls>"
       "<text:p>Set: <text:variable-set text:name=\"v\" office:value-type=\"string\">hello</text:variable-set> get: "
       "<text:variable-get text:name=\"v\">hello</text:variable-get>.</text:p>",
       {"Set: hello get: hello."}},
      {"a hidden variable shows nothing",
       "<text:p>Hidden: <text:variable-set text:name=\"v\" text:display=\"none\" office:value-type=\"string\">zz"
       "</text:variable-set>.</text:p>",
       {"Hidden: ."}},
      {"a placeholder and a formula",
       "<text:p>P: <text:placeholder text:placeholder-type=\"text\">&lt;name&gt;</text:placeholder> "
       "F: <text:table-formula text:formula=\"ooow:1+1\">2</text:table-formula></text:p>",
       {"P: <name> F: 2"}},
      {"an illustration index",
       "<text:illustration-index text:name=\"Illustration Index1\"><text:illustration-index-source "
       "text:caption-sequence-name=\"Illustration\"><text:index-title-template>Index of Illustrations</text:index-title-template>"
       "<text:illustration-index-entry-template><text:index-entry-text/></text:illustration-index-entry-template>"
       "</text:illustration-index-source><text:index-body><text:index-title text:name=\"Illustration Index1_Head\">"
       "<text:p>Index of Illustrations</text:p></text:index-title><text:p>Illustration 1: A picture<text:tab/>1</text:p>"
       "</text:index-body></text:illustration-index>",
       {"Index of Illustrations", "Illustration 1: A picture\t1"}},
      {"a table index",
       "<text:table-index text:name=\"Table index1\"><text:table-index-source text:caption-sequence-name=\"Table\">"
       "<text:index-title-template>Index of Tables</text:index-title-template><text:table-index-entry-template>"
       "<text:index-entry-text/></text:table-index-entry-template></text:table-index-source><text:index-body>"
       "<text:index-title text:name=\"Table index1_Head\"><text:p>Index of Tables</text:p></text:index-title>"
       "<text:p>Table 1: Figures<text:tab/>1</text:p></text:index-body></text:table-index>",
       {"Index of Tables", "Table 1: Figures\t1"}},
  };
  // The bodies and their lines are also collected, so that LibreOffice has to be started just once
  // for all cases. Both grow in the same step and so keep the same order.
  std::string all;
  std::vector<std::string> allLines;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = LoadOdt(Content(c.Body));
    ASSERT_TRUE(doc);
    // Joining both sides first makes a failure show the full text of the two, including a missing
    // or an extra line.
    EXPECT_EQ(labelled::Joined(labelled::LabelledParagraphs(*doc)), labelled::Joined(c.Lines));
    all += c.Body;
    allLines.insert(allLines.end(), c.Lines.begin(), c.Lines.end());
  }
  // LibreOffice shows the same text.
  if (!HaveTool("soffice") && !RunningUnderCI()) return;
  // Without LibreOffice the test ends above with its own checks done. Under CI this line is
  // reached even when the tool is absent, so there the macro decides what its absence means.
  REQUIRE_TOOL("soffice");
  labelled::TScratchFolder dir;
  // The manifest is added just for this package: our reader takes the cases above without one,
  // while LibreOffice wants it.
  docxtest::TParts parts{{"content.xml", Content(all)},
                         {"META-INF/manifest.xml", kManifest}};
  const std::string file = dir.Write("fields.odt", OdtPackage(parts));
  // The profile lies in the scratch folder, apart from the user's own. The result is plain text in
  // UTF-8 beside the source file.
  ASSERT_TRUE(RunLibreOfficeBatch(dir.Path + "lo-profile", {{file, file + ".txt", "Text (encoded)", "UTF8"}}));
  // Compares LibreOffice's lines with the expected ones, not with our output, so the expectations
  // themselves are checked too.
  EXPECT_EQ(labelled::Joined(labelled::LibreOfficeLines(file + ".txt")), labelled::Joined(allLines));
}

// A table's grid, merged cells, heading rows and repeats, and the look its styles give.
const std::string kTableAutos =
    Style("T1", "table", "<style:table-properties style:width=\"4in\" table:align=\"left\" fo:margin-left=\"0.5in\"/>") +
    Style("C1", "table-column", "<style:table-column-properties style:column-width=\"1in\"/>") +
    Style("C2", "table-column", "<style:table-column-properties style:column-width=\"2in\"/>") +
    Style("R1", "table-row", "<style:table-row-properties style:min-row-height=\"0.5in\"/>") +
    Style("K1", "table-cell",
          "<style:table-cell-properties fo:background-color=\"#ff0000\" style:vertical-align=\"middle\" fo:padding=\"0.05in\" "
          "fo:border=\"1pt solid #0000ff\" fo:border-top=\"none\"/>");
// The grid has three columns of 1in, 1in and 2in, two of them from one repeated element. The
// heading cell spans two columns and is followed by its covered cell. Cell A spans three rows: its
// own and the two that come from the repeated row, whose first cell is covered. The last cell of
// the first body row is empty, and F is a second paragraph in its cell.
const std::string kTableBody =
    "<table:table table:style-name=\"T1\"><table:table-column table:style-name=\"C1\" table:number-columns-repeated=\"2\"/>"
    "<table:table-column table:style-name=\"C2\"/><table:table-header-rows><table:table-row><table:table-cell "
    "table:number-columns-spanned=\"2\"><text:p>H1</text:p></table:table-cell><table:covered-table-cell/><table:table-cell>"
    "<text:p>H2</text:p></table:table-cell></table:table-row></table:table-header-rows><table:table-row "
    "table:style-name=\"R1\"><table:table-cell table:style-name=\"K1\" table:number-rows-spanned=\"3\"><text:p>A</text:p>"
    "</table:table-cell><table:table-cell><text:p>B</text:p></table:table-cell><table:table-cell/></table:table-row>"
    "<table:table-row table:number-rows-repeated=\"2\"><table:covered-table-cell/><table:table-cell><text:p>D</text:p>"
    "</table:table-cell><table:table-cell><text:p>E</text:p><text:p>F</text:p></table:table-cell></table:table-row>"
    "</table:table><text:p>after</text:p>";

// Checks the table in three ways: the order of cells and row ends in the dump, the formats of the
// second row, and which paragraphs count as being in the table.
TEST(OdtReader, Tables) {
  auto doc = LoadOdt(Content(kTableBody, kTableAutos), Styles(kStandard));
  ASSERT_TRUE(doc);
  const std::string dump = DumpDocument(*doc);
  // Columns 1in, 1in, 2in from a 0.5in margin; a merged heading; a cell merged down over the
  // repeated rows; an empty cell; a cell of two paragraphs.
  EXPECT_TRUE(HasInOrder(dump, {"\"H1\"{cell}", "\"H2\"{cell}", "{row left=720 edges=3600,6480 header}",
                                "\"A\"{cell}", "\"B\"{cell}", "{cell}", "{row left=720 edges=2160,3600,6480 merge=1,0,0}",
                                "{cell}", "\"D\"{cell}", "\"E\"{containerbreak}", "\"F\"{cell}",
                                "{row left=720 edges=2160,3600,6480 merge=2,0,0}", "{cell}", "\"D\"{cell}",
                                "\"F\"{cell}", "{row left=720 edges=2160,3600,6480 merge=2,0,0}", "\"after\""}))
      << dump;
  // The search starts at the first merged row, which follows the heading row, so a header mark
  // found there would belong to a body row.
  EXPECT_EQ(dump.find("header}", dump.find("merge=1,0,0")), std::string::npos) << "only the first row repeats";
  // The heading row, the row of A and the repeated row counted twice.
  ASSERT_EQ(doc->TableRowList->Count, 4);
  // Row 1 is the first body row, the only one with the row style R1 and the cell style K1.
  const TRowFormat& second = doc->TableRowList->Get<TTableRow>(1)->Format;
  // The minimum height of 0.5in, in twips.
  EXPECT_EQ(second.Height, 720);
  const TTableCell& a = second.Cells[0];
  // The background #ff0000 with red in the lowest byte.
  EXPECT_EQ(a.Shading, 0x0000FFu);
  EXPECT_EQ(a.VertAlign, 1);
  // 0.05in is 72 twips.
  EXPECT_EQ(a.LeftPadding, 72);
  EXPECT_EQ(a.Borders[bsLeft].Style, 1);
  // 1pt is 20 twips.
  EXPECT_EQ(a.Borders[bsLeft].Width, 20);
  // The blue #0000ff, which lands in the highest of the three bytes; for the shading above it is
  // the other way round.
  EXPECT_EQ(a.Borders[bsLeft].Color, 0xFF0000);
  // The top border is set to none beside the border for all sides, and the value for the single
  // side must win. 255 stands for that none here, while the left side keeps style 1.
  EXPECT_EQ(a.Borders[bsTop].Style, 255);
  // Every paragraph from the first cell to the last row end is a table paragraph; "after" is not.
  int32_t inTable = 0;
  // The comparison counts as 1 or 0, so this adds up the paragraphs marked as in a table.
  for (int32_t p = 0; p < doc->ParCount(); p++) inTable += doc->Par(p)->Format.Get(TParFormat::InTable) == 1;
  // Row ends are paragraphs of their own. The heading row gives H1, H2 and its end: 3. The row of
  // A gives three cells and an end: 4. Each of the two repeated rows gives the covered cell, D, E,
  // F and an end: 5. Together 3 + 4 + 10 = 17.
  EXPECT_EQ(inTable, 17);
  // Paragraphs count from 0, so number 17 is "after", the first one behind the table.
  EXPECT_NE(doc->Par(17)->Format.Get(TParFormat::InTable), 1);
}

// Damaged and hostile tables load as something sensible.
TEST(OdtReader, DamagedTables) {
  // Like TCase, but with just a body, since these cases share the plain style and need no styles
  // of their own.
  struct TDamaged {
    const char* Name;
    std::string Body;
    std::vector<std::string> Expected;
  };
  // Closes each table and adds a paragraph behind it. That paragraph must survive in every case,
  // which shows that reading goes on properly after a damaged table.
  const std::string end = "</table:table><text:p>after</text:p>";
  // The width of 9360 twips is shared by the columns: two give 4680 each, three give 3120. A span
  // over two of three columns therefore ends at 6240, and three cells under one declared column
  // widen the grid to three. In the broken merge, the covered cell of the last row has nothing to
  // continue, so that row comes out as one cell reaching 9360.
  const TDamaged cases[] = {
      {"a row without cells is left out; a table without columns shares the page's width",
       "<table:table><table:table-row/><table:table-row><table:table-cell><text:p>a</text:p></table:table-cell>"
       "<table:table-cell><text:p>b</text:p></table:table-cell></table:table-row>" + end,
       {"\"a\"{cell}", "\"b\"{cell}", "{row edges=4680,9360}", "\"after\"{containerbreak}"}},
      {"a span whose covered cells are left out: the next cell starts after it",
       "<table:table><table:table-column table:number-columns-repeated=\"3\"/><table:table-row><table:table-cell "
       "table:number-columns-spanned=\"2\"><text:p>a</text:p></table:table-cell><table:table-cell><text:p>b</text:p>"
       "</table:table-cell></table:table-row>" + end,
       {"\"a\"{cell}", "\"b\"{cell}", "{row edges=6240,9360}", "\"after\""}},
      {"more cells than columns",
       "<table:table><table:table-column/><table:table-row><table:table-cell><text:p>a</text:p></table:table-cell>"
       "<table:table-cell><text:p>b</text:p></table:table-cell><table:table-cell><text:p>c</text:p></table:table-cell>"
       "</table:table-row>" + end,
       {"\"a\"{cell}", "\"b\"{cell}", "\"c\"{cell}", "{row edges=3120,6240,9360}", "\"after\""}},
      {"spans beyond the table: a merge down with no row below is none, a span across widens the grid",
       "<table:table><table:table-column table:number-columns-repeated=\"2\"/><table:table-row><table:table-cell "
       "table:number-rows-spanned=\"5\" table:number-columns-spanned=\"9\"><text:p>a</text:p></table:table-cell>"
       "</table:table-row>" + end,
       {"\"a\"{cell}", "{row edges=", "\"after\""}},
      {"a real cell where a covered one was due ends the merge",
       "<table:table><table:table-column table:number-columns-repeated=\"2\"/><table:table-row><table:table-cell "
       "table:number-rows-spanned=\"3\"><text:p>a</text:p></table:table-cell><table:table-cell/></table:table-row>"
       "<table:table-row><table:table-cell><text:p>b</text:p></table:table-cell><table:table-cell/></table:table-row>"
       "<table:table-row><table:covered-table-cell/><table:table-cell/></table:table-row>" + end,
       {"\"a\"{cell}", "{row edges=4680,9360}", "\"b\"{cell}", "{row edges=4680,9360}", "{cell}", "{row edges=9360}", "\"after\""}},
      {"a nested table is read as its paragraphs in the cell",
       "<table:table><table:table-row><table:table-cell><text:p>a</text:p><table:table><table:table-row><table:table-cell>"
       "<text:p>inner</text:p></table:table-cell></table:table-row></table:table></table:table-cell></table:table-row>" + end,
       {"\"a\"{containerbreak}", "\"inner\"{cell}", "{row edges=9360}", "\"after\""}},
  };
  for (const TDamaged& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = LoadOdt(Content(c.Body), Styles(kStandard));
    ASSERT_TRUE(doc);
    const std::string dump = DumpDocument(*doc);
    EXPECT_TRUE(HasInOrder(dump, c.Expected));
    // Holds for all the cases: none leaves a merge behind. A merge down needs a covered cell in
    // the row below, and each case here lacks one or breaks it off.
    EXPECT_EQ(dump.find("merge="), std::string::npos) << dump;
  }
  // A million repeated columns, cells and rows cost no more than the rows one read makes.
  auto doc = LoadOdt(Content("<table:table><table:table-column table:number-columns-repeated=\"1000000\"/><table:table-row "
                             "table:number-rows-repeated=\"1000000\"><table:table-cell table:number-columns-repeated=\"1000000\">"
                             "<text:p>x</text:p></table:table-cell></table:table-row>" + end),
                     Styles(kStandard));
  // Reaching this line at all is part of the test: taken literally, the three repeats would ask
  // for a million rows of a million cells.
  ASSERT_TRUE(doc);
  // The row count is checked as a range, because the exact number depends on how the reader spends
  // its limit; it must neither pass it nor drop the table.
  EXPECT_LE(doc->TableRowList->Count, kMaxReadRows);
  EXPECT_GT(doc->TableRowList->Count, 0);
  // The cells of a single row stop exactly at their own limit.
  EXPECT_EQ(doc->TableRowList->Get<TTableRow>(0)->Format.CellCount, kMaxRowCells);
  // The text behind the table is still the last paragraph, so cutting the repeats short doesn't
  // end the reading.
  EXPECT_EQ(DumpParText(*doc->Par(doc->ParCount() - 1)), "\"after\"{containerbreak}");
}

// LibreOffice reads the table as the same grid: its .docx of the package, read by our .docx
// reader, holds the same rows, cells and merges. LibreOffice reads a repeated row once, so its
// package spells the repeat out.
TEST(OdtReader, TablesAsLibreOfficeReadsThem) {
  if (!HaveTool("soffice") && !RunningUnderCI()) return;
  REQUIRE_TOOL("soffice");
  labelled::TScratchFolder dir;
  // Works on a copy: our reader gets the body with the repeat, LibreOffice the one with the row
  // written twice, and both should mean the same table.
  std::string spelled = kTableBody;
  const size_t from = spelled.find("<table:table-row table:number-rows-repeated=\"2\">");
  // The end is searched from the start of the repeated row, as rows before it close with the same
  // tag, and it lies just behind that tag.
  const size_t to = spelled.find("</table:table-row>", from) + std::strlen("</table:table-row>");
  ASSERT_NE(from, std::string::npos);
  // The first character behind the row's opening tag, so the cells can be taken over without the
  // repeat attribute.
  const size_t open = spelled.find('>', from) + 1;
  const std::string once = "<table:table-row>" + spelled.substr(open, to - open);
  // Two copies of the row without the attribute take the place of the original. The offsets above
  // belong to the unchanged string and no longer hold after this.
  spelled.replace(from, to - from, once + once);
  const std::string file = dir.Write("table.odt", OdtPackage({{"content.xml", Content(spelled, kTableAutos)},
                                                               {"styles.xml", Styles(kStandard)},
                                                               {"META-INF/manifest.xml", kManifest}}));
  // Converts the package to .docx next to it. The comparison therefore also rests on our .docx
  // reader, which reads the result below.
  ASSERT_TRUE(RunLibreOfficeBatch(dir.Path + "lo-profile", {{file, file + ".docx", "MS Word 2007 XML", ""}}));
  auto ours = LoadOdt(Content(kTableBody, kTableAutos), Styles(kStandard));
  auto theirs = docxtest::LoadDocxFile(file + ".docx");
  ASSERT_TRUE(ours && theirs);
  // Each row as its cells' texts and merge states, and its cell widths.
  const auto rows = [](TDoc& d) {
    // Gives one string for each table row. The row of A, for instance, becomes "A|B|| 14v 14 29":
    // the texts with a bar after each cell, then the widths, with v where a merge starts.
    std::vector<std::string> out;
    std::string row;
    for (int32_t p = 0; p < d.ParCount(); p++) {
      const std::string text = DumpParText(*d.Par(p));
      for (size_t at = 0; at < text.size();) {
        // A token in braces is a mark and not text: a cell end becomes a bar, the others are left
        // out, so formatting that differs between the two files doesn't count.
        if (text[at] == '{') {
          // If a brace is never closed, the end falls on the last character, so the position still
          // moves on and stays within the text.
          const size_t close = std::min(text.find('}', at), text.size() - 1);
          if (text.compare(at, close + 1 - at, "{cell}") == 0) row += "|";
          at = close + 1;
        } else {
          // The dump's quotes around text are dropped, so text split into several runs reads the
          // same as text in one run.
          if (text[at] != '"') row += text[at];
          at++;
        }
      }
      if (text.find("{row") != std::string::npos) {
        // The number of rows gathered so far is the index of the current one, which holds as long
        // as the list keeps the rows in the order of the document.
        const TRowFormat& f = d.TableRowList->Get<TTableRow>(static_cast<int32_t>(out.size()))->Format;
        // A cell's width is its right edge less the one before, or less the row's left edge for
        // the first cell. It is rounded to hundreds of twips, so small differences from the
        // conversion don't count: 1440 becomes 14 and 2880 becomes 29.
        for (int32_t c = 0; c < f.CellCount; c++)
          row += " " + std::to_string((f.Cells[c].RightEdge - (c ? f.Cells[c - 1].RightEdge : f.LeftEdge) + 50) / 100) +
                 (f.Cells[c].MergeFirst ? "v" : f.Cells[c].MergeContinue ? "^" : "");
        out.push_back(row);
        // Texts gather until a row end takes them. What stands behind the last row, here "after",
        // is therefore never put out, and the body starts with the table, so nothing gets into its
        // first row.
        row.clear();
      }
    }
    return out;
  };
  // Compared as printed text, so a failure shows all rows of both tables.
  EXPECT_EQ(::testing::PrintToString(rows(*ours)), ::testing::PrintToString(rows(*theirs)));
}

// Parts that bind the OpenDocument namespaces to other prefixes read as the same document.
TEST(OdtReader, OtherPrefixesReadTheSame) {
  // The content touches a heading, paragraph and text styles, a list and a table, so each of the
  // renamed prefixes is in use somewhere.
  const std::string autos =
      "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties fo:text-align=\"center\"/>"
      "</style:style><style:style style:name=\"T1\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/>"
      "</style:style><text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\" "
      "style:num-suffix=\".\" style:num-format=\"1\"/></text:list-style>";
  const std::string body =
      "<text:h text:outline-level=\"1\">Title</text:h><text:p text:style-name=\"P1\">Centred <text:span "
      "text:style-name=\"T1\">bold</text:span></text:p><text:list text:style-name=\"L1\"><text:list-item><text:p>item"
      "</text:p></text:list-item></text:list><table:table><table:table-column/><table:table-row><table:table-cell>"
      "<text:p>cell</text:p></table:table-cell></table:table-row></table:table><text:p>end</text:p>";
  // The same text is the source of both documents, so they differ in nothing but the prefixes.
  const std::string usual = Content(body, autos);
  std::string other = usual;
  // Each prefix is replaced wherever a name can start: in an opening tag, a closing tag, an
  // attribute and its own declaration. A bare word in text or in an attribute value, such as the
  // family "text", stays as it is.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"text", "t0"}, {"style", "s0"}, {"office", "o0"},
                                 {"fo", "f0"}, {"table", "tb"}})
    for (const std::string lead : {"<", "</", " ", "xmlns:"}) {
      // In a declaration the prefix is followed by "=", elsewhere by ":". Asking for the "=" also
      // keeps the namespace addresses unchanged, which contain the same words followed by a colon;
      // changing them would make it a different vocabulary.
      const std::string a = lead + from + (lead == "xmlns:" ? "=" : ":"), b = lead + to + (lead == "xmlns:" ? "=" : ":");
      // Continues behind the new text, so a replacement is never searched again.
      for (size_t at = 0; (at = other.find(a, at)) != std::string::npos; at += b.size()) other.replace(at, a.size(), b);
    }
  // These two checks guard the test itself: if the replacing had no effect, the documents would be
  // equal for the wrong reason.
  ASSERT_NE(other.find("<t0:list-item>"), std::string::npos) << other;
  ASSERT_EQ(other.find("<text:"), std::string::npos) << other;
  // A first load of the process writes a font code at its first paragraph that later loads leave out.
  auto first = LoadOdt(usual);
  // The second load is the one to compare with, as it is a later load just like that of the
  // renamed document.
  auto expected = LoadOdt(usual);
  auto doc = LoadOdt(other);
  ASSERT_TRUE(first && expected && doc);
  const std::string dump = DumpDocument(*expected);
  // Makes sure that the expected dump really holds the styles, the list and the table before the
  // two are compared; two empty documents would be equal as well.
  EXPECT_TRUE(HasInOrder(dump, {"\"Title\"", "{Bold=1}\"bold\"", "List=#0", "\"item\"", "\"cell\"", "\"end\""}))
      << dump;
  // The whole dumps must match, so a single element or attribute looked up by its prefix instead
  // of its namespace would show here.
  EXPECT_EQ(DumpDocument(*doc), dump);
}

// Each part has its own set of automatic styles, and the same name may stand in both with
// different meanings. The two P1 styles differ in alignment, so a mix-up in either direction would
// show.
TEST(OdtReader, AutomaticStylesOfBothPartsStayApart) {
  // P1 of content.xml serves the body, P1 of styles.xml the header.
  auto doc = LoadOdt(Content("<text:p text:style-name=\"P1\">body</text:p>",
                             Style("P1", "paragraph", ParProps("fo:text-align=\"center\""))),
                     Styles(kStandard, Style("P1", "paragraph", ParProps("fo:text-align=\"end\"")),
                            "<style:master-page style:name=\"Standard\"><style:header><text:p text:style-name=\"P1\">head</text:p>"
                            "</style:header></style:master-page>"));
  ASSERT_TRUE(doc);
  // Center is dumped as 1 and end as 2. The body comes first in the dump and the header's story
  // after it, so each alignment is tied to its own text by the order.
  EXPECT_TRUE(HasInOrder(DumpDocument(*doc), {"format{Alignment=1", "\"body\"", "story=3", "format{Alignment=2", "\"head\""}));
}

}  // namespace
