// Quick Personalization on a private X server, as a user meets it: zex started for the first time
// offers the wizard (declined here), the Tools menu opens it, the default font "Liberation Mono"
// and 12 pt are typed into the document text page's lists, a dark swatch of the interface colour
// pop-up darkens the bars behind the wizard at once, and Finish keeps it all: LibreOffice reads
// the rich-text template in that font and size, and the settings file written at exit holds the
// dark interface colour.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "controls/GUIColorPal.h"
#include "platform/gfx/Bitmap.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/ProgramOnDisplay.h"

#include <X11/keysym.h>

namespace {

// Places in the wizard's client area, in the units of its form description (the panels stand at
// 187, 57).
constexpr TPoint kFontBox{187 + 100 + 90, 57 + 11};
constexpr TPoint kSizeBox{187 + 336 + 42, 57 + 11};
constexpr TPoint kColorBox{187 + 160 + 90, 57 + 60 + 11};
constexpr TPoint kNextButton{435 + 44, 306 + 12};
constexpr TPoint kCaretButton{187 + 270 + 75, 57 + 58 + 12};
// In the text cursor options: the insert cursor's thickness list.
constexpr TPoint kInsertThickness{104 + 42, 32 + 11};
// The pop-up's side in its own units, and its dark swatches' row.
constexpr int kPaletteSide = 232;

// The mean brightness (0-255) of a rectangle of a picture.
double Brightness(TBitmap& picture, const TRect& r) {
  double sum = 0;
  int count = 0;
  for (int y = std::max(0, r.top); y < std::min(picture.Height(), r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(picture.Width(), r.right); ++x) {
      const uint32_t c = picture.GetPixel(x, y);
      sum += ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3.0;
      ++count;
    }
  return count ? sum / count : 0;
}

// The first file of that name under a folder (empty when none is).
std::string FindFile(const std::string& folder, const std::string& name) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == name) return it->path().string();
  return {};
}

// The width of the text cursor on the screen: the columns of the main window below its bars
// whose pixels change while nothing but the cursor blinks, over a few blink periods.
int BlinkingColumns(const std::string& display, const std::string& window, const std::string& scratch) {
  TBitmap first;
  if (!WindowPicture(display, window, scratch + "blink0.ppm", first)) return -1;
  std::vector<bool> changed(static_cast<size_t>(first.Width()), false);
  for (int i = 1; i < 8; ++i) {
    usleep(170000);
    TBitmap next;
    if (!WindowPicture(display, window, scratch + "blink.ppm", next) || next.Width() != first.Width()) return -1;
    for (int y = 120; y < std::min(first.Height(), next.Height()) - 40; ++y)
      for (int x = 0; x < first.Width(); ++x)
        if (first.GetPixel(x, y) != next.GetPixel(x, y)) changed[static_cast<size_t>(x)] = true;
  }
  return static_cast<int>(std::count(changed.begin(), changed.end(), true));
}

class PersonalizeOnTheDisplay : public ProgramOnDisplay {
 protected:
  // Tools > Quick Personalization, until the wizard is placed and has the keyboard.
  void OpenWizard(TXWindow& wizard) {
    MenuCommand(XK_t, XK_q);
    if (HasFatalFailure()) return;
    WaitForDialog("Quick Personalization", wizard);
  }
  // Next, a number of times, each followed by a pause for the page to come.
  void ClickNext(const TXWindow& wizard, int times) {
    for (int i = 0; i < times; ++i) {
      user->Click(wizard.X + kNextButton.x, wizard.Y + kNextButton.y);
      usleep(800000);
    }
  }
};

