// The boxes that hold laid-out lines: as much of the box tree as lines refer to so far. A line
// knows its box; a box lists its lines (a line's BoxIndex is its slot there) and its page.
#pragma once

#include <cstdint>

#include "foundation/Containers.h"

class TDoc;
class TPage;

class TBox : public TList {
 public:
  TDoc* Doc = nullptr;
  uint32_t Flags = 0;
  uint8_t Kind = 0;
  TBox* Parent = nullptr;
  TPage* Page = nullptr;
  TList* Lines = nullptr;  // TLine*, not owned; nil when the box holds none
};

class TPage : public TBox {
 public:
  TPage() {
    Kind = 3;
    Page = this;
  }
  int32_t PageIndex = 0;
};
