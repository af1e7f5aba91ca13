// Document formats: the format code a document keeps, the file extension of each code, and the
// names the settings store formats under.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/FormatNames.h"

enum TDocFormat : int32_t {
  dfRtf = 0,
  dfDoc = 1,   // Word 97-2003 binary (compound file)
  dfDocx = 2,  // Office Open XML
  dfOdt = 3,   // OpenDocument text, read only
  dfCod = 4,   // the encrypted document format
  dfWri = 5,   // Windows Write, read only
  dfTxt = 6,   // plain text
  dfHtml = 0xF000,  // read from memory blocks only; no extension
};
// File loads pass this as the format: the format is detected.
constexpr int32_t kDetectFormat = 7;

// The extensions of the codes 0 to 6 as 6-byte NUL-padded entries (".rtf" ... ".txt").
extern const char DocFormatExtensions[7][6];
// The extension of a code (with the dot); empty for codes without one.
std::string DocFormatExtension(int32_t format);
