// The marks, backgrounds and rectangles a line draws besides its text: the font of mark glyphs,
// break labels, the optional-hyphen mark, the keep marker and the fold button, character
// backgrounds and field shading, and the selection rectangles of the highlight layers.
#include <algorithm>
#include <vector>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Fragment.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Styles.h"
#include "foundation/ColorReduce.h"
#include "foundation/ConfigMan.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "foundation/Utils.h"
#include "layout/Boxes.h"
#include "layout/LineDraw.h"
#include "layout/Lines.h"
#include "layout/StandIns.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/PaintCanvas.h"

namespace {

// The screen unit of marks (one pixel at 96 pixels per inch).
constexpr int32_t kUnit = 1;

const int kBreakLabels[6] = {SPageBreakLabel,           SColumnBreakLabel,       SSectionBreakContinuousLabel,
                             SSectionBreakNextPageLabel, SSectionBreakEvenPageLabel, SSectionBreakOddPageLabel};

int32_t ParAttr(const TPar& par, int index, int32_t fallback) {
  const int32_t v = par.Format.Get(index);
  return v == kUndefined32 ? fallback : v;
}

// The glyph a mark character shows as (a space for characters that are not marks).
char16_t GlyphOfMark(char16_t c) {
  switch (c) {
    case 0x02:
    case 0x00B6:
      return 0x00B6;
    case 0x04:
    case 0x05:
    case 0x00A4:
      return 0x00A4;
    case 0x0B:
    case 0x00A0:
    case 0x00B0:
      return 0x00B0;
    case 0x0C:
    case 0x0F:
    case u'-':
      return u'-';
    case 0x00B7:
      return 0x00B7;
    default:
      return u' ';
  }
}

}  // namespace

void TLineDrawer::SelectMarkFont(char16_t c) {
  const char16_t g = GlyphOfMark(c);
  TRegFont* entry = FontOfHandle(State.Font);
  if (entry && entry->Installed && !entry->IsSymbol() && FontHasGlyph(entry, g)) return;
  DrawRun();
  TCharFormat normal = DefaultCharFormat;
  if (D.Styles && D.Styles->Count > 0) D.Styles->StyleAt(0)->GetFormats(&normal, nullptr, 0);
  if (normal.Font == kUndefined32 || normal.Font == 0) normal.Font = FontHandle(TimesFont);
  State.Font = normal.Font;
  Flags |= ldFontChanged;
}

void TLineDrawer::RestoreMarkFont(int32_t font) {
  if (State.Font == font) return;
  State.Font = font;
  Flags |= ldFontChanged;
}

void TLineDrawer::DrawCharAsMark(char16_t g) {
  const int32_t saved = State.Color;
  if (Flags & ldMarkColour) State.Color = GetPaletteColor(2);
  DrawCharAs(g);
  State.Color = saved;
  ApplyRunTextColor();
}

void TLineDrawer::DrawPatternLine(int32_t x1, int32_t x2, int32_t style, int32_t y, TColor colour) {
  static constexpr uint8_t kPatterns[4][8] = {
      {1, 0}, {1, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 0, 0}};
  static constexpr int kLengths[4] = {2, 3, 5, 8};
  style = std::clamp(style, 0, 3);
  for (int32_t x = x1, cell = 0; x < x2; x += kUnit, ++cell)
    if (kPatterns[style][cell % kLengths[style]]) Fill(TRect{x, y, std::min(x + kUnit, x2), y + kUnit}, colour);
}

void TLineDrawer::DrawBreakLabel(int32_t index) {
  SelectRunFont();
  const TColor colour = GetMarkColor();
  TCharFormat labelFormat = DefaultCharFormat;
  labelFormat.Font = FontHandle(FindInstalledFont(kInterfaceFaceName, 0));
  labelFormat.Size = 16;
  TSharedFont* labelFont = SelectSharedFont(labelFormat, D.FontSizeToHeight(16), true, &DC);
  DC.Font = labelFont->Log;
  Flags |= ldFontChanged;  // the run font is selected again for the next output
  const WideString label = Utf8ToWide(Msg(kBreakLabels[std::clamp(index, 0, 5)]));
  const TPoint extent = DC.TextExtent(label);
  const int32_t tw = extent.x, th = extent.y;
  const int32_t x0 = BoundaryX(CharIndex);
  const int32_t s = std::max(BoundaryX(CharIndex + 1) - x0, tw + 30);
  const int32_t k = index >= 2 ? 2 * kUnit : kUnit;
  const int32_t labelLeft = x0 + (s - tw) / 2 - 1, labelRight = labelLeft + tw + 2;
  const int32_t baseline = GetBaselineOffset(true) + Y;
  const int32_t la = labelFont->MetricsAscent;
  const int32_t yl = baseline + th / 2 - la - k / 2;
  if (index == 0) {
    DrawPatternLine(x0, labelLeft, 0, yl, colour);
    DrawPatternLine(labelRight, x0 + s, 0, yl, colour);
  } else {
    for (int32_t y : index == 1 ? std::vector<int32_t>{yl} : std::vector<int32_t>{yl + 2 * kUnit, yl}) {
      DrawPatternLine(x0, labelLeft, 1, y, colour);
      DrawPatternLine(labelRight, x0 + s, 1, y, colour);
    }
  }
  ApplyColour(colour);
  DC.TextOut(x0 + (s - tw) / 2, baseline - la, label);
  ApplyRunTextColor();
}

