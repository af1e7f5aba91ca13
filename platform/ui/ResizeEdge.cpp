#include "platform/ui/ResizeEdge.h"

#include <algorithm>

#include "platform/ui/Application.h"

bool TResizeEdge::InGrip(TPoint p) const {
  if (!Enabled) return false;
  const int32_t w = owner_.Width(), h = owner_.Height();
  switch (Side) {
    case esLeft: return p.x >= 0 && p.x < Grip && p.y >= 0 && p.y < h;
    case esRight: return p.x >= w - Grip && p.x < w && p.y >= 0 && p.y < h;
    case esTop: return p.y >= 0 && p.y < Grip && p.x >= 0 && p.x < w;
    case esBottom: return p.y >= h - Grip && p.y < h && p.x >= 0 && p.x < w;
  }
  return false;
}

int TResizeEdge::SizeCursor() const { return Side == esLeft || Side == esRight ? crSizeWE : crSizeNS; }

int32_t TResizeEdge::SizeAt(TPoint p) const {
  int32_t proposed = 0;
  switch (Side) {
    case esLeft: proposed = owner_.Width() - p.x; break;
    case esRight: proposed = p.x; break;
    case esTop: proposed = owner_.Height() - p.y; break;
    case esBottom: proposed = p.y; break;
  }
  if (OnSizing) proposed = OnSizing(proposed);
  return std::clamp(proposed, Minimum, std::max(Minimum, Maximum));
}

bool TResizeEdge::MouseDown(TPoint p) {
  if (!InGrip(p)) return false;
  sizing_ = true;
  last_ = -1;
  Application().SetCapture(&owner_);
  return true;
}

bool TResizeEdge::MouseMove(TPoint p) {
  if (!sizing_) {
    const bool over = InGrip(p);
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
    if (OnSized) OnSized(size);
  }
  return true;
}

bool TResizeEdge::MouseUp() {
  if (!sizing_) return false;
  Cancel();
  return true;
}

void TResizeEdge::Cancel() {
  if (!sizing_) return;
  sizing_ = false;
  if (Application().Capture() == &owner_) Application().ReleaseCapture();
}
