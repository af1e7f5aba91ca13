#include "foundation/Utils.h"

#include <cmath>
#include <cstring>

#include "foundation/Containers.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

// ---------------------------------------------------------------------------------------------
// Colours

namespace {

// The colours met so far and, in the same order, their luminances as floats. Grows only.
struct TLuminanceCache {
  TList Colors;
  TMemory Values;
};
TLuminanceCache& LuminanceCache() {
  static auto* cache = new TLuminanceCache();
  return *cache;
}

constexpr int kMinContrast = 350;

TColorValue ShiftChannels(TColorValue c, int32_t delta) {
  TColorValue r = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int32_t v = static_cast<int32_t>((c >> shift) & 0xFF) + delta;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    r |= static_cast<TColorValue>(v) << shift;
  }
  return r;
}

}  // namespace

float SrgbChannelToLinear(float value) {
  double c = value / 255.0;
  return static_cast<float>(c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

float RelativeLuminance(TColorValue color) {
  color &= 0xFFFFFF;
  TLuminanceCache& cache = LuminanceCache();
  for (int32_t i = 0; i < cache.Colors.Count; ++i)
    if (static_cast<TColorValue>(cache.Colors[i]) == color) {
      float v;
      memcpy(&v, cache.Values.Data + i * 4, 4);
      return v;
    }
  float l = 0.2126f * SrgbChannelToLinear(static_cast<float>(color & 0xFF)) +
            0.7152f * SrgbChannelToLinear(static_cast<float>((color >> 8) & 0xFF)) +
            0.0722f * SrgbChannelToLinear(static_cast<float>((color >> 16) & 0xFF));
  cache.Colors.Add(static_cast<TListItem>(color));
  memcpy(cache.Values.AppendSpace(4), &l, 4);
  return l;
}

int32_t ContrastRatio100(TColorValue a, TColorValue b) {
  double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  if (la < lb) std::swap(la, lb);
  return static_cast<int32_t>(std::lround((la + 0.05) / (lb + 0.05) * 100.0));
}

TColorValue EnsureColorContrast(TColorValue color, TColorValue background, int32_t step) {
  int32_t k = ContrastRatio100(color, background);
  if (k >= kMinContrast) return color;
  TColorValue best = color, darker = color & 0xFFFFFF, lighter = color & 0xFFFFFF;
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
    if (k > 500 || (darker == 0 && lighter == 0xFFFFFF)) break;
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Numbers as text

std::string FormatGroupedNumber(int32_t value) {
  TFormatSettings& settings = FormatSettings();
  char saved = settings.ThousandSeparator;
  settings.ThousandSeparator = ' ';
  std::string r = Format("%.0n", {static_cast<double>(value)});
  settings.ThousandSeparator = saved;
  return r;
}

int32_t HexToInt(std::string_view text) {
  if (text.empty() || text.size() > 8) return kUndefined32;
  uint32_t value = 0;
  int shift = 0;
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
  return std::string(static_cast<size_t>((n - 1) / 26 + 1), static_cast<char>('A' + (n - 1) % 26));
}

std::string IntToRoman(int32_t n) {
  if (n <= 0) return {};
  // Beyond MMMCMXCIX the numerals would be a run of thousands of M.
  if (n > 3999) return IntToStr(n);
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
      case 'I': return 1;
      case 'V': return 5;
      case 'X': return 10;
      case 'L': return 50;
      case 'C': return 100;
      case 'D': return 500;
      case 'M': return 1000;
      default: return 0;
    }
  };
  for (char c : text)
    if (!value(c)) return def;
  int64_t sum = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int32_t v = value(text[i]);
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

// ---------------------------------------------------------------------------------------------
// Line breaks in stored texts

namespace {

template <class S, class V>
S ReplaceAll(V text, V from, V to) {
  S r;
  r.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, from.size(), from) == 0) {
      r.append(to);
      i += from.size();
    } else {
      r += text[i++];
    }
  }
  return r;
}

}  // namespace

std::string DecodeLineBreaks(std::string_view text) {
  return ReplaceAll<std::string, std::string_view>(text, "||", "\r\n");
}
WideString DecodeLineBreaksW(WideStringView text) {
  return ReplaceAll<WideString, WideStringView>(text, u"||", u"\r\n");
}
std::string EncodeLineBreaks(std::string_view text) {
  return ReplaceAll<std::string, std::string_view>(text, "\r\n", "||");
}
WideString EncodeLineBreaksW(WideStringView text) {
  return ReplaceAll<WideString, WideStringView>(text, u"\r\n", u"||");
}
