/*
 * Converts text between UTF-16 and 8-bit encodings, and compares, folds, trims and parses it.
 * UTF-8 is coded by hand and needs no lock; other code pages use ICU converters kept in one cache,
 * whose mutex is held for the whole conversion. CodePageToWide reads from a 256-entry table where
 * a code page has one byte per character and runs the converter otherwise. When ICU reports a
 * failure, the result comes from AsciiToWide or WideToAscii instead, so callers get text rather
 * than an error.
 */
#include "platform/rtl/Strings.h"

#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/stringoptions.h>

#include <cctype>
#include <climits>
#include <map>
#include <memory>
#include <mutex>

WideString Utf8ToWide(std::string_view s) {
  WideString out;
  // One unit per input byte is enough: even a four-byte sequence gives just two units.
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  auto cont = [&](size_t k) { return k < n && (static_cast<uint8_t>(s[k]) & 0xC0) == 0x80; };
  while (i < n) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    uint32_t cp;
    size_t len;
    // E2 82 AC, for example, takes the three-byte branch and gives 0x2000 | 0x80 | 0x2C = U+20AC.
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<uint8_t>(s[i + 1]) & 0x3Fu);
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<uint8_t>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<uint8_t>(s[i + 2]) & 0x3Fu);
      len = 3;
      // Overlong forms and encoded surrogates are well formed byte by byte, so they are caught by
      // value; the whole sequence becomes one U+FFFD.
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      cp = ((c & 0x07u) << 18) | ((static_cast<uint8_t>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<uint8_t>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<uint8_t>(s[i + 3]) & 0x3Fu);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    } else {
      // A bad lead byte or a cut-off sequence uses up one byte only, so decoding resumes at the
      // next one: a final E2 82 gives two U+FFFD.
      cp = 0xFFFD;
      len = 1;
    }
    i += len;
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and
      // lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string WideToUtf8(WideStringView s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    // A high surrogate counts as half of a pair only if a low one follows; the pair is then read
    // as one code point and the extra unit skipped.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // lone surrogate
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

namespace {

const char* IcuNameOfCodePage(int cp) {
  switch (cp) {
    case 437: return "ibm-437";
    case 850: return "ibm-850";
    case 852: return "ibm-852";
    case 866: return "ibm-866";
    case 874: return "windows-874-2000";
    case 932: return "windows-932";  // Shift-JIS, Windows variant
    case 936: return "windows-936";
    case 949: return "windows-949";
    case 950: return "windows-950";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1252: return "windows-1252";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macos-0_2-10.2";
    case 20127: return "US-ASCII";
    case 20866: return "KOI8-R";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28595: return "ISO-8859-5";
    case 28597: return "ISO-8859-7";
    case 28599: return "ISO-8859-9";
    case 28605: return "ISO-8859-15";
    default: return nullptr;
  }
}

// Converters are opened once per code page and kept; ICU converters are not thread-safe, so
// each use clones under a lock-free pattern: we simply hold a mutex for the conversion.
struct ConverterCache {
  // Callers of Get and SingleByteTable must hold this. It is not recursive, so nothing run under
  // it may call a conversion that locks again.
  std::mutex lock;
  std::map<int, UConverter*> open;
  ~ConverterCache() {
    for (auto& [cp, c] : open) ucnv_close(c);
  }
  UConverter* Get(int cp) {
    auto it = open.find(cp);
    if (it != open.end()) return it->second;
    const char* name = IcuNameOfCodePage(cp);
    if (!name) name = "windows-1252";
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name, &err);
    if (U_FAILURE(err)) {
      err = U_ZERO_ERROR;
      c = ucnv_open("windows-1252", &err);
    }
    // Stored under the number asked for, even after a fallback, so an unknown code page is opened
    // once. Each entry has its own converter, which lets the destructor close every one exactly
    // once.
    open[cp] = c;
    return c;
  }
};

ConverterCache& Converters() {
  static ConverterCache cache;
  return cache;
}

