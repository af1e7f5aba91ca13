/*
 * Gives MDI child forms their caption, border and window states inside the frame's area. Each
 * child carries a decoration component holding its state, and the free functions find it through
 * DecorationOf, so InstallMdiDecoration has to come first; without it a child counts as normal and
 * state changes are ignored. Mouse messages are hit-tested into zones and become either a drag,
 * which moves the child through SetWindowPos, or a WM_SYSCOMMAND sent to the form. State changes
 * remember the normal rectangle, work out new bounds with StateBounds and place the child there.
 */
#include "platform/ui/MdiChild.h"

#include <algorithm>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/MinMaxInfo.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"

namespace {

// The caption of the active child and of the others.
constexpr uint32_t kActiveCaption = Theme::kAccent;
constexpr uint32_t kActiveCaptionText = 0xFFFFFF;
constexpr uint32_t kInactiveCaption = Theme::kButtonFace;
constexpr uint32_t kInactiveCaptionText = 0x606060;
constexpr uint32_t kButtonPressedTint = 0xFFFFFF;

// What the left button is doing on the decoration.
enum TDrag : uint8_t { dgNone, dgMove, dgSize, dgButton };

// The decoration's state, kept as a component of the child so that it goes with it.
class TMdiDecoration : public TComponent {
 public:
  explicit TMdiDecoration(TForm& child) : TComponent(&child), child_(child) {}
  const char* ClassName() const override { return "TMdiDecoration"; }

  uint8_t State = mdiNormal;
  // What RestoredState reports while the child is minimised, so that a maximised child can come
  // back maximised.
  uint8_t StateBeforeMinimize = mdiNormal;
  TRect Normal{};  // relative to the area; valid once HaveNormal
  bool HaveNormal = false;
  TPoint AreaOrigin{};  // the area's top left when the child was last placed in it
  // Counts from the bottom left of the area, along the row and then upwards; it has a meaning only
  // while the child is minimised.
  int32_t MinimizedSlot = 0;
  // Not owned: the decoration never deletes it, so the bitmap must outlive its use here or be
  // replaced through SetCaptionIcon.
  TBitmap* Icon = nullptr;

  TDrag Drag = dgNone;
  int32_t Zone = HTNOWHERE;  // the zone pressed
  TPoint Grab{};              // the press in the frame's coordinates
  TRect Start{};              // the bounds at the press
  bool ButtonDown = false;    // the pressed button is drawn down (the pointer is over it)

  void Install();
  void Paint(TCanvas& c);

 private:
  void MouseDown(TMessage& m);
  void MouseMove(TMessage& m);
  void MouseUp(TMessage& m);
  void DoubleClick(TMessage& m);
  void EndDrag();
  void Activate();
  // A drag moves the child under the mouse, so child coordinates would shift with each step; the
  // parent's stay put.
  TPoint InParent(const TMessage& m) const {
    return {child_.Left() + LoWordSigned(m.LParam), child_.Top() + HiWordSigned(m.LParam)};
  }
  TForm& child_;
};

TMdiDecoration* DecorationOf(const TForm& child) {
  for (size_t i = 0; i < child.ComponentCount(); ++i)
    if (auto* d = dynamic_cast<TMdiDecoration*>(child.Components(i))) return d;
  return nullptr;
}

int32_t Frame() { return GetSystemMetrics(SM_CYFRAME); }
int32_t Caption() { return GetSystemMetrics(SM_CYCAPTION); }

TForm* FrameForm(const TForm& child) { return dynamic_cast<TForm*>(child.Parent()); }

// A child whose parent is not a form gets its own size, at the origin, as the area.
TRect AreaOf(const TForm& child) {
  TForm* frame = FrameForm(child);
  return frame ? MdiArea(*frame) : TRect{0, 0, child.Width(), child.Height()};
}

// The smallest size the user may give the child: what it asks for, never less than its caption's
// buttons need.
TPoint MinTrackSize(TForm& child) {
  TMinMaxInfo info{};
  // The child fills in its wish by pointer. With a caption height of 24 and scale 1 the floor
  // below is 2 * 4 + 4 * 20 = 88 wide and 2 * 4 + 24 = 32 high.
  Application().SendMessage(&child, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info));
  const int32_t leastWidth = 2 * Frame() + 4 * GetSystemMetrics(SM_CXSIZE);
  const int32_t leastHeight = 2 * Frame() + Caption();
  return {std::max(info.MinTrackSize.x, leastWidth), std::max(info.MinTrackSize.y, leastHeight)};
}

