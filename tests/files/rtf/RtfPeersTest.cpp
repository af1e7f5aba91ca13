// RTF written by other programs: LibreOffice's conversions of small OpenDocument fixtures with
// known formatting and pandoc's conversions of Markdown. Their dumps match checked-in
// expectations, and their words equal the plain text the same programs make of them. The
// structures fixtures (lists, tables, notes, headers, fields, a picture) are judged by their
// structure and by LibreOffice's text of the same RTF. A LibreOffice file cut short anywhere
// still loads what precedes the cut.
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
#include "document/Lists.h"
#include "document/Managers.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/SharedObjects.h"
#include "document/Shapes.h"
#include "files/ReadContext.h"
#include "foundation/Dialogs.h"
#include "foundation/PngImage.h"
#include "platform/rtl/Strings.h"
#include "tests/files/rtf/RtfWriterTestSupport.h"
#include "tests/support/LibreOfficeBatch.h"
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

// The codes of a dumped paragraph text that give its structure: fields (kind, type and the first
// word of the code: the keyword, or a bookmark's name), cells, rows, shapes, note marks and
// section ends. The text and the formatting are left out.
std::string StructureCodes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '"') {  // a run of characters, with \" and \\ inside
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (text[i] != '{') {
      ++i;
      continue;
    }
    size_t end = i + 1;
    bool quoted = false;
    for (; end < text.size() && (quoted || text[end] != '}'); ++end) {
      if (text[end] == '\\') ++end;
      else if (text[end] == '"') quoted = !quoted;
    }
    std::string code = text.substr(i + 1, end - i - 1);
    i = end + 1;
    const bool field = code.rfind("field", 0) == 0;
    if (!field && code.rfind("cell", 0) != 0 && code.rfind("row", 0) != 0 && code.rfind("shape", 0) != 0 &&
        code != "notemark" && code != "section")
      continue;
    if (field) {
      if (size_t q = code.find(" \""); q != std::string::npos) {
        size_t stop = code.find_first_of(" \\\"", q + 2);
        code = code.substr(0, stop == std::string::npos ? code.size() : stop) + "\"";
      }
    }
    out += " {" + code + "}";
  }
  return out;
}

// The structure of a document: the stories' paragraph counts and the sections (with their header
// and footer slots), then each paragraph's story, list (index, level and label) and structure
// codes. Handle numbers appear nowhere.
std::string StructureDump(TDoc& doc) {
  doc.RenumberLists();  // as the load into a window does
  std::string out;
  std::istringstream lines(DumpDocument(doc));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("document ", 0) == 0) out += line.substr(0, line.find(" tabinterval")) + "\n";
    if (line.rfind("section ", 0) == 0) out += line + "\n";
  }
  int32_t story = 0, storyEnd = doc.StoryCounts[0];
  for (int32_t i = 0; i < doc.ParCount(); ++i) {
    while (story < 3 && i >= storyEnd) storyEnd += doc.StoryCounts[++story];
    TPar* par = doc.Par(i);
    out += "par " + std::to_string(i) + " story=" + std::to_string(story);
    if (TAutoList* list = ListOfFormat(par->Format)) {
      out += " list=#" + std::to_string(doc.ListOfLists->IndexOf(list)) + " level=" +
             std::to_string(ListLevelOfFormat(*list, par->Format)) + " label=\"" + WideToUtf8(par->GetListLabelText()) +
             "\"";
    }
    out += StructureCodes(DumpParText(*par)) + "\n";
  }
  return out;
}

// The words of the body story, each paragraph's list label first.
std::vector<std::string> BodyWords(TDoc& doc) {
  doc.RenumberLists();
  WideString text;
  for (int32_t i = 0; i < doc.StoryCounts[0] && i < doc.ParCount(); ++i) {
    text += doc.Par(i)->GetListLabelText() + u' ';
    TPlainText plain(*doc.Par(i));
    text += WideString(plain.Text, static_cast<size_t>(doc.Par(i)->Length));
    text += u' ';
  }
  return Words(text);
}

std::vector<uint32_t> PngPixels(const std::string& bytes) {
  TPNGImage png;
  png.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::vector<uint32_t> pixels = {static_cast<uint32_t>(png.Width()), static_cast<uint32_t>(png.Height())};
  for (int32_t y = 0; y < png.Height(); ++y)
    for (int32_t x = 0; x < png.Width(); ++x) pixels.push_back(static_cast<uint32_t>(png.GetPixel(x, y)));
  return pixels;
}

// The OpenDocument fixture converted by LibreOffice and the Markdown one by pandoc: each RTF gives
// the checked-in structure, the words LibreOffice's text export of it has, and the fixture's PNG
// with its pixels. LibreOffice's RTF leaves out the OpenDocument file's table in the footnote and
// its index entry; the Markdown file has both (the index entry as raw RTF, as Markdown has none).
// pandoc writes list labels as text, so only LibreOffice's file has lists.
TEST(RtfPeers, StructuresOfLibreOfficeAndPandocFiles) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pandoc");
  const std::string peers = kData + "peers/", dir = ScratchDir("structures");
  std::string rtf;
  ASSERT_TRUE(RunTool({"pandoc", "-s", "-f", "markdown", "-t", "rtf", "--resource-path=" + peers,
                       peers + "structures.md"}, 60, &rtf));
  std::ofstream(dir + "/pandoc.rtf", std::ios::binary) << rtf;
  fs::copy_file(peers + "structures.fodt", dir + "/office.fodt");
  // The batch runs its jobs in order: the second reads what the first wrote.
  ASSERT_TRUE(RunLibreOfficeBatch(dir + "/lo-profile",
                                  {{dir + "/office.fodt", dir + "/office.rtf", "Rich Text Format", ""},
                                   {dir + "/office.rtf", dir + "/office.txt", "Text (encoded)", "UTF8"},
                                   {dir + "/pandoc.rtf", dir + "/pandoc.txt", "Text (encoded)", "UTF8"}}));
  const std::vector<uint32_t> pixels = PngPixels(ReadFile(peers + "pixels.png"));
  ASSERT_EQ(pixels.size(), 2u + 4 * 3);
  for (const std::string name : {"office", "pandoc"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TDoc> doc = LoadFile(dir + "/" + name + ".rtf");
    ASSERT_TRUE(doc);
    EXPECT_EQ(StructureDump(*doc), ReadFile(peers + name + ".structure"));
    ASSERT_TRUE(fs::exists(dir + "/" + name + ".txt"));
    EXPECT_EQ(Letters(Words(Utf8ToWide(ReadFile(dir + "/" + name + ".txt")))), Letters(BodyWords(*doc)));
    int pictures = 0;
    for (int32_t i = 0; i < doc->Graphics->Count; ++i) {
      const TShape* shape = doc->Graphics->Get<TShape>(i);
      if (!shape->Picture || shape->Picture->Kind != pkPNG) continue;
      ++pictures;
      EXPECT_EQ(PngPixels(shape->Picture->ReadData()), pixels);
    }
    EXPECT_EQ(pictures, 1);
  }
  fs::remove_all(dir);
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
