// Document templates in a scratch home: the built-in ones written at start-up, loading a template
// with its fall-backs, the template of each format, the template chooser, and LibreOffice's reading
// of the built-in templates.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "files/Templates.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/FileDialogs.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the test. Binary mode keeps the bytes as they are.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test runs with HOME pointing at a new directory of its own, so what it writes to the
// templates folder cannot reach the user's files or the next test. Message dialogs are answered by
// a hook and recorded.
class Templates : public ::testing::Test {
 protected:
  std::string root, savedHome;
  bool hadHome = false;
  // The texts of the message dialogs in the order they came. The count runs on through a whole
  // test, so an unchanged size means that the last step reported nothing.
  std::vector<std::string> messages;
  // Ends with a slash: the tests append file names to it directly.
  std::string folder;  // the templates folder

  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/zex-templates-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    // The flag tells an unset HOME from an empty one, so that TearDown can put back either state.
    if (const char* home = getenv("HOME")) savedHome = home, hadHome = true;
    setenv("HOME", root.c_str(), 1);
    // Comes after HOME is changed and before TemplateFilePath() is asked for the folder.
    ResetPathState();
    // A new object for each test, so the entry PathsAndFormats sets does not carry over.
    DynamicOptions.DefDocTemplates = std::make_unique<TDefDocTemplates>();
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return int(mrYes);
    });
    folder = WideToUtf8(TemplateFilePath());
  }
  void TearDown() override {
    // The hooks capture the fixture and locals of a test body, so neither may stay installed once
    // the test is over.
    SetMessageDlgHook(nullptr);
    SetFileDialogHook(nullptr);
    if (hadHome)
      setenv("HOME", savedHome.c_str(), 1);
    else
      unsetenv("HOME");
    ResetPathState();
    SysRemoveTree(root);
  }
  // The dump's style lines and the first section's line.
  static std::string Shape(TDoc& doc) {
    std::string dump = DumpDocument(doc), out;
    size_t at = 0;
    while (at < dump.size()) {
      size_t end = dump.find('\n', at);
      // On a last line without a newline, end is npos and the count is far too large; substr cuts
      // it to what is left.
      std::string line = dump.substr(at, end - at);
      // The space after the 0 is part of the match, so only the section numbered exactly 0 is
      // taken.
      if (line.compare(0, 6, "style ") == 0 || line.compare(0, 10, "section 0 ") == 0) out += line + "\n";
      // npos + 1 would wrap to 0 and start the dump over without end, hence the jump to its size.
      at = end == std::string::npos ? dump.size() : end + 1;
    }
    return out;
  }
};

}  // namespace

TEST_F(Templates, BuiltinTemplatesAreWrittenWhenMissing) {
  WriteBuiltinTemplates();
  const std::string normal = ReadAll(folder + "Normal.rtf");
  EXPECT_EQ(normal, LoadTemplateResource("NORMAL"));
  EXPECT_EQ(ReadAll(folder + "Plain.rtf"), LoadTemplateResource("PLAIN"));
  EXPECT_EQ(ReadAll(WideToUtf8(GetClippyBankFileName())), normal);
  // A deleted one comes back; one the user changed is left as it is.
  ASSERT_EQ(unlink((folder + "Normal.rtf").c_str()), 0);
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // templates are written again.
  std::ofstream(folder + "Plain.rtf", std::ios::binary) << "{\\rtf1 mine\\par}";
  WriteBuiltinTemplates();
  EXPECT_EQ(ReadAll(folder + "Normal.rtf"), normal);
  EXPECT_EQ(ReadAll(folder + "Plain.rtf"), "{\\rtf1 mine\\par}");
}

