/*
 * Holds the process-wide toolbar sizes: the current metrics, a table of scaled pixel counts, the
 * units derived from it and the default width tables. Each set lives in a function-local static,
 * built on first use, and the getters return references whose contents later change in place.
 * Until InitCommandBars runs, the pixel and width tables hold their 96-pixel values. The metrics
 * are separate: SetToolbarMetrics replaces them, InitCommandBars does not.
 */
#include "controls/ToolbarMetrics.h"

#include "platform/ui/SystemMetrics.h"

namespace {

TToolbarMetrics& Metrics() {
  static TToolbarMetrics m = ComputeToolbarMetrics(1, true);
  return m;
}

std::array<int32_t, 32>& PixelTable() {
  static std::array<int32_t, 32> table = [] {
    std::array<int32_t, 32> t{};
    for (int32_t n = 0; n < 32; ++n) t[n] = n + 1;
    return t;
  }();
  return table;
}

TPixelUnits& Units() {
  static TPixelUnits u;
  return u;
}

// The 96-pixel tables: {small normal/compact, normal ..., large ...}.
using TRow = std::array<std::array<int32_t, 2>, 3>;
constexpr TRow kW0{{{138, 118}, {153, 134}, {171, 151}}};
constexpr TRow kW1{{{114, 98}, {127, 111}, {141, 125}}};
constexpr TRow kW2{{{146, 126}, {163, 143}, {181, 161}}};
constexpr TRow kW5{{{70, 60}, {78, 68}, {86, 76}}};
constexpr TRow kW6{{{82, 70}, {91, 79}, {101, 89}}};
constexpr TRow kW7{{{125, 125}, {150, 150}, {180, 180}}};
constexpr TRow kW10{{{38, 32}, {42, 36}, {46, 40}}};
constexpr TRow kW15{{{102, 88}, {114, 100}, {126, 112}}};
constexpr TRow kW30{{{50, 42}, {55, 47}, {61, 53}}};
constexpr TRow kW31{{{270, 270}, {270, 270}, {270, 270}}};

// Indexed by toolbar id, so the position of an entry matters; toolbars with equal default widths
// share a row.
constexpr TToolbarWidthTable kWidths96{{
    kW0,  kW1,  kW2,  kW0,  kW2,  kW5,  kW6,  kW7,  kW7,  kW7,  kW10, kW5,  kW5,  kW5,  kW10, kW15,
    kW15, kW15, kW5,  kW15, kW5,  kW10, kW5,  kW5,  kW5,  kW10, kW10, kW10, kW10, kW10, kW30, kW31,
}};
constexpr TRow kSide96{{{146, 126}, {163, 143}, {181, 161}}};
// The order must match the indexes ComboTableIndex returns: the third entry, 80 throughout,
// belongs to command 209150.
constexpr std::array<TRow, 5> kCombo96{{
    {{{60, 54}, {68, 62}, {76, 70}}},
    {{{128, 112}, {143, 128}, {161, 145}}},
    {{{80, 80}, {80, 80}, {80, 80}}},
    {{{88, 75}, {103, 93}, {116, 108}}},
    {{{44, 42}, {46, 42}, {51, 45}}},
}};

TToolbarWidthTable& Widths() {
  static TToolbarWidthTable t = kWidths96;
  return t;
}
TRow& Side() {
  static TRow t = kSide96;
  return t;
}
std::array<TRow, 5>& Combos() {
  static std::array<TRow, 5> t = kCombo96;
  return t;
}

template <class T>
void ScaleRow(T& out, const T& in) {
  for (size_t s = 0; s < in.size(); ++s)
    for (size_t c = 0; c < 2; ++c) out[s][c] = Scale(in[s][c]);
}

}  // namespace

// Multiplies before dividing, so the fraction is cut once, at the end: at 144 pixels per inch 11
// becomes 1584 / 96 = 16.
int32_t Scale(int32_t x) { return x * ScreenPixelsPerInch() / 96; }

TToolbarMetrics ComputeToolbarMetrics(int32_t buttonSize, bool compactSpacing) {
  static constexpr int32_t kSizes[3] = {20, 24, 28};
  if (buttonSize < 0 || buttonSize > 2) buttonSize = 1;
  TToolbarMetrics m;
  m.ImageSize = Scale(kSizes[buttonSize]);
  m.ButtonExtent = m.ImageSize + Scale(compactSpacing ? 6 : 8);
  m.Margin = Scale(compactSpacing ? 2 : 4);
  // ImageSize is already scaled, so the separators take a share of it without another Scale: a
  // 20-pixel image with compact spacing gives 11 * 20 / 24 = 9.
  m.SeparatorWidth = (compactSpacing ? 11 : 13) * m.ImageSize / 24;
  m.SeparatorImage = 9 * m.ImageSize / 24;
  m.HatchInset = Scale(6);
  return m;
}

const TToolbarMetrics& ToolbarMetrics() { return Metrics(); }
void SetToolbarMetrics(const TToolbarMetrics& m) { Metrics() = m; }

int32_t ScaledPixels(int32_t n) { return n >= 0 && n < 32 ? PixelTable()[n] : Scale(n + 1); }
const TPixelUnits& PixelUnits() { return Units(); }

const TToolbarWidthTable& DefaultToolbarWidths() { return Widths(); }
const std::array<std::array<int32_t, 2>, 3>& DefaultSideBandWidths() { return Side(); }
const std::array<std::array<std::array<int32_t, 2>, 3>, 5>& DefaultComboWidths() { return Combos(); }

int32_t ComboTableIndex(int32_t command) {
  switch (command) {
    case 206100: return 0;
    case 209050: return 1;
    case 209150: return 2;
    case 212100: return 3;
    case 212200: return 4;
    default: return -1;
  }
}

void InitCommandBars() {
  for (int32_t n = 0; n < 32; ++n) PixelTable()[n] = Scale(n + 1);
  TPixelUnits& u = Units();
  u.One = PixelTable()[0];
  u.OneAndHalf = (u.One * 3 + 1) / 2;  // rounded as MulDiv rounds
  // Multiples of the truncated unit, not scaled values of their own: at 144 pixels per inch One is
  // 1 and Two is 2, while ScaledPixels(1) is 3.
  u.Two = 2 * u.One;
  u.Three = 3 * u.One;
  u.Four = 4 * u.One;
  u.Half = u.One / 2;
  for (size_t t = 0; t < 32; ++t) ScaleRow(Widths()[t], kWidths96[t]);
  ScaleRow(Side(), kSide96);
  for (size_t c = 0; c < 5; ++c) ScaleRow(Combos()[c], kCombo96[c]);
}
