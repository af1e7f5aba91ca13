// Steps of operations built by hand: recording field codes, and closing the operation as the
// operation dispatcher closes its own.
#pragma once

#include <cstdint>

class TDoc;
class TField;
class TOperation;
struct TTextPos;

// Records the insertion (insert) or removal of a field's codes: parts 1 the start code, 2 the end
// code, 3 both (a whole field, which enters or leaves the document's field list). A skip is the
// code slot at its gap (0x7FFFFFFF: after every code there).
void RecordFieldCodes(TDoc& doc, TField* f, uint8_t parts, bool insert, const TTextPos& start, const TTextPos& end,
                      int32_t startSkip, int32_t endSkip, uint8_t opFlags = 0);

// A document with a window finishes the operation and records it for undo; without a window,
// or when nothing was recorded, the changes stay unrecorded and the operation is freed.
void FinishCommitOrDrop(TDoc& doc, TOperation* op);
