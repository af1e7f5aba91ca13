/*
 * Converts lengths between twips, pixels and hundredths of the user's unit, and builds measurement
 * text, grid snapping and the paper size lookup on these conversions. The overloads without a unit
 * read the setting at each call, so results follow a change at once. Rounding differs between the
 * helpers: DivRoundPositiveHalf truncates negative values, while Scale64 rounds halves away from
 * zero. The suffix list and RulerSteps are indexed by TMeasurementUnit and the paper names by
 * table row, so their orders must change together.
 */
#include "foundation/Units.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Messages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemMetrics.h"

namespace {

int32_t Resolution() { return ScreenPixelsPerInch(); }

// q = n / d with a positive remainder of at least half of d rounding up; otherwise the
// quotient truncated toward zero.
int32_t DivRoundPositiveHalf(int64_t n, int64_t d) {
  // The remainder takes the sign of n, so negative quotients are never rounded away from zero: at
  // 96 pixels per inch 8 twips (768 / 1440) give 1 pixel, but -8 give 0.
  int64_t q = n / d, r = n % d;
  if (r > 0 && r * 2 >= d) ++q;
  return static_cast<int32_t>(q);
}

// Entry i holds the scaled size of i + 1 pixels, valid only while g_scaledSizesHeight equals the
// current interface font height.
int32_t g_scaledSizes[32];
int32_t g_scaledSizesHeight = 0;  // the interface font height the table was filled for

// Shortest decimal form of hundredths, with the program's decimal separator.
std::string FormatHundredths(int32_t v) {
  // Widened first, because the absolute value of INT32_MIN does not fit in 32 bits.
  int64_t a = std::llabs(static_cast<int64_t>(v));
  std::string r = v < 0 ? "-" : "";
  r += IntToStr(a / 100);
  int64_t frac = a % 100;
  // The tens digit is written even when it is 0, the last digit only when it is not: 205 gives
  // 2.05, 250 gives 2.5 and 200 gives 2.
  if (frac) {
    r += FormatSettings().DecimalSeparator;
    r += static_cast<char>('0' + frac / 10);
    if (frac % 10) r += static_cast<char>('0' + frac % 10);
  }
  return r;
}

// Names of the paper sizes: messages SPaperLetter + row.
const int kPaperNameBase = SPaperLetter;

}  // namespace

TMeasurementUnit CurrentMeasurementUnit() {
  int32_t m = GeneralOptions.Measurements;
  return m >= 0 && m <= 3 ? static_cast<TMeasurementUnit>(m) : muMillimetre;
}

int32_t PercentOf(int32_t value, int32_t percentage) { return MulDiv(value, percentage, 100); }

int32_t PixelsToTwips(int32_t pixels) { return MulDiv(pixels, 1440, Resolution()); }

int32_t TwipsToPixels(int32_t twips) { return DivRoundPositiveHalf(int64_t{twips} * Resolution(), 1440); }

int32_t TwipsToPixelsZoom(int32_t twips, int32_t zoom) {
  // 144000 is 1440 times 100, as zoom is a percentage. A single division rounds once: 720 twips at
  // 150 percent and 96 pixels per inch give 72 pixels.
  return DivRoundPositiveHalf(int64_t{twips} * zoom * Resolution(), 144000);
}

int32_t HalfPointsToFontHeight(int32_t halfPoints) {
  // An inch has 144 half-points, so 24 of them at 96 pixels per inch give -16. The negative sign
  // asks for character height rather than cell height.
  return -DivRoundPositiveHalf(int64_t{halfPoints} * Resolution(), 144);
}

int32_t ScaleByGuiFont(int32_t size) {
  const int32_t h = GuiFontHeight();
  // Sizes are meant for a font height of 13 and pass unchanged there; at height 26 a size of 20
  // becomes 40.
  return h == 13 ? size : MulDiv(size, h, 13);
}

void FillScaledGuiSizes() {
  for (int i = 0; i < 32; ++i) g_scaledSizes[i] = ScaleByGuiFont(i + 1);
  g_scaledSizesHeight = GuiFontHeight();
}

int32_t ScaledGuiSize(int32_t pixels) {
  if (pixels < 1 || pixels > 32) return ScaleByGuiFont(pixels);
  // Refills the table after a change of the interface font, so callers need not have filled it
  // before.
  if (g_scaledSizesHeight != GuiFontHeight()) FillScaledGuiSizes();
  return g_scaledSizes[pixels - 1];
}
int32_t ScaledGuiSize17() { return ScaledGuiSize(17); }
int32_t ScaledGuiSize18() { return ScaledGuiSize(18); }

