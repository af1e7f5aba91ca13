// The plain-text writer byte for byte, the format checks before a save, and the question about
// characters a code page lacks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "document/Document.h"
#include "files/DocSave.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/UiConsts.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/ReadBytes.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

class TextWriterTest : public ::testing::Test {
 protected:
  std::string root;
  std::vector<std::string> asked;
  int answer = mrYes;
  void SetUp() override {
    char tmpl[] = "/tmp/zex-textwriter-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      asked.push_back(text);
      return answer;
    });
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    SysRemoveTree(root);
  }
  // Writes the whole main part to a file; the bytes written, or "<failed>".
  std::string Save(TDoc& doc, int32_t encoding, int32_t lineEnds, const std::string& name = "out.txt") {
    doc.FileName = Utf8ToWide(root + name);
    TDocSavingOptions o;
    o.Format = dfTxt;
    o.TextEncoding = encoding;
    o.LineBreaks = static_cast<uint8_t>(lineEnds);
    doc.SetRangeToMainPart(o.Range);
    if (doc.WriteFile(o)) return "<failed>";
    return ReadBytes(root + name);
  }
  std::string ToMemory(TDoc& doc, int32_t encoding, int32_t lineEnds) {
    TMemory m;
    TDocSavingOptions o;
    o.ToMemory = 1;
    o.Target = &m;
    o.Format = dfTxt;
    o.TextEncoding = encoding;
    o.LineBreaks = static_cast<uint8_t>(lineEnds);
    doc.SetRangeToMainPart(o.Range);
    EXPECT_FALSE(doc.WriteFile(o));
    return std::string(m.AsStringView());
  }
  // What iconv makes of UTF-8 text; "<failed>" when it cannot convert it.
  std::string Iconv(const std::string& utf8, const std::string& to) {
    std::ofstream(root + "in.u8", std::ios::binary) << utf8;
    if (!RunTool({"iconv", "-f", "UTF-8", "-t", to, "-o", root + "in.out", root + "in.u8"}, 30)) return "<failed>";
    return ReadBytes(root + "in.out");
  }
};

// A three-cell row, a bulleted and a numbered paragraph, a page break, the no-break space, the
// no-break hyphen, an optional hyphen, a picture, a character outside the BMP and one letter of
// each code page.
const char* const kBuilderDoc =
    "list 0 single=0\n"
    "level 0 style=23 text=\"o\"\n"
    "list 1 single=0\n"
    "level 0 text=\"\\x00.\" follow=0\n"
    "par 0 \"a\"{cell}\n"
    "par 1 \"b\"{cell}\n"
    "par 2 \"c\"{cell}\n"
    "par 3 {row}\n"
    "par 4 format{List=#0 ListLevel=0} \"bullet\"{containerbreak}\n"
    "par 5 format{List=#1 ListLevel=0} \"number\"{containerbreak}\n"
    "par 6 \"x\"{pagebreak}\"y\"{nbsp}\"z\"{nbhyphen}\"w\"{opthyphen}\"v\"{shape png 4x4}\"\xF0\x9F\x98\x80\"{containerbreak}\n"
    "par 7 \"\xC5\x98\xD0\x96\xC3\xA9\xCE\xA9\xC5\x9F\xD7\x90\xD8\xB9\xC5\xB3\"{containerbreak}\n";

// The same text as UTF-8 with "\n" for line ends, as a file gets it.
const std::string kExpectedText =
    "a\tb\tc\n* bullet\n1. number\nx\fy\xC2\xA0z\x10w\xC2\xADv \xF0\x9F\x98\x80\n"
    "\xC5\x98\xD0\x96\xC3\xA9\xCE\xA9\xC5\x9F\xD7\x90\xD8\xB9\xC5\xB3";

std::string WithLineEnds(const std::string& text, int32_t lineEnds) {
  static const char* const kEnds[4] = {"\r\n", "\r", "\n", "\n\r"};
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += kEnds[lineEnds];
    else
      out += c;
  }
  return out;
}

