// Shared helpers of the foundation: colour contrast, numbers as text (grouped digits,
// hexadecimal, letters, Roman numerals) and the line-break form of stored texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Types.h"

// Colours are 0x00BBGGRR (red in the low byte).
using TColorValue = uint32_t;

// sRGB channel (0..255) to linear light.
float SrgbChannelToLinear(float value);
// WCAG relative luminance, cached per colour.
float RelativeLuminance(TColorValue color);
// The contrast ratio of two colours times 100, rounded (3.5 : 1 gives 350).
int32_t ContrastRatio100(TColorValue a, TColorValue b);
// The colour, or a darker or lighter variant with better contrast against the background when
// the ratio is below 3.5 : 1 (at most six steps of the given size).
TColorValue EnsureColorContrast(TColorValue color, TColorValue background, int32_t step);

// 12345 gives "12 345".
std::string FormatGroupedNumber(int32_t value);
// The value of the hexadecimal digits at the end of the text; 0x80000000 for an empty text,
// one longer than 8 characters, or a value of 0x80000000 and more.
int32_t HexToInt(std::string_view text);
// 1 A, 26 Z, 27 AA, 28 BB; empty below 1. Values above 780 (thirty letters) are written in
// Arabic digits.
std::string IntToLetters(int32_t n);
// Roman numerals; empty for 0 and below. Values above 3999 are written in Arabic digits.
std::string IntToRoman(int32_t n);
// Capital Roman numerals, also in non-canonical form; any other character gives def.
int32_t RomanToInt(std::string_view text, int32_t def);

// Settings values keep line breaks as "||".
std::string DecodeLineBreaks(std::string_view text);
WideString DecodeLineBreaksW(WideStringView text);
std::string EncodeLineBreaks(std::string_view text);
WideString EncodeLineBreaksW(WideStringView text);
