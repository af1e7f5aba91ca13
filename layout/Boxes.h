// The box tree of laid-out pages. Each page (TPage) is the root of a tree of boxes: the body box,
// column boxes, note areas, header and footer boxes, text boxes that hold lines, table boxes and
// cell boxes. A box's child boxes are its TList items, in layout order; a text box lists its
// lines, and each line refers back to it. Boxes are pooled per kind and reset field by field when
// taken again, because pagination builds and throws away trees for every page it tries.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "document/TextPos.h"
#include "foundation/Containers.h"
#include "platform/gfx/GfxTypes.h"

class TCanvas;
class TCompoundFragment;
class TDoc;
class TPar;
struct TShapePageBox;
class TPage;
class TSection;
class TTableRow;
struct TLine;
struct TTableCell;

// Flags of TBox::Flags.
enum TBoxFlag : uint32_t {
  bfBody = 0x1,             // the body box of a page (holds the column boxes)
  bfColumn = 0x2,           // a column box (holds the area boxes of its column)
  bfFlow = 0x4,             // text flows into it: area, header, footer and cell boxes
  bfText = 0x8,             // a text box: its Lines are drawn
  bfTable = 0x10,           // a TTableBox
  bfCell = 0x20,            // a TCellBox (always with bfFlow)
  bfCellStart = 0x40,       // the cell's content starts in this box
  bfCellComplete = 0x80,    // the cell's content ends in this box
  bfFirstRow = 0x100,       // a cell of the first row placed in its table box
  bfRowEnd = 0x200,         // the row-end box (CellIndex -1): no borders of its own
  bfHidden = 0x400,         // placeholder of a vertically merged cell: neither painted nor hit
  bfTableStart = 0x800,     // the table starts in this table box (move handle)
  bfTableEnd = 0x1000,      // the table ends in this table box (resize handle)
  bfKeepShapes = 0x2000,    // on a page while a snapshot is restored: Shapes stays as it is
  bfFromBottom = 0x4000,    // a footer box placed from the page's bottom edge
  bfRepeatHeading = 0x8000, // a page holding a table box that repeats heading rows
  bfExclusion = 0x10000,    // a drop-cap box that text flows around
  bfSettled = 0x20000,      // a table box whose cells stay as they are, bar those it names open
};

// What box layout reports of a range it was asked to lay out (one byte; several may be set).
enum TLayoutResult : uint8_t {
  lrOverflow = 0x01,      // nothing could be placed, or an attempt was rolled back
  lrShapesMoved = 0x02,   // a floating shape was placed: the page is laid out again
  lrRangeDone = 0x04,
  lrBoxFull = 0x08,
  lrPageBreak = 0x10,
  lrColumnBreak = 0x20,
  lrSectionEnd = 0x40,
};

// Box kinds: the class and the pool of a box.
enum TBoxKind : uint8_t { bkBox = 0, bkCell = 1, bkTable = 2, bkPage = 3 };

// Areas: the story a box shows (the numbers of TDoc::GetStoryOfPar); kNoArea for none.
constexpr uint8_t kNoArea = 255;
// A set of areas 0-7 as bits; the empty set stands for every area.
using TAreaSet = uint8_t;
constexpr TAreaSet AreaSet(std::initializer_list<int> areas) {
  TAreaSet set = 0;
  for (int a : areas) set = static_cast<TAreaSet>(set | (1u << a));
  return set;
}
constexpr TAreaSet kAllAreas = 0;
constexpr TAreaSet kNoteAndBodyAreas = AreaSet({0, 1, 2});

class TCellBox;
class TTableBox;

class TBox : public TList {
 public:
  TBox() = default;
  // Detaches the lines that still refer to the box, returns its line list to the list pool and
  // destroys the child boxes. Only the pool trim (and tests holding boxes of their own) destroy
  // boxes; the tree gives them back with Release.
  ~TBox() override;
  TBox(const TBox&) = delete;
  TBox& operator=(const TBox&) = delete;

