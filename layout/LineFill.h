// What breaking a paragraph asks of line filling before the first line is filled.
#pragma once

#include <cstdint>

class TField;
class TPar;

// Makes the paragraph's tab stops the ones the tabs of the lines go to.
void PrepareLineTabStops(TPar& par);
// Measures the list number that the paragraph's first text line starts with (its label is broken
// into lines for that); before the paragraph's lines are filled.
void PrepareListNumber(TPar& par);
// The paragraph's drop-cap field (nil when none) and the byte where its text ends.
TField* DropCapOfPar(TPar& par);
int32_t DropCapEndByte(TPar& par, TField* dropCap);

// Rectangles in twips as the wrap context keeps them: four 32-bit values each.
#include "foundation/Containers.h"
#include "platform/rtl/Bytes.h"

struct TTwipsRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
inline int32_t RectCount(const TMemory* m) { return m ? m->Size / 16 : 0; }
inline TTwipsRect RectAt(const TMemory& m, int32_t i) {
  const uint8_t* p = m.Data + 16 * i;
  return {GetLE32s(p), GetLE32s(p + 4), GetLE32s(p + 8), GetLE32s(p + 12)};
}
inline void SetRectAt(TMemory& m, int32_t i, const TTwipsRect& r) {
  uint8_t* p = m.Data + 16 * i;
  PutLE32(p, static_cast<uint32_t>(r.Left));
  PutLE32(p + 4, static_cast<uint32_t>(r.Top));
  PutLE32(p + 8, static_cast<uint32_t>(r.Right));
  PutLE32(p + 12, static_cast<uint32_t>(r.Bottom));
}
inline void AppendRect(TMemory& m, const TTwipsRect& r) {
  m.AppendSpace(16);
  SetRectAt(m, RectCount(&m) - 1, r);
}
// The two rectangles overlap (touching edges do not).
inline bool Meets(const TTwipsRect& a, const TTwipsRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}
// The index of the first exclusion the rectangle meets, -1 when none.
inline int32_t FirstExclusionMet(const TMemory* exclusions, const TTwipsRect& r) {
  for (int32_t i = 0; i < RectCount(exclusions); ++i)
    if (Meets(RectAt(*exclusions, i), r)) return i;
  return -1;
}
