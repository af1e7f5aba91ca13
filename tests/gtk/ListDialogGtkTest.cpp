// The bullets and numbering dialog as a user meets it on a private X server, in a document
// LibreOffice wrote from three lines: everything selected, Format > List..., the numbered tab, the
// "1)" entry of the gallery double-clicked, OK; Ctrl+S saves, and LibreOffice finds the three
// paragraphs as items of a list labelled "1)".
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/gfx/Bitmap.h"
#include "tests/support/DialogsOnDisplay.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

class ListDialogOnTheDisplay : public DialogsOnDisplay {
 protected:
  // zex on an RTF that LibreOffice wrote from three lines.
  void StartOnThreeParagraphs() {
    for (const char* tool : {"openbox", "xwininfo", "soffice", "python3", "import"})
      if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
    const std::string text = WriteFile("start.txt", "Anchors aweigh\nBoats afloat\nCrews ashore\n");
    writtenRtf = root + "written.rtf";
    ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{text, writtenRtf, "Rich Text Format", ""}}));
    ASSERT_FALSE(ReadWholeFile(writtenRtf).empty()) << "LibreOffice wrote no RTF";
    StartProgram(writtenRtf, "Quorvale Word Processor - [written.rtf]");
  }
};

// Where the dialog's parts are, in its client area (the form's own layout at 96 DPI).
constexpr int kNumberedTabX = 320, kNumberedTabY = 20;
// The gallery's cells: four columns 121 pixels apart from the list's inner edge, one row.
constexpr int kGalleryLeft = 17, kGalleryCellWidth = 121, kGalleryRowY = 258 + 80;

TEST_F(ListDialogOnTheDisplay, AGalleryListChosenByADoubleClickNumbersTheSelectedParagraphs) {
  StartOnThreeParagraphs();
  if (HasFatalFailure() || IsSkipped()) return;

  user->Chord(XK_Control_L, XK_a);
  MenuCommand(XK_o, XK_l);
  if (HasFatalFailure()) return;
  TXWindow dialog;
  WaitForDialog("List", dialog);
  if (HasFatalFailure()) return;
  if (const char* snap = getenv("ZEX_LIST_DIALOG_SNAP")) SnapWindow(display, dialog.Id, std::string(snap) + "-0.ppm");

  // The numbered tab shows the numbered lists of the gallery: the entry for no list, "1.", "1)".
  user->Click(dialog.X + kNumberedTabX, dialog.Y + kNumberedTabY);
  usleep(500000);
  if (const char* snap = getenv("ZEX_LIST_DIALOG_SNAP")) SnapWindow(display, dialog.Id, std::string(snap) + "-1.ppm");
  user->DoubleClick(dialog.X + kGalleryLeft + 2 * kGalleryCellWidth + kGalleryCellWidth / 2, dialog.Y + kGalleryRowY);
  usleep(500000);
  if (const char* snap = getenv("ZEX_LIST_DIALOG_SNAP")) SnapWindow(display, dialog.Id, std::string(snap) + "-2.ppm");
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