TEST_F(PersonalizeOnTheDisplay, FontSizeAndADarkInterfaceChosenInTheWizardAreKept) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  if (Shell("fc-list 'Liberation Mono' family").empty()) {
    if (DisplayRequired()) FAIL() << "the font Liberation Mono is missing (scripts/install-deps.sh installs it)";
    GTEST_SKIP() << "the font Liberation Mono is missing";
  }
  StartDisplay();
  if (HasFatalFailure() || IsSkipped()) return;
  // A settings file of its own that zex has never written: the first run.
  const std::string settings = WriteFile("settings.ini", "");
  const std::string doc = WriteFile("a.rtf", "{\\rtf1\\ansi Personal.\\par}");
  const std::string title = "Quorvale Word Processor - [a.rtf]";
  ASSERT_TRUE(zex.Start({std::string(ZEX_BINARY_DIR) + "/zex", "-sfn", settings, doc}, ProgramEnvironment(root, display),
                        root + "zex.log"));
  ASSERT_TRUE(WaitForWindow(display, title, main, 60)) << ReadWholeFile(root + "zex.log");

  // The offer comes once the start-up is done; Escape answers "No, I will do it later", and the
  // note on where to find the wizard is closed.
  TXWindow box;
  WaitForDialog("Confirm", box);
  if (HasFatalFailure()) return;
  user->Tap(XK_Escape);
  TXWindow note;
  WaitForDialog("Information", note);
  if (HasFatalFailure()) return;
  user->Tap(XK_Return);
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window never had the keyboard";
  ASSERT_TRUE(WaitForWindow(display, title, main, 30));
  TBitmap before;
  ASSERT_TRUE(WindowPicture(display, main.Id, root + "before.ppm", before));

  // Tools > Quick Personalization. The first page is the document text's.
  TXWindow wizard;
  OpenWizard(wizard);
  if (HasFatalFailure()) return;
  // The main window (its title names the wizard's demo document now) covers the screen meanwhile.
  usleep(800000);
  for (const TXWindow& w : ScreenWindows(display))
    if (w.Id == main.Id) main = w;
  EXPECT_GE(main.W, 1000) << "the main window was not maximised";

  // The font and the size: each list dropped by a click, the entry typed, Return.
  for (auto [at, typed] : {std::pair{kFontBox, "Liberation Mono"}, std::pair{kSizeBox, "12"}}) {
    user->Click(wizard.X + at.x, wizard.Y + at.y);
    usleep(400000);
    user->Type(typed);
    user->Tap(XK_Return);
    usleep(400000);
  }
  // Next through the toolbar style, buttons, Document Bar, autohide and Control Board pages to
  // the colours page.
  ClickNext(wizard, 6);

  // The interface colour pop-up, and its first dark swatch.
  const std::set<std::string> windows = ScreenWindowIds(display);
  user->Click(wizard.X + kColorBox.x, wizard.Y + kColorBox.y);
  TXWindow popup;
  ASSERT_TRUE(WaitForNewWindow(display, windows, 150, 150, popup, 20)) << "the interface colour pop-up did not open";
  const double unit = static_cast<double>(popup.W) / kPaletteSide;
  const double pitch = 30 * unit, side = 26 * unit, left = (popup.W - 6 * pitch - side) / 2;
  user->Click(popup.X + static_cast<int>(left + side / 2), popup.Y + static_cast<int>((34 + 32) * unit + side / 2));
  usleep(300000);
  user->Tap(XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, popup.Id); }, 20)) << "the pop-up stayed open";

  // The bars behind the wizard are dark now: the band's strip left of the wizard.
  usleep(800000);
  TBitmap dark;
  ASSERT_TRUE(WindowPicture(display, main.Id, root + "dark.ppm", dark));
  if (const char* keep = getenv("ZEX_KEEP_SCREENSHOT")) Shell("convert " + root + "dark.ppm " + std::string(keep) + "-wizard.png");
  const TRect barStrip{0, 30, std::min(150, wizard.X - main.X), 90};
  ASSERT_GT(barStrip.Width(), 20) << "the wizard covers the bars";
  EXPECT_LT(Brightness(dark, barStrip), Brightness(before, barStrip) - 60) << "the bars did not turn dark";

  // Next to the rulers and backup pages, then Finish.
  ClickNext(wizard, 3);
  ASSERT_TRUE(WaitFor([&] { return !ScreenWindowIds(display).count(wizard.Id); }, 30)) << "the wizard stayed";

  // Exit writes the settings.
  ExitFromTheMenu();
  if (HasFatalFailure()) return;
  const std::string written = ReadWholeFile(settings);
  EXPECT_NE(written.find("Mode0UI=" + std::to_string(kGuiDarkSwatches[0])), std::string::npos) << written;

  // The rich-text template as LibreOffice reads it.
  const std::string tmpl = FindFile(root + "home", "Normal.rtf");
  ASSERT_FALSE(tmpl.empty()) << "no template was written";
  const std::string flat = root + "template.fodt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{tmpl, flat, "OpenDocument Text Flat XML", ""}}));
  const std::string fodt = ReadWholeFile(flat);
  EXPECT_NE(fodt.find("style:font-name=\"Liberation Mono\""), std::string::npos) << ReadWholeFile(tmpl);
  EXPECT_NE(fodt.find("fo:font-size=\"12pt\""), std::string::npos) << ReadWholeFile(tmpl);
}

// The text cursor button of the wizard's first page opens the text cursor options; a thickness
// of 8 typed into the insert cursor's list and OK, then Finish: the document's cursor blinks 8
// pixels wide on the screen, where it was a thin line before.
TEST_F(PersonalizeOnTheDisplay, ACursorThicknessChosenInTheWizardShowsInTheDocument) {
  for (const char* tool : {"openbox", "xwininfo", "import"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string doc = WriteFile("a.rtf", "{\\rtf1\\ansi Cursor.\\par}");
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  // A click at the end of the text's line puts the cursor there.
  user->Click(main.X + 400, main.Y + 222);
  usleep(500000);
  const int before = BlinkingColumns(display, main.Id, root);
  ASSERT_GT(before, 0) << "no cursor blinks in the document";
  EXPECT_LE(before, 3);

  TXWindow wizard;
  OpenWizard(wizard);
  if (HasFatalFailure()) return;
  usleep(500000);
  user->Click(wizard.X + kCaretButton.x, wizard.Y + kCaretButton.y);
  TXWindow options;
  WaitForDialog("Text Cursor Options", options);
  if (HasFatalFailure()) return;
  user->Click(options.X + kInsertThickness.x, options.Y + kInsertThickness.y);
  usleep(400000);
  user->Type("8");
  user->Tap(XK_Return);
  usleep(300000);
  // OK is the default button.
  user->Tap(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !ScreenWindowIds(display).count(options.Id); }, 20)) << "the options stayed";
  ClickNext(wizard, 9);
  ASSERT_TRUE(WaitFor([&] { return !ScreenWindowIds(display).count(wizard.Id); }, 30)) << "the wizard stayed";
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window did not get the keyboard back";
  user->Click(main.X + 400, main.Y + 222);
  usleep(800000);
  const int after = BlinkingColumns(display, main.Id, root);
  EXPECT_GE(after, 7) << "before: " << before;
  EXPECT_LE(after, 10) << "before: " << before;
}

}  // namespace
