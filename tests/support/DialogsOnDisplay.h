// Dialogs met on a private X server: zex started on an RTF that LibreOffice wrote from a line of
// text, the titles of the windows on the screen for failure reports, and Enter in a dialog.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProgramOnDisplay.h"

class DialogsOnDisplay : public ProgramOnDisplay {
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
  // zex on writtenRtf, which LibreOffice wrote from these lines (one by default); skips without
  // the tools.
  void StartOnWrittenRtf(const std::string& lines = "Harbour boats float in the bay.\n") {
    for (const char* tool : {"openbox", "xwininfo", "soffice", "python3"})
      if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
    const std::string text = WriteFile("start.txt", lines);
    writtenRtf = root + "written.rtf";
    ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{text, writtenRtf, "Rich Text Format", ""}}));
    ASSERT_FALSE(ReadWholeFile(writtenRtf).empty()) << "LibreOffice wrote no RTF";
    StartProgram(writtenRtf, "Quorvale Word Processor - [written.rtf]");
  }
  std::string writtenRtf;
  // Ctrl+S, and LibreOffice's flat ODT of the saved file in savedFodt.
  void SaveAndConvert() {
    const std::string before = ReadWholeFile(writtenRtf);
    user->Chord(XK_Control_L, XK_s);
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(writtenRtf) != before; }, 60))
        << "the document was not saved\n"
        << ReadWholeFile(root + "zex.log") << Windows();
    savedFodt = root + "saved.fodt";
    ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{writtenRtf, savedFodt, "OpenDocument Text Flat XML", ""}}));
  }
  std::string savedFodt;
};
