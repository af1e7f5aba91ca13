// The caret, the typing format and the view on a private X server, driven by keys and clicks
// through the server as a user drives them: a letter pandoc and LibreOffice wrote (a heading in a
// bookmark, then body paragraphs) gets a click and typing, Enter at the heading's end, typing at
// its end and caret keys after typing in its wrapped last paragraph; LibreOffice reads the saved
// file. A long document LibreOffice wrote as .docx is walked with Ctrl+End, Ctrl+Home and Down:
// the view follows the caret (typing then changes only the typed letter on the screen) and the
// status bar's page stays the caret's after typing and pasting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/Document.h"
#include "files/Dispatcher.h"
#include "platform/gfx/Bitmap.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/UserAtTheScreen.h"
#include "tests/support/UserDocuments.h"

#include <X11/keysym.h>

namespace {

class CaretAndViewOnTheDisplay : public UserAtTheScreen {
 protected:
  CaretAndViewOnTheDisplay() { picturePrefix = "caretview-"; }
};

TEST_F(CaretAndViewOnTheDisplay, EnterAClickAndCaretKeysInALetterPutTypingWhereTheCaretStands) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice", "pandoc", "python3"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  // pandoc writes the heading in a bookmark and the paragraphs in its body styles; LibreOffice
  // writes that as the RTF letter.
  std::string file;
  ASSERT_TRUE(WriteLetterRtf(root, file));
  ASSERT_NE(ReadWholeFile(file).find("bkmkstart"), std::string::npos) << "LibreOffice wrote no bookmark";
  Start(file, "letter.rtf");
  if (HasFatalFailure() || IsSkipped()) return;
  THeadlessMainWindow headless(root + "home", main.W, main.H);
  ASSERT_TRUE(headless.Open(HeadlessCopy(file)));
  const TRect area = headless.ActiveDocWindowArea();
  TScreen first;
  ASSERT_TRUE(Settled(area, first)) << "the letter never showed\n" << ReadWholeFile(root + "zex.log");
  // The first click of the session, into the second paragraph's text.
  TDoc* shown = GetActiveDoc();
  ASSERT_NE(shown, nullptr);
  const int32_t second = ParBeginning(*shown, u"This is the second");
  ASSERT_GE(second, 0);
  const TPoint click = TextPoint(second, 8);
  user->Click(main.X + click.x, main.Y + click.y);
  user->Type("Qclick ");
  // Enter at the end of the heading, whose style is followed by the body style, and a word.
  Keys({XK_Control_L}, XK_Home);
  user->Tap(XK_End);
  user->Tap(XK_Return);
  user->Type("Body");
  // Typing at the end of the last paragraph, after the bookmark's end there.
  Keys({XK_Control_L}, XK_End);
  user->Type(" Qend");
  // Up from the line typing left the caret on, then Shift+Home from there: both stay within the
  // wrapped last paragraph.
  user->Tap(XK_Up);
  user->Type("Qup");
  Keys({XK_Control_L}, XK_End);
  user->Type("Qz");
  Keys({XK_Shift_L}, XK_Home);
  user->Type("Qline");

  const std::string before = ReadWholeFile(file);
  Keys({XK_Control_L}, XK_s);
  // Written whole: changed, with the typed words, up to the closing brace.
  auto saved = [&] {
    std::string now = ReadWholeFile(file);
    while (!now.empty() && (now.back() == '\n' || now.back() == '\r' || now.back() == '\0')) now.pop_back();
    return now != before && now.find("Qclick") != std::string::npos && !now.empty() && now.back() == '}';
  };
  ASSERT_TRUE(WaitFor(saved, 60)) << "the letter was not saved\n" << Screen("unsaved");
  const std::string fodt = root + "saved.fodt", txt = root + "saved.txt";
  ASSERT_TRUE(RunLibreOfficeBatch(
      root + "lo", {{file, fodt, "OpenDocument Text Flat XML", ""}, {file, txt, "Text (encoded)", "UTF8"}}));
  const std::vector<std::string> lines = TextLines(ReadWholeFile(txt));
  ASSERT_GE(lines.size(), 2u) << ReadWholeFile(txt);
  // Enter: the heading keeps its line, the word stands in the new paragraph below it.
  EXPECT_EQ(lines[0], kLetterHeading) << ReadWholeFile(txt);
  EXPECT_EQ(lines[1], "Body") << ReadWholeFile(txt);
  // Up and Shift+Home after typing worked from the caret's own line: the last paragraph keeps its
  // first line and holds both words.
  const std::string third = LineWith(lines, "Qline");
  EXPECT_EQ(third.rfind(kLetterThirdStart, 0), 0u) << third;
  EXPECT_NE(third.find("Qup"), std::string::npos) << ReadWholeFile(txt);
  EXPECT_NE(third.find("Qline"), std::string::npos) << third;
  EXPECT_EQ(LineWith(lines, "This is the second").find("Qup"), std::string::npos) << ReadWholeFile(txt);
  // The typed words have the format of the text they went into: the heading's blue, 16 pt and bold
  // stayed in the heading.
  std::string report;
  EXPECT_TRUE(
      RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", fodt, "span|Letter Heading|fo:font-weight=bold",
               "span|Letter Heading|fo:font-size=16pt", "not|span|Qclick|fo:font-weight=bold",
               "not|span|Qclick|fo:font-size=16pt", "not|span|Qend|fo:font-weight=bold",
               "not|span|Qend|fo:font-size=16pt", "not|span|Body|fo:font-size=16pt"},
              60, &report))
      << report;
}