TEST_F(TextWriterTest, EveryEncodingAndLineEndByteForByte) {
  REQUIRE_TOOL("iconv");
  auto doc = BuildDoc(kBuilderDoc);
  doc->RenumberLists();
  BatchConversionLevel()++;  // no questions: "?" stands for what a code page lacks
  for (int32_t enc = 0; enc <= 11; ++enc) {
    // What a code page lacks is "?", each half of the pair outside the BMP too; iconv judges
    // each letter on its own.
    std::string text = kExpectedText;
    if (enc >= 4) {
      std::string cp = "CP" + std::to_string(enc + 1246);
      std::string mapped;
      for (size_t i = 0; i < text.size();) {
        size_t n = (text[i] & 0x80) == 0 ? 1 : (text[i] & 0xE0) == 0xC0 ? 2 : (text[i] & 0xF0) == 0xE0 ? 3 : 4;
        std::string ch = text.substr(i, n);
        mapped += n == 4 ? "??" : Iconv(ch, cp) == "<failed>" ? "?" : ch;
        i += n;
      }
      text = mapped;
    }
    for (int32_t le = 0; le <= 3; ++le) {
      SCOPED_TRACE(testing::Message() << "encoding " << enc << " line ends " << le);
      std::string body = WithLineEnds(text, le);
      std::string expected;
      if (enc == 0 || enc == 1) {
        expected = (enc == 1 ? "\xEF\xBB\xBF" : "") + body;
      } else if (enc == 2) {
        expected = "\xFF\xFE" + Iconv(body, "UTF-16LE");
      } else if (enc == 3) {
        expected = "\xFE\xFF" + Iconv(body, "UTF-16BE");
      } else {
        expected = Iconv(body, "CP" + std::to_string(enc + 1246));
      }
      EXPECT_EQ(Save(*doc, enc, le), expected);
    }
  }
  BatchConversionLevel()--;
  EXPECT_TRUE(asked.empty());
}

TEST_F(TextWriterTest, SmallCasesAndMemory) {
  auto doc = BuildPars({R"("A")", R"("B")"});
  EXPECT_EQ(Save(*doc, 2, 2), std::string("\xFF\xFE\x41\x00\x0A\x00\x42\x00", 8));
  // Memory: no mark, the final paragraph mark kept, no labels.
  auto listed = BuildDoc(kBuilderDoc);
  listed->RenumberLists();
  EXPECT_EQ(ToMemory(*doc, 2, 2), std::string("A\0\n\0B\0\n\0", 8));
  EXPECT_EQ(ToMemory(*listed, 0, 0).substr(0, 28), "a\tb\tc\r\nbullet\r\nnumber\r\nx\fy\xC2\xA0");
  // An empty document gives the mark alone; a range inside a paragraph keeps its end.
  auto empty = BuildPars({R"("")"});
  EXPECT_EQ(Save(*empty, 1, 0), "\xEF\xBB\xBF");
  EXPECT_EQ(ToMemory(*empty, 0, 2), "\n");
}

TEST_F(TextWriterTest, FormatChecksAndTheLossQuestion) {
  struct Case {
    const char* dump;
    int32_t format;
    int answer;
    bool expected;
    size_t questions;
  } cases[] = {
      // OpenDocument and Write cannot be written: refused with their message, no question.
      {R"(par 0 "a"{containerbreak})", dfOdt, mrYes, true, 1},
      {R"(par 0 "a"{containerbreak})", dfWri, mrYes, true, 1},
      {R"(par 0 "a"{containerbreak})", dfRtf, mrYes, false, 0},
      // Tabs, page breaks and no-break spaces alone ask nothing.
      {"par 0 \"a\"{tab}\"b\"{pagebreak}{nbsp}{nbhyphen}{opthyphen}{containerbreak}\npar 1 \"c\"{containerbreak}", dfTxt,
       mrNo, false, 0},
      // Mixed formatting asks; No chooses another format, Yes goes on.
      {"par 0 \"a\"{Bold=1}\"b\"{containerbreak}", dfTxt, mrNo, true, 1},
      {"par 0 \"a\"{Bold=1}\"b\"{containerbreak}", dfTxt, mrYes, false, 1},
      {"par 0 format{Alignment=1} \"a\"{containerbreak}\npar 1 \"b\"{containerbreak}", dfTxt, mrNo, true, 1},
      // A line break is a code plain text does not keep.
      {"par 0 \"a\"{linebreak}\"b\"{containerbreak}", dfTxt, mrNo, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dump);
    auto doc = BuildDoc(c.dump);
    asked.clear();
    answer = c.answer;
    EXPECT_EQ(doc->CheckSaveFormat(nullptr, c.format), c.expected);
    EXPECT_EQ(asked.size(), c.questions);
    // The loss question comes once per document.
    if (c.format == dfTxt) {
      asked.clear();
      EXPECT_FALSE(doc->CheckSaveFormat(nullptr, c.format));
      EXPECT_TRUE(asked.empty());
    }
  }
  // A range of unformatted text asks nothing and does not count as asked.
  auto doc = BuildDoc("par 0 \"a\"{Bold=1}\"b\"{containerbreak}");
  TTextRange r = TextRange(0, 0, 0, 1);
  asked.clear();
  EXPECT_FALSE(doc->CheckSaveFormat(&r, dfTxt));
  EXPECT_FALSE(WillLoseFormatting(*doc, &r));
  EXPECT_TRUE(WillLoseFormatting(*doc, nullptr));
  EXPECT_EQ(doc->TextLossWarned, 0);
}

