// The font sizes the size boxes offer until the user changes them (half-points, 8 to 72 points).
// Definition: foundation/ConfigMan.cpp, beside the settings that keep the list.
#pragma once

#include <cstdint>
#include <vector>

std::vector<int32_t> DefaultFontSizes();
