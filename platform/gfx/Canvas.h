// TCanvas: a device-context-like drawing surface over cairo image surfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Fonts.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Region.h"
#include "platform/rtl/Types.h"

class TBitmap;
class TCanvasRecorder;
class TGraphic;

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TBrushStyle { bsSolid, bsClear };
enum TBkMode { bkTransparent = 1, bkOpaque = 2 };

// Text alignment of TextOut: horizontal and vertical reference point.
enum : uint32_t {
  taLeft = 0,
  taRight = 2,
  taCenter = 6,
  taTop = 0,
  taBottom = 8,
  taBaseline = 24,
};
// ExtTextOut options.
enum : uint32_t { etoOpaque = 2, etoClipped = 4 };
// DrawText flags.
enum : uint32_t {
  dtLeft = 0,
  dtCenter = 1,
  dtRight = 2,
  dtVCenter = 4,
  dtBottom = 8,
  dtWordBreak = 0x10,
  dtSingleLine = 0x20,
  dtNoClip = 0x100,
  dtCalcRect = 0x400,
};

struct TPen {
  TColor Color = clBlack;
  int32_t Width = 1;
  TPenStyle Style = psSolid;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

// Pixels filled with a solid colour (logical pixels), for benchmarks and tests.
struct TPaintCounts {
  int64_t PixelsFilled = 0;
};
TPaintCounts& PaintCounts();

class TCanvas {
 public:
  // The canvas of a bitmap (TBitmap::Canvas makes it).
  explicit TCanvas(TBitmap& bitmap);
  // A canvas over any cairo surface (a PDF or printer page). XOR, inversion and pixel reads
  // need an image surface and do nothing elsewhere. The canvas takes a reference.
  static std::unique_ptr<TCanvas> CreateForCairoSurface(void* cairoSurface, int32_t width, int32_t height);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen Pen;
  TBrush Brush;
  TLogFont Font;
  TColor FontColor = clBlack;
  TColor BkColor = clWhite;
  TBkMode BkMode = bkOpaque;
  uint32_t TextAlign = taLeft | taTop;
  TPolyFillMode PolyFillMode = pfmAlternate;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  TRect ClientRect() const { return {0, 0, width_, height_}; }

  // Lines: LineTo draws from the pen position and leaves out the end point.
  TPoint PenPos;
  void MoveTo(int32_t x, int32_t y) { PenPos = {x, y}; }
  void LineTo(int32_t x, int32_t y);
  void Polyline(const TPoint* points, int count);
  void Polyline(const std::vector<TPoint>& points) { Polyline(points.data(), static_cast<int>(points.size())); }

  // Shapes: the brush fills the inside, the pen draws the outline inside the rectangle.
  void Rectangle(const TRect& r);
  void Ellipse(const TRect& r);
  void Polygon(const TPoint* points, int count);
  void Polygon(const std::vector<TPoint>& points) { Polygon(points.data(), static_cast<int>(points.size())); }
  // Solid fills with the brush or a colour, and a one-pixel frame in the brush colour.
  void FillRect(const TRect& r);
  void FillRectColor(const TRect& r, TColor color);
  void FrameRect(const TRect& r);
  void FillRegion(const TRegion& region, TColor color);
  void FrameRegion(const TRegion& region, TColor color, int32_t width, int32_t height);
  // A rectangle with corners rounded by an ellipse of the given width and height.
  void RoundRect(const TRect& r, int32_t ellipseWidth, int32_t ellipseHeight);

  // Done on the pixels themselves, so that doing it twice restores every pixel.
  void InvertRect(const TRect& r);
  void InvertRegion(const TRegion& region);
  void XorRect(const TRect& r, TColor color);
  // Inverts every other pixel of the rectangle's one-pixel frame (a dotted focus frame).
  void InvertFocusRect(const TRect& r);
  void XorRegion(const TRegion& region, TColor color);
  // XORs a picture of width x height masks (0x00RRGGBB, row by row; nil: every pixel inverted)
  // onto the pixels at (x, y), inside the clip.
  void XorPixels(int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* masks);
  // The canvas draws on pixels of its own (an image surface): inversion, XOR and pixel reads
  // work. False for PDF and printer pages.
  bool HasPixels();

  TColor GetPixel(int32_t x, int32_t y);
  void SetPixel(int32_t x, int32_t y, TColor color);

  // Drawing coordinates are moved by the origin: logical (0, 0) lands on device pixel Origin.
  // Clip regions are given in logical coordinates and stay where they are on the device when the
  // origin moves afterwards.
  void SetOrigin(int32_t x, int32_t y) { origin_ = {x, y}; }
  TPoint GetOrigin() const { return origin_; }

  // Turns later vector drawing a quarter turn anticlockwise, so that a page drawn as if upright
  // at device (0, 0) with the given width lands turned, its top edge along the left, in the device
  // rectangle that starts at corner and is as wide as the page is high. Clip regions turn with
  // it. Pixel operations (inversion, XOR, pixel reads, masked and transparent copies) are not
  // turned. ClearQuarterTurn goes back to upright drawing.
  void SetQuarterTurn(TPoint corner, int32_t width);
  void ClearQuarterTurn() {
    turned_ = false;
    ++clipStamp_;
  }
  bool QuarterTurned() const { return turned_; }

