/*
 * Divides the document window between the live view and a picture of the other one, and lets the
 * user move the boundary. CalcSplitRects derives the rectangles from the document's split fields,
 * while PlaceSplitControls positions the two child controls from PaneRects and ResizerRect, which
 * must therefore be current when it runs. During a drag the splitter itself stays put and just an
 * inverted line moves; releasing the button stores the new SplitPosition and has the window laid
 * out again. Pixel offsets are converted to positions and back, so the line stops where the bar
 * can.
 */
#include "docwindow/SplitPanes.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "docwindow/DocDragDrop.h"
#include "docwindow/DocForm.h"
#include "docwindow/HotKeyRoad.h"
#include "layout/SplitView.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Hints.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiConsts.h"

namespace {

constexpr int32_t kCloseSplitCommand = 8128;
constexpr int32_t kLeastPosition = 2000, kMostPosition = 8000, kPositionStep = 50;

int32_t Scaled(int32_t pixels) { return pixels * ScreenPixelsPerInch() / 96; }

// An upright bar separates panes that lie side by side, so measuring runs along x; otherwise it
// runs along y. These helpers let one formula serve both directions.
int32_t StartOf(const TRect& r, bool upright) { return upright ? r.left : r.top; }
int32_t EndOf(const TRect& r, bool upright) { return upright ? r.right : r.bottom; }
int32_t ExtentOf(const TRect& r, bool upright) { return EndOf(r, upright) - StartOf(r, upright); }

// C++ division truncates toward zero, which would round negative values the other way: -30 / 50 is
// 0, but here it gives -1.
int32_t FloorDiv(int32_t a, int32_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

// ----- The document window's geometry and controls ----------------------------------------------

void TDocForm::CalcSplitRects(const TRect& client, TRect& active, TRect* splitter, TRect* inactive) const {
  // Without a split the live view gets the whole client area, and splitter and inactive are left
  // untouched, so callers must not read them then.
  active = client;
  if (!Doc || !Doc->SplitOn) return;
  TRect panes[2], bar;
  SplitPaneRects(client, static_cast<uint8_t>(std::max<int8_t>(Doc->SplitOrientation, 0)), Doc->SplitPosition, panes,
                 bar);
  const int side = Doc->SplitActiveSide & 1;
  active = panes[side];
  if (splitter) *splitter = bar;
  if (inactive) *inactive = panes[side ^ 1];
}

void TDocForm::PlaceSplitControls() {
  if (!Doc || !Doc->SplitOn) {
    if (InactivePane) InactivePane->Hide();
    if (Resizer) Resizer->Hide();
    return;
  }
  if (!InactivePane) InactivePane = new TSVInactivePane(*this);
  if (!Resizer) Resizer = new TSVResizer(*this);
  // PaneRects is indexed by side, not by which view is live: with side 0 active, the picture goes
  // into rectangle 1.
  const TRect& pane = PaneRects[(Doc->SplitActiveSide ^ 1) & 1];
  InactivePane->SetBounds(pane.left, pane.top, pane.Width(), pane.Height());
  Resizer->SetBounds(ResizerRect.left, ResizerRect.top, ResizerRect.Width(), ResizerRect.Height());
  Resizer->Cursor = Doc->SplitOrientation > 0 ? crSizeWE : crSizeNS;
  InactivePane->Show();
  Resizer->Show();
  InactivePane->Invalidate();
}

// ----- Inactive pane --------------------------------------------------------------------------------

TSVInactivePane::TSVInactivePane(TDocForm& form) : TControl(&form), form_(form) {
  SetName("InactivePane");
  SetParent(&form);
  DropTarget = std::make_unique<TSVInactivePane_OLEDragDrop_IDropTarget>();
  RegisterDragDrop(this, DropTarget.get());
  DropTarget->Doc = form.Doc;
}

// The revoke runs before the members are destroyed, so the registration ends while DropTarget
// still exists.
TSVInactivePane::~TSVInactivePane() { RevokeDragDrop(this); }

void TSVInactivePane::Paint(TCanvas& canvas) {
  TDoc* doc = form_.Doc;
  if (!doc || SplitPanesSwitching()) return;
  // A stale picture is renewed first (the idle pass may not have come yet).
  if (doc->PanePaintPending && doc->SplitOn) doc->PaintOtherPane();
  PaintInactivePane(*doc, canvas, TPoint{Left(), Top()});
}

void TSVInactivePane::WndProc(TMessage& m) {
  TDoc* doc = form_.Doc;
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // The click only makes this view the live one; the next click lands in it.
      m.Result = 1;
      if (doc) doc->SwapSplitPanes(false);
      return;
    case WM_MOUSEWHEEL: {
      m.Result = 1;
      if (CustomizingToolbars() || !doc) return;
      if (doc->SplitOn) {
        const TPoint p = form_.ScreenToClient(Application().CursorPos());
        const TRect& pane = form_.PaneRects[(doc->SplitActiveSide ^ 1) & 1];
        // Right and bottom edges are excluded, so they do not count as part of the pane. With the
        // pointer elsewhere no swap happens, and the view already live gets the wheel.
        if (p.x >= pane.left && p.x < pane.right && p.y >= pane.top && p.y < pane.bottom) doc->SwapSplitPanes(false);
      }
      // The view that is live now scrolls.
      Application().SendMessage(&form_, WM_MOUSEWHEEL, m.WParam, m.LParam);
      return;
    }
    default:
      TControl::WndProc(m);
  }
}

// ----- Splitter -------------------------------------------------------------------------------------

TSVResizer::TSVResizer(TDocForm& form) : TControl(&form), form_(form) {
  SetName("SplitResizer");
  SetParent(&form);
}

bool TSVResizer::Upright() const { return form_.Doc && form_.Doc->SplitOrientation > 0; }

void TSVResizer::Paint(TCanvas& canvas) {
  const int32_t w = Width(), h = Height();
  const int32_t edge = GetPaletteColor(6), face = GetPaletteColor(3);
  if (Upright()) {
    canvas.FillRectColor(TRect{0, 0, w, h}, face);
    canvas.FillRectColor(TRect{0, 0, std::min(1, w), h}, edge);
    if (w > 1) canvas.FillRectColor(TRect{w - 1, 0, w, h}, edge);
  } else {
    canvas.FillRectColor(TRect{0, 0, w, h}, face);
    canvas.FillRectColor(TRect{0, 0, w, std::min(1, h)}, edge);
    if (h > 1) canvas.FillRectColor(TRect{0, h - 1, w, h}, edge);
  }
}

// The bar's own thickness is not counted: the position is a share of the two panes' pixels. With
// panes at 0 to 400 and 404 to 804 and an offset of 38, (38 + 400) * 10000 / 800 is 5475, which
// the half step and FloorDiv round to 5500.
int32_t TSVResizer::PosFromOffset(int32_t offset) const {
  TDoc* doc = form_.Doc;
  if (!doc) return 5000;
  const bool up = Upright();
  const TRect& a = form_.PaneRects[0];
  const TRect& b = form_.PaneRects[1];
  const int32_t firstStart = std::min(StartOf(a, up), StartOf(b, up));
  const int32_t sum = ExtentOf(a, up) + ExtentOf(b, up);
  // A window too small to show both panes has nothing to share out.
  if (sum <= 0) return doc->SplitPosition;
  int32_t pos = MulDiv(offset + StartOf(form_.ResizerRect, up) - firstStart, 10000, sum);
  pos = FloorDiv(pos + kPositionStep / 2, kPositionStep) * kPositionStep;
  return std::clamp(pos, kLeastPosition, kMostPosition);
}

WideString TSVResizer::TipText(int32_t position) {
  const int32_t whole = position / 100, rest = std::abs(position % 100);
  std::string text = std::to_string(whole);
  if (rest != 0) {
    // A remainder of 50 becomes ".5", 25 becomes ".25", and 5 needs the extra zero to become
    // ".05".
    text += rest % 10 == 0 ? "." + std::to_string(rest / 10) : (rest < 10 ? ".0" : ".") + std::to_string(rest);
  }
  return Utf8ToWide(text + "%");
}

// Inverting the same pixels twice restores them, so hiding must be called with the offset the line
// was shown at; callers pass LineOffset for that. The tip is hidden before the update, so that
// what it uncovers can be painted before the inversion.
void TSVResizer::ToggleTrackingLine(int32_t offset) {
  LineShown = !LineShown;
  if (!LineShown && TipWindow) TipWindow->Hide();
  // The inversion must meet the pixels it left: whatever waits to be painted is painted first.
  form_.Update();
  const bool up = Upright();
  const TRect bar = form_.ResizerRect;
  const TRect line = up ? OffsetRect(bar, offset, 0) : OffsetRect(bar, 0, offset);
  if (LineShown || lineDrawn_) {
    const bool drawn = form_.DrawOnPixels([&](TCanvas& c) {
      c.InvertRect(line);
      return line;
    });
    lineDrawn_ = LineShown && drawn;
  }
  LineOffset = offset;
  if (!LineShown) return;
  if (!TipWindow) {
    TipWindow = new THintWindow(this);
    TipWindow->SetName("SplitTip");
  }
  const WideString text = TipText(PosFromOffset(offset));
  const TRect need = TipWindow->CalcHintRect(1 << 20, text, nullptr);
  const int32_t margin = Scaled(8);
  // This is the screen's origin in client coordinates, so subtracting it turns client points into
  // screen points. A client area at screen (100, 50) gives (-100, -50), and the subtraction adds
  // 100 and 50.
  const TPoint zero = form_.ScreenToClient(TPoint{0, 0});
  const TRect screenLine = OffsetRect(line, -zero.x, -zero.y);
  const TPoint at = up ? TPoint{screenLine.right, (screenLine.top + screenLine.bottom) / 2}
                       : TPoint{(screenLine.left + screenLine.right) / 2, screenLine.bottom};
  TipWindow->ActivateHint(TRect{at.x, at.y, at.x + need.Width() + margin, at.y + need.Height() + margin}, text, nullptr);
}

void TSVResizer::WndProc(TMessage& m) {
  // The halves are read as signed because a captured mouse can move left of or above the bar,
  // giving negative coordinates.
  const int32_t x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      // Subtracting the point of the grab from later coordinates keeps the bar from jumping to the
      // pointer.
      GrabOffset = Upright() ? x : y;
      LineOffset = 0;
      if (!LineShown) ToggleTrackingLine(0);
      Application().SetCapture(this);
      SetEscHotKey(true);
      Dragging = true;
      return;
    case WM_MOUSEMOVE: {
      if (!Dragging) break;
      const bool up = Upright();
      const int32_t pos = PosFromOffset((up ? x : y) - GrabOffset);
      const TRect& a = form_.PaneRects[0];
      const TRect& b = form_.PaneRects[1];
      const int32_t firstStart = std::min(StartOf(a, up), StartOf(b, up));
      const int32_t span = std::max(EndOf(a, up), EndOf(b, up)) - firstStart;
      // Inverse of PosFromOffset, so the line snaps to places the bar can take. In the example
      // there, span is 804, less 4 for the bar is 800; position 5500 gives 440, minus the bar's
      // start at 400 is an offset of 40, although the pointer moved 38.
      const int32_t offset = MulDiv(span - ExtentOf(form_.ResizerRect, up), pos, 10000) + firstStart -
                             StartOf(form_.ResizerRect, up);
      if (offset != LineOffset) {
        if (LineShown) ToggleTrackingLine(LineOffset);
        ToggleTrackingLine(offset);
      }
      return;
    }
    case WM_LBUTTONUP:
      if (Dragging) {
        if (LineShown) ToggleTrackingLine(LineOffset);
        // Cleared before the capture is released below, so that the resulting WM_CAPTURECHANGED is
        // not taken for a cancelled drag.
        Dragging = false;
        if (TDoc* doc = form_.Doc) {
          // Must come before ArrangeControls, since the offset is relative to the old rectangles.
          // LineOffset survives the hiding of the line.
          doc->SplitPosition = PosFromOffset(LineOffset);
          form_.ArrangeControls(form_.ClientRect());
          doc->ArrangePages();
          doc->PanePaintPending = 1;
          form_.Invalidate();
        }
      }
      if (Application().Capture() == this) Application().ReleaseCapture();
      SetEscHotKey(false);
      return;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      // Esc or a lost capture: the line goes, the position stays.
      if (Dragging) {
        if (LineShown) ToggleTrackingLine(LineOffset);
        Dragging = false;
        if (m.Msg == WM_CANCELMODE && Application().Capture() == this) Application().ReleaseCapture();
        SetEscHotKey(false);
      }
      break;
    case WM_LBUTTONDBLCLK:
      ExecuteCommand(kCloseSplitCommand);
      return;
    default:
      break;
  }
  TControl::WndProc(m);
}
