// What the document window shows while the mouse drags: XOR frames and lines drawn on the
// window's current pixels (drawing one again erases it), the drag's status text and sound, the
// pan-origin picture and the hand tool's scroll.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "docwindow/Scrolling.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "foundation/Containers.h"
#include "foundation/FormBase.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "foundation/Units.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// A MulDiv that answers 0 for a zero divisor (a picture without a size has no percentage).
int32_t SafeMulDiv(int32_t a, int32_t b, int32_t c) { return c == 0 ? 0 : MulDiv(a, b, c); }

int32_t RoundHalfEven(double v) {
  const double r = std::nearbyint(v);  // the default rounding mode rounds halves to even
  return static_cast<int32_t>(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
}

int32_t ClampSaturated(int64_t v, int64_t lo, int64_t hi) {
  return static_cast<int32_t>(std::clamp(v, std::min(lo, hi), hi));
}

// A dotted line of three dots in every 8 pixels (offsets 0, 2 and 4) across a length.
std::vector<uint32_t> BorderDots(int32_t length) {
  std::vector<uint32_t> m(static_cast<size_t>(std::max(0, length)), 0);
  for (int32_t i = 0; i < length; ++i) {
    const int32_t k = i % 8;
    if (k == 0 || k == 2 || k == 4) m[static_cast<size_t>(i)] = 0x00FFFFFF;
  }
  return m;
}

// The pan-origin picture, a ring with four arrowheads, is the program's pointer picture 39,
// drawn with its top-left corner this far up and left of the origin.
constexpr int kPanOriginPicture = 39;
constexpr int32_t kPanOriginOffset = 15;

// Where the picture lies on the window; empty when there is no picture.
TRect PanOriginRect(const TCursorPicture& pic, TPoint origin) {
  const TPoint at{origin.x - kPanOriginOffset, origin.y - kPanOriginOffset};
  return TRect{at.x, at.y, at.x + pic.Width, at.y + pic.Height};
}

const TCursorPicture& PanOriginPicture() {
  static const TCursorPicture picture = [] {
    TCursorPicture p;
    OwnCursorPicture(kPanOriginPicture, p);
    return p;
  }();
  return picture;
}

void DrawPanOriginPicture(TCanvas& c, TPoint origin) {
  const TCursorPicture& pic = PanOriginPicture();
  const TRect r = PanOriginRect(pic, origin);
  DrawCursorPicture(c, TPoint{r.left, r.top}, pic);
}

}  // namespace

// ----- Drawing on a canvas ---------------------------------------------------------------------
// Each drawing is one routine on a canvas, used on the window's pixels to draw or erase and by
// the paint to put the drawings back on freshly painted pixels.

namespace {

void InlineFrameOn(TDocForm& f, TCanvas& c) {
  const TRect& r = f.InlineResize.Current;
  const TPoint a = f.DocToClient(r.left, r.top);
  c.InvertFocusRect(TRect{a.x, a.y, a.x + r.Width(), a.y + r.Height()});
}

void DragLineOn(TDocForm& f, TCanvas& c) {
  const TDocForm::TDragLine& d = f.DragLine;
  if (d.Kind == 0 || d.Kind == 1) {
    TRect r = d.Table;
    const int32_t dx = d.Last.x - d.Start.x, dy = d.Last.y - d.Start.y;
    if (d.Kind == 0) {
      r.left += dx;
      r.right += dx;
    } else {
      r.right += dx;
      r.bottom += dy;
    }
    const TPoint a = f.DocToClient(r.left, r.top);
    c.InvertFocusRect(TRect{a.x - 2, a.y - 2, a.x + r.Width() + 2, a.y + r.Height() + 2});
    return;
  }
  const TRect& t = f.TextRect;
  const TPoint p = f.DocToClient(d.Last.x, d.Last.y);
  if (d.BorderKind == 4 || d.BorderKind == 5) {
    const std::vector<uint32_t> dots = BorderDots(t.Height());
    c.XorPixels(p.x, t.top, 1, t.Height(), dots.data());
  } else {
    const std::vector<uint32_t> dots = BorderDots(t.Width());
    c.XorPixels(t.left, p.y, t.Width(), 1, dots.data());
  }
}

void FramesOn(const TDocForm::TShapeFrames& frames, TCanvas& c) {
  for (const TRect& r : frames.Frames) c.InvertFocusRect(r);
}

// Draws one drawing on the window's pixels and toggles its drawn byte; a refused draw (no
// current pixels there) leaves the byte as it was: the pixels are painted afresh instead.
template <typename Draw>
void Toggle(TDocForm& f, uint8_t& drawn, Draw draw) {
  if (f.DrawOnPixels([&](TCanvas& c) {
        draw(c);
        return f.ClientRect();
      }))
    drawn ^= 1;
}

}  // namespace

