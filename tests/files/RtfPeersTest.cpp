// RTF written by other programs: LibreOffice's conversions of small OpenDocument fixtures with
// known formatting and pandoc's conversions of Markdown. Their dumps match checked-in
// expectations, and their words equal the plain text the same programs make of them. A
// LibreOffice file cut short anywhere still loads what precedes the cut.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "files/ReadContext.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Strings.h"
#include "tests/files/RtfWriterTestSupport.h"
#include "tests/support/OutsideTools.h"

namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(ZEX_TEST_DATA) + "/rtf/";

std::string ReadFile(const std::string& path) { return ReadWholeFile(path); }

std::string ScratchDir(const char* name) {
  std::string dir = (fs::temp_directory_path() / ("zex-rtf-" + std::string(name) + "-" + std::to_string(getpid()))).string();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::unique_ptr<TDoc> LoadFile(const std::string& path) { return LoadRtfFile(path); }
std::unique_ptr<TDoc> LoadBytes(const std::string& bytes) { return LoadRtfMemory(bytes); }
std::vector<std::string> Words(const WideString& text) { return TextWords(text); }
WideString DocText(TDoc& doc) { return DocumentText(doc); }

void ExpectDump(const TDoc& doc, const std::string& name) {
  const std::string dump = StableDump(doc);
  const std::string expected = ReadFile(kData + name + ".dump");
  EXPECT_EQ(dump, expected) << name;
}

TEST(RtfPeers, LibreOfficeConversionsShowTheirFormattingAndWords) {
  REQUIRE_TOOL("soffice");
  const std::string dir = ScratchDir("office"), text = dir + "/text";
  const std::vector<std::string> names = {"formatting", "sections"};
  std::vector<std::string> sources, rtfs;
  for (const std::string& n : names) {
    fs::copy_file(kData + n + ".fodt", dir + "/" + n + ".fodt");
    sources.push_back(dir + "/" + n + ".fodt");
    rtfs.push_back(dir + "/" + n + ".rtf");
  }
  ASSERT_TRUE(ConvertWithLibreOffice("rtfpeers", sources, "rtf", dir));
  fs::create_directories(text);
  ASSERT_TRUE(ConvertWithLibreOffice("rtfpeers", rtfs, "txt:Text (encoded):UTF8", text));
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    std::unique_ptr<TDoc> doc = LoadFile(dir + "/" + n + ".rtf");
    ASSERT_TRUE(doc);
    ExpectDump(*doc, n);
    EXPECT_EQ(Words(DocText(*doc)), Words(Utf8ToWide(ReadFile(text + "/" + n + ".txt"))));
  }
  fs::remove_all(dir);
}

TEST(RtfPeers, PandocConversionsGiveTheirWords) {
  REQUIRE_TOOL("pandoc");
  std::string rtf, plain;
  ASSERT_TRUE(RunTool({"pandoc", "-s", "-f", "markdown", "-t", "rtf", kData + "notes.md"}, 60, &rtf));
  ASSERT_TRUE(RunTool({"pandoc", "-s", "-f", "markdown", "-t", "plain", kData + "notes.md"}, 60, &plain));
  std::unique_ptr<TDoc> doc = LoadBytes(rtf);
  ASSERT_TRUE(doc);
  ExpectDump(*doc, "notes");
  EXPECT_EQ(Words(DocText(*doc)), Words(Utf8ToWide(plain)));
}

// A LibreOffice file cut after every 97th byte loads, and holds the text before the cut.
TEST(RtfPeers, TruncatedFilesLoadWhatPrecedesTheCut) {
  const std::string full = ReadFile(kData + "seeds/libreoffice.rtf");
  ASSERT_GT(full.size(), 1000u);
  std::unique_ptr<TDoc> whole = LoadBytes(full);
  ASSERT_TRUE(whole);
  const WideString all = DocText(*whole);
  std::vector<std::string> allWords = Words(all);
  for (size_t cut = 97; cut < full.size(); cut += 97) {
    std::unique_ptr<TDoc> doc = LoadBytes(full.substr(0, cut));
    ASSERT_TRUE(doc) << cut;
    // Every word but the last, which the cut may have split, is the whole file's word there.
    std::vector<std::string> words = Words(DocText(*doc));
    if (!words.empty()) words.pop_back();
    ASSERT_LE(words.size(), allWords.size()) << cut;
    EXPECT_TRUE(std::equal(words.begin(), words.end(), allWords.begin())) << cut;
  }
}

// A file nested too deeply fails its load with the load's message, without exhausting the stack.
TEST(RtfPeers, ATooDeeplyNestedFileFailsWithTheLoadMessage) {
  const std::string dir = ScratchDir("deep");
  std::ofstream(dir + "/deep.rtf", std::ios::binary) << "{\\rtf1 " << std::string(100000, '{') << "x"
                                                     << std::string(100000, '}') << "}";
  std::vector<std::string> messages;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) -> int {
    messages.push_back(text);
    return mrOk;
  });
  EXPECT_FALSE(LoadFile(dir + "/deep.rtf"));
  SetMessageDlgHook(nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Error opening document"), std::string::npos);
  EXPECT_NE(messages[0].find("deep.rtf"), std::string::npos);
  fs::remove_all(dir);
}

// docconv prints the text and the dump of the fixtures as the load routine reads them.
TEST(RtfPeers, DocconvPrintsTextAndDump) {
  const std::string docconv = ZEX_BINARY_DIR "/docconv";
  setenv("LSAN_OPTIONS", "print_suppressions=0", 1);  // its output is compared
  for (const char* name : {"libreoffice", "snippets"}) {
    SCOPED_TRACE(name);
    const std::string path = kData + "seeds/" + name + ".rtf";
    std::unique_ptr<TDoc> doc = LoadFile(path);
    ASSERT_TRUE(doc);
    std::string text, dump;
    ASSERT_TRUE(RunTool({docconv, "--text", path}, 60, &text));
    ASSERT_TRUE(RunTool({docconv, "--dump", path}, 60, &dump));
    if (std::string(name) == "libreoffice") {  // the other holds a line break, which --text leaves out
      EXPECT_EQ(Words(Utf8ToWide(text)), Words(DocText(*doc)));
    }
    std::istringstream lines(DumpDocument(*doc));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("par ", 0) == 0 && line.find("TabTable=") == std::string::npos &&
          line.find("Borders=") == std::string::npos) {
        EXPECT_NE(dump.find(line), std::string::npos) << line;
      }
    }
  }
}

}  // namespace
