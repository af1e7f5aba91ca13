// File-type icons: the content types the desktop's database gives by name, one drawing per
// extension, size and background, the icon theme's picture when a loader is installed and the
// page glyph without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/FileTypeGlyph.h"
#include "controls/FileTypeIcon.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/ContentTypes.h"

namespace {

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
  return true;
}

TEST(FileTypeIcons, TheDesktopKnowsTheTypesByTheirNames) {
  struct Case {
    const char* name;
    const char* type;
    const char* family;  // an icon name the type must offer
  };
  const Case cases[] = {
      {"letter.rtf", "application/rtf", "x-office-document"},
      {"NOTES.TXT", "text/plain", "text-x-generic"},
      {"photo.png", "image/png", "image-x-generic"},
      {"file.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "x-office-document"},
      {"file", "application/octet-stream", "application-x-generic"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContentTypeOfName(c.name), c.type) << c.name;
    const std::vector<std::string> names = ContentTypeIconNames(ContentTypeOfName(c.name));
    EXPECT_NE(std::find(names.begin(), names.end(), c.family), names.end()) << c.name;
  }
}

std::vector<std::string> gAsked;
bool gThemeHasIt = true;

// A theme whose every icon is a red square.
bool RedTheme(const std::vector<std::string>& names, int32_t size, TColor background, TBitmap& out) {
  gAsked = names;
  if (!gThemeHasIt) return false;
  out.SetPixelFormat(pf32bit);
  out.SetSize(size, size);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) out.SetPixel(x, y, 0x0000FF);
  return true;
}

TEST(FileTypeIcons, OneDrawingPerExtensionThemeIconsAndTheGlyphWithoutATheme) {
  SetThemeIconLoader(nullptr);
  const int32_t before = FileTypeIconLookups();
  std::shared_ptr<TBitmap> rtf = FileTypeIcon(u"/docs/a.rtf", 16);
  ASSERT_NE(rtf, nullptr);
  // The file need not exist, and another one of the type (in any case) shares the icon.
  EXPECT_EQ(FileTypeIcon(u"/other/B.RTF", 16), rtf);
  EXPECT_EQ(FileTypeIconLookups(), before + 1);
  EXPECT_NE(FileTypeIcon(u"/docs/a.rtf", 24), rtf);
  EXPECT_NE(FileTypeIcon(u"/docs/a.rtf", 16, 0x000000), rtf);
  EXPECT_EQ(FileTypeIconLookups(), before + 3);
  // Without a theme: the page glyph of the type.
  EXPECT_TRUE(SamePixels(*rtf, *FileTypeGlyph(".rtf", 16)));
  EXPECT_FALSE(SamePixels(*rtf, *FileTypeGlyph(".txt", 16)));

  // A theme installed later draws the icons again; the old one lives on with whoever holds it.
  SetThemeIconLoader(&RedTheme);
  std::shared_ptr<TBitmap> themed = FileTypeIcon(u"/docs/a.rtf", 16);
  EXPECT_NE(themed, rtf);
  EXPECT_EQ(themed->GetPixel(3, 3), 0x0000FFu);
  ASSERT_FALSE(gAsked.empty());
  EXPECT_EQ(gAsked.front(), "application-rtf");
  EXPECT_EQ(FileTypeIcon(u"/docs/b.rtf", 16), themed);
  EXPECT_TRUE(SamePixels(*rtf, *FileTypeGlyph(".rtf", 16)));
  // A type the theme has no picture of gets the glyph.
  gThemeHasIt = false;
  EXPECT_TRUE(SamePixels(*FileTypeIcon(u"/docs/c.odt", 16), *FileTypeGlyph(".odt", 16)));
  gThemeHasIt = true;
  // The theme gone, the glyphs come back.
  SetThemeIconLoader(nullptr);
  EXPECT_TRUE(SamePixels(*FileTypeIcon(u"/docs/a.rtf", 16), *FileTypeGlyph(".rtf", 16)));
}

}  // namespace
