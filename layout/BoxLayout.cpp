// Box layout: pouring the paragraphs of a range into a box. Every attempt that may have to be
// undone (a new lines box, a keep-with-next chain, a paragraph start for widow and orphan control,
// a line with a footnote) is bracketed by a page snapshot; undoing restores the page to it,
// keeping it drops the snapshot. Boxes grow upward through their ancestors with GrowChild.
#include <algorithm>
#include <vector>

#include "document/Document.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Tables.h"
#include "layout/Boxes.h"
#include "layout/BoxLayoutState.h"
#include "layout/Lines.h"

bool ParHoldsPageOrColumnBreak(TPar& par) {
  if (!(par.Flags & pfHasBreak)) return false;
  for (int32_t i = 0; i < par.Length; ++i) {
    const char16_t c = par.CharAt(i);
    if (c == 0x06 || c == 0x08) return true;
  }
  return false;
}

namespace {

constexpr uint8_t kBreakFlags = lrPageBreak | lrColumnBreak | lrSectionEnd;

// The range holds nothing more: its start reached its end. An end at or past the last position
// of its paragraph (the mark) takes in the whole paragraph.
bool RangeDone(const TDoc& doc, const TTextRange& range) {
  const TTextPos& s = range.Start.Pos;
  const TTextPos& e = range.End.Pos;
  if (s.Par >= doc.ParCount()) return true;
  if (e.Par >= doc.ParCount()) return false;
  if (e.Offset >= doc.ParLength(e.Par) - 1) return s.Par > e.Par;
  return s.Par > e.Par || (s.Par == e.Par && s.Offset >= e.Offset);
}

// The last paragraph a range reaches into.
int32_t RangeEndPar(const TDoc& doc, const TTextRange& range) {
  const TTextPos& e = range.End.Pos;
  if (e.Par >= doc.ParCount()) return doc.ParCount() - 1;
  if (e.Offset == 0 && e.Par > range.Start.Pos.Par) return e.Par - 1;
  return e.Par;
}

// ----- Paragraph properties ---------------------------------------------------------------------

constexpr int32_t kAutoSpacing = -20;  // a space before or after of "auto"
constexpr int32_t kAutoSpace = 280;    // what auto gives between paragraphs


// The last paragraph of the fold that starts at a position right after a collapsed heading, or
// -1 when none does.
int32_t FoldAfter(TDoc& doc, const TTextPos& pos) {
  int32_t first, last;
  if (pos.Offset != 0 || pos.Par < 1 || !doc.FindFold(pos.Par, first, last) || first != pos.Par) return -1;
  return std::min(last, doc.ParCount() - 1);
}

// Gives the note marks from a line on the numbers running on the page; true when a number shown
// changed (the lines are then broken again).
bool NumberNotesFrom(TPage& page, TPar& par, int32_t line) {
  bool marks = false;
  for (int32_t i = line; i < par.LineCount() && !marks; ++i)
    marks = par.GetLine(i)->FootnoteRef || par.GetLine(i)->EndnoteRef;
  return marks && par.NumberNoteMarks(line, page.FootnoteNumber, page.EndnoteNumber);
}

// The line before a body line whose number this one continues: the nearest numbered line of its
// paragraph before it, else the last line of the nearest earlier paragraph that shows a number.
// Tables and folded paragraphs keep no numbers and are passed over. Nil when numbering starts
// afresh: there is none, or (restarting on each page) it lies on another page, or (restarting
// in each section) the section starts after it.
const TLine* PreviousNumberedLine(TDoc& doc, const TPage& page, TPar& par, int32_t p, int32_t index, uint8_t restart,
                                  int32_t sectionFirst) {
  for (int32_t k = index - 1; k >= 0; --k) {
    const TLine* line = par.GetLine(k);
    if (line->LineNumber > 0 && line->Box)
      return restart == lnRestartEachPage && line->Box->Page != &page ? nullptr : line;
  }
  const int32_t storyFirst = doc.GetStoryFirstPar(0);
  for (int32_t q = p - 1; q >= storyFirst; --q) {
    if (restart == lnRestartEachSection && q < sectionFirst) return nullptr;
    if (doc.IsTablePar(q) || doc.IsParHidden(q)) continue;
    TPar& before = *doc.Par(q);
    const TLine* last = before.LineCount() > 0 ? before.GetLine(before.LineCount() - 1) : nullptr;
    if (!last || !last->Box) continue;
    if (restart == lnRestartEachPage && last->Box->Page != &page) return nullptr;
    if (last->LineNumber > 0) return last;
  }
  return nullptr;
}

// Breaks a paragraph from a line on. A drop cap is broken as a line of its own: the rest of the
// paragraph follows from line 1 (beside the capital only where the paragraph starts in the box).
void BreakParagraph(TPar& par, int32_t from, int32_t width, TWrapContext* wrap) {
  BreakIntoLines(par, from, width, wrap);
  if (from == 0 && par.LineCount() > 0 && (par.GetLine(0)->Flags & lfDropCap)) BreakIntoLines(par, 1, width, wrap);
}

}  // namespace

