/*
 * Draws lines, shapes, regions, pictures and text on a cairo surface that belongs either to a
 * bitmap or to an outside owner. Shape calls open a short-lived cairo context that carries the
 * turn, the clip and the origin, and closing it tells the bitmap that its pixels changed.
 * Inversion, masked copies and text on bitmaps write 32-bit pixels directly, between a cairo flush
 * and a dirty mark. The clip is kept already moved by the origin but not multiplied by the
 * bitmap's density, and each change to it must raise clipStamp_, or the cached text context goes
 * on using the old one. A public drawing call may use others inside it; a depth counter lets only
 * the outermost reach an attached recorder.
 */
#include "platform/gfx/Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/CanvasRecorder.h"
#include "platform/gfx/FontsInternal.h"
#include "platform/gfx/GlyphMasks.h"
#include "platform/rtl/Bytes.h"

// What SaveState pushes and RestoreState puts back. SaveState fills it by position, so the order
// of the fields here must match the list there. The clip is already moved by the origin, which is
// why the two are saved together; PenPos is not part of it.
struct TCanvas::State {
  TPen pen;
  TBrush brush;
  TLogFont font;
  TColor fontColor;
  TColor bkColor;
  TBkMode bkMode;
  uint32_t textAlign;
  TPolyFillMode polyFillMode;
  bool hasClip;
  TRegion clip;
  TPoint origin;
};

namespace {

cairo_t* AsCr(void* p) { return static_cast<cairo_t*>(p); }

void SetColor(cairo_t* cr, TColor c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Decodes UTF-16 into code points with the index of each one's first unit.
void DecodeText(WideStringView text, std::vector<uint32_t>& chars, std::vector<size_t>& starts) {
  // Clearing keeps the capacity, so vectors reused from run to run stop allocating once they are
  // large enough.
  chars.clear();
  starts.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t ch = text[i];
    starts.push_back(i);
    // A surrogate without its partner does not match here and is kept as a code point of its own.
    if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // For the units D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    chars.push_back(ch);
  }
}

}  // namespace

// One set of counts for the whole process, made at the first call and handed out by reference so
// that all callers add to the same numbers.
TPaintCounts& PaintCounts() {
  static TPaintCounts counts;
  return counts;
}

namespace {

// Adds the part of a fill (logical pixels, moved by the origin) inside limit to the paint counts.
void CountFilled(const TRect& r, TPoint origin, const TRect& limit) {
  const TRect moved{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
  const TRect device = IntersectRects(moved, limit);
  // The width is widened to 64 bits before the multiplication, so a huge area does not overflow 32
  // bits.
  if (!device.IsEmpty()) PaintCounts().PixelsFilled += int64_t(device.Width()) * device.Height();
}

}  // namespace

// Draws through a fresh cairo context with the canvas clip; the canvas hears of the change after.
class TCairoOp {
 public:
  // BeginCairo gives null when there is no surface, so each user must test the object before
  // drawing.
  explicit TCairoOp(TCanvas& canvas) : canvas_(canvas) { cr_ = AsCr(canvas.BeginCairo()); }
  // Runs on every way out of the drawing method, early returns included, and accepts the null
  // context of a failed start.
  ~TCairoOp() { canvas_.EndCairo(cr_); }
  cairo_t* cr() const { return cr_; }
  explicit operator bool() const { return cr_ != nullptr; }

 private:
  TCanvas& canvas_;
  cairo_t* cr_;
};

// Logs a drawing call when a recorder is attached and the call is not made by another call.
class TCanvas::TRecordScope {
 public:
  // The depth is looked at before it goes up: the first scope sees 0 and logs, while a scope
  // opened by a nested call, such as FillRegion inside Rectangle, sees 1 and stays silent.
  explicit TRecordScope(TCanvas& canvas) : canvas_(canvas), outer_(canvas.recorder_ && canvas.recordDepth_ == 0) {
    ++canvas_.recordDepth_;
  }
  ~TRecordScope() { --canvas_.recordDepth_; }
  TRecordScope(const TRecordScope&) = delete;
  TRecordScope& operator=(const TRecordScope&) = delete;
  explicit operator bool() const { return outer_; }
  // Checks outer_ itself, so callers may use it without testing the scope, unlike Add.
  void AddRect(TCanvasCallKind kind, const TRect& r, TColor color) {
    if (!outer_) return;
    TCanvasCall& c = Add(kind);
    c.Rect = r;
    c.Color = color;
  }
  void AddRegion(TCanvasCallKind kind, const TRegion& region, TColor color) {
    if (!outer_) return;
    TCanvasCall& c = Add(kind);
    c.Region = region;
    c.Rect = region.Bounds();
    c.Color = color;
  }
  // Goes to the recorder without checking outer_, so call it only when the scope tests true;
  // otherwise recorder_ may be null. Origin, pen and brush are taken as they stand now. Fill in
  // the returned entry before anything else is logged.
  TCanvasCall& Add(TCanvasCallKind kind) {
    TCanvasCall call;
    call.Kind = kind;
    call.Origin = canvas_.origin_;
    call.Pen = canvas_.Pen;
    call.Brush = canvas_.Brush;
    canvas_.recorder_->Add(std::move(call));
    return canvas_.recorder_->Calls.back();
  }

