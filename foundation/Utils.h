// Shared helpers of the foundation: region and rectangle arithmetic, the hit test of a point
// against a segment, colour contrast, small drawing primitives, numbers as text (grouped digits,
// hexadecimal, letters, Roman numerals) and the line-break form of stored texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

class TCanvas;
class TRegion;

// ---------------------------------------------------------------------------------------------
// Colours (red in the low byte)

// sRGB channel (0..255) to linear light.
float SrgbChannelToLinear(float value);
// WCAG relative luminance, cached per colour.
float RelativeLuminance(TColor color);
// The contrast ratio of two colours times 100, rounded (3.5 : 1 gives 350).
int32_t ContrastRatio100(TColor a, TColor b);
// The colour, or a darker or lighter variant with better contrast against the background when
// the ratio is below 3.5 : 1 (at most six steps of the given size).
TColor EnsureColorContrast(TColor color, TColor background, int32_t step);

// ---------------------------------------------------------------------------------------------
// Regions, rectangles and points (right and bottom exclusive)

void AddRectToRgn(const TRect& rect, TRegion& region);
void AddRectCoordsToRgn(int32_t left, int32_t top, int32_t right, TRegion& region, int32_t bottom);
void AddPixelToRgn(int32_t x, int32_t y, TRegion& region);
void SubtractRectFromRgn(const TRect& rect, TRegion& region);
// a becomes the common part of a and b (a changes even when they do not meet); false when
// nothing is left.
bool IntersectRectInPlace(TRect& a, const TRect& b);
bool SamePoint(const TPoint& a, const TPoint& b);
// Whether (x, y) lies within tolerance of the segment from start to end.
bool IsPointNearSegment(int32_t x, int32_t y, const TPoint& start, int32_t tolerance, const TPoint& end);
// The mouse cursor in screen coordinates.
void GetMousePos(TPoint& point);
// A rectangle stored in workspace coordinates moved into screen coordinates.
void WorkspaceToScreenRect(const TRect& rect, TRect& out);

// ---------------------------------------------------------------------------------------------
// Drawing

void FillRectWithColor(TCanvas& canvas, const TRect& rect, TColor color);
// A raised or sunken frame: color1 on the left and top, color2 on the right and bottom.
void DrawFrame3D(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2);
void DrawEtchedLine(TCanvas& canvas, int32_t x1, int32_t x2, int32_t y);
// A pixel every 5 pixels from x1 (y1) up to x2 (y2).
void DrawDottedHLine(TCanvas& canvas, int32_t x1, int32_t x2, TColor color, int32_t y);
void DrawDottedVLine(TCanvas& canvas, int32_t x, int32_t y1, TColor color, int32_t y2);
// A wave between x1 and x2 around the base line y, in phase with origin whatever x1 is.
void DrawWavyLine(TCanvas& canvas, int32_t x1, int32_t x2, TColor color, int32_t width, int32_t amplitude,
                  int32_t period, int32_t origin, int32_t y);
// A sample of an underline kind (the Word underline numbers) centred in the rectangle.
void DrawUnderlineSample(TCanvas& canvas, const TRect& rect, int32_t kind, bool flag);

// ---------------------------------------------------------------------------------------------
// Numbers as text

// 12345 gives "12 345".
std::string FormatGroupedNumber(int64_t value);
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

// Settings values keep line breaks as "||" (defined with the settings store).
std::string DecodeLineBreaks(std::string_view text);
WideString DecodeLineBreaksW(WideStringView text);
std::string EncodeLineBreaks(std::string_view text);
WideString EncodeLineBreaksW(WideStringView text);
