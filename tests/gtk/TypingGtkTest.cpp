// Typing into the program on a private X server, by key events through the X server as a user
// would: the opened document's window has the keyboard, and typed letters appear in it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "tests/support/ProgramOnDisplay.h"

namespace {

class TypingOnTheDisplay : public ProgramOnDisplay {
 protected:
  // The desktop's launcher notes the files the program opens (in ROOT/opened).
  void NoteOpenedFiles() {
    std::ofstream(root + "bin/xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << root << "opened'\n";
    Shell("chmod 755 '" + root + "bin/xdg-open'");
  }
  // The document's text as a user gets it into a PDF file (File > Save As PDF, the proposed name
  // taken, the options as they are), read by pdftotext.
  std::string ExportedText() {
    MenuCommand(XK_f, XK_d);
    if (HasFatalFailure()) return "";
    TXWindow chooser;
    WaitForDialog("Save Document As PDF", chooser);
    if (HasFatalFailure()) return "";
    user->Chord(XK_Control_L, XK_a);
    user->Type("typed.pdf");
    user->Tap(XK_Return);
    TXWindow options;
    WaitForDialog("Save as PDF", options);
    if (HasFatalFailure()) return "";
    user->Tap(XK_Return);
    const std::string pdf = root + "typed.pdf";
    const bool written = WaitFor([&] { return ReadWholeFile(root + "opened").find(pdf) != std::string::npos; }, 60);
    EXPECT_TRUE(written) << ReadWholeFile(root + "zex.log");
    return written ? Shell("pdftotext '" + pdf + "' - 2>&1") : "";
  }
};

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

// A dead key and the input method's Unicode entry, as a user of an international layout types
// them: the composed characters go into the text, which a PDF export reads back.
TEST_F(TypingOnTheDisplay, ADeadKeyAndUnicodeEntryComposeTheirCharacters) {
  for (const char* tool : {"openbox", "xwininfo", "setxkbmap", "pdftotext"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  NoteOpenedFiles();
  const std::string doc = root + "a.rtf";
  std::ofstream(doc) << "{\\rtf1\\ansi Start\\par}";
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_EQ(Shell("DISPLAY=" + display + " setxkbmap us intl 2>&1"), "");
  // A user whose key codes follow the new layout.
  user = std::make_unique<TXUser>(display);
  ASSERT_TRUE(user->Ok());
  user->Tap(XK_dead_acute);
  user->Tap(XK_e);
  user->Press(XK_Control_L, true);
  user->Press(XK_Shift_L, true);
  user->Tap(XK_u);
  user->Press(XK_Shift_L, false);
  user->Press(XK_Control_L, false);
  user->Type("263a ");
  user->Type("z");
  const std::string text = ExportedText();
  EXPECT_NE(text.find("\xC3\xA9\xE2\x98\xBAzStart"), std::string::npos) << text;
}

// The caret keys as a user presses them: End, Ctrl+Shift+Left selecting a word that typing then
// replaces, Home, Shift+Right over a character, and Down and Up keeping the column.
TEST_F(TypingOnTheDisplay, CaretKeysMoveAndSelectWhatTypingThenReplaces) {
  for (const char* tool : {"openbox", "xwininfo", "pdftotext"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  NoteOpenedFiles();
  const std::string doc = root + "a.rtf";
  std::ofstream(doc) << "{\\rtf1\\ansi alpha beta\\par second line\\par}";
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  user->Tap(XK_End);
  user->Press(XK_Control_L, true);
  user->Press(XK_Shift_L, true);
  user->Tap(XK_Left);
  user->Press(XK_Shift_L, false);
  user->Press(XK_Control_L, false);
  user->Type("gamma");
  user->Tap(XK_Home);
  user->Chord(XK_Shift_L, XK_Right);
  user->Type("A");
  // Down to the next line and back up: the caret returns after the "A".
  user->Tap(XK_Down);
  user->Tap(XK_Up);
  user->Type("!");
  const std::string text = ExportedText();
  EXPECT_NE(text.find("A!lpha gamma"), std::string::npos) << text;
  EXPECT_NE(text.find("second line"), std::string::npos) << text;
}

}  // namespace
