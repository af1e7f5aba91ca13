// Numbers as ordinal suffixes and as words (cardinal and ordinal) in the languages that have word
// tables, the currency words that number parsing strips, and base64 decoding.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

// Language: the primary language id (low 10 bits of a language attribute). Results are UTF-8.
std::string IntToOrdinalText(int32_t n, int32_t language);
std::string IntToCardinalWords(int32_t n, int32_t language);
std::string IntToOrdinalWords(int32_t n, int32_t language);

using TNumberTextFormatter = std::string (*)(int32_t n, int32_t language);
// Numbering styles 5, 6 and 7, indexed by style - 5.
extern const TNumberTextFormatter NumberTextFormatters[3];

inline constexpr int kCurrencyWordCount = 10;
// Entry 0..9 of the currency words and symbols; empty outside that range.
WideString CurrencyWord(int index);

// Index of a language's set of date and time formats: 2 French, 1 exactly US English, else 0.
int NumberWordsStyle(int32_t languageId);

// Decodes in place; a malformed string becomes empty.
void DecodeBase64(std::string& text);