// The factors are 100 units over twips per unit, reduced: an inch is 100 / 1440 = 5 / 72, and a
// pica of 240 twips is 5 / 12. So 1440 twips give 254, 100, 7200, 600 or 2540 in the order of the
// enum.
int32_t TwipsToUnits100(int32_t t, TMeasurementUnit unit) {
  switch (unit) {
    case muCentimetre:
      return MulDiv(t, 127, 720);
    case muInch:
      return MulDiv(t, 5, 72);
    case muPoint:
      return static_cast<int32_t>(static_cast<int64_t>(t) * 5);
    case muPica:
      return MulDiv(t, 5, 12);
    default:
      return MulDiv(t, 127, 72);
  }
}

// Uses the inverse factors, but a round trip may lose twips in the coarser units: 1 twip is 0
// hundredths of a centimetre. 100 hundredths of a centimetre give 567 twips.
int32_t Units100ToTwips(int32_t v, TMeasurementUnit unit) {
  switch (unit) {
    case muCentimetre:
      return MulDiv(v, 720, 127);
    case muInch:
      return MulDiv(v, 72, 5);
    case muPoint:
      return MulDiv(v, 1, 5);
    case muPica:
      return MulDiv(v, 12, 5);
    default:
      return MulDiv(v, 72, 127);
  }
}

int32_t TwipsToUnits100(int32_t twips) { return TwipsToUnits100(twips, CurrentMeasurementUnit()); }
int32_t Units100ToTwips(int32_t hundredths) { return Units100ToTwips(hundredths, CurrentMeasurementUnit()); }

std::string UnitSuffix() {
  static const int kSuffixes[5] = {SUnitSuffixCm, SUnitSuffixInch, SUnitSuffixPt, SUnitSuffixPi, SUnitSuffixMm};
  return Msg(kSuffixes[CurrentMeasurementUnit()]);
}

std::string FormatMeasurement(int32_t twips) {
  TMeasurementUnit unit = CurrentMeasurementUnit();
  int32_t v = TwipsToUnits100(twips, unit);
  // Points and millimetres are shown as whole numbers, the others with up to two decimals: 1000
  // twips read 18 in millimetres and 1.76 in centimetres.
  std::string text = unit == muPoint || unit == muMillimetre ? IntToStr(MulDiv(v, 1, 100)) : FormatHundredths(v);
  return text + UnitSuffix();
}

WideString FormatMeasurementW(int32_t twips) { return Utf8ToWide(FormatMeasurement(twips)); }

std::string FormatQuotient(int32_t dividend, int32_t divisor) {
  if (divisor == 0) return "0";
  char buf[48];
  // Five significant digits also mean exponent form once the rounded quotient reaches 100000.
  snprintf(buf, sizeof buf, "%.5G", static_cast<double>(dividend) / divisor);
  std::string r = buf;
  const size_t dot = r.find('.');
  if (dot != std::string::npos) r.replace(dot, 1, WideToUtf8(WideString(1, LocaleDecimalSeparator())));
  return r;
}

int32_t HundredthsOfPointToTwips(int32_t value) { return MulDiv(value, 1, 5); }

const TRulerStep RulerSteps[5] = {
    {100, 16, 4},    // 1 cm
    {100, 16, 8},    // 1 inch
    {3600, 20, 6},   // 36 pt
    {600, 16, 6},    // 6 pi
    {2000, 16, 10},  // 20 mm
};

int32_t SnapToUnitGrid(int32_t x, int32_t further, const TList* candidates, bool honourAlt) {
  if (honourAlt && Application().KeyDown(VK_MENU)) return x;
  TMeasurementUnit unit = CurrentMeasurementUnit();
  const TRulerStep& row = RulerSteps[unit];
  // s is half a subdivision in twips; for inches 1440 / 8 * 0.5 = 90, so x = 1000 gives n = 11 and
  // m = 990.
  float s = static_cast<float>(Units100ToTwips(row.MajorStep, unit) / static_cast<double>(row.Subdivisions) * 0.5);
  double n = std::nearbyint(x / static_cast<double>(s));  // the default rounding mode: halves to even
  int32_t m = static_cast<int32_t>(std::nearbyint(n * static_cast<double>(s)));
  // Going through hundredths lands the grid point on a length the unit can show: 990 twips become
  // 69 hundredths of an inch and then 994 twips.
  int32_t g = Units100ToTwips(TwipsToUnits100(m, unit), unit);

  TList* list = AcquireList();
  if (candidates) list->Assign(*candidates);
  // Added last to a borrowed copy, so the backward loop tries it first and the caller's list stays
  // as it is.
  list->Add(static_cast<TListItem>(further));
  int32_t r = g;
  // A candidate can win although the grid is nearer: with x = 1000 and the grid at 994, one at
  // 1050 is taken because 50 is below 96. The strict comparison below keeps the earlier one on a
  // tie.
  int64_t d = std::max<int64_t>(96, std::llabs(int64_t{x} - g));
  for (int32_t i = list->Count - 1; i >= 0; --i) {
    int32_t c = static_cast<int32_t>((*list)[i]);
    if (c == kUndefined32) continue;
    int64_t dist = std::llabs(int64_t{x} - c);
    if (dist < d) {
      r = c;
      d = dist;
    }
  }
  ReleaseList(list);
  return r;
}

