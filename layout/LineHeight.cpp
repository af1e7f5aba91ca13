// Alignment, justification and the height of a line.
#include <algorithm>

#include "document/Document.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Shapes.h"
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "layout/LayoutUnits.h"
#include "layout/Lines.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/MathUtil.h"

namespace {

bool IsClosingPunctuation(char16_t c) {
  return c == '!' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?';
}

// White space that leads a line and never stretches (the tab is not part of it here).
bool IsLeadingWhiteSpace(char16_t c) {
  return c == 0x0B || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The alignment of the horizontal rule a line holds (0 left, 1 centre, 2 right).
int32_t RuleAlignment(const TLine& line) {
  const TMemory& text = line.Par->Text;
  const int32_t end = std::min(text.Size, line.ByteStart + line.ByteLength);
  // Text is read in 2-byte units. A zero unit starts an inline code of kInlineCodeSize bytes, with
  // its kind at byte 2 and its value from byte 3, so the walk must step over the whole code or it
  // would read the value as characters.
  for (int32_t b = line.ByteStart; b + 2 <= end;) {
    if (GetLE16(text.Data + b) != 0) {
      b += 2;
      continue;
    }
    if (b + kInlineCodeSize > text.Size) break;
    if (text.Data[b + 2] == icShape) {
      const TShape* shape = HandleTo<TShape>(static_cast<THandle32>(GetLE32(text.Data + b + 3)));
      if (shape && shape->IsHorizontalRule()) {
        const int32_t a = shape->Props.GetProp(spAlignHR);
        // The first horizontal rule found decides. A value outside 0 to 2 counts as left, so a
        // rule line never reaches the justifying branch of AlignAndMeasure.
        return a >= 0 && a <= 2 ? a : 0;
      }
    }
    b += kInlineCodeSize;
  }
  return 0;
}

// Twips of the paragraph's space before or after: as box layout resolved it, else the positive
// value of its format.
int32_t Spacing(const TPar& par, int index) {
  // Any index but SpaceBefore reads the resolved space after, so pass no other attribute than
  // these two.
  const uint16_t resolved = index == TParFormat::SpaceBefore ? par.ResolvedSpaceBefore : par.ResolvedSpaceAfter;
  if (resolved != TPar::kSpaceUnresolved) return resolved;
  return std::max(0, ParAttr(par, index, 0));
}

}  // namespace

// Here i and n are a position in the paragraph and the paragraph's length, not the line's. A 0x0B
// stretches only with bit 0 of FlagsDOn set, and not before closing punctuation: in "a", 0x0B, "!"
// it keeps its width.
bool IsStretchableSpace(const char16_t* plain, int32_t i, int32_t n) {
  const char16_t c = plain[i];
  if (c == 0x20) return true;
  if (c != 0x0B || !(GeneralOptions.FlagsDOn & 1)) return false;
  return i + 1 >= n || !IsClosingPunctuation(plain[i + 1]);
}

bool TLine::ShowsListNumber() const {
  if (!Par || !Par->IsNumbered() || Par->Label->Length == 0 || (Flags & lfDropCap)) return false;
  if (PosStart != 0 && !Par->AllPrecededByBreaks(PosStart)) return false;
  const char16_t first = Par->CharAt(PosStart);
  return first != 0x06 && first != 0x08;
}

// Expects the line's Positions, Ascent and Descent to be filled in. It shifts Positions in place,
// so a second call on the same positions could shift them again.
void TLine::AlignAndMeasure(const char16_t* plain) {
  TPar& par = *Par;
  TDoc* doc = par.Doc;
  const auto naturalOf = [&](int32_t units) { return DocUnscaleX(Layout96::PixelsToTwips(units), doc); };
  // A drop cap skips alignment, borders and space after. Negative line spacing is its exact
  // height.
  if (Flags & lfDropCap) {
    const int32_t spacing = ParAttr(par, TParFormat::LineSpacing, 240);
    Height = spacing < 0 ? -spacing : naturalOf(Ascent + Descent);
    Height += GetSpaceBefore();
    return;
  }
  const bool lastLine = PosStart + PosCount >= par.Length;
  if (PosCount > 0) {
    const int32_t alignment = (Flags & lfRule) ? RuleAlignment(*this) : ParAttr(par, TParFormat::Alignment, 0);
    if (alignment >= 1 && alignment <= 3) {
      const char16_t* text = plain + PosStart;
      int32_t n = PosCount;
      while (n > 0 && text[n - 1] >= 0x02 && text[n - 1] <= 0x08) --n;
      while (n > 0 && text[n - 1] == 0x20) --n;
      const int32_t right = Layout96::TwipsToPixels(DocScaleY(Width, doc));
      // Slack is measured to the last visible character, as n leaves out trailing marks and
      // spaces. With the right edge at 600 and text ending at 500 it is 100, and a centred line
      // moves by 50. Text that is too wide gives 0 rather than a shift to the left.
      int32_t slack = std::max(0, right - X(n));
      if (alignment == 1) slack /= 2;
      if (alignment != 3) {
        for (int32_t k = 0; k <= PosCount; ++k) Positions[1 + k] += slack;
      } else if (!lastLine && ((GeneralOptions.FlagsDOn & 2) || text[PosCount - 1] != 0x07)) {
        // Only the text after the last tab stretches, and leading spaces do not.
        int32_t k0 = 0;
        while (k0 < n && IsLeadingWhiteSpace(text[k0])) ++k0;
        for (int32_t j = n - 1; j >= k0; --j)
          if (text[j] == 0x09) {
            k0 = j + 1;
            break;
          }
        int32_t spaces = 0;
        for (int32_t j = k0; j <= n - 2; ++j)
          if (IsStretchableSpace(plain, PosStart + j, par.Length)) ++spaces;
        if (spaces > 0) {
          // Taken before the boundaries move, so that the line's last character can get its own
          // width back below.
          const int32_t lastWidth = X(PosCount) - X(PosCount - 1);
          int32_t counted = 0, extra = 0;
          for (int32_t p = k0 + 1; p <= PosCount - 1; ++p) {
            // Each boundary gets its share of the total slack, not a sum of rounded gaps, so the
            // last space lands exactly on the edge. A slack of 10 over 3 spaces gives shifts of 3,
            // 7 and 10. Once all are counted, trailing spaces just move along with the text.
            if (counted < spaces && IsStretchableSpace(plain, PosStart + p - 1, par.Length))
              extra = MulDiv(slack, ++counted, spaces);
            Positions[1 + p] += extra;
          }
          Positions[1 + PosCount] = X(PosCount - 1) + lastWidth;
        }
      }
    }
  }
  // Must come before the natural height is taken, so that a list number taller than the text
  // raises the line.
  if (!(doc && doc->NoWrap) && ShowsListNumber() && par.Label->LineCount() > 0) {
    const TLine* number = par.Label->GetLine(0);
    Ascent = std::max(Ascent, number->Ascent);
    PlainAscent = std::max(PlainAscent, number->PlainAscent);
  }
  const int32_t natural = naturalOf(Ascent + Descent);
  const int32_t spacing = ParAttr(par, TParFormat::LineSpacing, 240);
  const int32_t rule = par.Format.Get(TParFormat::LineSpacingRule);
  // Negative spacing is an exact height and positive spacing a minimum. Rule 1, or no rule, scales
  // the line instead.
  if (rule != 1 && rule != kUndefined32) {
    Height = spacing < 0 ? -spacing : std::max(natural, spacing);
  } else {
    Height = natural;
    // Spacing counts in 240ths, and the change is based on PlainAscent rather than Ascent. With a
    // natural height of 300, a plain one of 276 and spacing 360, the line gets 300 + 138 = 438.
    if (spacing != 240) Height += MulDiv(naturalOf(PlainAscent + Descent), spacing - 240, 240);
    Height = std::max(1, Height);
  }
  // Borders and paragraph spaces are added after the spacing rule, so an exact height does not
  // swallow them.
  if (lastLine || (Flags & lfLastRow)) Height += par.BorderExtent() + Spacing(par, TParFormat::SpaceAfter);
  Height += GetSpaceBefore();
}

// The result is in twips and includes the top or between border. AlignAndMeasure adds it to Height
// and the drawing code uses it to find where the text starts, so both must get the same answer.
int32_t TLine::GetSpaceBefore() const {
  TPar* owner = Par;
  const TLine* line = this;
  if (Par->Flags & pfLabelPar) {
    // A list number's line takes its numbered paragraph's space once it was drawn.
    if (!(Flags & lfDrawn) || !Par->Label) return 0;
    owner = Par->Label;
    if (Index >= owner->LineCount()) return 0;
    line = owner->GetLine(Index);
  }
  if (owner->LineCount() == 0 || !line) return 0;
  // A line flagged lfSameRow skips these tests and takes the space directly.
  if (!(line->Flags & lfSameRow)) {
    // The characters are looked at only for the few lines that may get the space.
    const TLine* head = owner->GetLine(0);
    bool gets = line->Index == 0 || (line->Flags & lfFirstRow) || (line->Index == 1 && head && (head->Flags & lfDropCap));
    if (!gets && head && head->PosCount == 1 && line->PosStart > 0) {
      const char16_t before = owner->CharAt(line->PosStart - 1);
      gets = before == 0x06 || before == 0x08;
    }
    if (!gets) return 0;
    const char16_t first = owner->CharAt(line->PosStart);
    if (first == 0x03 || first == 0x06 || first == 0x08) return 0;
  }
  int32_t space = Spacing(*owner, TParFormat::SpaceBefore);
  const int32_t borders = owner->Format.Get(TParFormat::Borders);
  if (borders != kUndefined32 && borders > 0) {
    // A paragraph without a document or an index counts as the start of its group and takes the
    // top border.
    bool startsGroup = true;
    const int32_t index = owner->Doc ? owner->GetIndex() : -1;
    if (index >= 0) {
      int32_t first = index, last = index;
      owner->Doc->GetBorderGroupRange(index, first, last, 1);
      startsGroup = first == index;
    }
    const TBorderSide& side = GetBorders(borders).Sides[startsGroup ? bsTop : bsBetween];
    // GetParFrameRect takes this sum apart again. With a space of 120, a width of 10 and a spacing
    // of 20 the result is 150, and the border's top edge falls at 150 - 20 - 10 = 120.
    if (side.Style != 255) space += side.Width + side.Spacing;
  }
  return space;
}

int32_t TLine::GetPixelHeight() const {
  const TDoc* doc = Par ? Par->Doc : nullptr;
  const auto pixels = [&](int32_t twips) { return doc ? doc->TwipsToPixelsY(twips) : Layout96::TwipsToPixels(twips); };
  int32_t h = pixels(Height);
  if (Box && Box->Lines && !(Flags & lfDropCap)) {
    const TList& lines = *Box->Lines;
    const int32_t last = lines.Count - 1;
    // Looks for the next line that starts a new row, passing over further segments of the same
    // row. If the tops round to 10 and 31 but the height to 20, the result is 21. The height grows
    // by one pixel at most.
    for (int32_t i = BoxIndex + 1; i <= last; ++i) {
      const TLine* next = lines.Get<TLine>(i);
      if (!next) continue;
      if (i < last && (next->Flags & lfSegment) && !(next->Flags & lfRowStart)) continue;
      // Closes the pixel that rounding the two tops separately may leave between the rows.
      if (pixels(next->Top) - pixels(Top) > h) ++h;
      break;
    }
  }
  return std::max(1, h);
}
