// File-type icons under the GTK host: the desktop's icon theme draws them, exactly the theme's
// picture over the background; before and after the host the page glyphs stand in.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "controls/FileTypeGlyph.h"
#include "controls/FileTypeIcon.h"
#include "foundation/PngImage.h"
#include "platform/gfx/Bitmap.h"
#include "tests/support/GtkInProcess.h"

namespace {

// The largest difference of a colour channel between the icon and the theme's picture laid over
// the background (-1 when the sizes differ).
int LargestDifference(const TBitmap& icon, const TPngRgba& png, TColor background) {
  if (icon.Width() != png.Width || icon.Height() != png.Height) return -1;
  int largest = 0;
  for (int32_t y = 0; y < png.Height; ++y)
    for (int32_t x = 0; x < png.Width; ++x) {
      const size_t i = static_cast<size_t>(y) * png.Width + x;
      const int a = png.Alpha.empty() ? 255 : png.Alpha[i];
      const TColor got = icon.GetPixel(x, y);
      for (int ch = 0; ch < 3; ++ch) {
        const int back = (background >> (8 * ch)) & 0xFF;
        const int want = (png.Rgb[3 * i + ch] * a + back * (255 - a) + 127) / 255;
        largest = std::max(largest, std::abs(want - static_cast<int>((got >> (8 * ch)) & 0xFF)));
      }
    }
  return largest;
}

TEST(FileTypeIconGtk, TheIconThemeDrawsTheTypesIcons) {
  const std::filesystem::path theme = "/usr/share/icons/Adwaita/16x16/mimetypes";
  if (!std::filesystem::exists(theme / "x-office-document.png")) {
    if (DisplayRequired()) FAIL() << "the Adwaita icon theme is missing (scripts/install-deps.sh installs it)";
    GTEST_SKIP() << "no Adwaita icon theme";
  }
  // Drawn before the host: the glyph, which the host's theme then replaces.
  const std::shared_ptr<TBitmap> before = FileTypeIcon(u"/docs/letter.rtf", 16);
  {
    TXvfb xvfb;
    __lsan::ScopedDisabler noLeakChecks;
    std::string why;
    std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
    if (!host) ZEX_NO_DISPLAY(why);
    struct Case {
      const char16_t* path;
      const char* picture;
      TColor background;
    };
    const Case cases[] = {
        {u"/docs/letter.rtf", "x-office-document.png", 0xFFFFFF},
        {u"/docs/NOTES.TXT", "text-x-generic.png", 0xFFFFFF},
        {u"/docs/photo.png", "image-x-generic.png", 0xF0F0F0},
        {u"/docs/no extension", "application-x-generic.png", 0xFFFFFF},
    };
    for (const Case& c : cases) {
      std::ifstream in(theme / c.picture, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      TPngRgba png;
      ASSERT_TRUE(DecodePngRgba(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), png)) << c.picture;
      const std::shared_ptr<TBitmap> icon = FileTypeIcon(c.path, 16, c.background);
      EXPECT_LE(LargestDifference(*icon, png, c.background), 2) << c.picture;
    }
    EXPECT_NE(FileTypeIcon(u"/docs/letter.rtf", 16), before);
  }
  // The host gone, the glyph again.
  const std::shared_ptr<TBitmap> after = FileTypeIcon(u"/docs/letter.rtf", 16);
  const std::unique_ptr<TBitmap> glyph = FileTypeGlyph(".rtf", 16);
  EXPECT_EQ(after->GetPixel(8, 9), glyph->GetPixel(8, 9));
}

}  // namespace
