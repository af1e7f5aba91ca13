// Positions in a line on screen: the paragraph's table of screen widths that keeps text drawn
// with zoomed fonts on the layout positions, hit testing, the characters inside a span and the
// questions about a line's last characters.
#include <algorithm>
#include <vector>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "layout/LayoutUnits.h"
#include "layout/LineFill.h"
#include "layout/Lines.h"
#include "platform/rtl/Bytes.h"

namespace {

// a × b / c rounded to the nearest, halves away from zero, in 64 bits.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  const int64_t n = a * b;
  const bool negative = (n < 0) != (c < 0);
  const uint64_t un = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const uint64_t uc = c < 0 ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c);
  const int64_t q = static_cast<int64_t>((un + uc / 2) / uc);
  return negative ? -q : q;
}

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

int32_t HorizontalZoom(const TDoc* doc) { return doc && doc->Zoom > 0 ? doc->Zoom : 100; }
int32_t VerticalZoom(const TDoc* doc) { return doc && doc->Zoom2 > 0 ? doc->Zoom2 : 100; }

constexpr int32_t kKeyBytes = 4;

// The position array the pixel-width pass measures into, so that the line keeps its own.
std::unique_ptr<int32_t[], TFreeDeleter>& SparePositions() {
  static auto* spare = new std::unique_ptr<int32_t[], TFreeDeleter>();  // lives to the end of the process
  return *spare;
}

uint16_t* TableWidths(TPar& par) { return reinterpret_cast<uint16_t*>(par.LayoutCache->Data + kKeyBytes); }

void ClearPixelWidthFlags(TPar& par) {
  for (int32_t i = 0; i < par.LineCount(); ++i)
    if (TLine* line = par.GetLine(i)) line->Flags &= ~lfPixelWidths;
}

// The table has room for every position of the paragraph and the key of the zoom; a new or
// larger table, or another zoom, leaves no line's widths valid. The text may have grown since
// the table was made without the paragraph being normalised, which drops the table.
void EnsurePixelWidthTable(TPar& par, uint32_t key) {
  const int32_t needed = kKeyBytes + 2 * std::max(0, par.Length);
  TMemory* table = par.LayoutCache.get();
  if (!table || table->Size < needed) {
    auto grown = std::make_unique<TMemory>();
    grown->SetSize(needed);
    std::fill(grown->Data, grown->Data + needed, uint8_t{0});
    par.LayoutCache = std::move(grown);
    ClearPixelWidthFlags(par);
    PutLE32(par.LayoutCache->Data, key);
    return;
  }
  if (GetLE32(table->Data) != key) {
    PutLE32(table->Data, key);
    ClearPixelWidthFlags(par);
  }
}

uint32_t ZoomKey(const TDoc* doc) {
  return (static_cast<uint32_t>(HorizontalZoom(doc)) & 0xFFFF) | (static_cast<uint32_t>(VerticalZoom(doc)) << 16);
}

// Screen widths of the line's positions measured with zoomed fonts (the line itself is left as
// it was).
std::vector<uint16_t> MeasureScreenWidths(TLine& line, const char16_t* plain) {
  TPar& par = *line.Par;
  TDoc& doc = *par.Doc;
  // The list number is measured at layout size before the switches change the units.
  PrepareListNumber(par);
  const uint32_t flags = line.Flags;
  const int32_t posCount = line.PosCount, byteLength = line.ByteLength, height = line.Height;
  const int32_t ascent = line.Ascent, plainAscent = line.PlainAscent, descent = line.Descent;
  TField* const footnote = line.FootnoteRef;
  TField* const endnote = line.EndnoteRef;
  std::vector<TLineTab> tabs;
  tabs.swap(line.Tabs);
  line.Positions.swap(SparePositions());

  const uint8_t noWrap = doc.NoWrap, screen = doc.ScreenMeasuring;
  doc.NoWrap = 1;
  doc.ScreenMeasuring = 1;
  TLayoutFormatState& state = LayoutFormatState();
  TDoc::LoadLayoutFormat(line.StartFormat, state);
  state.Size = DocScaleX(state.Size, &doc);
  if (state.Kerning > 0) state.Kerning = DocScaleX(state.Kerning, &doc);
  SelectFormatFont(&doc, state, sfKerning | sfRaised | sfSmallCaps);
  PrepareLineTabStops(par);
  TTextCursor cursor{byteLength, line.ByteStart};
  FillLine(line, cursor, plain, nullptr);
  // A line that ended at a hyphenation point shows the hyphen after its last character.
  if ((flags & lfHyphen) && !(line.Flags & lfHyphen) && line.PosCount > 0)
    line.Positions[1 + line.PosCount] += MeasuringFont()->GetCharWidth(u'-');
  line.AlignAndMeasure(plain);
  doc.ScreenMeasuring = screen;
  std::vector<uint16_t> widths(static_cast<size_t>(std::max(0, line.PosCount)));
  WidthsFromPositions(line.Positions.get() + 1, widths.data(), line.PosCount);
  doc.NoWrap = noWrap;

  line.Positions.swap(SparePositions());
  line.Tabs.swap(tabs);
  line.Flags = flags;
  line.PosCount = posCount;
  line.ByteLength = byteLength;
  line.Height = height;
  line.Ascent = ascent;
  line.PlainAscent = plainAscent;
  line.Descent = descent;
  line.FootnoteRef = footnote;
  line.EndnoteRef = endnote;
  widths.resize(static_cast<size_t>(posCount), 0);
  return widths;
}

