// The hover highlight (a side-panel item shown by selecting it for a while and flashing it), the
// match highlight (the other occurrences of a short selected word, found in idle slices and
// shown as selection layer 2) and the spotlight range.
#include "layout/Highlights.h"

#include <algorithm>
#include <vector>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "document/StandIns.h"
#include "document/Words.h"
#include "foundation/CharClassScopes.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "layout/Lines.h"
#include "layout/StandIns.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Locale.h"

namespace {

constexpr uint32_t kHoverStepMs = 500;
constexpr uint32_t kMatchSliceMs = 100;
constexpr int32_t kMatchMaxLength = 1024;
constexpr uint32_t kEditMatchHighlightOff = 0x10000;
constexpr uint32_t kSpotlightParagraphs = 0x20;
constexpr uint32_t kViewMarks = 0x40;
constexpr int32_t kCommandSpecialSymbols = 6000;
// The top bit is masked out of each count TickNow returns, so this value can't be mistaken for a
// real tick.
constexpr uint32_t kNoTick = 0x80000000u;

// The tick count made non-negative, and the time passed since an earlier such count.
uint32_t TickNow() { return GetTickCount() & 0x7FFFFFFFu; }
// The mask keeps the difference right when the count wraps: from 0x7FFFFFFE to 3 gives 0x80000005,
// masked to 5 ms.
uint32_t Since(uint32_t tick) { return (TickNow() - tick) & 0x7FFFFFFFu; }

bool MarksShown() { return (ViewOptions.Flags & kViewMarks) != 0; }

// The flag is up while the command runs, so StartHighlightFade and EndHoverHighlight return at
// once if the command reaches them.
void ToggleMarks(TDoc& doc) {
  TFlagScope command(doc, dsHoverMarksCommand);
  TCommandTargetScope target(&doc);
  ExecuteCommand(kCommandSpecialSymbols);
}


}  // namespace

// One switch for all documents: it holds the spotlight back while each document keeps its own
// Spotlight value.
bool& SpotlightSuspended() {
  static bool suspended = false;
  return suspended;
}

int32_t TDoc::MatchCount() const { return IsFragmentEmpty(MatchRanges.get()) ? 0 : MatchRanges->Count(); }

bool TDoc::IsSpotlightOn() const { return Spotlight && !PreviewMode && !SpotlightSuspended(); }

// ----- The hover highlight ----------------------------------------------------------------------

void TDoc::SetHoverHighlight(const TCompoundFragment& ranges, bool needsMarks) {
  auto f = std::make_unique<TCompoundFragment>();
  f->Assign(ranges);
  // What a fold hides shows as its heading: a range starting in a fold starts at the heading's
  // paragraph mark, one ending in it ends with the heading.
  if (FoldList()) {
    // A fold's first paragraph follows its heading, hence first - 1. With heading 4 and fold 5-8,
    // a range from 6 to 7 becomes the paragraph mark of 4.
    for (int32_t i = 0; i < f->Count(); ++i) {
      TTextRange& r = *f->Ranges(i);
      int32_t first, last;
      if (FindFold(r.Start.Pos.Par, first, last)) SetPosBeforeParMark(first - 1, r.Start.Pos);
      if (FindFold(r.End.Pos.Par, first, last)) SetPosAtParEnd(first - 1, r.End.Pos);
    }
    MergeAdjacentRanges(*f);
  }
  // Asking again for the same ranges must not restart the cycle. State 7 is left out, so the same
  // item set during a pending end starts afresh and cancels that end.
  if (HoverState >= 1 && HoverState <= 6 && HoverRanges && SameFragments(*f, *HoverRanges)) return;
  HoverRanges = std::move(f);
  // Saved only when no highlight is on. Moving from one item to the next keeps the view from
  // before the first one, which is what end mode 0 goes back to.
  if (HoverState == 0) {
    HoverSavedCaret = Caret;
    if (!HoverSavedSelection) HoverSavedSelection = std::make_unique<TCompoundFragment>();
    HoverSavedSelection->Assign(*Selection);
    HoverSavedScroll[0] = ScrollX;
    HoverSavedScroll[1] = ScrollY;
    HoverMarksWere = MarksShown() ? 1 : 0;
  }
  HoverNeedsMarks = needsMarks ? 1 : 0;
  HoverState = 1;
  HoverTick = TickNow();
}

