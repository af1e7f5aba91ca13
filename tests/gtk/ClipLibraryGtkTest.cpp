// The clip library panel on the Control Board of the running program, beside its document window:
// a table clip of the library dragged through the X server from the panel's list into the
// document brings its table, which LibreOffice finds in the saved file.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fstream>
#include <string>

#include "platform/sys/Files.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

// The selected item of the clip list (0x00BBGGRR 0xD77800, the theme's selection colour).
constexpr unsigned long kSelectionRgb = 0x0078D7;

// The middle of the tallest run of rows that hold a stretch of at least `least` pixels of the
// colour in the rectangle of the screen, and no more than a third of its width (the active
// document window's caption, as wide as the document area, has the same colour); false when no
// row does.
bool FindColouredRows(const std::string& display, int left, int top, int width, int height, unsigned long rgb,
                      int least, int& x, int& y) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XImage* img = XGetImage(d, DefaultRootWindow(d), left, top, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
  int bestTop = -1, bestRows = 0, runTop = -1, firstX = 0, runX = 0;
  for (int row = 0; img && row <= height; ++row) {
    // The longest stretch of the colour in the row: the active document window's border has it too.
    int count = 0, first = -1;
    for (int col = 0, run = 0; row < height && col < width; ++col) {
      run = (XGetPixel(img, col, row) & 0xFFFFFF) == rgb ? run + 1 : 0;
      if (run > count) {
        count = run;
        first = col - run + 1;
      }
    }
    if (count >= least && count <= width / 3) {
      if (runTop < 0) {
        runTop = row;
        runX = first;
      }
    } else if (runTop >= 0) {
      if (row - runTop > bestRows) {
        bestRows = row - runTop;
        bestTop = runTop;
        firstX = runX;
      }
      runTop = -1;
    }
  }
  if (img) XDestroyImage(img);
  XCloseDisplay(d);
  if (bestTop < 0) return false;
  x = left + firstX;
  y = top + bestTop + bestRows / 2;
  return true;
}

class ClipLibraryOnTheDisplay : public ProgramOnDisplay {};

TEST_F(ClipLibraryOnTheDisplay, ATableClipDraggedIntoTheDocumentBringsItsTable) {
  for (const char* tool : {"openbox", "xwininfo", "soffice", "python3"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  // The library in the scratch user's data folder, with one table clip.
  const std::string tables = root + "home/Documents/Quorvale/Clip Library/Tables/";
  ASSERT_TRUE(SysForceDirectories(tables));
  const std::string clip = tables + "Two by two.rtf";
  std::ofstream(clip) << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\n"
                         "\\trowd\\cellx2400\\cellx4800\\intbl alpha\\cell beta\\cell\\row\n"
                         "\\trowd\\cellx2400\\cellx4800\\intbl gamma\\cell delta\\cell\\row\n"
                         "\\pard\\par}";
  const std::string doc = WriteFile("letter.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Dear reader.\\par}");
  // The settings: the Control Board on the left with the clip library as its panel, the table
  // clip current, no thumbnails or preview; the toolbars hidden.
  const std::string settings = WriteFile("settings.ini", "[General]\nRunCount=1\n[View]\nToolbars=0\nCBTab=6\n"
                                                         "[ClipLib]\nFlags=0\nRecentClip=" + clip + "\n");
  StartProgram(doc, "Quorvale Word Processor - [letter.rtf]", {}, {"-dss", "-sfn", settings});
  if (HasFatalFailure() || IsSkipped()) return;

  // The clip's row, selected in the list on the board beside the document.
  int x = 0, y = 0;
  ASSERT_TRUE(WaitFor([&] { return FindColouredRows(display, main.X, main.Y, main.W, main.H, kSelectionRgb, 40, x, y); }, 30))
      << "no selected clip on the board (the window: " << root << "window.ppm)\n"
      << (SnapWindow(display, main.Id, root + "window.ppm"), ReadWholeFile(root + "zex.log"));
  // Into the document's page, beside the board (on whichever side it stands).
  const int intoX = x > main.X + main.W / 2 ? main.X + main.W / 3 : main.X + main.W * 2 / 3, intoY = main.Y + main.H / 3;
  const std::string before = ReadWholeFile(doc);
  user->Drag(x + 20, y, intoX, intoY);
  user->Click(intoX, intoY);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != before; }, 60))
      << "the document was not saved (the window: " << root << "window.ppm)\n"
      << (SnapWindow(display, main.Id, root + "window.ppm"), ReadWholeFile(root + "zex.log"));
  const std::string saved = ReadWholeFile(doc);
  for (const char* word : {"Dear reader.", "alpha", "delta", "\\cell"})
    EXPECT_NE(saved.find(word), std::string::npos) << word << "\n" << saved.substr(0, 3000);

  const std::string fodt = root + "saved.fodt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, fodt, "OpenDocument Text Flat XML", ""}}));
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", fodt, "table|2|2"}, 60, &report))
      << report;
}

}  // namespace
