// What a new user meets in zex's main window on a private X server, input through the X server,
// on a letter LibreOffice wrote (a heading and three "Text Body" paragraphs): keys typed into the
// toolbar's size and font boxes edit the boxes, Enter applies the value and Esc gives the keyboard
// back (LibreOffice reads the sizes in the saved letter, and every word still there); File > Exit
// and the close box ask about each modified document and Cancel keeps the program running; the
// letter left when a new document closes is active and takes the keys; at the first start the
// letter's window fills the main window. Where the boxes and the words stand is read from the same
// main window built without a display.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/DocFormBase.h"
#include "document/Document.h"
#include "files/Dispatcher.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "shell/MainForm.h"
#include "shell/ToolbarCombos.h"
#include "tests/support/DocText.h"
#include "tests/support/FlatOdtStyles.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/ProgramOnDisplay.h"

#include <X11/keysym.h>

namespace {

constexpr const char* kHeading = "Harbour report";
constexpr const char* kBody[] = {
    "Dear harbour master, the red sloop came in at dawn.",
    "Three boats left the bay before the storm.",
    "The closing paragraph thanks the crew.",
};

// The letter's lines as LibreOffice reads them once "Ahoy " is typed at its start.
std::vector<std::string> LetterWithAhoy() {
  std::vector<std::string> lines = {std::string("Ahoy ") + kHeading};
  lines.insert(lines.end(), std::begin(kBody), std::end(kBody));
  return lines;
}

// The letter as LibreOffice writes it from a flat OpenDocument text.
std::string LetterFodt() {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
      " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
      " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
      " office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
      "<office:styles><style:style style:name=\"Standard\" style:family=\"paragraph\"/>"
      "<style:style style:name=\"Text_20_body\" style:display-name=\"Text body\" style:family=\"paragraph\""
      " style:parent-style-name=\"Standard\"><style:paragraph-properties fo:margin-bottom=\"0.1in\"/></style:style>"
      "<style:style style:name=\"Heading_20_1\" style:display-name=\"Heading 1\" style:family=\"paragraph\""
      " style:parent-style-name=\"Standard\" style:next-style-name=\"Text_20_body\" style:default-outline-level=\"1\">"
      "<style:text-properties fo:font-size=\"16pt\" fo:font-weight=\"bold\"/></style:style></office:styles>\n"
      "<office:body><office:text>\n<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">";
  x += std::string(kHeading) + "</text:h>\n";
  for (const char* p : kBody) x += std::string("<text:p text:style-name=\"Text_20_body\">") + p + "</text:p>\n";
  return x + "</office:text></office:body></office:document>\n";
}

// Where things stand in the main window's client area.
struct TPlaces {
  TPoint SizeBox{-1, -1}, FontBox{-1, -1};
  // The centre of a word of the first and of the second body paragraph.
  TPoint Harbour{-1, -1}, Boats{-1, -1};
  // The document area.
  TRect Area;
};

TPoint PointIn(TWindow* w, TWindow* top, TPoint local) {
  const TPoint a = w->ScreenToClient({0, 0}), b = top->ScreenToClient({0, 0});
  return {b.x - a.x + local.x, b.y - a.y + local.y};
}

// The text of the spans set in those styles, blanks at the ends taken off.
std::string SpansInStyles(const std::string& fodt, const std::set<std::string>& styles) {
  std::string text = TextInStyles(fodt, styles, {"text:span"});
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

class NewUserWindowOnTheDisplay : public ProgramOnDisplay {
 protected:
  static std::string Title(const std::string& name) { return "Quorvale Word Processor - [" + name + "]"; }
  // The program's default settings but for the run count: no first-run offer.
  std::string Settings() { return WriteFile("settings.ini", "[General]\r\nRunCount=5\r\n"); }

  // The letter LibreOffice wrote; its path.
  std::string Letter() {
    const std::string source = WriteFile("letter.fodt", LetterFodt());
    const std::string rtf = root + "letter.rtf";
    EXPECT_TRUE(RunLibreOfficeBatch(root + "lo", {{source, rtf, "Rich Text Format", ""}}));
    EXPECT_TRUE(SysFileExists(rtf)) << "LibreOffice wrote no RTF";
    return rtf;
  }

  // The program on the letter, past its first start, until the main window has the keyboard;
  // the letter's path. The caller returns when the test failed or is to be skipped.
  void StartOnTheLetter(std::string& letter) {
    for (const char* tool : {"openbox", "xwininfo", "soffice"})
      if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
    letter = Letter();
    if (HasFailure()) return;
    StartProgram(letter, Title("letter.rtf"), {}, {"-dss", "-sfn", Settings()});
  }

  // The main window of the screen window's size without a display, in the same home, on a copy
  // of the document.
  TPlaces PlacesWithoutADisplay(const std::string& document) {
    TPlaces p;
    LookWithoutADisplay(root, main.W, main.H, document, [&](THeadlessMainWindow& headless, bool opened) {
      TForm* form = headless.Form();
      if (TEdit* e = headless.ToolbarBox(kSizeCombo)) p.SizeBox = PointIn(e, form, {e->Width() / 2, e->Height() / 2});
      if (TEdit* e = headless.ToolbarBox(kFontCombo)) p.FontBox = PointIn(e, form, {e->Width() / 2, e->Height() / 2});
      p.Area = static_cast<TMainForm2*>(form)->DocumentArea();
      if (opened)
        if (TDoc* doc = GetActiveDoc(); doc && doc->Form) {
          p.Harbour = PointIn(doc->Form, form, CharPoint(*doc, 1, 7));
          p.Boats = PointIn(doc->Form, form, CharPoint(*doc, 2, 8));
        }
    });
    return p;
  }

  // Ctrl+S, then the saved file as LibreOffice reads it: text and flat OpenDocument.
  void SaveAndRead(const std::string& doc, std::string& text, std::string& fodt) {
    const std::string unsaved = ReadWholeFile(doc);
    user->Chord(XK_Control_L, XK_s);
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != unsaved; }, 60))
        << "Ctrl+S saved nothing\n" << ReadWholeFile(root + "zex.log");
    Read(doc, text, fodt);
  }
  void Read(const std::string& doc, std::string& text, std::string& fodt) {
    ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, root + "saved.txt", "Text (encoded)", "UTF8"},
                                                  {doc, root + "saved.fodt", "OpenDocument Text Flat XML", ""}}));
    text = ReadWholeFile(root + "saved.txt");
    fodt = ReadWholeFile(root + "saved.fodt");
  }
  // The non-empty lines of a text, blanks at their ends taken off.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      // LibreOffice sets a heading's text after the room of its outline number.
      line.erase(0, line.find_first_not_of(" \t"));
      if (!line.empty()) out.push_back(line);
      at = end + 1;
    }
    return out;
  }
};

