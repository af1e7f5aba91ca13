// Coverage masks of glyphs, rasterised once by cairo and kept between paints, so that text drawn
// on pixels again (a page repainted after scrolling) composites masks instead of going through
// cairo's text machinery for every run. The drawing layer's own file; callers hold FontMutex().
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class TFontFace;

// Sets the face at an em size (user units) and the text options every text drawing uses.
void SelectCairoFont(cairo_t* cr, TFontFace* face, double emX, double emY);

// A glyph's coverage in device pixels: Width x Height bytes, row by row, its top-left corner at
// (X, Y) from the pen position. Width 0 for a glyph that covers no pixel.
struct TGlyphMask {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Bits;
};

class TGlyphStrike;

// The masks of a face at an em size drawn at an integer device scale; nullptr when its glyphs
// must go through cairo (colour glyphs, sizes too large to keep as masks). Strikes and masks stay
// valid until the next TrimGlyphMasks.
TGlyphStrike* GlyphStrike(TFontFace* face, double emX, double emY, int32_t scale);
// Glyph indices below kMaxMaskedGlyph.
constexpr uint32_t kMaxMaskedGlyph = 0x10000;
const TGlyphMask& StrikeGlyph(TGlyphStrike& strike, uint32_t glyph);
// Drops every mask when the cache has outgrown its bound; called before the masks of a run are
// looked up.
void TrimGlyphMasks();

// Past this many bytes of masks, the next run starts the cache afresh.
constexpr size_t kGlyphMaskBound = size_t(16) << 20;

// Bytes the kept masks take, and forgetting them (for tests and the font cache).
size_t GlyphMaskBytes();
void ClearGlyphMasks();
