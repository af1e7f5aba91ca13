// Document formats: the format code a document keeps, the file extension of each code, and the
// names the settings store formats under.
#pragma once

#include <cstdint>
#include <string>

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

// Format names as the settings store them ("RTF", "DOC", "DOCX", "ODT", "COD", "WRI", "TXT" give
// 0..6; any other name the undefined value), and whether a format can be written.
int32_t FormatCodeFromName(const std::string& name);
const char* FormatNameFromCode(int32_t code);
bool IsWritableFormat(int32_t code);
