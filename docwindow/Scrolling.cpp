// The document window's view movement: its two scroll bars with the browse buttons, the wheel,
// zooming around a point and the auto-scroll timer of drags that leave the text area.
#include "docwindow/Scrolling.h"

#include <algorithm>
#include <cstdlib>

#include "controls/ScrollBarEx.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "docwindow/Ruler.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiConsts.h"

namespace {

int32_t Scaled(int32_t pixels) { return pixels * ScreenPixelsPerInch() / 96; }

// The "FS_GUI" bit that keeps the scroll bars in full screen.
constexpr int32_t kFullScreenKeepsScrollBars = 0x08;

// The scroll-free zone of a drag: the text area less the auto-scroll margin on every side.
TRect ScrollFreeZone(const TRect& text) {
  const int32_t m = Scaled(kAutoScrollMargin);
  return TRect{text.left + m, text.top + m, text.right - m, text.bottom - m};
}

// The browse command of a part of the vertical bar (0: none).
TCommandId BrowseCommandOf(int part) {
  switch (part) {
    case TScrollBarEx::sbBrowseUp: return 4225;
    case TScrollBarEx::sbBrowseMiddle: return 4227;
    case TScrollBarEx::sbBrowseDown: return 4226;
    default: return 0;
  }
}

}  // namespace

int32_t AutoScrollFraction(int32_t distance) { return MulDiv(distance, 55, 100); }

void InstallScrollBars(TDocForm& form) {
  form.VertBar = new TScrollBarEx(&form, true);
  form.HorzBar = new TScrollBarEx(&form, false);
  form.VertBar->SetName("VScrollBar");
  form.HorzBar->SetName("HScrollBar");
  // All parts, the browse buttons included.
  form.VertBar->WantedParts = 0x7F;
  for (TScrollBarEx* bar : {form.VertBar, form.HorzBar}) {
    bar->Hide();
    bar->SmallChange = Scaled(kScrollSmallChange);
    bar->OnChange = [&form](TScrollBarEx& b) { form.ScrollBarChange(b); };
  }
  form.VertBar->OnThumbTrack = [&form](TScrollBarEx& b) { form.ShowScrollTip(b); };
  form.VertBar->OnEndScroll = [&form](TScrollBarEx& b) { form.HideScrollTip(b); };
  form.VertBar->OnButtonClick = [&form](TScrollBarEx& b, int part) { form.BrowseButtonClick(b, part); };
  form.VertBar->SetHandler(CM_HINTSHOW, [&form](TMessage& m) {
    m.Result = form.BrowseButtonHint(*form.VertBar, *reinterpret_cast<THintInfo*>(m.LParam));
  });
  // The hint facility asks only controls that have a hint; the text comes from the command.
  form.VertBar->Hint = u" ";
}

void TDocForm::DecideScrollBars(const TRect& pane) {
  if (!Doc) return;
  // Customising the toolbars hides both bars, and full screen unless its options keep them; the
  // fitted zooms of the page view leave nothing to scroll sideways.
  const bool allowed =
      !CustomizingToolbars() && (!FullScreenMode() || (ViewOptions.FS_GUI & kFullScreenKeepsScrollBars));
  const uint8_t code = ViewSwitches()[2];
  const bool vertical = allowed && (code == 2 || code == 3);
  const bool fitted = Doc->ViewKind == 0 && Doc->FitMode >= 1 && Doc->FitMode <= 4;
  ScrollBarRoom[sbVertical] = vertical;
  ScrollBarRoom[sbHorizontal] = allowed && (code == 1 || code == 3) && !fitted &&
                                Doc->ContentWidth() > pane.Width() - VertBarWidth();
}

void TDocForm::ScrollBarsChanged() {
  if (!VertBar || !HorzBar || !Doc) return;
  const TRect view = ViewClient();
  const int32_t size = ScrollBarSize;
  const bool room = size > 0 && view.Width() > size && view.Height() > size;
  const bool corner = ScrollBarRoom[sbHorizontal];
  StateFlags |= dfScrollingNow;
  struct TPlace {
    TScrollBarEx* Bar;
    bool Shown;
    TRect Bounds;
    int32_t Max, Page, Large, Pos;
  };
  // The vertical bar runs the pane's height and fills the corner beside the horizontal one.
  const TPlace places[] = {
      {VertBar, room && ScrollBarRoom[sbVertical] && Doc->ExtentY > 1,
       TRect{view.right - size, view.top, view.right, view.bottom}, Doc->ExtentY - 1, ClientHeight(),
       ScrollBars[sbVertical].PageSize, Doc->ScrollY},
      {HorzBar, room && ScrollBarRoom[sbHorizontal],
       TRect{view.left, view.bottom - size, view.right - VertBarWidth(), view.bottom}, Doc->ExtentX - 1,
       ClientWidth(), ScrollBars[sbHorizontal].PageSize, Doc->ScrollX},
  };
  for (const TPlace& p : places) {
    TScrollBarEx& bar = *p.Bar;
    if (!p.Shown) {
      if (bar.Visible()) bar.Hide();
      continue;
    }
    const TRect b = bar.BoundsRect();
    if (b != p.Bounds) bar.SetBounds(p.Bounds.left, p.Bounds.top, p.Bounds.Width(), p.Bounds.Height());
    const int32_t max = std::max(0, p.Max), page = std::max(0, std::min(p.Page, max));
    const int32_t large = std::max(1, p.Large);
    const uint8_t parts = &bar == VertBar ? uint8_t((bar.WantedParts & 0x7F) | (corner ? 0x80 : 0)) : bar.WantedParts;
    if (bar.Max != max || bar.PageSize != page || bar.LargeChange != large || bar.Position != p.Pos ||
        bar.WantedParts != parts) {
      bar.WantedParts = parts;
      bar.Min = 0;
      bar.Max = max;
      bar.PageSize = page;
      bar.LargeChange = large;
      bar.Position = p.Pos;
      bar.Recalculate();
      bar.Invalidate();
    }
    if (!bar.Visible()) bar.Show();
  }
  StateFlags &= ~dfScrollingNow;
}

