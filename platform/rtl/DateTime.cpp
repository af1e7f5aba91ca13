/*
 * Converts between calendar fields, day-number doubles and Unix seconds, and reads the clocks.
 * Dates go through DaysFromCivil and CivilFromDays, which work in days from 1970-01-01, and
 * kUnixDateDelta moves that count to the 1899-12-30 base. Before that base EncodeDateTime
 * subtracts the time of day and DecodeDateTime takes the fraction's absolute value, so the two
 * must change together. Now and GetTickCount64 ask an installed source first; NowUTC and LocalTime
 * read the system clock directly.
 */
#include "platform/rtl/DateTime.h"

#include <atomic>
#include <chrono>
#include <cmath>

#include "platform/rtl/Exceptions.h"

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero for a bad month makes a check of the day against the result fail for any day from 1 up.
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

namespace {
// Days from 1970-01-01 to the date in the proleptic Gregorian calendar (negative before it).
int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, so the leap day comes last and one formula covers the month
  // lengths. 1970-01-01 falls in the year 1969: era 4, yoe 369, doy 306, doe 135080, and 584388 +
  // 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;  // days since 1970-01-01
}
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. On the last day of an era 146096 - 100 + 4 - 1
  // = 145999 gives year 399; without the last term it would give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // m must be set first: January and February belong to the next calendar year.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}
}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  result = static_cast<double>(DaysFromCivil(year, month, day)) + kUnixDateDelta;
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  result = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDateTime(const TSystemTime& t) {
  TDateTime d, tm;
  if (!TryEncodeDate(t.Year, t.Month, t.Day, d) || !TryEncodeTime(t.Hour, t.Minute, t.Second, t.Milliseconds, tm))
    throw EConvertError("Invalid date or time");
  // 1899-12-29 06:00 has d = -1 and tm = 0.25, which gives -1.25.
  return d >= 0 ? d + tm : d - tm;
}

TSystemTime DecodeDateTime(TDateTime dt) {
  TSystemTime t;
  // Before 1899-12-30 the whole part counts the days back while the fraction still counts the
  // time forward from that day's midnight: -1.25 is 1899-12-29 06:00.
  double days = std::trunc(dt);
  double frac = std::fabs(dt - days);
  int64_t ms = static_cast<int64_t>(std::llround(frac * kMSecsPerDay));
  if (ms >= 86400000) {
    ms -= 86400000;
    days += dt >= 0 ? 1 : -1;
  }
  int64_t z = static_cast<int64_t>(days) - static_cast<int64_t>(kUnixDateDelta);
  CivilFromDays(z, t.Year, t.Month, t.Day);
  int64_t wd = (z + 4) % 7;  // 1970-01-01 was a Thursday
  // The remainder takes the sign of z + 4: z = -5 gives -1, then 6, a Saturday.
  if (wd < 0) wd += 7;
  t.DayOfWeek = static_cast<int>(wd);
  t.Hour = static_cast<int>(ms / 3600000);
  t.Minute = static_cast<int>(ms / 60000 % 60);
  t.Second = static_cast<int>(ms / 1000 % 60);
  t.Milliseconds = static_cast<int>(ms % 1000);
  return t;
}

TDateTime UnixToDateTime(int64_t unixSeconds) { return unixSeconds / 86400.0 + kUnixDateDelta; }

int64_t DateTimeToUnix(TDateTime dt) { return std::llround((dt - kUnixDateDelta) * 86400.0); }

TDateTime NowUTC() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  double ms = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  return ms / kMSecsPerDay + kUnixDateDelta;
}

TSystemTime LocalTimeOf(time_t secs) {
  struct tm lt;
  localtime_r(&secs, &lt);
  TSystemTime t;
  t.Year = lt.tm_year + 1900;
  t.Month = lt.tm_mon + 1;
  t.Day = lt.tm_mday;
  t.DayOfWeek = lt.tm_wday;
  t.Hour = lt.tm_hour;
  t.Minute = lt.tm_min;
  // TryEncodeTime refuses 60, so without this Now would throw during a leap second.
  t.Second = lt.tm_sec > 59 ? 59 : lt.tm_sec;  // a leap second counts as the last one
  return t;
}

TSystemTime LocalTime() {
  auto now = std::chrono::system_clock::now();
  // Seconds and milliseconds come from the same clock reading, so they cannot fall on different
  // sides of a second change.
  TSystemTime t = LocalTimeOf(std::chrono::system_clock::to_time_t(now));
  t.Milliseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return t;
}

namespace {
std::atomic<TTickSource> g_tickSource{nullptr};
std::atomic<TNowSource> g_nowSource{nullptr};
}  // namespace

TDateTime Now() {
  if (TNowSource src = g_nowSource.load(std::memory_order_relaxed)) return src();
  return EncodeDateTime(LocalTime());
}

void SetNowSource(TNowSource source) { g_nowSource.store(source); }

uint64_t GetTickCount64() {
  if (TTickSource src = g_tickSource.load(std::memory_order_relaxed)) return src();
  // The steady clock does not jump when the system time is set.
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickSource(TTickSource source) { g_tickSource.store(source); }
