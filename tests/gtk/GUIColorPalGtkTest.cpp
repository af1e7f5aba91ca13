// The interface colour pop-up under the GTK host on a private X server: a click on the combo box
// opens it with the keyboard inside, Tab reaches a slider, the arrow keys move it, Escape closes
// it and gives the focus back, and the change reaches the interface once the keys pause. The
// pop-up's picture is kept for a look.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <memory>
#include <string>

#include "controls/GUIColorPal.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigLinks.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Forms.h"
#include "tests/support/GtkInProcess.h"

TEST(GtkGUIColorPal, KeysMoveTheSlidersAndEscapeClosesThePopup) {
  __lsan::ScopedDisabler noLeakChecks;
  TXvfb xvfb;
  std::string why;
  std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
  if (!host) ZEX_NO_DISPLAY(why);
  ResetColorSettings();
  CurrentColorMode().InterfaceColor = 0xC0C0C0;
  int applied = 0;
  ConfigLinks().RefreshToolbars = [&] { ++applied; };

  TForm form(nullptr);
  form.SetCaption(u"Colours");
  form.SetBounds(80, 60, 300, 120);
  auto* combo = new TGUIColorPalComboBox(&form);
  combo->SetParent(&form);
  combo->SetBounds(20, 20, 140, 22);
  form.Show();
  ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the form never showed";

  TGUIColorPalForm* popup = combo->PopupForm();
  TGUIColorPal* pal = combo->Palette();
  ClickOn(*host, combo, combo->Width() - 6, combo->Height() / 2);
  ASSERT_TRUE(PumpUntil(*host, [&] { return popup->Visible() && !combo->DroppedDown() && host->AllWindowsDrawn(); }))
      << "the pop-up did not open";
  EXPECT_EQ(popup->Top(), form.Top() + 20 + 22);
  EXPECT_TRUE(pal->LightButton()->Focused());
  Settle(*host);
  TBitmap picture;
  ASSERT_TRUE(host->Screenshot(popup->BoundsRect(), picture));
  EXPECT_TRUE(picture.Canvas().SaveToPngFile(::testing::TempDir() + "/gui-color-pal.png"));
  // The swatches are on the screen: the pink of the second light swatch shows.
  int64_t pink = 0;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) pink += picture.GetPixel(x, y) == 0xFFD0D0;
  EXPECT_GT(pink, 100);

  // Tab goes from the checked side to the red slider; Up raises red, Down lowers it.
  PressKey(*host, VK_TAB);
  ASSERT_TRUE(PumpUntil(*host, [&] { return pal->Slider(0)->Focused(); })) << "Tab did not reach the slider";
  PressKey(*host, VK_UP);
  PressKey(*host, VK_UP);
  PressKey(*host, VK_UP);
  PressKey(*host, VK_DOWN);
  ASSERT_TRUE(PumpUntil(*host, [&] { return CurrentColorMode().InterfaceColor == 0xC0C0C2; }))
      << std::hex << CurrentColorMode().InterfaceColor;
  EXPECT_TRUE(popup->Visible()) << "the keys are the pop-up's";
  PressKey(*host, VK_ESCAPE);
  ASSERT_TRUE(PumpUntil(*host, [&] { return !popup->Visible(); })) << "Escape did not close the pop-up";
  EXPECT_TRUE(combo->Focused());
  ASSERT_TRUE(PumpUntil(*host, [&] { return applied == 1; })) << "the change was never applied";
  Settle(*host);
  EXPECT_EQ(applied, 1);
  form.Hide();
  host->Flush();
  ConfigLinks().RefreshToolbars = nullptr;
  ResetColorSettings();
}
