// The symbol window as a user meets it on a private X server, in a document LibreOffice wrote:
// Insert > Symbol... opens it above the main window; a press in the map shows the magnified
// character while the window keeps the keyboard and the pointer is hidden until the release;
// 169 typed into the code box and Enter insert the copyright sign; Escape hides the window;
// Ctrl+S saves, and LibreOffice's text of the file holds the sign.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>

#include "platform/ui/Cursors.h"
#include "tests/support/DialogsOnDisplay.h"

namespace {

// Whether the pointer shows any pixel.
bool PointerShown(const std::string& display) {
  TCursorPicture p;
  if (!ScreenPointerPicture(display, p)) return true;
  for (uint32_t px : p.Pixels)
    if (px >> 24) return true;
  return false;
}

class SymbolsOnTheDisplay : public DialogsOnDisplay {};

TEST_F(SymbolsOnTheDisplay, TheWindowFloatsAboveAndInsertsATypedCode) {
  if (!NeedTool("xprop")) GTEST_SKIP() << "xprop missing";
  StartOnWrittenRtf();
  const std::string& doc = writtenRtf;
  if (HasFatalFailure() || IsSkipped()) return;
  user->Chord(XK_Control_L, XK_End);

  MenuCommand(XK_i, XK_s);
  if (HasFatalFailure()) return;
  TXWindow symbols;
  WaitForDialog("Symbols & Characters", symbols);
  if (HasFatalFailure()) return;
  const std::string state = Shell("DISPLAY=" + display + " xprop -id " + symbols.Id + " _NET_WM_STATE 2>/dev/null");
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;

  // The map's cells: the page control at (8, 8), its sheet 4 pixels in and below the tabs, the
  // map at (8, 38) in the sheet, cells of 30 pixels.
  const int mapX = symbols.X + 8 + 4 + 8, mapY = symbols.Y + 8 + 26 + 38;
  const std::set<std::string> before = ScreenWindowIds(display);
  user->MoveTo(mapX + 3 * 30 + 15, mapY + 2 * 30 + 15);
  user->Button(true);
  user->MoveTo(mapX + 5 * 30 + 15, mapY + 2 * 30 + 15);
  TXWindow preview;
  EXPECT_TRUE(WaitForNewWindow(display, before, 40, 40, preview, 30)) << "no preview over the map\n" << Windows();
  EXPECT_TRUE(WaitFor([&] { return !PointerShown(display); }, 10)) << "the pointer stayed during the drag";
  EXPECT_TRUE(user->HasKeyboard(symbols.Id)) << "the preview took the keyboard";
  user->Button(false);
  EXPECT_TRUE(WaitFor([&] { return PointerShown(display); }, 10)) << "the pointer did not come back";

  // The code box by its key, 169, Enter: the sign goes into the document.
  user->Chord(XK_Alt_L, XK_c);
  user->Tap(XK_End);
  for (int i = 0; i < 8; ++i) user->Tap(XK_BackSpace);
  user->Type("169");
  user->Tap(XK_Return);
  usleep(300000);
  // Escape closes the window, which only hides.
  user->Tap(XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, symbols.Id); }, 30)) << "the window stayed\n" << Windows();
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window did not get the keyboard back";

  const std::string saved = ReadWholeFile(doc);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != saved; }, 60))
      << "the document was not saved\n"
      << ReadWholeFile(root + "zex.log") << Windows();
  const std::string txt = root + "saved.txt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, txt, "Text (encoded)", "UTF8,LF"}}));
  const std::string out = ReadWholeFile(txt);
  EXPECT_NE(out.find("\xC2\xA9"), std::string::npos) << out << ReadWholeFile(doc).substr(0, 3000);
}

}  // namespace
