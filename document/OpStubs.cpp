// Stubs of the editing methods whose subsystems are not built yet (tables, lists, fields,
// sections, pictures, styles, formatting, paragraphs, notes, AutoCorrect, paste). Each changes
// nothing: the dispatcher drops the empty operation and the history is untouched. Whoever builds a
// method deletes its stub here and defines it in its own file.
#include <algorithm>

#include "document/Operations.h"

// Stand-in of list numbering: nothing is numbered yet, so the request (dsRenumberLists) stays
// pending until the list code serves it.
void TDoc::RenumberLists() {}
bool TDoc::ShrinkOnePage() { return true; }                             // stub: reports success, so no message is shown
bool TDoc::SortParagraphs(int32_t, int32_t, uint8_t) { return false; }  // stub
void TDoc::ChangePageSettings(TOpArg params, TOpArg a2) {}              // stub
void TDoc::FormatFont(TOpArg a1, TOpArg a2, TOpArg a3, uint8_t a4) {}   // stub
void TDoc::GrowShrinkAttr(TCompoundFragment* ranges, const TTextRange* range, int32_t attr, int32_t step) {}  // stub
void TDoc::ApplyFormatBrush() {}                                                                              // stub
void TDoc::ReapplyStyles(TOpArg a1, TOpArg a2, uint8_t a3) {}                                                 // stub
void TDoc::StepParagraphs(TOpArg a1, TOpArg a2, uint8_t subKind, TOpArg amount) {}                            // stub
void TDoc::ApplyStyle(TCompoundFragment* ranges, const TTextRange* range, TOpArg style, uint8_t how, TOpArg a5,
                      TOpArg a6) {}                                                             // stub
void TDoc::FormatStyleList(TCompoundFragment* ranges, const TTextRange* range, TOpArg info) {}  // stub
void TDoc::UpdateStyle(TOpArg style, bool reapply) {}                                           // stub
void TDoc::Paste(TOpArg context) {}                                                             // stub
void TDoc::PasteClippyBank() {}                                                                 // stub
void TDoc::MoveOrCopyRange(TCompoundFragment* ranges, const TTextPos* sourceStart, uint32_t flags,
                           const TTextPos* target, const TTextPos* sourceEnd) {}           // stub
