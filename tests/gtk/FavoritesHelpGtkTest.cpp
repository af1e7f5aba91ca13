// Help and favourites as a user meets them on a private X server: F1 in the Print dialog of the
// running program says once that this build has no web site, and Organize Favorites' "Remove
// Obsolete", clicked through the X server, moves the link to a deleted document to the trash.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "commands/ParamCommands.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "shell/Favorites.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/ProgramOnDisplay.h"
#include "tests/support/ScratchHome.h"

namespace {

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
  user->Tap(XK_F1);
  TXWindow box;
  ASSERT_TRUE(WaitForNewWindow(display, before, 100, 50, box, 30)) << "F1 said nothing\n"
                                                                    << ReadWholeFile(root + "zex.log");
  ASSERT_TRUE(user->WaitForFocus(box.Id, 30));
  user->Tap(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !ScreenWindowIds(display).count(box.Id); }, 20)) << "the message stayed";
  ASSERT_TRUE(user->WaitForFocus(print.Id, 30)) << "the Print dialog did not get the keyboard back";
  // Said once: a second F1 opens nothing.
  before = ScreenWindowIds(display);
  user->Tap(XK_F1);
  TXWindow second;
  EXPECT_FALSE(WaitForNewWindow(display, before, 100, 50, second, 3)) << "a second F1 said it again";
  user->Tap(XK_Escape);
  EXPECT_TRUE(WaitFor([&] { return !ScreenWindowIds(display).count(print.Id); }, 20)) << "Esc left the dialog";
}

class FavoritesOnTheDisplay : public ScratchHome {};

TEST_F(FavoritesOnTheDisplay, RemoveObsoleteMovesTheDeadLinkToTheTrash) {
  __lsan::ScopedDisabler noLeakChecks;
  // Two documents made favourites; one of them is deleted afterwards.
  const std::string kept = root + "kept.rtf", gone = root + "gone.rtf";
  std::ofstream(kept) << "{\\rtf1 kept\\par}";
  std::ofstream(gone) << "{\\rtf1 gone\\par}";
  ASSERT_TRUE(AddDocumentsToFavorites({Utf8ToWide(kept), Utf8ToWide(gone)}));
  unlink(gone.c_str());
  const std::string folder = WideToUtf8(FavoritesFolder());
  ASSERT_EQ(Names(folder).size(), 2u);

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
  ASSERT_TRUE(remove->Enabled());
  ClickOn(*host, remove, remove->Width() / 2, remove->Height() / 2);
  const std::string trash = Home() + "/.local/share/Trash/files/";
  ASSERT_TRUE(PumpUntil(*host, [&] { return !remove->Enabled(); })) << "the click did not reach the button";
  const std::set<std::string> left = Names(folder), trashed = Names(trash);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left.begin()->find("kept"), std::string::npos) << *left.begin();
  ASSERT_EQ(trashed.size(), 1u);
  EXPECT_NE(trashed.begin()->find("gone"), std::string::npos) << *trashed.begin();
  form->Hide();
}

}  // namespace
