// TCanvasRecorder: a log of the drawing calls made on a canvas, for tests that state what was
// drawn as tables of calls. Attached with TCanvas::SetRecorder; the canvas still draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/Canvas.h"

enum TCanvasCallKind : uint8_t {
  ccFill,       // FillRect, FillRectColor, FillRegion, SetPixel: Rect (and Region for regions), Color
  ccFrame,      // FrameRect, FrameRegion: Rect, Color (and Region for regions)
  ccText,       // ExtTextOut, TextOut, DrawText's lines: X, Y, Text, GlyphX, Font, Color, Options, Rect
  ccInvert,     // InvertRect, InvertRegion: Rect, Region
  ccXor,        // XorRect, XorRegion: Rect, Region, Color
  ccClip,       // a change of the clip region: HasClip, Region (logical), Rect (its bounds)
  ccLine,       // LineTo: Points (from, to), Pen
  ccPolyline,   // Polyline: Points, Pen
  ccRectangle,  // Rectangle, RoundRect: Rect, Pen, Brush
  ccEllipse,    // Ellipse: Rect, Pen, Brush
  ccPolygon,    // Polygon: Points, Pen, Brush
  ccPicture,    // Draw, StretchDraw, StretchBitmap, CopyRect, MaskedCopy, TransparentCopy: Rect
};

// One call. Coordinates are logical (as the caller gave them); Origin is the canvas origin then.
struct TCanvasCall {
  TCanvasCallKind Kind = ccFill;
  TRect Rect{};
  TColor Color = 0;
  TRegion Region;
  TPen Pen;
  TBrush Brush;
  std::vector<TPoint> Points;
  // Text: the position after alignment (left edge and baseline), the text, and the left x of
  // every UTF-16 unit after the advances (without advances, the second unit of a surrogate pair
  // shares the first's).
  int32_t X = 0, Y = 0;
  WideString Text;
  std::vector<int32_t> GlyphX;
  TLogFont Font;
  uint32_t Options = 0;
  bool HasClip = false;
  TPoint Origin{};
};

class TCanvasRecorder {
 public:
  std::vector<TCanvasCall> Calls;

  void Clear() { Calls.clear(); }
  // The calls of one kind, in order.
  std::vector<const TCanvasCall*> Of(TCanvasCallKind kind) const;
  size_t Count(TCanvasCallKind kind) const;
  // The text of every text output joined, for quick checks.
  WideString AllText() const;

  // For the canvas.
  void Add(TCanvasCall call) { Calls.push_back(std::move(call)); }
};

// Attaches a recorder to a canvas for a scope.
class TCanvasRecording {
 public:
  explicit TCanvasRecording(TCanvas& canvas) : canvas_(canvas) { canvas_.SetRecorder(&Recorder); }
  ~TCanvasRecording() { canvas_.SetRecorder(nullptr); }
  TCanvasRecording(const TCanvasRecording&) = delete;
  TCanvasRecording& operator=(const TCanvasRecording&) = delete;
  TCanvasRecorder Recorder;

 private:
  TCanvas& canvas_;
};
