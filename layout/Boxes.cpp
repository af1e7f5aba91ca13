/*
 * Keeps the box tree of the layout: makes and recycles boxes, and answers questions about lines,
 * margins, pixel rectangles, alignment and the box under a point. Boxes come from NewBox, which
 * prefers a pooled one, and go back with their whole subtree through Release. Child rectangles are
 * relative to the parent, so page positions are summed along the Parent chain. Layout in twips has
 * to be settled before ComputePixelGeometry runs, and hit testing reads the pixel rectangles that
 * it leaves.
 */
#include "layout/Boxes.h"

#include <algorithm>

#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/Tables.h"
#include "document/ViewState.h"
#include "foundation/ColorReduce.h"
#include "foundation/ConfigMan.h"
#include "layout/Lines.h"
#include "layout/ScreenSizes.h"

// ----- The pools ----------------------------------------------------------------------------------

namespace {

// Indexed by box kind, like the array of pools, so a new kind needs an entry here and a larger
// count in the loops over the four pools.
constexpr int32_t kInitialPoolSlots[4] = {16384, 4096, 32, 512};
constexpr int32_t kTrimmedPoolSlots = 32;
constexpr int32_t kNoLimit = 0x7FFFFFFF;

// The free boxes of one kind: slots 0..Count-1 of the list.
struct TBoxPool {
  // Slots->Count is the room for free boxes, while Count says how many are there; entries from
  // Count upward are not read.
  TList* Slots = nullptr;
  int32_t Count = 0;
};

TBoxPool* Pools() {
  static TBoxPool* pools = [] {  // lives to the end of the process
    auto* p = new TBoxPool[4];
    for (int k = 0; k < 4; ++k) p[k].Slots = CreateListOfCount(kInitialPoolSlots[k]);
    return p;
  }();
  return pools;
}

// The box must not be in the pool already: a second entry would let TakeBox hand the same box to
// two owners.
void PutInPool(TBox* box) {
  TBoxPool& pool = Pools()[box->Kind];
  // A full pool doubles, so 32 slots become 64; the lower bound keeps the growth from starting at
  // zero.
  if (pool.Count == pool.Slots->Count) pool.Slots->SetCount(std::max(kTrimmedPoolSlots, pool.Count * 2));
  (*pool.Slots)[pool.Count++] = reinterpret_cast<TListItem>(box);
}

// A page gets its Shapes list here once. Release just empties that list, so a page taken from the
// pool still has it.
TBox* CreateBox(uint8_t kind) {
  switch (kind) {
    case bkCell:
      return new TCellBox();
    case bkTable:
      return new TTableBox();
    case bkPage: {
      auto* page = new TPage();
      page->Shapes = AcquireList();
      return page;
    }
    default:
      return new TBox();
  }
}

// A box of the kind: the newest free one, reset field by field, or a new one.
TBox* TakeBox(uint8_t kind) {
  TBoxPool& pool = Pools()[kind];
  if (pool.Count == 0) return CreateBox(kind);
  auto* box = pool.Slots->Get<TBox>(--pool.Count);
  (*pool.Slots)[pool.Count] = 0;
  // Release has already emptied the lines and children, and NewBox sets Area, Doc and the links to
  // the parent. A field added to a box type that must start fresh needs its reset here, or a
  // recycled box brings along its last value.
  box->Flags = 0;
  box->Bounds = TRect{};
  box->Insets = TRect{};
  box->LayoutWord = 0;
  box->LayoutMark = 0;
  box->ColumnIndex = 255;
  box->ColumnLineHeight = 0;
  if (kind == bkTable) {
    auto* table = static_cast<TTableBox*>(box);
    table->HeadingRowCount = table->HeadingBottom = table->HeadingEnd = 0;
    table->LayingOut = nullptr;
    table->OpenCells = nullptr;
  } else if (kind == bkPage) {
    auto* page = static_cast<TPage*>(box);
    page->HeaderPar = page->FooterPar = page->HeaderStoryFirst = 0;
    page->HeaderBox = page->FooterBox = nullptr;
    page->HeaderSlot = page->FooterSlot = -1;
    page->FootnoteNumber = page->EndnoteNumber = 0;
    page->HiddenTop = 0;
    // A page taken again belongs to no section and no place until pagination gives it them.
    page->PageIndex = 0;
    page->Section = nullptr;
  }
  return box;
}

// Lines of the box that still name it as theirs leave it.
void DetachLines(TBox& box, int32_t from) {
  // A line may have been given to another box meanwhile; clearing its Box without the comparison
  // would cut it off from its new place.
  for (int32_t i = from; i < box.Lines->Count; ++i) {
    TLine* line = box.Lines->Get<TLine>(i);
    if (line && line->Box == &box) line->Box = nullptr;
  }
}

}  // namespace

