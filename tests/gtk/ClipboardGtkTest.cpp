// The desktop clipboard from outside the program, on a private X server: Edit > Select All and
// Edit > Copy put the document's text where another program (xclip) reads it; text that xclip
// offers is what Edit > Paste puts over the selection, as a second copy's RTF shows; a web page
// LibreOffice made, offered as text/html, pastes by Ctrl+V with its list and its table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

class ClipboardOnTheDisplay : public ProgramOnDisplay {
 protected:
  // An item of the Edit menu: F10 opens the File menu, Right moves on to Edit.
  void EditCommand(unsigned long itemKey) {
    std::set<std::string> before = ScreenWindowIds(display);
    user->Tap(XK_F10);
    TXWindow file;
    ASSERT_TRUE(WaitForNewWindow(display, before, 50, 100, file, 30)) << "F10 opened no menu";
    before = ScreenWindowIds(display);
    user->Tap(XK_Right);
    TXWindow edit;
    ASSERT_TRUE(WaitForNewWindow(display, before, 50, 100, edit, 30)) << "the Edit menu did not open";
    user->Tap(itemKey);
  }
  // The document's RTF as the program copies it: Edit > Select All, Edit > Copy, read by xclip.
  std::string CopiedRtf(const std::string& expect) {
    EditCommand(XK_a);
    EditCommand(XK_c);
    std::string rtf;
    WaitFor([&] {
      rtf = Shell("DISPLAY=" + display + " timeout 10 xclip -selection clipboard -o -t text/rtf 2>/dev/null");
      return rtf.find(expect) != std::string::npos;
    }, 30);
    return rtf;
  }
};

TEST_F(ClipboardOnTheDisplay, CopyReachesOtherProgramsAndTheirTextPastes) {
  for (const char* tool : {"openbox", "xwininfo", "xclip"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string doc = root + "a.rtf";
  std::ofstream(doc) << "{\\rtf1\\ansi Quarterly figures.\\par}";
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  // xclip waits for the clipboard's owner to answer: a program that never answers must not hang the test.
  const std::string xclip = "DISPLAY=" + display + " timeout 10 xclip -selection clipboard";

  {
    SCOPED_TRACE("Edit > Select All");
    EditCommand(XK_a);
  }
  if (HasFatalFailure()) return;
  {
    SCOPED_TRACE("Edit > Copy");
    EditCommand(XK_c);
  }
  if (HasFatalFailure()) return;
  std::string copied;
  EXPECT_TRUE(WaitFor([&] { return (copied = Shell(xclip + " -o 2>/dev/null")).find("Quarterly figures.") == 0; }, 30))
      << "the clipboard holds \"" << copied << "\"\n"
      << ReadWholeFile(root + "zex.log");

  // Another program owns the clipboard now; Paste replaces the selection with its text.
  // xclip stays behind to serve its text (until the X server ends): its output is let go.
  Shell("printf 'Pasted from outside' | DISPLAY=" + display + " xclip -selection clipboard -i >/dev/null 2>&1");
  ASSERT_TRUE(WaitFor([&] { return Shell(xclip + " -o 2>/dev/null") == "Pasted from outside"; }, 30));
  {
    SCOPED_TRACE("Edit > Paste");
    EditCommand(XK_p);
  }
  if (HasFatalFailure()) return;
  // The document's text, copied again, comes back as the program's own RTF.
  EditCommand(XK_a);
  if (HasFatalFailure()) return;
  EditCommand(XK_c);
  if (HasFatalFailure()) return;
  std::string rtf;
  EXPECT_TRUE(WaitFor([&] {
    rtf = Shell(xclip + " -o -t text/rtf 2>/dev/null");
    return rtf.find("Pasted from outside") != std::string::npos;
  }, 30)) << "the clipboard's RTF: \"" << rtf << "\"\n"
          << ReadWholeFile(root + "zex.log");
  EXPECT_EQ(rtf.find("Quarterly"), std::string::npos) << rtf;
}

TEST_F(ClipboardOnTheDisplay, AWebPageOfAnotherProgramPastesWithItsListAndTable) {
  for (const char* tool : {"openbox", "xwininfo", "xclip", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  // LibreOffice's web page of a document with nested lists and a table with merged cells.
  const std::string source = root + "structures.fodt", page = root + "structures.html";
  std::filesystem::copy_file(ZEX_TEST_DATA "/rtf/peers/structures.fodt", source);
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo-profile", {{source, page, "HTML (StarWriter)", ""}}));
  ASSERT_NE(ReadWholeFile(page).find("<table"), std::string::npos) << "LibreOffice made no page";

  const std::string doc = root + "a.rtf";
  std::ofstream(doc) << "{\\rtf1\\ansi Before the paste.\\par}";
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  // Another program owns the clipboard with the page as HTML alone.
  Shell("DISPLAY=" + display + " xclip -selection clipboard -t text/html -i '" + page + "' >/dev/null 2>&1");
  ASSERT_TRUE(WaitFor([&] {
    return Shell("DISPLAY=" + display + " timeout 10 xclip -selection clipboard -o -t TARGETS 2>/dev/null")
               .find("text/html") != std::string::npos;
  }, 30));
  // Ctrl+End, then Ctrl+V, as keys at the document window.
  user->Chord(XK_Control_L, XK_End);
  user->Chord(XK_Control_L, XK_v);
  const std::string rtf = CopiedRtf("Apple");
  EXPECT_NE(rtf.find("Before the paste."), std::string::npos) << rtf.substr(0, 2000);
  // The list's items are list paragraphs, the table's cells a table's.
  for (const char* word : {"Fruit", "Apple", "Cox", "wide", "tall", "a2"})
    EXPECT_NE(rtf.find(word), std::string::npos) << word << "\n" << ReadWholeFile(root + "zex.log");
  EXPECT_NE(rtf.find("\\ls"), std::string::npos) << "no list in the pasted text";
  EXPECT_NE(rtf.find("\\trowd"), std::string::npos) << "no table in the pasted text";
  EXPECT_NE(rtf.find("\\cell"), std::string::npos);
}

}  // namespace
