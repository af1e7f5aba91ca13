// Typing into the program on a private X server, by key events through the X server as a user
// would: the opened document's window has the keyboard, and typed letters appear in it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "tests/support/ProgramOnDisplay.h"

namespace {

using TypingOnTheDisplay = ProgramOnDisplay;

TEST_F(TypingOnTheDisplay, LettersTypedIntoTheOpenedDocumentAppear) {
  for (const char* tool : {"openbox", "xwininfo", "import"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string doc = root + "a.rtf";
  std::ofstream(doc) << "{\\rtf1\\ansi Short line.\\par}";
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  // The document is drawn once two pictures in a row differ by no more than the caret's blink.
  const std::string before = root + "before.ppm", now = root + "now.ppm", after = root + "after.ppm";
  ASSERT_TRUE(SnapWindow(display, main.Id, before));
  ASSERT_TRUE(WaitFor([&] {
    if (!SnapWindow(display, main.Id, now)) return false;
    const long long changed = ChangedPixels(before, now);
    Shell("cp '" + now + "' '" + before + "'");
    return changed >= 0 && changed < 80;
  }, 30)) << "the document never settled";
  // Ten broad letters change far more pixels than the caret's blinking and moving.
  user->Type("wwwwwwwwww");
  long long changed = 0;
  EXPECT_TRUE(WaitFor([&] { return SnapWindow(display, main.Id, after) && (changed = ChangedPixels(before, after)) > 200; }, 30))
      << "no typed letters on the screen: " << changed << " pixels changed\n"
      << ReadWholeFile(root + "zex.log");

  // The document's window has the keyboard, yet F10 and Alt with a menu's letter open the menu
  // bar, and once the menu closes the keys go to the document again.
  const std::set<std::string> windows = ScreenWindowIds(display);
  auto menuOpensAndCloses = [&](const char* how) {
    TXWindow menu;
    ASSERT_TRUE(WaitForNewWindow(display, windows, 50, 100, menu, 20)) << how << " opened no menu";
    user->Tap(XK_Escape);
    ASSERT_TRUE(WaitFor([&] { return ScreenWindowIds(display) == windows; }, 20)) << "the menu stayed open";
  };
  user->Tap(XK_F10);
  menuOpensAndCloses("F10");
  if (HasFatalFailure()) return;
  user->Chord(XK_Alt_L, XK_f);
  menuOpensAndCloses("Alt+F");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(SnapWindow(display, main.Id, before));
  user->Type("wwwww");
  EXPECT_TRUE(WaitFor([&] { return SnapWindow(display, main.Id, after) && (changed = ChangedPixels(before, after)) > 100; }, 30))
      << "keys after the menu closed did not reach the document: " << changed << " pixels changed";
}

}  // namespace
