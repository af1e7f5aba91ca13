// Tabs of a line: the arrow that shows a tab among the formatting marks, leaders, and the bars of
// bar tab stops.
#include <algorithm>
#include <vector>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/PdfTarget.h"
#include "document/SharedObjects.h"
#include "foundation/Units.h"
#include "layout/LineDraw.h"
#include "layout/Lines.h"
#include "layout/ScreenSizes.h"
#include "platform/gfx/Canvas.h"

namespace {

// The character a leader is written with, by leader code.
char16_t LeaderChar(uint8_t leader) {
  static constexpr char16_t kLeaders[] = {u'.', u'.', u'-', u'_', u'.'};
  return leader < 5 ? kLeaders[leader] : u'.';
}

}  // namespace

void TLineDrawer::DrawTab() {
  // The alignment and leader layout resolved for this tab (a tab past every stop has neither).
  uint8_t alignment = 0, leader = 0;
  const auto it = std::lower_bound(L.Tabs.begin(), L.Tabs.end(), CharIndex,
                                   [](const TLineTab& t, int32_t index) { return t.Index < index; });
  if (it != L.Tabs.end() && it->Index == CharIndex) {
    alignment = it->Alignment;
    leader = it->Leader;
  }
  const bool marked = MarksShown;
  if (!marked && leader == 0) return;
  // A leader is written in full-size characters.
  const int32_t smallCaps = State.SmallCaps;
  const bool dropSmallCaps = leader != 0 && smallCaps > 0;
  if (dropSmallCaps) {
    State.SmallCaps = 0;
    Flags |= ldFontChanged;
  }
  SelectRunFont();
  const int32_t left = BoundaryX(CharIndex);
  const int32_t top = GetRunTop();
  const TRect r{left, top, BoundaryX(CharIndex + 1), top + A};
  if (marked) DrawTabArrow(r);
  if (leader != 0) DrawTabLeader(r, alignment, leader);
  if (dropSmallCaps) {
    State.SmallCaps = smallCaps;
    Flags |= ldFontChanged;
  }
}

// A right arrow centred in the tab: a shaft one unit high and a head of bars shrinking to the
// right.
void TLineDrawer::DrawTabArrow(const TRect& r) {
  const int32_t u = MarkUnit();
  int32_t s = ScreenSize(ssMarkUnit);
  s += s & 1;
  const int32_t h = s / 2 - 1;
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const TColor colour = GetMarkColor();
  Fill(TRect{cx - s, cy, cx + s, cy + u}, colour);
  for (int32_t k = h, x = cx; k >= 1; --k, x += 2 * u) Fill(TRect{x, cy - k, x + 2 * u, cy + u + k}, colour);
}

void TLineDrawer::DrawTabLeader(const TRect& r, uint8_t alignment, uint8_t leader) {
  const char16_t c = LeaderChar(leader);
  const int32_t cw = Font->GetCharWidth(c);
  const int32_t w = r.right - r.left;
  if (cw <= 0 || w <= 0) return;
  int32_t n = w / cw;
  // An underline leader runs past the tab and is clipped to it, so that it leaves no gap.
  if (leader == 3) n += std::max(1, PercentOf(n, 20));
  if (n <= 0) return;
  const WideString text(static_cast<size_t>(n), c);
  const std::vector<int32_t> advances(static_cast<size_t>(n), cw);
  // The leftover width goes before the leader; a centred tab splits it evenly.
  const int32_t rest = w % cw;
  const int32_t x = leader == 3 ? r.left : r.left + (alignment == 1 ? rest / 2 : rest);
  const int32_t y = r.top + T;
  // The clip for the underline leader cuts it at the tab's sides only: the underscores lie below
  // the baseline, outside the tab's ascent-high rectangle.
  const TRect sides{r.left, std::min(r.top, Y), r.right, std::max(r.bottom, Y + LineHeight)};
  ApplyRunTextColor();
  if (TPdfTarget* pdf = D.PdfTarget) {
    // Into the PDF page as text of its own, at the same advances.
    const int32_t em = std::max(1, Font->Log.Height < 0 ? -Font->Log.Height : Font->MetricsHeight - Font->InternalLeading);
    pdf->GlyphWidths.assign(static_cast<size_t>(n), cw * 1000.0 / em);
    if (leader == 3) pdf->PushClipRect(sides);
    pdf->RunFace = Font->Font.get();
    pdf->RunEmPixels = em;
    pdf->RunColor = DC.FontColor;
    pdf->TextOut(State, n, text.data(), x, r.top + A);
    if (leader == 3) pdf->PopClip();
    return;
  }
  if (leader != 3) {
    DC.ExtTextOut(x, y, 0, nullptr, text, advances.data());
    return;
  }
  const int depth = DC.SaveState();
  DC.IntersectClipRect(sides);
  DC.TextOut(x, y, text);
  DC.RestoreState(depth);
}

// Bars of the paragraph's bar tab stops through the line's height, one point wide: inverted on
// pixels of our own, filled in the automatic text colour on PDF and printer pages, which cannot
// invert.
void TLineDrawer::DrawBarTabs() {
  const int32_t index = P.Format.Get(TParFormat::TabTable);
  const TTabTable* table = index == kUndefined32 || index <= 0 ? nullptr : TabManager()->Table(index);
  if (!table) return;
  const int32_t width = std::max(1, D.TwipsToPixelsX(20));
  const bool invert = !D.PdfTarget && DC.HasPixels();
  for (int32_t i = 0; i < table->Count; ++i) {
    int32_t position = 0, alignment = 0, leader = 0;
    UnpackTabStop(table->Stop(i), position, alignment, leader);
    if (alignment != tabBar) continue;
    const int32_t left = D.TwipsToPixelsX(position) + X + Inset;
    const TRect r{left, Y, left + width, Y + LineHeight};
    if (invert)
      DC.InvertRect(r);
    else
      Fill(r, static_cast<TColor>(GetPaletteColor(0)));
  }
}
