/*
 * Hands out the text measure in force through a plain pointer that is not owned: an installed
 * measure must outlive its use or be taken out with nullptr first.
 */
#include "platform/ui/TextMeasure.h"

namespace {

class TCanvasMeasure : public TTextMeasure {
 public:
  int32_t TextWidth(TCanvas& c, WideStringView text) override { return c.TextWidth(text); }
  int32_t TextHeight(TCanvas& c) override { return c.CurrentFont().TextMetrics().Height; }
};

TCanvasMeasure canvasMeasure;
TTextMeasure* installed = nullptr;

}  // namespace

TTextMeasure& TextMeasure() { return installed ? *installed : canvasMeasure; }

void SetTextMeasure(TTextMeasure* measure) { installed = measure; }

bool BreaksAfter(char16_t ch) {
  // 0x2FE0 to 0x2FEF lie between the first two ranges and give false.
  return (ch >= 0x2E80 && ch <= 0x2FDF) || (ch >= 0x2FF0 && ch <= 0x9FFF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
         (ch >= 0xFE30 && ch <= 0xFE4F);
}