TEST_F(Templates, AnUnwritableFolderStillGivesTheBuiltinTemplate) {
  {
    // Every file the program opens fails, as in a folder it may not write.
    TFileFaultScope faults({{foOpen, 1, EACCES, false, 0, true}});
    WriteBuiltinTemplates();
  }
  // Shows that the fault took effect. The fault scope has ended by now, so the load below runs
  // with file access working and only the template file missing.
  EXPECT_FALSE(FileExists(Utf8ToWide(folder + "Normal.rtf")));
  TDoc* doc = LoadTemplateDoc(u"");
  ASSERT_TRUE(doc);
  // An empty name means Normal.rtf, and the document carries that path although no such file
  // exists.
  EXPECT_EQ(WideToUtf8(doc->FileName), folder + "Normal.rtf");
  EXPECT_NE(Shape(*doc).find("\"Heading 3\""), std::string::npos) << Shape(*doc);
  EXPECT_TRUE(messages.empty());
  TDoc::FreeIfNotOpen(doc);
}

TEST_F(Templates, LoadingTemplates) {
  ASSERT_TRUE(EnsureTemplatesFolder());
  // A template of the user's, by bare name.
  std::ofstream(folder + "Letter.rtf", std::ios::binary)
      << "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\fs30 Normal;}{\\s5 Signature;}}\\margl2000 Dear\\par}";
  TDoc* letter = LoadTemplateDoc(u"Letter.rtf");
  ASSERT_TRUE(letter);
  EXPECT_EQ(WideToUtf8(letter->FileName), folder + "Letter.rtf");
  EXPECT_NE(Shape(*letter).find("\"Signature\""), std::string::npos);
  // An open document of that path is the template itself.
  RegisterOpenDoc(letter);
  // The same pointer comes back, not a second copy, so there is only one document to free.
  EXPECT_EQ(LoadTemplateDoc(Utf8ToWide(folder + "Letter.rtf")), letter);
  UnregisterOpenDoc(letter);
  TDoc::FreeIfNotOpen(letter);
  // A missing template of the user's is reported and the built-in one stands in.
  TDoc* missing = LoadTemplateDoc(u"Gone.rtf");
  ASSERT_TRUE(missing);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Gone.rtf"), std::string::npos);
  EXPECT_EQ(WideToUtf8(missing->FileName), folder + "Normal.rtf");
  TDoc::FreeIfNotOpen(missing);
  // A missing built-in template is no error.
  TDoc* plain = LoadTemplateDoc(u"PLAIN.RTF");
  ASSERT_TRUE(plain);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_NE(DumpDocument(*plain).find("Courier New"), std::string::npos);
  TDoc::FreeIfNotOpen(plain);
}

TEST_F(Templates, PathsAndFormats) {
  const WideString f = TemplateFilePath();
  struct TPathCase {
    WideString path;
    bool builtin, inside;
    WideString relative;
  } paths[] = {
      {f + u"Normal.rtf", true, true, u"Normal.rtf"},
      {f + u"plain.RTF", true, true, u"plain.RTF"},
      {f + u"sub/Normal.rtf", false, true, u"sub/Normal.rtf"},
      {u"/elsewhere/Normal.rtf", false, false, u"/elsewhere/Normal.rtf"},
  };
  // Only a file directly in the folder counts as built-in, whatever the case of its name:
  // sub/Normal.rtf is inside but not built-in. A path outside comes back whole as its own relative
  // path.
  for (const TPathCase& c : paths) {
    SCOPED_TRACE(WideToUtf8(c.path));
    EXPECT_EQ(IsBuiltinTemplatePath(c.path), c.builtin);
    EXPECT_EQ(IsInTemplatesFolder(c.path), c.inside);
    EXPECT_EQ(RelativeTemplatePath(c.path), c.relative);
  }
  DynamicOptions.DefDocTemplates->Templates[1] = u"Report.doc";
  const struct {
    int32_t format;
    const char16_t* name;
  } formats[] = {{0, u"Normal.rtf"}, {1, u"Report.doc"}, {3, u"Normal.rtf"}, {5, u"Normal.rtf"}, {6, u"Plain.rtf"}};
  // Format 1 gives the name set above; 0, 3 and 5 have none set and fall back to Normal.rtf, while
  // 6 falls back to Plain.rtf.
  for (const auto& c : formats) EXPECT_EQ(GetFormatTemplate(c.format), c.name) << c.format;
}

