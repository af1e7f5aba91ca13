/*
 * Expands specifiers of the form %[index:][-][width][.precision]type into UTF-8 text. FormatInto
 * does the parsing for the three entry points and writes through Sink, which stops at a byte
 * limit; FormatBuf takes that limit from the caller's buffer, while Format and FormatW use
 * kSafetyLimit. A malformed specifier, or an argument that is missing or of the wrong kind, puts
 * kFormatErrorMark in the text and parsing goes on with what remains. Float output reads the
 * process-wide settings that FormatSettings hands out by reference.
 */
#include "platform/rtl/Format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rtl/Strings.h"

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

namespace {

constexpr size_t kSafetyLimit = 1 << 20;
constexpr int kMaxWidth = 4096;  // a width or precision beyond this is treated as malformed

// Appends to out but never beyond limit bytes; reports whether everything fitted.
struct Sink {
  std::string& out;
  size_t limit;
  bool full = false;
  void Put(std::string_view s) {
    if (full) return;
    if (out.size() + s.size() > limit) {
      // The subtraction cannot wrap, since out starts empty and never grows past limit. Text that
      // fits exactly does not set full.
      out.append(s.substr(0, limit - out.size()));
      full = true;
    } else {
      out.append(s);
    }
  }
  void Fill(char c, size_t n) {
    if (full) return;
    if (out.size() + n > limit) {
      out.append(limit - out.size(), c);
      full = true;
    } else {
      out.append(n, c);
    }
  }
};

std::string GroupThousands(std::string digits, char sep) {
  // digits: optional '-', then integer digits, optionally '.' and decimals
  size_t start = digits[0] == '-' ? 1 : 0;
  size_t dot = digits.find('.');
  size_t intEnd = dot == std::string::npos ? digits.size() : dot;
  std::string r = digits.substr(0, start);
  size_t n = intEnd - start;
  for (size_t i = 0; i < n; ++i) {
    r += digits[start + i];
    size_t left = n - i - 1;
    // For 1234567 a separator follows the 1 and the 4, where 6 and 3 digits are left. A zero sep
    // turns grouping off.
    if (left > 0 && left % 3 == 0 && sep) r += sep;
  }
  r += digits.substr(intEnd);
  return r;
}

std::string FormatFloat(char type, double v, int prec) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char buf[512];
  const TFormatSettings& fs = FormatSettings();
  std::string r;
  switch (type) {
    case 'f':
    case 'n':
    case 'm': {
      if (prec < 0) prec = 2;
      if (prec > 18) prec = 18;
      // Below 1e300 the text has at most 300 integer digits, a sign, a point and 18 decimals,
      // which fits buf.
      if (std::fabs(v) >= 1e300) return "<?>";
      snprintf(buf, sizeof buf, "%.*f", prec, v);
      r = buf;
      if (type != 'f') r = GroupThousands(r, fs.ThousandSeparator);
      break;
    }
    case 'e':
      if (prec < 0 || prec > 18) prec = 15;
      // Here prec counts all significant digits, so one is taken off for the digit before the
      // point: 15 gives 14 decimals.
      snprintf(buf, sizeof buf, "%.*E", prec > 0 ? prec - 1 : 0, v);
      r = buf;
      break;
    default:  // 'g'
      if (prec <= 0 || prec > 18) prec = 15;
      snprintf(buf, sizeof buf, "%.*G", prec, v);
      r = buf;
      break;
  }
  if (fs.DecimalSeparator != '.') {
    size_t dot = r.find('.');
    if (dot != std::string::npos) r[dot] = fs.DecimalSeparator;
  }
  return r;
}

