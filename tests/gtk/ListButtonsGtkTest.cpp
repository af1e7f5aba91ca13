// The list buttons as a user meets them in zex on a private X server, input through the X server:
// on a letter (a heading and three body paragraphs), a click on the Bullets button, Ctrl+Shift+B
// and a click on the Numbering button, each with the caret in a body paragraph, give the first
// two paragraphs bullets and the third a number, as LibreOffice reads the saved file. Where the
// buttons and the words stand is read from the same main window built without a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "controls/CommandBar.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "files/Dispatcher.h"
#include "platform/ui/Forms.h"
#include "shell/CommandBarBand.h"
#include "shell/MainForm.h"
#include "tests/support/DocText.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/HeadlessPlaces.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/ProgramOnDisplay.h"

#include <X11/keysym.h>

namespace {

const char* const kBodies[3] = {"Apples grow on trees.", "Bananas come in bunches.", "Cherries stain fingers."};

// Where things stand in the main window's client area.
struct TPlaces {
  TPoint Bullets{-1, -1}, Numbering{-1, -1};
  TPoint Bodies[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
};

// The part of a command's button that runs the command (not its arrow).
TCommandBarButton* CommandPart(TCommandBarBand& band, int32_t id) {
  for (TCommandBar* bar : band.Bars) {
    if (!bar || !bar->Showing()) continue;
    for (TWindow* c : bar->Children())
      if (auto* b = dynamic_cast<TCommandBarButton*>(c); b && b->Command() == id && !b->IsArrowPart && b->Showing())
        return b;
  }
  return nullptr;
}

// The tag that opens the element around the text (the last such opening before it that is not
// closed before it); empty when there is none.
std::string EnclosingTag(const std::string& xml, const std::string& text, const std::string& element) {
  const size_t at = xml.find(">" + text + "<");
  if (at == std::string::npos) return std::string();
  const std::string open = "<" + element + " ", close = "</" + element + ">";
  size_t from = at;
  int depth = 0;
  while (from > 0) {
    const size_t o = xml.rfind(open, from - 1), c = xml.rfind(close, from - 1);
    if (o == std::string::npos) return std::string();
    if (c != std::string::npos && c > o) {
      ++depth;
      from = c;
      continue;
    }
    if (depth == 0) return xml.substr(o, xml.find('>', o) - o + 1);
    --depth;
    from = o;
  }
  return std::string();
}

std::string Attribute(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return std::string();
  const size_t start = at + name.size() + 3;
  return tag.substr(start, tag.find('"', start) - start);
}

// "bullet" or "number": how the list style with the name shows its first level.
std::string FirstLevelKind(const std::string& fodt, const std::string& style) {
  const size_t at = fodt.find("<text:list-style style:name=\"" + style + "\"");
  if (at == std::string::npos) return std::string();
  const std::string level = "<text:list-level-style-";
  const size_t l = fodt.find(level, at);
  if (l == std::string::npos) return std::string();
  const size_t start = l + level.size();
  return fodt.substr(start, fodt.find_first_of(" >", start) - start);
}

class ListButtonsOnTheDisplay : public ProgramOnDisplay {
 protected:
  // The program's default settings but for the run count: no first-run wizard.
  std::string Settings() { return WriteFile("settings.ini", "[General]\r\nRunCount=5\r\n"); }

  std::string Letter() {
    std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}"
        "{\\stylesheet{\\s0\\f0\\fs22 Normal;}{\\s1\\sbasedon0\\snext2\\sb240\\sa120\\b\\fs32 heading 1;}"
        "{\\s2\\sbasedon0\\snext2\\sa140\\fs22 Text Body;}}"
        "\\pard\\plain\\s1\\sb240\\sa120\\f0\\b\\fs32 Fruit\\par";
    for (const char* body : kBodies) rtf += std::string("\\pard\\plain\\s2\\sa140\\f0\\fs22 ") + body + "\\par";
    return WriteFile("letter.rtf", rtf + "}");
  }

