// Round trips judged by LibreOffice: a small source of the structures every format carries
// (numbered headings, a restarted numbered list, bullets, a nested list, a table with merged
// cells, a footnote and an endnote, headers and a footer, a picture, a hyperlink and a field) is
// saved by LibreOffice as .doc, .docx, .odt, .html and .rtf; each file is read by us and written
// in its own format (an .odt, which we only read, as .docx); LibreOffice reads its file and ours.
// At each step the text and the counts of paragraphs, list items, table cells and notes are
// compared. LibreOffice converts in two batched runs: the files it makes, and the files it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "files/DocFormat.h"
#include "files/DocLoad.h"
#include "files/DocSave.h"
#include "files/forms/WebPage.h"
#include "formats/HtmlReader.h"
#include "foundation/Containers.h"
#include "platform/rtl/Strings.h"
#include "tests/formats/DocxTestSupport.h"
#include "tests/support/DocText.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

// The source, as LibreOffice's flat OpenDocument: every structure once, each paragraph's words
// its own.
const char* kSource = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
<style:style style:name="Standard" style:family="paragraph"/>
<style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph" style:default-outline-level="1"><style:text-properties fo:font-size="16pt" fo:font-weight="bold"/></style:style>
<style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph" style:default-outline-level="2"><style:text-properties fo:font-size="14pt" fo:font-weight="bold"/></style:style>
<text:outline-style style:name="Outline">
<text:outline-level-style text:level="1" style:num-format="1" style:num-suffix="."/>
<text:outline-level-style text:level="2" style:num-format="1" text:display-levels="2" style:num-suffix="."/>
</text:outline-style>
<text:list-style style:name="Numbers">
<text:list-level-style-number text:level="1" style:num-format="1" style:num-suffix="."><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.25in" fo:margin-left="0.5in"/></style:list-level-properties></text:list-level-style-number>
</text:list-style>
<text:list-style style:name="Bullets">
<text:list-level-style-bullet text:level="1" text:bullet-char="&#x2022;"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.25in" fo:margin-left="0.5in"/></style:list-level-properties></text:list-level-style-bullet>
<text:list-level-style-bullet text:level="2" text:bullet-char="&#x25E6;"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.25in" fo:margin-left="1in"/></style:list-level-properties></text:list-level-style-bullet>
</text:list-style>
<text:notes-configuration text:note-class="endnote" style:num-format="1" text:start-value="0" text:footnotes-position="document" text:start-numbering-at="document"/>
</office:styles>
<office:automatic-styles>
<style:page-layout style:name="Page"><style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="1in" fo:margin-bottom="1in" fo:margin-left="1in" fo:margin-right="1in"/><style:header-style/><style:footer-style/></style:page-layout>
<style:style style:name="Grid" style:family="table"><style:table-properties style:width="6in" table:align="left"/></style:style>
</office:automatic-styles>
<office:master-styles>
<style:master-page style:name="Standard" style:page-layout-name="Page">
<style:header><text:p>Odd header words</text:p></style:header>
<style:header-left><text:p>Even header words</text:p></style:header-left>
<style:header-first><text:p>First header words</text:p></style:header-first>
<style:footer><text:p>Footer page <text:page-number text:select-page="current">1</text:page-number></text:p></style:footer>
</style:master-page>
</office:master-styles>
<office:body><office:text>
<text:h text:style-name="Heading_20_1" text:outline-level="1">Introduction heading</text:h>
<text:p>Opening body text with a <text:a xlink:type="simple" xlink:href="https://example.org/page">hyperlink here</text:a> and a note<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Footnote words here.</text:p></text:note-body></text:note> and another<text:note text:id="n2" text:note-class="endnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Endnote words here.</text:p></text:note-body></text:note>.</text:p>
<text:p>This page is number <text:page-number text:select-page="current">1</text:page-number> of the document.</text:p>
<text:h text:style-name="Heading_20_2" text:outline-level="2">Steps subheading</text:h>
<text:list text:style-name="Numbers">
<text:list-item><text:p>First step</text:p></text:list-item>
<text:list-item><text:p>Second step</text:p></text:list-item>
<text:list-item><text:p>Third step</text:p></text:list-item>
</text:list>
<text:h text:style-name="Heading_20_1" text:outline-level="1">Again heading</text:h>
<text:list text:style-name="Numbers" text:continue-numbering="false">
<text:list-item text:start-value="1"><text:p>Restarted one</text:p></text:list-item>
<text:list-item><text:p>Restarted two</text:p></text:list-item>
</text:list>
<text:p>Fruit follow.</text:p>
<text:list text:style-name="Bullets">
<text:list-item><text:p>Apple bullet</text:p></text:list-item>
<text:list-item><text:p>Pear bullet</text:p>
<text:list><text:list-item><text:p>Inner first</text:p></text:list-item><text:list-item><text:p>Inner second</text:p></text:list-item></text:list>
</text:list-item>
<text:list-item><text:p>Plum bullet</text:p></text:list-item>
</text:list>
<table:table table:name="Grid" table:style-name="Grid">
<table:table-column table:number-columns-repeated="3"/>
<table:table-row><table:table-cell table:number-columns-spanned="2" office:value-type="string"><text:p>Wide cell</text:p></table:table-cell><table:covered-table-cell/><table:table-cell office:value-type="string"><text:p>Right top</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell table:number-rows-spanned="2" office:value-type="string"><text:p>Tall cell</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Middle one</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Right one</text:p></table:table-cell></table:table-row>
<table:table-row><table:covered-table-cell/><table:table-cell office:value-type="string"><text:p>Middle two</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Right two</text:p><text:p>Second paragraph</text:p></table:table-cell></table:table-row>
</table:table>
<text:p>A picture <draw:frame draw:name="Dot" text:anchor-type="as-char" svg:width="0.5in" svg:height="0.5in"><draw:image><office:binary-data>iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==</office:binary-data></draw:image></draw:frame> in a line.</text:p>
<text:p>Closing words.</text:p>
</office:text></office:body></office:document>
)";

