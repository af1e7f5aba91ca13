// Floating shapes under the mouse: a click selects or toggles them, a drag moves them by their
// frame or resizes them by a handle, and the release makes the new places one undoable change.
#include <algorithm>
#include <climits>
#include <cmath>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Operations.h"
#include "document/Shapes.h"
#include "document/StateFlags.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "docwindow/MouseInput.h"
#include "foundation/Containers.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Units.h"
#include "document/Par.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"

namespace {

// No shape is made smaller than this on either side (twips).
constexpr int32_t kMinShapeSize = 72;

// Left and top belong to the rectangle, right and bottom do not, so of two rectangles that share
// an edge just one holds a point on it.
bool Holds(const TRect& r, TPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A page-relative twips rectangle in client pixels.
TRect ClientRectOf(TDocForm& f, const TPage& page, const TRect& twips) {
  // The corner goes from the page to the document by the page's pixel place and then to the
  // client. The size is added in pixels afterwards, so both corners keep the width that the twips
  // conversion gave.
  TRect px;
  f.Doc->TwipsRectToPixels(twips, px);
  const TPoint a = f.DocToClient(page.PixelBounds.left + px.left, page.PixelBounds.top + px.top);
  return TRect{a.x, a.y, a.x + px.Width(), a.y + px.Height()};
}

// Handles count from 1, left to right and top to bottom: 1 to 3 along the top, 4 and 5 at the
// sides, 6 to 8 along the bottom. A corner answers yes on two axes, a side handle on one, and 0
// (no handle) on none.
bool MovesLeft(uint8_t h) { return h == 1 || h == 4 || h == 6; }
bool MovesRight(uint8_t h) { return h == 3 || h == 5 || h == 8; }
bool MovesTop(uint8_t h) { return h >= 1 && h <= 3; }
bool MovesBottom(uint8_t h) { return h >= 6 && h <= 8; }

// A shape's rectangle with the grabbed handle's edges moved to give a size; the opposite edges stay.
TRect ResizedRect(const TRect& r, uint8_t handle, int32_t width, int32_t height) {
  // For {100, 100, 500, 300} and handle 1, a size of 300 by 150 gives left 200 and top 150, while
  // right and bottom stay. With handle 5 the height is ignored, because neither horizontal edge
  // moves.
  TRect out = r;
  if (MovesLeft(handle)) out.left = r.right - width;
  if (MovesRight(handle)) out.right = r.left + width;
  if (MovesTop(handle)) out.top = r.bottom - height;
  if (MovesBottom(handle)) out.bottom = r.top + height;
  return out;
}

// The candidates are passed as plain numbers in a borrowed list, which goes back once the result
// is taken. Moves pass the shape's present position and the page's edges; resizes pass the present
// size and no candidates.
int32_t Snap(int32_t v, int32_t further, const std::vector<int32_t>& candidates) {
  TList* list = AcquireList();
  for (int32_t c : candidates) list->Add(static_cast<TListItem>(c));
  const int32_t r = SnapToUnitGrid(v, further, list, true);
  ReleaseList(list);
  return r;
}

// The selected floating shapes a drag carries, on the grabbed shape's page.
std::vector<TShape*> DraggedShapes(TDoc& d, const TPage& page) {
  // Worked out from the selection at each call, so the frames drawn during a drag and the shapes
  // changed at the release pass the same tests. A document without a selection list gives an empty
  // result.
  std::vector<TShape*> out;
  for (int32_t i = 0; d.SelectedObjects && i < d.SelectedObjects->Count; ++i) {
    TShape* s = d.SelectedObjects->Get<TShape>(i);
    if (s && s->IsFloating() && !s->IsDeleted() && ShapeOnPage(page, s)) out.push_back(s);
  }
  return out;
}

bool InTable(const TShape& s) {
  int32_t par = 0, offset = 0;
  return s.Doc && s.AnchorPos(par, offset) && s.Doc->IsTablePar(par);
}

// The properties that put a shape at a new rectangle on its page. An axis given by offsets moves
// them by the change, which keeps what the offsets are measured from (the page, the margin, the
// paragraph); an aligned axis becomes an offset from the page's edge, where the shape now is.
TShapeProps PropsAt(const TShape& s, const TRect& now) {
  // Only the rectangle, the position properties and the scales change; the rest is copied, so
  // comparing the result with the shape's own properties tells whether the drag changed anything.
  TShapeProps p = s.Props;
  const TRect& was = s.Current;
  TRect off = p.HasRect() ? p.Rect : TRect{0, 0, s.ScaledWidth(), s.ScaledHeight()};
  const bool table = InTable(s);
  if (p.GetProp(spPosH) == 0) {
    // An offset of 200 for a shape that stands at 1640 on the page becomes 560 when the shape
    // moves to 2000: the change of 360 is added and the reference stays as it was.
    off.left += now.left - was.left;
  } else if (!table && now.left != was.left) {
    // This happens only when the shape moved on this axis, so an aligned shape dragged straight
    // down keeps its alignment across. In a table an aligned axis keeps its alignment in any case.
    p.SetProp(spPosH, 0);
    p.SetProp(spPosRelH, 1);
    off.left = now.left;
  }
  if (p.GetProp(spPosV) == 0) {
    off.top += now.top - was.top;
  } else if (!table && now.top != was.top) {
    p.SetProp(spPosV, 0);
    p.SetProp(spPosRelV, 1);
    off.top = now.top;
  }
  // The far edges are rebuilt from the new near edges, so the stored rectangle has the new size
  // even where the position on an axis was left alone.
  off.right = off.left + now.Width();
  off.bottom = off.top + now.Height();
  p.Rect = off;
  // The scale follows the size; a picture without a size on an axis keeps its scale there.
  if (now.Width() != was.Width() && p.NaturalWidth > 0) p.ScaleX = MulDiv(now.Width(), 100, p.NaturalWidth);
  // A height of 1500 over a natural height of 2000 gives 75 per cent. The test on the natural size
  // also keeps the division from meeting zero.
  if (now.Height() != was.Height() && p.NaturalHeight > 0) p.ScaleY = MulDiv(now.Height(), 100, p.NaturalHeight);
  return p;
}

// One operation giving the dragged shapes their new properties (a mode of okFormatShapes); the
// list is given back.
void FormatDraggedShapes(TDoc& d, TList* shapes, uint8_t mode, TFormatShapesRequest& request) {
  // Entry i of the request's Props belongs to entry i of the list, so callers must add to both
  // together. An empty list runs no operation but is still released, which lets callers hand over
  // whatever they collected.
  if (shapes->Count > 0) {
    // The shapes stay selected while the operation puts the caret at their anchor.
    d.PushFlag(dsKeepSelectedShapes);
    d.DoOperation3(okFormatShapes, reinterpret_cast<TOpArg>(shapes), mode, reinterpret_cast<TOpArg>(&request));
    d.PopFlag();
  }
  ReleaseList(shapes);
}

// Each edge gives two positions for a shape's near side: the edge itself, and the edge less the
// shape's size, which brings the far side onto it. An edge at 10800 and a size of 2000 give 8800
// and 10800. Outer edges and those inside the insets both count, and a value already in the list
// is not added again.
void CollectEdges(const TBox& box, TPoint origin, int32_t size, bool vertical, std::vector<int32_t>& out) {
  const TPoint o{origin.x + box.Bounds.left, origin.y + box.Bounds.top};
  const int32_t lo = vertical ? o.y : o.x;
  const int32_t hi = lo + (vertical ? box.Bounds.Height() : box.Bounds.Width());
  const int32_t innerLo = lo + (vertical ? box.Insets.top : box.Insets.left);
  const int32_t innerHi = hi - (vertical ? box.Insets.bottom : box.Insets.right);
  for (int32_t e : {lo, hi, innerLo, innerHi})
    for (int32_t v : {e - size, e})
      if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  // Children are placed from this box's outer corner, so the origin handed down leaves the insets
  // out.
  for (int32_t i = 0; i < box.ChildCount(); ++i) CollectEdges(*box.Child(i), o, size, vertical, out);
}

}  // namespace

std::vector<int32_t> CollectSnapEdges(const TBox& box, int32_t size, bool vertical) {
  std::vector<int32_t> out;
  // The page itself is the origin: its own place in the view does not count.
  const TPoint origin{-box.Bounds.left, -box.Bounds.top};
  CollectEdges(box, box.Kind == bkPage ? origin : TPoint{0, 0}, size, vertical, out);
  return out;
}

// Opposite corners share a pointer, as do top and bottom. The default serves the side handles 4
// and 5, and any number that is not a handle.
int32_t HandlePointer(uint8_t handle) {
  switch (handle) {
    case 3:
    case 6:
      return 2;
    case 2:
    case 7:
      return 3;
    case 1:
    case 8:
      return 4;
    default:
      return 5;
  }
}

// True means the press is used up, false leaves it to the caller. A handle starts a resize at
// once, without touching the selection; a press on the shape itself first settles the selection
// and then starts a move if anything is selected.
bool PressShape(TDocForm& f, uint32_t keys, int32_t x, int32_t y, const THitTestRec& hit) {
  TDoc& d = *f.Doc;
  // A handle takes precedence: when one was hit, its shape is used even if the hit also names
  // another shape under the mouse.
  struct {
    TShape* Shape;
    int32_t Page;
    uint8_t Handle;
  } const at{hit.ShapeHandle ? hit.HandleShape : hit.Shape, hit.ShapePage, hit.ShapeHandle};
  TPage* page = DocPage(d, at.Page);
  if (!at.Shape || !page) return false;
  TMouseInput::TShapeDrag& r = f.Mouse.ShapeDrag;
  r = TMouseInput::TShapeDrag{};
  r.Shape = at.Shape;
  r.Page = at.Page;
  if (at.Handle) {
    // A handle: the grab offsets run from the mouse to the edges the handle moves.
    const TRect c = ClientRectOf(f, *page, at.Shape->Current);
    r.Handle = at.Handle;
    // With the left edge at 200 and the mouse at 197 the grab is 3. DragShapeTo adds it to each
    // mouse position, so the edge does not jump to the pointer when the drag begins.
    r.Grab.x = MovesLeft(at.Handle) ? c.left - x : MovesRight(at.Handle) ? c.right - x : 0;
    r.Grab.y = MovesTop(at.Handle) ? c.top - y : MovesBottom(at.Handle) ? c.bottom - y : 0;
    // INT32_MIN stands for a size not worked out yet; ApplyShapeDrag changes nothing while the
    // width still has it.
    r.Width = r.Height = INT32_MIN;
    f.Mouse.DragOriginScreenPos = Application().CursorPos();
    f.StateFlags |= dfResizingShape;
    f.CaptureMouse();
    return true;
  }
  if (hit.OnSelection) return false;
  TList& selected = *d.SelectedObjects;
  const bool shiftOrCtrl = keys & (MK_SHIFT | MK_CONTROL);
  const bool last = selected.Count > 0 && selected.Get<TShape>(selected.Count - 1) == at.Shape;
  // A plain click on the shape selected last skips all this. On another selected shape it keeps
  // the whole selection, so a group can be dragged by any member, but the caret still follows. On
  // an unselected shape it replaces the selection; Shift or Ctrl toggles just the one shape.
  if (!last || shiftOrCtrl) {
    if (shiftOrCtrl) {
      if (ShapeSelected(d, at.Shape))
        selected.Remove(at.Shape);
      else
        selected.Add(at.Shape);
    } else if (!ShapeSelected(d, at.Shape)) {
      selected.Clear();
      selected.Add(at.Shape);
    }
    // The caret goes to the shape's anchor; the shapes stay selected meanwhile.
    d.PushFlag(dsKeepSelectedShapes);
    d.PushFlag(dsKeepView);
    d.PushFlag(dsNoSelectionRepaint);
    int32_t par = 0, offset = 0;
    if (at.Shape->AnchorPos(par, offset) && par != d.Caret.Pos.Par) d.SetCaret(par, offset, 0, 0);
    if (!(keys & MK_CONTROL)) d.DropSelection(0);
    // The count must match the three flags pushed above.
    d.PopFlags(3);
    RequestUIUpdate();
    d.ScheduleUpdate(0);
    d.Paint(0, nullptr);
  }
  // Toggling off the only selected shape leaves nothing to drag; the click is still used up.
  if (selected.Count > 0) {
    TRect px;
    at.Shape->GetPixelRect(px);
    const TPoint p = f.ClientToDoc(x, y);
    // This grab runs from the shape's corner to the mouse, the reverse of a handle's, so
    // DragShapeTo subtracts it. A press at 300 on a page starting at 50, with the shape at 200 on
    // that page, gives 50.
    r.Grab = TPoint{p.x - page->PixelBounds.left - px.left, p.y - page->PixelBounds.top - px.top};
    f.Mouse.DragOriginScreenPos = Application().CursorPos();
    f.StateFlags |= dfMovingShapes;
    f.StateFlags &= ~dfDragStatusShown;
    f.CaptureMouse();
  }
  return true;
}

// Follows the mouse with frames alone; the shapes keep their places until ApplyShapeDrag reads the
// shift or size stored here. Each path returns the pointer to show, also when nothing is redrawn.
int32_t DragShapeTo(TDocForm& f, int32_t x, int32_t y) {
  TDoc& d = *f.Doc;
  TMouseInput::TShapeDrag& r = f.Mouse.ShapeDrag;
  const bool moving = f.StateFlags & dfMovingShapes;
  const int32_t pointer = moving ? 59 : HandlePointer(r.Handle);
  TPage* page = DocPage(d, r.Page);
  if (!page || !r.Shape || !ShapeOnPage(*page, r.Shape)) return pointer;
  if (!r.Moved) {
    // A click on a shape does not move it: the drag starts past the drag distance.
    if (!LeftDragDistance(f.Mouse.DragOriginScreenPos, Application().CursorPos())) return pointer;
    r.Moved = true;
  } else {
    // Scrolling waits for the call after the one that passed the drag distance.
    f.StartAutoScroll();
  }
  const TRect& c = r.Shape->Current;
  std::vector<TRect> frames;
  if (moving) {
    const TPoint p = f.ClientToDoc(x, y);
    const int32_t left = d.PixelsToTwipsY(p.x - page->PixelBounds.left - r.Grab.x);
    const int32_t top = d.PixelsToTwipsY(p.y - page->PixelBounds.top - r.Grab.y);
    const int32_t nx = Snap(left, c.left, CollectSnapEdges(*page, c.Width(), false));
    const int32_t ny = Snap(top, c.top, CollectSnapEdges(*page, c.Height(), true));
    // Only the grabbed shape is snapped; the others take the same shift and keep their distances.
    // If it goes from 1000 to 1440, a second shape at 3000 goes to 3440.
    const int32_t dx = nx - c.left, dy = ny - c.top;
    // Without the test on Drawn, a first shift equal to the stored one would leave the drag
    // without frames.
    if (dx == r.DX && dy == r.DY && f.ShapeMove.Drawn) return pointer;
    r.DX = dx;
    r.DY = dy;
    for (TShape* s : DraggedShapes(d, *page)) {
      TRect moved = s->Current;
      moved.left += dx;
      moved.right += dx;
      moved.top += dy;
      moved.bottom += dy;
      frames.push_back(ClientRectOf(f, *page, moved));
    }
    // Drawing by XOR a second time erases, so the old frames must be drawn over before the list is
    // replaced.
    if (f.ShapeMove.Drawn) f.XorMoveFrames();
    f.ShapeMove.Frames = std::move(frames);
    f.XorMoveFrames();
    return pointer;
  }
  const TPoint p = f.ClientToDoc(x + r.Grab.x, y + r.Grab.y);
  const int32_t qx = d.PixelsToTwipsY(p.x - page->PixelBounds.left);
  const int32_t qy = d.PixelsToTwipsY(p.y - page->PixelBounds.top);
  int32_t w = c.Width(), h = c.Height();
  if (MovesLeft(r.Handle)) w = c.right - qx;
  if (MovesRight(r.Handle)) w = qx - c.left;
  if (MovesTop(r.Handle)) h = c.bottom - qy;
  if (MovesBottom(r.Handle)) h = qy - c.top;
  // A size the handle does not change is neither snapped nor raised to the minimum, so a shape 50
  // high stays 50 when its side is dragged. Pulling an edge past the opposite one gives a negative
  // size, which the minimum brings up to at least 72, so the shape does not flip.
  if (w != c.Width()) w = std::max(kMinShapeSize, Snap(w, c.Width(), {}));
  if (h != c.Height()) h = std::max(kMinShapeSize, Snap(h, c.Height(), {}));
  if (w == r.Width && h == r.Height && f.ShapeResize.Drawn) return pointer;
  r.Width = w;
  r.Height = h;
  // The grabbed shape's size goes to all the dragged shapes, on the axes the handle moves: with
  // handle 5, shapes 400 and 900 wide both become 600.
  for (TShape* s : DraggedShapes(d, *page)) frames.push_back(ClientRectOf(f, *page, ResizedRect(s->Current, r.Handle, w, h)));
  if (f.ShapeResize.Drawn) f.XorResizeFrames();
  f.ShapeResize.Frames = std::move(frames);
  f.XorResizeFrames();
  return pointer;
}

TShapeProps ShapePropsAtRect(const TShape& shape, const TRect& now) { return PropsAt(shape, now); }

void ApplyShapeDrag(TDocForm& f, uint32_t state) {
  TDoc& d = *f.Doc;
  TMouseInput::TShapeDrag& r = f.Mouse.ShapeDrag;
  TPage* page = DocPage(d, r.Page);
  if (!page || !r.Shape || !r.Moved) return;
  // The mode comes from the flags passed in, not from the form's present ones, so the caller must
  // pass the flags as they were during the drag.
  const bool moving = state & dfMovingShapes;
  if (moving ? (r.DX == 0 && r.DY == 0)
             : (r.Width == INT32_MIN || (r.Width == r.Shape->Current.Width() && r.Height == r.Shape->Current.Height())))
    return;
  // Asked only once a real change is known, so a release without one does not get this far.
  if (d.CheckReadOnly()) return;
  TList* shapes = AcquireList();
  TFormatShapesRequest request;
  for (TShape* s : DraggedShapes(d, *page)) {
    TRect now = s->Current;
    if (moving) {
      now.left += r.DX;
      now.right += r.DX;
      now.top += r.DY;
      now.bottom += r.DY;
    } else {
      now = ResizedRect(now, r.Handle, r.Width, r.Height);
    }
    TShapeProps props = PropsAt(*s, now);
    // Skipping an unchanged shape before either list grows keeps shapes and properties in step.
    if (props.IsEqual(s->Props)) continue;
    shapes->Add(s);
    request.Props.push_back(std::move(props));
  }
  FormatDraggedShapes(d, shapes, 0, request);
}

bool PressAnchorMarker(TDocForm& f, const THitTestRec& hit) {
  TDoc& d = *f.Doc;
  if (!hit.OnAnchorMarker || !d.SelectedObjects || d.SelectedObjects->Count == 0) return false;
  TMouseInput::TShapeDrag& r = f.Mouse.ShapeDrag;
  r = TMouseInput::TShapeDrag{};
  // The first selected object stands for the selection during the drag: its layer picks the lines
  // to search and its anchor is the starting point.
  r.Shape = d.SelectedObjects->Get<TShape>(0);
  f.Mouse.DragOriginScreenPos = Application().CursorPos();
  f.StateFlags |= dfDraggingShapeAnchor;
  f.CaptureMouse();
  return true;
}

int32_t DragAnchorTo(TDocForm& f, int32_t x, int32_t y) {
  constexpr int32_t kPointer = 60;
  TDoc& d = *f.Doc;
  TMouseInput::TShapeDrag& r = f.Mouse.ShapeDrag;
  if (!r.Shape || !d.Pages || d.Pages->Count == 0) return kPointer;
  if (r.AnchorPar < 0) {
    // A press on the marker alone moves nothing: the drag starts past the drag distance, from the
    // anchor the shapes have.
    if (!LeftDragDistance(f.Mouse.DragOriginScreenPos, Application().CursorPos())) return kPointer;
    // Starting from the present anchor means that a drag which finds no line ends where it began,
    // and ApplyAnchorDrag then changes nothing.
    if (!r.Shape->AnchorPos(r.AnchorPar, r.AnchorOffset)) return kPointer;
  } else {
    f.StartAutoScroll();
  }
  const TPoint p = f.ClientToDoc(x, y);
  const TAreaSet areas = AreaSet({r.Shape->Layer == 3 ? 3 : 0});
  const int32_t count = d.Pages->Count;
  const int32_t firstPage = std::clamp(d.FirstVisiblePage(), 0, count - 1);
  const int32_t lastPage = std::clamp(d.LastVisiblePage(), 0, count - 1);
  for (int32_t i = firstPage; i <= lastPage; ++i) {
    TPage& page = *d.Pages->Get<TPage>(i);
    if (!Holds(page.PixelBounds, p)) continue;
    // The nearest line of the shapes' story on the page: across lines first, then along them.
    TList* lines = page.CollectLines(areas);
    TLine* best = nullptr;
    int64_t bestV = INT64_MAX, bestH = INT64_MAX;
    for (int32_t k = 0; k < lines->Count; ++k) {
      TLine* line = lines->Get<TLine>(k);
      if (!line || !line->Box || !line->Par || (line->Box->Flags & bfRowEnd)) continue;
      const int32_t par = line->Par->GetIndex();
      if (par < 0 || d.IsParInactive(par)) continue;
      TBox& box = *line->Box;
      const TPoint o = box.ToDocCoords(box.PixelInsets.left, box.PixelInsets.top);
      const int32_t top = o.y + d.TwipsToPixelsY(line->Top), bottom = top + line->GetPixelHeight();
      const int32_t left = o.x + line->CharPixelX(0), right = o.x + line->CharPixelX(line->PosCount);
      // The bottom lies outside the line, hence the added 1. For a line from 100 to 120, a mouse
      // at 90 is 10 away, at 119 it is 0 and at 120 it is 1.
      const int64_t v = p.y < top ? top - p.y : p.y >= bottom ? p.y - bottom + 1 : 0;
      const int64_t h = p.x < left ? left - p.x : p.x > right ? p.x - right : 0;
      // The distance across lines decides first; the one along them settles ties, as between cells
      // side by side in a table row. On a full tie the line met first stays.
      if (v < bestV || (v == bestV && h < bestH)) {
        best = line;
        bestV = v;
        bestH = h;
      }
    }
    ReleaseList(lines);
    if (!best) continue;
    // The anchor goes to the start of the line, so it moves line by line and not by character.
    const int32_t par = best->Par->GetIndex(), offset = best->PosStart;
    if (par != r.AnchorPar || offset != r.AnchorOffset || i != f.ShapeDragPage) {
      r.AnchorPar = par;
      r.AnchorOffset = offset;
      f.ShapeDragPage = i;
      f.ShapeDragAnchorPar = par;
      d.Paint(0, nullptr);
    }
    break;
  }
  return kPointer;
}

void ApplyAnchorDrag(TDocForm& f) {
  TDoc& d = *f.Doc;
  TMouseInput::TShapeDrag& r = f.Mouse.ShapeDrag;
  // The mark is cleared before any of the returns below, so a drag that changes nothing leaves
  // none behind.
  if (f.ShapeDragPage >= 0) {
    f.ShapeDragPage = f.ShapeDragAnchorPar = -1;
    d.Paint(0, nullptr);
  }
  int32_t par = -1, offset = 0;
  if (r.AnchorPar < 0 || r.AnchorPar >= d.ParCount() || !r.Shape || !r.Shape->AnchorPos(par, offset)) return;
  if (par == r.AnchorPar && offset == r.AnchorOffset) return;
  if (d.CheckReadOnly()) return;
  TList* shapes = AcquireList();
  TFormatShapesRequest request;
  request.Anchor = TTextPos{r.AnchorPar, r.AnchorOffset};
  const bool intoTable = d.IsTablePar(r.AnchorPar);
  // Unlike DraggedShapes this takes floating shapes from every page, since all of them move to the
  // one new anchor.
  for (int32_t i = 0; d.SelectedObjects && i < d.SelectedObjects->Count; ++i) {
    TShape* s = d.SelectedObjects->Get<TShape>(i);
    if (!s || !s->IsFloating() || s->IsDeleted()) continue;
    // The shape stays where it is on the page, whatever its place was measured from; in tables
    // positions are the cell's, and they stay as they are.
    TShapeProps props = s->Props;
    if (!intoTable && !InTable(*s)) {
      props.SetProp(spPosH, 0);
      props.SetProp(spPosRelH, 1);
      props.SetProp(spPosV, 0);
      props.SetProp(spPosRelV, 1);
      props.Rect = s->Current;
    }
    shapes->Add(s);
    request.Props.push_back(std::move(props));
  }
  // Mode 3 goes with the anchor set in the request; the calls that change properties alone pass 0.
  FormatDraggedShapes(d, shapes, 3, request);
}

namespace {

// Scales are kept within these per cent.
constexpr int32_t kMinScale = 5, kMaxScale = 1000;

}  // namespace

bool PressInlineHandle(TDocForm& f, int32_t x, int32_t y, const THitTestRec& hit) {
  TDoc& d = *f.Doc;
  const uint8_t handle = hit.InlineHandle;
  auto* shape = hit.InlineObject;
  const TRect r = hit.InlineRect;
  if (!handle || !shape) return false;
  f.HideCaret();
  TDocForm::TInlineResize& ir = f.InlineResize;
  ir = TDocForm::TInlineResize{};
  ir.Object = shape;
  // Reads the first selection range without a test, so the document must have one when a handle is
  // pressed.
  ir.Par = d.Selection->Ranges(0)->Start.Pos.Par;
  ir.Line = hit.CharPos.Line;
  ir.Handle = handle;
  ir.Start = ir.Current = r;
  const TShapeProps& props = shape->Props;
  ir.TwipsWidth = props.NaturalWidth;
  ir.TwipsHeight = props.NaturalHeight;
  ir.ScaleX = props.ScaleX;
  ir.ScaleY = props.ScaleY;
  ir.LockAspect = props.GetProp(spLockAspectRatio) != 0;
  const int32_t w = d.TwipsToPixelsY(props.NaturalWidth), h = d.TwipsToPixelsY(props.NaturalHeight);
  // The limits are the natural size at 5 and 1000 per cent: 200 pixels give 10 and 2000. A natural
  // size of 0 gives 1 for both.
  ir.MinWidth = std::max(1, MulDiv(w, kMinScale, 100));
  ir.MinHeight = std::max(1, MulDiv(h, kMinScale, 100));
  ir.MaxWidth = std::max(ir.MinWidth, MulDiv(w, kMaxScale, 100));
  ir.MaxHeight = std::max(ir.MinHeight, MulDiv(h, kMaxScale, 100));
  // The hit's rectangle is in document pixels and the mouse in client pixels, so its corners are
  // converted before the grab is measured.
  const TPoint c = f.DocToClient(r.left, r.top), c2 = f.DocToClient(r.right, r.bottom);
  ir.Grab.x = MovesLeft(handle) ? c.x - x : MovesRight(handle) ? c2.x - x : 0;
  ir.Grab.y = MovesTop(handle) ? c.y - y : MovesBottom(handle) ? c2.y - y : 0;
  f.StateFlags |= dfResizingInlineObject;
  f.CaptureMouse();
  return true;
}

void ApplyInlineResize(TDocForm& f) {
  TDoc& d = *f.Doc;
  TDocForm::TInlineResize& ir = f.InlineResize;
  auto* shape = static_cast<TShape*>(ir.Object);
  if (!shape || shape->IsDeleted() || ir.Current == ir.Start) return;
  TShapeProps props = shape->Props;
  // A picture without a size on an axis keeps its scale there.
  auto scale = [](int32_t twips, int32_t natural, int32_t old) {
    // A natural width of 2000 dragged down to 50 would be under 3 per cent and is stored as 5.
    return natural > 0 ? std::clamp(MulDiv(twips, 100, natural), kMinScale, kMaxScale) : old;
  };
  props.ScaleX = scale(d.PixelsToTwipsY(ir.Current.Width()), props.NaturalWidth, props.ScaleX);
  props.ScaleY = scale(d.PixelsToTwipsY(ir.Current.Height()), props.NaturalHeight, props.ScaleY);
  if (props.IsEqual(shape->Props) || d.CheckReadOnly()) return;
  TList* shapes = AcquireList();
  shapes->Add(shape);
  TFormatShapesRequest request;
  request.Props.push_back(std::move(props));
  d.DoOperation3(okFormatShapes, reinterpret_cast<TOpArg>(shapes), 0, reinterpret_cast<TOpArg>(&request));
  ReleaseList(shapes);
}

namespace {

// A copy of the shape's properties whose outline is its own (the default one when it had none).
TShapeProps WithOwnOutline(const TShape& s) {
  TShapeProps p = s.Props;
  // Vertex numbers count in the outline that results here, so callers check their index against
  // this copy and not against the shape's own list.
  if (p.WrapPolygon.size() < 3) p.WrapPolygon = DefaultWrapPolygon();
  return p;
}

void RunShapeProps(TDoc& d, TShape* shape, TShapeProps props) {
  TList* shapes = AcquireList();
  shapes->Add(shape);
  TFormatShapesRequest request;
  request.Props.push_back(std::move(props));
  d.PushFlag(dsKeepSelectedShapes);
  d.DoOperation3(okFormatShapes, reinterpret_cast<TOpArg>(shapes), 0, reinterpret_cast<TOpArg>(&request));
  d.PopFlag();
  ReleaseList(shapes);
}

}  // namespace

bool WrapVertexDeletable(const TShape& shape) {
  // Exactly three points refuse. Fewer than three mean the shape has no outline of its own, and
  // the default one is put in before a vertex is taken out.
  return shape.Props.WrapPolygon.size() < 3 || shape.Props.WrapPolygon.size() > 3;
}

bool PressWrapPoint(TDocForm& f, uint32_t keys, int32_t x, int32_t y, const THitTestRec& hit) {
  TDoc& d = *f.Doc;
  const struct {
    TShape* Shape;
    int32_t Vertex, Edge;
  } at{hit.WrapVertex >= 0 || hit.WrapEdge > 0 ? d.PointEditShape : nullptr, hit.WrapVertex, hit.WrapEdge};
  if (!at.Shape) return false;
  if (at.Vertex >= 0 && (keys & MK_CONTROL)) {
    // Ctrl+click takes the vertex out; an outline keeps three.
    if (!WrapVertexDeletable(*at.Shape) || d.CheckReadOnly()) return true;
    TShapeProps props = WithOwnOutline(*at.Shape);
    if (at.Vertex < static_cast<int32_t>(props.WrapPolygon.size())) {
      props.WrapPolygon.erase(props.WrapPolygon.begin() + at.Vertex);
      RunShapeProps(d, at.Shape, std::move(props));
    }
    return true;
  }
  // One number holds both cases: a vertex as it is, an edge as its negative. Edges count from 1,
  // so an edge cannot be mistaken for vertex 0. A vertex takes precedence over an edge.
  f.Mouse.WrapVertex = at.Vertex >= 0 ? at.Vertex : -at.Edge;
  // The press already stores a point, so a press on an edge adds a vertex there at the release
  // even if the mouse did not move.
  f.Mouse.WrapPoint = PointToWrapUnits(f, *at.Shape, x, y);
  f.StateFlags |= dfDraggingWrapPoint;
  f.CaptureMouse();
  return true;
}

void DragWrapPointTo(TDocForm& f, int32_t x, int32_t y) {
  TDoc& d = *f.Doc;
  if (!d.PointEditShape) return;
  const TPoint u = PointToWrapUnits(f, *d.PointEditShape, x, y);
  if (u == f.Mouse.WrapPoint) return;
  // Only the stored point changes during the drag; the shape's outline waits for
  // ApplyWrapPointDrag.
  f.Mouse.WrapPoint = u;
  d.ScheduleUpdate(0);
}

void ApplyWrapPointDrag(TDocForm& f) {
  TDoc& d = *f.Doc;
  TShape* s = d.PointEditShape;
  if (!s || d.CheckReadOnly()) return;
  TShapeProps props = WithOwnOutline(*s);
  const int32_t v = f.Mouse.WrapVertex, n = static_cast<int32_t>(props.WrapPolygon.size());
  // Edge k gets its new vertex at index k, between vertices k-1 and k. With four vertices, -2
  // inserts between 1 and 2, and -4 appends, which splits the edge from the last vertex back to
  // the first.
  if (v < 0 && -v <= n)
    props.WrapPolygon.insert(props.WrapPolygon.begin() + (-v), f.Mouse.WrapPoint);
  else if (v >= 0 && v < n)
    props.WrapPolygon[static_cast<size_t>(v)] = f.Mouse.WrapPoint;
  else
    return;
  if (!props.IsEqual(s->Props)) RunShapeProps(d, s, std::move(props));
}
