/*
 * Draws filled shapes, lines and text into an in-memory cairo image and reads the pixels back. The
 * image and its context are created together in Resize, which the constructor also uses, and the
 * drawing methods work through that one context. Font size and weight are kept as fields because
 * they must be applied again to each new context. Shape and text coordinates go through the
 * current translation and clip, while Pixel reads the image directly.
 */
#include "platform/host/headless/CairoPainter.h"

#include <cairo.h>

#include <cmath>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {
// The interface face; fontconfig resolves it to an installed sans face when it is missing.
constexpr const char* kInterfaceFace = "Liberation Sans";
}  // namespace

TCairoPainter::TCairoPainter(int width, int height) : width_(0), height_(0) { Resize(width, height); }

TCairoPainter::~TCairoPainter() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

// Starts over with a new surface and context, so translation, clip and saved states are gone as
// well as the pixels. Antialiasing, line width and font belong to the context and are set again
// before the white fill.
void TCairoPainter::Resize(int width, int height) {
  // A size of zero or less becomes 1, so there is always a surface to draw on.
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) throw EOutOfMemory();
  cr_ = cairo_create(surface_);
  width_ = width;
  height_ = height;
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr_, 1.0);
  ApplyFont();
  FillRect({0, 0, width, height}, 0xFFFFFF);
}

void TCairoPainter::Save() { cairo_save(cr_); }
void TCairoPainter::Restore() { cairo_restore(cr_); }
void TCairoPainter::Translate(int dx, int dy) { cairo_translate(cr_, dx, dy); }

void TCairoPainter::ClipRect(const TRect& r) {
  cairo_rectangle(cr_, r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
  // Cairo intersects this with the clip already in force, so a clip can only shrink; a surrounding
  // Save and Restore brings the larger one back.
  cairo_clip(cr_);
}

void TCairoPainter::SetColor(uint32_t color) {
  cairo_set_source_rgb(cr_, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0);
}

void TCairoPainter::FillRect(const TRect& r, uint32_t color) {
  if (r.IsEmpty()) return;
  SetColor(color);
  cairo_rectangle(cr_, r.Left, r.Top, r.Width(), r.Height());
  cairo_fill(cr_);
}

// Right and Bottom are exclusive, so the last row is Bottom - 1: a frame from 0 to 10 paints rows
// 0 and 9. The border lies wholly inside the rectangle.
void TCairoPainter::FrameRect(const TRect& r, uint32_t color) {
  if (r.IsEmpty()) return;
  FillRect({r.Left, r.Top, r.Right, r.Top + 1}, color);
  FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, color);
  FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, color);
  FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, color);
}

void TCairoPainter::Line(int x1, int y1, int x2, int y2, uint32_t color) {
  SetColor(color);
  // Pixel centres lie at half coordinates. A line one unit wide at y = 5.5 covers row 5 exactly,
  // while at y = 5 it would straddle rows 4 and 5.
  cairo_move_to(cr_, x1 + 0.5, y1 + 0.5);
  cairo_line_to(cr_, x2 + 0.5, y2 + 0.5);
  cairo_stroke(cr_);
}

void TCairoPainter::FillEllipse(const TRect& r, uint32_t color) {
  if (r.IsEmpty()) return;
  SetColor(color);
  cairo_save(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  // The origin moves to the centre and the axes are scaled by the half sizes, so a unit circle
  // becomes the ellipse: a 20 by 10 rectangle gives radii 10 and 5.
  cairo_translate(cr_, r.Left + r.Width() / 2.0, r.Top + r.Height() / 2.0);
  cairo_scale(cr_, r.Width() / 2.0, r.Height() / 2.0);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr_);
  cairo_fill(cr_);
}

void TCairoPainter::InvertRect(const TRect& r) {
  if (r.IsEmpty()) return;
  cairo_save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
  // Difference with white turns each channel c into 255 - c, for example 0x20 into 0xDF, so
  // inverting the same rectangle twice restores it.
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_rectangle(cr_, r.Left, r.Top, r.Width(), r.Height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void TCairoPainter::ApplyFont() {
  cairo_select_font_face(cr_, kInterfaceFace, CAIRO_FONT_SLANT_NORMAL,
                         fontBold_ ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr_, fontPixels_);
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
  // Metric hinting rounds the font's advances to whole device pixels, which keeps measured and
  // drawn text in step with the pixel grid.
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr_, fo);
  cairo_font_options_destroy(fo);
}

void TCairoPainter::SetFont(int pixelHeight, bool bold) {
  fontPixels_ = std::max(pixelHeight, 1);
  fontBold_ = bold;
  ApplyFont();
}

int TCairoPainter::TextWidth(WideStringView text) {
  std::string u = WideToUtf8(text);
  cairo_text_extents_t ext;
  cairo_text_extents(cr_, u.c_str(), &ext);
  // The advance, unlike the inked width, counts leading and trailing spaces, so it tells where
  // following text would start.
  return static_cast<int>(std::lround(ext.x_advance));
}

int TCairoPainter::LineHeight() {
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);
  return static_cast<int>(std::ceil(fe.height));
}

int TCairoPainter::Ascent() {
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);
  return static_cast<int>(std::ceil(fe.ascent));
}

void TCairoPainter::TextOut(int x, int y, WideStringView text, uint32_t color) {
  if (text.empty()) return;
  std::string u = WideToUtf8(text);
  SetColor(color);
  // Cairo places text by its baseline, so the ascent is added to the line's top.
  cairo_move_to(cr_, x, y + Ascent());
  cairo_show_text(cr_, u.c_str());
  // Showing text leaves a current point behind it; without clearing the path, the next arc would
  // be joined to that point by a line.
  cairo_new_path(cr_);
}

void TCairoPainter::UnderlineChar(int x, int y, WideStringView text, size_t index, uint32_t color) {
  if (index >= text.size()) return;
  // The character's edges come from measuring the prefixes before and after it: for index 2 of
  // "Save", the widths of "Sa" and "Sav". The underline is at least one pixel wide even when both
  // are equal.
  int x0 = x + TextWidth(text.substr(0, index));
  int x1 = x + TextWidth(text.substr(0, index + 1));
  int uy = y + Ascent() + 1;
  FillRect({x0, uy, std::max(x1, x0 + 1), uy + 1}, color);
}

uint32_t TCairoPainter::Pixel(int x, int y) const {
  // Real colours have a zero top byte, so this value cannot be mistaken for a pixel. The
  // coordinates are device pixels and ignore Translate.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFF;
  // Cairo may hold drawing back, and the data must not be read directly before a flush.
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);  // 0x00RRGGBB native
  // Swaps red and blue into the painter's colour order: 0x112233 becomes 0x332211.
  return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

bool TCairoPainter::SavePng(const std::string& path) const {
  cairo_surface_flush(surface_);
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}