// Words selected by a double click get their sizes through the size box: one by a click into the
// box, Ctrl+A, "14" and Enter, another by a click, End, two Backspaces, "20" and Enter. In the
// font box Ctrl+A, Backspace and Delete edit the box and Esc gives the keyboard back, where
// Ctrl+Home and a typed word land in the letter. LibreOffice reads the saved letter's four
// paragraphs with every word and the typed one, and the two words in their sizes.
TEST_F(NewUserWindowOnTheDisplay, KeysTypedIntoTheSizeAndFontBoxesEditTheBoxes) {
  std::string letter;
  StartOnTheLetter(letter);
  if (HasFailure() || IsSkipped()) return;
  const TPlaces p = PlacesWithoutADisplay(letter);
  ASSERT_GE(p.SizeBox.x, 0) << "no size box in the default toolbars";
  ASSERT_GE(p.FontBox.x, 0) << "no font box in the default toolbars";
  ASSERT_GE(p.Harbour.x, 0) << "the letter did not open without a display";

  // A word of the second body paragraph first (the first body paragraph's line grows later).
  user->DoubleClick(main.X + p.Boats.x, main.Y + p.Boats.y);
  usleep(300000);
  user->Click(main.X + p.SizeBox.x, main.Y + p.SizeBox.y);
  usleep(300000);
  user->Chord(XK_Control_L, XK_a);
  user->Type("14");
  user->Tap(XK_Return);
  usleep(300000);

  SizeThroughTheBox(main.X + p.Harbour.x, main.Y + p.Harbour.y, main.X + p.SizeBox.x, main.Y + p.SizeBox.y, "20");
  usleep(300000);

  user->Click(main.X + p.FontBox.x, main.Y + p.FontBox.y);
  usleep(300000);
  user->Chord(XK_Control_L, XK_a);
  user->Tap(XK_BackSpace);
  user->Tap(XK_Delete);
  user->Type("Nothing");
  user->Tap(XK_Escape);
  usleep(300000);
  user->Chord(XK_Control_L, XK_Home);
  user->Type("Ahoy ");

  std::string text, fodt;
  SaveAndRead(letter, text, fodt);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Lines(text), LetterWithAhoy()) << ReadWholeFile(letter);
  EXPECT_EQ(SpansInStyles(fodt, StylesWith(fodt, "fo:font-size=\"20pt\"")), "harbour");
  EXPECT_EQ(SpansInStyles(fodt, StylesWith(fodt, "fo:font-size=\"14pt\"")), "boats");
}

