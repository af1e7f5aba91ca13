// Save as PDF in the program on a private X server, answered by key and mouse events through the
// X server as a user would: File > Save As PDF, a name typed into the save dialog, then in the
// options dialog Encrypt ticked and a password typed twice. The file is encrypted with AES-128
// (revision 4), its text reads back with the password, and the file goes to the desktop's
// launcher afterwards because "open in PDF reader" is on by default.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/Files.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFolders.h"
#include "tests/support/XSession.h"
#include "tests/support/Xvfb.h"

#include <X11/keysym.h>

namespace {

class SavePdfOnTheDisplay : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/zex-savepdf-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    for (const char* dir : {"home", "tmp", "bin"}) SysForceDirectories(root + dir);
  }
  void TearDown() override {
    if (!HasFailure()) SysRemoveTree(root);
  }
  bool NeedTool(const char* tool) {
    if (!Shell(std::string("command -v ") + tool).empty()) return true;
    if (DisplayRequired()) ADD_FAILURE() << tool << " is missing (scripts/install-deps.sh installs it)";
    return false;
  }
};

TEST_F(SavePdfOnTheDisplay, EncryptedExportThroughTheMenuAndDialogs) {
  for (const char* tool : {"openbox", "xwininfo", "import", "qpdf", "pdftotext"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  TXvfb xvfb;
  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  const std::string display = xvfb.Display();
  TChild wm;
  ASSERT_TRUE(StartWindowManager(wm, display, root + "openbox.log"));
  // The desktop's launcher is one that notes what it is handed.
  const std::string opened = root + "opened";
  std::ofstream(root + "bin/xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << opened << "'\n";
  Shell("chmod 755 '" + root + "bin/xdg-open'");
  const std::string doc = root + "a.rtf";
  std::ofstream(doc) << "{\\rtf1\\ansi Quarterly figures for the board.\\par}";
  const char* path = getenv("PATH");
  std::vector<std::string> env = ProgramEnvironment(root, display);
  env.push_back("PATH=" + root + "bin:" + (path ? path : "/usr/bin:/bin"));
  TChild zex;
  ASSERT_TRUE(zex.Start({std::string(ZEX_BINARY_DIR) + "/zex", "-dss", doc}, env, root + "zex.log"));
  TXWindow main;
  ASSERT_TRUE(WaitForWindow(display, "Quorvale Word Processor - [a.rtf]", main, 60)) << ReadWholeFile(root + "zex.log");
  TXUser user(display);
  ASSERT_TRUE(user.Ok());
  ASSERT_TRUE(user.WaitForFocus(main.Id, 30)) << "the main window never had the keyboard";

  // File > Save As PDF, by the menu's accelerators; "d" only once the menu is on the screen.
  const std::set<std::string> before = ScreenWindowIds(display);
  user.Chord(XK_Alt_L, XK_f);
  TXWindow menu;
  ASSERT_TRUE(WaitForNewWindow(display, before, 50, 100, menu, 30)) << "the File menu did not open";
  user.Tap(XK_d);
  // The save dialog proposes the document's folder; a name typed over the proposed one.
  TXWindow chooser;
  ASSERT_TRUE(WaitForWindow(display, "Save Document As PDF", chooser, 30)) << "no save dialog\n"
                                                                           << ReadWholeFile(root + "zex.log");
  ASSERT_TRUE(user.WaitForFocus(chooser.Id, 30)) << "the save dialog never had the keyboard";
  usleep(300000);
  user.Chord(XK_Control_L, XK_a);
  user.Type("board.pdf");
  user.Tap(XK_Return);

  TXWindow dialog;
  ASSERT_TRUE(WaitForWindow(display, "Save as PDF", dialog, 30)) << "no options dialog\n"
                                                                 << ReadWholeFile(root + "zex.log");
  ASSERT_TRUE(user.WaitForFocus(dialog.Id, 30)) << "the options dialog never had the keyboard";
  // Encrypt, then the password and its retyping, each box clicked as a user would.
  user.Click(dialog.X + 12 + 10, dialog.Y + 186 + 10);
  user.Click(dialog.X + 190 + 40, dialog.Y + 185 + 11);
  user.Type("tulip42");
  user.Click(dialog.X + 190 + 40, dialog.Y + 210 + 11);
  user.Type("tulip42");
  // The dialog as it was before OK, kept beside the build for a look.
  const std::string shot = std::string(ZEX_BINARY_DIR) + "/tests/save-as-pdf-dialog.png";
  Shell("DISPLAY=" + display + " import -silent -window " + dialog.Id + " '" + shot + "'");
  user.Tap(XK_Return);

  const std::string pdf = root + "board.pdf";
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(opened).find(pdf) != std::string::npos; }, 60))
      << "the exported file was not opened; launcher got \"" << ReadWholeFile(opened) << "\"\n"
      << ReadWholeFile(root + "zex.log");
  const std::string encryption = Shell("qpdf --password=tulip42 --show-encryption '" + pdf + "' 2>&1");
  EXPECT_NE(encryption.find("R = 4"), std::string::npos) << encryption;
  EXPECT_NE(encryption.find("AESv2"), std::string::npos) << encryption;
  EXPECT_NE(Shell("pdftotext -upw tulip42 '" + pdf + "' - 2>&1").find("Quarterly figures for the board."),
            std::string::npos);
  EXPECT_EQ(Shell("pdftotext '" + pdf + "' - 2>&1").find("Quarterly"), std::string::npos);
  zex.Stop(SIGTERM);
  wm.Stop(SIGTERM);
}

}  // namespace
