// Painting a page's box tree: shapes behind and in front of the text, headers and footers laid out
// again for the page, text lines, cell shading, table borders, note separators and lines between
// columns, and on the window the layers only the screen shows. Partial painting repaints the lines
// that touch changed ranges and records their rectangles in the document's dirty region.
#include <algorithm>
#include <optional>
#include <vector>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/Tables.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "layout/BoxPaintInternal.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/Paginate.h"
#include "layout/PrinterPaper.h"
#include "layout/ScreenSizes.h"
#include "layout/StandIns.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Geometry.h"

using namespace boxpaint;

namespace {

// Rows a changed line takes along on either side when painted partially: its glyphs may reach
// into them.
constexpr int32_t kNeighbourRows = 1;

// Shape paint state bits (TShape::PaintState).
constexpr uint8_t kShapeWasSelected = 1;
constexpr uint8_t kShapeFrameDrawn = 2;

bool HoldsAnyLine(TBox& box) { return box.FindFirstLine(kAllAreas) != nullptr; }

int32_t AnchorParOf(const TShape& shape) {
  int32_t par = -1, offset = 0;
  return shape.AnchorPos(par, offset) ? par : -1;
}

bool IsBehindText(const TShape& shape) { return shape.Props.GetProp(spBehindDocument) != 0; }

// The shape's rectangle on the target: its page pixels moved to the page's drawing position.
TRect ShapeRectAt(const TShape& shape, int32_t x, int32_t y) {
  TRect r;
  shape.GetPixelRect(r);
  return TRect{r.left + x, r.top + y, r.right + x, r.bottom + y};
}

// The paint pass of a page's direct children: which phases the text is drawn in. Direct2D text
// is drawn at its own layout positions in three passes; everything else in one.
void PaintPageChildPasses(TBox& box, TCanvas& dc, int32_t x, int32_t y, TCompoundFragment* changed) {
  TDoc& doc = *box.Doc;
  const bool threePasses = OnScreen(doc) && !doc.PdfTarget && doc.UsesDirectWrite();
  static constexpr uint8_t kSplit[] = {1, 2, 4};
  static constexpr uint8_t kAll[] = {7};
  const uint8_t* phases = threePasses ? kSplit : kAll;
  const int count = threePasses ? 3 : 1;
  for (int p = 0; p < count; ++p) {
    doc.PaintPhase = phases[p];
    for (int32_t i = 0; i < box.ChildCount(); ++i) {
      TBox* child = box.Child(i);
      child->Paint(dc, x + child->PixelBounds.left, y + child->PixelBounds.top, changed);
    }
  }
  doc.PaintPhase = 0;
}

// Draws lines of a text box: all of them, or the given indexes into its Lines.
void PaintLines(TBox& box, TCanvas& dc, int32_t x, int32_t y, const std::vector<int32_t>* subset) {
  if (!box.Lines) return;
  TDoc& doc = *box.Doc;
  const int32_t origin = y + box.PixelInsets.top;
  TRegion clip;
  const bool clipped = dc.GetClipRegion(clip);
  // A page exported to PDF is painted on a canvas that keeps no pixels: every line is drawn.
  const TRect bounds = doc.PdfTarget ? TRect{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}
                       : clipped     ? clip.Bounds()
                                     : dc.ClientRect();
  const int32_t n = subset ? static_cast<int32_t>(subset->size()) : box.Lines->Count;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = subset ? (*subset)[static_cast<size_t>(k)] : k;
    TLine* line = box.Lines->Get<TLine>(i);
    // A line its paragraph gave back (the paragraph is being laid out again) leaves a gap.
    if (!line) continue;
    const int32_t top = origin + doc.TwipsToPixelsY(line->Top);
    const int32_t bottom = top + line->GetPixelHeight();
    // Lines just outside the clip are still drawn: their glyphs may reach into it.
    if (bottom + kGlyphOverhang <= bounds.top) continue;
    if (top - kGlyphOverhang >= bounds.bottom) {
      // Lines are kept top to bottom within a paragraph; a subset is sorted the same way.
      if (!subset) break;
      continue;
    }
    line->Draw(dc, x, top, doc.PaintPhase);
  }
}

