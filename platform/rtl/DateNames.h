// The day and month names, the AM and PM markers and the short date and time patterns of a
// language, from the locale data. Patterns come in the picture syntax of date fields: d, dd, ddd,
// dddd, M, MM, MMM, MMMM, yy, yyyy, h, hh, H, HH, m, mm, s, ss, "AM/PM", and text in single quotes.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

struct TDateNames {
  WideString Months[12], ShortMonths[12];
  WideString Days[7], ShortDays[7];  // from Sunday
  WideString Am, Pm;
};

// A Windows language id (0x0407 German, ...); an unknown id gives the root locale's names.
TDateNames DateNamesOfLang(uint16_t langId);
WideString ShortDatePatternOfLang(uint16_t langId);
WideString ShortTimePatternOfLang(uint16_t langId);
// The long date pattern (month written out) and the time pattern with seconds.
WideString LongDatePatternOfLang(uint16_t langId);
WideString LongTimePatternOfLang(uint16_t langId);
