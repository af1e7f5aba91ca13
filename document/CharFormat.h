// The character format: 23 signed 32-bit attributes, each 0x80000000 when undefined (not set,
// or mixed in a selection). Complete formats are interned in one process-wide table and named
// by their byte offset there.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

class TMemory;

constexpr int32_t kCharAttrCount = 23;
constexpr int32_t kCharFormatSize = 92;
// The automatic colour.
constexpr int32_t kAutoColor = static_cast<int32_t>(0xFF000000u);

struct TCharFormat {
  int32_t Font;            // 0: handle of a TRegFont (0 = none)
  int32_t Size;            // 1: half-points
  int32_t Bold;            // 2
  int32_t Italic;          // 3
  int32_t Strike;          // 4
  int32_t DoubleStrike;    // 5
  int32_t Underline;       // 6: underline kind
  int32_t UnderlineColor;  // 7
  int32_t CharStyle;       // 8: character style index, -1 none
  int32_t SmallCaps;       // 9
  int32_t Caps;            // 10
  int32_t Shadow;          // 11
  int32_t Outline;         // 12
  int32_t Emboss;          // 13
  int32_t Engrave;         // 14
  int32_t Color;           // 15
  int32_t BackColor;       // 16
  int32_t VertPos;         // 17: 0 normal, 1 superscript, 2 subscript
  int32_t Scale;           // 18: percent
  int32_t Spacing;         // 19: twips
  int32_t Raise;           // 20: points
  int32_t Kerning;         // 21: half-points, 0 = none
  int32_t Language;        // 22

  // Access by attribute index (the inline code kinds of paragraph text use the same numbers).
  int32_t Get(int index) const {
    int32_t v;
    memcpy(&v, reinterpret_cast<const char*>(this) + 4 * index, 4);
    return v;
  }
  void Set(int index, int32_t value) { memcpy(reinterpret_cast<char*>(this) + 4 * index, &value, 4); }
};
static_assert(sizeof(TCharFormat) == kCharFormatSize, "the character format is a 92-byte record");

// Attribute indices, named after the fields.
enum TCharAttr {
  caFont,
  caSize,
  caBold,
  caItalic,
  caStrike,
  caDoubleStrike,
  caUnderline,
  caUnderlineColor,
  caCharStyle,
  caSmallCaps,
  caCaps,
  caShadow,
  caOutline,
  caEmboss,
  caEngrave,
  caColor,
  caBackColor,
  caVertPos,
  caScale,
  caSpacing,
  caRaise,
  caKerning,
  caLanguage
};

// The field names, for dumps and messages.
extern const char* const CharAttrNames[kCharAttrCount];

// Built-in records. DefaultCharFormat's font and language are filled at start-up (the font manager
// and the settings); the others never change.
extern TCharFormat DefaultCharFormat;
extern const TCharFormat UndefinedCharFormat;
extern const TCharFormat WriterBaseCharFormat;

// The table of interned complete formats; a number is a byte offset (a multiple of 92).
TMemory& CharFormatTable();
int32_t InternCharFormat(const TCharFormat& f);
// The record of an interned number.
TCharFormat GetInternedCharFormat(int32_t number);

bool SameCharFormat(const TCharFormat& a, const TCharFormat& b);
void ClearCharFormat(TCharFormat& f);
void SetDefaultCharFormat(TCharFormat& f);
void SetDefaultCharFormatWithFont(TCharFormat& f);
void SetDefaultBoldCharFormatWithFont(TCharFormat& f);
bool IsCharFormatUndefined(const TCharFormat& f);
bool HasUndefinedCharAttr(const TCharFormat& f);
// b completes a.
void FillUndefinedCharAttrs(TCharFormat& a, const TCharFormat& b);
// b overrides a.
void OverlayCharFormat(TCharFormat& a, const TCharFormat& b);
// a becomes the common format of a and b.
void MarkDifferingCharAttrs(TCharFormat& a, const TCharFormat& b);
// a keeps only its differences from b.
void ClearEqualCharAttrs(TCharFormat& a, const TCharFormat& b);
// One inline code per defined attribute of f that differs from base (all when base is null).
void AppendCharFormatCodes(TMemory& text, const TCharFormat& f, const TCharFormat* base);

// The interface's default font entry (set by the font manager at start-up; 0 before).
extern int32_t InterfaceDefaultFont;

