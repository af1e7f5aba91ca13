// The marks, backgrounds and rectangles a line draws besides its text: the font of mark glyphs,
// break labels, the line-break and optional-hyphen marks, note reference marks, bookmark brackets
// and index-entry markers, the keep marker and the fold button, character backgrounds and field
// shading, and the selection rectangles of the highlight layers. Tabs are layout/LineTabs.cpp.
#include <algorithm>
#include <vector>

#include "document/DocFormBase.h"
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
#include "layout/LayoutUnits.h"
#include "layout/Lines.h"
#include "layout/ScreenSizes.h"
#include "layout/StandIns.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"

namespace {

const int kBreakLabels[6] = {SPageBreakLabel,           SColumnBreakLabel,       SSectionBreakContinuousLabel,
                             SSectionBreakNextPageLabel, SSectionBreakEvenPageLabel, SSectionBreakOddPageLabel};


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
  const int32_t u = MarkUnit();
  static constexpr uint8_t kPatterns[4][8] = {
      {1, 0}, {1, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 0, 0}};
  static constexpr int kLengths[4] = {2, 3, 5, 8};
  style = std::clamp(style, 0, 3);
  for (int32_t x = x1, cell = 0; x < x2; x += u, ++cell)
    if (kPatterns[style][cell % kLengths[style]]) Fill(TRect{x, y, std::min(x + u, x2), y + u}, colour);
}

void TLineDrawer::DrawBreakLabel(int32_t index) {
  const int32_t u = MarkUnit();
  SelectRunFont();
  const TColor colour = GetMarkColor();
  TCharFormat labelFormat = DefaultCharFormat;
  labelFormat.Font = FontHandle(FindInstalledFont(InterfaceMetrics().InterfaceFont.Face, 0));
  labelFormat.Size = 16;
  TSharedFont* labelFont = SelectSharedFont(labelFormat, D.FontSizeToHeight(16), true, &DC);
  DC.Font = labelFont->Log;
  Flags |= ldFontChanged;  // the run font is selected again for the next output
  const WideString label = Utf8ToWide(Msg(kBreakLabels[std::clamp(index, 0, 5)]));
  const TPoint extent = DC.TextExtent(label);
  const int32_t tw = extent.x, th = extent.y;
  const int32_t x0 = BoundaryX(CharIndex);
  const int32_t s = std::max(BoundaryX(CharIndex + 1) - x0, tw + 30);
  const int32_t k = index >= 2 ? 2 * u : u;
  const int32_t labelLeft = x0 + (s - tw) / 2 - 1, labelRight = labelLeft + tw + 2;
  const int32_t baseline = GetBaselineOffset(true) + Y;
  const int32_t la = labelFont->MetricsAscent;
  const int32_t yl = baseline + th / 2 - la - k / 2;
  if (index == 0) {
    DrawPatternLine(x0, labelLeft, 0, yl, colour);
    DrawPatternLine(labelRight, x0 + s, 0, yl, colour);
  } else {
    for (int32_t y : index == 1 ? std::vector<int32_t>{yl} : std::vector<int32_t>{yl + 2 * u, yl}) {
      DrawPatternLine(x0, labelLeft, 1, y, colour);
      DrawPatternLine(labelRight, x0 + s, 1, y, colour);
    }
  }
  ApplyColour(colour);
  DC.TextOut(x0 + (s - tw) / 2, baseline - la, label);
  ApplyRunTextColor();
}

void TLineDrawer::DrawOptionalHyphenMark(int32_t index) {
  const int32_t u = MarkUnit();
  SelectRunFont();
  const TColor colour = GetMarkColor();
  const int32_t x = (BoundaryX(index) + BoundaryX(index + 1)) / 2;
  const int32_t top = GetBaselineOffset(true) + Y - A + 2 * u;
  const int32_t height = std::max(u, H - 4 * u);
  Fill(TRect{x, top, x + u, top + height}, colour);
  Fill(TRect{x, top + height - u, x + 3 * u, top + height}, colour);
  Fill(TRect{x - 2 * u, top, x + u, top + u}, colour);
}

