// The font and tabs dialogs as a user meets them on a private X server, in a document LibreOffice
// wrote: the first word selected by keys, Ctrl+D, Bold and a size of 14 typed, Enter; then
// Format > Tabs..., a left stop added at 5 (the program runs without a locale: centimetres), OK;
// Ctrl+S saves, and LibreOffice finds the bold 14 pt word and the tab stop in the saved file.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

class FormatDialogsOnTheDisplay : public ProgramOnDisplay {
 protected:
  std::string Windows() {
    std::string s;
    for (const TXWindow& w : ScreenWindows(display)) s += "[" + w.Title + "] ";
    return s + "\n";
  }
  // Enter in a dialog, and the main window has the keyboard again.
  void Confirm(const char* what) {
    user->Tap(XK_Return);
    ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << what << " stayed open\n" << Windows();
  }
};

TEST_F(FormatDialogsOnTheDisplay, FontAndTabsChosenInTheirDialogsAreSaved) {
  for (const char* tool : {"openbox", "xwininfo", "soffice", "python3"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string text = WriteFile("start.txt", "Harbour boats float in the bay.\n");
  const std::string doc = root + "written.rtf";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{text, doc, "Rich Text Format", ""}}));
  ASSERT_FALSE(ReadWholeFile(doc).empty()) << "LibreOffice wrote no RTF";
  StartProgram(doc, "Quorvale Word Processor - [written.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;

  // The first word selected, its font dialog: Bold, the size box, 14, OK.
  user->Chord(XK_Control_L, XK_Home);
  user->Press(XK_Control_L, true);
  user->Press(XK_Shift_L, true);
  user->Tap(XK_Right);
  user->Press(XK_Shift_L, false);
  user->Press(XK_Control_L, false);
  user->Chord(XK_Control_L, XK_d);
  TXWindow font;
  WaitForDialog("Font Format", font);
  if (HasFatalFailure()) return;
  user->Chord(XK_Alt_L, XK_b);
  user->Chord(XK_Alt_L, XK_z);
  user->Tap(XK_End);
  for (int i = 0; i < 6; ++i) user->Tap(XK_BackSpace);
  user->Type("14");
  Confirm("the font dialog");
  if (HasFatalFailure()) return;

  // Format > Tabs...: Add..., a position, OK twice.
  MenuCommand(XK_o, XK_t);
  if (HasFatalFailure()) return;
  TXWindow tabs;
  WaitForDialog("Tabs", tabs);
  if (HasFatalFailure()) return;
  user->Chord(XK_Alt_L, XK_a);
  TXWindow position;
  WaitForDialog("Tab position", position);
  if (HasFatalFailure()) return;
  user->Type("5");
  user->Tap(XK_Return);
  ASSERT_TRUE(user->WaitForFocus(tabs.Id, 30)) << "the position dialog stayed open\n" << Windows();
  Confirm("the tabs dialog");
  if (HasFatalFailure()) return;

  const std::string before = ReadWholeFile(doc);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != before; }, 60))
      << "the document was not saved\n"
      << ReadWholeFile(root + "zex.log") << Windows();

  const std::string fodt = root + "saved.fodt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, fodt, "OpenDocument Text Flat XML", ""}}));
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", fodt,
                       "span|Harbour|fo:font-weight=bold|fo:font-size=14pt", "not|span|float|fo:font-weight=bold",
                       "tabs|Harbour|2835tw|left"},
                      60, &report))
      << report << ReadWholeFile(doc).substr(0, 3000);
}

}  // namespace
