// The RTF reader: RTF snippets read through TDoc.Load of a memory block, with the paragraphs of
// the expected dump, and the settings the dump does not show.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "files/ReadContext.h"
#include "tests/files/FilesTestSupport.h"
#include "files/rtf/RtfReader.h"
#include "platform/rtl/Strings.h"
#include "tests/files/rtf/RtfTestSupport.h"

namespace {

struct TSnippet {
  const char* name;
  // The bytes go to the reader as they stand: a case may hold raw bytes above 0x7F in a code page
  // of its own, while the expected dump is UTF-8.
  std::string rtf;
  const char* pars;  // the "par" lines of the dump
};

// The text, symbols, groups and formatting words, by the paragraphs they give.
TEST(RtfReader, SnippetsGiveTheirParagraphs) {
  const TSnippet cases[] = {
      {"one group", "{\\rtf1 Hello}", "par 0 story=0 length=5 \"Hello\"\n"},
      {"text after the last brace is ignored", "{\\rtf1 a}tail", "par 0 story=0 length=1 \"a\"\n"},
      {"hex escape in 1252", "{\\rtf1\\ansi \\'e4}", "par 0 story=0 length=1 \"\xC3\xA4\"\n"},
      {"hex escape in a Cyrillic font", "{\\rtf1{\\fonttbl{\\f1\\fcharset204 Arial;}}\\f1 \\'e4}",
       "par 0 story=0 length=1 {Font=\"Arial\"}\"\xD0\xB4\"\n"},
      {"symbol font", "{\\rtf1{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\f0 \\'b7\\u61623 ?}",
       "par 0 story=0 length=2 {Font=\"Symbol\"}\"\xC2\xB7\xC2\xB7\"\n"},
      {"uc0", "{\\rtf1\\uc0\\u8364 x}", "par 0 story=0 length=2 \"\xE2\x82\xACx\"\n"},
      {"fallback hex escape", "{\\rtf1\\u8364\\'80y}", "par 0 story=0 length=2 \"\xE2\x82\xACy\"\n"},
      {"uc2 passes over a word", "{\\rtf1\\uc2\\u8364\\b ab c}", "par 0 story=0 length=3 \"\xE2\x82\xAC c\"\n"},
      {"the fallback stops at the group's end", "{\\rtf1{\\uc5\\u8364 a}b}",
       "par 0 story=0 length=2 \"\xE2\x82\xAC" "b\"\n"},
      {"ignorable and unknown groups", "{\\rtf1 {\\*\\unknownword text}x{\\unknownword text}}",
       "par 0 story=0 length=5 \"xtext\"\n"},
      {"raw tab, 0xA0, CR and LF, backslash line end",
       "{\\rtf1 a\\\nb\\tab c\td\xA0" "e\r\nf}",
       "par 0 story=0 length=2 \"a\"{containerbreak}\n"
       "par 1 story=0 length=8 \"b\"{tab}\"c\"{tab}\"d\"{nbsp}\"ef\"\n"},
      {"control symbols", "{\\rtf1 \\{\\}\\\\\\~\\_\\-\\|\\:}",
       "par 0 story=0 length=6 \"{}\\\\\"{nbsp}{nbhyphen}{opthyphen}\n"},
      {"deleted text and a section break in it", "{\\rtf1 a{\\deleted b\\u8364?\\'e4\\par c\\sect d}e}",
       "par 0 story=0 length=2 \"a\"{section}\n"
       "par 1 story=0 length=1 \"e\"\n"},
      {"groups restore the attributes", "{\\rtf1 {\\b a{\\i b}c}d}",
       "par 0 story=0 length=4 {Bold=1}\"a\"{Italic=1}\"b\"{Italic=0}\"c\"{Bold=0}\"d\"\n"},
      {"toggles", "{\\rtf1 \\b\\b0 a\\b\\b b\\b2 c}",
       "par 0 story=0 length=3 {Bold=1}{Bold=0}\"a\"{Bold=1}\"b\"{Bold=2}\"c\"\n"},
      {"font sizes and scales", "{\\rtf1 \\fs1 a\\fs2001 b\\fs2 c\\fs2000 d\\charscalex0 e\\charscalex600 f}",
       "par 0 story=0 length=6 \"ab\"{Size=2}\"c\"{Size=2000}\"de\"{Scale=600}\"f\"\n"},
      {"raise and lower", "{\\rtf1 \\up5 a\\dn5 b\\dn-5 c\\expnd3 d}",
       "par 0 story=0 length=4 {Raise=2}\"a\"{Raise=-2}\"b\"{Raise=2}\"c\"{Spacing=15}\"d\"\n"},
      {"underline words", "{\\rtf1 \\ul a\\uldb b\\ulwave c\\ulnone d\\ul5 e}",
       "par 0 story=0 length=5 {Underline=1}\"a\"{Underline=3}\"b\"{Underline=11}\"c\"{Underline=0}\"d\"{Underline=5}\"e\"\n"},
      {"colours", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1 r\\cf0 a\\cf5 b}",
       "par 0 story=0 length=3 {Color=0x000000FF}\"r\"{Color=auto}\"ab\"\n"},
      {"low colour bytes", "{\\rtf1{\\colortbl\\red300;}\\cf0 x}", "par 0 story=0 length=1 {Color=0x0000002C}\"x\"\n"},
      {"character shading", "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;\\red4\\green5\\blue6;}\\chcfpat2\\chcbpat1 a\\highlight1 b}",
       "par 0 story=0 length=2 \"a\"{BackColor=0x00030201}\"b\"\n"},
      {"page and column breaks", "{\\rtf1 a\\page b\\column c}",
       "par 0 story=0 length=5 \"a\"{pagebreak}\"b\"{columnbreak}\"c\"\n"},
      {"a drop cap joins the next paragraph", "{\\rtf1{\\pard\\dropcapli3\\dropcapt1 D\\par}\\pard ear reader\\par}",
       "par 0 story=0 length=12 {field< #0 kind 8 dropcap=1,3,0,0}\"D\"{field> #0 kind 8 dropcap=1,3,0,0}\"ear reader\"{containerbreak}\n"},
      {"a paragraph inside deleted text does nothing", "{\\rtf1 a{\\deleted\\par}b}", "par 0 story=0 length=2 \"ab\"\n"},
      {"Mac bytes", "{\\rtf1\\mac \\'8a\x8a}", "par 0 story=0 length=2 \"\xC3\xA4\xC3\xA4\"\n"},
      {"double-byte text, raw and escaped", "{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 \x93\xfa\\'96\\'7b\\'93}",
       "par 0 story=0 length=3 {Font=\"MS Mincho\"}\"\xE6\x97\xA5\xE6\x9C\xAC\xEF\xBF\xBD\"\n"},
      {"a field around its result", "{\\rtf1 a{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}b}",
       "par 0 story=0 length=6 \"a\"{field< #0 kind 0 type 88 \"HYPERLINK \\\"x\\\"\"}\"link\""
       "{field> #0 kind 0 type 88 \"HYPERLINK \\\"x\\\"\"}\"b\"\n"},
  };
  // Each snippet is loaded into a document of its own, so fonts, colours and attributes cannot
  // carry over between cases.
  for (const TSnippet& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TDoc> doc = LoadRtfMemory(c.rtf);
    ASSERT_TRUE(doc);
    // DumpLines picks the dump's lines by their prefix, which leaves sections and other parts out
    // of the comparison.
    EXPECT_EQ(DumpLines(*doc, "par"), c.pars);
  }
}

