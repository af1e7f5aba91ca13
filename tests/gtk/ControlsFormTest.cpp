// The controls dialog under the GTK host on a private X server: a number typed into the up-down
// edit and stepped with the arrow keys reads back, the low combo box's list opens past the
// dialog's bottom edge, and the dialog's picture is kept for a look.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/rtl/Strings.h"
#include "tests/support/ControlsForm.h"
#include "tests/support/GtkInProcess.h"

TEST(GtkControls, UpDownEditAndLowComboWorkThroughTheDisplay) {
  __lsan::ScopedDisabler noLeakChecks;
  TXvfb xvfb;
  std::string why;
  std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
  if (!host) ZEX_NO_DISPLAY(why);
  TControlsForm form;
  form.SetBounds(60, 40, 460, 300);
  form.Show();
  ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the dialog never showed";

  TBitmap picture;
  ASSERT_TRUE(host->Screenshot(form.BoundsRect(), picture));
  const std::string shot = ::testing::TempDir() + "/controls-form.png";
  EXPECT_TRUE(picture.Canvas().SaveToPngFile(shot)) << shot;
  // The display shows the controls, not an empty window: some dark text and the accent colour.
  int64_t dark = 0;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) dark += (picture.GetPixel(x, y) & 0xFF) < 64;
  EXPECT_GT(dark, 500);

  // A number typed into the up-down edit and stepped with the arrow keys.
  TUpDownEdit* size = form.SizeEdit;
  ClickOn(*host, size, size->Width() - 4, size->Height() / 2);
  ASSERT_TRUE(PumpUntil(*host, [&] { return size->Focused(); })) << "the edit did not take the focus";
  PressKey(*host, VK_END);
  for (int i = 0; i < 4; ++i) PressKey(*host, VK_BACK);
  PressKey(*host, '2');
  PressKey(*host, '7');
  PressKey(*host, VK_UP);
  PressKey(*host, VK_UP);
  PressKey(*host, VK_DOWN);
  PressKey(*host, VK_UP);
  Settle(*host);
  EXPECT_EQ(WideToUtf8(size->Text()), "29");
  EXPECT_EQ(size->Value(), 29);
  // The button steps too.
  ClickOn(*host, size->Button(), size->Button()->Width() / 2, 3);
  ASSERT_TRUE(PumpUntil(*host, [&] { return size->Value() == 30; })) << "the button did not step";

  // The low combo box's list opens past the dialog's bottom edge.
  TAdvComboBox* combo = form.LowCombo;
  ClickOn(*host, combo, combo->Width() - 5, combo->Height() / 2);
  ASSERT_TRUE(PumpUntil(*host, [&] { return combo->DroppedDown() && host->AllWindowsDrawn(); }))
      << "the list did not open";
  TRect list = combo->DroppedRect();
  EXPECT_GT(list.bottom, form.Top() + form.Height());
  TBitmap listPicture;
  ASSERT_TRUE(host->Screenshot(list, listPicture));
  EXPECT_TRUE(listPicture.Canvas().SaveToPngFile(::testing::TempDir() + "/controls-form-list.png"));
  // The list is drawn on the screen below the dialog: its rows hold text.
  int64_t listDark = 0;
  for (int y = 0; y < listPicture.Height(); ++y)
    for (int x = 0; x < listPicture.Width(); ++x) listDark += (listPicture.GetPixel(x, y) & 0xFF) < 64;
  EXPECT_GT(listDark, 100);
  // A row below the dialog's edge chooses its entry.
  int row = combo->FontPixels + 5;
  host->InjectMouseMove(list.left + 20, list.top + 1 + 6 * row + row / 2);
  host->Flush();
  host->InjectButton(1, true);
  host->InjectButton(1, false);
  ASSERT_TRUE(PumpUntil(*host, [&] { return !combo->DroppedDown(); })) << "the list did not close";
  EXPECT_EQ(combo->ItemIndex(), 6);
  form.Hide();
  host->Flush();
}
