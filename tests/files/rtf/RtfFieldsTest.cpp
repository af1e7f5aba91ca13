// The RTF reader's fields, bookmarks, notes, headers and footers and index entries: RTF snippets
// read through TDoc.Load of a memory block, with the expected lines of the document dump.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "files/ReadContext.h"
#include "files/rtf/RtfReader.h"
#include "tests/files/FilesTestSupport.h"

namespace {

// The dump's "document", "section" and "par" lines; the section lines only when they show more
// than the default page.
std::string Structure(const TDoc& doc) {
  // The dump is split on newlines and filtered, so the kept lines stay in dump order and a test
  // can list them as one string. rfind with position 0 is a prefix test: the words "document" or
  // "section" inside a paragraph's text never match, because they don't stand at the start of the
  // line.
  std::istringstream in(DumpDocument(doc));
  std::string line, out;
  while (std::getline(in, line)) {
    // A kept line gets back the newline that getline removed, so each expected line must end in
    // one too, the last included. A section line is kept only if it has "slots=", and is cut to
    // start at "columns=". The substr relies on "columns=" being in that line: without it, find
    // returns npos and substr throws.
    if (line.rfind("document", 0) == 0 || line.rfind("par ", 0) == 0)
      out += line + "\n";
    else if (line.rfind("section", 0) == 0 && line.find("slots=") != std::string::npos)
      out += line.substr(line.find("columns=")) + "\n";
  }
  return out;
}

// One snippet with the dump it must produce. In the expected lines the four stories numbers count
// paragraphs by story: body, footnotes, endnotes, headers and footers. They add up to paragraphs,
// as in 1,3,0,0 with 4. A paragraph's length counts its characters plus one for each
// containerbreak, cell, row, notemark or shape; field starts and ends count nothing. So
// "x"{containerbreak} has length 2.
struct TCase {
  const char* name;
  // Only the inside of the outermost RTF group, since Check adds the opening "{\rtf1 " and the
  // closing brace. A snippet with unbalanced braces therefore can't be tested here; DeepNesting
  // builds its own strings for that.
  std::string rtf;
  // Compared as a whole with what Structure returns, so one extra paragraph, field or character
  // fails the case. Quotes and backslashes in a field code are escaped by the dump and once more
  // by the C++ literal: the code XE "a" is dumped as "XE \"a\"", and each of those inner quotes
  // takes three backslashes here.
  std::string dump;
};

// Loads each snippet as a document of its own, so no case sees state from another. The paste
// target holds for the whole array, which is why PasteTargets calls this once for each target; 0
// is what the other tests use.
void Check(const TCase* cases, size_t n, uint8_t pasteTarget = 0) {
  for (size_t i = 0; i < n; ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.name);
    // The space after \rtf1 ends the control word. Without it a snippet starting with a digit or
    // letter would be read as part of that word.
    std::unique_ptr<TDoc> doc = LoadRtfMemory("{\\rtf1 " + c.rtf + "}", pasteTarget);
    // A null document must stop here, as the next line dereferences it. ASSERT_TRUE returns from
    // Check only: the remaining cases of this array are not run, but the calling test goes on
    // after its call.
    ASSERT_TRUE(doc);
    EXPECT_EQ(Structure(*doc), c.dump);
  }
}