// Paragraph words: their values in the paragraph format.
TEST(RtfReader, ParagraphWords) {
  // A row names one paragraph attribute and its value. \sl0 and \sl1000 both give 240, and a
  // negative \sl keeps rule 0 even with \slmult1. \sbauto1 stores -20; \sbauto0 clears only that,
  // so an explicit \sb120 survives it. \shading makes a later \cbpat ineffective until \pard. An
  // outline level out of range becomes 9, and \hyphpar0 is stored inverted, as NoHyphenation 1.
  struct Case {
    const char* name;
    std::string rtf;
    int attr;
    int32_t value;
  } cases[] = {
      {"sl0", "{\\rtf1\\sl0 a}", TParFormat::LineSpacing, 240},
      {"sl1000", "{\\rtf1\\sl1000 a}", TParFormat::LineSpacing, 240},
      {"sl0 rule", "{\\rtf1\\sl0\\slmult1\\sl0 a}", TParFormat::LineSpacingRule, 0},
      {"exact spacing keeps rule 0", "{\\rtf1\\sl-300\\slmult1 a}", TParFormat::LineSpacingRule, 0},
      {"multiple", "{\\rtf1\\sl360\\slmult1 a}", TParFormat::LineSpacingRule, 1},
      {"sbauto1", "{\\rtf1\\sbauto1 a}", TParFormat::SpaceBefore, -20},
      {"sbauto0 after sbauto1", "{\\rtf1\\sbauto1\\sbauto0 a}", TParFormat::SpaceBefore, 0},
      {"sbauto0 keeps a value", "{\\rtf1\\sb120\\sbauto0 a}", TParFormat::SpaceBefore, 120},
      {"li", "{\\rtf1\\li-720 a}", TParFormat::LeftIndent, -720},
      {"alignment", "{\\rtf1\\qj a}", TParFormat::Alignment, 3},
      {"shading ignores cbpat", "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red1\\green2\\blue3;\\red4\\green5\\blue6;}\\shading2000\\cbpat3 a}",
       TParFormat::Shading, kAutoColor},
      {"pard takes cbpat", "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red1\\green2\\blue3;\\red4\\green5\\blue6;}\\shading2000\\pard\\cbpat3 a}",
       TParFormat::Shading, 0x00060504},
      {"cbpat with automatic colour", "{\\rtf1\\cbpat3 a}", TParFormat::Shading, kAutoColor},
      {"outline level out of range", "{\\rtf1\\outlinelevel12 a}", TParFormat::OutlineLevel, 9},
      {"outline level", "{\\rtf1\\outlinelevel2 a}", TParFormat::OutlineLevel, 2},
      {"hyphpar0", "{\\rtf1\\hyphpar0 a}", TParFormat::NoHyphenation, 1},
      {"keepn", "{\\rtf1\\keepn a}", TParFormat::KeepWithNext, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TDoc> doc = LoadRtfMemory(c.rtf);
    ASSERT_TRUE(doc);
    // The first paragraph alone is read, so a snippet must put its words before any \par.
    EXPECT_EQ(doc->Par(0)->Format.Get(c.attr), c.value);
  }
}

TEST(RtfReader, TabStopsAndBorders) {
  // \tqr and \tldot apply to the next stop only, here 5000. The stops are written as 5000, 720,
  // 900 and come back in order of position. The second paragraph starts with \pard and has borders
  // but no tabs.
  std::unique_ptr<TDoc> doc = LoadRtfMemory("{\\rtf1\\tqr\\tldot\\tx5000\\jclisttab\\tx360\\tx720\\tb900 a\\par "
                                      "\\pard\\brdrb\\brdrs\\brdrw10\\brdrw20\\brsp40\\brdrt\\brdrdb b}");
  ASSERT_TRUE(doc);
  // The format holds a value that the tab manager turns into the table, not the stops themselves.
  const TTabTable* tabs = TabManager()->Table(doc->Par(0)->Format.Get(TParFormat::TabTable));
  ASSERT_TRUE(tabs);
  // Fatal because the comparison below is of use only when \tx360 has added no stop.
  ASSERT_EQ(tabs->Count, 3);
  std::vector<std::vector<int32_t>> stops;
  for (int i = 0; i < tabs->Count; ++i) {
    // A stop is packed in 32 bits: position in the low 24, kind in the next 4, leader in the top
    // 4. The right-aligned dotted stop at 5000 is 0x12001388, which unpacks to 5000, 2, 1.
    uint32_t s = tabs->Stop(i);
    stops.push_back({static_cast<int32_t>(s & 0xFFFFFF), static_cast<int32_t>((s >> 24) & 15), static_cast<int32_t>(s >> 28)});
  }
  // The list tab adds nothing, and the next \tx is left-aligned without leader.
  EXPECT_EQ(stops, (std::vector<std::vector<int32_t>>{{720, 0, 0}, {900, 4, 0}, {5000, 2, 1}}));
  // \pard drops the first paragraph's stops, which shows as the default format's own value.
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::TabTable), DefaultParFormat.Get(TParFormat::TabTable));
  // Border words go to the side named last: \brdrb receives style, width and spacing until \brdrt
  // turns to the top.
  TBorders b = GetBorders(doc->Par(1)->Format.Get(TParFormat::Borders));
  EXPECT_EQ(b.Sides[bsBottom].Style, 1);
  EXPECT_EQ(b.Sides[bsBottom].Width, 10);  // the second \brdrw has no target
  EXPECT_EQ(b.Sides[bsTop].Style, 3);
  // The top side has no \brdrw of its own and must not inherit the bottom's 10.
  EXPECT_EQ(b.Sides[bsTop].Width, 0);
  // 255 marks a side that is not drawn, unlike a drawn side whose width is 0.
  EXPECT_EQ(b.Sides[bsLeft].Style, 255);
}

