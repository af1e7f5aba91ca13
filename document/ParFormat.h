// The paragraph format (24 attributes of 1, 2 or 4 bytes packed into 40 bytes, addressed through
// a size table and an offset table), border sets interned by number, page parameters, and the
// geometry of text columns.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/rtl/Types.h"

class TList;
class TMemory;
struct TCharFormat;

constexpr int32_t kParAttrCount = 24;
constexpr int32_t kParFormatSize = 40;

struct TParFormat {
  // Attribute indices.
  static constexpr int FirstIndent = 0;
  static constexpr int LeftIndent = 1;
  static constexpr int LineSpacing = 2;
  static constexpr int LineSpacingRule = 3;
  static constexpr int RightIndent = 4;
  static constexpr int Alignment = 5;
  static constexpr int KeepWithNext = 6;
  static constexpr int KeepTogether = 7;
  static constexpr int PageBreakBefore = 8;
  static constexpr int WidowControl = 9;
  static constexpr int NoHyphenation = 10;
  static constexpr int SpaceBefore = 11;
  static constexpr int SpaceAfter = 12;
  static constexpr int ContextualSpacing = 13;
  static constexpr int NoLineNumbers = 14;
  static constexpr int Style = 15;
  static constexpr int OutlineLevel = 16;
  static constexpr int TabTable = 17;
  static constexpr int List = 18;
  static constexpr int ListLevel = 19;
  static constexpr int InTable = 20;
  static constexpr int Collapsed = 21;
  static constexpr int Borders = 22;
  static constexpr int Shading = 23;

  uint8_t Bytes[kParFormatSize];

  // Sign-extended value; 0x80000000 for the undefined value of the attribute's width.
  int32_t Get(int index) const;
  // 0x80000000 stores the undefined value of the width.
  void Set(int index, int32_t value);
  bool operator==(const TParFormat& o) const { return memcmp(Bytes, o.Bytes, kParFormatSize) == 0; }
};
static_assert(sizeof(TParFormat) == kParFormatSize, "the paragraph format is a 40-byte record");

// The width (1, 2 or 4 bytes) and the byte position of each attribute.
inline constexpr uint8_t ParAttrSize[kParAttrCount] = {2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 2,
                                                       2, 1, 1, 2, 1, 2, 4, 1, 1, 1, 2, 4};
inline constexpr uint8_t ParAttrOffset[kParAttrCount] = {0,  2,  4,  6,  8,  10, 11, 12, 13, 14, 15, 16,
                                                         18, 20, 21, 22, 24, 25, 27, 31, 32, 33, 34, 36};
extern const char* const ParAttrNames[kParAttrCount];

extern const TParFormat DefaultParFormat;
extern const TParFormat UndefinedParFormat;
extern const TParFormat TableParFormat;
extern const TParFormat WriterBaseParFormat;
extern const TParFormat WriterBaseParFormat2;

int32_t GetParAttr(const TParFormat& f, int index);
bool IsParAttrUndefined(const TParFormat& f, int index);
void SetParAttr(TParFormat& f, int index, int32_t value);
void CopyParAttr(TParFormat& target, int index, const TParFormat& source);
void ClearParAttr(TParFormat& f, int index);

void ClearParFormat(TParFormat& f);
void SetDefaultParFormat(TParFormat& f);
bool IsParFormatUndefined(const TParFormat& f);
bool SameParFormat(const TParFormat& a, const TParFormat& b);
void FillUndefinedParAttrs(TParFormat& a, const TParFormat& b);
void OverlayParFormat(TParFormat& a, const TParFormat& b);
void MarkDifferingParAttrs(TParFormat& a, const TParFormat& b);
void ClearEqualParAttrs(TParFormat& a, const TParFormat& b);

// ---------------------------------------------------------------------------------------------
// Borders

struct TBorderSide {
  int32_t Width = 0;    // twips
  int32_t Style = 255;  // 255 = no border
  int32_t Color = static_cast<int32_t>(0xFF000000u);
  int32_t Spacing = 80;  // twips, 0 .. 620
  int32_t Extra[3] = {0, 0, 0};
};
static_assert(sizeof(TBorderSide) == 28);

// Left, top, right, bottom, between.
struct TBorders {
  TBorderSide Sides[5];
};
enum TBorderSideIndex { bsLeft, bsTop, bsRight, bsBottom, bsBetween };