// The command a caption button gives in the child's state.
uint32_t ButtonCommand(uint8_t state, int32_t zone) {
  // Zones that are not buttons give 0, which MouseDown uses to tell a button press from a move or
  // a resize.
  switch (zone) {
    case HTMINBUTTON: return state == mdiMinimized ? SC_RESTORE : SC_MINIMIZE;
    case HTMAXBUTTON: return state == mdiMaximized ? SC_RESTORE : SC_MAXIMIZE;
    case HTCLOSE: return SC_CLOSE;
    default: return 0;
  }
}

bool IsActive(const TForm& child) {
  TForm* frame = FrameForm(child);
  return frame && frame->ActiveMdiChild() == &child;
}

// The rectangle of the bounds a child takes in a state.
TRect StateBounds(TForm& child, TMdiDecoration& d, uint8_t state) {
  const TRect area = AreaOf(child);
  if (state == mdiMaximized) return area;
  if (state == mdiMinimized) {
    const int32_t w = GetSystemMetrics(SM_CXMINIMIZED), h = GetSystemMetrics(SM_CYMINIMIZED);
    // At least one per row, which also keeps the division valid in a narrow area. With an area 800
    // wide and w 160 there are 5 per row, so slot 7 is column 2 of the second row from the bottom.
    const int32_t perRow = std::max(1, area.Width() / std::max(1, w));
    const int32_t row = d.MinimizedSlot / perRow, col = d.MinimizedSlot % perRow;
    return Bounds(area.left + col * w, area.bottom - (row + 1) * h, w, h);
  }
  // Until a normal rectangle has been recorded the child stays where it is.
  if (!d.HaveNormal) return child.BoundsRect();
  return OffsetRect(d.Normal, area.left, area.top);
}

void Place(TForm& child, const TRect& r) { SetWindowPos(child, r.left, r.top, r.Width(), r.Height(), 0); }

// The normal rectangle follows the child while it is in the normal state.
void RememberNormal(TForm& child, TMdiDecoration& d) {
  // In the other states the bounds come from the area, and recording them would lose the place to
  // restore to.
  if (d.State != mdiNormal) return;
  const TRect area = AreaOf(child);
  // Kept relative to the area, so that it stays right when the area moves: a child at (10, 70) in
  // an area starting at (0, 50) is stored at (10, 20).
  d.Normal = OffsetRect(child.BoundsRect(), -area.left, -area.top);
  d.HaveNormal = true;
  d.AreaOrigin = {area.left, area.top};
}

// The lowest slot at the bottom of the area no other minimised child holds.
int32_t FreeMinimizedSlot(TForm& child) {
  TForm* frame = FrameForm(child);
  std::vector<int32_t> taken;
  if (frame)
    for (TForm* f : frame->MdiChildren())
      if (TMdiDecoration* o = DecorationOf(*f); o && f != &child && o->State == mdiMinimized && f->Visible())
        taken.push_back(o->MinimizedSlot);
  // Gaps are filled first: with 0, 1 and 3 taken the new child gets 2. Hidden minimised children
  // hold no slot.
  int32_t slot = 0;
  while (std::find(taken.begin(), taken.end(), slot) != taken.end()) ++slot;
  return slot;
}

