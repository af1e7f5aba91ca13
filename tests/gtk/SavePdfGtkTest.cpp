// Save as PDF in the program on a private X server, answered by key and mouse events through the
// X server as a user would: File > Save As PDF, a name typed into the save dialog, then in the
// options dialog Encrypt ticked and a password typed twice. The file is encrypted with AES-128
// (revision 4), its text reads back with the password, and the file goes to the desktop's
// launcher afterwards because "open in PDF reader" is on by default.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/ProgramOnDisplay.h"

namespace {

using SavePdfOnTheDisplay = ProgramOnDisplay;

TEST_F(SavePdfOnTheDisplay, EncryptedExportThroughTheMenuAndDialogs) {
  for (const char* tool : {"openbox", "xwininfo", "import", "qpdf", "pdftotext"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  // The desktop's launcher is one that notes what it is handed.
  const std::string opened = root + "opened";
  std::ofstream(root + "bin/xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << opened << "'\n";
  Shell("chmod 755 '" + root + "bin/xdg-open'");
  const std::string doc = root + "a.rtf";
  std::ofstream(doc) << "{\\rtf1\\ansi Quarterly figures for the board.\\par}";
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  TXUser& user = *this->user;

  // File > Save As PDF, by the menu's accelerators.
  MenuCommand(XK_f, XK_d);
  if (HasFatalFailure()) return;
  // The save dialog proposes the document's folder; a name typed over the proposed one.
  TXWindow chooser;
  WaitForDialog("Save Document As PDF", chooser);
  if (HasFatalFailure()) return;
  user.Chord(XK_Control_L, XK_a);
  user.Type("board.pdf");
  user.Tap(XK_Return);

  TXWindow dialog;
  WaitForDialog("Save as PDF", dialog);
  if (HasFatalFailure()) return;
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
}

}  // namespace
