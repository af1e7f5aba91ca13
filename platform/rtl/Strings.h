// Conversions between UTF-16, UTF-8 and the single-byte code pages the program reads and writes.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Types.h"

// UTF-8 <-> UTF-16. Invalid input becomes U+FFFD; nothing throws.
WideString Utf8ToWide(std::string_view s);
std::string WideToUtf8(WideStringView s);

// A code page by its Windows number (1250-1258, 874, 932, 936, 949, 950, 437, 850, 10000 Mac Roman,
// 20127 ASCII, 28591.. ISO 8859, 65001 UTF-8). Unknown code pages fall back to 1252.
WideString CodePageToWide(std::string_view s, int codePage);
// Characters the code page cannot hold become '?'.
std::string WideToCodePage(WideStringView s, int codePage);
// Whether every character of s is representable in the code page.
bool CanEncodeInCodePage(WideStringView s, int codePage);

// Latin-1 style widening and narrowing, byte for unit, for ASCII keys and tags.
WideString AsciiToWide(std::string_view s);
std::string WideToAscii(WideStringView s);

// Locale-independent ASCII case helpers (keys, tags, extensions).
std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);
WideString AsciiUpperW(WideStringView s);
WideString AsciiLowerW(WideStringView s);
bool SameTextAscii(std::string_view a, std::string_view b);
bool SameTextAsciiW(WideStringView a, WideStringView b);

// Unicode case-insensitive comparison by simple case folding (ICU), locale independent.
int CompareTextW(WideStringView a, WideStringView b);
bool SameTextW(WideStringView a, WideStringView b);
// The case-folded form: two texts are the same text (SameTextW) exactly when their folded forms
// are equal, so the folded form can key a hash.
WideString FoldCaseW(WideStringView s);

// Number conversions. StrToIntDef accepts an optional sign and decimal digits (or $/0x hex);
// anything else, or overflow of 32 bits, gives the default.
int32_t StrToIntDef(std::string_view s, int32_t def);
int32_t StrToIntDefW(WideStringView s, int32_t def);
bool TryStrToInt(std::string_view s, int32_t& value);
std::string IntToStr(int64_t v);
WideString IntToStrW(int64_t v);
std::string IntToHex(uint64_t v, int digits);

// Trims spaces and control characters at both ends.
std::string Trim(std::string_view s);
WideString TrimW(WideStringView s);
