// Mouse moves in the document window: they carry on the drag a press started (selection by its
// unit, block selection, dragged text, picture and table drags) and otherwise show by the pointer
// what a click would do and tell the view which table the mouse is over.
#include <algorithm>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/StateFlags.h"
#include "document/Tables.h"
#include "docwindow/DocDragDrop.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "docwindow/MouseInput.h"
#include "docwindow/StandIns.h"
#include "files/Encryption.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/ShellHelpers.h"
#include "layout/Lines.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiConsts.h"

namespace {

// The editing options: drag and drop of text, and dropping at word ends.
constexpr uint32_t kDragTextOption = 0x1;
constexpr uint32_t kWholeWordsOption = 0x10;
// The view option that slants the text pointer over italic text.
constexpr uint32_t kItalicPointerOption = 0x2000;
// The mouse activities during which the pointer follows the activity, not what lies under it.
constexpr uint32_t kActivityMask = dfDropTargetActive | dfMouseSelecting | dfBlockSelecting | dfResizingInlineObject |
                                   dfLineDragging | dfMovingShapes | dfResizingShape | dfDraggingShapeAnchor |
                                   dfDraggingWrapPoint;
constexpr uint32_t kObjectDragMask = dfDropTargetActive | dfResizingInlineObject | dfLineDragging | dfMovingShapes |
                                     dfResizingShape | dfDraggingShapeAnchor | dfDraggingWrapPoint;

// The text pointer of the tool in use (9 editing, 14 Format Brush, 21 Highlight, 25 Font
// colour, 29 picking a format), the next number over italic text.
int32_t TextPointer(TDoc& d, const THitTestRec& hit) {
  int32_t pointer;
  switch (MouseToolMode()) {
    case 2:
      pointer = 14;
      break;
    case 4:
      pointer = 21;
      break;
    case 5:
      pointer = 25;
      break;
    case 6:
      return 29;
    default:
      pointer = 9;
  }
  if ((GeneralOptions.FlagsDOn & kItalicPointerOption) && d.GetCharAttrAtRec(hit.CharPos, 3)) ++pointer;
  return pointer;
}

int32_t MarginPointer() {
  switch (MouseToolMode()) {
    case 2:
      return 17;
    case 4:
      return 24;
    case 5:
      return 28;
    case 6:
      return 29;
    default:
      return 12;
  }
}

bool SameLinePos(const TLinePos& a, const TLinePos& b) {
  return a.Pos.Par == b.Pos.Par && a.Pos.Offset == b.Pos.Offset && a.Line == b.Line;
}

}  // namespace

