/*
 * Answers character, case, collation and format questions from ICU data. Comparisons by locale
 * name, language id or TLangCollator take their collator from CollatorFor, which opens it at the
 * first request and keeps it in one locked map. Language ids are first turned into ICU locale
 * names. Case mapping and character tests work on single UTF-16 units, so surrogate halves pass
 * through untouched. Number and date conventions are read by opening an ICU formatter, copying
 * what it holds and closing it again.
 */
#include "platform/rtl/Locale.h"

#include <unicode/uchar.h>
#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

// Half of a surrogate pair is no character by itself, so the case functions hand it back and the
// class tests answer false.
bool IsSurrogate(WideChar c) { return c >= 0xD800 && c <= 0xDFFF; }

// One opened collator per locale and flag set, kept until exit.
std::mutex g_collatorLock;
// The map is allocated once and not deleted, so a comparison made while statics are destroyed
// still finds its collators. Hold g_collatorLock while using the reference.
std::map<std::string, UCollator*>& Collators() {
  static auto* collators = new std::map<std::string, UCollator*>();
  return *collators;
}

// Flags are cut to two bits, so cfStringSort makes no entry of its own; "de-DE" with cfIgnoreCase
// has the key "de-DE#1". The lock covers lookup, opening and setup, so another thread cannot get a
// collator whose strength is not set yet. The pointer belongs to the map and must not be closed by
// callers.
UCollator* CollatorFor(std::string_view locale, uint32_t flags) {
  flags &= cfIgnoreCase | cfIgnoreNonSpace;
  std::string key(locale);
  key += '#';
  key += static_cast<char>('0' + flags);
  std::lock_guard<std::mutex> guard(g_collatorLock);
  auto& map = Collators();
  auto it = map.find(key);
  if (it != map.end()) return it->second;
  UErrorCode status = U_ZERO_ERROR;
  std::string name(locale);
  UCollator* collator = ucol_open(name.empty() ? "" : name.c_str(), &status);
  // A locale that cannot be opened falls back to the root collator. If that fails too, the null
  // pointer is stored as well, and callers compare by code unit.
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    collator = ucol_open("", &status);
  }
  if (collator) {
    if (flags & cfIgnoreNonSpace) {
      ucol_setStrength(collator, UCOL_PRIMARY);
      // Primary strength also hides case; keep case significant unless asked not to.
      if (!(flags & cfIgnoreCase)) ucol_setAttribute(collator, UCOL_CASE_LEVEL, UCOL_ON, &status);
    } else if (flags & cfIgnoreCase) {
      // Secondary strength compares letters and accents, so "a" equals "A" but not "ä"; the
      // tertiary strength below adds case.
      ucol_setStrength(collator, UCOL_SECONDARY);
    } else {
      ucol_setStrength(collator, UCOL_TERTIARY);
    }
    status = U_ZERO_ERROR;
  }
  map[key] = collator;
  return collator;
}

}  // namespace

// Letters and every kind of number (decimal digits, letter-like numerals, superscripts and
// fractions), as the word-boundary test of a Windows program counts them.
bool IsCharAlphaNumericW(WideChar c) {
  return !IsSurrogate(c) && (u_isalpha(c) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0);
}
bool IsCharAlphaW(WideChar c) { return !IsSurrogate(c) && u_isalpha(c); }
bool IsCharUpperW(WideChar c) { return !IsSurrogate(c) && u_isupper(c); }
bool IsCharLowerW(WideChar c) { return !IsSurrogate(c) && u_islower(c); }

WideChar CharUpperW(WideChar c) {
  if (IsSurrogate(c)) return c;
  UChar32 r = u_toupper(c);
  // A mapping beyond 0xFFFF does not fit one unit and would be cut to a different character, so
  // the unit is kept.
  return r > 0xFFFF ? c : static_cast<WideChar>(r);
}

WideChar CharLowerW(WideChar c) {
  if (IsSurrogate(c)) return c;
  UChar32 r = u_tolower(c);
  return r > 0xFFFF ? c : static_cast<WideChar>(r);
}

