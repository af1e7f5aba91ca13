// A new user's first hour on a private X server, driven by keys and clicks through the server: zex
// started on a letter pandoc and LibreOffice wrote, with a home it has never run in; the first-start
// question answered; a click into the text and a word; Enter at the end of the heading and a word;
// the letter saved; a long document LibreOffice wrote as .docx opened from the file manager,
// Ctrl+End and a word, and saved; the letter brought back, a word's size set in the toolbar's size
// box, and the letter saved as .docx by the type box; the letter closed, and a word in the long
// document left; File > Exit with it modified behind a new document, Cancel, and Exit again with
// Yes. After each step the document on the screen is what the same main window built without a
// display shows after the same steps (but for the caret), and LibreOffice reads the saved files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "document/DocFormBase.h"
#include "document/Document.h"
#include "files/Dispatcher.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/UiConsts.h"
#include "shell/ToolbarCombos.h"
#include "tests/support/FlatOdtStyles.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/UserAtTheScreen.h"
#include "tests/support/UserDocuments.h"

#include <X11/keysym.h>

namespace {

const std::string kTitle = "Quorvale Word Processor - [";

class FirstHourOnTheDisplay : public UserAtTheScreen {
 protected:
  FirstHourOnTheDisplay() { picturePrefix = "firsthour-"; }

  // The screen's document once it settles after a step (unlike the one before, unless the step
  // is to leave it as it was) and the program's own work after it has ended (the spelling pass, a
  // typed word's quiet seconds), compared with the window built without a display after the same
  // step and the same work. Where the step scrolled the view to the caret, the two hosts' views may
  // stand a pixel or two apart: the text is compared at the best of a few offsets.
  void ExpectStep(const std::string& what, THeadlessMainWindow& headless, TScreen& last, bool scrolled = false,
                  bool changes = true) {
    headless.SettleSpelling();
    TScreen shown, built;
    built.Area = headless.ActiveDocWindowArea();
    built.Picture.AssignBitmap(headless.Picture());
    constexpr int kSlack = 3;
    const TRect whole = built.Area;
    // The screen without its slack rows, and the headless rows at the best offset.
    auto bestOffset = [&](TScreen& screen) {
      const TRect inner{screen.Area.left, screen.Area.top + kSlack, screen.Area.right, screen.Area.bottom - kSlack};
      double best = 2;
      for (int dy = -kSlack; dy <= kSlack; ++dy) {
        const TRect b{whole.left, whole.top + kSlack + dy, whole.right, whole.bottom - kSlack + dy};
        const double share = DifferentShare(screen.Picture, inner, built.Picture, b);
        if (share < best) best = share, built.Area = b;
      }
      return best;
    };
    std::function<double(TScreen&)> apart;
    if (scrolled) apart = bestOffset;
    ASSERT_TRUE(SettledLike(whole, built, shown, changes ? &last : nullptr, apart))
        << what << ": the screen " << (changes ? "did not change" : "never settled") << "\n"
        << Screen(what);
    Keep(what, shown);
    if (scrolled) {
      TScreen screen;
      screen.Picture.AssignBitmap(shown.Picture);
      screen.Area = TRect{shown.Area.left, shown.Area.top + kSlack, shown.Area.right, shown.Area.bottom - kSlack};
      bestOffset(shown);
      ExpectLikeHeadless(what, screen, built);
    } else {
      ExpectLikeHeadless(what, shown, built);
    }
    last.Picture.AssignBitmap(shown.Picture);
    last.Area = shown.Area;
  }
  // Ctrl+S, and the file written whole: changed, and `whole` of its bytes.
  template <class F>
  void Save(const std::string& file, F whole) {
    const std::string before = ReadWholeFile(file);
    Keys({XK_Control_L}, XK_s);
    auto saved = [&] {
      const std::string now = ReadWholeFile(file);
      return now != before && whole(now);
    };
    ASSERT_TRUE(WaitFor(saved, 60)) << file << " was not saved\n" << Screen("unsaved");
  }
  // The main window once the document of this name is the active one and it has the keyboard.
  void WaitForFront(const std::string& name) {
    ASSERT_TRUE(WaitForWindow(display, kTitle + name + "]", main, 60)) << name << " is not in front\n" << Screen(name);
    ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window did not get the keyboard back";
  }
};

TEST_F(FirstHourOnTheDisplay, ANewUserOpensALetterAnswersTheFirstQuestionTypesAndSavesTwoDocuments) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice", "pandoc", "python3"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  std::string letter, longDoc;
  ASSERT_TRUE(WriteLetterRtf(root, letter));
  // The letter's way through pandoc left a letter.docx beside it, which Save As would ask about.
  ASSERT_EQ(unlink((root + "letter.docx").c_str()), 0);
  ASSERT_TRUE(WriteLongDocx(root, 40, longDoc)) << "LibreOffice wrote no .docx";
  SysForceDirectories(root + "headless");
  for (const std::string& f : {letter, longDoc}) ASSERT_TRUE(SysCopyFile(f, HeadlessCopy(f), scfOverwrite)) << f;

