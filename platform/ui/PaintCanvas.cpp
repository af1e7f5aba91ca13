/*
 * Painting shortcuts over a canvas. The font, line, ellipse and text helpers change the canvas's
 * own settings and do not restore them, and the measuring ones use whatever font is current, so
 * SetUiFont has to come before them.
 */
#include "platform/ui/PaintCanvas.h"

#include <algorithm>

#include "platform/ui/SystemMetrics.h"

void SetUiFont(TCanvas& c, int pixelHeight, bool bold) {
  c.Font.FaceName = InterfaceMetrics().InterfaceFont.Face;
  c.Font.Height = -std::max(pixelHeight, 1);
  c.Font.Weight = bold ? 700 : 400;
  c.Font.Italic = c.Font.Underline = c.Font.StrikeOut = false;
}

int UiLineHeight(TCanvas& c) { return c.CurrentFont().TextMetrics().Height; }

void FrameRectColor(TCanvas& c, const TRect& r, TColor color) {
  // The edges lie inside the rectangle, whose right and bottom are exclusive: for {0, 0, 10, 5}
  // the last row is y = 4 and the last column x = 9.
  if (r.IsEmpty()) return;
  c.FillRectColor({r.left, r.top, r.right, r.top + 1}, color);
  c.FillRectColor({r.left, r.bottom - 1, r.right, r.bottom}, color);
  c.FillRectColor({r.left, r.top, r.left + 1, r.bottom}, color);
  c.FillRectColor({r.right - 1, r.top, r.right, r.bottom}, color);
}

void DrawLine(TCanvas& c, int x1, int y1, int x2, int y2, TColor color) {
  c.Pen.Color = color;
  c.Pen.Width = 1;
  c.Pen.Style = psSolid;
  c.MoveTo(x1, y1);
  c.LineTo(x2, y2);
  // LineTo stops short of its end point, as in GDI, so the last pixel is set separately.
  c.SetPixel(x2, y2, color);
}

void FillEllipseColor(TCanvas& c, const TRect& r, TColor color) {
  c.Pen.Color = color;
  c.Pen.Style = psSolid;
  c.Brush.Color = color;
  c.Brush.Style = bsSolid;
  c.Ellipse(r);
}

void DrawTextAt(TCanvas& c, int x, int y, WideStringView text, TColor color) {
  if (text.empty()) return;
  c.FontColor = color;
  c.BkMode = bkTransparent;
  c.TextAlign = taLeft | taTop;
  c.TextOut(x, y, text);
}

void UnderlineCharAt(TCanvas& c, int x, int y, WideStringView text, size_t index, TColor color) {
  if (index >= text.size()) return;
  // The mark spans the difference of two prefix widths and is at least one pixel wide, even for a
  // character without width.
  int x0 = x + c.TextWidth(text.substr(0, index));
  int x1 = x + c.TextWidth(text.substr(0, index + 1));
  int uy = y + c.CurrentFont().TextMetrics().Ascent + 1;
  c.FillRectColor({x0, uy, std::max(x1, x0 + 1), uy + 1}, color);
}