  TDoc* Doc = nullptr;
  uint32_t Flags = 0;
  uint8_t Kind = bkBox;
  uint8_t Area = kNoArea;
  uint8_t Depth = 0;          // working value of TPage::FindBoxAt
  uint8_t ColumnIndex = 255;  // 255: a single-column flow, or not the page view
  TBox* Parent = nullptr;
  TPage* Page = nullptr;      // the root of the tree (a page is its own)
  TList* Lines = nullptr;     // TLine*, not owned; nil until the box holds lines
  TRect Bounds{};             // twips, relative to the parent's origin
  TRect PixelBounds{};        // pixels at the zoom, relative to the parent (a page: its view position)
  int32_t MaxHeight = 0x7FFFFFFF;
  TRect Insets{};
  TRect PixelInsets{};
  int16_t ColumnLineHeight = 0;
  int16_t LayoutWord = 0;
  int32_t LayoutMark = 0;     // a text box: the height of its content (twips)
  int32_t DistanceX = 0;      // working values of TPage::FindBoxAt
  int32_t DistanceY = 0;

  int32_t ChildCount() const { return Count; }
  TBox* Child(int32_t i) const { return Get<TBox>(i); }
  bool HoldsLines() const { return Lines && Lines->Count > 0; }
  bool PassesAreas(TAreaSet areas) const {
    return areas == kAllAreas || Area == kNoArea || (Area < 8 && (areas & (1u << Area)));
  }

  // Lifetime: the box and its subtree go back to their pools.
  void Release();
  void ReleaseChildren();

  // Coordinates: the point (x, y) given in this box moved into an ancestor's (nil: the view's).
  TPoint OffsetToAncestorTwips(int32_t x, int32_t y, const TBox* ancestor) const;
  TPoint OffsetToAncestor(int32_t x, int32_t y, const TBox* ancestor) const;
  TPoint ToDocCoords(int32_t x, int32_t y) const { return OffsetToAncestor(x, y, nullptr); }
  TPoint GetDocOrigin() const { return ToDocCoords(0, 0); }
  TPoint ToPageCoords(int32_t x, int32_t y) const;

  // Walks up the tree, the box itself included.
  TBox* FindColumnBox();
  TBox* FindFlowBox();
  TCellBox* FindCellBox();
  TTableBox* FindTableBox();
  // The column's child of the area, made when missing.
  TBox* GetAreaBox(uint8_t area);

  // The box of the subtree (this one included) nearest to a pixel point given relative to this
  // box, as TPage::FindBoxAt.
  TBox* FindBoxAt(int32_t x, int32_t y, TAreaSet areas, bool anyBox);

  // Lines of the boxes of the subtree that pass an area set (a box that fails is skipped with
  // its subtree), depth first.
  TLine* FindFirstLine(TAreaSet areas);
  TLine* FindLastLine(TAreaSet areas);
  // A new list from the list pool; the caller releases it.
  TList* CollectLines(TAreaSet areas);
  int32_t CountLines(TAreaSet areas);

  // Other queries.
  bool IsCellSelected();
  TColor GetCellShading();
  int32_t GetTextWidth(int32_t par);
  int32_t GetMarkerZoneWidth() const;

  // Geometry: pixel values of the whole subtree, and stacking the children vertically.
  void ComputePixelGeometry();
  void AlignChildrenTop();
  void AlignChildrenCenter();
  void AlignChildrenBottom(bool moveShapes);
  void StackAreaChildren();