// Forces the first call of Pools, so the lists are allocated now and not when the first box is
// needed.
void InitBoxPools() { Pools(); }

int32_t BoxPoolCount(uint8_t kind) { return Pools()[kind].Count; }
int32_t BoxPoolSlots(uint8_t kind) { return Pools()[kind].Slots->Count; }

// Searches the pool from end to end, and reads Kind first, so the pointer must belong to a box
// that has not been deleted.
bool BoxPoolContains(const TBox* box) {
  const TBoxPool& pool = Pools()[box->Kind];
  for (int32_t i = 0; i < pool.Count; ++i)
    if (pool.Slots->Get<TBox>(i) == box) return true;
  return false;
}

// Deletes the free boxes and leaves those still in use alone. With Count back at 0, the next box
// released goes into slot 0 and old entries are overwritten before they can be read.
void TrimBoxPools() {
  for (int k = 0; k < 4; ++k) {
    TBoxPool& pool = Pools()[k];
    for (int32_t i = 0; i < pool.Count; ++i) delete pool.Slots->Get<TBox>(i);
    pool.Count = 0;
    pool.Slots->SetCount(kTrimmedPoolSlots);
    pool.Slots->SetCapacity(kTrimmedPoolSlots);
  }
}

// Sets the box's link to its parent but does not enter it among the parent's children; the caller
// does that with Add, as GetAreaBox shows. Page and Doc are copied now, so the parent must already
// have its own.
TBox* NewBox(TBox* parent, uint8_t kind) {
  TBox* box = TakeBox(kind);
  box->Area = kNoArea;
  box->Parent = parent;
  box->Page = parent ? parent->Page : nullptr;  // a page is its own Page
  box->Doc = parent ? parent->Doc : nullptr;
  box->MaxHeight = kNoLimit;
  return box;
}

// Pages are made through this overload because it leaves Page as it is; the other one would
// overwrite the page's pointer to itself with the parent's Page or null.
TPage* NewBox(TDoc* doc) {
  auto* page = static_cast<TPage*>(TakeBox(bkPage));
  page->Area = kNoArea;
  page->Doc = doc;
  return page;
}

// ----- Lifetime -----------------------------------------------------------------------------------

TBox::~TBox() {
  // Lines outlive the box, so they are detached before it goes. Children are deleted here, not
  // returned to the pools as Release does.
  if (Lines) {
    DetachLines(*this, 0);
    ReleaseList(Lines);
    Lines = nullptr;
  }
  for (int32_t i = 0; i < Count; ++i) delete Child(i);
  Clear();
}

TPage::~TPage() {
  // Must come before the lists are given back, since it takes the snapshots out of their list one
  // at a time. Shapes and Snapshots as list objects survive Release and are handed back here.
  ReleasePageState();
  if (Shapes) ReleaseList(Shapes);
  if (Snapshots) ReleaseList(Snapshots);
}

