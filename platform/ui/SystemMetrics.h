// The system's interface metrics as one record: sizes of our theme's parts, the input timings,
// the interface fonts, the resolution and the screen with its monitors. The display host answers
// them; without one (and on the headless host) the record holds the built-in values that the
// tests' pictures and layouts are made with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

struct TMonitorMetrics {
  TRect Bounds{0, 0, 1920, 1080};    // in logical pixels
  TRect WorkArea{0, 0, 1920, 1080};  // without the desktop's panels
  bool Primary = true;
};

struct TSystemFont {
  WideString Face = u"Liberation Sans";
  int32_t Pixels = 12;  // the height of the font's em in logical pixels
};

struct TSystemMetrics {
  // Our theme's parts.
  int32_t ScrollBarWidth = 17;   // of a vertical scroll bar
  int32_t ScrollBarHeight = 17;  // of a horizontal one
  int32_t MenuCheckWidth = 15, MenuCheckHeight = 15;
  int32_t FrameWidth = 1;  // a window's frame
  int32_t CaptionHeight = 23;
  int32_t MenuBarHeight = 20;
  // Input: the distance a press must move before a drag starts, the double-click time and the
  // caret's blink phase in milliseconds (0: it does not blink).
  int32_t DragWidth = 4, DragHeight = 4;
  int32_t DoubleClickTime = 500;
  int32_t CaretBlinkTime = 530;
  int32_t CaretWidth = 2;
  // Check boxes and captions: the width of the check mark (a check box is this plus its caption),
  // the spacing after a check mark inside formatted text, the small spacing round a label's
  // caption, and the whole-number scale of the interface that line thickness is multiplied by.
  int32_t CheckBoxWidth = 13, CheckBoxSpacing = 4, SmallSpacing = 2, ScaleFactor = 1;
  // A cell of the character map (its 16-point characters with room round them).
  int32_t CharMapCellWidth = 30, CharMapCellHeight = 30;
  // The interface fonts.
  TSystemFont InterfaceFont, MenuFont, CaptionFont, StatusFont, MessageFont;
  // Logical pixels per inch of the screen (the device scale stays with the host).
  int32_t PixelsPerInch = 96;
  // The monitors, the primary one first.
  std::vector<TMonitorMetrics> Monitors{TMonitorMetrics{}};
};

// The metrics of the display (the built-in values without one).
TSystemMetrics SystemMetrics();
// The display host installs where its metrics come from; nullptr puts the built-in values back.
void SetSystemMetricsSource(std::function<TSystemMetrics()> source);

// The metrics the interface runs with: the display's as start-up scaled them, the built-in values
// until then. Start-up sets them once; tests set their own.
const TSystemMetrics& InterfaceMetrics();
void SetInterfaceMetrics(const TSystemMetrics& m);

// Logical pixels per inch of the screen (96 when the metrics give none).
int32_t ScreenPixelsPerInch();
// The primary monitor's bounds.
TRect PrimaryScreenRect();
// The interface font's pixel height, on the scale that interface sizes are given for: 13 for the
// built-in 12-pixel font, in proportion for another size.
int32_t GuiFontHeight();
