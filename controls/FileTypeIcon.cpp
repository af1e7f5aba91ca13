#include "controls/FileTypeIcon.h"

#include <map>
#include <string>
#include <tuple>

#include "controls/FileTypeGlyph.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/ContentTypes.h"

namespace {

struct TKept {
  uint32_t Generation = 0;
  std::shared_ptr<TBitmap> Icon;
};

std::map<std::tuple<std::string, int32_t, TColor>, TKept>& Kept() {
  static std::map<std::tuple<std::string, int32_t, TColor>, TKept> kept;
  return kept;
}

int32_t gLookups = 0;

}  // namespace

std::shared_ptr<TBitmap> FileTypeIcon(const WideString& path, int32_t size, TColor background) {
  const std::string ext = LowerExtension(path);
  TKept& kept = Kept()[{ext, size, background}];
  // An icon drawn before the theme changed (or the display's host came or went) is drawn again;
  // whoever still holds the old one keeps it alive.
  if (kept.Icon && kept.Generation == ThemeIconGeneration()) return kept.Icon;
  ++gLookups;
  kept.Generation = ThemeIconGeneration();
  auto icon = std::make_shared<TBitmap>();
  // The type comes from a made-up name with the extension: the same for every file of it.
  const std::vector<std::string> names = ContentTypeIconNames(ContentTypeOfName("file" + ext));
  if (LoadThemeIcon(names, size, background, *icon))
    kept.Icon = std::move(icon);
  else
    kept.Icon = FileTypeGlyph(ext, size, background);
  return kept.Icon;
}

int32_t FileTypeIconLookups() { return gLookups; }