// The byte table of a single-byte code page, made once from its converter. A byte the code page
// leaves undefined keeps its value as a character (0x81 becomes U+0081), so that no text turns
// into replacement characters and a save in the same code page gives the byte back.
const char16_t* SingleByteTable(ConverterCache& cache, int codePage) {
  // Guarded by the cache's mutex, which the caller holds.
  static std::map<int, std::unique_ptr<char16_t[]>> tables;
  auto it = tables.find(codePage);
  if (it != tables.end()) return it->second.get();
  UConverter* c = cache.Get(codePage);
  if (ucnv_getMaxCharSize(c) != 1) {
    // The null entry records that this code page is multi-byte, so later calls skip the test and
    // use the converter.
    tables[codePage] = nullptr;
    return nullptr;
  }
  auto table = std::make_unique<char16_t[]>(256);
  for (int b = 0; b < 256; ++b) {
    // Each byte is decoded from a clean state, so nothing left by an earlier byte or conversion
    // affects its entry.
    ucnv_reset(c);
    char byte = static_cast<char>(b);
    UChar out[4] = {};
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(c, out, 4, &byte, 1, &err);
    // U+001A counts as a substitute too, except for byte 0x1A, whose own value it is.
    bool undefined = U_FAILURE(err) || n != 1 || out[0] == 0xFFFD || (out[0] == 0x1A && b != 0x1A);
    table[b] = undefined ? static_cast<char16_t>(b) : static_cast<char16_t>(out[0]);
  }
  ucnv_reset(c);
  return (tables[codePage] = std::move(table)).get();
}

}  // namespace

WideString CodePageToWide(std::string_view s, int codePage) {
  if (codePage == 65001) return Utf8ToWide(s);
  if (s.empty()) return {};
  auto& cache = Converters();
  std::lock_guard<std::mutex> guard(cache.lock);
  // Also fills the table on the first use of a code page, so it must stay under the lock.
  if (const char16_t* table = SingleByteTable(cache, codePage)) {
    WideString out(s.size(), u'\0');
    for (size_t i = 0; i < s.size(); ++i) out[i] = table[static_cast<uint8_t>(s[i])];
    return out;
  }
  UConverter* c = cache.Get(codePage);
  // The converter is shared by all calls for this code page; reset drops any state the last one
  // left.
  ucnv_reset(c);
  WideString out(s.size() * 2 + 4, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), s.data(),
                            static_cast<int32_t>(s.size()), &err);
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return AsciiToWide(s);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string WideToCodePage(WideStringView s, int codePage) {
  if (codePage == 65001) return WideToUtf8(s);
  if (s.empty()) return {};
  auto& cache = Converters();
  std::lock_guard<std::mutex> guard(cache.lock);
  UConverter* c = cache.Get(codePage);
  ucnv_reset(c);
  UErrorCode err = U_ZERO_ERROR;
  // Set before each conversion because the converter would otherwise write its own substitution
  // character.
  ucnv_setSubstChars(c, "?", 1, &err);
  // ICU functions return at once when entered with a failure code, so an error from the line above
  // must not reach the conversion.
  err = U_ZERO_ERROR;
  std::string out(s.size() * 4 + 4, '\0');
  int32_t n = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), &err);
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return WideToAscii(s);
  out.resize(static_cast<size_t>(n));
  return out;
}

bool CanEncodeInCodePage(WideStringView s, int codePage) {
  if (codePage == 65001) return true;
  if (s.empty()) return true;
  auto& cache = Converters();
  std::lock_guard<std::mutex> guard(cache.lock);
  UConverter* c = cache.Get(codePage);
  ucnv_reset(c);
  UErrorCode err = U_ZERO_ERROR;
  // With the stop callback, the first character that has no mapping ends the conversion with an
  // error, and that error is the answer; the converted bytes are thrown away.
  ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  err = U_ZERO_ERROR;
  std::string out(s.size() * 4 + 4, '\0');
  ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), reinterpret_cast<const UChar*>(s.data()),
                  static_cast<int32_t>(s.size()), &err);
  bool ok = U_SUCCESS(err) || err == U_STRING_NOT_TERMINATED_WARNING;
  UErrorCode err2 = U_ZERO_ERROR;
  // The converter stays in the cache, so substitution must be restored; otherwise the next
  // WideToCodePage would stop at an unmappable character instead of writing '?'.
  ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err2);
  return ok;
}

WideString AsciiToWide(std::string_view s) {
  WideString out(s.size(), u'\0');
  // The cast keeps bytes from 0x80 up positive: 0xE9 becomes U+00E9, where a signed char would
  // widen to U+FFE9.
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<uint8_t>(s[i]);
  return out;
}

std::string WideToAscii(WideStringView s) {
  std::string out(s.size(), '\0');
  // Works unit by unit, so a character stored as a surrogate pair becomes two question marks.
  for (size_t i = 0; i < s.size(); ++i) out[i] = s[i] < 256 ? static_cast<char>(s[i]) : '?';
  return out;
}

