// Where a user clicks on the running program's command-bar band to open a toolbar button's
// drop-down. The program's own main window, with a plain document and the default toolbars, is
// laid out without a display at the size the window has on the screen; the button is then looked
// for in the real window's picture, because the interface font of the X host need not measure
// as the headless one does, which moves the buttons along the band.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"

class TBitmap;

struct TBandDropDown {
  // In the main window's client coordinates: the band's right scroll button as often as it takes
  // to bring the button into view, then the button's arrow part. Empty: no such button.
  std::vector<TPoint> Clicks;
  // The button's own (non-arrow) part as laid out without a display, and its pixels (0x00RRGGBB,
  // row by row).
  TRect Button;
  std::vector<uint32_t> Pixels;
};

// The drop-down of the button with this command on this toolbar. home: a scratch folder that
// stands in for the user's home meanwhile.
TBandDropDown LayOutBandDropDown(const std::string& home, int width, int height, int32_t toolbar,
                                 int32_t command);

// Moves the last click (the arrow) by where the button's pixels match best in the real window's
// picture, within `reach` pixels of the laid-out place; false when nothing there matches.
bool AlignOnScreen(TBandDropDown& dropDown, const TBitmap& screen, int reach);
