// The Alt block selection: a rectangle of characters across lines, made of one range per line.
#include <algorithm>
#include <cstdlib>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "docwindow/DocForm.h"
#include "docwindow/MouseInput.h"
#include "foundation/InterfaceLink.h"
#include "layout/Lines.h"

// Turns the two corners of a block drag into one character range per laid-out line and makes those
// ranges the document's selection. BlockCharRange maps two x positions to positions within one
// line, and ApplyBlockSelection orders the corners, walks the lines between them and hands the
// collected ranges to the document. The form's BlockSel carries the state between calls, so its
// Start and StartX must be set before the first one.
void BlockCharRange(TLine& line, int32_t x1, int32_t x2, int32_t& first, int32_t& last) {
  const int32_t lo = std::min(x1, x2), hi = std::max(x1, x2);
  first = last = 0;
  if (lo == hi) return;
  int32_t n = line.PosCount;
  // The final position of a paragraph's last line is left out, so a block does not take in the
  // paragraph's end.
  if (line.Par && line.PosStart + line.PosCount >= line.Par->Length) --n;
  if (n <= 0) return;
  // Ties go inwards at both ends: with character edges at 0, 10 and 20, a span from 5 to 15 gives
  // first 1 and last 1, an empty range. The second search starts at first, so last cannot fall
  // before it.
  auto nearest = [&](int32_t from, int32_t x, bool tieRight) {
    int32_t best = from;
    int64_t dist = std::llabs(int64_t{line.CharPixelX(from)} - x);
    for (int32_t i = from + 1; i <= n; ++i) {
      const int64_t d = std::llabs(int64_t{line.CharPixelX(i)} - x);
      if (d < dist || (d == dist && tieRight)) {
        best = i;
        dist = d;
      }
    }
    return best;
  };
  first = nearest(0, lo, true);
  last = nearest(first, hi, false);
}

void ApplyBlockSelection(TDocForm& f, const TLinePos& current, int32_t currentX) {
  TDoc& d = *f.Doc;
  TDocForm::TBlockSel& b = f.BlockSel;
  if (b.Current.Pos == current.Pos && b.Current.Line == current.Line && b.CurrentX == currentX) return;
  b.Current = current;
  b.CurrentX = currentX;
  // The view marks the block's columns by this span.
  f.SelectionSpanX[0] = b.StartX;
  f.SelectionSpanX[1] = b.CurrentX;
  const bool forward = CompareTextPos(b.Start.Pos, b.Current.Pos) <= 0;
  b.First = forward ? b.Start : b.Current;
  b.Last = forward ? b.Current : b.Start;
  if (TLine* l = d.GetLine(b.First.Pos.Par, b.First.Line)) b.First.Pos.Offset = l->PosStart;
  if (TLine* l = d.GetLine(b.Last.Pos.Par, b.Last.Line)) b.Last.Pos.Offset = l->PosStart + l->PosCount;
  TCompoundFragment* s = AcquireFragment();
  f.BlockGaps.clear();
  int32_t ranges = 0;
  bool added = false;
  for (int32_t q = b.First.Pos.Par; q <= b.Last.Pos.Par && q < d.ParCount(); ++q) {
    if (!f.BlockSelectionApplies(q)) continue;
    const int32_t count = d.Par(q)->LineCount();
    const int32_t from = q == b.First.Pos.Par ? b.First.Line : 0;
    const int32_t to = q == b.Last.Pos.Par ? b.Last.Line : count - 1;
    for (int32_t li = std::max(0, from); li <= to && li < count; ++li) {
      TLine* line = d.GetLine(q, li);
      if (!line) continue;
      int32_t first = 0, last = 0;
      BlockCharRange(*line, b.StartX, b.CurrentX, first, last);
      if (first == last) {
        // Stores how many ranges came before the empty line: a range, an empty line and a range
        // leave a single 1 here.
        f.BlockGaps.push_back(ranges);
        continue;
      }
      ++ranges;
      const TTextPos a{q, line->PosStart + first}, e{q, line->PosStart + last};
      if (!added)
        s->SetSingleRange(a, e);
      else
        s->AddRange(a, e);
      added = true;
    }
  }
  // The copy must be taken before the selection changes, since the repaint at the end needs the
  // old ranges.
  TPooledFragment old(CloneFragment(*d.Selection));
  if (!IsFragmentEmpty(s)) {
    s->IsBlock = 1;
    d.Selection->TakeFrom(s);
  } else {
    ReleaseFragment(s);
    d.Selection->Reset();
    d.Selection->SetSingleRange(d.Caret.Pos, d.Caret.Pos);
  }
  d.SelectionChanged();
  RequestUIUpdate();
  d.RepaintSelectionChange(old.Get());
}
