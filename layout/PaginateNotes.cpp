// Notes in pagination: the pending footnotes and endnotes of a page are laid out into the note
// areas of its columns below a separator space; what does not fit stays pending for the next
// page.
#include <algorithm>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/Paginate.h"

namespace {

// The room above a note area's first note, for the separator line.
constexpr int32_t kSeparatorSpace = 270;

// A reference to the page's own pointer, so callers can create, replace or clear the pending list
// in place. Any story but 1 gives the endnotes.
TCompoundFragment*& PendingOf(TPage& page, uint8_t story) { return story == 1 ? page.PendingNotes1 : page.PendingNotes2; }

// The first range has to set an empty or newly made fragment, since AddRangeRec is used only where
// a range already stands.
void AddRange(TCompoundFragment*& fragment, const TTextRange& range) {
  if (IsFragmentEmpty(fragment)) {
    EnsureFragment(fragment);
    fragment->SetRange(range);
  } else {
    fragment->AddRangeRec(range);
  }
}

}  // namespace

// Works on the first pending range until the list is used up, the range has to continue elsewhere
// or the area overflows. The page state is saved before anything grows, so an overflow takes back
// the separator space as well.
uint8_t LayoutNotes(TBox& column, uint8_t story) {
  TPage& page = *column.Page;
  TDoc& doc = *column.Doc;
  TCompoundFragment*& notes = PendingOf(page, story);
  if (IsFragmentEmpty(notes)) return nrAllPlaced;
  page.SaveLayoutState();
  uint8_t result = 0;
  TBox* area = column.GetAreaBox(story);
  if (area->IsEmpty() && area->Insets.top == 0) {
    // The separator stands above a page's notes; in a draft view only above the story's first.
    const bool separator = doc.ViewKind == 0 || notes->Ranges(0)->Start.Pos.Par == doc.GetStoryFirstPar(story);
    if (separator) {
      int32_t granted = 0;
      if (column.GrowChild(area, kSeparatorSpace, false, granted))
        area->Insets.top = kSeparatorSpace;
      else
        result = nrOverflow;
    }
  }
  while (!(result & nrOverflow) && !IsFragmentEmpty(notes)) {
    TTextRange range = *notes->Ranges(0);
    const uint8_t r = area->LayoutRange(range);
    if (r & lrOverflow) {
      if (!(result & nrMoreRemain)) result |= nrOverflow;
      break;
    }
    if (r & lrRangeDone) {
      if (notes->Count() > 1) {
        // The finished range leaves the list, so the next one moves to index 0 for the next pass.
        notes->DeleteRange(0);
        continue;
      }
      notes->Reset();
      result |= nrAllPlaced;
      break;
    }
    // The start that LayoutRange left in the range is written back, so the next column or page
    // goes on from there.
    notes->Ranges(0)->Start = range.Start;
    result |= nrMoreRemain;
    break;
  }
  // The restore needs the saved state, so it comes before the drop. The drop runs on both ways out
  // and keeps save and drop paired.
  if (result & nrOverflow) page.RestoreLayoutState();
  page.DropLastLayoutState();
  if (IsFragmentEmpty(notes)) {
    ReleaseFragment(notes);
    notes = nullptr;
  }
  return result;
}

// Hidden paragraphs give no endnotes. The bodies are gathered in a list of their own first and
// then appended, so endnotes already pending on the page stay ahead of them.
void CollectSectionEndnotes(TPage& page, TSection& section) {
  TDoc& doc = *page.Doc;
  const int32_t last = doc.GetStoryLastPar(0);
  TCompoundFragment* found = nullptr;
  for (int32_t p = std::max(section.FirstPar, 0); p <= std::min(section.LastPar, last); ++p) {
    if (doc.IsParHidden(p)) continue;
    TPar& par = *doc.Par(p);
    for (int32_t i = 0; i < par.LineCount(); ++i) {
      const TLine* line = par.GetLine(i);
      if (line->EndnoteRef) line->CollectNoteBodies(1, found);
    }
  }
  if (!IsFragmentEmpty(found))
    for (int32_t i = 0; i < found->Count(); ++i) AddRange(page.PendingNotes2, *found->Ranges(i));
  if (found) ReleaseFragment(found);
}

// Replaces what was pending for the story. With paragraphs 10 to 14 and 12 hidden, the ranges are
// 10-11 and 13-14.
void CollectStoryRanges(TPage& page, uint8_t story) {
  TDoc& doc = *page.Doc;
  TCompoundFragment*& notes = PendingOf(page, story);
  if (notes) notes->Reset();
  const int32_t first = doc.GetStoryFirstPar(story), last = doc.GetStoryLastPar(story);
  // Consecutive visible paragraphs make one range.
  int32_t start = -1;
  // The loop runs one paragraph past the last, where visible is false, to close a run that reaches
  // the story's end.
  for (int32_t p = first; p <= last + 1; ++p) {
    const bool visible = p <= last && !doc.IsParHidden(p);
    if (visible && start < 0) start = p;
    if (!visible && start >= 0) {
      AddRange(notes, TextRange(start, 0, p - 1, doc.ParLength(p - 1)));
      start = -1;
    }
  }
}

// Goes from each footnote line to the note body around its paragraph, then to the linked mark, and
// tests the paragraph where that mark starts. The search runs from the last line back and stops at
// the first match.
bool HasSectionFootnoteOnPage(TPage& page, const TSection& section) {
  TDoc& doc = *page.Doc;
  TList* lines = page.CollectLines(AreaSet({1}));
  bool found = false;
  const int32_t storyFirst = doc.GetStoryFirstPar(1);
  for (int32_t i = lines->Count - 1; i >= 0 && !found; --i) {
    const TLine* line = lines->Get<TLine>(i);
    const int32_t p = line->Par->GetIndex();
    const TField* body = doc.OpenFieldOfKind(storyFirst, p, fkNoteBody, true);
    const TField* mark = body && body->LinkedField && body->LinkedField->Kind == fkNoteMark ? body->LinkedField : nullptr;
    TTextRange r;
    if (mark && doc.CopyFieldRange(mark, r))
      found = r.Start.Pos.Par >= section.FirstPar && r.Start.Pos.Par <= section.LastPar;
  }
  ReleaseList(lines);
  return found;
}
