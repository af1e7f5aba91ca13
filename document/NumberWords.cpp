#include "document/NumberWords.h"

#include "platform/rtl/Strings.h"

namespace {

// The words and symbols that number parsing strips from a text before reading the number.
const char* const kCurrencyWords[kCurrencyWordCount] = {"dollars", "dollar", "euros", "euro", "usd",
                                                        "eur",     "$",      "€",     "£",    "¥"};

}  // namespace

WideString CurrencyWord(int index) {
  if (index < 0 || index >= kCurrencyWordCount) return WideString();
  return Utf8ToWide(kCurrencyWords[index]);
}