// ----- Keep with next ---------------------------------------------------------------------------

bool KeepsWithNext(TBox& box, int32_t p) {
  TDoc& doc = *box.Doc;
  if (p < 0 || p >= doc.ParCount()) return false;
  TPar& par = *doc.Par(p);
  if (doc.IsTablePar(p)) {
    // Inside a cell the paragraphs are the cell's content: they keep with nothing. A row keeps
    // with the next when it is a header row or holds a kept paragraph; in the draft views every
    // row of a table that started in this box does.
    if (box.FindCellBox()) return false;
    const TTableRow* row = doc.GetTableRow(p);
    if (row && row->Format.HeaderRow) return true;
    if (doc.ViewKind != 0 && box.ChildCount() > 0) {
      const TBox* last = box.Child(box.ChildCount() - 1);
      if ((last->Flags & bfTableStart) && static_cast<const TTableBox*>(last)->TableId == doc.GetTableFirstPar(p))
        return true;
    }
    const int32_t end = doc.GetRowEndPar(p);
    for (int32_t q = doc.GetRowFirstPar(p); q <= end; ++q)
      if (ParAttr(*doc.Par(q), TParFormat::KeepWithNext, 0) != 0) return true;
    return false;
  }
  if (ParAttr(par, TParFormat::KeepWithNext, 0) == 0) return false;
  if (par.Length > 0 && par.CharAt(par.Length - 1) == 0x03) return false;
  return !ParHoldsPageOrColumnBreak(par);
}

void BeginKeepChain(TBox& box, TRangeLayout& state, const TTextPos& start) {
  TDoc& doc = *box.Doc;
  const int32_t p = start.Par;
  if (state.ChainLast != kNoChain || start.Offset != 0 || box.Area == 3 || !KeepsWithNext(box, p)) return;
  const int32_t storyFirst = doc.GetStoryFirstPar(doc.GetStoryOfPar(p));
  state.ChainFixed =
      box.IsAtTop() || (box.Area == 0 && !(box.Flags & bfCell) && p > storyFirst && KeepsWithNext(box, p - 1));
  // A table row is kept as a whole: the chain steps from row end to row end.
  const auto stepOver = [&](int32_t q) { return doc.IsTablePar(q) && !box.FindCellBox() ? doc.GetRowEndPar(q) : q; };
  int32_t last = stepOver(p);
  while (last < state.EndPar && KeepsWithNext(box, last + 1)) last = stepOver(last + 1);
  state.ChainLast = last;
  state.Checkpoints.Push(ckKeepChain, state.Result, start);
}

// ----- Predicates --------------------------------------------------------------------------------

bool TBox::IsEmpty() { return FindFirstLine(kAllAreas) == nullptr; }

namespace {

// Whether a box holding body lines comes before target in the page's tree (depth first); stops
// at target.
bool BodyLinesBefore(TBox& box, const TBox* target, bool& reached) {
  if (&box == target) {
    reached = true;
    return false;
  }
  if (box.Area == 0 && box.FindFirstLine(kAllAreas)) return true;
  for (int32_t i = 0; i < box.ChildCount() && !reached; ++i)
    if (BodyLinesBefore(*box.Child(i), target, reached)) return true;
  return false;
}

}  // namespace

bool TBox::IsAtTop() {
  if (!IsEmpty()) return false;
  TBox* flow = FindFlowBox();
  for (TBox* b = this; b && b != flow && b->Parent; b = b->Parent) {
    TBox* parent = b->Parent;
    if (parent->Child(0) == b) continue;
    if (!(b->Flags & bfCell)) return false;
    // A cell counts as first when no sibling cell starts higher.
    for (int32_t i = 0; i < parent->ChildCount(); ++i) {
      TBox* sibling = parent->Child(i);
      if (sibling != b && (sibling->Flags & bfCell) && sibling->Bounds.top < b->Bounds.top) return false;
    }
  }
  if (flow && flow->Parent && Page) {
    bool reached = false;
    if (BodyLinesBefore(*Page, flow, reached)) return false;
  }
  return true;
}

bool TBox::LinesWithinRange(TAreaSet areas, const TTextRange& range) {
  TList* lines = CollectLines(areas);
  bool within = true;
  for (int32_t i = 0; i < lines->Count && within; ++i) {
    const TLine* line = lines->Get<TLine>(i);
    const int32_t p = line->Par ? line->Par->GetIndex() : -1;
    within = p >= range.Start.Pos.Par && p <= range.End.Pos.Par;
  }
  ReleaseList(lines);
  return within;
}

