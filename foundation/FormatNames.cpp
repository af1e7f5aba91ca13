/*
 * Converts between format names and codes by position in one table: names must match exactly,
 * including case, and a code outside 0..6 is named "RTF".
 */
#include "foundation/FormatNames.h"

#include "platform/rtl/Types.h"

namespace {
const char* const kFormatNames[7] = {"RTF", "DOC", "DOCX", "ODT", "COD", "WRI", "TXT"};
}

int32_t FormatCodeFromName(const std::string& name) {
  for (int32_t i = 0; i < 7; ++i) {
    if (name == kFormatNames[i]) return i;
  }
  return kUndefined32;
}

const char* FormatNameFromCode(int32_t code) { return code >= 0 && code < 7 ? kFormatNames[code] : "RTF"; }

bool IsWritableFormat(int32_t code) { return code == 0 || code == 1 || code == 2 || code == 4 || code == 6; }