// Only marks the end as due; the idle pass carries it out after more than kHoverStepMs, unless
// SetHoverHighlight sets state 1 before then. Mode 0 restores the saved view, mode 2 drops the
// selection and leaves the caret at its start, and other modes keep the selection.
void TDoc::StartHighlightFade(uint32_t endMode) {
  if (Flag(dsHoverMarksCommand) || HoverState == 0) return;
  HoverEndMode = endMode;
  HoverTick = TickNow();
  HoverState = 7;
}

// State 1 applies the ranges and goes to 2; states 2 to 5 count up with a repaint each; 6 scrolls
// to the next item and goes back to 2; 7 ends the highlight. So one step in five scrolls.
void TDoc::AdvanceHoverHighlight() {
  // A step never runs inside another one.
  if (HoverState == 0 || Flag(dsHoverStep)) return;
  TFlagScope step(*this, dsHoverStep);
  switch (HoverState) {
    case 7:
      EndHoverHighlight(HoverEndMode);
      return;
    case 1: {
      HoverState = 2;
      if (!HoverRanges) HoverRanges = std::make_unique<TCompoundFragment>();
      Selection->Assign(*HoverRanges);
      SelectionChanged();
      const TTextRange first = *Selection->Ranges(0);
      MoveCaretTo(first.Start, 0x8);
      UpdateCaretCoords();
      TTextRange extent;
      Selection->GetExtent(extent);
      if (!IsRangeVisible(extent)) ShowSelectionRange();
      FormatVisiblePages();
      Repaint();
      RequestUIUpdate();
      const bool shown = MarksShown();
      // Marks are switched off here only if they were off before the highlight began, that is,
      // when an earlier item turned them on.
      if ((HoverNeedsMarks && !shown) || (!HoverNeedsMarks && shown && !HoverMarksWere)) ToggleMarks(*this);
      HoverShown = 1;
      break;
    }
    case 6:
      HoverState = 2;
      ScrollToNextSelectedItem();
      break;
    default:
      ++HoverState;
      Repaint();
      break;
  }
  // Taken after the work, so a slow repaint does not shorten the wait for the next step.
  HoverTick = TickNow();
}

void TDoc::EndHoverHighlight(uint32_t endMode) {
  if (Flag(dsHoverMarksCommand) || Flag(dsHoverEnding) || HoverState == 0) return;
  // Nothing has touched the selection yet, so there is nothing to restore. HoverShown stays set
  // when a new item replaces a shown one, and that case takes the full path below.
  if (HoverState < 2 && !HoverShown) {
    HoverState = 0;
    return;
  }
  {
    TFlagScope ending(*this, dsHoverEnding);
    TFlagScope step(*this, dsHoverStep);
    if (MarksShown() != (HoverMarksWere != 0)) ToggleMarks(*this);
    if (endMode == 0) {
      ScrollToXY(HoverSavedScroll[0], HoverSavedScroll[1]);
      MoveCaretTo(HoverSavedCaret, 0x8);
      UpdateCaretCoords();
      if (HoverSavedSelection) Selection->Assign(*HoverSavedSelection);
      SelectionChanged();
      RequestUIUpdate();
    } else if (endMode == 2 && HasSelection()) {
      // Copied before the reset, which empties the ranges it is read from.
      const TLinePos start = Selection->Ranges(0)->Start;
      Selection->Reset();
      SelectionChanged();
      MoveCaretTo(start, 0);
    }
    HoverState = 0;
    HoverSavedSelection.reset();
    Repaint();
  }
  HoverShown = 0;
}

