// List numbers and line numbers: each is the text of an auxiliary paragraph (a label paragraph)
// whose one line is drawn by the same line drawing, from inside the drawing of the line it
// belongs to. A numbered paragraph keeps its list number's paragraph; a line number's is made
// for one drawing.
#include <algorithm>
#include <memory>
#include <string>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/InlineCodes.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Styles.h"
#include "layout/Boxes.h"
#include "layout/LineDraw.h"
#include "layout/Lines.h"

namespace {

// Lends a number's line the placement of the line it is drawn with (its box and slot there, its
// index in its paragraph, its top and heights), so that it stands on the same baseline, and
// takes it back afterwards: the number's line never keeps a box.
class TLentPlacement {
 public:
  TLentPlacement(TLine& number, const TLine& from) : number_(number), saved_(Capture(number)) { Apply(number_, Capture(from)); }
  ~TLentPlacement() { Apply(number_, saved_); }
  TLentPlacement(const TLentPlacement&) = delete;
  TLentPlacement& operator=(const TLentPlacement&) = delete;

 private:
  struct TPlacement {
    TBox* Box;
    uint16_t BoxIndex;
    int32_t Index, Top, Ascent, PlainAscent, Descent;
  };
  static TPlacement Capture(const TLine& l) {
    return TPlacement{l.Box, l.BoxIndex, l.Index, l.Top, l.Ascent, l.PlainAscent, l.Descent};
  }
  static void Apply(TLine& l, const TPlacement& p) {
    l.Box = p.Box;
    l.BoxIndex = p.BoxIndex;
    l.Index = p.Index;
    l.Top = p.Top;
    l.Ascent = p.Ascent;
    l.PlainAscent = p.PlainAscent;
    l.Descent = p.Descent;
  }
  TLine& number_;
  const TPlacement saved_;
};

// A label paragraph takes the format of the paragraph it belongs to, aligned left.
void TakeFormatOf(TPar& label, const TPar& owner) {
  label.Format = owner.Format;
  label.Format.Set(TParFormat::Alignment, 0);
}

// The character format line numbers are shown in: the Normal style's.
TCharFormat LineNumberFormat(const TDoc& doc) {
  TCharFormat format = DefaultCharFormat;
  if (doc.Styles && doc.Styles->Count > 0) doc.Styles->StyleAt(0)->GetFormats(&format, nullptr, 0);
  return format;
}

}  // namespace

int32_t TLine::ListNumberWidth() const {
  if (!ShowsListNumber() || Par->Label->LineCount() == 0) return 0;
  const TLine& number = *Par->Label->GetLine(0);
  return number.StoredOffsetX(number.PosCount) - number.StoredOffsetX(0);
}

int32_t TLine::ListNumberPixelWidth() const {
  if (!ShowsListNumber() || Par->Label->LineCount() == 0) return 0;
  const TLine& number = *Par->Label->GetLine(0);
  return number.CharPixelX(number.PosCount) - number.CharPixelX(0);
}

int32_t TLine::FoldButtonPixelX() const {
  // Left of the list number and of the marker zone of the line's box.
  return CharPixelX(0) - (Box ? Box->GetMarkerZoneWidth() : 0) - ListNumberPixelWidth();
}

void TLineDrawer::DrawListNumber() {
  TPar& label = *P.Label;
  if (label.LineCount() == 0) return;
  TakeFormatOf(label, P);
  TLine& number = *label.GetLine(0);
  // The number ends where the line's text starts.
  const int32_t width = number.CharPixelX(number.PosCount) - number.CharPixelX(0);
  const int32_t x = X + L.CharPixelX(0) - number.CharPixelX(number.PosCount);
  {
    TLentPlacement lent(number, L);
    number.Draw(DC, x, Y, Phase);
  }
  if (D.ListNumberSelection && !Printing && D.Selection && IsPosInFragment(TextPos(P.GetIndex(), 0), *D.Selection)) {
    const int32_t textLeft = BoundaryX(0);
    D.AddSelectionRect(TRect{textLeft - width, Y, textLeft, Y + LineHeight});
  }
}

void TLineDrawer::DrawLineNumber() {
  const int32_t index = P.GetIndex();
  const TSection* section = index >= 0 ? D.GetParSection(index) : nullptr;
  if (!section) return;
  const TPageParams& page = section->Page;
  if (page.LineNumberInterval <= 0 || L.LineNumber % page.LineNumberInterval != 0) return;

  auto number = std::make_unique<TAutoListPar>(&D);
  number->Flags |= pfLabelPar;
  number->Label = &P;
  TakeFormatOf(*number, P);
  const TCharFormat format = LineNumberFormat(D);
  for (int a = kCharAttrCount - 1; a >= 0; --a)
    if (format.Get(a) != DefaultCharFormat.Get(a)) AppendInlineCode(number->Text, static_cast<uint8_t>(a), format.Get(a));
  for (char c : std::to_string(L.LineNumber)) number->Text.AppendWord(static_cast<uint16_t>(c));
  number->Length = CountPositions(number->Text.Data, number->Text.Size);
  number->TextChanged();
  number->NormalizeCodes();
  BreakIntoLines(*number, 0, 0x7FFFFFF, nullptr);
  if (number->LineCount() == 0) return;
  TLine& line = *number->GetLine(0);

  const int32_t distance = page.LineNumberDistance > 0 ? page.LineNumberDistance : section->Columns.Count > 1 ? 180 : 360;
  // The number ends the distance left of the box's text edge.
  const int32_t x = X - line.CharPixelX(line.PosCount) - D.TwipsToPixelsX(distance);
  TLentPlacement lent(line, L);
  line.Draw(DC, x, Y, Phase);
}
