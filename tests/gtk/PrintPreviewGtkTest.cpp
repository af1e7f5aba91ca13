// Print preview on a private X server, as a user meets it: Ctrl+F2 shows the one page of a short
// letter in the middle of the window; letters, Return, BackSpace and Delete typed there change
// nothing; Esc leaves the preview, after which typing edits again and Ctrl+S saves only that.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "tests/support/ProgramOnDisplay.h"

#include <X11/keysym.h>

namespace {

class PrintPreviewOnTheDisplay : public ProgramOnDisplay {
 protected:
  // The window's picture, in ROOT/name.ppm, once two in a row differ by no more than the caret's
  // blink.
  bool Settled(const std::string& name, TBitmap& out) {
    const std::string file = root + name + ".ppm", now = root + "now.ppm";
    if (!SnapWindow(display, main.Id, file)) return false;
    return WaitFor([&] {
      if (!SnapWindow(display, main.Id, now)) return false;
      const long long changed = ChangedPixels(file, now);
      Shell("cp '" + now + "' '" + file + "'");
      return changed >= 0 && changed < 80 && WindowPicture(display, main.Id, file, out);
    }, 30);
  }
  long long Changed(const std::string& a, const std::string& b) {
    return ChangedPixels(root + a + ".ppm", root + b + ".ppm");
  }
  // The run of pixels of one colour that goes from x in the direction of step.
  static int Run(const TBitmap& b, int x, int y, int step) {
    const TColor c = b.GetPixel(x, y) & 0xFFFFFF;
    int n = 0;
    for (; x >= 0 && x < b.Width() && (b.GetPixel(x, y) & 0xFFFFFF) == c; x += step) ++n;
    return n;
  }
  // The widest run of white pixels in a row of the picture: the page where it crosses the row.
  static bool WhiteRun(const TBitmap& b, int y, int& left, int& right) {
    int best = 0;
    for (int x = 0, run = 0; x < b.Width(); ++x) {
      run = (b.GetPixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? run + 1 : 0;
      if (run > best) {
        best = run;
        right = x;
        left = x - run + 1;
      }
    }
    return best > 0;
  }
};

TEST_F(PrintPreviewOnTheDisplay, ThePageStandsCentredAndKeysLeaveTheDocumentAlone) {
  for (const char* tool : {"openbox", "xwininfo", "import"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string doc = root + "letter.rtf";
  std::ofstream(doc) << "{\\rtf1\\ansi Short line.\\par}";
  // No toolbars, no board beside the document.
  const std::string settings = WriteFile("settings.ini", "[General]\nRunCount=1\n[View]\nToolbars=0\nControlBoard=0\n");
  StartProgram(doc, "Quorvale Word Processor - [letter.rtf]", {}, {"-dss", "-sfn", settings});
  if (HasFatalFailure() || IsSkipped()) return;
  TBitmap editing(1, 1);
  ASSERT_TRUE(Settled("editing", editing)) << "the document never settled";
  const std::string original = ReadWholeFile(doc);

  user->Chord(XK_Control_L, XK_F2);
  TBitmap preview(1, 1);
  ASSERT_TRUE(WaitFor([&] { return Settled("preview", preview) && Changed("editing", "preview") > 2000; }, 30))
      << "no preview on the screen\n" << ReadWholeFile(root + "zex.log");
  // The page, at the height of the window's middle, has as much of the background on its left as
  // on its right.
  int left = 0, right = 0;
  const int y = preview.Height() / 2;
  ASSERT_TRUE(WhiteRun(preview, y, left, right));
  ASSERT_GT(right - left, preview.Width() / 5) << "no page across the window's middle";
  ASSERT_TRUE(left > 1 && right < preview.Width() - 2);
  // Past the page's frame line.
  const int spaceLeft = Run(preview, left - 2, y, -1), spaceRight = Run(preview, right + 2, y, 1);
  EXPECT_LE(std::abs(spaceLeft - spaceRight), 24)
      << "the page stands off the middle: " << spaceLeft << " pixels of room on its left, " << spaceRight
      << " on its right (the window: " << root << "preview.ppm)";

  // Keys that would edit the document change nothing in the preview: letters are not typed, and
  // the editing commands of the other keys are refused, each with its reason.
  user->Type("xyz");
  for (const unsigned long key : {XK_Return, XK_BackSpace, XK_Delete}) {
    user->Tap(key);
    Answer("Information", XK_Return);
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30));
  TBitmap typed(1, 1);
  ASSERT_TRUE(Settled("typed", typed));
  EXPECT_LT(Changed("preview", "typed"), 80) << "the preview changed under the keys";

  // Esc leaves the preview: the editing view comes back and the keys edit again.
  user->Tap(XK_Escape);
  TBitmap back(1, 1);
  EXPECT_TRUE(WaitFor([&] { return Settled("back", back) && Changed("editing", "back") < 200; }, 30))
      << "Esc did not leave the preview (the window: " << root << "back.ppm)";
  user->Chord(XK_Control_L, XK_End);
  user->Type("Q");
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(doc) != original; }, 60))
      << "the document was not saved\n" << ReadWholeFile(root + "zex.log");
  const std::string saved = ReadWholeFile(doc);
  EXPECT_NE(saved.find("Short line.Q"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("xyz"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("\\par\\par"), std::string::npos) << saved;
}

}  // namespace
