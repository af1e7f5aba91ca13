// The checked states of the document bar's option commands 6131-6135 (extensions, sorting,
// vertical tabs, centred tabs, maximum width); the view executor runs them.
#pragma once

#include <cstdint>

// The checked state of 6131-6135; -1 for any other id.
int32_t DocBarCommandState(int32_t id);
