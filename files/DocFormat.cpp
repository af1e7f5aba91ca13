#include "files/DocFormat.h"

#include "platform/rtl/Types.h"

const char DocFormatExtensions[7][6] = {".rtf", ".doc", ".docx", ".odt", ".cod", ".wri", ".txt"};

std::string DocFormatExtension(int32_t format) {
  if (format < 0 || format > 6) return {};
  const char* e = DocFormatExtensions[format];
  size_t n = 0;
  while (n < 6 && e[n]) ++n;
  return std::string(e, n);
}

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
