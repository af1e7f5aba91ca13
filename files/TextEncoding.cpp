/*
 * Decides which encoding a block of text bytes is in. DetectTextEncoding tries the surest signs
 * first: a byte-order mark, then the zero bytes typical of UTF-16, then well-formed UTF-8, and
 * last a guess among the code pages 1250 to 1257. That guess compares average byte weights from
 * tables parsed out of a resource on first use, and the caller's default encoding settles ties.
 * The default itself can come from the locale variables of the environment.
 */
#include "files/PlainText.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "platform/rtl/Resources.h"

namespace {

// The weights are built into the program as a text resource (made by
// scripts/make_codepage_weights.py): a line per code page, "<code page> <first byte>: w w w ...".
struct TWeightTables {
  // Both arrays are indexed by code page minus 1250. Weights holds the weight of byte First + k at
  // position k, not at the byte's own value.
  std::array<int32_t, 8> First{};
  std::array<std::array<uint8_t, 256>, 8> Weights{};
};

const TWeightTables& WeightTables() {
  static const TWeightTables tables = [] {
    TWeightTables t;
    // No byte reaches 256, so a page without a line in the resource scores 0 instead of reading
    // weights.
    t.First.fill(256);
    TResource res = FindResource("TXT", "CPWEIGHTS");
    std::string_view text(reinterpret_cast<const char*>(res.Data), res.Size);
    while (!text.empty()) {
      size_t eol = text.find('\n');
      std::string line(text.substr(0, eol));
      text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
      char* p = line.data();
      long page = strtol(p, &p, 10);
      long first = strtol(p, &p, 10);
      // A line that does not fit the format is skipped; the colon must follow the first byte's
      // number directly.
      if (page < 1250 || page > 1257 || first < 0 || first > 255 || *p != ':') continue;
      ++p;
      size_t i = size_t(page - 1250);
      t.First[i] = int32_t(first);
      // When the numbers run out strtol gives 0, so a short line leaves the remaining bytes
      // without weight.
      for (int b = int(first); b < 256; ++b) t.Weights[i][size_t(b - first)] = uint8_t(strtol(p, &p, 10));
    }
    return t;
  }();
  return tables;
}

}  // namespace


TCodePageWeights CodePageWeights(int32_t code) {
  if (code < teCp1250 || code > teCp1257) return {};
  const TWeightTables& t = WeightTables();
  size_t i = size_t(code - teCp1250);
  return {t.First[i], t.Weights[i].data()};
}

// The lead byte tells how many bytes of the form 10xxxxxx must follow: E2 82 AC passes, with two
// after E2, while a lone 82 fails. An empty range is valid.
bool IsValidUtf8Bytes(const uint8_t* p, const uint8_t* end, bool moreFollows) {
  while (p < end) {
    uint8_t c = *p;
    int need;
    if (c < 0x80) need = 0;
    else if ((c & 0xE0) == 0xC0) need = 1;
    else if ((c & 0xF0) == 0xE0) need = 2;
    else if ((c & 0xF8) == 0xF0) need = 3;
    else return false;
    ++p;
    for (int k = 0; k < need; ++k, ++p) {
      if (p >= end) return moreFollows;  // cut by the window: the rest comes with the next one
      if ((*p & 0xC0) != 0x80) return false;
    }
  }
  return true;
}

int32_t CodePageScoreBytes(const uint8_t* p, const uint8_t* end, int32_t code) {
  TCodePageWeights w = CodePageWeights(code);
  int64_t sum = 0, count = 0;
  for (; p < end; ++p) {
    // Control characters, digits, spaces and other bytes below "A" are left out of the average, so
    // that they don't dilute the score of the letters.
    if (*p < 65) continue;
    ++count;
    if (*p >= w.FirstByte) sum += w.Weights[*p - w.FirstByte];
  }
  return count ? int32_t(sum / count) : 0;
}

