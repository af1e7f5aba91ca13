// Pages as LibreOffice lays them out: a small source of the structures that move page text
// (numbered lists with restarts and continuations, a page break and a new page style, a table,
// footnotes and an endnote, page and sequence fields) is saved by LibreOffice as .odt, .docx, .doc
// and .rtf, and pandoc makes a .docx of a markdown source (restarted lists, notes, a table, a page
// break). LibreOffice's PDF of each file and ours (docconv --to pdf) must have the same number of
// pages, nearly the same words on each page and the same numbers on each page (list labels, note
// marks, page fields). LibreOffice makes its files and its PDFs in one batched run.
//
// "Nearly the same": at least 90 % of a page's words (counted with repeats, against the larger of
// the two pages) are on the same page of the other PDF. A line that wraps differently at a page's
// foot moves about a dozen of a page's ~350 words (under 4 %); a page break too many or too few,
// or a page's text shifted by a paragraph, moves far more than 10 %. Numbers are compared exactly:
// a missing list label moves few words but is a real difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/formats/DocxTestSupport.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

// Words no two of which are the same, so that a word moved to another page shows.
std::string Words(int first, int count) {
  static const char* kSyllables[] = {"ba", "ke", "mi", "lo", "nu", "ra", "se", "ti",
                                     "vo", "da", "fe", "gi", "ho", "ju", "pa", "zo"};
  std::string out;
  for (int i = first; i < first + count; ++i) {
    if (i > first) out += ' ';
    out += kSyllables[i % 16];
    out += kSyllables[(i / 16) % 16];
    out += kSyllables[(i / 256) % 16];
  }
  return out;
}

// Paragraphs of prose: n paragraphs of per words from word number *next on.
std::string Prose(int& next, int n, int per, const char* element = "text:p") {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += std::string("<") + element + ">" + Words(next, per) + ".</" + element + ">\n";
    next += per;
  }
  return out;
}

std::string ListItems(int& next, int n, int per) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += "<text:list-item><text:p>" + Words(next, per) + ".</text:p></text:list-item>";
    next += per;
  }
  return out;
}