// \box draws all four sides (as LibreOffice writes a paragraph's border): the side words after
// it give the box, a side word of its own keeps its own side, and the shading stays beside it.
TEST(RtfReader, BoxedParagraphs) {
  struct Case {
    const char* name;
    // Placed straight after \pard, so the paragraph starts from default borders.
    std::string words;
    int32_t left, top, right, bottom;  // the sides' styles (255: none)
    int32_t width;                     // the top side's width
  } cases[] = {
      {"a box", "\\box\\brdrs\\brdrw20\\brsp72\\brdrcf1", 1, 1, 1, 1, 20},
      {"a box and its shading", "\\box\\brdrs\\brdrw20\\cbpat1", 1, 1, 1, 1, 20},
      {"a box with its own bottom", "\\box\\brdrs\\brdrw20\\brdrb\\brdrdb\\brdrw10", 1, 1, 1, 3, 20},
      {"no box", "\\brdrt\\brdrs\\brdrw20", 255, 1, 255, 255, 20},
  };
  // The rows differ in what follows \box: plain attributes, a shading word, or a bottom side with
  // its own style. The last row has no \box and checks that a single side word does not spread to
  // the others.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The colour table gives \brdrcf1 and \cbpat1 an entry to refer to. The space before "boxed"
    // ends the last control word and is not part of the text.
    std::unique_ptr<TDoc> doc =
        LoadRtfMemory("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\pard" + c.words + " boxed\\par\\pard after}");
    ASSERT_TRUE(doc);
    const TBorders b = GetBorders(doc->Par(0)->Format.Get(TParFormat::Borders));
    EXPECT_EQ(b.Sides[bsLeft].Style, c.left);
    EXPECT_EQ(b.Sides[bsTop].Style, c.top);
    EXPECT_EQ(b.Sides[bsRight].Style, c.right);
    EXPECT_EQ(b.Sides[bsBottom].Style, c.bottom);
    EXPECT_EQ(b.Sides[bsTop].Width, c.width);
    // Without a box the left side is not drawn, so there is nothing to compare with the top.
    if (c.left != 255) {
      // The words after \box are written once, so the left side must have received the same width,
      // spacing and colour as the top.
      EXPECT_EQ(b.Sides[bsLeft].Width, c.width);
      EXPECT_EQ(b.Sides[bsLeft].Spacing, b.Sides[bsTop].Spacing);
      EXPECT_EQ(b.Sides[bsLeft].Color, b.Sides[bsTop].Color);
    }
    // The line between paragraphs is not one of the box's four sides and stays undrawn.
    EXPECT_EQ(b.Sides[bsBetween].Style, 255);
    EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Borders), DefaultParFormat.Get(TParFormat::Borders));  // \pard
  }
}