// Hands the box and its subtree to the pools, children first and the box itself last, when nothing
// more is read from it. The parent's entry is not removed, so the caller has to drop it, as
// ReleaseChildren does with Clear.
void TBox::Release() {
  // A table box given back is no longer the one under the mouse.
  if (Kind == bkTable && Doc && Doc->Form && Doc->Form->HoveredTableBox == this) {
    Doc->Form->HoveredTableBox = nullptr;
    Doc->Form->HoveredTableMarker = TTableMarker{};
  }
  if (Lines) {
    DetachLines(*this, 0);
    Lines->Clear();
  }
  ReleaseChildren();
  if (Kind == bkPage) static_cast<TPage*>(this)->ReleasePageState();
  PutInPool(this);
}

void TBox::ReleaseChildren() {
  for (int32_t i = 0; i < Count; ++i) Child(i)->Release();
  Clear();
}

// Runs from both Release and the destructor, so a page deleted out of the pool passes through
// twice; everything is left empty or null for the second pass.
void TPage::ReleasePageState() {
  if (Shapes) Shapes->Clear();
  // A snapshot holds pooled copies of its own: they go back with it.
  while (Snapshots && Snapshots->Count > 0) DropLastLayoutState();
  ShapeRectsCopy.reset();
  if (PendingNotes1) ReleaseFragment(PendingNotes1);
  if (PendingNotes2) ReleaseFragment(PendingNotes2);
  PendingNotes1 = PendingNotes2 = nullptr;
  // The anchors met on this page mean nothing on the page the box becomes next.
  if (AnchoredShapes) ReleaseList(AnchoredShapes);
  AnchoredShapes = nullptr;
}

// ----- Coordinates --------------------------------------------------------------------------------

TPoint TBox::OffsetToAncestorTwips(int32_t x, int32_t y, const TBox* ancestor) const {
  // The ancestor's own offset is not added, so the result is relative to its corner. With x = 5 in
  // a box at 10, inside a box at 200 on the page, the page as ancestor gives 215. An ancestor that
  // is not on the chain, or null, makes the walk run past the root.
  for (const TBox* b = this; b && b != ancestor; b = b->Parent) {
    x += b->Bounds.left;
    y += b->Bounds.top;
  }
  return TPoint{x, y};
}

TPoint TBox::OffsetToAncestor(int32_t x, int32_t y, const TBox* ancestor) const {
  // Sums offsets that were each converted to pixels already, so the result can differ by a few
  // pixels from converting the twips sum. ComputePixelGeometry must have run.
  for (const TBox* b = this; b && b != ancestor; b = b->Parent) {
    x += b->PixelBounds.left;
    y += b->PixelBounds.top;
  }
  return TPoint{x, y};
}

TPoint TBox::ToPageCoords(int32_t x, int32_t y) const { return OffsetToAncestor(x, y, Page); }

// ----- Walks up the tree --------------------------------------------------------------------------

namespace {
// The walk starts with the box itself, and one matching flag is enough. Null comes back when no
// box on the chain has it.
TBox* NearestWith(TBox* box, uint32_t flags) {
  while (box && !(box->Flags & flags)) box = box->Parent;
  return box;
}
}  // namespace

TBox* TBox::FindColumnBox() { return NearestWith(this, bfColumn); }

// Outside a column, tables and cells are passed over even if they carry bfFlow, so text in a cell
// finds the flow around its table.
TBox* TBox::FindFlowBox() {
  if (TBox* column = FindColumnBox()) return column;
  TBox* box = this;
  while (box && !((box->Flags & bfFlow) && !(box->Flags & (bfTable | bfCell)))) box = box->Parent;
  return box;
}

// The cast is unchecked: bfCell may be set just on boxes created as TCellBox, and likewise bfTable
// on TTableBox.
TCellBox* TBox::FindCellBox() { return static_cast<TCellBox*>(NearestWith(this, bfCell)); }

TTableBox* TBox::FindTableBox() { return static_cast<TTableBox*>(NearestWith(this, bfTable)); }

