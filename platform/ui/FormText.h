// The text form syntax and the binary component stream it compiles to. Used at build time by
// rescomp (resources/forms/*.form) and at run time for translated form texts, so this file
// depends on the standard library only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Value codes of the binary component stream.
enum TFormValueCode : uint8_t {
  fvNull = 0,
  fvList = 1,
  fvInt8 = 2,
  fvInt16 = 3,
  fvInt32 = 4,
  fvString = 6,
  fvIdent = 7,
  fvFalse = 8,
  fvTrue = 9,
  fvSet = 11,
  fvLString = 12,
};

// The four bytes that start every binary form stream.
inline constexpr std::string_view kFormSignature = "TPF0";

// Appends the binary form of the one object described by text (its class and name, properties
// and children) to out. Returns false on any syntax error; out is then left as it was. Two 0xFF
// bytes, when present, mark the end of the text.
bool ConvertFormText(std::string_view text, std::string& out);
