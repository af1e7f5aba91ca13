// The controls dialog under the GTK host on a private X server: a number typed into the up-down
// edit and stepped with the arrow keys reads back, the low combo box's list opens past the
// dialog's bottom edge, and the dialog's picture is kept for a look.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/host/gtk/GtkHost.h"
#include "platform/rtl/Strings.h"
#include "tests/support/ControlsForm.h"
#include "tests/support/Xvfb.h"

namespace {

bool WaitFor(TGtkHost& host, const std::function<bool()>& cond, int seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    host.Flush();
    Application().ProcessMessages();
    usleep(2000);
  }
  return true;
}

void Settle(TGtkHost& host, int ms = 400) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  WaitFor(host, [&] { return std::chrono::steady_clock::now() > until; });
}

void ClickOn(TGtkHost& host, TWindow* w, int x, int y) {
  TWindow* top = w->TopLevelWindow();
  TPoint p = w->ClientToTopLevel({x, y});
  host.InjectMouseMove(top->Left() + p.x, top->Top() + p.y);
  host.Flush();
  host.InjectButton(1, true);
  host.InjectButton(1, false);
}

void Press(TGtkHost& host, uint16_t vk) {
  host.InjectKey(vk, true);
  host.InjectKey(vk, false);
}

}  // namespace

TEST(GtkControls, UpDownEditAndLowComboWorkThroughTheDisplay) {
  TXvfb xvfb;
  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  // The display libraries keep caches for the life of the process.
  __lsan::ScopedDisabler noLeakChecks;
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  std::unique_ptr<TGtkHost> host = TGtkHost::Create();
  if (!host) {
    if (DisplayRequired()) FAIL() << "no display connection";
    GTEST_SKIP() << "no display connection";
  }
  TControlsForm form;
  form.SetBounds(60, 40, 460, 300);
  form.Show();
  ASSERT_TRUE(WaitFor(*host, [&] { return host->AllWindowsDrawn(); })) << "the dialog never showed";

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
  ASSERT_TRUE(WaitFor(*host, [&] { return size->Focused(); })) << "the edit did not take the focus";
  Press(*host, VK_END);
  for (int i = 0; i < 4; ++i) Press(*host, VK_BACK);
  Press(*host, '2');
  Press(*host, '7');
  Press(*host, VK_UP);
  Press(*host, VK_UP);
  Press(*host, VK_DOWN);
  Press(*host, VK_UP);
  Settle(*host);
  EXPECT_EQ(WideToUtf8(size->Text()), "29");
  EXPECT_EQ(size->Value(), 29);
  // The button steps too.
  ClickOn(*host, size->Button(), size->Button()->Width() / 2, 3);
  ASSERT_TRUE(WaitFor(*host, [&] { return size->Value() == 30; })) << "the button did not step";

  // The low combo box's list opens past the dialog's bottom edge.
  TAdvComboBox* combo = form.LowCombo;
  ClickOn(*host, combo, combo->Width() - 5, combo->Height() / 2);
  ASSERT_TRUE(WaitFor(*host, [&] { return combo->DroppedDown() && host->AllWindowsDrawn(); }))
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
  ASSERT_TRUE(WaitFor(*host, [&] { return !combo->DroppedDown(); })) << "the list did not close";
  EXPECT_EQ(combo->ItemIndex(), 6);
  form.Hide();
  host->Flush();
}