void TDocForm::ScrollBarChange(TScrollBarEx& bar) {
  if ((StateFlags & dfScrollingNow) || !AcceptsTyping()) return;
  Doc->SetFlag(dsDeferredUpdate, false);
  if (&bar == HorzBar) {
    Doc->ScrollToXY(bar.Position, Doc->ScrollY);
  } else {
    // Near the end of a document still being laid out, a quarter more pages first.
    if (MulDiv(bar.Max, 9, 10) < bar.Position && !Doc->FormattingComplete) {
      const int32_t count = Doc->Pages ? Doc->Pages->Count : 0;
      Doc->Paginate(count, count + count / 4);
    }
    Doc->ScrollToY(bar.Position);
  }
  HideTypingPopups();
  NoteCommandTime();
}

void TDocForm::BrowseButtonClick(TScrollBarEx&, int button) {
  ExecuteCommand(button == TScrollBarEx::sbBrowseUp ? 4225 : button == TScrollBarEx::sbBrowseMiddle ? 4227 : 4226);
}

intptr_t TDocForm::BrowseButtonHint(TScrollBarEx& bar, THintInfo& info) {
  const TCommandId id = BrowseCommandOf(bar.HitTest(info.CursorPos.x, info.CursorPos.y));
  if (!id) return 1;
  info.HintStr = CommandCaptionText(id);
  // Asked again soon, so that the hint follows the pointer from button to button.
  info.ReshowTimeout = kBrowseHintReshowMs;
  return info.HintStr.empty() ? 1 : 0;
}

void TDocForm::MouseWheel(uint8_t shift, int32_t distance, int32_t lines, int32_t direction) {
  if (CustomizingToolbars() || !AcceptsTyping()) {
    NoteCommandTime();
    return;
  }
  TDoc& d = *Doc;
  if (shift == kShiftCtrl) {
    const TPoint p = ScreenToClient(Application().CursorPos());
    ZoomAt(p.x, p.y, false, direction == -1, kShiftShift | kShiftLeftButton);
  } else if (shift == 0 || shift == kShiftShift) {
    const int32_t small = VertBar ? VertBar->SmallChange : Scaled(kScrollSmallChange);
    const int32_t large = std::max(1, ScrollBars[sbVertical].PageSize);
    for (int32_t left = distance; left > 0; left -= kWheelDelta) {
      d.SetFlag(dsWheelScrolling, true);
      if (shift != kShiftShift && lines != -1 && int64_t{lines} * small < large) {
        for (int32_t i = 0; i < lines; ++i) d.ScrollToY(d.ScrollY + small * direction);
      } else {
        d.ScrollToY(d.ScrollY + large * direction);
      }
    }
  }
  // Like a key or a press, a wheel turn cancels the caret's re-creation a timed caret move asked
  // for.
  d.LastCaretMove = 0;
  HideTypingPopups();
  NoteCommandTime();
}

void TDocForm::ZoomAt(int32_t x, int32_t y, bool followSwapped, bool zoomIn, uint8_t shift) {
  if (!Doc) return;
  if (followSwapped && SwappedMouseButtons()) zoomIn = !zoomIn;
  if (x == INT32_MIN) {
    x = (TextRect.left + TextRect.right) / 2;
    y = (TextRect.top + TextRect.bottom) / 2;
  }
  TZoomAtParams params;
  params.ZoomIn = zoomIn ? 1 : 0;
  params.X = x - TextRect.left;
  params.Y = y - TextRect.top;
  const TPoint doc = ClientToDoc(x, y);
  THitTestRec hit;
  HitTest(*this, x, y, hit);
  params.Page = hit.Pos.Page;
  params.PageX = doc.x;
  params.PageY = doc.y;
  if (params.Page >= 0) {
    const TRect page = Doc->GetPageRect(params.Page);
    params.PageX -= page.left;
    params.PageY -= page.top;
  }
  params.Step = (shift & kShiftLeftButton) ? 10 : (shift & kShiftCtrl) ? 100 : 25;
  params.Doc = Doc;
  ExecuteCommandWithParam(kZoomAtCommand, &params);
  PlayEventSound(zoomIn ? 10120 : 10100);
}

