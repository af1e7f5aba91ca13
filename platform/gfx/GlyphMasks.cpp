#include "platform/gfx/GlyphMasks.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/gfx/FontsInternal.h"

namespace {

// Masks are kept for glyphs up to this many device pixels per em; larger text is rare and its
// masks would crowd out the rest.
constexpr double kLargestEm = 256;
// Strikes kept at most: past that, every mask goes.
constexpr size_t kMaxStrikes = 256;

}  // namespace

void SelectCairoFont(cairo_t* cr, TFontFace* face, double emX, double emY) {
  cairo_set_font_face(cr, static_cast<cairo_font_face_t*>(FontFaceCairo(face)));
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, emX, emY);
  cairo_set_font_matrix(cr, &matrix);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

class TGlyphStrike {
 public:
  TGlyphStrike(TFontFace* face, double emX, double emY, int32_t scale)
      : Face(face), EmX(emX), EmY(emY), Scale(scale) {}
  ~TGlyphStrike() {
    if (probe_) cairo_destroy(probe_);
  }
  TGlyphStrike(const TGlyphStrike&) = delete;
  TGlyphStrike& operator=(const TGlyphStrike&) = delete;

  TFontFace* const Face;
  const double EmX, EmY;
  const int32_t Scale;
  std::vector<std::unique_ptr<TGlyphMask>> Glyphs;  // by glyph index; nullptr: not rasterised yet

  // Draws the glyph alone on a surface of coverage, exactly as it lands on any surface of pixels
  // at an integer pen position, and keeps the covered part.
  void Rasterise(uint32_t glyph, TGlyphMask& mask);

 private:
  cairo_t* Probe();
  cairo_t* probe_ = nullptr;  // measures glyphs
};

namespace {

struct TGlyphCache {
  std::vector<std::unique_ptr<TGlyphStrike>> Strikes;
  TGlyphStrike* Last = nullptr;
  size_t Bytes = 0;
};

TGlyphCache& Cache() {
  static auto* cache = new TGlyphCache();  // lives to the end of the process
  return *cache;
}

}  // namespace

cairo_t* TGlyphStrike::Probe() {
  if (!probe_) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_surface_set_device_scale(surface, Scale, Scale);
    probe_ = cairo_create(surface);
    cairo_surface_destroy(surface);
    SelectCairoFont(probe_, Face, EmX, EmY);
  }
  return probe_;
}

void TGlyphStrike::Rasterise(uint32_t glyph, TGlyphMask& mask) {
  mask = TGlyphMask();
  cairo_glyph_t g{glyph, 0, 0};
  cairo_text_extents_t e;
  cairo_glyph_extents(Probe(), &g, 1, &e);
  if (!std::isfinite(e.x_bearing) || !std::isfinite(e.y_bearing) || !std::isfinite(e.width) ||
      !std::isfinite(e.height))
    return;
  // The ink extents are those of the outline: antialiased pixels may reach a little past them,
  // so the surface has a margin, grown while the coverage touches its edge.
  for (int32_t margin : {2, 16, 64}) {
    const int32_t x0 = static_cast<int32_t>(std::floor(e.x_bearing)) - margin;
    const int32_t y0 = static_cast<int32_t>(std::floor(e.y_bearing)) - margin;
    const int32_t x1 = static_cast<int32_t>(std::ceil(e.x_bearing + e.width)) + margin;
    const int32_t y1 = static_cast<int32_t>(std::ceil(e.y_bearing + e.height)) + margin;
    const int32_t width = (x1 - x0) * Scale, height = (y1 - y0) * Scale;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return;
    }
    cairo_surface_set_device_scale(surface, Scale, Scale);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SelectCairoFont(cr, Face, EmX, EmY);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The pen on a whole logical pixel, as every drawing position is.
    g = {glyph, double(-x0), double(-y0)};
    cairo_show_glyphs(cr, &g, 1);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int32_t stride = cairo_image_surface_get_stride(surface);
    int32_t left = width, top = height, right = 0, bottom = 0;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = data + size_t(y) * stride;
      for (int32_t x = 0; x < width; ++x)
        if (row[x]) {
          left = std::min(left, x);
          right = std::max(right, x + 1);
          top = std::min(top, y);
          bottom = std::max(bottom, y + 1);
        }
    }
    const bool touches = left < right && (left == 0 || top == 0 || right == width || bottom == height);
    if (touches && margin != 64) {
      cairo_surface_destroy(surface);
      continue;
    }
    if (left < right) {
      mask.X = left + x0 * Scale;
      mask.Y = top + y0 * Scale;
      mask.Width = right - left;
      mask.Height = bottom - top;
      mask.Bits.resize(size_t(mask.Width) * mask.Height);
      for (int32_t y = top; y < bottom; ++y)
        std::copy_n(data + size_t(y) * stride + left, mask.Width, mask.Bits.data() + size_t(y - top) * mask.Width);
    }
    cairo_surface_destroy(surface);
    return;
  }
}

TGlyphStrike* GlyphStrike(TFontFace* face, double emX, double emY, int32_t scale) {
  TGlyphCache& cache = Cache();
  if (TGlyphStrike* last = cache.Last)
    if (last->Face == face && last->EmX == emX && last->EmY == emY && last->Scale == scale) return last;
  if (!face || scale < 1 || !(emX > 0) || !(emY > 0) || emX * scale > kLargestEm || emY * scale > kLargestEm ||
      FontFaceHasColorGlyphs(face))
    return nullptr;
  for (const auto& strike : cache.Strikes)
    if (strike->Face == face && strike->EmX == emX && strike->EmY == emY && strike->Scale == scale)
      return cache.Last = strike.get();
  cache.Strikes.push_back(std::make_unique<TGlyphStrike>(face, emX, emY, scale));
  return cache.Last = cache.Strikes.back().get();
}

const TGlyphMask& StrikeGlyph(TGlyphStrike& strike, uint32_t glyph) {
  if (glyph < strike.Glyphs.size() && strike.Glyphs[glyph]) return *strike.Glyphs[glyph];
  // The table grows to the largest index drawn (callers keep indices below 65536).
  if (glyph >= strike.Glyphs.size()) {
    const size_t size = std::max<size_t>(glyph + 1, strike.Glyphs.size() * 2);
    Cache().Bytes += (size - strike.Glyphs.size()) * sizeof(void*);
    strike.Glyphs.resize(size);
  }
  auto mask = std::make_unique<TGlyphMask>();
  strike.Rasterise(glyph, *mask);
  Cache().Bytes += mask->Bits.size() + sizeof(TGlyphMask) + sizeof(void*);
  strike.Glyphs[glyph] = std::move(mask);
  return *strike.Glyphs[glyph];
}

void TrimGlyphMasks() {
  const TGlyphCache& cache = Cache();
  if (cache.Bytes > kGlyphMaskBound || cache.Strikes.size() > kMaxStrikes) ClearGlyphMasks();
}

size_t GlyphMaskBytes() { return Cache().Bytes; }

void ClearGlyphMasks() {
  TGlyphCache& cache = Cache();
  cache.Strikes.clear();
  cache.Last = nullptr;
  cache.Bytes = 0;
}
