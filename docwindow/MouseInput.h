// What the left button's press leaves for the moves and the release that follow it in a document
// window (docwindow/MouseDown.cpp, MouseMove.cpp, MouseUp.cpp).
#pragma once

#include <climits>
#include <cstdint>

#include "document/TextPos.h"
#include "platform/rtl/Types.h"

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
// Whether a press at this tick follows the latest double click closely enough to be a triple click.
bool IsTripleClick(const TMouseInput& mouse, uint32_t now);
