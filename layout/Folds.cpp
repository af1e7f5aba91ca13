// Folded headings: a collapsed heading hides the paragraphs of its section (every following
// paragraph of a deeper outline level, tables whole) from layout, painting, the caret and the
// selection. The fold list is derived from the collapsed attributes and rebuilt lazily.
#include <algorithm>

#include "document/Document.h"
#include "document/Objects.h"
#include "document/PanelLinks.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/ParList.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "layout/DocView.h"

namespace {

// Body text is level 9; so is a paragraph without a level.
int32_t OutlineLevelOf(const TPar& par) { return ParAttr(par, TParFormat::OutlineLevel, 9); }

int32_t FoldFirst(const TList& folds, int32_t k) { return static_cast<int32_t>(folds[2 * k]); }
int32_t FoldLast(const TList& folds, int32_t k) { return static_cast<int32_t>(folds[2 * k + 1]); }

}  // namespace

bool TDoc::IsFoldableHeading(int32_t par) const {
  if (EditOptions.ColH == 2 || par < 0 || par >= GetStoryLastPar(0) || IsTablePar(par)) return false;
  const int32_t level = OutlineLevelOf(*Par(par));
  return OutlineLevelOf(*Par(par + 1)) > level || (level < 9 && IsTablePar(par + 1));
}

int32_t TDoc::RebuildFolds() const {
  if (!FoldsStale && FoldsBuiltFor == Paragraphs->Changes) return FoldCount;
  FoldsStale = 0;
  FoldsBuiltFor = Paragraphs->Changes;
  if (Folds)
    Folds->Clear();
  else
    Folds = std::make_unique<TList>();
  FoldCount = 0;
  CollapsedSeen = 0;
  const int32_t end = GetStoryLastPar(0) + 1;
  for (int32_t i = 0; i < end;) {
    const TPar& heading = *Par(i);
    if (ParAttr(heading, TParFormat::Collapsed, 0) == 0) {
      ++i;
      continue;
    }
    CollapsedSeen = 1;
    const int32_t level = OutlineLevelOf(heading);
    if (level > 8 || IsTablePar(i)) {
      ++i;
      continue;
    }
    int32_t j = i + 1;
    while (j < end) {
      if (IsTablePar(j))
        j = std::max(j, GetTableLastPar(j)) + 1;  // a table goes with the section, whatever its levels
      else if (OutlineLevelOf(*Par(j)) > level)
        ++j;
      else
        break;
    }
    j = std::min(j, end);
    if (j > i + 1) {
      Folds->Add(static_cast<TListItem>(i + 1));
      Folds->Add(static_cast<TListItem>(j - 1));
      ++FoldCount;
    }
    // Collapsed headings inside the fold start no fold of their own.
    i = j;
  }
  // The occurrences of the match highlight may now lie in hidden text: it becomes idle.
  MatchState = -1;
  if (PanelLinks().DocumentChanged) PanelLinks().DocumentChanged(*this, false);
  return FoldCount;
}

const TList* TDoc::FoldList() const {
  // Folds are a view's: a document without a window and the setting that turns folding off
  // report none.
  if ((!Form && !Flag(dsHasWindow)) || EditOptions.ColH == 2 || !Paragraphs) return nullptr;
  return RebuildFolds() > 0 ? Folds.get() : nullptr;
}

bool TDoc::FindFold(int32_t par, int32_t& first, int32_t& last) const {
  first = last = -1;
  const TList* folds = FoldList();
  if (!folds) return false;
  // The folds are disjoint and in order: the last one starting at or before the paragraph.
  int32_t lo = 0, hi = FoldCount - 1, found = -1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (FoldFirst(*folds, mid) <= par) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (found < 0 || FoldLast(*folds, found) < par) return false;
  first = FoldFirst(*folds, found);
  last = FoldLast(*folds, found);
  return true;
}

bool TDoc::IsNoteRefFolded(int32_t par) const {
  if (!FoldList() || par < 0 || par >= ParCount() || !IsNoteStoryPar(par)) return false;
  const TField* body = OpenFieldOfKind(GetStoryFirstPar(GetStoryOfPar(par)), par, fkNoteBody, true);
  const TField* mark = body ? body->LinkedField : nullptr;
  TTextRange r;
  if (!mark || !CopyFieldRange(mark, r)) return false;
  int32_t first, last;
  return FindFold(r.Start.Pos.Par, first, last);
}

