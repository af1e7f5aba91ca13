// Encrypted documents through the RTF writer and reader: every RTF fixture saved as .cod (by the
// save routine, and by the stream with flushes of several sizes) loads again as the same
// document; a safe copy of an encrypted document is encrypted too; the pictures of an encrypted
// document never reach the temporary folder; docconv converts .rtf -> .cod -> .rtf and
// LibreOffice finds the same words in the result as in the direct .rtf -> .rtf conversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "files/DocSave.h"
#include "files/Encryption.h"
#include "files/ReadContext.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/ReadBytes.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/OutsideTools.h"

namespace {

namespace fs = std::filesystem;

std::string Sealed(const std::string& s) { return EncryptionManager().EncryptPassword(TSecretBytes(s.data(), s.size())); }

// The dump without its first line (which names the file's format).
std::string Dump(const TDoc& doc) {
  std::istringstream in(DumpDocument(doc));
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind("document", 0) != 0) out += line + "\n";
  return out;
}

class CodRoundTripTest : public TFilesTest {
 protected:
  void SetUp() override {
    TFilesTest::SetUp();
    EncryptionManager().WriteLimits = MinimumCodLimits();
    SetPasswordDialogHook([](bool, TSecretBytes&) { return false; });
  }
  void TearDown() override {
    EncryptionManager().WriteLimits = DefaultCodLimits();
    SetPasswordDialogHook(nullptr);
    TFilesTest::TearDown();
  }

  std::unique_ptr<TDoc> Load(const std::string& path, const std::string& password = "") {
    return TFilesTest::Load(path, [&](TDoc& doc) {
      doc.Quiet = 1;
      if (!password.empty()) SetDocPassword(doc, Sealed(password));
    });
  }

  // The document as RTF in memory; empty when there is no RTF writer.
  static std::string RtfBytes(TDoc& doc) {
    TMemory target;
    TDocSavingOptions o;
    o.ToMemory = 1;
    o.Target = &target;
    o.Format = dfRtf;
    doc.SetRangeToMainPart(o.Range);
    if (doc.WriteFile(o)) return std::string();
    return std::string(reinterpret_cast<const char*>(target.Data), static_cast<size_t>(target.Size));
  }

  // Saves the document to path in the format through the save routine; false when it failed.
  static bool Save(TDoc& doc, const std::string& path, int32_t format, uint8_t flags = 0) {
    doc.FileName = Utf8ToWide(path);
    TDocSavingOptions o;
    o.Format = format;
    o.Flags = flags;
    doc.SetRangeToMainPart(o.Range);
    try {
      return !doc.WriteFile(o);
    } catch (const EAbort&) {
      return false;
    }
  }

  static std::vector<std::string> Fixtures() {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(ZEX_TEST_DATA "/rtf"))
      if (e.is_regular_file() && e.path().extension() == ".rtf") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
  }
};

// What the encrypted format must keep is what the same RTF keeps: the expectation is the document
// saved as compact RTF (the mode the encrypted format writes in) and loaded again.
TEST_F(CodRoundTripTest, FixturesSavedEncryptedLoadAsTheSameDocument) {
  int tried = 0;
  for (const std::string& fixture : Fixtures()) {
    SCOPED_TRACE(fixture);
    std::unique_ptr<TDoc> doc = Load(fixture);
    if (!doc) continue;
    if (RtfBytes(*doc).empty()) GTEST_SKIP() << "the RTF writer is not built yet";
    ++tried;
    const auto savedFlags = LoadSaveOptions.Flags;
    LoadSaveOptions.Flags |= 1;
    const bool plainSaved = Save(*doc, root + "plain.rtf", dfRtf, sfCopy);
    LoadSaveOptions.Flags = savedFlags;
    ASSERT_TRUE(plainSaved);
    std::unique_ptr<TDoc> plain = Load(root + "plain.rtf");
    ASSERT_TRUE(plain);
    const std::string expected = Dump(*plain);
    const std::string rtf = ReadBytes(root + "plain.rtf");
    // Through the save routine.
    SetDocPassword(*doc, Sealed("fixture password"));
    const std::string path = root + "fixture.cod";
    ASSERT_TRUE(Save(*doc, path, dfCod, sfCopy));
    const std::string file = ReadBytes(path);
    EXPECT_EQ(file.find("{\\rtf"), std::string::npos);
    std::unique_ptr<TDoc> loaded = Load(path, "fixture password");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Format, dfCod);
    EXPECT_EQ(Dump(*loaded), expected);
    // The same RTF through the stream, flushed in pieces of every size.
    for (size_t flush : {1, 7, 4096, 65536}) {
      SCOPED_TRACE(flush);
      ASSERT_TRUE(WriteEncryptedBytes(*doc, path, reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size(), flush));
      std::unique_ptr<TDoc> again = Load(path, "fixture password");
      ASSERT_TRUE(again);
      EXPECT_EQ(Dump(*again), expected);
    }
  }
  EXPECT_GT(tried, 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(CodRoundTripTest, ASafeCopyOfAnEncryptedDocumentIsEncrypted) {
  std::unique_ptr<TDoc> doc = Load(ZEX_TEST_DATA "/rtf/seeds/snippets.rtf");
  ASSERT_TRUE(doc);
  if (RtfBytes(*doc).empty()) GTEST_SKIP() << "the RTF writer is not built yet";
  SetDocPassword(*doc, Sealed("safe copy password"));
  const std::string expected = Dump(*doc);
  // A safe copy: the encrypted format, written as a copy under the safe copy's name.
  doc->MakingSafeCopy = 1;
  const std::string path = root + "~Qvl1.qad";
  ASSERT_TRUE(Save(*doc, path, dfCod, sfCopy));
  doc->MakingSafeCopy = 0;
  std::unique_ptr<TDoc> loaded = Load(path, "safe copy password");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Format, dfCod);
  EXPECT_EQ(Dump(*loaded), expected);
}

