// The program's own open and save dialogs on a private X server, met by keys as a user meets them:
// Ctrl+O and a typed path open a document, F12 and a bare name write "<name>.rtf" that LibreOffice
// reads; with the classic dialogs chosen in the settings the desktop's chooser comes instead, and
// Escape cancels it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/DocText.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

const char kTitle[] = "Quorvale Word Processor - [";

class FileDialogsOnTheDisplay : public ProgramOnDisplay {
 protected:
  bool Tools() {
    for (const char* tool : {"openbox", "xwininfo", "xprop", "soffice"})
      if (!NeedTool(tool)) return false;
    return true;
  }
};

TEST_F(FileDialogsOnTheDisplay, ATypedPathOpensAndABareNameSavesAsRtf) {
  if (!Tools()) GTEST_SKIP() << "a tool is missing";
  const std::string first = WriteFile("first.rtf", "{\\rtf1\\ansi The first letter.\\par}");
  SysForceDirectories(root + "drafts");
  WriteFile("drafts/second.rtf", "{\\rtf1\\ansi Harbour figures for the second quarter.\\par}");
  StartProgram(first, std::string(kTitle) + "first.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  // Ctrl+O, the path typed, Return: the document opens.
  user->Chord(XK_Control_L, XK_o);
  TXWindow dialog;
  WaitForDialog("Open", dialog);
  if (HasFatalFailure()) return;
  TypeName(root + "drafts/second.rtf");
  WaitForDocumentTitle("second.rtf");
  if (HasFatalFailure()) return;
  // F12, a bare name, Return: the file takes the type's extension, in the document's folder.
  user->Tap(XK_F12);
  WaitForDialog("Save Document As", dialog);
  if (HasFatalFailure()) return;
  TypeName("copy");
  WaitForDocumentTitle("copy.rtf");
  if (HasFatalFailure()) return;
  const std::string copy = root + "drafts/copy.rtf";
  ASSERT_TRUE(SysFileExists(copy)) << ReadWholeFile(root + "zex.log");
  const std::string text = copy + ".txt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{copy, text, "Text (encoded)", "UTF8"}}));
  EXPECT_NE(ReadWholeFile(text).find("Harbour figures for the second quarter."), std::string::npos);
  ExitFromTheMenu();
}

TEST_F(FileDialogsOnTheDisplay, ThePictureWindowKeepsItsProportionsWhenTheWindowManagerResizesIt) {
  if (!Tools() || !NeedTool("xdotool")) GTEST_SKIP() << "a tool is missing";
  const std::string first = WriteFile("first.rtf", "{\\rtf1\\ansi The first letter.\\par}");
  SysForceDirectories(root + "pics");
  // A white BMP of 240 x 160 pixels.
  {
    const int w = 240, h = 160, row = w * 3;
    std::string b(54 + row * h, '\xFF');
    auto put32 = [&b](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, b.size()), put32(6, 0), put32(10, 54), put32(14, 40), put32(18, w), put32(22, h);
    b[26] = 1, b[27] = 0, b[28] = 24, b[29] = 0;
    for (size_t at : {30, 34, 38, 42, 46, 50}) put32(at, 0);
    std::ofstream(root + "pics/picture.bmp", std::ios::binary) << b;
  }
  StartProgram(first, std::string(kTitle) + "first.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  // Insert > Picture: the picture dialog; the folder typed, then the picture chosen in the list.
  MenuCommand(XK_i, XK_p);
  if (HasFatalFailure()) return;
  TXWindow dialog;
  WaitForDialog("Open Picture", dialog);
  if (HasFatalFailure()) return;
  TypeName(root + "pics");
  usleep(300000);
  user->Tap(XK_Tab);
  user->Tap(XK_Down);
  usleep(500000);
  // The preview's "Preview" button, at the top right of the panel.
  user->Click(dialog.X + dialog.W - 41, dialog.Y + 49);
  const std::string title = "Preview (zoom: 100%)";
  TXWindow window;
  ASSERT_TRUE(WaitForWindow(display, title, window, 30)) << ReadWholeFile(root + "zex.log") << Shell("DISPLAY=" + display + " xwininfo -root -tree 2>&1 | grep -v 'has no name' | head -40");
  EXPECT_EQ(window.W, 246);
  EXPECT_EQ(window.H, 166);
  // The window manager is told the proportions to keep, and the window shows the picture's file
  // type as its icon (one 32-pixel picture, where the program's own icon comes in four sizes).
  const std::string hints = Shell("DISPLAY=" + display + " xprop -id " + window.Id + " WM_NORMAL_HINTS 2>&1");
  EXPECT_NE(hints.find("minimum aspect ratio"), std::string::npos) << hints;
  const std::string icon = Shell("DISPLAY=" + display + " xprop -id " + window.Id + " _NET_WM_ICON 2>&1 | grep -o 'Icon ([0-9]* x [0-9]*)'");
  EXPECT_EQ(icon, "Icon (32 x 32)\n");
  // The window manager makes it wider and lower: the picture keeps its proportions.
  Shell("DISPLAY=" + display + " xdotool windowsize " + std::to_string(std::stoul(window.Id, nullptr, 0)) +
        " 606 300 2>&1");
  int w = 0, h = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string info = Shell("DISPLAY=" + display + " xwininfo -id " + window.Id + " 2>/dev/null");
        const size_t wAt = info.find("Width:"), hAt = info.find("Height:");
        if (wAt == std::string::npos || hAt == std::string::npos) return false;
        w = std::atoi(info.c_str() + wAt + 6);
        h = std::atoi(info.c_str() + hAt + 7);
        return w != window.W && std::abs((w - 6) * 160 - (h - 6) * 240) <= 240;
      },
      30))
      << "the window is " << w << "x" << h;
  ASSERT_TRUE(user->WaitForFocus(window.Id, 30)) << "the picture window never had the keyboard";
  user->Tap(XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, window.Id); }, 30));
  WaitForDialog("Open Picture", dialog);
  if (HasFatalFailure()) return;
  user->Tap(XK_Escape);
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30));
  ExitFromTheMenu();
}

TEST_F(FileDialogsOnTheDisplay, TheClassicSettingBringsTheDesktopChooser) {
  if (!Tools()) GTEST_SKIP() << "a tool is missing";
  const std::string first = WriteFile("first.rtf", "{\\rtf1\\ansi The first letter.\\par}");
  const std::string settings = root + "settings.ini";
  std::ofstream(settings) << "[General]\nRunCount=1\nFlagsDOn=" << (0x7FFFFFFF & ~(1 << 19)) << "\n";
  StartProgram(first, std::string(kTitle) + "first.rtf]", {}, {"-sfn", settings});
  if (HasFatalFailure() || IsSkipped()) return;
  user->Chord(XK_Control_L, XK_o);
  TXWindow chooser;
  WaitForDialog("Open", chooser);
  if (HasFatalFailure()) return;
  // The desktop's chooser has no "Files of type" row of ours: its place-bar and path bar stand at
  // the top. Our dialog would have taken 75 % of the screen.
  const std::string geometry = Shell("xwininfo -root -display " + display + " | grep -E 'Width|Height'");
  int screenW = 0, screenH = 0;
  sscanf(geometry.c_str(), " Width: %d Height: %d", &screenW, &screenH);
  EXPECT_FALSE(chooser.W == screenW * 3 / 4 && chooser.H == screenH * 3 / 4)
      << "our own dialog came: " << chooser.W << "x" << chooser.H;
  user->Tap(XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, chooser.Id); }, 30)) << "the chooser stayed";
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30));
  ExitFromTheMenu();
}

}  // namespace
