// The few settings and screen values that the text, unit and character helpers read. Until the
// settings object and the interface layer keep them current, they hold the built-in defaults;
// those layers assign the values at start-up (after loading the settings and before the first
// window), and tests set them directly.
#pragma once

#include <cstdint>

struct TTextSettings {
  // [General] "FlagsDOff": bit 0 makes apostrophes separate words.
  uint32_t GeneralFlagsDOff = 0;
  // [General] "Measurements": 0 cm, 1 inch, 2 point, 3 pica, 4 (and anything else) mm.
  int32_t Measurements = 0;
  // Set while the interface language is French.
  bool FrenchInterface = false;
  // Built-in default of the status-bar panel set "SBarPanels3"; widened at start-up for wide
  // monitors.
  uint32_t SBarPanels3Default = 0x1FC075;
  // Pixels per logical inch of the screen (96 at 100 %).
  int32_t ScreenResolution = 96;
  // Width in pixels of the monitor that holds the main window.
  int32_t MainMonitorWidth = 1920;
  // Pixel height of the interface font (interface sizes are given for 13).
  int32_t GuiFontHeight = 13;
  // Whether the Alt key is down now (the ruler's snapping ignores the grid while it is).
  bool (*IsAltKeyDown)() = nullptr;
  // The mouse cursor in screen coordinates.
  void (*CursorPos)(int32_t& x, int32_t& y) = nullptr;
  // The main window's screen position minus its normal (workspace) position, which moves
  // rectangles stored in workspace coordinates onto the screen.
  int32_t WorkspaceOffsetX = 0;
  int32_t WorkspaceOffsetY = 0;
};

TTextSettings& TextSettings();
