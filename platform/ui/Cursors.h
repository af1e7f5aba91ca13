// The program's cursor numbers: 1-9 name the desktop's cursors in the numbering the program's
// parts use, 10 and above the program's own pictures (resources/cursors/N.txt: a "hotspot x y"
// line, then rows of '.' clear, 'X' black and 'o' white pixels). CursorFromNumber turns such a
// number into the window layer's cursor (crSizeNS, crNo, ... or the own number itself).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Numbers the toolbars use.
constexpr int kSizeNSCursorNumber = 3;   // north-south sizing
constexpr int kNotAllowedCursor = 7;
constexpr int kMoveCursor = 11;          // an arrow with a dotted rectangle
constexpr int kRemoveCursor = 40;        // an arrow with a crossed box

int CursorFromNumber(int number);

struct TCursorPicture {
  int32_t Width = 0, Height = 0, HotX = 0, HotY = 0;
  std::vector<uint32_t> Pixels;  // 0xAARRGGBB, row by row
};
// The picture of an own cursor (number 10 or above); false when there is none.
bool OwnCursorPicture(int cursor, TCursorPicture& out);
// Parses the text form; false for a malformed picture.
bool ParseCursorPicture(std::string_view text, TCursorPicture& out);
