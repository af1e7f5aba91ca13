// LibreOffice's HTML export of the .fodt fixtures, read as a paste through docconv --html-paste:
// the words agree with LibreOffice's text export of the same document, and the table rows and list
// items with the rows and items of its page.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

// Turns the .fodt files of three test data folders into HTML and text, feeds each page to docconv
// and compares the results. Convert makes the files and returns their paths, and the test then
// reads them one fixture at a time. Text is compared as a list of words, so line breaks and
// spacing do not count. Structure is compared by counting markers in docconv's dump against tags
// in the page. All output goes to one temporary directory.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// LibreOffice's text export with the list labels it computes taken off the lines' starts.
std::vector<std::string> TheirWords(std::string text) {
  // The byte order mark is not white space, so it would otherwise stick to the first word.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> w = Words(line);
    if (!w.empty()) {
      const std::string& first = w[0];
      const bool bullet = first == "\xE2\x80\xA2" || first == "\xE2\x97\xA6" || first == "\xE2\x96\xAA" || first == "*" ||
                          first == "-";
      // "12." passes: three bytes, a closing full stop and a digit before it. "..." fails on the
      // character before the end. The cast is needed because isalnum takes no negative values.
      const bool number = first.size() >= 2 && first.size() <= 8 && (first.back() == '.' || first.back() == ')') &&
                          isalnum(static_cast<unsigned char>(first[first.size() - 2]));
      if (bullet || number) w.erase(w.begin());
    }
    words.insert(words.end(), w.begin(), w.end());
  }
  return words;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct TFixture {
  std::string Name, Html, Text;
};

std::vector<TFixture> Convert(const std::string& out) {
  std::vector<TFixture> fixtures;
  std::vector<TLibreOfficeJob> jobs;
  for (const char* folder : {ZEX_TEST_DATA "/rtf", ZEX_TEST_DATA "/rtf/peers", ZEX_TEST_DATA "/formats"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (entry.path().extension() != ".fodt") continue;
      TFixture f;
      f.Name = entry.path().stem().string();
      const std::string source = out + "/" + f.Name + ".fodt";
      std::filesystem::copy_file(entry.path(), source, std::filesystem::copy_options::overwrite_existing, ec);
      f.Html = out + "/" + f.Name + ".html";
      f.Text = out + "/" + f.Name + ".txt";
      jobs.push_back({source, f.Html, "HTML (StarWriter)", ""});
      jobs.push_back({source, f.Text, "Text (encoded)", "UTF8"});
      fixtures.push_back(f);
    }
  }
  // The jobs of all fixtures run in one batch. Its outcome is not checked here; the test asserts
  // that each page exists.
  RunLibreOfficeBatch(out + "/profile", jobs);
  return fixtures;
}

TEST(HtmlFixtures, LibreOfficePagesReadAsTheirText) {
  // Fixtures whose page and text export differ in ways the paste cannot follow, with the reason.
  const std::map<std::string, std::string> allowed = {
      {"breaks", "the page writes the optional hyphen as &shy;, a named reference the reader keeps as written"},
      {"structures", "the page carries the header's text in its body, which the text export leaves out"},
  };
  char tmpl[] = "/tmp/zex-html-fixtures-XXXXXX";
  // mkdtemp writes the final name into tmpl, which is why it is an array and not a pointer to a
  // literal.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string out = tmpl;
  const std::vector<TFixture> fixtures = Convert(out);
  ASSERT_FALSE(fixtures.empty());
  for (const TFixture& f : fixtures) {
    SCOPED_TRACE(f.Name);
    ASSERT_TRUE(std::filesystem::exists(f.Html)) << "LibreOffice wrote no page";
    std::string ours, dump;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--html-paste", f.Html, "--text"}, 120, &ours)) << ours;
    // Byte 0x10 in docconv's text becomes U+2011, the non-breaking hyphen, so that the words can
    // agree. The replacement holds no 0x10, so searching on from the same position ends.
    for (size_t at = ours.find('\x10'); at != std::string::npos; at = ours.find('\x10', at)) ours.replace(at, 1, "\xE2\x80\x91");
    // A listed fixture skips only the comparison of words; its rows and list items are still
    // counted.
    if (!allowed.count(f.Name)) {
      EXPECT_EQ(Words(ours), TheirWords(ReadFileToString(f.Text)));
    }
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--html-paste", f.Html}, 120, &dump)) << dump;
    const std::string page = ReadFileToString(f.Html);
    EXPECT_EQ(Count(dump, "{row edges="), Count(page, "<tr")) << "table rows";
    if (Count(page, "<table") == 0) {
      EXPECT_EQ(Count(dump, " List=#"), Count(page, "<li")) << "list items";
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(out, ec);
}

}  // namespace
