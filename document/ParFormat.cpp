/*
 * Packs paragraph attributes into a 40-byte little-endian record in which each width has its own
 * undefined value, and merges, compares and reduces such records around that marker. Access by
 * index goes through Get and PutAttr, which share the size and offset tables. Border sets are
 * interned in a process-wide table that grows by appending, so a set is known by its record
 * number. The rest fills and clamps page parameters, works out column positions in twips, and
 * holds the last copied character and paragraph formats.
 */
#include "document/ParFormat.h"

#include <algorithm>
#include <cstdlib>

#include "document/CharFormat.h"
#include "foundation/Containers.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Types.h"

const char* const ParAttrNames[kParAttrCount] = {
    "FirstIndent",  "LeftIndent",        "LineSpacing",     "LineSpacingRule", "RightIndent",   "Alignment",
    "KeepWithNext", "KeepTogether",      "PageBreakBefore", "WidowControl",    "NoHyphenation", "SpaceBefore",
    "SpaceAfter",   "ContextualSpacing", "NoLineNumbers",   "Style",           "OutlineLevel",  "TabTable",
    "List",         "ListLevel",         "InTable",         "Collapsed",       "Borders",       "Shading"};

namespace {

constexpr const uint8_t* kSize = ParAttrSize;
constexpr const uint8_t* kOffset = ParAttrOffset;

// Writes byte by byte because attributes may sit at odd offsets (TabTable is at 25). A value too
// wide for its attribute is cut: 300 in a one-byte attribute is stored as 44.
constexpr void PutAttr(TParFormat& f, int index, int32_t value) {
  int off = kOffset[index];
  int size = kSize[index];
  uint32_t v = static_cast<uint32_t>(value);
  // The low bytes of 0x80000000 are zero, so plain truncation would store undefined as 0 in the
  // narrow widths. As a result, -128 in one byte and -32768 in two read back as undefined.
  if (value == kUndefined32) v = size == 1 ? 0x80u : size == 2 ? 0x8000u : 0x80000000u;
  for (int i = 0; i < size; ++i) f.Bytes[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr TParFormat BuildUndefined() {
  TParFormat f{};
  for (int i = 0; i < kParAttrCount; ++i) PutAttr(f, i, kUndefined32);
  return f;
}

constexpr TParFormat BuildDefault() {
  TParFormat f{};
  PutAttr(f, TParFormat::LineSpacing, 240);
  PutAttr(f, TParFormat::LineSpacingRule, 1);
  PutAttr(f, TParFormat::OutlineLevel, 9);
  PutAttr(f, TParFormat::Shading, static_cast<int32_t>(0xFF000000u));
  return f;
}

constexpr TParFormat BuildTable() {
  TParFormat f = BuildDefault();
  PutAttr(f, TParFormat::InTable, 1);
  return f;
}

constexpr TParFormat BuildWriterBase() {
  // Starts from zeros and not from BuildDefault, so Shading is 0 here and not 0xFF000000.
  TParFormat f{};
  PutAttr(f, TParFormat::FirstIndent, kUndefined32);
  PutAttr(f, TParFormat::LeftIndent, kUndefined32);
  PutAttr(f, TParFormat::RightIndent, kUndefined32);
  PutAttr(f, TParFormat::Alignment, kUndefined32);
  PutAttr(f, TParFormat::LineSpacing, 240);
  PutAttr(f, TParFormat::LineSpacingRule, 1);
  PutAttr(f, TParFormat::OutlineLevel, 9);
  return f;
}

constexpr TParFormat BuildWriterBase2() {
  TParFormat f = BuildWriterBase();
  PutAttr(f, TParFormat::WidowControl, 1);
  return f;
}

}  // namespace

constinit const TParFormat DefaultParFormat = BuildDefault();
constinit const TParFormat UndefinedParFormat = BuildUndefined();
constinit const TParFormat TableParFormat = BuildTable();
constinit const TParFormat WriterBaseParFormat = BuildWriterBase();
constinit const TParFormat WriterBaseParFormat2 = BuildWriterBase2();

// Widens the stored bytes with their sign: 30 FD in a two-byte attribute is 0xFD30, or -720. The
// narrow markers become kUndefined32, so callers test one value for all widths; the four-byte
// marker already is that value.
int32_t TParFormat::Get(int index) const {
  const uint8_t* p = Bytes + kOffset[index];
  switch (kSize[index]) {
    case 1:
      return p[0] == 0x80 ? kUndefined32 : static_cast<int8_t>(p[0]);
    case 2: {
      uint16_t v = GetLE16(p);
      return v == 0x8000 ? kUndefined32 : static_cast<int16_t>(v);
    }
    default:
      return GetLE32s(p);
  }
}

void TParFormat::Set(int index, int32_t value) { PutAttr(*this, index, value); }

int32_t GetParAttr(const TParFormat& f, int index) { return f.Get(index); }

bool IsParAttrUndefined(const TParFormat& f, int index) { return f.Get(index) == kUndefined32; }

void SetParAttr(TParFormat& f, int index, int32_t value) { f.Set(index, value); }

void CopyParAttr(TParFormat& target, int index, const TParFormat& source) {
  memcpy(target.Bytes + kOffset[index], source.Bytes + kOffset[index], kSize[index]);
}

void ClearParAttr(TParFormat& f, int index) { f.Set(index, kUndefined32); }

void ClearParFormat(TParFormat& f) { f = UndefinedParFormat; }

void SetDefaultParFormat(TParFormat& f) { f = DefaultParFormat; }

// The 24 attributes fill the 40 bytes without gaps, so a bytewise comparison sees attribute values
// and no padding.
bool IsParFormatUndefined(const TParFormat& f) { return f == UndefinedParFormat; }

bool SameParFormat(const TParFormat& a, const TParFormat& b) { return a == b; }

void FillUndefinedParAttrs(TParFormat& a, const TParFormat& b) {
  for (int i = kParAttrCount - 1; i >= 0; --i)
    if (IsParAttrUndefined(a, i)) CopyParAttr(a, i, b);
}

void OverlayParFormat(TParFormat& a, const TParFormat& b) {
  for (int i = 0; i < kParAttrCount; ++i)
    if (!IsParAttrUndefined(b, i)) CopyParAttr(a, i, b);
}

// Reduces a to what both formats agree on, and can be run over many formats in turn if a starts as
// a copy of the first. An attribute once undefined stays so: 240, 360, 240 ends undefined, since
// the last 240 differs from the marker.
void MarkDifferingParAttrs(TParFormat& a, const TParFormat& b) {
  for (int i = 0; i < kParAttrCount; ++i)
    if (a.Get(i) != b.Get(i)) ClearParAttr(a, i);
}

// Leaves in a what differs from b. First and left indent are cleared as a pair, so -360/720
// against -360/0 keeps both; a first indent of 0 on both sides is the exception and is cleared by
// itself. Line spacing is likewise cleared together with its rule or not at all.
void ClearEqualParAttrs(TParFormat& a, const TParFormat& b) {
  constexpr int FI = TParFormat::FirstIndent, LI = TParFormat::LeftIndent;
  if (a.Get(FI) == b.Get(FI) && a.Get(LI) == b.Get(LI)) {
    ClearParAttr(a, FI);
    ClearParAttr(a, LI);
  } else if (a.Get(FI) == 0 && b.Get(FI) == 0) {
    ClearParAttr(a, FI);
  }
  constexpr int LS = TParFormat::LineSpacing, LR = TParFormat::LineSpacingRule;
  if (a.Get(LS) == b.Get(LS) && a.Get(LR) == b.Get(LR)) {
    ClearParAttr(a, LS);
    ClearParAttr(a, LR);
  }
  for (int i = TParFormat::RightIndent; i < kParAttrCount; ++i)
    if (a.Get(i) == b.Get(i)) ClearParAttr(a, i);
}

// ---------------------------------------------------------------------------------------------
// Borders

TMemory& BordersTable() {
  static TMemory* table = [] {
    auto* t = new TMemory();  // numbers stay valid for the whole run
    TBorders empty;
    ClearBorders(empty);
    t->Append(&empty, sizeof(empty));
    return t;
  }();
  return *table;
}

int32_t BordersCount() { return BordersTable().Size / static_cast<int32_t>(sizeof(TBorders)); }

void ClearBorders(TBorders& b) { b = TBorders{}; }

void ClampBorderSpacing(int32_t& spacing) { spacing = std::clamp(spacing, 0, 620); }

// Here a is a stored record and spacing the wanted one, clamped as InternBorders clamps it before
// storing: a wanted 700 matches a stored 620. Two sides of style 255 are equal whatever their
// width, colour or spacing.
bool SameBorderSide(const TBorderSide& a, const TBorderSide& b, int32_t spacing) {
  if (a.Style != b.Style) return false;
  if (a.Style == 255) return true;
  ClampBorderSpacing(spacing);
  return a.Width == b.Width && a.Color == b.Color && a.Spacing == spacing;
}

TBorders GetBorders(int32_t number) {
  TBorders b;
  if (number < 0 || number >= BordersCount()) {
    ClearBorders(b);
    return b;
  }
  memcpy(&b, BordersTable().Data + number * sizeof(TBorders), sizeof(TBorders));
  return b;
}

// Returns the number of the first matching record, or appends one and returns its index, the count
// from before.
int32_t InternBorders(const TBorders& s) {
  TMemory& t = BordersTable();
  int32_t n = BordersCount();
  for (int32_t i = 0; i < n; ++i) {
    TBorders rec;
    memcpy(&rec, t.Data + i * sizeof(TBorders), sizeof(TBorders));
    bool same = true;
    for (int side = bsLeft; side <= bsBottom && same; ++side)
      same = SameBorderSide(rec.Sides[side], s.Sides[side], s.Sides[side].Spacing);
    // The between side is matched with the top side's spacing, the value it gets when stored; with
    // its own spacing, a set could miss its record and be appended again.
    if (same && SameBorderSide(rec.Sides[bsBetween], s.Sides[bsBetween], s.Sides[bsTop].Spacing)) return i;
  }
  TBorders copy = s;
  for (int side = bsLeft; side <= bsBottom; ++side) ClampBorderSpacing(copy.Sides[side].Spacing);
  copy.Sides[bsBetween].Spacing = copy.Sides[bsTop].Spacing;
  t.Append(&copy, sizeof(copy));
  return n;
}

// ---------------------------------------------------------------------------------------------
// Page parameters

void SetDefaultPageParams(TPageParams& p) {
  // Zeroes the padding and reserved words too, because operator== compares the whole record
  // bytewise.
  memset(&p, 0, sizeof(p));
  p.Width = 12240;
  p.Height = 15840;
  p.MarginLeft = p.MarginRight = p.MarginTop = p.MarginBottom = 1440;
  p.HeaderDistance = p.FooterDistance = 720;
  p.TextWidth = 9360;
  p.LineNumberStart = 1;
}

void ClearPageParams(TPageParams& p) {
  auto* w = reinterpret_cast<uint8_t*>(&p);
  for (size_t i = 0; i < sizeof(p); i += 4) PutLE32(w + i, 0x80000000u);
  // The word fill leaves 00 00 00 80 in memory, so the byte fields need their own marker; without
  // it Landscape would read as a defined 0.
  p.Landscape = 0x80;
  p.MirrorMargins = p.FacingPages = p.TitlePage = p.EndnotesAtDocEnd = 0x80;
  // The first byte of the last word is the line-numbering restart kind, a byte of its own: its
  // undefined value is the byte's, not the low byte of the word's.
  p.SetLineNumberRestartKind(0x80);
}

// The order matters: page size first, since the margin limits come from it, then left before right
// and top before bottom. At least 180 twips remain between margins: with width 1440, a left margin
// of 1440 becomes 1260 and the right one 0.
void ClampPageParams(TPageParams& p) {
  p.Width = std::clamp(p.Width, 1440, 31680);
  p.Height = std::clamp(p.Height, 1440, 31680);
  p.MarginLeft = std::clamp(p.MarginLeft, 0, p.Width - 180);
  p.MarginRight = std::clamp(p.MarginRight, 0, std::max(0, p.Width - 180 - p.MarginLeft));
  p.MarginTop = std::clamp(p.MarginTop, 0, p.Height - 180);
  p.MarginBottom = std::clamp(p.MarginBottom, 0, std::max(0, p.Height - 180 - p.MarginTop));
  int32_t maxDistance = static_cast<int32_t>(int64_t{p.Height} * 40 / 100);
  p.HeaderDistance = std::clamp(p.HeaderDistance, 0, maxDistance);
  p.FooterDistance = std::clamp(p.FooterDistance, 0, maxDistance);
}

// ---------------------------------------------------------------------------------------------
// Columns

namespace {
// The lower bound is one above INT32_MIN, so a saturated result can't be taken for the undefined
// value 0x80000000.
int32_t Sat32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); }
}  // namespace

