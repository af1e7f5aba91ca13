// Files that start like a ZIP package or a compound file but that no reader takes (cut short, or
// packages of another kind): the load fails with a message saying so, in the program and in
// docconv, and never shows the signature as text. The damaged files are cut from documents that
// pandoc and our own writers make at test time.
#include <string>
#include <vector>

#include "files/DocFormat.h"
#include "foundation/Zip.h"
#include "platform/rtl/Bytes.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/CompoundFileWriter.h"
#include "tests/support/OutsideTools.h"

namespace {

class DamagedFiles : public TFilesTest {
 protected:
  std::string Zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = root + name;
    TZipFile zip;
    EXPECT_TRUE(zip.Open(Utf8ToWide(path)));
    for (const auto& [entry, data] : entries) EXPECT_TRUE(zip.AddData(data.data(), data.size(), Utf8ToWide(entry)));
    EXPECT_TRUE(zip.Close());
    return path;
  }
  // The first bytes of a file, under another name.
  std::string Cut(const std::string& name, const std::string& from, size_t length) {
    const std::string bytes = ReadFileToString(from);
    EXPECT_LT(length, bytes.size());
    return Put(name, bytes.substr(0, length));
  }
};

const char* const kDocconv = ZEX_BINARY_DIR "/docconv";

TEST_F(DamagedFiles, AreRefusedWithAMessageAndDocconvFails) {
  REQUIRE_TOOL("pandoc");
  // Whole documents: pandoc's Office Open XML and OpenDocument, our Word binary and Office Open XML.
  std::string words;
  for (int i = 0; i < 200; ++i) words += "Paragraph number " + std::to_string(i) + " of the document.\n\n";
  const std::string markdown = Put("source.md", words);
  ASSERT_TRUE(ConvertWithPandoc(markdown, "markdown", root + "pandoc.docx", "docx"));
  ASSERT_TRUE(ConvertWithPandoc(markdown, "markdown", root + "pandoc.odt", "odt"));
  std::string out;
  ASSERT_TRUE(RunTool({kDocconv, markdown, root + "ours.doc", "--to", "doc"}, 60, &out)) << out;
  ASSERT_TRUE(RunTool({kDocconv, markdown, root + "ours.docx", "--to", "docx"}, 60, &out)) << out;
  for (const char* whole : {"pandoc.docx", "pandoc.odt", "ours.doc", "ours.docx"}) {
    SCOPED_TRACE(whole);
    messages.clear();
    auto doc = Load(root + whole);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_NE(Text(*doc).find("Paragraph number 199 of the document."), std::string::npos);
  }
  const auto size = [&](const char* name) { return ReadFileToString(root + name).size(); };

  const std::string zipMessage = "is a ZIP package that holds no document this program reads, or it is damaged";
  const std::string compoundMessage = "is a compound file that holds no Word 97-2003 document, or it is damaged";
  const std::string sheetTypes =
      "<Types><Override ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
  const struct {
    const char* What;
    std::string Path;
    std::string Message;
  } rows[] = {
      {"docx cut in half", Cut("half.docx", root + "pandoc.docx", size("pandoc.docx") / 2), zipMessage},
      {"docx without its last bytes", Cut("end.docx", root + "ours.docx", size("ours.docx") - 4), zipMessage},
      {"odt cut in half", Cut("half.odt", root + "pandoc.odt", size("pandoc.odt") / 2), zipMessage},
      {"doc cut in half", Cut("half.doc", root + "ours.doc", size("ours.doc") / 2), compoundMessage},
      {"doc cut after its header", Cut("head.doc", root + "ours.doc", 700), compoundMessage},
      {"doc of its header only", Cut("tiny.doc", root + "ours.doc", 100), compoundMessage},
      {"ZIP without a document", Zip("notes.docx", {{"a.txt", "some text"}}), zipMessage},
      {"spreadsheet package", Zip("sheet.docx", {{"[Content_Types].xml", sheetTypes}}), zipMessage},
      {"empty ZIP archive", Put("empty-zip.docx", std::string("PK\x05\x06", 4) + std::string(18, '\0')), zipMessage},
      {"compound file without a Word stream",
       Put("workbook.doc", WriteCompoundFile({{u"Workbook", std::string(5000, 'w')}}).Bytes), compoundMessage},
      {"encrypted Office Open XML package",
       Put("locked.docx", WriteCompoundFile({{u"EncryptionInfo", std::string(200, 'i')},
                                             {u"EncryptedPackage", std::string(5000, 'e')}}).Bytes),
       "doesn't support MS Word encrypted documents"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.What);
    messages.clear();
    EXPECT_FALSE(Load(r.Path));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"" + r.Path + "\""), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(r.Message), std::string::npos) << messages[0];
    // docconv fails, says why, and prints nothing of the file: each line is one of its messages.
    std::string printed;
    EXPECT_FALSE(RunTool({kDocconv, "--text", r.Path}, 60, &printed));
    EXPECT_NE(printed.find(r.Message), std::string::npos) << printed;
    for (size_t at = 0; at < printed.size(); at = printed.find('\n', at) + 1) {
      EXPECT_EQ(printed.compare(at, 9, "docconv: "), 0) << printed;
      if (printed.find('\n', at) == std::string::npos) break;
    }
  }
}

}  // namespace