int32_t TLineDrawer::MarkUnit() const { return ScreenSize(ssFrameUnit); }

// A return arrow in a glyph box of 11 by 7 units, centred in the character's zoomed width.
void TLineDrawer::DrawLineBreakMark() {
  const int32_t u = MarkUnit();
  SelectRunFont();
  const TColor colour = GetMarkColor();
  const int32_t x0 = BoundaryX(CharIndex) + (Zoomed(11 * 16) - 11) / 2;
  const int32_t y0 = GetBaselineOffset(true) + Y - A + (A - 7) / 2;
  const auto box = [&](int32_t left, int32_t top, int32_t width, int32_t height) {
    Fill(TRect{left, top, left + width, top + height}, colour);
  };
  box(x0, y0 + 4 * u, 9 * u, u);
  box(x0 + u, y0 + 3 * u, 2 * u, 3 * u);
  box(x0 + 2 * u, y0 + 2 * u, 2 * u, 5 * u);
  box(x0 + 9 * u, y0, u, 4 * u);
}

namespace {

// The note mark a reference character shows, found as line filling finds it (so that the text
// drawn is the text measured): in a note's text the number mark that starts it stands for the
// note's own mark; in the body the mark whose field holds the character.
TField* NoteMarkAt(TDoc& doc, int32_t par, int32_t pos) {
  TField* mark = doc.FindFieldOfKindAt(TTextPos{par, pos}, doc.IsNoteStoryPar(par) ? fkNoteNumberMark : fkNoteMark, nullptr);
  if (mark && mark->Kind == fkNoteNumberMark) {
    TField* body = doc.FindFieldOfKindAt(TTextPos{par, 0}, fkNoteBody, nullptr);
    mark = body ? body->LinkedField : nullptr;
  }
  return mark && mark->Kind == fkNoteMark ? mark : nullptr;
}

// The numbering format of a note mark's kind in the section of the mark.
int32_t NoteNumberFormat(TDoc& doc, const TField& mark) {
  const bool endnote = mark.LinkedField && mark.LinkedField->NoteFlag == 1;
  TTextRange range;
  const TSection* section = doc.CopyFieldRange(&mark, range) ? doc.GetParSection(range.Start.Pos.Par) : nullptr;
  if (!section) return (endnote ? DefaultEndnoteOptions : DefaultFootnoteOptions).NumberFormat;
  return (endnote ? section->EndnoteOptions : section->FootnoteOptions).NumberFormat;
}

}  // namespace

void TLineDrawer::DrawNoteMark() {
  const int32_t at = CharIndex;
  TField* mark = NoteMarkAt(D, P.GetIndex(), L.PosStart + at);
  const WideString text = mark && !mark->NoteNumberText.empty() ? mark->NoteNumberText : WideString(u"?");
  SelectRunFont();
  const int32_t width = PixelAdvance(at);
  if (MarksShown && (Phase & 1)) FrameNoteMark(width);
  if (!(Phase & 2)) return;
  const int32_t n = static_cast<int32_t>(text.size());
  std::vector<int32_t> advances(static_cast<size_t>(n));
  if (n > 1 && mark && NoteNumberFormat(D, *mark) == 9) {
    // Repeated symbols keep the reserved width exactly: it is dealt out a pixel at a time.
    for (int32_t k = 0; k < n; ++k) advances[k] = width / n + (k < width % n ? 1 : 0);
  } else {
    for (int32_t k = 0; k < n; ++k) advances[k] = Font->GetCharWidth(text[k]);
  }
  // Each character is a one-character run of its own at the reference's position, moved on by
  // the advances before it, so that it takes the run's format, colours and effects.
  const char16_t saved = LineText[at];
  for (int32_t k = 0; k < n; ++k) {
    LineText[at] = text[k];
    RunStart = at;
    RunLength = 1;
    DrawRun();
    MarkOffsetX += advances[k];
  }
  MarkOffsetX = 0;
  LineText[at] = saved;
  RunStart = at;
}

