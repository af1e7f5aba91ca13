// The program's own open and save dialogs on a private X server, met by keys as a user meets them:
// Ctrl+O and a typed path open a document, F12 and a bare name write "<name>.rtf" that LibreOffice
// reads; with the classic dialogs chosen in the settings the desktop's chooser comes instead, and
// Escape cancels it.
#include <gtest/gtest.h>

#include <algorithm>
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
    for (const char* tool : {"openbox", "xwininfo", "soffice"})
      if (!NeedTool(tool)) return false;
    return true;
  }
  // A name typed over the edit's text and Return.
  void TypeName(const std::string& name) {
    user->Chord(XK_Control_L, XK_a);
    user->Type(name);
    user->Tap(XK_Return);
  }
  void WaitForTitle(const std::string& name) {
    ASSERT_TRUE(WaitForWindow(display, kTitle + name + "]", main, 60))
        << "the window never took the name " << name << "\n"
        << ReadWholeFile(root + "zex.log");
    ASSERT_TRUE(user->WaitForFocus(main.Id, 30));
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
  WaitForTitle("second.rtf");
  if (HasFatalFailure()) return;
  // F12, a bare name, Return: the file takes the type's extension, in the document's folder.
  user->Tap(XK_F12);
  WaitForDialog("Save Document As", dialog);
  if (HasFatalFailure()) return;
  TypeName("copy");
  WaitForTitle("copy.rtf");
  if (HasFatalFailure()) return;
  const std::string copy = root + "drafts/copy.rtf";
  ASSERT_TRUE(SysFileExists(copy)) << ReadWholeFile(root + "zex.log");
  const std::string text = copy + ".txt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{copy, text, "Text (encoded)", "UTF8"}}));
  EXPECT_NE(ReadWholeFile(text).find("Harbour figures for the second quarter."), std::string::npos);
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