  // zex on the letter as a new user starts it: a home it never ran in, its own default settings.
  StartDisplay();
  if (HasFatalFailure() || IsSkipped()) return;
  const std::vector<std::string> env = ProgramEnvironment(root, display);
  ASSERT_TRUE(zex.Start({std::string(ZEX_BINARY_DIR) + "/zex", letter}, env, root + "zex.log"));
  ASSERT_TRUE(WaitForWindow(display, kTitle + "letter.rtf]", main, 60)) << ReadWholeFile(root + "zex.log");
  // The first-start question: "No, I will do it later" (Escape), then the note on where to find it.
  TXWindow question, note;
  WaitForDialog("Confirm", question);
  if (HasFatalFailure()) return;
  user->Tap(XK_Escape);
  WaitForDialog("Information", note);
  if (HasFatalFailure()) return;
  user->Tap(XK_Return);
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window never had the keyboard back";
  ASSERT_TRUE(WaitForWindow(display, kTitle + "letter.rtf]", main, 30));

  // The same main window without a display, with the default toolbars a first start shows.
  THeadlessMainWindow headless(root + "headless-home", main.W, main.H, true);
  ASSERT_TRUE(headless.Open(HeadlessCopy(letter)));
  TScreen last;
  last.Area = OnScreen(headless.ActiveDocWindowArea());
  ASSERT_TRUE(Settled(headless.ActiveDocWindowArea(), last)) << "the letter never showed\n" << Screen("opened");
  {
    TScreen built;
    built.Area = headless.ActiveDocWindowArea();
    built.Picture.AssignBitmap(headless.Picture());
    Keep("opened", last);
    ExpectLikeHeadless("opened", last, built);
  }
  TDoc* doc = GetActiveDoc();
  ASSERT_NE(doc, nullptr);

  // A click into the second paragraph's text, and a word.
  const int32_t second = ParBeginning(*doc, u"This is the second");
  ASSERT_GE(second, 0);
  const TPoint client = CharPoint(*doc, second, 8), click = doc->Form->ClientToTopLevel(client);
  user->Click(main.X + click.x, main.Y + click.y);
  user->Type("zclick ");
  headless.Driver().MouseDown(doc->Form, client.x, client.y);
  headless.Driver().MouseUp(doc->Form, client.x, client.y);
  headless.Type("zclick ");
  ExpectStep("click-and-type", headless, last);
  if (HasFatalFailure()) return;

  // Enter at the end of the heading, and a word.
  Keys({XK_Control_L}, XK_Home);
  user->Tap(XK_End);
  user->Tap(XK_Return);
  user->Type("zbody");
  headless.Driver().PressKey(VK_HOME, ssCtrl);
  headless.Driver().PressKey(VK_END);
  headless.Driver().PressKey(VK_RETURN);
  headless.Type("zbody");
  ExpectStep("enter-and-type", headless, last);
  if (HasFatalFailure()) return;

  // Up to the closing brace, with the typed words.
  Save(letter, [](std::string now) {
    while (!now.empty() && (now.back() == '\n' || now.back() == '\r' || now.back() == '\0')) now.pop_back();
    return now.find("zbody") != std::string::npos && !now.empty() && now.back() == '}';
  });
  if (HasFatalFailure()) return;
  const std::string savedLetter = ReadWholeFile(letter);

  // The long document, opened from the file manager: the running copy opens it.
  TChild opener;
  ASSERT_TRUE(opener.Start({std::string(ZEX_BINARY_DIR) + "/zex", longDoc}, env, root + "opener.log"));
  EXPECT_EQ(opener.WaitExit(60), 0) << ReadWholeFile(root + "opener.log");
  ASSERT_TRUE(WaitForWindow(display, kTitle + "long.docx]", main, 60)) << Screen("long");
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window never had the keyboard";
  ASSERT_TRUE(headless.Open(HeadlessCopy(longDoc)));
  ExpectStep("long-opened", headless, last);
  if (HasFatalFailure()) return;