  // Box layout (layout/BoxLayout.cpp). LayoutRange pours the paragraphs of a range into this box
  // and moves the range's start past what it placed; LayoutParagraph, on a lines box, places the
  // lines of a range inside one paragraph. Both answer TLayoutResult flags.
  uint8_t LayoutRange(TTextRange& range);
  uint8_t LayoutParagraph(TTextRange& range);
  // Grows a child by growth twips, asking the ancestors for room. Without force the growth is
  // all or nothing; with force the child gets what room there is and the answer is true.
  bool GrowChild(TBox* child, int32_t growth, bool force, int32_t& granted);
  // No line anywhere in the subtree.
  bool IsEmpty();
  // Nothing on the page comes before this box in its flow: content placed here could go nowhere
  // higher.
  bool IsAtTop();
  // Every line of the boxes whose Area is in the set belongs to a paragraph inside the range.
  bool LinesWithinRange(TAreaSet areas, const TTextRange& range);
  bool HasAncestor(const TBox* other) const;
  bool IsInFooter() const;

  // Painting (layout/BoxPaint.cpp): the box and its subtree at (x, y) pixels on dc. With changed
  // ranges only the lines touching them are painted again, and their rectangles are added to the
  // document's dirty region.
  void Paint(TCanvas& dc, int32_t x, int32_t y, TCompoundFragment* changedRanges);

 private:
  void StackFrom(int32_t y);
  // Lays out the footnotes a line just placed in this lines box refers to in its column's
  // footnote area (layout/BoxLayoutNotes.cpp); false when one did not fit whole (what did not
  // fit stays in the page's pending notes).
  bool LayoutFootnotesOf(TLine& line);
  // Advances the page's running note numbers past the line's note marks.
  void CountNotesOf(const TLine& line);
  // In a note area: whether the note's own number mark in the paragraph shows another number than
  // when its line was measured (the mark then remembers the new one).
  bool NoteMarkChanged(TPar& par);
  // Floating shapes (layout/BoxLayoutShapes.cpp): places the shapes anchored in a line that the
  // page does not hold yet (true when one was placed), and the rectangles, relative to this
  // lines box's inner top-left corner, that the page's shapes keep the text of a paragraph clear
  // of (nil when none; from the memory pool).
  bool PlaceAnchoredShapes(TLine& line);
  TMemory* CollectExclusions(TPar& par);
  TShapePageBox ShapePageBox(int32_t par);
  // Drop caps (layout/BoxLayoutDropCaps.cpp): puts a paragraph's drop-cap line into a box of its
  // own (bfExclusion) at the top of this lines box's next line, growing this box to hold it
  // (forced when asked), and adds the box's rectangle to the exclusions the rest of the paragraph
  // flows around. False, with nothing made, when the box cannot grow enough.
  bool PlaceDropCap(TLine& cap, bool force, TMemory*& exclusions);
  // Appends the rectangles of this lines box's drop-cap boxes, relative to its inner top-left
  // corner, to the exclusions (made when nil).
  void AddExclusionBoxes(TMemory*& exclusions) const;
};

class TCellBox : public TBox {
 public:
  TCellBox() { Kind = bkCell; }
  int32_t CellIndex = -1;        // in its row; -1 for the row-end box
  TTextRange CellRange{};
  TTableCell* CellRec = nullptr;  // the cell's record inside Row's format
  int32_t MergeLastRow = 0;
  TTableRow* Row = nullptr;
  TTextRange RowRange{};
  // The index of the row table layout made the box for: a merged cell's box continued into a
  // later piece names its first row as Row but stands in for this one.
  int32_t PlacedRow = 0;
  // The pixel widths of the cell record's left, top, right and bottom borders. Layout keeps
  // them here rather than in the document's record, so that a row format never carries values
  // of one zoom into comparisons, copies or undo.
  int32_t BorderPixels[4] = {0, 0, 0, 0};

  // Left and right edge in twips; (0x3FFFFFFF, 0x3FFFFFFF) for the row-end box.
  void GetHorizontalExtent(int32_t& left, int32_t& right) const;
  // Stacks the content by the cell's vertical alignment.
  void AlignContent();
};

