// Text runs of a line: drawing the pending run with its character effects, its text at an
// offset in a colour with case mapping, the glyph output at the paragraph's screen widths, and
// the selection of the run's font.
#include <algorithm>
#include <vector>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/Par.h"
#include "document/PdfTarget.h"
#include "foundation/Units.h"
#include "layout/LineDraw.h"
#include "layout/Lines.h"
#include "layout/StandIns.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Locale.h"

namespace {

// The language whose case rules tell the lower-case characters of small capitals: an unknown or
// missing language counts as US English, one without a sublanguage gets the first.
uint16_t SmallCapsTestLanguage(int32_t language) {
  uint32_t id = language == kUndefined32 ? 0 : static_cast<uint32_t>(language) & 0xFFFF;
  const uint32_t primary = id & 0x3FF;
  if (id == 0 || primary == 118 || primary > 146) return 1033;
  // A bare primary language such as 9 has nothing above its low ten bits, so it becomes 9 | 0x400
  // = 1033.
  if ((id >> 10) == 0) id |= 0x400;
  return static_cast<uint16_t>(id);
}

// Unlike the test language above, an undefined language is passed on as 0 and not replaced by US
// English.
uint16_t CaseLanguage(int32_t language) {
  return static_cast<uint16_t>(language == kUndefined32 ? 0 : static_cast<uint32_t>(language) & 0xFFFF);
}

// Digits, punctuation and capitals map to themselves, so small capitals leave them at full size.
bool ChangesToUpper(uint16_t language, char16_t c) { return CharUpperLang(language, c) != c; }

}  // namespace

// The font is kept until ldFontChanged is set, so code that alters State's font, size or small
// capitals must set that flag or the old font goes on being used.
void TLineDrawer::SelectRunFont() {
  if (Font && !(Flags & ldFontChanged)) return;
  const int32_t size = State.Size;
  const bool small = State.SmallCaps > 0;
  const bool raised = State.VertPos == 1 || State.VertPos == 2;
  // For a size of 200, small capitals give 160, raised or lowered text 130, and both together 104.
  RunFontSize = small && raised ? PercentOf(size, 52) : small ? PercentOf(size, 80) : raised ? PercentOf(size, 65) : size;
  Font = SelectSharedFont(State, D.FontSizeToHeight(RunFontSize), true, &DC);
  DC.Font = Font->Log;
  A = Font->MetricsAscent;
  Dsc = Font->Descent;
  H = Font->LineHeight;
  T = Font->BaselineShift;
  Flags &= ~ldFontChanged;
}

void TLineDrawer::DrawCharAs(char16_t g) {
  RunStart = CharIndex;
  RunLength = 1;
  const char16_t saved = LineText[CharIndex];
  LineText[CharIndex] = g;
  DrawRun();
  LineText[CharIndex] = saved;
  ++CharIndex;
  RunStart = CharIndex;
}