int32_t IndexInBox(TBox& box, TLine* line) {
  if (line->BoxIndex < box.Lines->Count && box.Lines->Get<TLine>(line->BoxIndex) == line) return line->BoxIndex;
  return box.Lines->IndexOf(line);
}

// The partial paint of a text box: the lines touching the changed ranges, with the rows of their
// neighbours, go to the dirty region and are drawn again.
void PaintChangedLines(TBox& box, TCanvas& dc, int32_t x, int32_t y, TCompoundFragment& changed) {
  TDoc& doc = *box.Doc;
  const int32_t n = box.Lines ? box.Lines->Count : 0;
  std::vector<uint8_t> marked(static_cast<size_t>(n), 0);
  const int32_t origin = y + box.PixelInsets.top;
  const auto lineTop = [&](int32_t i) { return origin + doc.TwipsToPixelsY(box.Lines->Get<TLine>(i)->Top); };
  const auto lineBottom = [&](int32_t i) { return lineTop(i) + box.Lines->Get<TLine>(i)->GetPixelHeight(); };
  for (int32_t i = 0; i < n; ++i) {
    TLine* line = box.Lines->Get<TLine>(i);
    if (box.ChildCount() == 0 && !TouchesChangedRanges(*line, changed)) continue;
    // The changed line with the rows of its neighbours, which its glyphs may reach into.
    int32_t first = i, last = i;
    for (int32_t step = 0; step < kNeighbourRows && first > 0; ++step) {
      const int32_t j = IndexInBox(box, box.Lines->Get<TLine>(first - 1)->FirstOfRow());
      first = j >= 0 && j < first ? j : first - 1;
    }
    for (int32_t step = 0; step < kNeighbourRows && last < n - 1; ++step) {
      const int32_t j = IndexInBox(box, box.Lines->Get<TLine>(last + 1)->LastOfRow());
      last = j > last ? j : last + 1;
    }
    for (int32_t j = first; j <= last; ++j) marked[static_cast<size_t>(j)] = 1;
    int32_t top = std::min(lineTop(first), lineTop(i));
    int32_t bottom = std::max(lineBottom(last), lineBottom(i));
    // No line above the first one or below the last one repaints their glyphs' overhang: theirs
    // is taken with them, as far as the box, which clips it.
    if (first == 0) top = std::max(y, top - kGlyphOverhang);
    if (last == n - 1) bottom = std::min(y + box.PixelBounds.Height(), bottom + kGlyphOverhang);
    AddDirty(doc, TRect{x, top, x + box.PixelBounds.Width(), bottom});
    // Glyphs of the lines just outside may reach into the rectangle (descenders, tall accents):
    // they are drawn too, and only the rectangle is copied.
    if (first > 0) marked[static_cast<size_t>(first - 1)] = 1;
    if (last < n - 1) marked[static_cast<size_t>(last + 1)] = 1;
  }
  std::vector<int32_t> subset;
  std::vector<TTextRange> keys;
  for (int32_t i = 0; i < n; ++i)
    if (marked[static_cast<size_t>(i)]) subset.push_back(i);
  // Paragraph order, then line order within the paragraph.
  std::stable_sort(subset.begin(), subset.end(), [&](int32_t a, int32_t b) {
    const TLine* la = box.Lines->Get<TLine>(a);
    const TLine* lb = box.Lines->Get<TLine>(b);
    const int32_t pa = la->Par->GetIndex(), pb = lb->Par->GetIndex();
    return pa != pb ? pa < pb : la->Index < lb->Index;
  });
  if (!subset.empty()) PaintLines(box, dc, x, y, &subset);
  if (box.ChildCount() > 0) {
    // Children are painted whole: every one of their lines is repainted and recorded.
    TCompoundFragment* all = AcquireFragmentWithRange(TextRange(0, 0, doc.ParCount() - 1, doc.ParLength(doc.ParCount() - 1)));
    for (int32_t i = 0; i < box.ChildCount(); ++i) {
      TBox* child = box.Child(i);
      child->Paint(dc, x + child->PixelBounds.left, y + child->PixelBounds.top, all);
    }
    ReleaseFragment(all);
  }
}

