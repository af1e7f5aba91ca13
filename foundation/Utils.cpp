/*
 * Measures colour contrast, does rectangle and segment arithmetic, paints small shapes on a canvas
 * and converts numbers to and from text. The contrast path runs from a channel to its linear
 * value, to a luminance kept in a process-wide cache, to a ratio, to a search for a more readable
 * colour. The underline sample is put together from filled bars or from the wave routine. The
 * digit grouping changes the shared format settings for the length of one call.
 */
#include "foundation/Utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/Containers.h"
#include "foundation/Messages.h"
#include "foundation/TextSettings.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Region.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemMetrics.h"

// ---------------------------------------------------------------------------------------------
// Colours

namespace {

// The colours met so far and, in the same order, their luminances as floats. Grows only.
struct TLuminanceCache {
  // The colour at index i belongs to the float at byte i * 4 of Values, so both must grow
  // together.
  TList Colors;
  TMemory Values;
};
// Created on first use and never deleted, so it stays usable while other statics are being
// destroyed. There is no lock: calls must not overlap across threads.
TLuminanceCache& LuminanceCache() {
  static auto* cache = new TLuminanceCache();
  return *cache;
}

// In the unit of ContrastRatio100, so 350 stands for 3.5 : 1.
constexpr int kMinContrast = 350;

// Adds delta to each of the three channels and clamps each on its own, so nothing carries into the
// neighbour: 0x1080F0 with delta 0x20 gives 0x30A0FF, where F0 + 20 stops at FF. Bits above the
// low 24 are dropped.
TColor ShiftChannels(TColor c, int32_t delta) {
  TColor r = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int32_t v = static_cast<int32_t>((c >> shift) & 0xFF) + delta;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    r |= static_cast<TColor>(v) << shift;
  }
  return r;
}

}  // namespace