// A lookup with a side effect: if the column has no box for the area yet, an empty one is appended
// to it. Null means there is no column above this box.
TBox* TBox::GetAreaBox(uint8_t area) {
  TBox* column = FindColumnBox();
  if (!column) return nullptr;
  for (int32_t i = column->Count - 1; i >= 0; --i)
    if (column->Child(i)->Area == area) return column->Child(i);
  TBox* box = NewBox(column, bkBox);
  box->Flags |= bfFlow;
  box->Area = area;
  // The width and not column->Bounds.right, because the new box is measured from the column's
  // corner: a column from 1440 to 5760 gives 4320.
  box->Bounds.right = column->Bounds.Width();
  box->Insets.left = column->Insets.left;
  box->Insets.right = column->Insets.right;
  column->Add(box);
  return box;
}

// ----- Lines of a subtree -------------------------------------------------------------------------

TLine* TBox::FindFirstLine(TAreaSet areas) {
  // The areas are tested on the way down, so a box that fails takes its whole subtree out of the
  // search.
  if (!PassesAreas(areas)) return nullptr;
  if (HoldsLines()) return Lines->Get<TLine>(0);
  for (int32_t i = 0; i < Count; ++i)
    if (TLine* line = Child(i)->FindFirstLine(areas)) return line;
  return nullptr;
}

TLine* TBox::FindLastLine(TAreaSet areas) {
  if (!PassesAreas(areas)) return nullptr;
  if (HoldsLines()) return Lines->Get<TLine>(Lines->Count - 1);
  for (int32_t i = Count - 1; i >= 0; --i)
    if (TLine* line = Child(i)->FindLastLine(areas)) return line;
  return nullptr;
}

namespace {
void AppendLines(TBox& box, TAreaSet areas, TList& out) {
  if (!box.PassesAreas(areas)) return;
  if (box.Lines)
    for (int32_t i = 0; i < box.Lines->Count; ++i)
      if (TLine* line = box.Lines->Get<TLine>(i)) out.Add(line);
  for (int32_t i = 0; i < box.Count; ++i) AppendLines(*box.Child(i), areas, out);
}
}  // namespace

// The caller owns the list and gives it back with ReleaseList.
TList* TBox::CollectLines(TAreaSet areas) {
  TList* list = AcquireList();
  AppendLines(*this, areas, *list);
  return list;
}

// Follows the same rules as AppendLines, skipping empty entries, so the result equals the length
// of CollectLines without building a list.
int32_t TBox::CountLines(TAreaSet areas) {
  if (!PassesAreas(areas)) return 0;
  int32_t n = 0;
  if (Lines)
    for (int32_t i = 0; i < Lines->Count; ++i) n += Lines->Get<TLine>(i) != nullptr;
  for (int32_t i = Count - 1; i >= 0; --i) n += Child(i)->CountLines(areas);
  return n;
}

namespace {
// Counts the lines before the target line; true once the target's box was reached.
bool CountLinesBefore(const TBox& box, const TLine& target, bool headerArea, int32_t& n) {
  // Lines in area 3 and all others are numbered separately, so boxes of the other group add
  // nothing. With body boxes of 10 and 7 lines, a target at BoxIndex 3 in the second gives 13.
  if (box.HoldsLines()) {
    if (&box == target.Box) {
      n += target.BoxIndex;
      return true;
    }
    if ((box.Area == 3) == headerArea) n += box.Lines->Count;
  }
  for (int32_t i = 0; i < box.Count; ++i)
    if (CountLinesBefore(*box.Child(i), target, headerArea, n)) return true;
  return false;
}
}  // namespace

// If the line's box is not on this page, the result is the count of its whole group and not an
// error value.
int32_t TPage::LineIndexOnPage(const TLine& line) {
  int32_t n = 0;
  CountLinesBefore(*this, line, line.Box && line.Box->Area == 3, n);
  return n;
}

