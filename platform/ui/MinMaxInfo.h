// The sizes a window asks for with WM_GETMINMAXINFO (its lParam points to one): the size and place
// it takes maximised and the smallest and largest size the user may give it. Zero: no wish.
#pragma once

#include "platform/gfx/GfxTypes.h"

struct TMinMaxInfo {
  TPoint Reserved;
  TPoint MaxSize;
  TPoint MaxPosition;
  TPoint MinTrackSize;
  TPoint MaxTrackSize;
};