bool TDoc::IsParHidden(int32_t par) const {
  if (IsMergedCellContinuation(par)) return true;
  int32_t first, last;
  return FindFold(par, first, last) || IsNoteRefFolded(par);
}

int32_t TDoc::VisibleParBefore(int32_t par) const {
  int32_t first, last;
  if (FindFold(par, first, last)) return first - 1;
  while (par > 0 && IsNoteRefFolded(par)) --par;
  return par;
}

bool TDoc::IsInFoldedTable(int32_t par) const {
  if (par < 0 || par >= ParCount() || !IsTablePar(par)) return false;
  int32_t first, last;
  return FindFold(GetTableFirstPar(par), first, last);
}

void TDoc::MoveOutOfFold(TLinePos& out, const TLinePos& pos) const {
  out = pos;
  const int32_t visible = VisibleParBefore(pos.Pos.Par);
  if (visible != pos.Pos.Par && visible >= 0) SetPosAtParEnd(visible, out.Pos);
}

bool TDoc::OpenFoldOf(int32_t par) {
  int32_t first, last;
  if (!FindFold(par, first, last) || first < 1) return false;
  Par(first - 1)->Format.Set(TParFormat::Collapsed, 0);
  FoldsStale = 1;
  return true;
}

namespace {

// Shows a change of the folds: the selection as last applied, pages laid out again from a page,
// the position made visible with the caret on it, and one paint.
void ShowFoldChange(TDoc& doc, const TLinePos& position, int32_t fromPage) {
  if (doc.DisplaySelection) doc.Selection->Assign(*doc.DisplaySelection);
  doc.SelectionChanged();
  TLinePos pos = position;
  {
    TFlagScope paint(doc, dsPaintingEnabled, false);
    const int32_t pages = doc.Pages ? doc.Pages->Count : 0;
    if (pages > 0) {
      // Pages from the changed one on are stale: they are dropped and laid out again.
      doc.Paginate(std::clamp(fromPage, 0, pages - 1), std::max(pages - 1, fromPage));
    }
    doc.MakeVisible(pos, 0);
    doc.ScheduleUpdate(0);
    doc.MoveCaretTo(pos, 0);
    doc.Paint(0, nullptr);
  }
  if (doc.Form) doc.Form->UpdateCaret();
  RequestUIUpdate();
}

}  // namespace

void TDoc::ToggleFold(const TLinePos& position) {
  const int32_t par = position.Pos.Par;
  if (par < 0 || par >= ParCount()) return;
  TPar& heading = *Par(par);
  heading.Format.Set(TParFormat::Collapsed, ParAttr(heading, TParFormat::Collapsed, 0) ? 0 : 1);
  FoldsStale = 1;
  ShowFoldChange(*this, position, position.Page);
}

bool TDoc::UnfoldSelection(const TCompoundFragment& fragment) {
  if (!FoldList() || IsFragmentEmpty(&fragment)) return false;
  bool unfolded = false;
  for (int32_t i = fragment.Count() - 1; i >= 0; --i) {
    const TTextRange& r = *fragment.Ranges(i);
    const int32_t lo = std::max(0, std::min(r.Start.Pos.Par, r.End.Pos.Par));
    for (int32_t p = std::min(std::max(r.Start.Pos.Par, r.End.Pos.Par), ParCount() - 1); p >= lo;) {
      // Nested folds open one after the other: each look-up rebuilds the list.
      if (OpenFoldOf(p)) {
        unfolded = true;
        continue;
      }
      if (IsNoteRefFolded(p)) {
        const TField* body = OpenFieldOfKind(GetStoryFirstPar(GetStoryOfPar(p)), p, fkNoteBody, true);
        TTextRange mark;
        if (body && body->LinkedField && CopyFieldRange(body->LinkedField, mark) && OpenFoldOf(mark.Start.Pos.Par)) {
          unfolded = true;
          continue;
        }
      }
      --p;
    }
  }
  if (unfolded) ShowFoldChange(*this, Caret, 0);
  return unfolded;
}
