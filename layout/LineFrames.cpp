// Paragraph shading and borders, painted line by line: each line fills, and frames, the part of
// its paragraph's frame it covers. Consecutive paragraphs of one border (or shading) group make
// one box: the top edge only above the group's first paragraph, the bottom edge only below its
// last, and the "between" border where two of them meet.
#include <algorithm>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "foundation/ColorReduce.h"
#include "layout/Boxes.h"
#include "layout/LineDraw.h"
#include "layout/Lines.h"

namespace {

constexpr uint32_t kAutomaticColour = 0xFF000000u;

bool Present(const TBorderSide& side) { return side.Style != 255; }

// The room a side takes outside the text: its width and its spacing.
int32_t Extent(const TBorderSide& side) { return Present(side) ? side.Width + side.Spacing : 0; }

TBorders BordersOf(const TPar& par) {
  const int32_t number = ParAttr(par, TParFormat::Borders, 0);
  if (number > 0) return GetBorders(number);
  TBorders none;
  ClearBorders(none);
  return none;
}

// The space after the paragraph as box layout resolved it for its place.
int32_t LaidOutSpaceAfter(const TPar& par) {
  if (par.ResolvedSpaceAfter != TPar::kSpaceUnresolved) return par.ResolvedSpaceAfter;
  return std::max(0, ParAttr(par, TParFormat::SpaceAfter, 0));
}

}  // namespace

bool TLineDrawer::IsParFirstLine() const { return L.Index == ((P.Flags & pfDropCap) ? 1 : 0); }

bool TLineDrawer::IsParLastLine() const { return L.PosStart + L.PosCount >= P.Length || (L.Flags & lfLastRow); }

const TRect& TLineDrawer::GetParFrameRect() {
  if (ParFrameRect.left != kFrameNotComputed) return ParFrameRect;
  ParFrameRect = TRect{};
  GroupFirst = GroupLast = false;
  if (!L.Box) return ParFrameRect;
  const TBox& box = *L.Box;
  const TBorders b = BordersOf(P);
  const int32_t index = P.GetIndex();
  const bool firstLine = IsParFirstLine(), lastLine = IsParLastLine();
  // Only the first and last lines ask about the group, and only about the next neighbour.
  if ((firstLine || lastLine) && index >= 0) {
    int32_t first = index, last = index;
    if (ParAttr(P, TParFormat::Borders, 0) > 0)
      D.GetBorderGroupRange(index, first, last, 1);
    else
      D.GetShadingGroupRange(index, first, last, 1);
    GroupFirst = firstLine && first == index;
    GroupLast = lastLine && last == index;
  }

  const TRect& inset = box.Insets;
  int32_t left = X + D.TwipsToPixelsX(std::min(ParAttr(P, TParFormat::FirstIndent, 0), 0) + inset.left +
                                      ParAttr(P, TParFormat::LeftIndent, 0) - Extent(b.Sides[bsLeft]));
  int32_t width = box.Bounds.Width();
  if (D.ViewKind == 1 && ParAttr(P, TParFormat::InTable, 0) <= 0 && index >= 0)
    if (const TSection* section = D.GetParSection(index))
      width = std::min(width, section->Page.TextWidth + inset.left + inset.right);
  int32_t right =
      X + D.TwipsToPixelsX(width - (inset.right + ParAttr(P, TParFormat::RightIndent, 0) + Extent(b.Sides[bsRight])));
  if (D.ViewKind != 0) {
    // The draft views show nothing outside the box.
    left = std::max(left, X);
    right = std::min(right, X + box.PixelBounds.Width());
  }

  int32_t top = Y;
  if (GroupFirst) {
    const int32_t before = L.GetSpaceBefore();
    const TBorderSide& side = b.Sides[bsTop];
    if (!Present(side)) {
      top += D.TwipsToPixelsY(before);
    } else {
      // The space before holds the border and its spacing: the border stands right after the
      // paragraph's own space.
      const int32_t t = std::max(1, D.TwipsToPixelsY(side.Width));
      top = std::max(Y, Y + D.TwipsToPixelsY(before - side.Spacing) - t);
    }
  }
  int32_t bottom = Y + LineHeight;
  if (GroupLast) bottom -= D.TwipsToPixelsY(LaidOutSpaceAfter(P));
  ParFrameRect = TRect{left, top, right, bottom};
  return ParFrameRect;
}

void TLineDrawer::FillParShading() {
  const TRect& frame = GetParFrameRect();
  TColor colour = static_cast<TColor>(ParAttr(P, TParFormat::Shading, 0)) & 0xFFFFFF;
  if (Flags & ldInactive) colour = LightenColor(colour);
  Fill(frame, colour);
}

void TLineDrawer::DrawParBorders() {
  TRect frame = GetParFrameRect();
  if (frame.IsEmpty()) return;
  const TBorders b = BordersOf(P);
  const bool inactive = (Flags & ldInactive) && !Printing;
  const TColor standard = inactive ? static_cast<TColor>(ContrastToBackground(0xC0C0C0))
                                   : static_cast<TColor>(GetPaletteColor(0));
  const auto colourOf = [&](const TBorderSide& side) {
    if ((static_cast<uint32_t>(side.Color) & kAutomaticColour) || inactive) return standard;
    return static_cast<TColor>(side.Color) & 0xFFFFFF;
  };
  const auto high = [&](const TBorderSide& side) { return std::max(1, D.TwipsToPixelsY(side.Width)); };
  const auto wide = [&](const TBorderSide& side) { return std::max(1, D.TwipsToPixelsX(side.Width)); };
  const TBorderSide& leftSide = b.Sides[bsLeft];
  const TBorderSide& rightSide = b.Sides[bsRight];

  if (IsParFirstLine()) {
    const TBorderSide& side = b.Sides[GroupFirst ? bsTop : bsBetween];
    if (Present(side)) {
      TRect strip{frame.left, frame.top, frame.right, frame.top + high(side)};
      if (GroupFirst) {
        frame.top = strip.bottom;
      } else {
        // A between line fits between the side borders.
        if (Present(leftSide)) strip.left += wide(leftSide);
        if (Present(rightSide)) strip.right -= wide(rightSide);
      }
      Fill(strip, colourOf(side));
    }
  }
  if (GroupLast) {
    const TBorderSide& side = b.Sides[bsBottom];
    if (Present(side)) {
      const TRect strip{frame.left, frame.bottom - high(side), frame.right, frame.bottom};
      frame.bottom = strip.top;
      Fill(strip, colourOf(side));
    }
  }
  if (Present(leftSide)) Fill(TRect{frame.left, frame.top, frame.left + wide(leftSide), frame.bottom}, colourOf(leftSide));
  if (Present(rightSide))
    Fill(TRect{frame.right - wide(rightSide), frame.top, frame.right, frame.bottom}, colourOf(rightSide));
}