// Selects the font first, as the metrics used below depend on it, then draws text and strike bars
// and leaves the run empty with RunStart behind it. An empty run returns before a pending font
// restore is handled.
void TLineDrawer::DrawRun() {
  if (RunLength <= 0) return;
  SelectRunFont();
  RecordRunUnderlines();
  if (!(Flags & ldInShape)) {
    // The character just typed is drawn by the typing animation, not here.
    int32_t animated = -1;
    char16_t animatedChar = 0;
    if ((Phase & 2) && !Printing && !Auxiliary && (D.TypingFeedbackState == 2 || D.TypingFeedbackState == 3) &&
        D.TypingFeedbackPos.Par == P.GetIndex()) {
      const int32_t at = D.TypingFeedbackPos.Offset - L.PosStart;
      if (at >= RunStart && at < RunStart + RunLength) {
        animated = at;
        animatedChar = LineText[at];
        D.TypingFeedbackChar = animatedChar;
        // State 2 captures format, colour and place once and moves on to 3. Later draws in state 3
        // only refresh the character and keep it blanked.
        if (D.TypingFeedbackState == 2) {
          D.TypingFeedbackFormat = InternCharFormat(State);
          D.TypingFeedbackColor = GetRunTextColor();
          const int32_t top = GetRunTop();
          D.TypingFeedbackCellLeft = BoundaryX(at);
          D.TypingFeedbackBaseline = top + A;
          const int32_t w = Font->GetCharWidth(animatedChar);
          const int32_t left = D.TypingFeedbackCellLeft - 3 * w, areaTop = top - 12 * H;
          // With a cell left of 100, a top of 300, w = 10 and H = 20, the area is 70 to 220 across
          // and 60 to 600 down.
          D.TypingFeedbackArea = TRect{left, areaTop, left + 15 * w, areaTop + 27 * H};
          D.TypingFeedbackState = 3;
        }
        // A space takes the character's place in the run, so the neighbours are still output at
        // their own positions. The character is put back once the text is drawn.
        LineText[at] = u' ';
      }
    }
    const bool outline = State.Outline > 0;
    // The shadow goes first so that the text covers it. At a line height of 50 it is offset by 2
    // pixels, or 3 with an outline, which itself reaches one pixel further.
    if (State.Shadow > 0) {
      const int32_t d = std::max(1, PercentOf(H, 4)) + (outline ? 1 : 0);
      DrawRunText(d, d, 0xC0C0C0);
    }
    if (outline) {
      // Eight copies shifted by one pixel form the rim, and the copy drawn last in the centre
      // covers all but that rim.
      static constexpr int8_t kOffsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
      for (const auto& o : kOffsets) DrawRunText(o[0], o[1], kRunColour);
      DrawRunText(0, 0, GetPaletteColor(3));
      ApplyRunTextColor();
    } else if (State.Emboss > 0 || State.Engrave > 0) {
      // Emboss puts the coloured text below and right of the grey copy, engrave above and left.
      // Emboss wins when both are set.
      int32_t e = std::max(1, PercentOf(H, 2));
      if (State.Emboss <= 0) e = -e;
      DrawRunText(0, 0, 0x808080);
      DrawRunText(e, e, kRunColour);
    } else {
      DrawRunText(0, 0, kRunColour);
    }
    if (animated >= 0) LineText[animated] = animatedChar;
  }
  if ((Phase & 4) && (State.Strike > 0 || State.DoubleStrike > 0)) {
    int32_t end = RunStart + RunLength;
    // The paragraph mark is not struck out.
    if (L.PosStart + L.PosCount >= P.Length) end = std::min(end, L.PosCount - 1);
    if (end > RunStart) {
      const int32_t colour = State.Color;
      // Embossed or engraved white text gets its bars in the automatic colour. State.Color is
      // changed only for this lookup and restored after the bars.
      if ((State.Emboss > 0 || State.Engrave > 0) && colour != kAutoColor && (colour & 0xFFFFFF) == 0xFFFFFF)
        State.Color = kAutoColor;
      const TColor c = GetRunTextColor();
      const int32_t t = std::max(1, PercentOf(A, 7));
      // With an ascent of 100 the bar is 7 thick. A single strike starts 70 below the run's top; a
      // double one has bars at 60 and 74.
      const int32_t top = GetRunTop() + PercentOf(A, State.Strike > 0 ? 70 : 60);
      TRect bar{BoundaryX(RunStart), top, BoundaryX(end), top + t};
      Fill(bar, c);
      if (State.DoubleStrike > 0) {
        bar.top += 2 * t;
        bar.bottom += 2 * t;
        Fill(bar, c);
      }
      State.Color = colour;
    }
  }
  RunStart += RunLength;
  RunLength = 0;
  // A font borrowed for this run alone is given back here, and ldFontChanged makes the next run
  // select its font anew.
  if (Flags & ldFontRestore) {
    State.Font = SavedFont;
    Flags = static_cast<uint8_t>((Flags | ldFontChanged) & ~ldFontRestore);
  }
}