TEST(RtfReader, FontTableForms) {
  struct Case {
    const char* name;
    std::string table;
    const char* font;  // the default font's name
  } cases[] = {
      {"first entry", "{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}", "Times New Roman"},
      {"first entry whatever its number", "{\\fonttbl{\\f5 Arial;}{\\f0 Courier;}}", "Arial"},
      {"entry without braces", "{\\fonttbl\\f0\\fswiss Arial;}", "Arial"},
      {"name in its code page", "{\\fonttbl{\\f2\\fcharset204 \\'cf\\'f0\\'e8;}}", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"alternative name skipped", "{\\fonttbl{\\f3\\froman Liberation Serif{\\*\\falt Times New Roman};}}", "Liberation Serif"},
      {"unicode name", "{\\fonttbl{\\f0 \\u1040?\\u1041?;}}", "\xD0\x90\xD0\x91"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // x is written under \plain and y under \f99, a number no table here defines. One Font code
    // before both letters shows that the two gave the same font.
    std::unique_ptr<TDoc> doc = LoadRtfMemory("{\\rtf1" + c.table + "\\plain x\\f99 y}");
    ASSERT_TRUE(doc);
    // \plain and an unknown font number both give the default font; \plain states the language.
    EXPECT_EQ(DumpLines(*doc, "par"), std::string("par 0 story=0 length=2 {Font=\"") + c.font + "\"}{Language=1033}\"xy\"\n");
  }
}

TEST(RtfReader, StyleSheet) {
  // The sheet mixes paragraph styles with entries that add nothing to the style list: a character
  // style, a section style and a group without a number. \s2 and \s3 have unusual bases, and the
  // last paragraph uses a style number the sheet does not define.
  std::unique_ptr<TDoc> doc = LoadRtfMemory(
      "{\\rtf1{\\stylesheet{\\s0\\fs28 Normal;}{\\s1\\b heading 1;}{\\*\\cs10\\b Strong;}{\\s2\\sbasedon222 X;}"
      "{\\s3\\sbasedon7\\snext1 Y;}{\\ds4 Sect;}{\\b Nothing;}{\\s5{\\*\\keycode \\shift\\ctrl\\fn2}K;}}"
      "\\s1 H\\par\\s3 Z\\par\\s77 W}");
  ASSERT_TRUE(doc);
  TStyleList& s = *doc->Styles;
  // Counted are \s0, \s1, \s2, \s3 and \s5. Fatal, as the checks below index up to 4.
  ASSERT_EQ(s.Count, 5);
  // StyleAt takes the position in the list, not the number in the file: \s5 is found at 4 because
  // no style 4 was added.
  EXPECT_EQ(s.StyleAt(0)->Name, u"Normal");
  EXPECT_EQ(s.StyleAt(0)->CharFormat.Size, 28);
  EXPECT_TRUE(SameTextW(s.StyleAt(1)->Name, u"heading 1"));
  EXPECT_EQ(s.StyleAt(1)->CharFormat.Bold, 1);
  EXPECT_EQ(s.StyleAt(2)->Name, u"X");
  EXPECT_EQ(s.StyleAt(2)->BasedOn, -1);  // 222: no base
  EXPECT_EQ(s.StyleAt(3)->BasedOn, 0);   // no style 7: Normal
  EXPECT_EQ(s.StyleAt(3)->NextStyle, 1);
  // The modifiers are in the low byte and the key code in the byte above, so the value is 0x7105.
  EXPECT_EQ(s.StyleAt(4)->Shortcut, 5u | (0x71u << 8));  // Shift+Ctrl+F2
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Style), 1);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Style), 3);
  // \s77 is not in the sheet, and its paragraph falls back to Normal at position 0.
  EXPECT_EQ(doc->Par(2)->Format.Get(TParFormat::Style), 0);
  // Attribute words of the sheet leave no codes in the first paragraph; a heading's paragraph takes
  // its outline level.
  EXPECT_EQ(DumpLines(*doc, "par 0"), "par 0 story=0 length=2 format{Style=1 OutlineLevel=0} \"H\"{containerbreak}\n");
}

