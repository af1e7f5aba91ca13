/*
 * Stores each distinct complete character format once in a growing table, named by its byte
 * offset, and combines partly undefined formats attribute by attribute. The combining functions
 * change their first argument in place and use the undefined value for an attribute that has
 * nothing to say. AppendCharFormatCodes then turns the defined attributes of a format into inline
 * codes of paragraph text.
 */
#include "document/CharFormat.h"

#include "document/InlineCodes.h"
#include "foundation/Containers.h"
#include "platform/rtl/Types.h"

const char* const CharAttrNames[kCharAttrCount] = {
    "Font",      "Size",      "Bold",  "Italic",  "Strike",  "DoubleStrike", "Underline", "UnderlineColor",
    "CharStyle", "SmallCaps", "Caps",  "Shadow",  "Outline", "Emboss",       "Engrave",   "Color",
    "BackColor", "VertPos",   "Scale", "Spacing", "Raise",   "Kerning",      "Language"};

namespace {
constexpr int32_t U = kUndefined32;
}  // namespace

// The default language is the program's (US English until the settings set it at start-up).
TCharFormat DefaultCharFormat = {0, 24, 0, 0,          0,          0, 0,   kAutoColor, -1, 0, 0,     0,
                                 0, 0,  0, kAutoColor, kAutoColor, 0, 100, 0,          0,  0, 0x0409};
const TCharFormat UndefinedCharFormat = {U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U};
// Font and Size are undefined here, so a comparison with this record never drops a defined font or
// size.
const TCharFormat WriterBaseCharFormat = {U, U, 0, 0,          0,          0, 0,   kAutoColor, -1, 0, 0, 0,
                                          0, 0, 0, kAutoColor, kAutoColor, 0, 100, 0,          0,  0, 0};
int32_t InterfaceDefaultFont = 0;

TMemory& CharFormatTable() {
  static TMemory* table = new TMemory();  // numbers stay valid for the whole run
  return *table;
}

// Searches from the first record and appends f only when no equal one is found, so equal formats
// get equal numbers. The third distinct record gets 2 * 92 = 184.
int32_t InternCharFormat(const TCharFormat& f) {
  TMemory& t = CharFormatTable();
  for (int32_t off = 0; off + kCharFormatSize <= t.Size; off += kCharFormatSize)
    if (memcmp(t.Data + off, &f, kCharFormatSize) == 0) return off;
  int32_t off = t.Size;
  t.Append(&f, kCharFormatSize);
  return off;
}

TCharFormat GetInternedCharFormat(int32_t number) {
  TCharFormat f;
  TMemory& t = CharFormatTable();
  // A number that names no whole record gives the default format: 100 is refused because it is not
  // a multiple of 92.
  if (number < 0 || number % kCharFormatSize != 0 || number + kCharFormatSize > t.Size) return DefaultCharFormat;
  memcpy(&f, t.Data + number, kCharFormatSize);
  return f;
}

bool SameCharFormat(const TCharFormat& a, const TCharFormat& b) { return memcmp(&a, &b, kCharFormatSize) == 0; }

void ClearCharFormat(TCharFormat& f) { f = UndefinedCharFormat; }

void SetDefaultCharFormat(TCharFormat& f) { f = DefaultCharFormat; }

void SetDefaultCharFormatWithFont(TCharFormat& f) {
  f = DefaultCharFormat;
  f.Font = InterfaceDefaultFont;
}

void SetDefaultBoldCharFormatWithFont(TCharFormat& f) {
  SetDefaultCharFormatWithFont(f);
  f.Bold = 1;
}

bool IsCharFormatUndefined(const TCharFormat& f) { return SameCharFormat(f, UndefinedCharFormat); }

bool HasUndefinedCharAttr(const TCharFormat& f) {
  for (int i = 0; i < kCharAttrCount; ++i)
    if (f.Get(i) == U) return true;
  return false;
}

void FillUndefinedCharAttrs(TCharFormat& a, const TCharFormat& b) {
  for (int i = 0; i < kCharAttrCount; ++i)
    if (a.Get(i) == U) a.Set(i, b.Get(i));
}

void OverlayCharFormat(TCharFormat& a, const TCharFormat& b) {
  for (int i = 0; i < kCharAttrCount; ++i)
    if (b.Get(i) != U) a.Set(i, b.Get(i));
}

// Can be applied run after run to build a selection's format: an attribute once undefined stays
// so, whatever the next b holds.
void MarkDifferingCharAttrs(TCharFormat& a, const TCharFormat& b) {
  for (int i = 0; i < kCharAttrCount; ++i)
    if (a.Get(i) != b.Get(i)) a.Set(i, U);
}

void ClearEqualCharAttrs(TCharFormat& a, const TCharFormat& b) {
  for (int i = 0; i < kCharAttrCount; ++i)
    if (a.Get(i) == b.Get(i)) a.Set(i, U);
}

void AppendCharFormatCodes(TMemory& text, const TCharFormat& f, const TCharFormat* base) {
  for (int i = 0; i < kCharAttrCount; ++i) {
    int32_t v = f.Get(i);
    if (v == U) continue;
    // An attribute that base leaves undefined differs from a defined one in f, so it still gets
    // its code.
    if (base && base->Get(i) == v) continue;
    AppendInlineCode(text, static_cast<uint8_t>(i), v);
  }
}