bool TBox::HasAncestor(const TBox* other) const {
  for (const TBox* b = Parent; b; b = b->Parent)
    if (b == other) return true;
  return false;
}

bool TBox::IsInFooter() const {
  for (const TBox* b = this; b; b = b->Parent)
    if (b->Flags & bfFromBottom) return true;
  return false;
}

// ----- Growth ------------------------------------------------------------------------------------

bool TBox::GrowChild(TBox* child, int32_t growth, bool force, int32_t& granted) {
  granted = 0;
  if (!child || growth <= 0) return growth <= 0;
  // Tables do not wrap around floating shapes: they are pushed below them.
  const int32_t pushed = (child->Flags & bfTable) ? TableClearanceBelowShapes(*child, growth) : 0;
  growth += pushed;
  int32_t grant = growth;
  const int32_t height = child->Bounds.Height();
  if (child->MaxHeight != 0x7FFFFFFF && int64_t{height} + grant > child->MaxHeight) {
    if (!force) return false;
    grant = child->MaxHeight - height;
    if (grant <= 0) return false;
  }
  // The content this box needs, and what it lacks once the child has grown.
  int64_t needed = 0;
  if (Flags & bfTable) {
    needed = int64_t{child->Bounds.bottom} + CellBottomBorderHalf(*child);
  } else if (((Flags & (bfColumn | bfFlow)) && !(Flags & bfCell)) || Kind == bkPage) {
    for (int32_t i = 0; i < ChildCount(); ++i) needed += Child(i)->Bounds.Height();
  } else {
    needed = height;
  }
  int64_t shortfall = needed + grant - (Bounds.Height() - Insets.top - Insets.bottom);
  if (Flags & bfCell) shortfall = CellRowShortfall(*this, shortfall);
  if (shortfall > 0) {
    int32_t parentGrant = 0;
    const bool ok = Parent && Parent->GrowChild(this, static_cast<int32_t>(shortfall), force, parentGrant);
    if (!ok) {
      if (!force) return false;
      parentGrant = 0;
    }
    // A parent may grant more than asked (a table pushed below a shape): the child gets no more.
    grant = static_cast<int32_t>(std::max<int64_t>(0, grant - std::max<int64_t>(0, shortfall - parentGrant)));
  }
  child->Bounds.bottom += grant;
  granted = grant;
  const bool grown = force || grant == growth;
  if (grown) child->Insets.top += pushed;
  return grown;
}

// ----- A range into a box ------------------------------------------------------------------------