void TDocForm::Paint(TCanvas& canvas) {
  TDocFormBase::Paint(canvas);
  // The paint gave clean pixels: the drawings shown are put back on them (clipped to the paint),
  // so that no drawn byte tells of a drawing the pixels no longer have.
  if (Doc && (StateFlags & dfCaretMarkerDrawn)) Doc->DrawMarker(canvas);
  // While a tool window of the main window (Go To) has the keyboard, the caret it moves stays in
  // sight, drawn with the paint.
  if (Doc && !Focused() && MainWindowHooks().ToolWindowIsActive && AcceptsTyping() && !Doc->HasSelection() &&
      Doc->Form == this)
    Doc->XorCaret(canvas);
  if (InlineResize.Drawn) InlineFrameOn(*this, canvas);
  if (DragLine.Drawn) DragLineOn(*this, canvas);
  if (ShapeMove.Drawn) FramesOn(ShapeMove, canvas);
  if (ShapeResize.Drawn) FramesOn(ShapeResize, canvas);
  if (StateFlags & dfPanOriginDrawn) DrawPanOriginPicture(canvas, PanOrigin);
  for (TRuler* ruler : Rulers)
    if (ruler) ruler->TrackingLinesOn(canvas);
}

void TDocForm::ShowDragStatus() {
  if (!(StateFlags & dfDragStatusShown)) {
    if (!(StateFlags & dfOleDragging)) PlayEventSound(10000);
    StateFlags |= dfDragStatusShown;
  }
  int id;
  if (!(StateFlags & dfOleDragging))
    id = (StateFlags & dfDragDropCopy) ? SCopyToWhere : SMoveToWhereHoldThe;
  else
    id = OleDragIsClip ? SInsertToWhere : OleDropEffectCopy ? SCopyToWhere : SMoveToWhereHoldThe;
  SetStatusMessage(MsgW(id));
}

void TDocForm::XorInlineResizeFrame() {
  Toggle(*this, InlineResize.Drawn, [this](TCanvas& c) { InlineFrameOn(*this, c); });
}

void TDocForm::TrackInlineResize(int32_t x, int32_t y) {
  TInlineResize& r = InlineResize;
  if (r.Drawn) XorInlineResizeFrame();
  const TPoint p = ClientToDoc(x + r.Grab.x, y + r.Grab.y);
  int32_t dx = p.x, dy = p.y;
  const TRect& s = r.Start;
  const uint8_t h = r.Handle;
  const bool left = h == 1 || h == 4 || h == 6, top = h == 1 || h == 2 || h == 3;
  const bool right = h == 3 || h == 5 || h == 8, bottom = h == 6 || h == 7 || h == 8;
  // The moving edge stays where the size keeps within its limits; the opposite edge is fixed.
  if (left) dx = ClampSaturated(dx, int64_t{s.right} - r.MaxWidth, int64_t{s.right} - r.MinWidth);
  if (top) dy = ClampSaturated(dy, int64_t{s.bottom} - r.MaxHeight, int64_t{s.bottom} - r.MinHeight);
  if (right) dx = ClampSaturated(dx, int64_t{s.left} + r.MinWidth, int64_t{s.left} + r.MaxWidth);
  if (bottom) dy = ClampSaturated(dy, int64_t{s.top} + r.MinHeight, int64_t{s.top} + r.MaxHeight);
  TRect cur = s;
  if (left) cur.left = dx;
  if (right) cur.right = dx;
  if (top) cur.top = dy;
  if (bottom) cur.bottom = dy;
  const bool corner = h == 1 || h == 3 || h == 6 || h == 8;
  // A picture without a size on an axis has no ratio to keep.
  if (corner && r.LockAspect && r.TwipsWidth > 0 && r.TwipsHeight > 0 && r.ScaleX > 0 && r.ScaleY > 0 &&
      cur.Height() > 0) {
    const double r0 = (double(r.TwipsWidth) * r.ScaleX) / (double(r.TwipsHeight) * r.ScaleY);
    const double ratio = double(cur.Width()) / double(cur.Height());
    if (ratio < r0) {
      const int32_t w = RoundHalfEven(cur.Height() * r0);
      if (h == 1 || h == 6)
        cur.left = cur.right - w;
      else
        cur.right = cur.left + w;
    } else if (ratio > r0) {
      const int32_t ht = RoundHalfEven(cur.Width() / r0);
      if (h == 1 || h == 3)
        cur.top = cur.bottom - ht;
      else
        cur.bottom = cur.top + ht;
    }
  }
  r.Current = cur;
  XorInlineResizeFrame();
  const int32_t tw = Doc ? Doc->PixelsToTwipsY(cur.Width()) : 0, th = Doc ? Doc->PixelsToTwipsY(cur.Height()) : 0;
  SetStatusMessage(FormatMsgW(SPictureSizeOnWidthOn, {SafeMulDiv(tw, 100, r.TwipsWidth), SafeMulDiv(th, 100, r.TwipsHeight)}));
}

