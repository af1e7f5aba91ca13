// The user-activity mark: when the user last typed, clicked or ran a command. Background work
// (safe copies, pagination, spelling) waits for a pause in the input by asking QuietFor.
#pragma once

#include <cstdint>

// Sets the mark to now (the application's tick clock).
void MarkUserActivity();
// True when at least ms milliseconds have passed since the mark (always before the first mark).
bool QuietFor(uint32_t ms);
// The tick of the mark (0: no input yet).
uint64_t LastUserActivity();
// Forgets the mark (tests).
void ResetUserActivity();
