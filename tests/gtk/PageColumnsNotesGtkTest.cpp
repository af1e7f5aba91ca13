// The page settings, columns and note dialogs as a user meets them on a private X server, in a
// document LibreOffice wrote on A4: Insert > Footnote & Endnote, Insert and the note's text
// typed; File > Page Setup: 2.5 margins (the program runs without a locale: centimetres) and
// landscape; Format > Columns: two, a line between; Ctrl+S saves, and LibreOffice finds the page,
// the columns and the note in the saved file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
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

  // Insert > Footnote & Endnote... by its letter: the menu gives it "o", since "n" of its caption
  // belongs to "Foot&note" above it; Insert, and the note's text.
  const std::set<std::string> shown = ScreenWindowIds(display);
  user->Chord(XK_Alt_L, XK_i);
  TXWindow menu;
  ASSERT_TRUE(WaitForNewWindow(display, shown, 50, 100, menu, 30)) << "the Insert menu did not open";
  user->Tap(XK_o);
  TXWindow notes;
  WaitForDialog("Footnote & Endnote", notes);
  if (HasFatalFailure()) return;
  Confirm("the note dialog");
  if (HasFatalFailure()) return;
  user->Type("Seabirds nest here");

  // File > Page Setup...: the four margins on the first page, then on the paper page (the file is
  // A4 already, as the size box shows) Landscape.
  MenuCommand(XK_f, XK_u);
  if (HasFatalFailure()) return;
  TXWindow page;
  WaitForDialog("Page Settings", page);
  if (HasFatalFailure()) return;
  for (unsigned long key : {XK_t, XK_b, XK_l, XK_r}) {
    user->Chord(XK_Alt_L, key);
    Retype("2.5");
  }
  // The "Page Format" tab by a click.
  user->Click(page.X + 149, page.Y + 23);
  usleep(300000);
  // "&Landscape" by its key: the first page's "&Left:" shares it but is hidden now.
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

// The paper page by the keyboard: Alt+F opens the paper list, Home, "A4" typed, Down twice and Up
// once (one row a key: A5), and Alt+L leaves the list for "&Landscape"; the saved page is A5
// turned.
TEST_F(PageColumnsNotesOnTheDisplay, PaperListAndLandscapeByTheKeyboard) {
  StartOnWrittenRtf();
  if (HasFatalFailure() || IsSkipped()) return;
  MenuCommand(XK_f, XK_u);
  if (HasFatalFailure()) return;
  TXWindow page;
  WaitForDialog("Page Settings", page);
  if (HasFatalFailure()) return;
  user->Click(page.X + 149, page.Y + 23);
  usleep(300000);
  const std::set<std::string> shown = ScreenWindowIds(display);
  user->Chord(XK_Alt_L, XK_f);
  TXWindow list;
  ASSERT_TRUE(WaitForNewWindow(display, shown, 100, 100, list, 30)) << "the paper list did not open\n" << Windows();
  user->Tap(XK_Home);
  user->Type("A4");
  user->Tap(XK_Down);
  user->Tap(XK_Down);
  user->Tap(XK_Up);
  user->Chord(XK_Alt_L, XK_l);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, list.Id); }, 30)) << "the paper list stayed open";
  Confirm("the page settings dialog");
  if (HasFatalFailure()) return;
  SaveAndConvert();
  if (HasFatalFailure()) return;
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", savedFodt,
                       "page|fo:page-width=11905tw|fo:page-height=8391tw"},
                      60, &report))
      << report;
}

}  // namespace
