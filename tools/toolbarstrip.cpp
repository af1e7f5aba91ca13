// Build-time tool: draws the command pictures (one SVG per command id) into the toolbar strip of
// 24 x 24 cells on white with its sorted table of ids, and the shared glyph strip (one SVG per
// glyph index) pixel-exact on the olive key colour.
//
//   toolbarstrip OUT_DIR PICTURE_DIR GLYPH_DIR
//
// writes OUT_DIR/png/TOOLBARIMAGES.png, OUT_DIR/toolbarimagecommands/TOOLBARIMAGECOMMANDS and
// OUT_DIR/png/SHAREDGLYPHS.png, laid out as the resource compiler reads them.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kCell = 24;
constexpr uint32_t kArrow = 151130;
constexpr uint32_t kFirstControlImage = 1000000001, kLastControlImage = 1000000036;

bool ParseNumber(const std::string& s, uint32_t& out) {
  if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  uint64_t v = std::stoull(s);
  if (v > 0xFFFFFFFFu) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// The numbered SVG files of a folder.
bool NumberedPictures(const fs::path& dir, std::map<uint32_t, fs::path>& out) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".svg") continue;
    uint32_t id;
    if (!ParseNumber(entry.path().stem().string(), id)) {
      std::cerr << "toolbarstrip: " << entry.path() << ": the file name is not a number\n";
      return false;
    }
    out[id] = entry.path();
  }
  if (ec) {
    std::cerr << "toolbarstrip: cannot read " << dir << ": " << ec.message() << "\n";
    return false;
  }
  return true;
}

bool Render(cairo_t* cr, const fs::path& svg, double x, double y, double w, double h) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(svg.c_str(), &error);
  if (!handle) {
    std::cerr << "toolbarstrip: " << svg << ": " << (error ? error->message : "unreadable") << "\n";
    if (error) g_error_free(error);
    return false;
  }
  RsvgRectangle viewport{x, y, w, h};
  const bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  if (!ok) {
    std::cerr << "toolbarstrip: " << svg << ": " << (error ? error->message : "cannot draw") << "\n";
    if (error) g_error_free(error);
  }
  g_object_unref(handle);
  return ok;
}

bool WritePng(cairo_surface_t* surface, const fs::path& path) {
  fs::create_directories(path.parent_path());
  if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::cerr << "toolbarstrip: cannot write " << path << "\n";
    return false;
  }
  return true;
}

bool MakeToolbarStrip(const fs::path& out, const fs::path& pictures) {
  std::map<uint32_t, fs::path> files;
  if (!NumberedPictures(pictures, files)) return false;
  // Cell 0 is the placeholder; the drop-down arrow and the control images close the table, so no
  // command id may lie between them.
  std::vector<uint32_t> ids{0};
  for (const auto& [id, path] : files) {
    if (id == 0 || id == kArrow || (id >= kFirstControlImage && id <= kLastControlImage)) continue;
    if (id > kArrow) {
      std::cerr << "toolbarstrip: " << path << ": command pictures must have ids below " << kArrow << "\n";
      return false;
    }
    ids.push_back(id);
  }
  ids.push_back(kArrow);
  for (uint32_t id = kFirstControlImage; id <= kLastControlImage; ++id) ids.push_back(id);

  const int n = static_cast<int>(ids.size());
  // RGB24 is written as a 24-bit PNG without alpha: the pictures stand on white.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, n * kCell, kCell);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    auto f = files.find(ids[i]);
    // A control image without a picture of its own shows the placeholder.
    if (f == files.end()) f = files.find(0);
    if (f == files.end()) continue;
    ok = Render(cr, f->second, i * kCell, 0, kCell, kCell);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (ok) ok = WritePng(surface, out / "png" / "TOOLBARIMAGES.png");
  cairo_surface_destroy(surface);
  if (!ok) return false;

  fs::create_directories(out / "toolbarimagecommands");
  std::ofstream table(out / "toolbarimagecommands" / "TOOLBARIMAGECOMMANDS", std::ios::binary);
  for (uint32_t id : ids) {
    const char bytes[4] = {static_cast<char>(id), static_cast<char>(id >> 8), static_cast<char>(id >> 16),
                           static_cast<char>(id >> 24)};
    table.write(bytes, 4);
  }
  return static_cast<bool>(table);
}

// Glyphs 0-22 are 16 x 16 cells at x = 16 x index, from 23 on 21 x 16 cells at x = 368 + 21 x (index - 23).
// A pixel is the glyph's colour where the picture covers at least half of it and the key colour
// olive elsewhere: a blended edge would leave olive fringes once the key is replaced.
bool MakeGlyphStrip(const fs::path& out, const fs::path& glyphs) {
  std::map<uint32_t, fs::path> files;
  if (!NumberedPictures(glyphs, files)) return false;
  uint32_t last = 22;
  for (const auto& [index, path] : files) last = std::max(last, index);
  if (last > 200) {
    std::cerr << "toolbarstrip: glyph index " << last << " is out of range\n";
    return false;
  }
  const int width = last < 23 ? 368 : 368 + 21 * static_cast<int>(last - 22);
  cairo_surface_t* art = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, 16);
  cairo_t* cr = cairo_create(art);
  bool ok = true;
  for (const auto& [index, path] : files) {
    const int x = index < 23 ? 16 * static_cast<int>(index) : 368 + 21 * static_cast<int>(index - 23);
    const int w = index < 23 ? 16 : 21;
    if (!(ok = Render(cr, path, x, 0, w, 16))) break;
  }
  cairo_destroy(cr);
  cairo_surface_flush(art);
  cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, 16);
  const unsigned char* src = cairo_image_surface_get_data(art);
  unsigned char* dst = cairo_image_surface_get_data(strip);
  const int srcStride = cairo_image_surface_get_stride(art), dstStride = cairo_image_surface_get_stride(strip);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = *reinterpret_cast<const uint32_t*>(src + y * srcStride + 4 * x);
      const uint32_t a = p >> 24;
      uint32_t out = 0x808000;  // olive: red 128, green 128, blue 0
      if (a >= 128) {
        // Un-premultiply.
        const uint32_t r = ((p >> 16) & 0xFF) * 255 / a, g = ((p >> 8) & 0xFF) * 255 / a, b = (p & 0xFF) * 255 / a;
        out = (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
        if (out == 0x808000) out = 0x808001;  // never the key by accident
      }
      *reinterpret_cast<uint32_t*>(dst + y * dstStride + 4 * x) = out;
    }
  cairo_surface_mark_dirty(strip);
  if (ok) ok = WritePng(strip, out / "png" / "SHAREDGLYPHS.png");
  cairo_surface_destroy(art);
  cairo_surface_destroy(strip);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: toolbarstrip OUT_DIR PICTURE_DIR GLYPH_DIR\n";
    return 2;
  }
  const fs::path out = argv[1];
  if (!MakeToolbarStrip(out, argv[2])) return 1;
  if (!MakeGlyphStrip(out, argv[3])) return 1;
  return 0;
}
