// Text files written by LibreOffice ("Text (encoded)" with UTF-8, UTF-8 with CR LF, UTF-16 and
// the code pages 1250 to 1257, all made in one soffice run) and by iconv read back with their
// encoding, their line ends and their text.
#include <string>
#include <vector>

#include "files/PlainText.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/TextSamples.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

class TextFixturesTest : public TFilesTest {
 protected:
  struct TExpect {
    std::string Path;
    int32_t Encoding, LineEnds;
    std::string Text;
  };
  void Check(const TExpect& e) {
    SCOPED_TRACE(e.Path);
    proposals.clear();
    auto doc = Load(e.Path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->TextEncoding, e.Encoding);
    EXPECT_EQ(doc->LineBreaks, e.LineEnds);
    EXPECT_EQ(Text(*doc), e.Text);
    // Everything but plain UTF-8 is confirmed in the dialog, which is offered what was detected.
    if (e.Encoding >= 2) {
      ASSERT_EQ(proposals.size(), 1u);
      EXPECT_EQ(proposals[0], e.Encoding);
    } else {
      EXPECT_TRUE(proposals.empty());
    }
  }
};

// Two lines with an empty one between them: the pair of line ends that shows the convention.
std::string Fodt(const char* utf8) {
  std::string s(utf8);
  size_t dot = s.find(". ");
  return FlatOpenDocument({s.substr(0, dot + 1), "", s.substr(dot + 2)});
}

std::string Lines(const char* utf8) {
  std::string s(utf8);
  size_t dot = s.find(". ");
  return s.substr(0, dot + 1) + "||" + s.substr(dot + 2);
}

TEST_F(TextFixturesTest, WrittenByLibreOffice) {
  REQUIRE_TOOL("soffice");
  std::vector<TLibreOfficeJob> jobs;
  std::vector<TExpect> expected;
  for (const TTextSample& s : kTextSamples) {
    std::string source = Put(std::string(s.Name) + ".fodt", Fodt(s.Utf8));
    std::string cp = std::to_string(CodePageOfEncoding(s.Code));
    jobs.push_back({source, root + s.Name + "-" + cp + ".txt", "Text (encoded)", "MS_" + cp});
    expected.push_back({jobs.back().Target, s.Code, leLf, Lines(s.Utf8)});
  }
  const TTextSample& cs = kTextSamples[0];
  std::string source = root + "cs.fodt";
  jobs.push_back({source, root + "utf8.txt", "Text (encoded)", "UTF8"});
  expected.push_back({jobs.back().Target, teUtf8Mark, leLf, Lines(cs.Utf8)});
  jobs.push_back({source, root + "utf8-crlf.txt", "Text (encoded)", "UTF8,CRLF"});
  expected.push_back({jobs.back().Target, teUtf8Mark, leCrLf, Lines(cs.Utf8)});
  jobs.push_back({source, root + "utf16.txt", "Text (encoded)", "UNICODE"});
  expected.push_back({jobs.back().Target, teUtf16LE, leLf, Lines(cs.Utf8)});
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo-profile", jobs));
  for (const TExpect& e : expected) Check(e);
}

std::string Iconv(const std::string& utf8, const std::string& to, const std::string& dir) {
  std::string in = dir + "iconv-in.txt", out;
  WriteFileAtomic(in, utf8.data(), utf8.size());
  EXPECT_TRUE(RunTool({"iconv", "-f", "UTF-8", "-t", to, in}, 30, &out)) << to;
  return out;
}

TEST_F(TextFixturesTest, WrittenByIconv) {
  REQUIRE_TOOL("iconv");
  std::vector<TExpect> expected;
  for (const TTextSample& s : kTextSamples) {
    std::string text = std::string(s.Utf8);
    text.replace(text.find(". "), 2, ".\r\r");  // an empty line between, with CR line ends
    std::string cp = std::to_string(CodePageOfEncoding(s.Code));
    expected.push_back({Put(std::string(s.Name) + "-" + cp + ".txt", Iconv(text, "WINDOWS-" + cp, root)), s.Code,
                        leCr, Lines(s.Utf8)});
  }
  // UTF-16 without a byte-order mark, both byte orders: confirmed as UTF-16, not cut at the
  // first zero byte as UTF-8.
  std::string latin = "Plain English text.\n\nWith a second line.";
  expected.push_back({Put("le.txt", Iconv(latin, "UTF-16LE", root)), teUtf16LE, leLf, "Plain English text.||With a second line."});
  expected.push_back({Put("be.txt", Iconv(latin, "UTF-16BE", root)), teUtf16BE, leLf, "Plain English text.||With a second line."});
  for (const TExpect& e : expected) Check(e);
}

}  // namespace