// The OpenDocument source: about five pages.
std::string FlatSource() {
  int w = 0;
  std::string body;
  body += "<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">Lists chapter</text:h>\n";
  body += Prose(w, 3, 60);
  body += "<text:list xml:id=\"first\" text:style-name=\"Numbers\">" + ListItems(w, 3, 12) + "</text:list>\n";
  body += Prose(w, 1, 40);
  // Goes on counting after the paragraph between: 4, 5.
  body += "<text:list text:style-name=\"Numbers\" text:continue-list=\"first\">" + ListItems(w, 2, 12) + "</text:list>\n";
  body += "<text:h text:style-name=\"Heading_20_2\" text:outline-level=\"2\">Again subheading</text:h>\n";
  // Counts again from 1.
  body += "<text:list text:style-name=\"Numbers\" text:continue-numbering=\"false\">"
          "<text:list-item text:start-value=\"1\"><text:p>" + Words(w, 12) + ".</text:p></text:list-item>";
  w += 12;
  body += ListItems(w, 2, 12) + "</text:list>\n";
  body += "<text:p>" + Words(w, 30) + " a footnote<text:note text:id=\"n1\" text:note-class=\"footnote\">"
          "<text:note-citation>1</text:note-citation><text:note-body><text:p>" + Words(w + 30, 14) +
          ".</text:p></text:note-body></text:note> and more.</text:p>\n";
  w += 44;
  body += Prose(w, 4, 60);
  // A page break inside the page style.
  body += "<text:p text:style-name=\"Break\">" + Words(w, 50) + ".</text:p>\n";
  w += 50;
  body += "<text:p>This is page <text:page-number text:select-page=\"current\">3</text:page-number> of "
          "<text:page-count>5</text:page-count> pages.</text:p>\n";
  body += "<text:p>" + Words(w, 40) + " second note<text:note text:id=\"n2\" text:note-class=\"footnote\">"
          "<text:note-citation>2</text:note-citation><text:note-body><text:p>" + Words(w + 40, 14) +
          ".</text:p></text:note-body></text:note> and an endnote<text:note text:id=\"e1\" text:note-class=\"endnote\">"
          "<text:note-citation>i</text:note-citation><text:note-body><text:p>" + Words(w + 54, 14) +
          ".</text:p></text:note-body></text:note> here.</text:p>\n";
  w += 68;
  body += "<text:p text:style-name=\"Caption\">Table <text:sequence text:ref-name=\"refTable0\" text:name=\"Table\" "
          "text:formula=\"ooow:Table+1\" style:num-format=\"1\">1</text:sequence>: cells</text:p>\n";
  body += "<table:table table:name=\"Grid\" table:style-name=\"Grid\"><table:table-column table:number-columns-repeated=\"3\"/>";
  for (int r = 0; r < 4; ++r) {
    body += "<table:table-row>";
    for (int c = 0; c < 3; ++c) {
      body += "<table:table-cell office:value-type=\"string\"><text:p>" + Words(w, 6) + "</text:p></table:table-cell>";
      w += 6;
    }
    body += "</table:table-row>";
  }
  body += "</table:table>\n";
  body += Prose(w, 3, 60);
  // A new page style: a section of its own in the word processor formats.
  body += "<text:h text:style-name=\"Wide\" text:outline-level=\"1\">Landscape chapter</text:h>\n";
  body += Prose(w, 5, 70);
  body += "<text:list text:style-name=\"Letters\">" + ListItems(w, 3, 10) + "</text:list>\n";
  body += Prose(w, 2, 50);

  return R"xml(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"/></office:font-face-decls>
<office:styles>
<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" fo:margin-bottom="0.08in"/><style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt" fo:hyphenate="false"/></style:default-style>
<style:style style:name="Standard" style:family="paragraph"/>
<style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph" style:default-outline-level="1"><style:paragraph-properties fo:margin-top="0.17in" fo:margin-bottom="0.08in" fo:keep-with-next="always"/><style:text-properties fo:font-size="16pt" fo:font-weight="bold"/></style:style>
<style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph" style:default-outline-level="2"><style:paragraph-properties fo:margin-top="0.14in" fo:margin-bottom="0.08in" fo:keep-with-next="always"/><style:text-properties fo:font-size="14pt" fo:font-weight="bold"/></style:style>
<style:style style:name="Caption" style:family="paragraph"><style:text-properties fo:font-style="italic"/></style:style>
<text:list-style style:name="Numbers">
<text:list-level-style-number text:level="1" style:num-format="1" style:num-suffix="."><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.25in" fo:margin-left="0.5in"/></style:list-level-properties></text:list-level-style-number>
</text:list-style>
<text:list-style style:name="Letters">
<text:list-level-style-number text:level="1" style:num-format="a" style:num-suffix=")"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.25in" fo:margin-left="0.5in"/></style:list-level-properties></text:list-level-style-number>
</text:list-style>
<text:notes-configuration text:note-class="endnote" style:num-format="i" text:start-value="0"/>
</office:styles>
<office:automatic-styles>
<style:style style:name="Break" style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties fo:break-before="page"/></style:style>
<style:style style:name="Wide" style:family="paragraph" style:parent-style-name="Heading_20_1" style:master-page-name="Landscape"/>
<style:style style:name="Grid" style:family="table"><style:table-properties style:width="6.5in" table:align="left"/></style:style>
<style:page-layout style:name="Page"><style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="1in" fo:margin-bottom="1in" fo:margin-left="1in" fo:margin-right="1in"/></style:page-layout>
<style:page-layout style:name="WidePage"><style:page-layout-properties fo:page-width="11in" fo:page-height="8.5in" style:print-orientation="landscape" fo:margin-top="0.75in" fo:margin-bottom="0.75in" fo:margin-left="1in" fo:margin-right="1in"/></style:page-layout>
</office:automatic-styles>
<office:master-styles>
<style:master-page style:name="Standard" style:page-layout-name="Page">
<style:footer><text:p>Footer page <text:page-number text:select-page="current">1</text:page-number></text:p></style:footer>
</style:master-page>
<style:master-page style:name="Landscape" style:page-layout-name="WidePage">
<style:header><text:p>Wide header</text:p></style:header>
</style:master-page>
</office:master-styles>
<office:body><office:text>
)xml" + body +
         "</office:text></office:body></office:document>\n";
}