void DrawButtonGlyph(TCanvas& c, const TRect& r, uint32_t command, uint32_t color, uint32_t back) {
  c.Pen = TPen{};
  c.Pen.Color = color;
  const int32_t s = std::max(6, r.Width() / 2 - 1);
  const int32_t x = r.left + (r.Width() - s) / 2, y = r.top + (r.Height() - s) / 2;
  switch (command) {
    case SC_MINIMIZE:
      c.FillRectColor(TRect{x, y + s - 2, x + s, y + s}, color);
      break;
    case SC_MAXIMIZE:
      FrameRectColor(c, TRect{x, y, x + s, y + s}, color);
      c.FillRectColor(TRect{x, y, x + s, y + 2}, color);
      break;
    case SC_RESTORE: {
      // Two overlapping windows, each three quarters of the glyph: for s = 9 they are 6 wide and 3
      // apart.
      const int32_t k = s * 3 / 4, o = s - k;
      FrameRectColor(c, TRect{x + o, y, x + s, y + k}, color);
      // Clears the part of the rear window that the front one covers, so back must be the colour
      // already behind the glyph.
      c.FillRectColor(TRect{x, y + o, x + k, y + s}, back);
      FrameRectColor(c, TRect{x, y + o, x + k, y + s}, color);
      c.FillRectColor(TRect{x, y + o, x + k, y + o + 2}, color);
      break;
    }
    case SC_CLOSE:
      // Each diagonal is drawn twice, one pixel apart, to make the strokes thicker.
      for (int32_t d = 0; d < 2; ++d) {
        c.MoveTo(x + d, y);
        c.LineTo(x + s + d, y + s);
        c.MoveTo(x + s - 1 + d, y);
        c.LineTo(x - 1 + d, y + s);
      }
      break;
    default:
      break;
  }
}

}  // namespace

int32_t GetSystemMetrics(int32_t index) {
  const TSystemMetrics& m = InterfaceMetrics();
  const int32_t scale = std::max(1, m.ScaleFactor);
  switch (index) {
    case SM_CYCAPTION:
    case SM_CYSIZE: return m.CaptionHeight;
    // The 4 less matches the 2 pixels CaptionPartRect leaves above and below a button, which makes
    // the buttons square.
    case SM_CXSIZE: return m.CaptionHeight - 4;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4 * scale;
    case SM_CXMINIMIZED: return 160 * scale;
    // A caption with a frame edge above and below it, so the whole height of a minimised child is
    // decoration.
    case SM_CYMINIMIZED: return 2 * 4 * scale + m.CaptionHeight;
    default: return 0;
  }
}

// Grows a client rectangle in place to the window rectangle around it. A sizing frame takes
// precedence over a plain border when both styles are set.
void AdjustWindowRect(TRect& r, uint32_t style, bool menu) {
  int32_t edge = 0;
  if (style & WS_THICKFRAME)
    edge = GetSystemMetrics(SM_CXFRAME);
  else if (style & WS_BORDER)
    edge = InterfaceMetrics().FrameWidth;
  r.left -= edge;
  r.right += edge;
  r.bottom += edge;
  r.top -= edge;
  // The whole mask is compared because Win32 builds WS_CAPTION from WS_BORDER and another bit; a
  // plain border must not add a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top -= GetSystemMetrics(SM_CYCAPTION);
  if (menu) r.top -= InterfaceMetrics().MenuBarHeight;
}

TRect MdiChildClientRect(const TForm& child) {
  if (MdiChildState(child) == mdiMinimized) return {};
  // Growing an empty rectangle yields the margins themselves: left and top come out negative or
  // zero, right and bottom positive or zero. The max calls below keep a very small child from
  // getting a negative client size.
  TRect r{0, 0, 0, 0};
  AdjustWindowRect(r, kMdiChildStyle, false);
  return TRect{-r.left, -r.top, std::max(-r.left, child.Width() - r.right),
               std::max(-r.top, child.Height() - r.bottom)};
}