bool IsSpaceLike(char16_t c) { return c == 0x20 || c == 0x0B; }

}  // namespace

void WidthsFromPositions(const int32_t* positions, uint16_t* widths, int32_t n) {
  for (int32_t k = 0; k < n; ++k)
    widths[k] = static_cast<uint16_t>(std::clamp<int64_t>(int64_t{positions[k + 1]} - positions[k], 0, 0xFFFF));
}

int32_t Utf16RunLength(const uint8_t* bytes, int32_t byteLength) {
  const int32_t units = byteLength / 2;
  for (int32_t i = 0; i < units; ++i)
    if (GetLE16(bytes + 2 * i) == 0) return i;
  return units;
}

uint32_t PixelWidthKey(const TPar& par) { return par.LayoutCache ? GetLE32(par.LayoutCache->Data) : 0; }
const uint16_t* PixelWidths(const TPar& par) {
  return par.LayoutCache ? reinterpret_cast<const uint16_t*>(par.LayoutCache->Data + kKeyBytes) : nullptr;
}
int32_t PixelWidthCapacity(const TPar& par) { return par.LayoutCache ? (par.LayoutCache->Size - kKeyBytes) / 2 : 0; }

bool TLine::DrawsAtLayoutPositions() const { return Par && Par->Doc && Par->Doc->UsesDirectWrite(); }

int32_t TLine::StoredOffsetX(int32_t i) const { return Div16Rounded(X(i)); }

int32_t TLine::CharPixelX(int32_t i) const {
  return Clamp32(MulDiv64(X(i), HorizontalZoom(Par ? Par->Doc : nullptr), 1600));
}

void TLine::BuildPixelWidths() {
  if (!Par || !Par->Doc) return;
  TPar& par = *Par;
  TDoc* doc = par.Doc;
  const int32_t hz = HorizontalZoom(doc), vz = VerticalZoom(doc);
  EnsurePixelWidthTable(par, ZoomKey(doc));
  if (Flags & lfPixelWidths) return;
  if (PosStart + PosCount > PixelWidthCapacity(par)) return;  // the line is not of the text it has now
  TPlainText plain(par);
  const std::vector<uint16_t> w = MeasureScreenWidths(*this, plain.Text);

  ScreenStartX = Clamp32(MulDiv64(X(0), vz, int64_t{hz} * 16));
  uint16_t* table = TableWidths(par) + PosStart;
  const char16_t* text = plain.Text + PosStart;
  int32_t alignment = par.Format.Get(TParFormat::Alignment);
  if (alignment == kUndefined32) alignment = 0;
  const bool justified = alignment == 3;
  const int64_t strict = int64_t{vz} * 16;
  const int64_t allowed = alignment == 2 || alignment == 3 ? strict : 2 * strict;
  int64_t running = MulDiv64(X(0), vz, 1600);
  const int64_t remainder = 1600 * running - int64_t{X(0)} * vz;
  bool previousPinned = false;
  for (int32_t k = 1; k <= PosCount; ++k) {
    const char16_t c = text[k - 1];
    int64_t next;
    const bool pinned = c == 0x09 || (justified && (c == 0x20 || (c == 0x0B && (GeneralOptions.FlagsDOn & 1))));
    if (pinned) {
      // Tabs and stretched spaces end exactly at their layout position.
      next = std::max(running, MulDiv64(X(k), vz, 1600));
    } else {
      next = running + w[k - 1];
      const int64_t error = 1600 * next - int64_t{X(k)} * vz - remainder;
      // A pinned character keeps its end: the characters after it take up the difference.
      if (k >= 2 && !previousPinned) {
        uint16_t& previous = table[k - 2];
        if (error <= -allowed) {
          // The screen text lags behind the layout: the previous character takes a pixel more.
          if (previous < 0xFFFF) {
            ++previous;
            ++running;
            ++next;
          }
        } else if ((IsSpaceLike(text[k - 2]) ? error >= strict : error >= allowed) && previous != 0) {
          --previous;
          --running;
          --next;
        }
      }
    }
    table[k - 1] = static_cast<uint16_t>(std::clamp<int64_t>(next - running, 0, 0xFFFF));
    running = next;
    previousPinned = pinned;
  }
  Flags |= lfPixelWidths;
}

