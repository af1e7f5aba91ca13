// Date and time pictures of field results (the "\@" syntax): d, dd, ddd, dddd, M, MM, MMM, MMMM,
// yy, yyyy, h, hh, H, HH, m, mm, s, ss, AM/PM (am/pm), text in single or double quotes; other
// characters stand as they are. Day and month names are those of the language.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

WideString FormatDatePicture(WideStringView picture, double value, int32_t language);
// The picture of a field without "\@": the user's default format of the language from the
// settings, else the language's short date (time) pattern.
WideString DefaultDatePicture(int32_t language, bool time);
// Whether a field type's result depends on the language it is inserted in (the date and time
// fields: create, save and print date, editing time, date and time).
bool FieldResultDependsOnLanguage(int32_t type);
