// The 9-byte inline codes inside UTF-16 paragraph text: a unit 0, the kind byte, a 32-bit
// little-endian value at any alignment, and a unit 1 (so the text can be read backwards).
#pragma once

#include <cstdint>

#include "foundation/Containers.h"

constexpr int32_t kInlineCodeSize = 9;

// Code kinds 0..22 set the character attribute of the same index; the others:
enum TInlineCodeKind : uint8_t {
  icLastFormat = 22,
  icSpecialChar = 23,   // value: 2, 6, 7, 8, 9, 11, 12, 15, 16 (see below)
  icSectionBreak = 24,  // value: handle of the TSection
  icCellEnd = 25,
  icRowEnd = 26,
  icShape = 27,       // value: handle of the TShape
  icFieldStart = 28,  // value: handle of the TField
  icFieldEnd = 29,
};

// Values of special-character codes.
enum TSpecialChar : int32_t {
  scContainerBreak = 2,
  scColumnBreak = 6,
  scLineBreak = 7,
  scPageBreak = 8,
  scTab = 9,
  scNoBreakSpace = 11,
  scNoBreakHyphen = 12,
  scOptionalHyphen = 15,
  scNoteMark = 16,
};

// Insertion texts end a paragraph with this unit, optionally followed by kParFormatMark and a
// whole 40-byte paragraph format.
constexpr char16_t kParBreakMark = 0x001D;
constexpr char16_t kParFormatMark = 0x001E;

inline bool IsFormatCodeKind(int kind) { return kind <= icLastFormat; }
inline bool IsObjectCodeKind(int kind) { return kind >= icSpecialChar && kind <= icShape; }
inline bool IsFieldCodeKind(int kind) { return kind == icFieldStart || kind == icFieldEnd; }

void AppendInlineCode(TMemory& text, uint8_t kind, int32_t value);
void InsertInlineCode(TMemory& text, int32_t byteIndex, uint8_t kind, int32_t value);
// A code (of any kind) begins at the byte index.
bool IsInlineCodeAt(const TMemory& text, int32_t byteIndex);
// A field start or end code begins at the byte index.
bool IsFieldCodeAt(const TMemory& text, int32_t byteIndex);
// A code of that kind is somewhere in the text.
bool HasInlineCode(const TMemory& text, uint8_t kind);
// The kind and value of the code at a byte index (the caller checked IsInlineCodeAt).
uint8_t InlineCodeKind(const TMemory& text, int32_t byteIndex);
int32_t InlineCodeValue(const TMemory& text, int32_t byteIndex);
void SetInlineCodeValue(TMemory& text, int32_t byteIndex, int32_t value);
// The plain-text character an object code stands for (0 for format and field codes).
char16_t PlainCharOfCode(uint8_t kind, int32_t value);