struct TFormatCase {
  const char* Name;       // the extension of LibreOffice's file
  const char* Filter;     // LibreOffice's filter that makes it
  const char* WrittenAs;  // the extension we write it as
  TDocFormat Format;      // and our format for it (HTML goes through the web page writer)
  const char* ReadBack;   // LibreOffice's filter that stores what it read as an .odt
};

const TFormatCase kFormats[] = {
    {"doc", "MS Word 97", "doc", dfDoc, "writer8"},
    {"docx", "MS Word 2007 XML", "docx", dfDocx, "writer8"},
    {"odt", "writer8", "docx", dfDocx, "writer8"},
    // LibreOffice opens a web page as a web document, which stores through its own filter.
    {"html", "HTML (StarWriter)", "html", dfHtml, "writerweb8_writer"},
    {"rtf", "Rich Text Format", "rtf", dfRtf, "writer8"},
};

using TCounts = std::map<std::string, int>;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// LibreOffice's text: its lines without the byte-order mark and the spaces that end them.
std::vector<std::string> Lines(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// What LibreOffice's reading of a file holds, counted by odt_counts.py; empty when it stored nothing.
TCounts TheirCounts(const std::string& odt) {
  TCounts counts;
  std::string out;
  if (!std::filesystem::exists(odt) ||
      !RunTool({"python3", ZEX_SOURCE_DIR "/tests/formats/odt_counts.py", odt}, 60, &out))
    return counts;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) counts[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
  }
  return counts;
}

// The same counts of our reading: body paragraphs with text (row ends apart), list paragraphs
// other than headings, cells (merged continuations apart) and the notes of both kinds.
TCounts OurCounts(TDoc& doc) {
  TCounts counts;
  const int32_t body = std::min(doc.StoryCounts[0], doc.ParCount());
  for (int32_t p = 0; p < body; ++p) {
    if (doc.IsRowEndPar(p)) continue;
    TPar& par = *doc.Par(p);
    std::string text;
    {
      TPlainText t(par);
      text = WideToUtf8(WideString(t.Text, static_cast<size_t>(std::max(0, par.Length))));
    }
    if (!LetterWords(text).empty()) ++counts["paragraphs"];
    const int32_t list = ParAttr(par, TParFormat::List, 0);
    const int32_t outline = ParAttr(par, TParFormat::OutlineLevel, 9);
    if (list > 0 && (outline < 0 || outline >= 9)) ++counts["list items"];
    if (doc.EndsCell(p) && !doc.IsMergedCellContinuation(p)) ++counts["cells"];
  }
  TList notes;
  doc.ListNotes(notes, 1);
  counts["footnotes"] = notes.Count;
  doc.ListNotes(notes, 2);
  counts["endnotes"] = notes.Count;
  return counts;
}

// A web page read as the paste reader reads it, its pictures found beside it.
std::unique_ptr<TDoc> ReadPage(const std::string& path) {
  HtmlReadSourceUrl() = Utf8ToWide("file://" + path);
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  const bool ok = LoadHtmlPage(*doc, ReadAll(path));
  HtmlReadSourceUrl().clear();
  if (!ok) doc.reset();
  return doc;
}