// A dotted frame XORed onto the pixels round the mark, on the screen only: the dots invert the
// text colour, the gaps the page background.
void TLineDrawer::FrameNoteMark(int32_t width) {
  if (!DC.HasPixels()) return;
  const int32_t left = BoundaryX(CharIndex);
  const int32_t top = std::max(Y + D.TwipsToPixelsY(L.GetSpaceBefore()), GetRunTop());
  const int32_t height = H - 1;
  if (width <= 0 || height <= 0) return;
  const auto mask = [](TColor c) {
    return ((static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c)) ^
           0xFFFFFFu;
  };
  const uint32_t dot = mask(GetRunTextColor()), gap = mask(static_cast<TColor>(GetPaletteColor(3)));
  // The four edges, each a row or column of pixels (the corners in the rows).
  std::vector<uint32_t> masks;
  const auto edge = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return;
    masks.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t k = 0; k < w * h; ++k) masks[static_cast<size_t>(k)] = ((x + y + k) & 1) ? gap : dot;
    DC.XorPixels(x, y, w, h, masks.data());
  };
  edge(left, top, width, 1);
  if (height > 1) edge(left, top + height - 1, width, 1);
  edge(left, top + 1, 1, height - 2);
  if (width > 1) edge(left + width - 1, top + 1, 1, height - 2);
}

void TLineDrawer::DrawFieldMarker(const TField& field, bool atStart) {
  const int32_t u = MarkUnit();
  // The line's text height from the space before, moved up with the baseline where the line
  // spacing moves it.
  const int32_t before = L.GetSpaceBefore();
  const int32_t plainBaseline = Zoomed(Layout96::TwipsToPixels(16 * before) + L.Ascent);
  const int32_t top = Y + D.TwipsToPixelsY(before) - (plainBaseline - GetBaselineOffset(false));
  const int32_t bottom = top + Zoomed(L.Ascent + L.Descent);
  const int32_t x = BoundaryX(CharIndex);
  const auto box = [&](int32_t left, int32_t y, int32_t width, int32_t height, TColor colour) {
    Fill(TRect{left, y, left + width, y + height}, colour);
  };
  if (field.Kind == fkBookmark && atStart && (field.Flags & 0x4) && D.OvertypeMulSel) {
    // A place of typing over several ranges: a red bar kept readable on the paragraph's shading.
    const int32_t background = ParShading == kAutoColor ? GetPaletteColor(3) : ParShading;
    box(x - u, top, 2 * u, bottom - top, static_cast<TColor>(ContrastToGivenBackground(0x0000FF, background)));
    return;
  }
  const TColor colour = (Flags & ldInactive) ? GetRunTextColor()
                                             : static_cast<TColor>(GetPaletteColor(MarksColourDefined() ? 2 : 0));
  if (field.Kind == fkBookmark) {
    // "[" at the start, "]" at the end: 5 units wide, strokes 2 units thick.
    const int32_t left = (atStart ? x - 2 * u : x - 5 * u) + u / 2;
    box(left, top, 5 * u, 2 * u, colour);
    box(left, bottom - 2 * u, 5 * u, 2 * u, colour);
    box(atStart ? left : left + 3 * u, top, 2 * u, bottom - top, colour);
    return;
  }
  // An index entry: a funnel of blocks narrowing from the top corners, a stem and a base.
  const int32_t x1 = x - 4 * u;
  for (int32_t i = 1; i <= 4; ++i) {
    box(x1 + (i - 1) * u, top + i * u, 2 * u, u, colour);
    box(x1 + 8 * u - (i + 1) * u, top + i * u, 2 * u, u, colour);
  }
  if (bottom - 2 * u > top + 4 * u) box(x1 + 3 * u, top + 4 * u, 2 * u, bottom - 2 * u - (top + 4 * u), colour);
  box(x1, bottom - 2 * u, 8 * u, 2 * u, colour);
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
  if (!collapsed && !(D.Form && D.Form->HoveredPar == par)) return;
  const int32_t b = ScreenSize(ssMarkUnit);
  const int32_t left = X + Inset + L.FoldButtonPixelX();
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
    // Paragraphs chosen by their numbers show only the numbers selected.
    if (layer == 0 && (L.HoldsSelectedObject() || D.ListNumberSelection)) continue;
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
