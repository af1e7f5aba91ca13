// The drop-downs of the toolbars as a user meets them in zex on a private X server, input through
// the X server: on a paragraph LibreOffice wrote, a double-clicked word gets the red of the font
// colour palette (the arrow of the Font color button, then the red swatch found on the screen) and
// Ctrl+S keeps it, as LibreOffice reads the saved file; the Insert table button's arrow opens the
// gallery of the clip library's table templates, whose first preview inserts its table. Where the buttons and the word stand is read from
// the same main window built without a display. The pictures of the palette and of the gallery are
// kept in the test's temporary folder for a look.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "controls/CommandBar.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "files/ClipLibrary.h"
#include "files/Dispatcher.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "shell/CommandBarBand.h"
#include "shell/MainForm.h"
#include "tests/support/DocText.h"
#include "tests/support/FlatOdtStyles.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/HeadlessPlaces.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/ProgramOnDisplay.h"

#include <X11/keysym.h>

namespace {

constexpr const char* kWord = "Crimson";
constexpr const char* kText = "Crimson words stay plain.";

// Where things stand in the main window's client area.
struct TPlaces {
  TPoint FontColorArrow{-1, -1};
  TPoint InsertTableArrow{-1, -1};
  TPoint Word{-1, -1};
  std::string ClipLibrary;
};

TPoint CentreIn(TWindow* w, TWindow* top, TPoint local) {
  const TPoint a = w->ScreenToClient({0, 0}), b = top->ScreenToClient({0, 0});
  return {b.x - a.x + local.x, b.y - a.y + local.y};
}

// The part of a command's button that drops its menu: its arrow, or the whole button.
TCommandBarButton* DropDownPart(TCommandBarBand& band, int32_t id) {
  TCommandBarButton* whole = nullptr;
  for (TCommandBar* bar : band.Bars) {
    if (!bar || !bar->Showing()) continue;
    for (TWindow* c : bar->Children())
      if (auto* b = dynamic_cast<TCommandBarButton*>(c); b && b->Command() == id && b->Showing()) {
        if (b->IsArrowPart) return b;
        whole = b;
      }
  }
  return whole;
}

// A pure colour's pixels in a picture: their count and the centre of their bounding box.
int ColourCentre(TBitmap& picture, TColor colour, TPoint& centre) {
  int count = 0, left = picture.Width(), top = picture.Height(), right = -1, bottom = -1;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      if ((picture.GetPixel(x, y) & 0xFFFFFF) == colour) {
        ++count;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  centre = {(left + right) / 2, (top + bottom) / 2};
  return count;
}

class DropDownsOnTheDisplay : public ProgramOnDisplay {
 protected:
  // The program's default settings but for the run count: no first-run wizard.
  std::string Settings() { return WriteFile("settings.ini", "[General]\r\nRunCount=5\r\n"); }

  // A one-paragraph RTF file that LibreOffice wrote.
  std::string LibreOfficeRtf() {
    const std::string source = WriteFile(
        "source.fodt",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\""
        " office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
        "<office:body><office:text><text:p>" + std::string(kText) + "</text:p></office:text></office:body>"
        "</office:document>\n");
    const std::string rtf = root + "words.rtf";
    EXPECT_TRUE(RunLibreOfficeBatch(root + "lo", {{source, rtf, "Rich Text Format", ""}}));
    return rtf;
  }

  // The main window of the screen window's size without a display, in the same home, on a copy
  // of the document.
  TPlaces PlacesWithoutADisplay(const std::string& document) {
    TPlaces p;
    LookWithoutADisplay(root, main.W, main.H, document, [&](THeadlessMainWindow& headless, bool opened) {
      TForm* form = headless.Form();
      TCommandBarBand* band = static_cast<TMainForm2*>(form)->Band();
      if (TCommandBarButton* b = DropDownPart(*band, 705)) p.FontColorArrow = CentreIn(b, form, {b->Width() / 2, b->Height() / 2});
      if (TCommandBarButton* b = DropDownPart(*band, 15900))
        p.InsertTableArrow = CentreIn(b, form, {b->Width() / 2, b->Height() / 2});
      if (opened)
        if (TDoc* doc = GetActiveDoc(); doc && doc->Form) p.Word = CentreIn(doc->Form, form, CharPoint(*doc, 0, 3));
      p.ClipLibrary = WideToUtf8(ClipLibraryFolder());
    });
    return p;
  }

  // A new window at least this big that shows the colour; its picture.
  bool WaitForWindowShowing(const std::set<std::string>& before, TColor colour, TXWindow& out, TBitmap& picture) {
    return WaitFor(
        [&] {
          for (const TXWindow& w : ScreenWindows(display)) {
            if (before.count(w.Id) || w.W < 100 || w.H < 100) continue;
            TPoint centre;
            if (WindowPicture(display, w.Id, root + "popup.ppm", picture) && ColourCentre(picture, colour, centre) > 40) {
              out = w;
              return true;
            }
          }
          return false;
        },
        20);
  }

  // Ctrl+S, then the saved file as LibreOffice reads it (flat OpenDocument text).
  void SaveAndRead(const std::string& doc, const std::string& unsaved, std::string& fodt) {
    user->Chord(XK_Control_L, XK_s);
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != unsaved; }, 60))
        << "Ctrl+S saved nothing\n" << ReadWholeFile(root + "zex.log");
    const std::string flat = root + "saved.fodt";
    ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, flat, "OpenDocument Text Flat XML", ""}}));
    fodt = ReadWholeFile(flat);
  }

  void Keep(TBitmap& picture, const std::string& name) {
    const std::string file = ::testing::TempDir() + "/" + name;
    EXPECT_TRUE(picture.Canvas().SaveToPngFile(file)) << file;
  }
};