TRect CaptionPartRect(const TForm& child, int32_t zone) {
  const int32_t f = Frame(), cap = Caption(), bw = GetSystemMetrics(SM_CXSIZE);
  const int32_t top = f + 2, bottom = f + cap - 2;
  if (zone == HTSYSMENU) return TRect{f + 2, top, f + 2 + (bottom - top), bottom};
  int32_t index;
  switch (zone) {
    case HTCLOSE: index = 0; break;
    case HTMAXBUTTON: index = 1; break;
    case HTMINBUTTON: index = 2; break;
    default: return {};
  }
  // Buttons are counted from the right with 2 pixels between them. In a child 300 wide with frame
  // 4 and button width 20, close spans 274 to 294 and maximise 252 to 272.
  const int32_t right = child.Width() - f - 2 - index * (bw + 2);
  return TRect{right - bw, top, right, bottom};
}

int32_t MdiChildHitTest(const TForm& child, TPoint p) {
  const int32_t w = child.Width(), h = child.Height(), f = Frame(), cap = Caption();
  if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) return HTNOWHERE;
  // Buttons come before the caption test, since they lie inside the caption and would otherwise be
  // reported as HTCAPTION.
  for (int32_t zone : {HTCLOSE, HTMAXBUTTON, HTMINBUTTON})
    if (CaptionPartRect(child, zone).Contains(p.x, p.y)) return zone;
  const uint8_t state = MdiChildState(child);
  const bool inside = p.x >= f && p.y >= f && p.x < w - f && p.y < h - f;
  if (inside) {
    if (p.y < f + cap) return CaptionIcon(child) && CaptionPartRect(child, HTSYSMENU).Contains(p.x, p.y) ? HTSYSMENU : HTCAPTION;
    return HTCLIENT;
  }
  // Only a normal child is sized; its corners reach a caption's height along each edge.
  if (state != mdiNormal) return HTBORDER;
  const bool left = p.x < f, right = p.x >= w - f, top = p.y < f, bottom = p.y >= h - f;
  // With frame 4 and caption 24, the point (20, 2) is on the top edge but within 24 of the left,
  // so it sizes the corner; (30, 2) in a wide child sizes only the top.
  const bool nearLeft = p.x < cap, nearRight = p.x >= w - cap, nearTop = p.y < cap, nearBottom = p.y >= h - cap;
  if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
  if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
  if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
  if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  return HTBOTTOM;
}

uint8_t MdiChildState(const TForm& child) {
  const TMdiDecoration* d = DecorationOf(child);
  return d ? d->State : mdiNormal;
}

uint8_t RestoredState(const TForm& child) {
  const TMdiDecoration* d = DecorationOf(child);
  return d && d->State == mdiMinimized ? d->StateBeforeMinimize : mdiNormal;
}

void SetMdiChildState(TForm& child, uint8_t state) {
  TMdiDecoration* d = DecorationOf(child);
  if (!d || state > mdiMaximized || state == d->State) return;
  // Must run before State changes, because RememberNormal records nothing once the child is no
  // longer normal.
  RememberNormal(child, *d);
  if (state == mdiMinimized) {
    d->StateBeforeMinimize = d->State;
    d->MinimizedSlot = FreeMinimizedSlot(child);
  }
  // Set before Place, so that handlers of the position messages sent from there already read the
  // new state.
  d->State = state;
  Place(child, StateBounds(child, *d, state));
  child.Invalidate();
}

TWindowPlacement GetWindowPlacement(const TForm& child) {
  TWindowPlacement p;
  const TMdiDecoration* d = DecorationOf(child);
  p.State = d ? d->State : mdiNormal;
  const TRect area = AreaOf(child);
  // The live bounds of a minimised or maximised child are not its normal ones, so the stored
  // rectangle is reported; a normal child reports where it is now.
  if (d && (d->HaveNormal && d->State != mdiNormal))
    p.NormalRect = d->Normal;
  else
    p.NormalRect = OffsetRect(child.BoundsRect(), -area.left, -area.top);
  return p;
}