// Maps unit by unit, so the result is as long as s and a position in one is valid in the other.
// LowerCaseW keeps the same rule.
WideString UpperCaseW(WideStringView s) {
  WideString r(s);
  for (auto& c : r) c = CharUpperW(c);
  return r;
}

WideString LowerCaseW(WideStringView s) {
  WideString r(s);
  for (auto& c : r) c = CharLowerW(c);
  return r;
}

int CompareStringLocale(std::string_view locale, WideStringView a, WideStringView b, uint32_t flags) {
  UCollator* collator = CollatorFor(locale, flags);
  // Without a collator the order is that of the UTF-16 code units, which is still a consistent
  // one.
  if (!collator) return a < b ? -1 : (a == b ? 0 : 1);
  UCollationResult r = ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                                    reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
  return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

std::string UserDefaultLocaleName() { return UserLocaleName("LC_COLLATE"); }

std::string UserLocaleName(const char* category) {
  const char* value = nullptr;
  // A variable that is set but empty counts as unset and the search goes on. If none has a value,
  // the name stays empty and becomes "en-US" below.
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    value = getenv(name);
    if (value && *value) break;
  }
  std::string locale = value ? value : "";
  // Encoding and modifier are cut off before the test for "C", so "C.UTF-8" becomes "C" and then
  // "en-US".
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "en-US";
  std::replace(locale.begin(), locale.end(), '_', '-');
  return locale;
}

int CompareStringUserDefault(WideStringView a, WideStringView b, uint32_t flags) {
  return CompareStringLocale(UserDefaultLocaleName(), a, b, flags);
}

namespace {

// The locale name of a Windows language id; false when the library knows no locale for it.
bool LocaleOfLang(uint32_t langId, char (&name)[ULOC_FULLNAME_CAPACITY]) {
  name[0] = 0;
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = uloc_getLocaleForLCID(langId, name, sizeof name, &status);
  // A length equal to the buffer size means that the NUL found no room, so it counts as failure.
  // The name is emptied because CompareStringLang ignores the result and relies on "" for the root
  // order.
  if (U_FAILURE(status) || n <= 0 || n >= static_cast<int32_t>(sizeof name)) {
    name[0] = 0;
    return false;
  }
  return true;
}

// Upper or lower case of one unit in a language; ASCII needs no locale data, except the dotted
// and dotless i of Turkish and Azeri.
WideChar CharCaseLang(uint16_t langId, WideChar c, bool upper) {
  if (IsSurrogate(c)) return c;
  // The low ten bits of a language id are the primary language: 0x041F gives 0x1F, Turkish, and
  // 0x042C gives 0x2C, Azeri, whatever the sublanguage bits say.
  const uint16_t primary = langId & 0x3FF;
  const bool turkic = primary == 0x1F || primary == 0x2C;
  if (c < 0x80) {
    if (upper) {
      if (c < 'a' || c > 'z') return c;
      return c == 'i' && turkic ? WideChar(0x0130) : static_cast<WideChar>(c - 32);
    }
    if (c < 'A' || c > 'Z') return c;
    return c == 'I' && turkic ? WideChar(0x0131) : static_cast<WideChar>(c + 32);
  }
  if (langId == 0 || primary == 118 || primary > 146) langId = 1033;
  char name[ULOC_FULLNAME_CAPACITY];
  if (!LocaleOfLang(langId, name)) return upper ? CharUpperW(c) : CharLowerW(c);
  UChar out[4];
  UErrorCode status = U_ZERO_ERROR;
  const UChar* in = reinterpret_cast<const UChar*>(&c);
  // The full mapping may give several units: "ß" in upper case becomes "SS", len is 2, and c is
  // returned unchanged.
  int32_t len = upper ? u_strToUpper(out, 4, in, 1, name, &status) : u_strToLower(out, 4, in, 1, name, &status);
  return U_SUCCESS(status) && len == 1 ? static_cast<WideChar>(out[0]) : c;
}

}  // namespace

int CompareStringLang(uint16_t langId, WideStringView a, WideStringView b, uint32_t flags) {
  char name[ULOC_FULLNAME_CAPACITY];
  LocaleOfLang(langId, name);
  return CompareStringLocale(name, a, b, flags);
}