TEST_F(Templates, TheChooserTakesOnlyFilesInTheTemplatesFolder) {
  ASSERT_TRUE(EnsureTemplatesFolder());
  SysForceDirectories(folder + "Business");
  // The first answer is refused with a message and the dialog is shown again; the second is
  // accepted and returned relative to the folder. Invoice.rtf is never created, so the choice does
  // not depend on the file existing.
  std::vector<std::string> answers = {"/tmp/outside.rtf", folder + "Business/Invoice.rtf"};
  int shown = 0;
  SetFileDialogHook([&](TFileDialogRequest& r) {
    EXPECT_EQ(r.Title, "Choose Document Template");
    EXPECT_EQ(r.Folder, folder);
    // Once both answers are used up the hook returns false, which is how the last call below gets
    // its cancel.
    if (shown >= static_cast<int>(answers.size())) return false;
    r.Path = answers[static_cast<size_t>(shown++)];
    return true;
  });
  WideString name;
  ASSERT_TRUE(ChooseTemplateFile(name));
  EXPECT_EQ(name, u"Business/Invoice.rtf");
  EXPECT_EQ(shown, 2);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Document templates should be stored under this folder"), std::string::npos);
  // The slash is dropped from the folder, so the message may name it without one.
  EXPECT_NE(messages[0].find(folder.substr(0, folder.size() - 1)), std::string::npos);
  // Cancel.
  EXPECT_FALSE(ChooseTemplateFile(name));
}

TEST_F(Templates, TheListHoldsTemplateFilesAndTheBuiltinOnes) {
  ASSERT_TRUE(EnsureTemplatesFolder());
  SysForceDirectories(folder + "Sub");
  for (const char* n : {"b.rtf", "Sub/a.txt", "notes.md", "c.docx"}) std::ofstream(folder + n) << "x";
  TStringList list;
  ListTemplateFiles(list);
  std::string got;
  for (int i = 0; i < list.Count(); ++i) got += WideToUtf8(RelativeTemplatePath(list[i])) + ";";
  // By byte value the capitals would come first, with Normal.rtf ahead of b.rtf. notes.md is left
  // out for its extension, and files in subfolders are listed too.
  EXPECT_EQ(got, "b.rtf;c.docx;Normal.rtf;Plain.rtf;Sub/a.txt;");  // sorted without regard to case
}

// LibreOffice reads the built-in templates with their fonts, styles and margins.
TEST_F(Templates, LibreOfficeReadsTheBuiltinTemplates) {
  REQUIRE_TOOL("soffice");
  WriteBuiltinTemplates();
  std::vector<TLibreOfficeJob> jobs = {
      {folder + "Normal.rtf", root + "/normal.fodt", "OpenDocument Text Flat XML", ""},
      {folder + "Plain.rtf", root + "/plain.fodt", "OpenDocument Text Flat XML", ""},
  };
  // The profile lies in the scratch home and is removed with it.
  ASSERT_TRUE(RunLibreOfficeBatch(root + "/lo-profile", jobs));
  const std::string normal = ReadAll(root + "/normal.fodt"), plain = ReadAll(root + "/plain.fodt");
  for (const char* s : {"style:name=\"Arial\"", "fo:margin-left=\"1in\"", "fo:margin-right=\"1in\"", "Heading 1",
                        "Heading 2", "Heading 3", "fo:font-size=\"14pt\"", "fo:font-size=\"11pt\""})
    EXPECT_NE(normal.find(s), std::string::npos) << s;
  for (const char* s : {"Courier New", "fo:margin-left=\"1in\"", "fo:font-size=\"11pt\""})
    EXPECT_NE(plain.find(s), std::string::npos) << s;
  // Normal.rtf does show this style above, so its absence here tells the two templates apart.
  EXPECT_EQ(plain.find("Heading 1"), std::string::npos);
}
