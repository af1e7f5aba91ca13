#include "platform/rtl/Locale.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

bool IsSurrogate(WideChar c) { return c >= 0xD800 && c <= 0xDFFF; }

// One opened collator per locale and flag set, kept until exit.
std::mutex g_collatorLock;
std::map<std::string, UCollator*>& Collators() {
  static auto* collators = new std::map<std::string, UCollator*>();
  return *collators;
}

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
  return r > 0xFFFF ? c : static_cast<WideChar>(r);
}

WideChar CharLowerW(WideChar c) {
  if (IsSurrogate(c)) return c;
  UChar32 r = u_tolower(c);
  return r > 0xFFFF ? c : static_cast<WideChar>(r);
}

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
  if (!collator) return a < b ? -1 : (a == b ? 0 : 1);
  UCollationResult r = ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                                    reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
  return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

std::string UserDefaultLocaleName() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    value = getenv(name);
    if (value && *value) break;
  }
  std::string locale = value ? value : "";
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "en-US";
  std::replace(locale.begin(), locale.end(), '_', '-');
  return locale;
}

int CompareStringUserDefault(WideStringView a, WideStringView b, uint32_t flags) {
  return CompareStringLocale(UserDefaultLocaleName(), a, b, flags);
}

int CompareStringLang(uint16_t langId, WideStringView a, WideStringView b, uint32_t flags) {
  char name[ULOC_FULLNAME_CAPACITY] = "";
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = uloc_getLocaleForLCID(langId, name, sizeof name, &status);
  if (U_FAILURE(status) || n <= 0 || n >= static_cast<int32_t>(sizeof name)) name[0] = 0;
  return CompareStringLocale(name, a, b, flags);
}

WideString SystemLanguageName(uint32_t langId) {
  char locale[ULOC_FULLNAME_CAPACITY] = "";
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = uloc_getLocaleForLCID(langId, locale, sizeof locale, &status);
  // The neutral id gives the root locale, which is no language.
  if (U_FAILURE(status) || n <= 0 || n >= static_cast<int32_t>(sizeof locale) || std::string_view(locale) == "root")
    return {};
  UChar name[256];
  status = U_ZERO_ERROR;
  int32_t len = uloc_getDisplayName(locale, "en", name, 256, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || len <= 0) return {};
  WideString s(reinterpret_cast<const char16_t*>(name), static_cast<size_t>(len));
  // A name that is only the code back means the locale has no name.
  if (s == WideString(locale, locale + n)) return {};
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
    if (U_FAILURE(status) || n <= 0) {
      out += s[i];
      continue;
    }
    for (int32_t k = 0; k < n; ++k) {
      UChar32 c = buf[k];
      if (u_getCombiningClass(c) != 0 || u_charType(c) == U_NON_SPACING_MARK) continue;
      out += static_cast<WideChar>(c);
    }
  }
  return out;
}