void TDocForm::WMMouseMove(TMessage& m) {
  const uint32_t keys = static_cast<uint32_t>(m.WParam) & 0xFFFF;
  const int32_t x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  EncryptionManager().AddEntropy(static_cast<uint8_t>(x + y));
  TDocFormBase::WndProc(m);
  if (CustomizingToolbars()) {
    if (!Application().Capture()) SetPointer(1);
    return;
  }
  if (!AcceptsTyping() || (StateFlags & dfSystemDragging)) return;
  TDoc& d = *Doc;
  d.PushFlag(dsKeepViewOther);
  int32_t pointer = 0;
  THitTestRec hit;
  const uint8_t tool = MouseToolMode();
  if (tool == 1) {
    HandScrollTo(x, y);
    pointer = (StateFlags & dfHandScrolling) ? 19 : 18;
  } else if (tool == 3) {
    pointer = 20;
  } else {
    HitTest(*this, x, y, hit);
    const TPoint cursor = Application().CursorPos();
    // What the hit found, in the order a press takes it: the wrap outline, the anchor marker,
    // a shape or its handle, a table's handle or border.
    struct {
      TShape* Shape = nullptr;
      uint8_t Handle = 0;
    } shape;
    TTableHandleHit table;
    TShape* wrap = nullptr;
    bool anchorMarker = false;
    if (!(StateFlags & kActivityMask)) {
      if (hit.WrapVertex >= 0 || hit.WrapEdge > 0) wrap = d.PointEditShape;
      anchorMarker = !wrap && hit.OnAnchorMarker;
      if (!wrap && !anchorMarker) shape = {hit.ShapeHandle ? hit.HandleShape : hit.Shape, hit.ShapeHandle};
      if (!wrap && !anchorMarker && !shape.Shape) table = TableHandleOf(*this, hit);
    }
    if (wrap) {
      // A vertex Ctrl+click may delete, a vertex, an edge that takes a new vertex.
      pointer = hit.WrapVertex < 0 ? 61 : IsKeyDown(VK_CONTROL) && WrapVertexDeletable(*wrap) ? 62 : 63;
    } else if (StateFlags & dfDraggingWrapPoint) {
      DragWrapPointTo(*this, x, y);
      pointer = 63;
    } else if (anchorMarker) {
      pointer = 58;
    } else if (StateFlags & dfDraggingShapeAnchor) {
      pointer = DragAnchorTo(*this, x, y);
    } else if (shape.Shape) {
      // A handle shows the way it resizes; a shape inside the text selection is text to drag.
      pointer = shape.Handle ? HandlePointer(shape.Handle) : hit.OnSelection ? 1 : 58;
    } else if (table.Kind != 1 && table.Kind != 2 && hit.TableMarker.Kind && !(StateFlags & kActivityMask)) {
      pointer = 1;
    } else if (table.Kind) {
      pointer = TableHandlePointer(table);
    } else if (StateFlags & (dfMovingShapes | dfResizingShape)) {
      pointer = DragShapeTo(*this, x, y);
    } else if (!(StateFlags & kActivityMask) && (hit.InColumnZone || hit.InCellZone || hit.InRowZone)) {
      // The table's selection strips, by the tool: editing, Format Brush, Highlight, Font colour.
      const int32_t step = tool == 2 ? 1 : tool == 4 ? 2 : tool == 5 ? 3 : 0;
      pointer = hit.InColumnZone ? 50 + step : hit.InCellZone ? 46 + step : MarginPointer();
    } else if (hit.Pos.Pos.Par == INT32_MIN || d.IsParInactive(hit.Pos.Pos.Par)) {
      if (!(StateFlags & kObjectDragMask)) {
        if (StateFlags & (dfMouseSelecting | dfBlockSelecting))
          StartAutoScroll();
        else
          pointer = hit.OnPageGap ? 44 : 1;
      }
    }
    if (pointer == 0) {
      if ((StateFlags & dfClickInSelection) && LeftDragDistance(Mouse.DragOriginScreenPos, cursor))
        StateFlags &= ~dfClickInSelection;
      if (Mouse.LastDoubleClickTime != 0 && LeftDragDistance(Mouse.LastDoubleClickPos, cursor))
        Mouse.LastDoubleClickTime = 0;
      const bool onText = hit.Pos.Pos.Par != INT32_MIN && !d.IsParInactive(hit.Pos.Pos.Par);
      if (StateFlags & dfMouseSelecting) {
        if (onText) DragSelectTo(keys, hit);
        pointer = onText ? TextPointer(d, hit) : 0;
      } else if (StateFlags & dfDropTargetActive) {
        DragTextTo(hit);
        if (StateFlags & dfDropTargetActive) pointer = (StateFlags & dfDragDropCopy) ? 13 : 11;
      } else if (StateFlags & dfResizingInlineObject) {
        StartAutoScroll();
        TrackInlineResize(x, y);
      } else if (StateFlags & dfLineDragging) {
        StartAutoScroll();
        TrackTableDrag(x, y);
      } else if (StateFlags & dfBlockSelecting) {
        StartAutoScroll();
        if (onText && BlockSelectionApplies(hit.Pos.Pos.Par)) ApplyBlockSelection(*this, hit.Pos, hit.LineX);
        pointer = tool == 2 ? 16 : tool == 4 ? 23 : tool == 5 ? 27 : 1;
      } else if (!(StateFlags & kActivityMask) && onText) {
        pointer = HoverPointer(keys, hit);
        // Over a handle of the selected inline picture, the way it resizes.
        if (pointer == 1)
          if (hit.InlineHandle) pointer = HandlePointer(hit.InlineHandle);
      }
    }
    // The view shows the handles and markers of the table under the mouse, and the fold button
    // of the heading under it.
    const int32_t par = hit.Pos.Pos.Par;
    const int32_t heading =
        hit.InLineV && par != INT32_MIN && !d.IsParInactive(par) && d.IsFoldableHeading(par) ? par : INT32_MIN;
    // Over the table's handles, which lie outside its cells, the table stays the hovered one.
    TTableBox* hovered = table.Kind == 1 || table.Kind == 2 ? table.Table : hit.TableBox;
    const TTableMarker marker = StateFlags & kActivityMask ? TTableMarker{} : hit.TableMarker;
    if ((hovered != HoveredTableBox || heading != HoveredPar || !(marker == HoveredTableMarker)) && !d.IsBusy()) {
      HoveredTableBox = hovered;
      HoveredPar = heading;
      HoveredTableMarker = marker;
      d.Paint(0, nullptr);
    }
  }
  if (pointer != 0 && (!Application().Capture() || Application().Capture() == this)) SetPointer(pointer);
  d.PopFlag();
}

