// Help and favourites as a user meets them on a private X server: F1 in the Print dialog of the
// running program says once that this build has no web site, and Organize Favorites, opened from
// the Favorites button's drop-down, moves the link to a deleted document to the trash with
// "Remove Obsolete".
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "commands/ParamCommands.h"
#include "foundation/Paths.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "shell/Favorites.h"
#include "tests/support/BandOnScreen.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/ProgramOnDisplay.h"
#include "tests/support/ScratchHome.h"

namespace {

// Lists the entry names of a folder. Because of the error code, a folder that cannot be opened
// gives an empty set instead of an exception, so a test can poll a trash folder that may not exist
// yet.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
  return names;
}

using HelpOnTheDisplay = ProgramOnDisplay;

TEST_F(HelpOnTheDisplay, F1InThePrintDialogSaysOnceThatNoWebSiteIsConfigured) {
  if (!NeedTool("openbox") || !NeedTool("xwininfo")) GTEST_SKIP() << "tools missing";
  const std::string doc = WriteFile("a.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Some words.\\par}");
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  user->Chord(XK_Control_L, XK_p);
  TXWindow print;
  WaitForDialog("Print", print);
  if (HasFatalFailure()) return;
  // The message box is a window of its own above the dialog.
  std::set<std::string> before = ScreenWindowIds(display);
  // The ids were taken before the key, so a window found on the screen but not among them came
  // after F1.
  user->Tap(XK_F1);
  TXWindow box;
  ASSERT_TRUE(WaitForNewWindow(display, before, 100, 50, box, 30)) << "F1 said nothing\n"
                                                                    << ReadWholeFile(root + "zex.log");
  // Return goes to the window that has the keyboard, so the box must have it first or the key
  // could land in the Print dialog.
  ASSERT_TRUE(user->WaitForFocus(box.Id, 30));
  user->Tap(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !ScreenWindowIds(display).count(box.Id); }, 20)) << "the message stayed";
  // The second F1 has to reach the Print dialog; otherwise its silence would prove nothing.
  ASSERT_TRUE(user->WaitForFocus(print.Id, 30)) << "the Print dialog did not get the keyboard back";
  // Said once: a second F1 opens nothing.
  before = ScreenWindowIds(display);
  user->Tap(XK_F1);
  TXWindow second;
  // Success here means that no window comes, so the wait runs to its limit: 3, where the first box
  // was given 30.
  EXPECT_FALSE(WaitForNewWindow(display, before, 100, 50, second, 3)) << "a second F1 said it again";
  user->Tap(XK_Escape);
  EXPECT_TRUE(WaitFor([&] { return !ScreenWindowIds(display).count(print.Id); }, 20)) << "Esc left the dialog";
}

// The dialog runs inside the test process on a scratch home, while FavoritesInTheProgram drives
// the started program from outside.
class FavoritesOnTheDisplay : public ScratchHome {};

TEST_F(FavoritesOnTheDisplay, RemoveObsoleteMovesTheDeadLinkToTheTrash) {
  // LeakSanitizer does not report what this thread allocates while this object lives, here to the
  // end of the test.
  __lsan::ScopedDisabler noLeakChecks;
  // Two documents made favourites; one of them is deleted afterwards.
  const std::string kept = root + "kept.rtf", gone = root + "gone.rtf";
  std::ofstream(kept) << "{\\rtf1 kept\\par}";
  std::ofstream(gone) << "{\\rtf1 gone\\par}";
  ASSERT_TRUE(AddDocumentsToFavorites({Utf8ToWide(kept), Utf8ToWide(gone)}));
  unlink(gone.c_str());
  const std::string folder = WideToUtf8(FavoritesFolder());
  // Deleting the document leaves its link behind: two entries must remain, one of them dead, or
  // there is nothing obsolete to remove.
  ASSERT_EQ(Names(folder).size(), 2u);

  // Destruction runs in reverse order of declaration: the form goes first, then the host, and the
  // X server object last.
  TXvfb xvfb;
  std::string why;
  std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
  if (!host) ZEX_NO_DISPLAY(why);
  std::unique_ptr<TOrgFavForm> form = CreateForm<TOrgFavForm>(nullptr);
  form->Show();
  ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the dialog never showed";
  Settle(*host);
  auto* remove = form->Find<TControl>("RmvBtn");
  ASSERT_NE(remove, nullptr);
  // The button must be enabled now, since its turning disabled is the sign below that the click
  // was handled.
  ASSERT_TRUE(remove->Enabled());
  ClickOn(*host, remove, remove->Width() / 2, remove->Height() / 2);
  // In a freedesktop trash, files/ holds the trashed entries and their records lie in info/ beside
  // it, so one link counts as one name.
  const std::string trash = Home() + "/.local/share/Trash/files/";
  ASSERT_TRUE(PumpUntil(*host, [&] { return !remove->Enabled(); })) << "the click did not reach the button";
  const std::set<std::string> left = Names(folder), trashed = Names(trash);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left.begin()->find("kept"), std::string::npos) << *left.begin();
  ASSERT_EQ(trashed.size(), 1u);
  EXPECT_NE(trashed.begin()->find("gone"), std::string::npos) << *trashed.begin();
  form->Hide();
}


