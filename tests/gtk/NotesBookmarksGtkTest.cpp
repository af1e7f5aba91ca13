// A footnote and a bookmark made by keys through the X server in a document LibreOffice wrote:
// Ctrl+Alt+F starts a footnote whose text is typed, Alt+Shift+B names a bookmark in its prompt,
// Ctrl+S saves, and LibreOffice finds both in the saved file.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

class NotesOnTheDisplay : public ProgramOnDisplay {
 protected:
  // The titles of the windows on the screen (what stood in the way when something failed).
  std::string Windows() {
    std::string s;
    for (const TXWindow& w : ScreenWindows(display)) s += "[" + w.Title + "] ";
    return s + "\n";
  }
};

TEST_F(NotesOnTheDisplay, AFootnoteAndABookmarkMadeByKeysAreSaved) {
  for (const char* tool : {"openbox", "xwininfo", "soffice", "python3"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string text = WriteFile("start.txt", "A short paragraph of text.\n");
  const std::string doc = root + "written.rtf";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{text, doc, "Rich Text Format", ""}}));
  ASSERT_FALSE(ReadWholeFile(doc).empty()) << "LibreOffice wrote no RTF";
  StartProgram(doc, "Quorvale Word Processor - [written.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;

  // At the end of the text, a bookmark named in the prompt.
  user->Chord(XK_Control_L, XK_End);
  user->Press(XK_Alt_L, true);
  user->Press(XK_Shift_L, true);
  user->Tap(XK_b);
  user->Press(XK_Shift_L, false);
  user->Press(XK_Alt_L, false);
  TXWindow prompt;
  WaitForDialog("New bookmark", prompt);
  if (HasFatalFailure()) return;
  user->Chord(XK_Control_L, XK_a);
  user->Type("ending");
  user->Tap(XK_Return);
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the prompt stayed open";

  // A footnote there, its text typed into the note.
  user->Press(XK_Control_L, true);
  user->Press(XK_Alt_L, true);
  user->Tap(XK_f);
  user->Press(XK_Alt_L, false);
  user->Press(XK_Control_L, false);
  user->Type("typed note");

  const std::string before = ReadWholeFile(doc);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != before && ReadWholeFile(doc).find("typed note") != std::string::npos; }, 60))
      << "the document was not saved\n"
      << ReadWholeFile(root + "zex.log") << Windows() << ReadWholeFile(doc).substr(0, 3000);

  const std::string fodt = root + "saved.fodt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, fodt, "OpenDocument Text Flat XML", ""}}));
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", fodt, "note|typed note", "bookmark|ending"},
                      60, &report))
      << report;
}

}  // namespace