// Section words on the sections they reach.
TEST(RtfReader, Sections) {
  // The words before \sect set the first section, mostly with values out of range; those after
  // \sectd set the second with usable ones. Each s0 check therefore shows how a value is limited
  // or refused, and the s1 checks show that the words arrive and that the first section's settings
  // do not leak in beyond what \sectd takes over.
  std::unique_ptr<TDoc> doc = LoadRtfMemory(
      "{\\rtf1\\paperw12240\\paperh15840\\margl1800\\sbknone\\cols80\\colno0\\colw100\\linemod200\\linex40000"
      "\\linestarts0\\pgncont\\ftnstart0\\aftnstart20000\\aenddoc a\\sect\\sectd\\pgwsxn15840\\sbknone\\cols3\\colno9"
      "\\colsr50\\linemod5\\linex360\\linestarts10\\linecont\\pgnrestart\\pgnucrm\\titlepg\\ftnnchi"
      "\\saftnnauc\\lndscpsxn b}");
  ASSERT_TRUE(doc);
  // Two sections must exist before they are fetched by index.
  ASSERT_EQ(doc->Sections->Count, 2);
  TSection* s0 = doc->Sections->Get<TSection>(0);
  TSection* s1 = doc->Sections->Get<TSection>(1);
  EXPECT_EQ(s0->Page.Width, 12240);
  EXPECT_EQ(s0->Page.MarginLeft, 1800);
  // A section's BreakKind describes the break that ends it, so the word written in the second
  // section lands on the first.
  EXPECT_EQ(s0->BreakKind, 0);  // \sbknone after \sect
  // 80 columns are cut to 64, whereas the line number interval 200 and distance 40000 are not cut
  // but become 0.
  EXPECT_EQ(s0->Columns.Count, 64);
  // \colno0 is taken as the first column, so \colw100 still finds a target.
  EXPECT_EQ(s0->Columns.Columns[0].Width, 100);
  EXPECT_EQ(s0->Page.LineNumberInterval, 0);
  EXPECT_EQ(s0->Page.LineNumberDistance, 0);
  EXPECT_EQ(s0->Page.LineNumberStart, 1);
  // \pgncont gives -1, meaning no start number of its own; \pgnrestart gives the second section 1.
  EXPECT_EQ(s0->PageNumStart, -1);
  // Note numbers start within 1 to 16383: 0 is raised to 1, and 20000 is lowered to the upper
  // limit.
  EXPECT_EQ(s0->FootnoteOptions.StartAt, 1);
  EXPECT_EQ(s0->EndnoteOptions.StartAt, 16383);
  EXPECT_EQ(s0->EndnoteOptions.Location, 3);
  // Without \endnhere no endnotes come after the first section, nor after those \sect copies.
  EXPECT_EQ(s0->Page.EndnotesAtDocEnd, 1);
  EXPECT_EQ(s1->Page.EndnotesAtDocEnd, 1);
  // \sectd: defaults, with the first section's page size and margins.
  EXPECT_EQ(s1->Page.Width, 15840);
  // Width and height are equal here but come from different words: the width from \pgwsxn15840,
  // the height from the document's \paperh15840.
  EXPECT_EQ(s1->Page.Height, 15840);
  EXPECT_EQ(s1->Page.MarginLeft, 1800);
  EXPECT_EQ(s1->Columns.Count, 3);
  EXPECT_EQ(s1->Columns.Columns[2].SpacingAfter, 50);  // \colno9 with 3 columns: column 3
  // Giving one column its own spacing with \colsr is enough to end equal widths.
  EXPECT_EQ(s1->Columns.EqualWidths, 0);
  EXPECT_EQ(s1->Page.LineNumberInterval, 5);
  EXPECT_EQ(s1->Page.LineNumberDistance, 360);
  EXPECT_EQ(s1->Page.LineNumberStart, 10);
  EXPECT_EQ(s1->Page.LineNumberRestartKind(), lnContinuous);
  EXPECT_EQ(s1->PageNumStart, 1);
  EXPECT_EQ(s1->PageNumFormat, 4);
  EXPECT_EQ(s1->Page.TitlePage, 1);
  EXPECT_EQ(s1->Page.Landscape, 1);
  // Footnotes and endnotes keep separate formats: \saftnnauc reaches the endnotes alone and
  // \ftnnchi the footnotes alone.
  EXPECT_EQ(s1->EndnoteOptions.NumberFormat, 3);
  EXPECT_EQ(s1->FootnoteOptions.NumberFormat, 9);
  // No section follows this one, so no word has changed its break; 1 is also what remains when
  // \sbknone is ignored in the last snippet below.
  EXPECT_EQ(s1->BreakKind, 1);

  // A start number given before \\pgnrestart (as LibreOffice writes it) or after it holds.
  for (const char* order : {"\\pgnstarts3\\pgnrestart", "\\pgnrestart\\pgnstarts3"}) {
    doc = LoadRtfMemory(std::string("{\\rtf1 a\\sect\\sectd") + order + " b}");
    ASSERT_TRUE(doc);
    // \pgnrestart alone gives 1, as seen above, so it must not overwrite a start number that came
    // earlier. The order is printed because the two rounds share this check.
    EXPECT_EQ(doc->Sections->Get<TSection>(1)->PageNumStart, 3) << order;
  }

  doc = LoadRtfMemory("{\\rtf1\\endnhere\\aendnotes a}");
  ASSERT_TRUE(doc);
  // \endnhere turns the flag off; the sections without it above have 1.
  EXPECT_EQ(doc->Sections->Get<TSection>(0)->Page.EndnotesAtDocEnd, 0);
  EXPECT_EQ(doc->Sections->Get<TSection>(0)->EndnoteOptions.Location, 0);
  // \endnhere belongs to its own section: the load does not overwrite it with the first one's.
  doc = LoadRtfMemory("{\\rtf1 a\\sect\\sectd\\endnhere b}");
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->Sections->Count, 2);
  EXPECT_EQ(doc->Sections->Get<TSection>(0)->Page.EndnotesAtDocEnd, 1);
  EXPECT_EQ(doc->Sections->Get<TSection>(1)->Page.EndnotesAtDocEnd, 0);

  // \sbknone before the first \sect is ignored; \sectd in the first section does nothing.
  doc = LoadRtfMemory("{\\rtf1\\margl1000\\sbknone\\sectd a}");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->Sections->Get<TSection>(0)->BreakKind, 1);
  EXPECT_EQ(doc->Sections->Get<TSection>(0)->Page.MarginLeft, 1000);
}