int32_t TDocForm::HoverPointer(uint32_t keys, const THitTestRec& hit) {
  TDoc& d = *Doc;
  if (hit.OnFoldButton) return 1;
  if (hit.InMargin || hit.OnListNumber) return MouseToolMode() == 0 && hit.OnListNumber ? 42 : MarginPointer();
  const bool ctrl = keys & MK_CONTROL;
  if (!d.HasSelection() && LinkFieldAt(hit.Pos.Pos) && ctrl == ((EditOptions.Flags & 0x8000) != 0)) return 8;
  if (hit.OnSelection) return MouseToolMode() == 6 ? 29 : 1;
  if (hit.InLineH && hit.InLineV && d.GetInlineObjectAt(hit.CharPos.Pos.Par, hit.CharPos.Pos.Offset)) return 58;
  if (hit.OnLink && (keys == MK_CONTROL || keys == (MK_LBUTTON | MK_CONTROL)) && !d.HasSelection()) return 8;
  return TextPointer(d, hit);
}

void TDocForm::DragSelectTo(uint32_t keys, const THitTestRec& hit) {
  TDoc& d = *Doc;
  if (Mouse.ButtonDownScreenPos.x != INT32_MIN) {
    // Small tremors of a click select nothing.
    if (!LeftDragDistance(Mouse.ButtonDownScreenPos, Application().CursorPos())) return;
    Mouse.ButtonDownScreenPos = TPoint{INT32_MIN, INT32_MIN};
  }
  StartAutoScroll();
  d.PushFlag(dsKeepSelectedShapes);
  // A drag selection never crosses into another story.
  if (d.GetStoryOfPar(hit.Pos.Pos.Par) != d.GetStoryOfPar(d.Anchor.Pos.Par)) {
    d.PopFlag();
    return;
  }
  d.PushFlag(dsKeepView);
  const uint8_t options = keys == (MK_LBUTTON | MK_CONTROL) ? 4 : 0;
  const TLinePos a = d.Anchor;
  const TLinePos& p = hit.Pos;
  switch (SelectUnit) {
    case suChars:
      // Back over the press point with the anchor before it: nothing stays selected.
      if (CompareTextPos(p.Pos, Mouse.PressHitPos.Pos) == 0 && CompareTextPos(a.Pos, Mouse.PressHitPos.Pos) < 0)
        ExtendSelectionTo(a);
      else
        ExtendSelectionTo(p);
      break;
    case suSentences: {
      TTextRange hs{}, as{};
      d.GetSentenceAt(p, hs);
      d.GetSentenceAt(a, as);
      const bool forward = CompareTextPos(as.Start.Pos, hs.Start.Pos) < 0;
      const TTextRange r = forward ? TTextRange{as.Start, hs.End} : TTextRange{hs.Start, as.End};
      if (!SameTextRange(r, *d.Selection->Active())) {
        d.SelectRangeRec(r, options);
        d.Anchor = a;
        MoveCaretVisibly(forward ? r.End : r.Start);
      }
      break;
    }
    case suLines: {
      TLine* al = d.GetLine(a.Pos.Par, a.Line);
      TLine* hl = d.GetLine(p.Pos.Par, p.Line);
      if (!al || !hl) break;
      const bool after = p.Pos.Par > a.Pos.Par || (p.Pos.Par == a.Pos.Par && p.Line > a.Line);
      TLinePos from, to;
      if (after) {
        from = TLinePos{TTextPos{a.Pos.Par, al->PosStart}, a.Page, a.Line};
        to = TLinePos{TTextPos{p.Pos.Par, hl->PosStart + hl->PosCount}, p.Page, p.Line};
      } else {
        from = TLinePos{TTextPos{p.Pos.Par, hl->PosStart}, p.Page, p.Line};
        to = TLinePos{TTextPos{a.Pos.Par, al->PosStart + al->PosCount}, a.Page, a.Line};
      }
      d.SelectRange(from.Pos.Par, from.Pos.Offset, to.Pos.Par, to.Pos.Offset, options);
      d.Anchor = a;
      MoveCaretVisibly(after ? to : from);
      break;
    }
    case suParagraphs: {
      const bool after = a.Pos.Par < p.Pos.Par;
      const int32_t first = after ? a.Pos.Par : p.Pos.Par, last = after ? p.Pos.Par : a.Pos.Par;
      d.SelectRange(first, 0, last, 0x7FFFFFFF, options);
      d.Anchor = a;
      TLinePos caret = p;
      if (after)
        d.SetPosAtParEnd(p.Pos.Par, caret.Pos);
      else
        caret.Pos = TTextPos{p.Pos.Par, 0};
      MoveCaretVisibly(caret);
      break;
    }
    case suCells: {
      TTextRange cell{};
      if (Mouse.PressCellPar >= 0 && Mouse.PressCellPar < d.ParCount()) d.GetCellRange(Mouse.PressCellPar, cell);
      if (Mouse.PressCellPar >= 0 && IsPosInRangeInclusive(p.Pos, cell))
        ExtendSelectionTo(cell.End);
      else
        ExtendSelectionTo(p);
      break;
    }
    case suColumns:
    case suRows: {
      const int32_t press = Mouse.PressCellPar;
      if (press < 0 || press >= d.ParCount() || !d.IsTablePar(press)) {
        ExtendSelectionTo(p);
        break;
      }
      TTextRange table{};
      d.GetTableRange(press, table);
      d.ShowParEnd(table.End.Pos.Par);
      const bool inTable = p.Pos.Par >= table.Start.Pos.Par && p.Pos.Par <= table.End.Pos.Par;
      const bool after = p.Pos.Par > press;
      if (SelectUnit == suColumns) {
        if (inTable) {
          SelectColumns(press, p.Pos.Par, true);
        } else {
          // Out of the table the selection goes on from the column's far end.
          int32_t l, r;
          d.GetCellBounds(press, l, r);
          TCompoundFragment* cells = d.GetCellsInColumns(table, kNotPlaced, l, r, 0);
          if (!IsFragmentEmpty(cells)) {
            d.Anchor = after ? cells->Ranges(0)->Start : cells->Active()->End;
            ExtendSelectionTo(p);
          }
          ReleaseFragment(cells);
        }
      } else if (inTable) {
        TTextRange a{}, b{};
        d.GetRowRange(press, a);
        d.GetRowRange(p.Pos.Par, b);
        d.PushFlag(dsNoRectCells);
        if (after)
          d.SelectRange(a.Start.Pos.Par, a.Start.Pos.Offset, b.End.Pos.Par, b.End.Pos.Offset, options);
        else
          d.SelectRange(b.Start.Pos.Par, b.Start.Pos.Offset, a.End.Pos.Par, a.End.Pos.Offset, options);
        d.PopFlag();
      } else {
        TTextRange row{};
        d.GetRowRange(press, row);
        d.Anchor = after ? row.Start : row.End;
        ExtendSelectionTo(p);
      }
      break;
    }
    default:
      ExtendSelectionTo(p);
  }
  GoalX = INT32_MIN;
  PageKeyRect = TRect{};
  d.PopFlags(2);
}