// ----- The match highlight ----------------------------------------------------------------------

void TDoc::StartMatchHighlight() {
  // MatchState is the next paragraph to search when 0 or more, -1 when idle and -2 when the search
  // is complete. Starting from -1 leaves every refused selection below idle.
  MatchState = -1;
  MatchTick = TickNow();
  MatchStartTick = kNoTick;
  if (MatchRanges) MatchRanges->Reset();
  EnsureCharClasses();
  {
    // Apostrophes are letters while the highlight is set up: "don" inside "don't" is no match.
    TApostropheClassScope apostrophes(0);
    if ((EditOptions.Flags & kEditMatchHighlightOff) || IsSpotlightOn() || !HasSingleRangeSelection()) {
      RequestUIUpdate();
      return;
    }
    TTextRange r = *Selection->Ranges(0);
    const int32_t par = r.Start.Pos.Par;
    const int32_t length = r.End.Pos.Offset - r.Start.Pos.Offset;
    const bool armable = par == r.End.Pos.Par && par >= 0 && par < ParCount() && length > 0 &&
                         length <= kMatchMaxLength;
    // An offset is a boundary at either end of the paragraph or beside a separator. In "cat, dog",
    // "cat" passes with 0 and 3; "at" fails at 1, between two letters.
    auto atWordBoundary = [&](int32_t offset) {
      if (offset <= 0 || offset >= ParLength(par)) return true;
      return IsWordSeparator(CharAt(par, offset - 1)) || IsWordSeparator(CharAt(par, offset));
    };
    if (armable && atWordBoundary(r.Start.Pos.Offset) && atWordBoundary(r.End.Pos.Offset) &&
        !(length == 1 && CharAt(par, r.Start.Pos.Offset) == 10)) {
      // Shortens the local copy only; the user's selection keeps its last character.
      const char16_t before = CharAt(par, r.End.Pos.Offset - 1);
      if (before == 4 || before == 5) --r.End.Pos.Offset;
      GetText(r, tcPattern, MatchText);
      // The search starts only if the pattern holds a letter or digit. A caret and the character
      // after it are skipped as a pair, so "^p" alone does not count but "^pa" does.
      for (size_t i = 0; i < MatchText.size(); ++i) {
        if (MatchText[i] == u'^') {
          ++i;
          continue;
        }
        if (IsCharAlphaNumericW(MatchText[i])) {
          TTextRange scope;
          GetTextScope(scope);
          MatchState = scope.Start.Pos.Par;
          break;
        }
      }
    }
  }
  RequestUIUpdate();
}

namespace {
TOccurrencesHook occurrencesHook = nullptr;
}  // namespace

void SetOccurrencesHook(TOccurrencesHook hook) { occurrencesHook = hook; }

// Returns true when a slice ran. The time is checked after each paragraph, so a long paragraph can
// overrun kMatchSliceMs, but the search still moves on.
bool TDoc::RunMatchSearchSlice() {
  if (MatchState < 0) return false;
  // A running find action owns the shared search state; the slice waits for its end.
  if (CommandStateFlags() & kCmdLongOperation) return false;
  const uint32_t start = TickNow();
  if (MatchStartTick == kNoTick) MatchStartTick = start;
  if (!MatchRanges) MatchRanges = std::make_unique<TCompoundFragment>();
  // Scope and paragraph count are read afresh for each slice, since the text may have changed in
  // between.
  TTextRange scope;
  GetTextScope(scope);
  const int32_t last = std::min(scope.End.Pos.Par, ParCount() - 1);
  while (MatchState <= last) {
    const int32_t par = MatchState++;
    if (!IsParHidden(par) && occurrencesHook) occurrencesHook(*this, par, MatchText, *MatchRanges);
    MatchTick = TickNow();
    if (Since(start) >= kMatchSliceMs) break;
  }
  if (MatchState > last) {
    MatchState = -2;
    if (MatchCount() > 1) Repaint();
    RequestUIUpdate();
  }
  return true;
}

