// The Windows Write reader: files made by the generator kept beside this test, read through
// TDoc.Load, with their expected dumps; damaged copies of a good file; and LibreOffice's reading
// of the same files.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Managers.h"
#include "document/Pictures.h"
#include "document/SharedObjects.h"
#include "document/Shapes.h"
#include "platform/gfx/Metafile.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

// The generated files, made once for the whole program.
const std::string& GeneratedFolder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/zex-write-files-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    const std::string command = "python3 " ZEX_SOURCE_DIR "/tests/files/make_write_files.py " + dir;
    EXPECT_EQ(system(command.c_str()), 0) << command;
    return dir + "/";
  }();
  return folder;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The dump's lines that start with one of the prefixes, without font codes: which face a name
// resolves to depends on the fonts installed and registered before (the code page a face gives
// shows in the text).
std::string DumpLines(const TDoc& doc, std::initializer_list<const char*> prefixes) {
  std::istringstream in(DumpDocument(doc));
  std::string line, out;
  while (std::getline(in, line))
    for (const char* p : prefixes)
      if (line.compare(0, strlen(p), p) == 0) {
        for (size_t at; (at = line.find("{Font=\"")) != std::string::npos;)
          line.erase(at, line.find("\"}", at + 7) + 2 - at);
        // A tab table's number depends on the tables made before; its stops are checked apart.
        if (size_t at = line.find("TabTable="); at != std::string::npos) {
          size_t end = at + 9;
          while (end < line.size() && isdigit(static_cast<unsigned char>(line[end]))) ++end;
          line.replace(at + 9, end - at - 9, "#");
        }
        out += line + "\n";
      }
  return out;
}

uint16_t Get16(const std::string& s, size_t at) { return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8; }
void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}

class WriteReader : public TFilesTest {};

}  // namespace

TEST_F(WriteReader, GeneratedFilesGiveTheirDocuments) {
  struct TCase {
    const char* file;
    const char* expected;  // the "par" and "shape" lines of the dump
  } cases[] = {
      {"plain",
       "par 0 story=0 length=12 \"Hello world\"{containerbreak}\n"},
      {"nofonts",
       "par 0 story=0 length=16 {Bold=1}\"No font table \xC3\xA4\"{containerbreak}\n"},
      {"codepages",
       "par 0 story=0 length=10 \"\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD\"{containerbreak}\n"
       "par 1 story=0 length=7 \"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\"{containerbreak}\n"
       "par 2 story=0 length=5 \"caf\xC3\xA9\"{containerbreak}\n"},
      {"header",
       "par 0 story=0 length=10 \"Body text\"{containerbreak}\n"},
      {"ole",
       "par 0 story=0 length=7 \"Before\"{containerbreak}\npar 1 story=0 length=6 \"After\"{containerbreak}\n"},
      {"tabs",
       "par 0 story=0 length=6 format{TabTable=#} \"a\"{tab}\"b\"{tab}\"c\"{containerbreak}\n"},
      {"characters",
       "par 0 story=0 length=30 {Bold=1}\"bold \"{Bold=0}{Italic=1}\"italic \"{Italic=0}{Underline=1}\"under \"{Size=48}{Underline=0}\"big \"{Size=24}{VertPos=1}\"sup \"{VertPos=2}\"sub\"{containerbreak}\n"},
      {"paragraphs",
       "par 0 story=0 length=5 format{LeftIndent=720} \"Left\"{containerbreak}\n"
       "par 1 story=0 length=8 format{RightIndent=360 Alignment=1} \"Centred\"{containerbreak}\n"
       "par 2 story=0 length=6 format{FirstIndent=-360 LeftIndent=360 Alignment=2} \"Right\"{containerbreak}\n"
       "par 3 story=0 length=10 format{LineSpacing=480 Alignment=3} \"Justified\"{containerbreak}\n"},
      {"pagebreak",
       "par 0 story=0 length=8 \"One\"{pagebreak}\"Two\"{containerbreak}\n"},
      {"picture",
       "par 0 story=0 length=6 \"Above\"{containerbreak}\n"
       "par 1 story=0 length=7 {shape emf 192x96 scale=50,75}\"Below\"{containerbreak}\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::unique_ptr<TDoc> doc = Load(GeneratedFolder() + c.file + ".wri");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Format, dfWri);
    EXPECT_EQ(DumpLines(*doc, {"par", "shape"}), c.expected);
    if (std::string(c.file) == "tabs") {
      const TTabTable* tabs = TabManager()->Table(doc->Par(0)->Format.Get(TParFormat::TabTable));
      ASSERT_TRUE(tabs);
      ASSERT_EQ(tabs->Count, 2);
      int32_t position, alignment, leader;
      for (int i = 0; i < 2; ++i) {
        UnpackTabStop(tabs->Stop(i), position, alignment, leader);
        EXPECT_EQ(position, 720 * (i + 1));
        EXPECT_EQ(alignment, 0);
      }
    }
    if (std::string(c.file) == "picture") {
      ASSERT_EQ(doc->Graphics->Count, 1);
      const TDocGraphic* g = doc->Graphics->Get<TShape>(0)->Picture.get();
      ASSERT_TRUE(g);
      const std::string bits = g->ReadData();
      EXPECT_EQ(ParseMetafileHeader(reinterpret_cast<const uint8_t*>(bits.data()), bits.size()).Kind, mkWindows);
    }
  }
}

// Every offset a Write file gives is checked against the file: damaged copies of a good file
// read what lies inside it and end there, without reading outside the block or hanging.
TEST_F(WriteReader, DamagedFilesReadWhatLiesInside) {
  const std::string good = ReadAll(GeneratedFolder() + "picture.wri");
  ASSERT_EQ(good.size() % 128, 0u);
  const uint32_t size = static_cast<uint32_t>(good.size());
  const uint32_t values[] = {0, size, size + 128, 0xFFFF};
  std::vector<std::pair<std::string, std::string>> files;
  auto add = [&](const std::string& name, const std::string& bytes) { files.emplace_back(name, bytes); };

  // The header's text end, paragraph page, font-table page and page count.
  for (size_t field : {14, 18, 28, 96}) {
    for (uint32_t v : values) {
      std::string s = good;
      if (field == 14)
        Put32(s, field, v == 0xFFFF ? 0xFFFFFFFFu : v);
      else
        Put16(s, field, v);
      add("header " + std::to_string(field) + "=" + std::to_string(v), s);
    }
  }
  // Every run end and property offset of the property pages.
  const uint32_t textEnd = Get16(good, 14) | uint32_t(Get16(good, 16)) << 16;
  const size_t firstPropertyPage = (textEnd + 127) / 128, fontPage = Get16(good, 28);
  for (size_t page = firstPropertyPage; page < fontPage; ++page) {
    const size_t at = page * 128;
    for (int run = 0; run < uint8_t(good[at + 127]); ++run) {
      for (uint32_t v : values) {
        std::string end = good, prop = good;
        Put32(end, at + 4 + 6 * run, v);
        Put16(prop, at + 8 + 6 * run, v);
        add("run end " + std::to_string(page) + "/" + std::to_string(run), end);
        add("property " + std::to_string(page) + "/" + std::to_string(run), prop);
      }
    }
  }
  // Font entries that reach past the table, and a chain of continuations.
  for (uint32_t v : {200u, 0xFFFEu, 0xFFFFu}) {
    std::string s = good;
    Put16(s, fontPage * 128 + 2, v);
    add("font entry " + std::to_string(v), s);
  }
  // The picture's data size (the picture follows "Above" and its paragraph end).
  for (uint32_t v : {0x80000000u, 0xFFFFFFFFu, size}) {
    std::string s = good;
    Put32(s, 128 + 7 + 32, v);
    add("picture size " + std::to_string(v), s);
  }
  // The file cut at every page.
  for (size_t cut = 128; cut < good.size(); cut += 128) add("cut at " + std::to_string(cut), good.substr(0, cut));

  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    std::unique_ptr<TDoc> doc = Load(Put("damaged.wri", bytes));
    ASSERT_TRUE(doc);
    EXPECT_GE(doc->ParCount(), 1);
  }
}