// The word, double-clicked, turns red through the palette of the Font color button and stays red
// in the saved file; the rest of the paragraph keeps the automatic colour.
TEST_F(DropDownsOnTheDisplay, ARedSwatchColoursTheDoubleClickedWord) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string doc = LibreOfficeRtf();
  ASSERT_TRUE(SysFileExists(doc)) << "LibreOffice wrote no RTF";
  StartProgram(doc, "Quorvale Word Processor - [words.rtf]", {}, {"-dss", "-sfn", Settings()});
  if (HasFatalFailure() || IsSkipped()) return;
  const TPlaces places = PlacesWithoutADisplay(doc);
  ASSERT_GE(places.FontColorArrow.x, 0) << "no Font color button in the default toolbars";
  ASSERT_GE(places.Word.x, 0) << "the document did not open without a display";

  // A double click on the word selects it.
  user->DoubleClick(main.X + places.Word.x, main.Y + places.Word.y);
  usleep(300000);
  // The arrow drops the palette; its red swatch is found on the screen.
  const std::set<std::string> before = ScreenWindowIds(display);
  user->Click(main.X + places.FontColorArrow.x, main.Y + places.FontColorArrow.y);
  TXWindow palette;
  TBitmap picture;
  ASSERT_TRUE(WaitForWindowShowing(before, 0x0000FF, palette, picture))
      << "the arrow of Font color showed no palette with a red swatch\n" << ReadWholeFile(root + "zex.log");
  Keep(picture, "drop-down-palette.png");
  TPoint red;
  ASSERT_GT(ColourCentre(picture, 0x0000FF, red), 40);
  user->Click(palette.X + red.x, palette.Y + red.y);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, palette.Id); }, 20)) << "the palette stayed open";
  ASSERT_TRUE(user->WaitForFocus(main.Id, 20)) << "the main window did not get the keyboard back";

  std::string fodt;
  SaveAndRead(doc, ReadWholeFile(doc), fodt);
  if (HasFatalFailure()) return;
  ASSERT_NE(fodt.find("words stay plain."), std::string::npos) << fodt;
  const std::string redAttribute = "fo:color=\"#ff0000\"";
  // The word (a space after it, which shows no colour, may come with it).
  std::string redText = TextInStyles(fodt, StylesWith(fodt, redAttribute));
  while (!redText.empty() && redText.back() == ' ') redText.pop_back();
  EXPECT_EQ(redText, kWord) << ReadWholeFile(doc);
  // The rest is automatic, and no text has another colour.
  std::string automatic = TextInStyles(fodt, StylesWith(fodt, "style:use-window-font-color=\"true\""));
  EXPECT_NE(automatic.find("words stay plain."), std::string::npos) << fodt;
  EXPECT_EQ(automatic.find(kWord), std::string::npos) << fodt;
  size_t colours = 0;
  for (size_t at = 0; (at = fodt.find("fo:color=\"", at)) != std::string::npos; ++at)
    colours += fodt.compare(at, redAttribute.size(), redAttribute) != 0;
  EXPECT_EQ(colours, 0u) << fodt;
}