// Shows what becomes of a field for each sort of code. A known code wraps its result in a numbered
// start and end; an unknown or empty code drops the field but keeps the result text. Without a
// result the outcome depends on the keyword: PAGE gets "?", XE stays empty, PRIVATE vanishes, and
// INCLUDEPICTURE gets a 96x96 placeholder shape.
TEST(RtfFields, Fields) {
  // Numbers are given in the order of the field starts, so a field inside a result has the higher
  // one: HYPERLINK is #0, the PAGE within it #1. A result ending in \par puts the field's end
  // after that paragraph's containerbreak, still in par 0, not at the start of par 1. An empty
  // HYPERLINK takes in a picture just before it, but not text; in the case with two links the
  // first takes the shape, so the second finds nothing and is dropped, leaving fields=2.
  const TCase cases[] = {
      {"PAGE with its result", "a{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}b",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=3 \"a\"{field< #0 kind 0 type 33 \"PAGE\"}\"3\"{field> #0 kind 0 type 33 "
       "\"PAGE\"}\"b\"\n"},
      {"PAGE without a result", "{\\field{\\*\\fldinst PAGE}}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=1 {field< #0 kind 0 type 33 \"PAGE\"}\"?\"{field> #0 kind 0 type 33 \"PAGE\"}\n"},
      {"an unknown keyword leaves the result", "{\\field{\\*\\fldinst FOO bar}{\\fldrslt r}}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=0 tabinterval=720\n"
       "par 0 story=0 length=1 \"r\"\n"},
      {"an empty code leaves the result", "{\\field{\\*\\fldinst   }{\\fldrslt r}}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=0 tabinterval=720\n"
       "par 0 story=0 length=1 \"r\"\n"},
      {"SYMBOL in a font, then the font in force",
       "{\\fonttbl{\\f0 Arial;}}\\f0 {\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\"}}x",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=2 {field< #0 kind 0 type 57 \"SYMBOL 183 \\\\f "
       "\\\"Symbol\\\"\"}{Font=\"Symbol\"}\"·\"{field> #0 kind 0 type 57 \"SYMBOL 183 \\\\f "
       "\\\"Symbol\\\"\"}{Font=\"Arial\"}\"x\"\n"},
      {"SYMBOL below 0x20", "{\\field{\\*\\fldinst SYMBOL 5}}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=1 {field< #0 kind 0 type 57 \"SYMBOL 5\"}\" \"{field> #0 kind 0 type 57 \"SYMBOL 5\"}\n"},
      {"PRIVATE leaves nothing", "a{\\field{\\*\\fldinst PRIVATE}}b",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=0 tabinterval=720\n"
       "par 0 story=0 length=2 \"ab\"\n"},
      {"XE leaves an empty field", "{\\field{\\*\\fldinst XE \"a\"}}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=0 {field< #0 kind 0 type 4 \"XE \\\"a\\\"\"}{field> #0 kind 0 type 4 \"XE \\\"a\\\"\"}\n"},
      {"an empty HYPERLINK after text is dropped", "x{\\field{\\*\\fldinst HYPERLINK \"u\"}}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=0 tabinterval=720\n"
       "par 0 story=0 length=1 \"x\"\n"},
      {"INCLUDEPICTURE without a result gets a placeholder", "{\\field{\\*\\fldinst INCLUDEPICTURE \"a.png\"}}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=1 {field< #0 kind 0 type 67 \"INCLUDEPICTURE \\\"a.png\\\"\"}{shape png 96x96 props=120:1}{field> #0 "
       "kind 0 type 67 \"INCLUDEPICTURE \\\"a.png\\\"\"}\n"},
      {"a picture before an empty HYPERLINK moves inside it; a second link gets nothing",
       "{\\field{\\*\\fldinst INCLUDEPICTURE \"a.png\"}}{\\field{\\*\\fldinst HYPERLINK \"u\"}}"
       "{\\field{\\*\\fldinst HYPERLINK \"v\"}}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=2 tabinterval=720\n"
       "par 0 story=0 length=1 {field< #0 kind 0 type 67 \"INCLUDEPICTURE \\\"a.png\\\"\"}{field> #0 kind 0 type 67 "
       "\"INCLUDEPICTURE \\\"a.png\\\"\"}{field< #1 kind 0 type 88 \"HYPERLINK \\\"u\\\"\"}{shape png 96x96 props=120:1}{field> #1 "
       "kind 0 type 88 \"HYPERLINK \\\"u\\\"\"}\n"},
      {"a field in a result",
       "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt a{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}}}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=2 tabinterval=720\n"
       "par 0 story=0 length=2 {field< #0 kind 0 type 88 \"HYPERLINK \\\"x\\\"\"}\"a\"{field< #1 kind 0 type 33 "
       "\"PAGE\"}\"1\"{field> #1 kind 0 type 33 \"PAGE\"}{field> #0 kind 0 type 88 \"HYPERLINK \\\"x\\\"\"}\n"},
      {"a field in an instruction is skipped, \\tab is a tab",
       "{\\field{\\*\\fldinst HYPERLINK {\\field{\\*\\fldinst PAGE}}\\tab\"x\"}{\\fldrslt y}}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=1 {field< #0 kind 0 type 88 \"HYPERLINK \\x09\\\"x\\\"\"}\"y\"{field> #0 kind 0 type 88 "
       "\"HYPERLINK \\x09\\\"x\\\"\"}\n"},
      {"a result ending with a paragraph mark", "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1\\par}}z",
       "document stories=2,0,0,0 paragraphs=2 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=2 {field< #0 kind 0 type 33 \"PAGE\"}\"1\"{containerbreak}{field> #0 kind 0 type 33 "
       "\"PAGE\"}\n"
       "par 1 story=0 length=1 \"z\"\n"},
      {"a second instruction and a stray one are skipped",
       "{\\*\\fldinst PAGE}{\\field{\\*\\fldinst PAGE}{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}z",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=2 {field< #0 kind 0 type 33 \"PAGE\"}\"1\"{field> #0 kind 0 type 33 \"PAGE\"}\"z\"\n"},
      {"a field inside deleted text is skipped", "{\\deleted{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}}z",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=0 tabinterval=720\n"
       "par 0 story=0 length=1 \"z\"\n"},
  };
  Check(cases, std::size(cases));
}

// Bookmarks are fields of kind 1 that carry a name instead of a code. They may overlap without
// nesting: with a and b opened in turn and a ended first, the end of #0 comes before the end of
// #1. An end therefore has to look for its bookmark by name, not take the one opened last.
TEST(RtfFields, Bookmarks) {
  // Names are compared in two ways: a second start is a duplicate even if only its case differs,
  // while an end must match exactly. So in the case with ends A and b, neither closes bookmark a,
  // which runs on to the end of the text and covers "xy". An end at the start of a paragraph moves
  // back behind the previous containerbreak, unless the bookmark began in that same paragraph,
  // where moving would put the end before the start.
  const TCase cases[] = {
      {"around a character", "{\\*\\bkmkstart a}x{\\*\\bkmkend a}y",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=2 {field< #0 kind 1 \"a\"}\"x\"{field> #0 kind 1 \"a\"}\"y\"\n"},
      {"a second of the same name is dropped, whatever its case",
       "{\\*\\bkmkstart a}{\\*\\bkmkstart a}{\\*\\bkmkstart A}x{\\*\\bkmkend a}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=1 {field< #0 kind 1 \"a\"}\"x\"{field> #0 kind 1 \"a\"}\n"},
      {"an end at the start of a paragraph closes it in the one before", "{\\*\\bkmkstart a}x\\par {\\*\\bkmkend a}y",
       "document stories=2,0,0,0 paragraphs=2 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=2 {field< #0 kind 1 \"a\"}\"x\"{containerbreak}{field> #0 kind 1 \"a\"}\n"
       "par 1 story=0 length=1 \"y\"\n"},
      {"a bookmark started in an empty paragraph ends there", "x\\par {\\*\\bkmkstart a}{\\*\\bkmkend a}y",
       "document stories=2,0,0,0 paragraphs=2 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=2 \"x\"{containerbreak}\n"
       "par 1 story=0 length=1 {field< #0 kind 1 \"a\"}{field> #0 kind 1 \"a\"}\"y\"\n"},
      {"an end names its bookmark exactly; the open one closes at the end",
       "{\\*\\bkmkstart a}x{\\*\\bkmkend A}{\\*\\bkmkend b}y",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=2 {field< #0 kind 1 \"a\"}\"xy\"{field> #0 kind 1 \"a\"}\n"},
      {"nested bookmarks close by name", "{\\*\\bkmkstart a}{\\*\\bkmkstart b}x{\\*\\bkmkend a}y{\\*\\bkmkend b}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=2 tabinterval=720\n"
       "par 0 story=0 length=2 {field< #0 kind 1 \"a\"}{field< #1 kind 1 \"b\"}\"x\"{field> #0 kind 1 "
       "\"a\"}\"y\"{field> #1 kind 1 \"b\"}\n"},
      {"no bookmarks in headers", "{\\header {\\*\\bkmkstart h}x{\\*\\bkmkend h}}",
       "document stories=1,0,0,1 paragraphs=2 sections=1 fields=1 tabinterval=720\n"
       "columns=1 slots=-,#0,-,-,-,-\n"
       "par 0 story=0 length=0 \n"
       "par 1 story=3 length=2 {field< #0 kind 5}\"x\"{containerbreak}{field> #0 kind 5}\n"},
  };
  Check(cases, std::size(cases));
}

// A note gives two fields that hold each other's number in link=: kind 3 around its mark in the
// body, and kind 2 around its text in story 1, or story 2 when \ftnalt stands inside the note.
// Kind 4 wraps the number mark within the note itself. A header or footer is a kind 5 field in
// story 3, and the section's slots refer to it by number.
TEST(RtfFields, NotesAndHeaders) {
  // The mark of a note is found by looking back. A \chftn before it becomes a notemark with
  // flags=1; otherwise the one character before it is taken as a custom mark, so "a*" gives a
  // reference around "*" alone; with no character before it in the paragraph, a notemark is
  // inserted. The slots run left header, right header, left footer, right footer, first header,
  // first footer, and a plain \header goes into the second. That is why the six kinds, numbered as
  // they were read, show as #0,#1,#3,#4,#2,#5.
  const TCase cases[] = {
      {"a note's own bare \\chftn gets its number mark",
       "a{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} Note text.}b",
       "document stories=1,1,0,0 paragraphs=2 sections=1 fields=3 tabinterval=720\n"
       "par 0 story=0 length=3 \"a\"{field< #0 kind 3 flags=1 link=#1}{VertPos=1}{notemark}{field> #0 kind 3 flags=1 "
       "link=#1}{VertPos=0}\"b\"\n"
       "par 1 story=1 length=13 {field< #1 kind 2 link=#0}{field< #2 kind 4}{VertPos=1}{notemark}{field> #2 kind "
       "4}{VertPos=0}\" Note "
       "text.\"{containerbreak}{field> #1 kind 2 link=#0}\n"},
      {"an endnote", "a{\\super\\chftn}{\\footnote\\ftnalt\\pard\\plain{\\super\\chftn} End.}",
       "document stories=1,0,1,0 paragraphs=2 sections=1 fields=3 tabinterval=720\n"
       "par 0 story=0 length=2 \"a\"{field< #0 kind 3 flags=1 link=#1}{VertPos=1}{notemark}{field> #0 kind 3 flags=1 "
       "link=#1}\n"
       "par 1 story=2 length=7 {field< #1 kind 2 endnote link=#0}{field< #2 kind 4}{VertPos=1}{notemark}{field> #2 kind "
       "4}{VertPos=0}\" "
       "End.\"{containerbreak}{field> #1 kind 2 endnote link=#0}\n"},
      {"\\ftnalt outside a note changes nothing", "\\ftnalt a{\\footnote x}",
       "document stories=1,1,0,0 paragraphs=2 sections=1 fields=2 tabinterval=720\n"
       "par 0 story=0 length=1 {field< #0 kind 3 link=#1}\"a\"{field> #0 kind 3 link=#1}\n"
       "par 1 story=1 length=2 {field< #1 kind 2 link=#0}\"x\"{containerbreak}{field> #1 kind 2 link=#0}\n"},
      {"a note in an empty paragraph gets a mark", "\\par{\\footnote x}",
       "document stories=2,1,0,0 paragraphs=3 sections=1 fields=2 tabinterval=720\n"
       "par 0 story=0 length=1 {containerbreak}\n"
       "par 1 story=0 length=1 {field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1}\n"
       "par 2 story=1 length=2 {field< #1 kind 2 link=#0}\"x\"{containerbreak}{field> #1 kind 2 link=#0}\n"},
      {"a custom mark", "a*{\\footnote x}",
       "document stories=1,1,0,0 paragraphs=2 sections=1 fields=2 tabinterval=720\n"
       "par 0 story=0 length=2 \"a\"{field< #0 kind 3 link=#1}\"*\"{field> #0 kind 3 link=#1}\n"
       "par 1 story=1 length=2 {field< #1 kind 2 link=#0}\"x\"{containerbreak}{field> #1 kind 2 link=#0}\n"},
      {"two notes share the story, a note in a note is skipped",
       "{\\chftn}{\\footnote one{\\footnote inner}}{\\chftn}{\\footnote two\\par three}",
       "document stories=1,3,0,0 paragraphs=4 sections=1 fields=4 tabinterval=720\n"
       "par 0 story=0 length=2 {field< #0 kind 3 flags=1 link=#2}{notemark}{field> #0 kind 3 flags=1 link=#2}{field< "
       "#1 kind 3 flags=1 link=#3}{notemark}{field> #1 kind 3 flags=1 link=#3}\n"
       "par 1 story=1 length=4 {field< #2 kind 2 link=#0}\"one\"{containerbreak}{field> #2 kind 2 link=#0}\n"
       "par 2 story=1 length=4 {field< #3 kind 2 link=#1}\"two\"{containerbreak}\n"
       "par 3 story=1 length=6 \"three\"{containerbreak}{field> #3 kind 2 link=#1}\n"},
      {"a bookmark cannot span stories", "{\\*\\bkmkstart a}x{\\footnote y{\\*\\bkmkend a}{\\*\\bkmkstart b}}z",
       "document stories=1,1,0,0 paragraphs=2 sections=1 fields=4 tabinterval=720\n"
       "par 0 story=0 length=2 {field< #0 kind 3 link=#2}{field< #1 kind 1 \"a\"}\"x\"{field> #0 kind 3 "
       "link=#2}\"z\"{field> #1 kind 1 \"a\"}\n"
       "par 1 story=1 length=2 {field< #2 kind 2 link=#0}\"y\"{field< #3 kind 1 \"b\"}{field> #3 kind 1 "
       "\"b\"}{containerbreak}{field> #2 kind 2 link=#0}\n"},
      {"a section break in a note is a paragraph mark", "{\\footnote a\\sect b}c",
       "document stories=1,2,0,0 paragraphs=3 sections=1 fields=2 tabinterval=720\n"
       "par 0 story=0 length=2 {field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1}\"c\"\n"
       "par 1 story=1 length=2 {field< #1 kind 2 link=#0}\"a\"{containerbreak}\n"
       "par 2 story=1 length=2 \"b\"{containerbreak}{field> #1 kind 2 link=#0}\n"},
      {"separators make no notes",
       "{\\*\\ftnsep\\par}{\\*\\ftnsepc\\chftnsepc\\par}{\\*\\aftnsep\\chftnsep\\par}"
       "{\\*\\aftnsepc\\par}x{\\footnote y}",
       "document stories=1,1,0,0 paragraphs=2 sections=1 fields=2 tabinterval=720\n"
       "par 0 story=0 length=1 {field< #0 kind 3 link=#1}\"x\"{field> #0 kind 3 link=#1}\n"
       "par 1 story=1 length=2 {field< #1 kind 2 link=#0}\"y\"{containerbreak}{field> #1 kind 2 link=#0}\n"},
      {"formatting in force carries into a note", "{\\b a{\\footnote x}}",
       "document stories=1,1,0,0 paragraphs=2 sections=1 fields=2 tabinterval=720\n"
       "par 0 story=0 length=1 {field< #0 kind 3 link=#1}{Bold=1}\"a\"{field> #0 kind 3 link=#1}\n"
       "par 1 story=1 length=2 {field< #1 kind 2 link=#0}{Bold=1}\"x\"{containerbreak}{field> #1 kind 2 link=#0}\n"},
      {"a header ending with \\par loses its last paragraph", "{\\header\\pard h\\par}x",
       "document stories=1,0,0,1 paragraphs=2 sections=1 fields=1 tabinterval=720\n"
       "columns=1 slots=-,#0,-,-,-,-\n"
       "par 0 story=0 length=1 \"x\"\n"
       "par 1 story=3 length=2 {field< #0 kind 5}\"h\"{containerbreak}{field> #0 kind 5}\n"},
      {"a header keeps a last paragraph with text", "{\\header a\\par b}x",
       "document stories=1,0,0,2 paragraphs=3 sections=1 fields=1 tabinterval=720\n"
       "columns=1 slots=-,#0,-,-,-,-\n"
       "par 0 story=0 length=1 \"x\"\n"
       "par 1 story=3 length=2 {field< #0 kind 5}\"a\"{containerbreak}\n"
       "par 2 story=3 length=2 \"b\"{containerbreak}{field> #0 kind 5}\n"},
      {"a header ending in a table keeps its last paragraph", "{\\header\\trowd\\cellx1000\\intbl a\\cell\\row}x",
       "document stories=1,0,0,3 paragraphs=4 sections=1 fields=1 tabinterval=720\n"
       "columns=1 slots=-,#0,-,-,-,-\n"
       "par 0 story=0 length=1 \"x\"\n"
       "par 1 story=3 length=2 format{InTable=1} {field< #0 kind 5}\"a\"{cell}\n"
       "par 2 story=3 length=1 format{InTable=1} {row edges=1000}\n"
       "par 3 story=3 length=1 {containerbreak}{field> #0 kind 5}\n"},
      {"an empty header makes none", "{\\header}{\\footer\\pard\\plain}x",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=0 tabinterval=720\n"
       "par 0 story=0 length=1 \"x\"\n"},
      {"header and footer kinds",
       "\\titlepg{\\headerl l}{\\headerr r}{\\headerf f}{\\footerl fl}{\\footerr fr}{\\footerf ff}x",
       "document stories=1,0,0,6 paragraphs=7 sections=1 fields=6 tabinterval=720\n"
       "columns=1 titlepage=1 slots=#0,#1,#3,#4,#2,#5\n"
       "par 0 story=0 length=1 \"x\"\n"
       "par 1 story=3 length=2 {field< #0 kind 5}\"l\"{containerbreak}{field> #0 kind 5}\n"
       "par 2 story=3 length=2 {field< #1 kind 5}\"r\"{containerbreak}{field> #1 kind 5}\n"
       "par 3 story=3 length=2 {field< #2 kind 5}\"f\"{containerbreak}{field> #2 kind 5}\n"
       "par 4 story=3 length=3 {field< #3 kind 5}\"fl\"{containerbreak}{field> #3 kind 5}\n"
       "par 5 story=3 length=3 {field< #4 kind 5}\"fr\"{containerbreak}{field> #4 kind 5}\n"
       "par 6 story=3 length=3 {field< #5 kind 5}\"ff\"{containerbreak}{field> #5 kind 5}\n"},
      {"notes in headers and headers in notes are skipped", "{\\header h{\\footnote n}}{\\footnote n{\\header h}}x",
       "document stories=1,1,0,1 paragraphs=3 sections=1 fields=3 tabinterval=720\n"
       "columns=1 slots=-,#2,-,-,-,-\n"
       "par 0 story=0 length=2 {field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1}\"x\"\n"
       "par 1 story=1 length=2 {field< #1 kind 2 link=#0}\"n\"{containerbreak}{field> #1 kind 2 link=#0}\n"
       "par 2 story=3 length=2 {field< #2 kind 5}\"h\"{containerbreak}{field> #2 kind 5}\n"},
      {"no XE or TOC in headers",
       "{\\header a{\\xe b}{\\field{\\*\\fldinst TOC}{\\fldrslt c}}{\\field{\\*\\fldinst XE \"d\"}}}",
       "document stories=1,0,0,1 paragraphs=2 sections=1 fields=1 tabinterval=720\n"
       "columns=1 slots=-,#0,-,-,-,-\n"
       "par 0 story=0 length=0 \n"
       "par 1 story=3 length=3 {field< #0 kind 5}\"ac\"{containerbreak}{field> #0 kind 5}\n"},
  };
  Check(cases, std::size(cases));
}

// The same kinds of content are read under different paste targets, where the place of insertion
// limits what may come in. What is not allowed is skipped together with its text, not merged into
// the paragraph: "a", a note, a header and "b" leave just "ab" outside the body.
TEST(RtfFields, PasteTargets) {
  const TCase outside[] = {
      {"outside the body: no notes, no headers", "a{\\footnote n}{\\header h}b",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=0 tabinterval=720\n"
       "par 0 story=0 length=2 \"ab\"\n"},
  };
  Check(outside, std::size(outside), ptOutsideBody);
  // The same snippet as for the target outside the body, so the two expectations differ only in
  // the note: it stays here, with its mark on "a" and its text in story 1, while the header is
  // dropped in both.
  const TCase inTable[] = {
      {"in a table: no headers, notes stay", "a{\\footnote n}{\\header h}b",
       "document stories=1,1,0,0 paragraphs=2 sections=1 fields=2 tabinterval=720\n"
       "par 0 story=0 length=2 {field< #0 kind 3 link=#1}\"a\"{field> #0 kind 3 link=#1}\"b\"\n"
       "par 1 story=1 length=2 {field< #1 kind 2 link=#0}\"n\"{containerbreak}{field> #1 kind 2 link=#0}\n"},
  };
  Check(inTable, std::size(inTable), ptInTable);
  // The pasted text is dumped as story 0 although it is meant for a header, so the reader can't
  // tell from the story that bookmarks are barred; the paste target has to say so. The bookmarked
  // text "x" itself remains.
  const TCase inHeader[] = {
      {"in a header: no bookmarks", "{\\*\\bkmkstart a}x{\\*\\bkmkend a}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=0 tabinterval=720\n"
       "par 0 story=0 length=1 \"x\"\n"},
  };
  Check(inHeader, std::size(inHeader), ptInHeaderFooter);
}

// An \xe group is turned into an XE field with an empty result, the same form that a field with an
// XE instruction gives in the Fields test. The entry text adds nothing to the paragraph, so its
// length stays 0, or 1 where there is an "x" or "z" beside it.
TEST(RtfFields, IndexEntries) {
  // The switches come out in a fixed order, not that of the input: in "every part" \ixe comes
  // first and \txe before \rxe, yet the code has \r, \t, \y and then \i. A quote or backslash in
  // the entry gets a backslash in the code, so that it can't end the quoted text early. In the
  // binary case \bin2 takes the next two bytes, both closing braces, as data; the third brace
  // closes the entry and "z" is body text again.
  const TCase cases[] = {
      {"bold entry", "{\\xe\\bxe {\\v Apples, green}}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=0 {field< #0 kind 0 type 4 \"XE \\\"Apples, green\\\" \\\\b\"}{field> #0 kind 0 type 4 "
       "\"XE \\\"Apples, green\\\" \\\\b\"}\n"},
      {"every part", "x{\\xe\\ixe {\\v Main\\:Sub \\u8364? \\'e4 \\\"q\"\\\\}{\\txe See also}{\\rxe bm}\\yxe read}",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=1 \"x\"{field< #0 kind 0 type 4 \"XE \\\"Main:Sub € ä q\\\\\\\"\\\\\\\\\\\" \\\\r "
       "\\\"bm\\\" \\\\t \\\"See also\\\" \\\\y \\\"read\\\" \\\\i\"}{field> #0 kind 0 type 4 \"XE \\\"Main:Sub € ä "
       "q\\\\\\\"\\\\\\\\\\\" \\\\r \\\"bm\\\" \\\\t \\\"See also\\\" \\\\y \\\"read\\\" \\\\i\"}\n"},
      {"an empty entry makes nothing", "{\\xe {\\*\\unknown x}{\\field y}}z",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=0 tabinterval=720\n"
       "par 0 story=0 length=1 \"z\"\n"},
      {"inside deleted text nothing", "{\\deleted{\\xe a}}z",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=0 tabinterval=720\n"
       "par 0 story=0 length=1 \"z\"\n"},
      {"binary data is skipped, braces and all", "{\\xe {\\v a}\\bin2 }}}z",
       "document stories=1,0,0,0 paragraphs=1 sections=1 fields=1 tabinterval=720\n"
       "par 0 story=0 length=1 {field< #0 kind 0 type 4 \"XE \\\"a\\\"\"}{field> #0 kind 0 type 4 \"XE \\\"a\\\"\"}\"z\"\n"},
  };
  Check(cases, std::size(cases));
}

// Hostile input: the reader fails the load or reads what the rules say, within bounded memory and
// without exhausting the stack (the sanitizers watch).
TEST(RtfFields, DeepNesting) {
  // Each round leaves two groups open, the field and its result, so some 200000 are open when the
  // text ends and the single closing brace matches only the innermost.
  std::string fields = "{\\rtf1 ";
  for (int i = 0; i < 100000; ++i) fields += "{\\field{\\*\\fldinst PAGE}{\\fldrslt ";
  EXPECT_FALSE(LoadRtfMemory(fields + "x}"));
  // Here the fields have neither instruction nor result, so the nesting is reached through the
  // \field groups alone.
  std::string bare = "{\\rtf1 ";
  for (int i = 0; i < 100000; ++i) bare += "{\\field";
  EXPECT_FALSE(LoadRtfMemory(bare));

  // Notes inside notes are skipped: the outer one is read.
  std::string notes = "{\\rtf1 a";
  // Unlike the strings above, this one is balanced: the 100000 closing braces end the notes and
  // the last brace ends the document. The load must succeed, so the depth of skipped content must
  // not count as a failure.
  for (int i = 0; i < 100000; ++i) notes += "{\\footnote n";
  notes += std::string(100000, '}') + "b}";
  std::unique_ptr<TDoc> doc = LoadRtfMemory(notes);
  ASSERT_TRUE(doc);
  // One paragraph in the footnote story means that only the outermost note was stored; a stored
  // inner note would have added a paragraph of its own.
  EXPECT_EQ(doc->StoryCounts[1], 1);

  // A read that fails inside a note or a header frees the story read so far.
  for (const char* story : {"{\\footnote x\\par y", "{\\header x\\par y"}) {
    // The first note is complete and the second story is broken off in its second paragraph, so
    // the failing load has both finished and half-read content to release. EXPECT_FALSE sees only
    // the failure; a leak shows up only when the test runs under a sanitizer that looks for leaks.
    std::string rtf = "{\\rtf1 a{\\footnote done}" + std::string(story) + std::string(5000, '{') + "}";
    EXPECT_FALSE(LoadRtfMemory(rtf)) << story;
  }
}

}  // namespace
