// Our RTF judged by other programs: LibreOffice opens every file we write and gives our words
// (as text), our formatting (as flat OpenDocument, checked by tests/files/check_fodt.py) and our
// pictures at their pixel sizes (as PDF, listed by pdfimages); pandoc gives our words too.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Par.h"
#include "platform/rtl/Strings.h"
#include "tests/files/rtf/RtfWriterTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

namespace fs = std::filesystem;

// A document with the formatting the checker looks for, and the checks.
const char* kFormatted =
    "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 slots=-,#5,-,#6,-,-\n"
    "section 1 page=15840x12240 margins=720,720,720,720 columns=2\n"
    "par 0 \"Plain \"{Bold=1}\"boldword\"{Bold=0}\" and \"{Size=28}{Color=0x00FF0000}\"bluebig\"{Size=24}{Color=auto}\" text.\"{containerbreak}\n"
    "par 1 format{Alignment=1} \"Centred\"{containerbreak}\n"
    "par 2 format{LeftIndent=720 FirstIndent=360 SpaceBefore=240 SpaceAfter=120} \"Indented\"{containerbreak}\n"
    "par 3 {field< #0 kind 0 type 88 \"HYPERLINK \\\"http://a.example/\\\"\"}\"site\"{field> #0 kind 0 type 88}\" \"{field< #1 kind 1 \"Here\"}\"marked\"{field> #1 kind 1}{containerbreak}\n"
    "par 4 \"noted\"{field< #2 kind 3 flags=1 link=#3}{notemark}{field> #2 kind 3}{section}\n"
    "par 5 \"a1\"{cell}\n"
    "par 6 \"b1\"{cell}\n"
    "par 7 {row merge=1,0}\n"
    "par 8 \"a2\"{cell}\n"
    "par 9 \"b2\"{cell}\n"
    "par 10 {row merge=2,0}\n"
    "par 11 \"Landscape\"{containerbreak}\n"
    "par 12 story=1 {field< #3 kind 2 link=#2}{field< #4 kind 4}{notemark}{field> #4 kind 4}\" footnotetext\"{containerbreak}{field> #3 kind 2}\n"
    "par 13 story=3 {field< #5 kind 5}\"Headtext\"{containerbreak}{field> #5 kind 5}\n"
    "par 14 story=3 {field< #6 kind 5}\"Foottext\"{containerbreak}{field> #6 kind 5}\n";

const std::vector<std::string> kFormattedChecks = {
    "span|boldword|fo:font-weight=bold",
    "span|bluebig|fo:font-size=14pt|fo:color=#0000ff",
    "par|Centred|fo:text-align=center",
    "par|Indented|fo:margin-left=720tw|fo:text-indent=360tw|fo:margin-top=240tw|fo:margin-bottom=120tw",
    "page|fo:page-width=12240tw|fo:page-height=15840tw|fo:margin-left=1440tw",
    "page|fo:page-width=15840tw|fo:page-height=12240tw|fo:margin-left=720tw",
    "columns|2",
    "table|2|2",
    "merged",
    "note|footnotetext",
    "header|Headtext",
    "footer|Foottext",
    "bookmark|Here",
    "link|http://a.example/",
};

// Pictures with the blips they get and their pixel sizes: picture mode (a compact file) and
// the clipboard's Windows metafiles.
struct TPictureFile {
  const char* name;
  const char* dump;
  TRtfWriteSetup setup;
  int32_t width, height;
};