using FavoritesInTheProgram = ProgramOnDisplay;

TEST_F(FavoritesInTheProgram, OrganizeFromTheDropDownRemovesTheDeadLink) {
  __lsan::ScopedDisabler noLeakChecks;
  if (!NeedTool("openbox") || !NeedTool("xwininfo") || !NeedTool("import")) GTEST_SKIP() << "tools missing";
  const std::string kept = WriteFile("kept.rtf", "{\\rtf1\\ansi kept\\par}");
  const std::string gone = WriteFile("gone.rtf", "{\\rtf1\\ansi gone\\par}");
  // Both made favourites in the program's home; one document is deleted afterwards.
  const std::string home = root + "home", data = home + "/.local/share";
  std::string folder;
  {
    // FavoritesFolder and AddFavorite run in the test process, so its environment points at the
    // program's home while they work, with ResetPathState after each switch. The old values are
    // copied into strings because setenv may invalidate what getenv returned.
    const char* h = getenv("HOME");
    const char* d = getenv("XDG_DATA_HOME");
    const std::string savedHome = h ? h : "", savedData = d ? d : "";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    ResetPathState();
    folder = WideToUtf8(FavoritesFolder());
    const bool added = AddFavorite({Utf8ToWide(kept), u"", u""}) && AddFavorite({Utf8ToWide(gone), u"", u""});
    setenv("HOME", savedHome.c_str(), 1);
    if (d) setenv("XDG_DATA_HOME", savedData.c_str(), 1); else unsetenv("XDG_DATA_HOME");
    ResetPathState();
    // Checked only after the environment is restored: a failed ASSERT leaves the test at once and
    // would carry the changed home into later tests.
    ASSERT_TRUE(added);
  }
  // A search from the end limited to position 0 can match only at the start, so this demands that
  // the folder lies under the temporary root.
  ASSERT_EQ(folder.rfind(root, 0), 0u) << folder;
  unlink(gone.c_str());
  ASSERT_EQ(Names(folder).size(), 2u);

  StartProgram(kept, "Quorvale Word Processor - [kept.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  TBandDropDown favorites = LayOutBandDropDown(root + "layout", main.W, main.H, 0, 1260);
  ASSERT_FALSE(favorites.Clicks.empty()) << "the Favorites button is not on the File toolbar";
  TBitmap screen;
  ASSERT_TRUE(WindowPicture(display, main.Id, root + "main.png", screen));
  ASSERT_TRUE(AlignOnScreen(favorites, screen, 120)) << "the Favorites button is not on the screen: " << root + "main.png";
  const std::set<std::string> before = ScreenWindowIds(display);
  // The click points are relative to the main window; adding its corner makes them screen
  // positions.
  for (const TPoint& p : favorites.Clicks) user->Click(main.X + p.x, main.Y + p.y);
  TXWindow menu;
  ASSERT_TRUE(WaitForNewWindow(display, before, 60, 20, menu, 30)) << "the Favorites drop-down did not open";
  user->Tap(XK_o);
  TXWindow dialog;
  WaitForDialog("Organize Favorites", dialog);
  if (HasFatalFailure()) return;
  TBitmap open;
  ASSERT_TRUE(WindowPicture(display, dialog.Id, root + "organize.png", open));
  user->Chord(XK_Alt_L, XK_r);
  const std::string trash = data + "/Trash/files/";
  // The program is a process of its own, so its work is awaited by polling the disk, not by
  // pumping events.
  ASSERT_TRUE(WaitFor([&] { return Names(trash).size() == 1; }, 20)) << "nothing reached the trash";
  EXPECT_NE(Names(trash).begin()->find("gone"), std::string::npos) << *Names(trash).begin();
  const std::set<std::string> left = Names(folder);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left.begin()->find("kept"), std::string::npos) << *left.begin();
  // Used once, the button is greyed: its place on the dialog changes, the rest stays.
  TBitmap after;
  ASSERT_TRUE(WaitFor([&] {
    // Each try takes a new picture, and the sizes are compared first so that a mere change of
    // width does not count.
    return WindowPicture(display, dialog.Id, root + "organized.png", after) && after.Width() == open.Width() &&
           DifferentShare(open, TRect(0, 0, open.Width(), open.Height()), after, TRect(0, 0, after.Width(), after.Height())) > 0;
  }, 10)) << "the dialog did not change";
  user->Tap(XK_Escape);
}

}  // namespace
