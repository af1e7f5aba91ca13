// Format detection over the first bytes, the file size and the containers' structure, as one
// table; after the tests the input window still hands out the file's bytes from the start, each
// once. The Word, Office Open XML and OpenDocument files come from LibreOffice, made from one
// flat OpenDocument file at test time.
#include <string>
#include <vector>

#include "files/FormatDetection.h"
#include "files/Readers.h"
#include "foundation/Zip.h"
#include "foundation/Containers.h"
#include "platform/rtl/Bytes.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/TextSamples.h"
#include "tests/support/CompoundFileWriter.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

class FormatDetectionTest : public TFilesTest {
 protected:
  // Detects the format of the file as a file load does; with `rest`, also reads the whole input
  // through the window afterwards.
  int32_t Detect(const std::string& path, std::string* rest = nullptr) {
    std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
    doc->FileHandle = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyNone);
    TDocOpeningOptions options;
    options.Path = Utf8ToWide(path);
    TDocReadContext ctx;
    ctx.Doc = doc.get();
    ctx.Options = &options;
    ctx.OpenedPath = options.Path;
    ctx.FileSize = doc->FileHandle->GetSize();
    ctx.Buffer = AcquireMemorySized(kInputWindowSize);
    if (!StartInputWindow(ctx)) return -1;
    int32_t format = dfTxt;
    for (int32_t code : kSniffOrder)
      if (SniffFormat(ctx, code, ctx.FileSize)) {
        format = code;
        break;
      }
    if (rest) {
      rest->clear();
      while (ctx.Pos < ctx.End) {
        rest->push_back(char(*ctx.Pos++));
        CheckInputWindow(ctx);
      }
    }
    return format;
  }

  std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string path = root + "z" + std::to_string(zips++) + ".zip";
    TZipFile zip;
    EXPECT_TRUE(zip.Open(Utf8ToWide(path)));
    zip.Store = true;
    for (const auto& [name, data] : entries) EXPECT_TRUE(zip.AddData(data.data(), data.size(), Utf8ToWide(name)));
    EXPECT_TRUE(zip.Close());
    return path;
  }
  int zips = 0;
};

std::string WordStream(uint16_t ident, uint16_t version) {
  std::string fib(2000, '\0');
  PutLE16(&fib[0], ident);
  PutLE16(&fib[2], version);
  return fib;
}

std::string WriteHeader(uint16_t magic, uint16_t pages, size_t size) {
  std::string b(size, 'x');
  PutLE16(&b[0], magic);
  PutLE16(&b[2], 0);
  PutLE16(&b[4], 0xAB00);
  PutLE16(&b[96], pages);
  return b;
}

std::string Signature(size_t size) {
  std::string b(kEncryptedSignature, sizeof kEncryptedSignature);
  b.resize(size, 'x');
  return b;
}

const char* kContentTypes =
    "<?xml version=\"1.0\"?><Types><Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.%s+xml\"/></Types>";

std::string ContentTypes(const std::string& kind) {
  std::string s = kContentTypes;
  return s.replace(s.find("%s"), 2, kind);
}

TEST_F(FormatDetectionTest, OneTableOfFiles) {
  const std::string sheetTypes =
      "<Types><Override ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
  std::string noWord = WriteCompoundFile({{u"Workbook", std::string(20000, 'w')}, {u"Small", "abc"}}).Bytes;
  noWord += std::string(70000 - noWord.size(), 'r');  // more than one window: the rest comes with a refill
  struct {
    const char* what;
    std::string path;
    int32_t format;
  } rows[] = {
      {"empty file", Put("empty", ""), 6},
      {"5 bytes of {\\rtf", Put("r5", "{\\rtf"), 6},
      {"6 bytes of {\\rtf", Put("r6", "{\\rtf1"), 0},
      {"signature in 148 bytes", Put("c148", Signature(148)), 6},
      {"signature in 149 bytes", Put("c149", Signature(149)), 4},
      {"Write header", Put("w", WriteHeader(0xBE31, 1, 256)), 5},
      {"Write header, other magic", Put("w2", WriteHeader(0xBE32, 3, 128)), 5},
      {"Write size not a multiple of 128", Put("w3", WriteHeader(0xBE31, 1, 200)), 6},
      {"Write with zero pages", Put("w4", WriteHeader(0xBE31, 0, 128)), 6},
      {"Word FIB 0xA5EC version 0x65", Put("d1", WriteCompoundFile({{u"WordDocument", WordStream(0xA5EC, 0x65)}}).Bytes), 1},
      {"Word FIB 0xA5DC version 0x64", Put("d2", WriteCompoundFile({{u"WordDocument", WordStream(0xA5DC, 0x64)}}).Bytes), 6},
      {"Word FIB with another identifier", Put("d3", WriteCompoundFile({{u"WordDocument", WordStream(0x1234, 0xC1)}}).Bytes), 6},
      {"compound file without WordDocument", Put("d4", noWord), 6},
      {"OOXML document", Zip({{"[Content_Types].xml", ContentTypes("document.main")}}), 2},
      {"OOXML template", Zip({{"[Content_Types].xml", ContentTypes("template.main")}}), 2},
      {"OOXML spreadsheet", Zip({{"[Content_Types].xml", sheetTypes}}), 6},
      {"OpenDocument text", Zip({{"mimetype", "application/vnd.oasis.opendocument.text"}}), 3},
      {"OpenDocument template", Zip({{"mimetype", "application/vnd.oasis.opendocument.text-template"}}), 3},
      {"OpenDocument text of a web page", Zip({{"mimetype", "application/vnd.oasis.opendocument.text-web"}}), 3},
      {"OpenDocument master document", Zip({{"mimetype", "application/vnd.oasis.opendocument.text-master"}}), 3},
      {"OpenDocument other text kind", Zip({{"mimetype", "application/vnd.oasis.opendocument.text-other"}}), 6},
      {"OpenDocument spreadsheet", Zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}}), 6},
      {"OpenDocument mimetype with a line end", Zip({{"mimetype", "application/vnd.oasis.opendocument.text\n"}}), 6},
      {"ZIP without either entry", Zip({{"a.txt", "text"}}), 6},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string rest;
    EXPECT_EQ(Detect(r.path, &rest), r.format);
    // Whatever the tests did, the window gives the file from its start, each byte once.
    EXPECT_EQ(rest, ReadFileToString(r.path));
  }
}

// Files LibreOffice writes from one flat OpenDocument text: Word 97, Office Open XML and
// OpenDocument are told apart by their structure alone (the names do not say).
TEST_F(FormatDetectionTest, FilesWrittenByLibreOffice) {
  REQUIRE_TOOL("soffice");
  std::string fodt = Put("source.fodt", FlatOpenDocument({"One paragraph.", "Another one."}));
  struct {
    const char* name;
    const char* filter;
    int32_t format;
  } outputs[] = {{"out-doc.bin", "MS Word 97", 1}, {"out-docx.bin", "MS Word 2007 XML", 2}, {"out-odt.bin", "writer8", 3}};
  std::vector<TLibreOfficeJob> jobs;
  for (const auto& o : outputs) jobs.push_back({fodt, root + o.name, o.filter, ""});
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo-profile", jobs));
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.name);
    ASSERT_TRUE(SysFileExists(root + o.name));
    EXPECT_EQ(Detect(root + o.name), o.format);
  }
}

}  // namespace