WideChar CharUpperLang(uint16_t langId, WideChar c) { return CharCaseLang(langId, c, true); }

WideChar CharLowerLang(uint16_t langId, WideChar c) { return CharCaseLang(langId, c, false); }

WideString SystemLanguageName(uint32_t langId, bool exactOnly) {
  char locale[ULOC_FULLNAME_CAPACITY];
  // The neutral id gives the root locale, which is no language.
  if (!LocaleOfLang(langId, locale) || std::string_view(locale) == "root") return {};
  // An id of an unknown sublanguage resolves to the locale of its primary language, whose own id
  // differs, so the way back shows whether the id was exact.
  if (exactOnly && uloc_getLCID(locale) != langId) return {};
  UChar name[256];
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = uloc_getDisplayName(locale, "en", name, 256, &status);
  // A name that fills the buffer to its last unit brings only a warning, which U_FAILURE does not
  // catch, hence the separate test.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || len <= 0) return {};
  WideString s(reinterpret_cast<const char16_t*>(name), static_cast<size_t>(len));
  // A name that is only the code back means the locale has no name.
  if (s == WideString(locale, locale + strlen(locale))) return {};
  return s;
}

WideString FoldToBaseLetters(WideStringView s) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  if (U_FAILURE(status)) return WideString(s);
  WideString out;
  UChar buf[32];
  for (size_t i = 0; i < s.size(); ++i) {
    status = U_ZERO_ERROR;
    int32_t n = unorm2_getDecomposition(nfd, s[i], buf, 32, &status);
    // ICU returns a negative length for a unit without a decomposition, such as "A", "ø" or half
    // of a surrogate pair; it is copied as it stands.
    if (U_FAILURE(status) || n <= 0) {
      out += s[i];
      continue;
    }
    for (int32_t k = 0; k < n; ++k) {
      UChar32 c = buf[k];
      // "Ä" decomposes into "A" and U+0308, whose combining class is not 0, so the mark is
      // dropped. The category test also catches nonspacing marks of class 0.
      if (u_getCombiningClass(c) != 0 || u_charType(c) == U_NON_SPACING_MARK) continue;
      out += static_cast<WideChar>(c);
    }
  }
  return out;
}

namespace {

WideString FromUChars(const UChar* s, int32_t n) {
  return n > 0 ? WideString(reinterpret_cast<const char16_t*>(s), static_cast<size_t>(n)) : WideString();
}

WideString NumberSymbol(UNumberFormatStyle style, UNumberFormatSymbol symbol, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  UNumberFormat* f = unum_open(style, nullptr, 0, locale.c_str(), nullptr, &status);
  if (U_FAILURE(status) || !f) return {};
  UChar buf[32];
  int32_t n = unum_getSymbol(f, symbol, buf, 32, &status);
  unum_close(f);
  // A symbol of exactly 32 units has no NUL but is still usable, since FromUChars goes by the
  // length.
  return U_FAILURE(status) || n > 32 ? WideString() : FromUChars(buf, n);
}

}  // namespace

// Each part is fetched on its own, so a failure leaves that string empty and the others filled.
TLocaleFormats GetLocaleFormats(std::string_view locale) {
  TLocaleFormats out;
  std::string name(locale);
  UErrorCode status = U_ZERO_ERROR;
  UDateFormat* df = udat_open(UDAT_NONE, UDAT_SHORT, name.c_str(), u"UTC", -1, nullptr, -1, &status);
  if (U_SUCCESS(status) && df) {
    UChar buf[64];
    int32_t n = udat_toPattern(df, false, buf, 64, &status);
    if (U_SUCCESS(status) && n <= 64) out.ShortDate = FromUChars(buf, n);
    udat_close(df);
  }
  // The separator: the characters between the first field and the next, blanks left out when
  // something else is there.
  const WideString& p = out.ShortDate;
  auto isLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  size_t i = 0;
  while (i < p.size() && !isLetter(p[i])) ++i;
  while (i < p.size() && isLetter(p[i])) ++i;
  size_t j = i;
  while (j < p.size() && !isLetter(p[j])) ++j;
  // In "dd/MM/y" i stops at 2 and j at 3, which gives "/". In "d. M. y" the text between is ". "
  // and is trimmed to "."; where trimming leaves nothing, the untrimmed text is kept.
  WideString sep = p.substr(i, j - i), trimmed;
  for (char16_t c : sep)
    if (c != u' ' && c != 0x00A0 && c != 0x202F && c != u'\'') trimmed += c;
  out.DateSeparator = trimmed.empty() ? sep : trimmed;
  out.CurrencySymbol = NumberSymbol(UNUM_CURRENCY, UNUM_CURRENCY_SYMBOL, name);
  out.DecimalSeparator = NumberSymbol(UNUM_DECIMAL, UNUM_DECIMAL_SEPARATOR_SYMBOL, name);
  out.ThousandSeparator = NumberSymbol(UNUM_DECIMAL, UNUM_GROUPING_SEPARATOR_SYMBOL, name);
  return out;
}

