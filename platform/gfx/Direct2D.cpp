#include "platform/gfx/Direct2D.h"

int32_t D2DReady = 0;
bool DirectWriteAvailable = false;

// Nothing to bind on this system: the renderer stays unavailable.
void InitDirect2D() {}

void DoneDirect2D() { D2DReady = 0; }

void ColorToD2D(uint32_t color, TD2DColor& out) {
  out.R = static_cast<float>(color & 255) / 255.0f;
  out.G = static_cast<float>((color >> 8) & 255) / 255.0f;
  out.B = static_cast<float>((color >> 16) & 255) / 255.0f;
  out.A = 1.0f;
}
