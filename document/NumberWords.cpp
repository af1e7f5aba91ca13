/*
 * Turns integers into digits with an ordinal suffix, cardinal words or ordinal words, as UTF-8
 * text in a chosen language. The word functions first check the range, then a language helper
 * builds the number in lower case from constant tables and the first letter is raised; numbers
 * they cannot spell come back as digits. Ordinal words are made by rewriting the end of the
 * cardinal text, so changing a word table can break the ending rules too. The tables are constant
 * and no call leaves state behind, so the functions may be called in any order. Currency words, a
 * date-format index and an in-place base64 decoder stand apart from this.
 */
#include "document/NumberWords.h"

#include <string_view>

#include "platform/rtl/Strings.h"

namespace {

// Compared after the language is masked with 0x3FF, which drops the sublanguage: 1031 and 2055
// both become 7 and take the German branch.
constexpr int32_t kLangCatalan = 3, kLangCzech = 5, kLangDanish = 6, kLangGerman = 7, kLangSpanish = 10,
                  kLangFinnish = 11, kLangFrench = 12, kLangItalian = 16, kLangDutch = 19, kLangNorwegian = 20,
                  kLangPortuguese = 22, kLangSwedish = 29;

// Above these the German, Spanish and French words are not built; the digits stand in for them.
constexpr int32_t kGermanSpanishLimit = 100000;
// The limits follow from the helper that reads the count of thousands: FrenchBelow1000 takes up to
// 999, GermanBelow100 and SpanishBelow100 up to 99. Raising a limit alone would read past a table
// or give wrong words.
constexpr int32_t kFrenchLimit = 1000000;

// A longer word stands before the one it begins with ("dollars", "dollar"; "euros", "euro", later
// "eur"), so a search in index order that stops at the first match takes the whole word. A list
// shorter than kCurrencyWordCount would leave null entries at the end.
const char* const kCurrencyWords[kCurrencyWordCount] = {"dollars", "dollar", "euros", "euro", "usd",
                                                        "eur",     "$",      "€",     "£",    "¥"};

const char* const kGermanUnits[20] = {"null",     "eins",     "zwei",     "drei",     "vier",     "fünf",    "sechs",
                                      "sieben",   "acht",     "neun",     "zehn",     "elf",      "zwölf",   "dreizehn",
                                      "vierzehn", "fünfzehn", "sechzehn", "siebzehn", "achtzehn", "neunzehn"};
// Entries 0 and 1 are placeholders that keep the index equal to the tens digit; numbers below 20
// come from the units table.
const char* const kGermanTens[10] = {"",        "",        "zwanzig", "dreißig", "vierzig",
                                     "fünfzig", "sechzig", "siebzig", "achtzig", "neunzig"};

const char* const kEnglishUnits[20] = {"zero",     "one",     "two",     "three",     "four",     "five",    "six",
                                       "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                                       "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
const char* const kEnglishTens[10] = {"",      "",      "twenty",  "thirty", "forty",
                                      "fifty", "sixty", "seventy", "eighty", "ninety"};

// Runs to 29 because these are single words, some with their own accents; from 30 on
// SpanishBelow100 joins tens and unit with " y ".
const char* const kSpanishUnits[30] = {
    "cero",         "uno",         "dos",        "tres",        "cuatro",     "cinco",      "seis",      "siete",
    "ocho",         "nueve",       "diez",       "once",        "doce",       "trece",      "catorce",   "quince",
    "dieciséis",    "diecisiete",  "dieciocho",  "diecinueve",  "veinte",     "veintiuno",  "veintidós", "veintitrés",
    "veinticuatro", "veinticinco", "veintiséis", "veintisiete", "veintiocho", "veintinueve"};
const char* const kSpanishTens[10] = {"",          "",        "",        "treinta", "cuarenta",
                                      "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};
const char* const kSpanishHundreds[10] = {"",           "ciento",      "doscientos",  "trescientos", "cuatrocientos",
                                          "quinientos", "seiscientos", "setecientos", "ochocientos", "novecientos"};

const char* const kFrenchUnits[20] = {"zéro",     "un",     "deux",  "trois",    "quatre",   "cinq",    "six",
                                      "sept",     "huit",   "neuf",  "dix",      "onze",     "douze",   "treize",
                                      "quatorze", "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};
// Stops at fifty: FrenchBelow1000 builds 60 to 99 from "soixante" and "quatre-vingt" plus a
// remainder of up to nineteen.
const char* const kFrenchTens[6] = {"", "", "vingt", "trente", "quarante", "cinquante"};

// The views point at string literals, which live as long as the program.
struct TEndingPair {
  std::string_view ending, ordinal;
};

// Searched in order; the first ending the text ends with is replaced.
const TEndingPair kGermanOrdinals[] = {{"null", "nullste"},      {"eins", "erste"}, {"drei", "dritte"},
                                       {"acht", "achte"},        {"ig", "igste"},   {"hundert", "hundertste"},
                                       {"tausend", "tausendste"}};

// Whole last words.
const TEndingPair kEnglishOrdinals[] = {{"one", "first"},          {"two", "second"},       {"three", "third"},
                                        {"five", "fifth"},         {"eight", "eighth"},     {"nine", "ninth"},
                                        {"twelve", "twelfth"},     {"twenty", "twentieth"}, {"thirty", "thirtieth"},
                                        {"forty", "fortieth"},     {"fifty", "fiftieth"},   {"sixty", "sixtieth"},
                                        {"seventy", "seventieth"}, {"eighty", "eightieth"}, {"ninety", "ninetieth"}};

// Adds a part after one blank, or as the whole text when there is none yet.
void Append(std::string& s, std::string_view part) {
  if (!s.empty()) s += ' ';
  s += part;
}

// The word tables begin with ASCII letters, so the case of the first byte is the case of the word.
std::string WithFirstUpper(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

std::string Digits(int32_t n) { return std::to_string(n); }

// --- English ---------------------------------------------------------------------------------

std::string EnglishBelow1000(int v) {
  // Expects 1 to 999. EnglishWords skips empty groups, because 0 would read "zero" here.
  std::string s;
  if (v >= 100) {
    s = std::string(kEnglishUnits[v / 100]) + " hundred";
    v %= 100;
    // Without this return 300 would go on to the units table and read "three hundred zero".
    if (v == 0) return s;
  }
  std::string part;
  if (v >= 20) {
    part = kEnglishTens[v / 10];
    if (v % 10 != 0) part += std::string("-") + kEnglishUnits[v % 10];
  } else {
    part = kEnglishUnits[v];
  }
  Append(s, part);
  return s;
}

// Splits the number into groups of three digits, largest first. The scales must stay in descending
// order, since the remainder after one keeps the next quotient below 1000. 1234567 gives 1, 234
// and 567: "one million two hundred thirty-four thousand five hundred sixty-seven".
std::string EnglishWords(uint32_t n) {
  if (n == 0) return "zero";
  static constexpr struct {
    uint32_t value;
    const char* word;
  } kScales[] = {{1000000000u, " billion"}, {1000000u, " million"}, {1000u, " thousand"}};
  std::string s;
  for (const auto& scale : kScales) {
    if (n >= scale.value) {
      Append(s, EnglishBelow1000(static_cast<int>(n / scale.value)) + scale.word);
      n %= scale.value;
    }
  }
  if (n > 0) Append(s, EnglishBelow1000(static_cast<int>(n)));
  return s;
}

// --- German ----------------------------------------------------------------------------------

// The unit 1 is "ein" when something follows it in the same word ("und", "hundert", "tausend")
// and "eins" only as the last part of the number.
std::string GermanBelow100(int v, bool last) {
  if (v == 1 && !last) return "ein";
  if (v < 20) return kGermanUnits[v];
  if (v % 10 == 0) return kGermanTens[v / 10];
  std::string unit = v % 10 == 1 ? "ein" : kGermanUnits[v % 10];
  return unit + "und" + kGermanTens[v / 10];
}

// Builds the word from right to left, putting each higher part in front. 1101 starts as "eins",
// becomes "hunderteins", then "einhunderteins" because n / 100 is 11, and ends as
// "eintausendeinhunderteins". Expects 0 up to just below kGermanSpanishLimit.
std::string GermanWords(int32_t n) {
  if (n == 0) return "null";
  std::string s;
  if (n % 100 > 0) s = GermanBelow100(n % 100, true);
  int h = (n / 100) % 10;
  if (h != 0) {
    s = "hundert" + s;
    // 100 to 199 read "hundert..."; with thousands in front the hundred is counted ("einhundert").
    if (n / 100 > 1) s = GermanBelow100(h, false) + s;
  }
  if (n / 1000 > 0) s = GermanBelow100(n / 1000, false) + "tausend" + s;
  return s;
}

// --- Spanish ---------------------------------------------------------------------------------

// Before "mil" the unit 1 shortens: "un", "veintiún".
std::string SpanishBelow100(int v, bool beforeMil) {
  if (beforeMil && v == 1) return "un";
  if (beforeMil && v == 21) return "veintiún";
  if (v < 30) return kSpanishUnits[v];
  std::string s = kSpanishTens[v / 10];
  // 31 reads "treinta y uno", but "treinta y un" before "mil".
  if (v % 10 != 0) s += std::string(" y ") + (beforeMil && v % 10 == 1 ? "un" : kSpanishUnits[v % 10]);
  return s;
}

// Works from the last two digits upwards like GermanWords, but with blanks between the parts.
// 21100 has r = 0 and h = 1, giving "cien", then t = 21 puts "veintiún mil" in front.
std::string SpanishWords(int32_t n) {
  if (n == 0) return "cero";
  std::string s;
  int r = n % 100;
  if (r != 0) s = SpanishBelow100(r, false);
  int h = (n / 100) % 10;
  if (h != 0) {
    // A hundred alone is "cien"; followed by tens or units it is "ciento".
    std::string hundreds = h == 1 && r == 0 ? "cien" : kSpanishHundreds[h];
    s = s.empty() ? hundreds : hundreds + " " + s;
  }
  int t = n / 1000;
  if (t != 0) {
    // One thousand carries no count: 1000 is "mil", 2000 "dos mil".
    std::string thousands = t > 1 ? SpanishBelow100(t, true) + " mil" : "mil";
    s = s.empty() ? thousands : thousands + " " + s;
  }
  return s;
}

// --- French ----------------------------------------------------------------------------------

// "cents" and "vingts" take their plural s only at the very end of the number; `plural` says
// whether this part ends the number (and is not made an ordinal).
std::string FrenchBelow1000(int v, bool plural) {
  std::string s;
  if (v >= 200) {
    s = std::string(kFrenchUnits[v / 100]) + " cent";
    if (plural && v % 100 == 0) s += 's';
  } else if (v >= 100) {
    s = "cent";
  }
  v %= 100;
  // A whole hundred is finished here; going on would append "zéro".
  if (!s.empty() && v == 0) return s;
  std::string part;
  if (v >= 20) {
    int rest = 0;
    switch (v / 10) {
      case 6:
      case 7:
        part = "soixante";
        // 60 to 79 count on from sixty, so the remainder reaches 19: 70 is "soixante-dix", 75
        // "soixante-quinze".
        rest = v - 60;
        break;
      case 8:
      case 9:
        part = "quatre-vingt";
        if (v == 80) {
          if (plural) part += 's';
        } else {
          // Joined here with rest left at 0, so the " et " below is not used: 81 is
          // "quatre-vingt-un", 91 "quatre-vingt-onze".
          part += std::string("-") + kFrenchUnits[v - 80];
        }
        break;
      default:
        part = kFrenchTens[v / 10];
        rest = v % 10;
        break;
    }
    // Remainder 1 gives "vingt et un" and remainder 11 gives "soixante et onze"; other remainders
    // take a hyphen.
    if (rest > 0) part += std::string(rest == 1 || rest == 11 ? " et " : "-") + kFrenchUnits[rest];
  } else {
    part = kFrenchUnits[v];
  }
  Append(s, part);
  return s;
}

std::string FrenchWords(int32_t n, bool plural) {
  if (n == 0) return "zéro";
  std::string s;
  if (n >= 1000) {
    // The thousands count never ends the number, so it gets no plural s: 80000 is "quatre-vingt
    // mille", while 80 is "quatre-vingts". A count of one is left out, as 1000 is just "mille".
    if (n / 1000 != 1) s = FrenchBelow1000(n / 1000, false);
    Append(s, "mille");
    n %= 1000;
  }
  if (n > 0) Append(s, FrenchBelow1000(n, plural));
  return s;
}

// --- Ordinals --------------------------------------------------------------------------------

std::string GermanOrdinal(int32_t n) {
  // German numbers are one word, so the end of the text is matched rather than a whole word: 103
  // turns "hundertdrei" into "hundertdritte". What matches no ending takes "te", as in
  // "fünfzehnte".
  std::string s = GermanWords(n);
  for (const TEndingPair& p : kGermanOrdinals) {
    if (std::string_view(s).ends_with(p.ending)) {
      s.replace(s.size() - p.ending.size(), p.ending.size(), p.ordinal);
      return s;
    }
  }
  return s + "te";
}

std::string FrenchOrdinal(int32_t n) {
  if (n == 0) return "zéro";
  if (n == 1) return "premier";
  // Asking for no plural keeps the s away from the suffix: 80 becomes "quatre-vingtième".
  std::string s = FrenchWords(n, false);
  // The last letter is adapted before the suffix: "quatre" gives "quatrième", "neuf" gives
  // "neuvième" and "cinq" gives "cinquième".
  switch (s.back()) {
    case 'e':
      s.pop_back();
      break;
    case 'f':
      s.back() = 'v';
      break;
    case 'q':
      s += 'u';
      break;
  }
  return s + "ième";
}

std::string EnglishOrdinal(uint32_t n) {
  std::string s = EnglishWords(n);
  // The last word is the run of letters at the end; a blank or a hyphen ends it.
  size_t start = s.size();
  while (start > 0 && static_cast<unsigned char>(s[start - 1]) >= 'A') start--;
  // Just the last word changes: 21 keeps "twenty-" and turns "one" into "first". The view points
  // into s and is stale once s is replaced, so the loop has to return right after that.
  std::string_view last = std::string_view(s).substr(start);
  for (const TEndingPair& p : kEnglishOrdinals) {
    if (last != p.ending) continue;
    s.replace(start, last.size(), p.ordinal);
    return s;
  }
  return s + "th";
}

}  // namespace

std::string IntToOrdinalText(int32_t n, int32_t language) {
  // The suffix follows the magnitude; a negative number only keeps its sign in the digits.
  int64_t m = n < 0 ? -static_cast<int64_t>(n) : n;
  // m is 64 bits wide, so even the lowest int32_t can be negated without overflow.
  int m10 = static_cast<int>(m % 10), m100 = static_cast<int>(m % 100);
  std::string s = Digits(n);
  switch (language & 0x3FF) {
    case kLangCatalan:
      // The whole magnitude is tested, not its last digits: 2 gives "2n", but 22 gives "22è".
      switch (m) {
        case 1:
          return s + ".";
        case 2:
          return s + "n";
        case 3:
          return s + "r";
        case 4:
          return s + "t";
        case 14:
          return s + "èh";
        default:
          return s + "è";
      }
    case kLangCzech:
    case kLangGerman:
    case kLangFinnish:
    case kLangNorwegian:
      return s + ".";
    case kLangDanish:
      // The last two digits choose the ending, so 101 takes the one of 1.
      switch (m100) {
        case 0:
          return s + "ende";
        case 1:
          return s + "ste";
        case 2:
          return s + "nden";
        case 3:
          return s + "dje";
        case 4:
          return s + "rde";
        case 5:
        case 6:
        case 11:
        case 12:
        case 30:
          return s + "te";
        default:
          return s + "nde";
      }
    case kLangSpanish:
    case kLangItalian:
    case kLangPortuguese:
      return s + "º";
    case kLangFrench:
      return s + (m == 1 ? "er" : "e");
    case kLangDutch:
      return s + "e";
    case kLangSwedish:
      // 1, 2, 21 and 22 take ":a"; 11 and 12 are excepted and take ":e", also in 111 and 112.
      return s + ((m10 == 1 || m10 == 2) && m100 != 11 && m100 != 12 ? ":a" : ":e");
    default:
      // The teens are excepted by their last two digits: 21 is "21st", but 11 and 111 take "th".
      if (m10 >= 1 && m10 <= 3 && (m100 < 11 || m100 > 13)) return s + (m10 == 1 ? "st" : m10 == 2 ? "nd" : "rd");
      return s + "th";
  }
}

std::string IntToCardinalWords(int32_t n, int32_t language) {
  if (n < 0) return Digits(n);
  switch (language & 0x3FF) {
    case kLangGerman:
      return n < kGermanSpanishLimit ? WithFirstUpper(GermanWords(n)) : Digits(n);
    case kLangSpanish:
      return n < kGermanSpanishLimit ? WithFirstUpper(SpanishWords(n)) : Digits(n);
    case kLangFrench:
      return n < kFrenchLimit ? WithFirstUpper(FrenchWords(n, true)) : Digits(n);
    default:
      // Languages without a word table are spelled in English, and no upper limit is needed
      // because the scales reach beyond the int32_t range.
      return WithFirstUpper(EnglishWords(static_cast<uint32_t>(n)));
  }
}

std::string IntToOrdinalWords(int32_t n, int32_t language) {
  // Beyond the word tables an ordinal keeps its sense as digits with the language's suffix.
  if (n < 0) return IntToOrdinalText(n, language);
  switch (language & 0x3FF) {
    case kLangGerman:
      return n < kGermanSpanishLimit ? WithFirstUpper(GermanOrdinal(n)) : IntToOrdinalText(n, language);
    case kLangSpanish:
      // Spanish lists read their ordinals as cardinal words.
      return IntToCardinalWords(n, language);
    case kLangFrench:
      return n < kFrenchLimit ? WithFirstUpper(FrenchOrdinal(n)) : IntToOrdinalText(n, language);
    default:
      return WithFirstUpper(EnglishOrdinal(static_cast<uint32_t>(n)));
  }
}

// The order is fixed by the list numbering styles: 5 ordinal suffix, 6 cardinal words, 7 ordinal
// words. The extern declaration in the header gives this const array external linkage.
const TNumberTextFormatter NumberTextFormatters[3] = {IntToOrdinalText, IntToCardinalWords, IntToOrdinalWords};

WideString CurrencyWord(int index) {
  if (index < 0 || index >= kCurrencyWordCount) return WideString();
  return Utf8ToWide(kCurrencyWords[index]);
}

// French is matched by primary language, so its regional variants share index 2, while 1033 is
// compared whole: 2057, British English, gives 0.
int NumberWordsStyle(int32_t languageId) {
  if ((languageId & 0x3FF) == kLangFrench) return 2;
  return languageId == 1033 ? 1 : 0;
}

namespace {

// The 6-bit value of a base64 character, or -1 for a character outside the alphabet.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Takes four characters at a time as 24 bits and writes up to three bytes back into the same
// string. Empty input and malformed input both end as an empty string, so a caller cannot tell
// them apart by the result.
void DecodeBase64(std::string& text) {
  size_t len = text.size();
  if (len == 0 || len % 4 != 0) {
    text.clear();
    return;
  }
  size_t out = 0;
  for (size_t g = 0; g < len; g += 4) {
    uint32_t bits = 0;
    int count = 0;
    while (count < 4 && text[g + count] != '=') {
      int v = Base64Value(static_cast<unsigned char>(text[g + count]));
      // Blanks and line breaks count as malformed too. Clearing the text also discards the bytes
      // already written over its start.
      if (v < 0) {
        text.clear();
        return;
      }
      bits = bits << 6 | static_cast<uint32_t>(v);
      count++;
    }
    if (count < 4) {
      // Padding belongs to the last group only, after two or three characters, and runs to its end.
      bool padded = g + 4 == len && count >= 2;
      // Stops at the first character that is not '=', so "AB=C" is refused. The length is a
      // multiple of four, which keeps the index inside the text.
      for (int i = count; padded && i < 4; i++) padded = text[g + i] == '=';
      if (!padded) {
        text.clear();
        return;
      }
      // Moves a short group up to the place a full one would have, so that the byte shifts below
      // fit both. "TWE=" has three characters: 18 bits become 24, and the top two bytes are "Ma".
      bits <<= 6 * (4 - count);
    }
    // Bytes are written behind the characters already read, never ahead of them.
    int bytes = count - 1;
    // Four characters give three bytes, three give two and two give one.
    for (int i = 0; i < bytes; i++) text[out++] = static_cast<char>(bits >> (16 - 8 * i) & 0xFF);
  }
  text.resize(out);
}
