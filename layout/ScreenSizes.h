// The sizes painting uses on the screen, given in pixels at 96 pixels per inch and scaled to the
// screen's resolution.
#pragma once

#include <cstdint>

enum TScreenSize : uint8_t {
  ssFrameUnit,          // 1: the width of frames and bars
  ssHighlightFrame,     // 2: the frame of the framed hover highlight
  ssHandle,             // 15: the side of a table's move handle (shape handles too)
  ssTableHandleUnit,    // 20: the table insertion markers and the drag guide
  ssAnchorMarkerWidth,  // 14 x 15: the anchor marker of a floating shape
  ssAnchorMarkerHeight,
  ssMarkUnit,           // 9: fold buttons and the marks left of the text
  ssCaretGap,           // 4: the room kept below the caret when it is scrolled into view
  ssPageGap,            // 10: between pages and around the arrangement
  ssPreviewMargin,      // 10: the room kept round a page in previews and page miniatures
  ssMiniLinePitch,      // 2: the distance of the text bars of a page miniature
  ssMiniUnit,           // 1: the height of a text bar, the unit of a page miniature's marks
  // Derived from the scaled frame unit, not scaled again.
  ssFrameUnit2,
  ssFrameUnit3,
  ssFrameUnit4,
  ssScreenSizeCount
};

// The size for the screen resolution of the interface metrics: the 96-ppi size times the
// resolution / 96, truncated.
int32_t ScreenSize(TScreenSize size);
