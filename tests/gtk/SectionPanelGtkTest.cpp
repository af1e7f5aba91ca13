// The Sections panel as a user meets it on a private X server: the document LibreOffice wrote
// with several sections opens with the panel on the Control Board; a click on "Section 2" in the
// list and one on its mirror-margins check box, then Ctrl+S, give a file in which LibreOffice
// finds mirrored pages.
#include <gtest/gtest.h>

#include <string>

#include "controls/HyperBox.h"
#include "document/Document.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "panels/ControlBoard.h"
#include "panels/SectionPanel.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Files.h"
#include "shell/MainForm.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/HeadlessPlaces.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProgramOnDisplay.h"

#include <X11/keysym.h>

namespace {

// A window's rectangle in the client area of the top-level window.
TRect PlaceIn(TWindow* w, TWindow* top) {
  const TPoint a = w->ScreenToClient({0, 0}), b = top->ScreenToClient({0, 0});
  const int32_t x = b.x - a.x, y = b.y - a.y;
  return {x, y, x + w->Width(), y + w->Height()};
}

class SectionPanelOnTheDisplay : public ProgramOnDisplay {
 protected:
  // Where the second row of the list and the description box lie in the main window, as the
  // headless host's window shows them with the second section highlighted.
  void Places(const std::string& file, TPoint& row, TRect& boxArea) {
    row = {-1, -1};
    SysForceDirectories(root + "headless");
    const std::string copy = root + "headless/sections.rtf";
    ASSERT_TRUE(SysCopyFile(file, copy, scfOverwrite));
    TScopedUserFolders folders(root + "home");
    THeadlessMainWindow headless(root + "home", main.W, main.H);
    ASSERT_TRUE(headless.Open(copy));
    auto* form = static_cast<TMainForm2*>(headless.Form());
    TDoc* d = GetActiveDoc();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(form->Board(), nullptr);
    form->Board()->SelectPanel(3);
    UpdateUI();
    headless.Driver().AdvanceClock(1500, 50);
    TSectionPanel* panel = SectionPanel();
    ASSERT_NE(panel, nullptr);
    // Only the page settings expanded, as the settings of the program on the display say.
    GeneralOptions.CBCats[0] = 2;
    d->SectionPanelSection = 1;
    panel->Update();
    UpdateUI();
    headless.Driver().AdvanceClock(1500, 50);
    const TRect list = PlaceIn(panel->List, form);
    row = {list.left + list.Width() / 3, list.top + panel->List->ItemHeight() * 3 / 2};
    boxArea = PlaceIn(panel->Box, form);
  }
  // The mirror-margins check box on the screen: the one square outline about 13 pixels wide at
  // the left of the description box (the category marks are 9 wide, and the box's text wraps
  // with the desktop's font, so its place is found, not computed).
  bool FindCheckBox(const TRect& area, TPoint& at) {
    TBitmap b;
    if (!WindowPicture(display, main.Id, root + "window.ppm", b)) return false;
    auto px = [&](int x, int y) { return b.GetPixel(x, y) & 0xFFFFFF; };
    auto runAt = [&](int x, int y) {
      const uint32_t c = px(x, y);
      if (px(x - 1, y) == c) return 0;
      int n = 0;
      while (x + n < area.right && px(x + n, y) == c) ++n;
      return n;
    };
    for (int y = area.top + 2; y + 16 < area.bottom; ++y)
      for (int x = area.left + 2; x < area.left + 24; ++x) {
        const int n = runAt(x, y);
        if (n < 11 || n > 15 || px(x, y) == px(x + n / 2, y + n / 2)) continue;
        if (runAt(x, y + n - 1) == n) {
          at = {x + n / 2, y + n / 2};
          return true;
        }
      }
    return false;
  }
};

TEST_F(SectionPanelOnTheDisplay, AClickOnTheSecondSectionsMirrorBoxMirrorsTheSavedPages) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  // The fixture as LibreOffice writes it in RTF.
  const std::string fodt = root + "sections.fodt", doc = root + "sections.rtf";
  ASSERT_TRUE(SysCopyFile(ZEX_TEST_DATA "/panels/sectionpanel.fodt", fodt, scfOverwrite));
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{fodt, doc, "Rich Text Format", ""}}));
  // The board on the left with the Sections panel (settings code 2) and only its page settings
  // expanded, the toolbars hidden.
  const std::string settings =
      WriteFile("settings.ini", "[General]\nRunCount=1\nCBCats=2\n[View]\nToolbars=0\nCBTab=2\n");
  StartProgram(doc, "Quorvale Word Processor - [sections.rtf]", {}, {"-dss", "-sfn", settings});
  if (HasFatalFailure() || IsSkipped()) return;
  TPoint row, mirror{-1, -1};
  TRect boxArea;
  Places(doc, row, boxArea);
  if (HasFatalFailure()) return;
  // "Section 2" in the list, then its check box.
  user->Click(main.X + row.x, main.Y + row.y);
  ASSERT_TRUE(WaitFor([&] { return FindCheckBox(boxArea, mirror); }, 30)) << "no check box in the panel";
  user->Click(main.X + mirror.x, main.Y + mirror.y);
  ASSERT_TRUE(user->WaitForFocus(main.Id, 20));
  usleep(400000);
  {
    TBitmap screen;
    if (WindowPicture(display, main.Id, root + "window.ppm", screen))
      screen.Canvas().SaveToPngFile(::testing::TempDir() + "/sections-after-clicks.png");
  }
  const std::string before = ReadWholeFile(doc);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != before; }, 60))
      << "Ctrl+S saved nothing (the window after the clicks: " << ::testing::TempDir()
      << "/sections-after-clicks.png; row " << row.x << "," << row.y << " box " << mirror.x << "," << mirror.y << ")\n"
      << ReadWholeFile(root + "zex.log");
  const std::string saved = root + "saved.fodt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, saved, "OpenDocument Text Flat XML", ""}}));
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", saved, "page|style:page-usage=mirrored"},
                      60, &report))
      << report << ReadWholeFile(root + "zex.log");
}

}  // namespace
