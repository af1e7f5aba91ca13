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
const TCharFormat WriterBaseCharFormat = {U, U, 0, 0,          0,          0, 0,   kAutoColor, -1, 0, 0, 0,
                                          0, 0, 0, kAutoColor, kAutoColor, 0, 100, 0,          0,  0, 0};
int32_t InterfaceDefaultFont = 0;

TMemory& CharFormatTable() {
  static TMemory* table = new TMemory();  // numbers stay valid for the whole run
  return *table;
}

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
    if (base && base->Get(i) == v) continue;
    AppendInlineCode(text, static_cast<uint8_t>(i), v);
  }
}

// ---------------------------------------------------------------------------------------------
// RTF control words

const char* UnderlineRtfWord(int32_t kind) {
  switch (kind) {
    case 0:
      return "ulnone";
    case 1:
      return "ul";
    case 2:
      return "ulw";
    case 3:
      return "uldb";
    case 4:
      return "uld";
    case 6:
      return "ulth";
    case 7:
      return "uldash";
    case 9:
      return "uldashd";
    case 10:
      return "uldashdd";
    case 11:
      return "ulwave";
    case 20:
      return "ulthd";
    case 23:
      return "ulthdash";
    case 25:
      return "ulthdashd";
    case 26:
      return "ulthdashdd";
    case 27:
      return "ulhwave";
    case 39:
      return "ulldash";
    case 43:
      return "ululdbwave";
    case 55:
      return "ulthldash";
    case 128:
      return "ul";
    default:
      return "ul";
  }
}

namespace {

std::string Word(const char* name, int64_t value) { return std::string("\\") + name + std::to_string(value); }

// On/off attributes: the bare word turns on, the word with 0 turns off.
std::string Toggle(const char* name, int32_t value) {
  return value ? std::string("\\") + name : std::string("\\") + name + "0";
}

}  // namespace

std::string CharAttrToRtf(int index, int32_t value) {
  switch (index) {
    case caSize:
      return Word("fs", value);
    case caBold:
      return Toggle("b", value);
    case caItalic:
      return Toggle("i", value);
    case caStrike:
      return Toggle("strike", value);
    case caDoubleStrike:
      return Toggle("striked", value);
    case caUnderline:
      return std::string("\\") + UnderlineRtfWord(value);
    case caUnderlineColor:
      return Word("ulc", value);
    case caSmallCaps:
      return Toggle("scaps", value);
    case caCaps:
      return Toggle("caps", value);
    case caShadow:
      return Toggle("shad", value);
    case caOutline:
      return Toggle("outl", value);
    case caEmboss:
      return Toggle("embo", value);
    case caEngrave:
      return Toggle("impr", value);
    case caColor:
      return Word("cf", value);
    case caBackColor:
      return Word("chcbpat", value);
    case caVertPos:
      return value == 1 ? "\\super" : value == 2 ? "\\sub" : "\\nosupersub";
    case caScale:
      return Word("charscalex", value);
    case caSpacing:
      return Word("expnd", value / 5) + Word("expndtw", value);
    case caRaise:
      return value >= 0 ? Word("up", int64_t{value} * 2) : Word("dn", -int64_t{value} * 2);
    case caKerning:
      return Word("kerning", value);
    case caLanguage:
      return Word("lang", value);
    default:
      return std::string();  // font and character style go through the writer's tables
  }
}