 private:
  TCanvas& canvas_;
  bool outer_;
};

// Logs the clip in logical coordinates. Without a clip the entry holds the whole extent and
// HasClip is false, which tells it from a clip that happens to be just as large.
void TCanvas::RecordClip() {
  TRecordScope rec(*this);
  if (!rec) return;
  TCanvasCall& c = rec.Add(ccClip);
  c.HasClip = GetClipRegion(c.Region);
  c.Rect = c.Region.Bounds();
}

// The bitmap is only pointed to, not owned, so it has to outlive all drawing through this canvas.
TCanvas::TCanvas(TBitmap& bitmap) : bitmap_(&bitmap) {}

std::unique_ptr<TCanvas> TCanvas::CreateForCairoSurface(void* surface, int32_t width, int32_t height) {
  std::unique_ptr<TCanvas> canvas(new TCanvas());
  // Takes a reference of its own, given back in the destructor, so the caller may release the
  // surface while the canvas still lives.
  canvas->external_ = cairo_surface_reference(static_cast<cairo_surface_t*>(surface));
  canvas->width_ = width;
  canvas->height_ = height;
  return canvas;
}

TCanvas::~TCanvas() {
  // The cached context holds a reference on the surface too; without this the surface would never
  // be freed.
  DropTextContext();
  if (external_) cairo_surface_destroy(static_cast<cairo_surface_t*>(external_));
}

// For a bitmap the logical size is refreshed on every call, because the bitmap may have changed
// since: 200 device pixels at density 2 make 100 logical ones.
void* TCanvas::Surface() {
  if (bitmap_) {
    width_ = bitmap_->Width() / bitmap_->DeviceScale();
    height_ = bitmap_->Height() / bitmap_->DeviceScale();
    return bitmap_->DrawingSurface();
  }
  return external_;
}

// The logical size with its corner at (0, 0). It is not moved by the origin, so it can be compared
// directly with clip_.
TRect TCanvas::Extent() const {
  if (bitmap_) return {0, 0, bitmap_->Width() / bitmap_->DeviceScale(), bitmap_->Height() / bitmap_->DeviceScale()};
  return {0, 0, width_, height_};
}

void TCanvas::Changed() {
  if (bitmap_) bitmap_->SurfaceChanged();
}

// The clip already contains the origin, so this must run before the context is translated by it,
// or the origin would count twice.
void TCanvas::ApplyClip(void* p) const {
  cairo_t* cr = AsCr(p);
  if (!hasClip_) return;
  cairo_new_path(cr);
  for (const TRect& r : clip_.Rects()) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  // An empty region is a clip that hides everything, unlike no clip at all; clipping to a path
  // without area leaves nothing to draw on.
  if (clip_.IsEmpty()) cairo_rectangle(cr, 0, 0, 0, 0);
  cairo_clip(cr);
}

// The order matters: the turn comes first so that clip and drawing both lie in turned coordinates,
// then the clip, then the origin, which only the drawing still needs. The caller must hand the
// context to EndCairo.
void* TCanvas::BeginCairo() {
  void* surface = Surface();
  if (!surface) return nullptr;
  cairo_t* cr = cairo_create(static_cast<cairo_surface_t*>(surface));
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  if (turned_) {
    // (x, y) lands on (corner.x + y, corner.y + width - x).
    cairo_translate(cr, turnCorner_.x, turnCorner_.y + turnWidth_);
    // With corner (0, 0) and width 100, the point (10, 20) lands on (20, 90).
    cairo_rotate(cr, -M_PI / 2);
  }
  ApplyClip(cr);
  cairo_translate(cr, origin_.x, origin_.y);
  return cr;
}

void TCanvas::SetQuarterTurn(TPoint corner, int32_t width) {
  turned_ = true;
  // The stamp covers the turn as well, so that a text context made before it is not used again.
  ++clipStamp_;
  turnCorner_ = corner;
  turnWidth_ = width;
}

// The context is destroyed before the bitmap is told, so no drawing is still under way when it
// hears of the change.
void TCanvas::EndCairo(void* cr) {
  if (!cr) return;
  cairo_destroy(AsCr(cr));
  Changed();
}

// Strokes the current path with the pen and uses the path up. A clear pen must drop the path as
// well, since FillPathWithBrush leaves it in place for this call.
void TCanvas::StrokePath(void* p) {
  cairo_t* cr = AsCr(p);
  if (Pen.Style == psClear) {
    cairo_new_path(cr);
    return;
  }
  // Widths of zero or less draw as one pixel.
  double w = std::max(1, Pen.Width);
  cairo_set_line_width(cr, w);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  // Dashes grow with the pen: at width 2 a dash is 6 long, and dots and gaps are 2. With butt caps
  // nothing sticks out into the gaps.
  double dot = w, dash = 3 * w, gap = w;
  switch (Pen.Style) {
    case psDash: {
      double d[] = {dash, gap};
      cairo_set_dash(cr, d, 2, 0);
      break;
    }
    case psDot: {
      double d[] = {dot, gap};
      cairo_set_dash(cr, d, 2, 0);
      break;
    }
    case psDashDot: {
      double d[] = {dash, gap, dot, gap};
      cairo_set_dash(cr, d, 4, 0);
      break;
    }
    case psDashDotDot: {
      double d[] = {dash, gap, dot, gap, dot, gap};
      cairo_set_dash(cr, d, 6, 0);
      break;
    }
    default:
      break;
  }
  SetColor(cr, Pen.Color);
  cairo_stroke(cr);
}

// Fills but keeps the path, so that StrokePath can outline the same shape afterwards; call it
// before StrokePath, not after.
void TCanvas::FillPathWithBrush(void* p) {
  cairo_t* cr = AsCr(p);
  if (Brush.Style == bsClear) return;
  SetColor(cr, Brush.Color);
  cairo_fill_preserve(cr);
}

void TCanvas::LineTo(int32_t x, int32_t y) {
  TRecordScope rec(*this);
  // Must come before PenPos moves, because the entry holds both ends of the line.
  if (rec) rec.Add(ccLine).Points = {PenPos, {x, y}};
  TPoint from = PenPos;
  // The position moves even when a clear pen or a missing surface means that nothing is drawn.
  PenPos = {x, y};
  if (Pen.Style == psClear) return;
  TCairoOp op(*this);
  if (!op) return;
  cairo_t* cr = op.cr();
  if (Pen.Width <= 1 && Pen.Style == psSolid && (from.x == x || from.y == y)) {
    // Axis-parallel hairlines cover exactly the pixels from the start up to the end point.
    if (from.x == x && from.y == y) return;
    TRect r;
    // The end pixel is left out in both directions: from x 2 to 6 fills pixels 2 to 5, from 6 to 2
    // fills pixels 3 to 6. The next segment of a chain then starts on the pixel left out here.
    if (from.y == y)
      r = from.x < x ? TRect{from.x, y, x, y + 1} : TRect{x + 1, y, from.x + 1, y + 1};
    else
      r = from.y < y ? TRect{x, from.y, x + 1, y} : TRect{x, y + 1, x + 1, from.y + 1};
    SetColor(cr, Pen.Color);
    cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_fill(cr);
    return;
  }
  // Half a pixel moves the line onto pixel centres, so that a stroke one pixel wide covers one row
  // or column instead of straddling two.
  cairo_move_to(cr, from.x + 0.5, from.y + 0.5);
  cairo_line_to(cr, x + 0.5, y + 0.5);
  StrokePath(cr);
}

void TCanvas::Polyline(const TPoint* points, int count) {
  TRecordScope rec(*this);
  if (rec && count > 0) rec.Add(ccPolyline).Points.assign(points, points + count);
  if (count < 1) return;
  // Thin solid lines go segment by segment through LineTo to get its exact pixels for horizontal
  // and vertical parts. Other pens need one path, so that corners are joined and dashes run on
  // across the points.
  if (Pen.Width <= 1 && Pen.Style == psSolid) {
    MoveTo(points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
    return;
  }
  TCairoOp op(*this);
  if (!op) return;
  cairo_move_to(op.cr(), points[0].x + 0.5, points[0].y + 0.5);
  for (int i = 1; i < count; ++i) cairo_line_to(op.cr(), points[i].x + 0.5, points[i].y + 0.5);
  StrokePath(op.cr());
  // LineTo has done this on the other branch; here it is set by hand so that both leave the pen at
  // the last point.
  PenPos = points[count - 1];
}

// Uses the given colour whatever the brush says. An empty rectangle is still logged, though
// nothing is painted or counted for it.
void TCanvas::FillRectColor(const TRect& r, TColor color) {
  TRecordScope rec(*this);
  rec.AddRect(ccFill, r, color);
  if (r.IsEmpty()) return;
  TCairoOp op(*this);
  if (!op) return;
  // A clip of several rectangles is represented by its bounds, so the count is an estimate that
  // can exceed the pixels really painted.
  CountFilled(r, origin_, hasClip_ ? clip_.Bounds() : Extent());
  SetColor(op.cr(), color);
  cairo_rectangle(op.cr(), r.left, r.top, r.Width(), r.Height());
  cairo_fill(op.cr());
}

// A clear brush neither paints nor logs anything.
void TCanvas::FillRect(const TRect& r) {
  if (Brush.Style != bsClear) FillRectColor(r, Brush.Color);
}

// Draws a frame one pixel wide in the brush colour, not the pen's, and without looking at the
// brush style. Taking the inside out of a region leaves each corner pixel in it just once.
void TCanvas::FrameRect(const TRect& r) {
  TRecordScope rec(*this);
  rec.AddRect(ccFrame, r, Brush.Color);
  if (r.IsEmpty()) return;
  TRegion frame(r);
  frame.SubtractRect({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
  FillRegion(frame, Brush.Color);
}

void TCanvas::Rectangle(const TRect& r) {
  TRecordScope rec(*this);
  if (rec) rec.Add(ccRectangle).Rect = r;
  if (r.IsEmpty()) return;
  bool pen = Pen.Style != psClear;
  // The border lies wholly inside r. With r 10 wide and a pen of 2, the brush fills the 6 pixels
  // between; with a clear pen it fills all 10.
  int32_t w = pen ? std::max(1, Pen.Width) : 0;
  if (Brush.Style != bsClear) FillRectColor({r.left + w, r.top + w, r.right - w, r.bottom - w}, Brush.Color);
  if (!pen) return;
  if (Pen.Style == psSolid) {
    TRegion frame(r);
    frame.SubtractRect({r.left + w, r.top + w, r.right - w, r.bottom - w});
    FillRegion(frame, Pen.Color);
    return;
  }
  TCairoOp op(*this);
  if (!op) return;
  // The path runs half a pen width inside r, so the stroke's outer edge meets r: with left 10 and
  // width 2 it runs along 11 and covers 10 to 12.
  cairo_rectangle(op.cr(), r.left + w / 2.0, r.top + w / 2.0, r.Width() - w, r.Height() - w);
  StrokePath(op.cr());
}

void TCanvas::Ellipse(const TRect& r) {
  TRecordScope rec(*this);
  if (rec) rec.Add(ccEllipse).Rect = r;
  if (r.IsEmpty()) return;
  TCairoOp op(*this);
  if (!op) return;
  cairo_t* cr = op.cr();
  // Half the pen width is taken off each side so that the outline stays inside r.
  double inset = Pen.Style == psClear ? 0 : std::max(1, Pen.Width) / 2.0;
  double rx = r.Width() / 2.0 - inset, ry = r.Height() / 2.0 - inset;
  // A shape no larger than its pen has no radius left and is not drawn.
  if (rx <= 0 || ry <= 0) return;
  // The scale applies only while the unit circle is turned into a path. Restoring keeps the path
  // but drops the scale, which would otherwise stretch the pen along with the ellipse.
  cairo_save(cr);
  cairo_translate(cr, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  FillPathWithBrush(cr);
  StrokePath(cr);
}

void TCanvas::Polygon(const TPoint* points, int count) {
  TRecordScope rec(*this);
  if (rec && count > 0) rec.Add(ccPolygon).Points.assign(points, points + count);
  if (count < 2) return;
  TCairoOp op(*this);
  if (!op) return;
  cairo_t* cr = op.cr();
  // The rule makes a difference only where the outline crosses itself or runs round an area more
  // than once.
  cairo_set_fill_rule(cr, PolyFillMode == pfmWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  if (Brush.Style != bsClear) {
    // The shape is traced twice: the fill runs along pixel corners, the outline below through
    // pixel centres, so the fill cannot simply be preserved for the stroke.
    cairo_move_to(cr, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
    SetColor(cr, Brush.Color);
    cairo_fill(cr);
  }
  if (Pen.Style == psClear) return;
  cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
  for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
  cairo_close_path(cr);
  StrokePath(cr);
}

// All rectangles go into one path and are painted by one fill, so a region costs a single context
// however many parts it has.
void TCanvas::FillRegion(const TRegion& region, TColor color) {
  TRecordScope rec(*this);
  rec.AddRegion(ccFill, region, color);
  if (region.IsEmpty()) return;
  TCairoOp op(*this);
  if (!op) return;
  for (const TRect& r : region.Rects()) {
    cairo_rectangle(op.cr(), r.left, r.top, r.Width(), r.Height());
    CountFilled(r, origin_, hasClip_ ? clip_.Bounds() : Extent());
  }
  SetColor(op.cr(), color);
  cairo_fill(op.cr());
}

void TCanvas::FrameRegion(const TRegion& region, TColor color, int32_t width, int32_t height) {
  TRecordScope rec(*this);
  rec.AddRegion(ccFrame, region, color);
  // The frame is what the region loses when it shrinks by the frame's width and height.
  TRegion inner = region;
  // A pixel stays in inner only if the pixels width to its left and right are in the region too. A
  // span from 0 to 10 with width 2 is cut by -2 to 8 and by 2 to 12, which leaves 2 to 8 and makes
  // 0 to 2 and 8 to 10 the frame.
  for (int32_t dx : {-width, width}) {
    TRegion moved = region;
    moved.Offset(dx, 0);
    inner.Intersect(moved);
  }
  for (int32_t dy : {-height, height}) {
    // Each moved copy starts from the full region, not from inner, or the shrinking would add up
    // from step to step.
    TRegion moved = region;
    moved.Offset(0, dy);
    inner.Intersect(moved);
  }
  TRegion frame;
  frame.Combine(region, inner, rcDiff);
  FillRegion(frame, color);
}

// Calls fn(row, x0, x1, y) for each row of each rectangle left after origin, clip, density and
// surface edges are applied. All values are device pixels, and row points at pixel 0 of the line,
// so fn indexes it with x directly. Surfaces without pixels in memory are left alone.
template <typename Fn>
void TCanvas::ForEachPixelSpan(const TRegion& region, Fn fn) {
  auto* surface = static_cast<cairo_surface_t*>(Surface());
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return;
  TRegion device = region;
  device.Offset(origin_.x, origin_.y);
  // The clip is in unscaled coordinates, so it has to be applied before the region is multiplied
  // by the density.
  if (hasClip_) device.Intersect(clip_);
  // Logical pixels of a dense bitmap cover scale x scale device pixels each.
  const int32_t scale = bitmap_ ? bitmap_->DeviceScale() : 1;
  if (scale != 1) {
    TRegion scaled;
    for (const TRect& r : device.Rects())
      scaled.AddRect(TRect{r.left * scale, r.top * scale, r.right * scale, r.bottom * scale});
    device = std::move(scaled);
  }
  TRegion area(TRect{0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)});
  area.Intersect(device);
  if (area.IsEmpty()) return;
  // Cairo may hold drawing back: the flush brings the memory up to date before it is touched, and
  // the dirty mark afterwards makes cairo drop what it remembers of the old pixels.
  cairo_surface_flush(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (const TRect& r : area.Rects())
    for (int32_t y = r.top; y < r.bottom; ++y)
      fn(reinterpret_cast<uint32_t*>(data + size_t(y) * stride), r.left, r.right, y);
  cairo_surface_mark_dirty(surface);
  Changed();
}

void TCanvas::InvertRegion(const TRegion& region) {
  TRecordScope rec(*this);
  rec.AddRegion(ccInvert, region, 0);
  ForEachPixelSpan(region, [](uint32_t* row, int32_t x0, int32_t x1, int32_t) {
    // Only the three colour bytes flip; the top byte stays. A second call over the same region
    // brings the old picture back.
    for (int32_t x = x0; x < x1; ++x) row[x] ^= 0x00FFFFFF;
  });
}

void TCanvas::InvertRect(const TRect& r) { InvertRegion(TRegion(r)); }

void TCanvas::XorRegion(const TRegion& region, TColor color) {
  TRecordScope rec(*this);
  rec.AddRegion(ccXor, region, color);
  // Built in the pixel layout, red in bits 16 to 23 and blue lowest, through the accessors, so the
  // layout of TColor does not matter here.
  uint32_t mask = (uint32_t(GetRValue(color)) << 16) | (uint32_t(GetGValue(color)) << 8) | GetBValue(color);
  ForEachPixelSpan(region, [mask](uint32_t* row, int32_t x0, int32_t x1, int32_t) {
    for (int32_t x = x0; x < x1; ++x) row[x] ^= mask;
  });
}

void TCanvas::XorRect(const TRect& r, TColor color) { XorRegion(TRegion(r), color); }

void TCanvas::InvertFocusRect(const TRect& r) {
  const int32_t w = r.Width(), h = r.Height();
  if (w <= 0 || h <= 0) return;
  // A pixel of the frame is inverted when its x + y (from the corner) is even; each pixel of the
  // frame belongs to one edge only, so that a second call restores every pixel.
  auto dots = [](int32_t n, int32_t phase) {
    std::vector<uint32_t> m(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) m[static_cast<size_t>(i)] = ((i + phase) & 1) == 0 ? 0x00FFFFFFu : 0u;
    return m;
  };
  XorPixels(r.left, r.top, w, 1, dots(w, 0).data());
  // The last row lies h - 1 below the corner, so its pattern starts with that parity. With h of 1
  // it is the top row again, and a second pass would undo the first.
  if (h > 1) XorPixels(r.left, r.bottom - 1, w, 1, dots(w, (h - 1) & 1).data());
  if (h > 2) {
    // The columns leave out the first and last row, which are already done. On the left the first
    // pixel has x + y = 1, hence phase 1.
    XorPixels(r.left, r.top + 1, 1, h - 2, dots(h - 2, 1).data());
    // On the right the first pixel has x + y = (w - 1) + 1 = w. With w of 4 that is even, so the
    // column starts with an inverted pixel.
    if (w > 1) XorPixels(r.right - 1, r.top + 1, 1, h - 2, dots(h - 2, w & 1).data());
  }
}

// masks holds width x height values, row by row, one for each logical pixel; null inverts the
// whole rectangle. Only the colour bytes of a mask take effect.
void TCanvas::XorPixels(int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* masks) {
  if (width <= 0 || height <= 0) return;
  // Regions are moved by the origin like drawing: the picture's top-left on the device.
  const int32_t left = x + origin_.x, top = y + origin_.y;
  const int32_t scale = bitmap_ ? bitmap_->DeviceScale() : 1;
  ForEachPixelSpan(TRegion(TRect{x, y, x + width, y + height}), [&](uint32_t* row, int32_t x0, int32_t x1, int32_t r) {
    // Goes from the device row back to the row of masks: at density 2 with top 3, device rows 6
    // and 7 both give row 0. As it works from absolute positions, clipping the span does not shift
    // the pattern.
    const size_t base = size_t(r / scale - top) * size_t(width);
    for (int32_t col = x0; col < x1; ++col)
      row[col] ^= (masks ? masks[base + size_t(col / scale - left)] : 0xFFFFFFu) & 0x00FFFFFFu;
  });
}

bool TCanvas::HasPixels() {
  auto* surface = static_cast<cairo_surface_t*>(Surface());
  return surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE;
}

// Reads without regard to the clip. At a higher density it gives the first device pixel of the
// logical one. 0xFFFFFFFF stands for a point off the surface or a surface without pixels in
// memory.
TColor TCanvas::GetPixel(int32_t x, int32_t y) {
  const int32_t scale = bitmap_ ? bitmap_->DeviceScale() : 1;
  x = (x + origin_.x) * scale;
  y = (y + origin_.y) * scale;
  auto* surface = static_cast<cairo_surface_t*>(Surface());
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return 0xFFFFFFFF;
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) || y >= cairo_image_surface_get_height(surface))
    return 0xFFFFFFFF;
  cairo_surface_flush(surface);
  const uint8_t* p =
      cairo_image_surface_get_data(surface) + size_t(y) * cairo_image_surface_get_stride(surface) + x * 4;
  // On a little-endian machine the bytes of a pixel lie as blue, green, red, so red is the third.
  return RGBColor(p[2], p[1], p[0]);
}

// Goes through a whole rectangle fill, with a context made for one pixel, and so obeys clip and
// turn and is logged as a fill. It is costly in a loop.
void TCanvas::SetPixel(int32_t x, int32_t y, TColor color) { FillRectColor({x, y, x + 1, y + 1}, color); }

void TCanvas::SetClipRegion(const TRegion* region) {
  ++clipStamp_;
  // Null takes the clip away, while an empty region hides everything; hasClip_ keeps the two
  // apart.
  hasClip_ = region != nullptr;
  clip_ = region ? *region : TRegion();
  // Callers give logical coordinates; the clip is stored with the origin of this moment added.
  clip_.Offset(origin_.x, origin_.y);
  RecordClip();
}

// The clip region, made explicit (the whole surface) when there was none.
TRegion& TCanvas::ExplicitClip() {
  if (!hasClip_) {
    Surface();
    clip_ = TRegion(Extent());
    hasClip_ = true;
  }
  return clip_;
}

// Adds the origin only. The density is left to the code that writes pixels, so the result matches
// clip_.
TRegion TCanvas::DeviceRect(const TRect& r) const {
  TRegion device(r);
  device.Offset(origin_.x, origin_.y);
  return device;
}

void TCanvas::IntersectClipRect(const TRect& r) {
  ++clipStamp_;
  // Without a clip so far this starts from the whole surface, so the canvas has an explicit clip
  // from here on.
  ExplicitClip().Intersect(DeviceRect(r));
  RecordClip();
}

void TCanvas::ExcludeClipRect(const TRect& r) {
  ++clipStamp_;
  ExplicitClip().Subtract(DeviceRect(r));
  RecordClip();
}

// Takes the origin back out, so the result can be handed to SetClipRegion while the origin is the
// same. False means that no clip is set and region is the whole extent.
bool TCanvas::GetClipRegion(TRegion& region) const {
  region = hasClip_ ? clip_ : TRegion(Extent());
  region.Offset(-origin_.x, -origin_.y);
  return hasClip_;
}

int TCanvas::SaveState() {
  saved_.push_back({Pen, Brush, Font, FontColor, BkColor, BkMode, TextAlign, PolyFillMode, hasClip_, clip_, origin_});
  // The depth counts from 1, and passing it to RestoreState brings back exactly this state.
  return static_cast<int>(saved_.size());
}

void TCanvas::RestoreState(int depth) {
  if (saved_.empty()) return;
  // A depth of zero or less, or beyond the stack, means the latest state. Depth 2 with four saved
  // picks index 1, and states 2 to 4 are then dropped.
  size_t index = depth <= 0 || size_t(depth) > saved_.size() ? saved_.size() - 1 : size_t(depth) - 1;
  const State& s = saved_[index];
  ++clipStamp_;
  const bool hadClip = hasClip_;
  // Needed only to tell whether the clip changed, so the copy is spared when nobody records.
  const TRegion clipBefore = recorder_ ? clip_ : TRegion();
  Pen = s.pen;
  Brush = s.brush;
  Font = s.font;
  FontColor = s.fontColor;
  BkColor = s.bkColor;
  BkMode = s.bkMode;
  TextAlign = s.textAlign;
  PolyFillMode = s.polyFillMode;
  hasClip_ = s.hasClip;
  clip_ = s.clip;
  origin_ = s.origin;
  // Must come after the last use of s, which refers to an element that this destroys.
  saved_.resize(index);
  if (recorder_ && (hasClip_ != hadClip || !(clip_ == clipBefore))) RecordClip();
}

TFontHandle& TCanvas::CurrentFont() {
  // Font can be assigned directly, as RestoreState does, without any notice, so each use compares
  // it with the font the handle was looked up for. The returned reference holds until a different
  // font replaces font_.
  if (!font_ || !(fontFor_ == Font)) {
    font_ = GetFont(Font);
    fontFor_ = Font;
  }
  return *font_;
}

TPoint TCanvas::TextExtent(WideStringView text) { return CurrentFont().TextExtent(text); }

// Gives the context kept for upright text, so that not every string has to set one up. It carries
// the clip but not the origin, which the caller adds between a save and a restore. The canvas
// keeps ownership: do not destroy it.
void* TCanvas::TextContext() {
  void* surface = Surface();
  if (!surface) return nullptr;
  // The context takes the surface's density when it is made: a new density needs a new one.
  const uint64_t key = (clipStamp_ << 3) | uint64_t(bitmap_ ? bitmap_->DeviceScale() & 7 : 0);
  // The live context keeps a reference on its surface, so an equal address really means the same
  // surface and not a new one in its place.
  if (textCr_ && textSurface_ == surface && textClipStamp_ == key) return textCr_;
  DropTextContext();
  cairo_t* cr = cairo_create(static_cast<cairo_surface_t*>(surface));
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  ApplyClip(cr);
  textCr_ = cr;
  textSurface_ = surface;
  textClipStamp_ = key;
  return cr;
}

void TCanvas::DropTextContext() {
  if (textCr_) cairo_destroy(AsCr(textCr_));
  textCr_ = textSurface_ = nullptr;
  // A new context has no font selected; forgetting the old one makes DrawGlyphRun select it again.
  textFont_.reset();
}

namespace {

// Each byte of the red-blue (or alpha-green) pair times a / 255, rounded as the compositor rounds.
inline uint32_t MulPair(uint32_t x, uint32_t a) {
  // Two bytes are multiplied at once in lanes of 16 bits. The largest value, 255 * 255 + 128 =
  // 65153, still fits its lane, so nothing spills over. For 200 and 128 the result is 100, the
  // rounded value of 25600 / 255.
  uint32_t t = (x & 0xFF00FF) * a + 0x800080;
  return ((t + ((t >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
}

// Byte pairs added with saturation.
inline uint32_t AddPair(uint32_t x, uint32_t y) {
  uint32_t t = x + y;
  // A lane that overflowed has bit 8 set: 0x100 - 1 = 0xFF is then or-ed in and makes it 255.
  // Without a carry only bit 8 is touched, which the mask removes. So 200 + 100 gives 255.
  t |= 0x1000100 - ((t >> 8) & 0xFF00FF);
  return t & 0xFF00FF;
}

// An opaque colour laid over pixels through coverage, with the compositor's rounding and
// saturation, so that text drawn from kept masks matches text drawn by cairo pixel for pixel.
class TCoverageOver {
 public:
  explicit TCoverageOver(uint32_t src) : src_(src) {
    for (uint32_t m = 0; m < 256; ++m) {
      // The source's share for each coverage is worked out once, which leaves only the share of
      // the pixel below for each blend.
      rb_[m] = MulPair(src, m);
      ag_[m] = MulPair(src >> 8, m);
    }
    Prepare(0xFFFFFFFF);
  }
  uint32_t Source() const { return src_; }
  void Row(uint32_t* d, const uint8_t* m, int32_t count) {
    int32_t x = 0;
    while (x < count) {
      // Stretches of no coverage go eight pixels at a time.
      if (x + 8 <= count) {
        uint64_t eight;
        // Copying the bytes avoids a misaligned read, as a mask row may start at any address.
        std::memcpy(&eight, m + x, 8);
        if (eight == 0) {
          x += 8;
          continue;
        }
      }
      // After at most eight pixels the loop goes back to look for the next empty stretch.
      const int32_t stop = std::min(count, x + 8);
      for (; x < stop; ++x) {
        const uint32_t a = m[x], v = d[x];
        // Text mostly lies on one colour: its blends come from a table made for it.
        if (v == under_) {
          // This holds for zero coverage too, where the table gives back the pixel's own value.
          d[x] = blended_[a];
          misses_ = 0;
        } else if (a == 255) {
          // The source is opaque, so full coverage simply replaces the pixel.
          d[x] = src_;
        } else if (a != 0) {
          d[x] = Blend(a, v);
          // Filling the table costs 256 blends, so it pays only once a new background seems to
          // last: more than 64 blended pixels with no match in between.
          if (++misses_ > 64) Prepare(v);
        }
      }
    }
  }

 private:
  uint32_t Blend(uint32_t a, uint32_t v) const {
    // The pixel below keeps the part the coverage leaves: 255 - a of 255.
    const uint32_t rest = 255 - a;
    return AddPair(rb_[a], MulPair(v, rest)) | (AddPair(ag_[a], MulPair(v >> 8, rest)) << 8);
  }
  void Prepare(uint32_t under) {
    under_ = under;
    misses_ = 0;
    for (uint32_t a = 0; a < 256; ++a) blended_[a] = Blend(a, under);
  }
  uint32_t src_;
  uint32_t rb_[256];
  uint32_t ag_[256];
  uint32_t under_ = 0;  // the pixel value blended_ is for
  uint32_t misses_ = 0;
  uint32_t blended_[256];
};

// Adds coverage bytes with saturation, eight at a time where it can.
void AddCoverage(uint8_t* to, const uint8_t* from, int32_t count) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    uint64_t a, b;
    std::memcpy(&a, to + x, 8);
    std::memcpy(&b, from + x, 8);
    if (b == 0) continue;
    // The low seven bits of each byte add without carrying into the next; the top bits and the
    // carries into them then tell which bytes overflowed, and those become 255.
    const uint64_t low = (a & ~kHigh) + (b & ~kHigh);
    const uint64_t wrapped = low ^ ((a ^ b) & kHigh);
    // For 0xC0 + 0x50 the low parts give 0x90; one top bit is set and the low sum carried into it,
    // so the byte overflowed and becomes 255.
    const uint64_t over = ((a & b) | ((a | b) & low)) & kHigh;
    // over >> 7 leaves a 1 in each overflowed byte, and times 0xFF that fills just those bytes.
    const uint64_t sum = wrapped | ((over >> 7) * 0xFF);
    std::memcpy(to + x, &sum, 8);
  }
  for (; x < count; ++x) to[x] = static_cast<uint8_t>(std::min(255, to[x] + from[x]));
}

// Composites a mask whose top-left corner is at device (mx, my) onto the 32-bit pixels inside rect.
void CompositeMask(uint8_t* pixels, int32_t stride, const TRect& rect, const uint8_t* mask, int32_t mx, int32_t my,
                   int32_t mw, int32_t mh, int32_t maskStride, TCoverageOver& over) {
  const TRect r = IntersectRects(rect, TRect{mx, my, mx + mw, my + mh});
  if (r.IsEmpty()) return;
  // Each row of pixels lies far from the last: asking for them all first lets the memory fetch
  // them side by side instead of one after another.
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * stride);
    // Both ends are asked for because a row of a glyph may cross from one cache line into the
    // next.
    __builtin_prefetch(row + r.left, 1);
    __builtin_prefetch(row + r.right - 1, 1);
  }
  // The start within the mask follows the clipping: with mx at 10 and the rectangle starting at
  // 12, reading begins at mask column 2.
  for (int32_t y = r.top; y < r.bottom; ++y)
    over.Row(reinterpret_cast<uint32_t*>(pixels + size_t(y) * stride) + r.left,
             mask + size_t(y - my) * maskStride + (r.left - mx), r.Width());
}

TRect ScaledRect(const TRect& r, int32_t scale) {
  return {r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
}

// The glyphs of one run and the scratch of drawing them, kept per thread to spare allocations.
struct TGlyphRun {
  std::vector<uint32_t> Chars;
  std::vector<size_t> Starts;
  // Glyphs, Faces, Masks and Boxes run in step: the same index means the same glyph in all four.
  std::vector<cairo_glyph_t> Glyphs;
  std::vector<TFontFace*> Faces;  // the face of each glyph
  std::vector<const TGlyphMask*> Masks;
  std::vector<TRect> Rects;
  std::vector<TRect> Boxes;  // device pixels each glyph's mask covers
  // The index of the first glyph of each cluster, closed by the number of glyphs, so that
  // neighbouring entries bound a cluster.
  std::vector<size_t> ClusterStarts;
  std::vector<uint8_t> Sum;
};

// Where and how a run lands on an upright image surface.
struct TPixelTarget {
  cairo_surface_t* Surface;
  int32_t Scale;
  TPoint Origin;
  const TRegion* Clip;  // device coordinates before scaling; nullptr: no clip region
  TColor Color;
};

// Draws the glyphs of a run from kept masks straight onto the pixels; false, drawing nothing,
// where cairo must draw them.
bool DrawGlyphsOnPixels(TGlyphRun& glyphRun, const TPixelTarget& target, TFontHandle& font, const TRect* clip) {
  cairo_surface_t* surface = target.Surface;
  // The blending here writes opaque 32-bit pixels, so other surfaces and formats are left to
  // cairo.
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24)
    return false;
  const int32_t scale = target.Scale;
  const TPoint origin = target.Origin;
  const std::vector<cairo_glyph_t>& glyphs = glyphRun.Glyphs;
  const std::vector<TFontFace*>& faces = glyphRun.Faces;
  // Held to the end of the drawing, because the mask pointers gathered below are read until then.
  std::lock_guard<std::recursive_mutex> lock(FontMutex());
  // Trimming comes before the first mask pointer is taken, so that it cannot remove a mask this
  // run is about to use.
  TrimGlyphMasks();
  std::vector<const TGlyphMask*>& masks = glyphRun.Masks;
  masks.resize(glyphs.size());
  TFontFace* face = nullptr;
  TGlyphStrike* strike = nullptr;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    // Neighbouring glyphs mostly share a face, so the strike is looked up only when the face
    // changes.
    if (!strike || faces[i] != face) {
      face = faces[i];
      strike = GlyphStrike(face, font.EmPixelsX(), font.EmPixels(), scale);
      if (!strike) return false;
    }
    // Every refusal happens in this loop, before any pixel is written, so cairo can still draw the
    // whole run without doubling a glyph.
    if (glyphs[i].index >= kMaxMaskedGlyph) return false;
    masks[i] = &StrikeGlyph(*strike, static_cast<uint32_t>(glyphs[i].index));
  }
  // Where the glyphs may land: the surface, the clip region and the run's own clip.
  TRect limit{0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
  if (clip)
    limit = IntersectRects(limit, ScaledRect({clip->left + origin.x, clip->top + origin.y, clip->right + origin.x,
                                              clip->bottom + origin.y},
                                             scale));
  std::vector<TRect>& rects = glyphRun.Rects;
  rects.clear();
  if (!target.Clip) {
    if (!limit.IsEmpty()) rects.push_back(limit);
  } else {
    for (const TRect& r : target.Clip->Rects()) {
      const TRect device = IntersectRects(ScaledRect(r, scale), limit);
      if (!device.IsEmpty()) rects.push_back(device);
    }
  }
  // Glyphs whose coverage meets are summed into one mask first, as cairo does, so that the pixels
  // they share come out the same. Glyphs go in clusters: a glyph that starts past every glyph
  // before it starts a new one; one reaching back before its cluster sends the whole run through
  // one mask.
  std::vector<TRect>& boxes = glyphRun.Boxes;
  std::vector<size_t>& clusterStarts = glyphRun.ClusterStarts;
  boxes.resize(glyphs.size());
  clusterStarts.clear();
  bool backwards = false;
  int32_t reach = INT32_MIN, clusterLeft = INT32_MIN;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const TGlyphMask& m = *masks[i];
    // The origin is added before scaling and the mask's offset after it, since that is in device
    // pixels: x 10, origin 5, density 2 and offset -1 give 29.
    const int32_t px = (static_cast<int32_t>(glyphs[i].x) + origin.x) * scale + m.X;
    const int32_t py = (static_cast<int32_t>(glyphs[i].y) + origin.y) * scale + m.Y;
    boxes[i] = {px, py, px + m.Width, py + m.Height};
    // Glyphs without ink, such as spaces, neither open a cluster nor widen one.
    if (m.Width == 0) continue;
    // The right edge is exclusive, so a glyph that only touches the last one opens a cluster.
    // Boxes 0 to 8, 7 to 15 and 15 to 20 make two: the first two glyphs, then the third.
    if (clusterStarts.empty() || px >= reach) {
      clusterStarts.push_back(i);
      clusterLeft = px;
    } else if (px < clusterLeft) {
      backwards = true;
    }
    reach = std::max(reach, px + m.Width);
  }
  // Nothing is visible, yet the run counts as drawn; false would make the caller send it through
  // cairo for no result.
  if (clusterStarts.empty() || rects.empty()) return true;
  if (backwards) {
    clusterStarts.resize(1);
    clusterStarts[0] = 0;
  }
  // The end mark lets the loop below read the end of the last cluster like any other.
  clusterStarts.push_back(glyphs.size());
  cairo_surface_flush(surface);
  uint8_t* pixels = cairo_image_surface_get_data(surface);
  const int32_t stride = cairo_image_surface_get_stride(surface);
  const uint32_t src = 0xFF000000u | (uint32_t(GetRValue(target.Color)) << 16) |
                       (uint32_t(GetGValue(target.Color)) << 8) | uint32_t(GetBValue(target.Color));
  // Kept from run to run, since text often keeps its colour and the tables are costly to build;
  // only another colour makes a new one.
  thread_local std::unique_ptr<TCoverageOver> over;
  if (!over || over->Source() != src) over = std::make_unique<TCoverageOver>(src);
  for (size_t c = 0; c + 1 < clusterStarts.size(); ++c) {
    const size_t first = clusterStarts[c], end = clusterStarts[c + 1];
    size_t inked = 0, last = first;
    TRect sumBox;
    for (size_t i = first; i < end; ++i) {
      if (masks[i]->Width == 0) continue;
      const TRect& box = boxes[i];
      sumBox = inked++ == 0 ? box
                            : TRect{std::min(sumBox.left, box.left), std::min(sumBox.top, box.top),
                                    std::max(sumBox.right, box.right), std::max(sumBox.bottom, box.bottom)};
      last = i;
    }
    // A lone glyph overlaps nothing, so its own mask is used without the detour through a sum.
    if (inked == 1) {
      const TGlyphMask& m = *masks[last];
      for (const TRect& r : rects)
        CompositeMask(pixels, stride, r, m.Bits.data(), boxes[last].left, boxes[last].top, m.Width, m.Height, m.Width,
                      *over);
      continue;
    }
    const int32_t width = sumBox.Width(), height = sumBox.Height();
    std::vector<uint8_t>& sum = glyphRun.Sum;
    // The sum has to start from zero, as the buffer still holds the coverage of an earlier
    // cluster.
    sum.assign(size_t(width) * height, 0);
    for (size_t i = first; i < end; ++i) {
      const TGlyphMask& m = *masks[i];
      if (m.Width == 0) continue;
      const int32_t px = boxes[i].left - sumBox.left, py = boxes[i].top - sumBox.top;
      for (int32_t y = 0; y < m.Height; ++y)
        AddCoverage(sum.data() + size_t(py + y) * width + px, m.Bits.data() + size_t(y) * m.Width, m.Width);
    }
    for (const TRect& r : rects)
      CompositeMask(pixels, stride, r, sum.data(), sumBox.left, sumBox.top, width, height, width, *over);
  }
  cairo_surface_mark_dirty(surface);
  return true;
}

}  // namespace

// Draws one run with y as the baseline. advances, when given, has one entry for each UTF-16 unit,
// not for each character; clip is in logical coordinates. Masks are tried first, and cairo draws
// whatever they could not.
void TCanvas::DrawGlyphRun(int32_t x, int32_t y, WideStringView text, const int32_t* advances, const TRect* clip) {
  TFontHandle& font = CurrentFont();
  thread_local TGlyphRun glyphRun;  // not reentered: drawing a run draws no other text
  std::vector<uint32_t>& chars = glyphRun.Chars;
  std::vector<size_t>& starts = glyphRun.Starts;
  DecodeText(text, chars, starts);
  std::vector<cairo_glyph_t>& glyphs = glyphRun.Glyphs;
  glyphs.clear();
  // The face of each glyph: a recoded character of a symbol face shows through another face.
  std::vector<TFontFace*>& faces = glyphRun.Faces;
  faces.clear();
  int64_t pen = x;
  {
    std::lock_guard<std::recursive_mutex> lock(FontMutex());
    for (size_t i = 0; i < chars.size(); ++i) {
      uint32_t glyph = 0;
      faces.push_back(font.ShownFace(chars[i], glyph));
      glyphs.push_back({glyph, double(pen), double(y)});
      if (advances) {
        size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        // A surrogate pair has two advances but one glyph, so both are added before the next glyph
        // is placed.
        for (size_t u = starts[i]; u < end; ++u) pen += advances[u];
      } else {
        pen += font.CharWidth(chars[i]);
      }
    }
  }
  // Text on pixels of our own composites kept glyph masks; other surfaces (PDF, printers) get
  // real text through cairo.
  bool drawn = false;
  if (!turned_ && bitmap_)
    drawn = DrawGlyphsOnPixels(glyphRun,
                               {static_cast<cairo_surface_t*>(Surface()), bitmap_->DeviceScale(), origin_,
                                hasClip_ ? &clip_ : nullptr, FontColor},
                               font, clip);
  // The mask path draws no bars, so underlined or struck-out text goes on to cairo for them;
  // otherwise the run ends here and the change is announced by hand.
  if (drawn && !Font.Underline && !Font.StrikeOut) {
    Changed();
    return;
  }
  // Turned pages draw through a context of their own; upright text reuses the canvas's.
  std::optional<TCairoOp> op;
  cairo_t* cr = nullptr;
  if (turned_) {
    op.emplace(*this);
    cr = op->cr();
  } else {
    cr = AsCr(TextContext());
  }
  if (!cr) return;
  const auto selectFace = [&](TFontFace* face) { SelectCairoFont(cr, face, font.EmPixelsX(), font.EmPixels()); };
  {
    std::lock_guard<std::recursive_mutex> lock(FontMutex());
    // A context made for this call has no font yet. The cached one needs a selection only when the
    // handle has changed, which textFont_ remembers.
    if (op || textFont_ != font_) {
      selectFace(font.Face());
      if (!op) textFont_ = font_;
    }
  }
  // The cached context outlives this call, so the move, the clip and any other face must be undone
  // at the end.
  cairo_save(cr);
  // BeginCairo has already applied the origin to a context of its own; the cached one is kept
  // without it.
  if (!op) cairo_translate(cr, origin_.x, origin_.y);
  if (clip) {
    cairo_rectangle(cr, clip->left, clip->top, clip->Width(), clip->Height());
    cairo_clip(cr);
  }
  SetColor(cr, FontColor);
  if (!drawn) {
    std::lock_guard<std::recursive_mutex> lock(FontMutex());
    // One call per stretch of glyphs of one face (the restore below gives the context back the
    // font's own face).
    TFontFace* selected = font.Face();
    for (size_t start = 0; start < glyphs.size();) {
      size_t end = start + 1;
      while (end < glyphs.size() && faces[end] == faces[start]) ++end;
      if (faces[start] != selected) selectFace(selected = faces[start]);
      cairo_show_glyphs(cr, glyphs.data() + start, static_cast<int>(end - start));
      start = end;
    }
  }
  const TOutlineMetrics& om = font.OutlineMetrics();
  int32_t width = static_cast<int32_t>(pen - x);
  if (Font.Underline) {
    // Positions count upwards from the baseline while y grows downwards, hence the minus; half the
    // thickness centres the bar. Baseline 100, position -10 and size 4 give a top of 108.
    int32_t top = y - om.UnderscorePosition - om.UnderscoreSize / 2;
    cairo_rectangle(cr, x, top, width, om.UnderscoreSize);
  }
  if (Font.StrikeOut) {
    int32_t top = y - om.StrikeoutPosition - om.StrikeoutSize / 2;
    cairo_rectangle(cr, x, top, width, om.StrikeoutSize);
  }
  // One fill paints both bars; without either the path is empty and nothing happens.
  cairo_fill(cr);
  cairo_restore(cr);
  // With a context of its own the notice comes from the destructor of op.
  if (!op) Changed();
}

void TCanvas::TextOut(int32_t x, int32_t y, WideStringView text) { ExtTextOut(x, y, 0, nullptr, text, nullptr); }

void TCanvas::ExtTextOut(int32_t x, int32_t y, uint32_t options, const TRect* rect, WideStringView text,
                         const int32_t* advances) {
  TFontHandle& font = CurrentFont();
  const TTextMetrics& tm = font.TextMetrics();
  int64_t width = 0;
  if (advances) {
    for (size_t i = 0; i < text.size(); ++i) width += advances[i];
  } else {
    width = font.TextExtent(text).x;
  }
  // taCenter and taBaseline serve as masks for their groups, so they must contain the bits of
  // taRight and taBottom. Anything else counts as left or top.
  uint32_t h = TextAlign & taCenter;
  if (h == taCenter)
    x -= static_cast<int32_t>(width / 2);
  else if (h == taRight)
    x -= static_cast<int32_t>(width);
  uint32_t v = TextAlign & taBaseline;
  // Whatever the alignment, drawing needs the baseline. With ascent 12, descent 3 and y 100 it is
  // 112 for top, 97 for bottom and 100 for baseline.
  int32_t baseline = v == taBaseline ? y : v == taBottom ? y - tm.Descent : y + tm.Ascent;
  TRecordScope rec(*this);
  if (rec) {
    TCanvasCall& c = rec.Add(ccText);
    // The logged position is the aligned one, so a reader need not know the alignment in force.
    c.X = x;
    c.Y = baseline;
    c.Text = WideString(text);
    c.Font = Font;
    c.Color = FontColor;
    c.Options = options;
    if (rect) c.Rect = *rect;
    int64_t at = x;
    for (size_t i = 0; i < text.size(); ++i) {
      const bool low = i > 0 && text[i] >= 0xDC00 && text[i] < 0xE000 && text[i - 1] >= 0xD800 && text[i - 1] < 0xDC00;
      const bool high = i + 1 < text.size() && text[i] >= 0xD800 && text[i] < 0xDC00 && text[i + 1] >= 0xDC00 &&
                        text[i + 1] < 0xE000;
      // GlyphX has one entry for each UTF-16 unit. Without advances, the second half of a pair
      // repeats the position of the first, as both belong to one glyph, and the text is not
      // measured up to the middle of a pair.
      c.GlyphX.push_back(static_cast<int32_t>(low && !advances ? c.GlyphX.back() : at));
      if (advances)
        at += advances[i];
      else if (!high)
        at = x + font.TextExtent(text.substr(0, i + 1)).x;
    }
  }
  // An opaque rectangle takes the place of the background behind the text, so BkMode is looked at
  // only when there is none.
  if ((options & etoOpaque) && rect)
    FillRectColor(*rect, BkColor);
  else if (BkMode == bkOpaque)
    FillRectColor({x, baseline - tm.Ascent, static_cast<int32_t>(x + width), baseline + tm.Descent}, BkColor);
  DrawGlyphRun(x, baseline, text, advances, (options & etoClipped) ? rect : nullptr);
}

// Breaks the text into lines, then measures or draws them, and returns the height of all lines in
// both cases. When drawing, rect stays as it is.
int32_t TCanvas::DrawText(WideStringView text, TRect& rect, uint32_t flags) {
  TFontHandle& font = CurrentFont();
  int32_t lineHeight = font.TextMetrics().Height;
  // Lines as spans of the text, without their line-break characters.
  std::vector<std::pair<size_t, size_t>> lines;
  auto breakParagraph = [&](size_t start, size_t end) {
    if (!(flags & dtWordBreak) || (flags & dtSingleLine)) {
      lines.emplace_back(start, end);
      return;
    }
    int32_t limit = rect.Width();
    size_t lineStart = start;
    while (true) {
      // Take words while the line without its trailing spaces fits; at least one word.
      size_t pos = lineStart, lastFit = lineStart;
      int32_t width = 0;
      while (pos < end) {
        size_t wordEnd = pos;
        while (wordEnd < end && text[wordEnd] != ' ') ++wordEnd;
        int32_t wordWidth = font.TextExtent(text.substr(pos, wordEnd - pos)).x;
        // A first word wider than the limit is taken anyway, so every line moves forward. With a
        // limit of 100, words of 60 and a space of 10, the second word would reach 130 and goes to
        // the next line.
        if (lastFit != lineStart && width + wordWidth > limit) break;
        width += wordWidth;
        size_t spaceEnd = wordEnd;
        while (spaceEnd < end && text[spaceEnd] == ' ') ++spaceEnd;
        width += font.TextExtent(text.substr(wordEnd, spaceEnd - wordEnd)).x;
        lastFit = spaceEnd;
        pos = spaceEnd;
        // The spaces alone have passed the limit, so no further word can fit.
        if (width > limit) break;
      }
      // Happens only for an empty paragraph; it gives an empty line and lets the loop end.
      if (lastFit == lineStart) lastFit = end;
      size_t visibleEnd = lastFit;
      while (visibleEnd > lineStart && text[visibleEnd - 1] == ' ') --visibleEnd;
      lines.emplace_back(lineStart, visibleEnd);
      if (lastFit >= end) break;
      lineStart = lastFit;
    }
  };
  if (flags & dtSingleLine) {
    // Line-break characters are not looked for here and stay in the line.
    lines.emplace_back(0, text.size());
  } else {
    size_t start = 0;
    // Going one step past the end closes the last paragraph. So an empty text still makes one
    // empty line, and a text ending in a break has an empty line after it.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
      breakParagraph(start, i);
      // A carriage return followed by a line feed is one break, not two.
      if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  int32_t height = static_cast<int32_t>(lines.size()) * lineHeight;
  // Measures only: the width of the widest line and the full height go into rect, and nothing is
  // drawn.
  if (flags & dtCalcRect) {
    int32_t widest = 0;
    for (auto [s, e] : lines) widest = std::max(widest, font.TextExtent(text.substr(s, e - s)).x);
    rect.right = rect.left + widest;
    rect.bottom = rect.top + height;
    return height;
  }
  int32_t top = rect.top;
  // Vertical placement applies to single lines only; several lines start at the top.
  if (flags & dtSingleLine) {
    if (flags & dtVCenter)
      top = rect.top + (rect.Height() - lineHeight) / 2;
    else if (flags & dtBottom)
      top = rect.bottom - lineHeight;
  }
  // Saved so that the clip set for the text goes away again. No record scope is open here, so a
  // recorder sees the clip changes and each line as calls of their own.
  int saved = SaveState();
  if (!(flags & dtNoClip)) IntersectClipRect(rect);
  uint32_t align = TextAlign;
  // x and top below are worked out for the upper left corner of each line, so the canvas's own
  // alignment must not shift them again.
  TextAlign = taLeft | taTop;
  for (auto [s, e] : lines) {
    WideStringView line = text.substr(s, e - s);
    int32_t w = font.TextExtent(line).x;
    int32_t x = (flags & dtCenter)  ? rect.left + (rect.Width() - w) / 2
                : (flags & dtRight) ? rect.right - w
                                    : rect.left;
    TextOut(x, top, line);
    top += lineHeight;
  }
  TextAlign = align;
  RestoreState(saved);
  return height;
}

void TCanvas::Draw(int32_t x, int32_t y, TGraphic& graphic) {
  TRecordScope rec(*this);
  // The picture is logged as one entry; what the graphic draws back onto this canvas happens
  // inside the scope and is not logged.
  if (rec) rec.Add(ccPicture).Rect = {x, y, x + graphic.GetWidth(), y + graphic.GetHeight()};
  graphic.Draw(*this, {x, y, x + graphic.GetWidth(), y + graphic.GetHeight()});
}

void TCanvas::StretchDraw(const TRect& dest, TGraphic& graphic) {
  TRecordScope rec(*this);
  if (rec) rec.Add(ccPicture).Rect = dest;
  graphic.Draw(*this, dest);
}

namespace {

// The drawing library samples a scaled source in 16-bit coordinates, with half a destination
// pixel (counted in source pixels) of margin: a source near the largest side, scaled down hard,
// would draw nothing at all.
constexpr double kMaxSampledExtent = 32000;

bool TooHardToSample(int32_t source, int32_t dest) {
  // With 30000 source pixels, a destination of 5 gives 30000 + 3000 and is too hard, while one of
  // 10 gives 31500 and still passes.
  return source > dest && source + double(source) / dest / 2 > kMaxSampledExtent;
}

// For such a source, the part src of an image surface reduced to the destination's size on the
// axes scaled down too hard, taking the pixel under each destination pixel's centre; src becomes
// the whole of the copy. Null when no copy is needed (or the source is no plain image).
cairo_surface_t* ReduceForSampling(cairo_surface_t* source, const TRect& dest, TRect& src) {
  bool reduceX = TooHardToSample(src.Width(), dest.Width());
  bool reduceY = TooHardToSample(src.Height(), dest.Height());
  if (!reduceX && !reduceY) return nullptr;
  cairo_format_t format = cairo_image_surface_get_format(source);
  if (cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE ||
      (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32))
    return nullptr;
  // An axis that needs no reduction keeps its source size and is scaled by cairo afterwards.
  int32_t w = reduceX ? dest.Width() : src.Width(), h = reduceY ? dest.Height() : src.Height();
  cairo_surface_t* copy = cairo_image_surface_create(format, w, h);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(copy);
    return nullptr;
  }
  cairo_surface_flush(source);
  const uint8_t* in = cairo_image_surface_get_data(source);
  int inStride = cairo_image_surface_get_stride(source);
  int32_t inWidth = cairo_image_surface_get_width(source), inHeight = cairo_image_surface_get_height(source);
  uint8_t* out = cairo_image_surface_get_data(copy);
  int outStride = cairo_image_surface_get_stride(copy);
  auto sample = [](int32_t i, int32_t from, int32_t count, int32_t to, bool reduce, int32_t limit) {
    // Doubling both sides of the fraction finds the pixel centre in whole numbers: for 100 source
    // pixels on 4, index 0 takes 12 and index 3 takes 87. The product is made in 64 bits because
    // large sides would overflow 32.
    int64_t at = from + (reduce ? (2 * int64_t(i) + 1) * count / (2 * int64_t(to)) : i);
    // A source rectangle reaching past the image repeats the edge pixels instead of reading
    // outside the data.
    return static_cast<int32_t>(std::clamp<int64_t>(at, 0, limit - 1));
  };
  // The column positions are the same for every row, so they are worked out once.
  std::vector<int32_t> xs(static_cast<size_t>(w));
  for (int32_t x = 0; x < w; ++x) xs[x] = sample(x, src.left, src.Width(), dest.Width(), reduceX, inWidth);
  for (int32_t y = 0; y < h; ++y) {
    int32_t sy = sample(y, src.top, src.Height(), dest.Height(), reduceY, inHeight);
    const auto* row = reinterpret_cast<const uint32_t*>(in + size_t(sy) * inStride);
    auto* outRow = reinterpret_cast<uint32_t*>(out + size_t(y) * outStride);
    for (int32_t x = 0; x < w; ++x) outRow[x] = row[xs[x]];
  }
  cairo_surface_mark_dirty(copy);
  src = {0, 0, w, h};
  return copy;
}

// Stretches sourceRect over dest. Both must have an area, since the scale divides by the source
// size; the callers check this.
void PaintSurface(cairo_t* cr, cairo_surface_t* source, const TRect& dest, const TRect& sourceRect) {
  TRect src = sourceRect;
  cairo_surface_t* reduced = ReduceForSampling(source, dest, src);
  cairo_save(cr);
  // Painting covers everything the clip allows, so the clip confines it to dest.
  cairo_rectangle(cr, dest.left, dest.top, dest.Width(), dest.Height());
  cairo_clip(cr);
  cairo_translate(cr, dest.left, dest.top);
  cairo_scale(cr, double(dest.Width()) / src.Width(), double(dest.Height()) / src.Height());
  // Comes after the scale, so the offset counts in source pixels and puts the corner of src on the
  // corner of dest.
  cairo_set_source_surface(cr, reduced ? reduced : source, -src.left, -src.top);
  // The filter belongs to the source pattern just set, so it must follow that line. Nearest keeps
  // pixels sharp instead of mixing neighbours.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  // Replaces what is there instead of blending over it.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  if (reduced) cairo_surface_destroy(reduced);
}

}  // namespace

void TCanvas::StretchBitmap(const TRect& dest, TBitmap& source, const TRect& sourceRect) {
  TRecordScope rec(*this);
  if (rec) rec.Add(ccPicture).Rect = dest;
  if (dest.IsEmpty() || sourceRect.IsEmpty() || source.GetEmpty()) return;
  auto* src = static_cast<cairo_surface_t*>(source.DrawingSurface());
  if (!src) return;
  cairo_surface_t* copy = nullptr;
  if (&source == bitmap_) {
    // Copying within one surface: go through a snapshot.
    copy = cairo_surface_create_similar_image(src, CAIRO_FORMAT_RGB24, source.Width(), source.Height());
    // The copy has device size, so it needs the same density as the bitmap for its logical
    // coordinates to match sourceRect.
    cairo_surface_set_device_scale(copy, source.DeviceScale(), source.DeviceScale());
    cairo_t* c = cairo_create(copy);
    cairo_set_source_surface(c, src, 0, 0);
    cairo_paint(c);
    cairo_destroy(c);
    src = copy;
  }
  {
    // The inner block ends the context before the snapshot is released.
    TCairoOp op(*this);
    if (op) PaintSurface(op.cr(), src, dest, sourceRect);
  }
  if (copy) cairo_surface_destroy(copy);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  TRecordScope rec(*this);
  if (rec) rec.Add(ccPicture).Rect = dest;
  TRect src = sourceRect;
  // The caller's rectangle is in the source canvas's logical coordinates, while the surface knows
  // nothing of that origin.
  src.left += source.origin_.x;
  src.right += source.origin_.x;
  src.top += source.origin_.y;
  src.bottom += source.origin_.y;
  if (source.bitmap_) {
    StretchBitmap(dest, *source.bitmap_, src);
    return;
  }
  // Only the bitmap path takes a snapshot, so an outside surface is not copied onto itself here.
  if (dest.IsEmpty() || src.IsEmpty() || !source.external_ || &source == this) return;
  TCairoOp op(*this);
  if (op) PaintSurface(op.cr(), static_cast<cairo_surface_t*>(source.external_), dest, src);
}

void TCanvas::RoundRect(const TRect& r, int32_t ellipseWidth, int32_t ellipseHeight) {
  TRecordScope rec(*this);
  if (rec) rec.Add(ccRectangle).Rect = r;
  if (r.IsEmpty()) return;
  TCairoOp op(*this);
  if (!op) return;
  cairo_t* cr = op.cr();
  double inset = Pen.Style == psClear ? 0 : std::max(1, Pen.Width) / 2.0;
  double left = r.left + inset, top = r.top + inset, right = r.right - inset, bottom = r.bottom - inset;
  // The radii stop at half of each side, so opposite corners meet at most and never cross.
  double rx = std::min(ellipseWidth / 2.0, (right - left) / 2), ry = std::min(ellipseHeight / 2.0, (bottom - top) / 2);
  // Without a radius on either axis the corners are square and a plain rectangle does.
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, left, top, right - left, bottom - top);
  } else {
    // Adds a quarter circle in unit scale; the scale is gone again before stroking, so the pen
    // keeps an even width.
    auto corner = [&](double cx, double cy, double a0) {
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, rx, ry);
      cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
      cairo_restore(cr);
    };
    cairo_new_path(cr);
    // The corners go clockwise from the top right. Each arc is joined to the end of the one before
    // by a straight line, which makes the sides, so the order must stay.
    corner(right - rx, top + ry, -M_PI / 2);
    corner(right - rx, bottom - ry, 0);
    corner(left + rx, bottom - ry, M_PI / 2);
    corner(left + rx, top + ry, M_PI);
    cairo_close_path(cr);
  }
  FillPathWithBrush(cr);
  StrokePath(cr);
}

// Copies the source pixels whose mask pixel is black and leaves the others alone. One pair of
// coordinates reads both pictures, so the mask has to line up with the source.
void TCanvas::MaskedCopy(const TRect& dest, TBitmap& source, const TRect& sourceRect, TBitmap& mask) {
  TRecordScope rec(*this);
  if (rec) rec.Add(ccPicture).Rect = dest;
  if (dest.IsEmpty() || sourceRect.IsEmpty()) return;
  int32_t dw = dest.Width(), dh = dest.Height(), sw = sourceRect.Width(), sh = sourceRect.Height();
  auto* surface = static_cast<cairo_surface_t*>(Surface());
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return;
  TRect d = dest;
  d.left += origin_.x;
  d.right += origin_.x;
  d.top += origin_.y;
  d.bottom += origin_.y;
  // Clipping goes into area, while d stays whole: the sampling below measures from d, so a clipped
  // copy shows the same part of the picture in the same place.
  TRegion area(IntersectRects(d, Extent()));
  if (hasClip_) area.Intersect(clip_);
  cairo_surface_flush(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (const TRect& r : area.Rects())
    for (int32_t y = r.top; y < r.bottom; ++y) {
      // Rounds down to a source row: with 10 source rows on 20, destination row 5 takes row 2. The
      // 64-bit product keeps large sides from overflowing.
      int32_t sy = sourceRect.top + static_cast<int32_t>(int64_t(y - d.top) * sh / dh);
      uint32_t* out = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
      for (int32_t x = r.left; x < r.right; ++x) {
        int32_t sx = sourceRect.left + static_cast<int32_t>(int64_t(x - d.left) * sw / dw);
        TColor m = mask.GetPixel(sx, sy);
        if (m != clBlack) continue;
        TColor c = source.GetPixel(sx, sy);
        // This value marks a point the source could not give, so the pixel beneath is kept.
        if (c == 0xFFFFFFFF) continue;
        out[x] = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
      }
    }
  cairo_surface_mark_dirty(surface);
  Changed();
}

// Copies without scaling, pixel for pixel, and leaves out those that equal the transparent colour
// exactly; a nearly equal shade is copied.
void TCanvas::TransparentCopy(int32_t x, int32_t y, TBitmap& source, TColor transparent) {
  TRecordScope rec(*this);
  if (rec) rec.Add(ccPicture).Rect = {x, y, x + source.Width(), y + source.Height()};
  auto* surface = static_cast<cairo_surface_t*>(Surface());
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE || source.GetEmpty()) return;
  x += origin_.x;
  y += origin_.y;
  TRegion area(IntersectRects({x, y, x + source.Width(), y + source.Height()}, Extent()));
  if (hasClip_) area.Intersect(clip_);
  cairo_surface_flush(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (const TRect& r : area.Rects())
    for (int32_t py = r.top; py < r.bottom; ++py) {
      uint32_t* out = reinterpret_cast<uint32_t*>(data + size_t(py) * stride);
      for (int32_t px = r.left; px < r.right; ++px) {
        // x and y already include the origin, so subtracting them gives the position in the source
        // even when the area was clipped.
        TColor c = source.GetPixel(px - x, py - y);
        if (c == transparent || c == 0xFFFFFFFF) continue;
        out[px] = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
      }
    }
  cairo_surface_mark_dirty(surface);
  Changed();
}

// Gives false when there is no surface or when cairo cannot write the file. The flush makes sure
// that pending drawing is in the picture.
bool TCanvas::SaveToPngFile(const std::string& path) {
  auto* surface = static_cast<cairo_surface_t*>(Surface());
  if (!surface) return false;
  cairo_surface_flush(surface);
  return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}
