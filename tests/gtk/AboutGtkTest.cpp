// The About box on a private X server: the picture at the top left and the text beside it; the
// picture of the box is kept for a look.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <memory>
#include <string>

#include "shell/About.h"
#include "tests/support/GtkInProcess.h"

TEST(GtkAbout, ThePictureAndTheTextShow) {
  __lsan::ScopedDisabler noLeakChecks;
  TXvfb xvfb;
  std::string why;
  std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
  if (!host) ZEX_NO_DISPLAY(why);
  std::unique_ptr<TAboutForm> form = CreateForm<TAboutForm>(nullptr);
  form->Show();
  ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the box never showed";
  Settle(*host);
  TBitmap picture;
  const TPoint origin = ScreenPoint(form.get(), 0, 0);
  const TRect client{origin.x, origin.y, origin.x + form->ClientRect().Width(), origin.y + form->ClientRect().Height()};
  ASSERT_TRUE(host->Screenshot(client, picture));
  const std::string shot = ::testing::TempDir() + "/about-box.png";
  EXPECT_TRUE(picture.Canvas().SaveToPngFile(shot)) << shot;
  // The picture's blue frame lies within its rectangle; the text beside it is dark.
  const TRect p = form->PictureRect();
  int64_t blue = 0, dark = 0;
  for (int y = p.top; y < p.bottom && y < picture.Height(); ++y)
    for (int x = p.left; x < p.right && x < picture.Width(); ++x) {
      const uint32_t c = picture.GetPixel(x, y);
      blue += (c >> 16 & 0xFF) > 140 && (c & 0xFF) < 110;
    }
  for (int y = 10; y < 240 && y < picture.Height(); ++y)
    for (int x = p.right + 10; x < picture.Width(); ++x) dark += (picture.GetPixel(x, y) & 0xFF) < 64;
  EXPECT_GT(blue, 200);
  EXPECT_GT(dark, 300);
  form->Hide();
}