namespace {

// The words of a text, whatever separates them (a page break reads as a paragraph end elsewhere).
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  if (!words.empty() && words[0].compare(0, 3, "\xEF\xBB\xBF") == 0) words[0].erase(0, 3);
  return words;
}

}  // namespace

// LibreOffice reads the generated files as we do: the same words, and where its import keeps
// them, the same character and paragraph formatting.
TEST_F(WriteReader, LibreOfficeReadsTheSameFiles) {
  REQUIRE_TOOL("soffice");
  const char* names[] = {"plain", "nofonts", "codepages", "header", "ole", "tabs",
                         "characters", "paragraphs", "pagebreak", "picture"};
  std::vector<TLibreOfficeJob> jobs;
  for (const char* n : names) jobs.push_back({GeneratedFolder() + n + ".wri", root + n + ".txt", "Text (encoded)", "UTF8"});
  for (const char* n : {"characters", "paragraphs"})
    jobs.push_back({GeneratedFolder() + n + ".wri", root + n + ".fodt", "OpenDocument Text Flat XML", ""});
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo-profile", jobs));
  for (const char* n : names) {
    SCOPED_TRACE(n);
    std::unique_ptr<TDoc> doc = Load(GeneratedFolder() + n + ".wri");
    ASSERT_TRUE(doc);
    std::string ours = Text(*doc);
    for (char& c : ours)
      if (c == '|' || (c >= 0 && c < ' ')) c = ' ';  // paragraph ends, tabs and breaks
    EXPECT_EQ(Words(ours), Words(ReadAll(root + n + ".txt")));
  }
  const std::string characters = ReadAll(root + "characters.fodt");
  for (const char* attr : {"fo:font-weight=\"bold\"", "fo:font-style=\"italic\"", "style:text-underline-style=\"solid\"",
                           "fo:font-size=\"24pt\"", "style:text-position=\"super", "style:text-position=\"sub"})
    EXPECT_NE(characters.find(attr), std::string::npos) << attr;
  const std::string paragraphs = ReadAll(root + "paragraphs.fodt");
  for (const char* attr : {"fo:text-align=\"center\"", "fo:text-align=\"end\"", "fo:text-align=\"justify\"",
                           "fo:margin-left=\"0.5in\"", "fo:text-indent=\"-0.25in\""})
    EXPECT_NE(paragraphs.find(attr), std::string::npos) << attr;
}
