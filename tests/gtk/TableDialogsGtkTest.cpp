// The table dialogs as a user meets them on a private X server, in a document LibreOffice wrote:
// Table > Insert Table..., 3 columns and 3 rows typed, Enter; a word typed in the first cell;
// Table > Table Properties..., a width of 80 %, the first row repeated as a header, the whole
// table given outside borders of 1 1/2 pt, the first cell shaded, OK; Ctrl+S saves, and
// LibreOffice finds the table, the borders and the shading in the saved file; the header row and
// the width are read from the RTF, since LibreOffice's import drops repeated rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>

#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/DialogsOnDisplay.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

class TableDialogsOnTheDisplay : public DialogsOnDisplay {
 protected:
  // The edit that an accelerator focuses, emptied and given a number.
  void TypeInto(unsigned long key, const std::string& number) {
    user->Chord(XK_Alt_L, key);
    user->Tap(XK_End);
    for (int i = 0; i < 12; ++i) user->Tap(XK_BackSpace);
    user->Type(number);
  }
  void NextPage(int times) {
    for (int i = 0; i < times; ++i) user->Chord(XK_Control_L, XK_Tab);
    usleep(300000);
  }
};

TEST_F(TableDialogsOnTheDisplay, InsertedTableAndItsPropertiesAreSaved) {
  StartOnWrittenRtf();
  if (HasFatalFailure() || IsSkipped()) return;
  const std::string doc = writtenRtf;

  // Table > Insert Table...: 3 columns, 3 rows, Enter.
  user->Chord(XK_Control_L, XK_Home);
  MenuCommand(XK_a, XK_i);
  if (HasFatalFailure()) return;
  TXWindow insert;
  WaitForDialog("Insert Table", insert);
  if (HasFatalFailure()) return;
  TypeInto(XK_c, "3");
  TypeInto(XK_r, "3");
  user->Tap(XK_Return);
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the insert dialog stayed open\n" << Windows();
  user->Type("Alpha");

  // Table > Table Properties..., the menu's last item ("p" marks Split Cells too).
  MenuCommand(XK_a, XK_Up);
  if (HasFatalFailure()) return;
  user->Tap(XK_Return);
  TXWindow props;
  WaitForDialog("Table Properties", props);
  if (HasFatalFailure()) return;
  // The Table page: 80 (percent).
  TypeInto(XK_w, "80");
  // The Row page (Ctrl+Tab): the header row.
  NextPage(1);
  user->Chord(XK_Alt_L, XK_r);
  // The Borders page: the whole table, 1 1/2 pt, "Set outside borders".
  NextPage(3);
  // A combo box's accelerator opens its list, on the entry shown.
  user->Chord(XK_Alt_L, XK_m);
  usleep(300000);
  user->Tap(XK_Down);
  user->Tap(XK_Return);
  user->Chord(XK_Alt_L, XK_w);
  usleep(300000);
  for (int i = 0; i < 3; ++i) user->Tap(XK_Down);
  user->Tap(XK_Return);
  usleep(300000);
  user->Click(props.X + 237, props.Y + 292);
  usleep(300000);
  // The Shading page: the current cell, a colour from the palette under the box.
  NextPage(1);
  const std::set<std::string> shown = ScreenWindowIds(display);
  user->Click(props.X + 114, props.Y + 107);
  TXWindow palette;
  ASSERT_TRUE(WaitForNewWindow(display, shown, 50, 50, palette, 30))
      << "the palette did not open\n" << Windows() << "pictures: " << root;
  usleep(300000);
  user->Click(palette.X + palette.W / 2, palette.Y + palette.H / 2);
  usleep(500000);
  ASSERT_TRUE(user->WaitForFocus(props.Id, 30)) << "the palette stayed\n" << Windows();
  user->Tap(XK_Return);
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the properties dialog stayed open\n" << Windows();

  SaveAndConvert();
  if (HasFatalFailure()) return;
  const std::string fodt = savedFodt;
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", fodt, "table|3|3",
                       "cell|Alpha|fo:border-left=1.5pt solid #000000|fo:border-top=1.5pt solid #000000|fo:background-color=#ff7f50"},
                      60, &report))
      << report << ReadWholeFile(doc).substr(0, 4000);
  // LibreOffice's RTF import drops repeated header rows: the saved row definitions tell.
  const std::string rtf = ReadWholeFile(doc);
  const size_t firstRow = rtf.find("\\trowd"), secondRow = rtf.find("\\trowd", firstRow + 1);
  ASSERT_NE(secondRow, std::string::npos);
  EXPECT_NE(rtf.substr(firstRow, secondRow - firstRow).find("\\trhdr"), std::string::npos);
  EXPECT_EQ(rtf.substr(secondRow).find("\\trhdr"), std::string::npos);
  EXPECT_NE(rtf.find("\\trwWidth4000"), std::string::npos) << "80 % of the text";
  if (HasFailure()) {
    std::string xml = ReadWholeFile(fodt);
    const size_t at = xml.find("table-cell-properties");
    ADD_FAILURE() << xml.substr(at == std::string::npos ? 0 : at > 200 ? at - 200 : 0, 3000);
  }
}

}  // namespace
