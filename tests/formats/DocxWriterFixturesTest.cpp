// The .docx writer judged by others: LibreOffice's .docx files of the .fodt fixtures, read by our
// reader and written by docconv --to docx, give LibreOffice the same text (list labels included)
// as its own files, keep their style names, based-on links, paragraph formats and list labels in
// its flat OpenDocument export, give pandoc the same words, and read back into the same styles
// and paragraph texts.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/formats/DocxTestSupport.h"
#include "tests/support/FixtureConversions.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

using namespace docxtest;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The line without the spans from open to close (both included).
std::string Without(const std::string& line, char open, char close) {
  std::string out;
  int depth = 0;
  for (char c : line) {
    if (c == open) depth++;
    if (depth == 0) out += c;
    if (c == close && depth > 0) depth--;
  }
  return out;
}

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// The words of pandoc's plain text without the marks it gives character formats (strike-through
// "~~", a superscript digit): the story writes one run a paragraph until the body writer lands.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(Replaced(Replaced(text, "~~", ""), "\xC2\xB2", "2"));
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The style lines and the paragraph texts of docconv's dump; list numbers and format codes left
// out (the writer numbers lists in its own order, and writes one run a paragraph for now).
std::string StylesAndTexts(const std::string& file) {
  std::string dump;
  if (!RunTool({ZEX_BINARY_DIR "/docconv", "--dump", file}, 120, &dump)) return "docconv failed on " + file;
  std::istringstream in(dump);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("style ", 0) == 0) {
      for (size_t at = line.find("List=#"); at != std::string::npos; at = line.find("List=#", at + 1)) {
        size_t end = at + 6;
        while (end < line.size() && isdigit(static_cast<unsigned char>(line[end]))) end++;
        line.erase(at + 4, end - at - 4);
      }
      out += line + "\n";
    } else if (line.rfind("par ", 0) == 0) {
      const std::string text = Replaced(Without(line, '{', '}'), "\"\"", "");
      const size_t quote = text.find('"');
      out += (quote == std::string::npos ? std::string() : text.substr(quote)) + "\n";
    }
  }
  return out;
}

struct TCase {
  const char* Name;
  std::vector<std::string> Checks;  // check_fodt.py checks of LibreOffice's view of our file
  std::vector<std::string> FodtPieces;  // pieces its styles must hold
};

}  // namespace

TEST(DocxWriterFixtures, LibreOfficePandocAndOurReaderAgreeWithTheOriginals) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pandoc");
  REQUIRE_TOOL("python3");
  const TCase cases[] = {
      {"formatting",
       {"par|Indented right aligned paragraph.|fo:text-align=end",
        "par|Justified with one and a half lines.|fo:text-align=justify",
        "par|Boxed and shaded.|fo:background-color=#ffff00", "span|Plain|fo:font-size=12pt"},
       {"style:name=\"Heading_20_1\"", "style:name=\"Heading_20_2\""}},
      {"lists",
       {"list|First numbered item|1|.", "list|Nested lettered item|2|)", "list|Roman third level|3|."},
       {"style:name=\"Quote\" style:family=\"paragraph\" style:parent-style-name=\"Text_20_body\""}},
  };
  TScratch scratch;
  std::vector<TLibreOfficeJob> jobs;
  std::vector<std::pair<const TCase*, const TConvertedFixture*>> made;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TConvertedFixture* fixture = nullptr;
    for (const TConvertedFixture& f : ConvertedFixtures())
      if (f.Name == c.Name) fixture = &f;
    ASSERT_TRUE(fixture);
    const std::string ours = scratch.Path + "/" + c.Name + ".docx";
    std::string out;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", fixture->Docx, ours, "--to", "docx"}, 120, &out)) << out;
    jobs.push_back({ours, scratch.Path + "/" + c.Name + ".txt", "Text (encoded)", "UTF8"});
    jobs.push_back({ours, scratch.Path + "/" + c.Name + ".fodt", "OpenDocument Text Flat XML", ""});
    jobs.push_back({fixture->Docx, scratch.Path + "/" + c.Name + "-lo.txt", "Text (encoded)", "UTF8"});
    made.push_back({&c, fixture});
  }
  ASSERT_TRUE(RunLibreOfficeBatch(scratch.Path + "/profile", jobs));
  for (const auto& [c, fixture] : made) {
    SCOPED_TRACE(c->Name);
    const std::string base = scratch.Path + "/" + c->Name;
    const std::string ours = base + ".docx";
    const std::string text = ReadText(base + ".txt");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, ReadText(base + "-lo.txt"));

    std::vector<std::string> check = {"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", base + ".fodt"};
    check.insert(check.end(), c->Checks.begin(), c->Checks.end());
    std::string out;
    EXPECT_TRUE(RunTool(check, 60, &out)) << out;
    const std::string fodt = ReadText(base + ".fodt");
    for (const std::string& piece : c->FodtPieces) EXPECT_NE(fodt.find(piece), std::string::npos) << piece;

    ASSERT_TRUE(ConvertWithPandoc(ours, "docx", base + "-pandoc.txt", "plain"));
    ASSERT_TRUE(ConvertWithPandoc(fixture->Docx, "docx", base + "-pandoc-lo.txt", "plain"));
    EXPECT_EQ(Words(ReadText(base + "-pandoc.txt")), Words(ReadText(base + "-pandoc-lo.txt")));

    EXPECT_EQ(StylesAndTexts(ours), StylesAndTexts(fixture->Docx));
  }
}

