// Character sets of fonts and the code pages of their text.
#pragma once

#include <cstdint>

// The code page of a font character set (\fcharset): the standard sets map to their Windows code
// pages, the symbol set (2) to 1252 for conversion; any other set gives 1252.
int32_t CharsetToCodePage(int32_t charset);
// The code pages whose characters take one or two bytes (932, 936, 949, 950).
bool IsDoubleByteCodePage(int32_t codePage);
// A byte that starts a two-byte character in such a code page.
bool IsLeadByte(int32_t codePage, uint8_t b);