// Saves a document in a format as a conversion does; true when written.
bool Write(TDoc& doc, TDocFormat format, const std::string& path) {
  if (format == dfHtml) return WriteWebPageOf(doc, Utf8ToWide(path));
  doc.CloseFileHandle();
  doc.FileName = Utf8ToWide(path);
  TDocSavingOptions o;
  o.Format = format;
  doc.SetRangeToMainPart(o.Range);
  ++BatchConversionLevel();
  const bool failed = doc.WriteFile(o);
  --BatchConversionLevel();
  return !failed && std::filesystem::exists(path);
}

// A difference the table shows: the format, then the step and what differs.
struct TDifference {
  std::string Format, What;
};

// A difference known today: every one of the format's differences that begins with What, and why
// it is there. LibreOffice's own departures stay; ours are for their issues to mend.
struct TKnownDifference {
  const char* Format;
  const char* What;
  const char* Why;
  // LibreOffice shows it in some runs and not in others: its absence is no change.
  bool Sometimes = false;
};

const TKnownDifference kKnown[] = {
    {"docx", "ours as docx read by LibreOffice: line -\"This page is number 0",
     "LibreOffice shows 0 for a page field in the body of its own .docx (in some runs: in others 1)", true},
    {"docx", "ours as docx read by LibreOffice: line +\"This page is number 1", "ours keeps the field's result, 1",
     true},
    {"odt", "ours as docx read by LibreOffice: header and footer paragraphs 4 -> 5",
     "the first page style has a header and no footer: our .docx gives the first page an empty footer of its "
     "own, which shows the same"},
    {"html", "read by us: word +", "the paste reader takes the page's header, footer and note sections for body text"},
    {"html", "read by us: footnotes 1 -> 0", "the same"},
    {"html", "read by us: endnotes 1 -> 0", "the same"},
    {"html", "read by us: paragraphs", "the same"},
    {"html", "ours as html read by LibreOffice: footnotes 1 -> 0", "notes come back as body text, as they were read"},
    {"html", "ours as html read by LibreOffice: endnotes 1 -> 0", "the same"},
    {"html", "ours as html read by LibreOffice: header and footer paragraphs", "the same, for the header and footer"},
    {"html", "ours as html read by LibreOffice: paragraphs", "the same"},
    {"html", "ours as html read by LibreOffice: links 1 -> 5", "the note marks read as links are written as links"},
    {"html", "ours as html read by LibreOffice: line ", "the header, footer and notes in the body"},
    {"rtf", "ours as rtf read by LibreOffice: list items 10 -> 13",
     "the headings carry their outline list as \\ls with the heading style's outline level only in its "
     "\\stloverrides group, so LibreOffice counts them as list items (their text is the same)"},
};

bool Matches(const TKnownDifference& k, const TDifference& d) {
  return d.Format == k.Format && d.What.compare(0, std::strlen(k.What), k.What) == 0;
}

// The lines (or words) one sequence has and the other lacks, in order: "-" for a lost one, "+"
// for one gained, "what" naming the kind.
std::vector<std::string> Diff(const std::vector<std::string>& a, const std::vector<std::string>& b, const std::string& what) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::vector<std::string> out;
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      ++i, ++j;
    } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
      out.push_back(what + " +\"" + b[j++] + "\"");
    } else {
      out.push_back(what + " -\"" + a[i++] + "\"");
    }
  }
  return out;
}

std::string Describe(const TCounts& a, const TCounts& b, const std::string& key) {
  auto value = [](const TCounts& c, const std::string& k) {
    const auto it = c.find(k);
    return it == c.end() ? std::string("-") : std::to_string(it->second);
  };
  return key + " " + value(a, key) + " -> " + value(b, key);
}

}  // namespace

