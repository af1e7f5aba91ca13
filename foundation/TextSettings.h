// The few interface values that the text, unit and drawing helpers read and that no other part
// of the program holds yet. Until the interface layer keeps them current they hold the built-in
// defaults; tests set them directly. The screen, its resolution and the interface font come from
// the system metrics (platform/ui/SystemMetrics.h).
#pragma once

#include <cstdint>

struct TTextSettings {
  // Set while the interface language is French (the language pack sets it).
  bool FrenchInterface = false;
  // The main window's screen position minus its normal (workspace) position, which moves
  // rectangles stored in workspace coordinates onto the screen.
  int32_t WorkspaceOffsetX = 0;
  int32_t WorkspaceOffsetY = 0;
};

TTextSettings& TextSettings();
