// What the left button's press leaves for the moves and the release that follow it in a document
// window (docwindow/MouseDown.cpp, MouseMove.cpp, MouseUp.cpp).
#pragma once

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "document/TextPos.h"
#include "platform/rtl/Types.h"

class TBox;
class TDocForm;
class TShape;
class TShapeProps;
class TTableRow;
class TTableBox;
class TCellBox;
struct THitTestRec;
struct TRowFormat;

struct TMouseInput {
  // The cursor at the latest press (x INT32_MIN once a drag selection left the drag distance),
  // and where a press armed a drag that waits for the drag distance (screen pixels).
  TPoint ButtonDownScreenPos{INT32_MIN, INT32_MIN};
  TPoint DragOriginScreenPos{};
  // The latest double click: its tick (0: no triple click may follow) and its screen point.
  uint32_t LastDoubleClickTime = 0;
  TPoint LastDoubleClickPos{};
  // Where a character-wise drag selection was pressed, and the first paragraph of the cell a
  // cell, row or column selection started in (a paragraph, not the box: a relayout during the
  // drag gives boxes back).
  TLinePos PressHitPos{};
  int32_t PressCellPar = -1;
  // Where a press on a link field happened (client pixels): only a release at that very point
  // follows the link.
  TPoint LinkPressPoint{};
  // A move or resize of floating shapes: the grabbed shape and its page, the handle (1-8, 1 2 3
  // top, 4 5 sides, 6 7 8 bottom; 0 a move), the grab offset (a move: the mouse's document pixel
  // point less the shape's; a resize: from the mouse to the grabbed edges, client pixels),
  // whether the mouse left the drag distance, and the shift (a move) or the new size (a resize)
  // chosen so far in twips.
  struct TShapeDrag {
    TShape* Shape = nullptr;
    int32_t Page = -1;
    uint8_t Handle = 0;
    TPoint Grab{};
    bool Moved = false;
    int32_t DX = 0, DY = 0;
    int32_t Width = 0, Height = 0;
    // A drag of the selected shapes' anchor marker: the paragraph and offset chosen so far (-1:
    // none yet).
    int32_t AnchorPar = -1, AnchorOffset = 0;
  } ShapeDrag;
  // A table drag: the table's first paragraph, the rows it changes, and how far a vertical
  // border may go without Shift or Ctrl (twips; INT32_MIN and INT32_MAX: no limit).
  // A vertex of the current shape's wrap outline being dragged: its index (a negative -e: a new
  // vertex after edge e) and its point in outline units.
  int32_t WrapVertex = 0;
  TPoint WrapPoint{};
  int32_t DragTablePar = -1;
  std::vector<TTableRow*> DragRows;
  int32_t BorderLeftLimit = INT32_MIN, BorderRightLimit = INT32_MAX;
};

// Selection units of a drag (SelectUnit).
enum : uint8_t {
  suChars = 0,
  suSentences = 1,
  suLines = 2,
  suParagraphs = 3,
  suWords = 4,
  suCells = 5,
  suColumns = 6,
  suRows = 7,
};

// Whether a screen point has left the system's drag distance around another.
bool LeftDragDistance(TPoint from, TPoint to);
class TCompoundFragment;
class TDoc;
// Takes a range out of the ranges: trims those that share an end with it, splits those around it.
// A part kept before it ends at the previous paragraph's end rather than at a paragraph's start.
void TakeOutRange(TDoc& doc, TCompoundFragment& f, const TTextRange& r);
// The shift state (1 Shift, 4 Ctrl) of a mouse message's key state.
uint8_t ShiftOfKeys(uint32_t keys);
// Whether a press at this tick follows the latest double click closely enough to be a triple click.
bool IsTripleClick(const TMouseInput& mouse, uint32_t now);

// ----- Floating shapes under the mouse (docwindow/MouseObjects.cpp) -----
// A press on a floating shape or on a handle of a selected one: selects, toggles, and arms a move
// or a resize. False when the press is not the shapes' (the text takes it).
bool PressShape(TDocForm& form, uint32_t keys, int32_t x, int32_t y, const THitTestRec& hit);
// Carries on the move or resize of shapes; answers the pointer.
int32_t DragShapeTo(TDocForm& form, int32_t x, int32_t y);
// The release of a shape move or resize (the window's mode flags at the release): one operation.
void ApplyShapeDrag(TDocForm& form, uint32_t state);
// A press on the anchor marker starts dragging it; false when the press is not on it.
bool PressAnchorMarker(TDocForm& form, const THitTestRec& hit);
// Carries on the anchor drag: the nearest line to the point becomes the candidate, which the view
// shows with the marker. Answers the pointer.
int32_t DragAnchorTo(TDocForm& form, int32_t x, int32_t y);
// The release: the selected shapes take the candidate as their anchor, staying where they are on
// the page, as one operation.
void ApplyAnchorDrag(TDocForm& form);
// The pointer over a resize handle (1-8).
int32_t HandlePointer(uint8_t handle);
// A copy of the shape's properties that puts it at a new rectangle on its page (twips), keeping
// what its offsets are measured from; moves and resizes by mouse and by key share it.
TShapeProps ShapePropsAtRect(const TShape& shape, const TRect& now);
// The positions in twips a shape of a size may snap to on a page: the outer and inner edges of the
// box and of every box inside it, each as the shape's near edge and as its far edge.
std::vector<int32_t> CollectSnapEdges(const TBox& box, int32_t size, bool vertical);