void SetWindowPlacement(TForm& child, const TWindowPlacement& placement) {
  TMdiDecoration* d = DecorationOf(child);
  if (!d) return;
  d->Normal = placement.NormalRect;
  d->HaveNormal = true;
  // Values above the last state are taken as maximised instead of being refused, unlike in
  // SetMdiChildState.
  const uint8_t state = std::min<uint8_t>(placement.State, mdiMaximized);
  // A child that is already minimised keeps its slot and so does not jump along the row.
  if (state == mdiMinimized && d->State != mdiMinimized) d->MinimizedSlot = FreeMinimizedSlot(child);
  d->State = state;
  Place(child, StateBounds(child, *d, state));
  const TRect area = AreaOf(child);
  // MdiAreaChanged moves the child by the difference from this origin, so it has to match the area
  // the child was just placed in.
  d->AreaOrigin = {area.left, area.top};
  child.Invalidate();
}

// Moves, sizes and optionally shows a window, with a message before and after. Handlers of
// WM_WINDOWPOSCHANGING may change the position and size in the record; the flags are taken from
// the caller, so changing them there has no effect.
void SetWindowPos(TWindow& w, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
  TWindowPos pos{w.Handle(), x, y, cx, cy, flags};
  // With these flags the arguments are ignored and the current values filled in, so handlers see
  // complete bounds.
  if (flags & SWP_NOMOVE) pos.X = w.Left(), pos.Y = w.Top();
  if (flags & SWP_NOSIZE) pos.CX = w.Width(), pos.CY = w.Height();
  const uint32_t handle = w.Handle();
  Application().SendMessage(&w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<intptr_t>(&pos));
  // A handler may have destroyed the window; the handle was taken beforehand so that this can be
  // checked without touching w.
  if (Application().FindWindowByHandle(handle) != &w) return;
  const TRect before = w.BoundsRect();
  w.SetBounds(pos.X, pos.Y, pos.CX, pos.CY);
  if (flags & SWP_SHOWWINDOW) w.Show();
  if (w.BoundsRect() == before && !(flags & SWP_SHOWWINDOW)) return;
  // Reports the bounds read back from the window, not the ones asked for.
  TWindowPos reached{handle, w.Left(), w.Top(), w.Width(), w.Height(), flags};
  Application().SendMessage(&w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<intptr_t>(&reached));
}

void SetCaptionIcon(TForm& child, TBitmap* icon) {
  TMdiDecoration* d = DecorationOf(child);
  if (!d || d->Icon == icon) return;
  d->Icon = icon;
  InvalidateCaption(child);
}

TBitmap* CaptionIcon(const TForm& child) {
  const TMdiDecoration* d = DecorationOf(child);
  return d ? d->Icon : nullptr;
}

// Starts from the whole client area and lets the frame shrink it in place through CM_MDIAREA, for
// example to leave room for bars.
TRect MdiArea(TForm& frame) {
  TRect area = frame.ClientRect();
  Application().SendMessage(&frame, CM_MDIAREA, 0, reinterpret_cast<intptr_t>(&area));
  return area;
}

void MdiAreaChanged(TForm& frame) {
  const TRect area = MdiArea(frame);
  for (TForm* child : frame.MdiChildren()) {
    TMdiDecoration* d = DecorationOf(*child);
    if (!d) continue;
    if (d->State == mdiNormal) {
      // A normal child moves with the area's corner, as if the area were a window holding it,
      // and a smaller area takes in what would stick out of it (the bars around the area would
      // hide its edges and scroll bars), down to the child's least size.
      if (!d->HaveNormal) continue;
      // If a bar 30 high appears at the top, the area's top goes from 0 to 30 and the child moves
      // down by 30.
      const int32_t dx = area.left - d->AreaOrigin.x, dy = area.top - d->AreaOrigin.y;
      TRect r = OffsetRect(child->BoundsRect(), dx, dy);
      const TPoint least = MinTrackSize(*child);
      // A child from 500 to 700 with least width 88 is cut to 600 when the area ends there; if the
      // area ends at 550 it stops at 588 and sticks out.
      if (r.right > area.right) r.right = std::max(area.right, r.left + least.x);
      if (r.bottom > area.bottom) r.bottom = std::max(area.bottom, r.top + least.y);
      d->AreaOrigin = {area.left, area.top};
      if (r != child->BoundsRect()) {
        Place(*child, r);
        // The reduced bounds become the normal ones, so a later larger area does not give the lost
        // size back.
        RememberNormal(*child, *d);
      }
    } else {
      // These bounds depend on the area alone and the slot: a maximised child fills it again and
      // minimised ones are laid out in rows anew.
      Place(*child, StateBounds(*child, *d, d->State));
    }
  }
}

