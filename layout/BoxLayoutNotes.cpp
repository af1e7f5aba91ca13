// Notes of the lines box layout places: footnotes are laid out below the text of their column as
// soon as their reference line is placed, so that a note and its reference share a page.
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/InlineCodes.h"
#include "document/Par.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Handles.h"

namespace {

// The room above a column's first footnote, for the separator line.
constexpr int32_t kSeparatorSpace = 270;

}  // namespace

bool TBox::NoteMarkChanged(TPar& par) {
  if ((Area != 1 && Area != 2) || !(par.Flags & pfSpecialFields)) return false;
  TField* mark = nullptr;
  for (int32_t b = 0; b + 2 <= par.Text.Size && !mark;) {
    if (GetLE16(par.Text.Data + b) != 0) {
      b += 2;
      continue;
    }
    if (b + kInlineCodeSize > par.Text.Size) break;
    if (InlineCodeKind(par.Text, b) == icFieldStart) {
      TField* f = HandleTo<TField>(static_cast<THandle32>(InlineCodeValue(par.Text, b)));
      if (f && f->Kind == fkNoteNumberMark) mark = f;
    }
    b += kInlineCodeSize;
  }
  if (!mark) return false;
  // It shows the number of the reference of the note it starts.
  const TField* body = Doc->FindFieldOfKindAt(TTextPos{par.GetIndex(), 0}, fkNoteBody, nullptr);
  const TField* reference = body ? body->LinkedField : nullptr;
  const WideString shown = reference && !reference->NoteNumberText.empty() ? reference->NoteNumberText : u"?";
  if (mark->NoteNumberText == shown) return false;
  mark->NoteNumberText = shown;
  return true;
}

void TBox::CountNotesOf(const TLine& line) {
  if (line.FootnoteRef) Page->FootnoteNumber = line.FootnoteRef->NoteNumber + 1;
  if (line.EndnoteRef) Page->EndnoteNumber = line.EndnoteRef->NoteNumber + 1;
}

bool TBox::LayoutFootnotesOf(TLine& line) {
  TPage& page = *Page;
  if (line.EndnoteRef) page.EndnoteNumber = line.EndnoteRef->NoteNumber + 1;
  TCompoundFragment* notes = nullptr;
  line.CollectNoteBodies(0, notes);
  bool fitted = true;
  TBox* column = FindColumnBox();
  EnsureFragment(page.PendingNotes1);
  const int32_t count = IsFragmentEmpty(notes) ? 0 : notes->Count();
  for (int32_t k = 0; k < count && fitted; ++k) {
    // The note waits in the page's pending notes until it is placed.
    page.PendingNotes1->AddRangeRec(*notes->Ranges(k));
    const int32_t slot = page.PendingNotes1->Count() - 1;
    if (!column) {
      fitted = false;
      break;
    }
    TBox* area = column->GetAreaBox(1);
    if (area->IsEmpty() && area->Insets.top == 0) {
      int32_t granted = 0;
      if (!column->GrowChild(area, kSeparatorSpace, false, granted)) {
        fitted = false;
        break;
      }
      area->Insets.top = kSeparatorSpace;
    }
    TTextRange rest = *notes->Ranges(k);
    const uint8_t result = area->LayoutRange(rest);
    // A separator over no note text is taken back with the rest of the attempt.
    if (area->IsEmpty()) area->Insets.top = 0;
    if (result & lrRangeDone) {
      if (page.PendingNotes1->Count() > 1)
        page.PendingNotes1->DeleteRange(slot);
      else
        page.PendingNotes1->Reset();
    } else {
      page.PendingNotes1->Ranges(slot)->Start = rest.Start;
      fitted = false;
    }
  }
  ReleaseFragment(notes);
  if (fitted) {
    page.FootnoteNumber = line.FootnoteRef->NoteNumber + 1;
    if (IsFragmentEmpty(page.PendingNotes1)) {
      ReleaseFragment(page.PendingNotes1);
      page.PendingNotes1 = nullptr;
    }
  }
  return fitted;
}
