// The red attention frame: while the personalization wizard talks about a part of the main window,
// that part blinks with a red frame. One byte of flags says which parts show it now.
#pragma once

#include <cstdint>

#include "platform/gfx/GfxTypes.h"

class TCanvas;

enum : uint8_t {
  bfBand = 1,          // the command-bar band
  bfControlBoard = 2,  // the Control Board
  bfDocBar = 4,        // the Document Bar
  bfRulers = 8,        // the rulers of the active document window
  bfTypingDemo = 16,   // the typing demo is running
};
uint8_t& BlinkFlags();

// Paints the red frame inside the rectangle when the flag is set: as many one-pixel frames, each a
// pixel further in, as the interface's frame is thick.
void PaintBlinkFrame(TCanvas& canvas, const TRect& rect, uint8_t flag);
// The thickness of the frame in pixels.
int32_t BlinkFrameWidth();