void PaintMdiDecoration(TForm& child, TCanvas& c) {
  if (TMdiDecoration* d = DecorationOf(child)) d->Paint(c);
}

void InvalidateCaption(TForm& child) { child.InvalidateRect(TRect{0, 0, child.Width(), Frame() + Caption()}); }

void InstallMdiDecoration(TForm& child) {
  // A second call does nothing, so the state survives and the handlers are not set twice.
  if (!DecorationOf(child)) (new TMdiDecoration(child))->Install();
}

// ---- The decoration at work

void TMdiDecoration::Install() {
  TForm& c = child_;
  c.SetHandler(WM_NCPAINT, [this](TMessage& m) {
    // The default handling: a handler of the form's own may paint first or leave it unpainted.
    if (m.LParam) Paint(*reinterpret_cast<TCanvas*>(m.LParam));
  });
  c.SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) { MouseDown(m); });
  c.SetHandler(WM_MOUSEMOVE, [this](TMessage& m) { MouseMove(m); });
  c.SetHandler(WM_LBUTTONUP, [this](TMessage& m) { MouseUp(m); });
  c.SetHandler(WM_LBUTTONDBLCLK, [this](TMessage& m) { DoubleClick(m); });
  c.SetHandler(WM_CANCELMODE, [this](TMessage&) { EndDrag(); });
  // Capture passing to another window ends the drag; the message that may come from taking the
  // capture for this child does not.
  c.SetHandler(WM_CAPTURECHANGED, [this](TMessage&) {
    if (Application().Capture() != &child_) EndDrag();
  });
}

void BringMdiChildForward(TForm& child) {
  TForm* frame = FrameForm(child);
  if (!frame) return;
  // Activation can run handlers that destroy the child, so its handle is kept for the check that
  // follows.
  const uint32_t handle = child.Handle();
  frame->ActivateMdiChild(&child);
  if (Application().FindWindowByHandle(handle) != &child) return;
  // The keyboard follows when the activation left it outside.
  TWindow* focused = Application().Focused();
  if (focused && child.IsAncestorOf(focused)) return;
  // Only direct children are tried, in order; if none can take the focus it stays where it was.
  for (TWindow* w : child.Children())
    if (w->CanFocus()) {
      w->SetFocus();
      return;
    }
}

void TMdiDecoration::Activate() { BringMdiChildForward(child_); }

