/*
 * Turns an owner's mouse messages into a drag of one edge. A press in the grip takes the capture,
 * moves compute a size through SizeAt and report changes, and release or cancellation both end in
 * Cancel. Coordinates are the owner's client ones throughout, except for the label, which is
 * placed on the screen.
 */
#include "platform/ui/ResizeEdge.h"

#include <algorithm>

#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/Theme.h"

namespace {

// The label beside the pointer: a pop-up with the size's text.
class TSizeLabelWindow : public TControl {
 public:
  explicit TSizeLabelWindow(TComponent* owner) : TControl(owner, wkPopup) { Color = Theme::kTooltipBack; }
  const char* ClassName() const override { return "TSizeLabelWindow"; }
  void Paint(TCanvas& c) override {
    c.FillRectColor(ClientRect(), Color);
    FrameRectColor(c, ClientRect(), Theme::kBorder);
    PrepareFont(c);
    c.FontColor = Theme::kTooltipText;
    c.BkMode = bkTransparent;
    const TPoint ext = c.TextExtent(Caption());
    c.TextOut((Width() - ext.x) / 2, (Height() - ext.y) / 2, Caption());
  }
};

}  // namespace

TResizeEdge::TResizeEdge(TWindow& owner, TEdgeSide side) : Side(side), owner_(owner) {}

TResizeEdge::~TResizeEdge() {
  // Capture belongs to the owner window, so it is given back only if this edge's drag took it and
  // the owner still holds it.
  if (sizing_ && Application().Capture() == &owner_) Application().ReleaseCapture();
}

TRect TResizeEdge::Frame() const { return HasPart ? Part : TRect{0, 0, owner_.Width(), owner_.Height()}; }

// Grip counts inwards from the edge and Outside counts outwards. With a frame from 0 to 200, Grip
// 4 and Outside 2, a right edge is caught at x = 196 to 201, before InGrip cuts it to the owner's
// area.
TRect TResizeEdge::GripRect() const {
  const TRect f = Frame();
  const int32_t along = Extent > 0 ? Extent : 0;
  switch (Side) {
    case esLeft: return {f.left - Outside, f.top, f.left + Grip, along ? f.top + along : f.bottom};
    case esRight: return {f.right - Grip, f.top, f.right + Outside, along ? f.top + along : f.bottom};
    case esTop: return {f.left, f.top - Outside, along ? f.left + along : f.right, f.top + Grip};
    case esBottom: return {f.left, f.bottom - Grip, along ? f.left + along : f.right, f.bottom + Outside};
  }
  return {};
}

bool TResizeEdge::InGrip(TPoint p) const {
  if (!Enabled) return false;
  const TRect g = GripRect();
  // The owner's own client area bounds the grip: a part's outside strip ends at the owner's edge.
  return g.Contains(p.x, p.y) && p.x >= 0 && p.y >= 0 && p.x < owner_.Width() && p.y < owner_.Height();
}

int TResizeEdge::SizeCursor() const { return Side == esLeft || Side == esRight ? crSizeWE : crSizeNS; }

int32_t TResizeEdge::SizeAt(TPoint p) const {
  const TRect f = Frame();
  int32_t proposed = 0;
  switch (Side) {
    case esLeft: proposed = f.right - p.x; break;
    case esRight: proposed = p.x - f.left; break;
    case esTop: proposed = f.bottom - p.y; break;
    case esBottom: proposed = p.y - f.top; break;
  }
  // Adding the press offset keeps the edge under the same point of the pointer. For a right edge
  // at 200 pressed at x = 197, grab_ is 3, and moving to x = 207 gives 210 rather than 207.
  if (HoldGrab && sizing_) proposed += grab_;
  if (OnSizing) proposed = OnSizing(proposed);
  // Limits come after snapping, so they win over OnSizing's result. The inner max keeps the
  // clamp's bounds in order when Maximum is below Minimum; Minimum then decides.
  return std::clamp(proposed, Minimum, std::max(Minimum, Maximum));
}

bool TResizeEdge::MouseDown(TPoint p) {
  if (!InGrip(p)) return false;
  sizing_ = true;
  // -1 marks a drag without a move yet, which lets MouseUp tell a plain click from a sizing.
  last_ = -1;
  const TRect f = Frame();
  // The offset is positive inside the edge and negative in the Outside strip, matching the sign
  // that SizeAt adds.
  switch (Side) {
    case esLeft: grab_ = p.x - f.left; break;
    case esRight: grab_ = f.right - p.x; break;
    case esTop: grab_ = p.y - f.top; break;
    case esBottom: grab_ = f.bottom - p.y; break;
  }
  Application().SetCapture(&owner_);
  return true;
}

// Inverting the same rectangle twice restores the pixels, so this both draws and erases the line.
// When direct drawing is not possible, the owner is repainted instead.
void TResizeEdge::InvertLine() {
  const TRect r = line_;
  if (!owner_.DrawOnPixels([r](TCanvas& c) {
        c.InvertRect(r);
        return r;
      }))
    owner_.Invalidate();
}

