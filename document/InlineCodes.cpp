/*
 * Packs, finds and changes the nine-byte codes that stand among a paragraph's characters. Text is
 * walked from its start, nine bytes for a code and two for a character, so characters after a code
 * may lie at odd byte offsets.
 */
#include "document/InlineCodes.h"

#include "platform/rtl/Bytes.h"

namespace {
void WriteCode(uint8_t* p, uint8_t kind, int32_t value) {
  PutLE16(p, 0);
  p[2] = kind;
  PutLE32(p + 3, static_cast<uint32_t>(value));
  PutLE16(p + 7, 1);
}
}  // namespace

void AppendInlineCode(TMemory& text, uint8_t kind, int32_t value) {
  WriteCode(text.AppendSpace(kInlineCodeSize), kind, value);
}

void InsertInlineCode(TMemory& text, int32_t byteIndex, uint8_t kind, int32_t value) {
  uint8_t code[kInlineCodeSize];
  WriteCode(code, kind, value);
  text.Insert(byteIndex, code, kInlineCodeSize);
}

bool IsInlineCodeAt(const TMemory& text, int32_t byteIndex) {
  // The size test comes first so that the read stays in bounds. The index must be the start of a
  // character or code, since zero bytes inside a value would pass too.
  return byteIndex >= 0 && byteIndex + kInlineCodeSize <= text.Size && GetLE16(text.Data + byteIndex) == 0;
}

bool IsFieldCodeAt(const TMemory& text, int32_t byteIndex) {
  return IsInlineCodeAt(text, byteIndex) && IsFieldCodeKind(text.Data[byteIndex + 2]);
}

bool HasInlineCode(const TMemory& text, uint8_t kind) {
  for (int32_t b = 0; b + kInlineCodeSize <= text.Size;) {
    if (GetLE16(text.Data + b) == 0) {
      if (text.Data[b + 2] == kind) return true;
      // Skips the whole code, so that its value bytes are not read as characters.
      b += kInlineCodeSize;
    } else {
      b += 2;
    }
  }
  return false;
}

uint8_t InlineCodeKind(const TMemory& text, int32_t byteIndex) { return text.Data[byteIndex + 2]; }

int32_t InlineCodeValue(const TMemory& text, int32_t byteIndex) {
  return static_cast<int32_t>(GetLE32(text.Data + byteIndex + 3));
}

void SetInlineCodeValue(TMemory& text, int32_t byteIndex, int32_t value) {
  PutLE32(text.Data + byteIndex + 3, static_cast<uint32_t>(value));
}

char16_t PlainCharOfCode(uint8_t kind, int32_t value) {
  switch (kind) {
    case icSpecialChar:
      // The value itself is the character: scTab, 9, gives a TAB.
      return static_cast<char16_t>(value & 0xFF);
    case icSectionBreak:
      return 0x0003;
    case icCellEnd:
      return 0x0004;
    case icRowEnd:
      return 0x0005;
    case icShape:
      return 0x000A;
    default:
      return 0;
  }
}
