// The few interface values that the text, unit and drawing helpers read and that no other part
// of the program holds yet. Until the interface layer keeps them current they hold the built-in
// defaults; it assigns them at start-up (before the first window), and tests set them directly.
// The settings ([General] "FlagsDOff" and "Measurements", the status-bar panels) and the screen
// size and resolution come from the settings object (ConfigMan.h, ConfigLinks.h).
#pragma once

#include <cstdint>

struct TTextSettings {
  // Set while the interface language is French (the language pack sets it).
  bool FrenchInterface = false;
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
