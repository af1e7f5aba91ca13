/*
 * Looks up date wording and patterns for a Windows language id through ICU. Each entry point turns
 * the id into a locale name, opens a formatter for it, then reads either symbols or a pattern from
 * that formatter. Patterns pass through ToPicture, which rewrites ICU field letters as picture
 * letters. Nothing is cached, so each call opens and closes its own formatter. ICU failures do not
 * throw: names come back empty and patterns fall back to fixed ones.
 */
#include "platform/rtl/DateNames.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <string>

namespace {

std::string LocaleOfLang(uint16_t langId) {
  char name[ULOC_FULLNAME_CAPACITY] = "";
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = uloc_getLocaleForLCID(langId, name, sizeof name, &status);
  // A name that fills the whole buffer has no terminator, and the return below reads it as a C
  // string, so that length is refused too.
  if (U_FAILURE(status) || n <= 0 || n >= static_cast<int32_t>(sizeof name)) return std::string();
  return name;
}

// Closes the formatter when the scope ends.
struct TDateFormatHandle {
  UDateFormat* F = nullptr;
  ~TDateFormatHandle() {
    if (F) udat_close(F);
  }
};

// The formatter belongs to h, so the returned pointer is good only while the caller's handle
// lives.
UDateFormat* OpenFormat(uint16_t langId, UDateFormatStyle date, UDateFormatStyle time, TDateFormatHandle& h) {
  std::string locale = LocaleOfLang(langId);
  UErrorCode status = U_ZERO_ERROR;
  // ICU takes the time style before the date style, the reverse of this function's own parameters.
  h.F = udat_open(time, date, locale.c_str(), u"UTC", -1, nullptr, 0, &status);
  if (U_FAILURE(status)) {
    h.F = nullptr;
    return nullptr;
  }
  return h.F;
}

WideString Symbol(UDateFormat* f, UDateFormatSymbolType type, int32_t index) {
  UChar buf[128];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = udat_getSymbols(f, type, index, buf, 128, &status);
  // Exactly 128 units are accepted although ICU then has no room for a terminator, because the
  // string is built from n.
  if (U_FAILURE(status) || n <= 0 || n > 128) return WideString();
  return WideString(reinterpret_cast<const char16_t*>(buf), static_cast<size_t>(n));
}

// The locale's letters of the numeric fields and the picture letter of each.
struct TNumericField {
  char16_t Letters[2];
  const char16_t* Picture;
};
const TNumericField kNumericFields[] = {
    {{u'd', u'd'}, u"d"}, {{u'h', u'K'}, u"h"}, {{u'H', u'k'}, u"H"}, {{u'm', u'm'}, u"m"}, {{u's', u's'}, u"s"}};

// A locale pattern in the picture syntax: era, zone and other fields the pictures lack are
// dropped, literal text stays quoted.
WideString ToPicture(const WideString& icu) {
  // For example "EEEE, d. MMMM y" becomes "dddd, d. MMMM yyyy", and "h:mm a" becomes "h:mm AM/PM".
  WideString out;
  for (size_t i = 0; i < icu.size();) {
    char16_t c = icu[i];
    if (c == u'\'') {
      size_t end = i + 1;
      WideString text;
      while (end < icu.size()) {
        if (icu[end] == u'\'') {
          if (end + 1 < icu.size() && icu[end + 1] == u'\'') {
            text += u'\'';
            end += 2;
            continue;
          }
          break;
        }
        text += icu[end++];
      }
      if (!text.empty()) out += u"'" + text + u"'";
      i = end + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < icu.size() && icu[i + run] == c) ++run;
    // i moves past the whole run here, so a case below that writes nothing still consumes its
    // letters.
    i += run;
    switch (c) {
      case u'y':
        // Only a run of two means a two-digit year; ICU's single y is the full year.
        out += run == 2 ? u"yy" : u"yyyy";
        break;
      case u'M':
      case u'L':
        // A run of five, ICU's narrow name, is capped at MMMM, the longest month picture.
        out += WideString(run > 4 ? 4 : run, u'M');
        break;
      case u'E':
      case u'c':
        out += run >= 4 ? u"dddd" : u"ddd";
        break;
      case u'a':
      case u'b':
      case u'B':
        out += u"AM/PM";
        break;
      default: {
        // Day, hours, minutes and seconds: one or two digits.
        const char16_t* picture = nullptr;
        for (const TNumericField& f : kNumericFields)
          if (c == f.Letters[0] || c == f.Letters[1]) picture = f.Picture;
        if (picture)
          out += WideString(run >= 2 ? 2 : 1, picture[0]);
        else if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))  // fields without a picture go
          out += WideString(run, c);
        break;
      }
    }
  }
  // Separators left by dropped fields at either end go.
  while (!out.empty() && (out.back() == u' ' || out.back() == u',')) out.pop_back();
  while (!out.empty() && (out.front() == u' ' || out.front() == u',')) out.erase(0, 1);
  return out;
}

WideString PatternOf(uint16_t langId, bool time, UDateFormatStyle style = UDAT_SHORT) {
  TDateFormatHandle h;
  // The half that is not wanted is opened as UDAT_NONE, which keeps its fields out of the pattern.
  UDateFormat* f = OpenFormat(langId, time ? UDAT_NONE : style, time ? style : UDAT_NONE, h);
  if (!f) return time ? u"HH:mm" : u"dd/MM/yyyy";
  UChar buf[256];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = udat_toPattern(f, false, buf, 256, &status);
  if (U_FAILURE(status) || n <= 0 || n > 256) return time ? u"HH:mm" : u"dd/MM/yyyy";
  return ToPicture(WideString(reinterpret_cast<const char16_t*>(buf), static_cast<size_t>(n)));
}

}  // namespace

TDateNames DateNamesOfLang(uint16_t langId) {
  TDateNames names;
  TDateFormatHandle h;
  UDateFormat* f = OpenFormat(langId, UDAT_SHORT, UDAT_SHORT, h);
  if (!f) return names;
  for (int i = 0; i < 12; ++i) {
    names.Months[i] = Symbol(f, UDAT_MONTHS, i);
    names.ShortMonths[i] = Symbol(f, UDAT_SHORT_MONTHS, i);
  }
  // Weekday symbols are indexed from 1 (Sunday).
  for (int i = 0; i < 7; ++i) {
    names.Days[i] = Symbol(f, UDAT_WEEKDAYS, i + 1);
    names.ShortDays[i] = Symbol(f, UDAT_SHORT_WEEKDAYS, i + 1);
  }
  names.Am = Symbol(f, UDAT_AM_PMS, 0);
  names.Pm = Symbol(f, UDAT_AM_PMS, 1);
  return names;
}

WideString ShortDatePatternOfLang(uint16_t langId) { return PatternOf(langId, false); }
WideString ShortTimePatternOfLang(uint16_t langId) { return PatternOf(langId, true); }
WideString LongDatePatternOfLang(uint16_t langId) { return PatternOf(langId, false, UDAT_LONG); }
WideString LongTimePatternOfLang(uint16_t langId) { return PatternOf(langId, true, UDAT_MEDIUM); }
