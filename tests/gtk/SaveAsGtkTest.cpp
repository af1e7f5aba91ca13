// Save As in the program on a private X server, answered by keys and clicks as a user answers the
// chooser: the type chosen in the type box gives the name its extension and the file is written in
// that type; a name typed with the extension of a known type is written in that type whatever the
// box shows; the name of an existing other file is asked about first, "No" leaves the file as it
// was, and "Yes" replaces it after its backup copy. LibreOffice reads the written files.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/support/DocText.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

const char kLetter[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Dear reader, the harbour figures are ready.\\par}";
const char kLetterWords[] = "Dear reader the harbour figures are ready";
const char kTitle[] = "Quorvale Word Processor - [";

class SaveAsOnTheDisplay : public ProgramOnDisplay {
 protected:
  std::string letter;

  void SetUp() override {
    ProgramOnDisplay::SetUp();
    letter = WriteFile("letter.rtf", kLetter);
  }
  bool Tools() {
    for (const char* tool : {"openbox", "xwininfo", "soffice", "unzip"})
      if (!NeedTool(tool)) return false;
    return true;
  }
  // File > Save As by the menu's accelerators, and its chooser with the keyboard.
  void OpenSaveAs(TXWindow& chooser) {
    MenuCommand(XK_f, XK_a);
    if (HasFatalFailure()) return;
    WaitForDialog("Save Document As", chooser);
  }
  // The program on the letter, and File > Save As.
  void StartOnTheLetterAndSaveAs(TXWindow& chooser) {
    StartProgram(letter, std::string(kTitle) + "letter.rtf]");
    if (HasFatalFailure() || IsSkipped()) return;
    OpenSaveAs(chooser);
  }
  // The letter saved as a DOCX under this name, the RTF letter as it was.
  void ExpectTheLetterAsDocx(const std::string& name) {
    EXPECT_EQ(ReadWholeFile(letter), kLetter) << "the RTF letter was written over";
    EXPECT_TRUE(IsDocx(root + name));
    EXPECT_EQ(WordsOf(root + name), SortedWords(kLetterWords));
  }
  // The words LibreOffice reads in a file, sorted.
  std::vector<std::string> WordsOf(const std::string& path) {
    const std::string text = path + ".txt";
    if (!RunLibreOfficeBatch(root + "lo", {{path, text, "Text (encoded)", "UTF8"}})) return {"(soffice failed)"};
    return SortedWords(ReadWholeFile(text));
  }
  static std::vector<std::string> SortedWords(const std::string& text) {
    std::vector<std::string> out = LetterWords(text);
    std::sort(out.begin(), out.end());
    return out;
  }
  // A DOCX file is a ZIP package with the main document part.
  bool IsDocx(const std::string& path) {
    return ReadWholeFile(path).rfind("PK\x03\x04", 0) == 0 &&
           Shell("unzip -l '" + path + "' 2>&1").find("word/document.xml") != std::string::npos;
  }
};

TEST_F(SaveAsOnTheDisplay, ChoosingATypeGivesTheNameItsExtension) {
  if (!Tools()) GTEST_SKIP() << "a tool is missing";
  // "MS Word DOCX" in the type box: the name becomes letter.docx, and Save writes a DOCX there.
  TXWindow chooser;
  StartOnTheLetterAndSaveAs(chooser);
  if (HasFatalFailure() || IsSkipped()) return;
  ChooseType(chooser, kTypeRtf, kTypeDocx);
  if (HasFatalFailure()) return;
  user->Chord(XK_Alt_L, XK_s);
  WaitForDocumentTitle("letter.docx");
  if (HasFatalFailure()) return;
  ExpectTheLetterAsDocx("letter.docx");
  ExitFromTheMenu();
}

TEST_F(SaveAsOnTheDisplay, ANameTypedWithAKnownExtensionIsWrittenInThatType) {
  if (!Tools()) GTEST_SKIP() << "a tool is missing";
  // The box left on Rich Text Format, and hello.docx typed as the name: a DOCX.
  TXWindow chooser;
  StartOnTheLetterAndSaveAs(chooser);
  if (HasFatalFailure() || IsSkipped()) return;
  user->Chord(XK_Alt_L, XK_n);
  TypeName("hello.docx");
  WaitForDocumentTitle("hello.docx");
  if (HasFatalFailure()) return;
  ExpectTheLetterAsDocx("hello.docx");
  EXPECT_FALSE(SysFileExists(root + "hello.rtf"));
  ExitFromTheMenu();
}

TEST_F(SaveAsOnTheDisplay, AnotherFileIsAskedAboutAndBackedUpBeforeItIsReplaced) {
  if (!Tools()) GTEST_SKIP() << "a tool is missing";
  // The other file, written by LibreOffice.
  const std::string other = root + "other.docx";
  WriteFile("other.txt", "Minutes of the rowing club\n");
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{root + "other.txt", other, "MS Word 2007 XML", ""}}));
  const std::string theirs = ReadWholeFile(other);
  ASSERT_FALSE(theirs.empty()) << "LibreOffice wrote no DOCX";

  // Its name typed and Return: the question. "No" (the default, Return) shows the chooser again,
  // and Escape there leaves everything as it was.
  TXWindow chooser, question;
  StartOnTheLetterAndSaveAs(chooser);
  if (HasFatalFailure() || IsSkipped()) return;
  TypeName("other.docx");
  WaitForDialog("Confirm", question);
  if (HasFatalFailure()) return;
  user->Tap(XK_Return);
  WaitForDialog("Save Document As", chooser);
  if (HasFatalFailure()) return;
  user->Tap(XK_Escape);
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window did not get the keyboard back";
  EXPECT_EQ(ReadWholeFile(other), theirs) << "the other file changed after No";
  EXPECT_EQ(WordsOf(other), SortedWords("Minutes of the rowing club"));

  // Again, and "Yes": the other file holds the letter, and its old bytes are in the backup folder.
  OpenSaveAs(chooser);
  if (HasFatalFailure()) return;
  TypeName("other.docx");
  WaitForDialog("Confirm", question);
  if (HasFatalFailure()) return;
  user->Chord(XK_Alt_L, XK_y);
  WaitForDocumentTitle("other.docx");
  if (HasFatalFailure()) return;
  ExpectTheLetterAsDocx("other.docx");
  const std::string copies = Shell("find '" + root + "home' -type f -name 'other *.docx'");
  ASSERT_FALSE(copies.empty()) << "no backup copy of the replaced file";
  const std::string copy = copies.substr(0, copies.find('\n'));
  EXPECT_EQ(ReadWholeFile(copy), theirs) << copy;
  ExitFromTheMenu();
}

}  // namespace