TEST_F(TextWriterTest, CharactersACodePageLacksAreAskedAbout) {
  struct Case {
    int answer;
    std::string file;  // "<none>": nothing written
    int32_t encodingAfter;
  } cases[] = {
      {mrYes, "a\xD0\x96", 0},
      {mrNo, "a?", 6},
      {mrCancel, "<none>", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    auto doc = BuildPars({"\"a\xD0\x96\""});
    doc->TextEncoding = 6;  // 1252
    asked.clear();
    answer = c.answer;
    unlink((root + "out.txt").c_str());
    std::string written = Save(*doc, 6, 2);
    EXPECT_EQ(asked.size(), 1u);
    if (!asked.empty()) {
      EXPECT_NE(asked[0].find(root + "out.txt"), std::string::npos);
      EXPECT_NE(asked[0].find("1252"), std::string::npos) << asked[0];
    }
    EXPECT_EQ(c.file == "<none>" ? SysPathExists(root + "out.txt") : true, c.file != "<none>");
    if (c.file != "<none>") {
      EXPECT_EQ(written, c.file);
    }
    EXPECT_EQ(doc->TextEncoding, c.encodingAfter);
  }
  // Text the code page holds, a write to memory and a quiet save ask nothing.
  auto doc = BuildPars({"\"a\xD0\x96\""});
  asked.clear();
  EXPECT_EQ(ToMemory(*doc, 6, 2), "a?\n");
  ClipboardCopyMode() = true;
  EXPECT_EQ(Save(*doc, 6, 2), "a?");
  ClipboardCopyMode() = false;
  EXPECT_EQ(Save(*doc, 5, 2), "a\xC6");
  EXPECT_TRUE(asked.empty());
}

// The lines of a text file without its mark, indents and final line end, with the bullet that
// labels a line written as "* " (LibreOffice writes the bullet character itself).
std::vector<std::string> LabelledLines(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    line.erase(0, line.find_first_not_of(' '));
    for (const char* bullet : {"\xE2\x80\xA2 ", "\xC2\xB7 ", "\xEF\x82\xB7 "})
      if (line.rfind(bullet, 0) == 0) line = "* " + line.substr(strlen(bullet));
    lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

// Lists read from RTF and saved as text keep their labels as LibreOffice's text export of the same
// file shows them: numbers, the labels of every level, bullets as "* ", old-style numbering.
// Characters of symbol faces that no installed font stands in for are written as the characters
// they show: a Symbol bullet (as its private code and as its byte), a Greek letter typed in
// Symbol, Wingdings' check; OpenSymbol only for its private codes; other faces as they are.
TEST_F(TextWriterTest, SymbolFaceCharactersAreWrittenAsWhatTheyShow) {
  auto doc = BuildPars({"{Font=\"Symbol\"}\"\xEF\x82\xB7\xC2\xB7 a\"{Font=\"Wingdings\"}\"\xEF\x83\xBC\"{Font=\"Arial\"}\"\xEF\x82\xB7" "a\"",
                        "{Font=\"OpenSymbol\"}\"A\xEF\x82\xB7\""});
  const std::string expected = "\xE2\x80\xA2\xE2\x80\xA2 \xCE\xB1\xE2\x9C\x94\xEF\x82\xB7" "a\nA\xE2\x80\xA2";
  EXPECT_EQ(Save(*doc, 1, 2), "\xEF\xBB\xBF" + expected);
  EXPECT_EQ(ToMemory(*doc, 1, 2), expected + "\n");
}

TEST_F(TextWriterTest, ListLabelsMatchLibreOfficesTextExport) {
  REQUIRE_TOOL("soffice");
  const char* const kFixtures[] = {"numbered", "multilevel", "bullets", "legacy"};
  std::vector<TLibreOfficeJob> jobs;
  for (const char* name : kFixtures)
    jobs.push_back({std::string(ZEX_TEST_DATA "/files/textlists/") + name + ".rtf", root + name + "-lo.txt",
                    "Text (encoded)", "UTF8"});
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo-profile", jobs));
  for (const TLibreOfficeJob& job : jobs) {
    SCOPED_TRACE(job.Source);
    auto doc = LoadFileDoc(job.Source);
    ASSERT_TRUE(doc);
    const std::string ours = Save(*doc, 0, 2, job.Target.substr(root.size()) + ".ours");
    ASSERT_TRUE(SysPathExists(job.Target));
    const std::vector<std::string> expected = LabelledLines(ReadBytes(job.Target));
    ASSERT_GT(expected.size(), 2u);
    EXPECT_EQ(LabelledLines(ours), expected);
  }
}

}  // namespace
