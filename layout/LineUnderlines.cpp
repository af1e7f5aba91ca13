// Underlines and spelling marks of a line: the segments runs leave while they are drawn, merged
// into stretches and drawn in their kind in the decoration phase, and the waves under the
// misspelled and doubled words the spell checker marked in the paragraph.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/Par.h"
#include "document/PdfTarget.h"
#include "document/Spelling.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "foundation/Units.h"
#include "foundation/Utils.h"
#include "layout/Boxes.h"
#include "layout/LineDraw.h"
#include "layout/Lines.h"
#include "layout/ScreenSizes.h"
#include "layout/StandIns.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/MathUtil.h"
#include "foundation/FormBase.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// Segment buffers kept between drawing calls (a label paragraph's line is drawn inside its
// numbered paragraph's call, so several can be in use at once).
std::vector<std::vector<TUnderlineSegment>>& SegmentPool() {
  static auto* pool = new std::vector<std::vector<TUnderlineSegment>>();  // lives to the end of the process
  return *pool;
}

int32_t Raise(const TLayoutFormatState& f) { return f.Raise == kUndefined32 ? 0 : f.Raise; }
int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }
bool IsOn(int32_t v) { return v > 0 && v != kUndefined32; }

// Two neighbouring segments look alike: one stretch covers both.
bool Mergeable(const TLayoutFormatState& a, const TLayoutFormatState& b) {
  if (a.Underline != b.Underline || a.Color != b.Color || a.UnderlineColor != b.UnderlineColor) return false;
  if ((a.VertPos == 2) != (b.VertPos == 2)) return false;
  const int32_t ra = Raise(a), rb = Raise(b);
  if (Sign(ra) != Sign(rb)) return false;
  return ra <= 0 || ra == rb;
}

bool IsLightKind(int32_t kind) { return kind == 4 || kind == 7 || kind == 9 || kind == 10 || kind == 39; }
bool IsHeavyKind(int32_t kind) { return kind == 20 || kind == 23 || kind == 25 || kind == 26 || kind == 55; }

// The spelling waves' period: 4 screen units at 96 pixels per inch, scaled with the screen and
// rounded up to a multiple of 4.
int32_t WavePeriod() {
  const int32_t ppi = ScreenPixelsPerInch();
  const int32_t w = std::max(4, (4 * ppi + 95) / 96);
  return (w + 3) / 4 * 4;
}

int32_t PositiveMod(int32_t a, int32_t m) {
  const int32_t r = a % m;
  return r < 0 ? r + m : r;
}

constexpr int32_t kSpellAsYouType = 0x80;
constexpr int32_t kSpellMarksShown = 0x100;

}  // namespace

TLineDrawer::~TLineDrawer() {
  if (Segments.capacity() == 0) return;
  Segments.clear();
  SegmentPool().push_back(std::move(Segments));
}

// ----- Segments ----------------------------------------------------------------------------------

void TLineDrawer::RecordRunUnderlines() {
  RecordUnderlineSegment(RunStart, RunStart + RunLength);
  const WideString* composition = D.Composition.get();
  if (Printing || !composition || composition->empty() || D.CompositionStart.Par != P.GetIndex()) return;
  const int32_t s = D.CompositionStart.Offset - L.PosStart;
  TUnderlineRecord r;
  r.Start = std::max(RunStart, s);
  r.End = std::min(RunStart + RunLength, s + static_cast<int32_t>(composition->size()));
  r.Kind = 4;
  r.Colour = 0x0000FF;
  r.OffsetY = PercentOf(A, 15);
  RecordUnderlineSegment(r);
}

void TLineDrawer::RecordUnderlineSegment(int32_t start, int32_t end) {
  if (!IsOn(State.Underline)) return;
  // The paragraph mark is never underlined.
  if (!Auxiliary && L.PosStart + L.PosCount >= P.Length) end = std::min(end, L.PosCount - 1);
  TUnderlineRecord r;
  r.Start = start;
  r.End = end;
  r.Kind = State.Underline;
  r.Colour = State.UnderlineColor;
  RecordUnderlineSegment(r);
}

