// Windows: components in a parent/child tree that receive numbered messages. Each window keeps a
// handler per message number; unhandled messages go to the window's default handling. Top-level
// windows own an off-screen buffer that the window and its children paint into.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gfx/Region.h"
#include "platform/ui/Component.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/UiConsts.h"

struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};
using TMessageHandler = std::function<void(TMessage&)>;

enum TWindowKind : uint8_t {
  wkChild,     // inside a parent window
  wkTopLevel,  // an application window or dialog (modal when shown with ShowModal)
  wkPopup,     // a floating window that never takes the focus
  wkMdiChild,  // a document window inside an MDI frame's client area
};

class TWindow : public TComponent {
 public:
  TWindow(TComponent* owner, TWindowKind kind = wkChild);
  ~TWindow() override;
  const char* ClassName() const override { return "TWindow"; }

  // A 32-bit number for the window, never 0 and never reused; queued messages refer to it.
  uint32_t Handle() const { return handle_; }
  TWindowKind Kind() const { return kind_; }
  void SetKind(TWindowKind kind) { kind_ = kind; }
  // Top-level and pop-up windows stand on the screen; MDI children live inside their frame.
  bool IsTopLevel() const { return kind_ == wkTopLevel || kind_ == wkPopup; }

  // The tree.
  TWindow* Parent() const { return parent_; }
  void SetParent(TWindow* parent);
  const std::vector<TWindow*>& Children() const { return children_; }
  TWindow* TopLevelWindow();  // the top-level window that holds this one (itself when top-level)
  bool IsAncestorOf(const TWindow* w) const;

  // Geometry: child windows relative to their parent's client area, top-level ones on the screen.
  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.Width(); }
  int Height() const { return bounds_.Height(); }
  TRect BoundsRect() const { return bounds_; }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect ClientRect() const { return {0, 0, Width(), Height()}; }
  void SetClientSize(int width, int height) { SetBounds(Left(), Top(), width, height); }
  TPoint ClientToTopLevel(TPoint p) const;  // into the top-level window's coordinates
  TPoint ScreenToClient(TPoint p) const;
  // The deepest visible, enabled child under a point in client coordinates (this when none).
  TWindow* ChildAt(TPoint p);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Showing() const;  // visible together with every parent
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsEnabledInTree() const;

  // Messages.
  void SetHandler(uint32_t msg, TMessageHandler handler);
  intptr_t Perform(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
  void Post(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
  virtual void WndProc(TMessage& m);
  virtual void DefaultHandler(TMessage& m);

  // A window that takes typed characters itself; elsewhere a character can press the control
  // whose caption marks it as accelerator.
  virtual bool WantsChars() const { return false; }

  // Focus.
  bool TabStop = false;
  int TabOrder = 0;
  virtual bool CanFocus() const;
  bool Focused() const;
  void SetFocus();
  // A pop-up whose controls take the keyboard focus while the pop-up itself never activates (a
  // box typed into beside the main window); keys go to them, and the window that had the focus
  // gets it back when the pop-up hides.
  bool FocusableChildren = false;
  // A top-level pop-up that takes the keyboard itself: shown without a window manager's frame,
  // and deactivated as soon as it loses the keyboard, to another program too.
  bool KeyboardPopup = false;

  // Timers (per window, by id).
  void SetTimer(uint32_t id, uint32_t intervalMs);
  void KillTimer(uint32_t id);

  // The mouse cursor shown over this window (a cursor number).
  int Cursor = crDefault;

  // Painting. Invalidate marks a part of the window for painting; the paint happens when the
  // queue is empty, or at once through Update, which paints this window's part only: what waits
  // elsewhere in the same top-level window keeps waiting for its own paint.
  void Invalidate();
  void InvalidateRect(const TRect& r);
  void InvalidateRegion(const TRegion& region);  // in client coordinates
  void Update();
  // The part of this window still to be painted, in its client coordinates.
  TRegion InvalidRegion() const;
  // During Paint: the part of this window being painted, in its client coordinates (the whole
  // client area outside a paint).
  TRegion PaintRegion() const;
  // Moves the pixels of a part of the client area by (dx, dy) in the top-level buffer and
  // marks what the move uncovered for painting. False when the buffer holds no current pixels
  // there (the whole part is then marked instead).
  bool ScrollPixels(const TRect& area, int dx, int dy);
  // Draws straight onto this window's current pixels in the top-level buffer, in client
  // coordinates and clipped to the client area, without a paint of the tree; draw returns the
  // part it changed. False (nothing drawn) when the buffer holds no current pixels here: the
  // caller then invalidates instead.
  bool DrawOnPixels(const std::function<TRect(TCanvas&)>& draw);
  // Draws the window itself in its own client coordinates; children paint after it.
  virtual void Paint(TCanvas& canvas) {}
  // The update lock: while any window of a top-level window holds it, nothing painted reaches
  // the top-level window's pixels (paints wait, direct draws and scrolls are refused and marked
  // for painting instead); the last release repaints the window that held it once.
  void LockUpdate();
  void UnlockUpdate();
  bool UpdateLocked();
  // The off-screen buffer of a top-level window (painted up to date).
  TBitmap* Buffer();
  bool SavePng(const std::string& path);  // paints and saves this window's pixels

 protected:
  virtual void Resized() {}
  virtual void VisibleChanged() {}

 private:
  friend class TApplication;
  void PaintTree(TCanvas& canvas);
  // Paints what waits for a paint: all of it, or only its part inside `part` (top-level
  // coordinates) while the pixels keep their size.
  void PaintDirty(const TRect* part = nullptr);

  uint32_t handle_;
  TWindowKind kind_;
  TWindow* parent_ = nullptr;
  std::vector<TWindow*> children_;
  TRect bounds_;
  bool visible_ = false;
  bool enabled_ = true;
  std::unordered_map<uint32_t, TMessageHandler> handlers_;
  std::unique_ptr<TBitmap> buffer_;
  TRegion dirty_;
  TRegion painting_;  // the region of the paint in progress (top-level windows)
  bool inPaint_ = false;
  int updateLocks_ = 0;  // top-level windows
};
