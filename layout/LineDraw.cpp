// Drawing a laid-out line: the procedure and its set-up, the scan over the line's text, the
// text-colour rule and the baseline and run-top arithmetic. Text runs are layout/LineRuns.cpp;
// marks, backgrounds and selection rectangles layout/LineMarks.cpp.
#include "layout/LineDraw.h"

#include <algorithm>
#include <cstdlib>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/InlineCodes.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/ParFormat.h"
#include "document/Shapes.h"
#include "foundation/ConfigMan.h"
#include "foundation/Units.h"
#include "foundation/Utils.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/LayoutUnits.h"
#include "layout/StandIns.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/MathUtil.h"

namespace {

// Characters drawn alone as a space (U+0020 itself is drawn in runs).
bool IsSpaceChar(char16_t c) {
  return c == 0x000B || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// The glyph a character shows as with formatting marks shown (0: the character itself).
char16_t MarkGlyph(char16_t c, bool middleDot) {
  // Of the characters IsSpaceChar accepts, U+000B and U+00A0 have a glyph here; HandleCharacter
  // relies on that to let them through as ordinary text while marks are shown.
  switch (c) {
    case 0x02:
      return 0x00B6;
    case 0x04:
    case 0x05:
      return 0x00A4;
    case 0x0B:
    case 0xA0:
      return 0x00B0;
    case 0x0C:
    case 0x0F:
      return u'-';
    case 0x20:
      return middleDot ? 0x00B7 : 0;
    default:
      return 0;
  }
}


// Clears lfDrawn and gives the canvas its background mode and text alignment back however the
// call ends. The font stays selected, as the shared fonts expect of the canvas they selected.
class TDrawScope {
 public:
  TDrawScope(TLine& line, TCanvas& dc) : line_(line), dc_(dc), bkMode_(dc.BkMode), align_(dc.TextAlign) {
    line_.Flags |= lfDrawn;
  }
  ~TDrawScope() {
    dc_.BkMode = bkMode_;
    dc_.TextAlign = align_;
    line_.Flags &= ~lfDrawn;
  }
  TDrawScope(const TDrawScope&) = delete;
  TDrawScope& operator=(const TDrawScope&) = delete;

 private:
  TLine& line_;
  TCanvas& dc_;
  TBkMode bkMode_;
  uint32_t align_;
};

}  // namespace

void TLine::Draw(TCanvas& dc, int32_t x, int32_t y, uint8_t phase) {
  // The drawer's constructor dereferences both pointers, so a line without a paragraph or document
  // has to stop here.
  if (!Par || !Par->Doc) return;
  ++LayoutCounts().LinesDrawn;
  // Print preview hides the marks for this call only: the word is passed down, so the user's
  // setting stays as it is whatever happens while drawing.
  uint32_t viewFlags = ViewOptions.Flags;
  if (Par->Doc->PreviewMode) viewFlags &= ~kViewMarksShown;
  TLineDrawer(*this, dc, x, y, phase, viewFlags).Draw();
}

TLineDrawer::TLineDrawer(TLine& line, TCanvas& dc, int32_t x, int32_t y, uint8_t phase, uint32_t viewFlags)
    : L(line),
      P(*line.Par),
      D(*line.Par->Doc),
      DC(dc),
      X(x),
      Y(y),
      Phase(phase),
      ViewFlags(viewFlags),
      State(LayoutFormatState()) {}

int32_t TLineDrawer::BoundaryX(int32_t i) const { return L.CharPixelX(i) + X + Inset; }

// The stored widths are indexed by position in the paragraph, not in the line: with PosStart 40,
// position 3 of the line reads entry 43. Without a stored width, the difference of the two pixel
// boundaries serves.
int32_t TLineDrawer::PixelAdvance(int32_t i) const {
  if ((L.Flags & lfPixelWidths) && L.PosStart + i < PixelWidthCapacity(P)) return PixelWidths(P)[L.PosStart + i];
  return L.CharPixelX(i + 1) - L.CharPixelX(i);
}

// Empty and inverted rectangles are dropped, so callers may pass computed bounds unchecked.
void TLineDrawer::Fill(const TRect& r, TColor colour) {
  if (r.right > r.left && r.bottom > r.top) D.FillRectDevice(DC, r, colour);
}

// 1600 is 16 layout units per pixel times 100 percent. At zoom 150, 160 units give 15 pixels.
int32_t TLineDrawer::Zoomed(int32_t layoutUnits) const { return MulDiv(layoutUnits, D.Zoom2 > 0 ? D.Zoom2 : 100, 1600); }

void TLineDrawer::Draw() {
  // Stands before SetUp because SetUp changes the canvas modes before it can return false; the
  // early return then restores them too.
  TDrawScope scope(L, DC);
  if (!SetUp()) return;
  PaintBeforeScan();
  Scan();
  AfterScan();
}

bool TLineDrawer::SetUp() {
  LineHeight = L.GetPixelHeight();
  Printing = D.Printing != 0;
  PrintPreview = D.PreviewMode != 0;
  Auxiliary = (P.Flags & pfLabelPar) != 0;
  MarksShown = (ViewFlags & kViewMarksShown) && !Printing;
  Inset = L.Box ? L.Box->PixelInsets.left : 0;
  DC.BkMode = bkTransparent;
  DC.TextAlign = taLeft | taTop;
  // Lines outside the area being painted are not drawn at all.
  if (!Printing && !Auxiliary) {
    const int32_t width = L.Box ? L.Box->PixelBounds.right - L.Box->PixelBounds.left : 0;
    // The line's rectangle is grown by 5 pixels on every side before the test, so a line at 100
    // that is 20 high is still drawn when the region touches 95 to 125. Printing and label
    // paragraphs skip the test.
    if (D.UpdateRegion && !D.UpdateRegion->Intersects(TRect{X - 5, Y - 5, X + width + 5, Y + LineHeight + 5})) {
      return false;
    }
  }
  Flags = ldFontChanged;
  L.BuildPixelWidths();
  {
    // The characters are copied while plain still exists. A negative count is taken as zero, which
    // leaves an empty text.
    TPlainText plain(P);
    LineText.assign(plain.Text + L.PosStart, plain.Text + L.PosStart + std::max(0, L.PosCount));
  }
  // LineText may have its characters replaced by mark glyphs before the scan; this copy keeps the
  // real ones, by which HandleCharacter decides.
  Original = LineText;
  // A number paragraph is not in the document's list: it is greyed with the paragraph it numbers.
  TPar& owner = Auxiliary && P.Label ? *P.Label : P;
  // Inactive is tested first, so a greyed line does not get ldMarkColour and its marks turn grey
  // with the text, as GetMarkColor then falls back to GetRunTextColor.
  if (D.IsParInactive(owner.GetIndex()) || IsSpotlightOutside())
    Flags |= ldInactive;
  else if (MarksShown && ScreenPaletteCurrent() && MarksColourDefined())
    Flags |= ldMarkColour;
  return true;
}

bool TLineDrawer::IsSpotlightOutside() const {
  if (!D.IsSpotlightOn() || Auxiliary) return false;
  TTextRange spot;
  D.GetSpotlightRange(spot);
  TTextRange line;
  L.GetRange(line);
  // A line without positions has no extent to intersect, so its start is tested instead, with the
  // ends of the spotlight counted as inside.
  if (L.PosCount == 0) return !IsPosInRangeInclusive(line.Start.Pos, spot);
  return !IntersectTextRanges(nullptr, line, spot);
}

// Phase is a set of bits. In the code here, 1 admits shading, selection, shapes and tabs, 2 the
// line number, and 4 underlines, borders and optional hyphens. What lies under the text is painted
// here, before Scan flushes any run over it.
void TLineDrawer::PaintBeforeScan() {
  const int32_t shading = ParAttr(P, TParFormat::Shading, kAutoColor);
  // A line split into segments is shaded from the segment with lfRowStart; the others leave the
  // fill to it.
  if (shading != kAutoColor && (Phase & 1) && !Auxiliary && !(L.Flags & lfDropCap) &&
      !((L.Flags & lfSegment) && !(L.Flags & lfRowStart)))
    FillParShading();
  if (L.ShowsListNumber()) DrawListNumber();
  if (L.LineNumber > 0 && (Phase & 2)) DrawLineNumber();

  if (Flags & ldInactive)
    ParShading = kAutoColor;
  else {
    // This is the ground GetRunTextColor sets automatic text against: the paragraph's own shading,
    // else that of the table cell.
    ParShading = shading;
    if (ParShading == kAutoColor && L.Box && ParAttr(P, TParFormat::InTable, 0))
      ParShading = static_cast<int32_t>(L.Box->GetCellShading());
  }
  // Scan starts at the line's first byte and does not see the format codes before it, so the
  // format in force there has to be loaded first.
  TDoc::LoadLayoutFormat(L.StartFormat, State);

  if ((Phase & 1) && !(Flags & ldInactive)) {
    if (L.Flags & lfShaded) DrawCharBackgrounds();
    // Setting 2 shades fields on screen except in print preview. Setting 1 shades them while marks
    // are shown, which TLine::Draw already rules out for preview.
    const int32_t fieldShading = ViewOptions.FldShading;
    if (D.Fields && D.Fields->Count > 0 && (L.Flags & lfFieldShading) && !Auxiliary && !Printing &&
        ((fieldShading == 2 && !PrintPreview) || (fieldShading == 1 && MarksShown)))
      DrawFieldShading();
  }

  if (!Printing) {
    if (Phase & 1) AddSelectionRects();
    if (MarksShown) {
      if (Phase & 1) DrawKeepMarker();
      const bool middleDot = (GeneralOptions.FlagsDOn & kFlagsDOnMiddleDot) != 0;
      // Each glyph replaces exactly one character, so positions in LineText still match those in
      // the line.
      for (char16_t& c : LineText)
        if (char16_t g = MarkGlyph(c, middleDot)) c = g;
    }
    if (Phase & 1) DrawFoldButton();
    // Tests for equality, not for the bit: a separate background pass extends the painted band, a
    // call that combines phases does not.
    if (Phase == 1) {
      D.PaintedTop = std::min(D.PaintedTop, Y);
      D.PaintedBottom = std::max(D.PaintedBottom, Y + LineHeight);
    }
  }
  if (D.PdfTarget && !Auxiliary && !(L.Flags & lfDropCap)) WritePdfOutlineAndLinks();
}

// Walks the stored bytes, where a character takes two and an inline code kInlineCodeSize, and
// keeps CharIndex in step with the positions. Text is gathered as a pending run (RunStart,
// RunLength) that DrawRun flushes whenever the format changes or something has to be drawn by
// itself.
void TLineDrawer::Scan() {
  RunStart = RunLength = CharIndex = 0;
  const TMemory& text = P.Text;
  const int32_t end = std::min(text.Size, L.ByteStart + L.ByteLength);
  int32_t b = L.ByteStart;
  // The comparison admits CharIndex equal to PosCount so that codes behind the last position, such
  // as a field end, are still handled. The next character ends the loop.
  while (b < end && CharIndex <= L.PosCount) {
    if (IsInlineCodeAt(text, b)) {
      const uint8_t kind = InlineCodeKind(text, b);
      const int32_t value = InlineCodeValue(text, b);
      b += kInlineCodeSize;
      HandleCode(kind, value);
      continue;
    }
    b += 2;
    if (CharIndex >= L.PosCount) break;
    HandleCharacter(LineText[CharIndex]);
  }
}

// The run is one unbroken stretch of positions, so it is flushed before a position is left out of
// it.
void TLineDrawer::SkipChar() {
  DrawRun();
  ++CharIndex;
  RunStart = CharIndex;
}

void TLineDrawer::HandleCode(uint8_t kind, int32_t value) {
  if (IsFormatCodeKind(kind)) {
    // These kinds neither end the run nor enter State, so a language change inside a word does not
    // split it.
    if (kind == caCharStyle || kind == caSpacing || kind == caKerning || kind == caLanguage) return;
    // The pending text belongs to the old format and must be drawn before State changes.
    DrawRun();
    if (kind == caFont) {
      // A symbol field has the font on loan. The new font goes to SavedFont, so it does not end
      // the loan.
      if (Flags & ldFontRestore) {
        SavedFont = value;
        return;
      }
      State.Font = value;
      Flags |= ldFontChanged;
      return;
    }
    State.Set(kind, value);
    switch (kind) {
      case caSize:
      // Small capitals and vertical position belong here as well as size, because the font's
      // height depends on them.
      case caBold:
      case caItalic:
      case caSmallCaps:
      case caCaps:
      case caVertPos:
      case caScale:
        Flags |= ldFontChanged;
        break;
      case caColor:
      case caBackColor:
        ApplyRunTextColor();
        break;
      default:
        break;
    }
    return;
  }
  if (kind == icSpecialChar || kind == icSectionBreak || kind == icCellEnd || kind == icRowEnd) {
    // A code that takes a position is beyond this line once PosCount positions are used up, and
    // LineText has no character for it.
    if (CharIndex >= L.PosCount) return;
    HandleSpecialChar(PlainCharOfCode(kind, value));
    return;
  }
  if (kind == icShape) {
    if (CharIndex >= L.PosCount) return;
    DrawRun();
    ++ShapeCount;
    if (Phase & 1) {
      DrawInlineShape(value);
      // The shape's position is flushed as a run without text, so that underlines cover it.
      RunStart = CharIndex;
      RunLength = 1;
      Flags |= ldInShape;
      DrawRun();
      Flags &= ~ldInShape;
      ++CharIndex;
      RunStart = CharIndex;
    } else {
      SkipChar();
    }
    return;
  }
  if (kind == icFieldStart || kind == icFieldEnd) HandleFieldCode(kind == icFieldStart, value);
}

// The shape sits on the baseline (raised with its character) and spans its character's advance;
// a picture bullet is drawn at the scale layout gave its label paragraph.
void TLineDrawer::DrawInlineShape(int32_t handle) {
  TShape* shape = HandleTo<TShape>(static_cast<THandle32>(handle));
  if (!shape) return;
  int32_t scaleX = 100, scaleY = 100;
  const bool bullet = P.Flags & pfLabelPar;
  if (bullet) {
    // The scale is written into the shape for this call and set back to 100 at the end, so no
    // return may come between the two. The cast relies on pfLabelPar.
    const int32_t scale = static_cast<TAutoListPar&>(P).PictureScale;
    shape->Props.ScaleX = shape->Props.ScaleY = scale;
  }
  shape->GetScale(scaleX, scaleY);
  // Measured as line filling measured it, so the picture fills the height it gave the line.
  const int32_t height =
      Zoomed(std::min(32767, Layout96::TwipsToPixels(DocScaleY(MulDiv(shape->Props.NaturalHeight, scaleY, 100), &D))));
  TPictureDrawParams params;
  params.Canvas = &DC;
  params.Target.left = BoundaryX(CharIndex);
  params.Target.right = BoundaryX(CharIndex + 1);
  params.Target.bottom = Y + GetBaselineOffset(true);
  params.Target.top = params.Target.bottom - height;
  // The object counts as selected when the first selection range starts exactly at its position.
  const bool selected = !Printing && L.HoldsSelectedObject() && D.Selection &&
                        D.Selection->Ranges(0)->Start.Pos.Offset == L.PosStart + CharIndex &&
                        SelectionShownHere();
  params.State = static_cast<uint8_t>((selected ? 1 : 0) | ((Flags & ldInactive) ? 2 : 0));
  shape->Draw(params);
  if (bullet) shape->Props.ScaleX = shape->Props.ScaleY = 100;
}

void TLineDrawer::HandleSpecialChar(int32_t code) {
  switch (code) {
    case 2:
    case 4:
    case 5:
      // With marks hidden, these characters take their position but show nothing.
      if (!MarksShown) {
        SkipChar();
        return;
      }
      // Text gathered so far is flushed so that it does not take on the mark's font or colour.
      // Without either flag, the mark simply joins the run.
      if (Flags & (ldFontRestore | ldMarkColour)) DrawRun();
      {
        const int32_t font = State.Font;
        SelectMarkFont(LineText[CharIndex]);
        if (RunLength == 0) RunStart = CharIndex;
        ++RunLength;
        ++CharIndex;
        if (Flags & ldMarkColour) {
          // Drawn at once in the marks colour, in the mark font.
          const int32_t colour = State.Color;
          State.Color = GetPaletteColor(2);
          DrawRun();
          State.Color = colour;
          ApplyRunTextColor();
          RestoreMarkFont(font);
        }
      }
      return;
    case 3:
    case 6:
    case 8: {
      DrawRun();
      if (MarksShown && (Phase & 1)) {
        // Label 0 is for code 8 and 1 for code 6; code 3 takes 2 to 5 by the section's break kind.
        // Kind 1 gives 3, kinds above 3 give 5, and a missing section gives 2.
        int32_t index = code == 8 ? 0 : code == 6 ? 1 : 2;
        if (code == 3) {
          const TSection* section = P.GetEndObject();
          index = 2 + (section ? std::clamp<int32_t>(section->BreakKind, 0, 3) : 0);
        }
        DrawBreakLabel(index);
      }
      SkipChar();
      return;
    }
    case 7:
      DrawRun();
      if (MarksShown && (Phase & 1)) DrawLineBreakMark();
      SkipChar();
      return;
    case 9:
      DrawRun();
      if (Phase & 1) DrawTab();
      // Recorded in every phase, because a tab leaves no run of text for DrawUnderlines to cover.
      RecordUnderlineSegment(CharIndex, CharIndex + 1);
      SkipChar();
      return;
    case 11:
    case 12:
      DrawRun();
      if (!MarksShown) {
        DrawCharAs(code == 11 ? u' ' : u'-');
      } else {
        const int32_t font = State.Font;
        SelectMarkFont(LineText[CharIndex]);
        DrawCharAsMark(LineText[CharIndex]);
        RestoreMarkFont(font);
      }
      return;
    case 15: {
      DrawRun();
      // Pixels and layout units are both compared, since a narrow hyphen can round to zero pixels
      // and still have a width in the layout.
      if (L.CharPixelX(CharIndex) == L.CharPixelX(CharIndex + 1) && L.X(CharIndex) == L.X(CharIndex + 1)) {
        // Inside the line: no width and no glyph.
        if (MarksShown && (Phase & 4)) DrawOptionalHyphenMark(CharIndex);
        SkipChar();
        return;
      }
      if (!MarksShown) {
        DrawCharAs(u'-');
        return;
      }
      // The hyphen stays pending as a run of one, and CharIndex has moved on by the time its mark
      // is drawn, so its position is kept.
      const int32_t at = CharIndex;
      RunStart = CharIndex;
      RunLength = 1;
      ++CharIndex;
      if (Phase & 4) DrawOptionalHyphenMark(at);
      return;
    }
    case 16:
      DrawRun();
      DrawNoteMark();
      RecordUnderlineSegment(CharIndex, CharIndex + 1);
      SkipChar();
      return;
    default:
      SkipChar();
      return;
  }
}

// Field codes take no position, so CharIndex stays as it is on every path.
void TLineDrawer::HandleFieldCode(bool start, int32_t handle) {
  TField* f = HandleTo<TField>(static_cast<THandle32>(handle));
  if (!f) return;
  if (f->Kind == fkField) {
    // The text colour can depend on the background at CharIndex, so the run ends at the field's
    // edge and the colour is worked out again.
    if (L.Flags & lfFieldShading) {
      DrawRun();
      ApplyRunTextColor();
    }
    if (start && f->Type == ftIndexEntry && MarksShown && (Phase & 1)) DrawFieldMarker(*f, start);
    if (start && f->Type == ftSymbol) {
      WideString name;
      ParseSymbolField(f->Code, name);
      if (!name.empty()) {
        DrawRun();
        // Saved only when no loan is open; a second symbol field would otherwise overwrite the
        // text's real font with the first symbol font.
        if (!(Flags & ldFontRestore)) SavedFont = State.Font;
        State.Font = FontHandle(FindInstalledFont(name, 0));
        Flags |= ldFontChanged | ldFontRestore;
      }
    }
    return;
  }
  if (f->Kind == fkBookmark && !Printing) {
    // This case shows the marker even with marks hidden and in any phase; the other needs both the
    // marks and phase bit 1.
    const bool overtypePlace = start && (f->Flags & 0x4) && D.OvertypeMulSel;
    const bool shown = !(f->Flags & 0x2) && MarksShown && (Phase & 1);
    if (overtypePlace || shown) DrawFieldMarker(*f, start);
  }
}

void TLineDrawer::HandleCharacter(char16_t c) {
  const char16_t original = Original[CharIndex];
  if (IsSpaceChar(original) && !(MarksShown && MarkGlyph(original, false))) {
    // Drawn as a space at the end of the pending run.
    if (RunLength == 0) RunStart = CharIndex;
    // Replaced just for the flush, so that an em space (U+2003), for example, is drawn as a plain
    // space. The character is put back afterwards, at CharIndex - 1 because the index has moved.
    LineText[CharIndex] = u' ';
    ++RunLength;
    ++CharIndex;
    DrawRun();
    LineText[CharIndex - 1] = c;
    return;
  }
  const bool symbolFont = [&] {
    TRegFont* font = FontOfHandle(State.Font);
    return font && font->IsSymbol();
  }();
  const char16_t plain = original;
  // Tested on the original, as LineText may already hold the middle dot. A symbol font can show
  // another glyph for that code, so the space is drawn alone in the mark font.
  if (plain == u' ' && (symbolFont || (Flags & ldMarkColour))) {
    DrawRun();
    const int32_t font = State.Font;
    SelectMarkFont(plain);
    DrawCharAsMark(LineText[CharIndex]);
    RestoreMarkFont(font);
    return;
  }
  // While a font is on loan, what is pending is flushed before each character, so characters do
  // not gather into a longer run.
  if (Flags & ldFontRestore) DrawRun();
  if (RunLength == 0) RunStart = CharIndex;
  ++RunLength;
  ++CharIndex;
}

void TLineDrawer::AfterScan() {
  // The loop ends with the last run still pending.
  DrawRun();
  if (Phase & 4) {
    if (!Auxiliary && !(L.Flags & lfDropCap) && !((L.Flags & lfSegment) && !(L.Flags & lfRowStart)))
      DrawBarTabs();
    // Comes after the scan because the segments to underline are recorded during it.
    DrawUnderlines();
    if (!Printing && !Auxiliary && NeedsSpellMarks()) DrawSpellMarks();
    if (ParAttr(P, TParFormat::Borders, 0) > 0 && !Auxiliary && !(L.Flags & lfDropCap)) DrawParBorders();
    // The list is kept until the phase with bit 4, since GetRunTextColor still looks up
    // backgrounds in it while text is drawn.
    L.CharBackgrounds.reset();
  }
}

// ----- Colours ----------------------------------------------------------------------------------

TColor TLineDrawer::GetRunTextColor() const {
  if (Flags & ldInactive) return static_cast<TColor>(ContrastToBackground(0xC0C0C0));
  int32_t c = State.Color;
  // Automatic text on a shaded ground starts from black and is adjusted for contrast; an explicit
  // colour does not take this path.
  if (c == kAutoColor && ParShading != kAutoColor)
    return EnsureColorContrast(0x000000, static_cast<TColor>(ParShading), 255);
  const int32_t level = ContrastAdaptationLevelStandIn();
  if (level > 0 && ScreenPaletteCurrent()) {
    int32_t background = kAutoColor;
    if (L.CharBackgrounds) {
      const TMemory& list = *L.CharBackgrounds;
      // An entry is 12 bytes: start, end (exclusive) and colour. The search runs backwards so that
      // the last entry covering the position wins; a list of 36 bytes starts at k = 2.
      for (int32_t k = list.Size / 12 - 1; k >= 0; --k) {
        const int32_t start = GetLE32s(list.Data + 12 * k), end = GetLE32s(list.Data + 12 * k + 4);
        if (start <= CharIndex && CharIndex < end) {
          background = GetLE32s(list.Data + 12 * k + 8);
          break;
        }
      }
    }
    if (c == kAutoColor) return static_cast<TColor>(GetPaletteColor(0));
    if (background == kAutoColor) background = GetPaletteColor(3);
    return EnsureColorContrast(static_cast<TColor>(c), static_cast<TColor>(background), level == 2 ? 255 : 32);
  }
  if (c == kAutoColor) c = GetPaletteColor(0);
  return static_cast<TColor>(c) & 0xFFFFFF;
}

TColor TLineDrawer::GetMarkColor() const {
  return (Flags & ldMarkColour) ? static_cast<TColor>(GetPaletteColor(2)) : GetRunTextColor();
}

void TLineDrawer::ApplyColour(TColor c) { DC.FontColor = c & 0xFFFFFF; }

void TLineDrawer::ApplyRunTextColor() { ApplyColour(GetRunTextColor()); }

// ----- Baseline and run top ---------------------------------------------------------------------

int32_t TLineDrawer::GetBaselineOffset(bool raised) const {
  int32_t r = 0;
  // A raise of 3 becomes 60 twips. It is subtracted below, so positive values move the text up.
  if (raised && State.Raise != kUndefined32) r = State.Raise * 20;
  const int32_t before = L.GetSpaceBefore();
  if ((L.Flags & lfDropCap) && L.Box) {
    const int32_t boxHeight = L.Box->Bounds.bottom - L.Box->Bounds.top;
    // The baseline lies 80 % down the box below the space before: box height 1000 and 100 before
    // give 720 + 100 = 820 twips.
    return D.TwipsToPixelsY(PercentOf(boxHeight - before, 80) + before - r);
  }
  const int32_t spacing = ParAttr(P, TParFormat::LineSpacing, 240);
  const int32_t rule = ParAttr(P, TParFormat::LineSpacingRule, 1);
  // A negative spacing under rule 0 is a fixed height, with the baseline 80 % down it: -300 puts
  // it 240 twips below the space before.
  if (rule == 0 && spacing < 0) return D.TwipsToPixelsY(before - PercentOf(std::abs(spacing), 80) - r);
  // Twips to layout units (1/16 pixel at 100 %), then to pixels at the zoom.
  const int32_t units = Layout96::TwipsToPixels(16 * (before - r)) + L.Ascent;
  int32_t offset = Zoomed(units);
  // Spacing below 240 moves the baseline up by the share of the height taken away: at 180 a
  // quarter, so 5 pixels of 20. Wider spacing leaves it alone.
  if (rule == 1 && spacing < 240) offset -= MulDiv(Zoomed(L.PlainAscent + L.Descent), 240 - spacing, 240);
  return offset;
}

int32_t TLineDrawer::GetRunTop() const {
  int32_t shift = -A;
  // The divisions undo the 65 % and 80 % reductions of SelectFormatFont, so the percentages must
  // agree with those there. With A 13 the shift is -20; with small capitals and A 52, a is 65 and
  // the shift is -100 + 13 = -87.
  if (State.VertPos == 1) {
    const bool small = State.SmallCaps == 1;
    const int32_t a = small ? A * 100 / 80 : A;
    shift = -(a * 100 / 65) + (small ? a - A : 0);
  } else if (State.VertPos == 2) {
    shift = Dsc * 100 / 65 - H;
  }
  return Y + GetBaselineOffset(true) + shift;
}
