// The names the settings store document formats under, by format code.
#pragma once

#include <cstdint>
#include <string>

// Format names as the settings store them ("RTF", "DOC", "DOCX", "ODT", "COD", "WRI", "TXT" give
// 0..6; any other name the undefined value), and whether a format can be written.
int32_t FormatCodeFromName(const std::string& name);
const char* FormatNameFromCode(int32_t code);
bool IsWritableFormat(int32_t code);
