// Hit testing of the document window.
#include "docwindow/HitTest.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include <cmath>

#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Shapes.h"
#include "document/Tables.h"
#include "docwindow/DocForm.h"
#include "files/DocFormat.h"
#include "foundation/ConfigMan.h"
#include "foundation/ShellHelpers.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiConsts.h"

namespace {

int32_t Scaled(int32_t pixels) { return pixels * ScreenPixelsPerInch() / 96; }

// The page under a document pixel point, or -1; sets the gap flag when the point is in the band
// just above a page in page view.
int32_t PageAt(TDoc& doc, TPoint p, THitTestRec& hit) {
  const int32_t count = doc.Pages ? doc.Pages->Count : 0;
  if (count == 0) return -1;
  const int32_t first = std::clamp(doc.FirstVisiblePage() - 1, 0, count - 1);
  const int32_t last = std::clamp(doc.LastVisiblePage() + 1, 0, count - 1);
  for (int32_t i = first; i <= last; ++i) {
    const TRect r = doc.Pages->Get<TPage>(i)->PixelBounds;
    if (doc.ViewKind == 0 && doc.Format != dfTxt) {
      // A page whose top is near the view's top edge has a band twice as tall, so the gap stays
      // within reach there, unless the setting keeps it plain.
      const bool nearTop = r.top - doc.ScrollY <= Scaled(kHitPageGapTopLimit) && ViewOptions.PageGapBand == 0;
      const int32_t band = Scaled(kHitPageGapBand) * (nearTop ? 2 : 1);
      if (p.x >= r.left && p.x < r.right && p.y >= r.top - band && p.y < r.top + 1 && p.y < r.top) {
        hit.OnPageGap = 1;
        return -1;
      }
    }
    if (doc.ViewKind == 0) {
      if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return i;
    } else if (p.y >= r.top && p.y < r.bottom) {
      return i;
    }
  }
  if (doc.ViewKind != 0) return p.y >= doc.Pages->Get<TPage>(0)->PixelBounds.top ? count - 1 : 0;
  return -1;
}

bool Holds(const TRect& r, TPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool CellActive(TDoc& doc, const TCellBox& cell) {
  const int32_t par = cell.CellRange.Start.Pos.Par;
  return cell.CellIndex >= 0 && par >= 0 && par < doc.ParCount() && !doc.IsParInactive(par);
}

// The selection strips of the table under a document pixel point.
void TableZones(TDoc& doc, TBox& box, TPoint p, THitTestRec& hit) {
  const int32_t s = Scaled(2);
  if (TCellBox* cell = hit.CellBox; cell && CellActive(doc, *cell)) {
    const TPoint o = cell->GetDocOrigin();
    const int32_t w = cell->PixelBounds.Width(), h = cell->PixelBounds.Height();
    hit.InCellZone = Holds(TRect{o.x + s, o.y + s, o.x + 3 * s, o.y + h - s}, p);
    TTableBox* table = cell->FindTableBox();
    const bool firstRow = table && cell->RowRange.Start.Pos.Par == table->TableId && (cell->Flags & bfCellStart);
    if (firstRow) hit.InColumnZone = Holds(TRect{o.x + s, o.y + s, o.x + w, o.y + 3 * s}, p);
  }
  if (box.Kind != bkTable) return;
  for (int32_t i = box.ChildCount() - 1; i >= 0; --i) {
    TBox* child = box.Child(i);
    if (child->Kind != bkCell || !CellActive(doc, *static_cast<TCellBox*>(child))) continue;
    const TPoint o = child->GetDocOrigin();
    if (o.x > p.x + Scaled(5) && p.y >= o.y && p.y < o.y + child->PixelBounds.Height()) {
      hit.InRowZone = 1;
      hit.CellBox = static_cast<TCellBox*>(child);
      return;
    }
  }
}

TRect DocRect(TBox& box, const TRect& r) {
  const TPoint o = box.GetDocOrigin();
  return TRect{o.x + r.left, o.y + r.top, o.x + r.right, o.y + r.bottom};
}

TRect Grown(const TRect& r, int32_t dx, int32_t dy) { return TRect{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy}; }

// The table whose handles and markers a point may reach: the hovered table when the point is
// near it, else the table under the point, within reach of its sides.
TTableBox* TableNear(TDoc& doc, TDocForm& form, TBox* box, TPoint p) {
  const auto active = [&](TTableBox* t) { return t && t->TableId >= 0 && t->TableId < doc.ParCount() && !doc.IsParInactive(t->TableId); };
  const int32_t mx = Scaled(kHitTableMarginX), my = Scaled(kHitTableMarginY);
  if (TTableBox* t = form.HoveredTableBox; active(t) && Holds(Grown(DocRect(*t, t->TablePixelRect), mx, my), p)) return t;
  TTableBox* t = box ? box->FindTableBox() : nullptr;
  if (active(t) && Holds(Grown(DocRect(*t, t->TablePixelRect), mx, 0), p)) return t;
  return nullptr;
}

// The rows of a table box as laid out: the left and top of each row's cells, their right and
// bottom, in document pixels.
struct TRowExtent {
  TTableRow* Row = nullptr;
  TRect Cells{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
};

std::vector<TRowExtent> RowExtents(TTableBox& table) {
  std::vector<TRowExtent> rows;
  for (int32_t i = 0; i < table.ChildCount(); ++i) {
    TBox* child = table.Child(i);
    if (child->Kind != bkCell || (child->Flags & (bfHidden | bfRowEnd))) continue;
    auto* cell = static_cast<TCellBox*>(child);
    if (cell->CellIndex < 0 || !cell->Row) continue;
    auto at = std::find_if(rows.begin(), rows.end(), [&](const TRowExtent& r) { return r.Row == cell->Row; });
    if (at == rows.end()) at = rows.insert(rows.end(), TRowExtent{cell->Row});
    const TRect r = DocRect(*cell, TRect{0, 0, cell->PixelBounds.Width(), cell->PixelBounds.Height()});
    at->Cells = TRect{std::min(at->Cells.left, r.left), std::min(at->Cells.top, r.top), std::max(at->Cells.right, r.right),
                      std::max(at->Cells.bottom, r.bottom)};
  }
  return rows;
}

// The insertion marker under a point: the one the view shows when the point is on it, else a
// row marker where a row starts left of the table (or below its last row), else a column
// marker on a column edge at the table's top.
TTableMarker MarkerAt(TDoc& doc, TDocForm& form, TTableBox& table, TPoint p) {
  const TTableMarker& shown = form.HoveredTableMarker;
  if (shown.Kind != 0 && shown.TablePar == table.TableId && Holds(shown.Rect, p)) return shown;
  const std::vector<TRowExtent> rows = RowExtents(table);
  if (rows.empty()) return {};
  const int32_t size = Scaled(kHitMarkerSize), half = size / 2, nearly = Scaled(4), reach = Scaled(2);
  TTableMarker m;
  m.TablePar = table.TableId;
  m.LineLength = rows.back().Cells.Width() + 2;
  const auto rowMarker = [&](const TRect& cells, int32_t y, TTableRow* row) {
    if (std::abs(p.y - y) >= nearly || p.x < cells.left - reach || p.x > cells.left) return false;
    m.Kind = 1;
    m.Rect = TRect{cells.left - size, y - half, cells.left, y - half + size};
    m.Row = row;
    return true;
  };
  for (const TRowExtent& r : rows)
    if (rowMarker(r.Cells, r.Cells.top, r.Row)) return m;
  if ((table.Flags & bfTableEnd) && rowMarker(rows.back().Cells, rows.back().Cells.bottom, nullptr)) return m;
  const TRect& first = rows.front().Cells;
  if ((table.Flags & bfTableStart) && std::abs(p.y - first.top) < nearly) {
    const std::vector<int32_t> edges = doc.GetTableColumnEdges(table.TableId, nullptr, false);
    for (size_t k = edges.size(); k-- > 0;) {
      const int32_t x = first.left + doc.TwipsToPixelsX(edges[k] - rows.front().Row->Format.LeftEdge);
      if (std::abs(p.x - x) >= nearly) continue;
      m.Kind = 2;
      m.Rect = TRect{x - half, first.top - size, x - half + size, first.top};
      m.Edge = edges[k];
      m.LineLength = rows.back().Cells.bottom - first.top + 2;  // down the table
      return m;
    }
  }
  return {};
}

// The move and resize handles of a table under a point, with the grab offsets.
bool TableHandleAt(TDoc& doc, TTableBox& table, TPoint p, THitTestRec& hit) {
  const TRect move = DocRect(table, table.MoveHandleRect), resize = DocRect(table, table.ResizeHandleRect);
  if (doc.ViewKind == 0 && (table.Flags & bfTableStart) && Holds(move, p)) {
    hit.OnTableMoveHandle = 1;
    hit.GrabX = move.left - p.x;
    hit.GrabY = move.top - p.y;
  } else if ((table.Flags & bfTableEnd) && Holds(resize, p)) {
    hit.OnTableResizeHandle = 1;
    hit.GrabX = p.x - resize.left;
    hit.GrabY = p.y - resize.top;
  } else {
    return false;
  }
  hit.TableBox = &table;
  return true;
}

void TableHandlesAndMarkers(TDoc& doc, TDocForm& form, TPoint p, THitTestRec& hit) {
  TTableBox* table = TableNear(doc, form, hit.Box, p);
  hit.TableBox = table;
  // The hovered table's handles lie outside its cells and stay within reach while it is hovered.
  for (TTableBox* t : {form.HoveredTableBox, table})
    if (t && TableHandleAt(doc, *t, p, hit)) break;
  if (!table || hit.OnTableMoveHandle) return;
  hit.TableMarker = MarkerAt(doc, form, *table, p);
}

// The border of the cell under a point, unless the point is on a selection strip or a handle: a
// cell's right or left edge, its bottom, or its top (the bottom border of the row above, whose
// cell then holds the border).
void BorderAt(TDoc& doc, TPoint p, THitTestRec& hit) {
  TCellBox* cell = hit.CellBox;
  if (!cell || hit.InCellZone || hit.InColumnZone || hit.InRowZone || hit.OnTableMoveHandle || hit.OnTableResizeHandle)
    return;
  if (cell->CellIndex < 0 || !cell->Row || cell->CellIndex >= cell->Row->Format.CellCount || !CellActive(doc, *cell)) return;
  const TPoint o = cell->GetDocOrigin();
  const int32_t w = cell->PixelBounds.Width(), h = cell->PixelBounds.Height(), s = Scaled(kHitStripOffset);
  if (p.x >= o.x + w - s && p.x < o.x + w + s) {
    hit.BorderKind = 5;
    hit.GrabX = o.x + w - p.x;
  } else if (p.x >= o.x - s && p.x < o.x + s) {
    hit.BorderKind = 4;
    hit.GrabX = o.x - p.x;
  } else if (p.y >= o.y + h - s && p.y < o.y + h + s) {
    hit.BorderKind = 7;
    hit.GrabY = o.y + h - p.y;
  } else if (p.y >= o.y - s && p.y < o.y + s) {
    TTableBox* table = cell->FindTableBox();
    if (!table) return;
    TTextRange range{};
    std::vector<TTableRow*> rows;
    doc.GetTableRows(table->TableId, range, &rows);
    const auto at = std::find(rows.begin(), rows.end(), cell->Row);
    if (at == rows.begin() || at == rows.end()) return;
    TCellBox* above = nullptr;
    for (int32_t k = 0; k < table->ChildCount(); ++k) {
      TBox* b = table->Child(k);
      if (b->Kind != bkCell || static_cast<TCellBox*>(b)->Row != *(at - 1)) continue;
      if (!above || b->GetDocOrigin().y < above->GetDocOrigin().y) above = static_cast<TCellBox*>(b);
    }
    if (!above) return;
    hit.BorderKind = 7;
    hit.GrabY = o.y - p.y;
    cell = above;
  } else {
    return;
  }
  hit.BorderCellBox = cell;
}

// Whether every selected range starts in a paragraph at or after an offset.
bool AllRangesStartPast(TDoc& doc, int32_t par, int32_t offset) {
  for (int32_t i = 0; i < doc.Selection->Count(); ++i) {
    const TTextPos& start = doc.Selection->Ranges(i)->Start.Pos;
    if (start.Par != par || start.Offset < offset) return false;
  }
  return true;
}

// A selected cell holds the selection wherever the point is in it.
bool CellSelected(TDoc& doc, const TCellBox& cell, TPoint p) {
  if (!doc.HasSelection() || cell.CellIndex < 0) return false;
  const TPoint o = cell.GetDocOrigin();
  if (!Holds(TRect{o.x, o.y, o.x + cell.PixelBounds.Width(), o.y + cell.PixelBounds.Height()}, p)) return false;
  const TTextRange& c = cell.CellRange;
  for (int32_t i = 0; i < doc.Selection->Count(); ++i) {
    const TTextRange& r = *doc.Selection->Ranges(i);
    if (CompareTextPos(r.Start.Pos, c.Start.Pos) <= 0 && CompareTextPos(c.End.Pos, r.End.Pos) <= 0) return true;
  }
  return false;
}

// Whether the hit lies on a line of the spotlighted range, its ends included.
bool InSpotlight(TDoc& doc, const THitTestRec& hit) {
  if (hit.Pos.Pos.Par == INT32_MIN || hit.Pos.Page < 0 || !hit.InLineV) return false;
  TTextRange r{};
  doc.GetSpotlightRange(r);
  return CompareTextPos(r.Start.Pos, hit.Pos.Pos) <= 0 && CompareTextPos(hit.Pos.Pos, r.End.Pos) <= 0;
}

int32_t DistanceToSegment(TPoint p, TPoint a, TPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
  double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double cx = a.x + t * dx - p.x, cy = a.y + t * dy - p.y;
  return static_cast<int32_t>(std::lround(std::sqrt(cx * cx + cy * cy)));
}

// The wrap outline of the shape whose outline is being edited: walked from its last vertex down
// to the first, the first vertex square and the first edge within reach of the point win.
void WrapOutlineAt(TDocForm& form, TDoc& doc, int32_t x, int32_t y, THitTestRec& hit) {
  TShape* s = doc.PointEditShape;
  if (!s || doc.PreviewMode || doc.Format == dfTxt || !doc.SelectedObjects || doc.SelectedObjects->Count != 1 ||
      doc.SelectedObjects->Get<TShape>(0) != s)
    return;
  TPage* page = DocPage(doc, s->AnchorPage);
  if (!page || !ShapeOnPage(*page, s)) return;
  const TPoint p = form.ClientToDoc(x, y);
  const TPoint q{p.x - page->PixelBounds.left, p.y - page->PixelBounds.top};
  const std::vector<TPoint> poly = s->GetWrapPolygonOnPage();  // closed: the first point again last
  const int32_t n = static_cast<int32_t>(poly.size()) - 1;
  const int32_t size = Scaled(kHitWrapVertex), half = size / 2, tolerance = Scaled(kHitLineTolerance);
  for (int32_t i = n - 1; i >= 0; --i) {
    const TPoint v = poly[static_cast<size_t>(i)];
    if (hit.WrapVertex < 0 && Holds(TRect{v.x - half, v.y - half, v.x - half + size, v.y - half + size}, q)) {
      hit.WrapVertex = i;
      const std::vector<TPoint>& units = s->Props.WrapPolygon.size() >= 3 ? s->Props.WrapPolygon : DefaultWrapPolygon();
      if (i < static_cast<int32_t>(units.size())) hit.WrapPoint = units[static_cast<size_t>(i)];
    }
    if (hit.WrapEdge == 0 && DistanceToSegment(q, v, poly[static_cast<size_t>(i) + 1]) <= tolerance) {
      hit.WrapEdge = i + 1;
      if (hit.WrapVertex < 0) hit.WrapPoint = PointToWrapUnits(form, *s, x, y);
    }
  }
}

// Within this many pixels inside its edge a selected shape is held by its frame, even where it
// lets the text under it be clicked.
constexpr int32_t kShapeFrame = 2;

// Whether a shape lets the text under it be clicked through: one behind the text, or one whose
// tight or through wrapping follows an outline of its own.
bool ClickedThrough(const TShape& s) {
  return s.Props.GetProp(spBehindDocument) > 0 ||
         ((s.Props.WrapType == 4 || s.Props.WrapType == 5) && s.Props.WrapPolygon.size() >= 3);
}

// The anchor marker of the selected shapes, the handles of the selected shapes, and the shape on
// top under the point, on the visible pages.
void ShapesAt(TDoc& doc, TPoint p, bool alt, THitTestRec& hit) {
  if (!doc.Pages || doc.Pages->Count == 0 || !doc.SelectedObjects) return;
  const int32_t count = doc.Pages->Count;
  const int32_t first = std::clamp(doc.FirstVisiblePage() - 1, 0, count - 1);
  const int32_t last = std::clamp(doc.LastVisiblePage() + 1, 0, count - 1);
  const uint8_t layer = doc.ActiveHeaderFooter ? 3 : 0;
  if (doc.SelectedObjects->Count > 0)
    for (int32_t i = std::max(first, doc.FirstVisiblePage()); i <= std::min(last, doc.LastVisiblePage()); ++i)
      if (doc.Pages->Get<TPage>(i)->GetAnchorMarkerRect() && Holds(doc.AnchorMarkerRect, p)) {
        hit.OnAnchorMarker = 1;
        break;
      }
  // Handles of the selected shapes lie partly outside them. The last handle holding the point
  // wins, and the search stops at the first shape with one. While an outline is being edited
  // the shapes show no handles.
  for (int32_t i = first; i <= last && !hit.ShapeHandle && !doc.PointEditShape; ++i) {
    TPage& page = *doc.Pages->Get<TPage>(i);
    const TPoint q{p.x - page.PixelBounds.left, p.y - page.PixelBounds.top};
    for (int32_t k = doc.SelectedObjects->Count - 1; k >= 0 && !hit.ShapeHandle; --k) {
      TShape* s = doc.SelectedObjects->Get<TShape>(k);
      if (!s || !ShapeOnPage(page, s) || s->Layer != layer) continue;
      TShapeHandles handles;
      s->GetHandles(handles);
      for (uint8_t h = 1; h <= 8; ++h)
        if (!handles.Handles[h].IsEmpty() && Holds(handles.Handles[h], q)) hit.ShapeHandle = h;
      if (hit.ShapeHandle) {
        hit.HandleShape = s;
        hit.ShapePage = i;
      }
    }
  }
  // The shape on top under the point; one that lets the text be clicked gives way to the text
  // under it unless Alt is held or the point is on its frame while it is selected.
  const bool onText = hit.Pos.Pos.Par != INT32_MIN && hit.InLineH && hit.InLineV;
  for (int32_t i = first; i <= last; ++i) {
    TPage& page = *doc.Pages->Get<TPage>(i);
    if (!page.Shapes) continue;
    const TPoint q{p.x - page.PixelBounds.left, p.y - page.PixelBounds.top};
    const int32_t frame = Scaled(kShapeFrame);
    for (int32_t k = 0; k < page.Shapes->Count; ++k) {
      TShape* s = page.Shapes->Get<TShape>(k);
      if (!s || s->IsDeleted() || !s->IsFloating() || s->Layer != layer) continue;
      TRect r;
      s->GetPixelRect(r);
      if (!Holds(r, q)) continue;
      const bool onFrame = ShapeSelected(doc, s) && !Holds(TRect{r.left + frame, r.top + frame, r.right - frame, r.bottom - frame}, q);
      if (onText && !alt && !onFrame && ClickedThrough(*s)) continue;
      if (!hit.Shape || s->Props.ZOrder >= hit.Shape->Props.ZOrder) {
        hit.Shape = s;
        hit.OnShapeFrame = onFrame;
        if (!hit.ShapeHandle) hit.ShapePage = i;
      }
    }
    if (hit.Shape) break;
  }
}

// The rectangle of the inline object at a position (document pixels): its character's advance
// across, standing on the line's baseline.
bool InlineRectAt(TDoc& doc, const TLinePos& pos, TShape*& shape, TRect& out) {
  shape = doc.GetInlineObjectAt(pos.Pos.Par, pos.Pos.Offset);
  if (!shape || shape->IsFloating()) return false;
  TLine* line = doc.GetLine(pos.Pos.Par, pos.Line);
  if (!line || !line->Box || pos.Pos.Offset < line->PosStart || pos.Pos.Offset >= line->PosStart + line->PosCount) {
    TPar& par = *doc.Par(pos.Pos.Par);
    line = par.GetLine(par.LineOfOffset(pos.Pos.Offset, 0, false));
  }
  if (!line || !line->Box || !line->Positions) return false;
  TBox& box = *line->Box;
  const TPoint o = box.ToDocCoords(box.PixelInsets.left, box.PixelInsets.top);
  const int32_t i = pos.Pos.Offset - line->PosStart;
  const int32_t zoom = doc.Zoom2 > 0 ? doc.Zoom2 : 100;
  const int32_t baseline = o.y + doc.TwipsToPixelsY(line->Top) + doc.TwipsToPixelsY(line->GetSpaceBefore()) +
                           MulDiv(line->Ascent, zoom, 1600);
  out = TRect{o.x + line->CharPixelX(i), baseline - doc.TwipsToPixelsY(shape->ScaledHeight()), o.x + line->CharPixelX(i + 1),
              baseline};
  return out.right > out.left && out.bottom > out.top;
}

// The handle of the one selected inline picture under the point: each handle's square is twice
// the handle size, reaching a quarter of it outside the picture; of the squares holding the
// point, the one whose centre is nearest (a later one on a tie).
void InlineHandleAt(TDoc& doc, TPoint p, THitTestRec& hit) {
  if (!hit.OnSelection || !doc.IsSingleObjectSelected()) return;
  TShape* shape = nullptr;
  TRect r;
  const TLinePos& at = doc.Selection->Ranges(0)->Start;
  if (!InlineRectAt(doc, at, shape, r) || shape->IsHorizontalRule()) return;
  // A picture in a locked range cannot be resized.
  if (doc.FindFieldAt(at.Pos, nullptr, nullptr, 255, fkLockedRange)) return;
  const int32_t size = 2 * kShapeHandleSize, out = kShapeHandleSize / 2;
  const auto span = [&](int32_t lo, int32_t hi, int which) {  // 0 low edge, 1 middle, 2 high edge
    if (which == 0) return std::pair{lo - out, lo - out + size};
    if (which == 2) return std::pair{hi + out - size, hi + out};
    const int32_t c = (lo + hi) / 2;
    return std::pair{c - size / 2, c + size / 2};
  };
  const int hx[9] = {0, 0, 1, 2, 0, 2, 0, 1, 2}, hy[9] = {0, 0, 0, 0, 1, 1, 2, 2, 2};
  int32_t best = INT32_MAX;
  for (uint8_t h = 1; h <= 8; ++h) {
    const auto [left, right] = span(r.left, r.right, hx[h]);
    const auto [top, bottom] = span(r.top, r.bottom, hy[h]);
    if (!Holds(TRect{left, top, right, bottom}, p)) continue;
    const int32_t d = std::abs(p.x - (left + right) / 2) + std::abs(p.y - (top + bottom) / 2);
    if (d <= best) {
      best = d;
      hit.InlineHandle = h;
    }
  }
  if (hit.InlineHandle) {
    hit.InlineObject = shape;
    hit.InlineRect = r;
  }
}

// The fields at the character under the point.
void FieldsAt(TDoc& doc, THitTestRec& hit) {
  static const TFieldTypeSet kNotFields = [] {
    TFieldTypeSet set;
    for (uint8_t t : {ftIndex, ftTableOfContents, ftHyperlink}) set.Add(t);
    return set;
  }();
  const TTextPos& at = hit.CharPos.Pos;
  hit.Field = doc.FindFieldAt(at, nullptr, &kNotFields, 255, fkField);
  hit.HyperlinkField = doc.FindFieldAt(at, nullptr, nullptr, ftHyperlink, fkField);
  hit.Kind2Field = doc.FindFieldAt(at, nullptr, nullptr, 255, fkNoteBody);
  hit.NoteMarkField =
      doc.FindFieldAt(hit.CharLeft.Pos.Offset == INT32_MIN ? at : hit.CharLeft.Pos, nullptr, nullptr, 255, fkNoteMark);
  if (hit.Kind2Field) hit.NoteField = doc.FindFieldAt(at, nullptr, nullptr, 255, fkNoteNumberMark);
}

}  // namespace

TPage* DocPage(TDoc& doc, int32_t index) {
  if (!doc.Pages || index < 0 || index >= doc.Pages->Count) return nullptr;
  return doc.Pages->Get<TPage>(index);
}

bool ShapeOnPage(const TPage& page, const TShape* shape) {
  return page.Shapes && page.Shapes->Contains(reinterpret_cast<TListItem>(shape));
}

bool ShapeSelected(TDoc& doc, const TShape* shape) {
  return doc.SelectedObjects && doc.SelectedObjects->Contains(reinterpret_cast<TListItem>(shape));
}

TPoint PointToWrapUnits(TDocForm& form, const TShape& s, int32_t x, int32_t y) {
  TDoc& doc = *form.Doc;
  TPage* page = DocPage(doc, s.AnchorPage);
  TRect px;
  s.GetPixelRect(px);
  if (!page || px.Width() <= 0 || px.Height() <= 0) return TPoint{};
  const TPoint p = form.ClientToDoc(x, y);
  const int32_t qx = p.x - page->PixelBounds.left - px.left, qy = p.y - page->PixelBounds.top - px.top;
  return TPoint{MulDiv(qx, kWrapPolygonSpan, px.Width()), MulDiv(qy, kWrapPolygonSpan, px.Height())};
}

namespace {

constexpr uint8_t kHeaderFooterStory = 3;

// Breaks end a line or a layout unit and hold no character of their own: the character left of
// a point is never one of them (a note mark right after a page break is sought under the point).
bool Unhittable(char16_t ch) {
  switch (ch) {
    case scContainerBreak:
    case 0x0003:  // section break
    case 0x0004:  // cell end
    case 0x0005:  // row end
    case scColumnBreak:
    case scLineBreak:
    case scPageBreak:
      return true;
    default:
      return false;
  }
}

bool Encloses(const TBox* outer, const TBox* inner) {
  for (; inner; inner = inner->Parent)
    if (inner == outer) return true;
  return false;
}

// The box whose lines hold a page point: when the one found without descending lies beside
// the innermost box (a text box set in a cell, say), it is sought again inside that box.
TBox* ContentBoxAt(TPage& page, TBox* box, int32_t px, int32_t py, TAreaSet areas) {
  TBox* content = page.FindBoxAt(px, py, areas, false);
  if (!box || !content || Encloses(content, box)) return content;
  const TPoint o = box->ToPageCoords(0, 0);
  TBox* inside = box->FindBoxAt(px - o.x, py - o.y, areas, false);
  return inside ? inside : content;
}

// The innermost box and the box with the lines under a page point. A drag selection keeps to
// the story it started in; while a header or footer is edited, only its own lines on the page
// are text to hit (the body is greyed out and takes no caret).
void BoxesAt(TDocForm& window, TDoc& doc, TPage& page, int32_t px, int32_t py, uint8_t storyMask, THitTestRec& hit) {
  if ((window.StateFlags & dfMouseSelecting) && doc.Anchor.Pos.Par >= 0 && doc.Anchor.Pos.Par < doc.ParCount()) {
    const int32_t story = doc.GetStoryOfPar(doc.Anchor.Pos.Par);
    if (story >= 0 && story < 8) storyMask = static_cast<uint8_t>(1u << story);
  }
  // The edited header or footer is laid out when painted; a point may come before the first paint.
  if (doc.ActiveHeaderFooter)
    for (auto [part, par] : {std::pair{page.HeaderBox, page.HeaderPar}, std::pair{page.FooterBox, page.FooterPar}})
      if (part && par > 0 && par < doc.ParCount() && doc.ContainerOfPar(par) == doc.ActiveHeaderFooter &&
          !part->FindFirstLine(kAllAreas))
        page.LayoutHeaderFooter(par);
  if (storyMask != 0 || !doc.ActiveHeaderFooter) {
    hit.Box = page.FindBoxAt(px, py, storyMask, true);
    hit.ContentBox = ContentBoxAt(page, hit.Box, px, py, storyMask);
    return;
  }
  hit.Box = page.FindBoxAt(px, py, kAllAreas, true);
  if (!hit.Box || hit.Box->Area != kHeaderFooterStory) return;
  const bool header = page.HeaderBox && Encloses(page.HeaderBox, hit.Box);
  const bool footer = !header && page.FooterBox && Encloses(page.FooterBox, hit.Box);
  const int32_t par = header ? page.HeaderPar : footer ? page.FooterPar : 0;
  if (par <= 0 || par >= doc.ParCount() || doc.ContainerOfPar(par) != doc.ActiveHeaderFooter) return;
  hit.ContentBox = page.FindBoxAt(px, py, AreaSet({kHeaderFooterStory}), false);
}

// The page, the boxes, the table's strips, handles, borders and markers, and the line and the
// character boundary under a point (or at the caret for the keyboard's context menu).
void TextAt(TDocForm& window, TDoc* doc, bool keyboard, TPoint p, THitTestRec& hit, uint8_t storyMask) {
  TLine* line = nullptr;
  if (keyboard) {
    // The keyboard's context menu acts at the caret, wherever the mouse is.
    hit.Pos = doc->Caret;
    line = doc->CaretLine();
    if (!line) return;
    hit.ContentBox = line->Box;
    hit.Box = line->Box;
  } else {
    const int32_t page = PageAt(*doc, p, hit);
    if (page < 0) return;
    hit.Pos.Page = page;
    TPage& pg = *doc->Pages->Get<TPage>(page);
    const int32_t px = p.x - pg.PixelBounds.left, py = p.y - pg.PixelBounds.top;
    BoxesAt(window, *doc, pg, px, py, storyMask, hit);
    if (hit.Box) {
      hit.CellBox = hit.Box->FindCellBox();
      if (hit.CellBox && CellSelected(*doc, *hit.CellBox, p)) hit.OnSelection = 1;
      TableZones(*doc, *hit.Box, p, hit);
    }
    TableHandlesAndMarkers(*doc, window, p, hit);
    BorderAt(*doc, p, hit);
    if (!hit.ContentBox || !hit.ContentBox->HoldsLines()) return;
    // The last line whose top is at or above the point (or the first line).
    TBox& box = *hit.ContentBox;
    const TPoint origin = box.ToDocCoords(box.PixelInsets.left, box.PixelInsets.top);
    int32_t at = -1;
    for (int32_t i = box.Lines->Count - 1; i >= 0; --i) {
      TLine* candidate = box.Lines->Get<TLine>(i);
      // A box being laid out again may hold empty slots for a moment.
      if (!candidate) continue;
      if (i == 0 || origin.y + doc->TwipsToPixelsY(candidate->Top) <= p.y) {
        line = candidate;
        at = i;
        break;
      }
    }
    if (!line) return;
    // A row split around a floating object: the segment that spans the point, or the one left
    // of the gap the point is in.
    const int32_t lineX = p.x - origin.x;
    for (int32_t i = at; i > 0 && (line->Flags & lfSegment) && !(line->Flags & lfRowStart) && lineX < line->CharPixelX(0); --i) {
      TLine* before = box.Lines->Get<TLine>(i - 1);
      if (!before || !before->Box || !(before->Flags & lfSegment)) break;
      line = before;
    }
  }

  TBox& box = *line->Box;
  const TPoint origin = box.ToDocCoords(box.PixelInsets.left, box.PixelInsets.top);
  const int32_t par = line->Par->GetIndex();
  hit.Pos.Pos.Par = par;
  hit.Pos.Line = line->Index;
  int32_t boundary;  // index of the boundary in the line
  if (keyboard) {
    hit.InLineV = 1;
    boundary = std::clamp(doc->Caret.Pos.Offset - line->PosStart, 0, line->PosCount);
  } else {
    const int32_t lineX = p.x - origin.x;
    hit.LineX = lineX;
    const int32_t firstX = line->CharPixelX(0), lastX = line->CharPixelX(line->PosCount);
    // The paragraph's mark cannot have the caret after it.
    int32_t lastBoundary = line->PosCount;
    if (line->PosStart + line->PosCount >= line->Par->Length && lastBoundary > 0) --lastBoundary;
    if (lineX > lastX) {
      boundary = lastBoundary;
    } else if (lineX < firstX) {
      boundary = 0;
      const bool number = line->ShowsListNumber();
      const int32_t margin = Scaled(number ? kHitMarginDistance / 2 : kHitMarginDistance);
      if (firstX - lineX > margin) hit.InMargin = 1;
      if (number && lineX > firstX - line->ListNumberPixelWidth()) hit.OnListNumber = 1;
      if (!doc->ActiveHeaderFooter && line->HasContent() && doc->IsFoldableHeading(par)) {
        const int32_t button = line->FoldButtonPixelX();
        if (lineX > button && lineX < button + Scaled(kHitFoldButton)) hit.OnFoldButton = hit.InMargin = 1;
      }
    } else {
      hit.InLineH = 1;
      // The first boundary at or right of x; the one before it when x is nearer to it (a tie
      // goes right).
      boundary = line->PosCount;
      for (int32_t i = 0; i <= line->PosCount; ++i) {
        if (line->CharPixelX(i) >= lineX) {
          boundary = i;
          break;
        }
      }
      const int32_t charIndex = boundary > 0 && line->CharPixelX(boundary) > lineX ? boundary - 1 : boundary;
      hit.CharPos = TLinePos{TTextPos{par, line->PosStart + charIndex}, hit.Pos.Page, line->Index};
      if (boundary > 0 && lineX - line->CharPixelX(boundary - 1) < line->CharPixelX(boundary) - lineX) --boundary;
      boundary = std::min(boundary, lastBoundary);
    }
    const int32_t top = origin.y + doc->TwipsToPixelsY(line->Top);
    hit.InLineV = p.y >= top && p.y - top <= line->GetPixelHeight();
  }
  hit.Pos.Pos.Offset = line->PosStart + boundary;
  if (!hit.InLineH) hit.CharPos = TLinePos{hit.Pos.Pos, hit.Pos.Page, line->Index};
  hit.CharLeft = hit.Pos;
  hit.CharLeft.Pos.Offset = hit.Pos.Pos.Offset > 0 && !Unhittable(line->Par->CharAt(hit.Pos.Pos.Offset - 1))
                                ? hit.Pos.Pos.Offset - 1
                                : INT32_MIN;
  // Whole list items chosen by their numbers are not text to drag, nor is a selection that
  // only starts past the line's end (its paragraph's mark).
  if (hit.InLineV && hit.InLineH && !doc->ListNumberSelection && doc->IsPosSelected(hit.CharPos.Pos) &&
      !AllRangesStartPast(*doc, par, line->PosStart + line->PosCount))
    hit.OnSelection = 1;
  if (hit.InLineV && doc->StoryOfPar(par) == 0 && doc->IsFoldableHeading(par) &&
      ParAttr(*line->Par, TParFormat::Collapsed, 0) > 0)
    hit.HeadingPar = par;
  doc->GetLinkTokenAt(hit.Pos, hit.Link);
  hit.OnLink =
      hit.InLineV && hit.InLineH && hit.Link.Length > 0 && hit.Link.Offset + hit.Link.Length > hit.Pos.Pos.Offset;
  // An inline object under the point: its character holds the point's x.
  if (hit.InLineV && hit.InLineH && line->CharPixelX(hit.CharPos.Pos.Offset - line->PosStart) < hit.LineX) {
    TShape* object = nullptr;
    TRect r;
    if (InlineRectAt(*doc, hit.CharPos, object, r)) {
      hit.OnInlineObject = 1;
      hit.InlineObject = object;
      hit.InlineRect = r;
    }
  }
}

}  // namespace

void HitTest(TDocForm& window, int32_t x, int32_t y, THitTestRec& hit, uint8_t storyMask) {
  hit = THitTestRec{};
  hit.Pos.Pos.Par = INT32_MIN;
  hit.Pos.Page = -1;
  TDoc* doc = window.Doc;
  if (!doc || doc->ParCount() == 0) return;
  const bool keyboard = window.StateFlags & dfKeyboardContextMenu;
  const TPoint p = window.ClientToDoc(x, y);
  if (!keyboard) WrapOutlineAt(window, *doc, x, y, hit);
  TextAt(window, doc, keyboard, p, hit, storyMask);
  if (!keyboard) {
    ShapesAt(*doc, p, IsKeyDown(VK_MENU), hit);
    InlineHandleAt(*doc, p, hit);
  }
  if (hit.Pos.Pos.Par != INT32_MIN && hit.InLineV && hit.InLineH) FieldsAt(*doc, hit);
  hit.OutsideSpotlight = doc->IsSpotlightOn() && !InSpotlight(*doc, hit);
}
