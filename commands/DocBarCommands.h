// The document bar's own commands: 6100 shows or hides it, 6120-6124 choose its position and
// 6131-6135 switch its options (extensions, sorting, vertical tabs, centred tabs, maximum width).
#pragma once

#include <cstdint>

// Runs one of them: false for any other id.
bool ExecuteDocBarCommand(int32_t id);
// The checked state of 6131-6135; -1 for any other id.
int32_t DocBarCommandState(int32_t id);