TEST_F(CodRoundTripTest, PicturesOfAnEncryptedDocumentStayOffTheDisk) {
  // A picture of a size no other test uses, so that no other test's file can hold its bytes.
  const std::string png = MakeTestPicture("png", 11, 3);
  std::string rtf = "{\\rtf1\\ansi{\\pict\\pngblip\\picw11\\pich3\\picwgoal165\\pichgoal45 ";
  static const char kHex[] = "0123456789abcdef";
  for (unsigned char c : png) {
    rtf += kHex[c >> 4];
    rtf += kHex[c & 15];
  }
  rtf += "}\\par}";
  std::unique_ptr<TDoc> owner(CreateDocWithoutWindow());
  SetDocPassword(*owner, Sealed("picture password"));
  const std::string path = root + "picture.cod";
  ASSERT_TRUE(WriteEncryptedBytes(*owner, path, reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()));
  std::unique_ptr<TDoc> doc = Load(path, "picture password");
  ASSERT_TRUE(doc);
  if (!doc->Graphics || doc->Graphics->Count == 0) GTEST_SKIP() << "the RTF picture reader is not built yet";
  for (int32_t i = 0; i < doc->Graphics->Count; ++i) {
    TShape* shape = doc->Graphics->Get<TShape>(i);
    ASSERT_TRUE(shape->Picture);
    EXPECT_TRUE(shape->Picture->InMemory);
  }
  const std::string folder = WideToUtf8(GetTempFolder());
  for (const auto& e : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
    std::error_code ec;
    if (!e.is_regular_file(ec)) continue;
    EXPECT_NE(ReadBytes(e.path().string()), png) << e.path();
  }
}

TEST_F(CodRoundTripTest, DocconvRtfToCodToRtfKeepsTheWords) {
  REQUIRE_TOOL("soffice");
  const std::string docconv = ZEX_BINARY_DIR "/docconv";
  const std::string source = ZEX_TEST_DATA "/rtf/seeds/libreoffice.rtf";
  const std::string passwordFile = root + "password.txt";
  {
    std::ofstream(passwordFile) << "peer password\n";
  }
  std::string out;
  if (!RunTool({docconv, source, root + "mid.cod", "--to", "cod", "--password-file", passwordFile}, 120, &out)) {
    std::unique_ptr<TDoc> doc = Load(source);
    ASSERT_TRUE(doc);
    if (RtfBytes(*doc).empty()) GTEST_SKIP() << "the RTF writer is not built yet";
    FAIL() << out;
  }
  const std::string cod = ReadBytes(root + "mid.cod");
  EXPECT_EQ(cod.find("{\\rtf"), std::string::npos);
  // Without the password the file does not open.
  EXPECT_FALSE(RunTool({docconv, "--info", root + "mid.cod"}, 120, &out));
  ASSERT_TRUE(RunTool({docconv, root + "mid.cod", root + "back.rtf", "--to", "rtf", "--password-file", passwordFile}, 120, &out))
      << out;
  // The words LibreOffice finds in the same document converted to RTF directly: what the RTF
  // writer keeps of the original is the RTF tests' business; here nothing may be lost on the way
  // through the encrypted file.
  ASSERT_TRUE(RunTool({docconv, source, root + "direct.rtf", "--to", "rtf"}, 120, &out)) << out;
  fs::create_directories(root + "direct");
  fs::create_directories(root + "back");
  ASSERT_TRUE(ConvertWithLibreOffice("cod-direct", {root + "direct.rtf"}, "txt:Text (encoded):UTF8", root + "direct"));
  ASSERT_TRUE(ConvertWithLibreOffice("cod-back", {root + "back.rtf"}, "txt:Text (encoded):UTF8", root + "back"));
  auto words = [](const std::string& path) {
    std::istringstream in(ReadBytes(path));
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
  };
  const std::vector<std::string> direct = words(root + "direct/direct.txt");
  ASSERT_GT(direct.size(), 20u);
  EXPECT_EQ(words(root + "back/back.txt"), direct);
}

}  // namespace
