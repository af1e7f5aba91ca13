// Measuring for layout: the unit conversions of layout, the process-wide layout format state and
// the selection of a format's font for measuring.
//
// Layout measures on a logical device of 96 pixels per inch whatever the screen, with fonts at
// 16 times their size, so that horizontal positions come out in sixteenths of a pixel at 100 %
// zoom (the layout unit). Vertical model lengths stay in twips.
#pragma once

#include <cstdint>

#include "document/CharFormat.h"
#include "foundation/Units.h"

class TDoc;
class TSharedFont;
class TKerningPairs;

// Scaling between model and layout or screen units. Without a document, or with its screen
// measuring off, lengths scale by 16; with it on, by the zoom percentages. All are odd functions.
int32_t DocScaleX(int32_t v, const TDoc* doc);
int32_t DocUnscaleX(int32_t v, const TDoc* doc);
int32_t DocScaleY(int32_t v, const TDoc* doc);
int32_t DocUnscaleY(int32_t v, const TDoc* doc);
int32_t Div16Rounded(int32_t v);

// The layout format state: the character format that line filling measures with, its size and
// kerning threshold in scaled form, and the copy that filling rolls back to.
using TLayoutFormatState = TCharFormat;
TLayoutFormatState& LayoutFormatState();
TLayoutFormatState& SavedLayoutFormatState();

// Options of SelectFormatFont.
enum TSelectFontOption : uint32_t {
  sfZoomed = 0x1,      // the size zoomed for the document
  sfKerning = 0x2,     // activate the kerning pairs when the size reaches the threshold
  sfRaised = 0x4,      // raised and lowered text at its reduced size
  sfSmallCaps = 0x8,   // small capitals at 80 % of the size
  sfNoSelect = 0x10,   // passed on to the font manager: nothing is selected on a canvas
};

// Selects the font of a format for measuring (the format's size in scaled half-points).
void SelectFormatFont(const TDoc* doc, const TCharFormat& format, uint32_t options);
// What the last SelectFormatFont chose: the font that measures, its kerning pairs when kerning
// is active (nil otherwise), and the ascent and height of the font before any reduction for
// raised or lowered text, in layout units.
TSharedFont* MeasuringFont();
const TKerningPairs* ActiveKerningPairs();
int32_t SelectedFontAscent();
int32_t SelectedFontHeight();
int32_t SelectedFontDescent();

// The layout-unit x of a paragraph's indent for a line starting at a position.
class TPar;
int32_t ParLineIndent(TPar& par, int32_t position);