void TDoc::JoinParagraphs(TOpArg a1, TOpArg a2) {}                                         // stub
void TDoc::SplitParagraphs(TOpArg a1, TOpArg a2) {}                                        // stub
void TDoc::MoveParagraphs(TOpArg a1) {}                                                    // stub
void TDoc::OrderNoteTexts() {}                                                             // stub
void TDoc::AutoCorrectAtChar(char16_t ch, TOpArg a2) {}                                    // stub
void TDoc::AutoCorrectRange(TOpArg range, uint8_t how) {}                                  // stub
void TDoc::SetSectionFormat(TOpArg a1, TOpArg a2) {}                                       // stub
void TDoc::InsertTableOfContents(TOpArg a1) {}                                             // stub
void TDoc::UpdateFields(TOpArg a1, TOpArg range, TOpArg types) {}                          // stub
void TDoc::ChangeSectionBreak(TOpArg a1, uint8_t kind) {}                                  // stub
void TDoc::ToggleSameAsPrevious() {}                                                       // stub
void TDoc::RemoveSectionBreak(TOpArg a1, TOpArg a2) {}                                     // stub
void TDoc::InsertSymbol(TOpArg ch, TOpArg fontName) {}                                     // stub
void TDoc::SetPageNumbering(TOpArg a1) {}                                                  // stub
void TDoc::InsertEnvelope(TOpArg a1, TOpArg a2, uint8_t a3) {}                             // stub
void TDoc::SetHyphenationOptions(TOpArg a1) {}                                             // stub
void TDoc::ChangeFieldTypes(TOpArg a1, uint8_t a2, TOpArg a3) {}                           // stub
void TDoc::ApplyList(TOpArg a1) {}                                                         // stub
void TDoc::RemoveListFormat() {}                                                           // stub
void TDoc::DeleteList(TOpArg a1) {}                                                        // stub
void TDoc::ApplyListAsNew(TOpArg a1) {}                                                    // stub
void TDoc::ConvertListToText(TOpArg a1) {}                                                 // stub
void TDoc::ReducePictureColors(uint8_t a1) {}                                              // stub
void TDoc::ChangeListNumberSize(uint8_t a1, TOpArg a2, uint8_t* result, bool a4) {}        // stub
void TDoc::ChangeListDefinition(TOpArg a1, TOpArg a2) {}                                   // stub
void TDoc::InsertNote(TOpArg a1) {}                                                        // stub
void TDoc::ConvertNotes(TOpArg a1) {}                                                      // stub
void TDoc::InsertTable(TOpArg a1, TOpArg a2, TOpArg a3, TOpArg a4) {}                      // stub
void TDoc::GoToNextCell(int32_t par) {}                                                    // stub
void TDoc::FormatRows(TOpArg a1) {}                                                        // stub
void TDoc::MergeCells() {}                                                                 // stub
void TDoc::SplitCells() {}                                                                 // stub
void TDoc::SplitTable() {}                                                                 // stub
void TDoc::DeleteCells(uint8_t a1) {}                                                      // stub
void TDoc::DistributeRowsEvenly() {}                                                       // stub
void TDoc::DistributeColumnsEvenly() {}                                                    // stub
void TDoc::ApplyTableEdit() {}                                                             // stub
void TDoc::InsertRows(bool above) {}                                                       // stub
void TDoc::InsertColumns(bool left, TOpArg a2, TOpArg a3) {}                               // stub
void TDoc::InsertCells(uint8_t a1) {}                                                      // stub
void TDoc::AlignTableWithTableAbove(TOpArg a1) {}                                          // stub
void TDoc::ConvertTableToText() {}                                                         // stub
void TDoc::ConvertTextToTable(TOpArg a1, TOpArg a2, TOpArg a3) {}                          // stub
void TDoc::ChangeDocProps(TOpArg a1) {}                                                    // stub
void TDoc::InsertIndex(TOpArg a1, TList* entries) {}                                       // stub
void TDoc::SetNoteSeparators(uint8_t value) {}                                             // stub
void TDoc::FormatShapes(TOpArg a1, uint8_t a2, TOpArg a3) {}                               // stub
void TDoc::FormatDropCaps(TOpArg a1, TOpArg a2, TOpArg a3) {}                              // stub
void TDoc::SortTableRows() {}                                                              // stub

// Stand-in of the paragraph-format operation: records, per range, every defined attribute
// (except the folded-heading state) that differs from a paragraph's, as one TFmtParsOp. The
// formatting work replaces it with the full rules (indent pairs, row-end paragraphs, the
// selection kept for after the operation).
void TDoc::FormatParagraphs(TOpArg a1, TOpArg a2, TOpArg a3) {
  const auto* format = reinterpret_cast<const TParFormat*>(a3);
  if (!format) return;
  TPooledFragment ranges(a1 ? CloneFragment(*reinterpret_cast<const TCompoundFragment*>(a1))
                            : AcquireFragmentWithRange(*reinterpret_cast<const TTextRange*>(a2)));
  for (int32_t r = 0; r < ranges->Count(); ++r) {
    const TTextRange& range = *ranges->Ranges(r);
    auto* op = new TFmtParsOp();
    op->Doc = this;
    for (int32_t p = std::max(0, range.Start.Pos.Par); p <= range.End.Pos.Par && p < ParCount(); ++p) {
      int32_t at = op->Changes.Size, count = 0;
      op->Changes.AppendInt(p);
      op->Changes.AppendByte(0);
      for (int attr = 0; attr < kParAttrCount; ++attr) {
        int32_t value = format->Get(attr);
        if (attr == TParFormat::Collapsed || value == kUndefined32 || value == Par(p)->Format.Get(attr)) continue;
        op->Changes.AppendByteInt(static_cast<uint8_t>(attr), value);
        ++count;
      }
      if (count == 0)
        op->Changes.SetSize(at);
      else
        op->Changes.Data[at + 4] = static_cast<uint8_t>(count);
    }
    if (op->Changes.Size == 0)
      delete op;
    else
      op->Execute();
  }
}
