// Moving a block of paragraphs inside a story (the row sort and the note order use it).
#include "document/Operations.h"

void TDoc::MoveParagraphRange(int32_t first, int32_t last, int32_t dest) {
  if (first < 0 || last < first || last >= ParCount() || dest < 0 || dest > ParCount()) return;
  if (dest >= first && dest <= last + 1) return;  // the block is there already
  const int32_t count = last - first + 1;
  auto* op = new TMoveParsOp();
  op->Doc = this;
  op->Source = first;
  op->Count = count;
  op->Dest = dest > last ? dest - count : dest;
  op->KeepFieldCodes = true;
  op->Execute();
  OrderNoteTexts();
}