  // Clipping in logical coordinates. No clip region means the whole canvas.
  void SetClipRegion(const TRegion* region);
  void IntersectClipRect(const TRect& r);
  void ExcludeClipRect(const TRect& r);
  // False when no clip region is set (region then holds the whole canvas).
  bool GetClipRegion(TRegion& region) const;
  // Saves pens, brush, font, colours, alignment, origin and clipping; returns the depth.
  int SaveState();
  // Restores the state saved at that depth (the newest when negative) and drops newer ones.
  void RestoreState(int depth = -1);

  // Text. The font is resolved on use; every position is whole pixels.
  TFontHandle& CurrentFont();
  void TextOut(int32_t x, int32_t y, WideStringView text);
  // Draws with explicit advances (one per UTF-16 unit; a surrogate pair advances by both);
  // without advances the font's widths are used. etoOpaque fills rect with BkColor first,
  // etoClipped clips to rect.
  void ExtTextOut(int32_t x, int32_t y, uint32_t options, const TRect* rect, WideStringView text,
                  const int32_t* advances);
  TPoint TextExtent(WideStringView text);
  int32_t TextWidth(WideStringView text) { return TextExtent(text).x; }
  int32_t TextHeight(WideStringView text) { return TextExtent(text).y; }
  // Draws text inside a rectangle, broken at spaces with dtWordBreak and at CR, LF and CR LF
  // always (unless dtSingleLine). Returns the height of the text; dtCalcRect only measures and
  // sets rect's right and bottom to the extent of the text.
  int32_t DrawText(WideStringView text, TRect& rect, uint32_t flags);

  // Pictures and copies between canvases.
  void Draw(int32_t x, int32_t y, TGraphic& graphic);
  void StretchDraw(const TRect& dest, TGraphic& graphic);
  // Copies (and stretches) a part of a bitmap.
  void StretchBitmap(const TRect& dest, TBitmap& source, const TRect& sourceRect);
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
  // Copies the pixels of source where the mask's pixel is black (1-bit masks: index 0); pixels
  // where the mask is white stay as they are.
  void MaskedCopy(const TRect& dest, TBitmap& source, const TRect& sourceRect, TBitmap& mask);
  // Copies every pixel of source except those of the transparent colour.
  void TransparentCopy(int32_t x, int32_t y, TBitmap& source, TColor transparent);

  // Writes the canvas as a PNG file (for tests and diagnostics); false on failure.
  bool SaveToPngFile(const std::string& path);

  // For the drawing layer's own renderers: a cairo context (cairo_t*) with the clip and origin
  // applied, released by EndCairo.
  void* BeginCairo();
  void EndCairo(void* cr);

  // Tests attach a recorder that logs the drawing calls made on the canvas (platform/gfx/
  // CanvasRecorder.h); nil detaches it. Calls made inside another call are not logged twice.
  void SetRecorder(TCanvasRecorder* recorder) { recorder_ = recorder; }
  TCanvasRecorder* Recorder() const { return recorder_; }

 private:
  class TRecordScope;
  void RecordClip();
  TRegion& ExplicitClip();
  TRegion DeviceRect(const TRect& r) const;
  TCanvas() = default;
  struct State;
  void* Surface();
  void Changed();
  void ApplyClip(void* cr) const;
  void StrokePath(void* cr);
  void FillPathWithBrush(void* cr);
  // Calls fn(row, x0, x1, y) for each clipped span of the region, on 32-bit pixels (device
  // coordinates; row points at the start of row y).
  template <typename Fn>
  void ForEachPixelSpan(const TRegion& region, Fn fn);
  void DrawGlyphRun(int32_t x, int32_t y, WideStringView text, const int32_t* advances, const TRect* clip);

  TBitmap* bitmap_ = nullptr;
  void* external_ = nullptr;  // cairo_surface_t* of a canvas not over a bitmap
  // The drawing area in logical pixels; a bitmap's canvas asks the bitmap, whose size can change
  // (and which may not have been drawn on yet).
  TRect Extent() const;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool hasClip_ = false;
  TRegion clip_;  // device coordinates
  TPoint origin_;
  bool turned_ = false;
  TPoint turnCorner_;
  int32_t turnWidth_ = 0;
  std::vector<State> saved_;
  std::shared_ptr<TFontHandle> font_;
  TLogFont fontFor_;
  // Text keeps one cairo context (cairo_t*) with the canvas clip applied, and the font last set
  // on it, while the surface and the clip stay; clipStamp_ counts the clip's changes.
  void* textCr_ = nullptr;
  void* textSurface_ = nullptr;
  uint64_t clipStamp_ = 0;
  uint64_t textClipStamp_ = 0;
  std::shared_ptr<TFontHandle> textFont_;
  void* TextContext();
  void DropTextContext();
  TCanvasRecorder* recorder_ = nullptr;
  int recordDepth_ = 0;
};