uint8_t TBox::LayoutRange(TTextRange& range) {
  if (!Doc || !Page) return lrOverflow;
  TDoc& doc = *Doc;
  TCheckpointStack checkpoints(*Page);
  uint8_t result = 0;
  bool shapesMoved = false;
  int32_t chainLast = kNoChain;
  bool chainFixed = false;
  const int32_t endPar = RangeEndPar(doc, range);
  TRangeLayout state{checkpoints, result, shapesMoved, chainLast, chainFixed, endPar};
  const auto closeChain = [&] { state.CloseChain(); };

  while (!RangeDone(doc, range)) {
    const int32_t p = range.Start.Pos.Par;
    // A table is laid out by the table path; layout goes on after it when it ends here.
    if (!(Flags & bfCell) && doc.IsTablePar(p)) {
      if (!LayoutTable(*this, range, state)) break;
      if (RangeDone(doc, range)) {
        result = static_cast<uint8_t>((result & ~lrBoxFull) | lrRangeDone);
        break;
      }
      result |= lrBoxFull;
      continue;
    }
    // A chain of paragraphs kept with the next one starts here.
    BeginKeepChain(*this, state, range.Start.Pos);
    TBox* lines = ChildCount() > 0 && (Child(ChildCount() - 1)->Flags & bfText) ? Child(ChildCount() - 1) : nullptr;
    if (!lines) {
      checkpoints.Push(ckLinesBox, result, range.Start.Pos);
      lines = NewBox(this, bkBox);
      lines->Flags = bfText;
      lines->Area = Area;
      lines->Bounds.right = Bounds.Width();
      lines->Insets.left = Insets.left;
      lines->Insets.right = Insets.right;
      const int32_t top = ChildCount() > 0 ? Child(ChildCount() - 1)->Bounds.bottom : Insets.top;
      lines->Bounds.top = lines->Bounds.bottom = top;
      EnsureList(lines->Lines);
      Add(lines);
    }
    TTextRange part = range;
    if (range.End.Pos.Par != p) MakeTextPos(p, doc.ParLength(p), part.End.Pos);
    const uint8_t r = lines->LayoutParagraph(part);
    result |= r & kBreakFlags;

    if (r & lrOverflow) {
      shapesMoved = shapesMoved || (r & lrShapesMoved);
      TTextPos ignored;
      checkpoints.RollBack(ckLinesBox, shapesMoved, result, ignored);
      result |= r & kBreakFlags;
      if (chainLast != kNoChain) {
        if (chainFixed || (r & lrPageBreak))
          closeChain();
        else if (checkpoints.RollBack(ckKeepChain, shapesMoved, result, range.Start.Pos))
          chainLast = kNoChain;
      }
      if (shapesMoved) result &= ~lrBoxFull;
      if (!(result & lrBoxFull)) result |= lrOverflow;
      break;
    }
    checkpoints.Commit(ckLinesBox);
    range.Start.Pos = part.Start.Pos;
    if (range.Start.Pos.Par < doc.ParCount() && range.Start.Pos.Offset >= doc.ParLength(range.Start.Pos.Par))
      MakeTextPos(range.Start.Pos.Par + 1, 0, range.Start.Pos);
    const bool done = RangeDone(doc, range);
    if (chainLast != kNoChain && (done || range.Start.Pos.Par > chainLast + 1 ||
                                  (range.Start.Pos.Par == chainLast + 1 && range.Start.Pos.Offset > 0)))
      closeChain();

    if (r & lrBoxFull) {
      result |= lrBoxFull;
      if (chainLast != kNoChain) {
        if (chainFixed)
          closeChain();
        else if (checkpoints.RollBack(ckKeepChain, false, result, range.Start.Pos))
          chainLast = kNoChain;
      }
      if (!(result & lrBoxFull)) result |= lrOverflow;
      break;
    }
    if (done) {
      result = static_cast<uint8_t>((result & ~lrBoxFull) | lrRangeDone);
      break;
    }
    result |= lrBoxFull;
    // The paragraphs folded under a collapsed heading take no room: the range skips them.
    const int32_t fold = Area == 0 && !(Flags & bfCell) ? FoldAfter(doc, range.Start.Pos) : -1;
    if (fold >= 0) {
      const int32_t q = range.Start.Pos.Par;
      TPar& last = *doc.Par(fold);
      if (doc.GetParSection(q) != doc.GetParSection(fold) || (last.Length > 0 && last.CharAt(last.Length - 1) == 0x03))
        result |= lrSectionEnd;
      MakeTextPos(fold + 1, 0, range.Start.Pos);
      closeChain();
      if (RangeDone(doc, range) || fold >= endPar) {
        if (fold >= endPar) range.Start.Pos = range.End.Pos;
        result = static_cast<uint8_t>((result & ~lrBoxFull) | lrRangeDone);
        break;
      }
    }
    if (result & kBreakFlags) {
      closeChain();
      break;
    }
  }
  if (shapesMoved) result |= lrShapesMoved;
  if (result == 0) result = lrOverflow;
  return result;
}

// ----- One paragraph into a lines box ------------------------------------------------------------

namespace {

bool SameList(TDoc& doc, int32_t a, int32_t b) {
  if (a < 0 || b < 0 || a >= doc.ParCount() || b >= doc.ParCount()) return false;
  const int32_t la = ParAttr(*doc.Par(a), TParFormat::List, 0);
  return la != 0 && la == ParAttr(*doc.Par(b), TParFormat::List, 0);
}

bool SameStyle(TDoc& doc, int32_t a, int32_t b) {
  return ParAttr(*doc.Par(a), TParFormat::Style, 0) == ParAttr(*doc.Par(b), TParFormat::Style, 0);
}

// The space after a paragraph as it was placed (its resolved value, else its format's).
int32_t PlacedSpaceAfter(const TPar& par) {
  if (par.ResolvedSpaceAfter != TPar::kSpaceUnresolved) return par.ResolvedSpaceAfter;
  return std::max(0, ParAttr(par, TParFormat::SpaceAfter, 0));
}

uint16_t Clamp16(int32_t v) { return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFE)); }

struct TSpacing {
  uint16_t Before = 0;
  uint16_t After = 0;
};