namespace {

std::set<std::string> WordSet(const std::string& text) {
  const std::vector<std::string> words = Words(text);
  return std::set<std::string>(words.begin(), words.end());
}

std::string Missing(const std::set<std::string>& have, const std::set<std::string>& wanted) {
  std::string out;
  for (const std::string& w : wanted)
    if (!have.count(w)) out += w + " ";
  return out;
}

}  // namespace

// Notes, headers, sections, tables with merges and pictures: LibreOffice and pandoc find in our
// file what LibreOffice's own file holds, and the pictures at their pixel sizes.
TEST(DocxWriterFixtures, StructuresSectionsAndPicturesReachLibreOfficeAndPandoc) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pandoc");
  REQUIRE_TOOL("python3");
  REQUIRE_TOOL("pdfimages");
  const TCase cases[] = {
      {"structures",
       // (Our reader takes only the first-page header and footer from LibreOffice's file.)
       {"note|Footnote with a table.", "note|Endnote text.", "header|Title head", "footer|Title foot",
        "bookmark|Marked", "table|3|3", "merged"},
       {"<draw:image"}},
      {"sections", {"columns|2", "par|Landscape section in two columns."}, {}},
  };
  TScratch scratch;
  std::vector<TLibreOfficeJob> jobs;
  std::vector<std::pair<const TCase*, const TConvertedFixture*>> made;
  for (const TCase& c : cases) {
    const TConvertedFixture* fixture = nullptr;
    for (const TConvertedFixture& f : ConvertedFixtures())
      if (f.Name == c.Name) fixture = &f;
    ASSERT_TRUE(fixture) << c.Name;
    const std::string base = scratch.Path + "/" + c.Name;
    std::string out;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", fixture->Docx, base + ".docx", "--to", "docx"}, 120, &out)) << out;
    jobs.push_back({base + ".docx", base + ".txt", "Text (encoded)", "UTF8"});
    jobs.push_back({base + ".docx", base + ".fodt", "OpenDocument Text Flat XML", ""});
    jobs.push_back({base + ".docx", base + ".pdf", "writer_pdf_Export", ""});
    jobs.push_back({fixture->Docx, base + "-lo.txt", "Text (encoded)", "UTF8"});
    made.push_back({&c, fixture});
  }
  ASSERT_TRUE(RunLibreOfficeBatch(scratch.Path + "/profile", jobs));
  for (const auto& [c, fixture] : made) {
    SCOPED_TRACE(c->Name);
    const std::string base = scratch.Path + "/" + c->Name;
    EXPECT_EQ(Missing(WordSet(ReadText(base + ".txt")), WordSet(ReadText(base + "-lo.txt"))), "");
    std::vector<std::string> check = {"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", base + ".fodt"};
    check.insert(check.end(), c->Checks.begin(), c->Checks.end());
    std::string out;
    EXPECT_TRUE(RunTool(check, 60, &out)) << out;
    const std::string fodt = ReadText(base + ".fodt");
    for (const std::string& piece : c->FodtPieces) EXPECT_NE(fodt.find(piece), std::string::npos) << piece;
    ASSERT_TRUE(ConvertWithPandoc(base + ".docx", "docx", base + "-pandoc.txt", "plain"));
    ASSERT_TRUE(ConvertWithPandoc(fixture->Docx, "docx", base + "-pandoc-lo.txt", "plain"));
    EXPECT_EQ(Missing(WordSet(ReadText(base + "-pandoc.txt")), WordSet(ReadText(base + "-pandoc-lo.txt"))), "");
    if (std::string(c->Name) == "structures") {
      // The 4 x 3 pixel PNG of the fixture, at its own size in the PDF.
      std::string list;
      ASSERT_TRUE(RunTool({"pdfimages", "-list", base + ".pdf"}, 60, &list)) << list;
      EXPECT_NE(list.find("     4     3 "), std::string::npos) << list;
    }
  }
}