TEST_F(CaretAndViewOnTheDisplay, KeyMovesBringTheViewAlongAndTheStatusBarKeepsTheCaretsPage) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  // A long document another program wrote: ours as RTF, made .docx by LibreOffice.
  std::string file;
  ASSERT_TRUE(WriteLongDocx(root, 40, file)) << "LibreOffice wrote no .docx";
  // A letter typed changes its line and no more: without the marks the first edit starts all over
  // the view.
  checkAsYouType = false;
  Start(file, "long.docx");
  if (HasFatalFailure() || IsSkipped()) return;
  THeadlessMainWindow headless(root + "home", main.W, main.H);
  SettingsLikeTheProgram();
  ASSERT_TRUE(headless.Open(HeadlessCopy(file)));
  const TRect area = headless.ActiveDocWindowArea(), page = PagePanel();
  ASSERT_FALSE(page.IsEmpty());
  TScreen first, pageFirst;
  ASSERT_TRUE(Settled(area, first)) << "the document never showed\n" << ReadWholeFile(root + "zex.log");
  Keep("first", first);
  // A letter typed where the view already shows the caret changes the caret's line and no more
  // than the next line its rewrapping pushes a word into: a view that moved changes rows all over
  // the area. The caret's line stands whole above the text area's bottom (the horizontal scroll
  // bar, when there is one).
  TDoc* sameDoc = GetActiveDoc();
  ASSERT_TRUE(sameDoc && sameDoc->Form);
  const int32_t lineHeight = sameDoc->CaretHeight, textBottom = sameDoc->Form->TextRect.bottom;
  ASSERT_GT(lineHeight, 4);
  auto typingShowsOnlyTheLetter = [&](const char* what, TScreen& shown) {
    user->Type("w");
    TScreen typed;
    ASSERT_TRUE(Settled(area, typed, &shown)) << what << ": the typed letter never showed";
    Keep(std::string(what) + "-typed", typed);
    int32_t first = -1, last = -1;
    for (int32_t y = 0; y < shown.Area.Height(); ++y) {
      const TRect row{shown.Area.left, shown.Area.top + y, shown.Area.right, shown.Area.top + y + 1};
      const TRect typedRow{typed.Area.left, typed.Area.top + y, typed.Area.right, typed.Area.top + y + 1};
      if (Differing(shown.Picture, row, typed.Picture, typedRow) == 0) continue;
      if (first < 0) first = y;
      last = y;
    }
    ASSERT_GE(first, 0) << what << ": the typed letter never showed";
    EXPECT_LT(last - first, 3 * lineHeight)
        << what << ": the view moved when typing, it had not followed the caret (rows " << first << ".." << last << ")";
    EXPECT_LE(first + lineHeight, textBottom)
        << what << ": the caret's line stood under the scroll bar or the window's edge (rows " << first << ".." << last
        << ", text to " << textBottom << ")";
    shown.Picture.AssignBitmap(typed.Picture);
  };
  // The page panel as it settles after typing or pasting, and as a caret move away and back gives
  // it: the same page.
  auto pageStaysTheCaretsAfterEditing = [&](const char* what) {
    TScreen edited, moved;
    ASSERT_TRUE(SteadyArea(page, edited));
    user->Tap(XK_Left);
    user->Tap(XK_Right);
    ASSERT_TRUE(SteadyArea(page, moved));
    Keep(std::string(what) + "-page-edited", edited);
    Keep(std::string(what) + "-page-moved", moved);
    EXPECT_EQ(Differing(edited.Picture, edited.Area, moved.Picture, moved.Area), 0)
        << what << ": the status bar showed another page than the caret's";
  };

  // Ctrl+End: the view goes to the end of the document.
  ASSERT_TRUE(SteadyArea(page, pageFirst));
  Keys({XK_Control_L}, XK_End);
  TScreen end;
  ASSERT_TRUE(Settled(area, end, &first, 100)) << "Ctrl+End left the view where it was";
  Keep("ctrl-end", end);
  TScreen pageEnd;
  ASSERT_TRUE(SteadyArea(page, pageEnd, &pageFirst)) << "the status bar stayed on the first page";
  typingShowsOnlyTheLetter("ctrl-end", end);
  if (HasFatalFailure()) return;
  pageStaysTheCaretsAfterEditing("typing");
  if (HasFatalFailure()) return;

  // Ctrl+Home from the end: the first page as it opened.
  Keys({XK_Control_L}, XK_Home);
  TScreen home;
  ASSERT_TRUE(Settled(area, home, &end, 100)) << "Ctrl+Home left the view where it was";
  Keep("ctrl-home", home);
  EXPECT_LE(Differing(home.Picture, home.Area, first.Picture, first.Area), kCaretPixels);

  // Forty Down: the view follows the caret down the first pages.
  user->Tap(XK_Down);
  for (int i = 1; i < 40; ++i) user->Tap(XK_Down);
  TScreen down;
  ASSERT_TRUE(Settled(area, down, &home, 100)) << "forty Down left the view where it was";
  Keep("down", down);
  typingShowsOnlyTheLetter("down", down);
  if (HasFatalFailure()) return;

  // A word copied from the start and pasted at the end.
  Keys({XK_Control_L}, XK_Home);
  Keys({XK_Control_L, XK_Shift_L}, XK_Right);
  Keys({XK_Control_L}, XK_c);
  Keys({XK_Control_L}, XK_End);
  Keys({XK_Control_L}, XK_v);
  pageStaysTheCaretsAfterEditing("pasting");
}

}  // namespace