// With three templates in the clip library's Tables folder the arrow of Insert table opens the
// gallery of their previews; Escape closes it and leaves the document as it was, and a click on
// the first preview inserts its table into the saved file as LibreOffice reads it.
TEST_F(DropDownsOnTheDisplay, TheTableGalleryShowsThePreviewsOfTheTemplates) {
  for (const char* tool : {"openbox", "xwininfo", "import"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string doc = WriteFile("a.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20 Tables.\\par}");
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]", {}, {"-dss", "-sfn", Settings()});
  if (HasFatalFailure() || IsSkipped()) return;
  const TPlaces places = PlacesWithoutADisplay(doc);
  ASSERT_GE(places.InsertTableArrow.x, 0) << "no Insert table button in the default toolbars";
  ASSERT_FALSE(places.ClipLibrary.empty());
  const std::string tables = places.ClipLibrary + "Tables/";
  ASSERT_TRUE(SysForceDirectories(tables));
  // Three tables, their header rows shaded in a blue no other part of the screen shows.
  const char* const kTemplates[][3] = {{"Names", "Name", "Mail"}, {"Prices", "Item", "Price"}, {"Simple", "One", "Two"}};
  for (const auto& t : kTemplates) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}{\\colortbl;\\red20\\green60\\blue200;}\\f0\\fs20 ";
    for (int row = 0; row < 3; ++row) {
      rtf += "\\trowd";
      for (int cell = 1; cell <= 2; ++cell)
        rtf += std::string(row == 0 ? "\\clcbpat1" : "") + "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
               std::to_string(cell * 2400);
      rtf += " \\intbl " + std::string(row == 0 ? t[1] : "a") + "\\cell " + (row == 0 ? t[2] : "b") + "\\cell \\row ";
    }
    std::ofstream(tables + t[0] + ".rtf") << rtf << "\\pard\\par}";
  }
  const std::string unsaved = ReadWholeFile(doc);

  const std::set<std::string> before = ScreenWindowIds(display);
  user->Click(main.X + places.InsertTableArrow.x, main.Y + places.InsertTableArrow.y);
  TXWindow gallery;
  TBitmap picture;
  // The shading of the previews' header rows (blue 200, green 60, red 20).
  const TColor shading = 0xC83C14;
  ASSERT_TRUE(WaitForWindowShowing(before, shading, gallery, picture))
      << "the arrow of Insert table showed no gallery of previews\n" << ReadWholeFile(root + "zex.log");
  usleep(300000);
  ASSERT_TRUE(WindowPicture(display, gallery.Id, root + "gallery.ppm", picture));
  Keep(picture, "drop-down-table-gallery.png");
  // Three previews stacked: the shading stands in three separate bands.
  int bands = 0;
  bool inBand = false;
  for (int y = 0; y < picture.Height(); ++y) {
    bool shaded = false;
    for (int x = 0; x < picture.Width() && !shaded; ++x) shaded = (picture.GetPixel(x, y) & 0xFFFFFF) == shading;
    bands += shaded && !inBand;
    inBand = shaded;
  }
  EXPECT_EQ(bands, 3);
  EXPECT_GE(gallery.W, 250);
  user->Tap(XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, gallery.Id); }, 20)) << "the gallery stayed open";
  EXPECT_EQ(ReadWholeFile(doc), unsaved);

  // Opened again, a click on the first preview inserts its table; LibreOffice reads it saved.
  if (!NeedTool("soffice")) GTEST_SKIP() << "soffice missing";
  const std::set<std::string> again = ScreenWindowIds(display);
  user->Click(main.X + places.InsertTableArrow.x, main.Y + places.InsertTableArrow.y);
  ASSERT_TRUE(WaitForWindowShowing(again, shading, gallery, picture)) << "the gallery did not open again";
  TPoint first;
  ASSERT_GT(ColourCentre(picture, shading, first), 0);
  // The centre of all three bands lies in the second preview: the first band is the topmost.
  int top = -1;
  for (int y = 0; y < picture.Height() && top < 0; ++y)
    for (int x = 0; x < picture.Width() && top < 0; ++x)
      if ((picture.GetPixel(x, y) & 0xFFFFFF) == shading) top = y;
  user->Click(gallery.X + first.x, gallery.Y + top + 2);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, gallery.Id); }, 20)) << "the gallery stayed open";
  ASSERT_TRUE(user->WaitForFocus(main.Id, 20));
  std::string fodt;
  SaveAndRead(doc, unsaved, fodt);
  if (HasFatalFailure()) return;
  EXPECT_NE(fodt.find("<table:table "), std::string::npos) << fodt;
  EXPECT_NE(fodt.find(">Name<"), std::string::npos) << fodt;
  EXPECT_NE(fodt.find(">Mail<"), std::string::npos) << fodt;
  EXPECT_EQ(fodt.find(">Price<"), std::string::npos) << fodt;
}

}  // namespace