void PaintCellBackground(TBox& cell, TCanvas& dc, const TRect& r) {
  TDoc& doc = *cell.Doc;
  if (OnScreen(doc)) {
    bool record = true;
    if (cell.Area == 3) {
      // A cell of a header or footer shows selected only on the page its part is edited on.
      int32_t first = 0, last = -1;
      const TCellBox* c = cell.FindCellBox();
      record = doc.ActiveHeaderFooter && doc.HeaderFooterPage == cell.Page->PageIndex && c &&
               doc.ContainerParRange(doc.ActiveHeaderFooter, first, last) &&
               c->CellRange.Start.Pos.Par >= first && c->CellRange.Start.Pos.Par <= last;
    }
    for (int layer = 0; record && layer < 4; ++layer) {
      if (!doc.EnterSelectionLayer(layer)) continue;
      if (cell.IsCellSelected()) AddSelection(doc, r);
      doc.LeaveSelectionLayer();
    }
  }
  const TColor shading = cell.GetCellShading();
  if (shading & 0xFF000000u) return;
  Fill(doc, dc, r, shading);
}

// The column line between each column and the next.
void PaintColumnLines(TBox& box, TCanvas& dc, int32_t x, int32_t y) {
  TDoc& doc = *box.Doc;
  const bool screen = OnScreen(doc);
  TColor color = static_cast<TColor>(GetPaletteColor(0));
  if (screen && doc.ActiveHeaderFooter && !doc.PreviewMode) color = static_cast<TColor>(ContrastToBackground(0xC0C0C0));
  const int32_t height = doc.TwipsToPixelsY(box.ColumnLineHeight);
  for (int32_t i = box.ChildCount() - 2; i >= 0; --i) {
    const TBox* column = box.Child(i);
    if (!(column->Flags & bfColumn)) continue;
    const int32_t right = x + column->PixelBounds.right;
    const int32_t top = y + column->PixelBounds.top;
    const int32_t half = doc.TwipsToPixelsX(8);
    const TRect band = screen ? TRect{right - FrameUnit(), top, right, top + height}
                              : TRect{right - std::max(half, 1) + (half > 0 ? 0 : 1), top, right + half, top + height};
    Fill(doc, dc, band, color);
  }
}

void PaintNoteSeparator(TBox& box, TCanvas& dc, int32_t x, int32_t y) {
  TDoc& doc = *box.Doc;
  const int32_t height = std::max(1, doc.TwipsToPixelsY(16));
  const int32_t width = std::min(doc.TwipsToPixelsX(2880),
                                 box.PixelBounds.Width() - box.PixelInsets.left - box.PixelInsets.right);
  TColor color = static_cast<TColor>(GetPaletteColor(0));
  if (OnScreen(doc) && !doc.PreviewMode) color = static_cast<TColor>(ContrastToBackground(0xC0C0C0));
  const int32_t left = x + box.PixelInsets.left;
  const int32_t top = y + (box.PixelInsets.top - height) / 2;
  if (width > 0) Fill(doc, dc, TRect{left, top, left + width, top + height}, color);
}