// The letter and a new document, both typed into. File > Exit asks about each, the active new
// one first: No, then the letter, brought to the front: Cancel keeps the program running with the
// letter as it was. The close box (Alt+F4) asks again, the letter first: Yes saves it, No leaves
// the new one, and the program ends; LibreOffice reads the typed word in the letter.
TEST_F(NewUserWindowOnTheDisplay, ExitAndTheCloseBoxAskAboutEachModifiedDocument) {
  std::string letter;
  StartOnTheLetter(letter);
  if (HasFailure() || IsSkipped()) return;
  const std::string original = ReadWholeFile(letter);
  user->Type("Ahoy ");
  user->Chord(XK_Control_L, XK_n);
  TXWindow fresh;
  ASSERT_TRUE(WaitForWindow(display, Title("Doc01.rtf"), fresh, 30)) << "Ctrl+N showed no new document";
  user->Type("scratch");
  usleep(300000);

  user->Chord(XK_Alt_L, XK_f);
  usleep(500000);
  user->Tap(XK_x);
  Answer("Confirm", XK_n);
  if (HasFatalFailure()) return;
  Answer("Confirm", XK_Escape);
  if (HasFatalFailure()) return;
  EXPECT_EQ(zex.WaitExit(3), -1) << "the program ended after Cancel";
  if (HasFailure()) return;
  EXPECT_EQ(ReadWholeFile(letter), original);
  // The letter, asked about last, is in front.
  ASSERT_TRUE(WaitForWindow(display, Title("letter.rtf"), main, 30)) << "the letter was not brought to the front";

  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window did not get the keyboard back";
  user->Chord(XK_Alt_L, XK_F4);
  Answer("Confirm", XK_y);
  if (HasFatalFailure()) return;
  Answer("Confirm", XK_n);
  if (HasFatalFailure()) return;
  ASSERT_EQ(zex.WaitExit(60), 0) << ReadWholeFile(root + "zex.log");
  std::string text, fodt;
  Read(letter, text, fodt);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Lines(text), LetterWithAhoy());
}