// pandoc's markdown: restarted and continued lists (pandoc starts each list at its first number),
// notes, a table and a page break in raw Office Open XML.
std::string MarkdownSource() {
  int w = 2000;
  auto para = [&](int n) {
    std::string s = Words(w, n) + ".\n\n";
    w += n;
    return s;
  };
  auto items = [&](int first, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      s += std::to_string(first + i) + ". " + Words(w, 12) + ".\n";
      w += 12;
    }
    return s + "\n";
  };
  std::string md = "# Markdown chapter\n\n";
  md += para(60) + para(60);
  md += items(1, 3);
  md += para(40);
  md += items(4, 2);
  md += "## Again\n\n";
  md += items(1, 3);
  md += Words(w, 30) + " noted[^a] here.\n\n";
  w += 30;
  md += para(60) + para(60) + para(60);
  md += "```{=openxml}\n<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>\n```\n\n";
  md += "# After the break\n\n";
  md += para(50);
  md += "| Head one | Head two | Head three |\n|---|---|---|\n";
  for (int r = 0; r < 3; ++r) {
    md += "| " + Words(w, 3) + " | " + Words(w + 3, 3) + " | " + Words(w + 6, 3) + " |\n";
    w += 9;
  }
  md += "\n" + Words(w, 40) + " second[^b] note.\n\n";
  w += 40;
  md += para(60) + para(60);
  md += "[^a]: " + Words(w, 14) + ".\n\n";
  w += 14;
  md += "[^b]: " + Words(w, 14) + ".\n";
  return md;
}

// The words of a page as pdftotext gives them, the punctuation around them dropped.
std::vector<std::string> PageWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    size_t b = 0, e = word.size();
    while (b < e && !std::isalnum(static_cast<unsigned char>(word[b]))) ++b;
    while (e > b && !std::isalnum(static_cast<unsigned char>(word[e - 1]))) --e;
    if (b < e) words.push_back(word.substr(b, e - b));
  }
  return words;
}

// The words of each page of a PDF; empty when it has none.
std::vector<std::vector<std::string>> Pages(const std::string& pdf) {
  std::vector<std::vector<std::string>> pages;
  std::string info;
  if (!RunTool({"pdfinfo", pdf}, 60, &info)) return pages;
  const size_t at = info.find("\nPages:");
  const int count = at == std::string::npos ? 0 : std::stoi(info.substr(at + 7));
  for (int p = 1; p <= count; ++p) {
    std::string text;
    RunTool({"pdftotext", "-f", std::to_string(p), "-l", std::to_string(p), pdf, "-"}, 60, &text);
    pages.push_back(PageWords(text));
  }
  return pages;
}

bool IsNumber(const std::string& w) {
  return std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The share of the larger page's words (with repeats) the other page also has, in percent.
int SharedPercent(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() && b.empty()) return 100;
  std::map<std::string, int> left;
  for (const std::string& w : a) ++left[w];
  size_t shared = 0;
  for (const std::string& w : b)
    if (left[w]-- > 0) ++shared;
  return static_cast<int>(shared * 100 / std::max(a.size(), b.size()));
}

// The numbers one page has and the other lacks: "-n" for LibreOffice's only, "+n" for ours.
std::string NumberDifference(const std::vector<std::string>& theirs, const std::vector<std::string>& ours) {
  std::map<std::string, int> count;
  for (const std::string& w : theirs)
    if (IsNumber(w)) ++count[w];
  for (const std::string& w : ours)
    if (IsNumber(w)) --count[w];
  std::string out;
  for (const auto& [n, c] : count) {
    for (int i = 0; i < c; ++i) out += " -" + n;
    for (int i = 0; i < -c; ++i) out += " +" + n;
  }
  return out;
}

// The differences between LibreOffice's pages and ours: "pages 5 -> 6", "page 3 words 72%",
// "page 3 numbers -4 +1".
std::vector<std::string> Compare(const std::vector<std::vector<std::string>>& theirs,
                                 const std::vector<std::vector<std::string>>& ours) {
  std::vector<std::string> out;
  if (theirs.size() != ours.size())
    out.push_back("pages " + std::to_string(theirs.size()) + " -> " + std::to_string(ours.size()));
  for (size_t p = 0; p < std::min(theirs.size(), ours.size()); ++p) {
    const std::string page = "page " + std::to_string(p + 1);
    const int shared = SharedPercent(theirs[p], ours[p]);
    if (shared < 90) out.push_back(page + " words " + std::to_string(shared) + "%");
    const std::string numbers = NumberDifference(theirs[p], ours[p]);
    if (!numbers.empty()) out.push_back(page + " numbers" + numbers);
  }
  return out;
}

struct TFile {
  const char* Name;    // the file's name in the scratch folder
  const char* Source;  // "fodt" (LibreOffice's file of the OpenDocument source) or "md" (pandoc's)
  const char* Filter;  // LibreOffice's filter that makes it from the flat source
};

const TFile kFiles[] = {
    {"lo.odt", "fodt", "writer8"},
    {"lo.docx", "fodt", "MS Word 2007 XML"},
    {"lo.doc", "fodt", "MS Word 97"},
    {"lo.rtf", "fodt", "Rich Text Format"},
    {"pandoc.docx", "md", nullptr},
};

