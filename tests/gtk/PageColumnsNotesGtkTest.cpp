// The page settings, columns and note dialogs as a user meets them on a private X server, in a
// document LibreOffice wrote: File > Page Setup: 2.5 margins (the program runs without a locale:
// centimetres), A4 and landscape; Format > Columns: two, a line between; Insert > Footnote &
// Endnote, Insert and the note's text typed; Ctrl+S saves, and LibreOffice finds the page, the
// columns and the note in the saved file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/support/DialogsOnDisplay.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

class PageColumnsNotesOnTheDisplay : public DialogsOnDisplay {
 protected:
  // The focused edit's text replaced by text.
  void Retype(const std::string& text) {
    user->Tap(XK_End);
    for (int i = 0; i < 12; ++i) user->Tap(XK_BackSpace);
    user->Type(text);
  }
};

TEST_F(PageColumnsNotesOnTheDisplay, PageColumnsAndANoteChosenInTheirDialogsAreSaved) {
  StartOnWrittenRtf();
  if (HasFatalFailure() || IsSkipped()) return;
  const std::string doc = writtenRtf;
  user->Chord(XK_Control_L, XK_Home);

  // File > Page Setup...: the four margins on the first page, then the paper page: A4 (nine rows
  // below US Letter) and Landscape.
  MenuCommand(XK_f, XK_u);
  if (HasFatalFailure()) return;
  TXWindow page;
  WaitForDialog("Page Settings", page);
  if (HasFatalFailure()) return;
  for (unsigned long key : {XK_t, XK_b, XK_l, XK_r}) {
    user->Chord(XK_Alt_L, key);
    Retype("2.5");
  }
  user->Chord(XK_Control_L, XK_Tab);
  usleep(300000);
  user->Chord(XK_Alt_L, XK_f);
  for (int i = 0; i < 9; ++i) user->Tap(XK_Down);
  user->Chord(XK_Alt_L, XK_l);
  Confirm("the page settings dialog");
  if (HasFatalFailure()) return;

  // Format > Columns...: two columns typed into the focused count, a line between.
  MenuCommand(XK_o, XK_c);
  if (HasFatalFailure()) return;
  TXWindow columns;
  WaitForDialog("Columns", columns);
  if (HasFatalFailure()) return;
  Retype("2");
  user->Chord(XK_Alt_L, XK_b);
  Confirm("the columns dialog");
  if (HasFatalFailure()) return;

  // Insert > Footnote & Endnote... (the second item on "n"), Insert, and the note's text.
  MenuCommand(XK_i, XK_n);
  if (HasFatalFailure()) return;
  user->Tap(XK_n);
  user->Tap(XK_Return);
  TXWindow notes;
  WaitForDialog("Footnote & Endnote", notes);
  if (HasFatalFailure()) return;
  Confirm("the note dialog");
  if (HasFatalFailure()) return;
  user->Type("Seabirds nest here");

  SaveAndConvert();
  if (HasFatalFailure()) return;
  const std::string fodt = savedFodt;
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", fodt,
                       "page|fo:page-width=16838tw|fo:page-height=11905tw|fo:margin-left=1417tw|fo:margin-right=1417tw",
                       "columns|2", "note|Seabirds nest here"},
                      60, &report))
      << report << ReadWholeFile(doc).substr(0, 3000);
}

}  // namespace