void GetColumnGeometry(const TColumnSettings& cols, const TPageParams& page, int32_t column, TColumnGeometry& out) {
  // Settings read from files may hold any count: a count outside 1..64 counts as the nearest
  // possible one, so that nothing below divides by zero or reads past the column records.
  int32_t n = std::clamp(cols.Count, 1, kMaxColumns);
  int32_t i = std::clamp(column, 0, n - 1);
  int64_t textWidth = page.TextWidth;
  int64_t left, width, spacing, gapBefore;
  if (cols.EqualWidths) {
    int64_t gap = cols.Spacing;
    // Caps the gaps together at 7/10 of the text width, so wide spacing can't use up the columns.
    // With 9360 twips, 3 columns and spacing 720, the cap is 3276, the width (9360 - 1440) / 3 =
    // 2640, and column 1 starts at 3360.
    if (n > 1) gap = std::min<int64_t>(gap, (textWidth * 7 / 10) / (n - 1));
    width = std::max<int64_t>(0, (textWidth - (n - 1) * gap) / n);
    left = (width + gap) * i;
    spacing = gap;
    gapBefore = gap;
  } else {
    left = 0;
    for (int32_t k = 0; k < i; ++k) left += int64_t{cols.Columns[k].Width} + cols.Columns[k].SpacingAfter;
    width = cols.Columns[i].Width;
    spacing = cols.Columns[i].SpacingAfter;
    gapBefore = i > 0 ? cols.Columns[i - 1].SpacingAfter : 0;
  }
  out.Left = Sat32(left);
  out.Width = Sat32(width);
  out.Spacing = Sat32(spacing);
  // A zone adds half of each neighbouring gap to the column. With the numbers above, the zone of
  // column 0 ends at 2640 + 360 = 3000, where that of column 1 begins.
  out.ZoneLeft = Sat32(i > 0 ? left - gapBefore / 2 : left);
  out.ZoneRight = Sat32(i < n - 1 ? left + width + spacing / 2 : left + width);
}