// A document made for pasting into a table or a note: breaks become line breaks or paragraph ends.
TEST(RtfReader, PasteTargets) {
  std::unique_ptr<TDoc> doc = LoadRtfMemory("{\\rtf1 a\\page b\\sect c}", ptInTable);
  ASSERT_TRUE(doc);
  // \sect must not create a section in such a document; it ends the paragraph, while \page becomes
  // a line break inside it.
  EXPECT_EQ(doc->Sections->Count, 1);
  EXPECT_EQ(DumpLines(*doc, "par"),
            "par 0 story=0 length=4 \"a\"{linebreak}\"b\"{containerbreak}\n"
            "par 1 story=0 length=1 \"c\"\n");
}

// Hostile input: the reader fails cleanly or reads what it can, without fault.
TEST(RtfReader, DeepNestingFailsTheLoad) {
  // The braces balance, so the load fails because of the depth and not because a group is left
  // open.
  std::string deep = "{\\rtf1 " + std::string(100000, '{') + "x" + std::string(100000, '}') + "}";
  EXPECT_FALSE(LoadRtfMemory(deep));
  std::string ud = "{\\rtf1 " ;
  for (int i = 0; i < 5000; ++i) ud += "{\\ud";
  EXPECT_FALSE(LoadRtfMemory(ud));
  // Hundreds deep are read, and each closing brace restores the attributes.
  std::string ok = "{\\rtf1 ";
  // Even levels set bold and odd levels clear it. The innermost level is 499, so x is not bold,
  // and each closing brace flips the attribute back.
  for (int i = 0; i < 500; ++i) ok += "{\\b" + std::string(i % 2 ? "0 " : " ");
  ok += "x" + std::string(500, '}') + "y}";
  std::unique_ptr<TDoc> doc = LoadRtfMemory(ok);
  ASSERT_TRUE(doc);
  const std::string pars = DumpLines(*doc, "par");
  // Closing levels 499, 498 and 497 restores 1, 0 and 1, which shows as three codes in a row after
  // x.
  EXPECT_NE(pars.find("\"x\"{Bold=1}{Bold=0}{Bold=1}"), std::string::npos) << pars;
  // Closing level 1 restores bold from level 0, and closing level 0 restores the plain state of
  // the outer group, in which y is written.
  EXPECT_NE(pars.find("{Bold=1}{Bold=0}\"y\""), std::string::npos) << pars;
}

