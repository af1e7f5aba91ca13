/*
 * Looks up extensions by format code; a table entry ends at its first NUL or after six bytes.
 */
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
