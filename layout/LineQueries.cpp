// What painting, layout, the caret and the window ask of one laid-out line. They read only the
// line, its paragraph and its box.
#include <algorithm>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/InlineCodes.h"
#include "document/Par.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Handles.h"

// The range runs from the line's first position to the one just past its last, both in the same
// paragraph: PosStart 10 with PosCount 5 gives offsets 10 to 15.
void TLine::GetRange(TTextRange& out) const {
  const int32_t par = Par->GetIndex();
  MakeTextRange(par, PosStart, par, PosStart + PosCount, out);
}

// On success, first and last are inclusive indices into the selection's ranges. Both stay -1 when
// there is no selection or nothing overlaps the line.
bool TLine::FindSelectedRanges(int32_t& first, int32_t& last) const {
  first = last = -1;
  const TCompoundFragment* selection = Par->Doc->Selection;
  if (!selection) return false;
  const int32_t p = Par->GetIndex();
  TTextRange line;
  GetRange(line);
  auto overlaps = [&](int32_t i) { return IntersectTextRanges(nullptr, *selection->Ranges(i), line); };
  // The ranges are sorted: find one that spans the paragraph, then widen around it.
  int32_t lo = 0, hi = selection->Count() - 1, m = -1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const TTextRange& r = *selection->Ranges(mid);
    if (r.End.Pos.Par < p) {
      lo = mid + 1;
    } else if (r.Start.Pos.Par > p) {
      hi = mid - 1;
    } else {
      m = mid;
      break;
    }
  }
  if (m < 0) return false;
  // The range found touches the paragraph but not necessarily this line, as several may lie in one
  // paragraph. A miss is therefore skipped, and the walk ends only at a range that ends in an
  // earlier paragraph.
  for (int32_t i = m; i >= 0; --i) {
    if (overlaps(i)) {
      first = i;
      if (last < 0) last = i;
    } else if (selection->Ranges(i)->End.Pos.Par < p) {
      break;
    }
  }
  // Only if nothing at or before the found range overlaps are the later ones searched, up to the
  // first that starts in a later paragraph.
  if (first < 0) {
    for (int32_t i = m + 1; i < selection->Count(); ++i) {
      if (overlaps(i)) {
        last = i;
        if (first < 0) first = i;
      } else if (selection->Ranges(i)->Start.Pos.Par > p) {
        break;
      }
    }
  } else {
    while (last + 1 < selection->Count() && overlaps(last + 1)) ++last;
  }
  return first >= 0;
}

bool TLine::HasContent() const {
  if (PosStart != 0 && !Par->AllPrecededByBreaks(PosStart)) return false;
  if (PosCount <= 1) {
    const char16_t c = Par->CharAt(PosStart);
    if (c == scColumnBreak || c == scPageBreak) return false;
  }
  return true;
}

// Relies on Row never decreasing along the paragraph: with rows 0, 1, 1, 2 the line at index 2
// goes back to index 1 and stops at row 0.
TLine* TLine::FirstOfRow() {
  TLine* answer = this;
  for (int32_t i = Index - 1; i >= 0 && Par->GetLine(i)->Row >= Row; --i) answer = Par->GetLine(i);
  return answer;
}

TLine* TLine::LastOfRow() {
  TLine* answer = this;
  for (int32_t i = Index + 1; i < Par->LineCount() && Par->GetLine(i)->Row <= Row; ++i) answer = Par->GetLine(i);
  return answer;
}

// Walks the line's raw bytes: a non-zero 16-bit unit is a character, a zero unit opens an inline
// code of kInlineCodeSize bytes that is stepped over whole.
void TLine::CollectNoteBodies(uint8_t kind, TCompoundFragment*& fragment) const {
  EnsureFragment(fragment);
  // References inside a drop cap count with the first line beside it.
  const int32_t from = kind == 0 && Index == 1 && (Par->Flags & pfDropCap) ? 0 : ByteStart;
  const TMemory& text = Par->Text;
  const int32_t end = std::min(ByteStart + ByteLength, text.Size);
  for (int32_t b = from; b + 2 <= end;) {
    if (GetLE16(text.Data + b) != 0) {
      b += 2;
      continue;
    }
    // A code cut off by the end of the text can't be read, so the scan stops there.
    if (b + kInlineCodeSize > text.Size) break;
    if (InlineCodeKind(text, b) == icFieldEnd) {
      const TField* mark = HandleTo<TField>(static_cast<THandle32>(InlineCodeValue(text, b)));
      const TField* body = mark && mark->Kind == fkNoteMark ? mark->LinkedField : nullptr;
      TTextRange r;
      if (body && body->NoteFlag == kind && Par->Doc->CopyFieldRange(body, r)) {
        // Notes in consecutive paragraphs of the note story make one range.
        TTextRange* previous = fragment->Active();
        // The emptiness test has to come first, since previous is only followed when a range
        // exists.
        if (!IsFragmentEmpty(fragment) && r.Start.Pos.Par == previous->End.Pos.Par + 1)
          previous->End = r.End;
        else
          fragment->AddRangeRec(r);
      }
    }
    b += kInlineCodeSize;
  }
}

// An undefined InTable value counts as outside a table. A null box, or one without a column box,
// gives false.
bool TLine::IsFittedBodyObject(TBox* box) const {
  if (!(Flags & lfFitObject)) return false;
  const int32_t inTable = Par->Format.Get(TParFormat::InTable);
  if (inTable != kUndefined32 && inTable != 0) return false;
  if (Par->Doc->GetStoryOfPar(Par->GetIndex()) != 0) return false;
  const TBox* column = box ? box->FindColumnBox() : nullptr;
  return column && column->ColumnIndex == 0xFF;
}