  // Ctrl+End, and a word at the end: the view is at the end, and the status bar on the last page.
  const TRect page = PagePanel();
  ASSERT_FALSE(page.IsEmpty());
  TScreen pageFirst, pageEnd;
  ASSERT_TRUE(SteadyArea(page, pageFirst));
  Keys({XK_Control_L}, XK_End);
  TScreen end;
  ASSERT_TRUE(Settled(headless.ActiveDocWindowArea(), end, &last)) << "Ctrl+End left the view where it was";
  Keep("ctrl-end", end);
  last.Picture.AssignBitmap(end.Picture);
  user->Type(" zend");
  headless.Driver().PressKey(VK_END, ssCtrl);
  headless.Type(" zend");
  ExpectStep("ctrl-end-and-type", headless, last, true);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(SteadyArea(page, pageEnd, &pageFirst)) << "the status bar stayed on the first page";
  Keep("page-first", pageFirst);
  Keep("page-end", pageEnd);

  // Up to the zip archive's closing record.
  Save(longDoc, [](const std::string& now) {
    return now.size() > 22 && now.compare(now.size() - 22, 4, std::string("PK\x05\x06", 4)) == 0;
  });
  if (HasFatalFailure()) return;

  const std::string savedLong = ReadWholeFile(longDoc);

  // The letter brought back from the Window menu.
  MenuCommand(XK_w, XK_1);
  if (HasFatalFailure()) return;
  WaitForFront("letter.rtf");
  if (HasFatalFailure()) return;
  OpenDocumentList().front()->Activate();
  ExpectStep("letter-again", headless, last);
  if (HasFatalFailure()) return;

  // A word of the first body paragraph selected by a double click, and its size typed into the
  // toolbar's size box: a click into the box, End, two BackSpaces, "20", Return.
  TEdit* sizeBox = headless.ToolbarBox(kSizeCombo);
  ASSERT_NE(sizeBox, nullptr) << "no size box in the default toolbars";
  const int32_t first = ParBeginning(*doc, u"Dear reader");
  ASSERT_GE(first, 0);
  const TPoint word = CharPoint(*doc, first, 7), wordAt = doc->Form->ClientToTopLevel(word);
  const TPoint boxCentre{sizeBox->Width() / 2, sizeBox->Height() / 2}, boxAt = sizeBox->ClientToTopLevel(boxCentre);
  SizeThroughTheBox(main.X + wordAt.x, main.Y + wordAt.y, main.X + boxAt.x, main.Y + boxAt.y, "20");
  THeadlessDriver& driver = headless.Driver();
  driver.MouseDown(doc->Form, word.x, word.y);
  driver.MouseUp(doc->Form, word.x, word.y);
  driver.MouseDown(doc->Form, word.x, word.y, WM_LBUTTONDBLCLK);
  driver.MouseUp(doc->Form, word.x, word.y);
  // The clicks are posted, the keys handled at once: each waits for what comes before it.
  driver.Pump();
  driver.MouseDown(sizeBox, boxCentre.x, boxCentre.y);
  driver.MouseUp(sizeBox, boxCentre.x, boxCentre.y);
  driver.Pump();
  driver.PressKey(VK_END);
  driver.PressKey(VK_BACK);
  driver.PressKey(VK_BACK);
  driver.TypeText(u"20");
  driver.PressKey(VK_RETURN);
  ExpectStep("size-box", headless, last);
  if (HasFatalFailure()) return;

  // Save As: "MS Word DOCX" chosen in the type box turns the name into letter.docx, and Save
  // writes it there; the window takes the name.
  TXWindow chooser;
  MenuCommand(XK_f, XK_a);
  if (HasFatalFailure()) return;
  WaitForDialog("Save Document As", chooser);
  if (HasFatalFailure()) return;
  ChooseType(chooser, kTypeRtf, kTypeDocx);
  if (HasFatalFailure()) return;
  user->Chord(XK_Alt_L, XK_s);
  WaitForFront("letter.docx");
  if (HasFatalFailure()) return;
  const std::string letterDocx = root + "letter.docx";
  EXPECT_EQ(ReadWholeFile(letterDocx).rfind("PK\x03\x04", 0), 0u) << "letter.docx is no zip package";
  EXPECT_EQ(ReadWholeFile(letter), savedLetter) << "Save As wrote over the .rtf";