void TDocForm::DragTextTo(const THitTestRec& hit) {
  TDoc& d = *Doc;
  if (!(EditOptions.Flags & kDragTextOption) || d.SelectionIsOnlyRowMarks()) return;
  const TPoint cursor = Application().CursorPos();
  if (!(StateFlags & (dfDragStatusShown | dfCaretMarkerDrawn)) && !LeftDragDistance(Mouse.DragOriginScreenPos, cursor))
    return;
  StartAutoScroll();
  const int32_t frame = InterfaceMetrics().FrameWidth;
  const TPoint zero = ScreenToClient(TPoint{0, 0});
  const TPoint origin{-zero.x, -zero.y};
  const TRect window{origin.x - frame, origin.y - frame, origin.x + Width() + frame, origin.y + Height() + frame};
  const bool inside =
      cursor.x >= window.left && cursor.x < window.right && cursor.y >= window.top && cursor.y < window.bottom;
  if (!inside) {
    if (StateFlags & dfOleDragging) return;
    // Out of the window the drag becomes the system's; the caret marker goes meanwhile.
    EraseDragFeedback();
    StateFlags |= dfSystemDragging;
    SetStatusMessage(WideString());
    // A move deletes the selection, linked for undo to the paste of the drop.
    bool moved = false;
    DoDragDrop(d, moved, true);
    StateFlags &= ~dfSystemDragging;
    CaptureMouse();
    return;
  }
  ShowDragStatus();
  const bool onText = hit.Pos.Pos.Par != INT32_MIN && !d.IsParInactive(hit.Pos.Pos.Par);
  TLinePos drop = onText ? hit.Pos : d.Caret;
  if (SameLinePos(drop, d.Caret) && (StateFlags & dfCaretMarkerDrawn)) return;
  d.PushFlag(dsKeepView);
  if (EditOptions.Flags & kWholeWordsOption) {
    TFoundWord w;
    d.GetWordAt(drop, w);
    if (w.Length > 0 && d.RangesAreWholeWords(*d.Selection) && !d.IsSingleObjectSelected())
      drop.Pos.Offset = drop.Pos.Offset - w.Offset < w.Length / 2 ? w.Offset : w.Offset + w.Length;
  }
  if ((StateFlags & dfCaretMarkerDrawn) && d.XorMarker()) StateFlags &= ~dfCaretMarkerDrawn;
  StateFlags &= ~dfCaretMarkerDrawn;
  d.MoveCaretTo(drop, 0);
  d.EnsureCaretVisible(0);
  if (d.XorMarker()) StateFlags |= dfCaretMarkerDrawn;
  GoalX = INT32_MIN;
  PageKeyRect = TRect{};
  d.PopFlag();
}
