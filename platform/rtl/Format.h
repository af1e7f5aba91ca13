// The message formatter. Message texts come from language packs, so a format string is
// untrusted: output is bounded, an argument is only read when it was passed and of a matching
// kind, and a bad specifier prints a visible placeholder instead of failing.
//
// Supported: %s %d %u %x %n %f %e %g %p %% with an optional argument index ("%1:s"), the
// left-justify flag, a width and a precision, either of which may be "*" (taken from the
// argument list). "%.2d" pads with zeros; "%.0n" groups thousands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/Types.h"

class TFormatArg {
 public:
  enum class Kind : uint8_t { Int, Float, Str, WStr };
  TFormatArg(int v) : kind_(Kind::Int), i_(v) {}
  TFormatArg(unsigned v) : kind_(Kind::Int), i_(v) {}
  TFormatArg(long v) : kind_(Kind::Int), i_(v) {}
  TFormatArg(unsigned long v) : kind_(Kind::Int), i_(static_cast<int64_t>(v)) {}
  TFormatArg(long long v) : kind_(Kind::Int), i_(v) {}
  TFormatArg(unsigned long long v) : kind_(Kind::Int), i_(static_cast<int64_t>(v)) {}
  TFormatArg(double v) : kind_(Kind::Float), f_(v) {}
  TFormatArg(const char* v) : kind_(Kind::Str), s_(v ? v : "") {}
  TFormatArg(std::string_view v) : kind_(Kind::Str), s_(v) {}
  TFormatArg(const std::string& v) : kind_(Kind::Str), s_(v) {}
  TFormatArg(const char16_t* v) : kind_(Kind::WStr), w_(v ? v : u"") {}
  TFormatArg(WideStringView v) : kind_(Kind::WStr), w_(v) {}
  TFormatArg(const WideString& v) : kind_(Kind::WStr), w_(v) {}

  Kind GetKind() const { return kind_; }
  int64_t AsInt() const { return i_; }
  double AsFloat() const { return f_; }
  std::string_view AsStr() const { return s_; }
  WideStringView AsWStr() const { return w_; }

 private:
  Kind kind_;
  int64_t i_ = 0;
  double f_ = 0;
  std::string_view s_;
  WideStringView w_;
};

using TFormatArgs = std::span<const TFormatArg>;

// Shown where a specifier is malformed or its argument is missing or of the wrong kind.
inline constexpr std::string_view kFormatErrorMark = "<?>";

// Separators used by %n and %f (the program's own, not the machine's locale).
struct TFormatSettings {
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
};
TFormatSettings& FormatSettings();

// Formats into buf (capacity cap, cap >= 1). Writes at most cap - 1 bytes and a NUL, and returns
// the number of bytes written (without the NUL). Longer results are cut at cap - 1 bytes, never
// inside a UTF-8 sequence.
size_t FormatBuf(char* buf, size_t cap, std::string_view fmt, TFormatArgs args);

// Unbounded forms for program code (a bound of 1 MB still applies as a safety net).
std::string Format(std::string_view fmt, TFormatArgs args);
inline std::string Format(std::string_view fmt, std::initializer_list<TFormatArg> args) {
  return Format(fmt, TFormatArgs(args.begin(), args.size()));
}
WideString FormatW(WideStringView fmt, TFormatArgs args);
inline WideString FormatW(WideStringView fmt, std::initializer_list<TFormatArg> args) {
  return FormatW(fmt, TFormatArgs(args.begin(), args.size()));
}