// Cuts a UTF-8 string at n bytes without splitting a sequence.
size_t Utf8SafeCut(std::string_view s, size_t n) {
  // Past this test s[n] is the first byte to be dropped. In the bytes 61 C3 A9 a cut at 2 would
  // fall on the continuation byte A9 and moves back to 1.
  if (n >= s.size()) return s.size();
  while (n > 0 && (static_cast<uint8_t>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

void FormatInto(std::string& out, size_t limit, std::string_view fmt, TFormatArgs args) {
  Sink sink{out, limit};
  size_t argIndex = 0;
  size_t i = 0;
  const size_t n = fmt.size();
  while (i < n && !sink.full) {
    size_t pct = fmt.find('%', i);
    if (pct == std::string_view::npos) {
      sink.Put(fmt.substr(i));
      break;
    }
    sink.Put(fmt.substr(i, pct - i));
    i = pct + 1;
    if (i >= n) {
      sink.Put(kFormatErrorMark);
      break;
    }
    if (fmt[i] == '%') {
      sink.Put("%");
      ++i;
      continue;
    }
    bool bad = false;
    // Reads a number or '*' (taken from the arguments); -1 when absent.
    auto readNumber = [&](bool allowStar) -> long {
      if (i < n && fmt[i] == '*' && allowStar) {
        ++i;
        if (argIndex < args.size() && args[argIndex].GetKind() == TFormatArg::Kind::Int) {
          // A star consumes an argument, so the width and precision values must come before the
          // value to print.
          int64_t v = args[argIndex++].AsInt();
          if (v < 0 || v > kMaxWidth) bad = true;
          return static_cast<long>(v);
        }
        bad = true;
        return -1;
      }
      if (i >= n || fmt[i] < '0' || fmt[i] > '9') return -1;
      // Once the number is too large the rest of its digits are skipped, not added up.
      long v = 0;
      for (; i < n && fmt[i] >= '0' && fmt[i] <= '9'; ++i) {
        if (bad) continue;
        v = v * 10 + (fmt[i] - '0');
        if (v > kMaxWidth) bad = true;
      }
      return v;
    };
    // Optional argument index "N:" (or "*:").
    size_t save = i;
    // A leading number may be an index or a width, and only the colon tells. "%1:8d" picks
    // argument 1 with width 8; "%8d" has no colon and its 8 is read again as a width.
    long first = readNumber(false);
    if (i < n && fmt[i] == ':' && first >= 0) {
      // Later specifiers continue from here: "%1:d %d" uses arguments 1 and 2.
      argIndex = static_cast<size_t>(first);
      ++i;
      first = -1;
    } else if (first >= 0) {
      // it was a width; rewind and parse again below in order
      i = save;
      // Cleared because the second read sets it again if the width is too large.
      bad = false;
      first = -1;
    }
    bool left = false;
    if (i < n && fmt[i] == '-') {
      left = true;
      ++i;
    }
    long width = readNumber(true);
    long prec = -1;
    if (i < n && fmt[i] == '.') {
      ++i;
      prec = readNumber(true);
      // A point without digits means precision 0, while -1 still means that none was given.
      if (prec < 0) prec = 0;
    }
    if (i >= n) {
      sink.Put(kFormatErrorMark);
      break;
    }
    char type = static_cast<char>(fmt[i] | 0x20);  // lower case
    ++i;
    std::string text;
    const TFormatArg* arg = argIndex < args.size() ? &args[argIndex] : nullptr;
    if (bad || !arg) {
      sink.Put(kFormatErrorMark);
      // The argument is skipped even though nothing was printed from it, so later specifiers keep
      // their own.
      ++argIndex;
      continue;
    }
    ++argIndex;
    using K = TFormatArg::Kind;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        if (arg->GetKind() != K::Int) {
          bad = true;
          break;
        }
        int64_t v = arg->AsInt();
        bool neg = false;
        uint64_t mag;
        if (type == 'd') {
          neg = v < 0;
          // Negating after the cast is well defined even for INT64_MIN, whose magnitude does not
          // fit int64_t.
          mag = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        } else {
          // %u and %x show a value that fits 32 bits as its 32-bit pattern (-1 gives FFFFFFFF):
          // message texts pass 32-bit numbers.
          mag = (v >= INT32_MIN && v <= static_cast<int64_t>(UINT32_MAX)) ? static_cast<uint32_t>(v)
                                                                             : static_cast<uint64_t>(v);
        }
        char buf[32];
        if (type == 'x')
          snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(mag));
        else
          snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(mag));
        std::string digits = buf;
        // Zeros go in before the sign is added: "%.5d" with -42 gives -00042.
        if (prec > 0 && static_cast<long>(digits.size()) < prec) digits.insert(0, prec - digits.size(), '0');
        text = (neg ? "-" : "") + digits;
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        double v;
        if (arg->GetKind() == K::Float)
          v = arg->AsFloat();
        else if (arg->GetKind() == K::Int)
          v = static_cast<double>(arg->AsInt());
        else {
          bad = true;
          break;
        }
        text = FormatFloat(type, v, static_cast<int>(prec));
        break;
      }
      case 's': {
        if (arg->GetKind() == K::Str)
          text = std::string(arg->AsStr());
        else if (arg->GetKind() == K::WStr)
          text = WideToUtf8(arg->AsWStr());
        else {
          bad = true;
          break;
        }
        if (prec >= 0) text.resize(Utf8SafeCut(text, static_cast<size_t>(prec)));
        break;
      }
      case 'p': {
        if (arg->GetKind() != K::Int) {
          bad = true;
          break;
        }
        text = IntToHex(static_cast<uint64_t>(arg->AsInt()), 16);
        break;
      }
      default:
        bad = true;
    }
    if (bad) {
      sink.Put(kFormatErrorMark);
      continue;
    }
    // Width is a minimum counted in bytes; longer text is not cut. Testing width > 0 first keeps
    // the absent value -1 away from the unsigned cast.
    size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
    if (!left) sink.Fill(' ', pad);
    sink.Put(text);
    if (left) sink.Fill(' ', pad);
  }
  out.resize(Utf8SafeCut(out, out.size()));
  // A cut may have split a sequence at the very end.
  if (sink.full) {
    // Steps back to the last lead byte and drops its sequence if incomplete: an ending of E2 82
    // needs 3 bytes and has 2, so both go.
    size_t end = out.size();
    size_t k = end;
    while (k > 0 && (static_cast<uint8_t>(out[k - 1]) & 0xC0) == 0x80) --k;
    if (k > 0) {
      uint8_t lead = static_cast<uint8_t>(out[k - 1]);
      size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (end - (k - 1) < need) out.resize(k - 1);
    }
  }
}

}  // namespace

// Returns the bytes written without the terminator, not the length the full text would need. With
// cap 0 there is no room even for the terminator, so buf is left untouched.
size_t FormatBuf(char* buf, size_t cap, std::string_view fmt, TFormatArgs args) {
  if (cap == 0) return 0;
  std::string out;
  FormatInto(out, cap - 1, fmt, args);
  memcpy(buf, out.data(), out.size());
  buf[out.size()] = '\0';
  return out.size();
}

std::string Format(std::string_view fmt, TFormatArgs args) {
  std::string out;
  FormatInto(out, kSafetyLimit, fmt, args);
  return out;
}

WideString FormatW(WideStringView fmt, TFormatArgs args) {
  // The work is done in UTF-8, so the size limit, widths and %s precision count UTF-8 bytes even
  // for wide text.
  return Utf8ToWide(Format(WideToUtf8(fmt), args));
}