TEST(RtfReader, HugeParametersAndTables) {
  // Parameters far beyond 32 bits, negative counts and \bin lengths larger than the input. Only a
  // successful load is asked for, not particular values.
  for (const std::string& rtf :
       {std::string("{\\rtf1\\fs99999999999999999999 a\\up-99999999999999999999 b\\expnd99999999999999999999 c"
                    "\\li-99999999999999999999\\cols99999999999999999999\\colno-99999999999999999999"
                    "\\colw99999999999999999999\\u-99999999999999999999 d\\sl-99999999999999999999\\slmult-99999999999999999999 e}"),
        std::string("{\\rtf1\\uc2147483647\\u8364 abc\\par def}"), std::string("{\\rtf1\\uc-5\\u8364 abc}"),
        std::string("{\\rtf1{\\*\\x\\bin99999999999 }}"), std::string("{\\rtf1\\bin2147483647 ab}")}) {
    EXPECT_TRUE(LoadRtfMemory(rtf)) << rtf;
  }
  std::string fonts = "{\\rtf1{\\fonttbl";
  // Even numbers get the Cyrillic charset and odd ones none, so neighbouring entries share a name
  // but differ in charset.
  for (int i = 0; i < 100000; ++i) fonts += "{\\f" + std::to_string(i) + (i % 2 ? " Arial;}" : "\\fcharset204 Arial;}");
  // 99999 and 77777 are both odd and thus name the same font, which is why the dump has a single
  // Font code for the two letters.
  fonts += "}\\f99999 x\\f77777 y}";
  std::unique_ptr<TDoc> doc = LoadRtfMemory(fonts);
  ASSERT_TRUE(doc);
  EXPECT_EQ(DumpLines(*doc, "par"), "par 0 story=0 length=2 {Font=\"Arial\"}\"xy\"\n");
}

// A skipped group steps over the raw bytes of \bin, braces included, and never past the input.
TEST(RtfReader, SkippedGroupsStepOverBinaryData) {
  // The three bytes after \bin3 are two closing braces and an opening one. Read as RTF they would
  // close the document's group before b; stepped over, the next brace closes the skipped group.
  // The final c lies after the document's last brace and is ignored.
  std::string rtf = std::string("{\\rtf1 a{\\*\\blob\\bin3 }}{}b}") + "c";
  std::unique_ptr<TDoc> doc = LoadRtfMemory(rtf);
  ASSERT_TRUE(doc);
  EXPECT_EQ(DumpLines(*doc, "par"), "par 0 story=0 length=2 \"ab\"\n");
  // The count is larger than what remains, so the skip ends with the input. The text before it is
  // kept although the outer group is not closed.
  doc = LoadRtfMemory("{\\rtf1 a{\\*\\blob\\bin300 }");
  ASSERT_TRUE(doc);
  EXPECT_EQ(DumpLines(*doc, "par"), "par 0 story=0 length=1 \"a\"\n");
}

}  // namespace
