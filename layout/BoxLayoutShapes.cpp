// Floating shapes in box layout: a shape is placed on the page when the line holding its anchor is
// placed (the page is then laid out again), and the shapes placed on a page keep the text of the
// boxes clear of their wrap rectangles.
#include <algorithm>

#include "document/Document.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Shapes.h"
#include "layout/Boxes.h"
#include "layout/LineFill.h"
#include "layout/Lines.h"

namespace {

constexpr int32_t kEmuPerTwip = 635;

int32_t WrapDistance(const TShape& shape, int32_t prop) { return shape.Props.GetProp(prop) / kEmuPerTwip; }

// The layer of shapes a box's text flows around: body shapes in the body, header and footer
// shapes in headers and footers.
uint8_t LayerOf(const TBox& box) { return box.Area == 3 ? 3 : 0; }

// A rectangle an edit gave the shape replaces the one of its offsets, whole or in the extent it
// sets, and the offsets are made to give it from now on. The edit is on the page; frame is where
// the frame the shape is placed in (the page, or its cell box) stands on the page.
void TakeEditedRect(TShape& shape, const TShapePageBox& box, const TPoint& frame, TRect& rect) {
  int32_t* edit = shape.LayoutWords;
  const bool across = edit[2] != edit[0], down = edit[3] != edit[1];
  if (!across && !down) return;
  const TRect onFrame{edit[0] - frame.x, edit[1] - frame.y, edit[2] - frame.x, edit[3] - frame.y};
  if (!across) {
    rect.top = onFrame.top;
    rect.bottom = onFrame.bottom;
  } else if (!down) {
    rect.left = onFrame.left;
    rect.right = onFrame.right;
  } else {
    rect = onFrame;
  }
  TRect offsets;
  shape.PageRectToOffsets(rect, box, offsets);
  shape.Props.Rect = offsets;
  std::fill(edit, edit + 4, 0);
}

bool InTable(const TShape& shape) {
  return shape.Par && shape.Par->Doc && shape.Par->Doc->IsTablePar(shape.Par->GetIndex());
}

bool Overlap(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// In the draft views shapes of one scope (layer, and inside or outside tables) do not overlap:
// the rectangle goes below every placed shape in its way. Shapes in cells are compared only with
// those of the same cell box, whose coordinates they share.
void MoveBelowPlacedShapes(const TList& placed, const TShape& shape, TRect& rect) {
  const bool table = InTable(shape);
  // Every move goes down past one shape's bottom, so the walk ends.
  for (bool moved = true; moved;) {
    moved = false;
    for (int32_t i = 0; i < placed.Count; ++i) {
      const TShape* other = placed.Get<TShape>(i);
      if (other == &shape || other->Layer != shape.Layer || InTable(*other) != table ||
          other->LayoutBox != shape.LayoutBox || !Overlap(rect, other->Current))
        continue;
      const int32_t h = rect.Height();
      rect.top = other->Current.bottom;
      rect.bottom = rect.top + h;
      moved = true;
    }
  }
}

}  // namespace

TShapePageBox TBox::ShapePageBox(int32_t par) {
  TShapePageBox box;
  TDoc& doc = *Doc;
  box.PageNumber = Page->PageIndex + 1;
  box.PageWidth = Page->Bounds.Width();
  box.PageHeight = Page->Bounds.Height();
  const TSection* section = Page->Section ? Page->Section : doc.GetParSection(par);
  if (section) {
    box.MarginLeft = section->Page.MarginLeft;
    box.MarginRight = section->Page.MarginRight;
    box.TextTop = box.PageTop = section->Page.MarginTop;
    box.TextBottom = box.PageBottom = section->Page.MarginBottom;
  }
  // Inside a table the shape is placed in the coordinates of its cell box.
  const TBox* cell = FindCellBox();
  const TPoint origin = OffsetToAncestorTwips(0, 0, cell ? cell : Page);
  box.ColumnX = origin.x + Insets.left;
  box.ColumnWidth = Bounds.Width() - Insets.left - Insets.right;
  box.BoxOffsetY = origin.y + Insets.top;
  box.LineTop = LayoutMark;
  const int32_t left = doc.Par(par)->Format.Get(TParFormat::LeftIndent);
  const int32_t right = doc.Par(par)->Format.Get(TParFormat::RightIndent);
  box.ParLeftIndent = left == kUndefined32 ? 0 : left;
  box.ParRightIndent = right == kUndefined32 ? 0 : right;
  box.InTableCell = cell != nullptr;
  return box;
}

bool TBox::PlaceAnchoredShapes(TLine& line) {
  TDoc& doc = *Doc;
  TPar& par = *line.Par;
  if (!(par.Flags & pfHasAnchored) || !doc.Graphics) return false;
  EnsureList(Page->Shapes);
  bool placed = false;
  for (int32_t i = 0; i < doc.Graphics->Count; ++i) {
    TShape* shape = doc.Graphics->Get<TShape>(i);
    if (!shape->IsFloating() || shape->IsDeleted() || shape->Par != &par) continue;
    if (shape->Pos < line.PosStart || shape->Pos >= line.PosStart + std::max(1, line.PosCount)) continue;
    if (Page->Shapes->IndexOf(shape) >= 0) continue;
    const TShapePageBox box = ShapePageBox(par.GetIndex());
    // A shape in a cell lives in its cell box (its host), which still moves with its table; the
    // page turns its rectangle into page coordinates once laid out.
    TCellBox* host = FindCellBox();
    shape->LayoutBox = host;
    const TPoint frame = host ? host->OffsetToAncestorTwips(0, 0, Page) : TPoint{0, 0};
    TRect offsets =
        shape->Props.HasRect() ? shape->Props.Rect : TRect{0, 0, shape->ScaledWidth(), shape->ScaledHeight()};
    TRect rect;
    shape->GetPageRect(offsets, box, rect);
    TakeEditedRect(*shape, box, frame, rect);
    if (doc.ViewKind != 0) MoveBelowPlacedShapes(*Page->Shapes, *shape, rect);
    // Inside the page across (inside the box for a table paragraph), and down (a table or a
    // footer sets no lower limit).
    const bool table = host != nullptr;
    const int32_t minX = table ? box.ColumnX : 0;
    const int32_t maxX = table ? box.ColumnX + box.ColumnWidth : box.PageWidth;
    const int32_t w = rect.Width(), h = rect.Height();
    rect.left = std::max(minX, std::min(rect.left, maxX - w));
    rect.top = std::max(-frame.y, rect.top);
    if (!table && !IsInFooter()) rect.top = std::min(rect.top, std::max(0, box.PageHeight - h));
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
    shape->Current = rect;
    shape->InvalidateWrapRegion();
    shape->Flags |= sfLaidOut;
    shape->AnchorLineStart = line.PosStart;
    shape->AnchorPage = Page->PageIndex;
    Page->Shapes->Add(shape);
    placed = true;
  }
  return placed;
}

TMemory* TBox::CollectExclusions(TPar& par) {
  TMemory* out = nullptr;
  // Drop caps placed in this box before keep the following text clear too.
  AddExclusionBoxes(out);
  if (!Page->Shapes || Page->Shapes->Count == 0 || (Area != 0 && Area != 3)) return out;
  // Text in a cell flows around the shapes anchored in the cell, which stand in the cell box's
  // coordinates; other text around the page's shapes outside tables.
  TCellBox* cell = FindCellBox();
  const TPoint origin = OffsetToAncestorTwips(0, 0, cell ? static_cast<TBox*>(cell) : Page);
  const int32_t dx = origin.x + Insets.left, dy = origin.y + Insets.top;
  const int32_t width = Bounds.Width() - Insets.left - Insets.right;
  const TRect column{0, 0, width, 0x3FFFFFFF};
  for (int32_t i = 0; i < Page->Shapes->Count; ++i) {
    TShape* shape = Page->Shapes->Get<TShape>(i);
    if (shape->Layer != LayerOf(*this)) continue;
    if (cell) {
      const int32_t p = shape->Par ? shape->Par->GetIndex() : -1;
      if (p < cell->CellRange.Start.Pos.Par || p > cell->CellRange.End.Pos.Par) continue;
      // The page was laid out again since it was placed: this cell box is its host now.
      shape->LayoutBox = cell;
    } else if (InTable(*shape)) {
      continue;
    }
    const int32_t kind = shape->GetWrapType();
    if (kind == 0 || kind == 3) continue;
    TRect wrap;
    shape->GetWrapBounds(wrap);
    wrap = {wrap.left - dx, wrap.top - dy, wrap.right - dx, wrap.bottom - dy};
    shape->ApplyWrapDistances(wrap, column);
    if (wrap.right <= 0 || wrap.left >= width || wrap.bottom <= 0) continue;
    if (!out) {
      out = AcquireMemory();
      out->SetSize(0);
    }
    if ((kind == 4 || kind == 5) && shape->Props.HasCustomWrapPolygon()) {
      // The polygon's own rectangles (twips from the shape's corner), each widened by the wrap
      // distances.
      const int32_t left = WrapDistance(*shape, spWrapDistLeft), right = WrapDistance(*shape, spWrapDistRight);
      const int32_t top = WrapDistance(*shape, spWrapDistTop), bottom = WrapDistance(*shape, spWrapDistBottom);
      for (const TRect& r : shape->GetWrapRegion())
        AppendRect(*out, {shape->Current.left + r.left - dx - left, shape->Current.top + r.top - dy - top,
                          shape->Current.left + r.right - dx + right, shape->Current.top + r.bottom - dy + bottom});
    } else {
      AppendRect(*out, {wrap.left, wrap.top, wrap.right, wrap.bottom});
    }
  }
  return out;
}
