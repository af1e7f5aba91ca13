// Save As judged by another program: one small formatted document saved in every writable format
// through the Save Document As dialog, and LibreOffice's text of each file has the document's
// words. LibreOffice cannot read our encrypted format: docconv decrypts that file to RTF first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/DocFormat.h"
#include "files/Encryption.h"
#include "files/SaveCommands.h"
#include "tests/files/ReadBytes.h"
#include "tests/files/rtf/RtfWriterTestSupport.h"
#include "tests/files/SaveTestSupport.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

class SaveAsPeers : public TSaveCommandsTest {};

// Paragraphs with bold and italic words, a letter beyond Latin-1 (a Polish city name) and a table.
const char* kDocument =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\n"
    "\\pard Plain {\\b bold} and {\\i italic} words.\\par\n"
    "A city: \\u321?\\'f3d\\u378?.\\par\n"
    "\\trowd\\cellx2000\\cellx4000\\pard\\intbl north\\cell south\\cell\\row\n"
    "\\pard Last paragraph.\\par}";

const std::vector<std::string> kWords = {"Plain", "bold", "and",   "italic", "words", "A",
                                         "city",  "\xC5\x81\xC3\xB3" "d\xC5\xBA", "north", "south", "Last",
                                         "paragraph"};

TEST_F(SaveAsPeers, LibreOfficeReadsTheWordsOfEveryFormatSaveAsWrites) {
  REQUIRE_TOOL("soffice");
  // Quick key derivation and a password for the encrypted save, put back whatever happens.
  struct TRestore {
    TCodLimits limits = EncryptionManager().WriteLimits;
    ~TRestore() {
      SetPasswordDialogHook(nullptr);
      EncryptionManager().WriteLimits = limits;
    }
  } restore;
  EncryptionManager().WriteLimits = MinimumCodLimits();
  SetPasswordDialogHook([](bool, TSecretBytes& password) {
    password = TSecretBytes("peer password", 13);
    return true;
  });
  LoadSaveOptions.TxtEncoding = 0;  // UTF-8 without a mark, asked of nobody
  LoadSaveOptions.TxtLineEnd = 2;
  const std::string passwordFile = Put("password.txt", "peer password\n");
  ASSERT_EQ(mkdir((root + "lo").c_str(), 0700), 0);

  // A writer that cannot write the document yet fails its save and leaves no file; a writer that
  // lands moves its format into the LibreOffice check by setting Written.
  const struct {
    int32_t Format;
    const char* Name;
    bool Written;
  } formats[] = {
      {dfRtf, "saved.rtf", true},  {dfDoc, "saved.doc", true}, {dfDocx, "saved.docx", true},
      {dfCod, "saved.cod", true},  {dfTxt, "saved.txt", true},
  };
  std::vector<TLibreOfficeJob> jobs;
  for (const auto& f : formats) {
    SCOPED_TRACE(f.Name);
    const std::string target = root + f.Name;
    {
      auto doc = Load(Put("source.rtf", kDocument));
      ASSERT_TRUE(doc);
      ASSERT_EQ(TextWords(DocumentText(*doc)), kWords);
      ChooseInDialog(target, f.Format);
      answers = {mrYes};  // keep the plain-text format when asked about the formatting it loses
      messages.clear();
      const int32_t result = doc->SaveAs(WideString(), true);
      if (!f.Written) {
        EXPECT_NE(result, srSaved);
        EXPECT_FALSE(FileExists(Utf8ToWide(target)));
        continue;
      }
      ASSERT_EQ(result, srSaved) << (messages.empty() ? "" : messages[0]);
    }
    std::string readable = target;
    if (f.Format == dfCod) {
      // Encrypted on disk: none of the words is there in the clear.
      EXPECT_EQ(ReadBytes(target).find("italic"), std::string::npos);
      readable = root + "saved-cod.rtf";
      std::string out;
      ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", target, readable, "--to", "rtf", "--password-file", passwordFile},
                          60, &out))
          << out;
    }
    jobs.push_back({readable, root + "lo/" + f.Name + ".txt", "Text (encoded)", "UTF8"});
  }
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo-profile", jobs));
  for (const TLibreOfficeJob& job : jobs) {
    SCOPED_TRACE(job.Source);
    ASSERT_TRUE(FileExists(Utf8ToWide(job.Target)));
    EXPECT_EQ(TextWords(Utf8ToWide(ReadWholeFile(job.Target))), kWords);
  }
}

}  // namespace