void TResizeEdge::UpdateLabel(TPoint p) {
  if (!Label) return;
  // Made on first use and without an owner component, because label_ itself owns the window.
  if (!label_) label_ = std::make_unique<TSizeLabelWindow>(nullptr);
  label_->SetCaption(Label(last_));
  // The width is an estimate of 7 pixels per character plus 12 of padding, so "120" gets 33.
  const int32_t w = 12 + 7 * static_cast<int32_t>(label_->Caption().size()), h = 20;
  // The screen's origin in client coordinates is the negated client origin. For a client area at
  // (100, 50) it is (-100, -50), so the point (10, 10) becomes (110, 60) on the screen.
  const TPoint origin = owner_.ScreenToClient({0, 0});
  const TPoint screen{p.x - origin.x, p.y - origin.y};
  label_->SetBounds(screen.x + 16, screen.y + 16, w, h);
  if (!label_->Visible()) label_->Show();
  label_->Invalidate();
}

bool TResizeEdge::MouseMove(TPoint p) {
  if (!sizing_) {
    const bool over = InGrip(p);
    // cursorSet_ makes the cursor saved once on entry; saving on every move would overwrite it
    // with the size cursor. Hovering returns false, so the owner still handles the move.
    if (over && !cursorSet_) {
      savedCursor_ = owner_.Cursor;
      owner_.Cursor = SizeCursor();
      cursorSet_ = true;
      Application().RefreshCursor(&owner_);
    } else if (!over && cursorSet_) {
      owner_.Cursor = savedCursor_;
      cursorSet_ = false;
      Application().RefreshCursor(&owner_);
    }
    return false;
  }
  const int32_t size = SizeAt(p);
  if (size != last_) {
    last_ = size;
    if (ShowLine) {
      // The old line must be inverted away before line_ is overwritten, since its rectangle is the
      // only record of where it was drawn.
      if (lineShown_) InvertLine();
      const TRect f = Frame();
      const int32_t along = Extent > 0 ? Extent : 0;
      switch (Side) {
        case esLeft: line_ = {f.right - size, f.top, f.right - size + 1, along ? f.top + along : f.bottom}; break;
        case esRight: line_ = {f.left + size - 1, f.top, f.left + size, along ? f.top + along : f.bottom}; break;
        case esTop: line_ = {f.left, f.bottom - size, along ? f.left + along : f.right, f.bottom - size + 1}; break;
        case esBottom: line_ = {f.left, f.top + size - 1, along ? f.left + along : f.right, f.top + size}; break;
      }
      InvertLine();
      lineShown_ = true;
    }
    if (OnSized) OnSized(size);
  }
  UpdateLabel(p);
  return true;
}

bool TResizeEdge::MouseUp() {
  if (!sizing_) return false;
  const int32_t size = last_;
  // The line, label and capture are gone before OnSizeSet runs, so the callback may rearrange the
  // owner freely. Cancel leaves last_ as it is.
  Cancel();
  if (size >= 0 && OnSizeSet) OnSizeSet(size);
  return true;
}

bool TResizeEdge::MouseDoubleClick(TPoint p) {
  if (!InGrip(p) || !OnReset) return false;
  Cancel();
  OnReset();
  return true;
}

bool TResizeEdge::MouseMessage(TMessage& m) {
  const TPoint p{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
  switch (m.Msg) {
    case WM_LBUTTONDOWN: return MouseDown(p);
    case WM_MOUSEMOVE: return MouseMove(p);
    case WM_LBUTTONUP: return MouseUp();
    case WM_LBUTTONDBLCLK: return MouseDoubleClick(p);
    case WM_CANCELMODE:
    case WM_RBUTTONDOWN:
      // Without a drag these messages stay with the owner, so its own right-click handling still
      // works.
      if (!sizing_) return false;
      Cancel();
      return true;
    case WM_CAPTURECHANGED:
      // A capture change that leaves the owner holding the capture does not end the drag.
      if (!sizing_ || Application().Capture() == &owner_) return false;
      Cancel();
      return true;
    default: return false;
  }
}

// Sizes already reported through OnSized are not taken back, and OnSizeSet is not called from
// here. The line goes first, while line_ still matches what is on the owner.
void TResizeEdge::Cancel() {
  if (lineShown_) {
    InvertLine();
    lineShown_ = false;
  }
  if (label_) label_->Hide();
  if (!sizing_) return;
  // Cleared before the capture is released, so that a WM_CAPTURECHANGED arriving during the
  // release finds no drag and does not cancel again.
  sizing_ = false;
  if (Application().Capture() == &owner_) Application().ReleaseCapture();
}

void TResizeEdge::PaintStrip(TCanvas& c, uint32_t color) const {
  TRect g = GripRect();
  g.left = std::max(g.left, 0);
  g.top = std::max(g.top, 0);
  g.right = std::min(g.right, owner_.Width());
  g.bottom = std::min(g.bottom, owner_.Height());
  // After clipping to the owner, a grip lying wholly outside it has no area left and is skipped.
  if (g.right > g.left && g.bottom > g.top) c.FillRectColor(g, color);
}

TControl* TResizeEdge::LabelWindow() const { return label_ && label_->Visible() ? label_.get() : nullptr; }
