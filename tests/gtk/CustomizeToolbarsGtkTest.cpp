// Customizing a toolbar on a private X server, as a user does it: the Settings menu (the arrow of
// the Options button) opens the Customize Toolbars dialog, the first of the available commands
// is dragged onto the File toolbar and OK is pressed; after Exit the settings file's "Toolbars"
// value holds the command in the File toolbar's list, and zex started again shows the changed
// toolbar. Where the controls stand is read from the same windows built without a display. The
// dialog's instruction lines fit inside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "controls/AdvCombo.h"
#include "controls/CommandBar.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "foundation/ConfigMan.h"
#include "foundation/HexText.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Paths.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "shell/CommandBarBand.h"
#include "shell/CustomizeToolbars.h"
#include "shell/MainForm.h"
#include "tests/support/HeadlessPlaces.h"
#include "tests/support/ProgramOnDisplay.h"

#include <X11/keysym.h>

namespace {

// Places in the client areas of the main window and the dialog.
struct TPlaces {
  TPoint SettingsArrowFromRight;  // the Options button's arrow, x from the window's right edge
  TPoint FileButton;              // the File toolbar's first button
  TRect FileToolbar;
  TPoint FirstAvailable;          // in the dialog
  uint32_t FirstAvailableCommand = 0;
  int32_t MainWidth = 0;
  // The right edge of the longest instruction line at its own width, the dialog's width, and the
  // rows the instructions take (measured without a display).
  int32_t InstructionsRight = 0, DialogWidth = 0, InstructionsTop = 0, InstructionsBottom = 0;
};

// The same main window and dialog built without a display, at the default settings.
TPlaces PlacesWithoutADisplay(const std::string& home) {
  TPlaces p;
  THeadlessDriver driver;
  TScopedHome scoped(home);
  InstallCommandLayer();
  RegisterShellControls();
  CreateToolbarManager();
  LoadToolbarImages(true, 1);
  {
    std::unique_ptr<TForm> form = CreateMainForm();
    Application().SetMainForm(form.get());
    StartupInProgress = false;
    form->SetBounds(0, 0, 1280, 1000);
    form->Show();
    auto* main = static_cast<TMainForm2*>(form.get());
    main->RefreshInterface();
    TCommandBarBand* band = main->Band();
    if (!band->Bars[kHelpToolbar]) return p;
    for (TWindow* c : band->Bars[kHelpToolbar]->Children())
      if (auto* b = dynamic_cast<TCommandBarButton*>(c); b && b->Command() == 640 && b->IsArrowPart) {
        const TPoint at = CentreIn(b, form.get());
        p.SettingsArrowFromRight = {form->Width() - at.x, at.y};
      }
    if (ShowCustomizeToolbarsDialog()) {
      TCustomizeToolbarsForm* dlg = CustomizeToolbarsForm();
      p.MainWidth = form->Width();
      TCommandBar* file = band->Bars[0];
      const TPoint f = CentreIn(file, form.get());
      p.FileToolbar = {f.x - file->Width() / 2, f.y - file->Height() / 2, f.x + file->Width() / 2,
                       f.y + file->Height() / 2};
      for (TWindow* c : file->Children())
        if (dynamic_cast<TCommandBarButton*>(c)) {
          p.FileButton = CentreIn(c, form.get());
          break;
        }
      if (!dlg->CommandsBar->Children().empty()) {
        TWindow* first = dlg->CommandsBar->Children().front();
        p.FirstAvailable = CentreIn(first, dlg);
        p.FirstAvailableCommand = static_cast<uint32_t>(first->Tag);
      }
      p.DialogWidth = dlg->Width();
      p.InstructionsTop = dlg->InfoLbl[0]->Top();
      for (TLabel* label : dlg->InfoLbl) {
        p.InstructionsRight = std::max(p.InstructionsRight, label->BoundsRect().right);
        p.InstructionsBottom = std::max(p.InstructionsBottom, label->BoundsRect().bottom);
      }
      dlg->Close();
      FreeClosedCustomizeToolbarsDialog();
    }
    Application().SetMainForm(nullptr);
    StartupInProgress = true;
  }
  FreeToolbarManager();
  return p;
}

// The File toolbar's stored list in a settings file (empty when it has none of its own).
std::vector<uint32_t> StoredFileToolbar(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const size_t at = all.find("\nToolbars=");
  if (at == std::string::npos) return {};
  const size_t start = at + 10, end = all.find_first_of("\r\n", start);
  const std::string hex = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
  TToolbarSettings s;
  s.LoadFromBytes(HexToBytes(hex));
  return s.CommandLists[0] ? *s.CommandLists[0] : std::vector<uint32_t>{};
}

using CustomizeToolbarsOnTheDisplay = ProgramOnDisplay;

TEST_F(CustomizeToolbarsOnTheDisplay, ACommandDraggedOntoTheFileToolbarIsKept) {
  if (!NeedTool("openbox") || !NeedTool("xwininfo") || !NeedTool("import")) GTEST_SKIP() << "tools missing";
  const TPlaces places = PlacesWithoutADisplay(root + "home");
  ASSERT_GT(places.FirstAvailableCommand, 0u);
  ASSERT_GT(places.MainWidth, 0);
  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  display = xvfb.Display();
  ASSERT_TRUE(StartWindowManager(wm, display, root + "openbox.log"));
  // Not the first run: the offer of Quick Personalization is not made.
  const std::string settings = WriteFile("settings.ini", "[General]\nRunCount=1\n");
  const std::string doc = WriteFile("a.rtf", "{\\rtf1\\ansi Customizing.\\par}");
  const std::string title = "Quorvale Word Processor - [a.rtf]";
  ASSERT_TRUE(zex.Start({std::string(ZEX_BINARY_DIR) + "/zex", "-sfn", settings, doc}, ProgramEnvironment(root, display),
                        root + "zex.log"));
  ASSERT_TRUE(WaitForWindow(display, title, main, 60)) << ReadWholeFile(root + "zex.log");
  user = std::make_unique<TXUser>(display);
  ASSERT_TRUE(user->Ok());
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30));
  TBitmap before;
  ASSERT_TRUE(WindowPicture(display, main.Id, root + "before.ppm", before));

  // The Settings menu, and its Customize Toolbars item by its accelerator.
  std::set<std::string> windows = ScreenWindowIds(display);
  user->Click(main.X + main.W - places.SettingsArrowFromRight.x, main.Y + places.SettingsArrowFromRight.y);
  TXWindow menu;
  ASSERT_TRUE(WaitForNewWindow(display, windows, 50, 50, menu, 20)) << "the Settings menu did not open";
  user->Tap(XK_b);
  TXWindow dialog;
  WaitForDialog("Customize Toolbars", dialog);
  if (HasFatalFailure()) return;
  // The main window covers the screen meanwhile.
  ASSERT_TRUE(WaitForWindow(display, title, main, 30));
  // The instructions fit the dialog: no text stands at its right edge on the screen (the display's
  // font runs wider than the one measured without it, so the dialog there is wider too).
  EXPECT_LE(places.InstructionsRight, places.DialogWidth);
  EXPECT_GE(dialog.W, places.DialogWidth);
  TBitmap shown;
  ASSERT_TRUE(WindowPicture(display, dialog.Id, root + "dialog.ppm", shown));
  int dark = 0;
  for (int y = places.InstructionsTop; y < std::min(places.InstructionsBottom, shown.Height()); ++y)
    for (int x = std::max(0, shown.Width() - 6); x < shown.Width(); ++x)
      if (((shown.GetPixel(x, y) >> 8) & 0xFF) < 0x80) ++dark;
  EXPECT_EQ(dark, 0) << "text cut at the dialog's right edge (the dialog: " << root << "dialog.ppm)";

  // The first available command onto the File toolbar's first button, then OK.
  user->Drag(dialog.X + places.FirstAvailable.x, dialog.Y + places.FirstAvailable.y, main.X + places.FileButton.x,
             main.Y + places.FileButton.y);
  usleep(500000);
  // OK is the default button.
  ASSERT_TRUE(user->WaitForFocus(dialog.Id, 10)) << "the dialog lost the keyboard";
  user->Tap(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !ScreenWindowIds(display).count(dialog.Id); }, 20)) << "the dialog stayed";

  // Exit writes the settings.
  ExitFromTheMenu();
  if (HasFatalFailure()) return;
  const std::vector<uint32_t> stored = StoredFileToolbar(settings);
  EXPECT_NE(std::find(stored.begin(), stored.end(), places.FirstAvailableCommand), stored.end())
      << ReadWholeFile(settings);

  // Started again, the File toolbar is not the one it was.
  ASSERT_TRUE(zex.Start({std::string(ZEX_BINARY_DIR) + "/zex", "-dss", "-sfn", settings, doc},
                        ProgramEnvironment(root, display), root + "zex2.log"));
  ASSERT_TRUE(WaitForWindow(display, title, main, 60)) << ReadWholeFile(root + "zex2.log");
  usleep(500000);
  TBitmap after;
  ASSERT_TRUE(WindowPicture(display, main.Id, root + "after.ppm", after));
  ASSERT_EQ(after.Width(), before.Width());
  EXPECT_GT(DifferentShare(before, places.FileToolbar, after, places.FileToolbar), 0.01);
}

}  // namespace