// Returns kNoLimit, not -1, when the paragraph has no line on this page.
int32_t TPage::FirstLineOfParOnPage(int32_t par) {
  const TPar* p = Doc->Par(par);
  TList* lines = CollectLines(AreaSet({Doc->GetStoryOfPar(par)}));
  int32_t first = kNoLimit;
  for (int32_t i = 0; i < lines->Count; ++i) {
    const TLine* line = lines->Get<TLine>(i);
    if (line->Par == p) first = std::min(first, line->Index);
  }
  ReleaseList(lines);
  return first;
}

// Derived from the first line found on the page, not from the Section member that the margin
// methods read; null for a page without such lines.
TSection* TPage::GetSection() {
  TLine* line = FindFirstLine(kNoteAndBodyAreas);
  return line ? Doc->GetParSection(line->Par->GetIndex()) : nullptr;
}

// A header that reaches below the margin pushes the text down: margin 1440 and header bottom 1800
// give 1800.
int32_t TPage::GetTopMargin() {
  int32_t margin = Section ? Section->Page.MarginTop : 0;
  return HeaderBox ? std::max(margin, HeaderBox->Bounds.bottom) : margin;
}

// The footer's share is measured up from the page's lower edge: height 15840 and footer top 14000
// give 1840, which wins over a margin of 1440.
int32_t TPage::GetBottomMargin() {
  int32_t margin = Section ? Section->Page.MarginBottom : 0;
  return FooterBox ? std::max(margin, Bounds.Height() - FooterBox->Bounds.top) : margin;
}

// ----- Other queries ------------------------------------------------------------------------------

bool TBox::IsCellSelected() {
  // What counts is whether the end of the cell's range lies in the selection, so selecting part of
  // the text inside does not select the cell.
  if (!Doc->HasSelection()) return false;
  const TCellBox* cell = FindCellBox();
  return cell && IsPosInFragment(cell->CellRange.End.Pos, *Doc->Selection);
}

TColor TBox::GetCellShading() {
  constexpr TColor kAutomatic = 0xFF000000u;
  const TCellBox* cell = FindCellBox();
  if (!cell || cell->CellIndex == -1 || !cell->CellRec) return kAutomatic;
  TColor color = cell->CellRec->Shading;
  // The automatic value marks the absence of a colour and must come back unchanged, so it is kept
  // out of the lightening.
  if (color != kAutomatic && Doc->IsParInactive(cell->CellRange.Start.Pos.Par)) color = LightenColor(color);
  return color;
}

// A cell stores just its right edge; the left one is the right edge of the cell before it, or the
// row's LeftEdge for the first. With LeftEdge 0 and right edges 2000 and 5000, cell 1 spans 2000
// to 5000. Each bound may be kNoCellBound by itself, for instance left when Row is null.
void TCellBox::GetHorizontalExtent(int32_t& left, int32_t& right) const {
  left = right = kNoCellBound;
  if (CellIndex < 0 || !CellRec) return;
  right = CellRec->RightEdge;
  if (CellIndex == 0)
    left = Row ? Row->Format.LeftEdge : kNoCellBound;
  else
    left = Row && CellIndex <= kMaxRowCells ? Row->Format.Cells[CellIndex - 1].RightEdge : kNoCellBound;
}

int32_t TBox::GetTextWidth(int32_t par) {
  // The draft views share one text width, whatever the sections' pages.
  if (Doc->ViewKind == 0 || Doc->IsTablePar(par)) return Bounds.Width() - Insets.left - Insets.right;
  return Doc->GetDraftTextWidth();
}

// One and a half mark units, but no more than the left inset: a unit of 10 gives 15, or 12 where
// the inset is 12.
int32_t TBox::GetMarkerZoneWidth() const { return std::min(PixelInsets.left, ScreenSize(ssMarkUnit) * 3 / 2); }

// ----- Geometry -----------------------------------------------------------------------------------