void TLineDrawer::RecordUnderlineSegment(const TUnderlineRecord& record) {
  if (record.End <= record.Start) return;
  if (Segments.capacity() == 0 && !SegmentPool().empty()) {
    Segments = std::move(SegmentPool().back());
    SegmentPool().pop_back();
  }
  SelectRunFont();
  TUnderlineSegment s;
  s.SegStart = record.Start;
  s.SegEnd = record.End;
  s.SegBaseline = GetRunTop() + A + record.OffsetY;
  s.SegAscent = A;
  s.SegDescent = Dsc;
  s.SegFormat = State;
  s.SegFormat.Underline = record.Kind;
  s.SegFormat.UnderlineColor = record.Colour;
  Segments.push_back(s);
}

// ----- Underlines --------------------------------------------------------------------------------

void TLineDrawer::DrawUnderlines() {
  for (size_t i = 0; i < Segments.size();) {
    TUnderlineSegment s = Segments[i];
    for (++i; i < Segments.size(); ++i) {
      const TUnderlineSegment& next = Segments[i];
      if (next.SegStart != s.SegEnd || !Mergeable(s.SegFormat, next.SegFormat)) break;
      s.SegEnd = next.SegEnd;
      if (next.SegAscent > s.SegAscent) {
        s.SegBaseline = next.SegBaseline;
        s.SegAscent = next.SegAscent;
        s.SegDescent = next.SegDescent;
      }
      if (!IsOn(next.SegFormat.Bold)) s.SegFormat.Bold = 0;
    }
    if (s.SegFormat.Underline != 2) {
      DrawUnderlineStretch(s);
      continue;
    }
    // Words only: a single underline under each stretch of visible characters.
    s.SegFormat.Underline = 1;
    const auto visible = [&](int32_t k) {
      const char16_t c = k < static_cast<int32_t>(LineText.size()) ? LineText[k] : u' ';
      return c != u' ' && c > 11;
    };
    const int32_t end = s.SegEnd;
    for (int32_t k = s.SegStart; k < end;) {
      while (k < end && !visible(k)) ++k;
      int32_t j = k;
      while (j < end && visible(j)) ++j;
      if (j > k) {
        TUnderlineSegment word = s;
        word.SegStart = k;
        word.SegEnd = j;
        DrawUnderlineStretch(word);
      }
      k = j;
    }
  }
}

void TLineDrawer::DrawUnderlineStretch(const TUnderlineSegment& s) {
  const TLayoutFormatState& f = s.SegFormat;
  const int32_t size = s.SegAscent + s.SegDescent;
  // A shadow is an extra grey copy below and right; the line itself is drawn as for plain text.
  if (IsOn(f.Shadow)) {
    const int32_t d = std::max(1, PercentOf(size, 4)) + (IsOn(f.Outline) ? 1 : 0);
    DrawUnderlineLine(s, d, d, 0xC0C0C0);
  }
  if (IsOn(f.Emboss) || IsOn(f.Engrave)) {
    int32_t e = std::max(1, PercentOf(size, 2));
    if (!IsOn(f.Emboss)) e = -e;
    DrawUnderlineLine(s, 0, 0, 0x808080);
    DrawUnderlineLine(s, e, e, f.UnderlineColor);
  } else {
    DrawUnderlineLine(s, 0, 0, f.UnderlineColor);
  }
}

