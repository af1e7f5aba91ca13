// Stubs of the editing methods whose subsystems are not built yet (tables, lists, fields,
// pictures, paragraphs, notes, AutoCorrect, paste). Each changes nothing: the
// dispatcher drops the empty operation and the history is untouched. Whoever builds a method
// deletes its stub here and defines it in its own file.
#include "document/Operations.h"

// Stand-in of list numbering: nothing is numbered yet, so the request (dsRenumberLists) stays
// pending until the list code serves it.
void TDoc::RenumberLists() {}
bool TDoc::SortParagraphs(int32_t, int32_t, uint8_t) { return false; }  // stub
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
void TDoc::InsertSymbol(TOpArg ch, TOpArg fontName) {}                                     // stub
void TDoc::InsertEnvelope(TOpArg a1, TOpArg a2, uint8_t a3) {}                             // stub
void TDoc::SetHyphenationOptions(TOpArg a1) {}                                             // stub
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
void TDoc::FormatShapes(TOpArg a1, uint8_t a2, TOpArg a3) {}                               // stub
void TDoc::FormatDropCaps(TOpArg a1, TOpArg a2, TOpArg a3) {}                              // stub
