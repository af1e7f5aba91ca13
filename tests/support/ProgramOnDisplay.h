// The program on a private X server with a window manager, in a scratch home whose bin/ comes
// first on PATH (for launchers the tests put there), driven by a user at the X server.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/sys/Files.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFolders.h"
#include "tests/support/XSession.h"
#include "tests/support/Xvfb.h"

#include <X11/keysym.h>

class ProgramOnDisplay : public ::testing::Test {
 protected:
  std::string root;  // with "/"
  std::string display;
  TXvfb xvfb;
  TChild wm, zex;
  std::unique_ptr<TXUser> user;
  TXWindow main;

  void SetUp() override {
    char tmpl[] = "/tmp/zex-display-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    for (const char* dir : {"home", "tmp", "bin"}) SysForceDirectories(root + dir);
  }
  void TearDown() override {
    user.reset();
    zex.Stop(SIGTERM);
    wm.Stop(SIGTERM);
    if (!HasFailure()) SysRemoveTree(root);
  }
  // False (the test failed under CI, else is to be skipped) when a tool is missing.
  bool NeedTool(const char* tool) {
    if (!Shell(std::string("command -v ") + tool).empty()) return true;
    if (DisplayRequired()) ADD_FAILURE() << tool << " is missing (scripts/install-deps.sh installs it)";
    return false;
  }
  // A file of the scratch folder with this text; its path.
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = root + name;
    std::ofstream(path) << text;
    return path;
  }
  // The display, its window manager and zex on the document, until the main window with this
  // title is placed and has the keyboard. The caller returns when the test failed or was skipped.
  // `runAs` comes before the program on its command line (a tool that changes the user); the
  // switches come before the document (by default the program's own default settings). Once the
  // program has ended, a second call starts it again on the same display.
  void StartProgram(const std::string& document, const std::string& title,
                    const std::vector<std::string>& runAs = {},
                    const std::vector<std::string>& switches = {"-dss"}) {
    if (display.empty()) {
      StartDisplay();
      if (HasFatalFailure() || IsSkipped()) return;
    }
    const char* path = getenv("PATH");
    std::vector<std::string> env = ProgramEnvironment(root, display);
    env.push_back("PATH=" + root + "bin:" + (path ? path : "/usr/bin:/bin"));
    std::vector<std::string> command = runAs;
    command.push_back(std::string(ZEX_BINARY_DIR) + "/zex");
    command.insert(command.end(), switches.begin(), switches.end());
    command.push_back(document);
    ASSERT_TRUE(zex.Start(command, env, root + "zex.log"));
    ASSERT_TRUE(WaitForWindow(display, title, main, 60)) << ReadWholeFile(root + "zex.log");
    ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window never had the keyboard";
  }
  // The display with its window manager and a user at it. The caller returns when the test
  // failed or was skipped.
  void StartDisplay() {
    if (!xvfb.Start()) {
      if (DisplayRequired()) FAIL() << "Xvfb cannot start";
      GTEST_SKIP() << "Xvfb cannot start here";
    }
    display = xvfb.Display();
    ASSERT_TRUE(StartWindowManager(wm, display, root + "openbox.log"));
    user = std::make_unique<TXUser>(display);
    ASSERT_TRUE(user->Ok());
  }
  // The program built here copied to file (its folders made), as an installation holds it.
  void CopyProgramTo(const std::string& file) {
    ASSERT_TRUE(SysForceDirectories(file.substr(0, file.rfind('/'))));
    std::error_code ec;
    std::filesystem::copy_file(std::string(ZEX_BINARY_DIR) + "/zex", file,
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    chmod(file.c_str(), 0755);
  }
  // A menu command by the main menu's accelerators: the item's key only once the menu is on
  // the screen.
  void MenuCommand(unsigned long menuKey, unsigned long itemKey) {
    const std::set<std::string> before = ScreenWindowIds(display);
    user->Chord(XK_Alt_L, menuKey);
    TXWindow menu;
    ASSERT_TRUE(WaitForNewWindow(display, before, 50, 100, menu, 30)) << "the menu did not open";
    user->Tap(itemKey);
  }
  // File > Exit once the main window has the keyboard back; the program is expected to end with
  // status 0 within the time.
  void ExitFromTheMenu(int seconds = 60) {
    ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window did not get the keyboard back";
    user->Chord(XK_Alt_L, XK_f);
    usleep(500000);
    user->Tap(XK_x);
    ASSERT_EQ(zex.WaitExit(seconds), 0) << ReadWholeFile(root + "zex.log");
  }
  // A word selected by a double click at a point of the screen, and a size typed into the toolbar's
  // size box at another: a click into the box, End, two BackSpaces, the size, Return.
  void SizeThroughTheBox(int wordX, int wordY, int boxX, int boxY, const std::string& size) {
    user->DoubleClick(wordX, wordY);
    usleep(300000);
    user->Click(boxX, boxY);
    usleep(300000);
    user->Tap(XK_End);
    user->Tap(XK_BackSpace);
    user->Tap(XK_BackSpace);
    user->Type(size);
    user->Tap(XK_Return);
  }
  // The types of the Save As chooser's type box, in their order there.
  enum { kTypeRtf = 0, kTypeDoc = 1, kTypeDocx = 2, kTypeCod = 3, kTypeTxt = 4 };
  // The chooser's type box, at its lower right, opened by a click; its list opens on the entry
  // shown, and the arrow keys and Return choose another (the list may reach below the screen).
  void ChooseType(const TXWindow& chooser, int shown, int wanted) {
    constexpr int kTypeBoxFromRight = 90, kTypeBoxFromBottom = 70;
    const std::set<std::string> before = ScreenWindowIds(display);
    user->Click(chooser.X + chooser.W - kTypeBoxFromRight, chooser.Y + chooser.H - kTypeBoxFromBottom);
    TXWindow list;
    ASSERT_TRUE(WaitForNewWindow(display, before, 60, 40, list, 30)) << "the type box did not open";
    usleep(300000);
    for (int i = shown; i < wanted; ++i) user->Tap(XK_Down);
    for (int i = wanted; i < shown; ++i) user->Tap(XK_Up);
    user->Tap(XK_Return);
    usleep(300000);
  }
  // The dialog with this title, placed and holding the keyboard.
  void WaitForDialog(const std::string& title, TXWindow& dialog) {
    ASSERT_TRUE(WaitForWindow(display, title, dialog, 30)) << "no dialog \"" << title << "\"\n"
                                                           << ReadWholeFile(root + "zex.log");
    ASSERT_TRUE(user->WaitForFocus(dialog.Id, 30)) << "\"" << title << "\" never had the keyboard";
  }
  // A name typed over the text of the focused edit of a file dialog, and Return.
  void TypeName(const std::string& name) {
    user->Chord(XK_Control_L, XK_a);
    user->Type(name);
    user->Tap(XK_Return);
  }
  // The main window once its title names the document's file (a save is done then).
  void WaitForDocumentTitle(const std::string& name) {
    ASSERT_TRUE(WaitForWindow(display, "Quorvale Word Processor - [" + name + "]", main, 60))
        << "the window never took the name " << name << "\n"
        << ReadWholeFile(root + "zex.log");
    ASSERT_TRUE(user->WaitForFocus(main.Id, 30));
  }
  // The message box with this title, answered by a key; back once it is gone.
  void Answer(const std::string& title, unsigned long key) {
    TXWindow box;
    WaitForDialog(title, box);
    if (HasFatalFailure()) return;
    user->Tap(key);
    ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, box.Id); }, 30)) << "\"" << title << "\" stayed";
  }
};
