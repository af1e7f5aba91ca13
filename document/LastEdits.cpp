/*
 * Keeps a small table of the places of recent edits in the open documents and moves the caret back
 * to them. Insert and delete records report their steps through NoteInsDelForLastEdits, which
 * shifts the stored places and, for user input, forgets the old place and remembers the new caret.
 * GoToLastEdit sweeps out dead entries, sorts the table and jumps to the next place after the
 * caret. The documents share the table, and a DocSerial of 0 marks a free slot.
 */
#include "document/LastEdits.h"

#include "document/Document.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "platform/rtl/DateTime.h"

TLastEditEntry LastEditPositions[kLastEditCount];

namespace {

// Frees the entries of closed documents, of paragraphs that no longer exist and of headers and
// footers.
void Sweep() {
  for (TLastEditEntry& e : LastEditPositions) {
    if (e.DocSerial == 0) continue;
    TDoc* doc = FindDocBySerial(e.DocSerial);
    if (!doc || e.Pos.Pos.Par < 0 || e.Pos.Pos.Par >= doc->ParCount() || doc->GetStoryOfPar(e.Pos.Pos.Par) == 3)
      e = TLastEditEntry{};
  }
}

int CompareEntries(const TLastEditEntry& a, const TLastEditEntry& b) {
  if (a.DocSerial != b.DocSerial) return a.DocSerial < b.DocSerial ? -1 : 1;
  return CompareTextPos(a.Pos.Pos, b.Pos.Pos);
}

}  // namespace

void ClearLastEditPositions() {
  for (TLastEditEntry& e : LastEditPositions) e = TLastEditEntry{};
}

void ShiftLastEditPositions(TDoc& doc, const TTextRange& removed, const TTextRange& inserted) {
  // Shifted one by one, so that each entry keeps its slot.
  for (TLastEditEntry& e : LastEditPositions) {
    if (e.DocSerial != doc.Serial) continue;
    // The position is wrapped as an empty range so that the shift routine for fragments can move
    // it.
    TPooledFragment one;
    one->SetSingleRange(e.Pos.Pos, e.Pos.Pos);
    ShiftFragmentAfterEdit(*one, removed, inserted);
    e.Pos.Pos = one->Ranges(0)->Start.Pos;
  }
}

void TDoc::ForgetEditPos(const TLinePos& pos) {
  for (TLastEditEntry& e : LastEditPositions)
    if (e.DocSerial == Serial && e.Pos.Pos == pos.Pos) e = TLastEditEntry{};
}

void TDoc::ForgetEditPosInFragment(const TCompoundFragment& fragment) {
  for (TLastEditEntry& e : LastEditPositions)
    if (e.DocSerial == Serial && IsPosInFragmentInclusive(e.Pos.Pos, fragment)) e = TLastEditEntry{};
}

void TDoc::RememberEditPos(const TLinePos& pos) {
  // Forgetting first keeps a place from being entered twice. After the sweep a free slot is used
  // if there is one, else the entry with the smallest tick gives way.
  ForgetEditPos(pos);
  if (GetStoryOfPar(pos.Pos.Par) == 3) return;
  Sweep();
  int slot = -1;
  for (int i = kLastEditCount - 1; i >= 0 && slot < 0; --i)
    if (LastEditPositions[i].DocSerial == 0) slot = i;
  if (slot < 0) {
    slot = kLastEditCount - 1;
    for (int i = kLastEditCount - 2; i >= 0; --i)
      if (static_cast<int32_t>(LastEditPositions[i].Tick) < static_cast<int32_t>(LastEditPositions[slot].Tick))
        slot = i;
  }
  LastEditPositions[slot] = TLastEditEntry{Serial, pos, static_cast<uint32_t>(GetTickCount64())};
}

void TDoc::GoToLastEdit() {
  TDocDispatcher& d = GetDocDispatcher();
  // A stored jump origin goes first: the command restores that caret and selection, forgets the
  // origin and leaves the edit places for the next call.
  if (d.JumpOriginDoc) {
    TDoc* doc = d.JumpOriginDoc;
    doc->Activate();
    {
      TFlagScope quiet(*doc, dsKeepView);
      TLinePos caret;
      static_assert(sizeof(caret) == sizeof(d.JumpOriginCaret));
      memcpy(&caret, d.JumpOriginCaret, sizeof caret);
      doc->SetCaretToPos(caret, 0);
    }
    if (d.JumpOriginSelection) doc->Selection->Assign(*d.JumpOriginSelection);
    doc->SelectionChanged();
    {
      TFlagScope noScroll(*doc, dsScrollWithoutPaint);
      doc->EnsureCaretVisible(1);
    }
    RequestUIUpdate();
    doc->Repaint();
    ForgetJumpOrigin();
    return;
  }
  Sweep();
  TLastEditEntry* e = LastEditPositions;
  // Four passes of neighbour swaps are enough to sort five entries.
  for (int pass = 0; pass < 4; ++pass)
    for (int i = 0; i < kLastEditCount - 1; ++i)
      if (CompareEntries(e[i], e[i + 1]) > 0) std::swap(e[i], e[i + 1]);
  // Shifts can bring two entries to one position; once sorted they are neighbours, and the first
  // of the pair is freed.
  for (int i = kLastEditCount - 2; i >= 0; --i)
    if (e[i].DocSerial != 0 && e[i].DocSerial == e[i + 1].DocSerial && e[i].Pos.Pos == e[i + 1].Pos.Pos)
      e[i] = TLastEditEntry{};
  const TLastEditEntry* target = nullptr;
  // Takes the first place past the caret, in this document or one with a higher serial, and else
  // wraps to the first used entry. With places in paragraphs 3 and 9 of one document and the caret
  // in 5, it goes to 9, then to 3.
  for (int i = 0; i < kLastEditCount && !target; ++i)
    if (e[i].DocSerial > Serial || (e[i].DocSerial == Serial && CompareTextPos(e[i].Pos.Pos, Caret.Pos) > 0))
      target = &e[i];
  for (int i = 0; i < kLastEditCount && !target; ++i)
    if (e[i].DocSerial > 0) target = &e[i];
  if (!target) {
    Activate();
    MoveCaretTo(Caret, 0x14);
    if (Form) Form->SetFocus();
    return;
  }
  TDoc* doc = FindDocBySerial(target->DocSerial);
  if (!doc) return;
  doc->Activate();
  doc->SetCaretToPos(target->Pos, 0x14);
  if (doc->Form) doc->Form->SetFocus();
}

void NoteInsDelForLastEdits(TInsDelOp& op, bool inserting, bool before) {
  TDoc& doc = *op.Doc;
  bool userInput = (op.Flags & idUserInput) != 0;
  if (before) {
    if (userInput && op.Steps == 0) {
      TLinePos at{};
      at.Pos = inserting ? op.Start : op.End;
      doc.ForgetEditPos(at);
    }
    return;
  }
  TTextRange removed{}, inserted{};
  if (inserting) {
    removed.Start.Pos = removed.End.Pos = op.Start;
    inserted.Start.Pos = op.Start;
    inserted.End.Pos = op.End;
  } else {
    removed.Start.Pos = op.Start;
    removed.End.Pos = op.End;
    inserted.Start.Pos = inserted.End.Pos = op.Start;
  }
  ShiftLastEditPositions(doc, removed, inserted);
  // The shift has run already, so the new caret place isn't moved by its own edit.
  if (userInput && op.Steps == 1) {
    TLinePos caret{};
    caret.Pos = op.CaretPos;
    doc.RememberEditPos(caret);
  }
}
