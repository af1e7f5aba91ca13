// The character classes the RTF reader takes from the process-wide tables.
#include "files/rtf/RtfReader.h"
#include "foundation/CharSets.h"

const uint8_t* RtfTextByteClasses() {
  if (!WhiteSpaceChars) CharClassesInit();  // set up at start-up; tools and tests may come first
  return RtfPlainBytes;
}

int RtfSpecialCharKind(char16_t c) { return SpecialCharKind(c); }