// In little-endian text the high bytes, zero for Latin letters, stand at odd offsets, in
// big-endian text at even ones. With 100 units, little-endian needs at least 34 zeros at odd
// offsets and at most 1 at even ones.
int32_t Utf16WithoutMarkCode(const uint8_t* p, const uint8_t* end) {
  size_t n = size_t(end - p);
  if (n < 2 || n % 2) return teNone;
  size_t zeroEven = 0, zeroOdd = 0;
  for (size_t i = 0; i < n; i += 2) {
    zeroEven += p[i] == 0;
    zeroOdd += p[i + 1] == 0;
  }
  size_t units = n / 2;
  // A third of the units with a zero half says "mostly Latin text"; under 2 % zeros in the other
  // half rules out binary data and plain 8-bit text with an odd NUL.
  if (zeroOdd * 3 >= units && zeroEven * 50 < units) return teUtf16LE;
  if (zeroEven * 3 >= units && zeroOdd * 50 < units) return teUtf16BE;
  return teNone;
}

// On equal best scores the default encoding wins, then code page 1252, then the highest page, as
// the loop runs downwards and replaces only on a greater score. A default that is no code page
// keeps -1 and cannot tie, since scores are never negative.
int32_t GuessCodePage(const uint8_t* p, const uint8_t* end, int32_t defaultEncoding) {
  int32_t best = teCp1257, bestScore = -1, defaultScore = -1, westernScore = -1;
  for (int32_t code = teCp1257; code >= teCp1250; --code) {
    int32_t score = CodePageScoreBytes(p, end, code);
    if (score > bestScore) {
      best = code;
      bestScore = score;
    }
    if (code == defaultEncoding) defaultScore = score;
    if (code == teCp1250 + 2) westernScore = score;
  }
  if (bestScore == defaultScore) return defaultEncoding;
  if (bestScore == westernScore) return teCp1250 + 2;
  return best;
}

int32_t DetectTextEncoding(const uint8_t* p, const uint8_t* end, bool moreFollows, int32_t defaultEncoding,
                           int32_t& markLength) {
  markLength = 0;
  size_t n = size_t(end - p);
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    markLength = 3;
    return teUtf8Mark;
  }
  // An odd number of bytes cannot be whole UTF-16 units, so neither the marks nor the zero pattern
  // are then considered.
  if (n >= 2 && n % 2 == 0) {
    if (p[0] == 0xFF && p[1] == 0xFE) {
      markLength = 2;
      return teUtf16LE;
    }
    if (p[0] == 0xFE && p[1] == 0xFF) {
      markLength = 2;
      return teUtf16BE;
    }
    // Before the UTF-8 test: Latin text in UTF-16 is valid UTF-8 as well (its zero bytes are
    // ASCII), and would be cut at its first zero.
    int32_t utf16 = Utf16WithoutMarkCode(p, end);
    if (utf16 != teNone) return utf16;
  }
  if (IsValidUtf8Bytes(p, end, moreFollows)) return teUtf8;
  return GuessCodePage(p, end, defaultEncoding);
}

// Returns a reference, so an assignment through it changes the default for later callers; the
// environment is read only at the first call.
int32_t& DefaultTextEncoding() {
  static int32_t code = DefaultTextEncodingFromEnvironment();
  return code;
}

// Only the language part counts: "ru_RU.UTF-8" becomes "ru" and gives 5, code page 1251. Names
// such as "C" or "POSIX" fail the length test and give 1252.
int32_t DefaultTextEncodingOfLocale(const std::string& localeName) {
  std::string lang = localeName.substr(0, localeName.find_first_of("_-.@"));
  for (char& c : lang) c = char(tolower(static_cast<unsigned char>(c)));
  // The spaces around each language, also at both ends, let the search below match whole codes
  // only.
  static const struct {
    const char* Langs;
    int32_t Code;
  } groups[] = {
      {" cs hr hu pl ro sk sl sq ", 4}, {" be bg mk ru sr uk ", 5}, {" el ", 7},      {" az tr ", 8},
      {" he ", 9},                       {" ar fa ur ", 10},         {" et lt lv ", 11},
  };
  if (lang.size() < 2 || lang.size() > 3) return teCp1250 + 2;
  for (const auto& g : groups)
    if (std::string_view(g.Langs).find(" " + lang + " ") != std::string_view::npos) return g.Code;
  return teCp1250 + 2;
}

int32_t DefaultTextEncodingFromEnvironment() {
  // The order is the precedence POSIX gives these variables. An empty one counts as unset, and the
  // first that has a value decides alone.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(name);
    if (v && *v) return DefaultTextEncodingOfLocale(v);
  }
  return teCp1250 + 2;
}

TRememberedTextEncoding& RememberedTextEncoding() {
  static TRememberedTextEncoding memo;
  return memo;
}

