// Text files read and written again: the same bytes, final line end included (apart from the
// byte-order mark a UTF-16 file without one gets), and docconv converting LibreOffice's text
// export to each encoding and back.
#include <string>
#include <vector>

#include "files/DocSave.h"
#include "files/PlainText.h"
#include "tests/files/ReadBytes.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/TextSamples.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

class TextRoundTripTest : public TFilesTest {
 protected:
  std::string Iconv(const std::string& utf8, const std::string& to) {
    std::string in = Put("iconv-in.txt", utf8), out;
    EXPECT_TRUE(RunTool({"iconv", "-f", "UTF-8", "-t", to, "-o", root + "iconv-out.txt", in}, 30)) << to;
    return ReadBytes(root + "iconv-out.txt");
  }
  std::string Docconv(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ZEX_BINARY_DIR "/docconv"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    EXPECT_TRUE(RunTool(argv, 120, &out)) << out;
    return out;
  }
};

TEST_F(TextRoundTripTest, ReadAndWrittenWithItsEncodingAndLineEnds) {
  REQUIRE_TOOL("iconv");
  struct TFile {
    std::string Name, Bytes;
  };
  std::vector<TFile> files;
  const char* const kEnds[4] = {"\r\n", "\r", "\n", "\n\r"};
  int n = 0;
  for (const TTextSample& s : kTextSamples) {
    std::string text = s.Utf8;
    std::string end = kEnds[n++ % 4];
    text.replace(text.find(". "), 2, "." + end + end);
    std::string cp = std::to_string(CodePageOfEncoding(s.Code));
    files.push_back({std::string(s.Name) + "-" + cp + ".txt", Iconv(text + end, "WINDOWS-" + cp)});
  }
  std::string latin = "Plain English text.\n\nWith a second line.\n";
  files.push_back({"utf8.txt", latin});
  files.push_back({"utf8-mark.txt", "\xEF\xBB\xBF" + latin});
  files.push_back({"utf16le.txt", "\xFF\xFE" + Iconv(latin, "UTF-16LE")});
  files.push_back({"utf16be.txt", "\xFE\xFF" + Iconv(latin, "UTF-16BE")});
  files.push_back({"utf16le-nomark.txt", Iconv(latin, "UTF-16LE")});
  for (const TFile& f : files) {
    SCOPED_TRACE(f.Name);
    auto doc = Load(Put(f.Name, f.Bytes));
    ASSERT_TRUE(doc);
    std::string expected = f.Bytes;
    // The final line end is written again; a UTF-16 file gets its byte-order mark.
    if (doc->TextEncoding == 2 && expected.compare(0, 2, "\xFF\xFE") != 0) expected = "\xFF\xFE" + expected;
    doc->CloseFileHandle();
    doc->FileName = Utf8ToWide(root + "again-" + f.Name);
    TDocSavingOptions o;
    o.Format = dfTxt;
    o.TextEncoding = doc->TextEncoding;
    o.LineBreaks = static_cast<uint8_t>(doc->LineBreaks);
    doc->SetRangeToMainPart(o.Range);
    ASSERT_FALSE(doc->WriteFile(o));
    EXPECT_EQ(ReadBytes(root + "again-" + f.Name), expected);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(TextRoundTripTest, DocconvConvertsLibreOfficeExportToEachEncodingAndBack) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("iconv");
  std::vector<TLibreOfficeJob> jobs;
  for (const TTextSample& s : kTextSamples) {
    std::string source = Put(std::string(s.Name) + ".fodt", FlatOpenDocument({s.Utf8, "", "Second line."}));
    jobs.push_back({source, root + s.Name + ".txt", "Text (encoded)", "UTF8"});
  }
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo-profile", jobs));
  for (const TTextSample& s : kTextSamples) {
    SCOPED_TRACE(s.Name);
    const std::string exported = root + s.Name + ".txt";
    std::string original = ReadBytes(exported);
    ASSERT_FALSE(original.empty());
    // LibreOffice writes a mark and LF line ends, the final one kept through our conversions.
    const std::string expected = original;
    for (int32_t enc : {0, 2, 3, s.Code}) {
      SCOPED_TRACE(enc);
      const std::string there = root + s.Name + "-" + std::to_string(enc) + ".txt";
      const std::string back = root + s.Name + "-back.txt";
      Docconv({exported, there, "--to", "txt", "--encoding", std::to_string(enc), "--line-ends", "2"});
      if (enc >= 4) {
        // Reading a short code-page text back depends on detection; iconv judges the bytes.
        EXPECT_EQ(ReadBytes(there), Iconv(expected.substr(3), "WINDOWS-" + std::to_string(CodePageOfEncoding(enc))));
        continue;
      }
      Docconv({there, back, "--to", "txt", "--encoding", "1", "--line-ends", "2"});
      EXPECT_EQ(ReadBytes(back), expected);
    }
  }
}

}  // namespace