void TDocForm::XorDragLine() {
  Toggle(*this, DragLine.Drawn, [this](TCanvas& c) { DragLineOn(*this, c); });
}

void TDocForm::TrackTableDrag(int32_t x, int32_t y) {
  if (!Doc) return;
  TDragLine& d = DragLine;
  TDoc& doc = *Doc;
  auto twips = [&doc](int32_t px) { return doc.PixelsToTwipsY(px); };
  auto pixels = [&doc](int32_t tw) { return doc.TwipsToPixelsY(tw); };
  auto snap = [](int32_t v, int32_t further, const std::vector<int32_t>* candidates) {
    TList* list = nullptr;
    if (candidates) {
      list = AcquireList();
      for (int32_t c : *candidates) list->Add(static_cast<TListItem>(c));
    }
    const int32_t r = SnapToUnitGrid(v, further, list, true);
    if (list) ReleaseList(list);
    return r;
  };
  TPoint p = ClientToDoc(x + d.Grab.x, y + d.Grab.y);
  p.x = std::clamp(p.x, d.Bounds.left, std::max(d.Bounds.left, d.Bounds.right));
  p.y = std::clamp(p.y, d.Bounds.top, std::max(d.Bounds.top, d.Bounds.bottom));
  const int32_t dx = p.x - d.Start.x, dy = p.y - d.Start.y;
  TPoint drawn = p;
  const int32_t o = d.TableLeftTwips;
  if (d.Kind == 0) {
    d.ChosenX = snap(twips(dx) + o, o, nullptr);
    drawn.x = d.Start.x + pixels(d.ChosenX) - pixels(o);
  } else if (d.Kind == 1) {
    const int32_t r = d.TableRightTwips, w = d.Table.Width(), ht = d.TableHeightTwips;
    d.ChosenX = snap(twips(w + dx) + o, r, nullptr);
    d.ChosenY = snap(twips(dy) + ht, ht, nullptr);
    drawn = TPoint{d.Start.x + pixels(d.ChosenX - r), d.Start.y + pixels(d.ChosenY - ht)};
  } else if (d.BorderKind == 7) {
    const int32_t t0 = twips(d.Start.y - d.Bounds.top);
    d.ChosenY = snap(twips(p.y - d.Bounds.top), t0, nullptr);
    drawn.y = d.ChosenY == t0 ? d.Start.y : d.Bounds.top + pixels(d.ChosenY);
  } else {
    const int32_t b = d.BorderTwips;
    d.ChosenX = snap(twips(dx) + b, b, &d.ColumnEdges);
    drawn.x = d.Start.x + pixels(d.ChosenX) - pixels(b);
  }
  if (drawn == d.Last) return;
  if (d.Drawn) XorDragLine();
  d.Last = drawn;
  XorDragLine();
}