  TPlaces PlacesWithoutADisplay(const std::string& document) {
    TPlaces p;
    SysForceDirectories(root + "headless");
    const std::string copy = root + "headless/letter.rtf";
    EXPECT_TRUE(SysCopyFile(document, copy, scfOverwrite));
    TScopedUserFolders xdg(root + "home");
    THeadlessMainWindow headless(root + "home", main.W, main.H, true);
    TForm* form = headless.Form();
    TCommandBarBand* band = static_cast<TMainForm2*>(form)->Band();
    if (TCommandBarButton* b = CommandPart(*band, 9320)) p.Bullets = CentreIn(b, form);
    if (TCommandBarButton* b = CommandPart(*band, 9321)) p.Numbering = CentreIn(b, form);
    if (headless.Open(copy))
      if (TDoc* doc = GetActiveDoc(); doc && doc->Form) {
        const TPoint origin = CentreIn(doc->Form, form);
        for (int i = 0; i < 3; ++i) {
          const TPoint c = CharPoint(*doc, i + 1, 3);
          p.Bodies[i] = {origin.x - doc->Form->Width() / 2 + c.x, origin.y - doc->Form->Height() / 2 + c.y};
        }
      }
    return p;
  }

  void ClickAt(TPoint p) {
    user->Click(main.X + p.x, main.Y + p.y);
    usleep(300000);
  }
};

TEST_F(ListButtonsOnTheDisplay, BulletsCtrlShiftBAndNumberingGiveTheParagraphsTheirLists) {
  for (const char* tool : {"openbox", "xwininfo", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string doc = Letter();
  StartProgram(doc, "Quorvale Word Processor - [letter.rtf]", {}, {"-dss", "-sfn", Settings()});
  if (HasFatalFailure() || IsSkipped()) return;
  const TPlaces places = PlacesWithoutADisplay(doc);
  ASSERT_GE(places.Bullets.x, 0) << "no Bullets button in the default toolbars";
  ASSERT_GE(places.Numbering.x, 0) << "no Numbering button in the default toolbars";
  for (const TPoint& body : places.Bodies) ASSERT_GE(body.x, 0) << "the letter did not open without a display";
  const std::string unsaved = ReadWholeFile(doc);

  // The Bullets button, with the caret in the first body paragraph.
  ClickAt(places.Bodies[0]);
  ClickAt(places.Bullets);
  // Ctrl+Shift+B in the second.
  ClickAt(places.Bodies[1]);
  user->Press(XK_Control_L, true);
  user->Press(XK_Shift_L, true);
  user->Tap(XK_b);
  user->Press(XK_Shift_L, false);
  user->Press(XK_Control_L, false);
  usleep(300000);
  // The Numbering button in the third.
  ClickAt(places.Bodies[2]);
  ClickAt(places.Numbering);

  ASSERT_TRUE(user->WaitForFocus(main.Id, 20)) << "the main window does not have the keyboard";
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != unsaved; }, 60))
      << "the buttons changed nothing (Ctrl+S saved nothing)\n" << ReadWholeFile(root + "zex.log");
  const std::string flat = root + "saved.fodt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, flat, "OpenDocument Text Flat XML", ""}}));
  const std::string fodt = ReadWholeFile(flat);
  ASSERT_NE(fodt.find(kBodies[2]), std::string::npos) << fodt;

  EXPECT_EQ(EnclosingTag(fodt, "Fruit", "text:list"), "") << "the heading has no list";
  const char* const kinds[3] = {"bullet", "bullet", "number"};
  std::string styles[3];
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kBodies[i]);
    const std::string list = EnclosingTag(fodt, kBodies[i], "text:list");
    ASSERT_FALSE(list.empty()) << "not in a list\n" << ReadWholeFile(doc);
    styles[i] = Attribute(list, "text:style-name");
    EXPECT_EQ(FirstLevelKind(fodt, styles[i]), kinds[i]) << list << "\n" << ReadWholeFile(doc);
  }
  EXPECT_EQ(styles[0], styles[1]) << "the two bulleted paragraphs share their list";
}

}  // namespace
