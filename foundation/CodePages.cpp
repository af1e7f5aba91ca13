/*
 * Maps the character set number of a font to the code page of its text and tells which bytes open
 * a two-byte character there.
 */
#include "foundation/CodePages.h"

int32_t CharsetToCodePage(int32_t charset) {
  switch (charset) {
    case 128:
      return 932;
    case 129:
      return 949;
    case 130:
      return 1361;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 163:
      return 1258;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    case 255:
      return 437;
    default:  // 0, the symbol set 2 and every set without a code page of its own
      return 1252;
  }
}

bool IsDoubleByteCodePage(int32_t codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

bool IsLeadByte(int32_t codePage, uint8_t b) {
  // Code page 932 has a gap: 0xA0 to 0xDF stand alone, so 0xB1 is a lead byte in 936 but not here.
  if (codePage == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  return IsDoubleByteCodePage(codePage) && b >= 0x81 && b <= 0xFE;
}
