// The document window's pointer shapes by the numbers its mouse input uses: 0 to 9 the system's
// pointers, 10 and up pictures of the program.
#pragma once

#include <cstdint>

// The window layer's cursor for a pointer number of the mouse input (an unknown system number
// gives the default cursor; 10 and up are the program's own under the same number).
int WindowCursorFor(int32_t pointer);