int32_t TLine::CharOffsetX(int32_t i) {
  i = std::clamp(i, 0, PosCount);
  if (DrawsAtLayoutPositions()) return StoredOffsetX(i);
  BuildPixelWidths();
  if (!(Flags & lfPixelWidths)) return StoredOffsetX(i);
  const uint16_t* widths = PixelWidths(*Par) + PosStart;
  int64_t sum = 0;
  for (int32_t k = 0; k < i; ++k) sum += widths[k];
  return Clamp32(ScreenStartX + MulDiv64(sum, 100, HorizontalZoom(Par->Doc)));
}

int32_t TLine::HitTestX(int32_t x) {
  const bool layout = DrawsAtLayoutPositions();
  if (!layout) BuildPixelWidths();
  const bool table = !layout && (Flags & lfPixelWidths);
  const uint16_t* widths = table ? PixelWidths(*Par) + PosStart : nullptr;
  const int32_t zoom = HorizontalZoom(Par ? Par->Doc : nullptr);
  int64_t sum = 0;
  const auto offset = [&](int32_t i) {
    return table ? Clamp32(ScreenStartX + MulDiv64(sum, 100, zoom)) : StoredOffsetX(i);
  };
  int32_t result = PosCount;
  int32_t previous = 0;
  for (int32_t i = 0; i < PosCount; ++i) {
    const int32_t xi = offset(i);
    if (x <= xi) {
      result = i > 0 && x - previous < xi - x ? i - 1 : i;
      break;
    }
    previous = xi;
    if (widths) sum += widths[i];
  }
  if (result == PosCount && Par && PosStart + PosCount >= Par->Length && result > 0) --result;
  return result;
}

void TLine::CharsInSpan(int32_t& first, int32_t& end) const {
  first = end = 0;
  const TDoc* doc = Par ? Par->Doc : nullptr;
  if (!doc || !doc->Form) return;
  const int32_t a = doc->Form->SelectionSpanX[0], b = doc->Form->SelectionSpanX[1];
  if (a == b) return;
  const int32_t lo = std::min(a, b), hi = std::max(a, b);
  const int32_t usable = std::max(0, PosCount - (PosStart + PosCount >= Par->Length ? 1 : 0));
  int32_t f = usable;
  for (int32_t c = 0; c < usable; ++c) {
    const int32_t left = CharPixelX(c), right = CharPixelX(c + 1);
    if (right >= lo && (left >= lo || lo - left < right - lo)) {
      f = c;
      break;
    }
  }
  int32_t e = f;
  while (e < usable) {
    const int32_t left = CharPixelX(e), right = CharPixelX(e + 1);
    if (left > hi || (right > hi && hi - left <= right - hi)) break;
    ++e;
  }
  first = f;
  end = e;
}

bool TLine::EndsWithPageBreak() const {
  if (PosCount == 0) return false;
  const char16_t last = Par->CharAt(PosStart + PosCount - 1);
  const char16_t second = PosCount >= 2 ? Par->CharAt(PosStart + PosCount - 2) : 0;
  if (last == 0x06 || last == 0x08 || second == 0x08) return true;
  if (last != 0x03) return false;
  const TSection* section = Par->GetEndObject();
  return section && section->BreakKind >= 1 && section->BreakKind <= 3;
}

bool TLine::EndsWithHardBreak() const {
  if (PosCount == 0) return false;
  const char16_t last = Par->CharAt(PosStart + PosCount - 1);
  const char16_t second = PosCount >= 2 ? Par->CharAt(PosStart + PosCount - 2) : 0;
  return last == 0x06 || last == 0x07 || last == 0x08 || second == 0x08;
}

bool TLine::IsBreakOnly() const { return PosCount == 1 && EndsWithPageBreak(); }

bool TLine::HoldsSelectedObject() const {
  TDoc* doc = Par ? Par->Doc : nullptr;
  if (!doc || !doc->Selection || !doc->IsSingleObjectSelected()) return false;
  const TTextRange& r = *doc->Selection->Ranges(0);
  const int32_t offset = r.Start.Pos.Offset;
  return r.Start.Pos.Par == Par->GetIndex() && offset >= PosStart && offset < PosStart + PosCount;
}
