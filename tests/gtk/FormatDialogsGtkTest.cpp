// The font and tabs dialogs as a user meets them on a private X server, in a document LibreOffice
// wrote: the first word selected by keys, Ctrl+D, Bold and a size of 14 typed, Enter; then
// Format > Tabs..., a left stop added at 5 (the program runs without a locale: centimetres), OK;
// Ctrl+S saves, and LibreOffice finds the bold 14 pt word and the tab stop in the saved file. The
// paragraph dialog and the borders dialog likewise; and a language chosen by typing its name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>

#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/DialogsOnDisplay.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

class FormatDialogsOnTheDisplay : public DialogsOnDisplay {
 protected:
  // Ctrl+Home, then Ctrl+Shift+Right.
  void SelectFirstWord() {
    user->Chord(XK_Control_L, XK_Home);
    user->Press(XK_Control_L, true);
    user->Press(XK_Shift_L, true);
    user->Tap(XK_Right);
    user->Press(XK_Shift_L, false);
    user->Press(XK_Control_L, false);
  }
};

TEST_F(FormatDialogsOnTheDisplay, FontAndTabsChosenInTheirDialogsAreSaved) {
  StartOnWrittenRtf();
  if (HasFatalFailure() || IsSkipped()) return;
  const std::string doc = writtenRtf;

  // The first word selected, its font dialog: Bold, the size box, 14, OK.
  SelectFirstWord();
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

  SaveAndConvert();
  if (HasFatalFailure()) return;
  const std::string fodt = savedFodt;
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", fodt,
                       "span|Harbour|fo:font-weight=bold|fo:font-size=14pt", "not|span|float|fo:font-weight=bold",
                       "tabs|Harbour|2835tw|left"},
                      60, &report))
      << report << ReadWholeFile(doc).substr(0, 3000);
}

// The paragraph dialog on the first paragraph: Ctrl+Shift+G, Left 2 (centimetres), the second
// page's "Page break before", then More > Borders & Shading..., a click on "Set outside borders",
// OK twice; Ctrl+S saves, and LibreOffice finds the indent, the break and the border.
TEST_F(FormatDialogsOnTheDisplay, ParagraphIndentBreakAndBordersChosenInTheirDialogsAreSaved) {
  StartOnWrittenRtf();
  if (HasFatalFailure() || IsSkipped()) return;
  const std::string doc = writtenRtf;

  user->Chord(XK_Control_L, XK_Home);
  user->Press(XK_Control_L, true);
  user->Press(XK_Shift_L, true);
  user->Tap(XK_g);
  user->Press(XK_Shift_L, false);
  user->Press(XK_Control_L, false);
  TXWindow par;
  WaitForDialog("Paragraph Format", par);
  if (HasFatalFailure()) return;
  user->Chord(XK_Alt_L, XK_l);
  user->Tap(XK_End);
  for (int i = 0; i < 12; ++i) user->Tap(XK_BackSpace);
  user->Type("2");
  // The second page by its tab, then its check box by its key.
  user->Click(par.X + 205, par.Y + 20);
  usleep(300000);
  user->Chord(XK_Alt_L, XK_b);
  // More drops its menu; its item's key once the menu is on the screen.
  const std::set<std::string> shown = ScreenWindowIds(display);
  user->Chord(XK_Alt_L, XK_m);
  TXWindow more;
  ASSERT_TRUE(WaitForNewWindow(display, shown, 50, 20, more, 30)) << "the More menu did not open\n" << Windows();
  user->Tap(XK_b);
  TXWindow borders;
  WaitForDialog("Paragraph Borders & Shading", borders);
  if (HasFatalFailure()) return;
  // "Set outside borders", the third of the four buttons centred under the sample.
  user->Click(borders.X + 224, borders.Y + 254);
  usleep(300000);
  user->Tap(XK_Return);
  ASSERT_TRUE(user->WaitForFocus(par.Id, 30)) << "the borders dialog stayed open\n" << Windows();
  Confirm("the paragraph dialog");
  if (HasFatalFailure()) return;

  SaveAndConvert();
  if (HasFatalFailure()) return;
  const std::string fodt = savedFodt;
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", fodt,
                       "par|Harbour|fo:margin-left=1134tw|fo:break-before=page|fo:border=0.51pt solid #000000"},
                      60, &report))
      << report << ReadWholeFile(doc).substr(0, 3000);
}

// The first word selected, Format > Language... (the menu's last item), "French (F" typed
// into the list, Enter; Ctrl+S saves, and LibreOffice finds the word in French.
TEST_F(FormatDialogsOnTheDisplay, LanguageChosenByTypingItsNameIsSaved) {
  StartOnWrittenRtf();
  if (HasFatalFailure() || IsSkipped()) return;
  SelectFirstWord();
  MenuCommand(XK_o, XK_Up);
  if (HasFatalFailure()) return;
  user->Tap(XK_Return);
  TXWindow language;
  WaitForDialog("Language", language);
  if (HasFatalFailure()) return;
  user->Type("French (F");
  Confirm("the language dialog");
  if (HasFatalFailure()) return;

  SaveAndConvert();
  if (HasFatalFailure()) return;
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", savedFodt,
                       "span|Harbour|fo:language=fr", "not|span|boats|fo:language=fr"},
                      60, &report))
      << report;
}

}  // namespace