void TLineDrawer::DrawUnderlineLine(const TUnderlineSegment& s, int32_t dx, int32_t dy, int32_t colour) {
  const TLayoutFormatState& f = s.SegFormat;
  const int32_t a = s.SegAscent, b = IsOn(f.Bold) ? 1 : 0, kind = f.Underline;
  const auto pc = [a](int32_t percent) { return PercentOf(a, percent); };
  const auto pm = [a](int32_t perMille) { return MulDiv(a, perMille, 1000); };

  // The colour goes through the text-colour rule, automatic meaning the stretch's text colour.
  const int32_t savedColour = State.Color;
  State.Color = colour == kAutoColor || colour == kUndefined32 ? f.Color : colour;
  const TColor c = GetRunTextColor();
  State.Color = savedColour;

  const int32_t left = BoundaryX(s.SegStart) + dx, right = BoundaryX(s.SegEnd) + dx;
  int32_t y0 = s.SegBaseline + dy;
  y0 += std::max({IsOn(f.Emboss) || IsOn(f.Engrave) ? pc(2) : 0, IsOn(f.Shadow) ? pc(4) : 0, IsOn(f.Outline) ? 1 : 0});
  int32_t top = y0, bottom = y0;
  if (IsLightKind(kind)) {
    top = y0 + std::max(1, pc(12));
    bottom = top + std::max(1, pc(7 + 2 * b));
  } else if (IsHeavyKind(kind)) {
    top = y0 + std::max(1, pc(8));
    bottom = top + std::max(2, pc(11 + 2 * b));
  }
  const auto bar = [&](int32_t x1, int32_t x2) { Fill(TRect{std::max(x1, left), top, std::min(x2, right), bottom}, c); };
  // Patterns start left of the stretch so that every stretch on the page keeps one phase.
  const auto patternStart = [&](int32_t length) {
    return Printing ? left : left - PositiveMod(D.ScrollX + left, std::max(1, length));
  };

  const int32_t dot = (kind == 9 || kind == 10 || kind == 25 || kind == 26) ? std::max(2, pc(12)) : std::max(2, pc(4));
  const bool longDash = kind == 39 || kind == 55;
  const int32_t dash = longDash ? std::max(18, pc(130)) : std::max(7, pc(60));
  const int32_t gap = longDash ? std::max(5, pc(35)) : std::max(2, pc(15));

  // A dash followed by dots, each after a gap of one dot, repeated every length pixels.
  const auto patterned = [&](int32_t first, int32_t dots, int32_t length) {
    for (int32_t x = patternStart(length); x < right; x += length) {
      bar(x, x + first);
      for (int32_t k = 0; k < dots; ++k) bar(x + first + (2 * k + 1) * dot, x + first + (2 * k + 2) * dot);
    }
  };

  switch (kind) {
    case 1:
      top = y0 + std::max(1, pc(12));
      bottom = top + std::max(1, pc(b ? 11 : 7));
      bar(left, right);
      break;
    case 3: {
      top = y0 + std::max(1, pm(68));
      const int32_t height = std::max(1, pm(b ? 53 : 33));
      bottom = top + height;
      bar(left, right);
      top += std::max(2, pm(b ? 163 : 155));
      bottom = top + height;
      bar(left, right);
      break;
    }
    case 6:
      top = y0 + std::max(1, pc(7));
      bottom = top + std::max(2, pc(12));
      bar(left, right);
      break;
    case 4:
    case 20:
      // One dot every two dot lengths: the phase is taken over the whole dot and gap.
      patterned(dot, 0, 2 * dot);
      break;
    case 7:
    case 23:
    case 39:
    case 55:
      patterned(dash, 0, dash + gap);
      break;
    case 9:
    case 25:
      patterned(dash, 1, dash + 3 * dot);
      break;
    case 10:
    case 26:
      patterned(dash, 2, dash + 5 * dot);
      break;
    case 11:
    case 27:
    case 43: {
      int32_t period = std::max(WavePeriod(), pc(kind == 43 ? 20 : 18));
      period += period & 1;
      const int32_t width = kind == 27 ? std::max(2, pc(5 + b)) : std::max(1, pc(3 + b));
      const int32_t amplitude = std::max(1, pc(kind == 43 ? 4 : 6));
      const int32_t origin = Printing ? 0 : D.ScrollX;
      if (left >= right) break;
      const auto wave = [&](int32_t y) {
        if (D.PdfTarget)
          D.PdfTarget->Wave(left, right, c, width, amplitude, period, y);
        else
          DrawWavyLine(DC, left, right, c, width, amplitude, period, origin, y);
      };
      if (kind == 43) {
        wave(y0 + pc(10) + std::max(2, pc(10)));
        wave(y0 + pc(10));
      } else {
        wave(y0 + pc(12));
      }
      break;
    }
    default:
      break;
  }
}

// ----- Spelling marks ----------------------------------------------------------------------------

bool TLineDrawer::NeedsSpellMarks() {
  // While a message box suspends checking as you type, the marks there are still shown.
  const bool suspended = SpellingSuspended();
  if (!((GeneralOptions.SCFlags & kSpellAsYouType) || suspended) || !(GeneralOptions.SCFlags & kSpellMarksShown))
    return false;
  if (D.SpellState == ssNotStarted || PrintPreview || (Flags & ldInactive) || D.IsReadOnly()) return false;
  if (!suspended) {
    if (L.Box && L.Box->Area == 3) P.SpellingChanged();
    const int32_t first = L.PosStart, last = L.PosStart + L.PosCount;
    if (!P.IsSpellChecked(first, last) && SpellingLinks().CheckRange && !D.Flag(dsCheckingPaintedLine)) {
      TTextRange range;
      MakeParTextRange(P.GetIndex(), first, last, range);
      TFlagScope held(D, dsPaintHeldBack), checking(D, dsCheckingPaintedLine);
      SpellingLinks().CheckRange(D, range);
    }
  }
  return P.HasCurrentSpellMarks();
}