// A difference known today: every one of the file's differences that begins with What, and why.
struct TKnownDifference {
  const char* File;
  const char* What;
  const char* Why;
};

const TKnownDifference kKnown[] = {
    // LibreOffice's departures from the formats.
    {"lo.docx", "pages 6 -> 5", "LibreOffice sets the endnotes of a .docx on a page of their own after the text"},
    {"lo.docx", "page 5 words", "the same: our last page also holds the endnote"},
    {"lo.odt", "pages 6 -> 5", "LibreOffice sets the endnote of its .odt on a page of its own after the text"},
    {"lo.odt", "page 5 words", "the same: our last page also holds the endnote"},
    {"lo.rtf", "pages 6 -> 5", "LibreOffice sets the endnotes of an .rtf on a page of their own after the text"},
    {"lo.rtf", "page 5 words", "the same"},
    {"lo.docx", "page 3 numbers +5 -6", "the same: its page count field counts the endnotes' page of their own"},
    {"lo.rtf", "page 3 numbers +5 -6", "the same"},
    {"lo.odt", "page 3 numbers +5 -6", "the same"},
    {"lo.doc", "page 5 words", "LibreOffice sets the endnote of its .doc at the foot of page 4, as a footnote, with "
                              "the text going on over page 5; ours follows the end of the text"},
};

}  // namespace

TEST(LibreOfficePages, OurPagesHoldWhatLibreOfficesPagesHold) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pandoc");
  REQUIRE_TOOL("pdftotext");
  REQUIRE_TOOL("pdfinfo");
  docxtest::TScratch scratch;
  const std::string dir = scratch.Path;
  ASSERT_FALSE(dir.empty());
  const std::string fodt = dir + "/source.fodt", md = dir + "/source.md";
  std::ofstream(fodt, std::ios::binary) << FlatSource();
  std::ofstream(md, std::ios::binary) << MarkdownSource();
  ASSERT_TRUE(ConvertWithPandoc(md, "markdown", dir + "/pandoc.docx", "docx"));

  // LibreOffice makes its files, then a PDF of each (the jobs run in order).
  std::vector<TLibreOfficeJob> jobs;
  for (const TFile& f : kFiles)
    if (f.Filter) jobs.push_back({fodt, dir + "/" + f.Name, f.Filter, ""});
  for (const TFile& f : kFiles) jobs.push_back({dir + "/" + f.Name, dir + "/" + f.Name + ".lo.pdf", "writer_pdf_Export", ""});
  ASSERT_TRUE(RunLibreOfficeBatch(dir + "/profile", jobs));

  std::vector<std::pair<std::string, std::string>> found;  // file, difference
  std::ostringstream table;
  table << "file | LibreOffice's pages | ours | differences\n";
  for (const TFile& f : kFiles) {
    SCOPED_TRACE(f.Name);
    const std::string file = dir + "/" + f.Name;
    ASSERT_TRUE(std::filesystem::exists(file)) << "no " << f.Name;
    const auto theirs = Pages(file + ".lo.pdf");
    ASSERT_FALSE(theirs.empty()) << "LibreOffice made no PDF of " << f.Name;
    std::string out;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", file, file + ".zex.pdf", "--to", "pdf"}, 180, &out)) << out;
    const auto ours = Pages(file + ".zex.pdf");
    const std::vector<std::string> diffs = Compare(theirs, ours);
    table << f.Name << " | " << theirs.size() << " | " << ours.size() << " |";
    for (const std::string& d : diffs) {
      table << " " << d << ";";
      found.push_back({f.Name, d});
    }
    table << (diffs.empty() ? " none\n" : "\n");
  }
  std::cout << table.str();

  auto matches = [](const TKnownDifference& k, const std::pair<std::string, std::string>& d) {
    return d.first == k.File && d.second.compare(0, std::strlen(k.What), k.What) == 0;
  };
  std::vector<std::string> unexpected, gone;
  for (const auto& d : found)
    if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const TKnownDifference& k) { return matches(k, d); }))
      unexpected.push_back(d.first + " " + d.second);
  for (const TKnownDifference& k : kKnown)
    if (*k.File && std::none_of(found.begin(), found.end(), [&](const auto& d) { return matches(k, d); }))
      gone.push_back(std::string(k.File) + " " + k.What);
  EXPECT_TRUE(unexpected.empty()) << "new differences:\n" << ::testing::PrintToString(unexpected) << "\n" << table.str();
  EXPECT_TRUE(gone.empty()) << "differences no longer seen (take them off the list):\n" << ::testing::PrintToString(gone);
}