void TLineDrawer::DrawOptionalHyphenMark(int32_t index) {
  SelectRunFont();
  const TColor colour = GetMarkColor();
  const int32_t x = (BoundaryX(index) + BoundaryX(index + 1)) / 2;
  const int32_t top = GetBaselineOffset(true) + Y - A + 2 * kUnit;
  const int32_t height = std::max(kUnit, H - 4 * kUnit);
  Fill(TRect{x, top, x + kUnit, top + height}, colour);
  Fill(TRect{x, top + height - kUnit, x + 3 * kUnit, top + height}, colour);
  Fill(TRect{x - 2 * kUnit, top, x + kUnit, top + kUnit}, colour);
}

void TLineDrawer::DrawKeepMarker() {
  if (Auxiliary || !(GeneralOptions.FlagsDOn & kFlagsDOnKeepMarker)) return;
  if (L.Index != ((P.Flags & pfDropCap) ? 1 : 0)) return;
  if (ParAttr(P, TParFormat::KeepWithNext, 0) <= 0 && ParAttr(P, TParFormat::KeepTogether, 0) <= 0 &&
      ParAttr(P, TParFormat::PageBreakBefore, 0) <= 0 && ParAttr(P, TParFormat::NoLineNumbers, 0) <= 0)
    return;
  const int32_t s = std::max(1, D.TwipsToPixelsX(60));
  int32_t o = L.StoredOffsetX(0);
  if (L.ShowsListNumber() && P.Label->LineCount() > 0) o = P.Label->GetLine(0)->StoredOffsetX(0);
  const int32_t left = X + std::max({2, s / 3, Inset + D.ApplyZoom(std::min(0, o)) - 2 * s});
  const int32_t top = Y + D.TwipsToPixelsY(L.GetSpaceBefore()) + (Zoomed(L.Ascent + L.Descent) - s) / 2;
  const TColor colour = (Flags & ldInactive) ? static_cast<TColor>(ContrastToBackground(0xC0C0C0))
                                             : static_cast<TColor>(GetPaletteColor(2));
  Fill(TRect{left, top, left + s, top + s}, colour);
}

void TLineDrawer::DrawFoldButton() {
  if (Auxiliary || D.ActiveHeaderFooter || !L.HasContent()) return;
  const int32_t par = P.GetIndex();
  if (!D.IsFoldableHeading(par)) return;
  const bool collapsed = ParAttr(P, TParFormat::Collapsed, 0) > 0;
  if (!collapsed && !IsHoverParStandIn(D, par)) return;
  const int32_t b = 9 * kUnit;
  int32_t left = BoundaryX(0) - (L.Box ? L.Box->GetMarkerZoneWidth() : 0);
  if (L.ShowsListNumber() && P.Label->LineCount() > 0) {
    const TLine& number = *P.Label->GetLine(0);
    left -= number.CharPixelX(number.PosCount) - number.CharPixelX(0);
  }
  const int32_t top = Y + D.TwipsToPixelsY(L.GetSpaceBefore()) + (Zoomed(L.Ascent + L.Descent) - b) / 2;
  const TColor red = static_cast<TColor>(ContrastToBackground(0x0000FF));
  Fill(TRect{left, top, left + b, top + b}, static_cast<TColor>(GetPaletteColor(3)));
  Fill(TRect{left + 2, top + b / 2, left + b - 2, top + b / 2 + 1}, red);
  if (collapsed) Fill(TRect{left + b / 2, top + 2, left + b / 2 + 1, top + b - 2}, red);
  Fill(TRect{left, top, left + b, top + 1}, red);
  Fill(TRect{left, top + b - 1, left + b, top + b}, red);
  Fill(TRect{left, top, left + 1, top + b}, red);
  Fill(TRect{left + b - 1, top, left + b, top + b}, red);
}

TRect TLineDrawer::GetCharRangeRect(int32_t start, int32_t end) const {
  TRect r{BoundaryX(start), Y, BoundaryX(end), Y};
  const int32_t spacing = ParAttr(P, TParFormat::LineSpacing, 240);
  const int32_t rule = ParAttr(P, TParFormat::LineSpacingRule, 1);
  if (rule == 0 && spacing < 0)
    r.top += std::max(0, D.TwipsToPixelsY(-spacing) - Zoomed(L.PlainAscent + L.Descent));
  const int32_t before = L.GetSpaceBefore();
  const bool first = L.Index == 0 || ((P.Flags & pfDropCap) && L.Index == 1);
  const bool last = L.PosStart + L.PosCount >= P.Length;
  const int32_t after = ParAttr(P, TParFormat::SpaceAfter, 0);
  int32_t height = LineHeight;
  if (!(rule == 1 && spacing == 240) || (first && before != 0) || (last && after != 0))
    height = std::min(Zoomed(L.Ascent + L.Descent) + D.TwipsToPixelsY(before), LineHeight);
  r.top += D.TwipsToPixelsY(before);
  r.bottom = r.top + height;
  return r;
}