const TPaperSize PaperSizes[kPaperSizeCount] = {
    {12240, 15840, 1}, {12240, 20160, 5},  {24480, 31680, 0},  {15840, 24480, 3},  {7920, 12240, 6},
    {10440, 15120, 7}, {12240, 18720, 14}, {12189, 15591, 15}, {16838, 23811, 8},  {11905, 16838, 9},
    {8391, 11905, 11}, {14173, 20069, 12}, {14573, 20635, 12}, {10318, 14570, 13}, {5580, 12780, 19},
    {5940, 13680, 20}, {6480, 14940, 21},  {6840, 15840, 22},  {7200, 16560, 23},  {5220, 9360, 38},
    {5580, 10800, 37}, {18369, 25965, 29}, {12983, 18369, 30}, {9184, 12983, 28},  {6463, 9184, 31},
    {6463, 12983, 32}, {14173, 20013, 33}, {9978, 14173, 34},  {7087, 9978, 35},   {12472, 17575, 0},
    {8787, 12472, 0},  {6236, 8787, 0},    {6236, 12472, 27},  {8787, 12643, 0},   {6350, 12643, 0},
    {6236, 13039, 36}, {-1, -1, 0},
};

std::string PaperSizeName(int row, bool landscape) {
  if (row < 0 || row >= kPaperSizeCount) return {};
  std::string name = Msg(kPaperNameBase + row);
  if (landscape) {
    size_t m[4], pos = 0;
    int found = 0;
    for (; found < 4; ++found) {
      pos = name.find('^', found ? m[found - 1] + 1 : 0);
      if (pos == std::string::npos) break;
      m[found] = pos;
    }
    // Swaps only when all four marks are there, the text between the first pair with that between
    // the second; otherwise the name keeps its order.
    if (found == 4) {
      std::string first = name.substr(m[0] + 1, m[1] - m[0] - 1);
      std::string second = name.substr(m[2] + 1, m[3] - m[2] - 1);
      name = name.substr(0, m[0] + 1) + second + name.substr(m[1], m[2] - m[1] + 1) + first + name.substr(m[3]);
    }
  }
  std::string r;
  for (char c : name)
    if (c != '^') r += c;
  return r;
}

// Accepts either orientation and up to 20 twips of difference per side, and returns the first
// match, so row order matters: 11906 by 16838 finds row 9. The custom row is not searched.
int FindPaperSize(int32_t width, int32_t height, int firstRow, int def) {
  for (int row = std::max(firstRow, 0); row < kCustomPaperRow; ++row) {
    const TPaperSize& p = PaperSizes[row];
    auto near = [](int64_t a, int64_t b) { return std::llabs(a - b) < 21; };
    if ((near(p.Width, width) && near(p.Height, height)) || (near(p.Height, width) && near(p.Width, height)))
      return row;
  }
  return def;
}

int32_t PaperNumberOfSize(int32_t width, int32_t height) {
  // An unknown size falls to the custom row, a valid index whose paper number is 0.
  return PaperSizes[FindPaperSize(width, height, 0, kCustomPaperRow)].PaperNumber;
}

void FillUndefined(int32_t* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) values[i] = kUndefined32;
}

int32_t Scale64(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  // The product must fit in 64 bits; only the quotient is clamped, to INT32_MAX in magnitude.
  int64_t n = a * b;
  bool neg = (n < 0) != (c < 0);
  // Negated as unsigned, since negating INT64_MIN as a signed value would overflow.
  uint64_t un = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  uint64_t ud = c < 0 ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c);
  uint64_t q = (un + ud / 2) / ud;
  if (q > static_cast<uint64_t>(INT32_MAX)) q = INT32_MAX;
  return neg ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

namespace Layout96 {
int32_t PixelsToTwips(int32_t pixels) { return Scale64(pixels, 1440, kPixelsPerInch); }
// Unlike the function of this name outside the namespace, -8 twips give -1 here, since Scale64
// rounds magnitudes.
int32_t TwipsToPixels(int32_t twips) { return Scale64(twips, kPixelsPerInch, 1440); }
int32_t HalfPointsToFontHeight(int32_t halfPoints) { return -Scale64(halfPoints, kPixelsPerInch, 144); }
}  // namespace Layout96
