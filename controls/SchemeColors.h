// The toolbar colour state: the bar background derived from the interface colour, and the light or
// dark scheme of colours that the toolbar-like controls draw with. Colours are 0x00BBGGRR.
#pragma once

#include <cstdint>

#include "platform/gfx/GfxTypes.h"

class TControl;

struct TSchemeColors {
  bool Dark = false;
  TColor Text = 0x000000, GrayText = 0x808080, Window = 0xFFFFFF, Selection = 0xFF902A;
  TColor BlueAccent = 0xFF0000, RedAccent = 0x0000FF, GrayLine = 0x808080, Border = 0x808080;
  TColor RedMark = 0x0000FF, DarkRedMark = 0x0000E0, HoverFrame = 0xFF8080;
  TColor PanelShade = 0xFFFFFF;
  TColor ContrastText = 0x000000, ContrastLine = 0xB8B8B8;
};

struct TToolbarColors {
  TColor Base = 0xFFFFFF;       // the interface colour of the colour mode
  int32_t Darkness = 0;         // percent
  TColor Background = 0xFFFFFF; // of the bars
};

// Each channel at most 80.
bool IsDarkColour(TColor c);
// The darkness and bar background that a base colour gives.
TToolbarColors ToolbarColorsForBase(TColor base);
// The scheme for a bar background: dark when the base colour is dark.
TSchemeColors SchemeForBackground(TColor base, TColor background);
// C moved away from the panel shade P by the distance rule of the scheme.
TColor ContrastAgainstShade(TColor c, TColor shade);

// The process-wide state.
const TToolbarColors& ToolbarColors();
const TSchemeColors& SchemeColors();
// From the current colour mode's interface colour.
void ComputeToolbarColors();
// ComputeToolbarColors and then the scheme.
void ComputeToolbarScheme();
// For a dark colour, the bar background it would give as base colour; any other colour unchanged.
TColor BackgroundForBase(TColor c);
// The control's colour becomes the bar background and its font black made to contrast with it.
void ApplyPanelColors(TControl& control);
