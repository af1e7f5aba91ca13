// docconv as a program, and the helpers that run LibreOffice and pandoc for the file tests.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/OutsideTools.h"

namespace {

// Returns an empty string on failure. mkdtemp writes the final name over the X's, so the template
// must be a writable array.
std::string MakeFolder() {
  char tmpl[] = "/tmp/zexconvXXXXXX";
  return mkdtemp(tmpl) ? tmpl : "";
}

// A file that cannot be opened reads as an empty string, so a missing conversion result fails the
// caller's text search.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kDocconv = ZEX_BINARY_DIR "/docconv";

}  // namespace

TEST(Docconv, ExitCodesTellUsageAndUnreadableFiles) {
  std::string out;
  // Without arguments the program must fail and still print its usage text.
  EXPECT_FALSE(RunTool({kDocconv}, 60, &out));
  EXPECT_NE(out.find("usage"), std::string::npos);
  EXPECT_FALSE(RunTool({kDocconv, "--info", "/nonexistent/file.txt"}, 60, &out));
  EXPECT_NE(out.find("cannot be loaded"), std::string::npos);
  // A folder fails at once (no blocking, the Retry question answered with Cancel).
  EXPECT_FALSE(RunTool({kDocconv, "--text", "/tmp"}, 60, &out));
  EXPECT_NE(out.find("Cannot open file"), std::string::npos);
}

TEST(OutsideTools, ATimeLimitEndsAProgram) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunTool({"sleep", "30"}, 1));
  // Ten seconds leaves room for a slow machine yet stays well below the 30 of the sleep, so
  // passing proves the program was cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(RunTool({"true"}, 10));
  // A program that cannot be started counts as a failure, like one that runs out of time.
  EXPECT_FALSE(RunTool({"/nonexistent/program"}, 10));
}

TEST(OutsideTools, LibreOfficeAndPandocConvertFiles) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pandoc");
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  // The temporary stream closes at the end of the statement, so the text is on disk before pandoc
  // reads it.
  std::ofstream(dir + "/a.md") << "# Title\n\nSome *text*.\n";
  ASSERT_TRUE(ConvertWithPandoc(dir + "/a.md", "markdown", dir + "/a.odt", "odt"));
  // Two files in one call, into another folder.
  std::ofstream(dir + "/b.md") << "Second\n";
  ASSERT_TRUE(ConvertWithPandoc(dir + "/b.md", "markdown", dir + "/b.odt", "odt"));
  ASSERT_EQ(system(("mkdir '" + dir + "/out'").c_str()), 0);
  ASSERT_TRUE(ConvertWithLibreOffice("outsidetools", {dir + "/a.odt", dir + "/b.odt"}, "txt:Text (encoded):UTF8",
                                     dir + "/out"));
  // The asterisks are gone: the text was converted as markdown, not merely copied through.
  EXPECT_NE(ReadAll(dir + "/out/a.txt").find("Some text."), std::string::npos);
  EXPECT_NE(ReadAll(dir + "/out/b.txt").find("Second"), std::string::npos);
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}
