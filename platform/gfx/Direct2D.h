// The hardware text and vector renderer the line drawing could use. This system has none: the
// program draws every text run and picture through the canvas, so the module binds nothing,
// D2DReady stays 0 and the drawing always takes the canvas path.
#pragma once

#include <cstdint>

// Raised to 1 when the renderer's whole chain is bound; users draw through it only when non-zero.
extern int32_t D2DReady;
// Whether the renderer that can place text at the layout positions exists (tests may switch it
// on to reach the layout-position paths).
extern bool DirectWriteAvailable;

// Start-up and shut-down of the module.
void InitDirect2D();
void DoneDirect2D();

struct TD2DColor {
  float R = 0, G = 0, B = 0, A = 1;
  bool operator==(const TD2DColor&) const = default;
};
// A colour value (red in the low byte) as the renderer's colour.
void ColorToD2D(uint32_t color, TD2DColor& out);