// Shapes of the page: 0 those behind the text, 1 the others, 2 the selection handles.
void PaintShapes(TPage& page, TCanvas& dc, int32_t x, int32_t y, int mode, int pass, bool partial) {
  if (!page.Shapes) return;
  TDoc& doc = *page.Doc;
  const bool screen = OnScreen(doc);
  const int32_t f = FrameUnit();
  for (int32_t i = 0; i < page.Shapes->Count; ++i) {
    TShape* shape = page.Shapes->Get<TShape>(i);
    if (mode != 2 && (shape->Layer == 3) != (pass == 1)) continue;
    const TRect r = ShapeRectAt(*shape, x, y);
    const bool selected = doc.SelectedObjects && doc.SelectedObjects->Contains(reinterpret_cast<TListItem>(shape));
    if (mode == 2) {
      if (!screen || !selected) continue;
      if (doc.ActiveHeaderFooter && doc.HeaderFooterPage != page.PageIndex) continue;
      dc.FrameRegion(TRegion(r), static_cast<TColor>(GetPaletteColor(0)), f, f);
      TShapeHandles handles;
      shape->GetHandles(handles);
      for (int h = 1; h <= 8; ++h) {
        const TRect& t = handles.Handles[h];
        if (t.IsEmpty()) continue;
        const TRect square{t.left + x, t.top + y, t.right + x, t.bottom + y};
        Fill(doc, dc, square, static_cast<TColor>(GetPaletteColor(3)));
        dc.FrameRegion(TRegion(square), static_cast<TColor>(GetPaletteColor(0)), f, f);
        if (partial) AddDirty(doc, square);
      }
      continue;
    }
    if ((mode == 0) != IsBehindText(*shape)) continue;
    if (screen && selected) {
      if (!partial) {
        const int32_t m = 2 * f;
        const TRect o{r.left - m, r.top - m, r.right + m, r.bottom + m};
        AddShapeFrame(doc, TRect{o.left, o.top, o.right, o.top + f});
        AddShapeFrame(doc, TRect{o.left, o.bottom - f, o.right, o.bottom});
        AddShapeFrame(doc, TRect{o.left, o.top, o.left + f, o.bottom});
        AddShapeFrame(doc, TRect{o.right - f, o.top, o.right, o.bottom});
        AddSelection(doc, r);
        shape->PaintState |= kShapeFrameDrawn;
      } else {
        AddDirty(doc, r);
        shape->PaintState &= static_cast<uint8_t>(~kShapeFrameDrawn);
      }
    }
    if (!shape->Picture) continue;
    TPictureDrawParams params;
    params.Canvas = &dc;
    params.Target = r;
    params.Flags = 2;
    // A shape anchored outside the part being edited is shown faded, as its text is.
    const int32_t anchor = AnchorParOf(*shape);
    if (anchor >= 0 && doc.IsParInactive(anchor)) params.State |= 2;
    shape->Draw(params);
  }
}

// A shape borrowed from another page for the paint, and how far it was moved (twips).
struct TBorrowedShape {
  TShape* Shape;
  TPoint Offset;
};

// Shapes placed relative to their paragraph or line move with the heading rows they are
// anchored in; those placed relative to the page or margins stay where they are.
bool MovesWithAnchor(const TShape& shape) {
  const int32_t kind = shape.Props.GetProp(spPosRelV);
  return kind == 2 || kind == 3;
}

// The shapes anchored in repeated heading rows, borrowed from the page the table starts on; the
// answer lists them for giving back.
std::vector<TBorrowedShape> CollectHeadingRowShapes(TPage& page) {
  std::vector<TBorrowedShape> borrowed;
  TDoc& doc = *page.Doc;
  std::vector<TTableBox*> tables;
  std::vector<TBox*> stack{&page};
  while (!stack.empty()) {
    TBox* b = stack.back();
    stack.pop_back();
    if (b->Kind == bkTable) tables.push_back(static_cast<TTableBox*>(b));
    for (int32_t i = 0; i < b->ChildCount(); ++i) stack.push_back(b->Child(i));
  }
  for (TTableBox* table : tables) {
    if ((table->Flags & bfTableStart) || table->HeadingBottom == 0) continue;
    TLine* first = doc.GetLine(table->TableId, 0);
    TTableBox* start = first && first->Box ? first->Box->FindTableBox() : nullptr;
    if (!start || !start->Page || start->Page == &page || !start->Page->Shapes) continue;
    const TPoint here = table->OffsetToAncestorTwips(0, 0, &page);
    const TPoint there = start->OffsetToAncestorTwips(0, 0, start->Page);
    for (int32_t i = 0; i < start->Page->Shapes->Count; ++i) {
      TShape* shape = start->Page->Shapes->Get<TShape>(i);
      const int32_t par = AnchorParOf(*shape);
      if (par < table->TableId || par >= table->HeadingEnd) continue;
      EnsureList(page.Shapes);
      if (page.Shapes->Contains(reinterpret_cast<TListItem>(shape))) continue;
      page.Shapes->Add(shape);
      const TPoint offset = MovesWithAnchor(*shape) ? TPoint{here.x - there.x, here.y - there.y} : TPoint{};
      shape->Current = OffsetRect(shape->Current, offset.x, offset.y);
      borrowed.push_back({shape, offset});
    }
  }
  return borrowed;
}