// Dark channels lie on a straight line, the rest on a power curve: 10 / 255 = 0.0392 still takes
// the line, 11 / 255 = 0.0431 takes the curve. The ends map to 0 and 1.
float SrgbChannelToLinear(float value) {
  double c = value / 255.0;
  return static_cast<float>(c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

float RelativeLuminance(TColor color) {
  // The top byte is no part of the colour here; without the mask one colour could fill several
  // cache entries.
  color &= 0xFFFFFF;
  TLuminanceCache& cache = LuminanceCache();
  for (int32_t i = 0; i < cache.Colors.Count; ++i)
    if (static_cast<TColor>(cache.Colors[i]) == color) {
      float v;
      // Values is raw bytes, so the float is copied out instead of being read through a cast
      // pointer.
      memcpy(&v, cache.Values.Data + i * 4, 4);
      return v;
    }
  // Red sits in the low byte, so the weights go red, green, blue from the low end; they add up to
  // 1, which makes white 1 and black 0.
  float l = 0.2126f * SrgbChannelToLinear(static_cast<float>(color & 0xFF)) +
            0.7152f * SrgbChannelToLinear(static_cast<float>((color >> 8) & 0xFF)) +
            0.0722f * SrgbChannelToLinear(static_cast<float>((color >> 16) & 0xFF));
  cache.Colors.Add(static_cast<TListItem>(color));
  memcpy(cache.Values.AppendSpace(4), &l, 4);
  return l;
}

// The lighter colour goes on top of the fraction, so the order of the arguments does not matter
// and the result is at least 100. Black on white gives 1.05 / 0.05 * 100 = 2100.
int32_t ContrastRatio100(TColor a, TColor b) {
  double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  if (la < lb) std::swap(la, lb);
  return static_cast<int32_t>(std::lround((la + 0.05) / (lb + 0.05) * 100.0));
}

// Walks from the colour both ways at once and keeps the best ratio seen in k. For 0x999999 on
// white with step 0x20 the ratio starts at 285; 0x797979 gives 435, 0x595959 gives 700, and the
// search ends there. If no variant beats the start, the colour comes back unchanged.
TColor EnsureColorContrast(TColor color, TColor background, int32_t step) {
  int32_t k = ContrastRatio100(color, background);
  if (k >= kMinContrast) return color;
  TColor best = color, darker = color & 0xFFFFFF, lighter = color & 0xFFFFFF;
  for (int i = 0; i < 6; ++i) {
    darker = ShiftChannels(darker, -step);
    lighter = ShiftChannels(lighter, step);
    int32_t kd = ContrastRatio100(darker, background);
    if (kd > k) {
      best = darker;
      k = kd;
    }
    int32_t kl = ContrastRatio100(lighter, background);
    if (kl > k) {
      best = lighter;
      k = kl;
    }
    // The search goes past the minimum of 350 until it has more than 5 : 1, or until both variants
    // have reached black and white and cannot move any further.
    if (k > 500 || (darker == 0 && lighter == 0xFFFFFF)) break;
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Regions, rectangles and points

void AddRectToRgn(const TRect& rect, TRegion& region) { region.AddRect(rect); }

void AddRectCoordsToRgn(int32_t left, int32_t top, int32_t right, TRegion& region, int32_t bottom) {
  region.AddRect(TRect{left, top, right, bottom});
}

void AddPixelToRgn(int32_t x, int32_t y, TRegion& region) { region.AddRect(TRect{x, y, x + 1, y + 1}); }

void SubtractRectFromRgn(const TRect& rect, TRegion& region) { region.SubtractRect(rect); }

bool IntersectRectInPlace(TRect& a, const TRect& b) {
  a.left = std::max(a.left, b.left);
  if (a.right > b.right) a.right = b.right;
  // Rectangles that merely touch count as apart, since right is exclusive. On this exit top and
  // bottom of a keep their old values.
  if (a.left >= a.right) return false;
  a.top = std::max(a.top, b.top);
  if (a.bottom > b.bottom) a.bottom = b.bottom;
  return a.top < a.bottom;
}

bool SamePoint(const TPoint& a, const TPoint& b) { return a.x == b.x && a.y == b.y; }

// Projects the point on the line and measures the distance to the nearest point of the segment.
// With start (0, 0), end (10, 0) and the point (5, 3), t is 0.5, the nearest point is (5, 0) and
// the distance 3. The differences are taken in double, because 32-bit ones could overflow.
bool IsPointNearSegment(int32_t x, int32_t y, const TPoint& start, int32_t tolerance, const TPoint& end) {
  double dx = static_cast<double>(end.x) - start.x, dy = static_cast<double>(end.y) - start.y;
  double px = static_cast<double>(x) - start.x, py = static_cast<double>(y) - start.y;
  double dd = dx * dx + dy * dy;
  // A segment of no length has no direction to project on; -1 selects the branch that measures
  // from start and avoids a division by zero.
  float t = dd == 0 ? -1.0f : static_cast<float>((px * dx + py * dy) / dd);
  long double nx, ny;
  if (t > 1) {
    nx = end.x;
    ny = end.y;
  } else if (t >= 0) {
    nx = start.x + static_cast<long double>(t) * dx;
    ny = start.y + static_cast<long double>(t) * dy;
  } else {
    nx = start.x;
    ny = start.y;
  }
  long double ex = x - nx, ey = y - ny;
  return std::sqrt(ex * ex + ey * ey) <= static_cast<long double>(tolerance);
}

void GetMousePos(TPoint& point) { point = Application().CursorPos(); }

void WorkspaceToScreenRect(const TRect& rect, TRect& out) {
  const TTextSettings& s = TextSettings();
  out = TRect{rect.left + s.WorkspaceOffsetX, rect.top + s.WorkspaceOffsetY, rect.right + s.WorkspaceOffsetX,
              rect.bottom + s.WorkspaceOffsetY};
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// The interface theme's three-dimensional edge colours.
constexpr TColor kButtonShadow = 0xA0A0A0;
constexpr TColor kButtonHighlight = 0xFFFFFF;

// One screen pixel scaled for the resolution.
int32_t ScaledPixel() { return std::max(1, MulDiv(1, ScreenPixelsPerInch(), 96)); }

// The % operator keeps the sign of a, so -3 % 8 is -3; adding m gives 5. Coordinates left of zero
// thus keep their phase. m must be above 0.
int32_t PositiveMod(int64_t a, int32_t m) {
  int64_t r = a % m;
  return static_cast<int32_t>(r < 0 ? r + m : r);
}

}  // namespace

void FillRectWithColor(TCanvas& canvas, const TRect& rect, TColor color) { canvas.FillRectColor(rect, color); }

void DrawFrame3D(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2) {
  TPen saved = canvas.Pen;
  canvas.Pen = TPen{color1, 1, psSolid};
  // Right and bottom are exclusive, hence the - 1: the frame lies inside the rectangle.
  TPoint first[3] = {{rect.left, rect.bottom - 1}, {rect.left, rect.top}, {rect.right - 1, rect.top}};
  canvas.Polyline(first, 3);
  canvas.Pen.Color = color2;
  TPoint second[3] = {{rect.right - 1, rect.top}, {rect.right - 1, rect.bottom - 1}, {rect.left, rect.bottom - 1}};
  canvas.Polyline(second, 3);
  canvas.Pen = saved;
}

// A shadow line with a highlight line directly below it looks like a groove; it takes the rows y
// and y + 1.
void DrawEtchedLine(TCanvas& canvas, int32_t x1, int32_t x2, int32_t y) {
  TPen saved = canvas.Pen;
  canvas.Pen = TPen{kButtonShadow, 1, psSolid};
  canvas.MoveTo(x1, y);
  canvas.LineTo(x2, y);
  canvas.Pen.Color = kButtonHighlight;
  canvas.MoveTo(x1, y + 1);
  canvas.LineTo(x2, y + 1);
  canvas.Pen = saved;
}

void DrawDottedHLine(TCanvas& canvas, int32_t x1, int32_t x2, TColor color, int32_t y) {
  // The counter has 64 bits because x + 5 could pass the 32-bit limit when x2 is close to it, and
  // the loop would not end.
  for (int64_t x = x1; x <= x2; x += 5) canvas.SetPixel(static_cast<int32_t>(x), y, color);
}

void DrawDottedVLine(TCanvas& canvas, int32_t x, int32_t y1, TColor color, int32_t y2) {
  for (int64_t y = y1; y <= y2; y += 5) canvas.SetPixel(x, static_cast<int32_t>(y), color);
}

void DrawWavyLine(TCanvas& canvas, int32_t x1, int32_t x2, TColor color, int32_t width, int32_t amplitude,
                  int32_t period, int32_t origin, int32_t y) {
  if (period < 2 || x2 < x1) return;  // a period below 2 has no half step
  // The saved state covers the clip set next and the pen set further down; the early return above
  // must stay ahead of it, so that each save meets its restore.
  int depth = canvas.SaveState();
  canvas.IntersectClipRect(TRect{x1, y - 2 * amplitude - width - 1, x2, y + 2 * amplitude + width + 2});
  // Both ends are moved outwards to a full period, and the clip cuts off what sticks out. With
  // origin 0, period 6, x1 = 10 and x2 = 20 the wave runs from 6 to 24. Starting at x1 itself
  // would shift the wave whenever only a part is repainted.
  int64_t first = int64_t{x1} - PositiveMod(int64_t{origin} + x1, period);
  int64_t last = int64_t{x2} + period - PositiveMod(int64_t{origin} + x2, period);
  int32_t step = period / 2;
  bool flat = width >= 3 && period >= 3 && amplitude >= 3;
  std::vector<TPoint> points;
  points.reserve(static_cast<size_t>((last - first) / step + 2) * (flat ? 2 : 1));
  for (int64_t x = first; x <= last; x += step) {
    // Full periods turn at the bottom, the half steps between them at the top: with period 6 and
    // origin 0, x = 6 gives y + amplitude and x = 9 gives y - amplitude.
    int32_t yy = PositiveMod(std::llabs(int64_t{origin} + x), period) != 0 ? y - amplitude : y + amplitude;
    // A thick wave gets two points for each turn, width - 1 apart, which makes its crests flat.
    // They move towards the base line by half the width, as the pen reaches that far out on both
    // sides.
    if (flat) {
      int32_t toBase = yy < y ? width / 2 : -(width / 2);
      int32_t px = static_cast<int32_t>(x) - width / 2 + 1;
      points.push_back({px, yy + toBase});
      points.push_back({px + width - 1, yy + toBase});
    } else {
      points.push_back({static_cast<int32_t>(x), yy});
    }
  }
  canvas.Pen = TPen{color, std::max(width, 1), psSolid};
  canvas.Polyline(points);
  canvas.RestoreState(depth);
}

void DrawUnderlineSample(TCanvas& canvas, const TRect& rect, int32_t kind, bool flag) {
  // Lengths below are multiples of u, so the sample keeps its proportions at other resolutions.
  int32_t u = ScaledPixel();
  bool thick = kind == 6 || kind == 20 || kind == 23 || kind == 25 || kind == 26 || kind == 55;
  int32_t t = thick ? 2 * u : u;
  int32_t cy = (rect.top + rect.bottom) / 2;
  int32_t left = rect.left + 2 * u, right = rect.right - 2 * u;
  TColor color = canvas.FontColor;
  auto bar = [&](int32_t x0, int32_t x1, int32_t top) {
    if (x1 > x0) canvas.FillRectColor(TRect{x0, top, x1, top + t}, color);
  };
  // Pieces of a dashed pattern: lengths in units, alternating on and off.
  auto pattern = [&](std::initializer_list<int32_t> pieces) {
    int32_t top = cy - t / 2;
    // The on state starts afresh with each repetition, so a list needs an even number of pieces to
    // end in a gap. Lengths must be above 0, or x would not advance. The last piece is cut at the
    // right edge.
    for (int32_t x = left; x < right;) {
      bool on = true;
      for (int32_t len : pieces) {
        int32_t end = std::min(right, x + len * u);
        if (on) bar(x, end, top);
        x = end;
        on = !on;
        if (x >= right) break;
      }
    }
  };
  switch (kind) {
    // These two kinds show a caption instead of a line.
    case 0:
    case 2: {
      TRect r = rect;
      TColor savedColor = canvas.FontColor;
      TBkMode savedMode = canvas.BkMode;
      canvas.BkMode = bkTransparent;
      canvas.DrawText(MsgW(kind == 0 ? SUnderlineNone : SUnderlineWordsOnly), r, dtCenter | dtVCenter | dtSingleLine);
      canvas.FontColor = savedColor;
      canvas.BkMode = savedMode;
      break;
    }
    case 1:
    case 6:
      bar(left, right, cy - t / 2);
      break;
    case 3:
      // With u = 1 the bars take the rows cy - 2 and cy + 1, which leaves two rows free between
      // them.
      bar(left, right, cy - t - u);
      bar(left, right, cy + u);
      break;
    case 4:
    case 20:
      pattern({2, 2});
      break;  // dotted, period 4
    case 7:
    case 23:
      pattern({8, 4});
      break;  // dash, period 12
    case 9:
    case 25:
      pattern({8, 2, 2, 2});
      break;  // dot dash, period 14
    case 10:
    case 26:
      pattern({8, 2, 2, 2, 2, 2});
      break;  // dot dot dash, period 18
    case 39:
    case 55:
      pattern({15, 5});
      break;  // long dash, period 20
    case 11:
    case 27:
    case 43: {
      int32_t period = 2 * 3 * u;
      int32_t width = kind == 27 ? 2 * u : u;
      if (kind == 43) {
        // The double wave is two equal waves 3 * u apart, so they run parallel.
        DrawWavyLine(canvas, rect.left, rect.right, color, width, u, period, rect.left, cy - 2);
        DrawWavyLine(canvas, rect.left, rect.right, color, width, u, period, rect.left, cy - 2 + 3 * u);
      } else {
        DrawWavyLine(canvas, rect.left, rect.right, color, width, u, period, rect.left, cy);
      }
      break;
    }
    // An unknown kind leaves the rectangle as it is.
    default:
      break;
  }
  (void)flag;
}

// ---------------------------------------------------------------------------------------------
// Numbers as text

std::string FormatGroupedNumber(int64_t value) {
  // Format takes its separator from the shared settings, so the space is put there for one call
  // and the old character goes back before returning. The number passes through a double, which is
  // exact up to 2^53.
  TFormatSettings& settings = FormatSettings();
  char saved = settings.ThousandSeparator;
  settings.ThousandSeparator = ' ';
  std::string r = Format("%.0n", {static_cast<double>(value)});
  settings.ThousandSeparator = saved;
  return r;
}

int32_t HexToInt(std::string_view text) {
  // Eight digits fill 32 bits; the limit also keeps the shift below at 28 or less.
  if (text.empty() || text.size() > 8) return kUndefined32;
  uint32_t value = 0;
  int shift = 0;
  // Reads from the right and stops at the first character that is no hex digit, so a prefix is
  // ignored: "$1F" gives 15 + (1 << 4) = 31. When the last character is no digit, as in "12G", the
  // result is 0.
  for (size_t i = text.size(); i-- > 0; shift += 4) {
    char c = text[i];
    uint32_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<uint32_t>(c - 'A' + 10);
    else
      break;
    value += d << shift;
  }
  return value >= 0x80000000u ? kUndefined32 : static_cast<int32_t>(value);
}

std::string IntToLetters(int32_t n) {
  if (n < 1) return {};
  // Thirty repetitions is where lettered numbering stops being readable; a list or field that
  // starts near 2^31 must not build a string of millions of letters.
  if (n > 780) return IntToStr(n);
  // Counting from n - 1 keeps Z in the first round: 26 gives 25 / 26 + 1 = 1 letter and index 25.
  // Using n would already give two letters for 26.
  return std::string(static_cast<size_t>((n - 1) / 26 + 1), static_cast<char>('A' + (n - 1) % 26));
}

std::string IntToRoman(int32_t n) {
  if (n <= 0) return {};
  // Beyond MMMCMXCIX the numerals would be a run of thousands of M.
  if (n > 3999) return IntToStr(n);
  // The thousands have no five or ten letter and are plain repetition; the other digits go through
  // the helper. 1994 becomes M, then CM, XC and IV.
  std::string r(static_cast<size_t>(n / 1000), 'M');
  n %= 1000;
  // One decimal digit with its one, five and ten letters.
  auto digit = [&r](int d, char one, char five, char ten) {
    if (d == 9) {
      r += one;
      r += ten;
    } else if (d >= 5) {
      r += five;
      r.append(static_cast<size_t>(d - 5), one);
    } else if (d == 4) {
      r += one;
      r += five;
    } else {
      r.append(static_cast<size_t>(d), one);
    }
  };
  digit(n / 100, 'C', 'D', 'M');
  digit(n / 10 % 10, 'X', 'L', 'C');
  digit(n % 10, 'I', 'V', 'X');
  return r;
}

int32_t RomanToInt(std::string_view text, int32_t def) {
  auto value = [](char c) -> int32_t {
    switch (c) {
      case 'I':
        return 1;
      case 'V':
        return 5;
      case 'X':
        return 10;
      case 'L':
        return 50;
      case 'C':
        return 100;
      case 'D':
        return 500;
      case 'M':
        return 1000;
      default:
        return 0;
    }
  };
  // Checked before adding, so a bad character anywhere gives def and no partial sum. An empty text
  // passes and gives 0, not def.
  for (char c : text)
    if (!value(c)) return def;
  int64_t sum = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int32_t v = value(text[i]);
    // A smaller letter before a larger one is taken as a pair and the index skips the second: IX
    // adds 9 at once. IIX gives 1 + 9 = 10.
    if (i + 1 < text.size() && v < value(text[i + 1])) {
      sum += value(text[i + 1]) - v;
      ++i;
    } else {
      sum += v;
    }
    // A numeral of millions of letters is no number a caller can use.
    if (sum > INT32_MAX) return def;
  }
  return static_cast<int32_t>(sum);
}

// The line-break forms (EncodeLineBreaks, DecodeLineBreaks and their UTF-16 twins) are defined
// with the settings store, whose values use them (foundation/Settings.cpp).
