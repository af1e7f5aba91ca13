// The Go To window as a user meets it on a private X server, in a
// document LibreOffice wrote with one paragraph a page: Edit > Go To..., 3 and Enter put the
// caret on page 3 while the window floats above the main window; Close, a typed letter and
// Ctrl+S put the letter at the start of the third paragraph of the saved file, as LibreOffice
// reads it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/support/DialogsOnDisplay.h"

namespace {

class GoToOnTheDisplay : public DialogsOnDisplay {
 protected:
  // Four paragraphs, each on a page of its own; the second holds a bookmark.
  void StartOnPages() {
    for (const char* tool : {"openbox", "xwininfo", "xprop", "soffice"})
      if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
    const std::string fodt = WriteFile(
        "pages.fodt",
        R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:p>Harbour one.</text:p>
<text:p text:style-name="P1"><text:bookmark text:name="Quay"/>Harbour two.</text:p>
<text:p text:style-name="P1">Harbour three.</text:p>
<text:p text:style-name="P1">Harbour four.</text:p>
</office:text></office:body></office:document>
)");
    rtf = root + "pages.rtf";
    ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{fodt, rtf, "Rich Text Format", ""}}));
    ASSERT_NE(ReadWholeFile(rtf).find("Harbour three"), std::string::npos) << "LibreOffice wrote no RTF";
    StartProgram(rtf, "Quorvale Word Processor - [pages.rtf]");
  }
  std::string rtf;
};

TEST_F(GoToOnTheDisplay, PageThreeByNumberThenTypingThere) {
  StartOnPages();
  if (HasFatalFailure() || IsSkipped()) return;
  MenuCommand(XK_e, XK_g);
  if (HasFatalFailure()) return;
  TXWindow goTo;
  WaitForDialog("Go To", goTo);
  if (HasFatalFailure()) return;
  const std::string state = Shell("DISPLAY=" + display + " xprop -id " + goTo.Id + " _NET_WM_STATE 2>/dev/null");
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
  user->Type("3");
  user->Tap(XK_Return);
  usleep(300000);
  // "Close" at the window's bottom right, 8 pixels in from its edges.
  user->Click(goTo.X + goTo.W - 8 - 40, goTo.Y + goTo.H - 8 - 11);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, goTo.Id); }, 30))
      << "the window stayed at " << goTo.X << "," << goTo.Y << " " << goTo.W << "x" << goTo.H << "\n"
      << Windows();
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window did not get the keyboard back";
  user->Type("X");

  const std::string saved = ReadWholeFile(rtf);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(rtf) != saved; }, 60))
      << "the document was not saved\n"
      << ReadWholeFile(root + "zex.log") << Windows();
  const std::string txt = root + "saved.txt";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{rtf, txt, "Text (encoded)", "UTF8,LF"}}));
  const std::string out = ReadWholeFile(txt);
  EXPECT_NE(out.find("XHarbour three."), std::string::npos) << out;
  EXPECT_NE(out.find("Harbour two."), std::string::npos) << out;
}

}  // namespace