// The heading rows a continuation of a table repeats: the start piece's cell boxes, put in front
// of the box's children for the paint and moved across by the difference of their left insets.
class THeadingCells {
 public:
  explicit THeadingCells(TTableBox& table) : table_(table) {
    if ((table.Flags & bfTableStart) || table.HeadingBottom == 0) return;
    TLine* first = table.Doc->GetLine(table.TableId, 0);
    TTableBox* start = first && first->Box ? first->Box->FindTableBox() : nullptr;
    if (!start || start == &table) return;
    dx_ = table.Insets.left - start->Insets.left;
    pdx_ = table.PixelInsets.left - start->PixelInsets.left;
    for (int32_t i = 0; i < start->ChildCount(); ++i) {
      TBox* child = start->Child(i);
      if (child->Kind != bkCell || (child->Flags & bfHidden)) continue;
      if (static_cast<TCellBox*>(child)->RowRange.End.Pos.Par > table.HeadingEnd) continue;
      cells_.push_back(child);
    }
    for (size_t k = 0; k < cells_.size(); ++k) {
      table.Insert(static_cast<int32_t>(k), reinterpret_cast<TListItem>(cells_[k]));
      Move(*cells_[k], dx_, pdx_);
    }
  }
  ~THeadingCells() {
    for (TBox* cell : cells_) {
      Move(*cell, -dx_, -pdx_);
      table_.Remove(cell);
    }
  }
  THeadingCells(const THeadingCells&) = delete;
  THeadingCells& operator=(const THeadingCells&) = delete;

 private:
  static void Move(TBox& b, int32_t dx, int32_t pdx) {
    b.Bounds.left += dx;
    b.Bounds.right += dx;
    b.PixelBounds.left += pdx;
    b.PixelBounds.right += pdx;
  }
  TTableBox& table_;
  std::vector<TBox*> cells_;
  int32_t dx_ = 0, pdx_ = 0;
};

// A header or footer painted in full is laid out again for its page (its page fields show the
// page's values); the part's own lines, and the page's shape rectangles, are put back after.
class THeaderFooterRelayout {
 public:
  THeaderFooterRelayout(TBox& box, TPage& page) : doc_(*box.Doc), box_(box) {
    const int32_t par = &box == page.HeaderBox ? page.HeaderPar : &box == page.FooterBox ? page.FooterPar : 0;
    if (par <= 0 || par >= doc_.ParCount()) return;
    TField* container = doc_.ContainerOfPar(par);
    if (container && container == doc_.ActiveHeaderFooter && doc_.HeaderFooterPage == page.PageIndex) {
      // The edited part keeps its own lines; a relayout of the pages or entering its editing left
      // it none, and without them it would show empty until the next keystroke.
      if (!box.FindFirstLine(kAllAreas)) page.LayoutHeaderFooter(par);
      return;
    }
    first_ = par;
    last_ = par;
    if (container) doc_.ContainerParRange(container, first_, last_);
    first_ = std::max(first_, 0);
    last_ = std::min(last_, doc_.ParCount() - 1);
    lines_.emplace(doc_, first_, last_);
    if (page.Shapes)
      for (int32_t i = 0; i < page.Shapes->Count; ++i) shapes_.push_back({page.Shapes->Get<TShape>(i), page.Shapes->Get<TShape>(i)->Current});
    page.LayoutHeaderFooter(par);
  }
  ~THeaderFooterRelayout() {
    if (!lines_) return;
    box_.ReleaseChildren();
    for (const auto& [shape, rect] : shapes_) shape->Current = rect;
    lines_.reset();
    // The page fields were evaluated for this page: the index learns their places again.
    RefreshFieldIndexOf(doc_, first_, last_);
  }
  THeaderFooterRelayout(const THeaderFooterRelayout&) = delete;
  THeaderFooterRelayout& operator=(const THeaderFooterRelayout&) = delete;

 private:
  TDoc& doc_;
  TBox& box_;
  int32_t first_ = 0, last_ = -1;
  std::optional<TParLinesAside> lines_;
  std::vector<std::pair<TShape*, TRect>> shapes_;
};

