// Points and rectangles of the window layer: the drawing layer's own types, in pixels.
#pragma once

#include "platform/gfx/GfxTypes.h"

inline TRect Bounds(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }
inline TRect OffsetRect(const TRect& r, int dx, int dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