  // Ctrl+W closes the saved letter without a question: the long document left is in front and a
  // word typed lands at its end, where its caret was.
  Keys({XK_Control_L}, XK_w);
  WaitForFront("long.docx");
  if (HasFatalFailure()) return;
  user->Type(" zlast");
  GetDocDispatcher().CloseDoc(doc, true);
  ASSERT_EQ(OpenDocumentList().size(), 1u);
  OpenDocumentList().front()->Activate();
  headless.Type(" zlast");
  ExpectStep("closed-and-type", headless, last, true);
  if (HasFatalFailure()) return;

  // A new document in front of the modified long one, and File > Exit: the long document is
  // asked about, Cancel (Esc) keeps the program running with the document on the screen and on
  // the disk as it was.
  Keys({XK_Control_L}, XK_n);
  WaitForFront("Doc01.rtf");
  if (HasFatalFailure()) return;
  MenuCommand(XK_f, XK_x);
  if (HasFatalFailure()) return;
  Answer("Confirm", XK_Escape);
  if (HasFatalFailure()) return;
  EXPECT_EQ(zex.WaitExit(3), -1) << "the program ended after Cancel";
  if (HasFailure()) return;
  WaitForFront("long.docx");
  if (HasFatalFailure()) return;
  ExpectStep("exit-cancelled", headless, last, true, false);
  if (HasFatalFailure()) return;
  EXPECT_EQ(ReadWholeFile(longDoc), savedLong) << "Cancel wrote the long document";

  // Exit again, and Yes: the long document is saved and the program ends.
  MenuCommand(XK_f, XK_x);
  if (HasFatalFailure()) return;
  Answer("Confirm", XK_y);
  if (HasFatalFailure()) return;
  ASSERT_EQ(zex.WaitExit(60), 0) << ReadWholeFile(root + "zex.log");
  EXPECT_NE(ReadWholeFile(longDoc), savedLong) << "Yes did not save the long document";

  // LibreOffice's reading of the saved files.
  const std::string letterText = root + "letter.txt", letterFlat = root + "letter.fodt", longText = root + "long.txt";
  const std::string docxText = root + "letter-docx.txt", docxFlat = root + "letter-docx.fodt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{letter, letterText, "Text (encoded)", "UTF8"},
                                                {letter, letterFlat, "OpenDocument Text Flat XML", ""},
                                                {letterDocx, docxText, "Text (encoded)", "UTF8"},
                                                {letterDocx, docxFlat, "OpenDocument Text Flat XML", ""},
                                                {longDoc, longText, "Text (encoded)", "UTF8"}}));
  const std::vector<std::string> lines = TextLines(ReadWholeFile(letterText));
  ASSERT_GE(lines.size(), 3u) << ReadWholeFile(letterText);
  // The heading keeps its line; the word typed after Enter is the paragraph below it.
  EXPECT_EQ(lines[0], kLetterHeading);
  EXPECT_EQ(lines[1], "zbody");
  // The clicked word stands where the click put it, in the second paragraph.
  EXPECT_EQ(LineWith(lines, "zclick"), std::string(kLetterSecond).insert(8, "zclick ")) << ReadWholeFile(letterText);
  // The typed words have the body text's format, the heading keeps its own.
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", letterFlat,
                       "span|Letter Heading|fo:font-weight=bold", "span|Letter Heading|fo:font-size=16pt",
                       "not|span|zclick|fo:font-weight=bold", "not|span|zclick|fo:font-size=16pt",
                       "not|span|zbody|fo:font-weight=bold", "not|span|zbody|fo:font-size=16pt"},
                      60, &report))
      << report;
  // The .docx holds the letter's text as saved in the .rtf, and the word whose size was set is the
  // only text in 20 pt.
  EXPECT_EQ(TextLines(ReadWholeFile(docxText)), lines);
  const std::string docxFodt = ReadWholeFile(docxFlat);
  std::string big = TextInStyles(docxFodt, StylesWith(docxFodt, "fo:font-size=\"20pt\""));
  while (!big.empty() && big.back() == ' ') big.pop_back();
  EXPECT_EQ(big, "reader") << docxFodt;
  // The long document ends with the words typed at its end.
  const std::vector<std::string> longLines = TextLines(ReadWholeFile(longText));
  ASSERT_FALSE(longLines.empty());
  const std::string& endLine = longLines.back();
  EXPECT_TRUE(endLine.size() > 11 && endLine.compare(endLine.size() - 11, 11, " zend zlast") == 0) << endLine;
  EXPECT_EQ(LineWith(longLines, "zend"), endLine);
}

}  // namespace
