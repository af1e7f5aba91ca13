/*
 * Maps file names to content types and icon names through GIO, and passes icon drawing to a loader
 * installed from outside. The loader and a generation counter are shared by the whole process; a
 * caller that keeps drawn icons compares the counter to learn that they are stale.
 */
#include "platform/sys/ContentTypes.h"

#include <algorithm>

#include <gio/gio.h>

namespace {

TThemeIconLoader gLoader = nullptr;
uint32_t gGeneration = 1;

}  // namespace

std::string ContentTypeOfName(const std::string& name) {
  gboolean uncertain = FALSE;
  // No file data is passed, so the name alone decides; the returned string is ours to free.
  gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
  std::string result = type ? type : "application/octet-stream";
  g_free(type);
  return result;
}

std::vector<std::string> ContentTypeIconNames(const std::string& contentType) {
  std::vector<std::string> names;
  if (GIcon* icon = g_content_type_get_icon(contentType.c_str())) {
    if (G_IS_THEMED_ICON(icon))
      for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(icon)); n && *n; ++n) names.emplace_back(*n);
    g_object_unref(icon);
  }
  // A type the database does not name an icon for still shows as a file of some kind.
  if (gchar* generic = g_content_type_get_generic_icon_name(contentType.c_str())) {
    // The generic name may already be among the themed ones and is not listed twice.
    if (std::find(names.begin(), names.end(), generic) == names.end()) names.emplace_back(generic);
    g_free(generic);
  }
  return names;
}

void SetThemeIconLoader(TThemeIconLoader loader) {
  gLoader = loader;
  // Icons drawn by the previous loader count as stale from here on.
  ThemeIconsChanged();
}

bool LoadThemeIcon(const std::vector<std::string>& names, int32_t size, TColor background, TBitmap& out) {
  return gLoader && !names.empty() && size > 0 && gLoader(names, size, background, out);
}

uint32_t ThemeIconGeneration() { return gGeneration; }
void ThemeIconsChanged() { ++gGeneration; }
