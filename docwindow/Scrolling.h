// The document window's scrolling, wheel and zoom constants (docwindow/Scrolling.cpp); the record
// of a zoom around a point is the command layer's TZoomAtParams.
#pragma once

#include <cstdint>

#include "document/CommandLinks.h"

class TDoc;
class TDocForm;

// Modifier sets of the wheel and of a zoom at a point.
constexpr uint8_t kShiftShift = 1, kShiftCtrl = 4, kShiftLeftButton = 8, kShiftRightButton = 16;
// The wheel distance of one notch and the lines a notch scrolls.
constexpr int32_t kWheelDelta = 120;
constexpr int32_t kWheelLines = 3;
// A scroll bar's small change, and the margin of the text area that starts auto-scrolling
// (pixels at 96 DPI).
constexpr int32_t kScrollSmallChange = 16;
constexpr int32_t kAutoScrollMargin = 16;
// The auto-scroll timer: its number and period. The period is a display frame: shorter ticks
// would only scroll faster than the screen shows.
constexpr uint32_t kAutoScrollTimer = 3;
constexpr uint32_t kAutoScrollMs = 16;
// Drags of dropped data or of shapes do not scroll in their first moments.
constexpr uint32_t kAutoScrollHoldMs = 200;
// The browse buttons' hint is asked again after this long, so that it follows the pointer.
constexpr uint32_t kBrowseHintReshowMs = 200;

// The auto-scroll step for a distance beyond the scroll-free zone.
int32_t AutoScrollFraction(int32_t distance);
// Whether the mouse's primary and secondary buttons are swapped (never on this desktop: the
// display server's own button map has done any swap before the program sees a press).
inline bool SwappedMouseButtons() { return false; }
// Gives a new document window its two scroll bars and their events.
void InstallScrollBars(TDocForm& form);
