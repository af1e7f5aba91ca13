// How the formatted-text controls measure: the width of a text and the line height in a
// canvas's current font. The canvas answers by default; tests install fixed widths so that the
// places where lines break can be compared exactly.
#pragma once

#include <cstdint>

#include "platform/gfx/Canvas.h"

class TTextMeasure {
 public:
  virtual ~TTextMeasure() = default;
  virtual int32_t TextWidth(TCanvas& c, WideStringView text) = 0;
  virtual int32_t TextHeight(TCanvas& c) = 0;
};

// The measure in force: the canvas's own, or the one a test installed.
TTextMeasure& TextMeasure();
// nullptr puts the canvas's own back.
void SetTextMeasure(TTextMeasure* measure);

// A line may break after these characters: CJK ideographs and radicals.
bool BreaksAfter(char16_t ch);