void TDocForm::StartAutoScroll() {
  KillTimer(kAutoScrollTimer);
  const TPoint p = ScreenToClient(Application().CursorPos());
  const TRect zone = ScrollFreeZone(TextRect);
  if (p.x < zone.left || p.x >= zone.right || p.y < zone.top || p.y >= zone.bottom)
    SetTimer(kAutoScrollTimer, kAutoScrollMs);
  AutoScrollPoint = p;
  AutoScrollTick = GetTickCount();
  AutoScrollKeys = MK_LBUTTON | (IsKeyDown(VK_CONTROL) ? uint32_t(MK_CONTROL) : 0u);
}

void TDocForm::WMTimer(TMessage& m) {
  if (!AcceptsTyping() || m.WParam != kAutoScrollTimer) return;
  TDoc& d = *Doc;
  const uint32_t savedKeys = AutoScrollKeys;
  const TPoint savedPoint = AutoScrollPoint;
  const TPoint c{d.ScrollX, d.ScrollY};
  TPoint n = c;
  // Drags of dropped data and of shapes give the user a moment before the view runs off.
  if ((StateFlags & (dfDropTargetActive | dfMovingShapes)) && GetTickCount() - AutoScrollTick < kAutoScrollHoldMs)
    return;
  const TRect z = ScrollFreeZone(TextRect);
  TPoint& pt = AutoScrollPoint;
  if (pt.x < z.left) {
    const int32_t dx = AutoScrollFraction(z.left - pt.x);
    n.x -= dx;
    pt.x -= dx;
  }
  if (pt.y < z.top) {
    const int32_t dy = AutoScrollFraction(z.top - pt.y);
    n.y -= dy;
    pt.y -= dy;
  }
  if (pt.x > z.right) {
    const int32_t dx = AutoScrollFraction(pt.x - z.right);
    n.x += dx;
    pt.x += dx;
  }
  if (pt.y > z.bottom) {
    const int32_t dy = AutoScrollFraction(pt.y - z.bottom);
    n.y += dy;
    pt.y += dy;
  }
  // A ruler's drag scrolls along that ruler only.
  TRuler* ruler = nullptr;
  for (TRuler* r : Rulers)
    if (r && r->Mode != 0) ruler = r;
  if (ruler) (ruler->Vertical ? n.x : n.y) = (ruler->Vertical ? c.x : c.y);
  if (StateFlags & dfLineDragging) {
    const TRect& b = DragLine.Bounds;
    const int32_t tw = TextRect.Width(), th = TextRect.Height();
    n.x = std::clamp(n.x, std::min(c.x, b.left - 20), std::max(c.x, b.right - tw + 20));
    n.y = std::clamp(n.y, std::min(c.y, b.top - 50), std::max(c.y, b.bottom - th + 50));
    // A table moves sideways only, and a column border only sideways too.
    if (DragLine.Kind == 0 || (DragLine.Kind == 2 && (DragLine.BorderKind == 4 || DragLine.BorderKind == 5)))
      n.y = c.y;
  }
  d.ClampScrollPos(n);
  if (n.x == c.x && n.y == c.y) {
    AutoScrollKeys = savedKeys;
    AutoScrollPoint = savedPoint;
    return;
  }
  EraseDragFeedback();
  d.ScrollTo(n);
  if ((StateFlags & dfDropTargetActive) && !(StateFlags & dfCaretMarkerDrawn) && d.XorMarker())
    StateFlags |= dfCaretMarkerDrawn;
  if (StateFlags & dfResizingInlineObject) XorInlineResizeFrame();
  if (StateFlags & dfLineDragging) XorDragLine();
  // The drag follows the view: its last mouse move again, at the moved point.
  const uint32_t tick = AutoScrollTick;
  if (ruler)
    ruler->Perform(WM_MOUSEMOVE, AutoScrollKeys,
                   MakeLParam(AutoScrollPoint.x - ruler->Left(), AutoScrollPoint.y - ruler->Top()));
  else
    Perform(WM_MOUSEMOVE, AutoScrollKeys, MakeLParam(AutoScrollPoint.x, AutoScrollPoint.y));
  AutoScrollTick = tick;
}

void TDocForm::WMMouseWheelMessage(TMessage& m) {
  const int32_t delta = static_cast<int16_t>(static_cast<uint32_t>(m.WParam) >> 16);
  const uint32_t keys = static_cast<uint32_t>(m.WParam) & 0xFFFF;
  uint8_t shift = 0;
  if (keys & MK_SHIFT) shift |= kShiftShift;
  if (keys & MK_CONTROL) shift |= kShiftCtrl;
  if (keys & MK_LBUTTON) shift |= kShiftLeftButton;
  if (keys & MK_RBUTTON) shift |= kShiftRightButton;
  if (delta != 0) MouseWheel(shift, std::abs(delta), kWheelLines, delta > 0 ? -1 : 1);
  m.Result = 0;
}
