// The document view's services outside TDoc: the idle step's deferred updates, the paint state
// and the pixel work of the selection layers and the spotlight.
#pragma once

#include <cstdint>

#include "platform/gfx/GfxTypes.h"

class TBitmap;

class TDoc;

// The pages laid out so far (the page list's length).
int32_t LaidOutPageCount(const TDoc& doc);

// Repaints the first open document whose deferred update is due (TDoc::ScheduleUpdate); true
// when one was repainted. Meant for the application's idle step (Application().OnIdle).
bool PollDocumentUpdates();

// The process-wide paint state word: bit 0x10 while a paint is in progress, bit 0x2000 leaves
// out page backgrounds and page frames.
uint32_t& PaintStateWord();
constexpr uint32_t kPaintInProgress = 0x10;
constexpr uint32_t kNoPageBackgrounds = 0x2000;

// The tint colour of a selection layer: the selection colour, pale yellow for the match and find
// layers, and for the highlight list (layer 1) each channel lifted to at least 0xD0.
TColor SelectionLayerColor(int layer, TColor selection);
// Tints the 32-bit pixels of a rectangle towards a colour: a dark colour lightens (white text
// on it stays readable), a light one darkens (black text becomes a darker shade of it). Striped
// touches two pixels of every six along the diagonals of the view (scroll included).
void TintPixels(TBitmap& bitmap, const TRect& r, TColor color, bool striped, int32_t scrollX, int32_t scrollY);
// Greys the pixels of a clip rectangle that lie outside a band, at a dimming level 0-4, with or
// without a blur over eleven pixels of the row; only the rows inside rowLimit when given.
void GreyOutsideBand(TBitmap& bitmap, const TRect& clip, const TRect& band, int32_t level, bool blur,
                     const TRect* rowLimit);
