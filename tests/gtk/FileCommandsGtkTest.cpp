// The file commands as a user runs them: the program opens a file that LibreOffice wrote, words
// are typed through the X server and show as the headless host paints them typed, Ctrl+S saves, more words are typed and File > Save is chosen
// from the keyboard; LibreOffice reads the saved file back. A word selected from the keyboard
// and made bold by Ctrl+B is bold in the saved file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/DocText.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/ProgramOnDisplay.h"
#include "tests/support/ScreenLikeHeadless.h"

namespace {

class FileCommandsOnTheDisplay : public ScreenLikeHeadless {
 protected:
  FileCommandsOnTheDisplay() { picturePrefix = "filecommands-"; }
};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out = LetterWords(text);
  std::sort(out.begin(), out.end());
  return out;
}

long long ModifiedNs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

TEST_F(FileCommandsOnTheDisplay, TypedWordsAreSavedByCtrlSAndByTheFileMenu) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  // The document LibreOffice writes from a line of text.
  std::ofstream(root + "source.txt") << "Original words here\n";
  const std::string doc = root + "a.rtf";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{root + "source.txt", doc, "Rich Text Format", ""}}));
  ASSERT_TRUE(SysFileExists(doc)) << "LibreOffice wrote no RTF";
  Start(doc, "a.rtf");
  if (HasFatalFailure() || IsSkipped()) return;
  TScreen opened, openedHeadless;
  Headless(doc, "", openedHeadless);
  if (HasFatalFailure()) return;
  // One short line of text: fewer dark pixels than a page.
  constexpr long long kLineDark = 60;
  ASSERT_TRUE(Settled(openedHeadless.Area, opened, nullptr, kLineDark)) << "the document never settled\n" << ReadWholeFile(root + "zex.log");

  // The typed line shows as the headless window of the same size paints it typed.
  long long stamp = ModifiedNs(doc);
  user->Type("alpha beta ");
  TScreen typed, typedHeadless;
  ASSERT_TRUE(Settled(openedHeadless.Area, typed, &opened, kLineDark)) << "the typed words never showed";
  Keep("typed", typed);
  Headless(doc, "alpha beta ", typedHeadless);
  if (HasFatalFailure()) return;
  ExpectLikeHeadless("typed", typed, typedHeadless);

  // Ctrl+S: the file changes on disk.
  user->Chord(XK_Control_L, XK_s);
  const bool saved = WaitFor([&] { return ModifiedNs(doc) != stamp; }, 60);
  ASSERT_TRUE(saved) << "Ctrl+S saved nothing\n" << ReadWholeFile(root + "zex.log");
  // More words, then File > Save by F10, the arrows and Enter.
  stamp = ModifiedNs(doc);
  user->Type("gamma ");
  const std::set<std::string> windows = ScreenWindowIds(display);
  user->Tap(XK_F10);
  TXWindow menu;
  ASSERT_TRUE(WaitForNewWindow(display, windows, 50, 100, menu, 30)) << "F10 opened no menu";
  // New is selected; Save is the sixth item (the separator is passed over).
  for (int i = 0; i < 5; ++i) user->Tap(XK_Down);
  user->Tap(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return ModifiedNs(doc) != stamp; }, 60)) << "File > Save saved nothing\n"
                                                                       << ReadWholeFile(root + "zex.log");

  // LibreOffice reads the original words and the typed ones.
  const std::string text = root + "saved.txt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, text, "Text (encoded)", "UTF8"}}));
  EXPECT_EQ(Words(ReadWholeFile(text)), Words("Original words here alpha beta gamma")) << ReadWholeFile(text);
}

TEST_F(FileCommandsOnTheDisplay, CtrlBMakesTheSelectedWordBoldInTheSavedFile) {
  for (const char* tool : {"openbox", "xwininfo"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string doc = WriteFile("b.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 plain words here\\par}");
  StartProgram(doc, "Quorvale Word Processor - [b.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  // The caret starts at the document's start: Shift+Ctrl+Right takes the first word and its blank.
  user->Press(XK_Shift_L, true);
  user->Chord(XK_Control_L, XK_Right);
  user->Press(XK_Shift_L, false);
  user->Chord(XK_Control_L, XK_b);
  const long long stamp = ModifiedNs(doc);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ModifiedNs(doc) != stamp; }, 60)) << "Ctrl+S saved nothing\n"
                                                                      << ReadWholeFile(root + "zex.log");
  const std::string rtf = ReadWholeFile(doc);
  // Bold switched on before the first word and off again before the second.
  // The words as text (\plain is a control word too).
  const size_t plain = rtf.find(" plain"), words = rtf.find(" words");
  ASSERT_TRUE(plain != std::string::npos && words != std::string::npos) << rtf;
  auto boldOn = [&](size_t from, size_t to) {
    for (size_t at = rtf.find("\\b", from); at < to; at = rtf.find("\\b", at + 2))
      if (at + 2 < rtf.size() && (rtf[at + 2] == ' ' || rtf[at + 2] == '\\')) return true;
    return false;
  };
  const size_t body = rtf.rfind('}', plain);
  EXPECT_TRUE(boldOn(body == std::string::npos ? 0 : body, plain)) << rtf;
  EXPECT_NE(rtf.substr(plain, words - plain).find("\\b0"), std::string::npos) << rtf;
}

// An empty .docx is a new Office Open XML document: the words typed into it and saved by Ctrl+S
// are in a .docx that LibreOffice reads (they were saved as plain text under the .docx name).
TEST_F(FileCommandsOnTheDisplay, WordsTypedIntoAnEmptyDocxAreSavedAsDocx) {
  for (const char* tool : {"openbox", "xwininfo", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string doc = WriteFile("empty.docx", "");
  StartProgram(doc, "Quorvale Word Processor - [empty.docx]");
  if (HasFatalFailure() || IsSkipped()) return;
  user->Type("typed into nothing ");
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ModifiedNs(doc) > 0 && ReadWholeFile(doc).size() > 0; }, 60))
      << "Ctrl+S saved nothing\n" << ReadWholeFile(root + "zex.log");
  // A ZIP package, not the typed text.
  ASSERT_EQ(ReadWholeFile(doc).substr(0, 4), std::string("PK\x03\x04", 4));
  const std::string text = root + "empty.txt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, text, "Text (encoded)", "UTF8"}}));
  EXPECT_EQ(Words(ReadWholeFile(text)), Words("typed into nothing")) << ReadWholeFile(text);
}

}  // namespace
