// Hit testing of the document window.
#include "docwindow/HitTest.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "document/Document.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Tables.h"
#include "docwindow/DocForm.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/ui/SystemMetrics.h"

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
    if (doc.ViewKind == 0) {
      const int32_t band = Scaled(kHitPageGapBand);
      if (p.x >= r.left && p.x < r.right && p.y >= r.top - band && p.y < r.top + 1 && p.y < r.top) {
        hit.OnPageGap = 1;
        return -1;
      }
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

void TableHandlesAndMarkers(TDoc& doc, TDocForm& form, TPoint p, THitTestRec& hit) {
  TTableBox* table = TableNear(doc, form, hit.Box, p);
  hit.TableBox = table;
  if (!table) return;
  // On the move handle no marker is offered.
  if (doc.ViewKind == 0 && (table->Flags & bfTableStart) && Holds(DocRect(*table, table->MoveHandleRect), p)) return;
  hit.TableMarker = MarkerAt(doc, form, *table, p);
}

// Whether the hit lies on a line of the spotlighted range, its ends included.
bool InSpotlight(TDoc& doc, const THitTestRec& hit) {
  if (hit.Pos.Pos.Par == INT32_MIN || hit.Pos.Page < 0 || !hit.InLineV) return false;
  TTextRange r{};
  doc.GetSpotlightRange(r);
  return CompareTextPos(r.Start.Pos, hit.Pos.Pos) <= 0 && CompareTextPos(hit.Pos.Pos, r.End.Pos) <= 0;
}

}  // namespace

void HitTest(TDocForm& window, int32_t x, int32_t y, THitTestRec& hit, uint8_t storyMask) {
  hit = THitTestRec{};
  hit.Pos.Pos.Par = INT32_MIN;
  hit.Pos.Page = -1;
  TDoc* doc = window.Doc;
  if (!doc || doc->ParCount() == 0) return;

  const bool keyboard = window.StateFlags & dfKeyboardContextMenu;
  TLine* line = nullptr;
  TPoint p = window.ClientToDoc(x, y);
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
    hit.Box = pg.FindBoxAt(px, py, storyMask, true);
    hit.ContentBox = pg.FindBoxAt(px, py, storyMask, false);
    if (hit.Box) {
      hit.CellBox = hit.Box->FindCellBox();
      TableZones(*doc, *hit.Box, p, hit);
    }
    TableHandlesAndMarkers(*doc, window, p, hit);
    if (!hit.ContentBox || !hit.ContentBox->HoldsLines()) return;
    // The last line whose top is at or above the point (or the first line).
    TBox& box = *hit.ContentBox;
    const TPoint origin = box.ToDocCoords(box.PixelInsets.left, box.PixelInsets.top);
    for (int32_t i = box.Lines->Count - 1; i >= 0; --i) {
      TLine* candidate = box.Lines->Get<TLine>(i);
      // A box being laid out again may hold empty slots for a moment.
      if (!candidate) continue;
      if (i == 0 || origin.y + doc->TwipsToPixelsY(candidate->Top) <= p.y) {
        line = candidate;
        break;
      }
    }
    if (!line) return;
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
  hit.CharLeft.Pos.Offset = hit.Pos.Pos.Offset > 0 ? hit.Pos.Pos.Offset - 1 : INT32_MIN;
  if (hit.InLineV && hit.InLineH && doc->IsPosSelected(hit.CharPos.Pos)) hit.OnSelection = 1;
  if (hit.InLineV && doc->StoryOfPar(par) == 0 && doc->IsFoldableHeading(par) &&
      ParAttr(*line->Par, TParFormat::Collapsed, 0) > 0)
    hit.HeadingPar = par;
  doc->GetLinkTokenAt(hit.Pos, hit.Link);
  hit.OnLink =
      hit.InLineV && hit.InLineH && hit.Link.Length > 0 && hit.Link.Offset + hit.Link.Length > hit.Pos.Pos.Offset;
  if (doc->IsSpotlightOn()) hit.OutsideSpotlight = !InSpotlight(*doc, hit);
}
