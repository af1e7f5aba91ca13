// Integer arithmetic helpers with the rounding that layout and units rely on.
#pragma once

#include <cstdint>

// a * b / c computed in 64 bits and rounded half away from zero. A zero divisor gives -1,
// never a trap; a result outside 32 bits also gives -1.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// a * b / c truncated toward zero; a zero divisor gives 0.
int32_t MulDivTrunc(int32_t a, int32_t b, int32_t c);

// Rounds half away from zero to the nearest integer. The usual rounding of numbers is
// RoundBankers; layout code asks for this one by name where it wants halves rounded up.
int32_t RoundHalfUp(double v);

// Banker's rounding (half to even): the usual rounding of numbers, which does not drift upwards
// when many halves are rounded.
int32_t RoundBankers(double v);
