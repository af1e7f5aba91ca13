// Measurement units: twips (1/1440 inch) in the document model, pixels on the screen, and the
// user's unit (cm, inch, point, pica, mm) in hundredths for display; interface sizes scaled to
// the interface font; ruler steps and grid snapping; the standard paper sizes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

class TList;
class TMemory;

enum TMeasurementUnit : int32_t { muCentimetre = 0, muInch = 1, muPoint = 2, muPica = 3, muMillimetre = 4 };

// The [General] "Measurements" setting, where anything unknown counts as millimetres.
TMeasurementUnit CurrentMeasurementUnit();

int32_t PercentOf(int32_t value, int32_t percentage);
int32_t PixelsToTwips(int32_t pixels);
int32_t TwipsToPixels(int32_t twips);
int32_t TwipsToPixelsZoom(int32_t twips, int32_t zoom);
// A negative pixel height for a logical font of the given size in half-points.
int32_t HalfPointsToFontHeight(int32_t halfPoints);
int32_t ScaleByGuiFont(int32_t size);
// Fills the 32 scaled interface sizes (entry i is ScaleByGuiFont(i + 1)); the interface layer
// calls it when it creates its first form.
void FillScaledGuiSizes();
int32_t ScaledGuiSize(int32_t pixels);  // 1..32
int32_t ScaledGuiSize17();
int32_t ScaledGuiSize18();

int32_t TwipsToUnits100(int32_t twips);
int32_t Units100ToTwips(int32_t hundredths);
int32_t TwipsToUnits100(int32_t twips, TMeasurementUnit unit);
int32_t Units100ToTwips(int32_t hundredths, TMeasurementUnit unit);
// The current unit's suffix (" cm", the inch sign, " pt", " pi", " mm"), UTF-8.
std::string UnitSuffix();
// The length in the current unit with its suffix: 1440 twips give "2.54 cm", "1"", "72 pt".
std::string FormatMeasurement(int32_t twips);
WideString FormatMeasurementW(int32_t twips);
// The quotient of two whole numbers in the general number format with at most five significant
// digits: no trailing zeros, no separator for a whole number, the locale's decimal separator
// (250 / 20 gives "12.5", 300 / 240 "1.25"). Points are twips / 20, lines 240ths / 240.
std::string FormatQuotient(int32_t dividend, int32_t divisor);
int32_t HundredthsOfPointToTwips(int32_t value);

// One row per unit: the major step of the ruler in hundredths of the unit, the least pixel
// distance of labelled marks, and the subdivisions of a major step.
struct TRulerStep {
  uint16_t MajorStep;
  uint8_t LabelSpacing;
  uint8_t Subdivisions;
};
extern const TRulerStep RulerSteps[5];

// Snaps a ruler or mouse position (twips) to half a ruler subdivision, unless a candidate
// position lies within 96 twips (the nearest candidate wins; further is tried first, then the
// list from its last item). kUndefined32 marks "no further candidate". With honourAlt set, a
// held Alt key leaves x unchanged.
int32_t SnapToUnitGrid(int32_t x, int32_t further, const TList* candidates, bool honourAlt);

// Paper sizes: 37 rows, the last one "custom".
constexpr int kPaperSizeCount = 37;
constexpr int kCustomPaperRow = 36;
struct TPaperSize {
  int32_t Width, Height;  // twips; -1 for the custom row
  int32_t PaperNumber;    // the printer's paper number, 0 = none
};
extern const TPaperSize PaperSizes[kPaperSizeCount];
// The row's name (UTF-8) without the "^" marks; in landscape the two marked dimensions trade
// places.
std::string PaperSizeName(int row, bool landscape);
int FindPaperSize(int32_t width, int32_t height, int firstRow, int def);
int32_t PaperNumberOfSize(int32_t width, int32_t height);

void FillUndefined(int32_t* values, int32_t count);

// a × b / c rounded to the nearest, halves away from zero, in 64 bits and clamped (0 when c is 0).
int32_t Scale64(int64_t a, int64_t b, int64_t c);

// The 96-based conversions of layout (the foundation's functions of these names follow the
// screen resolution). Pixel conversions round halves away from zero.
namespace Layout96 {
constexpr int32_t kPixelsPerInch = 96;
int32_t PixelsToTwips(int32_t pixels);
int32_t TwipsToPixels(int32_t twips);
// The negative pixel height of a font of h half-points (an em of h × 96 / 144 pixels).
int32_t HalfPointsToFontHeight(int32_t halfPoints);
}  // namespace Layout96