// The offsets are pixels added to the run's normal place. kRunColour keeps the run's own colour;
// another value replaces State.Color until the end of the method.
void TLineDrawer::DrawRunText(int32_t dx, int32_t dy, int32_t colour) {
  // Text belongs to the text phase: a background or decoration pass draws none.
  if (!(Phase & 2)) return;
  SelectRunFont();
  if (dy == kSameOffset) dy = dx;
  const int32_t savedColour = State.Color;
  if (colour != kRunColour) State.Color = colour;
  ApplyRunTextColor();
  WideString upper;
  const char16_t* text = LineText.data() + RunStart;
  if (State.Caps > 0 || State.SmallCaps > 0) {
    const uint16_t language = CaseLanguage(State.Language);
    // The capitals go into a copy, because the small capitals test below still needs the original
    // letters in LineText.
    upper.resize(static_cast<size_t>(RunLength));
    for (int32_t i = 0; i < RunLength; ++i) upper[i] = CharUpperLang(language, text[i]);
    text = upper.data();
  }
  const int32_t xOrigin = X + Inset + MarkOffsetX + dx;
  if (State.SmallCaps <= 0) {
    OutputRunText(text, RunLength, xOrigin, dy, false);
  } else {
    // Lower-case letters are drawn as smaller capitals, the others at full size.
    const int32_t start = RunStart, length = RunLength;
    const uint16_t language = SmallCapsTestLanguage(State.Language);
    // Splits the run where the case changes: "Ab1c" is output as A, b, 1 and c, with b and c in
    // the smaller size.
    for (int32_t i = 0; i < length;) {
      const bool lower = ChangesToUpper(language, LineText[start + i]);
      int32_t j = i + 1;
      while (j < length && ChangesToUpper(language, LineText[start + j]) == lower) ++j;
      const int32_t smallCaps = lower ? 1 : 0;
      if (State.SmallCaps != smallCaps) {
        State.SmallCaps = smallCaps;
        Flags |= ldFontChanged;
      }
      SelectRunFont();
      // OutputRunText takes its positions from RunStart, so each piece sets it. The whole run is
      // restored afterwards, as the hyphen check and DrawRun still use it.
      RunStart = start + i;
      RunLength = j - i;
      OutputRunText(text + i, j - i, xOrigin, dy, false);
      i = j;
    }
    RunStart = start;
    RunLength = length;
    State.SmallCaps = 1;
    Flags |= ldFontChanged;
    SelectRunFont();
  }
  if ((L.Flags & lfHyphen) && RunStart + RunLength >= L.PosCount) {
    // The hyphen of a line broken at a hyphenation point ends at the line's last boundary.
    if (!D.PdfTarget) {
      const int32_t w = Font->GetCharWidth(u'-');
      DC.TextOut(L.CharPixelX(L.PosCount) + X + Inset + dx - w, GetRunTop() + T + dy, u"-");
    } else {
      OutputRunText(u"-", 1, xOrigin, dy, true);
    }
  }
  if (colour != kRunColour) {
    State.Color = savedColour;
    ApplyRunTextColor();
  }
}

// Splits the text into stretches of one font and starts each at its own position in the line. With
// alignEnd the text is a single character that has no position of its own, set to end at the
// line's last boundary.
void TLineDrawer::OutputRunText(const char16_t* text, int32_t count, int32_t xOrigin, int32_t dy, bool alignEnd) {
  const int32_t formatFont = State.Font;
  const TMemory* fonts = alignEnd ? nullptr : P.PositionFonts();
  const auto fontAt = [&](int32_t p) {
    const int32_t pos = L.PosStart + p;
    // The entry for position 3 fills bytes 16 to 19, so the table must hold at least 20. A missing
    // or zero entry means the format's font.
    if (!fonts || fonts->Size < 8 + 4 * pos) return formatFont;
    const int32_t f = GetLE32s(fonts->Data + 4 + 4 * pos);
    return f != 0 ? f : formatFont;
  };
  int32_t p = RunStart;
  std::vector<int32_t> advances;
  while (count > 0) {
    int32_t n = count;
    if (fonts) {
      // A change of fallback font ends the output.
      const int32_t first = fontAt(p);
      n = 1;
      while (n < count && fontAt(p + n) == first) ++n;
      if (State.Font != first) {
        State.Font = first;
        Flags |= ldFontChanged;
      }
      SelectRunFont();
    }
    advances.resize(static_cast<size_t>(n));
    int32_t x;
    if (alignEnd) {
      advances[0] = Font->GetCharWidth(text[0]);
      x = L.CharPixelX(L.PosCount) + xOrigin - advances[0];
    } else {
      for (int32_t k = 0; k < n; ++k) advances[k] = PixelAdvance(p + k);
      x = L.CharPixelX(p) + xOrigin;
    }
    const int32_t y = GetRunTop() + dy;
    if (TPdfTarget* pdf = D.PdfTarget) {
      // The advances as thousandths of the font's em.
      const int32_t em = std::max(1, Font->Log.Height < 0 ? -Font->Log.Height : Font->MetricsHeight - Font->InternalLeading);
      pdf->GlyphWidths.resize(static_cast<size_t>(n));
      // An advance of 10 pixels at an em of 20 becomes 500.
      for (int32_t k = 0; k < n; ++k) pdf->GlyphWidths[k] = advances[k] * 1000.0 / em;
      pdf->RunFace = Font->Font.get();
      pdf->RunEmPixels = em;
      pdf->RunColor = DC.FontColor;
      // The PDF target is given the baseline, the run's top plus the ascent, while the canvas gets
      // the top plus the font's shift T.
      pdf->TextOut(State, n, text, x, y + A);
    } else {
      DC.ExtTextOut(x, y + T, 0, nullptr, WideStringView(text, static_cast<size_t>(n)), advances.data());
    }
    p += n;
    text += n;
    count -= n;
  }
  // A fallback font must not leak into the next run, so the format's font returns and is marked
  // for selection.
  if (State.Font != formatFont) {
    State.Font = formatFont;
    Flags |= ldFontChanged;
  }
}