class TTableBox : public TBox {
 public:
  TTableBox() { Kind = bkTable; }
  int32_t TableId = 0;  // the table's first paragraph
  TRect TableRect{};
  TRect TablePixelRect{};
  TRect MoveHandleRect{};    // pixels, relative to the table box
  TRect ResizeHandleRect{};
  int32_t HeadingRowCount = 0;
  int32_t HeadingBottom = 0;
  int32_t HeadingEnd = 0;
  // With bfSettled, table layout changes no cell of the box (nor anything inside one) but the
  // cell it is laying out, or, between cells, the open cells (those of the row before, merged
  // ones included, which it still gives their common bottom); a snapshot records only those
  // and the count of children, so that laying out a row costs in proportion to the row.
  TBox* LayingOut = nullptr;
  const std::vector<TCellBox*>* OpenCells = nullptr;
};

class TPage : public TBox {
 public:
  TPage() {
    Kind = bkPage;
    Page = this;
  }
  // Frees the rectangle copy, the shape list, the pending notes and the snapshots.
  ~TPage() override;

  int32_t PageIndex = 0;
  TSection* Section = nullptr;
  int32_t HeaderPar = 0;  // 0: none
  int32_t FooterPar = 0;
  // The first paragraph of the header and footer story when HeaderPar and FooterPar were set:
  // paragraphs inserted or removed before it since move them.
  int32_t HeaderStoryFirst = 0;
  TBox* HeaderBox = nullptr;
  TBox* FooterBox = nullptr;
  // The header and footer slots of the section (THeaderFooterSlot) that the page's kind calls for
  // (a first, an odd or an even page), whether or not they hold a container; -1 until placed.
  int8_t HeaderSlot = -1;
  int8_t FooterSlot = -1;
  int32_t FootnoteNumber = 0;
  int32_t EndnoteNumber = 0;
  TCompoundFragment* PendingNotes1 = nullptr;  // pooled
  TCompoundFragment* PendingNotes2 = nullptr;
  TList* Snapshots = nullptr;      // TMemory* snapshot buffers, newest last
  TList* Shapes = nullptr;         // TShape*, the floating shapes placed on the page
  TList* AnchoredShapes = nullptr;
  int32_t HiddenTop = 0;
  std::unique_ptr<TMemory> ShapeRectsCopy;

  // Line look-ups over the page.
  int32_t LineIndexOnPage(const TLine& line);
  int32_t FirstLineOfParOnPage(int32_t par);
  TSection* GetSection();
  int32_t GetTopMargin();
  int32_t GetBottomMargin();
  // The box nearest to a pixel point in page coordinates; nil when no box is a candidate.
  TBox* FindBoxAt(int32_t x, int32_t y, TAreaSet areas, bool anyBox);

  // Layout snapshots: save, restore to the newest (it stays), drop one or the newest. A restore
  // brings back every box of the tree as it was, except the cells of settled table boxes that
  // the snapshot did not record, which nothing changed meanwhile.
  void SaveLayoutState();
  void RestoreLayoutState();
  void DropLayoutState(TMemory* snapshot);
  void DropLastLayoutState();

  // Headers and footers of the page.
  void LayoutHeaderFooter(int32_t par);
  void ClearEditedHeaderFooter();
  void ResetActiveHeaderFooterBox();
  void FixShapeRects();
  // Whether the page shows the anchor marker of the selected shapes; its rectangle (view pixels)
  // goes to the document's AnchorMarkerRect.
  bool GetAnchorMarkerRect();

 private:
  void ReleasePageState();
  friend class TBox;
};

// A box of a kind (bkBox, bkCell, bkTable) for a parent, from the kind's pool or new. The caller
// appends it to the parent.
TBox* NewBox(TBox* parent, uint8_t kind);
// A page for a document (kind bkPage), from the page pool or new.
TPage* NewBox(TDoc* doc);

// The box pools: created by the document unit's start-up; the trim destroys the free boxes and
// cuts each slot list back to 32 slots.
void InitBoxPools();
int32_t BoxPoolCount(uint8_t kind);
int32_t BoxPoolSlots(uint8_t kind);
// Whether a box waits in its kind's pool (for tests).
bool BoxPoolContains(const TBox* box);
void TrimBoxPools();