void TMdiDecoration::MouseDown(TMessage& m) {
  const TPoint p{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
  // The zone is found before activation, whose handlers could move or destroy the child. A press
  // in the client area goes no further than activating it.
  const int32_t zone = MdiChildHitTest(child_, p);
  const uint32_t handle = child_.Handle();
  Activate();
  if (Application().FindWindowByHandle(handle) != &child_ || zone == HTNOWHERE || zone == HTCLIENT) return;
  Zone = zone;
  Grab = InParent(m);
  Start = child_.BoundsRect();
  if (ButtonCommand(State, zone)) {
    Drag = dgButton;
    ButtonDown = true;
    child_.InvalidateRect(CaptionPartRect(child_, zone));
  } else if (zone == HTCAPTION || zone == HTSYSMENU) {
    // A maximised child fills the area and cannot be dragged, though the press still activates it.
    Drag = State == mdiMaximized ? dgNone : dgMove;
  } else if (zone != HTBORDER) {
    Drag = dgSize;
  }
  // Without the capture, moves and the release outside the child would not reach it and the drag
  // would not end.
  if (Drag != dgNone) Application().SetCapture(&child_);
}

void TMdiDecoration::MouseMove(TMessage& m) {
  const TPoint local{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
  if (Drag == dgNone) {
    // Indexed by zone - HTLEFT, so the order must follow the Win32 hit codes from HTLEFT to
    // HTBOTTOMRIGHT: HTTOPLEFT is 13 - 10 = 3, the crSizeNWSE entry.
    static constexpr int kCursors[] = {crSizeWE, crSizeWE, crSizeNS, crSizeNWSE, crSizeNESW, crSizeNS, crSizeNESW, crSizeNWSE};
    const int32_t zone = MdiChildHitTest(child_, local);
    const int cursor = zone >= HTLEFT && zone <= HTBOTTOMRIGHT ? kCursors[zone - HTLEFT] : crDefault;
    if (child_.Cursor != cursor) {
      child_.Cursor = cursor;
      Application().RefreshCursor(&child_);
    }
    return;
  }
  if (Drag == dgButton) {
    // Sliding off the pressed button draws it up and sliding back draws it down again; the press
    // itself lasts until the release.
    const bool over = CaptionPartRect(child_, Zone).Contains(local.x, local.y);
    if (over != ButtonDown) {
      ButtonDown = over;
      child_.InvalidateRect(CaptionPartRect(child_, Zone));
    }
    return;
  }
  const TPoint p = InParent(m);
  // Measured from the press, not from the last move, so limits reached on the way leave no lasting
  // offset between mouse and child.
  const int32_t dx = p.x - Grab.x, dy = p.y - Grab.y;
  const TRect area = AreaOf(child_);
  if (Drag == dgMove) {
    // The caption stays within reach: its top inside the area, some of it across.
    const int32_t keep = 4 * GetSystemMetrics(SM_CXSIZE);
    // In an area from 0 to 800 with keep 80, a child 300 wide may go from -220 to 720, so 80
    // pixels of it stay visible.
    const int32_t left = std::clamp(Start.left + dx, area.left + keep - Start.Width(), std::max(area.left, area.right - keep));
    const int32_t top = std::clamp(Start.top + dy, area.top, std::max(area.top, area.bottom - Frame() - Caption()));
    SetWindowPos(child_, left, top, 0, 0, SWP_NOSIZE);
  } else {
    const TPoint least = MinTrackSize(child_);
    TRect r = Start;
    // Only the dragged edges change and the opposite ones stay at Start. For a child from 100 to
    // 400 with least width 88 the left edge stops at 312, so it cannot push the right edge along.
    if (Zone == HTLEFT || Zone == HTTOPLEFT || Zone == HTBOTTOMLEFT)
      r.left = std::min(std::max(Start.left + dx, area.left - Start.Width()), Start.right - least.x);
    if (Zone == HTRIGHT || Zone == HTTOPRIGHT || Zone == HTBOTTOMRIGHT) r.right = std::max(Start.right + dx, Start.left + least.x);
    // The top edge also stops at the area's top, which keeps the caption within reach; the right
    // and bottom edges have no such limit.
    if (Zone == HTTOP || Zone == HTTOPLEFT || Zone == HTTOPRIGHT)
      r.top = std::min(std::max(Start.top + dy, area.top), Start.bottom - least.y);
    if (Zone == HTBOTTOM || Zone == HTBOTTOMLEFT || Zone == HTBOTTOMRIGHT)
      r.bottom = std::max(Start.bottom + dy, Start.top + least.y);
    SetWindowPos(child_, r.left, r.top, r.Width(), r.Height(), 0);
  }
  RememberNormal(child_, *this);
}

void TMdiDecoration::MouseUp(TMessage& m) {
  const TPoint local{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
  // Copied because EndDrag resets Drag.
  const TDrag drag = Drag;
  const int32_t zone = Zone;
  const bool overButton = drag == dgButton && CaptionPartRect(child_, zone).Contains(local.x, local.y);
  // The drag ends before the command is sent, since the command may close the child and with it
  // this decoration.
  EndDrag();
  // A button acts when the button comes up over it.
  if (overButton) child_.Perform(WM_SYSCOMMAND, ButtonCommand(State, zone));
}

void TMdiDecoration::DoubleClick(TMessage& m) {
  const TPoint p{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
  const int32_t zone = MdiChildHitTest(child_, p);
  // Elsewhere the second press of a quick pair counts as an ordinary press, so fast clicks on a
  // button or a border each take effect.
  if (zone != HTCAPTION && zone != HTSYSMENU) {
    MouseDown(m);
    return;
  }
  // The first press of the pair may have begun a move, which must not go on while the state
  // changes.
  EndDrag();
  uint32_t command = State == mdiNormal ? SC_MAXIMIZE : SC_RESTORE;
  child_.Perform(WM_SYSCOMMAND, command);
}

void TMdiDecoration::EndDrag() {
  const bool button = Drag == dgButton;
  // Cleared before the capture is released: the WM_CAPTURECHANGED handler may call this method
  // again and then finds nothing left to end.
  Drag = dgNone;
  ButtonDown = false;
  if (button) child_.InvalidateRect(CaptionPartRect(child_, Zone));
  if (Application().Capture() == &child_) Application().ReleaseCapture();
}

void TMdiDecoration::Paint(TCanvas& c) {
  const int32_t w = child_.Width(), h = child_.Height(), f = Frame(), cap = Caption();
  const bool active = IsActive(child_);
  const uint32_t back = active ? kActiveCaption : kInactiveCaption;
  const uint32_t text = active ? kActiveCaptionText : kInactiveCaptionText;
  // The border and the caption band in one colour, the border's outer line darker.
  c.FillRectColor(TRect{0, 0, w, std::min(h, f + cap)}, back);
  c.FillRectColor(TRect{0, 0, f, h}, back);
  c.FillRectColor(TRect{w - f, 0, w, h}, back);
  c.FillRectColor(TRect{0, h - f, w, h}, back);
  FrameRectColor(c, TRect{0, 0, w, h}, Theme::kBorder);
  int32_t textLeft = f + 4;
  if (Icon) {
    const TRect r = CaptionPartRect(child_, HTSYSMENU);
    c.StretchDraw(r, *Icon);
    textLeft = r.right + 4;
  }
  // The leftmost of the three buttons, so it bounds the title on the right.
  const TRect firstButton = CaptionPartRect(child_, HTMINBUTTON);
  for (int32_t zone : {HTMINBUTTON, HTMAXBUTTON, HTCLOSE}) {
    const TRect r = CaptionPartRect(child_, zone);
    if (Drag == dgButton && ButtonDown && Zone == zone) c.FillRectColor(r, active ? kButtonPressedTint : Theme::kButtonPressed);
    // On the active child a pressed button swaps colours, its glyph taking the caption's colour;
    // on an inactive one only the face changes.
    const bool pressed = Drag == dgButton && ButtonDown && Zone == zone && active;
    DrawButtonGlyph(c, r, ButtonCommand(State, zone), pressed ? kActiveCaption : text, pressed ? kButtonPressedTint : back);
  }
  // A child 300 wide without an icon, with frame 4 and button width 20, has its first button at
  // 230 and the text at 8, which leaves 230 - 4 - 8 = 218.
  const int32_t room = firstButton.left - 4 - textLeft;
  if (room <= 0) return;
  SetUiFont(c, InterfaceMetrics().CaptionFont.Pixels, active);
  c.FontColor = text;
  c.BkMode = bkTransparent;
  const WideString title = CutToWidth(c, child_.Caption(), room, u"\u2026");
  const TPoint ext = c.TextExtent(title);
  // The clip to the title's room must not outlast the title, so the canvas state is saved here and
  // restored after the text.
  const int32_t saved = c.SaveState();
  c.IntersectClipRect(TRect{textLeft, f, textLeft + room, f + cap});
  c.TextOut(textLeft, f + (cap - ext.y) / 2, title);
  c.RestoreState(saved);
}