// Whether a partial paint of the page has to become a full one: a shape selected now or at the
// last paint, with its frame drawn, free-floating or behind the text may have moved.
bool ShapesForceFullPaint(TPage& page, bool partial) {
  if (!page.Shapes) return false;
  TDoc& doc = *page.Doc;
  bool full = false;
  for (int32_t i = page.Shapes->Count - 1; i >= 0; --i) {
    TShape* shape = page.Shapes->Get<TShape>(i);
    const int32_t par = AnchorParOf(*shape);
    const bool selected = par >= 0 && doc.IsParWhollySelected(par);
    // A shape the text does not wrap round lies over lines a partial paint would draw anew.
    const bool overText = shape->Props.WrapType == 3 || IsBehindText(*shape);
    if (partial && (selected || (shape->PaintState & (kShapeWasSelected | kShapeFrameDrawn)) || overText)) full = true;
    shape->PaintState = static_cast<uint8_t>(selected ? shape->PaintState | kShapeWasSelected
                                                       : shape->PaintState & ~kShapeWasSelected);
  }
  return full;
}

void SortPageShapes(TPage& page) {
  if (!page.Shapes || page.Shapes->Count < 2) return;
  auto** items = reinterpret_cast<TShape**>(page.Shapes->Items);
  std::stable_sort(items, items + page.Shapes->Count, [](const TShape* a, const TShape* b) {
    const bool ha = a->Layer == 3, hb = b->Layer == 3;
    if (ha != hb) return ha;
    return a->Props.ZOrder < b->Props.ZOrder;
  });
}

// Saves the target's drawing state and the service bitmap's clip for one box, restored on leaving.
class TPaintStateScope {
 public:
  explicit TPaintStateScope(TCanvas& dc) : dc_(dc), depth_(dc.SaveState()) {}
  ~TPaintStateScope() { dc_.RestoreState(depth_); }
  TPaintStateScope(const TPaintStateScope&) = delete;
  TPaintStateScope& operator=(const TPaintStateScope&) = delete;

 private:
  TCanvas& dc_;
  int depth_;
};

// Box painting outside a page's passes draws every phase.
class TPhaseScope {
 public:
  explicit TPhaseScope(TDoc& doc) : doc_(doc), set_(doc.PaintPhase == 0) {
    if (set_) doc.PaintPhase = 7;
  }
  ~TPhaseScope() {
    if (set_) doc_.PaintPhase = 0;
  }
  TPhaseScope(const TPhaseScope&) = delete;
  TPhaseScope& operator=(const TPhaseScope&) = delete;

 private:
  TDoc& doc_;
  bool set_;
};

}  // namespace

