// What lies under a point of a document window: the text position nearest to it, the character,
// line, page, box and table cell under it, links, the selection margin and the gap above a page.
#pragma once

#include <cstdint>

#include "document/DocFormBase.h"
#include "document/TextPos.h"
#include "platform/rtl/Types.h"

class TBox;
class TCellBox;
class TDocForm;
class TTableBox;

// Pixel sizes at 96 DPI; the hit test scales them by the screen's density.
constexpr int32_t kHitMarginDistance = 8;  // left of a line's start: the selection margin
constexpr int32_t kHitPageGapBand = 5;     // the band above a page's top
constexpr int32_t kHitFoldButton = 9;      // a heading's fold button, across
constexpr int32_t kHitMarkerSize = 20;     // a table insertion marker's square
constexpr int32_t kHitTableMarginX = 30;   // how far beside a table its handles are sought
constexpr int32_t kHitTableMarginY = 15;   // and above and below the hovered one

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
};

// Fills the record for a client point of the window; the story mask (bits of the document's
// stories, 0 for all) restricts the boxes searched.
void HitTest(TDocForm& window, int32_t x, int32_t y, THitTestRec& hit, uint8_t storyMask = 0);
