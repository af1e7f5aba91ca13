// What windows paint with. The controls draw through this one type, so that the painter behind it
// can change without touching them.
#pragma once

#include "platform/host/headless/CairoPainter.h"

using TPaintCanvas = TCairoPainter;