// The space before and after a paragraph at its place in the box (twips).
TSpacing ResolveSpacing(TBox& box, int32_t p, bool atTop) {
  TDoc& doc = *box.Doc;
  TPar& par = *doc.Par(p);
  const bool pageView = doc.ViewKind == 0;
  const bool inTable = doc.IsTablePar(p);
  const int32_t story = doc.GetStoryOfPar(p);
  const int32_t storyFirst = doc.GetStoryFirstPar(story);
  const int32_t storyLast = doc.GetStoryLastPar(story);
  const int32_t prev = p > storyFirst ? doc.VisibleParBefore(p - 1) : -1;
  const int32_t next = p < storyLast ? p + 1 : -1;
  const bool contextual = ParAttr(par, TParFormat::ContextualSpacing, 0) != 0;
  const bool holdsLines = box.HoldsLines();
  TSpacing out;

  // Before.
  int32_t before = ParAttr(par, TParFormat::SpaceBefore, 0);
  const bool autoBefore = before == kAutoSpacing;
  TBox* flow = box.FindFlowBox();
  TLine* flowLast = flow ? flow->FindLastLine(kAllAreas) : nullptr;
  if (before == 0) {
    before = 0;
  } else if (!inTable && flowLast && flowLast->Par && doc.IsTablePar(flowLast->Par->GetIndex())) {
    before = autoBefore ? kAutoSpace : std::max(0, before);
  } else if (contextual && prev >= 0 && SameStyle(doc, prev, p)) {
    before = 0;
  } else {
    if (autoBefore) before = !holdsLines || SameList(doc, prev, p) ? 0 : kAutoSpace;
    before = std::max(0, before);
    if (pageView) {
      if (holdsLines) {
        const TLine* last = box.Lines->Get<TLine>(box.Lines->Count - 1);
        if (last && last->Par) before = std::max(0, before - PlacedSpaceAfter(*last->Par));
      } else if (atTop && box.Area == 0 && p != storyFirst && !inTable &&
                 ParAttr(par, TParFormat::PageBreakBefore, 0) == 0) {
        // At the top of a page only a hard break before keeps the space.
        TPar* before1 = prev >= 0 ? doc.Par(prev) : nullptr;
        const TLine* end = before1 && before1->LineCount() > 0 ? before1->GetLine(before1->LineCount() - 1) : nullptr;
        const bool hardBreak =
            end && (end->EndsWithPageBreak() ||
                    (end->PosCount > 0 && end->Par->CharAt(end->PosStart + end->PosCount - 1) == 0x06));
        if (!hardBreak) before = 0;
      }
    } else if (prev >= 0) {
      before = std::max(0, before - PlacedSpaceAfter(*doc.Par(prev)));
    }
  }

  // After.
  int32_t after = ParAttr(par, TParFormat::SpaceAfter, 0);
  const bool autoAfter = after == kAutoSpacing;
  if (after == 0) {
    after = 0;
  } else if (!inTable && next >= 0 && doc.IsTablePar(next)) {
    after = autoAfter ? kAutoSpace : std::max(0, after);
  } else if (contextual && next >= 0 && SameStyle(doc, next, p)) {
    after = 0;
  } else if (autoAfter) {
    after = next < 0 || SameList(doc, p, next) ? 0 : kAutoSpace;
  } else {
    after = std::max(0, after);
  }
  out.Before = Clamp16(before);
  out.After = Clamp16(after);
  return out;
}

// The snapshots LayoutParagraph takes for widow and orphan control and footnotes; restoring one
// drops every newer one first.
class TParCheckpoints {
 public:
  explicit TParCheckpoints(TPage& page) : page_(page) {}
  ~TParCheckpoints() {
    for (auto it = taken_.rbegin(); it != taken_.rend(); ++it) page_.DropLayoutState(*it);
  }
  TParCheckpoints(const TParCheckpoints&) = delete;
  TParCheckpoints& operator=(const TParCheckpoints&) = delete;

  TMemory* Take() {
    page_.SaveLayoutState();
    taken_.push_back(reinterpret_cast<TMemory*>(page_.Snapshots->Last()));
    return taken_.back();
  }
  void Restore(TMemory* snapshot) {
    while (!taken_.empty() && taken_.back() != snapshot) Drop(taken_.back());
    if (taken_.empty()) return;
    page_.RestoreLayoutState();
    Drop(snapshot);
  }
  void Drop(TMemory* snapshot) {
    auto it = std::find(taken_.begin(), taken_.end(), snapshot);
    if (it == taken_.end()) return;
    page_.DropLayoutState(snapshot);
    taken_.erase(it);
  }

 private:
  TPage& page_;
  std::vector<TMemory*> taken_;
};

// A line holding only a section mark joins the line before it: same row and top, its mark
// starting where that line's text ends and at least 150 units wide. Its paragraph takes no
// spacing, except the space before of the line it joins when that line starts its paragraph (so
// that both stand on one baseline).
void JoinSectionMark(TLine& line, TLine& before) {
  constexpr int32_t kMinMarkWidth = 150;
  before.Flags |= lfRowContinues;
  line.Flags |= lfSameRow;
  line.Top = before.Top;
  TPar& par = *line.Par;
  par.ResolvedSpaceAfter = 0;
  par.ResolvedSpaceBefore = before.PosStart == 0 && before.Par ? before.Par->ResolvedSpaceBefore : 0;
  if (!line.Positions || line.PosCount < 1 || !before.Positions) return;
  const int32_t shift = before.LastX() - line.X(0);
  for (int32_t k = 0; k <= line.PosCount; ++k) line.Positions[1 + k] += shift;
  const int32_t end = line.X(0) + kMinMarkWidth;
  if (line.LastX() < end) line.Positions[1 + line.PosCount] = end;
}