void TBox::ComputePixelGeometry() {
  // Computed outside an arrangement (printing, a picture of the page): the next arrangement
  // computes every page again.
  if (Kind == bkPage && !Doc->Arranging) Doc->GeometryStaleFrom = 0;
  Doc->TwipsRectToPixels(Bounds, PixelBounds);
  // Rounding can carry a child's edge a pixel past its parent, so right and bottom are cut to the
  // parent's size. The parent's PixelBounds must therefore be current before this box is computed.
  if (Parent) {
    PixelBounds.right = std::min(PixelBounds.right, Parent->PixelBounds.Width());
    PixelBounds.bottom = std::min(PixelBounds.bottom, Parent->PixelBounds.Height());
  }
  Doc->TwipsRectToPixels(Insets, PixelInsets);
  if (Kind == bkTable) {
    auto* table = static_cast<TTableBox*>(this);
    Doc->TwipsRectToPixels(table->TableRect, table->TablePixelRect);
    const TRect& t = table->TablePixelRect;
    const int32_t handle = ScreenSize(ssHandle);
    if (Flags & bfTableStart) {
      // The move handle sits above and left of the table, pushed back onto the page.
      TRect r{t.left - handle, t.top - handle, t.left, t.top};
      TPoint corner = ToPageCoords(r.left, r.top);
      // Here the corner is measured from the end of the page's top inset. A corner at 30 with an
      // inset of 50 becomes -20, and the handle moves down by 20.
      if (Page && (Doc->ViewKind != 0 || (ViewOptions.Flags & kViewWhiteSpaceHidden))) corner.y -= Page->PixelInsets.top;
      // Page coordinates serve just to find the shift; the stored rectangle stays relative to the
      // table box.
      const int32_t dx = std::max(0, -corner.x), dy = std::max(0, -corner.y);
      table->MoveHandleRect = TRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }
    if (Flags & bfTableEnd) {
      const int32_t size = handle / 2 + 1;
      TRect r{t.right, t.bottom, t.right + size, t.bottom + size};
      int32_t dx = 0, dy = 0;
      if (Page) {
        // The lower right corner decides: on a page 800 pixels wide, a corner at 803 pulls the
        // handle 3 pixels to the left.
        TPoint corner = ToPageCoords(r.right, r.bottom);
        dx = std::max(0, corner.x - Page->PixelBounds.Width());
        dy = std::max(0, corner.y - Page->PixelBounds.Height());
      }
      table->ResizeHandleRect = TRect{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
    }
  } else if (Kind == bkCell && !(Flags & (bfHidden | bfRowEnd))) {
    auto* cell = static_cast<TCellBox*>(this);
    if (cell->CellRec)
      for (int side = 0; side < 4; ++side) {
        // Left and right borders are as thick as a horizontal extent, top and bottom vertically.
        const int32_t twips = cell->CellRec->Borders[side].Width;
        int32_t pixels = side % 2 == 0 ? Doc->TwipsToPixelsX(twips) : Doc->TwipsToPixelsY(twips);
        // A thin border that converts to 0 pixels still gets one, while a width of 0 stays 0.
        if (twips != 0 && pixels < 1) pixels = 1;
        cell->BorderPixels[side] = pixels;
      }
  }
  // Children come last because they are cut to the PixelBounds set above.
  for (int32_t i = Count - 1; i >= 0; --i) Child(i)->ComputePixelGeometry();
}

// Heights are kept and gaps closed: from 100, children of 240 and 300 land at 100 to 340 and 340
// to 640.
void TBox::StackFrom(int32_t y) {
  for (int32_t i = 0; i < Count; ++i) {
    TBox* child = Child(i);
    const int32_t h = child->Bounds.Height();
    child->Bounds.top = y;
    child->Bounds.bottom = y + h;
    y += h;
  }
}

void TBox::AlignChildrenTop() { StackFrom(Insets.top); }

void TBox::AlignChildrenCenter() {
  if (Count == 0) return;
  // Reads the used height off the first and last child, so the children must already be stacked
  // without gaps. Height 1000, insets of 50 and 500 used leave 400 free, and the stack starts at
  // 250.
  const int32_t used = Child(Count - 1)->Bounds.bottom - Child(0)->Bounds.top;
  const int32_t free = Bounds.Height() - Insets.bottom - Insets.top - used;
  StackFrom(Insets.top + free / 2);
}

namespace {
// The laid-out line that holds a shape's anchor; nil while its paragraph has no lines.
TLine* AnchorLine(const TShape& shape, TDoc& doc) {
  int32_t par = 0, offset = 0;
  if (!shape.AnchorPos(par, offset) || par < 0 || par >= doc.ParCount()) return nullptr;
  TPar* p = doc.Par(par);
  if (p->LineCount() == 0) return nullptr;
  return p->GetLine(p->LineOfOffset(offset, 0, false));
}

// A box counts as inside itself. A null box, as on a line detached from its box, counts as
// outside.
bool IsInside(const TBox* box, const TBox* ancestor) {
  while (box && box != ancestor) box = box->Parent;
  return box != nullptr;
}
}  // namespace

// Stacks upward from the lower inset, last child first. The shapes are moved by the first child's
// new top, which is the distance moved just when the children began at 0: height 1000, no inset
// and children of 300 and 400 give 300. A second call with moveShapes would move the shapes again.
void TBox::AlignChildrenBottom(bool moveShapes) {
  int32_t y = Bounds.Height() - Insets.bottom;
  for (int32_t i = Count - 1; i >= 0; --i) {
    TBox* child = Child(i);
    const int32_t h = child->Bounds.Height();
    child->Bounds.bottom = y;
    child->Bounds.top = y - h;
    y -= h;
  }
  if (!moveShapes || Count == 0 || Child(0)->Bounds.top == 0 || !Page || !Page->Shapes) return;
  // Shapes anchored in this box move down with its text.
  const int32_t shift = Child(0)->Bounds.top;
  for (int32_t i = 0; i < Page->Shapes->Count; ++i) {
    TShape* shape = Page->Shapes->Get<TShape>(i);
    const TLine* anchor = AnchorLine(*shape, *Doc);
    if (anchor && IsInside(anchor->Box, this)) shape->ShiftVertically(shift);
  }
}

// The cell's height and its children's heights must be final. A cell without a record is aligned
// to the top.
void TCellBox::AlignContent() {
  if (Count == 0) return;
  switch (CellRec ? CellRec->VertAlign : 0) {
    case 1:
      AlignChildrenCenter();
      break;
    case 2:
      AlignChildrenBottom(false);
      break;
    default:
      AlignChildrenTop();
  }
}

// Children of other areas keep their position and take up no room in the stack.
void TBox::StackAreaChildren() {
  int32_t y = Insets.top;
  for (int32_t i = 0; i < Count; ++i) {
    TBox* child = Child(i);
    if (child->Area != 0 && child->Area != 3) continue;
    const int32_t h = child->Bounds.Height();
    child->Bounds.top = y;
    child->Bounds.bottom = y + h;
    y += h;
  }
}

// ----- Hit testing --------------------------------------------------------------------------------

namespace {

struct TBoxSearch {
  TAreaSet Areas;
  bool AnyBox;
  TBox* Best = nullptr;
  int32_t BestSum = 2 * 0x3FFFFFFF;
  int BestContaining = -1;
};

// containing: the depth of the nearest box above that contains the point (-1: none).
void Visit(TBoxSearch& s, TBox& box, int32_t x, int32_t y, int depth, int containing) {
  // A hidden box or one outside the areas is left out with its subtree, and its distances keep the
  // values of an earlier search.
  if ((box.Flags & bfHidden) || !box.PassesAreas(s.Areas)) return;
  const int32_t w = box.PixelBounds.Width(), h = box.PixelBounds.Height();
  // The distance to the nearest pixel inside: for a width of 100, x = 99 gives 0, x = 100 gives 1
  // and x = -3 gives 3.
  box.DistanceX = x < 0 ? -x : x >= w ? x - (w - 1) : 0;
  box.DistanceY = y < 0 ? -y : y >= h ? y - (h - 1) : 0;
  box.Depth = static_cast<uint8_t>(std::min(depth, 255));
  const bool contains = box.DistanceX == 0 && box.DistanceY == 0;
  if (contains) containing = depth;
  if (s.AnyBox || box.HoldsLines()) {
    const int32_t sum = box.DistanceX + box.DistanceY;
    // A box that contains the point replaces the best so far, so a child visited after its parent
    // wins. Otherwise the deeper containing ancestor decides before distance: a point beside the
    // text of a cell finds that cell's lines even if a neighbour's are nearer. Equal distances go
    // to the box visited later.
    const bool wins = contains || !s.Best || containing > s.BestContaining ||
                      (containing == s.BestContaining && !(s.BestSum < sum));
    if (wins) {
      s.Best = &box;
      s.BestSum = sum;
      s.BestContaining = containing;
    }
  }
  // Going from last to first makes the earlier sibling win a tie.
  for (int32_t i = box.Count - 1; i >= 0; --i) {
    TBox& child = *box.Child(i);
    Visit(s, child, x - child.PixelBounds.left, y - child.PixelBounds.top, depth + 1, containing);
  }
}

}  // namespace

// The point is relative to this box's own corner, in pixels.
TBox* TBox::FindBoxAt(int32_t x, int32_t y, TAreaSet areas, bool anyBox) {
  TBoxSearch s{areas, anyBox};
  Visit(s, *this, x, y, 0, -1);
  return s.Best;
}

// The search starts at the children, so the page itself is not a result even with anyBox, and its
// own flags and area are not tested.
TBox* TPage::FindBoxAt(int32_t x, int32_t y, TAreaSet areas, bool anyBox) {
  TBoxSearch s{areas, anyBox};
  for (int32_t i = Count - 1; i >= 0; --i) {
    TBox& child = *Child(i);
    Visit(s, child, x - child.PixelBounds.left, y - child.PixelBounds.top, 0, -1);
  }
  return s.Best;
}

// ----- Shapes, headers and footers ----------------------------------------------------------------

void TPage::FixShapeRects() {
  // Shapes laid out inside a box have rectangles relative to it; this turns them into page twips.
  // It must run once the boxes have their final Bounds and before they are released. Clearing
  // LayoutBox keeps a second call from adding the offset again.
  if (!Shapes) return;
  for (int32_t i = 0; i < Shapes->Count; ++i) {
    TShape* shape = Shapes->Get<TShape>(i);
    if (!shape->LayoutBox) continue;
    const TPoint offset = shape->LayoutBox->OffsetToAncestorTwips(0, 0, this);
    shape->Current.left += offset.x;
    shape->Current.right += offset.x;
    shape->Current.top += offset.y;
    shape->Current.bottom += offset.y;
    shape->LayoutBox = nullptr;
  }
}

void TPage::ClearEditedHeaderFooter() {
  int32_t first = -1, last = -1;
  // HeaderPar and FooterPar are 0 on a page without them, so a first paragraph of 0 must not be
  // compared.
  if (!Doc->ActiveHeaderFooter || !Doc->ContainerParRange(Doc->ActiveHeaderFooter, first, last) || first <= 0) return;
  if (first == HeaderPar) {
    // Just the content goes; the box stays with its Bounds, which GetTopMargin still reads.
    if (HeaderBox) HeaderBox->ReleaseChildren();
  } else if (first == FooterPar) {
    if (FooterBox) FooterBox->ReleaseChildren();
  }
}

void TPage::ResetActiveHeaderFooterBox() { ClearEditedHeaderFooter(); }
