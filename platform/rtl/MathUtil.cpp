/*
 * Scales and rounds numbers to 32-bit integers, working in 64 bits or in doubles and dealing with
 * results that do not fit.
 */
#include "platform/rtl/MathUtil.h"

#include <climits>
#include <cmath>

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t num = static_cast<int64_t>(a) * b;
  int64_t den = c;
  bool neg = (num < 0) != (den < 0);
  uint64_t un = num < 0 ? 0 - static_cast<uint64_t>(num) : static_cast<uint64_t>(num);
  uint64_t ud = den < 0 ? 0 - static_cast<uint64_t>(den) : static_cast<uint64_t>(den);
  // Adding half the divisor to the magnitude rounds halves away from zero: 7 * 1 / 2 gives (7 + 1)
  // / 2 = 4, and -7 gives -4.
  uint64_t q = (un + ud / 2) / ud;
  // A negative result may be one larger in magnitude, so INT32_MIN is still returned as a value.
  if (q > static_cast<uint64_t>(INT32_MAX) + (neg ? 1 : 0)) return -1;
  return neg ? static_cast<int32_t>(0 - q) : static_cast<int32_t>(q);
}

int32_t MulDivTrunc(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return 0;
  int64_t r = static_cast<int64_t>(a) * b / c;
  if (r > INT32_MAX) return INT32_MAX;
  if (r < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(r);
}

namespace {
// Converting a NaN or an out-of-range double to int32_t is undefined in C++, so these cases are
// settled before the cast.
int32_t Clamp32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
}  // namespace

int32_t RoundHalfUp(double v) { return Clamp32(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

// nearbyint follows the current rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4.
int32_t RoundBankers(double v) { return Clamp32(std::nearbyint(v)); }
