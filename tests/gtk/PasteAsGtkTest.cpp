// Paste Special on a private X server: while the dialog is open, other programs take the
// clipboard (with text, then with a PNG picture, then text again) and its list follows on the
// screen without any input to it; RTF with a bold word that another program offers together with
// its plain text is pasted through Edit > Paste Special as "Plain Text", and the saved document,
// read by LibreOffice, holds the word without the bold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProgramOnDisplay.h"
#include "tests/support/XClipboardOwner.h"

namespace {

class PasteAsOnTheDisplay : public ProgramOnDisplay {
 protected:
  // Edit > Paste Special...: F10 opens the File menu, Right moves on to Edit, then its key.
  void OpenPasteAs(TXWindow& dialog) {
    std::set<std::string> before = ScreenWindowIds(display);
    user->Tap(XK_F10);
    TXWindow file;
    ASSERT_TRUE(WaitForNewWindow(display, before, 50, 100, file, 30)) << "F10 opened no menu";
    before = ScreenWindowIds(display);
    user->Tap(XK_Right);
    TXWindow edit;
    ASSERT_TRUE(WaitForNewWindow(display, before, 50, 100, edit, 30)) << "the Edit menu did not open";
    user->Tap(XK_s);
    // The key runs the item at once when it is the only one with the key; else it moves there.
    if (!WaitForWindow(display, "Paste Special", dialog, 5)) user->Tap(XK_Return);
    WaitForDialog("Paste Special", dialog);
  }
  // A picture of the window once it has kept still for a moment.
  std::string Snap(const TXWindow& w, const std::string& name) {
    const std::string file = root + name + ".ppm";
    std::string last;
    WaitFor([&] {
      const std::string next = root + name + "-next.ppm";
      if (!SnapWindow(display, w.Id, next)) return false;
      const bool same = !last.empty() && ChangedPixels(last, next) == 0;
      std::rename(next.c_str(), file.c_str());
      last = file;
      return same;
    }, 20);
    return file;
  }
  // The dialog's picture changes from `from` and then keeps still; false when it never did.
  bool ChangesFrom(const TXWindow& w, const std::string& from, const std::string& name) {
    const std::string file = root + name + ".ppm";
    return WaitFor([&] { return SnapWindow(display, w.Id, file) && ChangedPixels(from, file) > 50; }, 30);
  }
};

TEST_F(PasteAsOnTheDisplay, TheOpenListFollowsOtherProgramsCopies) {
  for (const char* tool : {"openbox", "xwininfo", "import"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string doc = root + "a.rtf";
  std::ofstream(doc) << "{\\rtf1\\ansi Before the paste.\\par}";
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  TXClipboardOwner text, picture, textAgain;
  ASSERT_TRUE(text.Take(display, {{"UTF8_STRING", "copied words"}, {"text/plain;charset=utf-8", "copied words"}}));
  TXWindow dialog;
  OpenPasteAs(dialog);
  if (HasFatalFailure()) return;
  const std::string withText = Snap(dialog, "with-text");
  // A picture viewer takes the clipboard: the list changes with no key or click at the dialog.
  std::string png;
  {
    std::ifstream in(ZEX_TEST_DATA "/dialogs/tabs.png", std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(png.empty());
  ASSERT_TRUE(picture.Take(display, {{"image/png", png}}));
  EXPECT_TRUE(ChangesFrom(dialog, withText, "with-picture")) << "the list stayed as it was for the picture\n"
                                                              << ReadWholeFile(root + "zex.log");
  const std::string withPicture = Snap(dialog, "with-picture");
  // Text again: the list shows "Plain Text" as before.
  ASSERT_TRUE(textAgain.Take(display, {{"UTF8_STRING", "more words"}}));
  EXPECT_TRUE(ChangesFrom(dialog, withPicture, "with-text-again"));
  const std::string again = Snap(dialog, "with-text-again");
  EXPECT_LT(ChangedPixels(withText, again), 50) << "the text's list differs from the first one";
  user->Tap(XK_Escape);
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the dialog stayed open";
}

TEST_F(PasteAsOnTheDisplay, RtfPastedAsPlainTextLosesItsBold) {
  for (const char* tool : {"openbox", "xwininfo", "soffice", "python3"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string doc = root + "a.rtf";
  std::ofstream(doc) << "{\\rtf1\\ansi Before the paste.\\par}";
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  // An editor copies a sentence with a bold word: RTF and its plain text.
  TXClipboardOwner editor;
  ASSERT_TRUE(editor.Take(display, {{"text/rtf", "{\\rtf1\\ansi Plain {\\b Boldword} end.}"},
                                    {"UTF8_STRING", "Plain Boldword end."},
                                    {"text/plain;charset=utf-8", "Plain Boldword end."}}));
  user->Chord(XK_Control_L, XK_End);
  TXWindow dialog;
  OpenPasteAs(dialog);
  if (HasFatalFailure()) return;
  // "Plain Text" is the first entry and chosen: Enter.
  user->Tap(XK_Return);
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the dialog stayed open";
  const std::string before = ReadWholeFile(doc);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != before; }, 60))
      << "the document was not saved\n"
      << ReadWholeFile(root + "zex.log");
  const std::string fodt = root + "saved.fodt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, fodt, "OpenDocument Text Flat XML", ""}}));
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", fodt, "par|Boldword",
                       "par|Before the paste.", "not|span|Boldword|fo:font-weight=bold"},
                      60, &report))
      << report << ReadWholeFile(doc).substr(0, 3000);
}

}  // namespace