// Bytes outside a-z are left alone, so UTF-8 sequences pass through intact.
std::string AsciiUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}
std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}
WideString AsciiUpperW(WideStringView s) {
  WideString r(s);
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}
WideString AsciiLowerW(WideStringView s) {
  WideString r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}
bool SameTextAscii(std::string_view a, std::string_view b) {
  // Changing ASCII case never changes the length, so different sizes settle it.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}
bool SameTextAsciiW(WideStringView a, WideStringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Folds fully, so texts of different lengths can be equal: "ß" matches "ss". Code point order
// places surrogate pairs after U+E000-U+FFFF, which plain unit order would not. The result is
// reduced to -1, 0 or 1.
int CompareTextW(WideStringView a, WideStringView b) {
  UErrorCode err = U_ZERO_ERROR;
  int r = u_strCaseCompare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                           reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()),
                           U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &err);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
bool SameTextW(WideStringView a, WideStringView b) { return CompareTextW(a, b) == 0; }

WideString FoldCaseW(WideStringView s) {
  WideString out(s.size(), u'\0');
  // The first pass tries the length of s; if that is too short, ICU returns the length needed and
  // the second pass uses it. "ß" asks for 2 units and then folds to "ss".
  for (int pass = 0; pass < 2; ++pass) {
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                    reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()),
                                    U_FOLD_CASE_DEFAULT, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<size_t>(n));  // full folding may lengthen the text
      continue;
    }
    // On other errors the text comes back unfolded.
    if (U_FAILURE(err)) return WideString(s);
    out.resize(static_cast<size_t>(n));
    break;
  }
  return out;
}

namespace {
// Shared by the 8-bit and 16-bit callers. Leading spaces are skipped but trailing ones are
// refused: " 12" parses and "12 " does not. The value is written only on success.
template <class S>
bool ParseInt(S s, int32_t& value) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool neg = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) {
    neg = s[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < n && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses empty text, and a sign or hex prefix with no digits after it.
  if (i >= n) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    auto c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * base + d;
    // Checked after each digit, so the 64-bit sum cannot overflow however long the text is. The
    // decimal limit lets 2147483648 through because a minus sign makes it valid; the range test
    // below refuses it without one.
    if (v > (base == 16 ? 0xFFFFFFFFLL : 0x80000000LL)) return false;
  }
  if (base == 16) {
    // Hex digits give the 32 bits themselves, so "$FFFFFFFF" is -1.
    int32_t r = static_cast<int32_t>(static_cast<uint32_t>(v));
    value = neg ? -r : r;
    return true;
  }
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<int32_t>(v);
  return true;
}
}  // namespace

bool TryStrToInt(std::string_view s, int32_t& value) { return ParseInt(s, value); }
int32_t StrToIntDef(std::string_view s, int32_t def) {
  int32_t v;
  // ParseInt leaves v unset when it fails, so v may be read only after a true result.
  return ParseInt(s, v) ? v : def;
}
int32_t StrToIntDefW(WideStringView s, int32_t def) {
  int32_t v;
  return ParseInt(s, v) ? v : def;
}
std::string IntToStr(int64_t v) { return std::to_string(v); }
WideString IntToStrW(int64_t v) { return AsciiToWide(std::to_string(v)); }
// The digits argument is a minimum width: 0xAB with 4 gives "00AB", while 0x12345 with 4 keeps all
// five digits.
std::string IntToHex(uint64_t v, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string r;
  // Runs at least once, so zero gives "0" rather than an empty string.
  do {
    r.insert(r.begin(), kHex[v & 15]);
    v >>= 4;
  } while (v);
  while (static_cast<int>(r.size()) < digits) r.insert(r.begin(), '0');
  return r;
}

// The cast to unsigned matters: with a signed char, bytes from 0x80 up would compare below the
// space and be trimmed off UTF-8 text. Text made up only of blanks gives an empty string.
std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<uint8_t>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<uint8_t>(s[b - 1]) <= ' ') --b;
  return std::string(s.substr(a, b - a));
}
// Removes units up to U+0020 only, so a no-break space at either end stays.
WideString TrimW(WideStringView s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] <= u' ') ++a;
  while (b > a && s[b - 1] <= u' ') --b;
  return WideString(s.substr(a, b - a));
}
