// The Hot Keys dialog as a user meets it on a private X server: F9 puts the main window in full
// screen and F9 again (the keyboard still the window's) gives it its size back; Tools > Hot Keys
// gives Bold a free key by the mouse and the keyboard (the lists of categories and commands
// scrolling by their bars on the way); that key on a selected word and Ctrl+S make LibreOffice
// read the word as bold, and the settings written at Exit hold the new key. A picture of the
// dialog is kept in the temporary folder for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/Captions.h"
#include "commands/Command.h"
#include "commands/HotKeyDialogs.h"
#include "commands/HotKeys.h"
#include "controls/ListBoxEx.h"
#include "controls/ScrollBarEx.h"
#include "foundation/HexText.h"
#include "platform/host/headless/Driver.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/HeadlessPlaces.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProgramOnDisplay.h"

#include <X11/keysym.h>

namespace {

constexpr uint32_t kBold = 12120;
// Ctrl+Shift+F11: no command has it by default.
constexpr THotKeyCode kNewKey = MakeHotKey(4 | 1, 0x7A);

// Places in the dialog's client area.
struct TDialogPlaces {
  TPoint FontCategory, Bold, Box, Assign, Ok;
  // The far arrows of the scroll bars of the commands (along the bottom, the Font commands being
  // wider than the column) and of the categories (down the side, there being more than fit), and
  // the lists' rectangles.
  TPoint CommandsRightArrow, CategoriesDownArrow;
  TRect Commands, Categories;
  bool Found = false, Scrolls = false;
};

// The centre of a scroll bar's far arrow, when the bar shows.
bool FarArrow(TScrollBarEx& bar, TWindow* top, TPoint& out) {
  if (!bar.Visible() || !bar.PartVisible(TScrollBarEx::sbSecondArrow)) return false;
  const TPoint c = CentreIn(&bar, top);
  const TRect r = bar.PartRect(TScrollBarEx::sbSecondArrow);
  out = {c.x - bar.Width() / 2 + (r.left + r.right) / 2, c.y - bar.Height() / 2 + (r.top + r.bottom) / 2};
  return true;
}

TRect RectIn(TWindow* w, TWindow* top) {
  const TPoint c = CentreIn(w, top);
  return {c.x - w->Width() / 2, c.y - w->Height() / 2, c.x - w->Width() / 2 + w->Width(), c.y - w->Height() / 2 + w->Height()};
}

// The centre of the list's item with this text, which is clicked; false when the list has none
// shown.
bool ItemCentre(TListBox* list, TWindow* top, const WideString& text, TPoint& out) {
  for (size_t i = 0; i < list->Items.size(); ++i)
    if (list->Items[i] == text) {
      const TRect r = list->ItemRect(static_cast<int>(i));
      if (r.IsEmpty()) return false;
      const TPoint c = CentreIn(list, top);
      out = {c.x - list->Width() / 2 + (r.left + r.right) / 2, c.y - list->Height() / 2 + (r.top + r.bottom) / 2};
      list->SetItemIndex(static_cast<int>(i));
      list->Click();
      return true;
    }
  return false;
}

// The same dialog built without a display, at the default settings.
TDialogPlaces PlacesWithoutADisplay(const std::string& home) {
  TDialogPlaces p;
  THeadlessDriver driver;
  TScopedHome scoped(home);
  InstallCommandLayer();
  driver.AddStep([&p](THeadlessDriver& d, TWindow* dialog) {
    auto* cats = dynamic_cast<TListBox*>(d.FindControl("CatLstBx"));
    auto* commands = dynamic_cast<TListBox*>(d.FindControl("CmdLstBx"));
    if (cats && commands && dialog && ItemCentre(cats, dialog, u"Font", p.FontCategory) &&
        ItemCentre(commands, dialog, GetCommandCaption(kBold, 2), p.Bold)) {
      p.Box = CentreIn(d.FindControl("HotKey"), dialog);
      p.Assign = CentreIn(d.FindButton("Assign"), dialog);
      p.Ok = CentreIn(d.FindButton("OK"), dialog);
      p.Found = true;
      auto* catsEx = dynamic_cast<TListBoxEx*>(cats);
      auto* commandsEx = dynamic_cast<TListBoxEx*>(commands);
      if (catsEx && commandsEx) {
        catsEx->UpdateScrollBar();
        commandsEx->UpdateScrollBar();
        p.Commands = RectIn(commands, dialog);
        p.Categories = RectIn(cats, dialog);
        p.Scrolls = FarArrow(commandsEx->HorizontalScrollBar(), dialog, p.CommandsRightArrow) &&
                    FarArrow(catsEx->ScrollBar(), dialog, p.CategoriesDownArrow);
      }
    }
    d.ClickButton("Cancel");
  });
  ShowHotKeysDialog();
  return p;
}

// The keys of a command in the override blob of a settings file (empty when it has no record).
std::vector<uint32_t> StoredKeys(const std::string& path, uint32_t command) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const size_t at = all.find("HotKeyOverridesEx=");
  if (at == std::string::npos) return {};
  const size_t start = at + 18, end = all.find_first_of("\r\n", start);
  const std::string blob = HexToBytes(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
  auto u32 = [&blob](size_t pos) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(blob[pos + i]);
    return v;
  };
  for (size_t pos = 0; pos + 8 <= blob.size();) {
    const uint32_t id = u32(pos), n = u32(pos + 4);
    if (id == 0 || pos + 8 + 4 * size_t(n) > blob.size()) break;
    if (id == command) {
      std::vector<uint32_t> keys;
      for (uint32_t i = 0; i < n; ++i) keys.push_back(u32(pos + 8 + 4 * i));
      return keys;
    }
    pos += 8 + 4 * size_t(n);
  }
  return {};
}