// Ctrl+N, a typed letter, Ctrl+W and No: the letter's window is the active one again (its name in
// the main window's title), and what is typed next lands in it and Ctrl+S saves it. Answered the
// second time by a quick Alt+N, the Alt key comes up while the question closes: the program must
// not take it as still held, or the capital typed next would be Alt+Shift+B, a command.
TEST_F(NewUserWindowOnTheDisplay, TheLetterLeftWhenANewDocumentClosesTakesTheKeys) {
  std::string letter;
  StartOnTheLetter(letter);
  if (HasFailure() || IsSkipped()) return;
  const struct {
    const char* NewTitle;
    bool WithAlt;
    const char* Typed;
  } rounds[] = {{"Doc01.rtf", false, "Ahoy "}, {"Doc02.rtf", true, "Bye "}};
  for (const auto& r : rounds) {
    SCOPED_TRACE(r.WithAlt ? "answered by Alt+N" : "answered by N");
    user->Chord(XK_Control_L, XK_n);
    TXWindow fresh;
    ASSERT_TRUE(WaitForWindow(display, Title(r.NewTitle), fresh, 30)) << "Ctrl+N showed no new document";
    user->Type("x");
    usleep(300000);
    user->Chord(XK_Control_L, XK_w);
    if (r.WithAlt) {
      TXWindow box;
      WaitForDialog("Confirm", box);
      if (HasFatalFailure()) return;
      user->QuickChord(XK_Alt_L, XK_n);
      ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, box.Id); }, 30)) << "the question stayed";
    } else {
      Answer("Confirm", XK_n);
    }
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitForWindow(display, Title("letter.rtf"), main, 30)) << "the letter's name is not in the title";
    ASSERT_TRUE(user->WaitForFocus(main.Id, 30));
    user->Type(r.Typed);
  }
  std::string text, fodt;
  SaveAndRead(letter, text, fodt);
  if (HasFatalFailure()) return;
  std::vector<std::string> expected = LetterWithAhoy();
  expected[0].insert(5, "Bye ");
  EXPECT_EQ(Lines(text), expected);
}

// The first start (a settings file zex never wrote): once the offer to personalise is declined,
// the letter's window, maximised, reaches the main window's right edge: its caption runs across
// the whole width, with no empty strip beside it. The picture is kept for a look.
TEST_F(NewUserWindowOnTheDisplay, AtTheFirstStartTheLetterFillsTheMainWindow) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string letter = Letter();
  if (HasFailure()) return;
  StartDisplay();
  if (HasFatalFailure() || IsSkipped()) return;
  // The offer to personalise holds the keyboard when the main window comes up.
  ASSERT_TRUE(zex.Start({std::string(ZEX_BINARY_DIR) + "/zex", "-sfn", WriteFile("settings.ini", ""), letter},
                        ProgramEnvironment(root, display), root + "zex.log"));
  ASSERT_TRUE(WaitForWindow(display, Title("letter.rtf"), main, 60)) << ReadWholeFile(root + "zex.log");
  Answer("Confirm", XK_Escape);
  if (HasFatalFailure()) return;
  Answer("Information", XK_Return);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForWindow(display, Title("letter.rtf"), main, 30));
  const TPlaces p = PlacesWithoutADisplay(letter);
  ASSERT_GT(p.Area.bottom, p.Area.top) << "no document area without a display";
  usleep(500000);
  TBitmap picture;
  ASSERT_TRUE(WindowPicture(display, main.Id, root + "first.ppm", picture));
  picture.Canvas().SaveToPngFile(::testing::TempDir() + "/new-user-first-start.png");
  // The caption's colour in its middle (past its title), and how far to the right it runs.
  const int y = p.Area.top + 6, middle = picture.Width() / 2;
  const uint32_t caption = picture.GetPixel(middle, y) & 0xFFFFFF;
  int right = middle;
  for (int x = middle; x < picture.Width(); ++x)
    if ((picture.GetPixel(x, y) & 0xFFFFFF) == caption) right = x;
  EXPECT_GE(right, picture.Width() - 8) << "the letter's window ends " << picture.Width() - right
                                        << " pixels before the main window's right edge";
}

}  // namespace