char16_t LastCharOf(const TLine& line) {
  return line.PosCount > 0 ? line.Par->CharAt(line.PosStart + line.PosCount - 1) : 0;
}

}  // namespace

uint8_t TBox::LayoutParagraph(TTextRange& range) {
  if (!Doc || !Page) return lrOverflow;
  TDoc& doc = *Doc;
  TPage& page = *Page;
  const bool pageView = doc.ViewKind == 0;
  const int32_t p = range.Start.Pos.Par;
  if (p < 0 || p >= doc.ParCount()) return lrOverflow;
  TPar& par = *doc.Par(p);
  const TTextPos start = range.Start.Pos;
  const int32_t endOffset =
      range.End.Pos.Par == p && range.End.Pos.Offset < par.Length - 1 ? range.End.Pos.Offset : par.Length;
  const bool atTop = IsAtTop();
  const bool inTable = doc.IsTablePar(p);
  const bool headerFooter = Area == 3;
  const TCellBox* cell = FindCellBox();
  const bool cellBox = cell != nullptr;
  // Placeholders of merged cells and row-end boxes take their lines whatever the room.
  const bool takesAll = cell && (cell->Flags & (bfHidden | bfRowEnd));
  const bool body = Area == 0 && !cellBox;
  // The footnote area stands at its column's foot: the space after its last paragraph would fall
  // in the bottom margin, so the area does not reserve it (a later note takes it up as the room
  // between the two), and the body keeps that room.
  const bool footnoteArea = pageView && Area == 1 && !cellBox;
  const int32_t storyFirst = doc.GetStoryFirstPar(doc.GetStoryOfPar(p));

  // A page break before the paragraph ends a page that already holds body text.
  if (pageView && body && start.Offset == 0 && p != storyFirst && ParAttr(par, TParFormat::PageBreakBefore, 0) != 0 &&
      !doc.IsParHidden(p - 1) && page.FindFirstLine(AreaSet({0})))
    return lrPageBreak | lrOverflow;

  // The page's floating shapes keep the text clear of their rectangles (a cell's shapes are
  // given the cell box as their host here).
  TWrapContext wrap;
  wrap.Exclusions = CollectExclusions(par);
  wrap.Top = LayoutMark;
  TWrapContext* wrapping = wrap.Exclusions ? &wrap : nullptr;
  struct TFreeExclusions {
    TMemory* m;
    ~TFreeExclusions() {
      if (m) ReleaseMemory(m);
    }
  } freeExclusions{wrap.Exclusions};

  // A cell is at least as tall as the shapes anchored in it.
  if (cell && !takesAll) {
    const int32_t shapes = CellShapesBottom(*this, *cell);
    const int32_t inner = Bounds.Height() - Insets.top - Insets.bottom;
    int32_t granted = 0;
    if (shapes > inner && !(Parent && Parent->GrowChild(this, shapes - inner, atTop, granted))) return lrOverflow;
  }

  // Break the paragraph when its width or its resolved spaces changed; a drop cap starting here
  // is placed anew, and the rest of its paragraph flows around it.
  const TSpacing spacing =
      start.Offset == 0 ? ResolveSpacing(*this, p, atTop) : TSpacing{par.ResolvedSpaceBefore, par.ResolvedSpaceAfter};
  int32_t right = ParAttr(par, TParFormat::RightIndent, 0);
  if (right < 0 && !pageView) right = 0;
  const int32_t width = GetTextWidth(p) - right;
  const bool dropCapHere = start.Offset == 0 && (par.Flags & pfDropCap);
  TParCheckpoints checkpoints(page);
  TMemory* capStart = nullptr;
  bool broken = false;
  if (dropCapHere || !(par.Flags & pfLaidOut) || par.LineCount() == 0 ||
      (start.Offset == 0 && (spacing.Before != par.ResolvedSpaceBefore || spacing.After != par.ResolvedSpaceAfter))) {
    par.ResolvedSpaceBefore = spacing.Before;
    par.ResolvedSpaceAfter = spacing.After;
    if (dropCapHere) {
      // Breaks only the capital's line, or, when the drop cap is not valid, the whole paragraph.
      BreakIntoLines(par, 0, width, wrapping);
      TLine* cap = par.LineCount() > 0 ? par.GetLine(0) : nullptr;
      if (cap && (cap->Flags & lfDropCap)) {
        // Undone when no line beside it can be placed.
        capStart = checkpoints.Take();
        if (!PlaceDropCap(*cap, (atTop && !HoldsLines()) || headerFooter, wrap.Exclusions)) {
          checkpoints.Drop(capStart);
          return lrOverflow;
        }
        freeExclusions.m = wrap.Exclusions;
        wrapping = &wrap;
        BreakIntoLines(par, 1, width, wrapping);
      }
    } else {
      BreakParagraph(par, 0, width, wrapping);
    }
    par.Flags |= pfLaidOut;
    broken = true;
  }
  const int32_t count = par.LineCount();
  if (count == 0) return lrOverflow;

  int32_t first = capStart ? 1 : 0;
  if (start.Offset > 0) {
    first = count;
    for (int32_t i = 0; i < count; ++i)
      if (par.GetLine(i)->PosStart >= start.Offset) {
        first = i;
        break;
      }
    if (first == count) return lrOverflow;
  }
  // A note's own number mark that shows another number is measured anew.
  const bool markChanged = NoteMarkChanged(par);
  // Lines of another width (or fitted to another box) are broken again from the first of them;
  // around shapes, every line to place is. Without exclusions here, a line whose top was fixed
  // beside a shape elsewhere is one of those too.
  if (!broken && (wrapping || markChanged)) {
    for (int32_t k = 0; k < first; ++k) par.GetLine(k)->Flags &= ~lfFixedTop;
    BreakParagraph(par, first, width, wrapping);
  } else if (!broken) {
    for (int32_t i = first; i < count; ++i) {
      TLine& line = *par.GetLine(i);
      if (line.Width != width || (line.Flags & (lfFitObject | lfSegment | lfFixedTop))) {
        for (int32_t k = 0; k < i; ++k) par.GetLine(k)->Flags &= ~lfFixedTop;
        BreakParagraph(par, i, width, wrapping);
        break;
      }
    }
  }
  // Note marks take the numbers running on this page.
  if (NumberNotesFrom(page, par, first)) BreakParagraph(par, first, width, wrapping);
  const int32_t lineCount = par.LineCount();
  int32_t last = lineCount - 1;
  if (endOffset < par.Length)
    for (int32_t i = first; i < lineCount; ++i)
      if (par.GetLine(i)->PosStart + par.GetLine(i)->PosCount >= endOffset) {
        last = i;
        break;
      }

  const bool widowControl = ParAttr(par, TParFormat::WidowControl, 0) != 0;
  const bool keepTogether = ParAttr(par, TParFormat::KeepTogether, 0) != 0;
  const bool controlled = pageView && (Area <= 2) && !cellBox && lineCount > 1;
  const bool sectionOnly = pageView && par.Length == 1 && par.CharAt(0) == 0x03;
  // Body lines outside tables carry their line numbers when the section counts them.
  TSection* section = pageView && body && !inTable && !sectionOnly ? doc.GetParSection(p) : nullptr;
  const bool numbering =
      section && section->Page.LineNumberInterval > 0 && ParAttr(par, TParFormat::NoLineNumbers, 0) == 0;
  const uint8_t restart = section ? section->Page.LineNumberRestartKind() : uint8_t{lnRestartEachPage};
  // A drop cap's checkpoint also serves as the paragraph's start; widows and orphans are counted
  // in the lines of text beside and below the capital.
  const int32_t textFirst = (par.GetLine(0)->Flags & lfDropCap) ? 1 : 0;
  TMemory* parStart = capStart && controlled && !atTop && (widowControl || keepTogether) ? capStart : nullptr;
  TMemory* widow = nullptr;
  uint8_t result = 0;
  bool full = false;
  int32_t i = first;
  for (; i <= last; ++i) {
    TLine& line = *par.GetLine(i);
    if (controlled) {
      if (i == 0 && !atTop && (widowControl || keepTogether)) parStart = checkpoints.Take();
      if (i == lineCount - 2 && widowControl && !keepTogether && i >= 2 + textFirst && HoldsLines() && last == lineCount - 1)
        widow = checkpoints.Take();
    }
    // A fitted object stands on a page of its own.
    const bool fitted = pageView && line.IsFittedBodyObject(this);
    const TLine* flowFirst = fitted ? FindFlowBox()->FindFirstLine(kAllAreas) : nullptr;
    if (flowFirst && !(flowFirst->Par == &par && (flowFirst->Flags & lfDropCap))) {
      result |= lrPageBreak;
      break;
    }
    // A shape anchored here is placed on the page first; the page is then laid out again.
    if (PlaceAnchoredShapes(line)) return lrOverflow | lrShapesMoved;
    const bool firstOfBox = atTop && !HoldsLines();
    TMemory* beforeNote = pageView && line.FootnoteRef ? checkpoints.Take() : nullptr;
    const bool joins = sectionOnly && HoldsLines();
    if (!joins) {
      const int32_t top = (line.Flags & lfFixedTop) ? line.Top : LayoutMark;
      const int32_t hanging = footnoteArea && i == lineCount - 1 ? spacing.After : 0;
      const int32_t bottom = top + line.Height - hanging;
      const int32_t inner = Bounds.Height() - Insets.top - Insets.bottom;
      if (bottom > inner) {
        const bool hardBreakOnly = line.PosCount == 1 && line.EndsWithHardBreak();
        const bool force = (atTop && !HoldsLines()) || hardBreakOnly || headerFooter;
        int32_t granted = 0;
        bool stays = Parent && Parent->GrowChild(this, bottom - inner, force, granted);
        stays = stays || headerFooter || takesAll || hardBreakOnly;
        if (!stays && i == lineCount - 1 && spacing.After > 0 && pageView && body && !inTable) {
          // Only the space after would overflow: the line stays.
          const int32_t rest = bottom - spacing.After - inner;
          stays = rest <= 0 || (Parent && Parent->GrowChild(this, rest, false, granted));
        }
        if (!stays) {
          checkpoints.Drop(beforeNote);
          full = true;
          break;
        }
      }
    }
    // Place it.
    EnsureList(Lines);
    line.Box = this;
    line.BoxIndex = static_cast<uint16_t>(Lines->Count);
    Lines->Add(&line);
    line.Flags |= lfFieldShading;
    if (joins) {
      // Drawn at the end of the line before it, on its baseline: no height or spacing of its own.
      TLine* before = Lines->Get<TLine>(Lines->Count - 2);
      JoinSectionMark(line, *before);
    } else {
      if (!(line.Flags & lfFixedTop)) line.Top = LayoutMark;
      LayoutMark = line.Top + line.Height;
    }
    line.LineNumber = 0;
    if (numbering && (!(line.Flags & lfSegment) || (line.Flags & lfRowStart))) {
      const TLine* previous = PreviousNumberedLine(doc, page, par, p, i, restart, section->FirstPar);
      line.LineNumber = previous ? previous->LineNumber + 1 : std::max(1, section->Page.LineNumberStart);
    }
    // Footnotes go below the text at once. One that does not fit takes its line on with it,
    // unless the line is the first of the box: it then stays and the note continues on the next
    // page.
    bool noteContinues = false;
    if (pageView && line.FootnoteRef) {
      if (!LayoutFootnotesOf(line)) {
        if (!firstOfBox) {
          checkpoints.Restore(beforeNote);
          full = true;
          break;
        }
        noteContinues = true;
      }
      checkpoints.Drop(beforeNote);
    }
    if (!pageView) CountNotesOf(line);
    const int32_t end = line.PosStart + line.PosCount;
    if (end >= par.Length)
      MakeTextPos(p + 1, 0, range.Start.Pos);
    else
      MakeTextPos(p, end, range.Start.Pos);
    if (noteContinues) {
      full = true;
      ++i;
      break;
    }
    // Breaks after the line.
    const char16_t c = LastCharOf(line);
    if (pageView && (line.Flags & lfBreakBeforeMark))
      result |= lrPageBreak;
    else if (c == 0x03)
      result |= lrSectionEnd;
    else if (pageView && c == 0x06)
      result |= lrColumnBreak;
    else if (pageView && line.EndsWithPageBreak())
      result |= lrPageBreak;
    if (fitted) result |= lrPageBreak;
    if (result & kBreakFlags) {
      ++i;
      break;
    }
  }

  if (full && !(result & (kBreakFlags | lrShapesMoved))) {
    const bool lastPlaced = i > lineCount - 1;
    const int32_t placed = i - first;
    if (widow && !lastPlaced) {
      // Widow control: the second-to-last line goes on with the last.
      checkpoints.Restore(widow);
      MakeTextPos(p, par.GetLine(lineCount - 2)->PosStart, range.Start.Pos);
    } else if (parStart && (placed <= 1 || (keepTogether && !lastPlaced) || (widowControl && lineCount - i == 1))) {
      // Orphan control and keeping lines together: the whole paragraph goes on. A paragraph too
      // short for a widow checkpoint (three lines) moves whole rather than leave one line behind.
      checkpoints.Restore(parStart);
      range.Start.Pos = start;
    }
  }

  // Lines past a range end inside the paragraph were broken for this place: wherever the rest of
  // the paragraph goes, they are broken again.
  if (endOffset < par.Length)
    for (int32_t k = last + 1; k < lineCount; ++k) par.GetLine(k)->Width = kUndefined32;

  if (range.Start.Pos == start) {
    // Nothing beside the capital: it goes on with the paragraph.
    if (capStart) checkpoints.Restore(capStart);
    return static_cast<uint8_t>(result | lrOverflow);
  }
  const bool done = range.Start.Pos.Par > p || range.Start.Pos.Offset >= endOffset;
  return static_cast<uint8_t>(result | (done ? lrRangeDone : lrBoxFull));
}
