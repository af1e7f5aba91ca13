/*
 * Runs the window tree, in which a top-level window and its children share one pixel buffer. A
 * mark made in a window is clipped, moved into top-level coordinates and joined to the top-level
 * window's dirty_; PaintDirty later moves dirty_ into painting_ and lets PaintTree draw the tree
 * through that clip. ScrollPixels and DrawOnPixels change the buffer without such a walk, so they
 * refuse when their area is still dirty. Messages sent with Perform go through the application,
 * and WndProc chooses between an installed handler and DefaultHandler.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/Application.h"

TWindow::TWindow(TComponent* owner, TWindowKind kind) : TComponent(owner), kind_(kind) {
  // A wkChild starts visible and shows with its parent; the other kinds stay hidden until they are
  // shown.
  visible_ = kind == wkChild;
  bounds_ = {0, 0, 100, 100};
  // Comes last, so that the application is handed a window whose kind, visibility and bounds are
  // set.
  handle_ = Application().WindowCreated(this);
}

TWindow::~TWindow() {
  DestroyComponents();
  Application().WindowDestroyed(this);
  // Children still in the list are not deleted, only cut loose, so that none keeps a pointer to
  // this window.
  for (TWindow* c : children_) c->parent_ = nullptr;
  children_.clear();
  if (parent_) {
    auto& v = parent_->children_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    parent_->Invalidate();
  }
}

void TWindow::SetParent(TWindow* parent) {
  if (parent == parent_) return;
  if (parent_) {
    auto& v = parent_->children_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    parent_->Invalidate();
  }
  parent_ = parent;
  // The newcomer goes to the end of the list, so it paints over its siblings and ChildAt tries it
  // first.
  if (parent_) parent_->children_.push_back(this);
  Invalidate();
}

TWindow* TWindow::TopLevelWindow() {
  TWindow* w = this;
  while (!w->IsTopLevel() && w->parent_) w = w->parent_;
  // In a tree without a top-level window this is the root, which is why InvalidateRegion and
  // others test IsTopLevel again on the result.
  return w;
}

// A window counts as its own ancestor; null gives false.
bool TWindow::IsAncestorOf(const TWindow* w) const {
  for (; w; w = w->parent_)
    if (w == this) return true;
  return false;
}

void TWindow::SetBounds(int left, int top, int width, int height) {
  TRect r = Bounds(left, top, std::max(width, 0), std::max(height, 0));
  if (r == bounds_) return;
  bool sized = r.Width() != bounds_.Width() || r.Height() != bounds_.Height();
  // The old place is marked before bounds_ changes, so that the parent paints what this window
  // uncovers.
  if (parent_ && !IsTopLevel()) parent_->InvalidateRect(bounds_);
  bounds_ = r;
  if (sized) Resized();
  Invalidate();
}

// Adds up the offsets on the way and stops before the top-level window, whose bounds are screen
// coordinates. With this window at (10, 20) in a panel at (5, 5), the point (1, 1) becomes (16,
// 26).
TPoint TWindow::ClientToTopLevel(TPoint p) const {
  const TWindow* w = this;
  while (w && !w->IsTopLevel()) {
    p.x += w->bounds_.left;
    p.y += w->bounds_.top;
    w = w->parent_;
  }
  return p;
}

TPoint TWindow::ScreenToClient(TPoint p) const {
  TPoint origin = ClientToTopLevel({0, 0});
  const TWindow* top = this;
  while (top->parent_ && !top->IsTopLevel()) top = top->parent_;
  // Takes off both offsets: with the top-level window at (100, 50) and this one at (10, 20) inside
  // it, the screen point (115, 75) becomes (5, 5).
  return {p.x - origin.x - top->bounds_.left, p.y - origin.y - top->bounds_.top};
}

TWindow* TWindow::ChildAt(TPoint p) {
  // The last child paints on top, so it is hit first.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    TWindow* c = *it;
    if (c->IsTopLevel() || !c->visible_ || !c->bounds_.Contains(p.x, p.y)) continue;
    return c->ChildAt({p.x - c->bounds_.left, p.y - c->bounds_.top});
  }
  return this;
}

void TWindow::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (IsTopLevel()) {
    Application().WindowVisibilityChanged(this);
  } else if (parent_) {
    // The parent is marked here because Invalidate below does nothing for a window that has just
    // been hidden.
    parent_->InvalidateRect(bounds_);
    if (!visible && Focused()) Application().SetFocus(parent_);
  }
  Invalidate();
  VisibleChanged();
}

// The walk ends at the first top-level window, so a dialog or pop-up can be showing while its
// parent is hidden.
bool TWindow::Showing() const {
  for (const TWindow* w = this; w; w = w->IsTopLevel() ? nullptr : w->parent_)
    if (!w->visible_) return false;
  return true;
}

void TWindow::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Perform(WM_ENABLE, enabled ? 1 : 0);
  Invalidate();
}

// As in Showing, the parent of a top-level window is not asked: a dialog stays usable while its
// parent is disabled.
bool TWindow::IsEnabledInTree() const {
  for (const TWindow* w = this; w; w = w->IsTopLevel() ? nullptr : w->parent_)
    if (!w->enabled_) return false;
  return true;
}

// An empty handler removes the entry, and the message goes to DefaultHandler again.
void TWindow::SetHandler(uint32_t msg, TMessageHandler handler) {
  if (handler)
    handlers_[msg] = std::move(handler);
  else
    handlers_.erase(msg);
}

intptr_t TWindow::Perform(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return Application().SendMessage(this, msg, wParam, lParam);
}

void TWindow::Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  Application().PostMessage(this, msg, wParam, lParam);
}

void TWindow::WndProc(TMessage& m) {
  auto it = handlers_.find(m.Msg);
  if (it != handlers_.end()) {
    // A copy: the handler may replace itself while it runs.
    TMessageHandler h = it->second;
    // DefaultHandler is not run after this; a handler that wants the default handling too must
    // call it itself.
    h(m);
  } else {
    DefaultHandler(m);
  }
}

void TWindow::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      PaintDirty();
      break;
    case WM_CLOSE:
      // Closing hides the window and does not delete it, so it can be shown again.
      if (IsTopLevel()) Hide();
      break;
    case WM_HELP:
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
      // Unhandled help and dialog keys travel up to the parent.
      if (parent_ && !IsTopLevel()) m.Result = parent_->Perform(m.Msg, m.WParam, m.LParam);
      break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      // Unhandled system keys travel up to the top-level window, where F10 and Alt with a letter
      // open its menu bar.
      if (parent_ && !IsTopLevel()) {
        m.Result = parent_->Perform(m.Msg, m.WParam, m.LParam);
      } else if (m.Msg == WM_SYSCHAR) {
        m.Result = Perform(WM_SYSCOMMAND, SC_KEYMENU, static_cast<intptr_t>(m.WParam));
      } else if (m.Msg == WM_SYSKEYDOWN && m.WParam == VK_F10 && !(Application().ShiftState() & (ssShift | ssCtrl))) {
        m.Result = Perform(WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      break;
    default:
      break;
  }
}

bool TWindow::CanFocus() const {
  if (kind_ == wkPopup) return false;
  if (!Showing() || !IsEnabledInTree()) return false;
  const TWindow* top = this;
  while (!top->IsTopLevel() && top->parent_) top = top->parent_;
  // This window is no pop-up itself at this point, so the test concerns the pop-up that holds it.
  return top->kind_ != wkPopup || top->FocusableChildren;
}

bool TWindow::Focused() const { return Application().Focused() == this; }
void TWindow::SetFocus() { Application().SetFocus(this); }

void TWindow::SetTimer(uint32_t id, uint32_t intervalMs) { Application().SetTimer(this, id, intervalMs); }
void TWindow::KillTimer(uint32_t id) { Application().KillTimer(this, id); }

void TWindow::Invalidate() { InvalidateRect(ClientRect()); }

void TWindow::InvalidateRect(const TRect& r) { InvalidateRegion(TRegion(r)); }

void TWindow::InvalidateRegion(const TRegion& region) {
  if (!Showing() || region.IsEmpty()) return;
  TPoint o = ClientToTopLevel({0, 0});
  TWindow* top = TopLevelWindow();
  if (!top->IsTopLevel()) return;
  TRegion area = region;
  // Clipped to this window first, then moved and clipped to the top-level one. For a 50 by 50
  // window at (10, 20), a mark from (40, 40) to (80, 80) is cut to (50, 50) and lands at (50, 60)
  // to (60, 70).
  area.Intersect(TRegion(ClientRect()));
  area.Offset(o.x, o.y);
  area.Intersect(TRegion(top->ClientRect()));
  if (area.IsEmpty()) return;
  bool wasClean = top->dirty_.IsEmpty();
  top->dirty_.Union(area);
  // The application is told on the change from clean to dirty; further marks join a region that
  // already waits.
  if (wasClean) Application().InvalidateTopLevel(top);
}

TRegion TWindow::InvalidRegion() const {
  const TWindow* top = this;
  while (!top->IsTopLevel() && top->parent_) top = top->parent_;
  TPoint o = ClientToTopLevel({0, 0});
  TRegion r = top->dirty_;
  // The reverse of the move in InvalidateRegion: from top-level coordinates back into this
  // window's.
  r.Offset(-o.x, -o.y);
  r.Intersect(TRegion(ClientRect()));
  return r;
}

TRegion TWindow::PaintRegion() const {
  const TWindow* top = this;
  while (!top->IsTopLevel() && top->parent_) top = top->parent_;
  // painting_ means something only while inPaint_ is set, so the flag is tested and not the
  // region.
  if (!top->inPaint_) return TRegion(ClientRect());
  TPoint o = ClientToTopLevel({0, 0});
  TRegion r = top->painting_;
  r.Offset(-o.x, -o.y);
  r.Intersect(TRegion(ClientRect()));
  return r;
}

bool TWindow::ScrollPixels(const TRect& area, int dx, int dy) {
  TRect part = IntersectRects(area, ClientRect());
  if (part.IsEmpty() || (dx == 0 && dy == 0)) return true;
  TWindow* top = TopLevelWindow();
  TPoint o = ClientToTopLevel({0, 0});
  TRect topPart = OffsetRect(part, o.x, o.y);
  // Pixels that still wait for their paint cannot be moved: the whole part is painted instead.
  if (!top->IsTopLevel() || !top->buffer_ || top->updateLocks_ > 0 || top->dirty_.Intersects(topPart) ||
      std::abs(dx) >= part.Width() || std::abs(dy) >= part.Height()) {
    InvalidateRect(part);
    return false;
  }
  // The caret is XORed into the buffer. Left in place, its image would move along with the pixels.
  Application().EraseCaretPixels(top);
  TCanvas& canvas = top->buffer_->Canvas();
  // The source is what still lies inside the part after the move. For a part 100 wide and 50 high
  // at the origin and dy = -10, rows 10 to 50 are copied to rows 0 to 40.
  TRect source = IntersectRects(OffsetRect(topPart, -dx, -dy), topPart);
  canvas.CopyRect(OffsetRect(source, dx, dy), canvas, source);
  TRegion uncovered(part);
  // The part less the place the pixels moved to; in the same example rows 40 to 50 remain to be
  // painted.
  uncovered.SubtractRect(OffsetRect(IntersectRects(OffsetRect(part, -dx, -dy), part), dx, dy));
  Application().DrawCaretPixels(top);
  if (Application().Host()) Application().Host()->WindowPainted(top, topPart);
  InvalidateRegion(uncovered);
  return true;
}

bool TWindow::DrawOnPixels(const std::function<TRect(TCanvas&)>& draw) {
  TWindow* top = TopLevelWindow();
  const TPoint o = ClientToTopLevel({0, 0});
  const TRect area = OffsetRect(ClientRect(), o.x, o.y);
  if (!top->IsTopLevel() || !top->buffer_ || !top->visible_ || !visible_ || top->inPaint_ || top->updateLocks_ > 0 ||
      area.IsEmpty() ||
      top->dirty_.Intersects(area) || top->buffer_->Width() != std::max(top->Width(), 1) ||
      top->buffer_->Height() != std::max(top->Height(), 1))
    return false;
  Application().EraseCaretPixels(top);
  TCanvas& canvas = top->buffer_->Canvas();
  // Saved so that the clip and origin set for this draw do not leak into the next paint.
  const int saved = canvas.SaveState();
  TRegion clip(area);
  canvas.SetClipRegion(&clip);
  canvas.SetOrigin(o.x, o.y);
  TRect changed;
  try {
    // The answer is cut to the client area, as the drawing was by the clip; an empty one leaves
    // the host untold.
    changed = IntersectRects(draw(canvas), ClientRect());
  } catch (...) {
    // If draw throws, the canvas state and the caret are still put back before the exception goes
    // on.
    canvas.RestoreState(saved);
    Application().DrawCaretPixels(top);
    throw;
  }
  canvas.RestoreState(saved);
  Application().DrawCaretPixels(top);
  if (!changed.IsEmpty() && Application().Host())
    Application().Host()->WindowPainted(top, OffsetRect(changed, o.x, o.y));
  return true;
}

void TWindow::Update() {
  TWindow* top = TopLevelWindow();
  if (top == this || !top->IsTopLevel()) return top->PaintDirty();
  const TPoint o = ClientToTopLevel({0, 0});
  const TRect part = OffsetRect(ClientRect(), o.x, o.y);
  top->PaintDirty(&part);
}

void TWindow::PaintDirty(const TRect* part) {
  if (!IsTopLevel()) return TopLevelWindow()->PaintDirty(part);
  // A call from inside a paint returns here, and its marks wait in dirty_ for a later paint.
  if (dirty_.IsEmpty() || !visible_ || inPaint_ || updateLocks_ > 0) return;
  const int32_t scale = Application().DeviceScale();
  const int w = std::max(Width(), 1) * scale, h = std::max(Height(), 1) * scale;
  const bool newPixels =
      !buffer_ || buffer_->Width() != w || buffer_->Height() != h || buffer_->DeviceScale() != scale;
  // A part is painted alone only into pixels that hold the rest already.
  TRegion rest;
  if (part && !newPixels) {
    if (!dirty_.Intersects(*part)) return;
    // Splits dirty_ in two: what lies inside the part is painted now, what lies outside is kept in
    // rest until the paint is over.
    rest = dirty_;
    rest.SubtractRect(*part);
    dirty_.Intersect(TRegion(*part));
  }
  if (newPixels) {
    // New pixels: a caret drawn into the old ones is gone with them.
    Application().CaretPixelsLost(this);
    if (!buffer_)
      buffer_ = std::make_unique<TBitmap>(w, h);
    else
      buffer_->SetSize(w, h);
    buffer_->SetDeviceScale(scale);
  }
  // Taken out before any Paint runs, so that marks made during the paint collect in an empty
  // dirty_ and are not lost when painting_ is cleared.
  painting_ = std::move(dirty_);
  dirty_.Clear();
  // The caret comes off before the paint and goes back over the new pixels afterwards, so that
  // XOR never meets a pixel twice without its counterpart.
  Application().EraseCaretPixels(this);
  TCanvas& canvas = buffer_->Canvas();
  int saved = canvas.SaveState();
  canvas.SetClipRegion(&painting_);
  inPaint_ = true;
  // What lies outside the part waits on, with whatever the paint itself marked.
  const auto keepRest = [this, &rest] {
    if (!rest.IsEmpty()) dirty_.Union(rest);
  };
  try {
    PaintTree(canvas);
  } catch (...) {
    // Without this reset each later PaintDirty would return at its first checks and the window
    // would stay unpainted.
    inPaint_ = false;
    canvas.RestoreState(saved);
    keepRest();
    throw;
  }
  inPaint_ = false;
  canvas.RestoreState(saved);
  keepRest();
  Application().DrawCaretPixels(this);
  // Read before painting_ is cleared. The host gets one rectangle round the whole painted region.
  TRect area = painting_.Bounds();
  painting_.Clear();
  if (Application().Host()) Application().Host()->WindowPainted(this, area);
}

void TWindow::PaintTree(TCanvas& canvas) {
  Paint(canvas);
  // Each child paints straight into the same pixels, moved to its place and clipped to it, so
  // that every window draws in its own client coordinates; what it leaves unpainted shows its
  // parent behind it. A child's paint may attach windows to this one (scroll bars placed after
  // their list paints): walked by index, so that a grown list of children stays readable and the
  // newcomers paint in this same pass.
  for (size_t i = 0; i < children_.size(); ++i) {
    TWindow* c = children_[i];
    if (c->IsTopLevel() || !c->visible_ || c->Width() <= 0 || c->Height() <= 0) continue;
    const int saved = canvas.SaveState();
    const TPoint o = canvas.GetOrigin(), pen = canvas.PenPos;
    // Offsets add up with depth: under an origin of (10, 20), a child at (5, 5) draws from (15,
    // 25). The origin moves before the clip is narrowed, because the clip rectangle is in the
    // child's coordinates.
    canvas.SetOrigin(o.x + c->bounds_.left, o.y + c->bounds_.top);
    canvas.IntersectClipRect(c->ClientRect());
    // A child starts with the pens, brush, font and colours of a fresh canvas.
    canvas.Pen = TPen{};
    canvas.Brush = TBrush{};
    canvas.Font = TLogFont{};
    canvas.FontColor = clBlack;
    canvas.BkColor = clWhite;
    canvas.BkMode = bkOpaque;
    canvas.TextAlign = taLeft | taTop;
    canvas.PolyFillMode = pfmAlternate;
    canvas.PenPos = TPoint{};
    try {
      c->PaintTree(canvas);
    } catch (...) {
      canvas.RestoreState(saved);
      canvas.PenPos = pen;
      throw;
    }
    canvas.RestoreState(saved);
    canvas.PenPos = pen;
  }
}

// The count lives in the top-level window, so locks taken by different windows inside it nest.
void TWindow::LockUpdate() { ++TopLevelWindow()->updateLocks_; }

void TWindow::UnlockUpdate() {
  TWindow* top = TopLevelWindow();
  // An unlock without a lock is ignored; with two locks held, the first unlock only counts down to
  // 1.
  if (top->updateLocks_ <= 0 || --top->updateLocks_ > 0) return;
  // Marks made under the lock are still in dirty_; this adds the whole window that let go last.
  Invalidate();
}

bool TWindow::UpdateLocked() { return TopLevelWindow()->updateLocks_ > 0; }

TBitmap* TWindow::Buffer() {
  TWindow* top = TopLevelWindow();
  // A new bitmap holds nothing yet, so the whole window has to be painted into it.
  if (!top->buffer_) top->dirty_ = TRegion(top->ClientRect());
  bool wasVisible = top->visible_;
  // The field is set directly, since SetVisible would tell the application and run VisibleChanged.
  top->visible_ = true;  // a hidden window can still be painted for a picture of it
  top->PaintDirty();
  top->visible_ = wasVisible;
  // Can be null: under an update lock or inside a paint PaintDirty does nothing, and a buffer that
  // was missing stays missing.
  return top->buffer_.get();
}

bool TWindow::SavePng(const std::string& path) {
  TWindow* top = TopLevelWindow();
  // Set directly because InvalidateRegion ignores windows that are not showing, and a hidden
  // window can be saved too.
  top->dirty_ = TRegion(top->ClientRect());
  TBitmap* b = Buffer();
  if (!b) return false;
  if (top == this) return b->Canvas().SaveToPngFile(path);
  // A child: copy its part into a picture of its own.
  TPoint o = ClientToTopLevel({0, 0});
  // The bitmap is sized in device pixels: at scale 2 a child of 100 by 30 gets 200 by 60. The copy
  // below still uses logical coordinates, as both bitmaps carry the same scale.
  TBitmap part(std::max(Width(), 1) * b->DeviceScale(), std::max(Height(), 1) * b->DeviceScale());
  part.SetDeviceScale(b->DeviceScale());
  part.Canvas().CopyRect(ClientRect(), b->Canvas(), Bounds(o.x, o.y, Width(), Height()));
  return part.Canvas().SaveToPngFile(path);
}
