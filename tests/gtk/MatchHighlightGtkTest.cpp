// The match highlight on the display: a word double-clicked in a document LibreOffice wrote shows
// its other occurrences highlighted once the idle slices found them, as the headless host paints
// the same double click.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <cstdint>
#include <string>

#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "files/Dispatcher.h"
#include "panels/PanelHooks.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/UiConsts.h"
#include "platform/ui/Window.h"
#include "tests/support/DocText.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScreenLikeHeadless.h"

namespace {

class MatchHighlightOnTheDisplay : public ScreenLikeHeadless {};

// The client point of a window's point in the top-level window `top`.
TPoint InTop(TWindow* w, TWindow* top, TPoint local) {
  const TPoint a = w->ScreenToClient({0, 0}), b = top->ScreenToClient({0, 0});
  return {b.x - a.x + local.x, b.y - a.y + local.y};
}

// The pixels of an area in the highlight's yellow: two channels bright, the third dimmer (the
// page is white, grey and black).
long long YellowPixels(TBitmap& picture, const TRect& area) {
  long long n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const uint32_t c = static_cast<uint32_t>(picture.GetPixel(x, y));
      const int lo = c & 0xFF, mid = (c >> 8) & 0xFF, hi = (c >> 16) & 0xFF;
      n += mid > 220 && ((lo > 220 && hi < 190) || (hi > 220 && lo < 190));
    }
  return n;
}

TEST_F(MatchHighlightOnTheDisplay, ADoubleClickedWordShowsItsOtherOccurrences) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  std::ofstream(root + "words.txt") << "Harbor lights at dusk\nThe old harbor sleeps\nA harbor bell rings twice\n";
  const std::string doc = root + "words.rtf";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{root + "words.txt", doc, "Rich Text Format", ""}}));
  ASSERT_TRUE(SysFileExists(doc)) << "LibreOffice wrote no RTF";
  Start(doc, "words.rtf");
  if (HasFatalFailure() || IsSkipped()) return;

  // The headless host: the word "harbor" of the second line double-clicked, then idle passes
  // until the highlight's search is complete.
  TScreen highlightedHeadless;
  TPoint word{-1, -1};
  int32_t found = 0;
  {
    const std::string copy = HeadlessCopy(doc);
    InstallPanelHooks();  // the occurrences are found by the panels' search, as the program has it
    THeadlessMainWindow headless(root + "home", main.W, main.H);
    ASSERT_TRUE(headless.Open(copy)) << copy;
    TDoc* d = GetActiveDoc();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->Form, nullptr);
    const TPoint at = CharPoint(*d, 1, 10);  // inside "harbor"
    word = InTop(d->Form, headless.Form(), at);
    THeadlessDriver& driver = headless.Driver();
    driver.MouseDown(d->Form, at.x, at.y);
    driver.MouseUp(d->Form, at.x, at.y);
    driver.MouseDown(d->Form, at.x, at.y, WM_LBUTTONDBLCLK);
    driver.MouseUp(d->Form, at.x, at.y);
    driver.Pump();
    for (int i = 0; i < 200 && d->MatchState != -2; ++i) driver.AdvanceClock(50, 10);
    ASSERT_EQ(d->MatchState, -2) << "the highlight's search did not end";
    found = d->MatchCount();
    highlightedHeadless.Area = headless.ActiveDocWindowArea();
    highlightedHeadless.Picture.AssignBitmap(headless.Picture());
  }
  EXPECT_EQ(found, 3) << "the word and its two other occurrences, whatever their case";

  TScreen opened;
  ASSERT_TRUE(Settled(highlightedHeadless.Area, opened, nullptr, 60)) << "the document never settled\n"
                                                                      << ReadWholeFile(root + "zex.log");
  user->DoubleClick(main.X + word.x, main.Y + word.y);
  TScreen highlighted;
  // The selection shows at once; the other occurrences after the idle slices: the screen settles
  // once they are painted.
  ASSERT_TRUE(Settled(highlightedHeadless.Area, highlighted, &opened, 60)) << "the double click changed nothing";
  usleep(1500000);
  ASSERT_TRUE(Settled(highlightedHeadless.Area, highlighted, &opened, 60));
  Keep("highlighted", highlighted);
  // Two other words in yellow (the selected one shows the selection's colour over it).
  EXPECT_GT(YellowPixels(highlighted.Picture, highlighted.Area), 800);
  EXPECT_GT(YellowPixels(highlightedHeadless.Picture, highlightedHeadless.Area), 800);
  ExpectLikeHeadless("highlighted", highlighted, highlightedHeadless);
}

}  // namespace