void TLineDrawer::DrawSpellMarks() {
  TSpellMarks marks;
  P.GetSpellMarks(marks);
  const int32_t lineStart = L.PosStart, lineEnd = L.PosStart + L.PosCount;
  for (int32_t k = marks.Count; k-- > 0;) {
    const int32_t start = marks.Entries[k].Offset, end = marks.Entries[k].Offset + marks.Entries[k].Length;
    // Marks that start in the line, cover it or end in it; drawn cut to the line.
    const bool touches = (start >= lineStart && start < lineEnd) || (start <= lineStart && end >= lineEnd) ||
                         (end > lineStart && end <= lineEnd);
    if (!touches) continue;
    DrawSpellWave(std::max(start, lineStart) - lineStart, std::min(end, lineEnd) - lineStart);
  }
}

void TLineDrawer::DrawSpellWave(int32_t start, int32_t end) {
  const int32_t unit = ScreenSize(ssFrameUnit);
  const int32_t w = WavePeriod();
  // Straight into the service bitmap's rows only when this call draws on that bitmap.
  TServiceBitmap* service = SharedServiceBitmap();
  if (service && !service->OwnsCanvas(DC)) service = nullptr;
  TRect clip;
  if (service) {
    clip = service->ClipRect();
    clip = TRect{clip.left - service->Origin.x, clip.top - service->Origin.y, clip.right - service->Origin.x,
                 clip.bottom - service->Origin.y};
  } else {
    TRegion region;
    DC.GetClipRegion(region);  // in drawing coordinates; the whole canvas without a clip
    clip = region.Bounds();
  }
  if (clip.right - unit < clip.left) return;
  const int32_t x1 = std::clamp(BoundaryX(start), clip.left, clip.right - unit);
  const int32_t x2 = std::clamp(BoundaryX(end), clip.left, clip.right - unit);
  if (x1 >= x2) return;

  int32_t baseline;
  if (L.Flags & lfDropCap) {
    baseline = D.TwipsToPixelsY(L.GetSpaceBefore()) - w;
  } else if (P.Flags & pfRaised) {
    // The raise of the marked word's own format.
    const TLayoutFormatState saved = State;
    CharFormatAtParOffset(P, L.PosStart + start + 1, State);
    baseline = GetBaselineOffset(true);
    State = saved;
  } else {
    baseline = GetBaselineOffset(false);
  }
  const int32_t top = baseline + Y + 2 * unit;

  const TColor background = static_cast<TColor>(ParShading != kAutoColor ? ParShading : GetPaletteColor(3)) & 0xFFFFFF;
  TColor c = GeneralOptions.SCULColor & 0xFFFFFF;
  if (ContrastAdaptationLevelStandIn() > 0) c = EnsureColorContrast(c, background, 32) & 0xFFFFFF;
  static constexpr int32_t kEdgeDivisors[5] = {1, 16, 8, 4, 2};
  const int32_t divisor = kEdgeDivisors[std::min<int32_t>(GeneralOptions.SCULStyle, 4)];
  TColor edge = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t g = (background >> shift) & 0xFF, v = (c >> shift) & 0xFF;
    edge |= static_cast<TColor>(g - (g - v) / divisor) << shift;
  }

  // Into the service bitmap the wave goes pixel by pixel through its scan lines (device pixels
  // on dense screens); any other target gets one-pixel fills.
  const auto put = [&](int32_t x, int32_t y, int32_t height, TColor colour) {
    const int32_t from = std::max(y, clip.top), to = std::min(y + height, clip.bottom);
    if (from >= to) return;
    if (service)
      service->FillArea(x, from, x + 1, to, colour);
    else
      DC.FillRectColor(TRect{x, from, x + 1, to}, colour);
  };
  const int32_t half = w / 2, quarter = w / 4;
  for (int32_t x = x1; x <= x2; ++x) {
    const int32_t t = PositiveMod(x - X, w);
    int32_t v = std::abs(t % half - quarter) - quarter;
    if (t >= half) v = -v;
    const int32_t y = top + v - 1;
    if (divisor > 1) {
      put(x, y, 1, edge);
      put(x, y + unit + 1, 1, edge);
    }
    put(x, y + 1, unit, c);
  }
}
