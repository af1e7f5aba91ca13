// What windows paint with: the drawing layer's canvas, and a few helpers in the terms the
// controls think in (a colour per call, the interface font by pixel height).
#pragma once

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

// The interface face of the system metrics at a pixel height.
void SetUiFont(TCanvas& c, int pixelHeight, bool bold = false);
int UiLineHeight(TCanvas& c);
void FrameRectColor(TCanvas& c, const TRect& r, TColor color);
void DrawLine(TCanvas& c, int x1, int y1, int x2, int y2, TColor color);  // both end points drawn
void FillEllipseColor(TCanvas& c, const TRect& r, TColor color);
void DrawTextAt(TCanvas& c, int x, int y, WideStringView text, TColor color);  // y is the line's top
// Underlines the character at index of a text drawn at x, y (an accelerator mark).
void UnderlineCharAt(TCanvas& c, int x, int y, WideStringView text, size_t index, TColor color);
