// The two scroll-bar orientations, shared by the scroll-bar control and the document window's
// scroll-bar values.
#pragma once

#include <cstdint>

enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };
