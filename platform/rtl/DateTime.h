// Dates as days since 1899-12-30 with the time of day as the fraction, and a millisecond tick.
#pragma once

#include <cstdint>
#include <ctime>

using TDateTime = double;

constexpr double kMSecsPerDay = 86400000.0;
// Days between 1899-12-30 and 1970-01-01.
constexpr double kUnixDateDelta = 25569.0;

struct TSystemTime {
  int Year = 0, Month = 0, Day = 0, DayOfWeek = 0;  // DayOfWeek 0 = Sunday
  int Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Returns false (and leaves the result alone) for an impossible date or time.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeDateTime(const TSystemTime& t);  // throws EConvertError when invalid
TSystemTime DecodeDateTime(TDateTime dt);
TDateTime UnixToDateTime(int64_t unixSeconds);
int64_t DateTimeToUnix(TDateTime dt);

// The local and universal time now. Tests may install a source of their own for Now(), so that
// date and time results are fixed.
TDateTime Now();
using TNowSource = TDateTime (*)();
void SetNowSource(TNowSource source);  // nullptr restores the real clock
TDateTime NowUTC();
TSystemTime LocalTime();
// The local time of a moment given in seconds since 1970 (milliseconds 0).
TSystemTime LocalTimeOf(time_t t);

// Milliseconds from an arbitrary start, monotonic. Tests may install a fake source so that
// timers and time-outs run on a deterministic clock.
uint64_t GetTickCount64();
inline uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }
using TTickSource = uint64_t (*)();
void SetTickSource(TTickSource source);  // nullptr restores the real clock
