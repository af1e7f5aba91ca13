// The character maps of the faces of the symbol code page that documents name: what their
// characters 0x20..0xFF stand for in Unicode, for showing them where no such face is installed.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

struct TSymbolFaceMap {
  // The Unicode characters of 0x20..0xFF (224 entries, 0 where the face has none); nullptr for a
  // face that is not one of them.
  const uint32_t* Table = nullptr;
  // The characters 0x20..0xFF themselves stand for the table's (not only U+F020..U+F0FF).
  bool Bytes = false;
};

// By face name, without regard to case: Symbol, Wingdings, Wingdings 2, Wingdings 3, Webdings,
// and OpenSymbol (whose private characters U+F020..U+F0FF are the Symbol face's).
TSymbolFaceMap SymbolFaceMap(WideStringView faceName);
