// What the paragraph borders dialog and the table border editor share: the width list drawn as
// lines, the four preset buttons under the sample, the sample table laid out and painted into a
// picture, and the highlighted band of the side under the mouse.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "document/Tables.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

class TBitmap;
class TCanvas;
class TComboBox;
class TCommandBarButton;
class TComponent;
class TWindow;

// The widths of the width list in twips, and its captions (message ids) in the same order.
inline constexpr int32_t BorderToolWidths[9] = {5, 10, 15, 20, 30, 45, 60, 90, 120};
// Fills a width list and has it draw each entry as its caption followed by a line that thick.
void FillBorderWidthList(TComboBox& box);

// The four preset buttons (remove all, inside, outside, all) with their pictures and hints, in a
// row under the sample; a click calls onPreset with the button's index.
std::vector<TCommandBarButton*> MakeBorderPresetButtons(TComponent* owner, TWindow* parent, const TRect& sample,
                                                        std::function<void(int)> onPreset);

// Lays out a table of the rows (the same cells in every row, the cells' text given) centred in a
// picture and paints it there over the colour mode's window colour; the table's rectangle in the
// picture.
TRect PaintSampleTable(TBitmap& picture, const std::vector<TRowFormat>& rows, int32_t columns, int32_t tableTwips,
                       const WideString& cellText);

// Blends the pixels of a band of the picture with the highlight colour.
void HighlightBand(TBitmap& picture, const TRect& band);
