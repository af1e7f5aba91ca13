// A small painter over a cairo image surface: the off-screen buffer of a top-level window and
// what the controls draw with. Colours are 0x00BBGGRR values (red in the low byte).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

class TCairoPainter {
 public:
  TCairoPainter(int width, int height);
  ~TCairoPainter();
  TCairoPainter(const TCairoPainter&) = delete;
  TCairoPainter& operator=(const TCairoPainter&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  void Resize(int width, int height);  // contents are lost

  // Drawing state: an origin and a clip rectangle in device pixels, saved and restored in pairs.
  void Save();
  void Restore();
  void Translate(int dx, int dy);
  void ClipRect(const TRect& r);  // in current coordinates

  void FillRect(const TRect& r, uint32_t color);
  void FrameRect(const TRect& r, uint32_t color);
  void Line(int x1, int y1, int x2, int y2, uint32_t color);
  void FillEllipse(const TRect& r, uint32_t color);
  void InvertRect(const TRect& r);

  // Text in the interface face at a pixel height (the em size).
  void SetFont(int pixelHeight, bool bold = false);
  int TextWidth(WideStringView text);
  int LineHeight();
  int Ascent();
  void TextOut(int x, int y, WideStringView text, uint32_t color);  // y is the line's top
  // Draws an underline under the character at index (an accelerator mark).
  void UnderlineChar(int x, int y, WideStringView text, size_t index, uint32_t color);

  uint32_t Pixel(int x, int y) const;  // 0x00BBGGRR, or 0xFFFFFFFF outside
  bool SavePng(const std::string& path) const;

 private:
  void SetColor(uint32_t color);
  void ApplyFont();
  int width_, height_;
  int fontPixels_ = 12;
  bool fontBold_ = false;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};