void TDoc::FinishMatchHighlight() {
  if (Flag(dsKeepMatchHighlight)) return;
  // The delayed repaint is needed only if matches were painted, which takes a complete search with
  // more than one range.
  if (MatchState == -2 && MatchCount() > 1) ScheduleUpdate(100);
  MatchState = -1;
}

void TDoc::SelectAllMatches() {
  // Mode 1 ends the hover without putting the old selection back, which would otherwise later
  // replace the matches chosen here.
  EndHoverHighlight(1);
  // Only a complete search: after a change of the text its occurrences may be stale.
  if (MatchState != -2 || MatchCount() == 0) return;
  Selection->Assign(*MatchRanges);
  SelectionChanged();
  MatchState = -1;
  Repaint();
  RequestUIUpdate();
}

// ----- The spotlight range ----------------------------------------------------------------------

void TDoc::GetSpotlightRange(TTextRange& out) {
  out = TTextRange{};
  if (ParCount() == 0) return;
  const bool paragraphs = (ViewOptions.Spotlight & kSpotlightParagraphs) != 0;
  if (HasSelection()) {
    Selection->GetExtent(out);
    const int32_t a = std::clamp(out.Start.Pos.Par, 0, ParCount() - 1);
    const int32_t b = std::clamp(out.End.Pos.Par, 0, ParCount() - 1);
    if (paragraphs) {
      out.Start.Pos.Offset = 0;
      out.End.Pos.Offset = ParLength(b);
    }
    const bool ta = IsTablePar(a), tb = IsTablePar(b);
    // Unless both ends share a cell, each end that lies in a table moves out to its row's edge; an
    // end in plain text stays.
    if ((ta || tb) && !(ta && tb && InSameCell(a, b))) {
      TTextRange row;
      if (ta) {
        GetRowRange(a, row);
        out.Start = row.Start;
      }
      if (tb) {
        GetRowRange(b, row);
        out.End = row.End;
      }
    }
    return;
  }
  // A caret outside the text lights nothing.
  const int32_t par = Caret.Pos.Par;
  if (par < 0 || par >= ParCount()) return;
  SetRangeToPar(par, out);
  if (paragraphs) return;
  TPar& p = *Par(par);
  const int32_t n = p.LineCount();
  // Without lines, or with the caret outside them, the whole paragraph set above stands. Otherwise
  // only the caret's line is lit: PosStart 40 and PosCount 25 give offsets 40 to 65.
  if (n == 0) return;
  const TLine* lastLine = p.GetLine(n - 1);
  if (Caret.Pos.Offset < p.GetLine(0)->PosStart || Caret.Pos.Offset > lastLine->PosStart + lastLine->PosCount) return;
  const TLine* line = p.GetLine(p.LineOfOffset(Caret.Pos.Offset, Caret.Line, false));
  out = TextRange(par, line->PosStart, par, line->PosStart + line->PosCount);
}

// ----- The idle pass ------------------------------------------------------------------------------

bool RunHighlightIdleSteps() {
  bool ran = false;
  // A copy: a step may repaint, and a repaint may open or close documents.
  const std::vector<TDoc*> docs = OpenDocumentList();
  for (TDoc* doc : docs) {
    // An earlier step may have closed this document, so the copied pointer is checked before it is
    // read.
    if (!IsDocumentOpen(doc)) continue;
    if (doc->HoverState != 0 && Since(doc->HoverTick) > kHoverStepMs) {
      doc->AdvanceHoverHighlight();
      ran = true;
    }
    // The slice is called before ran is tested; the other order would skip it whenever a hover
    // step had run.
    if (doc->MatchState >= 0 && Since(doc->MatchTick) > kMatchSliceMs) ran = doc->RunMatchSearchSlice() || ran;
  }
  return ran;
}