std::string ScratchDir() {
  std::string dir = (fs::temp_directory_path() / ("zex-rtfw-peers-" + std::to_string(getpid()))).string();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The words of the body story.
std::vector<std::string> BodyWords(TDoc& doc) {
  WideString text;
  for (int32_t i = 0; i < doc.StoryCounts[0] && i < doc.ParCount(); ++i) {
    TPlainText plain(*doc.Par(i));
    text += WideString(plain.Text, static_cast<size_t>(doc.Par(i)->Length));
    text += u' ';
  }
  return TextWords(text);
}

TEST(RtfWriterPeers, LibreOfficeAndPandocReadWhatWeWrite) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pdfimages");
  REQUIRE_TOOL("pandoc");
  REQUIRE_TOOL("python3");
  const std::string dir = ScratchDir();

  // Our RTF of every fixture, and of the formatted document.
  std::map<std::string, std::vector<std::string>> words;
  std::vector<std::string> names;
  for (const std::string& path : RtfFixtures()) {
    std::unique_ptr<TDoc> doc = LoadRtfFile(path);
    ASSERT_TRUE(doc) << path;
    std::string name = fs::path(path).parent_path().filename().string() + "-" + fs::path(path).stem().string();
    WriteFile(dir + "/" + name + ".rtf", WriteRtfToString(*doc, {}));
    words[name] = BodyWords(*doc);
    names.push_back(name);
  }
  {
    std::unique_ptr<TDoc> doc = BuildDoc(kFormatted);
    WriteFile(dir + "/formatted.rtf", WriteRtfToString(*doc, {}));
    words["formatted"] = BodyWords(*doc);
    names.push_back("formatted");
  }
  TRtfWriteSetup clipboard;
  clipboard.Clipboard = true;
  TRtfWriteSetup compact;
  compact.Compact = true;
  const std::vector<TPictureFile> pictures = {
      {"png-compact", "par 0 \"a\"{shape png 40x30}\"b\"{containerbreak}", compact, 40, 30},
      {"jpeg-compact", "par 0 \"a\"{shape jpeg 48x32}\"b\"{containerbreak}", compact, 48, 32},
      {"png-clipboard", "par 0 \"a\"{shape png 40x30}\"b\"{containerbreak}", clipboard, 40, 30},
      {"jpeg-clipboard", "par 0 \"a\"{shape jpeg 48x32}\"b\"{containerbreak}", clipboard, 48, 32},
      {"emf-clipboard", "par 0 \"a\"{shape emf 36x24}\"b\"{containerbreak}", clipboard, 36, 24},
  };
  for (const TPictureFile& p : pictures) {
    std::unique_ptr<TDoc> doc = BuildDoc(p.dump);
    WriteFile(dir + "/" + p.name + ".rtf", WriteRtfToString(*doc, p.setup));
    words[p.name] = BodyWords(*doc);
    names.push_back(p.name);
  }

  std::vector<TLibreOfficeJob> jobs;
  for (const std::string& n : names) {
    jobs.push_back({dir + "/" + n + ".rtf", dir + "/" + n + ".txt", "Text (encoded)", "UTF8"});
    jobs.push_back({dir + "/" + n + ".rtf", dir + "/" + n + ".pdf", "writer_pdf_Export", ""});
  }
  jobs.push_back({dir + "/formatted.rtf", dir + "/formatted.fodt", "OpenDocument Text Flat XML", ""});
  ASSERT_TRUE(RunLibreOfficeBatch(dir + "/lo-profile", jobs));

  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    // LibreOffice opened it: the text has our words, and so has pandoc's.
    ASSERT_TRUE(fs::exists(dir + "/" + n + ".txt"));
    // The fields fixture is left to the opening: LibreOffice glues the note numbers and page
    // number it computes to the words, and pandoc does not finish reading it (a style sheet
    // without paragraph styles, whose character styles are based on style 0).
    if (n == "seeds-fields") continue;
    // LibreOffice's text shows the list labels and note numbers it computes, glued to the words
    // where no space stands between, and leaves out pictures without a space in their place:
    // compare the letters without the digits. What it leaves out of the hostile seeds is named.
    std::string ours = Letters(words[n]);
    const std::map<std::string, std::vector<std::string>> leftOut = {
        {"seeds-snippets", {"D"}},           // the drop cap: the text export leaves out its frame
        {"seeds-tables", {"cut", "open"}}};  // the seed's last row never ends; it drops that row
    if (auto it = leftOut.find(n); it != leftOut.end())
      for (const std::string& w : it->second)
        if (size_t at = ours.find(w); at != std::string::npos) ours.erase(at, w.size());
    EXPECT_EQ(Letters(TextWords(Utf8ToWide(ReadWholeFile(dir + "/" + n + ".txt")))), ours);
    // pandoc judges our own documents only: on the fixtures' files it stops early or does not
    // finish (the style sheet questions above), which is not settled yet.
    if (n.rfind("seeds-", 0) == 0 || n.rfind("tables-", 0) == 0) continue;
    std::string plain;
    ASSERT_TRUE(RunTool({"pandoc", "-f", "rtf", "-t", "plain", dir + "/" + n + ".rtf"}, 60, &plain));
    // pandoc adds the notes' text after the body, and the paragraph that a section break ends
    // runs on into what follows: our letters come first among its letters.
    // Its plain text shows a picture as "[image]".
    for (size_t at = plain.find("[image]"); at != std::string::npos; at = plain.find("[image]")) plain.erase(at, 7);
    EXPECT_EQ(Letters(TextWords(Utf8ToWide(plain))).rfind(Letters(words[n]), 0), 0u) << plain;
  }
  std::vector<std::string> checker = {"python3", std::string(ZEX_TEST_DATA) + "/../files/check_fodt.py",
                                      dir + "/formatted.fodt"};
  checker.insert(checker.end(), kFormattedChecks.begin(), kFormattedChecks.end());
  std::string report;
  EXPECT_TRUE(RunTool(checker, 60, &report)) << report;

  for (const TPictureFile& p : pictures) {
    SCOPED_TRACE(p.name);
    std::string list;
    ASSERT_TRUE(RunTool({"pdfimages", "-list", dir + "/" + p.name + ".pdf"}, 60, &list));
    // "page num type width height ...": one image of the picture's pixel size.
    std::istringstream lines(list);
    std::string line;
    int found = 0;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string page, num, type;
      int32_t w = 0, h = 0;
      if (fields >> page >> num >> type >> w >> h && type == "image") {
        ++found;
        EXPECT_EQ(w, p.width) << line;
        EXPECT_EQ(h, p.height) << line;
      }
    }
    EXPECT_EQ(found, 1) << list;
  }
  fs::remove_all(dir);
}

}  // namespace