using HotKeysDialogOnTheDisplay = ProgramOnDisplay;

TEST_F(HotKeysDialogOnTheDisplay, AKeyGivenToBoldMakesAWordBoldAndIsKept) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice", "python3"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const TDialogPlaces places = PlacesWithoutADisplay(root + "home");
  ASSERT_TRUE(places.Found) << "the dialog built without a display has no Bold";
  // Not a first run: no Quick Personalization offer.
  const std::string settings = WriteFile("settings.ini", "[General]\nRunCount=1\n");
  const std::string doc = WriteFile("a.rtf", "{\\rtf1\\ansi Harbour boats in the bay.\\par}");
  const std::string title = "Quorvale Word Processor - [a.rtf]";
  StartProgram(doc, title, {}, {"-sfn", settings});
  if (HasFatalFailure() || IsSkipped()) return;

  // F9 into full screen and back.
  const TXWindow before = main;
  user->Tap(XK_F9);
  TXWindow now;
  ASSERT_TRUE(WaitFor([&] { return WaitForWindow(display, title, now, 5) && now.H > before.H; }, 30))
      << "F9 did not fill the screen (" << now.W << " x " << now.H << ")";
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "in full screen the window lost the keyboard";
  user->Tap(XK_F9);
  // The window manager gives the frame back in steps: the size is judged once it is whole. (The
  // place is not judged: the host puts the frame back at the client's full-screen corner.)
  const bool back = WaitFor([&] { return WaitForWindow(display, title, now, 5) && now.W == before.W && now.H == before.H; }, 30);
  EXPECT_TRUE(back) << "F9 again did not give the window its size back: " << now.W << " x " << now.H << " (was "
                    << before.W << " x " << before.H << ")";
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30));

  // Tools > Hot Keys: Font, Bold, the new key in the box, Assign, OK.
  MenuCommand(XK_t, XK_k);
  if (HasFatalFailure()) return;
  TXWindow dialog;
  WaitForDialog("Hot Keys", dialog);
  if (HasFatalFailure()) return;
  user->Click(dialog.X + places.FontCategory.x, dialog.Y + places.FontCategory.y);
  user->Click(dialog.X + places.Bold.x, dialog.Y + places.Bold.y);
  // The columns cut nothing for good: the commands, wider than their column, scroll sideways by
  // the bar along its bottom, and the categories, more than fit, scroll down by the bar at the side.
  EXPECT_TRUE(places.Scrolls) << "the lists have no scroll bars";
  if (places.Scrolls) {
    auto listChanges = [&](const TRect& list, TPoint arrow, const char* what) {
      TBitmap a, b;
      ASSERT_TRUE(WindowPicture(display, dialog.Id, root + "list-a.ppm", a));
      for (int i = 0; i < 4; ++i) user->Click(dialog.X + arrow.x, dialog.Y + arrow.y);
      EXPECT_TRUE(WaitFor([&] {
        return WindowPicture(display, dialog.Id, root + "list-b.ppm", b) && DifferentShare(a, list, b, list) > 0.02;
      }, 10)) << what << " did not scroll";
    };
    listChanges(places.Commands, places.CommandsRightArrow, "the commands");
    listChanges(places.Categories, places.CategoriesDownArrow, "the categories");
  }
  user->Click(dialog.X + places.Box.x, dialog.Y + places.Box.y);
  user->Press(XK_Control_L, true);
  user->Press(XK_Shift_L, true);
  user->Tap(XK_F11);
  user->Press(XK_Shift_L, false);
  user->Press(XK_Control_L, false);
  const std::string shot = root + "dialog.ppm";
  usleep(500000);
  ASSERT_TRUE(SnapWindow(display, dialog.Id, shot));
  if (const char* keep = getenv("ZEX_KEEP_SCREENSHOT")) Shell("convert " + shot + " " + std::string(keep) + "-hotkeys.png");
  Shell("convert " + shot + " " + ::testing::TempDir() + "/hotkeys-dialog.png");
  user->Click(dialog.X + places.Assign.x, dialog.Y + places.Assign.y);
  usleep(300000);
  user->Click(dialog.X + places.Ok.x, dialog.Y + places.Ok.y);
  ASSERT_TRUE(WaitFor([&] { return !ScreenWindowIds(display).count(dialog.Id) && !WindowViewable(display, dialog.Id); }, 20))
      << "the dialog stayed";
  ASSERT_TRUE(user->WaitForFocus(main.Id, 20)) << "the main window did not get the keyboard back";

  // The first word selected, the new key, Ctrl+S.
  user->Press(XK_Control_L, true);
  user->Press(XK_Shift_L, true);
  user->Tap(XK_Right);
  user->Tap(XK_F11);
  user->Press(XK_Shift_L, false);
  user->Press(XK_Control_L, false);
  const std::string original = ReadWholeFile(doc);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != original; }, 60)) << "Ctrl+S saved nothing\n"
                                                                           << ReadWholeFile(root + "zex.log");

  // Exit writes the settings with Bold's keys.
  user->Chord(XK_Alt_L, XK_f);
  usleep(500000);
  user->Tap(XK_x);
  ASSERT_EQ(zex.WaitExit(30), 0) << ReadWholeFile(root + "zex.log");
  EXPECT_EQ(StoredKeys(settings, kBold), (std::vector<uint32_t>{MakeHotKey(4, 'B'), kNewKey})) << ReadWholeFile(settings);

  // LibreOffice reads the first word as bold.
  const std::string fodt = root + "a.fodt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, fodt, "OpenDocument Text Flat XML", ""}}));
  std::string report;
  EXPECT_TRUE(RunTool({"python3", std::string(ZEX_SOURCE_DIR) + "/tests/files/check_fodt.py", fodt,
                       "span|Harbour|fo:font-weight=bold"},
                      60, &report))
      << report << ReadWholeFile(doc);
}

}  // namespace
