// The document bar's options as the [View] "Flags" word keeps them, and the bar's position, rows
// and side width as "DocBar" and "DocBarWidth" keep them, read with their fallbacks. The command
// layer switches them; the shell's bar reads them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/ConfigMan.h"

enum : uint32_t {
  kDocBarHideForOne = 0x100,         // hidden while fewer than two documents are open
  kDocBarExtensions = 0x80,          // tab captions keep the file's extension
  kDocBarSorted = 0x400,             // tabs sorted by file name
  kDocBarHorizontal = 0x800,         // horizontal tabs at the left or right (vertical otherwise)
  kDocBarCentred = 0x8000,           // one row of tabs is centred
  kDocBarMaxWidth = 0x10000,         // the bar spans the whole window at the top or bottom
  kDocBarDoubleClickSaves = 0x20000000,
};

// Positions: 0 in the toolbar band, 1 top, 2 bottom, 3 left, 4 right.
enum : uint8_t { dbpEmbedded = 0, dbpTop = 1, dbpBottom = 2, dbpLeft = 3, dbpRight = 4 };

inline bool DocBarOption(uint32_t bit) { return (ViewOptions.Flags & bit) != 0; }
// A stored position outside 0-4 reads as the bottom.
inline uint8_t GetDocBarPosition() {
  return ViewOptions.DocBar[1] <= dbpRight ? ViewOptions.DocBar[1] : static_cast<uint8_t>(dbpBottom);
}
// 1 to 5 rows.
inline int32_t DocBarRows() { return std::clamp<int32_t>(ViewOptions.DocBar[2], 1, 5); }
// At the left or right with vertical tabs.
inline bool IsVerticalDocBar() {
  const uint8_t pos = GetDocBarPosition();
  return (pos == dbpLeft || pos == dbpRight) && !DocBarOption(kDocBarHorizontal);
}
