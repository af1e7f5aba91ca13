// Locale services on ICU: character classes, case mapping one UTF-16 unit at a time and
// collation. Results never depend on the machine's locale settings: character classes and case
// come from the Unicode data, collation from the locale the caller names (the root order when
// it names none).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Types.h"

// Letter or number of any kind (the word-boundary test). Surrogate halves are neither.
bool IsCharAlphaNumericW(WideChar c);
bool IsCharAlphaW(WideChar c);
bool IsCharUpperW(WideChar c);
bool IsCharLowerW(WideChar c);

// Simple case mapping of one code unit; a unit whose mapping needs more than one unit or lies
// outside the Basic Multilingual Plane stays as it is.
WideChar CharUpperW(WideChar c);
WideChar CharLowerW(WideChar c);
WideString UpperCaseW(WideStringView s);
WideString LowerCaseW(WideStringView s);

// Collation flags.
enum : uint32_t {
  cfIgnoreCase = 1,      // case differences compare equal
  cfIgnoreNonSpace = 2,  // accents compare equal
  cfStringSort = 4,      // punctuation sorts as ordinary characters (always true here)
};

// Compares two texts in the order of a locale given by its BCP 47 or ISO code ("de-DE", "sv";
// "" for the root order): -1, 0 or 1.
int CompareStringLocale(std::string_view locale, WideStringView a, WideStringView b, uint32_t flags = 0);
// The locale of the user's own comparisons (sorted names in lists and panels): the first of
// LC_ALL, LC_COLLATE and LANG that is set, as a BCP 47 code ("de_DE.UTF-8@euro" gives "de-DE");
// "C", "POSIX" and nothing set count as "en-US".
std::string UserDefaultLocaleName();
// The same for a locale category ("LC_NUMERIC"): LC_ALL, the category's variable, then LANG.
std::string UserLocaleName(const char* category);
// Compares in the order of the user's default locale; punctuation counts.
int CompareStringUserDefault(WideStringView a, WideStringView b, uint32_t flags = 0);
// Compares in the order of a Windows language id (0x0407 German, ...); unknown ids use the root
// order.
int CompareStringLang(uint16_t langId, WideStringView a, WideStringView b, uint32_t flags = 0);
// Upper case of one code unit in the locale of a Windows language id (Turkish and Azeri map
// i to a dotted capital); the neutral id 0 and ids the system does not know map as US English.
// A unit whose mapping needs more than one unit stays as it is.
WideChar CharUpperLang(uint16_t langId, WideChar c);
// Its lower-case partner (Turkish and Azeri map I to a dotless small i).
WideChar CharLowerLang(uint16_t langId, WideChar c);

// The English name of the locale of a Windows language id ("German (Germany)" for 0x0407), or ""
// when no locale has that id or the locale has no name of its own. An id of an unknown sublanguage
// is named after its primary language ("Afrikaans" for 0x0836) unless exactOnly asks for ids that
// are a locale's own.
WideString SystemLanguageName(uint32_t langId, bool exactOnly = false);

// The text with each character replaced by its base letter (accents and other combining marks
// removed after canonical decomposition): "Ä" gives "A". Used for index letter headings.
WideString FoldToBaseLetters(WideStringView s);

// What reading numbers and dates in a locale needs (its BCP 47 code, "fr-FR"): the short date
// pattern in the picture letters d, M and y ("dd/MM/y"), the separator between its fields, the
// currency symbol, the decimal and the thousands separator. Empty strings for what the locale
// does not say.
struct TLocaleFormats {
  WideString ShortDate;
  WideString DateSeparator;
  WideString CurrencySymbol;
  WideString DecimalSeparator;
  WideString ThousandSeparator;
};
TLocaleFormats GetLocaleFormats(std::string_view locale);
// The decimal separator of the user's numbers (the LC_NUMERIC locale; C and POSIX give "."), read
// once; the process locale is never switched. Tab alignment and the number fields use it.
char16_t LocaleDecimalSeparator();
// Tests put another separator in its place (0 restores the user's).
void SetDecimalSeparatorForTest(char16_t separator);
// The separator of items in a list of numbers: ";" where the decimal separator is ",", else ",".
char16_t LocaleListSeparator();
// The names of the twelve months of the year 2000 as a month picture of a date pattern writes
// them in a locale ("MMM" abbreviated, "MMMM" in full; "M" and "MM" give numbers).
std::vector<WideString> LocaleMonthNames(std::string_view locale, WideStringView picture);

// The comparison of CompareStringLang with the locale looked up once, for callers that compare
// many texts in one order (sorted word lists, lexicon searches). Copies share the collator.
class TLangCollator {
 public:
  TLangCollator(uint16_t langId, uint32_t flags);
  int Compare(WideStringView a, WideStringView b) const;
  uint16_t Language() const { return langId_; }

 private:
  uint16_t langId_;
  void* collator_;  // a UCollator kept until exit
};
