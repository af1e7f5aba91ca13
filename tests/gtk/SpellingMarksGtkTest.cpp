// Checking as you type as a user meets it on a private X server: zex on an RTF LibreOffice wrote,
// "teh quick " typed through the server's keys. The wavy mark in the mark colour stands under
// "teh" and none under "quick", and the page is the one the headless host paints after the same
// keys.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "document/DocFormBase.h"
#include "document/Document.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "platform/gfx/Bitmap.h"
#include "tests/support/DocText.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScreenLikeHeadless.h"

namespace {

class SpellingMarksOnTheDisplay : public ScreenLikeHeadless {
 protected:
  SpellingMarksOnTheDisplay() { picturePrefix = "spelling-"; }
};

// Pixels of the mark colour in the strip under a word's letters, from the middle of its line down
// to the line's bottom, in a picture whose main window stands at `origin`.
long long MarkPixels(TBitmap& picture, TPoint origin, TDoc& doc, int32_t par, int32_t from, int32_t to) {
  const TPoint start = doc.Form->ClientToTopLevel(CharPoint(doc, par, from, 0));
  const TPoint end = doc.Form->ClientToTopLevel(CharPoint(doc, par, to, 0));
  const uint32_t mark = GeneralOptions.SCULColor & 0xFFFFFF;
  auto near = [](uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d < -60 || d > 60) return false;
    }
    return true;
  };
  long long n = 0;
  for (int32_t y = start.y; y < start.y + doc.CaretHeight; ++y)
    for (int32_t x = start.x; x < end.x; ++x) {
      const uint32_t c = static_cast<uint32_t>(picture.GetPixel(origin.x + x, origin.y + y)) & 0xFFFFFF;
      n += near(c, mark);
    }
  return n;
}

TEST_F(SpellingMarksOnTheDisplay, ATypedMisspellingIsMarkedInTheMarkColourAndACorrectWordIsNot) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  std::ofstream(root + "plain.txt") << "The boat report\n";
  const std::string file = root + "plain.rtf";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{root + "plain.txt", file, "Rich Text Format", ""}}));
  ASSERT_TRUE(SysFileExists(file)) << "LibreOffice wrote no RTF";
  Start(file, "plain.rtf");
  if (HasFatalFailure() || IsSkipped()) return;
  THeadlessMainWindow headless(root + "home", main.W, main.H);
  SettingsLikeTheProgram();
  ASSERT_TRUE(headless.Open(HeadlessCopy(file)));
  constexpr long long kLineDark = 60;
  TScreen opened;
  ASSERT_TRUE(Settled(headless.ActiveDocWindowArea(), opened, nullptr, kLineDark))
      << "the document never showed\n" << ReadWholeFile(root + "zex.log");

  // The caret starts at the document's start.
  user->Type("teh quick ");
  headless.Type("teh quick ");
  headless.SettleSpelling();
  TScreen built, typed;
  built.Area = headless.ActiveDocWindowArea();
  built.Picture.AssignBitmap(headless.Picture());
  ASSERT_TRUE(SettledLike(built.Area, built, typed, &opened, {}, kLineDark)) << "the typed words never showed";
  Keep("typed", typed);
  ExpectLikeHeadless("typed", typed, built);
  TDoc* doc = GetActiveDoc();
  ASSERT_TRUE(doc && doc->Form);
  const TPoint onScreen{main.X, main.Y};
  EXPECT_GT(MarkPixels(typed.Picture, onScreen, *doc, 0, 0, 3), 10) << "no mark under \"teh\"";
  EXPECT_EQ(MarkPixels(typed.Picture, onScreen, *doc, 0, 4, 9), 0) << "a mark under \"quick\"";
  EXPECT_EQ(MarkPixels(typed.Picture, onScreen, *doc, 0, 10, 14), 0) << "a mark under \"The\"";
}

}  // namespace