TMemory& BordersTable();
int32_t BordersCount();
void ClearBorders(TBorders& b);
int32_t InternBorders(const TBorders& b);
// The record of a number (the empty set for a number outside the table).
TBorders GetBorders(int32_t number);
void ClampBorderSpacing(int32_t& spacing);
bool SameBorderSide(const TBorderSide& a, const TBorderSide& b, int32_t spacing);

// ---------------------------------------------------------------------------------------------
// Page parameters and columns

struct TPageParams {
  int32_t Width;
  int32_t Height;
  uint8_t Landscape;
  uint8_t LandscapePad[3];
  int32_t Reserved1;
  int32_t MarginLeft;
  int32_t MarginRight;
  int32_t MarginTop;
  int32_t MarginBottom;
  int32_t HeaderDistance;
  int32_t FooterDistance;
  uint8_t MirrorMargins;
  uint8_t FacingPages;
  uint8_t TitlePage;
  uint8_t EndnotesAtDocEnd;
  int32_t Reserved2[12];
  int32_t TextWidth;
  // Line numbering: every n-th line shows its number (0 = none), the distance from the text
  // (twips, 0 = automatic), the first number (1 by default) and, in the first byte of the last
  // word, the restart kind (lnRestartEachPage, lnRestartEachSection, lnContinuous).
  int32_t LineNumberInterval;
  int32_t LineNumberDistance;
  int32_t LineNumberStart;
  int32_t LineNumberRestart;
  uint8_t LineNumberRestartKind() const { return reinterpret_cast<const uint8_t*>(&LineNumberRestart)[0]; }
  void SetLineNumberRestartKind(uint8_t kind) { reinterpret_cast<uint8_t*>(&LineNumberRestart)[0] = kind; }
  bool operator==(const TPageParams& o) const { return memcmp(this, &o, sizeof(*this)) == 0; }
};
static_assert(sizeof(TPageParams) == 28 * 4, "page parameters are 28 words");
enum TLineNumberRestart : uint8_t { lnRestartEachPage = 0, lnRestartEachSection = 1, lnContinuous = 2 };

void SetDefaultPageParams(TPageParams& p);
void ClearPageParams(TPageParams& p);
void ClampPageParams(TPageParams& p);

constexpr int32_t kMaxColumns = 64;

struct TColumnDef {
  int32_t Reserved0 = 0;
  int32_t Width = 0;         // "colw"
  int32_t SpacingAfter = 0;  // "colsr"
  int32_t Reserved3 = 0;
  int32_t Reserved4 = 0;
};

struct TColumnSettings {
  int32_t Count = 1;
  int32_t EqualWidths = 1;
  int32_t Spacing = 720;  // "colsx"
  int32_t LineBetween = 0;
  TColumnDef Columns[kMaxColumns];
};

struct TColumnGeometry {
  int32_t Left = 0;
  int32_t Width = 0;
  int32_t Spacing = 0;
  int32_t ZoneLeft = 0;
  int32_t ZoneRight = 0;
};

void GetColumnGeometry(const TColumnSettings& cols, const TPageParams& page, int32_t column, TColumnGeometry& out);

bool TwipsNearlyEqual(int32_t a, int32_t b);
int32_t TwipsDiffOver4(int32_t a, int32_t b);
// The last entry of the list within 4 twips of the value, else the value.
int32_t SnapToNearbyValue(int32_t value, const TList& lengths);

// The formats the copy-format and paste-format commands keep (process-wide, allocated on first
// use). The paragraph copy leaves out the style, outline level, list, list level, in-table and
// collapsed-heading attributes, and keeps the style's name beside it.
void SetCopiedCharFormat(const TCharFormat& format);
void SetCopiedParFormat(const TParFormat& format, const WideString& styleName);
const TCharFormat* CopiedCharFormat();
const TParFormat* CopiedParFormat();
const WideString& CopiedParStyleName();
// Emptied on each paragraph-format copy; the command layer keeps further data of the copy here.
TMemory* CopiedParFormatData();
// The interface's flags that a format was copied (the paste commands and buttons follow them);
// whoever copies a format sets its flag and asks for an interface refresh.
bool& FontFormatCopied();
bool& ParFormatCopied();
