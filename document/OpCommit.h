// Closing an operation built by hand, as the operation dispatcher closes its own.
#pragma once

class TDoc;
class TOperation;

// A document with a window finishes the operation and records it for undo; without a window,
// or when nothing was recorded, the changes stay unrecorded and the operation is freed.
void FinishCommitOrDrop(TDoc& doc, TOperation* op);