TEST(LibreOfficeRoundTrip, EachFormatKeepsItsTextAndStructures) {
  REQUIRE_TOOL("soffice");
  docxtest::TScratch scratch;
  const std::string dir = scratch.Path;
  const std::string source = dir + "/source.fodt";
  std::ofstream(source, std::ios::binary) << kSource;

  // LibreOffice makes its file of each format.
  std::vector<TLibreOfficeJob> make;
  for (const TFormatCase& f : kFormats)
    make.push_back({source, dir + "/lo-" + f.Name + "." + f.Name, f.Filter, ""});
  ASSERT_TRUE(RunLibreOfficeBatch(dir + "/profile", make));

  // We read each and write it again.
  std::map<std::string, TCounts> ours;
  std::map<std::string, std::vector<std::string>> ourWords;
  std::vector<TLibreOfficeJob> read;
  for (const TFormatCase& f : kFormats) {
    SCOPED_TRACE(f.Name);
    const std::string theirs = dir + "/lo-" + f.Name + "." + f.Name;
    ASSERT_TRUE(std::filesystem::exists(theirs)) << "LibreOffice made no " << f.Name;
    std::unique_ptr<TDoc> doc = f.Format == dfHtml ? ReadPage(theirs) : LoadDocumentWithoutWindow(Utf8ToWide(theirs));
    ASSERT_TRUE(doc) << "we cannot read LibreOffice's " << f.Name;
    ours[f.Name] = OurCounts(*doc);
    ourWords[f.Name] = LetterWords(BodyText(*doc));
    const std::string written = dir + "/zex-" + f.Name + "." + f.WrittenAs;
    ASSERT_TRUE(Write(*doc, f.Format, written)) << "we did not write " << written;
    for (const std::string& file : {theirs, written}) {
      const std::string stem = file.substr(0, file.rfind('.'));
      read.push_back({file, stem + ".read.odt", f.ReadBack, ""});
      read.push_back({file, stem + ".read.txt", "Text (encoded)", "UTF8"});
    }
  }
  // LibreOffice reads its files and ours.
  ASSERT_TRUE(RunLibreOfficeBatch(dir + "/profile", read));

  std::vector<TDifference> found;
  std::ostringstream table;
  table << "format | step | differences\n";
  for (const TFormatCase& f : kFormats) {
    const std::string lo = dir + "/lo-" + f.Name, zex = dir + "/zex-" + f.Name;
    const TCounts theirCounts = TheirCounts(lo + ".read.odt"), backCounts = TheirCounts(zex + ".read.odt");
    ASSERT_FALSE(theirCounts.empty()) << "LibreOffice did not read its own " << f.Name;
    const std::vector<std::string> theirLines = Lines(ReadAll(lo + ".read.txt"));
    ASSERT_FALSE(theirLines.empty()) << "LibreOffice gave no text of its own " << f.Name;
    std::string theirText;
    for (const std::string& l : theirLines) theirText += l + "\n";

    // Our reading of LibreOffice's file: its words and counts.
    std::vector<std::string> step1 = Diff(LetterWords(theirText), ourWords[f.Name], "word");
    for (const auto& [key, n] : ours[f.Name])
      if (theirCounts.count(key) && theirCounts.at(key) != n) step1.push_back(Describe(theirCounts, ours[f.Name], key));
    // LibreOffice's reading of our file against its reading of its own.
    std::vector<std::string> step2;
    if (backCounts.empty()) {
      step2.push_back("not read");
    } else {
      for (const auto& [key, n] : theirCounts)
        if (!backCounts.count(key) || backCounts.at(key) != n) step2.push_back(Describe(theirCounts, backCounts, key));
      for (const std::string& d : Diff(theirLines, Lines(ReadAll(zex + ".read.txt")), "line")) step2.push_back(d);
    }
    auto row = [&](const char* step, const std::vector<std::string>& diffs) {
      table << f.Name << " | " << step << " |";
      for (const std::string& d : diffs) {
        table << " " << d << ";";
        found.push_back({f.Name, std::string(step) + ": " + d});
      }
      table << (diffs.empty() ? " none\n" : "\n");
    };
    row("read by us", step1);
    row(("ours as " + std::string(f.WrittenAs) + " read by LibreOffice").c_str(), step2);
  }
  std::cout << table.str();

  // Only the differences known today (kKnown); a new one, or one no longer seen, is a change to look at.
  std::vector<std::string> unexpected, gone;
  for (const TDifference& d : found)
    if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const TKnownDifference& k) { return Matches(k, d); }))
      unexpected.push_back(d.Format + " " + d.What);
  for (const TKnownDifference& k : kKnown)
    if (!k.Sometimes && std::none_of(found.begin(), found.end(), [&](const TDifference& d) { return Matches(k, d); }))
      gone.push_back(std::string(k.Format) + " " + k.What);
  EXPECT_TRUE(unexpected.empty()) << "new differences:\n" << ::testing::PrintToString(unexpected) << "\n" << table.str();
  EXPECT_TRUE(gone.empty()) << "differences no longer seen (take them off the list):\n"
                            << ::testing::PrintToString(gone);
}