void TLineDrawer::FillCharBackground(int32_t start, int32_t end, int32_t colour) {
  if (Flags & ldInactive) colour = static_cast<int32_t>(LightenColor(static_cast<TColor>(colour)));
  Fill(GetCharRangeRect(start, end), static_cast<TColor>(colour));
  L.AddDrawRecord(start, end, colour);
}

void TLineDrawer::DrawCharBackgrounds() {
  if (Auxiliary) return;
  const TMemory& text = P.Text;
  const int32_t end = std::min(text.Size, L.ByteStart + L.ByteLength);
  int32_t colour = State.BackColor, stretch = 0, pos = 0;
  const auto close = [&] {
    if (colour != kAutoColor && colour != kUndefined32 && pos > stretch) FillCharBackground(stretch, pos, colour);
  };
  for (int32_t b = L.ByteStart; b < end;) {
    if (!IsInlineCodeAt(text, b)) {
      ++pos;
      b += 2;
      continue;
    }
    const uint8_t kind = InlineCodeKind(text, b);
    const int32_t value = InlineCodeValue(text, b);
    b += kInlineCodeSize;
    if (kind == caBackColor) {
      close();
      colour = value;
      stretch = pos;
    } else if (kind == icSpecialChar) {
      const int32_t code = value & 0xFF;
      if (code >= 2 && code <= 8) break;
      ++pos;
    } else if (kind == icSectionBreak || kind == icCellEnd || kind == icRowEnd) {
      break;
    } else if (kind == icShape) {
      ++pos;
    }
  }
  close();
}

void TLineDrawer::DrawFieldShading() {
  L.Flags &= ~lfFieldShading;
  TTextRange line;
  L.GetRange(line);
  std::vector<TField*> fields;
  D.CollectFieldsInRanges(nullptr, &line, fkField, -1, fields);
  for (size_t k = fields.size(); k-- > 0;) {
    const TField* f = fields[k];
    if (f->Type == ftSymbol || f->Type == ftHyperlink) continue;
    TTextRange cut;
    if (!IntersectTextRanges(&cut, f->Range, line)) continue;
    const int32_t start = cut.Start.Pos.Offset - L.PosStart, end = cut.End.Pos.Offset - L.PosStart;
    const int32_t colour = static_cast<int32_t>((Flags & ldInactive) ? LightenColor(0xC0C0C0) : 0xC0C0C0);
    Fill(GetCharRangeRect(start, end), static_cast<TColor>(colour));
    L.AddDrawRecord(start, end, colour);
    L.Flags |= lfFieldShading;
  }
}

// A header or footer shows its selection only while it is edited on this page.
bool TLineDrawer::SelectionShownHere() const {
  if (!L.Box || L.Box->Area != 3) return true;
  TTextRange edited;
  return D.ActiveHeaderFooter && D.CopyFieldRange(D.ActiveHeaderFooter, edited) &&
         IsPosInRangeInclusive(TextPos(P.GetIndex(), 0), edited) &&
         (!L.Box->Page || L.Box->Page->PageIndex == D.HeaderFooterPage);
}

void TLineDrawer::AddSelectionRects() {
  if (Auxiliary) return;
  for (int layer = 0; layer < 4; ++layer) {
    if (!D.EnterSelectionLayer(layer)) continue;
    struct TLeave {
      TDoc& doc;
      ~TLeave() { doc.LeaveSelectionLayer(); }
    } leave{D};
    const TCompoundFragment* selection = D.Selection;
    if (!selection || selection->Count() == 0) continue;
    if (selection->Count() == 1 && IsTextRangeEmpty(*selection->Ranges(0))) continue;
    if (layer == 0 && L.HoldsSelectedObject()) continue;
    if (!SelectionShownHere()) continue;
    if (L.Box && L.Box->IsCellSelected()) continue;
    int32_t first = -1, last = -1;
    if (!L.FindSelectedRanges(first, last)) continue;
    TTextRange line;
    L.GetRange(line);
    for (int32_t i = first; i <= last; ++i) {
      TTextRange cut;
      if (!IntersectTextRanges(&cut, *selection->Ranges(i), line)) continue;
      const int32_t left = BoundaryX(cut.Start.Pos.Offset - L.PosStart);
      const int32_t right = std::max(BoundaryX(cut.End.Pos.Offset - L.PosStart), left + 2);
      D.AddSelectionRect(TRect{left, Y, right, Y + LineHeight});
    }
  }
}
