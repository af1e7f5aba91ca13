// What lies under a point of a document window: the text position nearest to it, the character,
// line, page, box and table cell under it, links and fields, inline pictures and their handles,
// floating shapes with their handles and wrap outlines, table handles, borders and insertion
// markers, the selection margin and the gap above a page. The mouse handlers read the record
// and compute none of it again.
#pragma once

#include <cstdint>

#include "document/DocFormBase.h"
#include "document/TextPos.h"
#include "platform/rtl/Types.h"

class TBox;
class TCellBox;
class TDoc;
class TDocForm;
class TPage;
class TField;
class TShape;
class TTableBox;

// Pixel sizes at 96 DPI; the hit test scales them by the screen's density.
constexpr int32_t kHitMarginDistance = 8;  // left of a line's start: the selection margin
constexpr int32_t kHitPageGapBand = 5;     // the band above a page's top
constexpr int32_t kHitPageGapTopLimit = 10; // a page top this near the view's top doubles the band
constexpr int32_t kHitFoldButton = 9;      // a heading's fold button, across
constexpr int32_t kHitMarkerSize = 20;     // a table insertion marker's square
constexpr int32_t kHitTableMarginX = 30;   // how far beside a table its handles are sought
constexpr int32_t kHitTableMarginY = 15;   // and above and below the hovered one
constexpr int32_t kHitWrapVertex = 7;      // a wrap outline's vertex square
constexpr int32_t kHitLineTolerance = 2;   // how near a wrap outline's edge counts as on it
constexpr int32_t kHitStripOffset = 2;     // a table's selection strips and border bands, from the edge

struct THitTestRec {
  TBox* Box = nullptr;         // the innermost box under the point
  TBox* ContentBox = nullptr;  // the box whose lines hold the point
  // The text position nearest to the point: paragraph (INT32_MIN: none), offset, page (-1: on
  // no page), line of the paragraph.
  TLinePos Pos{};
  uint8_t InMargin = 0;
  uint8_t OnSelection = 0;
  uint8_t OnLink = 0;
  int32_t LineX = 0;  // x relative to the line's box, document view pixels
  TLinePos CharLeft{};
  TFoundWord Link{};
  uint8_t InLineV = 0;
  uint8_t InLineH = 0;
  // Left of the line's text: on its list number, on the fold button of its heading (InMargin
  // is then set too).
  uint8_t OnListNumber = 0;
  uint8_t OnFoldButton = 0;
  TLinePos CharPos{};  // the character that holds the point's x
  uint8_t OnPageGap = 0;
  // The table whose handles, borders and insertion markers were sought (the hovered one while
  // the point is near it), and the insertion marker under the point.
  TTableBox* TableBox = nullptr;
  TTableMarker TableMarker;
  TCellBox* CellBox = nullptr;
  // The table's selection strips: at a cell's left edge (the cell), at the top of a cell of the
  // first row (the column), left of a row's cells (the row; CellBox is then a cell of that row).
  uint8_t InCellZone = 0;
  uint8_t InColumnZone = 0;
  uint8_t InRowZone = 0;
  // The paragraph under the point when it is a folded heading of the main text (INT32_MIN: none).
  int32_t HeadingPar = INT32_MIN;
  // Spotlight is on and the point is on no line of the spotlighted range.
  uint8_t OutsideSpotlight = 0;

  // The character under the point is an inline object: the object and its rectangle (document
  // pixels); the handle (1-8) of the one selected inline picture under the point.
  uint8_t OnInlineObject = 0;
  TShape* InlineObject = nullptr;
  TRect InlineRect{};
  uint8_t InlineHandle = 0;

  // Floating shapes: the one under the point (nil for a shape behind text over text, unless Alt
  // is held or the point is on a selected shape's frame), the anchor marker of the selected
  // shapes, and a selected shape's resize handle (1-8) with its shape. ShapePage is the page of
  // Shape or HandleShape (-1: none).
  TShape* Shape = nullptr;
  uint8_t OnShapeFrame = 0;
  uint8_t OnAnchorMarker = 0;
  uint8_t ShapeHandle = 0;
  TShape* HandleShape = nullptr;
  int32_t ShapePage = -1;
  // The wrap outline of the shape whose outline is being edited: the vertex under the point
  // (-1: none), the edge (1 + index of its first vertex; 0: none), and the vertex or the point on
  // the edge in outline units (0 to 21600 across the shape).
  int32_t WrapVertex = -1;
  int32_t WrapEdge = 0;
  TPoint WrapPoint{};

  // A table's move handle (page view only) and resize handle, and the cell border under the
  // point: 4 a cell's left border, 5 its right border, 7 its bottom border. Grab is the offset
  // from the point to the handle or the border (document pixels).
  uint8_t OnTableMoveHandle = 0;
  uint8_t OnTableResizeHandle = 0;
  uint8_t BorderKind = 0;
  TCellBox* BorderCellBox = nullptr;
  int32_t GrabX = 0, GrabY = 0;

  // Fields at the character under the point: a field (not an index, a table of contents or a
  // hyperlink), a hyperlink field, a note's text, a note mark, a note's own number mark.
  TField* Field = nullptr;
  TField* HyperlinkField = nullptr;
  TField* Kind2Field = nullptr;
  TField* NoteMarkField = nullptr;
  TField* NoteField = nullptr;
};

// Fills the record for a client point of the window; the story mask (bits of the document's
// stories, 0 for all) restricts the boxes searched.
void HitTest(TDocForm& window, int32_t x, int32_t y, THitTestRec& hit, uint8_t storyMask = 0);
// A client point in the wrap outline units of a shape: 0 to 21600 across its width and down its
// height.
TPoint PointToWrapUnits(TDocForm& window, const TShape& shape, int32_t x, int32_t y);
// The page of an index (nil when there is none), whether a floating shape stands on a page, and
// whether it is one of the selected shapes.
TPage* DocPage(TDoc& doc, int32_t index);
bool ShapeOnPage(const TPage& page, const TShape* shape);
bool ShapeSelected(TDoc& doc, const TShape* shape);
