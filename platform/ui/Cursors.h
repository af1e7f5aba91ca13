// The program's cursor numbers: 0-9 name the desktop's cursors (1 arrow, 2 and 4 the diagonal
// resize cursors, 3 north-south, 5 west-east, 7 not allowed, 8 pointing hand, 9 I-beam), 10 and
// above the program's own pictures (resources/cursors/N.txt: a "hotspot x y" line, then rows of
// '.' clear, 'X' black, 'o' white, 'y' yellow and 'r' red pixels). CursorFromNumber turns such a
// number into the window layer's cursor (crSizeNS, crNo, ... or the own number itself).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/gfx/GfxTypes.h"

class TCanvas;

// Numbers the toolbars use.
constexpr int kSizeNSCursorNumber = 3;  // north-south sizing
constexpr int kNotAllowedCursor = 7;
constexpr int kMoveCursor = 11;    // an arrow with a dotted rectangle
constexpr int kRemoveCursor = 40;  // an arrow with a crossed box

int CursorFromNumber(int number);

struct TCursorPicture {
  int32_t Width = 0, Height = 0, HotX = 0, HotY = 0;
  std::vector<uint32_t> Pixels;  // 0xAARRGGBB, row by row
};
// The picture of an own cursor (number 10 or above); false when there is none.
bool OwnCursorPicture(int cursor, TCursorPicture& out);
// Parses the text form; false for a malformed picture.
bool ParseCursorPicture(std::string_view text, TCursorPicture& out);
// Draws a picture's opaque pixels with its top-left corner at `at` (the pan origin shows one).
void DrawCursorPicture(TCanvas& canvas, TPoint at, const TCursorPicture& picture);
