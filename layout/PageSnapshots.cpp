// Layout snapshots of a page, and laying out a page's header or footer, which tries a layout and
// falls back to a snapshot while floating shapes move.
#include <algorithm>
#include <cstring>

#include "document/Document.h"
#include "document/Fragment.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/rtl/WorkCount.h"

namespace {

// A snapshot is a byte buffer: one record per box it keeps (the page first, then depth first
// with the children from last to first), then the trailer. The records hold a box's address, so
// they are as wide as a pointer needs; the buffers are never stored.
struct TSnapshotRecord {
  TBox* Box;
  int32_t LineCount;
  int32_t Bottom;  // twips
  int32_t LayoutMark;
  // -1: each child has a record of its own. A settled table box: its number of children; those
  // without a record of their own stay as they are.
  int32_t Children;
};

struct TSnapshotTrailer {
  int32_t FootnoteNumber;
  int32_t EndnoteNumber;
  TCompoundFragment* PendingNotes1;  // pooled copies, or nil
  TCompoundFragment* PendingNotes2;
  TList* Shapes;  // a pooled copy
  uint32_t RepeatHeading;  // the page's bfRepeatHeading, which table layout sets
};

void AppendRecords(TMemory& buffer, TBox& box) {
  const bool settled = box.Kind == bkTable && (box.Flags & bfSettled);
  const TSnapshotRecord record{&box, box.Lines ? box.Lines->Count : 0, box.Bounds.bottom, box.LayoutMark,
                               settled ? box.Count : -1};
  buffer.Append(&record, sizeof record);
  CountWork(TWork::SnapshotRecords);
  if (!settled) {
    for (int32_t i = box.Count - 1; i >= 0; --i) AppendRecords(buffer, *box.Child(i));
    return;
  }
  // Of a settled table only the cell being laid out can change, or between cells the open ones.
  const auto& table = static_cast<TTableBox&>(box);
  if (table.LayingOut) {
    if (table.LayingOut->Parent == &box) AppendRecords(buffer, *table.LayingOut);
  } else if (table.OpenCells) {
    for (TCellBox* cell : *table.OpenCells)
      if (cell->Parent == &box) AppendRecords(buffer, *cell);
  }
}

int32_t RecordCount(const TMemory& snapshot) {
  return static_cast<int32_t>((snapshot.Size - sizeof(TSnapshotTrailer)) / sizeof(TSnapshotRecord));
}

TSnapshotRecord RecordAt(const TMemory& snapshot, int32_t i) {
  TSnapshotRecord record;
  memcpy(&record, snapshot.Data + i * sizeof(TSnapshotRecord), sizeof record);
  return record;
}

TSnapshotTrailer TrailerOf(const TMemory& snapshot) {
  TSnapshotTrailer trailer;
  memcpy(&trailer, snapshot.Data + snapshot.Size - sizeof trailer, sizeof trailer);
  return trailer;
}

// The page's pending notes become the snapshot's.
void RestoreNotes(TCompoundFragment*& notes, const TCompoundFragment* saved) {
  if (!saved) {
    if (notes) ReleaseFragment(notes);
    notes = nullptr;
  } else if (notes) {
    notes->Assign(*saved);
  } else {
    notes = CloneFragment(*saved);
  }
}

bool InSorted(const TList& sorted, const TBox* box) {
  return std::binary_search(sorted.Items, sorted.Items + sorted.Count, reinterpret_cast<TListItem>(box));
}

// Releases the children of a recorded box that were added after the snapshot: those no record
// names, or, of a settled table box, those beyond the children it had (children are only ever
// appended to a table box).
void ReleaseAdded(TBox& box, const TSnapshotRecord& record, const TList& kept) {
  for (int32_t i = box.Count - 1; i >= 0; --i) {
    if (record.Children >= 0 ? i < record.Children : InSorted(kept, box.Child(i))) continue;
    box.Child(i)->Release();
    box.Delete(i);
  }
}

}  // namespace

void TPage::SaveLayoutState() {
  TMemory* buffer = AcquireMemory();
  buffer->SetSize(0);
  AppendRecords(*buffer, *this);
  TSnapshotTrailer trailer{FootnoteNumber, EndnoteNumber, nullptr, nullptr, nullptr, Flags & bfRepeatHeading};
  trailer.Shapes = Shapes ? CloneList(*Shapes) : AcquireList();
  if (PendingNotes1) trailer.PendingNotes1 = CloneFragment(*PendingNotes1);
  if (PendingNotes2) trailer.PendingNotes2 = CloneFragment(*PendingNotes2);
  buffer->Append(&trailer, sizeof trailer);
  EnsureList(Snapshots);
  Snapshots->Add(buffer);
}