void TBox::Paint(TCanvas& dc, int32_t x, int32_t y, TCompoundFragment* changedRanges) {
  TDoc& doc = *Doc;
  const bool screen = OnScreen(doc);
  const TRect r{x, y, x + PixelBounds.Width(), y + PixelBounds.Height()};
  if (Flags & bfHidden) return;
  if (screen) {
    if (!InUpdateRegion(doc, r)) return;
    if (doc.ActiveHeaderFooter && doc.HideBodyText && Parent && Area != 3) return;
  }
  TPage* page = Parent ? nullptr : static_cast<TPage*>(this);
  const bool pageChild = Parent && !Parent->Parent;
  std::optional<TPhaseScope> phase;
  if (!page && !pageChild) phase.emplace(doc);
  TPaintStateScope state(dc);

  TRect clipRect = r;
  std::vector<TBorrowedShape> borrowed;
  if (page) {
    if (Flags & bfRepeatHeading) borrowed = CollectHeadingRowShapes(*page);
    if (screen) {
      if (ShapesForceFullPaint(*page, changedRanges != nullptr)) {
        changedRanges = nullptr;
        AddDirty(doc, r);
      }
      if (!doc.PreviewMode) {
        if (doc.ViewKind == 0 && HoldsAnyLine(*this)) PaintMarginShading(*page, dc, x, y);
      } else {
        TMinMarginsKey paper;
        if (page->Section) paper = {page->Section->Page.Width, page->Section->Page.Height, page->Section->Page.Landscape ? 1 : 0};
        const TRect m = GetMinMargins(nullptr, paper);
        clipRect = TRect{r.left + doc.TwipsToPixelsX(m.left), r.top + doc.TwipsToPixelsY(m.top),
                         r.right - doc.TwipsToPixelsX(m.right), r.bottom - doc.TwipsToPixelsY(m.bottom)};
      }
    }
  }
  dc.IntersectClipRect(clipRect);
  TServiceClipScope serviceClip(doc, dc, &r);
  TPdfClipScope pdfClip(doc, (Flags & bfText) ? &r : nullptr);

  std::optional<THeaderFooterRelayout> relayout;
  if (Area == 3 && pageChild && !changedRanges) relayout.emplace(*this, *Page);

  if (!(Flags & bfText)) {
    if (Kind == bkCell && (doc.PaintPhase & 1)) PaintCellBackground(*this, dc, r);
    std::optional<THeadingCells> heading;
    if (Kind == bkTable) heading.emplace(static_cast<TTableBox&>(*this));
    if (page) {
      SortPageShapes(*page);
      for (int pass = 1; pass >= 0; --pass) {
        PaintShapes(*page, dc, x, y, 0, pass, changedRanges != nullptr);
        for (int32_t i = 0; i < ChildCount(); ++i) {
          TBox* child = Child(i);
          if ((child->Area == 3) != (pass == 1)) continue;
          child->Paint(dc, x + child->PixelBounds.left, y + child->PixelBounds.top, changedRanges);
        }
        PaintShapes(*page, dc, x, y, 1, pass, changedRanges != nullptr);
      }
    } else if (pageChild) {
      PaintPageChildPasses(*this, dc, x, y, changedRanges);
    } else {
      for (int32_t i = 0; i < ChildCount(); ++i) {
        TBox* child = Child(i);
        child->Paint(dc, x + child->PixelBounds.left, y + child->PixelBounds.top, changedRanges);
      }
    }
    if (Kind == bkTable && (doc.PaintPhase & 4)) PaintTableBorders(static_cast<TTableBox&>(*this), dc, x, y);
  } else if (!changedRanges) {
    PaintLines(*this, dc, x, y, nullptr);
    for (int32_t i = 0; i < ChildCount(); ++i) {
      TBox* child = Child(i);
      child->Paint(dc, x + child->PixelBounds.left, y + child->PixelBounds.top, nullptr);
    }
  } else {
    PaintChangedLines(*this, dc, x, y, *changedRanges);
  }
  relayout.reset();

  if ((doc.PaintPhase & 4) && Parent && Parent->Flags & bfColumn && PixelInsets.top > 0 &&
      ((Area == 1 && (doc.NoteSeparators & 1)) || (Area == 2 && (doc.NoteSeparators & 2))))
    PaintNoteSeparator(*this, dc, x, y);
  if (ColumnLineHeight != 0) PaintColumnLines(*this, dc, x, y);

  if (page) {
    for (const TBorrowedShape& b : borrowed) {
      b.Shape->Current = OffsetRect(b.Shape->Current, -b.Offset.x, -b.Offset.y);
      page->Shapes->Remove(b.Shape);
    }
    if (screen) {
      if (doc.ViewKind == 0 && !doc.PreviewMode && HoldsAnyLine(*this)) {
        if (ViewOptions.Flags & kViewTextBoundaries) PaintTextBoundaries(*page, dc, x, y);
        if (doc.ActiveHeaderFooter) PaintHeaderFooterLabels(*page, dc, x, y);
      }
      PaintTableHandles(*page, dc, x, y);
      PaintShapes(*page, dc, x, y, 2, 0, changedRanges != nullptr);
      PaintAnchorMarker(*page, dc, x, y);
    }
  }
}

namespace boxpaint {

bool TouchesChangedRanges(const TLine& line, const TCompoundFragment& changed) {
  TTextRange range;
  line.GetRange(range);
  for (int32_t i = 0; i < changed.Count(); ++i) {
    const TTextRange& c = *changed.Ranges(i);
    // An empty change (a position) still touches the line it lies on.
    if (IntersectTextRanges(nullptr, range, c) || IsPosInRangeInclusive(c.Start.Pos, range)) return true;
  }
  return false;
}

}  // namespace boxpaint
