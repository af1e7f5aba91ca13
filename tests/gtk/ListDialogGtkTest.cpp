// The bullets and numbering dialog as a user meets it on a private X server, in a document
// LibreOffice wrote from three lines: everything selected, Format > List..., the numbered tab, the
// "1)" entry of the gallery double-clicked, OK; Ctrl+S saves, and LibreOffice finds the three
// paragraphs as items of a list labelled "1)".
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GfxTypes.h"
#include "tests/support/DialogsOnDisplay.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

class ListDialogOnTheDisplay : public DialogsOnDisplay {};

// Where the dialog's parts are, in its client area (the form's own layout at 96 DPI).
constexpr int kNumberedTabX = 320, kNumberedTabY = 20;
// The gallery's cells: four columns 121 pixels apart from the list's inner edge, one row.
constexpr int kGalleryLeft = 17, kGalleryCellWidth = 121, kGalleryRowY = 258 + 80;
// The upper tab control and the command column right of the gallery.
constexpr TRect kTabCtrl1{136, 8, 576, 226}, kGalleryBar{506, 258, 576, 446};

TEST_F(ListDialogOnTheDisplay, AGalleryListChosenByADoubleClickNumbersTheSelectedParagraphs) {
  if (!NeedTool("import")) GTEST_SKIP() << "import missing";
  StartOnWrittenRtf("Anchors aweigh\nBoats afloat\nCrews ashore\n");
  if (HasFatalFailure() || IsSkipped()) return;

  user->Chord(XK_Control_L, XK_a);
  MenuCommand(XK_o, XK_l);
  if (HasFatalFailure()) return;
  TXWindow dialog;
  WaitForDialog("List", dialog);
  if (HasFatalFailure()) return;

  // The numbered tab shows the numbered lists of the gallery: the entry for no list, "1.", "1)".
  user->Click(dialog.X + kNumberedTabX, dialog.Y + kNumberedTabY);
  usleep(500000);
  user->DoubleClick(dialog.X + kGalleryLeft + 2 * kGalleryCellWidth + kGalleryCellWidth / 2, dialog.Y + kGalleryRowY);
  usleep(500000);
  // The gallery's command column and the button that adds the list draw their pictures; the
  // latter wholly inside the tab control (its green plus at the picture's right).
  TBitmap shown(1, 1, pf32bit);
  ASSERT_TRUE(WindowPicture(display, dialog.Id, root + "dialog.ppm", shown));
  auto count = [&shown](const TRect& r, auto test) {
    int n = 0;
    for (int y = std::max(0, r.top); y < std::min(r.bottom, shown.Height()); ++y)
      for (int x = std::max(0, r.left); x < std::min(r.right, shown.Width()); ++x) {
        const TColor c = shown.GetPixel(x, y);
        n += test(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
      }
    return n;
  };
  const auto blue = [](int r, int g, int b) { return b > r + 60 && b > g + 20; };
  const auto green = [](int r, int g, int b) { return g > r + 30 && g > b + 30; };
  EXPECT_GT(count(kGalleryBar, blue), 40) << "the gallery's commands show no pictures";
  EXPECT_GT(count(kTabCtrl1, green), 10) << "the add button's picture is cut off";
  Confirm("the list dialog");
  if (HasFatalFailure()) return;

  SaveAndConvert();
  if (HasFatalFailure()) return;
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", savedFodt, "list|Anchors aweigh|1|)",
                       "list|Boats afloat|1|)", "list|Crews ashore|1|)"},
                      60, &report))
      << report << ReadWholeFile(writtenRtf).substr(0, 3000);
}

}  // namespace