void TPage::RestoreLayoutState() {
  if (!Snapshots || Snapshots->Count == 0) return;
  const TMemory& snapshot = *reinterpret_cast<TMemory*>(Snapshots->Last());
  const TSnapshotTrailer trailer = TrailerOf(snapshot);
  FootnoteNumber = trailer.FootnoteNumber;
  EndnoteNumber = trailer.EndnoteNumber;
  Flags = (Flags & ~bfRepeatHeading) | trailer.RepeatHeading;
  RestoreNotes(PendingNotes2, trailer.PendingNotes2);
  RestoreNotes(PendingNotes1, trailer.PendingNotes1);
  if (!(Flags & bfKeepShapes)) {
    EnsureList(Shapes);
    Shapes->Assign(*trailer.Shapes);
  }
  const int32_t n = RecordCount(snapshot);
  TList* kept = AcquireList();
  kept->SetCount(n);
  for (int32_t i = n - 1; i >= 0; --i) {
    const TSnapshotRecord record = RecordAt(snapshot, i);
    TBox& box = *record.Box;
    (*kept)[i] = reinterpret_cast<TListItem>(&box);
    if (box.Lines) {
      for (int32_t k = record.LineCount; k < box.Lines->Count; ++k) {
        TLine* line = box.Lines->Get<TLine>(k);
        if (line && line->Box == &box) line->Box = nullptr;
      }
      if (box.Lines->Count > record.LineCount) box.Lines->SetCount(record.LineCount);
    }
    box.Bounds.bottom = record.Bottom;
    box.LayoutMark = record.LayoutMark;
  }
  std::sort(kept->Items, kept->Items + kept->Count);
  // A recorded box outlives the restore (only boxes added since are released), so each record's
  // children can be looked at in any order.
  for (int32_t i = 0; i < n; ++i) {
    const TSnapshotRecord record = RecordAt(snapshot, i);
    ReleaseAdded(*record.Box, record, *kept);
  }
  // A header or footer box made after the snapshot went back to its pool with the rest.
  if (HeaderBox && !InSorted(*kept, HeaderBox)) HeaderBox = nullptr;
  if (FooterBox && !InSorted(*kept, FooterBox)) FooterBox = nullptr;
  ReleaseList(kept);
}

void TPage::DropLayoutState(TMemory* snapshot) {
  if (!Snapshots || !snapshot) return;
  const TSnapshotTrailer trailer = TrailerOf(*snapshot);
  ReleaseList(trailer.Shapes);
  if (trailer.PendingNotes1) ReleaseFragment(trailer.PendingNotes1);
  if (trailer.PendingNotes2) ReleaseFragment(trailer.PendingNotes2);
  Snapshots->Remove(snapshot);
  ReleaseMemory(snapshot);
}

void TPage::DropLastLayoutState() {
  if (Snapshots && Snapshots->Count > 0) DropLayoutState(reinterpret_cast<TMemory*>(Snapshots->Last()));
}

void TPage::LayoutHeaderFooter(int32_t par) {
  TBox* box = par == HeaderPar ? HeaderBox : FooterBox;
  TTextRange range;
  TField* container = Doc->ContainerOfPar(par);
  if (!container || !Doc->CopyFieldRange(container, range)) MakeParTextRange(par, 0, Doc->ParLength(par), range);
  Doc->UpdateHeaderFooterFields(PageIndex, range);
  if (!box) return;
  // The box starts empty: lines left in it (those of a part whose editing just ended, say) would
  // stay above the new ones and show the part twice.
  box->ReleaseChildren();
  TTextRange rest = range;
  if (Doc->HasVisibleShapes()) {
    // The story is laid out with the page's placed shapes set aside; while placing its own
    // shapes moves them, it is laid out again from the same start around them.
    EnsureList(Shapes);
    TList* placed = CloneList(*Shapes);
    Shapes->Clear();
    SaveLayoutState();
    while (box->LayoutRange(rest) & lrShapesMoved) {
      Flags |= bfKeepShapes;
      RestoreLayoutState();
      Flags &= ~bfKeepShapes;
      rest = range;
    }
    DropLastLayoutState();
    FixShapeRects();
    Shapes->Assign(*placed);
    ReleaseList(placed);
  } else {
    box->LayoutRange(rest);
  }
  if (par == FooterPar)
    box->AlignChildrenBottom(true);
  else
    box->AlignChildrenTop();
  box->ComputePixelGeometry();
}