// ----- Table drags (docwindow/MouseTables.cpp) -----
// The table's handle or border the hit found, as a drag takes it: kind 1 the move handle, 2 the
// resize handle, 3 a border (BorderKind 4 a row's left edge, 5 a boundary right of a cell, 7 a
// row's bottom), with the border's position in twips (x, or the row's bottom for kind 7) and its
// cell box.
struct TTableHandleHit {
  uint8_t Kind = 0;
  uint8_t BorderKind = 0;
  TTableBox* Table = nullptr;
  TCellBox* Cell = nullptr;
  int32_t BorderTwips = 0;
  int32_t BorderPixel = 0;  // the border's x (vertical) or y (bottom), document pixels
  // A bottom border: its row and the row's top (document pixels).
  TTableRow* Row = nullptr;
  int32_t RowTop = 0;
};
TTableHandleHit TableHandleOf(TDocForm& form, const THitTestRec& hit);
int32_t TableHandlePointer(const TTableHandleHit& at);
// A press on a table's insertion marker (the hit's marker) adds the row or the column it stands
// for as one operation; a column is refused with a message when a row already has as many cells
// as a row can hold, and nothing changes in a read-only document. False when the hit has no
// marker.
bool PressTableMarker(TDocForm& form, const THitTestRec& hit);
// A press on a table's handle or border starts the drag; false when the press is not one.
bool PressTableDrag(TDocForm& form, uint32_t keys, int32_t x, int32_t y, const THitTestRec& hit);
// The release of a table drag (keys: the key state at the release): one operation on the rows.
void ApplyTableDrag(TDocForm& form, uint32_t keys);
// Moves a vertical border of rows by the keys' mode: 0 only the two neighbouring cells change, 1
// (Shift) the cells on its right move along, 2 (Ctrl) both sides are rescaled so the outer edges
// stay, 3 as 2 with only the selected cells of each row (per row and cell; all of a side where
// none is selected). The border is found in each row within 4 twips. Mode 0 holds the border
// between the limits.
void ApplyBorderMove(std::vector<TRowFormat>& rows, int32_t border, int32_t chosen, uint8_t mode, int32_t leftLimit,
                     int32_t rightLimit, const std::vector<std::vector<bool>>* selected = nullptr);
// Whether Shift and Ctrl modes may move a border of these rows: every vertically merged cell on
// the moving side keeps all its rows among them.
bool BorderMoveModeAllowed(const std::vector<TTableRow*>& tableRows, const std::vector<TTableRow*>& rows, int32_t border);
// Two lists of (left, right) edges agree when each pair does within 4 twips.
bool SameEdgeLists(const std::vector<std::pair<int32_t, int32_t>>& a, const std::vector<std::pair<int32_t, int32_t>>& b);

// ----- Alt block selection (docwindow/MouseBlock.cpp) -----
// Makes the block from the press to a position (x from its line's box, as the hit test gives it)
// the selection: in each line between them, the characters between the two x values. Nothing
// happens while the position and x stay the same.
void ApplyBlockSelection(TDocForm& form, const TLinePos& current, int32_t currentX);
// The characters [first, last) of a line between two x values (its box's pixels): the boundary
// nearest the left x (a tie to the right) to the boundary nearest the right x (a tie to the
// left); a paragraph's mark never belongs to a block.
struct TLine;
void BlockCharRange(TLine& line, int32_t x1, int32_t x2, int32_t& first, int32_t& last);

// ----- Inline pictures (docwindow/MouseObjects.cpp) -----
// A press on a resize handle of the one selected inline picture starts its resize; false when
// the press is not on one.
bool PressInlineHandle(TDocForm& form, int32_t x, int32_t y, const THitTestRec& hit);
// The release of an inline picture resize: the new scales, within 5 % and 1000 %, as one operation.
void ApplyInlineResize(TDocForm& form);

// ----- Wrap outlines (docwindow/MouseObjects.cpp) -----
// Whether Ctrl+click may delete a vertex: an outline keeps three at least.
bool WrapVertexDeletable(const TShape& shape);
// A press on the outline: Ctrl+click on a vertex deletes it, a press on a vertex or an edge
// starts dragging it (a new vertex on an edge). False when the press is not on the outline.
bool PressWrapPoint(TDocForm& form, uint32_t keys, int32_t x, int32_t y, const THitTestRec& hit);
void DragWrapPointTo(TDocForm& form, int32_t x, int32_t y);
// The release: the moved or new vertex goes into the outline as one operation.
void ApplyWrapPointDrag(TDocForm& form);