std::vector<WideString> LocaleMonthNames(std::string_view locale, WideStringView picture) {
  std::vector<WideString> names;
  std::string name(locale);
  UErrorCode status = U_ZERO_ERROR;
  UDateFormat* df = udat_open(UDAT_PATTERN, UDAT_PATTERN, name.c_str(), u"UTC", -1,
                              reinterpret_cast<const UChar*>(picture.data()), static_cast<int32_t>(picture.size()),
                              &status);
  UCalendar* cal = ucal_open(u"UTC", -1, name.c_str(), UCAL_GREGORIAN, &status);
  if (U_SUCCESS(status) && df && cal) {
    for (int month = 0; month < 12; ++month) {
      ucal_clear(cal);
      // Calendar and formatter both run in UTC, and noon on the fifteenth lies well inside the
      // month, so the date cannot slip into a neighbouring one. ICU counts months from 0.
      ucal_setDateTime(cal, 2000, month, 15, 12, 0, 0, &status);
      UDate date = ucal_getMillis(cal, &status);
      UChar buf[64];
      int32_t n = udat_format(df, date, buf, 64, nullptr, &status);
      if (U_FAILURE(status) || n > 64) break;
      names.push_back(FromUChars(buf, n));
    }
  }
  if (cal) ucal_close(cal);
  if (df) udat_close(df);
  // Callers get twelve names or none, so a list that is not empty can be indexed by month.
  if (names.size() != 12) names.clear();
  return names;
}

namespace {
char16_t gDecimalSeparatorOverride = 0;
}

char16_t LocaleDecimalSeparator() {
  // The override is tested on each call, ahead of the cached value, so it works whether set before
  // or after the first use. The static is filled once, so later changes of the environment are not
  // seen; a symbol longer than one unit counts as ".".
  if (gDecimalSeparatorOverride) return gDecimalSeparatorOverride;
  static const char16_t separator = [] {
    const WideString symbol = GetLocaleFormats(UserLocaleName("LC_NUMERIC")).DecimalSeparator;
    return symbol.size() == 1 ? symbol[0] : u'.';
  }();
  return separator;
}

void SetDecimalSeparatorForTest(char16_t separator) { gDecimalSeparatorOverride = separator; }

char16_t LocaleListSeparator() { return LocaleDecimalSeparator() == u',' ? u';' : u','; }

// The cache lock is taken here once; Compare then uses the pointer without it. An id with no
// locale leaves the name empty, which selects the root order.
TLangCollator::TLangCollator(uint16_t langId, uint32_t flags) : langId_(langId) {
  char name[ULOC_FULLNAME_CAPACITY] = "";
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = uloc_getLocaleForLCID(langId, name, sizeof name, &status);
  if (U_FAILURE(status) || n <= 0 || n >= static_cast<int32_t>(sizeof name)) name[0] = 0;
  collator_ = CollatorFor(name, flags);
}

int TLangCollator::Compare(WideStringView a, WideStringView b) const {
  auto* collator = static_cast<UCollator*>(collator_);
  if (!collator) return a < b ? -1 : (a == b ? 0 : 1);
  UCollationResult r = ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                                    reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
  return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}
