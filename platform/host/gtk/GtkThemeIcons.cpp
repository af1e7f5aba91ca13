/*
 * Supplies themed icons as square bitmaps for whoever calls the loader registered with
 * SetThemeIconLoader. Installing takes GTK's default icon theme, listens for its "changed" signal
 * and registers LoadIcon, which looks up an icon and lets Composite flatten it onto a background
 * colour. The theme pointer and the signal handler's id are file-wide state, so there is one
 * installation at a time.
 */
#include "platform/host/gtk/GtkThemeIcons.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/ContentTypes.h"

namespace {

gulong gChangedHandler = 0;
// Borrowed from GTK, so it is never unreferenced here; null while the loader is not installed.
GtkIconTheme* gTheme = nullptr;

void OnThemeChanged(GtkIconTheme*, gpointer) { ThemeIconsChanged(); }

// The icon's pixels laid over the background: the bitmaps of ours have no alpha channel.
void Composite(GdkPixbuf* pb, int32_t size, TColor background, TBitmap& out) {
  out.SetPixelFormat(pf32bit);
  out.SetSize(size, size);
  out.Canvas().FillRectColor({0, 0, size, size}, background);
  // A picture larger than the square is cropped to its top left part, so SetPixel below stays
  // inside the bitmap.
  const int w = std::min<int>(gdk_pixbuf_get_width(pb), size), h = std::min<int>(gdk_pixbuf_get_height(pb), size);
  const int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const bool alpha = gdk_pixbuf_get_has_alpha(pb) && n == 4;
  // Rows may be padded, so they are stepped by the stride and not by width times channels.
  const guchar* px = gdk_pixbuf_get_pixels(pb);
  // A smaller picture than asked for sits in the middle of the square.
  const int ox = (size - w) / 2, oy = (size - h) / 2;
  const int br = background & 0xFF, bg = (background >> 8) & 0xFF, bb = (background >> 16) & 0xFF;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const guchar* p = px + y * stride + x * n;
      // Without an alpha channel every pixel counts as opaque and the background drops out of the
      // sums.
      const int a = alpha ? p[3] : 255;
      // Adding 127 rounds to nearest: 201 at alpha 128 over 255 gives 58240 / 255 = 228, where
      // plain truncation would give 227.
      const int r = (p[0] * a + br * (255 - a) + 127) / 255;
      const int g = (p[1] * a + bg * (255 - a) + 127) / 255;
      const int b = (p[2] * a + bb * (255 - a) + 127) / 255;
      out.SetPixel(ox + x, oy + y, static_cast<TColor>(r | (g << 8) | (b << 16)));
    }
}

// Returns false with the output bitmap untouched when there is no theme, no match or the picture
// fails to load, since Composite runs last.
bool LoadIcon(const std::vector<std::string>& names, int32_t size, TColor background, TBitmap& out) {
  if (!gTheme) return false;
  std::vector<const gchar*> list;
  for (const std::string& n : names) list.push_back(n.c_str());
  // GTK tries the names in order up to this null. The pointers borrow from the names' strings,
  // which outlive the call.
  list.push_back(nullptr);
  GtkIconInfo* info = gtk_icon_theme_choose_icon(gTheme, list.data(), size, GTK_ICON_LOOKUP_FORCE_SIZE);
  if (!info) return false;
  GdkPixbuf* pb = gtk_icon_info_load_icon(info, nullptr);
  g_object_unref(info);
  if (!pb) return false;
  Composite(pb, size, background, out);
  g_object_unref(pb);
  return true;
}

}  // namespace

void GtkThemeIconsInstall(bool on) {
  // Disconnecting first lets a repeated install end with one handler and not two.
  if (gTheme && gChangedHandler) g_signal_handler_disconnect(gTheme, gChangedHandler);
  gChangedHandler = 0;
  gTheme = on ? gtk_icon_theme_get_default() : nullptr;
  // The theme the desktop switches to draws the icons from then on.
  if (gTheme) gChangedHandler = g_signal_connect(gTheme, "changed", G_CALLBACK(OnThemeChanged), nullptr);
  SetThemeIconLoader(on ? &LoadIcon : nullptr);
}