bool TwipsNearlyEqual(int32_t a, int32_t b) { return std::abs(int64_t{a} - b) < 4; }

int32_t TwipsDiffOver4(int32_t a, int32_t b) { return TwipsNearlyEqual(a, b) ? 0 : Sat32(int64_t{a} - b); }

int32_t SnapToNearbyValue(int32_t value, const TList& lengths) {
  // Going backwards makes the last match win, even over a closer one: 100 with entries 100 and 102
  // gives 102.
  for (int32_t i = lengths.Count - 1; i >= 0; --i)
    if (TwipsNearlyEqual(value, static_cast<int32_t>(lengths[i]))) return static_cast<int32_t>(lengths[i]);
  return value;
}

// ---------------------------------------------------------------------------------------------
// Copied formats

namespace {
struct TCopiedFormats {
  TCharFormat Char{};
  TParFormat Par{};
  WideString StyleName;
  TMemory Data;
  bool HasChar = false, HasPar = false;
};
TCopiedFormats& CopiedFormats() {
  static TCopiedFormats* formats = new TCopiedFormats();  // kept until the process ends
  return *formats;
}
}  // namespace

void SetCopiedCharFormat(const TCharFormat& format) {
  CopiedFormats().Char = format;
  CopiedFormats().HasChar = true;
}

void SetCopiedParFormat(const TParFormat& format, const WideString& styleName) {
  TCopiedFormats& c = CopiedFormats();
  c.Par = format;
  // These attributes become undefined, so OverlayParFormat with this copy leaves them as they are
  // in the target.
  for (int index : {TParFormat::Style, TParFormat::OutlineLevel, TParFormat::List, TParFormat::ListLevel,
                    TParFormat::InTable, TParFormat::Collapsed})
    ClearParAttr(c.Par, index);
  c.StyleName = styleName;
  c.Data.SetSize(0);
  c.HasPar = true;
}

// Points into the shared record, so the next copy changes what an earlier returned pointer shows.
const TCharFormat* CopiedCharFormat() { return CopiedFormats().HasChar ? &CopiedFormats().Char : nullptr; }
const TParFormat* CopiedParFormat() { return CopiedFormats().HasPar ? &CopiedFormats().Par : nullptr; }
const WideString& CopiedParStyleName() { return CopiedFormats().StyleName; }
TMemory* CopiedParFormatData() { return &CopiedFormats().Data; }
bool& FontFormatCopied() {
  static bool copied = false;
  return copied;
}
bool& ParFormatCopied() {
  static bool copied = false;
  return copied;
}