void TDocForm::XorMoveFrames() {
  Toggle(*this, ShapeMove.Drawn, [this](TCanvas& c) { FramesOn(ShapeMove, c); });
}

void TDocForm::XorResizeFrames() {
  Toggle(*this, ShapeResize.Drawn, [this](TCanvas& c) { FramesOn(ShapeResize, c); });
}

void TDocForm::ShowPanOrigin() {
  if (StateFlags & dfPanOriginDrawn) return;
  if (DrawOnPixels([&](TCanvas& c) {
        DrawPanOriginPicture(c, PanOrigin);
        return PanOriginRect(PanOriginPicture(), PanOrigin);
      }))
    StateFlags |= dfPanOriginDrawn;
}

void TDocForm::HidePanOrigin() {
  if (!(StateFlags & dfPanOriginDrawn)) return;
  StateFlags &= ~dfPanOriginDrawn;
  InvalidateRect(PanOriginRect(PanOriginPicture(), PanOrigin));
  Update();
}

void TDocForm::EraseDragFeedback() {
  // Made twice: erasing the marker can show it again when the pixels held none of it.
  for (int i = 0; i < 2; ++i)
    if (Doc && (StateFlags & dfCaretMarkerDrawn) && Doc->XorMarker()) StateFlags &= ~dfCaretMarkerDrawn;
  if (InlineResize.Drawn) XorInlineResizeFrame();
  if (DragLine.Drawn) XorDragLine();
  if (ShapeMove.Drawn) XorMoveFrames();
  if (ShapeResize.Drawn) XorResizeFrames();
  HidePanOrigin();
}

namespace {

// The pointer positions that keep the view inside the document, from the scroll position and
// the pointer's client point, held to the screen.
TRect HandClipFor(TDocForm& f, int32_t x, int32_t y) {
  TDoc& d = *f.Doc;
  // The view size the document's own scroll clamp uses.
  const int32_t tw = f.ClientWidth(), th = f.ClientHeight();
  TRect clip{x - (d.ExtentX - d.ScrollX - tw), y - (d.ExtentY - d.ScrollY - th), d.ScrollX + x + 1, d.ScrollY + y + 1};
  const TRect screen = PrimaryScreenRect();
  const TPoint a = f.ScreenToClient(TPoint{screen.left, screen.top});
  clip.left = std::max(clip.left, a.x);
  clip.top = std::max(clip.top, a.y);
  clip.right = std::min(clip.right, a.x + screen.Width());
  clip.bottom = std::min(clip.bottom, a.y + screen.Height());
  return clip;
}

}  // namespace

void TDocForm::StartHandScroll(int32_t x, int32_t y) {
  if (!Doc) return;
  StateFlags |= dfHandScrolling;
  HandScrollStart = THandScroll{Doc->ScrollX, Doc->ScrollY, TPoint{x, y}};
  HandClip = HandClipFor(*this, x, y);
  Application().SetCapture(this);
  SetPointer(19);
  PlayEventSound(10040);
}

TPoint TDocForm::HandScrollTo(int32_t x, int32_t y) {
  if (!(StateFlags & dfHandScrolling) || !Doc) return TPoint{x, y};
  // The display server cannot hold the pointer: the point is held to the rectangle the last move
  // allowed instead, so the view stops at the document's edges and turns back at once.
  x = std::clamp(x, HandClip.left, std::max(HandClip.left, HandClip.right - 1));
  y = std::clamp(y, HandClip.top, std::max(HandClip.top, HandClip.bottom - 1));
  const THandScroll& s = HandScrollStart;
  if (x != s.Point.x || y != s.Point.y) {
    Doc->ScrollToXY(s.ScrollX + s.Point.x - x, s.ScrollY + s.Point.y - y);
    NoteCommandTime();
  }
  HandClip = HandClipFor(*this, x, y);
  return TPoint{x, y};
}

void TDocForm::EndHandScroll() {
  if (!(StateFlags & dfHandScrolling)) return;
  StateFlags &= ~dfHandScrolling;
  if (Application().Capture() == this) Application().ReleaseCapture();
  PlayEventSound(10060);
}
