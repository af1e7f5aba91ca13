/*
 * Converts lengths between model units and layout or screen units, and chooses the font that text
 * is measured with. One record shared by the whole process holds the layout format, its saved copy
 * and the result of the last font selection. SelectFormatFont writes that result and the getters
 * read it back, so what they return lasts until the next selection.
 */
#include "layout/LayoutUnits.h"

#include <algorithm>
#include <cstdlib>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Par.h"
#include "foundation/Units.h"
#include "platform/rtl/MathUtil.h"

namespace {

bool ScreenMeasuring(const TDoc* doc) { return doc && doc->ScreenMeasuring; }

// The lower bound is one above INT32_MIN, so a clamped result can be negated. 134217728 * 16 is
// 2^31 and comes out as INT32_MAX.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); }

struct MeasuringState {
  TLayoutFormatState state{};
  TLayoutFormatState saved{};
  TSharedFont* font = nullptr;
  const TKerningPairs* kerning = nullptr;
  int32_t ascent = 0;
  int32_t height = 0;
  int32_t descent = 0;
};

MeasuringState& Measuring() {
  static MeasuringState* m = new MeasuringState();  // lives to the end of the process
  return *m;
}

}  // namespace

int32_t DocScaleX(int32_t v, const TDoc* doc) {
  return ScreenMeasuring(doc) ? Scale64(v, doc->Zoom, 100) : Clamp32(int64_t{v} * 16);
}
int32_t DocUnscaleX(int32_t v, const TDoc* doc) {
  // A zoom of zero or less counts as 100, which keeps the divisor positive. At zoom 150, 30 gives
  // 20.
  return ScreenMeasuring(doc) ? Scale64(v, 100, doc->Zoom > 0 ? doc->Zoom : 100) : Div16Rounded(v);
}
int32_t DocScaleY(int32_t v, const TDoc* doc) {
  return ScreenMeasuring(doc) ? Scale64(v, doc->Zoom2, 100) : Clamp32(int64_t{v} * 16);
}
int32_t DocUnscaleY(int32_t v, const TDoc* doc) {
  return ScreenMeasuring(doc) ? Scale64(v, 100, doc->Zoom2 > 0 ? doc->Zoom2 : 100) : Div16Rounded(v);
}
int32_t Div16Rounded(int32_t v) { return Scale64(v, 1, 16); }

TLayoutFormatState& LayoutFormatState() { return Measuring().state; }
TLayoutFormatState& SavedLayoutFormatState() { return Measuring().saved; }

void TDoc::LoadLayoutFormat(int32_t offset, TCharFormat& out) {
  out = GetInternedCharFormat(offset);
  // Passing no document forces the division by 16 even while a document measures for the screen:
  // 384 becomes 24.
  out.Size = DocUnscaleX(out.Size, nullptr);
  if (out.Kerning > 0) out.Kerning = DocUnscaleX(out.Kerning, nullptr);
}

void SelectFormatFont(const TDoc* doc, const TCharFormat& format, uint32_t options) {
  MeasuringState& m = Measuring();
  int32_t size = format.Size;
  const bool smallCaps = (options & sfSmallCaps) && format.SmallCaps == 1;
  if (smallCaps) size = PercentOf(size, 80);
  auto heightOf = [&](int32_t s) {
    return (options & sfZoomed) && doc ? doc->FontSizeToHeight(s) : Layout96::HalfPointsToFontHeight(s);
  };
  int32_t height = heightOf(size);
  m.font = SelectSharedFont(format, height, false, nullptr);
  m.ascent = m.font->MetricsAscent;
  m.descent = m.font->MetricsDescent;
  m.height = m.ascent + m.descent;
  if ((options & sfRaised) && (format.VertPos == 1 || format.VertPos == 2)) {
    // Starts again from the full size, so both reductions sit in one factor: size 100 gives 65, or
    // 52 (80 % of 65) with small capitals.
    height = heightOf(MulDiv(format.Size, smallCaps ? 5200 : 6500, 10000));
    m.font = SelectSharedFont(format, height, false, nullptr);
  }
  m.kerning = nullptr;
  // The threshold is compared with the unreduced size, but the pairs are fetched for the height
  // the font was selected at.
  if ((options & sfKerning) && format.Kerning > 0 && format.Size >= format.Kerning)
    m.kerning = GetKerningPairs(format, height, nullptr);
}

TSharedFont* MeasuringFont() { return Measuring().font; }
const TKerningPairs* ActiveKerningPairs() { return Measuring().kerning; }
int32_t SelectedFontAscent() { return Measuring().ascent; }
int32_t SelectedFontHeight() { return Measuring().height; }
int32_t SelectedFontDescent() { return Measuring().descent; }

int32_t ParLineIndent(TPar& par, int32_t position) {
  auto value = [&](int index) {
    int32_t v = par.Format.Get(index);
    return v == kUndefined32 ? 0 : v;
  };
  int32_t left = value(TParFormat::LeftIndent);
  int32_t first = value(TParFormat::FirstIndent);
  int32_t twips = left;
  if (position == 0 || par.AllPrecededByBreaks(position)) twips += first;
  if (par.Doc && par.Doc->ViewNegativeIndents && !(par.Flags & pfLabelPar)) {
    // Shifts the paragraph right until its leftmost edge is at zero. With left 200 and first -500,
    // leftmost is -300: the first line starts at 0, the others at 500.
    int32_t leftmost = std::min(left, left + first);
    if (leftmost < 0) twips -= leftmost;
  }
  return Layout96::TwipsToPixels(DocScaleY(twips, par.Doc));
}
