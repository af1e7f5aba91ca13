/*
 * Derives the colours of toolbar-like controls from one interface colour. ToolbarColorsForBase
 * turns it into a bar background, and SchemeForBackground picks the light or dark set and shades
 * it against that background. The results sit in two process-wide records that keep their defaults
 * until ComputeToolbarScheme runs, which has to happen again after the interface colour changes.
 */
#include "controls/SchemeColors.h"

#include <algorithm>

#include "foundation/ColorModes.h"
#include "foundation/Utils.h"
#include "platform/ui/Controls.h"

namespace {

int32_t R(TColor c) { return c & 0xFF; }
int32_t G(TColor c) { return (c >> 8) & 0xFF; }
int32_t B(TColor c) { return (c >> 16) & 0xFF; }
TColor Rgb(int32_t r, int32_t g, int32_t b) {
  auto clamp = [](int32_t v) { return static_cast<TColor>(std::clamp(v, 0, 255)); };
  return clamp(r) | (clamp(g) << 8) | (clamp(b) << 16);
}

TToolbarColors& Colors() {
  static TToolbarColors c;
  return c;
}
TSchemeColors& Scheme() {
  static TSchemeColors s;
  return s;
}

}  // namespace

bool IsDarkColour(TColor c) { return R(c) <= 80 && G(c) <= 80 && B(c) <= 80; }

TToolbarColors ToolbarColorsForBase(TColor base) {
  TToolbarColors t;
  t.Base = base & 0xFFFFFF;
  // White gives 0 and black 100. The darker the base, the less white is mixed in: a grey of 64 has
  // darkness 75 and becomes (64 * 75 + 25 * 255) / 100 = 111.
  t.Darkness = 100 - (R(base) + G(base) + B(base)) * 100 / 765;
  const int32_t d = t.Darkness;
  auto mix = [d](int32_t ch) { return (ch * d + (100 - d) * 255) / 100; };
  t.Background = Rgb(mix(R(base)), mix(G(base)), mix(B(base)));
  return t;
}

TColor ContrastAgainstShade(TColor c, TColor shade) {
  // The closer the two colours, the larger the shift, up to 25 a channel: equal colours get 765 /
  // 30 = 25, black on white gets 0. A colour darker than the shade is shifted down, any other up.
  const int32_t d = (R(c) - R(shade)) + (G(c) - G(shade)) + (B(c) - B(shade));
  const int32_t t = (d >= 0 ? 765 - d : -(d + 765)) / 30;
  return Rgb(R(c) + t, G(c) + t, B(c) + t);
}

TSchemeColors SchemeForBackground(TColor base, TColor background) {
  TSchemeColors s;
  s.Dark = IsDarkColour(base);
  if (s.Dark) {
    s.Text = 0xF0F0F0;
    s.GrayText = 0xC0C0C0;
    s.Window = 0x000000;
    s.Selection = 0xF7DFC8;
    s.BlueAccent = 0xFFC0A0;
    s.RedAccent = 0xD0D0FF;
    s.GrayLine = 0xC0C0C0;
    s.Border = 0xC0C0C0;  // the light-grey stock brush
    s.RedMark = 0x8080FF;
    s.DarkRedMark = 0xB0B0FF;
    s.HoverFrame = 0xFFD0D0;
    // Adds 120 percent of the channel but at most 48: 20 becomes 44, 100 becomes 148. Rgb cuts off
    // what passes 255.
    auto lift = [](int32_t ch) { return ch + std::min(48, ch * 12 / 10); };
    s.PanelShade = Rgb(lift(R(background)), lift(G(background)), lift(B(background)));
  } else {
    s.PanelShade = Rgb(R(background) * 9 / 10, G(background) * 9 / 10, B(background) * 9 / 10);
  }
  s.ContrastText = ContrastAgainstShade(s.Text, s.PanelShade);
  s.ContrastLine = ContrastAgainstShade(s.Dark ? 0xA0A0A0 : 0xB8B8B8, s.PanelShade);
  return s;
}

const TToolbarColors& ToolbarColors() { return Colors(); }
const TSchemeColors& SchemeColors() { return Scheme(); }

void ComputeToolbarColors() { Colors() = ToolbarColorsForBase(CurrentColorMode().InterfaceColor); }

void ComputeToolbarScheme() {
  // Must come first, since the scheme is built from the base and background it stores.
  ComputeToolbarColors();
  Scheme() = SchemeForBackground(Colors().Base, Colors().Background);
}

TColor BackgroundForBase(TColor c) { return IsDarkColour(c) ? ToolbarColorsForBase(c).Background : c; }

void ApplyPanelColors(TControl& control) {
  control.Color = Colors().Background;
  control.FontColor = EnsureColorContrast(0x000000, Colors().Background, 32);
}
